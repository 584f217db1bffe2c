// The forms' own controls over the Win32 toolkit, driven as the operator drives them: the key
// order of a form (menu shortcuts, key preview, dialog keys, accelerators, the focused control)
// with its exit handlers, the tab order across containers, masked and upper-case edits, modal
// showing and which windows deactivate the form. What the neutral layer decides is tested on
// Linux; here the Win32 toolkit must deliver what the layer relies on.
#include <windows.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "../driver.h"
#include "base/cp1251.h"
#include "blank/confirm.h"
#include "forms/ui/controls.h"
#include "forms/ui/form.h"
#include "forms/ui/menu.h"
#include "forms/ui/panels.h"
#include "forms/win32/win32_toolkit.h"

namespace transit {
namespace {

using test::Driver;
using ui::TControl;

// One entry per exit-handler call: the control that was left, and whether the exit was silent.
struct ExitCall {
  std::string control;
  bool silent;
};

// A header with one edit and two pages: three edits on the main page (the middle one behind the
// label "&Заказ №"), a memo in the group box "&Заметки" on the other.
class KeyForm : public ui::TForm {
 public:
  KeyForm() : TForm("KeyForm", {100, 100, 400, 300}) {
    auto* header = Add<ui::TPanel>("pnlHeader", {0, 0, 400, 40});
    edHeader = header->Add<ui::TEdit>("edHeader", {10, 10, 120, 20});
    pcPages = Add<ui::TPageArea>("pcPages", {0, 50, 400, 250});
    ui::TPanel* main = pcPages->AddPage("tsMainFields");
    ui::TPanel* notes = pcPages->AddPage("tsAddFields");
    edFirst = main->Add<ui::TEdit>("edFirst", {10, 10, 120, 20});
    auto* label = main->Add<ui::TLabel>("lblOrder", {10, 40, 80, 20});
    label->SetCaption("&Заказ №"_cp);
    edOrder = main->Add<ui::TEdit>("edOrder", {100, 40, 120, 20});
    label->SetFocusControl(edOrder);
    edLast = main->Add<ui::TEdit>("edLast", {10, 70, 120, 20});
    auto* box = notes->Add<ui::TGroupBox>("gbNotes", {10, 10, 300, 150});
    box->SetCaption("&Заметки"_cp);
    mmNotes = box->Add<ui::TMemo>("mmNotes", {10, 20, 280, 120});
    for (TControl* control :
         std::initializer_list<TControl*>{edHeader, edFirst, edOrder, edLast, mmNotes}) {
      // The same handler is registered for all five controls. Only edFirst asks for focus to stay
      // on itself: Enter obeys that request, while Tab and a click move on anyway.
      RegisterExitProc(control, [this](TControl* sender, bool silent, TControl*& focus_to) {
        calls.push_back({sender->Name(), silent});
        if (sender == edFirst) focus_to = edFirst;  // a lookup that keeps the operator there
      });
    }
  }

  // The calls caused by the move are cleared, so a test counts only the exits that its own key or
  // click produces.
  void FocusQuietly(TControl* control) {
    SetActiveControl(control);
    Driver().Process();
    calls.clear();
  }

  // Every key reaching the preview is recorded. F3 is consumed by zeroing Key and replayed as Tab,
  // so focus moves as it would on Tab.
  void FormKeyDown(tKeyEvent& event) override {
    previewed.push_back(event.Key);
    if (event.Key == PT_VK_F1 + 2) {  // F3 goes on as Tab
      event.Key = 0;
      ReplayKey(PT_VK_TAB, 0);
    }
  }
  void FormPageMessage(bool forward) override { pages.push_back(forward); }
  void FormDeactivate() override { ++deactivations; }

