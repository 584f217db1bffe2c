#include "forms/win32/window.h"

#include <string>

#include "log/log.h"

namespace transit::win32 {
namespace {

LRESULT CALLBACK FormWindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  WindowHandler* handler = HandlerOf(window);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    if (handler != nullptr) {
      GuardedCall(
          "window destroyed",
          [&] {
            handler->WindowDestroyed(window);
            return LRESULT{0};
          },
          0);
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }
  if (handler == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return GuardedCall(
      "form window",
      [&] {
        if (auto answer = handler->HandleMessage(window, message, wparam, lparam)) return *answer;
        return DefWindowProcW(window, message, wparam, lparam);
      },
      0);
}

}  // namespace

HMODULE OwnModule() {
  static const char anchor = 0;
  HMODULE module = nullptr;
  // An address inside this module names it; the reference count stays as it is.
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&anchor), &module);
  return module;
}

void ReportEscapedError(const char* where, const char* what) noexcept {
  try {
    LogMessage(std::string("Error in ") + where + ": " + what);
  } catch (...) {
  }
}

WindowClass::WindowClass(std::wstring name) : name_(std::move(name)) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  // No CS_DBLCLKS: the form's controls see plain clicks.
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = &FormWindowProcedure;
  window_class.hInstance = OwnModule();
  window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = name_.c_str();
  atom_ = RegisterClassExW(&window_class);
  if (atom_ == 0 && GetLastError() == ERROR_CLASS_ALREADY_EXISTS) {
    // Left registered by an earlier start whose window outlived it: the class is this
    // module's, with this procedure, and serves as it is.
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    const ATOM found = static_cast<ATOM>(GetClassInfoExW(OwnModule(), name_.c_str(), &existing));
    if (found != 0 && existing.lpfnWndProc == &FormWindowProcedure) atom_ = found;
  }
}

WindowClass::~WindowClass() {
  if (atom_ != 0) UnregisterClassW(name_.c_str(), OwnModule());
}

HWND WindowClass::CreatePopup(HWND owner, const std::wstring& caption, int client_width,
                              int client_height, WindowHandler* handler, DWORD extra_style) const {
  if (atom_ == 0) return nullptr;
  const DWORD style = WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_CLIPCHILDREN | extra_style;
  const DWORD ex_style = 0;
  RECT outer{0, 0, client_width, client_height};
  AdjustWindowRectEx(&outer, style, FALSE, ex_style);
  return CreateWindowExW(ex_style, name_.c_str(), caption.c_str(), style, CW_USEDEFAULT,
                         CW_USEDEFAULT, outer.right - outer.left, outer.bottom - outer.top, owner,
                         nullptr, OwnModule(), handler);
}

HWND WindowClass::CreateChild(HWND parent, DWORD style, DWORD ex_style, int id,
                              WindowHandler* handler) const {
  if (atom_ == 0) return nullptr;
  return CreateWindowExW(ex_style, name_.c_str(), L"", WS_CHILD | style, 0, 0, 0, 0, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), OwnModule(), handler);
}

WindowHandler* HandlerOf(HWND window) {
  if (window == nullptr || !IsWindow(window)) return nullptr;
  // Only windows of this module's procedure keep a handler in their user data.
  if (reinterpret_cast<WNDPROC>(GetClassLongPtrW(window, GCLP_WNDPROC)) != &FormWindowProcedure) {
    return nullptr;
  }
  return reinterpret_cast<WindowHandler*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

FormRegion FormRegionOf(HWND window, int right_shadow, int bottom_shadow) {
  RECT outer{};
  RECT client{};
  GetWindowRect(window, &outer);
  GetClientRect(window, &client);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  const int width = outer.right - outer.left;
  const int height = outer.bottom - outer.top;
  // The frame and caption as the window really has them: on a classic system these are the
  // sizing frame's width and height and the caption's height, and themes that widen the frame
  // still leave exactly the client area.
  const int left = origin.x - outer.left;
  const int top = origin.y - outer.top;
  const int right = width - left - client.right;
  const int bottom = height - top - client.bottom;
  FormRegion region{};
  region.body =
      RECT{left, top, width - right_shadow - right + 1, height - bottom_shadow - bottom + 1};
  region.shadow = RECT{left + right_shadow, top + bottom_shadow, width - right, height - bottom};
  return region;
}

bool ShapeForm(HWND window, int right_shadow, int bottom_shadow) {
  const FormRegion shape = FormRegionOf(window, right_shadow, bottom_shadow);
  HRGN body = CreateRectRgnIndirect(&shape.body);
  HRGN shadow = CreateRectRgnIndirect(&shape.shadow);
  bool shaped = false;
  if (body != nullptr && shadow != nullptr && CombineRgn(body, body, shadow, RGN_OR) != ERROR) {
    // Once the window holds the region it is the system's; only a refused region stays ours.
    shaped = SetWindowRgn(window, body, TRUE) != 0;
  }
  if (!shaped && body != nullptr) DeleteObject(body);
  if (shadow != nullptr) DeleteObject(shadow);
  return shaped;
}

}  // namespace transit::win32
