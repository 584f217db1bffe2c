// Integers as text, read the way the host's runtime reads them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace transit {

// Reads an integer: leading blanks (' ') are skipped, then an optional sign, then decimal digits,
// or hexadecimal digits after "$" or "0x". Nothing may follow the digits, not even a blank. A
// decimal value must fit the type; a hexadecimal one may use all its bits ("$FFFFFFFF" is -1).
// False (and out untouched) when the text is not such an integer.
[[nodiscard]] bool TryStrToInt(std::string_view text, int& out);
[[nodiscard]] bool TryStrToInt64(std::string_view text, std::int64_t& out);
// The integer of the text, or `def` when it is not one.
int StrToIntDef(std::string_view text, int def);

// Decimal text of an integer.
std::string IntToStr(std::int64_t value);

}  // namespace transit
