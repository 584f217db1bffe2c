/*
 * Tracks plug-in code on the stack in three file-level globals: every scope counts in the depth,
 * and any scope other than a request also replaces the innermost kind and advances the epoch on
 * entry and on exit.
 */
#include "frame/activity.h"

namespace transit {

namespace {
// The host calls on its user-interface thread only.
int g_depth = 0;
std::uint64_t g_epoch = 0;
ActivityScope::Kind g_innermost = ActivityScope::Kind::kCode;
}  // namespace

ActivityScope::ActivityScope(Kind kind) : kind_(kind), outer_(g_innermost) {
  ++g_depth;
  // A request leaves the innermost kind as it was, so InMessage still sees the message that sent
  // it.
  if (kind_ == Kind::kRequest) return;
  g_innermost = kind_;
  ++g_epoch;
}

ActivityScope::~ActivityScope() {
  --g_depth;
  if (kind_ == Kind::kRequest) return;
  g_innermost = outer_;
  ++g_epoch;
}

bool ActivityScope::InMessage() {
  return g_depth > 0 && g_innermost == Kind::kMessage;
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
