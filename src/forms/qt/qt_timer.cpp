/*
 * Connects the callback to each timeout, with the timer as the connection's context.
 */
#include <utility>

#include "forms/qt/qt_loops.h"

namespace transit {

QtTimer::QtTimer(std::function<void()> on_timer) {
  QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(on_timer));
}

}  // namespace transit
