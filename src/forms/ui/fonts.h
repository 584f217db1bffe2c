// The forms' fonts at a resolution other than the designed 96 dpi.
#pragma once

#include "forms/ui/control.h"

namespace transit::ui {

// The screen's horizontal resolution is 96 dpi; read once per process.
bool IsStandardDpi();

// At a resolution other than 96 dpi: "MS Sans Serif" becomes "Arial" in the control and in every
// control below it that has a font of its own. A font here is a pixel height drawn as designed
// whatever the resolution, so no size changes.
void AdjustFormFonts(TWinControl* control);

}  // namespace transit::ui
