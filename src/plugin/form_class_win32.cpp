// The Win32 form class: the forms drawn with native Win32 controls. Starting it installs the
// Win32 toolkit (window classes of this DLL, registered with its own module handle) and the
// plug-in's message dialog as the blanks' confirmation; the operator's form is owned by the main
// window the host gave. Releasing it, after the forms, destroys the toolkit, which unregisters
// the window classes and frees the RichEdit library it loaded at run time.
#include "plugin/form_class.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "blank/confirm.h"
#include "forms/message_dialog.h"
#include "forms/transit_form.h"
#include "forms/win32/win32_toolkit.h"

namespace transit {

namespace {

class tWin32FormClass : public tFormClass {
 public:
  bool StartApplication() override;
  PT_Handle ApplicationOwner() override { return owner_; }
  void SetApplicationOwner(PT_Handle window) override;
  std::unique_ptr<tSharedForm> CreateForm() override;
  void ReleaseApplication() override;

 private:
  PT_Handle owner_ = nullptr;
};

// A host that ends without PT_Finalize leaves the form to the process's exit: by then the
// system may already have destroyed the thread's windows, so the form is left to it (this runs
// before the descriptor is destroyed, having been registered after it was made).
tSharedForm* g_left_at_exit = nullptr;

void LeaveTheFormAtExit() {
  g_left_at_exit = PluginDescriptor().SharedForm.release();
}

// The operator's form of this build, when there is one.
TfmTransitMTF* SharedTransitForm() {
  return dynamic_cast<TfmTransitMTF*>(PluginDescriptor().SharedForm.get());
}

}  // namespace

bool tWin32FormClass::StartApplication() {
  win32::InstallWin32Toolkit();
  InstallMessageDialogHook();
  return true;
}

void tWin32FormClass::SetApplicationOwner(PT_Handle window) {
  owner_ = window;
  // The form follows its owner: shown above it, minimised and hidden with it.
  if (TfmTransitMTF* form = SharedTransitForm()) {
    form->SetOwnerHandle(reinterpret_cast<std::uintptr_t>(window));
  }
}

std::unique_ptr<tSharedForm> tWin32FormClass::CreateForm() {
  const tBlankClass* blank_class = PluginDescriptor().BlankClass;
  if (blank_class == nullptr) return nullptr;
  static const bool registered = std::atexit(&LeaveTheFormAtExit) == 0;
  (void)registered;
  auto form = std::make_unique<TfmTransitMTF>(*blank_class);
  form->SetOwnerHandle(reinterpret_cast<std::uintptr_t>(owner_));
  return form;
}

void tWin32FormClass::ReleaseApplication() {
  // The dialog must not outlive the toolkit it is shown with.
  SetConfirmHook(nullptr);
  win32::DestroyWin32Toolkit();
}

tFormClass* TransitFormClass() {
  static tWin32FormClass form_class;
  return &form_class;
}

}  // namespace transit
