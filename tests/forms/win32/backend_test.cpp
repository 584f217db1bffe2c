// The Win32 toolkit under the neutral controls, driven as the operator would through the form
// driver: raw keys come up with their virtual-key codes before the control acts, a consumed key
// or character never reaches it, owner-drawn controls paint through the canvas, the form hears
// of focus changes, lists keep rows and checks, the history is drawn in one batch, timers fire,
// modal loops disable the other windows and menus answer the chosen row.
#include <windows.h>

#include <richedit.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../driver.h"
#include "base/cp1251.h"
#include "forms/toolkit.h"
#include "forms/win32/display.h"
#include "forms/win32/win32_toolkit.h"
#include "forms/win32/window.h"
#include "screen_image.h"

namespace transit {
namespace {

using test::Driver;
using win32::WindowOf;

struct Recorder : tControlEvents {
  std::vector<std::uint16_t> keys;
  std::vector<std::int32_t> shifts;
  std::string chars;
  std::vector<std::int32_t> char_shifts;
  int changes = 0;
  int paints = 0;
  int selections = 0;
  std::vector<std::pair<tNativeControl*, tNativeControl*>> focus;
  std::vector<bool> pages;
  std::uint16_t swallow_key = 0;
  std::uint16_t consume_key = 0;
  char upper_from = 0;

  bool KeyDown(tKeyEvent& event) override {
    keys.push_back(event.Key);
    shifts.push_back(event.Shift);
    if (event.Key == swallow_key) event.Key = 0;
    return event.Key != 0 && event.Key == consume_key;
  }
  bool Char(tCharEvent& event) override {
    chars.push_back(event.Char);
    char_shifts.push_back(event.Shift);
    if (event.Char == upper_from) event.Char = UpperChar(event.Char);
    return false;
  }
  void Changed() override { ++changes; }
  void SelectionChanged() override { ++selections; }
  void Paint(tCanvas& canvas) override {
    ++paints;
    canvas.FillRect({0, 0, 10, 10}, colors::kNavy);
  }
  void FocusChanged(tNativeControl* old_control, tNativeControl* now) override {
    focus.emplace_back(old_control, now);
  }
  void PageMessage(bool forward) override { pages.push_back(forward); }
};

class Win32Backend : public ::testing::Test {
 protected:
  void SetUp() override {
    win32::InstallWin32Toolkit();
    form = Toolkit().Create(tControlKind::kForm, nullptr, &form_events);
    ASSERT_NE(form, nullptr);
    form->SetName("fmProbe");
    form->SetGeometry({100, 100, 200, 100});
    edit = Toolkit().Create(tControlKind::kEdit, form.get(), &edit_events);
    edit->SetName("edProbe");
    edit->SetGeometry({10, 10, 120, 20});
    panel = Toolkit().Create(tControlKind::kPanel, form.get(), &panel_events);
    panel->SetName("pnlProbe");
    panel->SetGeometry({10, 40, 40, 40});
    form->Show(true);
    Driver().Process();
    Driver().Focus(Id(), "edProbe");
  }
  void TearDown() override {
    panel.reset();
    edit.reset();
    form.reset();
    Driver().Process();
  }
  test::tWindowId Id() const { return form->NativeHandle(); }

