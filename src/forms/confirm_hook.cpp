// Kept apart from message_dialog.cpp: only a binary that installs the hook links the blank
// layer's confirmation.
#include "blank/confirm.h"
#include "forms/message_dialog.h"

namespace transit {

void InstallMessageDialogHook() {
  SetConfirmHook([](std::string_view message, DialogType type, std::uint16_t buttons, int countdown,
                    int timeout_result) {
    return MessageDialog(message, type, buttons, countdown,
                         static_cast<std::uint16_t>(timeout_result));
  });
}

}  // namespace transit
