/*
 * Relays one focus move to the forms involved, the entered form first.
 */
#include "forms/ui/focus_notice.h"

namespace transit::ui {

void TellFocusMoved(tNativeControl* from, tControlEvents* from_form, tNativeControl* to,
                    tControlEvents* to_form) {
  if (to_form != nullptr) to_form->FocusChanged(from, to);
  // A move within one form is told once, above.
  if (from_form != nullptr && from_form != to_form) from_form->FocusChanged(from, nullptr);
}

}  // namespace transit::ui
