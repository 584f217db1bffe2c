// The forms' own control layer over the running toolkit: the key order of a form (menu
// shortcuts, key preview, dialog keys, accelerators, the focused control), exit handlers, the
// tab order, modal showing, and the controls the forms are made of. Keys go through the test
// driver, as the operator types them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/cp1251.h"
#include "blank/confirm.h"
#include "driver.h"
#include "forms/ui/controls.h"
#include "forms/ui/form.h"
#include "forms/ui/menu.h"
#include "forms/ui/panels.h"
#include "forms/ui/timer.h"

namespace transit {
namespace {

using test::Driver;
using ui::TControl;

struct ExitCall {
  std::string control;
  bool silent;
  std::string focus_at_call;  // the control that had the focus while the handler ran
};

// A header with one edit, and two pages: the main page with three edits (one behind the label
// "&Заказ №"), the additional page with the group box "&Заметки" and a memo that takes Enter.
class KeyForm : public ui::TForm {
 public:
  KeyForm() : TForm("KeyForm", {100, 100, 400, 300}) {
    auto* header = Add<ui::TPanel>("pnlHeader", {0, 0, 400, 40});
    edHeader = header->Add<ui::TEdit>("edHeader", {10, 10, 120, 20});
    pcPages = Add<ui::TPageArea>("pcPages", {0, 50, 400, 250});
    ui::TPanel* main = pcPages->AddPage("tsMainFields");
    ui::TPanel* add = pcPages->AddPage("tsAddFields");

    edFirst = main->Add<ui::TEdit>("edFirst", {10, 10, 120, 20});
    lblOrder = main->Add<ui::TLabel>("lblOrder", {10, 40, 80, 20});
    lblOrder->SetCaption("&Заказ №"_cp);
    lblOrder->SetAlignment(align::kLeft | align::kVCenter);
    edOrder = main->Add<ui::TEdit>("edOrder", {100, 40, 120, 20});
    lblOrder->SetFocusControl(edOrder);
    edLast = main->Add<ui::TEdit>("edLast", {10, 70, 120, 20});

    auto* box = add->Add<ui::TGroupBox>("gbNotes", {10, 10, 300, 150});
    box->SetCaption("&Заметки"_cp);
    mmNotes = box->Add<ui::TMemo>("mmNotes", {10, 20, 280, 120});

    for (TControl* control :
         std::initializer_list<TControl*>{edHeader, edFirst, edOrder, edLast, mmNotes}) {
      RegisterExitProc(control, [this](TControl* sender, bool silent, TControl*& focus_to) {
        const TControl* focus = ActiveControl();
        calls.push_back({sender->Name(), silent, focus != nullptr ? focus->Name() : ""});
        if (sender == edFirst) focus_to = edFirst;  // a lookup that keeps the operator here
      });
    }
  }

  void FocusQuietly(TControl* control) {
    SetActiveControl(control);
    Driver().Process();
    calls.clear();
  }

  void FormKeyDown(tKeyEvent& event) override {
    if (event.Key != PT_VK_CONTROL) previewed.push_back(event.Key);
    if (event.Key == (PT_VK_F1 + 1)) event.Key = 0;  // the preview takes F2
    if (event.Key == (PT_VK_F1 + 2)) {               // and turns F3 into Tab
      event.Key = 0;
      ReplayKey(PT_VK_TAB, 0);
    }
  }
  void FormDeactivate() override { ++deactivations; }
  void FormContextMenu(tPoint screen) override { menu_points.push_back(screen); }

  ui::TEdit* edHeader;
  ui::TEdit* edFirst;
  ui::TLabel* lblOrder;
  ui::TEdit* edOrder;
  ui::TEdit* edLast;
  ui::TMemo* mmNotes;
  ui::TPageArea* pcPages;
  std::vector<ExitCall> calls;
  std::vector<std::uint16_t> previewed;
  int deactivations = 0;
  std::vector<tPoint> menu_points;
};

class UiFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Driver().InstallToolkit();
    form = std::make_unique<KeyForm>();
    form->Show(true);
    id = form->WindowHandle();
    Driver().Activate(id);
  }
  void Press(std::uint16_t key, std::int32_t shift = 0) { Driver().Press(id, key, shift); }
  void Type(std::string_view text) { Driver().Type(id, text); }

