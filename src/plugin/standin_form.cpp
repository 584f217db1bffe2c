#include "plugin/standin_form.h"

#include "blank/blank.h"

namespace transit {

void tStandInForm::SetBlank(tRMTBlank* blank) {
  if (blank != nullptr) blank->SetForm(this);
}

}  // namespace transit
