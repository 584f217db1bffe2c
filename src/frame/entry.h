// The three entry points, as the library exports them.
#pragma once

#include <cstdint>

#include "transit_host.h"

namespace transit {

bool Initialize(PT_Handle main_window, std::int32_t* type_id, const char** type_name,
                PT_HostCallback callback, std::int32_t* result);
bool ProcessMessage(PT_Handle handle, std::int32_t code, PT_MessageRecord* record,
                    std::int32_t* result);
bool Finalize(std::int32_t* result);

}  // namespace transit
