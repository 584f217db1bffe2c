#include "forms/win32/native_control.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <utility>

#include "forms/ui/focus_notice.h"
#include "forms/win32/control_kinds.h"
#include "forms/win32/keys.h"
#include "forms/win32/subclass.h"
#include "forms/win32/win32_toolkit.h"

namespace transit::win32 {

tFocusReason detail::pending_reason = tFocusReason::kOther;

namespace {

constexpr wchar_t kControlProperty[] = L"transit.control";

// Above 0 while a control is being destroyed: the messages of its teardown (focus leaving,
// hiding) reach no neutral control, which may be half destroyed itself.
int tearing_down = 0;
// Control identifiers, unique in the process, so that a parent finds a child by its identifier
// while the child's window is still being created (an owner-drawn list asks its item height
// then).
int next_control_id = 1000;

std::vector<std::pair<int, Win32Control*>>& Registry() {
  static std::vector<std::pair<int, Win32Control*>> registry;
  return registry;
}
void Register(int id, Win32Control* control) {
  Registry().emplace_back(id, control);
}
void Unregister(int id) {
  auto& registry = Registry();
  registry.erase(std::remove_if(registry.begin(), registry.end(),
                                [id](const auto& entry) { return entry.first == id; }),
                 registry.end());
}
// Identifier to control, for WM_MEASUREITEM during creation.
Win32Control* Registered(int id) {
  // The newest first: the one being created, should an old identifier come round again.
  const auto& registry = Registry();
  for (auto entry = registry.rbegin(); entry != registry.rend(); ++entry) {
    if (entry->first == id) return entry->second;
  }
  return nullptr;
}

std::wstring WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
  const int copied = GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(copied, 0)));
  return text;
}

Win32Control* FormOf(Win32Control* control) {
  if (control == nullptr || control->Window() == nullptr) return nullptr;
  Win32Control* form = Win32Control::Of(GetAncestor(control->Window(), GA_ROOT));
  return form != nullptr && form->Kind() == tControlKind::kForm ? form : nullptr;
}

tControlEvents* FormEventsOf(Win32Control* control) {
  Win32Control* form = FormOf(control);
  return form != nullptr ? form->Events() : nullptr;
}

void NotifyFocusChange(Win32Control* from, Win32Control* to) {
  ui::TellFocusMoved(from, FormEventsOf(from), to, FormEventsOf(to));
}

}  // namespace

Win32Control::Win32Control(Win32Toolkit& toolkit, tControlKind kind, Win32Control* parent,
                           tControlEvents* events)
    : toolkit_(toolkit), kind_(kind), parent_(parent), events_(events) {}

Win32Control::~Win32Control() {
  *alive_ = false;
  if (hwnd_ == nullptr) return;
  ++tearing_down;
  HWND window = hwnd_;
  Detach();
  DestroyWindow(window);
  --tearing_down;
}

Win32Control* Win32Control::Of(HWND window) {
  if (window == nullptr) return nullptr;
  return static_cast<Win32Control*>(GetPropW(window, kControlProperty));
}

bool Win32Control::CreateWindowOf() {
  HWND parent_window = parent_ != nullptr ? parent_->hwnd_ : nullptr;
  if (kind_ != tControlKind::kForm && parent_window == nullptr) return false;
  id_ = next_control_id++;
  if (next_control_id > 0x7FFF) next_control_id = 1000;
  Register(id_, this);
  hwnd_ = CreateNative(parent_window);
  if (hwnd_ == nullptr) {
    Unregister(id_);
    return false;
  }
  SetPropW(hwnd_, kControlProperty, this);
  // A control takes its parent's font until it is given its own, as the forms expect.
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(PaintFont()), FALSE);
  if (!own_class_) {
    SetSubclass(hwnd_, &SubclassProcedure, 1, reinterpret_cast<DWORD_PTR>(this));
  }
  return true;
}

HWND Win32Control::CreateSystemControl(HWND parent_window, const wchar_t* class_name, DWORD style) {
  return CreateWindowExW(0, class_name, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, 0, 0,
                         0, 0, parent_window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_)),
                         OwnModule(), nullptr);
}

