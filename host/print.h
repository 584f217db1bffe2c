// Printing a blank: the template's macro fields filled with the values the plug-in gives
// through class message 3, and the history listing, which the desk fills itself.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace desk {

struct MacroValue {
  std::uint8_t type = 0;  // 1 text, 2 int32, 5 date-time
  std::string data;
};
using MacroSource = std::function<std::optional<MacroValue>(std::string_view name)>;

// Replaces every field {\Name} or {\Name,"format"} (blanks inside give its width) by the value,
// cut or padded to the field's width. The field named History takes `history`, one line per
// line of the printout, each further line indented to the field's column. Code page 1251.
std::string ExpandTemplate(std::string_view layout, const MacroSource& source,
                           const std::vector<std::string>& history);

}  // namespace desk
