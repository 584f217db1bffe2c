// The driver's helpers that need no toolkit of their own: waiting for modal windows and for
// conditions, on the forms' timers and the driver's event processing.
#include "driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "forms/ui/timer.h"

namespace transit::test {

namespace {

// The timers that wait for a modal window; each takes itself out when it has run.
std::vector<std::unique_ptr<ui::TTimer>>& ModalWaits() {
  static std::vector<std::unique_ptr<ui::TTimer>> waits;
  return waits;
}

}  // namespace

void OnModal(std::function<void(tWindowId modal)> action) {
  auto timer = std::make_unique<ui::TTimer>();
  ui::TTimer* const self = timer.get();
  const auto started = std::chrono::steady_clock::now();
  self->SetInterval(10);
  self->OnTimer = [self, action = std::move(action), started] {
    const tWindowId modal = Driver().ModalWindow();
    const bool late = std::chrono::steady_clock::now() - started > std::chrono::seconds(5);
    if (modal == 0 && !late) return;
    // Taken out before the action runs: the action may wait for another modal window. The timer
    // may go within its own tick.
    auto& waits = ModalWaits();
    const auto it = std::find_if(waits.begin(), waits.end(),
                                 [self](const auto& wait) { return wait.get() == self; });
    std::unique_ptr<ui::TTimer> done;
    if (it != waits.end()) {
      done = std::move(*it);
      waits.erase(it);
    }
    self->SetEnabled(false);
    if (modal != 0) {
      action(modal);
    } else {
      ADD_FAILURE() << "no modal window came up";
    }
  };
  self->SetEnabled(true);
  ModalWaits().push_back(std::move(timer));
}

void StopModalWaits() {
  ModalWaits().clear();
}

bool WaitFor(const std::function<bool()>& done, int milliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!done() && std::chrono::steady_clock::now() < end) Driver().Wait(5);
  return done();
}

int Grey(std::uint32_t rgb) {
  const int r = static_cast<int>((rgb >> 16) & 0xFF);
  const int g = static_cast<int>((rgb >> 8) & 0xFF);
  const int b = static_cast<int>(rgb & 0xFF);
  return (r * 11 + g * 16 + b * 5) / 32;  // as Qt's qGray weighs them
}

}  // namespace transit::test