  std::unique_ptr<KeyForm> form;
  test::tWindowId id = 0;
};

TEST_F(UiFormTest, TabMovesOnDespiteFocusToWhileEnterFollowsIt) {
  form->FocusQuietly(form->edFirst);
  Press(PT_VK_TAB);
  EXPECT_TRUE(form->edOrder->Focused());
  ASSERT_EQ(form->calls.size(), 1u);  // the focus change did not run it a second time
  EXPECT_EQ(form->calls[0].control, "edFirst");
  EXPECT_FALSE(form->calls[0].silent);

  form->FocusQuietly(form->edFirst);
  Press(PT_VK_RETURN);
  EXPECT_TRUE(form->edFirst->Focused());
  ASSERT_EQ(form->calls.size(), 1u);
  EXPECT_FALSE(form->calls[0].silent);

  // Without a wish Enter moves forward like Tab.
  form->FocusQuietly(form->edOrder);
  Press(PT_VK_RETURN);
  EXPECT_TRUE(form->edLast->Focused());
  ASSERT_EQ(form->calls.size(), 1u);
  EXPECT_EQ(form->calls[0].control, "edOrder");
  EXPECT_EQ(form->ActiveControl(), form->edLast);
}

TEST_F(UiFormTest, TabOrderWrapsAcrossParentsBothWays) {
  form->FocusQuietly(form->edHeader);
  Press(PT_VK_TAB);
  EXPECT_TRUE(form->edFirst->Focused());  // from the header into the page

  form->FocusQuietly(form->edHeader);
  Press(PT_VK_TAB, PT_SHIFT_SHIFT);
  EXPECT_TRUE(form->edLast->Focused());  // the first tab stop wraps to the last
  Press(PT_VK_TAB, PT_SHIFT_SHIFT);
  EXPECT_TRUE(form->edOrder->Focused());

  Press(PT_VK_TAB);
  Press(PT_VK_TAB);
  EXPECT_TRUE(form->edHeader->Focused());  // the last wraps to the first

  // A fixed order inside one parent: edLast first.
  form->edLast->SetTabOrder(0);
  EXPECT_EQ(form->edLast->TabOrder(), 0);
  EXPECT_EQ(form->edFirst->TabOrder(), 1);
  form->FocusQuietly(form->edHeader);
  Press(PT_VK_TAB);
  EXPECT_TRUE(form->edLast->Focused());
  Press(PT_VK_TAB);
  EXPECT_TRUE(form->edFirst->Focused());
  // Labels hold no place; a control that is not a tab stop is passed over.
  EXPECT_EQ(form->lblOrder->TabOrder(), -1);
  form->edOrder->SetTabStop(false);
  Press(PT_VK_TAB);
  EXPECT_TRUE(form->edHeader->Focused());
}

// Tab and Shift+Tab from each place, the form itself included: the focus goes to the next tab
// stop that can take it, passing over disabled and hidden controls (and what a disabled or hidden
// container holds), and wraps around at the ends.
TEST_F(UiFormTest, TabFindsTheNextControlFromEveryPlace) {
  struct Row {
    const char* from;  // "" for the form itself
    bool back;
    const char* disabled;  // disabled for the row, or ""
    const char* hidden;    // hidden for the row, or ""
    const char* expected;
  };
  const Row rows[] = {
      {"", false, "", "", "edHeader"},
      {"", true, "", "", "edLast"},
      {"", false, "pnlHeader", "", "edFirst"},
      {"", true, "", "edLast", "edOrder"},
      {"edHeader", false, "", "", "edFirst"},
      {"edFirst", false, "", "", "edOrder"},
      {"edLast", false, "", "", "edHeader"},
      {"edHeader", true, "", "", "edLast"},
      {"edOrder", true, "", "", "edFirst"},
      {"edFirst", false, "edOrder", "", "edLast"},
      {"edLast", true, "edOrder", "", "edFirst"},
      {"edFirst", false, "", "edOrder", "edLast"},
      {"edLast", false, "", "pnlHeader", "edFirst"},
      {"edFirst", true, "pnlHeader", "", "edLast"},
  };
  const auto find = [this](std::string_view name) {
    return name.empty() ? nullptr : form->FindControl(name);
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.from) + (row.back ? " Shift+Tab" : " Tab") + ", disabled " +
                 row.disabled + ", hidden " + row.hidden);
    if (TControl* from = find(row.from)) {
      form->FocusQuietly(from);
    } else {
      form->Native()->SetFocus();
      Driver().Process();
      ASSERT_EQ(form->ActiveControl(), nullptr);
    }
    if (TControl* disabled = find(row.disabled)) disabled->SetEnabled(false);
    if (TControl* hidden = find(row.hidden)) hidden->SetVisible(false);
    Press(PT_VK_TAB, row.back ? PT_SHIFT_SHIFT : 0);
    EXPECT_TRUE(find(row.expected)->Focused());
    if (TControl* disabled = find(row.disabled)) disabled->SetEnabled(true);
    if (TControl* hidden = find(row.hidden)) hidden->SetVisible(true);
  }
}

