// The Win32 pieces the forms' windows stand on: the window class of the plug-in's module, the
// shaped popup owned by the host's main window, the page message, and window procedures that let
// nothing escape.
#pragma once

#include <windows.h>

#include <exception>
#include <optional>
#include <string>

namespace transit::win32 {

// The message a host posts to the form's window to turn its page: wParam 0 the next page, any
// other value the previous one.
inline constexpr UINT kPageMessage = WM_USER + 1000;

// The module that holds this code (transit.dll, or a test program that links it statically).
[[nodiscard]] HMODULE OwnModule();

// Logs an error that a window procedure stopped.
void ReportEscapedError(const char* where, const char* what) noexcept;

// Runs a window procedure's body. No exception may leave a window procedure: the system's frames
// lie between it and any handler (the 32-bit unwinder cannot cross them at all), so anything
// thrown is logged and the message answered with `on_error`.
template <typename Body>
LRESULT GuardedCall(const char* where, Body&& body, LRESULT on_error) noexcept {
  try {
    return body();
  } catch (const std::exception& error) {
    ReportEscapedError(where, error.what());
  } catch (...) {
    ReportEscapedError(where, "unknown error");
  }
  return on_error;
}

// What a window of the plug-in does with its messages. An answer of nullopt passes the message
// to the default procedure.
class WindowHandler {
 public:
  virtual ~WindowHandler() = default;
  virtual std::optional<LRESULT> HandleMessage(HWND window, UINT message, WPARAM wparam,
                                               LPARAM lparam) = 0;
  // The window is gone; no message follows.
  virtual void WindowDestroyed(HWND) {}
};

// One window class registered with this module's handle, for the plug-in's top-level windows. Its
// procedure hands every message to the WindowHandler given at creation. Unregistered when
// destroyed, which the plug-in does at its finalisation, after its windows are gone.
class WindowClass {
 public:
  explicit WindowClass(std::wstring name);
  ~WindowClass();
  WindowClass(const WindowClass&) = delete;
  WindowClass& operator=(const WindowClass&) = delete;

  [[nodiscard]] const std::wstring& Name() const { return name_; }
  [[nodiscard]] bool IsRegistered() const { return atom_ != 0; }

  // A popup window with a caption and a sizing frame, owned by `owner` (may be null), hidden,
  // whose client area is `client_width` × `client_height`. Null when the system refuses.
  [[nodiscard]] HWND CreatePopup(HWND owner, const std::wstring& caption, int client_width,
                                 int client_height, WindowHandler* handler,
                                 DWORD extra_style = 0) const;
  // A child window of `parent` with the given styles and control identifier, hidden unless the
  // style says WS_VISIBLE.
  [[nodiscard]] HWND CreateChild(HWND parent, DWORD style, DWORD ex_style, int id,
                                 WindowHandler* handler) const;

 private:
  std::wstring name_;
  ATOM atom_ = 0;
};

// The handler a window of a WindowClass was created with (null for other windows).
[[nodiscard]] WindowHandler* HandlerOf(HWND window);

// The window region of a form whose shadow panels are `right_shadow` wide at the right and
// `bottom_shadow` high at the bottom, from the window's current size and frame: the body (the
// client area less the shadow panels, with one more column and row) united with the body moved
// right by the right shadow's width and down by the bottom shadow's height. The caption and the
// frame fall outside. Rectangles are in window coordinates, right and bottom exclusive.
struct FormRegion {
  RECT body;
  RECT shadow;
};
[[nodiscard]] FormRegion FormRegionOf(HWND window, int right_shadow, int bottom_shadow);
// Sets that region on the window. Once set, the region belongs to the system; false when the
// system refused it (the window then stays unshaped).
bool ShapeForm(HWND window, int right_shadow, int bottom_shadow);

// Page-turn direction of a kPageMessage.
[[nodiscard]] inline bool IsNextPage(WPARAM wparam) {
  return wparam == 0;
}

}  // namespace transit::win32
