/*
 * Reads decimal or hexadecimal integer text for 32- and 64-bit targets through one parser. The
 * parser builds an unsigned magnitude, checks the range before each digit is added, applies the
 * sign by unsigned negation, and then narrows the result to the target width. The public functions
 * only choose the width and either pass the result on or fall back to a default.
 */
#include "base/numbers.h"

namespace transit {

namespace {

// Gives the digit's value, or -1 when the character is not a hex digit or is too large for the
// base. For example, 'A' in base 10 gives 10, which is not below 10, so the result is -1.
int DigitValue(char c, unsigned base) {
  int v = -1;
  if (c >= '0' && c <= '9') {
    v = c - '0';
  } else if (c >= 'A' && c <= 'F') {
    v = c - 'A' + 10;
  } else if (c >= 'a' && c <= 'f') {
    v = c - 'a' + 10;
  }
  return v >= 0 && static_cast<unsigned>(v) < base ? v : -1;
}

// `bits` is the width of the target type; the result is its value sign-extended to 64 bits.
bool ParseInteger(std::string_view text, unsigned bits, std::int64_t& out) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  unsigned base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Fails when no digits follow, as in "", "-", "$" or "0x".
  if (i == text.size()) return false;
  // Hexadecimal may fill every bit of the type (0xFFFFFFFF for 32 bits); 64 is handled apart
  // because shifting by the full width is undefined.
  const std::uint64_t hex_limit = bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
  // Decimal magnitudes go up to the magnitude of the type's minimum.
  const std::uint64_t dec_limit = std::uint64_t{1} << (bits - 1);
  const std::uint64_t limit = base == 16 ? hex_limit : dec_limit;
  std::uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const int d = DigitValue(text[i], base);
    if (d < 0) return false;
    // This tests magnitude*base+d <= limit without overflowing. For 32-bit "2147483649", at the
    // last digit (2147483648-9)/10 = 214748363 is below 214748364, so the text fails.
    if (magnitude > (limit - static_cast<unsigned>(d)) / base) return false;
    magnitude = magnitude * base + static_cast<unsigned>(d);
  }
  // Only a negative decimal may reach 2^(bits-1), the type's minimum; "2147483648" fails for 32
  // bits.
  if (base == 10 && !negative && magnitude == dec_limit) return false;
  // Wraps in unsigned arithmetic; the 32-bit cast then reads the low bits as signed, so
  // "$FFFFFFFF" gives -1.
  if (negative) magnitude = 0 - magnitude;
  if (bits == 32) {
    out = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
  } else {
    out = static_cast<std::int64_t>(magnitude);
  }
  return true;
}

}  // namespace

bool TryStrToInt(std::string_view text, int& out) {
  std::int64_t value = 0;
  if (!ParseInteger(text, 32, value)) return false;
  out = static_cast<int>(value);
  return true;
}

bool TryStrToInt64(std::string_view text, std::int64_t& out) {
  return ParseInteger(text, 64, out);
}

int StrToIntDef(std::string_view text, int def) {
  int value = def;
  return TryStrToInt(text, value) ? value : def;
}

std::string IntToStr(std::int64_t value) {
  return std::to_string(value);
}

}  // namespace transit
