// The transit order's edit form behind the real exports, typed as an operator types: directory
// lookups of codes and places with their pick lists, the order time, the duration, the list
// boxes of services, enabling by the blank's state, printing, and the status commands from the
// keyboard through a whole order.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>
#include <functional>

#include "base/cp1251.h"
#include "base/format.h"
#include "driver.h"
#include "form_fixture.h"
#include "forms/controls.h"
#include "forms/legacy_qt_lists.h"
#include "forms/panels.h"
#include "forms/qt/qt_text.h"
#include "forms/transit_form.h"
#include "support/switch_host.h"
#include "support/wire_dial_entry.h"
#include "transit/transit_blank.h"

namespace transit::testing {
namespace {

using test::Driver;
using test::Key;
using test::tFormDriver;
using test::tWindowId;
using test::Type;
using test::WhenModal;

QString Q(std::string_view cp1251) {
  return FromCp1251(cp1251);
}
std::string Cp(std::string_view cp1251) {
  return std::string(cp1251);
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
  TEdit* Edit(const char* name) const { return form->findChild<TEdit*>(name); }
  // The form as the driver names it.
  tWindowId Window() const { return static_cast<tWindowId>(form->winId()); }
  QListWidget* List(const char* name) const { return form->findChild<QListWidget*>(name); }
  void Focus(const char* name) {
    form->SetActiveControl(form->findChild<QWidget*>(name));
    QCoreApplication::processEvents();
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
  std::vector<std::string> ListItems(const char* name) const {
    std::vector<std::string> items;
    const QListWidget* list = List(name);
    for (int i = 0; i < list->count(); ++i) items.push_back(ToCp1251(list->item(i)->text()));
    return items;
  }
  // The rows of the pick list that is up.
  static std::vector<std::string> Rows(QWidget* modal) {
    std::vector<std::string> rows;
    auto* popup = qobject_cast<TQtShowListForm*>(modal);
    if (popup == nullptr) return rows;
    for (int i = 0; i < popup->lbItems()->count(); ++i) {
      rows.push_back(ToCp1251(popup->lbItems()->item(i)->text()));
    }
    return rows;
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
  Type(form, "3532");
  Key(form, Qt::Key_Tab);
  EXPECT_EQ(Order(order)->GetSourcePlace(), "ОРЕНБУРГ"_cp);
  Focus("edSourceCode");
  Edit("edSourceCode")->selectAll();
  Type(form, "111");
  Key(form, Qt::Key_Tab);
  // The message names the number that was looked up.
  EXPECT_EQ(StatusTexts().back(), "Код \"0111\"не найден в базе данных!"_cp);
}

TEST_F(TransitFormTest, ACodeWithThreeNamesOffersThemAndEscKeepsTheFocusInTheCode) {
  const WireHandle order = Open();
  Focus("edSourceCode");
  Type(form, "3842");
  std::vector<std::string> rows;
  QRect popup;
  WhenModal([&](QWidget* modal) {
    rows = Rows(modal);
    popup = modal->geometry();
    Key(modal, Qt::Key_Escape);
  });
  Key(form, Qt::Key_Return);
  EXPECT_EQ(rows, (std::vector<std::string>{Cp("КЕМЕРОВО"_cp), Cp("БЕЛОВО"_cp), Cp("ЮРГА"_cp)}));
  // Just below the code, as wide as the place and the code together.
  const TEdit* code = Edit("edSourceCode");
  EXPECT_EQ(popup.topLeft(), code->mapToGlobal(QPoint(0, code->height())));
  EXPECT_EQ(popup.width(), Edit("edSourcePlace")->width() + code->width());
  EXPECT_TRUE(code->hasFocus());
  EXPECT_EQ(code->cursorPosition(), 4);
  EXPECT_FALSE(code->hasSelectedText());
  EXPECT_EQ(Order(order)->GetSourceCode(), "3842");
  EXPECT_EQ(Order(order)->GetSourcePlace(), "");

  // Again, choosing the second name.
  Key(form, Qt::Key_Backspace);
  Type(form, "2");
  WhenModal([](QWidget* modal) {
    Key(modal, Qt::Key_Down);
    Key(modal, Qt::Key_Return);
  });
  Key(form, Qt::Key_Return);
  EXPECT_EQ(Order(order)->GetSourcePlace(), "БЕЛОВО"_cp);
  EXPECT_EQ(Edit("edSourcePlace")->text(), Q("БЕЛОВО"_cp));
}

TEST_F(TransitFormTest, AClickElsewhereLooksUpSilently) {
  const WireHandle order = Open();
  Focus("edSourceCode");
  Type(form, "3842");
  QTest::mouseClick(Edit("edSourceOper"), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(Edit("edSourceOper")->hasFocus());
  EXPECT_EQ(Order(order)->GetSourceCode(), "3842");
  EXPECT_EQ(Edit("edSourcePlace")->text(), "");
}

TEST_F(TransitFormTest, AnUnmodifiedPlaceIsLookedUpAgainOnlyWhileTheCodeIsEmpty) {
  const WireHandle order = Open(Cp("4=0\r\n5=ОРЕНБУРГ\r\n"_cp));
  ASSERT_TRUE(Edit("edSourcePlace")->hasFocus());
  Key(form, Qt::Key_Tab);
  EXPECT_EQ(Order(order)->GetSourceCode(), "3532");
  EXPECT_EQ(Edit("edSourceCode")->text(), "3532");

  const std::size_t asked = engine.Total();
  Focus("edSourcePlace");
  Key(form, Qt::Key_Tab);
  EXPECT_EQ(engine.Total(), asked);
}

TEST_F(TransitFormTest, APlaceSearchOffersPaddedRowsInAMonospacedFont) {
  const WireHandle order = Open();
  Type(form, Q("Т"_cp));
  std::vector<std::string> rows;
  bool fixed_pitch = false;
  WhenModal([&](QWidget* modal) {
    rows = Rows(modal);
    fixed_pitch = QFontInfo(qobject_cast<TQtShowListForm*>(modal)->lbItems()->font()).fixedPitch();
    Key(modal, Qt::Key_Down);
    Key(modal, Qt::Key_Return);
  });
  Key(form, Qt::Key_Return);
  EXPECT_EQ(rows, (std::vector<std::string>{Format("%-25s 4822"_cp, {"ТВЕРЬ"_cp}),
                                            Format("%-25s 4822"_cp, {"ТОРЖОК"_cp})}));
  EXPECT_TRUE(fixed_pitch);
  EXPECT_EQ(Order(order)->GetSourcePlace(), "ТОРЖОК"_cp);
  EXPECT_EQ(Order(order)->GetSourceCode(), "4822");

  // A place the directory does not know empties the code.
  Focus("edSourcePlace");
  Edit("edSourcePlace")->selectAll();
  Type(form, "QQ");
  Key(form, Qt::Key_Tab);
  EXPECT_EQ(StatusTexts().back(), "Город не найден в базе данных!"_cp);
  EXPECT_EQ(Order(order)->GetSourcePlace(), "QQ");
  EXPECT_EQ(Order(order)->GetSourceCode(), "");
}

// ---- the called party

TEST_F(TransitFormTest, ACalledCodeTakesTheFirstNameAndFillsTheNumberLists) {
  const WireHandle order = Open();
  Focus("edDestCode");
  Type(form, "495");
  Key(form, Qt::Key_Tab);
  tTransitMTF& blank = *Order(order);
  EXPECT_EQ(Edit("edDestPlace")->text(), Q("МОСКВА"_cp));
  EXPECT_EQ(blank.GetDestPlace(), "МОСКВА"_cp);
  EXPECT_EQ(blank.GetDestCode(), "495");
  EXPECT_EQ(blank.GetCodeNumberLists(), (std::array<std::string, 4>{"01,02", "09", "03,04", "05"}));
  EXPECT_FALSE(blank.GetCodeListsStale());
  EXPECT_EQ(blank.GetCodeTag(), 30);

  // An unknown code empties the lists and leaves them stale.
  Focus("edDestCode");
  Edit("edDestCode")->selectAll();
  Type(form, "777");
  Key(form, Qt::Key_Tab);
  EXPECT_EQ(StatusTexts().back(), "Код \"8777\"не найден в базе данных!"_cp);
  EXPECT_EQ(blank.GetCodeNumberLists(), (std::array<std::string, 4>{}));
  EXPECT_TRUE(blank.GetCodeListsStale());

  // Leaving a changed called place makes the lists stale too.
  Focus("edDestCode");
  Edit("edDestCode")->selectAll();
  Type(form, "495");
  Key(form, Qt::Key_Tab);
  ASSERT_FALSE(blank.GetCodeListsStale());
  Focus("edDestPlace");
  Edit("edDestPlace")->selectAll();
  Type(form, Q("ОРЕНБУРГ"_cp));
  Key(form, Qt::Key_Tab);
  EXPECT_EQ(blank.GetDestCode(), "3532");
  EXPECT_TRUE(blank.GetCodeListsStale());
}

// ---- plain fields, category, date, time and duration

TEST_F(TransitFormTest, ExitHandlersWriteOnlyWhatTheOperatorChanged) {
  const WireHandle order = Open(Cp("4=1\r\n7=ИВАНОВА\r\n13=ПЕТРОВ\r\n"_cp));
  tTransitMTF& blank = *Order(order);
  // Filled from the blank, nothing counts as changed.
  for (QLineEdit* edit : form->findChildren<QLineEdit*>()) {
    EXPECT_FALSE(edit->isModified()) << edit->objectName().toStdString();
  }
  EXPECT_EQ(Edit("edCategType")->text(), Q("Парольный"_cp));
  // A change behind the form's back survives leaving an unchanged field.
  blank.SetSourceOper("X");
  Focus("edSourceOper");
  Key(form, Qt::Key_Tab);
  EXPECT_EQ(blank.GetSourceOper(), "X");
  // A changed field is written through its setter, without reloading the form.
  Focus("edDestName");
  Type(form, "a");
  Key(form, Qt::Key_Tab);
  EXPECT_EQ(blank.GetDestName(), Cp("ПЕТРОВ"_cp) + "A");
  EXPECT_EQ(Edit("edSourceOper")->text(), Q("ИВАНОВА"_cp));
}

TEST_F(TransitFormTest, AcceleratorsSearchTheHeaderThenThePanelsInTheirOrder) {
  Open();
  struct Case {
    char32_t letter;  // lower case
    const char* target;
  };
  // The called side's "О&ператор" and "&Заказ №" are never reached; "&1" and "&4" name no
  // control, so the focus stays where it is.
  const Case cases[] = {{U'к', "edCategType"}, {U'п', "edSourceOper"}, {U'з', "edSourceNOrder"},
                        {U'7', "meOrderDate"}, {U'8', "meOrderTime"},  {U'о', "lbxSLNotes"},
                        {U'у', "lbxServices"}, {U'1', "lbxServices"},  {U'4', "lbxServices"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const QString text = QString::fromUcs4(&c.letter, 1);
    test::KeyText(form, static_cast<Qt::Key>(text.toUpper().at(0).unicode()), text,
                  Qt::AltModifier);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), c.target);
  }
  // On the additional page "&Заметки" wins.
  form->Pages()->SetTabIndex(1);
  test::KeyText(form, static_cast<Qt::Key>(0x0417), QString(QChar(0x0437)), Qt::AltModifier);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "mmNotes");
}

TEST_F(TransitFormTest, TheCategoryIsPickedWithTheSpaceBar) {
  const WireHandle order = Open();
  tTransitMTF& blank = *Order(order);
  Key(form, Qt::Key_K, Qt::AltModifier);  // no Latin accelerator
  EXPECT_TRUE(Edit("edSourcePlace")->hasFocus());
  test::KeyText(form, static_cast<Qt::Key>(0x041A), QString(QChar(0x043A)), Qt::AltModifier);
  ASSERT_TRUE(Edit("edCategType")->hasFocus());
  std::vector<std::string> rows;
  int preselected = -2;
  WhenModal([&](QWidget* modal) {
    rows = Rows(modal);
    preselected = qobject_cast<TQtShowListForm*>(modal)->lbItems()->currentRow();
    Key(modal, Qt::Key_Down);
    Key(modal, Qt::Key_Down);
    Key(modal, Qt::Key_Return);
  });
  Key(form, Qt::Key_Space);
  EXPECT_EQ(rows, CategoryList());
  EXPECT_EQ(preselected, 0);
  EXPECT_EQ(Edit("edCategType")->text(), Q("Служебный"_cp));
  Focus("edSourceOper");
  EXPECT_EQ(blank.GetCategType(), 2);

  // The exit handler stores -1 for a name not in the list; a commit keeps the value then.
  Edit("edCategType")->setText("?");
  Edit("edCategType")->setModified(true);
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
  Edit("meOrderTime")->home(false);
  Type(form, "1000");
  Key(form, Qt::Key_Tab);
  EXPECT_EQ(Order(order)->GetOrderTime(), EncodeDateTime(2026, 12, 16, 10, 30, 0, 0));
  EXPECT_EQ(Edit("meOrderTime")->text(), "10:30");

  // A later time is taken; a date that cannot be read counts as today.
  Focus("meOrderTime");
  Edit("meOrderTime")->home(false);
  Type(form, "1145");
  Key(form, Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(Order(order)->GetOrderTime(), EncodeDateTime(2026, 12, 16, 11, 45, 0, 0));
  Edit("meOrderDate")->home(false);
  Type(form, "31029999");
  Key(form, Qt::Key_Tab);
  EXPECT_EQ(Order(order)->GetOrderTime(), EncodeDateTime(2026, 12, 16, 11, 45, 0, 0));
}

TEST_F(TransitFormTest, CommitKeepsTheOrderDateWhateverTheLocale) {
  const char* saved = std::getenv("LANG");
  const std::string old = saved != nullptr ? saved : "";
  setenv("LANG", "C", 1);
  setlocale(LC_ALL, "C");
  QLocale::setDefault(QLocale::c());
  const WireHandle order = Open();
  Order(order)->SetOrderTime(EncodeDateTime(2026, 12, 20, 9, 40, 0, 0));
  Order(order)->NotifyChanged();
  Order(order)->CommitFormEdit();
  EXPECT_EQ(Order(order)->GetOrderTime(), EncodeDateTime(2026, 12, 20, 9, 40, 0, 0));
  QLocale::setDefault(QLocale::system());
  if (saved != nullptr) setenv("LANG", old.c_str(), 1);
}

TEST_F(TransitFormTest, TheDurationIsParsedOrReplacedByTheBlanksValue) {
  const WireHandle order = Open();
  tTransitMTF& blank = *Order(order);
  auto* duration = static_cast<TMaskEdit*>(Edit("meZakDur"));
  // Typed: every exit reloads the edit from the blank.
  duration->setEnabled(true);
  Focus("meZakDur");
  EXPECT_TRUE(duration->hasSelectedText());  // the whole text, on entry
  duration->home(false);
  Type(form, "  530");
  Key(form, Qt::Key_Tab);
  EXPECT_EQ(blank.GetOrderedDuration(), 330);
  EXPECT_EQ(ToCp1251(duration->EditText()), "  5м.30с."_cp);  // three minute positions

  // Tab leaves the caret at the start of an unchanged duration.
  duration->setEnabled(true);
  Focus("meZakDur");
  Key(form, Qt::Key_Tab);
  EXPECT_EQ(duration->cursorPosition(), 0);
  EXPECT_FALSE(duration->hasSelectedText());

  // A text without "м." is ignored and the edit shows the blank's value again.
  duration->setEnabled(true);
  Focus("meZakDur");
  static_cast<QLineEdit*>(duration)->setInputMask({});
  duration->setText("12");
  duration->setModified(true);
  Focus("edDestName");
  EXPECT_EQ(blank.GetOrderedDuration(), 330);
  EXPECT_EQ(Trim(ToCp1251(duration->text())), "5м.30с."_cp);
}

TEST_F(TransitFormTest, CommitWritesEveryFieldAndKeepsTheDurationAboveTheTalk) {
  const WireHandle order = Open("4=0\r\n");
  tTransitMTF& blank = *Order(order);
  EXPECT_EQ(blank.GetOrderedDuration(), -1);
  EXPECT_EQ(ToCp1251(static_cast<TMaskEdit*>(Edit("meZakDur"))->EditText()), "   м.  с."_cp);
  Edit("edDestPhones")->setText(" 1234567 ,7654321, ");
  Edit("EDDESTNORDER")->setText("N5");
  form->findChild<TMemo*>("mmNotes")->setPlainText("one\ntwo");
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
  static_cast<TMaskEdit*>(Edit("meZakDur"))->SetEditText(Q("1м.0с."_cp));
  blank.CommitFormEdit();
  EXPECT_EQ(blank.GetOrderedDuration(), 600);
}

// ---- the list boxes

TEST_F(TransitFormTest, ServicesAreCheckedInTheCheckListAndRemovedWithBackspace) {
  const WireHandle order = Open();
  tTransitMTF& blank = *Order(order);
  Key(form, Qt::Key_U, Qt::AltModifier);
  test::KeyText(form, static_cast<Qt::Key>(0x0423), QString(QChar(0x0443)), Qt::AltModifier);
  ASSERT_TRUE(List("lbxServices")->hasFocus());
  std::vector<std::string> offered;
  QRect popup;
  WhenModal([&](QWidget* modal) {
    auto* list = qobject_cast<TQtShowListForm*>(modal)->clbItems();
    for (int i = 0; i < list->count(); ++i) {
      offered.push_back(ToCp1251(list->item(i)->text()));
      EXPECT_EQ(list->item(i)->checkState(), Qt::Unchecked);
    }
    popup = modal->geometry();
    list->item(0)->setCheckState(Qt::Checked);
    list->item(2)->setCheckState(Qt::Checked);
    Key(modal, Qt::Key_Return);
  });
  Key(form, Qt::Key_Space);
  ASSERT_GE(offered.size(), 3u);
  const QListWidget* box = List("lbxServices");
  EXPECT_EQ(popup.bottom() + 1, box->mapToGlobal(QPoint(0, 0)).y() - 2);
  EXPECT_EQ(popup.left(), box->mapToGlobal(QPoint(0, 0)).x());
  EXPECT_EQ(ListItems("lbxServices"), (std::vector<std::string>{offered[0], offered[2]}));
  EXPECT_EQ(blank.GetServices(), offered[0] + "," + offered[2]);

  // Backspace removes the selected item; the selection stays at its index or the last one.
  List("lbxServices")->setCurrentRow(1);
  Key(form, Qt::Key_Backspace);
  EXPECT_EQ(ListItems("lbxServices"), (std::vector<std::string>{offered[0]}));
  EXPECT_EQ(blank.GetServices(), offered[0]);
  EXPECT_EQ(List("lbxServices")->currentRow(), 0);

  // Alt+Down opens it too; cancelling changes nothing. Leaving removes the selection.
  WhenModal([](QWidget* modal) { Key(modal, Qt::Key_Escape); });
  Key(form, Qt::Key_Down, Qt::AltModifier);
  EXPECT_EQ(blank.GetServices(), offered[0]);
  Key(form, Qt::Key_Tab);
  EXPECT_TRUE(List("lbxServices")->selectedItems().isEmpty());
}

// ---- enabling

TEST_F(TransitFormTest, AConnectionDisablesThePointsTheDateAndTheTime) {
  sw.conns[kHandle] = kConn;
  const WireHandle order = Open();
  ASSERT_NE(Order(order)->GetConn(), nullptr);
  for (const char* name :
       {"edCategType", "edSourcePlace", "edSourceCode", "edSourceOper", "edSourceNOrder",
        "edDestPlace", "edDestCode", "meOrderDate", "meOrderTime", "meZakDur"}) {
    EXPECT_FALSE(Edit(name)->isEnabled()) << name;
  }
  for (const char* name : {"edDestPhones", "edDestName", "EDDESTOPER", "EDDESTNORDER"}) {
    EXPECT_TRUE(Edit(name)->isEnabled()) << name;
  }
}

TEST_F(TransitFormTest, AnAmountMakesThePhonesAppendOnly) {
  const WireHandle order = Open("4=0\r\n12=1234567\r\n");
  Order(order)->SetAccumCost(Money::FromUnits(1));
  Send(order, PT_MSG_UPDATE_FORM_STATE);
  TEdit* phones = Edit("edDestPhones");
  EXPECT_TRUE(phones->isReadOnly());
  EXPECT_EQ(phones->palette().color(QPalette::Text), QColor(0x80, 0x80, 0x80));
  Focus("edDestPhones");
  EXPECT_EQ(phones->text(), "1234567,");
  Key(form, Qt::Key_Backspace);  // the stored numbers stay
  Type(form, "7654321");
  EXPECT_EQ(phones->text(), "1234567,7654321");
  Key(form, Qt::Key_Tab);
  EXPECT_EQ(Order(order)->GetDestPhones(), "1234567,7654321");
  EXPECT_EQ(Order(order)->GetNewPhones(), "7654321");

  // Without an amount the phones are editable and black again.
  Order(order)->SetAccumCost(Money());
  Send(order, PT_MSG_UPDATE_FORM_STATE);
  EXPECT_FALSE(phones->isReadOnly());
  EXPECT_EQ(phones->palette().color(QPalette::Text), QColor(Qt::black));
}

TEST_F(TransitFormTest, TalkLabelsShowTheTalkSecondsAndItsStart) {
  const WireHandle order = Open();
  tTransitMTF& blank = *Order(order);
  blank.SetTalkStart(EncodeDateTime(2026, 12, 16, 10, 2, 0, 0));
  ASSERT_TRUE(blank.SetTalkSeconds(125));
  form->UpdateTalkInfo();
  EXPECT_EQ(ToCp1251(form->findChild<QLabel*>("lblTalkInfo")->text()), "  Разговор    2:05с."_cp);
  EXPECT_EQ(form->findChild<QLabel*>("lblTalkDate")->text(), "16.12.2026 10:02");
  ASSERT_TRUE(blank.SetTalkSeconds(0));
  form->UpdateTalkInfo();
  EXPECT_EQ(form->findChild<QLabel*>("lblTalkInfo")->text(), "");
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
      EXPECT_EQ(transit_form->PrintItem()->isVisible(), oper >= 0);
      EXPECT_EQ(transit_form->PrintItem()->isEnabled(), oper >= 0);
    }
  }

  // Printing an open blank commits the form first; a preview is printed as it is.
  const WireHandle order = Open();
  Edit("edDestName")->setText("X");
  host.ClearRequests();
  transit_form->PrintItem()->trigger();
  EXPECT_EQ(Order(order)->GetDestName(), "X");
  EXPECT_EQ(host.CountOf(PT_REQ_PRINT), 1u);
  Preview("4=0\r\n13=Y\r\n");
  Edit("edDestName")->setText("Z");
  transit_form->PrintItem()->trigger();
  EXPECT_EQ(host.CountOf(PT_REQ_PRINT), 2u);
  EXPECT_EQ(form->ViewBlank()->GetDataText().find("13=Z"), std::string::npos);
}

TEST_F(TransitFormTest, ShowMode2PutsTheFocusInThePhones) {
  const WireHandle order = Create(kHandle, "4=0\r\n12=1234567\r\n");
  Show(order, 2);
  EXPECT_TRUE(Edit("edDestPhones")->hasFocus());
  EXPECT_EQ(Edit("edDestPhones")->text(), "1234567,");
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
  WhenModal([&d](QWidget*) { d.Press(d.ModalWindow(), PT_VK_RETURN); });
  d.Press(w, PT_VK_END);
  EXPECT_EQ(blank.GetStatus(), blank_status::kArchived);
  EXPECT_EQ(host.CountOf(PT_REQ_ARCHIVE), 1u);
}

TEST_F(TransitFormTest, StatusCommandsReachTheBlankFromTheKeyboard) {
  struct Case {
    const char* what;
    Qt::Key key;
    bool confirm;
    std::int32_t request;
  };
  const Case cases[] = {{"annul", Qt::Key_Delete, true, PT_REQ_ANNUL},
                        {"postpone", Qt::Key_Home, true, PT_REQ_POSTPONE},
                        {"duplicate", Qt::Key_Insert, true, PT_REQ_DUPLICATE},
                        {"return to the queue", Qt::Key_Escape, false, PT_REQ_RETURN_TO_QUEUE}};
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
    if (c.confirm) WhenModal([](QWidget* modal) { Key(modal, Qt::Key_Return); });
    tRMTBlank* before = form->Blank();
    Key(form, c.key);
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
      {"Esc", [&](WireHandle, WireHandle) { Key(form, Qt::Key_Escape); }},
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
      {"End", [&](WireHandle, WireHandle) { Key(form, Qt::Key_End); }},
      {"another form of the plug-in",
       [&](WireHandle, WireHandle) {
         test::ShowActive(form);
         TForm other;
         test::ShowActive(&other);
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
    EXPECT_EQ(Edit("edSourcePlace")->text(), "");
    EXPECT_FALSE(form->MainFieldsPage()->isEnabled());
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
  Edit("edDestName")->setText("X");
  Order(order)->CommitFormEdit();
  EXPECT_EQ(Order(order)->GetDestName(), "X");
}

TEST_F(TransitFormTest, AClosedOrderIsShownReadOnlyAndNeverWrittenFromTheForm) {
  // End and OK: the form shows the archived order read-only with its new history line.
  const WireHandle order = Open(FullOrderText());
  tTransitMTF& blank = *Order(order);
  WhenModal([](QWidget* modal) { Key(modal, Qt::Key_Return); });
  Key(form, Qt::Key_End);
  ASSERT_EQ(blank.GetStatus(), blank_status::kArchived);
  ASSERT_EQ(form->Blank(), &blank);
  EXPECT_FALSE(form->MainFieldsPage()->isEnabled());
  EXPECT_TRUE(form->HistoryEdit()->toPlainText().contains(Q("Архивирован"_cp)));
  // Whatever the fields hold, neither a commit nor Esc writes it into the closed order.
  const std::vector<std::string> before = Fields(blank);
  Edit("edDestName")->setText("X");
  Edit("edDestName")->setModified(true);
  Edit("EDDESTOPER")->setText("99");
  blank.CommitFormEdit();
  Key(form, Qt::Key_Escape);
  EXPECT_EQ(Fields(blank), before);
  EXPECT_EQ(blank.GetDestOper(), "");

  // Home and OK: "Отложен" is in the history at once.
  Open();
  WhenModal([](QWidget* modal) { Key(modal, Qt::Key_Return); });
  Key(form, Qt::Key_Home);
  EXPECT_TRUE(form->HistoryEdit()->toPlainText().contains(Q("Отложен"_cp)));
}

TEST_F(TransitFormTest, TheHistoryPageIsDrawnAfterPagesTurnedFromAChangedField) {
  // F6 goes to the host, which turns the page from its own loop, as the desk does.
  host.On(PT_REQ_FORWARD_KEY, [&](WireHandle, RecordView r) {
    if (r.U16(9) != PT_VK_F1 + 5) return false;
    QMetaObject::invokeMethod(
        form, [this] { form->TurnPage(true); }, Qt::QueuedConnection);
    r.SetU8(15, 1);
    return true;
  });
  const WireHandle order =
      Open(FullOrderText() + HistoryText({{Clock(), "Взят оператором 12"_cp}}));
  Focus("edDestPhones");
  Type(form, "7654321");
  for (int i = 0; i < 2; ++i) {
    Key(form, Qt::Key_F6);
    QCoreApplication::processEvents();
  }
  ASSERT_EQ(form->Pages()->TabIndex(), 2);
  EXPECT_EQ(Order(order)->GetDestPhones(), "1234567,7654321");
  auto* history = form->HistoryEdit();
  EXPECT_TRUE(history->updatesEnabled());
  // What the screen shows of the page is the listing as the edit draws it: dark text on the
  // light page.
  form->repaint();
  QCoreApplication::processEvents();
  const QImage image = form->screen()->grabWindow(form->winId()).toImage();
  const QRect area(history->viewport()->mapTo(form, QPoint(0, 0)), history->viewport()->size());
  const QImage drawn = history->viewport()->grab().toImage().convertToFormat(image.format());
  EXPECT_EQ(image.copy(area), drawn);
  int dark = 0;
  for (int y = 0; y < drawn.height(); ++y) {
    for (int x = 0; x < drawn.width(); ++x) {
      if (qGray(drawn.pixel(x, y)) < 100) ++dark;
    }
  }
  EXPECT_GT(dark, 50);
  EXPECT_TRUE(image.save(test::ArtifactPath("transit_history_after_f6.png")));
}

// ---- every refusal names its own reason

TEST_F(TransitFormTest, AnAnnulRefusedByTheBlankShowsItsOwnReason) {
  // A postponed order reopened without a caller, with an amount.
  const WireHandle order = Open(FullOrderText());
  Order(order)->SetAccumCost(Money::FromUnits(1));
  WhenModal([](QWidget* modal) { Key(modal, Qt::Key_Return); });
  Key(form, Qt::Key_Delete);
  ASSERT_FALSE(StatusTexts().empty());
  EXPECT_EQ(StatusTexts().back(), "Нельзя аннулировать бланки с суммой!"_cp);
  EXPECT_EQ(form->Blank(), Order(order));
}

TEST_F(TransitFormTest, DelRefusesAnOrderWithoutServiceNotesBeforeItAsks) {
  const WireHandle order = Create(kHandle, "4=0\r\n10=495\r\n");
  Show(order);
  host.ClearRequests();
  Key(form, Qt::Key_Delete);  // a confirmation would be left open and fail through the guard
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
    Qt::Key key;
    bool call_on_a;
    bool call_on_b;
    bool amount;
    std::string_view text;
  };
  const Case cases[] = {
      {"A taken", Qt::Key_PageUp, true, false, false, "К стороне А уже привязан вызов!"_cp},
      {"B taken", Qt::Key_PageDown, true, true, false, "К стороне Б уже привязан вызов!"_cp},
      {"an amount", Qt::Key_PageDown, true, false, true,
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
    Key(form, c.key, Qt::ControlModifier);
    EXPECT_EQ(StatusTexts(), std::vector<std::string>{std::string(c.text)});
    EXPECT_EQ(host.CountOf(PT_REQ_ATTACH_CALL), 0u);
  }
}

TEST_F(TransitFormTest, ACommandShowsNoReasonLeftFromAnEarlierOne) {
  const WireHandle order = Open(FullOrderText());
  Key(form, Qt::Key_PageUp);  // no caller
  ASSERT_EQ(Order(order)->LastErrorText(), "Нет вызывающего абонента!"_cp);
  // A talk in progress: Ins is refused without a reason of its own, so none is shown.
  sw.conns[kHandle] = kConn;
  sw.conn_state = PT_CONN_STATE_TALKING;
  host.ClearRequests();
  Key(form, Qt::Key_Insert);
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
    Type(form, "3532");
    Key(form, Qt::Key_Tab);
    ASSERT_EQ(Edit(c.place)->text(), Q("ОРЕНБУРГ"_cp));
    Focus(c.code);
    Edit(c.code)->selectAll();
    Type(form, QString::fromStdString(c.typed));
    if (c.pick_list) WhenModal([](QWidget* modal) { Key(modal, Qt::Key_Escape); });
    Key(form, Qt::Key_Tab);
    tTransitMTF& blank = *Order(order);
    EXPECT_EQ(calling ? blank.GetSourceCode() : blank.GetDestCode(), c.typed);
    EXPECT_EQ(calling ? blank.GetSourcePlace() : blank.GetDestPlace(), "");
    EXPECT_EQ(Edit(c.place)->text(), "");
    EXPECT_EQ(Edit(c.code)->text().toStdString(), c.typed);
  }
}

// ---- a preview can be printed

TEST_F(TransitFormTest, PauseOffersPrintingInAPreviewAndTheMouseDoesNot) {
  Preview(FullOrderText() + "99.-1=5\r\n");
  QStringList offered;
  bool popup = false;
  const auto watch = [&](bool print) {
    QTimer::singleShot(50, [&, print] {
      QWidget* menu = QApplication::activePopupWidget();
      popup = menu != nullptr;
      if (menu == nullptr) return;
      for (QAction* action : menu->actions()) {
        if (action->isVisible() && !action->isSeparator()) offered << action->objectName();
      }
      if (print) {
        transit_form->PrintItem()->trigger();
        menu->close();
      } else {
        menu->close();
      }
    });
  };
  host.ClearRequests();
  watch(true);
  Key(form, Qt::Key_Pause);
  EXPECT_TRUE(popup);
  EXPECT_EQ(offered, QStringList{"miPrint"});
  EXPECT_EQ(host.CountOf(PT_REQ_PRINT), 1u);

  // The right mouse button opens nothing.
  popup = false;
  watch(false);
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                          form->mapToGlobal(QPoint(10, 10)));
  QCoreApplication::sendEvent(form, &event);
  QTest::qWait(100);
  EXPECT_FALSE(popup);

  // Without a current operator there is nothing to offer: no menu.
  host.SetParam(PT_PARAM_OPERATOR, -1);
  Preview(FullOrderText());
  popup = false;
  watch(false);
  Key(form, Qt::Key_Pause);
  QTest::qWait(100);
  EXPECT_FALSE(popup);
}

// ---- typing is not lost

TEST_F(TransitFormTest, AShownPageTakesTheFocusFromTheHeader) {
  host.On(PT_REQ_FORWARD_KEY, [&](WireHandle, RecordView r) {
    if (r.U16(9) != PT_VK_F1 + 5) return false;
    QMetaObject::invokeMethod(
        form, [this] { form->TurnPage(true); }, Qt::QueuedConnection);
    r.SetU8(15, 1);
    return true;
  });
  const WireHandle order = Open();
  test::KeyText(form, static_cast<Qt::Key>(0x041A), QString(QChar(0x043A)), Qt::AltModifier);
  ASSERT_TRUE(Edit("edCategType")->hasFocus());
  WhenModal([](QWidget* modal) {
    Key(modal, Qt::Key_Down);
    Key(modal, Qt::Key_Return);
  });
  Key(form, Qt::Key_Space);
  Key(form, Qt::Key_F6);
  QCoreApplication::processEvents();
  ASSERT_EQ(form->Pages()->TabIndex(), 1);
  EXPECT_TRUE(form->findChild<TMemo*>("mmNotes")->hasFocus());
  Type(form, "ab");
  EXPECT_EQ(form->findChild<TMemo*>("mmNotes")->toPlainText().toUpper(), "AB");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(Order(order)->GetCategType(), 1);
}

// ---- smaller faults on screen

TEST_F(TransitFormTest, ListBoxesShowNoSelectionOnceLeft) {
  const WireHandle order = Open(FullOrderText() + Cp("16=СРОЧ,УВЕД\r\n"_cp));
  Focus("lbxServices");
  EXPECT_FALSE(List("lbxServices")->selectedItems().isEmpty());
  Focus("edDestName");
  Order(order)->NotifyChanged();  // a reload while neither list has the focus
  EXPECT_TRUE(List("lbxServices")->selectedItems().isEmpty());
  EXPECT_TRUE(List("lbxSLNotes")->selectedItems().isEmpty());
}

TEST_F(TransitFormTest, TheCategoryBoxHasTheHeadersColour) {
  Open();
  const auto* header = form->findChild<TPanel*>("pnlHeader");
  const auto* box = form->findChild<TPanel*>("pnlHdrFreeSpace");
  EXPECT_EQ(box->Color(), header->Color());
}

TEST_F(TransitFormTest, APreviewOfAClosedOrderAfterALiveOneShowsTheClosedSign) {
  Open(FullOrderText());
  ASSERT_EQ(form->SourceGlyph(), source_glyph::kSession);
  Preview(FullOrderText() + "99.-1=5\r\n");
  EXPECT_EQ(form->SourceGlyph(), source_glyph::kArchived);
  EXPECT_EQ(form->SourceColor(), QColor(Qt::blue));
}

TEST_F(TransitFormTest, TheHeaderSignIsAGlyphOrALetterNeverAnEmptyBox) {
  const auto* label = form->findChild<QLabel*>("lblSource");
  for (const std::uint8_t code :
       {source_glyph::kConnected, source_glyph::kSessionCall, source_glyph::kCallBound,
        source_glyph::kSession, source_glyph::kAnnulled, source_glyph::kArchived}) {
    SCOPED_TRACE(int{code});
    const QString shown = ShownSourceGlyph(code, label->font());
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(QFontMetrics(label->font()).inFontUcs4(shown.toUcs4().front()));
  }
  // A font with no symbols at all gets the letters.
  QFont plain(QStringLiteral("Liberation Mono"));
  plain.setStyleStrategy(QFont::NoFontMerging);
  EXPECT_EQ(ShownSourceGlyph(source_glyph::kArchived, plain), Q("А"_cp));
  Preview(FullOrderText() + "99.-1=5\r\n");
  const QString text = label->text();
  ASSERT_FALSE(text.isEmpty());
  EXPECT_TRUE(QFontMetrics(label->font()).inFontUcs4(text.toUcs4().front()));
}

// ---- screenshots

// The form with a popup of its own painted where it stands on the screen.
QImage GrabWith(QWidget* form, QWidget* popup) {
  const QRect area = form->frameGeometry().united(popup->frameGeometry());
  QImage image(area.size(), QImage::Format_RGB32);
  image.fill(Qt::darkGray);
  QPainter painter(&image);
  painter.drawPixmap(form->pos() - area.topLeft(), form->grab());
  painter.drawPixmap(popup->pos() - area.topLeft(), popup->grab());
  return image;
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
  const auto save = [](const QImage& image, const char* name) {
    EXPECT_TRUE(image.save(test::ArtifactPath(name)));
  };

  const WireHandle order = Open(order_text + history);
  tTransitMTF& blank = *Order(order);
  blank.SetOrderTime(EncodeDateTime(2026, 12, 16, 11, 0, 0, 0));
  blank.NotifyChanged();
  ASSERT_EQ(Edit("edDestPlace")->text(), Q("МОСКВА"_cp));
  save(form->grab().toImage(), "transit_main.png");
  form->Pages()->SetTabIndex(1);
  save(form->grab().toImage(), "transit_additional.png");
  form->Pages()->SetTabIndex(2);
  save(form->grab().toImage(), "transit_history.png");
  form->Pages()->SetTabIndex(0);

  // The check list of services over its list box.
  Focus("lbxServices");
  WhenModal([&](QWidget* modal) {
    save(GrabWith(form, modal), "transit_services_check_list.png");
    Key(modal, Qt::Key_Escape);
  });
  Key(form, Qt::Key_Space);

  // The pick list of a place search.
  Focus("edSourcePlace");
  Edit("edSourcePlace")->selectAll();
  Type(form, Q("Т"_cp));
  WhenModal([&](QWidget* modal) {
    save(GrabWith(form, modal), "transit_place_pick_list.png");
    Key(modal, Qt::Key_Escape);
  });
  Key(form, Qt::Key_Return);

  // During a talk: the points, date and time disabled, the talk shown.
  sw.conns[kHandle] = kConn;
  sw.conn_state = PT_CONN_STATE_TALKING;
  blank.SetTalkStart(EncodeDateTime(2026, 12, 16, 11, 2, 0, 0));
  ASSERT_TRUE(blank.SetTalkSeconds(125));
  blank.SetAccumCost(Money::FromUnits(6.25));
  blank.NotifyChanged();
  ASSERT_FALSE(Edit("edDestCode")->isEnabled());
  save(form->grab().toImage(), "transit_talk.png");
  sw.conns.clear();

  // Archived, and a preview.
  Show(Create(0x102, order_text + history + "99.-1=5\r\n22=125\r\n20=20261216110200\r\n", 0));
  save(form->grab().toImage(), "transit_archived.png");
  Preview(order_text + history + "99.-1=6\r\n");
  save(form->grab().toImage(), "transit_preview.png");
}

}  // namespace
}  // namespace transit::testing
