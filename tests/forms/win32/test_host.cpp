// A Windows workstation host for the tests under Wine: a main window, a plain message loop (no
// IsDialogMessage, no accelerators of the plug-in), transit.dll loaded from beside the program
// and driven through its three exports.
//
//   transit_test_host           start the plug-in with the main window, let the loop run, take a
//                               screenshot, stop it and unload it; exit 0 when all went right
//   transit_test_host --form    show a shaped form of the Win32 toolkit owned by the main window,
//                               turn its page with message 2024 and press Alt with a Cyrillic
//                               letter from the host's side, as a host and a Russian keyboard
//                               do; check what the form heard and what the screen shows
//   transit_test_host --order   show a new blank on the transit form of transit.dll and wait for
//                               the order typed with real keys from outside (xdotool), archived
//                               and returned to the open queue; check what reached the blank
//   transit_test_host --page    turn the transit form's page with message 2024
//   transit_test_host --screens the transit form's pages, check list, pick list and dialog, from
//                               the screen, their colours checked
//   transit_test_host --soak N  N orders through the transit form of transit.dll: nothing of
//                               the window system left behind, the memory steady
//   transit_test_host --bind    bind a full order on the hidden form and over another: no window
//                               painted twice, the history listed only once its page shows
//   transit_test_host --time-form
//                               time binding a full order shown and painted, and a tick against
//                               a refresh of the whole form
//   transit_test_host --time-history N
//                               time the history view of the Win32 toolkit listing N entries
//                               (a date line per ten) in one batch, shown and painted; prints
//                               the median of nine runs
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/cp1251.h"
#include "forms/win32/display.h"
#include "forms/win32/win32_toolkit.h"
#include "plugin_host.h"
#include "screen_image.h"
#include "transit_host.h"

namespace {

using transit::win32::test::CaptureScreen;
using transit::win32::test::CheckColour;
using transit::win32::test::PumpMessages;
using transit::win32::test::SaveArtifact;

constexpr wchar_t kMainTitle[] = L"transit test host";

int failures = 0;

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "failed: %s\n", what);
  ++failures;
}

PT_Bool PT_CALL Refuse(int32_t, PT_Handle, int32_t, PT_MessageRecord*, int32_t* result) {
  if (result != nullptr) *result = PT_RESULT_FAILED;
  return 0;
}

LRESULT CALLBACK MainProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