TEST_F(UiFormTest, MouseClickRunsTheLeftHandlerOnceSilentlyAfterTheFocusMoved) {
  form->FocusQuietly(form->edFirst);
  Driver().Click(id, "edLast");
  EXPECT_TRUE(form->edLast->Focused());
  ASSERT_EQ(form->calls.size(), 1u);
  EXPECT_EQ(form->calls[0].control, "edFirst");
  EXPECT_TRUE(form->calls[0].silent);
  EXPECT_EQ(form->calls[0].focus_at_call, "edLast");
  // The handler of edFirst is no longer due: leaving edLast runs edLast's only.
  form->calls.clear();
  Driver().Click(id, "edOrder");
  ASSERT_EQ(form->calls.size(), 1u);
  EXPECT_EQ(form->calls[0].control, "edLast");
}

TEST_F(UiFormTest, MemoTakesEnterButNotTab) {
  form->pcPages->SetActivePageIndex(1);
  form->FocusQuietly(form->mmNotes);
  Type("a");
  Press(PT_VK_RETURN);
  Type("b");
  EXPECT_EQ(form->mmNotes->Text(), "a\nb");
  EXPECT_TRUE(form->mmNotes->Modified());
  EXPECT_TRUE(form->calls.empty());

  Press(PT_VK_TAB);
  EXPECT_FALSE(form->mmNotes->Focused());
  EXPECT_TRUE(form->edHeader->Focused());  // hidden page skipped, wrapped to the header
  ASSERT_EQ(form->calls.size(), 1u);
  EXPECT_EQ(form->calls[0].control, "mmNotes");
  EXPECT_EQ(form->mmNotes->Text(), "a\nb");

  // A memo that does not take Enter leaves it to the form.
  form->mmNotes->SetWantReturns(false);
  form->FocusQuietly(form->mmNotes);
  Press(PT_VK_RETURN);
  EXPECT_TRUE(form->edHeader->Focused());
  EXPECT_EQ(form->mmNotes->Text(), "a\nb");
}

TEST_F(UiFormTest, AltAcceleratorSkipsHiddenPages) {
  const char ze = "з"_cp[0];
  form->FocusQuietly(form->edHeader);
  Driver().TypeChar(id, ze, PT_SHIFT_ALT);
  EXPECT_TRUE(form->edOrder->Focused());
  ASSERT_EQ(form->calls.size(), 1u);  // the left control's handler, interactively, once
  EXPECT_EQ(form->calls[0].control, "edHeader");
  EXPECT_FALSE(form->calls[0].silent);

  form->pcPages->SetActivePageIndex(1);
  EXPECT_FALSE(form->edOrder->Showing());
  form->FocusQuietly(form->edHeader);
  Driver().TypeChar(id, ze, PT_SHIFT_ALT);
  EXPECT_TRUE(form->mmNotes->Focused());  // the group box's first child
  EXPECT_EQ(form->mmNotes->Text(), "");

  // A label whose focus control is gone matches and ends the search with no target.
  form->pcPages->SetActivePageIndex(0);
  form->pcPages->Page(0)->Delete(form->edOrder);
  EXPECT_EQ(form->lblOrder->FocusControl(), nullptr);
  form->FocusQuietly(form->edHeader);
  Driver().TypeChar(id, ze, PT_SHIFT_ALT);
  EXPECT_TRUE(form->edHeader->Focused());
  EXPECT_TRUE(form->calls.empty());
}

