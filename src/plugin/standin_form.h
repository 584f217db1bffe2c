// The form class the library registers until the edit form exists: it runs the forms'
// application (with the plug-in's message dialog as the blanks' confirmation) and a shared
// form that binds blanks and is never visible.
#pragma once

#include <memory>

#include "blank/form.h"
#include "frame/descriptor.h"

namespace transit {

class tStandInForm : public tBlankForm {
 public:
  void Hide() override {}
  bool IsVisible() const override { return false; }
  WireHandle WindowHandle() const override { return 0; }
  void ShowPreview(std::optional<std::string_view>) override {}
  Point GetScreenOrigin() override { return {}; }
  void SetBlank(tRMTBlank* blank) override;
  tRMTBlank* Blank() const override { return nullptr; }
  int UpdateCount() const override { return 0; }
  void CommitEdits() override {}
  void RefreshView() override {}
  void UpdateSourceIcon() override {}
  void UpdateEnabling() override {}
  void ApplyShowMode(std::int32_t) override {}
  void SetTalkLine(std::string_view) override {}
};

class tStandInFormClass : public tFormClass {
 public:
  bool StartApplication() override;
  PT_Handle ApplicationOwner() override { return owner_; }
  void SetApplicationOwner(PT_Handle window) override { owner_ = window; }
  std::unique_ptr<tSharedForm> CreateForm() override { return std::make_unique<tStandInForm>(); }
  void ReleaseApplication() override;

 private:
  PT_Handle owner_ = nullptr;
};

}  // namespace transit
