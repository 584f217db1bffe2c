// The shared edit form as a blank sees it. The Qt form implements it; tests use a double.
#pragma once

#include <cstdint>
#include <string_view>

#include "frame/descriptor.h"

namespace transit {

class tRMTBlank;

class tBlankForm : public tSharedForm {
 public:
  // Binds the blank (the form calls the blank's SetForm, loads the fields and shows itself) or,
  // with none, unbinds whatever blank it shows.
  virtual void SetBlank(tRMTBlank* blank) = 0;
  virtual tRMTBlank* Blank() const = 0;
  // Above 0 while the form writes into its blank itself.
  virtual int UpdateCount() const = 0;
  // The focused field's pending change goes into the blank.
  virtual void CommitEdits() = 0;
  virtual void RefreshView() = 0;
  virtual void UpdateSourceIcon() = 0;
  virtual void UpdateEnabling() = 0;
  virtual void ApplyShowMode(std::int32_t mode) = 0;
  // Shows the bound blank's talk as it is now; the blank calls it on its ticks.
  virtual void UpdateTalkInfo() = 0;
};

// The descriptor's shared form, when it is a blank form; none before PT_Initialize.
tBlankForm* SharedBlankForm();

}  // namespace transit
