#include "forms/win32/win32_toolkit.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "forms/win32/control_kinds.h"
#include "forms/win32/modal.h"

namespace transit::win32 {
namespace {

Win32Toolkit* installed = nullptr;

class Win32Timer;
std::vector<std::pair<UINT_PTR, Win32Timer*>>& Timers() {
  static std::vector<std::pair<UINT_PTR, Win32Timer*>> timers;
  return timers;
}

class Win32Timer final : public tNativeTimer {
 public:
  Win32Timer(HWND carrier, std::function<void()> on_timer)
      : carrier_(carrier), on_timer_(std::move(on_timer)) {
    static UINT_PTR next_id = 1;
    id_ = next_id++;
    Timers().emplace_back(id_, this);
  }
  ~Win32Timer() override {
    *alive_ = false;
    Stop();
    auto& timers = Timers();
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [this](const auto& entry) { return entry.second == this; }),
                 timers.end());
  }
  void Start(int milliseconds) override {
    active_ = SetTimer(carrier_, id_, static_cast<UINT>(std::max(milliseconds, 1)), nullptr) != 0;
  }
  void Stop() override {
    if (active_) KillTimer(carrier_, id_);
    active_ = false;
  }
  bool Active() const override { return active_; }
  // Not again while its callback runs: a callback that runs a loop of its own (a modal
  // dialog, a pick list) would otherwise be called inside itself at every tick.
  void Fire() {
    if (!active_ || !on_timer_ || firing_) return;
    // A copy: the callback may destroy this timer.
    const std::function<void()> callback = on_timer_;
    const std::shared_ptr<bool> alive = alive_;
    firing_ = true;
    try {
      callback();
    } catch (...) {
      if (*alive) firing_ = false;
      throw;
    }
    if (*alive) firing_ = false;
  }

 private:
  HWND carrier_;
  std::function<void()> on_timer_;
  UINT_PTR id_ = 0;
  bool active_ = false;
  bool firing_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The thread's windows that belong to this module's window procedures.
BOOL CALLBACK NoteOwnWindow(HWND window, LPARAM data) {
  if (HandlerOf(window) != nullptr || ControlOfWindow(window) != nullptr) {
    try {
      reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
    } catch (...) {
      return FALSE;
    }
  }
  return TRUE;
}

class Win32ModalLoop final : public tModalLoop {
 public:
  void Run() override {
    if (quit_) return;
    // The window shown for this loop is the active one; every other enabled window of the thread
    // (the host's main window, the blank form) is disabled until the loop ends.
    DisabledWindows disabled(WindowsBesideModal(GetActiveWindow()));
    PumpMessagesUntil(nullptr, [this] { return quit_; });
    // Enabled again before the caller hides or destroys the modal window, so the activation
    // goes back to its owner.
    disabled.End();
  }
  void Quit() override {
    quit_ = true;
    PostMessageW(nullptr, WM_NULL, 0, 0);  // wakes the loop
  }

 private:
  bool quit_ = false;
};

// The helper window: timers, and the owner of popup menus when no form is active.
class HelperHandler final : public WindowHandler {
 public:
  std::optional<LRESULT> HandleMessage(HWND, UINT message, WPARAM wparam, LPARAM) override {
    if (message != WM_TIMER) return std::nullopt;
    for (const auto& [id, timer] : Timers()) {
      if (id == wparam) {
        timer->Fire();
        break;
      }
    }
    return 0;
  }
};
HelperHandler helper_handler;

int DesignedFamily(tFont::tFamily family) {
  return static_cast<int>(family);
}

}  // namespace

Win32Toolkit::Win32Toolkit() : form_class_(L"TransitForm"), child_class_(L"TransitControl") {
  helper_ = CreateWindowExW(WS_EX_TOOLWINDOW, form_class_.Name().c_str(), L"", WS_POPUP, 0, 0, 0, 0,
                            nullptr, nullptr, OwnModule(), &helper_handler);
}

Win32Toolkit::~Win32Toolkit() {
  if (installed == this) installed = nullptr;
  if (HasToolkit() && &Toolkit() == this) SetToolkit(nullptr);
  if (helper_ != nullptr) DestroyWindow(helper_);
  // A window left behind would keep this module's procedures after the module is unloaded,
  // and its class could not be unregistered.
  std::vector<HWND> left;
  EnumThreadWindows(GetCurrentThreadId(), &NoteOwnWindow, reinterpret_cast<LPARAM>(&left));
  DestroyQuietly(left);
  for (const auto& [key, font] : fonts_) DeleteObject(font);
  // rich_edit_ goes after every window, the classes after it.
  rich_edit_.reset();
}

bool Win32Toolkit::LoadRichEdit() {
  if (!rich_edit_) rich_edit_ = std::make_unique<RichEditLibrary>();
  return rich_edit_->IsLoaded();
}