HWND Win32Control::CreateOwnChild(HWND parent_window, DWORD style, DWORD ex_style) {
  own_class_ = true;
  return toolkit_.ChildClass().CreateChild(parent_window, style, ex_style, id_, this);
}

// ---- every kind

void Win32Control::SetGeometry(const tRect& r) {
  if (hwnd_ != nullptr) MoveWindow(hwnd_, r.Left, r.Top, r.Width, r.Height, TRUE);
}

tRect Win32Control::Geometry() const {
  if (hwnd_ == nullptr) return {};
  RECT outer{};
  GetWindowRect(hwnd_, &outer);
  MapWindowPoints(HWND_DESKTOP, GetParent(hwnd_), reinterpret_cast<POINT*>(&outer), 2);
  return {outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top};
}

void Win32Control::SetVisible(bool visible) {
  if (hwnd_ == nullptr) return;
  ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE);
  if (visible && IsWindowVisible(hwnd_)) {
    Revealed();
    RevealWithin(hwnd_);
  }
}

bool Win32Control::IsVisible() const {
  return hwnd_ != nullptr && IsWindowVisible(hwnd_);
}

void Win32Control::SetEnabled(bool enabled) {
  if (hwnd_ != nullptr) EnableWindow(hwnd_, enabled ? TRUE : FALSE);
}

bool Win32Control::IsEnabled() const {
  if (hwnd_ == nullptr) return false;
  for (HWND w = hwnd_; w != nullptr && (GetWindowLongPtrW(w, GWL_STYLE) & WS_CHILD) != 0;
       w = GetParent(w)) {
    if (!IsWindowEnabled(w)) return false;
  }
  return true;
}

void Win32Control::SetFont(const tFont& font) {
  font_ = font;
  has_font_ = true;
  ApplyFont(toolkit_.FontOf(font));
}

void Win32Control::SetColor(tColorRole role, tColor color) {
  const COLORREF c = RGB(color.R, color.G, color.B);
  switch (role) {
    case tColorRole::kBackground:
      background_ = c;
      break;
    case tColorRole::kText:
      text_ = c;
      break;
    case tColorRole::kDisabledText:
      disabled_text_ = c;
      break;
  }
  Invalidate();
}

// A caption the control already shows, or an empty text for an empty field, is not set again:
// setting it would lay the control out and paint it once more for nothing. A field out of sight
// (its page or its form hidden) takes its text when it comes into sight: a bind clears every field
// and fills it again, and the field is laid out once, with what it shows.
void Win32Control::SetText(std::string_view text) {
  const bool same_caption = caption_ == text;
  caption_ = std::string(text);
  if (hwnd_ == nullptr) return;
  if (own_class_) {
    if (same_caption) return;
    setting_ = true;
    SetWindowTextW(hwnd_, WindowTextOf(text).c_str());
    setting_ = false;
    Invalidate();
    return;
  }
  if (!IsWindowVisible(hwnd_)) {
    pending_text_ = WindowTextOf(text);
    return;
  }
  pending_text_.reset();
  SetWindowTextOnce(WindowTextOf(text));
}

void Win32Control::SetWindowTextOnce(const std::wstring& text) {
  if (text.empty() && GetWindowTextLengthW(hwnd_) == 0) return;
  setting_ = true;
  SetWindowTextW(hwnd_, text.c_str());
  setting_ = false;
}

void Win32Control::ApplyPendingText() {
  if (!pending_text_ || hwnd_ == nullptr) return;
  const std::wstring text = std::move(*pending_text_);
  pending_text_.reset();
  SetWindowTextOnce(text);
}

std::string Win32Control::Text() const {
  if (hwnd_ == nullptr || own_class_) return caption_;
  return NativeText();
}

