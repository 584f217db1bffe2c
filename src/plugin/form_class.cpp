#include "plugin/form_class.h"

#include "blank/confirm.h"
#include "forms/application.h"
#include "forms/message_dialog.h"
#include "forms/transit_form.h"

namespace transit {

bool tQtFormClass::StartApplication() {
  if (!StartFormsApplication()) return false;
  InstallMessageDialogHook();
  return true;
}

std::unique_ptr<tSharedForm> tQtFormClass::CreateForm() {
  const tBlankClass* blank_class = PluginDescriptor().BlankClass;
  if (blank_class == nullptr) return nullptr;
  return std::make_unique<TfmTransitMTF>(*blank_class);
}

void tQtFormClass::ReleaseApplication() {
  // The dialog must not outlive the application it is shown in.
  SetConfirmHook(nullptr);
  StopFormsApplication();
}

}  // namespace transit
