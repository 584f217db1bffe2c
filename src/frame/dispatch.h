// Host-to-plug-in message dispatch: the frame's own message handler and its three groups,
// each in a file of its own (class_messages.cpp, blank_messages.cpp, form_messages.cpp).
#pragma once

#include <cstdint>

#include "transit_host.h"

namespace transit {

// Checks the record header, routes by the code's high 16 bits (0 class, 3 blank, 5 form) and
// copies the outcome into the record's ResultCode and Success.
bool DispatchHostMessage(PT_Handle handle, std::int32_t code, PT_MessageRecord* record,
                         std::int32_t* result);

bool DispatchClassMessage(PT_Handle handle, std::int32_t code, PT_MessageRecord* record,
                          std::int32_t* result);
bool DispatchBlankMessage(PT_Handle handle, std::int32_t code, PT_MessageRecord* record,
                          std::int32_t* result);
bool DispatchFormMessage(PT_Handle handle, std::int32_t code, PT_MessageRecord* record,
                         std::int32_t* result);

}  // namespace transit
