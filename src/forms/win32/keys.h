// Key routing without a thread-wide hook: every child control of a form is subclassed, so its
// key and character messages reach the form before the control's own procedure.
#pragma once

#include <windows.h>

namespace transit::win32 {

// Sees the key and character messages of the controls subclassed for it.
class KeySink {
 public:
  virtual ~KeySink() = default;
  // True when the form consumed the message; the control then never sees it. Otherwise the
  // control receives `key`, which the form may have changed (an upper-case letter, or the key
  // code that the host answered).
  virtual bool PreviewKeyMessage(HWND control, UINT message, WPARAM& key, LPARAM lparam) = 0;
};

// Routes `control`'s key and character messages (WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_SYSKEYDOWN,
// WM_SYSKEYUP, WM_SYSCHAR) through `sink` first. The routing ends by itself when the control is
// destroyed, or with StopKeyRouting. False when the system refused the subclass.
bool RouteKeys(HWND control, KeySink* sink);
void StopKeyRouting(HWND control);
// RouteKeys for `parent`'s child windows at every depth.
void RouteKeysOfChildren(HWND parent, KeySink* sink);

// True for a message that the form consumes after everything else had its chance, so that
// nothing beeps and the system menu stays shut: Alt pressed or released alone, and a system
// character that no accelerator took.
[[nodiscard]] bool IsUnusedSystemKey(UINT message, WPARAM wparam);

// The shift state of the key message being handled, as the protocol carries it: 1 Shift, 2 Alt,
// 4 Ctrl, 8, 16 and 32 the left, right and middle buttons.
[[nodiscard]] int MessageShiftState();

}  // namespace transit::win32
