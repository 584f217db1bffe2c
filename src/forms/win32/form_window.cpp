#include "forms/win32/control_kinds.h"

#include <memory>
#include <vector>

#include "forms/win32/win32_toolkit.h"

namespace transit::win32 {
namespace {

// During a form's Deactivated: the control (a form) of this toolkit that takes the activation.
tNativeControl* activation_taker = nullptr;

}  // namespace

HWND FormWindow::CreateNative(HWND) {
  own_class_ = true;
  HWND window = toolkit_.FormClass().CreatePopup(nullptr, L"", 0, 0, this, WS_CLIPCHILDREN);
  if (window != nullptr) {
    SetWindowLongPtrW(window, GWL_EXSTYLE,
                      GetWindowLongPtrW(window, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
  }
  return window;
}

void FormWindow::SetGeometry(const tRect& r) {
  if (hwnd_ == nullptr) return;
  RECT outer{r.Left, r.Top, r.Right(), r.Bottom()};
  AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)));
  SetWindowPos(hwnd_, nullptr, outer.left, outer.top, outer.right - outer.left,
               outer.bottom - outer.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

tRect FormWindow::Geometry() const {
  if (hwnd_ == nullptr) return {};
  RECT client{};
  GetClientRect(hwnd_, &client);
  POINT origin{0, 0};
  ::ClientToScreen(hwnd_, &origin);
  return {origin.x, origin.y, client.right, client.bottom};
}

void FormWindow::SetVisible(bool visible) {
  if (hwnd_ == nullptr) return;
  if (visible) {
    Show(true);
  } else {
    HideWindow();
  }
}

void FormWindow::SetEnabled(bool enabled) {
  disabled_by_program_ = !enabled;
  Win32Control::SetEnabled(enabled);
}

bool FormWindow::IsEnabled() const {
  return hwnd_ != nullptr && !disabled_by_program_;
}

void FormWindow::Show(bool activate) {
  if (hwnd_ == nullptr) return;
  if (modal_ && !disabled_) {
    // As the system's dialogs do: the other windows are disabled before the modal one shows, so
    // no click reaches them meanwhile.
    disabled_ = std::make_unique<DisabledWindows>(WindowsBesideModal(hwnd_));
  }
  // What the fields hold is set while they are still hidden: one layout each, no drawing yet.
  RevealWithin(hwnd_);
  if (activate) {
    ShowWindow(hwnd_, SW_SHOW);
    Activate();
  } else {
    ShowWindow(hwnd_, SW_SHOWNA);
  }
}

void FormWindow::Hide() {
  HideWindow();
}

void FormWindow::HideWindow() {
  disabled_.reset();
  if (hwnd_ != nullptr) ShowWindow(hwnd_, SW_HIDE);
}

void FormWindow::SetModal(bool modal) {
  modal_ = modal;
  if (!modal) disabled_.reset();
}

void FormWindow::Activate() {
  if (hwnd_ == nullptr) return;
  SetForegroundWindow(hwnd_);
  SetActiveWindow(hwnd_);
}

bool FormWindow::IsActive() const {
  return hwnd_ != nullptr && GetActiveWindow() == hwnd_;
}

// The rectangles are in client coordinates, the region in the window's: the caption and the
// frame fall outside whatever the form gives.
void FormWindow::SetShape(const std::vector<tRect>& rects) {
  shape_ = rects;
  ApplyShape();
}

void FormWindow::ApplyShape() {
  if (hwnd_ == nullptr) return;
  if (shape_.empty()) {
    SetWindowRgn(hwnd_, nullptr, TRUE);
    return;
  }
  RECT outer{};
  GetWindowRect(hwnd_, &outer);
  POINT origin{0, 0};
  ::ClientToScreen(hwnd_, &origin);
  const int dx = origin.x - outer.left;
  const int dy = origin.y - outer.top;
  HRGN shape = CreateRectRgn(0, 0, 0, 0);
  for (const tRect& r : shape_) {
    HRGN piece = CreateRectRgn(r.Left + dx, r.Top + dy, r.Right() + dx, r.Bottom() + dy);
    CombineRgn(shape, shape, piece, RGN_OR);
    DeleteObject(piece);
  }
  // Once set, the region is the system's.
  if (SetWindowRgn(hwnd_, shape, TRUE) == 0) DeleteObject(shape);
}

void FormWindow::SetWindowStyle(bool popup, bool tool, bool stays_on_top) {
  if (hwnd_ == nullptr) return;
  const tRect client = Geometry();
  LONG_PTR style = GetWindowLongPtrW(hwnd_, GWL_STYLE);
  style &= ~static_cast<LONG_PTR>(WS_CAPTION | WS_THICKFRAME | WS_BORDER);
  if (!popup) style |= WS_CAPTION | WS_THICKFRAME;
  SetWindowLongPtrW(hwnd_, GWL_STYLE, style);
  LONG_PTR ex_style = GetWindowLongPtrW(hwnd_, GWL_EXSTYLE);
  ex_style =
      tool ? (ex_style | WS_EX_TOOLWINDOW) : (ex_style & ~static_cast<LONG_PTR>(WS_EX_TOOLWINDOW));
  SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, ex_style);
  SetWindowPos(hwnd_, stays_on_top ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  SetGeometry(client);
  // The frame changed: the region follows the client area.
  if (!shape_.empty()) ApplyShape();
}

void FormWindow::SetOwnerHandle(std::uintptr_t owner) {
  if (hwnd_ == nullptr) return;
  // The host's value is only handed to the system, which checks it.
  HWND owner_window = reinterpret_cast<HWND>(owner);
  if (owner_window != nullptr && !IsWindow(owner_window)) return;
  SetWindowLongPtrW(hwnd_, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner_window));
}

std::optional<LRESULT> FormWindow::KindMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  const std::shared_ptr<bool> alive = alive_;
  switch (message) {
    case WM_WINDOWPOSCHANGED: {
      const auto* position = reinterpret_cast<const WINDOWPOS*>(lparam);
      if (position->flags & SWP_SHOWWINDOW) events_->Shown();
      if (*alive && (position->flags & SWP_HIDEWINDOW)) events_->Hidden();
      if (!*alive) return 0;
      return std::nullopt;
    }
    case WM_ACTIVATE:
      return ActivateMessage(wparam, lparam);
    case WM_CLOSE:
      // Closing hides the window; the form decides whether it may.
      if (events_->CloseQuery() && *alive) HideWindow();
      return 0;
    default:
      if (message == kPageMessage) {
        events_->PageMessage(IsNextPage(wparam));
        return 0;
      }
      return std::nullopt;
  }
}