void Win32Control::ReplaceWindow(HWND fresh) {
  HWND old = hwnd_;
  SetWindowPos(fresh, old, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ++tearing_down;
  Detach();
  DestroyWindow(old);
  --tearing_down;
  hwnd_ = fresh;
  Register(id_, this);
  SetPropW(hwnd_, kControlProperty, this);
  if (!own_class_) {
    SetSubclass(hwnd_, &SubclassProcedure, 1, reinterpret_cast<DWORD_PTR>(this));
  }
}

std::string Win32Control::NativeText() const {
  if (hwnd_ == nullptr) return caption_;
  return Narrow(pending_text_ ? *pending_text_ : WindowText(hwnd_));
}

void Win32Control::SetTabStop(bool tab_stop) {
  if (hwnd_ == nullptr) return;
  LONG_PTR style = GetWindowLongPtrW(hwnd_, GWL_STYLE);
  style = tab_stop ? (style | WS_TABSTOP) : (style & ~static_cast<LONG_PTR>(WS_TABSTOP));
  SetWindowLongPtrW(hwnd_, GWL_STYLE, style);
}

void Win32Control::SetFocus(tFocusReason reason) {
  if (hwnd_ == nullptr) return;
  // A control of a hidden form (a dialog being made) takes the focus once the form is active.
  HWND root = GetAncestor(hwnd_, GA_ROOT);
  if (root != hwnd_ && !IsWindowVisible(root)) {
    if (auto* form = dynamic_cast<FormWindow*>(ControlOfWindow(root))) {
      form->FocusOnActivation(hwnd_);
      return;
    }
  }
  detail::pending_reason = reason;
  ::SetFocus(hwnd_);
  detail::pending_reason = tFocusReason::kOther;
}

bool Win32Control::HasFocus() const {
  return hwnd_ != nullptr && GetFocus() == hwnd_;
}

void Win32Control::Invalidate() {
  if (hwnd_ != nullptr) InvalidateRect(hwnd_, nullptr, TRUE);
}

void Win32Control::SetBorderless(bool borderless) {
  if (hwnd_ == nullptr) return;
  LONG_PTR style = GetWindowLongPtrW(hwnd_, GWL_STYLE);
  style = borderless ? (style & ~static_cast<LONG_PTR>(WS_BORDER)) : (style | WS_BORDER);
  SetWindowLongPtrW(hwnd_, GWL_STYLE, style);
  // An edit created with a border turns it into a client edge of its own when it is created.
  if (borderless) {
    const LONG_PTR ex_style = GetWindowLongPtrW(hwnd_, GWL_EXSTYLE);
    SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, ex_style & ~static_cast<LONG_PTR>(WS_EX_CLIENTEDGE));
  }
  SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

tPoint Win32Control::ClientToScreen(tPoint point) const {
  POINT p{point.X, point.Y};
  if (hwnd_ != nullptr) ::ClientToScreen(hwnd_, &p);
  return {p.x, p.y};
}

// ---- messages

std::optional<LRESULT> Win32Control::HandleMessage(HWND window, UINT message, WPARAM wparam,
                                                   LPARAM lparam) {
  if (message == WM_NCCREATE && hwnd_ == nullptr) hwnd_ = window;
  // Come into sight by a way not told (a parent shown by the system): the text first.
  if (pending_text_ && (message == WM_PAINT || message == WM_SETFOCUS)) ApplyPendingText();
  if (tearing_down > 0 || events_ == nullptr) return Reflected(message, wparam, lparam);
  if (auto answer = KindMessage(message, wparam, lparam)) return answer;
  const std::shared_ptr<bool> alive = alive_;
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      return KeyDownMessage(message, wparam, lparam);
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      tKeyEvent up{static_cast<std::uint16_t>(wparam), ShiftOf(message, lparam), false, false};
      const bool consumed = events_->KeyUp(up) || up.Handled;
      if (!*alive || consumed || IsUnusedSystemKey(message, wparam)) return 0;
      return CallDefault(message, up.Key, lparam);
    }
    case WM_CHAR:
    case WM_SYSCHAR:
      return CharMessage(message, wparam, lparam);
    case WM_SYSCOMMAND:
      // Alt alone, F10 and an unused Alt+character would open the system menu: never.
      if ((wparam & 0xFFF0) == SC_KEYMENU) return 0;
      return std::nullopt;
    case WM_SETFOCUS: {
      const LRESULT result = CallDefault(message, wparam, lparam);
      const tFocusReason reason = detail::pending_reason;
      detail::pending_reason = tFocusReason::kOther;
      events_->FocusIn(reason);
      if (*alive) NotifyFocusChange(Of(reinterpret_cast<HWND>(wparam)), this);
      return result;
    }
    case WM_KILLFOCUS: {
      const LRESULT result = CallDefault(message, wparam, lparam);
      events_->FocusOut(detail::pending_reason);
      // A window of another toolkit or of the host took the focus: the form hears of it here.
      if (*alive && Of(reinterpret_cast<HWND>(wparam)) == nullptr) {
        NotifyFocusChange(this, nullptr);
      }
      return result;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
      return MouseMessage(message, wparam, lparam);
    case WM_CONTEXTMENU:
      return ContextMenuMessage(wparam, lparam);
    case WM_SIZE:
      events_->Resized();
      return Reflected(message, wparam, lparam);
    default:
      return Reflected(message, wparam, lparam);
  }
}

