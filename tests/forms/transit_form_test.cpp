// The transit order's edit form behind the real exports, typed as an operator types: directory
// lookups of codes and places with their pick lists, the order time, the duration, the list
// boxes of services, enabling by the blank's state, printing, and the status commands from the
// keyboard through a whole order.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <functional>

#include "base/cp1251.h"
#include "base/format.h"
#include "driver.h"
#include "form_fixture.h"
#include "forms/transit_form.h"
#include "forms/ui/menu.h"
#include "forms/ui/panels.h"
#include "support/switch_host.h"
#include "support/wire_dial_entry.h"
#include "transit/transit_blank.h"

namespace transit::testing {
namespace {

using test::Driver;
using test::tFormDriver;
using test::tWindowId;

std::string Cp(std::string_view cp1251) {
  return std::string(cp1251);
}

// The process's environment variable set, or removed for no value.
void SetEnvironment(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value != nullptr ? value : "");
#else
  if (value != nullptr) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
#endif
}

class TransitFormTest : public EditFormTest {
 public:
  static constexpr WireHandle kHandle = 0x101;
  static constexpr WireHandle kCaller = 0x701;
  static constexpr WireHandle kCalled = 0x702;
  static constexpr WireHandle kConn = 0x900;

  void SetUp() override {
    EditFormTest::SetUp();
    sw.Install(host);
    sw.order_number = 4257;
    engine.points.push_back({"3842", Cp("Кемерово,Белово,Юрга"_cp), {}, 4, 33, 80});
    engine.points.push_back({"4822", Cp("Тверь,Торжок"_cp), {}, 5, 34, 81});
    transit_form = dynamic_cast<TfmTransitMTF*>(form);
    ASSERT_NE(transit_form, nullptr);
  }

  // A new order (or one from a data text), shown; the focus in its first field.
  WireHandle Open(std::string_view text = "4=0\r\n") {
    const WireHandle reference = Create(kHandle, text);
    Show(reference);
    return reference;
  }
  tTransitMTF* Order(WireHandle reference) { return dynamic_cast<tTransitMTF*>(Blank(reference)); }
  ui::TEdit* Edit(const char* name) const { return Control<ui::TEdit>(name); }
  ui::TMaskEdit* MaskEdit(const char* name) const { return Control<ui::TMaskEdit>(name); }
  ui::TListBox* List(const char* name) const { return Control<ui::TListBox>(name); }
  void Focus(const char* name) {
    form->SetActiveControl(Control(name));
    Driver().Process();
  }
  // A character typed with Alt held: the accelerators.
  void AltChar(std::string_view cp1251) {
    Driver().TypeChar(Window(), cp1251.front(), PT_SHIFT_ALT);
  }
  // The name of the control with the focus.
  std::string Focused() const {
    const ui::TControl* control = form->ActiveControl();
    return control != nullptr && control->Focused() ? control->Name() : std::string();
  }
  // The caller's call on side A, connected, as the host attaches it.
  void AttachCaller(WireHandle reference, WireHandle host_handle = kHandle) {
    Switch::Call& caller = sw.AddCall(host_handle, 'A', kCaller);
    caller.state = PT_CALL_STATE_CONNECTED;
    caller.channel = 3;
    caller.caller = "84951112233";
    Message m(PT_BLANK_FLAG_MIN_SIZE);
    m.I32(PT_BLANK_ARG, static_cast<std::int32_t>(kCaller));
    EXPECT_TRUE(host.Deliver(reference, PT_MSG_ATTACH_CALL, m.View()));
  }
  std::vector<std::string> ListItems(const char* name) const { return List(name)->Items(); }
  // The popup that is up, and the rows of its pick list.
  static ui::TForm* Popup(tWindowId modal) { return FormOfWindow(modal); }
  static std::vector<std::string> Rows(tWindowId modal) {
    ui::TForm* popup = Popup(modal);
    auto* list = popup != nullptr ? popup->Find<ui::TListBox>("lbItems") : nullptr;
    return list != nullptr ? list->Items() : std::vector<std::string>();
  }

