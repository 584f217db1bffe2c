// The Qt form class: it runs the forms' application (with the plug-in's message dialog as the
// blanks' confirmation) and creates the operator's edit form.
#include "plugin/form_class.h"

#include <cstdlib>
#include <memory>

#include "blank/confirm.h"
#include "forms/message_dialog.h"
#include "forms/qt/application.h"
#include "forms/qt/qt_toolkit.h"
#include "forms/transit_form.h"

namespace transit {

namespace {

class tQtFormClass : public tFormClass {
 public:
  bool StartApplication() override;
  PT_Handle ApplicationOwner() override { return owner_; }
  void SetApplicationOwner(PT_Handle window) override { owner_ = window; }
  std::unique_ptr<tSharedForm> CreateForm() override;
  void ReleaseApplication() override;

 private:
  PT_Handle owner_ = nullptr;
};

}  // namespace

bool tQtFormClass::StartApplication() {
  if (!StartFormsApplication()) return false;
  // The forms' controls are drawn by Qt from here until the application is released.
  InstallQtToolkit();
  InstallMessageDialogHook();
  return true;
}

namespace {

// A host that ends without PT_Finalize leaves the form to the process's exit, when Qt's own
// statics are already gone: destroying a widget then crashes. The form is left to the system
// instead, as the application is (this runs before the descriptor is destroyed, having been
// registered after it was made).
tSharedForm* g_left_at_exit = nullptr;

void LeaveTheFormAtExit() {
  g_left_at_exit = PluginDescriptor().SharedForm.release();
}

}  // namespace

std::unique_ptr<tSharedForm> tQtFormClass::CreateForm() {
  const tBlankClass* blank_class = PluginDescriptor().BlankClass;
  if (blank_class == nullptr) return nullptr;
  static const bool registered = std::atexit(&LeaveTheFormAtExit) == 0;
  (void)registered;
  return std::make_unique<TfmTransitMTF>(*blank_class);
}

void tQtFormClass::ReleaseApplication() {
  // The dialog must not outlive the application it is shown in.
  SetConfirmHook(nullptr);
  RemoveQtToolkit();
  StopFormsApplication();
}

tFormClass* TransitFormClass() {
  static tQtFormClass form_class;
  return &form_class;
}

}  // namespace transit