std::optional<LRESULT> Win32Control::Reflected(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_ERASEBKGND:
      if (!own_class_) return std::nullopt;
      return EraseBackground(reinterpret_cast<HDC>(wparam));
    case WM_PAINT:
      if (!own_class_) return std::nullopt;
      Paint();
      return 0;
    case WM_COMMAND:
      if (lparam != 0) {
        if (Win32Control* child = Of(reinterpret_cast<HWND>(lparam))) {
          if (child->events_ != nullptr && tearing_down == 0) child->Notified(HIWORD(wparam));
          return 0;
        }
      }
      return std::nullopt;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
      if (Win32Control* child = Of(reinterpret_cast<HWND>(lparam))) {
        if (HBRUSH brush = child->AnswerColours(reinterpret_cast<HDC>(wparam))) {
          return reinterpret_cast<LRESULT>(brush);
        }
      }
      return std::nullopt;
    case WM_MEASUREITEM: {
      auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lparam);
      if (Win32Control* child = Registered(static_cast<int>(measure->CtlID))) {
        measure->itemHeight = static_cast<UINT>(child->MeasuredItemHeight());
        return TRUE;
      }
      return std::nullopt;
    }
    case WM_DRAWITEM: {
      const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      if (Win32Control* child = Of(draw->hwndItem)) {
        child->DrawItem(*draw);
        return TRUE;
      }
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

LRESULT CALLBACK Win32Control::SubclassProcedure(HWND window, UINT message, WPARAM wparam,
                                                 LPARAM lparam, UINT_PTR, DWORD_PTR data) {
  auto* control = reinterpret_cast<Win32Control*>(data);
  if (message == WM_NCDESTROY) {
    RemoveSubclass(window, &SubclassProcedure, 1);
    if (control != nullptr) control->Detach();
    return DefSubclass(window, message, wparam, lparam);
  }
  return GuardedCall(
      "control",
      [&] {
        if (auto answer = control->HandleMessage(window, message, wparam, lparam)) {
          return *answer;
        }
        return DefSubclass(window, message, wparam, lparam);
      },
      0);
}

void Win32Control::ApplyFont(HFONT font) {
  if (hwnd_ == nullptr) return;
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  for (HWND child = GetWindow(hwnd_, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    Win32Control* control = Of(child);
    if (control != nullptr && !control->has_font_) control->ApplyFont(font);
  }
}

void Win32Control::Detach() {
  if (hwnd_ == nullptr) return;
  RemovePropW(hwnd_, kControlProperty);
  if (!own_class_) {
    RemoveSubclass(hwnd_, &SubclassProcedure, 1);
  } else {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
  }
  Unregister(id_);
  hwnd_ = nullptr;
}

LRESULT Win32Control::CallDefault(UINT message, WPARAM wparam, LPARAM lparam) {
  if (own_class_) return DefWindowProcW(hwnd_, message, wparam, lparam);
  return DefSubclass(hwnd_, message, wparam, lparam);
}

void Win32Control::DropQueuedCharacters() {
  // The system hands out a pending quit message whatever the filter asks for: it belongs to
  // the host's loop (a key handler may just have posted it) and is posted again.
  const auto drop = [this](UINT first, UINT last) {
    MSG pending;
    while (PeekMessageW(&pending, hwnd_, first, last, PM_REMOVE)) {
      if (pending.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(pending.wParam));
        return false;
      }
    }
    return true;
  };
  if (drop(WM_CHAR, WM_DEADCHAR)) drop(WM_SYSCHAR, WM_SYSDEADCHAR);
}

// ---- keys and the mouse

std::int32_t Win32Control::ShiftOf(UINT message, LPARAM lparam) const {
  if (replay_shift_) return *replay_shift_;
  std::int32_t shift = MessageShiftState();
  // A system key carries Alt in its context bit, whatever the key state says.
  if ((message == WM_SYSKEYDOWN || message == WM_SYSKEYUP || message == WM_SYSCHAR) &&
      (lparam & (1 << 29)) != 0) {
    shift |= PT_SHIFT_ALT;
  }
  return shift;
}

// The key as the window system would deliver it: the key-down, and the character the keyboard
// layout gives it with that shift state, unless the key-down was consumed.
void Win32Control::SendKey(std::uint16_t key, std::int32_t shift) {
  if (hwnd_ == nullptr || events_ == nullptr) return;
  const std::shared_ptr<bool> alive = alive_;
  const bool alt = (shift & PT_SHIFT_ALT) != 0;
  const UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
  const LPARAM lparam = static_cast<LPARAM>(1 | (scan << 16) | (alt ? (1u << 29) : 0u));
  BYTE state[256] = {};
  if (shift & PT_SHIFT_SHIFT) state[VK_SHIFT] = 0x80;
  if (shift & PT_SHIFT_CTRL) state[VK_CONTROL] = 0x80;
  if (alt) state[VK_MENU] = 0x80;
  wchar_t typed[4] = {};
  const int typed_count = ToUnicode(key, scan, state, typed, 4, 0);
  replay_shift_ = shift;
  bool consumed = false;
  KeyDownMessage(alt ? WM_SYSKEYDOWN : WM_KEYDOWN, key, lparam, &consumed);
  if (*alive && !consumed && typed_count == 1) {
    CharMessage(alt ? WM_SYSCHAR : WM_CHAR, typed[0], lparam);
  }
  if (*alive) replay_shift_.reset();
}

std::optional<LRESULT> Win32Control::KeyDownMessage(UINT message, WPARAM wparam, LPARAM lparam,
                                                    bool* consumed_out) {
  const std::shared_ptr<bool> alive = alive_;
  tKeyEvent down{static_cast<std::uint16_t>(wparam), ShiftOf(message, lparam),
                 (lparam & (1 << 30)) != 0, false};
  const bool consumed = events_->KeyDown(down) || down.Handled;
  if (consumed_out != nullptr) *consumed_out = consumed;
  if (!*alive) return 0;
  if (consumed) {
    DropQueuedCharacters();
    return 0;
  }
  // Taken: the control does not see the key, its character may still come.
  if (down.Key == 0) return 0;
  const bool modified = (down.Shift & (PT_SHIFT_ALT | PT_SHIFT_CTRL)) != 0;
  // The forms move the focus on Tab; a control that types no Tab leaves it alone.
  if (down.Key == PT_VK_TAB && !modified && !TypesTab()) {
    DropQueuedCharacters();
    return 0;
  }
  if (auto answer = KindKey(down, modified)) return answer;
  // Alt alone goes no further: no menu mode, no beep.
  if (IsUnusedSystemKey(message, down.Key)) return 0;
  return CallDefault(message, down.Key, lparam);
}

std::optional<LRESULT> Win32Control::CharMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  const auto unit = static_cast<wchar_t>(wparam);
  if (message == WM_CHAR && unit < 0x20) {
    // Control characters are keys, not text. Tab, Enter and Esc would make a one-line
    // control beep.
    if ((unit == L'\t' && !TypesTab()) || (unit == L'\r' && !TypesReturn()) || unit == 0x1B) {
      return 0;
    }
    return CallDefault(message, wparam, lparam);
  }
  const std::string typed = Narrow(std::wstring_view(&unit, 1));
  if (typed == "?" && unit != L'?') {
    // Not in the code page: the forms never hold it.
    return 0;
  }
  tCharEvent event{typed.front(), ShiftOf(message, lparam)};
  const std::shared_ptr<bool> alive = alive_;
  const bool consumed = events_->Char(event);
  // A system character is an accelerator or nothing: it never reaches the control, so
  // nothing beeps.
  if (!*alive || message == WM_SYSCHAR || consumed || event.Char == 0) return 0;
  return CallDefault(message, Widen(std::string_view(&event.Char, 1)).front(), lparam);
}