  Switch sw;
  TfmTransitMTF* transit_form = nullptr;
};

// ---- the calling point

TEST_F(TransitFormTest, CallingCodeThenTabFillsTheTownAndUnknownCodesSaySo) {
  const WireHandle order = Open();
  tFormDriver& d = Driver();
  const tWindowId w = Window();
  ASSERT_TRUE(d.HasFocus(w, "edSourcePlace"));
  d.Press(w, PT_VK_TAB);
  d.Type(w, "3532");
  d.Press(w, PT_VK_TAB);
  EXPECT_EQ(d.Text(w, "edSourcePlace"), "ОРЕНБУРГ"_cp);
  EXPECT_TRUE(d.HasFocus(w, "edSourceOper"));
  EXPECT_EQ(Order(order)->GetSourceCode(), "3532");
  EXPECT_EQ(Order(order)->GetSourcePlace(), "ОРЕНБУРГ"_cp);

  // Leaving the code unchanged asks nothing.
  const std::size_t asked = engine.Total();
  d.Press(w, PT_VK_TAB, PT_SHIFT_SHIFT);
  d.Press(w, PT_VK_TAB);
  EXPECT_EQ(engine.Total(), asked);

  // An unknown code: the message with the number looked up, the code kept and written.
  d.Focus(w, "edSourceCode");
  d.SelectAll(w, "edSourceCode");
  d.Type(w, "999");
  d.Press(w, PT_VK_TAB);
  EXPECT_EQ(StatusTexts().back(), "Код \"8999\"не найден в базе данных!"_cp);
  EXPECT_EQ(Order(order)->GetSourceCode(), "999");
}

TEST_F(TransitFormTest, TheLongDistancePrefixComesFromTheHostAndTheMessageNamesIt) {
  host.SetTextParam(PT_PARAM_LONG_DISTANCE_PREFIX, "0");
  engine.long_distance_prefix = "0";
  engine.rules.clear();
  const WireHandle order = Open();
  Focus("edSourceCode");
  Type("3532");
  Press(PT_VK_TAB);
  EXPECT_EQ(Order(order)->GetSourcePlace(), "ОРЕНБУРГ"_cp);
  Focus("edSourceCode");
  Edit("edSourceCode")->SelectAll();
  Type("111");
  Press(PT_VK_TAB);
  // The message names the number that was looked up.
  EXPECT_EQ(StatusTexts().back(), "Код \"0111\"не найден в базе данных!"_cp);
}

TEST_F(TransitFormTest, ACodeWithThreeNamesOffersThemAndEscKeepsTheFocusInTheCode) {
  const WireHandle order = Open();
  Focus("edSourceCode");
  Type("3842");
  std::vector<std::string> rows;
  tRect popup;
  WhenModal([&](tWindowId modal) {
    rows = Rows(modal);
    popup = Popup(modal)->Bounds();
    Driver().Press(modal, PT_VK_ESCAPE);
  });
  Press(PT_VK_RETURN);
  EXPECT_EQ(rows, (std::vector<std::string>{Cp("КЕМЕРОВО"_cp), Cp("БЕЛОВО"_cp), Cp("ЮРГА"_cp)}));
  // Just below the code, as wide as the place and the code together.
  const ui::TEdit* code = Edit("edSourceCode");
  EXPECT_EQ((tPoint{popup.Left, popup.Top}), code->ClientToScreen({0, code->Height()}));
  EXPECT_EQ(popup.Width, Edit("edSourcePlace")->Width() + code->Width());
  EXPECT_TRUE(code->Focused());
  EXPECT_EQ(code->SelStart(), 4);
  EXPECT_EQ(code->SelLength(), 0);
  EXPECT_EQ(Order(order)->GetSourceCode(), "3842");
  EXPECT_EQ(Order(order)->GetSourcePlace(), "");

  // Again, choosing the second name.
  Press(PT_VK_BACK);
  Type("2");
  WhenModal([](tWindowId modal) {
    Driver().Press(modal, PT_VK_DOWN);
    Driver().Press(modal, PT_VK_RETURN);
  });
  Press(PT_VK_RETURN);
  EXPECT_EQ(Order(order)->GetSourcePlace(), "БЕЛОВО"_cp);
  EXPECT_EQ(Edit("edSourcePlace")->Text(), "БЕЛОВО"_cp);
}

TEST_F(TransitFormTest, AClickElsewhereLooksUpSilently) {
  const WireHandle order = Open();
  Focus("edSourceCode");
  Type("3842");
  Driver().Click(Window(), "edSourceOper");
  EXPECT_EQ(Driver().ModalWindow(), 0u);
  EXPECT_TRUE(Edit("edSourceOper")->Focused());
  EXPECT_EQ(Order(order)->GetSourceCode(), "3842");
  EXPECT_EQ(Edit("edSourcePlace")->Text(), "");
}

TEST_F(TransitFormTest, AnUnmodifiedPlaceIsLookedUpAgainOnlyWhileTheCodeIsEmpty) {
  const WireHandle order = Open(Cp("4=0\r\n5=ОРЕНБУРГ\r\n"_cp));
  ASSERT_TRUE(Edit("edSourcePlace")->Focused());
  Press(PT_VK_TAB);
  EXPECT_EQ(Order(order)->GetSourceCode(), "3532");
  EXPECT_EQ(Edit("edSourceCode")->Text(), "3532");

  const std::size_t asked = engine.Total();
  Focus("edSourcePlace");
  Press(PT_VK_TAB);
  EXPECT_EQ(engine.Total(), asked);
}

TEST_F(TransitFormTest, APlaceSearchOffersPaddedRowsInAMonospacedFont) {
  const WireHandle order = Open();
  Type("Т"_cp);
  std::vector<std::string> rows;
  bool fixed_pitch = false;
  WhenModal([&](tWindowId modal) {
    rows = Rows(modal);
    fixed_pitch =
        Popup(modal)->Find<ui::TListBox>("lbItems")->Font().Family == tFont::tFamily::kMono;
    Driver().Press(modal, PT_VK_DOWN);
    Driver().Press(modal, PT_VK_RETURN);
  });
  Press(PT_VK_RETURN);
  EXPECT_EQ(rows, (std::vector<std::string>{Format("%-25s 4822"_cp, {"ТВЕРЬ"_cp}),
                                            Format("%-25s 4822"_cp, {"ТОРЖОК"_cp})}));
  EXPECT_TRUE(fixed_pitch);
  EXPECT_EQ(Order(order)->GetSourcePlace(), "ТОРЖОК"_cp);
  EXPECT_EQ(Order(order)->GetSourceCode(), "4822");

  // A place the directory does not know empties the code.
  Focus("edSourcePlace");
  Edit("edSourcePlace")->SelectAll();
  Type("QQ");
  Press(PT_VK_TAB);
  EXPECT_EQ(StatusTexts().back(), "Город не найден в базе данных!"_cp);
  EXPECT_EQ(Order(order)->GetSourcePlace(), "QQ");
  EXPECT_EQ(Order(order)->GetSourceCode(), "");
}

// ---- the called party

TEST_F(TransitFormTest, ACalledCodeTakesTheFirstNameAndFillsTheNumberLists) {
  const WireHandle order = Open();
  Focus("edDestCode");
  Type("495");
  Press(PT_VK_TAB);
  tTransitMTF& blank = *Order(order);
  EXPECT_EQ(Edit("edDestPlace")->Text(), "МОСКВА"_cp);
  EXPECT_EQ(blank.GetDestPlace(), "МОСКВА"_cp);
  EXPECT_EQ(blank.GetDestCode(), "495");
  EXPECT_EQ(blank.GetCodeNumberLists(), (std::array<std::string, 4>{"01,02", "09", "03,04", "05"}));
  EXPECT_FALSE(blank.GetCodeListsStale());
  EXPECT_EQ(blank.GetCodeTag(), 30);

  // An unknown code empties the lists and leaves them stale.
  Focus("edDestCode");
  Edit("edDestCode")->SelectAll();
  Type("777");
  Press(PT_VK_TAB);
  EXPECT_EQ(StatusTexts().back(), "Код \"8777\"не найден в базе данных!"_cp);
  EXPECT_EQ(blank.GetCodeNumberLists(), (std::array<std::string, 4>{}));
  EXPECT_TRUE(blank.GetCodeListsStale());

  // Leaving a changed called place makes the lists stale too.
  Focus("edDestCode");
  Edit("edDestCode")->SelectAll();
  Type("495");
  Press(PT_VK_TAB);
  ASSERT_FALSE(blank.GetCodeListsStale());
  Focus("edDestPlace");
  Edit("edDestPlace")->SelectAll();
  Type("ОРЕНБУРГ"_cp);
  Press(PT_VK_TAB);
  EXPECT_EQ(blank.GetDestCode(), "3532");
  EXPECT_TRUE(blank.GetCodeListsStale());
}

// ---- plain fields, category, date, time and duration

TEST_F(TransitFormTest, ExitHandlersWriteOnlyWhatTheOperatorChanged) {
  const WireHandle order = Open(Cp("4=1\r\n7=ИВАНОВА\r\n13=ПЕТРОВ\r\n"_cp));
  tTransitMTF& blank = *Order(order);
  // Filled from the blank, nothing counts as changed.
  for (ui::TControl* control : form->AllControls()) {
    if (auto* edit = dynamic_cast<ui::TEdit*>(control)) {
      EXPECT_FALSE(edit->Modified()) << edit->Name();
    }
  }
  EXPECT_EQ(Edit("edCategType")->Text(), "Парольный"_cp);
  // A change behind the form's back survives leaving an unchanged field.
  blank.SetSourceOper("X");
  Focus("edSourceOper");
  Press(PT_VK_TAB);
  EXPECT_EQ(blank.GetSourceOper(), "X");
  // A changed field is written through its setter, without reloading the form.
  Focus("edDestName");
  Type("a");
  Press(PT_VK_TAB);
  EXPECT_EQ(blank.GetDestName(), Cp("ПЕТРОВ"_cp) + "A");
  EXPECT_EQ(Edit("edSourceOper")->Text(), "ИВАНОВА"_cp);
}

TEST_F(TransitFormTest, AcceleratorsSearchTheHeaderThenThePanelsInTheirOrder) {
  Open();
  struct Case {
    std::string_view letter;  // lower case
    const char* target;
  };
  // The called side's "О&ператор" and "&Заказ №" are never reached; "&1" and "&4" name no
  // control, so the focus stays where it is.
  const Case cases[] = {
      {"к"_cp, "edCategType"}, {"п"_cp, "edSourceOper"}, {"з"_cp, "edSourceNOrder"},
      {"7", "meOrderDate"},    {"8", "meOrderTime"},     {"о"_cp, "lbxSLNotes"},
      {"у"_cp, "lbxServices"}, {"1", "lbxServices"},     {"4", "lbxServices"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    AltChar(c.letter);
    EXPECT_EQ(Focused(), c.target);
    EXPECT_EQ(Driver().FocusedName(), c.target);
  }
  // On the additional page "&Заметки" wins.
  form->Pages()->SetTabIndex(1);
  AltChar("з"_cp);
  EXPECT_EQ(Focused(), "mmNotes");
}

TEST_F(TransitFormTest, TheCategoryIsPickedWithTheSpaceBar) {
  const WireHandle order = Open();
  tTransitMTF& blank = *Order(order);
  Press('K', PT_SHIFT_ALT);  // no Latin accelerator
  EXPECT_TRUE(Edit("edSourcePlace")->Focused());
  AltChar("к"_cp);
  ASSERT_TRUE(Edit("edCategType")->Focused());
  std::vector<std::string> rows;
  int preselected = -2;
  WhenModal([&](tWindowId modal) {
    rows = Rows(modal);
    preselected = Popup(modal)->Find<ui::TListBox>("lbItems")->ItemIndex();
    Driver().Press(modal, PT_VK_DOWN);
    Driver().Press(modal, PT_VK_DOWN);
    Driver().Press(modal, PT_VK_RETURN);
  });
  Press(PT_VK_SPACE);
  EXPECT_EQ(rows, CategoryList());
  EXPECT_EQ(preselected, 0);
  EXPECT_EQ(Edit("edCategType")->Text(), "Служебный"_cp);
  Focus("edSourceOper");
  EXPECT_EQ(blank.GetCategType(), 2);

  // The exit handler stores -1 for a name not in the list; a commit keeps the value then.
  Edit("edCategType")->SetText("?");
  Edit("edCategType")->SetModified(true);
  blank.SetCategType(3);
  blank.CommitFormEdit();
  EXPECT_EQ(blank.GetCategType(), 3);
  Focus("edCategType");
  Focus("edSourceOper");
  EXPECT_EQ(blank.GetCategType(), -1);
}

TEST_F(TransitFormTest, AnOrderTimeBeforeTheBlankWasCreatedIsRaisedToIt) {
  host.On(PT_REQ_CREATE_TIME, [](WireHandle, RecordView r) {
    r.SetF64(PT_BLANK_ARG, EncodeDateTime(2026, 12, 16, 10, 30, 0, 0));
    return true;
  });
  const WireHandle order = Open();
  Focus("meOrderTime");
  Edit("meOrderTime")->SetSelection(0, 0);
  Type("1000");
  Press(PT_VK_TAB);
  EXPECT_EQ(Order(order)->GetOrderTime(), EncodeDateTime(2026, 12, 16, 10, 30, 0, 0));
  EXPECT_EQ(Edit("meOrderTime")->Text(), "10:30");

  // A later time is taken; a date that cannot be read counts as today.
  Focus("meOrderTime");
  Edit("meOrderTime")->SetSelection(0, 0);
  Type("1145");
  Press(PT_VK_TAB, PT_SHIFT_SHIFT);
  EXPECT_EQ(Order(order)->GetOrderTime(), EncodeDateTime(2026, 12, 16, 11, 45, 0, 0));
  Edit("meOrderDate")->SetSelection(0, 0);
  Type("31029999");
  Press(PT_VK_TAB);
  EXPECT_EQ(Order(order)->GetOrderTime(), EncodeDateTime(2026, 12, 16, 11, 45, 0, 0));
}

TEST_F(TransitFormTest, CommitKeepsTheOrderDateWhateverTheLocale) {
  const char* saved = std::getenv("LANG");
  const std::string old = saved != nullptr ? saved : "";
  SetEnvironment("LANG", "C");
  std::setlocale(LC_ALL, "C");
  const WireHandle order = Open();
  Order(order)->SetOrderTime(EncodeDateTime(2026, 12, 20, 9, 40, 0, 0));
  Order(order)->NotifyChanged();
  Order(order)->CommitFormEdit();
  EXPECT_EQ(Order(order)->GetOrderTime(), EncodeDateTime(2026, 12, 20, 9, 40, 0, 0));
  if (saved != nullptr) SetEnvironment("LANG", old.c_str());
}

TEST_F(TransitFormTest, TheDurationIsParsedOrReplacedByTheBlanksValue) {
  const WireHandle order = Open();
  tTransitMTF& blank = *Order(order);
  ui::TMaskEdit* duration = MaskEdit("meZakDur");
  // Typed: every exit reloads the edit from the blank.
  duration->SetEnabled(true);
  Focus("meZakDur");
  EXPECT_GT(duration->SelLength(), 0);  // the whole text, on entry
  duration->SetSelection(0, 0);
  Type("  530");
  Press(PT_VK_TAB);
  EXPECT_EQ(blank.GetOrderedDuration(), 330);
  EXPECT_EQ(duration->EditText(), "  5м.30с."_cp);  // three minute positions

  // Tab leaves the caret at the start of an unchanged duration.
  duration->SetEnabled(true);
  Focus("meZakDur");
  Press(PT_VK_TAB);
  EXPECT_EQ(duration->SelStart(), 0);
  EXPECT_EQ(duration->SelLength(), 0);

  // A text without "м." is ignored and the edit shows the blank's value again.
  duration->SetEnabled(true);
  Focus("meZakDur");
  duration->SetEditMask({});
  duration->SetText("12");
  duration->SetModified(true);
  Focus("edDestName");
  EXPECT_EQ(blank.GetOrderedDuration(), 330);
  EXPECT_EQ(Trim(duration->Text()), "5м.30с."_cp);
}

TEST_F(TransitFormTest, CommitWritesEveryFieldAndKeepsTheDurationAboveTheTalk) {
  const WireHandle order = Open("4=0\r\n");
  tTransitMTF& blank = *Order(order);
  EXPECT_EQ(blank.GetOrderedDuration(), -1);
  EXPECT_EQ(MaskEdit("meZakDur")->EditText(), "   м.  с."_cp);
  Edit("edDestPhones")->SetText(" 1234567 ,7654321, ");
  Edit("EDDESTNORDER")->SetText("N5");
  Control<ui::TMemo>("mmNotes")->SetText("one\ntwo");
  blank.CommitFormEdit();
  EXPECT_EQ(blank.GetOrderedDuration(), 0);               // an empty duration reads as 0
  EXPECT_EQ(blank.GetDestPhones(), "1234567 ,7654321,");  // stored as it is, trimmed
  EXPECT_EQ(blank.GetNewPhones(), "");
  EXPECT_EQ(blank.GetDestNOrder(), "N5");
  EXPECT_EQ(blank.GetNotes(), "one\r\ntwo");

  // With a talk of 90 seconds a duration of one minute is not taken.
  blank.StoreOrderedDuration(600);
  ASSERT_TRUE(blank.SetTalkSeconds(90));
  blank.NotifyChanged();
  MaskEdit("meZakDur")->SetEditText("1м.0с."_cp);
  blank.CommitFormEdit();
  EXPECT_EQ(blank.GetOrderedDuration(), 600);
}

// ---- the list boxes

TEST_F(TransitFormTest, ServicesAreCheckedInTheCheckListAndRemovedWithBackspace) {
  const WireHandle order = Open();
  tTransitMTF& blank = *Order(order);
  Press('U', PT_SHIFT_ALT);
  AltChar("у"_cp);
  ASSERT_TRUE(List("lbxServices")->Focused());
  std::vector<std::string> offered;
  tRect popup;
  WhenModal([&](tWindowId modal) {
    auto* list = Popup(modal)->Find<ui::TCheckListBox>("clbItems");
    offered = list->Items();
    for (int i = 0; i < list->ItemCount(); ++i) EXPECT_FALSE(list->Checked(i));
    popup = Popup(modal)->Bounds();
    if (list->ItemCount() > 2) {
      list->SetChecked(0, true);
      list->SetChecked(2, true);
    }
    Driver().Press(modal, PT_VK_RETURN);
  });
  Press(PT_VK_SPACE);
  ASSERT_GE(offered.size(), 3u);
  const tPoint box = List("lbxServices")->ClientToScreen({0, 0});
  EXPECT_EQ(popup.Bottom(), box.Y - 2);
  EXPECT_EQ(popup.Left, box.X);
  EXPECT_EQ(ListItems("lbxServices"), (std::vector<std::string>{offered[0], offered[2]}));
  EXPECT_EQ(blank.GetServices(), offered[0] + "," + offered[2]);

  // Backspace removes the selected item; the selection stays at its index or the last one.
  List("lbxServices")->SetItemIndex(1);
  Press(PT_VK_BACK);
  EXPECT_EQ(ListItems("lbxServices"), (std::vector<std::string>{offered[0]}));
  EXPECT_EQ(blank.GetServices(), offered[0]);
  EXPECT_EQ(List("lbxServices")->ItemIndex(), 0);

  // Alt+Down opens it too; cancelling changes nothing. Leaving removes the selection.
  WhenModal([](tWindowId modal) { Driver().Press(modal, PT_VK_ESCAPE); });
  Press(PT_VK_DOWN, PT_SHIFT_ALT);
  EXPECT_EQ(blank.GetServices(), offered[0]);
  Press(PT_VK_TAB);
  EXPECT_EQ(List("lbxServices")->ItemIndex(), -1);
}

// ---- enabling

TEST_F(TransitFormTest, AConnectionDisablesThePointsTheDateAndTheTime) {
  sw.conns[kHandle] = kConn;
  const WireHandle order = Open();
  ASSERT_NE(Order(order)->GetConn(), nullptr);
  for (const char* name :
       {"edCategType", "edSourcePlace", "edSourceCode", "edSourceOper", "edSourceNOrder",
        "edDestPlace", "edDestCode", "meOrderDate", "meOrderTime", "meZakDur"}) {
    EXPECT_FALSE(Edit(name)->EnabledInTree()) << name;
  }
  for (const char* name : {"edDestPhones", "edDestName", "EDDESTOPER", "EDDESTNORDER"}) {
    EXPECT_TRUE(Edit(name)->EnabledInTree()) << name;
  }
}

TEST_F(TransitFormTest, AnAmountMakesThePhonesAppendOnly) {
  const WireHandle order = Open("4=0\r\n12=1234567\r\n");
  Order(order)->SetAccumCost(Money::FromUnits(1));
  Send(order, PT_MSG_UPDATE_FORM_STATE);
  ui::TEdit* phones = Edit("edDestPhones");
  EXPECT_TRUE(phones->ReadOnly());
  EXPECT_EQ(phones->TextColor(), (tColor{0x80, 0x80, 0x80}));
  Focus("edDestPhones");
  EXPECT_EQ(phones->Text(), "1234567,");
  Press(PT_VK_BACK);  // the stored numbers stay
  Type("7654321");
  EXPECT_EQ(phones->Text(), "1234567,7654321");
  Press(PT_VK_TAB);
  EXPECT_EQ(Order(order)->GetDestPhones(), "1234567,7654321");
  EXPECT_EQ(Order(order)->GetNewPhones(), "7654321");

  // Without an amount the phones are editable and black again.
  Order(order)->SetAccumCost(Money());
  Send(order, PT_MSG_UPDATE_FORM_STATE);
  EXPECT_FALSE(phones->ReadOnly());
  EXPECT_EQ(phones->TextColor(), colors::kBlack);
}

TEST_F(TransitFormTest, TalkLabelsShowTheTalkSecondsAndItsStart) {
  const WireHandle order = Open();
  tTransitMTF& blank = *Order(order);
  blank.SetTalkStart(EncodeDateTime(2026, 12, 16, 10, 2, 0, 0));
  ASSERT_TRUE(blank.SetTalkSeconds(125));
  form->UpdateTalkInfo();
  EXPECT_EQ(Control("lblTalkInfo")->Text(), "  Разговор    2:05с."_cp);
  EXPECT_EQ(Control("lblTalkDate")->Text(), "16.12.2026 10:02");
  ASSERT_TRUE(blank.SetTalkSeconds(0));
  form->UpdateTalkInfo();
  EXPECT_EQ(Control("lblTalkInfo")->Text(), "");
}

// ---- print and show mode

TEST_F(TransitFormTest, PrintFollowsTheCurrentOperatorAndCommitsFirst) {
  struct Case {
    const char* what;
    std::string text;
    bool preview;
  };
  const Case cases[] = {{"open", "4=0\r\n", false},
                        {"archived", "4=0\r\n99.-1=5\r\n", false},
                        {"preview", "4=0\r\n99.-1=5\r\n", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const int oper : {-1, 12}) {
      host.SetParam(PT_PARAM_OPERATOR, oper);
      if (c.preview) {
        Preview(c.text);
      } else {
        Show(Create(kHandle, c.text));
      }
      EXPECT_EQ(transit_form->PrintItem()->Visible(), oper >= 0);
      EXPECT_EQ(transit_form->PrintItem()->Enabled(), oper >= 0);
    }
  }

  // Printing an open blank commits the form first; a preview is printed as it is.
  const WireHandle order = Open();
  Edit("edDestName")->SetText("X");
  host.ClearRequests();
  transit_form->PrintItem()->Click();
  EXPECT_EQ(Order(order)->GetDestName(), "X");
  EXPECT_EQ(host.CountOf(PT_REQ_PRINT), 1u);
  Preview("4=0\r\n13=Y\r\n");
  Edit("edDestName")->SetText("Z");
  transit_form->PrintItem()->Click();
  EXPECT_EQ(host.CountOf(PT_REQ_PRINT), 2u);
  EXPECT_EQ(form->ViewBlank()->GetDataText().find("13=Z"), std::string::npos);
}

TEST_F(TransitFormTest, ShowMode2PutsTheFocusInThePhones) {
  const WireHandle order = Create(kHandle, "4=0\r\n12=1234567\r\n");
  Show(order, 2);
  EXPECT_TRUE(Edit("edDestPhones")->Focused());
  EXPECT_EQ(Edit("edDestPhones")->Text(), "1234567,");
}

// ---- a whole order from the keyboard

TEST_F(TransitFormTest, AnOrderIsTypedExecutedAndArchivedFromTheKeyboard) {
  const WireHandle order = Open();
  tTransitMTF& blank = *Order(order);
  tFormDriver& d = Driver();
  const tWindowId w = Window();
  d.Type(w, "ТВЕРЬ"_cp);
  d.Press(w, PT_VK_TAB);  // the code follows from the place
  d.Press(w, PT_VK_TAB);
  d.Type(w, "ИВАНОВА"_cp);
  d.Press(w, PT_VK_TAB);
  d.Type(w, "115");
  d.Press(w, PT_VK_TAB);
  d.Press(w, PT_VK_TAB);  // past the called place, to its code
  d.Type(w, "495");
  d.Press(w, PT_VK_TAB);
  d.Type(w, "1234567");
  d.Press(w, PT_VK_TAB);
  d.Type(w, "ПЕТРОВ"_cp);
  d.Press(w, PT_VK_TAB);
  EXPECT_EQ(blank.GetSourcePlace(), "ТВЕРЬ"_cp);
  EXPECT_EQ(blank.GetSourceCode(), "4822");
  EXPECT_EQ(blank.GetSourceOper(), "ИВАНОВА"_cp);
  EXPECT_EQ(blank.GetSourceNOrder(), "115");
  EXPECT_EQ(blank.GetDestPlace(), "МОСКВА"_cp);
  EXPECT_EQ(blank.GetDestPhones(), "1234567");
  EXPECT_EQ(blank.GetDestName(), "ПЕТРОВ"_cp);
  EXPECT_EQ(d.Text(w, "edDestCode"), "495");

  // The caller's call comes; PgUp executes.
  AttachCaller(order);
  host.ClearRequests();
  d.Press(w, PT_VK_PRIOR);
  EXPECT_EQ(host.CountOf(PT_REQ_EXECUTE), 1u);

  // Side B answers and talks 30 seconds; the labels follow the ticks.
  Switch::Call& called = sw.AddCall(kHandle, 'B', kCalled);
  called.channel = 4;
  called.number = "84951234567";
  called.state = PT_CALL_STATE_CONNECTED;
  sw.conns[kHandle] = kConn;
  sw.conn_state = PT_CONN_STATE_TALKING;
  Send(order, PT_MSG_CONN_START);
  Send(order, PT_MSG_UPDATE_FORM_STATE);
  Send(order, PT_MSG_START_TARIFICATION);
  for (int s = 1; s <= 30; ++s) {
    Message m(PT_PROP_MIN_SIZE + 4);
    m.I32(PT_PROP_CODE, PT_PROP_TALK_SECONDS).I32(PT_PROP_OFFSET, PT_PROP_MIN_SIZE);
    m.I32(PT_PROP_MIN_SIZE, s);
    host.Deliver(order, PT_MSG_SET_PROPERTY, m.View());
    Send(order, PT_MSG_TICK);
  }
  EXPECT_EQ(d.Text(w, "lblTalkInfo"), "  Разговор    0:30с."_cp);
  EXPECT_FALSE(d.IsEnabled(w, "edSourcePlace"));
  called.state = PT_CALL_STATE_RELEASED;
  sw.conn_state = 0;
  sw.conns.erase(kHandle);
  Send(order, PT_MSG_CONN_END);

  // End, then Enter on the confirmation, archives.
  WhenModal([&d](tWindowId) { d.Press(d.ModalWindow(), PT_VK_RETURN); });
  d.Press(w, PT_VK_END);
  EXPECT_EQ(blank.GetStatus(), blank_status::kArchived);
  EXPECT_EQ(host.CountOf(PT_REQ_ARCHIVE), 1u);
}

TEST_F(TransitFormTest, StatusCommandsReachTheBlankFromTheKeyboard) {
  struct Case {
    const char* what;
    std::uint16_t key;
    bool confirm;
    std::int32_t request;
  };
  const Case cases[] = {{"annul", PT_VK_DELETE, true, PT_REQ_ANNUL},
                        {"postpone", PT_VK_HOME, true, PT_REQ_POSTPONE},
                        {"duplicate", PT_VK_INSERT, true, PT_REQ_DUPLICATE},
                        {"return to the queue", PT_VK_ESCAPE, false, PT_REQ_RETURN_TO_QUEUE}};
  WireHandle handle = kHandle;
  host.On(PT_REQ_DUPLICATE, [&](WireHandle, RecordView r) {
    Message m = CreateBlankMessage(0x300, kSession, "4=0\r\n");
    host.Deliver(0, PT_MSG_CREATE_BLANK, m.View());
    r.SetU32(9, m.View().U32(PT_CREATE_REFERENCE));
    return true;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Annulling needs a service note.
    const WireHandle order = Create(++handle, Cp("4=0\r\n10=495\r\n12=1234567\r\n15=ПРИМ\r\n"_cp));
    AttachCaller(order, handle);
    Show(order);
    host.ClearRequests();
    if (c.confirm) WhenModal([](tWindowId modal) { Driver().Press(modal, PT_VK_RETURN); });
    tRMTBlank* before = form->Blank();
    Press(c.key);
    EXPECT_EQ(host.CountOf(c.request), 1u)
        << (StatusTexts().empty() ? std::string() : Cp1251ToUtf8(StatusTexts().back()));
    // The duplicate is what the form shows now.
    if (c.request == PT_REQ_DUPLICATE) {
      EXPECT_NE(form->Blank(), nullptr);
      EXPECT_NE(form->Blank(), before);
    }
  }
}

// ---- the order changes only where the operator changed it

// An order with every field the form shows filled in.
std::string FullOrderText() {
  return Cp(
      "4=1\r\n5=ТВЕРЬ\r\n6=4822\r\n7=ИВАНОВА\r\n8=115\r\n10=495\r\n11=МОСКВА\r\n"
      "12=1234567\r\n13=ПЕТРОВ\r\n14=600\r\n15=ПРИМ\r\n17.Count=1\r\n17.0=ПОЗВОНИТЬ\r\n"_cp);
}

// The fields of an order the form may write, to compare before and after.
std::vector<std::string> Fields(tTransitMTF& blank) {
  return {std::to_string(blank.GetCategType()),
          blank.GetSourcePlace(),
          blank.GetSourceCode(),
          blank.GetSourceOper(),
          blank.GetSourceNOrder(),
          blank.GetDestPlace(),
          blank.GetDestCode(),
          blank.GetDestPhones(),
          blank.GetDestName(),
          std::to_string(blank.GetOrderedDuration()),
          std::to_string(blank.GetOrderTime()),
          blank.GetServNotes(),
          blank.GetNotes()};
}

TEST_F(TransitFormTest, AnEmptyPreviewWritesNothingIntoTheOrderBehindIt) {
  struct Case {
    const char* what;
    std::function<void(WireHandle order, WireHandle handle)> act;
  };
  const Case cases[] = {
      {"a commit", [&](WireHandle order, WireHandle) { Order(order)->CommitFormEdit(); }},
      {"Esc", [&](WireHandle, WireHandle) { Press(PT_VK_ESCAPE); }},
      {"the host's hide",
       [&](WireHandle, WireHandle) {
         EXPECT_TRUE(host.Deliver(0, PT_MSG_FORM_HIDE, RecordView()));
       }},
      {"another blank", [&](WireHandle, WireHandle) { Show(Create(0x1FF, "4=0\r\n")); }},
      {"a call attached",
       [&](WireHandle order, WireHandle handle) {
         // A caller without a number: the blank looks nothing up from it.
         sw.AddCall(handle, 'A', kCaller).state = PT_CALL_STATE_CONNECTED;
         Message m(PT_BLANK_FLAG_MIN_SIZE);
         m.I32(PT_BLANK_ARG, static_cast<std::int32_t>(kCaller));
         EXPECT_TRUE(host.Deliver(order, PT_MSG_ATTACH_CALL, m.View()));
       }},
      {"End", [&](WireHandle, WireHandle) { Press(PT_VK_END); }},
      {"another form of the plug-in",
       [&](WireHandle, WireHandle) {
         // The form active (after a window of the host was), then another form.
         const test::tHostWindow host_window;
         form->Activate();
         EXPECT_TRUE(WaitUntil([&] { return form->IsActive(); }));
         ui::TForm other("fmOther");
         other.Show(true);
         EXPECT_TRUE(WaitUntil([&] { return other.IsActive(); }));
         EXPECT_EQ(form->Blank(), nullptr);
       }},
  };
  WireHandle handle = kHandle;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const WireHandle order = Create(++handle, FullOrderText());
    Show(order);
    Order(order)->SetOrderTime(EncodeDateTime(2026, 12, 16, 11, 0, 0, 0));
    const std::vector<std::string> before = Fields(*Order(order));
    Preview(std::nullopt);
    // Still bound, empty, read-only and without commands.
    EXPECT_EQ(form->Blank(), Order(order));
    EXPECT_EQ(Edit("edSourcePlace")->Text(), "");
    EXPECT_FALSE(form->MainFieldsPage()->EnabledInTree());
    EXPECT_EQ(form->PopupMenu(), nullptr);
    host.ClearRequests();
    c.act(order, handle);
    EXPECT_EQ(Fields(*Order(order)), before);
    EXPECT_EQ(host.CountOf(PT_REQ_ARCHIVE), 0u);
  }
  // Loading a blank again makes the form writable as before.
  const WireHandle order = Open();
  Preview(std::nullopt);
  Show(order);
  Edit("edDestName")->SetText("X");
  Order(order)->CommitFormEdit();
  EXPECT_EQ(Order(order)->GetDestName(), "X");
}

TEST_F(TransitFormTest, AClosedOrderIsShownReadOnlyAndNeverWrittenFromTheForm) {
  // End and OK: the form shows the archived order read-only with its new history line.
  const WireHandle order = Open(FullOrderText());
  tTransitMTF& blank = *Order(order);
  WhenModal([](tWindowId modal) { Driver().Press(modal, PT_VK_RETURN); });
  Press(PT_VK_END);
  ASSERT_EQ(blank.GetStatus(), blank_status::kArchived);
  ASSERT_EQ(form->Blank(), &blank);
  EXPECT_FALSE(form->MainFieldsPage()->EnabledInTree());
  EXPECT_NE(form->HistoryEdit()->Text().find("Архивирован"_cp), std::string::npos);
  // Whatever the fields hold, neither a commit nor Esc writes it into the closed order.
  const std::vector<std::string> before = Fields(blank);
  Edit("edDestName")->SetText("X");
  Edit("edDestName")->SetModified(true);
  Edit("EDDESTOPER")->SetText("99");
  blank.CommitFormEdit();
  Press(PT_VK_ESCAPE);
  EXPECT_EQ(Fields(blank), before);
  EXPECT_EQ(blank.GetDestOper(), "");

  // Home and OK: "Отложен" is in the history at once.
  Open();
  WhenModal([](tWindowId modal) { Driver().Press(modal, PT_VK_RETURN); });
  Press(PT_VK_HOME);
  EXPECT_NE(form->HistoryEdit()->Text().find("Отложен"_cp), std::string::npos);
}

TEST_F(TransitFormTest, TheHistoryPageIsDrawnAfterPagesTurnedFromAChangedField) {
  // F6 goes to the host, which turns the page from its own loop, as the desk does.
  host.On(PT_REQ_FORWARD_KEY, [&](WireHandle, RecordView r) {
    if (r.U16(9) != PT_VK_F1 + 5) return false;
    Driver().Post([this] { form->TurnPage(true); });
    r.SetU8(15, 1);
    return true;
  });
  const WireHandle order =
      Open(FullOrderText() + HistoryText({{Clock(), "Взят оператором 12"_cp}}));
  Focus("edDestPhones");
  Type("7654321");
  for (int i = 0; i < 2; ++i) {
    Press(PT_VK_F1 + 5);
    Driver().Process();
  }
  ASSERT_EQ(form->Pages()->TabIndex(), 2);
  EXPECT_EQ(Order(order)->GetDestPhones(), "1234567,7654321");
  // What the screen shows of the page is the listing: dark text on the light page.
  Driver().Process();
  const test::tImage drawn = Driver().Grab(Window(), "edHistory");
  int dark = 0;
  for (int y = 0; y < drawn.Height; ++y) {
    for (int x = 0; x < drawn.Width; ++x) {
      if (test::Grey(drawn.At(x, y)) < 100) ++dark;
    }
  }
  EXPECT_GT(dark, 50);
  EXPECT_TRUE(Driver().SaveImage(Driver().Grab(Window()), "transit_history_after_f6.png"));
}

// ---- every refusal names its own reason

TEST_F(TransitFormTest, AnAnnulRefusedByTheBlankShowsItsOwnReason) {
  // A postponed order reopened without a caller, with an amount.
  const WireHandle order = Open(FullOrderText());
  Order(order)->SetAccumCost(Money::FromUnits(1));
  WhenModal([](tWindowId modal) { Driver().Press(modal, PT_VK_RETURN); });
  Press(PT_VK_DELETE);
  ASSERT_FALSE(StatusTexts().empty());
  EXPECT_EQ(StatusTexts().back(), "Нельзя аннулировать бланки с суммой!"_cp);
  EXPECT_EQ(form->Blank(), Order(order));
}

TEST_F(TransitFormTest, DelRefusesAnOrderWithoutServiceNotesBeforeItAsks) {
  const WireHandle order = Create(kHandle, "4=0\r\n10=495\r\n");
  Show(order);
  host.ClearRequests();
  Press(PT_VK_DELETE);  // a confirmation would be left open and fail through the guard
  EXPECT_EQ(StatusTexts(),
            std::vector<std::string>{Cp("Нельзя аннулировать бланки без отметок!"_cp)});
  EXPECT_EQ(host.CountOf(PT_REQ_ANNUL), 0u);
  // The hosts' check stays as it was.
  EXPECT_TRUE(Order(order)->CanAnnul());
}

TEST_F(TransitFormTest, ARefusedAttachSaysWhy) {
  host.On(PT_REQ_CURRENT_SESSION, [](WireHandle, RecordView r) {
    r.SetU32(PT_BLANK_ARG, 0x300);
    return true;
  });
  host.On(PT_REQ_SELECTED_CALL, [](WireHandle, RecordView r) {
    r.SetU32(PT_BLANK_ARG, 0x777);
    return true;
  });
  struct Case {
    const char* what;
    std::uint16_t key;
    bool call_on_a;
    bool call_on_b;
    bool amount;
    std::string_view text;
  };
  const Case cases[] = {
      {"A taken", PT_VK_PRIOR, true, false, false, "К стороне А уже привязан вызов!"_cp},
      {"B taken", PT_VK_NEXT, true, true, false, "К стороне Б уже привязан вызов!"_cp},
      {"an amount", PT_VK_NEXT, true, false, true,
       "Нельзя привязывать вызовы к бланкам с суммой!"_cp},
  };
  WireHandle handle = kHandle;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const WireHandle order = Create(++handle, FullOrderText());
    if (c.call_on_a) sw.AddCall(handle, 'A', kCaller);
    if (c.call_on_b) sw.AddCall(handle, 'B', kCalled);
    Show(order);
    if (c.amount) Order(order)->SetAccumCost(Money::FromUnits(1));
    host.ClearRequests();
    Press(c.key, PT_SHIFT_CTRL);
    EXPECT_EQ(StatusTexts(), std::vector<std::string>{std::string(c.text)});
    EXPECT_EQ(host.CountOf(PT_REQ_ATTACH_CALL), 0u);
  }
}

TEST_F(TransitFormTest, ACommandShowsNoReasonLeftFromAnEarlierOne) {
  const WireHandle order = Open(FullOrderText());
  Press(PT_VK_PRIOR);  // no caller
  ASSERT_EQ(Order(order)->LastErrorText(), "Нет вызывающего абонента!"_cp);
  // A talk in progress: Ins is refused without a reason of its own, so none is shown.
  sw.conns[kHandle] = kConn;
  sw.conn_state = PT_CONN_STATE_TALKING;
  host.ClearRequests();
  Press(PT_VK_INSERT);
  EXPECT_EQ(host.CountOf(PT_REQ_DUPLICATE), 0u);
  EXPECT_EQ(StatusTexts(), std::vector<std::string>{});
  sw.conns.clear();
}

// ---- a town and a code belong together

TEST_F(TransitFormTest, AnUnknownOrUntakenCodeEmptiesTheTownOnBothSides) {
  struct Case {
    const char* what;
    const char* place;
    const char* code;
    std::string typed;
    bool pick_list;  // the code has several names; the list is cancelled
  };
  const Case cases[] = {{"calling, unknown", "edSourcePlace", "edSourceCode", "999", false},
                        {"calling, not taken", "edSourcePlace", "edSourceCode", "3842", true},
                        {"called, unknown", "edDestPlace", "edDestCode", "999", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const WireHandle order = Open();
    const bool calling = std::string_view(c.code) == "edSourceCode";
    Focus(c.code);
    Type("3532");
    Press(PT_VK_TAB);
    ASSERT_EQ(Edit(c.place)->Text(), "ОРЕНБУРГ"_cp);
    Focus(c.code);
    Edit(c.code)->SelectAll();
    Type(c.typed);
    if (c.pick_list) WhenModal([](tWindowId modal) { Driver().Press(modal, PT_VK_ESCAPE); });
    Press(PT_VK_TAB);
    tTransitMTF& blank = *Order(order);
    EXPECT_EQ(calling ? blank.GetSourceCode() : blank.GetDestCode(), c.typed);
    EXPECT_EQ(calling ? blank.GetSourcePlace() : blank.GetDestPlace(), "");
    EXPECT_EQ(Edit(c.place)->Text(), "");
    EXPECT_EQ(Edit(c.code)->Text(), c.typed);
  }
}

// ---- a preview can be printed

TEST_F(TransitFormTest, PauseOffersPrintingInAPreviewAndTheMouseDoesNot) {
  Preview(FullOrderText() + "99.-1=5\r\n");
  MenuAnsweringToolkit menus;
  menus.answer = std::string("Печать"_cp);
  host.ClearRequests();
  Press(PT_VK_PAUSE);
  ASSERT_EQ(menus.shown.size(), 1u);
  EXPECT_EQ(menus.LastCaptions(), std::vector<std::string>{Cp("Печать"_cp)});
  EXPECT_EQ(host.CountOf(PT_REQ_PRINT), 1u);

  // The right mouse button opens nothing.
  Driver().RightClick(Window(), form->Name(), 10, 10);
  Driver().Process();
  EXPECT_EQ(menus.shown.size(), 1u);

  // Without a current operator there is nothing to offer: no menu.
  host.SetParam(PT_PARAM_OPERATOR, -1);
  Preview(FullOrderText());
  Press(PT_VK_PAUSE);
  EXPECT_EQ(menus.shown.size(), 1u);
}

// ---- typing is not lost

TEST_F(TransitFormTest, AShownPageTakesTheFocusFromTheHeader) {
  host.On(PT_REQ_FORWARD_KEY, [&](WireHandle, RecordView r) {
    if (r.U16(9) != PT_VK_F1 + 5) return false;
    Driver().Post([this] { form->TurnPage(true); });
    r.SetU8(15, 1);
    return true;
  });
  const WireHandle order = Open();
  AltChar("к"_cp);
  ASSERT_TRUE(Edit("edCategType")->Focused());
  WhenModal([](tWindowId modal) {
    Driver().Press(modal, PT_VK_DOWN);
    Driver().Press(modal, PT_VK_RETURN);
  });
  Press(PT_VK_SPACE);
  Press(PT_VK_F1 + 5);
  Driver().Process();
  ASSERT_EQ(form->Pages()->TabIndex(), 1);
  EXPECT_TRUE(Control("mmNotes")->Focused());
  Type("ab");
  EXPECT_EQ(UpperCase(Control("mmNotes")->Text()), "AB");
  EXPECT_EQ(Driver().ModalWindow(), 0u);
  EXPECT_EQ(Order(order)->GetCategType(), 1);
}

// ---- smaller faults on screen

TEST_F(TransitFormTest, ListBoxesShowNoSelectionOnceLeft) {
  const WireHandle order = Open(FullOrderText() + Cp("16=СРОЧ,УВЕД\r\n"_cp));
  Focus("lbxServices");
  EXPECT_EQ(List("lbxServices")->ItemIndex(), 0);
  Focus("edDestName");
  Order(order)->NotifyChanged();  // a reload while neither list has the focus
  EXPECT_EQ(List("lbxServices")->ItemIndex(), -1);
  EXPECT_EQ(List("lbxSLNotes")->ItemIndex(), -1);
}

TEST_F(TransitFormTest, TheCategoryBoxHasTheHeadersColour) {
  Open();
  const auto* header = Control<ui::TPanel>("pnlHeader");
  const auto* box = Control<ui::TPanel>("pnlHdrFreeSpace");
  ASSERT_TRUE(box->Color().has_value());
  EXPECT_EQ(box->Color(), header->Color());
}

TEST_F(TransitFormTest, APreviewOfAClosedOrderAfterALiveOneShowsTheClosedSign) {
  Open(FullOrderText());
  ASSERT_EQ(form->SourceGlyph(), source_glyph::kSession);
  Preview(FullOrderText() + "99.-1=5\r\n");
  EXPECT_EQ(form->SourceGlyph(), source_glyph::kArchived);
  EXPECT_EQ(form->SourceColor(), (tColor{0, 0, 0xFF}));
}

// ---- screenshots

// A window of the plug-in as drawn.
test::tImage Grab(tWindowId window) {
  return Driver().Grab(window);
}

// The form with a popup of its own where it stands on the screen.
test::tImage GrabWith(tWindowId form_window, tWindowId popup_window) {
  return Driver().GrabWindows({form_window, popup_window});
}

TEST_F(TransitFormTest, ScreenshotsOfATypicalOrder) {
  const std::string order_text =
      Cp("4=1\r\n5=ТВЕРЬ\r\n6=4822\r\n7=ИВАНОВА\r\n8=115\r\n10=495\r\n11=МОСКВА\r\n"
         "12=4951234567,4957654321\r\n13=ПЕТРОВ\r\nDestOper=СИДОРОВА\r\nDestNOrder=77\r\n"
         "15=ПРИМ\r\n16=СРОЧ,УВЕД\r\n17.Count=2\r\n17.0=Позвонить после 18:00\r\n"
         "17.1=Абонент предупреждён о стоимости\r\n14=600\r\n"_cp);
  const std::string history =
      HistoryText({{EncodeDateTime(2026, 12, 15, 17, 2, 0, 0), "Создан оператором 12"_cp},
                   {EncodeDateTime(2026, 12, 15, 17, 5, 0, 0), "Отложен"_cp},
                   {EncodeDateTime(2026, 12, 16, 9, 30, 0, 0), "Взят оператором 12"_cp},
                   {EncodeDateTime(2026, 12, 16, 10, 2, 0, 0), "Разговор 2:05"_cp}});
  const auto save = [](const test::tImage& image, const char* name) {
    EXPECT_TRUE(Driver().SaveImage(image, name)) << name;
  };

  const WireHandle order = Open(order_text + history);
  tTransitMTF& blank = *Order(order);
  blank.SetOrderTime(EncodeDateTime(2026, 12, 16, 11, 0, 0, 0));
  blank.NotifyChanged();
  ASSERT_EQ(Edit("edDestPlace")->Text(), "МОСКВА"_cp);
  save(Grab(Window()), "transit_main.png");
  form->Pages()->SetTabIndex(1);
  save(Grab(Window()), "transit_additional.png");
  form->Pages()->SetTabIndex(2);
  save(Grab(Window()), "transit_history.png");
  form->Pages()->SetTabIndex(0);

  // The check list of services over its list box.
  Focus("lbxServices");
  WhenModal([&](tWindowId modal) {
    save(GrabWith(Window(), modal), "transit_services_check_list.png");
    Driver().Press(modal, PT_VK_ESCAPE);
  });
  Press(PT_VK_SPACE);

  // The pick list of a place search.
  Focus("edSourcePlace");
  Edit("edSourcePlace")->SelectAll();
  Type("Т"_cp);
  WhenModal([&](tWindowId modal) {
    save(GrabWith(Window(), modal), "transit_place_pick_list.png");
    Driver().Press(modal, PT_VK_ESCAPE);
  });
  Press(PT_VK_RETURN);

  // During a talk: the points, date and time disabled, the talk shown.
  sw.conns[kHandle] = kConn;
  sw.conn_state = PT_CONN_STATE_TALKING;
  blank.SetTalkStart(EncodeDateTime(2026, 12, 16, 11, 2, 0, 0));
  ASSERT_TRUE(blank.SetTalkSeconds(125));
  blank.SetAccumCost(Money::FromUnits(6.25));
  blank.NotifyChanged();
  ASSERT_FALSE(Edit("edDestCode")->EnabledInTree());
  save(Grab(Window()), "transit_talk.png");
  sw.conns.clear();

  // Archived, and a preview.
  Show(Create(0x102, order_text + history + "99.-1=5\r\n22=125\r\n20=20261216110200\r\n", 0));
  save(Grab(Window()), "transit_archived.png");
  Preview(order_text + history + "99.-1=6\r\n");
  save(Grab(Window()), "transit_preview.png");
}

}  // namespace
}  // namespace transit::testing
