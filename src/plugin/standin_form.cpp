#include "plugin/standin_form.h"

#include "blank/blank.h"
#include "blank/confirm.h"
#include "forms/application.h"
#include "forms/message_dialog.h"

namespace transit {

void tStandInForm::SetBlank(tRMTBlank* blank) {
  if (blank != nullptr) blank->SetForm(this);
}

bool tStandInFormClass::StartApplication() {
  if (!StartFormsApplication()) return false;
  InstallMessageDialogHook();
  return true;
}

void tStandInFormClass::ReleaseApplication() {
  // The dialog must not outlive the application it is shown in.
  SetConfirmHook(nullptr);
  StopFormsApplication();
}

}  // namespace transit