std::optional<LRESULT> Win32Control::MouseMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  tMouseEvent m;
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      m.Kind = tMouseEvent::tKind::kPress;
      detail::pending_reason = tFocusReason::kMouse;
      break;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
      m.Kind = tMouseEvent::tKind::kDoubleClick;
      break;
    default:
      m.Kind = tMouseEvent::tKind::kRelease;
      break;
  }
  m.X = GET_X_LPARAM(lparam);
  m.Y = GET_Y_LPARAM(lparam);
  POINT screen{m.X, m.Y};
  ::ClientToScreen(hwnd_, &screen);
  m.ScreenX = screen.x;
  m.ScreenY = screen.y;
  m.Shift = MessageShiftState();
  if (wparam & MK_LBUTTON) m.Shift |= PT_SHIFT_LEFT_BUTTON;
  if (message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDBLCLK) {
    m.Shift |= PT_SHIFT_DOUBLE_CLICK;
  }
  const std::shared_ptr<bool> alive = alive_;
  if (events_->Mouse(m) || !*alive) {
    detail::pending_reason = tFocusReason::kOther;
    return 0;
  }
  return KindMouse(message, wparam, lparam, m);
}

std::optional<LRESULT> Win32Control::ContextMenuMessage(WPARAM wparam, LPARAM lparam) {
  if (reinterpret_cast<HWND>(wparam) != hwnd_) return std::nullopt;
  // From the keyboard (the menu key's release, Shift+F10): the key itself went the form's key
  // path, which opens the menu there, as Qt sends no context menu for a key it accepted.
  if (GET_X_LPARAM(lparam) == -1 && GET_Y_LPARAM(lparam) == -1) return 0;
  tMouseEvent m;
  m.Kind = tMouseEvent::tKind::kContextMenu;
  const POINT screen{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  POINT local = screen;
  ScreenToClient(hwnd_, &local);
  m.X = local.x;
  m.Y = local.y;
  m.ScreenX = screen.x;
  m.ScreenY = screen.y;
  if (events_->Mouse(m)) return 0;
  return std::nullopt;
}

// ---- colours and painting

COLORREF Win32Control::EffectiveBackground() const {
  if (background_) return *background_;
  if (parent_ != nullptr && own_class_ && kind_ != tControlKind::kForm) {
    return parent_->EffectiveBackground();
  }
  return GetSysColor(IsField() ? COLOR_WINDOW : COLOR_BTNFACE);
}

COLORREF Win32Control::EffectiveText() const {
  if (hwnd_ != nullptr && !IsEnabled()) {
    return disabled_text_ ? *disabled_text_ : GetSysColor(COLOR_GRAYTEXT);
  }
  return text_ ? *text_ : GetSysColor(COLOR_WINDOWTEXT);
}

HBRUSH Win32Control::AnswerColours(HDC dc) {
  if (!AlwaysAnswersColours() && !background_ && !text_ && !disabled_text_) return nullptr;
  return colours_.Answer(dc, EffectiveText(), EffectiveBackground());
}

LRESULT Win32Control::EraseBackground(HDC dc) {
  RECT client;
  GetClientRect(hwnd_, &client);
  HBRUSH brush = CreateSolidBrush(EffectiveBackground());
  ::FillRect(dc, &client, brush);
  DeleteObject(brush);
  return 1;
}

HFONT Win32Control::PaintFont() const {
  return toolkit_.FontOf(DesignedFont());
}

tFont Win32Control::DesignedFont() const {
  if (has_font_) return font_;
  for (const Win32Control* c = parent_; c != nullptr; c = c->parent_) {
    if (c->has_font_) return c->font_;
  }
  return tFont{};
}

void Win32Control::Paint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd_, &paint);
  RECT client;
  GetClientRect(hwnd_, &client);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, EffectiveText());
  HGDIOBJ old_font = SelectObject(dc, PaintFont());
  PaintContent(dc, client);
  SelectObject(dc, old_font);
  EndPaint(hwnd_, &paint);
}

