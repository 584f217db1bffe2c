// Modal windows of the plug-in (the message dialog, the pick lists) run their own message loop
// with their owner disabled; the host's messages still arrive meanwhile.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

namespace transit::win32 {

// How a modal loop ended.
enum class ModalEnd {
  kDone,        // the window's answer is there
  kWindowGone,  // the window was destroyed by someone else
  kQuit,        // the application quits; the quit message is posted again for the outer loop
};

// Disables windows for the lifetime of a modal window and enables them again at End (or at
// destruction), which the caller does before the modal window is destroyed, so that the system
// hands the activation back to the owner and not to some other application. Only the windows
// this disabled are enabled again, so nested modal windows leave them as the outer one wants.
class DisabledWindows {
 public:
  explicit DisabledWindows(const std::vector<HWND>& windows);
  ~DisabledWindows();
  DisabledWindows(const DisabledWindows&) = delete;
  DisabledWindows& operator=(const DisabledWindows&) = delete;
  void End();

 private:
  std::vector<HWND> disabled_;
};

// The windows a modal window disables: the thread's visible, enabled top-level windows other than
// `modal` (the host's main window, the blank form, other windows of the plug-in).
[[nodiscard]] std::vector<HWND> WindowsBesideModal(HWND modal);

// Dispatches messages (translated, so character messages arise) until `done` answers true,
// `window` (when given) is gone, or a quit message arrives, which is posted again.
ModalEnd PumpMessagesUntil(HWND window, const std::function<bool()>& done);

// Shows `window` and pumps until `done`, with `owner` (may be null) disabled meanwhile and
// enabled again before this returns; the caller then destroys or hides the window.
ModalEnd RunModalLoop(HWND owner, HWND window, const std::function<bool()>& done);

}  // namespace transit::win32
