// Printing a blank: the template's macro fields filled with the values the plug-in gives
// through class message 3, and the history listing, which the desk fills itself.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text.h"

namespace desk {

struct MacroValue {
  std::uint8_t type = 0;  // 1 text, 2 int32, 5 date-time
  std::string data;
};
using MacroSource = std::function<std::optional<MacroValue>(std::string_view name)>;

// Replaces every field {\Name} or {\Name,"format"} by its value as it is: a printout shows
// each value whole, with no gaps of padding, and no line ends in blanks. A value of several
// lines, and the field named History, which takes `history`, go on over the printout's lines,
// each further line indented to the field's column. Code page 1251.
std::string ExpandTemplate(std::string_view layout, const MacroSource& source,
                           const std::vector<std::string>& history);

// The desk's own template fields, which the blank's macros do not give, filled from its data
// text: DeskAmount (the final amount, else the amount so far), DeskCategory (the order's
// category), DeskNotes (its free notes, line by line). None for any other name.
std::optional<std::string> DeskField(std::string_view name, const DataText& data);

}  // namespace desk
