#include "forms/win32/modal.h"

namespace transit::win32 {

ModalOwner::ModalOwner(HWND owner) : owner_(owner) {
  // EnableWindow answers whether the window was disabled before: only what this disabled is
  // enabled again, so nested modal windows leave the owner as the outer one wants it.
  if (owner_ != nullptr && IsWindow(owner_)) reenable_ = EnableWindow(owner_, FALSE) == 0;
}

ModalOwner::~ModalOwner() {
  End();
}

void ModalOwner::End() {
  if (reenable_ && IsWindow(owner_)) EnableWindow(owner_, TRUE);
  reenable_ = false;
}

ModalEnd RunModalLoop(HWND owner, HWND window, const std::function<bool()>& done) {
  ModalOwner disabled(owner);
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  ModalEnd end = ModalEnd::kDone;
  while (!done()) {
    if (!IsWindow(window)) {
      end = ModalEnd::kWindowGone;
      break;
    }
    MSG message{};
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      // WM_QUIT belongs to the host's loop: post it again and leave.
      PostQuitMessage(static_cast<int>(message.wParam));
      end = ModalEnd::kQuit;
      break;
    }
    if (got == -1) {
      end = ModalEnd::kWindowGone;
      break;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  disabled.End();
  return end;
}

}  // namespace transit::win32
