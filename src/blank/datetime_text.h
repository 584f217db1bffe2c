// The 14-digit date-time text of data texts and histories: "YYYYMMDDHHNNSS".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/datetime.h"

namespace transit {

inline constexpr std::size_t kDateTimeTextSize = 14;

// The value is rounded to the millisecond and the milliseconds dropped. 0 (none) is written as
// 18991230000000; so is a value that is no date of the years 1 to 9999, which then reads back
// as none instead of as the reader's default.
std::string DateTimeToText(TDateTime t);
// The same into out[0..14).
void DateTimeToText(TDateTime t, char* out);
// The default for an empty text, a missing or non-numeric piece, or an invalid date or time;
// blanks around the text and around each piece are ignored, characters after the 14th too.
TDateTime TextToDateTime(std::string_view text, TDateTime fallback);
// The same, none where that gives the default.
std::optional<TDateTime> TryTextToDateTime(std::string_view text);

}  // namespace transit
