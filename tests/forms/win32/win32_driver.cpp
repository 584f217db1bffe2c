// The form tests' driver over the Win32 toolkit: controls are found by their designed names
// among a form's child windows, keys go through the system's input queue (SendInput) to the
// focused window, as the operator's keys do, and images are read from the screen. The X server's
// keyboard has no Cyrillic letters: those are typed as a Russian layout types them, the key of
// the letter's place with its character.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "../driver.h"
#include "forms/win32/control_kinds.h"
#include "forms/win32/display.h"
#include "forms/win32/win32_toolkit.h"
#include "screen_image.h"

namespace transit::test {
namespace {

using win32::ControlOfWindow;

void SendKey(WORD key, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  SendInput(1, &input, sizeof input);
}

void SendUnicode(wchar_t unit) {
  INPUT inputs[2] = {};
  for (int i = 0; i < 2; ++i) {
    inputs[i].type = INPUT_KEYBOARD;
    inputs[i].ki.wScan = unit;
    inputs[i].ki.dwFlags = KEYEVENTF_UNICODE | (i == 1 ? KEYEVENTF_KEYUP : 0);
  }
  SendInput(2, inputs, sizeof inputs[0]);
}

// The keys of the Russian layout: each lower-case letter's key, where the US layout has it.
struct RussianKey {
  wchar_t letter;
  WORD key;
};
constexpr RussianKey kRussianKeys[] = {
    {L'\x0439', 'Q'},          {L'\x0446', 'W'},           {L'\x0443', 'E'},
    {L'\x043A', 'R'},          {L'\x0435', 'T'},           {L'\x043D', 'Y'},
    {L'\x0433', 'U'},          {L'\x0448', 'I'},           {L'\x0449', 'O'},
    {L'\x0437', 'P'},          {L'\x0445', VK_OEM_4},      {L'\x044A', VK_OEM_6},
    {L'\x0444', 'A'},          {L'\x044B', 'S'},           {L'\x0432', 'D'},
    {L'\x0430', 'F'},          {L'\x043F', 'G'},           {L'\x0440', 'H'},
    {L'\x043E', 'J'},          {L'\x043B', 'K'},           {L'\x0434', 'L'},
    {L'\x0436', VK_OEM_1},     {L'\x044D', VK_OEM_7},      {L'\x044F', 'Z'},
    {L'\x0447', 'X'},          {L'\x0441', 'C'},           {L'\x043C', 'V'},
    {L'\x0438', 'B'},          {L'\x0442', 'N'},           {L'\x044C', 'M'},
    {L'\x0431', VK_OEM_COMMA}, {L'\x044E', VK_OEM_PERIOD}, {L'\x0451', VK_OEM_3},
};

// The key and the shift of a Cyrillic letter on the Russian layout; key 0 for another character.
std::pair<WORD, bool> RussianKeyOf(wchar_t unit) {
  const bool upper = (unit >= 0x0410 && unit <= 0x042F) || unit == 0x0401;
  const wchar_t lower = unit == 0x0401 ? wchar_t{0x0451} : upper ? wchar_t(unit + 0x20) : unit;
  for (const RussianKey& key : kRussianKeys) {
    if (key.letter == lower) return {key.key, upper};
  }
  return {0, false};
}

constexpr std::pair<std::int32_t, WORD> kModifiers[] = {
    {PT_SHIFT_SHIFT, VK_SHIFT}, {PT_SHIFT_CTRL, VK_CONTROL}, {PT_SHIFT_ALT, VK_MENU}};

struct Search {
  std::string_view name;
  tNativeControl* found;
};

BOOL CALLBACK MatchName(HWND child, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  tNativeControl* control = ControlOfWindow(child);
  if (control != nullptr && control->Name() == search->name) {
    search->found = control;
    return FALSE;
  }
  return TRUE;
}

// A screen rectangle's pixels as the driver's image.
tImage ImageOf(const RECT& part) {
  const win32::test::ScreenImage shot = win32::test::Crop(win32::test::CaptureScreen(), part);
  tImage image;
  image.Width = shot.width;
  image.Height = shot.height;
  image.Pixels = shot.pixels;
  return image;
}

// The driver's hidden window: it runs the actions posted to it, one message each, and is the
// class of the host's windows that tests open.
constexpr UINT kRunPosted = WM_APP + 7;
constexpr wchar_t kDriverClass[] = L"TransitTestDriver";

LRESULT CALLBACK DriverProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRunPosted) {
    std::unique_ptr<std::function<void()>> action(reinterpret_cast<std::function<void()>*>(lparam));
    if (action != nullptr && *action) (*action)();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void RegisterDriverClass() {
  static const bool registered = [] {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = &DriverProc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    window_class.lpszClassName = kDriverClass;
    return RegisterClassW(&window_class) != 0;
  }();
  (void)registered;
}

// A file name without its ".png", which the artifact writer adds.
std::string ArtifactName(std::string_view file_name) {
  std::string name(file_name);
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0)
    name.resize(name.size() - 4);
  return name;
}

class Win32Driver final : public tFormDriver {
 public:
  void InstallToolkit() override { win32::InstallWin32Toolkit(); }
  void Activate(tWindowId window) override {
    HWND w = Window(window);
    if (w == nullptr) return;
    SetForegroundWindow(w);
    for (int i = 0; i < 100 && GetActiveWindow() != w; ++i) win32::test::PumpMessages(20);
    if (GetActiveWindow() != w) ADD_FAILURE() << "window never became active";
  }
  bool Has(tWindowId window, std::string_view name) override {
    return Find(window, name) != nullptr;
  }
  void Focus(tWindowId window, std::string_view name) override {
    tNativeControl* control = Find(window, name);
    if (control == nullptr) return;
    control->SetFocus(tFocusReason::kMouse);
    for (int i = 0; i < 100 && !control->HasFocus(); ++i) win32::test::PumpMessages(10);
  }
  void SelectAll(tWindowId window, std::string_view name) override {
    tNativeControl* control = Find(window, name);
    if (control != nullptr) control->SetSelection(0, -1);  // to the end
  }
  void Press(tWindowId window, std::uint16_t key, std::int32_t shift) override {
    // An open menu reads the keys in its own loop, which a pump here would rob of them.
    const bool menu = MenuWindow() != nullptr;
    if (!menu) Foreground(window);
    for (const auto& [flag, vk] : kModifiers) {
      if (shift & flag) SendKey(vk, false);
    }
    SendKey(key, false);
    SendKey(key, true);
    for (const auto& [flag, vk] : kModifiers) {
      if (shift & flag) SendKey(vk, true);
    }
    if (!menu) Process();
  }
  // Modifiers held through the input queue, as the keyboard holds them; a Cyrillic letter's key
  // and character then come as a Russian layout sends them, a system character with Alt.
  void TypeChar(tWindowId window, char ch, std::int32_t shift) override {
    Foreground(window);
    const wchar_t unit = win32::Widen(std::string_view(&ch, 1)).front();
    if (const auto [key, capital] = RussianKeyOf(unit); key != 0) {
      TypeRussian(key, shift | (capital ? PT_SHIFT_SHIFT : 0), unit);
      return;
    }
    const SHORT scan = VkKeyScanW(unit);
    if (scan == -1) {
      Type(window, std::string_view(&ch, 1));
      return;
    }
    Press(window, LOBYTE(scan), shift | ((HIBYTE(scan) & 1) ? PT_SHIFT_SHIFT : 0));
  }
  // The mouse moved to the middle of the control and its left button clicked, through the input
  // queue, so that the window under the pointer gets it as the operator's click.
  void Click(tWindowId window, std::string_view name) override {
    tNativeControl* control = Find(window, name);
    HWND target = win32::WindowOf(control);
    if (target == nullptr) return;
    Foreground(window);
    RECT box;
    GetWindowRect(target, &box);
    const auto absolute = [](LONG at, int extent) {
      return static_cast<LONG>((static_cast<long long>(at) * 65535 + extent / 2) / (extent - 1));
    };
    INPUT inputs[3] = {};
    for (INPUT& input : inputs) input.type = INPUT_MOUSE;
    inputs[0].mi.dx = absolute((box.left + box.right) / 2, GetSystemMetrics(SM_CXSCREEN));
    inputs[0].mi.dy = absolute((box.top + box.bottom) / 2, GetSystemMetrics(SM_CYSCREEN));
    inputs[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    inputs[2].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(3, inputs, sizeof inputs[0]);
    Process();
  }
  // The pointer moved to the point and the right button clicked through the input queue: the
  // system turns the button's release into the context menu request.
  void RightClick(tWindowId window, std::string_view name, int x, int y) override {
    HWND target = win32::WindowOf(Find(window, name));
    if (target == nullptr) return;
    Foreground(window);
    POINT at{x, y};
    ClientToScreen(target, &at);
    const auto absolute = [](LONG v, int extent) {
      return static_cast<LONG>((static_cast<long long>(v) * 65535 + extent / 2) / (extent - 1));
    };
    INPUT inputs[3] = {};
    for (INPUT& input : inputs) input.type = INPUT_MOUSE;
    inputs[0].mi.dx = absolute(at.x, GetSystemMetrics(SM_CXSCREEN));
    inputs[0].mi.dy = absolute(at.y, GetSystemMetrics(SM_CYSCREEN));
    inputs[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    inputs[1].mi.dwFlags = MOUSEEVENTF_RIGHTDOWN;
    inputs[2].mi.dwFlags = MOUSEEVENTF_RIGHTUP;
    SendInput(3, inputs, sizeof inputs[0]);
    Process();
  }
  // The rows of the system's popup menu window, read from its menu.
  std::vector<std::string> MenuRows() override {
    std::vector<std::string> rows;
    HWND popup = MenuWindow();
    if (popup == nullptr) return rows;
    auto* menu = reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0));
    if (menu == nullptr) return rows;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
      wchar_t text[256] = {};
      GetMenuStringW(menu, static_cast<UINT>(i), text, 256, MF_BYPOSITION);
      rows.push_back(win32::Narrow(text));
    }
    return rows;
  }
  void Type(tWindowId window, std::string_view text) override {
    Foreground(window);
    for (const wchar_t unit : win32::Widen(text)) {
      // The Russian layout first: the US keyboard answers a Cyrillic letter with a key of its
      // own that types something else.
      if (const auto [key, capital] = RussianKeyOf(unit); key != 0) {
        TypeRussian(key, capital ? PT_SHIFT_SHIFT : 0, unit);
        continue;
      }
      const SHORT scan = VkKeyScanW(unit);
      if (scan != -1 && (HIBYTE(scan) & 6) == 0) {
        Press(window, LOBYTE(scan), (HIBYTE(scan) & 1) ? PT_SHIFT_SHIFT : 0);
      } else {
        SendUnicode(unit);
        Process();
      }
    }
  }
  std::string Text(tWindowId window, std::string_view name) override {
    tNativeControl* control = Find(window, name);
    return control != nullptr ? control->Text() : std::string();
  }
  std::vector<std::string> Items(tWindowId window, std::string_view name) override {
    std::vector<std::string> items;
    if (tNativeControl* control = Find(window, name)) {
      for (int i = 0; i < control->ItemCount(); ++i) items.push_back(control->Item(i));
    }
    return items;
  }
  bool IsEnabled(tWindowId window, std::string_view name) override {
    tNativeControl* control = Find(window, name);
    return control != nullptr && control->IsEnabled();
  }
  bool IsVisible(tWindowId window, std::string_view name) override {
    tNativeControl* control = Find(window, name);
    return control != nullptr && control->IsVisible();
  }
  bool HasFocus(tWindowId window, std::string_view name) override {
    tNativeControl* control = Find(window, name);
    return control != nullptr && control->HasFocus();
  }
  std::string FocusedName() override {
    tNativeControl* focused = ControlOfWindow(GetFocus());
    return focused != nullptr ? focused->Name() : std::string();
  }
  // The active form of the toolkit when it is shown modally, or runs a modal loop with its owner
  // disabled.
  tWindowId ModalWindow() override {
    HWND active = GetActiveWindow();
    const auto* form = dynamic_cast<const win32::FormWindow*>(ControlOfWindow(active));
    if (form == nullptr) return 0;
    HWND owner = GetWindow(active, GW_OWNER);
    const bool modal = form->IsShownModally() || (owner != nullptr && !IsWindowEnabled(owner));
    return modal ? reinterpret_cast<tWindowId>(active) : 0;
  }
  void Process() override { win32::test::PumpMessages(20); }
  void Wait(int milliseconds) override { win32::test::PumpMessages(milliseconds); }
  // The messages waiting in the queue, dispatched; those for the window or a child of it
  // counted, the repaints that the system still owes it with them.
  tEventCount ProcessCounting(tWindowId window) override {
    HWND w = Window(window);
    tEventCount count;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(message.wParam));
        break;
      }
      if (w != nullptr && (message.hwnd == w || IsChild(w, message.hwnd))) {
        ++count.Total;
        if (message.message == WM_PAINT) ++count.Repaints;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    return count;
  }
  void Post(std::function<void()> action) override {
    if (poster_ == nullptr) {
      RegisterDriverClass();
      poster_ = CreateWindowExW(0, kDriverClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    }
    auto* posted = new std::function<void()>(std::move(action));
    if (!PostMessageW(poster_, kRunPosted, 0, reinterpret_cast<LPARAM>(posted))) delete posted;
  }
  bool SaveImage(tWindowId window, std::string_view file_name) override {
    HWND w = Window(window);
    if (w == nullptr) return false;
    RECT outer;
    GetWindowRect(w, &outer);
    return !win32::test::SaveArtifact(win32::test::Crop(win32::test::CaptureScreen(), outer),
                                      ArtifactName(file_name))
                .empty();
  }
  // The client area as the screen shows it (a shaped window with what lies behind its cut-outs).
  tImage Grab(tWindowId window, std::string_view name) override {
    HWND target = name.empty() ? Window(window) : win32::WindowOf(Find(window, name));
    if (target == nullptr) return {};
    RECT client;
    GetClientRect(target, &client);
    MapWindowPoints(target, nullptr, reinterpret_cast<POINT*>(&client), 2);
    return ImageOf(client);
  }
  bool SaveImage(const tImage& image, std::string_view file_name) override {
    if (image.Empty()) return false;
    win32::test::ScreenImage shot;
    shot.width = image.Width;
    shot.height = image.Height;
    shot.pixels = image.Pixels;
    return !win32::test::SaveArtifact(shot, ArtifactName(file_name)).empty();
  }

  // What the screen shows over the windows' outer rectangles together.
  tImage GrabWindows(const std::vector<tWindowId>& windows) override {
    RECT area{};
    bool any = false;
    for (const tWindowId id : windows) {
      HWND w = Window(id);
      if (w == nullptr) continue;
      RECT box;
      GetWindowRect(w, &box);
      if (any) {
        UnionRect(&area, &area, &box);
      } else {
        area = box;
      }
      any = true;
    }
    return any ? ImageOf(area) : tImage{};
  }
  tWindowId OpenHostWindow() override {
    RegisterDriverClass();
    HWND w = CreateWindowExW(0, kDriverClass, L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 620, 420,
                             200, 150, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    const auto id = reinterpret_cast<tWindowId>(w);
    if (w != nullptr) Activate(id);
    return id;
  }
  void CloseHostWindow(tWindowId window) override {
    HWND w = Window(window);
    if (w != nullptr) DestroyWindow(w);
    Process();
  }
  void Minimise(tWindowId window, bool minimised) override {
    HWND w = Window(window);
    if (w != nullptr) ShowWindow(w, minimised ? SW_MINIMIZE : SW_RESTORE);
    Process();
  }

 private:
  HWND poster_ = nullptr;

  // The system's popup menu window while a menu is open, or nullptr.
  static HWND MenuWindow() {
    HWND popup = FindWindowW(L"#32768", nullptr);
    return popup != nullptr && IsWindowVisible(popup) ? popup : nullptr;
  }
  static HWND Window(tWindowId window) {
    if (window == 0) {
      const tWindowId modal = Driver().ModalWindow();
      return modal != 0 ? reinterpret_cast<HWND>(modal) : GetActiveWindow();
    }
    HWND w = reinterpret_cast<HWND>(window);
    return IsWindow(w) ? w : nullptr;
  }
  static void Foreground(tWindowId window) {
    HWND w = Window(window);
    if (w != nullptr && GetForegroundWindow() != w) {
      SetForegroundWindow(w);
      win32::test::PumpMessages(20);
    }
  }
  // The letter's key goes to the focused window with the letter as its character: queued first,
  // as the system translates a key before its key-down is handled, so that a key the form
  // consumes types nothing here either.
  void TypeRussian(WORD key, std::int32_t shift, wchar_t letter) {
    HoldModifiers(shift, true);
    HWND focus = GetFocus();
    const bool alt = (shift & PT_SHIFT_ALT) != 0;
    const LPARAM lparam = 1 | (static_cast<LPARAM>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC)) << 16) |
                          (alt ? (LPARAM{1} << 29) : 0);
    PostMessageW(focus, alt ? WM_SYSCHAR : WM_CHAR, letter, lparam);
    SendMessageW(focus, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, key, lparam);
    Process();
    if (IsWindow(focus)) {
      SendMessageW(focus, alt ? WM_SYSKEYUP : WM_KEYUP, key, lparam | (LPARAM{3} << 30));
    }
    HoldModifiers(shift, false);
    Process();
  }
  // Presses or releases the modifiers of `shift`, and lets the thread's key state follow.
  void HoldModifiers(std::int32_t shift, bool down) {
    bool any = false;
    for (const auto& [flag, vk] : kModifiers) {
      if (shift & flag) {
        SendKey(vk, !down);
        any = true;
      }
    }
    if (any) Process();
  }
  static tNativeControl* Find(tWindowId window, std::string_view name) {
    HWND w = Window(window);
    tNativeControl* form = ControlOfWindow(w);
    if (form == nullptr) return nullptr;
    if (form->Name() == name) return form;
    Search search{name, nullptr};
    EnumChildWindows(w, &MatchName, reinterpret_cast<LPARAM>(&search));
    return search.found;
  }
};

}  // namespace

tFormDriver& Driver() {
  static Win32Driver driver;
  return driver;
}

}  // namespace transit::test
