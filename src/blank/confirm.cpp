/*
 * Keeps one process-wide confirmation hook, which SetConfirmHook replaces and each Confirm call
 * goes through.
 */
#include "blank/confirm.h"

#include <utility>

namespace transit {

namespace {
ConfirmHook& Hook() {
  // Built on first use, so the hook exists before any caller, whatever the order of static
  // initialisation.
  static ConfirmHook hook;
  return hook;
}
}  // namespace

void SetConfirmHook(ConfirmHook hook) {
  Hook() = std::move(hook);
}

int Confirm(std::string_view message, DialogType type, std::uint16_t buttons, int countdown,
            int timeout_result) {
  if (!Hook()) return timeout_result;
  return Hook()(message, type, buttons, countdown, timeout_result);
}

}  // namespace transit