// ---- the toolkit's entry points

std::unique_ptr<tNativeControl> CreateNativeControl(Win32Toolkit& toolkit, tControlKind kind,
                                                    tNativeControl* parent,
                                                    tControlEvents* events) {
  auto* parent_control = dynamic_cast<Win32Control*>(parent);
  std::unique_ptr<Win32Control> control;
  switch (kind) {
    case tControlKind::kForm:
      control = std::make_unique<FormWindow>(toolkit, parent_control, events);
      break;
    case tControlKind::kEdit:
    case tControlKind::kMaskEdit:
    case tControlKind::kMemo:
      control = std::make_unique<EditControl>(toolkit, kind, parent_control, events);
      break;
    case tControlKind::kListBox:
    case tControlKind::kCheckListBox:
      control = std::make_unique<ListControl>(toolkit, kind, parent_control, events);
      break;
    case tControlKind::kHistoryView:
      control = std::make_unique<HistoryView>(toolkit, parent_control, events);
      break;
    case tControlKind::kButton:
      control = std::make_unique<PushButton>(toolkit, parent_control, events);
      break;
    case tControlKind::kPanel:
    case tControlKind::kGroupBox:
    case tControlKind::kPageArea:
    case tControlKind::kLabel:
    case tControlKind::kTabSet:
    case tControlKind::kImage:
      control = std::make_unique<PaintedControl>(toolkit, kind, parent_control, events);
      break;
  }
  control->CreateWindowOf();
  return control;
}

