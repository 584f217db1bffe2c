// The form class the library registers, chosen by the build: the Win32 forms, the Qt forms, or
// none.
#pragma once

#include "frame/descriptor.h"

namespace transit {

// The form class of this build, or nullptr when it has no forms. Only fills data, so the
// load-time registration may call it.
[[nodiscard]] tFormClass* TransitFormClass();

}  // namespace transit
