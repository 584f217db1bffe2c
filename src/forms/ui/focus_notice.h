// The forms hear of a focus move from here, whichever toolkit saw it.
#pragma once

#include "forms/toolkit.h"

namespace transit::ui {

// After the focus moved from `from` to `to` (nullptr: none of the plug-in's controls): the form
// it entered hears of the move, and the form it left, when another, hears that it left.
// `from_form` and `to_form` are the events of the forms holding them, nullptr for none.
void TellFocusMoved(tNativeControl* from, tControlEvents* from_form, tNativeControl* to,
                    tControlEvents* to_form);

}  // namespace transit::ui
