// The host's side of printing: a template's macro fields filled with the values a blank gives.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace transit::host {

// A typed macro value as class message 3 returns it: 1 text, 2 int32, 5 date-time double.
struct MacroValue {
  std::uint8_t type = 0;
  std::string data;
};

// Answers the value of a macro, or none when the blank gave no typed value.
using MacroSource = std::function<std::optional<MacroValue>(std::string_view name)>;

// Replaces every field {\Name} or {\Name,"format"} (padded with blanks to its width) by the
// value, formatted with the field's format and cut or padded to the field's width. CP1251.
std::string ExpandTemplate(std::string_view text, const MacroSource& source);

}  // namespace transit::host
