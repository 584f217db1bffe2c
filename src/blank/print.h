// Pieces of the print macros that every blank kind shares.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "blank/history.h"
#include "frame/record.h"

namespace transit {

// A text typed value (type 1), cut to the area's capacity.
void WriteMacroText(RecordView area, std::string_view text);
// The HISTORY listing: a "DD MMMM YYYY" line per calendar day, then "  HH:NN:SS " and the
// entry text per entry; every line ends with CR LF.
std::string HistoryListing(const tBlankHistory& history);
// ZAKDUR: empty for a negative duration; else `format` (default "%d") applied to the seconds,
// hours, minutes and seconds of the minute, typed as an integer.
void ZakDurValue(std::int32_t seconds, std::string_view format, RecordView area, std::string& text);

}  // namespace transit