LRESULT FormWindow::ActivateMessage(WPARAM wparam, LPARAM lparam) {
  const std::shared_ptr<bool> alive = alive_;
  if (LOWORD(wparam) == WA_INACTIVE) {
    HWND focused = GetFocus();
    if (focused != nullptr && IsChild(hwnd_, focused)) last_focus_ = focused;
    // Named only while the form hears of it, whatever the form does then.
    struct Taker {
      explicit Taker(tNativeControl* taker) { activation_taker = taker; }
      ~Taker() { activation_taker = nullptr; }
      Taker(const Taker&) = delete;
      Taker& operator=(const Taker&) = delete;
    } taker(Of(reinterpret_cast<HWND>(lparam)));
    events_->Deactivated();
    return 0;
  }
  // The dialog manager would put the focus back where it was; no dialog manager runs here.
  if (last_focus_ != nullptr && IsWindow(last_focus_) && IsChild(hwnd_, last_focus_)) {
    detail::pending_reason = tFocusReason::kActiveWindow;
    ::SetFocus(last_focus_);
    detail::pending_reason = tFocusReason::kOther;
  } else {
    ::SetFocus(hwnd_);
  }
  if (*alive) events_->Activated();
  return 0;
}

tNativeControl* FormWindow::ActivationTaker() {
  return activation_taker;
}

}  // namespace transit::win32