TEST_F(UiFormTest, AltWithoutMatchDoesNothingAndTypesNothing) {
  form->FocusQuietly(form->edFirst);
  form->edFirst->SetText("AB");
  Press('Q', PT_SHIFT_ALT);
  Driver().TypeChar(id, "ж"_cp[0], PT_SHIFT_ALT);
  EXPECT_TRUE(form->edFirst->Focused());
  EXPECT_EQ(form->edFirst->Text(), "AB");
  EXPECT_TRUE(form->calls.empty());
}

TEST_F(UiFormTest, MenuShortcutsComeBeforeTheEditAndThePreview) {
  ui::TPopupMenu menu;
  const tShortCut shortcuts[] = {
      {PT_VK_INSERT, 0}, {PT_VK_END, 0},   {PT_VK_DELETE, 0},           {PT_VK_HOME, 0},
      {PT_VK_ESCAPE, 0}, {PT_VK_PRIOR, 0}, {PT_VK_PRIOR, PT_SHIFT_CTRL}};
  std::vector<tShortCut> fired;
  for (const tShortCut& s : shortcuts) {
    ui::TMenuItem* item = menu.Add("mi", "item", s);
    item->OnClick = [&fired, s] { fired.push_back(s); };
  }
  EXPECT_EQ(menu.Item(6)->ShortCutText(), "Ctrl+PgUp");
  form->SetPopupMenu(&menu);
  form->SetKeyPreview(true);
  form->FocusQuietly(form->edFirst);
  form->edFirst->SetText("12345");
  form->edFirst->SetSelection(2, 0);

  for (const tShortCut& s : shortcuts) {
    fired.clear();
    Press(s.Key, s.Shift);
    EXPECT_EQ(fired, std::vector<tShortCut>{s}) << s.Key;
  }
  EXPECT_EQ(form->edFirst->Text(), "12345");
  EXPECT_EQ(form->edFirst->SelStart(), 2);
  EXPECT_TRUE(form->previewed.empty());  // matched before the preview

  // Disabled or hidden items let the keys through to the preview and the edit.
  for (int i = 0; i < menu.Count(); ++i) menu.Item(i)->SetEnabled(false);
  menu.Item(0)->SetEnabled(true);
  menu.Item(0)->SetVisible(false);
  fired.clear();
  Press(PT_VK_DELETE);
  Press(PT_VK_INSERT);
  EXPECT_TRUE(fired.empty());
  EXPECT_EQ(form->edFirst->Text(), "1245");
  EXPECT_EQ(form->previewed, (std::vector<std::uint16_t>{PT_VK_DELETE, PT_VK_INSERT}));

  // The preview sees keys before the edit and may take them, or replay them as another key.
  Press((PT_VK_F1 + 1));
  Type("x");
  EXPECT_EQ(form->edFirst->Text(), "12x45");
  form->calls.clear();
  Press((PT_VK_F1 + 2));
  EXPECT_TRUE(form->edOrder->Focused());
  ASSERT_EQ(form->calls.size(), 1u);
  EXPECT_EQ(form->calls[0].control, "edFirst");
  form->ReplayKey('Q', 0);
  EXPECT_EQ(form->edOrder->Text(), "q");
  form->SetPopupMenu(nullptr);
}

TEST_F(UiFormTest, ExitHandlersRegistryAndCommit) {
  EXPECT_FALSE(form->RegisterExitProc(form->edLast, nullptr));
  // A failing handler does not stop the focus movement.
  EXPECT_TRUE(form->RegisterExitProc(form->edLast, [](TControl*, bool, TControl*&) {
    throw std::runtime_error("lookup failed");
  }));
  form->FocusQuietly(form->edLast);
  Press(PT_VK_TAB);
  EXPECT_TRUE(form->edHeader->Focused());

  // CommitEdits runs the focused control's handler silently.
  form->FocusQuietly(form->edOrder);
  form->CommitEdits();
  ASSERT_EQ(form->calls.size(), 1u);
  EXPECT_EQ(form->calls[0].control, "edOrder");
  EXPECT_TRUE(form->calls[0].silent);
  EXPECT_EQ(form->LastFocused(), nullptr);  // its handler has run
  // A control on a disabled parent is not committed.
  form->calls.clear();
  form->pcPages->Page(0)->SetEnabled(false);
  EXPECT_FALSE(form->edOrder->EnabledInTree());
  form->CommitEdits();
  EXPECT_TRUE(form->calls.empty());
}

