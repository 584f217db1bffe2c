#include "blank/datetime_text.h"

#include <charconv>
#include <optional>

#include "base/cp1251.h"
#include "base/format.h"

namespace transit {

namespace {

// A trimmed decimal integer piece of the text, 1-based like the text's positions.
std::optional<int> Piece(std::string_view text, std::size_t first, std::size_t count) {
  if (text.size() < first - 1 + count) return std::nullopt;
  const std::string_view piece = Trim(text.substr(first - 1, count));
  int value = 0;
  const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  if (piece.empty() || ec != std::errc() || end != piece.data() + piece.size()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::string DateTimeToText(TDateTime t) {
  return FormatDateTime("YYYYMMDDHHNNSS", t);
}

TDateTime TextToDateTime(std::string_view text, TDateTime fallback) {
  text = Trim(text);
  if (text.empty()) return fallback;
  const auto year = Piece(text, 1, 4);
  const auto month = Piece(text, 5, 2);
  const auto day = Piece(text, 7, 2);
  const auto hour = Piece(text, 9, 2);
  const auto minute = Piece(text, 11, 2);
  const auto second = Piece(text, 13, 2);
  if (!year || !month || !day || !hour || !minute || !second) return fallback;
  TDateTime date = 0;
  TDateTime time = 0;
  if (!TryEncodeDate(*year, *month, *day, date) ||
      !TryEncodeTime(*hour, *minute, *second, 0, time)) {
    return fallback;
  }
  return date < 0 ? date - time : date + time;
}

}  // namespace transit
