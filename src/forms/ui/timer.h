// A repeating timer on the user-interface thread (the message dialog's countdown).
#pragma once

#include <functional>
#include <memory>

#include "forms/toolkit.h"

namespace transit::ui {

class TTimer {
 public:
  TTimer() = default;
  ~TTimer();
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  // Milliseconds between ticks (1000 by default); a running timer restarts with it.
  void SetInterval(int milliseconds);
  int Interval() const { return interval_; }
  // Runs while enabled and the interval is above 0.
  void SetEnabled(bool enabled);
  bool Enabled() const { return enabled_; }

  // Each tick. It may disable or destroy the timer.
  std::function<void()> OnTimer;

 private:
  void Apply();

  int interval_ = 1000;
  bool enabled_ = false;
  std::unique_ptr<tNativeTimer> native_;
  // Cleared when the timer is destroyed, so a tick in progress knows.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace transit::ui