TEST_F(UiFormTest, AControlTakesItsHandlerAlongWhenItIsDestroyed) {
  int runs = 0;
  ui::TPanel* page = form->pcPages->Page(0);
  auto* doomed = page->Add<ui::TEdit>("edDoomed", {10, 100, 50, 20});
  const TControl* address = doomed;
  form->RegisterExitProc(doomed, [&](TControl*, bool, TControl*&) { ++runs; });
  form->FocusQuietly(doomed);
  page->Delete(doomed);
  EXPECT_EQ(form->FindControl("edDoomed"), nullptr);
  EXPECT_EQ(form->LastFocused(), nullptr);
  EXPECT_NE(form->ActiveControl(), address);
  // A new control, at the dead one's address when the allocator hands it out again.
  std::vector<ui::TEdit*> fresh;
  for (int i = 0; i < 64 && (fresh.empty() || fresh.back() != address); ++i) {
    fresh.push_back(page->Add<ui::TEdit>("edFresh", {0, 0, 10, 10}));
  }
  for (ui::TEdit* edit : fresh) {
    TControl* focus_to = nullptr;
    form->RunExitProc(edit, true, focus_to);
  }
  EXPECT_EQ(runs, 0);
}

TEST_F(UiFormTest, UpperCaseEditTypesCapitalsAndHooksSeeKeysAfterTheForm) {
  form->edFirst->SetUpperCase(true);
  std::vector<std::uint16_t> keys;
  form->edFirst->OnKeyDown = [&](std::uint16_t& key, std::int32_t) {
    keys.push_back(key);
    if (key == PT_VK_HOME) key = 0;  // kept from the edit
  };
  form->edFirst->OnKeyPress = [](char& ch) {
    if (ch == '1') ch = 0;
  };
  form->FocusQuietly(form->edFirst);
  Type("ab1ея"_cp);
  EXPECT_EQ(form->edFirst->Text(), std::string("ABЕЯ"_cp));
  EXPECT_TRUE(form->edFirst->Modified());
  Press(PT_VK_HOME);
  EXPECT_EQ(form->edFirst->SelStart(), 4);
  EXPECT_EQ(keys.back(), PT_VK_HOME);
  Press(PT_VK_TAB);
  EXPECT_NE(keys.back(), PT_VK_TAB);  // the form took Tab first
  form->edFirst->SetText("x");
  EXPECT_FALSE(form->edFirst->Modified());
}

TEST_F(UiFormTest, MaskedEditsHoldTheirLiteralsAndBlanks) {
  struct Case {
    std::string_view mask;
    std::string_view text;
    std::string_view shown;
  };
  const Case cases[] = {
      {"!99/99/9999;1; ", "05.03.2024", "05.03.2024"},
      {"!90:00;1; ", "09:05", "09:05"},
      {"!999м.99с.;1; "_cp, "   5м.30с."_cp, "  5м.30с."_cp},  // the duration text's extra blank
      {"!999м.99с.;1; "_cp, "    м.  с."_cp, "   м.  с."_cp},
      {"!999м.99с.;1; "_cp, " 123м. 7с."_cp, "123м. 7с."_cp},
  };
  ui::TPanel* page = form->pcPages->Page(0);
  for (const Case& c : cases) {
    auto* edit = page->Add<ui::TMaskEdit>("meProbe", {10, 100, 100, 20});
    edit->SetEditMask(c.mask);
    edit->SetEditText(c.text);
    EXPECT_EQ(edit->EditText(), c.shown) << c.text;
    EXPECT_FALSE(edit->Modified());
    page->Delete(edit);
  }
}