void DestroyQuietly(const std::vector<HWND>& windows) {
  ++tearing_down;
  for (HWND window : windows) {
    if (IsWindow(window)) DestroyWindow(window);
  }
  --tearing_down;
}

namespace {

// The controls inside a window that show once the window does, and that window.
struct InSight {
  HWND root;
  std::vector<Win32Control*> controls;
};

// Window enumeration callbacks are stdcall on x86, which a lambda's function pointer is not.
BOOL CALLBACK NoteControlInSight(HWND child, LPARAM data) {
  auto* found = reinterpret_cast<InSight*>(data);
  Win32Control* control = Win32Control::Of(child);
  if (control == nullptr) return TRUE;
  for (HWND w = child; w != found->root; w = GetParent(w)) {
    if (w == nullptr || (GetWindowLongPtrW(w, GWL_STYLE) & WS_VISIBLE) == 0) return TRUE;
  }
  found->controls.push_back(control);
  return TRUE;
}

}  // namespace

void RevealWithin(HWND window) {
  if (window == nullptr) return;
  InSight found{window, {}};
  EnumChildWindows(window, &NoteControlInSight, reinterpret_cast<LPARAM>(&found));
  for (Win32Control* control : found.controls) control->Revealed();
}

tNativeControl* ControlOfWindow(HWND window) {
  return Win32Control::Of(window);
}

HWND WindowOf(tNativeControl* control) {
  auto* win32 = dynamic_cast<Win32Control*>(control);
  return win32 != nullptr ? win32->Window() : nullptr;
}

}  // namespace transit::win32
