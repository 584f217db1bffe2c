// Placeholder until the file log lands: keeps the open state and feeds the observer.
#include "log/log.h"

#include <mutex>
#include <string>

namespace transit {
namespace {
std::mutex g_mutex;
bool g_open = false;
LogObserver g_observer;
}  // namespace

void OpenLog() {
  std::lock_guard lock(g_mutex);
  g_open = true;
}

void CloseLog() {
  std::lock_guard lock(g_mutex);
  g_open = false;
}

bool IsLogOpen() {
  std::lock_guard lock(g_mutex);
  return g_open;
}

bool LogMessage(std::string_view message) {
  std::lock_guard lock(g_mutex);
  if (!g_open) return false;
  if (g_observer) g_observer(message);
  return true;
}

void SetLogObserver(LogObserver observer) {
  std::lock_guard lock(g_mutex);
  g_observer = std::move(observer);
}

}  // namespace transit
