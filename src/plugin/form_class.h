// The form class the library registers: it runs the forms' application (with the plug-in's
// message dialog as the blanks' confirmation) and creates the operator's edit form.
#pragma once

#include <memory>

#include "frame/descriptor.h"

namespace transit {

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

}  // namespace transit
