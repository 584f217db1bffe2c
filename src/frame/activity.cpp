#include "frame/activity.h"

namespace transit {

namespace {
// The host calls on its user-interface thread only.
int g_depth = 0;
std::uint64_t g_epoch = 0;
}  // namespace

ActivityScope::ActivityScope(Kind kind) : kind_(kind) {
  ++g_depth;
  if (kind_ == Kind::kCode) ++g_epoch;
}

ActivityScope::~ActivityScope() {
  --g_depth;
  if (kind_ == Kind::kCode) ++g_epoch;
}

int ActivityScope::Depth() {
  return g_depth;
}

std::uint64_t ActivityScope::Epoch() {
  return g_epoch;
}

void ActivityScope::NewEpoch() {
  ++g_epoch;
}

}  // namespace transit
