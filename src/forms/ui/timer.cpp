#include "forms/ui/timer.h"

namespace transit::ui {

TTimer::~TTimer() {
  *alive_ = false;
}

void TTimer::SetInterval(int milliseconds) {
  interval_ = milliseconds;
  Apply();
}

void TTimer::SetEnabled(bool enabled) {
  enabled_ = enabled;
  Apply();
}

void TTimer::Apply() {
  if (!enabled_ || interval_ <= 0) {
    if (native_ != nullptr) native_->Stop();
    return;
  }
  if (native_ == nullptr) {
    native_ = Toolkit().CreateTimer([this, alive = alive_] {
      if (!*alive || !OnTimer) return;
      // A copy: the tick may destroy the timer and its handler with it.
      const std::function<void()> on_timer = OnTimer;
      on_timer();
    });
  }
  native_->Start(interval_);
}

}  // namespace transit::ui