// Keys reach the mask's rules: digits overwrite, literals are stepped over, Backspace, Del and
// a selection empty positions only, letters and paste outside the mask are refused.
TEST_F(UiFormTest, MaskedEditsTypeByTheMasksRules) {
  auto* edit = form->pcPages->Page(0)->Add<ui::TMaskEdit>("meTime", {10, 100, 100, 20});
  edit->SetEditMask("!90:00;1; ");
  edit->SetEditText("09:05");
  form->FocusQuietly(edit);
  edit->SetSelection(0, 0);
  Type("1x2");
  EXPECT_EQ(edit->Text(), "12:05");
  EXPECT_EQ(edit->SelStart(), 3);
  EXPECT_TRUE(edit->Modified());
  Press(PT_VK_BACK);
  EXPECT_EQ(edit->Text(), "1 :05");
  Press(PT_VK_DELETE);
  EXPECT_EQ(edit->Text(), "1 :05") << "an empty position stays empty";
  edit->SetSelection(1, 3);
  Press(PT_VK_DELETE);
  EXPECT_EQ(edit->Text(), "1 : 5");
  edit->SelectAll();
  Type("7");
  EXPECT_EQ(edit->Text(), "7 :  ");
  Toolkit().SetClipboardText("4a59");
  edit->SetSelection(3, 0);
  Press('V', PT_SHIFT_CTRL);
  EXPECT_EQ(edit->Text(), "7 :45") << "what fits is pasted";
  edit->SetSelection(0, 0);
  Press('Z', PT_SHIFT_CTRL);
  EXPECT_EQ(edit->Text(), "7 :45") << "no undo out of the mask";
  edit->SetSelection(3, 2);
  Press('X', PT_SHIFT_CTRL);
  EXPECT_EQ(edit->Text(), "7 :  ");
  EXPECT_EQ(Toolkit().ClipboardText(), "45");
}

// The rows of an image that hold ink (dark pixels), each with the columns it spans.
std::vector<std::pair<int, std::pair<int, int>>> InkRows(const test::tImage& image) {
  std::vector<std::pair<int, std::pair<int, int>>> rows;
  for (int y = 0; y < image.Height; ++y) {
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.Width; ++x) {
      if (test::Grey(image.At(x, y)) >= 128) continue;
      if (first < 0) first = x;
      last = x;
    }
    if (first >= 0) rows.push_back({y, {first, last}});
  }
  return rows;
}

TEST_F(UiFormTest, ScreenshotsShowTheAcceleratorUnderlined) {
  form->edOrder->SetText("123");
  form->mmNotes->SetText("Заметка"_cp);
  Driver().Process();
  EXPECT_TRUE(Driver().SaveImage(id, "ui_key_form_main.png"));

  // Below the letters' ink the label draws a line under the first letter alone.
  const test::tImage image = Driver().Grab(id, "lblOrder");
  const auto underlined = InkRows(image);
  ASSERT_GE(underlined.size(), 2u);
  const auto& line = underlined.back();
  const int letter = Toolkit().TextExtent(form->lblOrder->Font(), "З"_cp).X;
  EXPECT_LE(line.second.second - line.second.first + 1, letter + 1);
  EXPECT_GE(line.second.second - line.second.first + 1, letter / 2);
  EXPECT_LE(line.second.first, underlined.front().second.first + 1);

  form->pcPages->SetActivePageIndex(1);
  Driver().Process();
  EXPECT_TRUE(Driver().SaveImage(id, "ui_key_form_notes.png"));
}