  ui::TEdit* edHeader;
  ui::TEdit* edFirst;
  ui::TEdit* edOrder;
  ui::TEdit* edLast;
  ui::TMemo* mmNotes;
  ui::TPageArea* pcPages;
  std::vector<ExitCall> calls;
  std::vector<std::uint16_t> previewed;
  std::vector<bool> pages;
  int deactivations = 0;
};

class UiOverWin32 : public ::testing::Test {
 protected:
  // The Win32 toolkit is installed before any form exists. The form's window handle is what the
  // driver is addressed by, and tests cast it to HWND.
  void SetUp() override {
    win32::InstallWin32Toolkit();
    form = std::make_unique<KeyForm>();
    form->Show(true);
    Driver().Process();
    id = form->WindowHandle();
  }
  // The form is destroyed before the remaining messages are processed, so its window's destruction
  // completes within the test.
  void TearDown() override {
    form.reset();
    Driver().Process();
  }
  void Press(std::uint16_t key, std::int32_t shift = 0) { Driver().Press(id, key, shift); }

  std::unique_ptr<KeyForm> form;
  test::tWindowId id = 0;
};

TEST_F(UiOverWin32, TabAndEnterRunTheHandlerOnceAndFollowTheTabOrder) {
  form->FocusQuietly(form->edFirst);
  Press(PT_VK_TAB);
  EXPECT_TRUE(form->edOrder->Focused()) << "Tab moves on despite the handler's wish";
  ASSERT_EQ(form->calls.size(), 1u);
  EXPECT_EQ(form->calls[0].control, "edFirst");
  EXPECT_FALSE(form->calls[0].silent);

  form->FocusQuietly(form->edFirst);
  Press(PT_VK_RETURN);
  EXPECT_TRUE(form->edFirst->Focused()) << "Enter follows it";
  // Enter ran the handler once, and the handler's request kept focus on edFirst.
  EXPECT_EQ(form->calls.size(), 1u);

  form->FocusQuietly(form->edHeader);
  // Shift+Tab from the first tab stop wraps to the last one on the visible page. mmNotes is
  // skipped because its page is hidden.
  Press(PT_VK_TAB, PT_SHIFT_SHIFT);
  EXPECT_TRUE(form->edLast->Focused()) << "the first tab stop wraps to the last";
  // With tab order 0, edLast comes first on its page, so plain Tab from edHeader reaches it.
  form->edLast->SetTabOrder(0);
  form->FocusQuietly(form->edHeader);
  Press(PT_VK_TAB);
  EXPECT_TRUE(form->edLast->Focused());
  EXPECT_EQ(Driver().FocusedName(), "edLast");
}

TEST_F(UiOverWin32, AClickRunsTheLeftHandlerOnceSilently) {
  form->FocusQuietly(form->edFirst);
  Driver().Click(id, "edLast");
  EXPECT_TRUE(form->edLast->Focused());
  ASSERT_EQ(form->calls.size(), 1u);
  EXPECT_EQ(form->calls[0].control, "edFirst");
  // Leaving a control by clicking runs its exit handler silently.
  EXPECT_TRUE(form->calls[0].silent);
}

TEST_F(UiOverWin32, TheMemoTakesEnterAndTabLeavesIt) {
  form->pcPages->SetActivePageIndex(1);
  form->FocusQuietly(form->mmNotes);
  Driver().Type(id, "a");
  Press(PT_VK_RETURN);
  Driver().Type(id, "b");
  // The memo takes Enter as a line break and runs no exit handler.
  EXPECT_EQ(form->mmNotes->Text(), "a\nb");
  EXPECT_TRUE(form->calls.empty());
  Press(PT_VK_TAB);
  EXPECT_TRUE(form->edHeader->Focused()) << "the hidden page is skipped";
  ASSERT_EQ(form->calls.size(), 1u);
  EXPECT_EQ(form->calls[0].control, "mmNotes");
}

TEST_F(UiOverWin32, AltAcceleratorsFindTheVisibleLabelAndTypeNothing) {
  const char ze = "з"_cp[0];
  form->FocusQuietly(form->edHeader);
  // Alt+з matches the label "&Заказ №", whose focus control is edOrder. The exit handler for
  // edHeader runs non-silently.
  Driver().TypeChar(id, ze, PT_SHIFT_ALT);
  EXPECT_TRUE(form->edOrder->Focused());
  ASSERT_EQ(form->calls.size(), 1u);
  EXPECT_FALSE(form->calls[0].silent);
  form->pcPages->SetActivePageIndex(1);
  form->FocusQuietly(form->edHeader);
  // With the second page active, the label is hidden and the group box "&Заметки" matches the same
  // letter. Its first child, mmNotes, gets the focus.
  Driver().TypeChar(id, ze, PT_SHIFT_ALT);
  EXPECT_TRUE(form->mmNotes->Focused()) << "the group box's first child";
  // Alt+ж and Alt+Q match nothing, type nothing and open no menu mode.
  Driver().TypeChar(id, "ж"_cp[0], PT_SHIFT_ALT);
  Press('Q', PT_SHIFT_ALT);
  EXPECT_TRUE(form->mmNotes->Focused());
  EXPECT_EQ(form->mmNotes->Text(), "");
  EXPECT_EQ(Driver().ModalWindow(), 0u);
  EXPECT_TRUE(form->IsActive()) << "no menu mode";
}

TEST_F(UiOverWin32, MenuShortcutsComeFirstThenThePreviewWhichMayReplayAKey) {
  ui::TPopupMenu menu;
  std::vector<std::uint16_t> fired;
  for (const std::uint16_t key : {PT_VK_DELETE, PT_VK_HOME, PT_VK_ESCAPE, PT_VK_INSERT}) {
    menu.Add("mi", "item", {key, 0})->OnClick = [&fired, key] { fired.push_back(key); };
  }
  form->SetPopupMenu(&menu);
  form->SetKeyPreview(true);
  form->FocusQuietly(form->edFirst);
  form->edFirst->SetText("12345");
  form->edFirst->SetSelection(2, 0);
  for (const std::uint16_t key : {PT_VK_DELETE, PT_VK_HOME, PT_VK_ESCAPE, PT_VK_INSERT}) {
    Press(key);
  }
  // All four shortcuts fire from the menu before the edit or the preview sees them. The text and
  // caret are unchanged, and the preview recorded nothing.
  EXPECT_EQ(fired,
            (std::vector<std::uint16_t>{PT_VK_DELETE, PT_VK_HOME, PT_VK_ESCAPE, PT_VK_INSERT}));
  EXPECT_EQ(form->edFirst->Text(), "12345");
  EXPECT_EQ(form->edFirst->SelStart(), 2);
  EXPECT_TRUE(form->previewed.empty());

  menu.Item(0)->SetEnabled(false);
  Press(PT_VK_DELETE);
  // With the Delete item disabled, the edit deletes the character after the caret at position 2.
  EXPECT_EQ(form->edFirst->Text(), "1245") << "a disabled item lets the key through";
  Press(PT_VK_F1 + 2);
  EXPECT_TRUE(form->edOrder->Focused()) << "F3 replayed as Tab";
  form->ReplayKey('Q', 0);
  EXPECT_EQ(form->edOrder->Text(), "q");
  // The menu is a local, so it is detached before it is destroyed and before the form is.
  form->SetPopupMenu(nullptr);
}

TEST_F(UiOverWin32, EditsTypeCapitalsAndMasksKeepTheirRules) {
  form->edFirst->SetUpperCase(true);
  form->FocusQuietly(form->edFirst);
  Driver().Type(id, "ab1ея"_cp);
  EXPECT_EQ(form->edFirst->Text(), std::string("AB1ЕЯ"_cp));

  auto* time = form->pcPages->Page(0)->Add<ui::TMaskEdit>("meTime", {10, 100, 100, 20});
  time->SetEditMask("!90:00;1; ");
  time->SetEditText("09:05");
  form->FocusQuietly(time);
  time->SetSelection(0, 0);
  // Typing starts at position 0 of "09:05". The digit 1 replaces 0, x is refused by the mask and
  // typed nothing, and 2 replaces 9.
  Driver().Type(id, "1x2");
  EXPECT_EQ(time->Text(), "12:05");
  Press(PT_VK_BACK);
  // Backspace blanks the hour digit just typed, leaving the mask's blank character in its place.
  EXPECT_EQ(time->Text(), "1 :05");
  Toolkit().SetClipboardText("4a59");
  time->SetSelection(3, 0);
  // The paste at position 3 leaves 4 and 5 in the two minute places. The clipboard's other
  // characters do not appear in the result.
  Press('V', PT_SHIFT_CTRL);
  EXPECT_EQ(time->Text(), "1 :45");
}

TEST_F(UiOverWin32, PageMessagesReachTheForm) {
  // PT_PAGE_NEXT arrives as forward and 1 as backward, in posting order.
  PostMessageW(reinterpret_cast<HWND>(id), PT_WM_PAGE, PT_PAGE_NEXT, 0);
  PostMessageW(reinterpret_cast<HWND>(id), PT_WM_PAGE, 1, 0);
  Driver().Process();
  EXPECT_EQ(form->pages, (std::vector<bool>{true, false}));
}

// The form's own modal dialog does not deactivate it; another ordinary window of the plug-in
// does.
TEST_F(UiOverWin32, OnlyAnotherOrdinaryWindowOfThePluginDeactivatesTheForm) {
  ui::TForm dialog("fmDialog", {150, 150, 200, 100});
  dialog.SetOwnerHandle(form->WindowHandle());
  auto* ok = dialog.Add<ui::TButton>("OK", {10, 60, 80, 25});
  ok->SetCaption("OK");
  ok->SetModalResult(modal_result::kOk);
  ok->SetDefault(true);
  auto* cancel = dialog.Add<ui::TButton>("Cancel", {100, 60, 80, 25});
  cancel->SetCaption("Отмена"_cp);
  cancel->SetModalResult(modal_result::kCancel);
  cancel->SetCancel(true);
  auto* answer = dialog.Add<ui::TEdit>("edAnswer", {10, 10, 100, 20});

  // Enter reaches the default OK button and Escape reaches the Cancel button, even with the edit
  // focused.
  const std::pair<std::uint16_t, int> answers[] = {{PT_VK_RETURN, modal_result::kOk},
                                                   {PT_VK_ESCAPE, modal_result::kCancel}};
  for (const auto& [key, result] : answers) {
    bool form_enabled = true;
    // Answers the dialog once it is the modal window, from inside its loop.
    auto timer = Toolkit().CreateTimer([&, key = key] {
      if (Driver().ModalWindow() != dialog.WindowHandle()) return;
      form_enabled = IsWindowEnabled(reinterpret_cast<HWND>(id)) != FALSE;
      answer->SetFocus();
      Driver().Press(dialog.WindowHandle(), key);
    });
    timer->Start(20);
    EXPECT_EQ(dialog.ShowModal(), result) << key;
    // Stopped before the next round, so a pending tick cannot press the next key into a dialog
    // that is already closed.
    timer->Stop();
    EXPECT_FALSE(form_enabled) << "the form took no input meanwhile";
    EXPECT_FALSE(dialog.IsVisible());
    Driver().Process();
    // The form is enabled again only once the messages after the dialog closed have been
    // processed.
    EXPECT_TRUE(IsWindowEnabled(reinterpret_cast<HWND>(id)));
  }
  EXPECT_EQ(form->deactivations, 0);
  EXPECT_TRUE(form->IsActive()) << "the activation came back to the form";

  ui::TForm other("fmOther", {600, 100, 100, 100});
  other.Show(true);
  Driver().Process();
  // A second ordinary form of the same program, once shown, deactivates the first one exactly
  // once.
  EXPECT_EQ(form->deactivations, 1);
}

}  // namespace
}  // namespace transit
