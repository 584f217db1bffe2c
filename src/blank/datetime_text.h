// The 14-digit date-time text of data texts and histories: "YYYYMMDDHHNNSS".
#pragma once

#include <string>
#include <string_view>

#include "base/datetime.h"

namespace transit {

// 0 (none) is written as 18991230000000.
std::string DateTimeToText(TDateTime t);
// The default for an empty text, a missing or non-numeric piece, or an invalid date or time;
// characters after the 14th are ignored.
TDateTime TextToDateTime(std::string_view text, TDateTime fallback);

}  // namespace transit
