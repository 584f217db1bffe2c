// The Qt toolkit's timer and nested event loop.
#pragma once

#include <QEventLoop>
#include <QTimer>
#include <functional>

#include "forms/toolkit.h"

namespace transit {

// The callback runs on each timeout until Stop, since a QTimer repeats unless it is made
// single-shot.
class QtTimer final : public tNativeTimer {
 public:
  explicit QtTimer(std::function<void()> on_timer);
  void Start(int milliseconds) override { timer_.start(milliseconds); }
  void Stop() override { timer_.stop(); }
  bool Active() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
};

class QtModalLoop final : public tModalLoop {
 public:
  void Run() override;
  void Quit() override;

 private:
  QEventLoop loop_;
  // Remembers a Quit that came before Run, so Run returns at once.
  bool quit_ = false;
};

}  // namespace transit
