#include "frame/activity.h"

namespace transit {

namespace {
// The host calls on its user-interface thread only.
int g_depth = 0;
}  // namespace

ActivityScope::ActivityScope() {
  ++g_depth;
}

ActivityScope::~ActivityScope() {
  --g_depth;
}

int ActivityScope::Depth() {
  return g_depth;
}

}  // namespace transit