HFONT Win32Toolkit::FontOf(const tFont& font) const {
  const auto key = std::make_tuple(DesignedFamily(font.Family), std::max(font.Pixels, 1), font.Bold,
                                   font.Italic, font.Underline);
  if (auto found = fonts_.find(key); found != fonts_.end()) return found->second;
  const wchar_t* face = SansFace();
  BYTE charset = RUSSIAN_CHARSET;
  switch (font.Family) {
    case tFont::tFamily::kSans:
      break;
    case tFont::tFamily::kMono:
      face = MonoFace();
      break;
    case tFont::tFamily::kArial:
      face = HasCyrillicFace(L"Arial") ? L"Arial" : L"Liberation Sans";
      break;
    case tFont::tFamily::kSymbol:
      face = L"Wingdings";
      charset = SYMBOL_CHARSET;
      break;
  }
  LOGFONTW logical{};
  logical.lfHeight = -std::max(font.Pixels, 1);
  logical.lfWeight = font.Bold ? FW_BOLD : FW_NORMAL;
  logical.lfItalic = font.Italic ? TRUE : FALSE;
  logical.lfUnderline = font.Underline ? TRUE : FALSE;
  logical.lfCharSet = charset;
  lstrcpynW(logical.lfFaceName, face, LF_FACESIZE);
  HFONT created = CreateFontIndirectW(&logical);
  if (created == nullptr) return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  fonts_.emplace(key, created);
  return created;
}

std::unique_ptr<tNativeControl> Win32Toolkit::Create(tControlKind kind, tNativeControl* parent,
                                                     tControlEvents* events) {
  return CreateNativeControl(*this, kind, parent, events);
}

std::unique_ptr<tNativeTimer> Win32Toolkit::CreateTimer(std::function<void()> on_timer) {
  return std::make_unique<Win32Timer>(helper_, std::move(on_timer));
}

std::unique_ptr<tModalLoop> Win32Toolkit::CreateModalLoop() {
  return std::make_unique<Win32ModalLoop>();
}

int Win32Toolkit::PopupMenu(const std::vector<tMenuRow>& rows, tPoint screen) {
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return 0;
  for (const tMenuRow& row : rows) {
    if (row.Separator) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    std::wstring text = Widen(row.Caption);
    if (!row.ShortCut.empty()) text += L"\t" + Widen(row.ShortCut);
    AppendMenuW(menu, MF_STRING | (row.Enabled ? MF_ENABLED : MF_GRAYED),
                static_cast<UINT_PTR>(row.Id), text.c_str());
  }
  HWND active = GetActiveWindow();
  HWND owner = ControlOfWindow(active) != nullptr ? active : helper_;
  // A menu owned by a window that is not the foreground one would not close when the operator
  // clicks elsewhere; the message after it lets the menu's loop end properly.
  SetForegroundWindow(owner);
  const int chosen = static_cast<int>(TrackPopupMenuEx(
      menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, screen.X,
      screen.Y, owner, nullptr));
  PostMessageW(owner, WM_NULL, 0, 0);
  DestroyMenu(menu);
  return chosen;
}

tRect Win32Toolkit::ScreenRect() const {
  return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

// The resolution the plug-in's windows run at, as the system gives it to a window of this
// thread (the host's DPI awareness decides it; the plug-in never changes it).
int Win32Toolkit::ScreenDpi() const {
  return WindowDpi(helper_);
}

tPoint Win32Toolkit::TextExtent(const tFont& font, std::string_view text) const {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, FontOf(font));
  const std::wstring wide = Widen(text);
  SIZE extent{};
  GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &extent);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return {extent.cx, metrics.tmHeight};
}

bool Win32Toolkit::KeyDownNow(std::uint16_t key) const {
  return (GetAsyncKeyState(key) & 0x8000) != 0;
}

tNativeControl* Win32Toolkit::FocusedControl() const {
  return ControlOfWindow(GetFocus());
}

tNativeControl* Win32Toolkit::ActivationTaker() const {
  return FormWindow::ActivationTaker();
}

// The clipboard holds UTF-16 with "\r\n" line breaks; the forms hold CP1251 with "\n".
std::string Win32Toolkit::ClipboardText() const {
  if (!OpenClipboard(helper_)) return {};
  std::string text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* wide = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = WithoutCr(Narrow(wide));
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

void Win32Toolkit::SetClipboardText(std::string_view text) {
  const std::wstring wide = WithCrLf(Widen(text));
  const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (memory == nullptr) return;
  if (void* target = GlobalLock(memory)) {
    std::memcpy(target, wide.c_str(), bytes);
    GlobalUnlock(memory);
  }
  if (!OpenClipboard(helper_)) {
    GlobalFree(memory);
    return;
  }
  EmptyClipboard();
  // Once the clipboard holds the memory it is the system's.
  if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);
  CloseClipboard();
}

Win32Toolkit& InstallWin32Toolkit() {
  if (installed == nullptr) installed = new Win32Toolkit;
  SetToolkit(installed);
  return *installed;
}

void DestroyWin32Toolkit() {
  delete installed;
  installed = nullptr;
}

}  // namespace transit::win32
