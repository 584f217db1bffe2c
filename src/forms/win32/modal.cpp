/*
 * Supports modal windows that run their own message loop. WindowsBesideModal collects the thread's
 * visible, enabled top-level windows, DisabledWindows disables those that were enabled and later
 * re-enables only those, and PumpMessagesUntil dispatches messages until a condition holds, the
 * window vanishes or a quit arrives. RunModalLoop combines these for a single owner.
 */
#include "forms/win32/modal.h"

#include <utility>

namespace transit::win32 {
namespace {

struct OtherWindows {
  HWND modal;
  std::vector<HWND> windows;
};

BOOL CALLBACK NoteOtherWindow(HWND window, LPARAM data) {
  auto* others = reinterpret_cast<OtherWindows*>(data);
  if (window != others->modal && IsWindowVisible(window) && IsWindowEnabled(window)) {
    try {
      others->windows.push_back(window);
    } catch (...) {
      return FALSE;  // nothing may be thrown through the system's frames
    }
  }
  return TRUE;
}

}  // namespace

std::vector<HWND> WindowsBesideModal(HWND modal) {
  OtherWindows others{modal, {}};
  EnumThreadWindows(GetCurrentThreadId(), &NoteOtherWindow, reinterpret_cast<LPARAM>(&others));
  return std::move(others.windows);
}

DisabledWindows::DisabledWindows(const std::vector<HWND>& windows) {
  for (HWND window : windows) {
    // EnableWindow answers whether the window was disabled before.
    if (window != nullptr && IsWindow(window) && EnableWindow(window, FALSE) == 0) {
      disabled_.push_back(window);
    }
  }
}

DisabledWindows::~DisabledWindows() {
  End();
}

void DisabledWindows::End() {
  for (HWND window : disabled_) {
    if (IsWindow(window)) EnableWindow(window, TRUE);
  }
  // Cleared, so the destructor's call after an explicit End enables nothing a second time.
  disabled_.clear();
}

ModalEnd PumpMessagesUntil(HWND window, const std::function<bool()>& done) {
  while (!done()) {
    if (window != nullptr && !IsWindow(window)) return ModalEnd::kWindowGone;
    MSG message{};
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      // WM_QUIT belongs to the host's loop: post it again and leave.
      PostQuitMessage(static_cast<int>(message.wParam));
      return ModalEnd::kQuit;
    }
    // GetMessageW answers -1 on failure; the loop then ends as though the window were gone.
    if (got == -1) return ModalEnd::kWindowGone;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return ModalEnd::kDone;
}

ModalEnd RunModalLoop(HWND owner, HWND window, const std::function<bool()>& done) {
  // A null owner is skipped by DisabledWindows, so nothing is disabled.
  DisabledWindows disabled({owner});
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  const ModalEnd end = PumpMessagesUntil(window, done);
  // The owner is enabled while the window still exists, before the caller destroys or hides it.
  disabled.End();
  return end;
}

}  // namespace transit::win32
