// Modal windows of the plug-in (the message dialog, the pick lists) run their own message loop
// with their owner disabled; the host's messages still arrive meanwhile.
#pragma once

#include <windows.h>

#include <functional>

namespace transit::win32 {

// How a modal loop ended.
enum class ModalEnd {
  kDone,        // the window's answer is there
  kWindowGone,  // the window was destroyed by someone else
  kQuit,        // the application quits; the quit message is posted again for the outer loop
};

// Disables the owner for the lifetime of a modal window and enables it again at End (or at
// destruction), which the caller does before the window is destroyed, so that the system hands
// the activation back to the owner and not to some other application.
class ModalOwner {
 public:
  explicit ModalOwner(HWND owner);
  ~ModalOwner();
  ModalOwner(const ModalOwner&) = delete;
  ModalOwner& operator=(const ModalOwner&) = delete;
  void End();

 private:
  HWND owner_;
  bool reenable_ = false;
};

// Shows `window` and dispatches messages (translated, so character messages arise) until `done`
// answers true, the window is gone, or a quit message arrives. `owner` (may be null) is disabled
// meanwhile and enabled again before this returns; the caller then destroys or hides the window.
ModalEnd RunModalLoop(HWND owner, HWND window, const std::function<bool()>& done);

}  // namespace transit::win32
