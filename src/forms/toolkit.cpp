/*
 * Holds the single process-wide toolkit pointer that SetToolkit installs and Toolkit hands out.
 */
#include "forms/toolkit.h"

#include <cassert>

namespace transit {

namespace {

tToolkit* current = nullptr;

}  // namespace

tToolkit& Toolkit() {
  assert(current != nullptr);
  return *current;
}

bool HasToolkit() {
  return current != nullptr;
}

void SetToolkit(tToolkit* toolkit) {
  current = toolkit;
}

}  // namespace transit