HWND CreateMainWindow() {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = &MainProcedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
  window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  window_class.lpszClassName = L"TransitTestHost";
  RegisterClassExW(&window_class);
  return CreateWindowExW(0, L"TransitTestHost", kMainTitle, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                         1024, 768, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// Dispatches messages until `done` or the time is up.
void RunUntil(const std::function<bool()>& done, int milliseconds) {
  for (int waited = 0; !done() && waited < milliseconds; waited += 20) PumpMessages(20);
}

// ---- what a host does to the form's window

// The page message a host posts to the form's window: the next page, or the previous one.
void TurnPage(HWND form, bool next) {
  PostMessageW(form, PT_WM_PAGE, next ? PT_PAGE_NEXT : 1, 0);
}

// Alt held with a letter of a Russian layout, as the system delivers it to the focused window:
// Alt's key-down, the letter as a system character, Alt's key-up. (The X server's keyboard has
// no Cyrillic letters, so the character is posted as a Russian layout would give it.)
void PressAltWith(wchar_t letter) {
  HWND focus = GetFocus();
  const auto alt_scan = static_cast<LPARAM>(MapVirtualKeyW(VK_MENU, MAPVK_VK_TO_VSC)) << 16;
  const LPARAM alt_held = 1 | alt_scan | (LPARAM{1} << 29);
  PostMessageW(focus, WM_SYSKEYDOWN, VK_MENU, alt_held);
  PostMessageW(focus, WM_SYSCHAR, letter, alt_held);
  PostMessageW(focus, WM_KEYUP, VK_MENU, 1 | alt_scan | (LPARAM{3} << 30));
}

// What the form and its edit hear.
struct Heard : transit::tControlEvents {
  std::vector<bool> pages;
  std::string chars;
  std::int32_t char_shift = 0;
  void PageMessage(bool forward) override { pages.push_back(forward); }
  bool Char(transit::tCharEvent& event) override {
    chars.push_back(event.Char);
    char_shift = event.Shift;
    return false;
  }
};

// A form of the toolkit as the blank form will be: shaped to its body and its drop shadow,
// owned by the host's main window.
int ShapedForm(HWND main) {
  using namespace transit;
  constexpr int kWidth = 240;
  constexpr int kHeight = 160;
  constexpr int kRightShadow = 8;
  constexpr int kBottomShadow = 10;
  constexpr COLORREF kBody = RGB(0xFF, 0xFF, 0xE0);
  win32::InstallWin32Toolkit();
  Heard form_heard;
  Heard edit_heard;
  auto form = Toolkit().Create(tControlKind::kForm, nullptr, &form_heard);
  form->SetOwnerHandle(reinterpret_cast<std::uintptr_t>(main));
  form->SetGeometry({200, 150, kWidth, kHeight});
  form->SetColor(tColorRole::kBackground, {0xFF, 0xFF, 0xE0});
  tControlEvents none;
  auto right_shadow = Toolkit().Create(tControlKind::kPanel, form.get(), &none);
  right_shadow->SetGeometry({kWidth - kRightShadow, 0, kRightShadow, kHeight});
  right_shadow->SetColor(tColorRole::kBackground, colors::kBlack);
  auto bottom_shadow = Toolkit().Create(tControlKind::kPanel, form.get(), &none);
  bottom_shadow->SetGeometry({0, kHeight - kBottomShadow, kWidth, kBottomShadow});
  bottom_shadow->SetColor(tColorRole::kBackground, colors::kBlack);
  auto edit = Toolkit().Create(tControlKind::kEdit, form.get(), &edit_heard);
  edit->SetGeometry({20, 20, 120, 20});
  const int body_width = kWidth - kRightShadow + 1;
  const int body_height = kHeight - kBottomShadow + 1;
  // The body, one column and row into the shadow panels, and the body moved by the shadow's
  // width and height, up to the client area's edge.
  form->SetShape({{0, 0, body_width, body_height},
                  {kRightShadow, kBottomShadow, kWidth - kRightShadow, kHeight - kBottomShadow}});
  form->Show(true);
  edit->SetFocus(tFocusReason::kOther);
  PumpMessages(100);

  HWND window = win32::WindowOf(form.get());
  Check(GetWindow(window, GW_OWNER) == main, "the form is owned by the main window");
  TurnPage(window, true);
  TurnPage(window, false);
  PressAltWith(0x0444);  // ф
  RunUntil([&] { return form_heard.pages.size() == 2 && !edit_heard.chars.empty(); }, 5000);
  Check(form_heard.pages == std::vector<bool>{true, false}, "message 2024 turned the pages");
  Check(edit_heard.chars == "ф"_cp, "Alt+ф came up as a character");
  Check((edit_heard.char_shift & PT_SHIFT_ALT) != 0, "with Alt held");
  Check(edit->Text().empty(), "nothing typed");
  Check(GetMenu(window) == nullptr && GetActiveWindow() == window, "no menu mode");

  const win32::test::ScreenImage screen = CaptureScreen();
  SaveArtifact(screen, "win32_test_host_form");
  const tPoint origin = form->ClientToScreen({0, 0});
  const COLORREF behind = GetSysColor(COLOR_APPWORKSPACE);  // the main window's client area
  struct Probe {
    const char* where;
    int x, y;
    COLORREF colour;
  };
  const Probe probes[] = {
      {"the body", 5, 5, kBody},
      {"the right shadow", kWidth - 3, kBottomShadow + 5, RGB(0, 0, 0)},
      {"the bottom shadow", kRightShadow + 5, kHeight - 3, RGB(0, 0, 0)},
      {"cut above the right shadow", kWidth - 3, 3, behind},
      {"cut left of the bottom shadow", 3, kHeight - 3, behind},
      {"the caption cut away", 20, -5, behind},
      {"the frame cut away", kWidth, kHeight - 3, behind},
  };
  for (const Probe& probe : probes) {
    const std::string wrong =
        CheckColour(screen, origin.X + probe.x, origin.Y + probe.y, probe.colour);
    if (!wrong.empty()) std::fprintf(stderr, "%s: %s\n", probe.where, wrong.c_str());
    Check(wrong.empty(), probe.where);
  }
  edit.reset();
  bottom_shadow.reset();
  right_shadow.reset();
  form.reset();
  win32::DestroyWin32Toolkit();
  return failures == 0 ? 0 : 1;
}

int StartAndStop(HWND main) {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path);
  folder.resize(folder.find_last_of(L"\\/") + 1);
  HMODULE library = LoadLibraryW((folder + L"transit.dll").c_str());
  Check(library != nullptr, "transit.dll loads");
  if (library == nullptr) return 1;
  const auto initialize = reinterpret_cast<PT_InitializeFn>(
      reinterpret_cast<void*>(GetProcAddress(library, PT_INITIALIZE_NAME)));
  const auto finalize = reinterpret_cast<PT_FinalizeFn>(
      reinterpret_cast<void*>(GetProcAddress(library, PT_FINALIZE_NAME)));
  Check(initialize != nullptr && finalize != nullptr, "the exports are there");
  if (initialize == nullptr || finalize == nullptr) return 1;

  int32_t type_id = 0;
  const char* type_name = nullptr;
  int32_t result = -1;
  Check(initialize(main, &type_id, &type_name, &Refuse, &result) != 0, "PT_Initialize");
  Check(type_id == 7, "type id 7");
  PumpMessages(200);
  SaveArtifact(CaptureScreen(), "win32_test_host");
  Check(finalize(&result) != 0, "PT_Finalize");
  PumpMessages(50);
  FreeLibrary(library);
  Check(GetModuleHandleW(L"transit.dll") == nullptr, "transit.dll is unloaded");
  return failures == 0 ? 0 : 1;
}

// Binding a blank lists its whole history: the figure to hold under a frame (16 ms).
int TimeHistory(int entries) {
  using namespace transit;
  win32::InstallWin32Toolkit();
  tControlEvents events;
  auto form = Toolkit().Create(tControlKind::kForm, nullptr, &events);
  form->SetGeometry({100, 100, 439, 522});
  auto history = Toolkit().Create(tControlKind::kHistoryView, form.get(), &events);
  history->SetGeometry({0, 0, 421, 420});
  history->SetFont(tFont{tFont::tFamily::kSans, 13});
  form->Show(true);
  PumpMessages(100);
  std::vector<tTextLine> lines;
  for (int i = 0; i < entries; ++i) {
    if (i % 10 == 0) lines.push_back({{"17 декабря 2026"_cp.data(), true, colors::kNavy}});
    lines.push_back({{"    10:00:00 ", false, colors::kBlack},
                     {"Изменено поле Телефон: 123-45-67"_cp.data(), false, colors::kBlack}});
  }
  std::vector<double> listed;
  std::vector<double> painted;
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  const auto since = [&frequency](const LARGE_INTEGER& start) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return 1000.0 * static_cast<double>(now.QuadPart - start.QuadPart) /
           static_cast<double>(frequency.QuadPart);
  };
  for (int run = 0; run < 9; ++run) {
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    history->SetLines(lines);
    history->ScrollToEnd();
    listed.push_back(since(start));
    UpdateWindow(transit::win32::WindowOf(history.get()));
    painted.push_back(since(start));
    PumpMessages(10);
  }
  std::sort(listed.begin(), listed.end());
  std::sort(painted.begin(), painted.end());
  std::printf(
      "history of %d entries (%zu lines): listed %.2f ms, listed and painted %.2f ms"
      " (medians of nine)\n",
      entries, lines.size(), listed[listed.size() / 2], painted[painted.size() / 2]);
  history.reset();
  form.reset();
  win32::DestroyWin32Toolkit();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  HWND main = CreateMainWindow();
  if (main == nullptr) {
    std::fprintf(stderr, "no main window\n");
    return 1;
  }
  PumpMessages(50);
  if (argc == 2 && std::strcmp(argv[1], "--form") == 0) return ShapedForm(main);
  using namespace transit::win32::test;
  if (argc == 2 && std::strcmp(argv[1], "--order") == 0) return TypedOrder(main);
  if (argc == 2 && std::strcmp(argv[1], "--page") == 0) return PageMessage(main);
  if (argc == 2 && std::strcmp(argv[1], "--screens") == 0) return FormScreens(main);
  if (argc == 2 && std::strcmp(argv[1], "--bind") == 0) return BindPaints(main);
  if (argc == 2 && std::strcmp(argv[1], "--time-form") == 0) return TimeForm(main);
  if (argc == 3 && std::strcmp(argv[1], "--soak") == 0) {
    return Soak(main, std::max(std::atoi(argv[2]), 11));
  }
  if (argc == 3 && std::strcmp(argv[1], "--time-history") == 0) {
    return TimeHistory(std::max(std::atoi(argv[2]), 1));
  }
  return StartAndStop(main);
}
