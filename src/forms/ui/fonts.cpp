/*
 * Walks a form's control tree and switches fonts of the kSans family to kArial, but only when the
 * screen is not at 96 dpi.
 */
#include "forms/ui/fonts.h"

namespace transit::ui {

namespace {

void AdjustFont(TControl* control) {
  if (!control->HasOwnFont()) return;  // it follows its parent's
  tFont font = control->Font();
  if (font.Family != tFont::tFamily::kSans) return;
  font.Family = tFont::tFamily::kArial;
  control->SetFont(font);
}

}  // namespace

bool IsStandardDpi() {
  // 0 means not read yet; without a toolkit it stays 0, so a later call reads it.
  static int dpi = 0;
  if (dpi == 0) {
    if (!HasToolkit()) return true;  // asked again once there is a screen
    dpi = Toolkit().ScreenDpi();
  }
  return dpi == 96;
}

void AdjustFormFonts(TWinControl* control) {
  if (IsStandardDpi()) return;
  AdjustFont(control);
  for (int i = 0; i < control->ControlCount(); ++i) {
    TControl* child = control->Control(i);
    AdjustFont(child);
    if (auto* windowed = dynamic_cast<TWinControl*>(child)) AdjustFormFonts(windowed);
  }
}

}  // namespace transit::ui