TEST_F(UiFormTest, AnotherFormOfThePluginDeactivatesButItsModalDialogDoesNot) {
  // A modal dialog opened from the form: OK is the default, Cancel answers Esc.
  ui::TForm dialog("fmDialog", {150, 150, 200, 100});
  auto* ok = dialog.Add<ui::TButton>("OK", {10, 60, 80, 25});
  ok->SetCaption("OK");
  ok->SetModalResult(modal_result::kOk);
  ok->SetDefault(true);
  auto* cancel = dialog.Add<ui::TButton>("Cancel", {100, 60, 80, 25});
  cancel->SetCaption("Отмена"_cp);
  cancel->SetModalResult(modal_result::kCancel);
  cancel->SetCancel(true);
  auto* edit = dialog.Add<ui::TEdit>("edAnswer", {10, 10, 100, 20});

  const std::pair<std::uint16_t, int> answers[] = {{PT_VK_RETURN, modal_result::kOk},
                                                   {PT_VK_ESCAPE, modal_result::kCancel}};
  for (const auto& [key, result] : answers) {
    test::OnModal([&, key = key](test::tWindowId) {
      edit->SetFocus();
      Driver().Press(dialog.WindowHandle(), key);
    });
    EXPECT_EQ(dialog.ShowModal(), result) << key;
    EXPECT_FALSE(dialog.IsVisible());
    EXPECT_FALSE(dialog.IsModal());
    Driver().Process();
  }
  test::OnModal([&](test::tWindowId) { dialog.Close(); });
  EXPECT_EQ(dialog.ShowModal(), modal_result::kCancel);
  EXPECT_EQ(form->deactivations, 0);
  EXPECT_TRUE(test::WaitFor([&] { return form->IsActive(); }));

  // An ordinary window of the plug-in taking the activation unbinds.
  ui::TForm other("fmOther", {600, 100, 100, 100});
  other.Show(true);
  EXPECT_TRUE(test::WaitFor([&] { return other.IsActive(); }));
  EXPECT_EQ(form->deactivations, 1);
}

TEST_F(UiFormTest, ListsHistoryAndTheContextMenu) {
  ui::TPanel* page = form->pcPages->Page(0);
  auto* list = page->Add<ui::TListBox>("lbxItems", {150, 100, 120, 80});
  list->SetItemHeight(16);
  list->SetItems({"one", "two", std::string("три"_cp)});
  int changes = 0;
  list->OnChange = [&] { ++changes; };
  list->SetItemIndex(2);
  EXPECT_EQ(list->ItemIndex(), 2);
  EXPECT_GE(changes, 1);
  list->SetItemIndex(7);
  EXPECT_EQ(list->ItemIndex(), -1);
  Driver().Process();
  EXPECT_EQ(list->ItemAt({5, 20}), 1);
  EXPECT_EQ(list->ItemAt({5, 70}), -1);
  list->DeleteItem(0);
  list->DeleteItem(9);
  EXPECT_EQ(list->Items(), (std::vector<std::string>{"two", std::string("три"_cp)}));

  auto* checks = page->Add<ui::TCheckListBox>("clbItems", {150, 190, 120, 50});
  checks->SetItems({"a", "b"});
  checks->SetChecked(1, true);
  EXPECT_FALSE(checks->Checked(0));
  EXPECT_TRUE(checks->Checked(1));

  auto* history = page->Add<ui::THistoryView>("edHistory", {280, 100, 110, 100});
  const tTextLine date{tTextRun{std::string("16 декабря 2026"_cp), true, colors::kNavy}};
  const tTextLine entry{tTextRun{"    10:15:30 ", false, colors::kBlack},
                        tTextRun{std::string("Создан"_cp), false, colors::kBlack}};
  history->SetLines({date});
  history->AppendLines({entry});
  EXPECT_EQ(history->Text(), std::string("16 декабря 2026\n    10:15:30 Создан"_cp));

  // A right click where no control has a menu of its own asks the form for its menu.
  Driver().RightClick(id, "pnlHeader", 300, 20);
  ASSERT_EQ(form->menu_points.size(), 1u);
  EXPECT_EQ(form->menu_points[0], form->FindControl("pnlHeader")->ClientToScreen({300, 20}));
}

