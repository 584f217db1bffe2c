/*
 * Converts date-times to and from the 14-digit text. Writing decodes the value once and puts each
 * field as zero-padded digits. Reading takes a direct path for exactly fourteen digits; otherwise
 * it trims the text and reads each field from its fixed position. In both cases TryEncodeDateTime
 * judges whether the date is valid.
 */
#include "blank/datetime_text.h"

#include <algorithm>
#include <optional>

#include "base/cp1251.h"

namespace transit {

namespace {

// Writes the lowest `width` decimal digits right to left, zero-padded and with no terminator;
// higher digits are dropped, so 12345 at width 4 gives "2345".
void PutDigits(char* out, int value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

// A trimmed decimal integer piece of the text, 1-based like the text's positions.
std::optional<int> Piece(std::string_view text, std::size_t first, std::size_t count) {
  // Positions past the text's end give none. The piece itself may be blank-padded or signed, e.g.
  // " 9" reads as 9.
  if (text.size() < first - 1 + count) return std::nullopt;
  std::string_view piece = Trim(text.substr(first - 1, count));
  bool negative = false;
  if (!piece.empty() && (piece[0] == '-' || piece[0] == '+')) {
    negative = piece[0] == '-';
    piece.remove_prefix(1);
  }
  if (piece.empty()) return std::nullopt;
  int value = 0;
  for (char c : piece) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');  // at most four digits
  }
  return negative ? -value : value;
}

// The value of digits known to be digits.
int Digits(const char* at, int count) {
  int value = 0;
  for (int i = 0; i < count; ++i) value = value * 10 + (at[i] - '0');
  return value;
}

}  // namespace

void DateTimeToText(TDateTime t, char* out) {
  CivilDateTime c = DecodeDateTime(t);
  // A decoded year of 0 stands for no date, so the fields of the zero value are written instead.
  if (c.year == 0) c = DecodeDateTime(0);
  PutDigits(out, c.year, 4);
  PutDigits(out + 4, c.month, 2);
  PutDigits(out + 6, c.day, 2);
  PutDigits(out + 8, c.hour, 2);
  PutDigits(out + 10, c.minute, 2);
  PutDigits(out + 12, c.second, 2);
}

std::string DateTimeToText(TDateTime t) {
  std::string text(kDateTimeTextSize, '0');
  DateTimeToText(t, text.data());
  return text;
}

TDateTime TextToDateTime(std::string_view text, TDateTime fallback) {
  return TryTextToDateTime(text).value_or(fallback);
}

std::optional<TDateTime> TryTextToDateTime(std::string_view text) {
  constexpr std::nullopt_t fallback = std::nullopt;
  TDateTime result = 0;
  // Only an exact 14-digit text takes this path. "20240105 93000" does not: it is trimmed and read
  // piece by piece, and its piece " 9" gives hour 9.
  if (text.size() == kDateTimeTextSize &&
      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    // The text as it is written: its pieces read directly.
    const char* at = text.data();
    if (!TryEncodeDateTime(Digits(at, 4), Digits(at + 4, 2), Digits(at + 6, 2), Digits(at + 8, 2),
                           Digits(at + 10, 2), Digits(at + 12, 2), 0, result)) {
      return fallback;
    }
    return result;
  }
  text = Trim(text);
  if (text.empty()) return fallback;
  const auto year = Piece(text, 1, 4);
  const auto month = Piece(text, 5, 2);
  const auto day = Piece(text, 7, 2);
  const auto hour = Piece(text, 9, 2);
  const auto minute = Piece(text, 11, 2);
  const auto second = Piece(text, 13, 2);
  // A piece past the end of a short text is none too, so a text of fewer than fourteen characters
  // is never read.
  if (!year || !month || !day || !hour || !minute || !second) return fallback;
  if (!TryEncodeDateTime(*year, *month, *day, *hour, *minute, *second, 0, result)) return fallback;
  return result;
}

}  // namespace transit