  Recorder form_events, edit_events, panel_events;
  std::unique_ptr<tNativeControl> form, edit, panel;
};

TEST_F(Win32Backend, KeysComeUpAsVirtualKeysBeforeTheControlActs) {
  ASSERT_TRUE(edit->HasFocus());
  edit_events.swallow_key = 'B';
  edit_events.upper_from = 'c';
  Driver().Type(Id(), "abc");
  Driver().Press(Id(), PT_VK_LEFT);
  EXPECT_EQ(edit_events.keys, (std::vector<std::uint16_t>{'A', 'B', 'C', PT_VK_LEFT}));
  // A swallowed key still offers its character, as its character message comes separately.
  EXPECT_EQ(edit_events.chars, "abc");
  EXPECT_EQ(edit->Text(), "abC");
  EXPECT_EQ(edit->SelStart(), 2);
  EXPECT_GE(edit_events.changes, 1);

  edit->SetText("set");
  const int changes = edit_events.changes;
  edit->SetText("again");
  EXPECT_EQ(edit_events.changes, changes) << "SetText is not the operator's change";
}

// Cyrillic letters are typed as on a Russian keyboard: the key of the letter's place, with
// Shift for a capital, and the letter as its character.
TEST_F(Win32Backend, CyrillicLettersComeAsTheKeysOfARussianKeyboard) {
  edit_events.consume_key = 'J';  // о
  Driver().Type(Id(), std::string("Мсок"_cp));
  EXPECT_EQ(edit->Text(), std::string("Мск"_cp));
  // The letters' keys, each with its shift state (the Shift key comes up too, as it is pressed).
  std::vector<std::pair<std::uint16_t, bool>> letters;
  for (std::size_t i = 0; i < edit_events.keys.size(); ++i) {
    if (edit_events.keys[i] == PT_VK_SHIFT) continue;
    letters.emplace_back(edit_events.keys[i], (edit_events.shifts[i] & PT_SHIFT_SHIFT) != 0);
  }
  EXPECT_EQ(letters, (std::vector<std::pair<std::uint16_t, bool>>{
                         {'V', true}, {'C', false}, {'J', false}, {'R', false}}));
  EXPECT_EQ(edit_events.chars, std::string("Мск"_cp)) << "a consumed key brings no character";
}

// Alt with a character, Cyrillic or not, comes up as a system character with Alt held and types
// nothing.
TEST_F(Win32Backend, CharactersTypedWithAltComeAsSystemCharacters) {
  Driver().TypeChar(Id(), "з"_cp[0], PT_SHIFT_ALT);
  Driver().TypeChar(Id(), '1', PT_SHIFT_ALT);
  EXPECT_EQ(edit_events.chars, std::string("з1"_cp));
  ASSERT_EQ(edit_events.char_shifts.size(), 2u);
  EXPECT_TRUE(edit_events.char_shifts[0] & PT_SHIFT_ALT);
  EXPECT_TRUE(edit_events.char_shifts[1] & PT_SHIFT_ALT);
  EXPECT_EQ(edit->Text(), "");
  EXPECT_EQ(GetActiveWindow(), WindowOf(form.get())) << "no menu mode";
  Driver().TypeChar(Id(), "Ж"_cp[0], 0);
  EXPECT_EQ(edit->Text(), std::string("Ж"_cp));
}

// A click reaches the control under the pointer as the operator's: the mouse event first, then
// the focus, with the mouse as its reason; a button clicked says so.
TEST_F(Win32Backend, ClicksReachTheControlUnderThePointer) {
  struct Clicks : Recorder {
    std::vector<tMouseEvent::tKind> mouse;
    std::vector<tFocusReason> focus_in;
    int clicks = 0;
    bool Mouse(const tMouseEvent& event) override {
      mouse.push_back(event.Kind);
      return false;
    }
    void FocusIn(tFocusReason reason) override { focus_in.push_back(reason); }
    void Click() override { ++clicks; }
  } other_events, button_events;
  auto other = Toolkit().Create(tControlKind::kEdit, form.get(), &other_events);
  other->SetName("edOther");
  other->SetGeometry({10, 70, 60, 20});
  auto button = Toolkit().Create(tControlKind::kButton, form.get(), &button_events);
  button->SetName("btnOK");
  button->SetText("OK");
  button->SetGeometry({120, 60, 60, 25});
  button->SetDefault(true);
  EXPECT_EQ(GetWindowLongPtrW(WindowOf(button.get()), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  Driver().Click(Id(), "edOther");
  EXPECT_TRUE(other->HasFocus());
  EXPECT_EQ(other_events.mouse, (std::vector<tMouseEvent::tKind>{tMouseEvent::tKind::kPress,
                                                                 tMouseEvent::tKind::kRelease}));
  EXPECT_EQ(other_events.focus_in, std::vector<tFocusReason>{tFocusReason::kMouse});
  Driver().Click(Id(), "btnOK");
  EXPECT_EQ(button_events.clicks, 1);
  button->SetDefault(false);
  EXPECT_EQ(GetWindowLongPtrW(WindowOf(button.get()), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
}

TEST_F(Win32Backend, AConsumedKeyTypesNothingAndShiftStatesArrive) {
  edit_events.consume_key = 'X';
  Driver().Type(Id(), "x");
  Driver().Press(Id(), 'Y', PT_SHIFT_SHIFT);
  EXPECT_EQ(edit->Text(), "Y");
  ASSERT_GE(edit_events.shifts.size(), 2u);
  EXPECT_TRUE(edit_events.shifts.back() & PT_SHIFT_SHIFT);
  EXPECT_EQ(edit_events.chars, "Y");
}

// Cyrillic cannot come through the keyboard of the X server; Alt with a Cyrillic letter arrives
// as the system character that a Russian layout gives.
TEST_F(Win32Backend, AltWithACyrillicLetterComesUpAsACharacterAndStopsThere) {
  HWND window = WindowOf(edit.get());
  const LPARAM alt_held = 1 | (1 << 29);
  SendMessageW(window, WM_SYSCHAR, 0x0424, alt_held);  // Ф
  SendMessageW(window, WM_SYSKEYDOWN, VK_MENU, alt_held);
  SendMessageW(window, WM_SYSKEYUP, VK_MENU, 1 | (1u << 30) | (1u << 31));
  ASSERT_EQ(edit_events.chars, std::string("Ф"_cp));
  EXPECT_TRUE(edit_events.char_shifts.back() & PT_SHIFT_ALT);
  EXPECT_EQ(edit->Text(), "");
  EXPECT_TRUE(edit_events.keys.back() == PT_VK_MENU);
  EXPECT_EQ(GetMenu(WindowOf(form.get())), nullptr);
}

TEST_F(Win32Backend, EditsAndMemosKeepTheirTextsSelectionsAndReadOnlyState) {
  Recorder memo_events;
  auto memo = Toolkit().Create(tControlKind::kMemo, form.get(), &memo_events);
  memo->SetName("mmProbe");
  memo->SetGeometry({60, 40, 130, 55});
  memo->SetText("one\ntwo");
  EXPECT_EQ(memo->Text(), "one\ntwo");
  Driver().Focus(Id(), "mmProbe");
  memo->SetSelection(memo->SelStart(), 0);
  Driver().Press(Id(), PT_VK_RETURN);
  Driver().Type(Id(), "x");
  EXPECT_NE(memo->Text().find('\n'), std::string::npos);
  EXPECT_GE(memo_events.changes, 1);

  edit->SetText(std::string("Москва"_cp));
  Driver().SelectAll(Id(), "edProbe");
  EXPECT_EQ(edit->SelStart(), 0);
  EXPECT_EQ(edit->SelLength(), 6);
  edit->SetSelection(2, 3);
  EXPECT_EQ(edit->SelStart(), 2);
  EXPECT_EQ(edit->SelLength(), 3);
  edit->SetReadOnly(true);
  Driver().Focus(Id(), "edProbe");
  Driver().Type(Id(), "z");
  EXPECT_EQ(edit->Text(), std::string("Москва"_cp)) << "read-only";
  edit->SetBorderless(true);
  EXPECT_EQ(GetWindowLongPtrW(WindowOf(edit.get()), GWL_STYLE) & WS_BORDER, 0);
}

// A read-only edit asks its parent for the colours of static text; it keeps the field's white
// unless the form gives it others, and shows the grey text the form sets on it.
TEST_F(Win32Backend, ReadOnlyEditsKeepTheirFieldColourAndShowTheFormsGreyText) {
  edit->SetText(std::string("ИВАН"_cp));
  edit->SetReadOnly(true);
  const auto inside = [&] {
    RedrawWindow(WindowOf(form.get()), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    const win32::test::ScreenImage screen = win32::test::CaptureScreen();
    RECT box;
    GetWindowRect(WindowOf(edit.get()), &box);
    int grey = 0;
    for (int y = box.top; y < box.bottom; ++y) {
      for (int x = box.left; x < box.left + 60; ++x)
        grey += screen.At(x, y) == RGB(0x80, 0x80, 0x80);
    }
    return std::make_pair(screen.At(box.right - 4, box.bottom - 4), grey);
  };
  EXPECT_EQ(inside().first, GetSysColor(COLOR_WINDOW)) << "not the grey of static text";
  edit->SetColor(tColorRole::kText, colors::kGray);
  const auto [field, grey] = inside();
  EXPECT_EQ(field, GetSysColor(COLOR_WINDOW));
  EXPECT_GT(grey, 10);
  edit->SetColor(tColorRole::kBackground, {0xFF, 0xFF, 0xE0});
  EXPECT_EQ(inside().first, RGB(0xFF, 0xFF, 0xE0));
  Driver().SaveImage(Id(), "win32_read_only_field");
}

TEST_F(Win32Backend, OwnerDrawnControlsPaintThroughTheCanvas) {
  Driver().Process();
  RedrawWindow(WindowOf(form.get()), nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  const win32::test::ScreenImage screen = win32::test::CaptureScreen();
  EXPECT_GE(panel_events.paints, 1);
  const tPoint at = form->ClientToScreen({15, 45});
  EXPECT_EQ(screen.At(at.X, at.Y), RGB(0, 0, 0x80));
  Driver().SaveImage(Id(), "win32_backend_probe");
}

TEST_F(Win32Backend, TheFormHearsOfFocusChanges) {
  Recorder other_events;
  auto other = Toolkit().Create(tControlKind::kEdit, form.get(), &other_events);
  other->SetGeometry({10, 70, 60, 20});
  other->SetVisible(true);
  form_events.focus.clear();
  other->SetFocus(tFocusReason::kTab);
  ASSERT_TRUE(other->HasFocus());
  ASSERT_FALSE(form_events.focus.empty());
  EXPECT_EQ(form_events.focus.back().first, edit.get());
  EXPECT_EQ(form_events.focus.back().second, other.get());
  EXPECT_EQ(Toolkit().FocusedControl(), other.get());
  // The forms move the focus on Tab; the backend moves none and types nothing.
  edit->SetFocus(tFocusReason::kBacktab);
  Driver().Press(Id(), PT_VK_TAB);
  EXPECT_TRUE(edit->HasFocus());
  EXPECT_EQ(edit->Text(), "") << "Tab types nothing";
}

TEST_F(Win32Backend, ListsKeepRowsAndChecks) {
  Recorder list_events;
  auto list = Toolkit().Create(tControlKind::kCheckListBox, form.get(), &list_events);
  list->SetName("lbxProbe");
  list->SetGeometry({60, 40, 130, 55});
  list->SetItems({"one", std::string("два"_cp)});
  list->AddItem("three");
  list->SetChecked(1, true);
  EXPECT_EQ(list->ItemCount(), 3);
  EXPECT_EQ(list->Item(1), std::string("два"_cp));
  EXPECT_TRUE(list->Checked(1));
  EXPECT_FALSE(list->Checked(0));
  EXPECT_EQ(list->Item(7), "");
  EXPECT_EQ(Driver().Items(Id(), "lbxProbe"),
            (std::vector<std::string>{"one", std::string("два"_cp), "three"}));
  list->DeleteItem(0);
  list->SetItemIndex(0);
  EXPECT_EQ(list->ItemIndex(), 0);
  EXPECT_TRUE(list->Checked(0));
  // Space toggles the current row's check.
  Driver().Focus(Id(), "lbxProbe");
  Driver().Press(Id(), PT_VK_SPACE);
  EXPECT_FALSE(list->Checked(0));
  EXPECT_GE(list_events.selections, 1);
  Driver().SaveImage(Id(), "win32_check_list");
  list->SetItemIndex(-1);
  EXPECT_EQ(list->ItemIndex(), -1);
}

TEST_F(Win32Backend, HistoryLinesAreDrawnWithTheirBoldNavyDateLines) {
  Recorder history_events;
  auto history = Toolkit().Create(tControlKind::kHistoryView, form.get(), &history_events);
  ASSERT_NE(WindowOf(history.get()), nullptr) << "Msftedit.dll is there";
  edit->SetVisible(false);
  panel->SetVisible(false);
  history->SetGeometry({5, 5, 190, 90});
  history->SetColor(tColorRole::kBackground, {0xFF, 0xFF, 0xF0});
  history->SetFont(tFont{tFont::tFamily::kSans, 13});
  const tTextLine date{{std::string("17 декабря 2026"_cp), true, colors::kNavy}};
  const tTextLine entry{{"    10:00:00 ", false, colors::kBlack},
                        {std::string("Создан"_cp), false, colors::kBlack}};
  history->SetLines({date, entry});
  history->AppendLines({entry});
  EXPECT_EQ(history->Text(),
            std::string("17 декабря 2026\n    10:00:00 Создан\n    10:00:00 Создан"_cp));
  history->ScrollToEnd();
  Driver().Process();
  RedrawWindow(WindowOf(history.get()), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  const win32::test::ScreenImage screen = win32::test::CaptureScreen();
  RECT box;
  GetWindowRect(WindowOf(history.get()), &box);
  int navy = 0;
  for (int y = box.top; y < box.bottom; ++y) {
    for (int x = box.left; x < box.right; ++x) navy += screen.At(x, y) == RGB(0, 0, 0x80) ? 1 : 0;
  }
  EXPECT_GT(navy, 20);
  Driver().SaveImage(Id(), "win32_history");
}

// Listing another history replaces the rich edit by a fresh one (Wine's empties itself only
// slowly): the listing, its place, look and name stay; a focused one keeps its window.
// The listing takes the history's designed size (a scaled form's smaller one too), in the largest
// half point not above its pixels.
TEST_F(Win32Backend, TheHistoryListsInItsDesignedSize) {
  Recorder history_events;
  auto history = Toolkit().Create(tControlKind::kHistoryView, form.get(), &history_events);
  history->SetGeometry({5, 5, 190, 90});
  HWND window = WindowOf(history.get());
  const int dpi = win32::WindowDpi(window);
  for (const int pixels : {13, 10, 20}) {
    history->SetFont(tFont{tFont::tFamily::kSans, pixels});
    history->SetLines({{{"10:00:00", false, colors::kBlack}}});
    window = WindowOf(history.get());
    SendMessageW(window, EM_SETSEL, 0, 1);
    CHARFORMAT2W format{};
    format.cbSize = sizeof format;
    SendMessageW(window, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    EXPECT_EQ(format.yHeight, pixels * 144 / dpi * 10) << pixels << " px, in twips";
  }
}

TEST_F(Win32Backend, AHistoryListedAgainKeepsItsPlaceAndLook) {
  Recorder history_events;
  auto history = Toolkit().Create(tControlKind::kHistoryView, form.get(), &history_events);
  history->SetName("edHistory");
  edit->SetVisible(false);
  panel->SetVisible(false);
  history->SetGeometry({5, 5, 190, 90});
  history->SetColor(tColorRole::kBackground, {0xFF, 0xFF, 0xF0});
  history->SetFont(tFont{tFont::tFamily::kSans, 13});
  const tTextLine first{{"first", false, colors::kBlack}};
  const tTextLine second{{"second", true, colors::kNavy}};
  history->SetLines({first, first});
  HWND before = WindowOf(history.get());
  const LONG_PTR style = GetWindowLongPtrW(before, GWL_STYLE);
  history->SetLines({second});
  HWND after = WindowOf(history.get());
  EXPECT_FALSE(IsWindow(before));
  EXPECT_EQ(history->Text(), "second");
  EXPECT_EQ(history->Geometry(), (tRect{5, 5, 190, 90}));
  EXPECT_EQ(GetWindowLongPtrW(after, GWL_STYLE), style);
  EXPECT_EQ(Driver().Text(Id(), "edHistory"), "second");
  RedrawWindow(WindowOf(form.get()), nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  const win32::test::ScreenImage screen = win32::test::CaptureScreen();
  const tPoint corner = form->ClientToScreen({5 + 185, 5 + 80});
  EXPECT_EQ(win32::test::CheckColour(screen, corner.X, corner.Y, RGB(0xFF, 0xFF, 0xF0)), "");

  Driver().Focus(Id(), "edHistory");
  history_events.focus.clear();
  history->SetLines({first});
  EXPECT_EQ(WindowOf(history.get()), after) << "the focused one is emptied";
  EXPECT_TRUE(history->HasFocus());
  EXPECT_EQ(history->Text(), "first");
}

// The thread's caret, or nullptr when there is none.
HWND CaretWindow() {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetCurrentThreadId(), &info)) return nullptr;
  return info.hwndCaret;
}

TEST_F(Win32Backend, TheReadOnlyHistoryShowsNoCaretWhileAnEditDoes) {
  Recorder history_events;
  auto history = Toolkit().Create(tControlKind::kHistoryView, form.get(), &history_events);
  history->SetName("edHistory");
  history->SetGeometry({5, 40, 190, 55});
  history->SetFont(tFont{tFont::tFamily::kSans, 13});
  history->SetLines(
      {{{"10:00:00 first", false, colors::kBlack}}, {{"10:01:00 second", false, colors::kBlack}}});
  Driver().Process();
  EXPECT_EQ(CaretWindow(), WindowOf(edit.get())) << "the focused edit has its caret";
  // Taking the focus, clicked, moved through with the keys, listed again while focused.
  Driver().Focus(Id(), "edHistory");
  Driver().Process();
  ASSERT_TRUE(history->HasFocus());
  EXPECT_EQ(CaretWindow(), nullptr) << "after the focus";
  Driver().Click(Id(), "edHistory");
  Driver().Process();
  EXPECT_EQ(CaretWindow(), nullptr) << "after a click";
  Driver().Press(Id(), PT_VK_DOWN);
  Driver().Process();
  EXPECT_EQ(CaretWindow(), nullptr) << "after a key";
  history->SetLines({{{"10:02:00 third", false, colors::kBlack}}});
  Driver().Process();
  EXPECT_EQ(CaretWindow(), nullptr) << "after a new listing";
  Driver().Focus(Id(), "edProbe");
  Driver().Process();
  EXPECT_EQ(CaretWindow(), WindowOf(edit.get())) << "the edit's caret is back";
}

TEST_F(Win32Backend, PageMessageReachesTheForm) {
  PostMessageW(WindowOf(form.get()), PT_WM_PAGE, PT_PAGE_NEXT, 0);
  PostMessageW(WindowOf(form.get()), PT_WM_PAGE, 1, 0);
  PostMessageW(WindowOf(edit.get()), PT_WM_PAGE, PT_PAGE_NEXT, 0);  // not the form's window
  Driver().Process();
  EXPECT_EQ(form_events.pages, (std::vector<bool>{true, false}));
  EXPECT_TRUE(edit_events.pages.empty());
}

TEST_F(Win32Backend, TimersFireAndModalLoopsDisableTheOtherWindowsMeanwhile) {
  Recorder dialog_events;
  auto dialog = Toolkit().Create(tControlKind::kForm, nullptr, &dialog_events);
  dialog->SetOwnerHandle(form->NativeHandle());
  dialog->SetGeometry({150, 150, 120, 60});
  auto loop = Toolkit().CreateModalLoop();
  int ticks = 0;
  bool form_enabled_inside = true;
  auto timer = Toolkit().CreateTimer([&] {
    ++ticks;
    form_enabled_inside = IsWindowEnabled(WindowOf(form.get())) != FALSE;
    if (ticks == 2) loop->Quit();
  });
  EXPECT_EQ(GetWindow(WindowOf(dialog.get()), GW_OWNER), WindowOf(form.get()));
  dialog->Show(true);
  Driver().Process();
  timer->Start(20);
  EXPECT_TRUE(timer->Active());
  loop->Run();
  timer->Stop();
  EXPECT_EQ(ticks, 2);
  EXPECT_FALSE(form_enabled_inside);
  EXPECT_TRUE(IsWindowEnabled(WindowOf(form.get())));
  EXPECT_TRUE(form->IsEnabled());
}

// A timer whose callback runs a loop of its own (a modal dialog) is not called inside itself.
// A key handler that ends the application: the quit message it posts stays for the host's loop,
// though the key's queued character is dropped.
TEST_F(Win32Backend, AQuitPostedByAKeyHandlerReachesTheHostsLoop) {
  struct Quitter : Recorder {
    bool KeyDown(tKeyEvent& event) override {
      if (event.Key != PT_VK_RETURN) return false;
      PostQuitMessage(5);
      return true;
    }
  } quitter;
  auto other = Toolkit().Create(tControlKind::kEdit, form.get(), &quitter);
  other->SetName("edQuit");
  other->SetGeometry({10, 70, 60, 20});
  Driver().Focus(Id(), "edQuit");
  Driver().Press(Id(), PT_VK_RETURN);
  MSG message{};
  ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(message.wParam, 5u);
}

TEST_F(Win32Backend, ATimerDoesNotFireInsideItsOwnCallback) {
  int depth = 0;
  int deepest = 0;
  int ticks = 0;
  std::unique_ptr<tNativeTimer> timer;
  timer = Toolkit().CreateTimer([&] {
    ++ticks;
    ++depth;
    deepest = std::max(deepest, depth);
    if (ticks == 1) win32::test::PumpMessages(100);  // several intervals
    --depth;
    if (ticks == 3) timer.reset();  // a callback may destroy its timer
  });
  timer->Start(10);
  for (int i = 0; i < 50 && timer != nullptr; ++i) Driver().Process();
  EXPECT_EQ(deepest, 1);
  EXPECT_EQ(ticks, 3);
}

TEST_F(Win32Backend, QuitInsideAModalLoopEndsItAndIsPostedAgain) {
  auto loop = Toolkit().CreateModalLoop();
  PostQuitMessage(3);
  loop->Run();
  MSG message{};
  ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(message.wParam, 3u);
  EXPECT_TRUE(IsWindowEnabled(WindowOf(form.get())));
}

TEST_F(Win32Backend, PopupMenuAnswersTheChosenRow) {
  const std::vector<tMenuRow> rows = {
      {2, std::string("Дубль бланка"_cp), "Ins", true, false},
      {0, "", "", true, true},
      {3, std::string("В архив"_cp), "End", true, false},
  };
  // The keys wait in the queue until the menu's own loop reads them.
  SetForegroundWindow(WindowOf(form.get()));
  std::vector<INPUT> keys;
  for (const WORD key : {VK_DOWN, VK_DOWN, VK_RETURN}) {
    for (const DWORD flags : {DWORD{0}, DWORD{KEYEVENTF_KEYUP}}) {
      INPUT input{};
      input.type = INPUT_KEYBOARD;
      input.ki.wVk = key;
      input.ki.dwFlags = flags;
      keys.push_back(input);
    }
  }
  SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT));
  const tPoint at = form->ClientToScreen({0, 0});
  EXPECT_EQ(Toolkit().PopupMenu(rows, at), 3);
}

// A menu opened from a popup (a pick list, a borderless form) closes with Esc, leaves the popup
// active, and the next one opens and answers as the first would.
TEST_F(Win32Backend, MenusOwnedByAPopupCloseAndOpenAgain) {
  Recorder popup_events;
  auto popup = Toolkit().Create(tControlKind::kForm, nullptr, &popup_events);
  popup->SetWindowStyle(true, false, false);
  popup->SetGeometry({300, 200, 120, 80});
  popup->Show(true);
  Driver().Process();
  ASSERT_TRUE(popup->IsActive());
  const std::vector<tMenuRow> rows = {{2, "one", "Ins", true, false},
                                      {3, "two", "End", true, false}};
  const auto keys = [](std::initializer_list<WORD> pressed) {
    std::vector<INPUT> inputs;
    for (const WORD key : pressed) {
      for (const DWORD flags : {DWORD{0}, DWORD{KEYEVENTF_KEYUP}}) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        input.ki.dwFlags = flags;
        inputs.push_back(input);
      }
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  };
  const tPoint at = popup->ClientToScreen({10, 10});
  keys({VK_ESCAPE});
  EXPECT_EQ(Toolkit().PopupMenu(rows, at), 0);
  Driver().Process();
  EXPECT_TRUE(popup->IsActive());
  keys({VK_DOWN, VK_DOWN, VK_RETURN});
  EXPECT_EQ(Toolkit().PopupMenu(rows, at), 3);
}

// The archived order's sign comes from a face that has it, or as its letter where no face of the
// prefix has it: never as the placeholder a face without the character draws.
TEST_F(Win32Backend, TheArchivedSignIsItsGlyphOrItsLetter) {
  edit->SetVisible(false);
  panel->SetVisible(false);
  Recorder sign_events, letter_events;
  auto sign = Toolkit().Create(tControlKind::kLabel, form.get(), &sign_events);
  sign->SetGeometry({10, 10, 40, 24});
  sign->SetFont(tFont{tFont::tFamily::kSymbol, 16});
  sign->SetText("\x34");
  auto letter = Toolkit().Create(tControlKind::kLabel, form.get(), &letter_events);
  letter->SetGeometry({60, 10, 40, 24});
  letter->SetFont(tFont{tFont::tFamily::kSans, 16});
  letter->SetText(std::string("А"_cp));
  RedrawWindow(WindowOf(form.get()), nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  const win32::test::ScreenImage screen = win32::test::CaptureScreen();
  Driver().SaveImage(Id(), "win32_archived_sign");
  const auto part = [&](tNativeControl* label) {
    RECT area;
    GetWindowRect(WindowOf(label), &area);
    return win32::test::Crop(screen, area).pixels;
  };
  // Which faces of the prefix draw the sign: Wingdings's own code, or the Unicode character.
  HFONT wingdings = win32::CreatePixelFont(L"Wingdings", 16, false, SYMBOL_CHARSET);
  HFONT symbola = win32::CreatePixelFont(L"Symbola", 16);
  const bool has_glyph =
      win32::HasGlyphs(wingdings, L"\xF034") || win32::HasGlyphs(symbola, L"\xD83D\xDDD0");
  DeleteObject(wingdings);
  DeleteObject(symbola);
  if (has_glyph) {
    EXPECT_NE(part(sign.get()), part(letter.get())) << "the glyph, not the letter";
  } else {
    EXPECT_EQ(part(sign.get()), part(letter.get())) << "the letter where no face has the sign";
  }
}

TEST_F(Win32Backend, GroupBoxesPassTheirChildrensNotificationsAndLabelsUnderlineAlways) {
  edit->SetVisible(false);
  panel->SetVisible(false);
  Recorder box_events, label_events, inner_events;
  auto box = Toolkit().Create(tControlKind::kGroupBox, form.get(), &box_events);
  box->SetGeometry({5, 5, 190, 90});
  box->SetText(std::string("Услуги"_cp));
  auto label = Toolkit().Create(tControlKind::kLabel, box.get(), &label_events);
  label->SetGeometry({10, 20, 80, 20});
  label->SetFont(tFont{tFont::tFamily::kSans, 16});
  label->SetText(std::string("&Катег."_cp));
  auto inner = Toolkit().Create(tControlKind::kEdit, box.get(), &inner_events);
  inner->SetName("edInner");
  inner->SetGeometry({10, 50, 120, 20});
  Driver().Focus(Id(), "edInner");
  Driver().Type(Id(), "12");
  EXPECT_EQ(inner->Text(), "12");
  EXPECT_GE(inner_events.changes, 1) << "the group box passed EN_CHANGE on";
  EXPECT_EQ(label->Text(), std::string("&Катег."_cp));

  RedrawWindow(WindowOf(form.get()), nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  const win32::test::ScreenImage screen = win32::test::CaptureScreen();
  Driver().SaveImage(Id(), "win32_group_box");
  // The underline: a row of text pixels under the first letter, with no Alt pressed ever.
  RECT area;
  GetWindowRect(WindowOf(label.get()), &area);
  int longest = 0;
  for (int y = area.top; y < area.bottom; ++y) {
    int run = 0;
    for (int x = area.left; x < area.left + 14; ++x) {
      run = screen.At(x, y) == RGB(0, 0, 0) ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  }
  EXPECT_GE(longest, 7);
}

TEST_F(Win32Backend, TabSetsHearTheMouseAndImagesShowSystemIcons) {
  struct Clicks : Recorder {
    std::vector<tMouseEvent> presses;
    bool Mouse(const tMouseEvent& event) override {
      if (event.Kind == tMouseEvent::tKind::kPress) presses.push_back(event);
      return true;
    }
  } tab_events;
  auto tabs = Toolkit().Create(tControlKind::kTabSet, form.get(), &tab_events);
  tabs->SetGeometry({0, 78, 200, 22});
  Recorder image_events;
  auto image = Toolkit().Create(tControlKind::kImage, form.get(), &image_events);
  image->SetGeometry({150, 10, 32, 32});
  image->SetIcon(tIcon::kWarning);
  PostMessageW(WindowOf(tabs.get()), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 7));
  Driver().Process();
  ASSERT_EQ(tab_events.presses.size(), 1u);
  EXPECT_EQ(tab_events.presses[0].X, 50);
  EXPECT_EQ(tab_events.presses[0].Y, 7);
  EXPECT_TRUE(tab_events.presses[0].Shift & PT_SHIFT_LEFT_BUTTON);
  EXPECT_GE(tab_events.paints, 1);
  RedrawWindow(WindowOf(form.get()), nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  const win32::test::ScreenImage screen = win32::test::CaptureScreen();
  Driver().SaveImage(Id(), "win32_tabs_and_icon");
  RECT icon;
  GetWindowRect(WindowOf(image.get()), &icon);
  const COLORREF face = screen.At(icon.left - 2, icon.top);
  int drawn = 0;
  for (int y = icon.top; y < icon.bottom; ++y) {
    for (int x = icon.left; x < icon.right; ++x) drawn += screen.At(x, y) != face ? 1 : 0;
  }
  EXPECT_GT(drawn, 100) << "the warning icon";
}

TEST_F(Win32Backend, DeactivationTellsWhetherAFormOfThePluginTookTheActivation) {
  std::vector<bool> by_plugin;
  struct Watcher : Recorder {
    std::vector<bool>* seen = nullptr;
    void Deactivated() override { seen->push_back(Toolkit().ActivationTaker() != nullptr); }
  } watcher;
  watcher.seen = &by_plugin;
  auto watched = Toolkit().Create(tControlKind::kForm, nullptr, &watcher);
  watched->SetGeometry({320, 100, 80, 40});
  Recorder other_events;
  auto other = Toolkit().Create(tControlKind::kForm, nullptr, &other_events);
  other->SetGeometry({420, 100, 80, 40});
  HWND host = CreateWindowExW(0, L"STATIC", L"host", WS_POPUP | WS_VISIBLE, 520, 100, 80, 40,
                              nullptr, nullptr, nullptr, nullptr);
  watched->Show(true);
  Driver().Process();
  other->Show(true);  // another form of the plug-in
  Driver().Process();
  watched->Activate();
  Driver().Process();
  SetForegroundWindow(host);  // the host's own window
  Driver().Process();
  EXPECT_EQ(by_plugin, (std::vector<bool>{true, false}));
  DestroyWindow(host);
}

// A modal form disables the application's other windows before it shows, so no click reaches
// them, and enables them again before it hides, so the activation goes back to its owner.
TEST_F(Win32Backend, AModalFormHoldsTheOtherWindowsWhileItIsShown) {
  HWND host = CreateWindowExW(0, L"STATIC", L"host", WS_POPUP | WS_VISIBLE, 520, 100, 80, 40,
                              nullptr, nullptr, nullptr, nullptr);
  Recorder dialog_events;
  auto dialog = Toolkit().Create(tControlKind::kForm, nullptr, &dialog_events);
  dialog->SetOwnerHandle(form->NativeHandle());
  dialog->SetGeometry({150, 150, 120, 60});
  dialog->SetModal(true);
  dialog->Show(true);
  Driver().Process();
  EXPECT_FALSE(IsWindowEnabled(WindowOf(form.get())));
  EXPECT_FALSE(IsWindowEnabled(host));
  EXPECT_TRUE(IsWindowEnabled(WindowOf(dialog.get())));
  EXPECT_EQ(Driver().ModalWindow(), dialog->NativeHandle());
  EXPECT_TRUE(form->IsEnabled()) << "the operator will find the form enabled";
  dialog->Hide();
  Driver().Process();
  EXPECT_TRUE(IsWindowEnabled(WindowOf(form.get())));
  EXPECT_TRUE(IsWindowEnabled(host));
  EXPECT_EQ(GetActiveWindow(), WindowOf(form.get()));

  // Without an owner (a pick list owned by the application) it is the modal window all the same.
  auto orphan = Toolkit().Create(tControlKind::kForm, nullptr, &dialog_events);
  orphan->SetGeometry({300, 150, 120, 60});
  orphan->SetModal(true);
  orphan->Show(true);
  Driver().Process();
  EXPECT_EQ(Driver().ModalWindow(), orphan->NativeHandle());
  EXPECT_FALSE(IsWindowEnabled(WindowOf(form.get())));
  orphan->Hide();
  orphan.reset();
  Driver().Process();

  // Destroyed while shown, it lets go of them too; a form no longer modal holds nothing.
  dialog->Show(true);
  Driver().Process();
  dialog.reset();
  EXPECT_TRUE(IsWindowEnabled(WindowOf(form.get())));
  auto plain = Toolkit().Create(tControlKind::kForm, nullptr, &dialog_events);
  plain->SetModal(true);
  plain->SetModal(false);
  plain->Show(true);
  Driver().Process();
  EXPECT_TRUE(IsWindowEnabled(WindowOf(form.get())));
  DestroyWindow(host);
}

// A key the host replaced goes on as if the operator pressed it in the control: its key-down
// and its character reach the neutral control, then the edit.
TEST_F(Win32Backend, AReplayedKeyComesUpAndTypesAsAPressedOne) {
  edit->SendKey('K', 0);
  edit->SendKey('K', PT_SHIFT_SHIFT);
  edit->SendKey(PT_VK_BACK, 0);
  edit->SendKey('M', 0);
  EXPECT_EQ(edit->Text(), "km");
  EXPECT_EQ(edit_events.keys, (std::vector<std::uint16_t>{'K', 'K', PT_VK_BACK, 'M'}));
  EXPECT_EQ(edit_events.shifts[1], PT_SHIFT_SHIFT) << "the given shift, not the keyboard's";
  edit_events.consume_key = 'Z';
  edit->SendKey('Z', 0);
  EXPECT_EQ(edit->Text(), "km") << "a consumed key types nothing";
  edit->SendKey('Q', PT_SHIFT_ALT);
  EXPECT_EQ(edit->Text(), "km") << "with Alt it is a system character";
  EXPECT_TRUE(edit_events.char_shifts.back() & PT_SHIFT_ALT);
  EXPECT_EQ(edit_events.chars.back(), 'q');
  // With the key replayed, the keyboard's own shift state counts again.
  Driver().Type(Id(), "x");
  EXPECT_EQ(edit_events.shifts.back() & PT_SHIFT_SHIFT, 0);
}

TEST_F(Win32Backend, ListsAnswerTheRowUnderAPoint) {
  Recorder list_events;
  auto list = Toolkit().Create(tControlKind::kListBox, form.get(), &list_events);
  list->SetGeometry({60, 10, 130, 80});
  list->SetItemHeight(16);
  list->SetItems({"one", "two", "three"});
  struct Row {
    tPoint at;
    int row;
  };
  for (const Row& row : {Row{{5, 2}, 0}, Row{{5, 20}, 1}, Row{{100, 40}, 2}, Row{{5, 60}, -1}}) {
    EXPECT_EQ(list->ItemAt(row.at), row.row) << row.at.X << "," << row.at.Y;
  }
}

// A label's caption sits where the form aligns it; the accelerator stays underlined.
TEST_F(Win32Backend, LabelsFollowTheirAlignment) {
  edit->SetVisible(false);
  panel->SetVisible(false);
  Recorder label_events;
  auto label = Toolkit().Create(tControlKind::kLabel, form.get(), &label_events);
  label->SetGeometry({10, 10, 160, 30});
  label->SetFont(tFont{tFont::tFamily::kSans, 16, true});
  label->SetText("&12");
  const auto ink = [&] {
    RedrawWindow(WindowOf(form.get()), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    const win32::test::ScreenImage screen = win32::test::CaptureScreen();
    RECT box;
    GetWindowRect(WindowOf(label.get()), &box);
    std::vector<int> columns;  // the columns with text, from the label's left edge
    for (int x = box.left; x < box.right; ++x) {
      for (int y = box.top; y < box.bottom; ++y) {
        if (screen.At(x, y) == RGB(0, 0, 0)) {
          columns.push_back(x - box.left);
          break;
        }
      }
    }
    return columns;
  };
  const std::vector<int> left = ink();
  ASSERT_FALSE(left.empty());
  EXPECT_LT(left.back(), 40);
  label->SetAlignment(align::kRight | align::kVCenter);
  const std::vector<int> right = ink();
  ASSERT_FALSE(right.empty());
  EXPECT_GT(right.front(), 120);
  Driver().SaveImage(Id(), "win32_label_right");
}

// The form gives its shape in client coordinates; the caption and the frame fall outside it.
TEST_F(Win32Backend, TheShapeIsGivenInClientCoordinates) {
  edit->SetVisible(false);
  panel->SetVisible(false);
  const COLORREF body = RGB(0xFF, 0xFF, 0xE0);
  form->SetColor(tColorRole::kBackground, {0xFF, 0xFF, 0xE0});
  form->SetShape({{0, 0, 150, 80}, {8, 10, 150, 80}});
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(GetWindowRgn(WindowOf(form.get()), region), ERROR);
  DeleteObject(region);
  RedrawWindow(WindowOf(form.get()), nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
  const win32::test::ScreenImage screen = win32::test::CaptureScreen();
  const tPoint origin = form->ClientToScreen({0, 0});
  struct Probe {
    const char* where;
    tPoint at;
    bool inside;
  };
  const Probe probes[] = {
      {"body", {2, 2}, true},
      {"shadow's corner", {155, 88}, true},
      {"cut right of the body", {170, 5}, false},
      {"cut left of the shadow", {3, 85}, false},
      {"caption", {20, -5}, false},
  };
  for (const Probe& probe : probes) {
    const COLORREF seen = screen.At(origin.X + probe.at.X, origin.Y + probe.at.Y);
    EXPECT_EQ(seen == body, probe.inside) << probe.where;
  }
  Driver().SaveImage(Id(), "win32_client_shape");

  // Without a caption and a frame the shape stays where the client area is.
  form->SetWindowStyle(true, false, false);
  RedrawWindow(WindowOf(form.get()), nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
  const win32::test::ScreenImage popup = win32::test::CaptureScreen();
  const tPoint moved = form->ClientToScreen({0, 0});
  EXPECT_EQ(win32::test::CheckColour(popup, moved.X + 2, moved.Y + 2, body), "");
  EXPECT_EQ(win32::test::CheckColour(popup, moved.X + 155, moved.Y + 88, body), "");
  EXPECT_NE(win32::test::CheckColour(popup, moved.X + 170, moved.Y + 5, body), "");
  form->SetShape({});
}

TEST(Win32Clipboard, TextsRoundTripWithTheSystemsLineBreaks) {
  win32::InstallWin32Toolkit();
  const std::string text("Москва\nТверь"_cp);
  Toolkit().SetClipboardText(text);
  EXPECT_EQ(Toolkit().ClipboardText(), text);
  ASSERT_TRUE(OpenClipboard(nullptr));
  const auto* raw = static_cast<const wchar_t*>(GlobalLock(GetClipboardData(CF_UNICODETEXT)));
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(std::wstring(raw),
            L"\x041C\x043E\x0441\x043A\x0432\x0430\r\n\x0422\x0432\x0435\x0440\x044C");
  GlobalUnlock(GetClipboardData(CF_UNICODETEXT));
  CloseClipboard();
}

// The toolkit goes at the plug-in's finalisation: its window classes are unregistered, windows
// left behind are destroyed first, and Msftedit.dll, loaded for the history, is freed only then.
TEST(Win32ToolkitLifetime, ClassesAndRichEditGoWithTheToolkit) {
  win32::InstallWin32Toolkit();
  Recorder events;
  auto form = Toolkit().Create(tControlKind::kForm, nullptr, &events);
  auto history = Toolkit().Create(tControlKind::kHistoryView, form.get(), &events);
  auto left_behind = Toolkit().Create(tControlKind::kForm, nullptr, &events);
  HWND left_window = WindowOf(left_behind.get());
  WNDCLASSEXW info{};
  info.cbSize = sizeof info;
  EXPECT_TRUE(GetClassInfoExW(win32::OwnModule(), L"TransitForm", &info));
  history.reset();
  form.reset();
  EXPECT_NE(GetModuleHandleW(L"msftedit.dll"), nullptr) << "kept while the toolkit lives";
  win32::DestroyWin32Toolkit();
  EXPECT_FALSE(HasToolkit());
  EXPECT_FALSE(IsWindow(left_window));
  EXPECT_EQ(GetModuleHandleW(L"msftedit.dll"), nullptr);
  EXPECT_FALSE(GetClassInfoExW(win32::OwnModule(), L"TransitForm", &info));
  EXPECT_FALSE(GetClassInfoExW(win32::OwnModule(), L"TransitControl", &info));
  left_behind.reset();  // its window is gone already: nothing happens
}

}  // namespace
}  // namespace transit