TEST_F(UiFormTest, PopupMenuShowsTheVisibleItemsAndClicksTheChosenOne) {
  ui::TPopupMenu menu;
  std::vector<std::string> clicked;
  int popups = 0;
  menu.OnPopup = [&] { ++popups; };
  for (const char* name : {"miOff", "N1", "miOn", "miHidden"}) {
    ui::TMenuItem* item = std::string_view(name) == "N1" ? menu.AddSeparator(name)
                                                         : menu.Add(name, name, {PT_VK_DELETE, 0});
    item->OnClick = [&clicked, name] { clicked.push_back(name); };
  }
  menu.Find("miOff")->SetEnabled(false);
  menu.Find("miHidden")->SetVisible(false);
  std::vector<std::string> shown;
  // Answered from the menu's own loop once it is open.
  ui::TTimer answer;
  answer.SetInterval(50);
  int ticks = 0;
  answer.OnTimer = [&] {
    shown = Driver().MenuRows();
    if (shown.empty() && ++ticks < 100) return;
    answer.SetEnabled(false);
    if (shown.empty()) ADD_FAILURE() << "the menu never opened";
    // Twice: a native menu may highlight the disabled row on the way, and the one enabled row
    // stays highlighted.
    Driver().Press(0, PT_VK_DOWN);
    Driver().Press(0, PT_VK_DOWN);
    Driver().Press(0, PT_VK_RETURN);
  };
  answer.SetEnabled(true);
  const ui::TMenuItem* chosen = menu.Popup({200, 200});
  EXPECT_EQ(popups, 1);
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->Name(), "miOn");
  EXPECT_EQ(clicked, std::vector<std::string>{"miOn"});
  EXPECT_EQ(shown, (std::vector<std::string>{"miOff\tDel", "", "miOn\tDel"}));
}

TEST(UiControlsTest, TabSetPageAreaTimerAndScaling) {
  Driver().InstallToolkit();
  ui::TForm form("fmTabs", {0, 0, 300, 200});
  form.SetFont(ui::SansFont(11));
  auto* tabs = form.Add<ui::TTabSet>("tbsPages", {0, 178, 300, 22});
  tabs->SetTabs({std::string(" Осн.поля"_cp), std::string(" История "_cp)});
  int changes = 0;
  tabs->OnChange = [&] { ++changes; };
  tabs->SetTabIndex(1);
  tabs->SetTabIndex(1);
  tabs->SetTabIndex(5);
  EXPECT_EQ(tabs->TabIndex(), 1);
  EXPECT_EQ(changes, 1);
  const tRect second = tabs->TabRect(1);
  EXPECT_EQ(second.Left, tabs->TabRect(0).Right());
  EXPECT_EQ(tabs->TabAt({second.Left + 1, 5}), 1);
  EXPECT_EQ(tabs->TabAt({299, 5}), -1);
  EXPECT_FALSE(ui::IsTabStop(tabs));

  auto* area = form.Add<ui::TPageArea>("pcPages", {0, 0, 300, 178});
  ui::TPanel* first = area->AddPage("tsFirst");
  ui::TPanel* last = area->AddPage("tsLast");
  EXPECT_EQ(area->ActivePage(), first);
  area->SetActivePage(last);
  EXPECT_EQ(area->ActivePageIndex(), 1);
  area->SetActivePage(tabs);  // not a page: ignored
  EXPECT_EQ(area->ActivePage(), last);
  EXPECT_EQ(form.Find<ui::TPanel>("tsLast"), last);
  EXPECT_EQ(form.Find<ui::TEdit>("tsLast"), nullptr);

  // MulDiv rounds halves away from zero.
  const int muldiv[][4] = {{439, 800, 1024, 343}, {10, 3, 4, 8}, {-10, 3, 4, -8}, {5, 1, 0, -1}};
  for (const auto& m : muldiv) EXPECT_EQ(ui::MulDiv(m[0], m[1], m[2]), m[3]) << m[0];
  auto* label = first->Add<ui::TLabel>("lblBig", {100, 40, 60, 20});
  label->SetFont(ui::SansFont(16, true));
  ui::ScaleControls(&form, 800, 1024);
  EXPECT_EQ(form.Bounds(), (tRect{0, 0, 234, 156}));
  EXPECT_EQ(label->Bounds(), (tRect{78, 31, 47, 16}));
  EXPECT_EQ(label->Font().Pixels, 13);
  EXPECT_TRUE(label->Font().Bold);
  EXPECT_EQ(form.Font().Pixels, 9);
  EXPECT_EQ(tabs->Font().Pixels, 9);  // inherited, not scaled twice

  ui::TTimer timer;
  int ticks = 0;
  timer.SetInterval(5);
  timer.OnTimer = [&] {
    if (++ticks == 3) timer.SetEnabled(false);
  };
  timer.SetEnabled(true);
  for (int i = 0; i < 200 && timer.Enabled(); ++i) Driver().Wait(5);
  EXPECT_EQ(ticks, 3);
}

}  // namespace
}  // namespace transit
