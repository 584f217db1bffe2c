// The plug-in's text formatting. Format copies a pattern and replaces each of its directives
// ("%", an optional argument index, width and precision, and a type letter) with one of the
// arguments; FormatDateTime writes a date-time by pattern letters (D day, M month, Y year,
// H hour, N minute, S second, Z milliseconds). The rules are below each. Texts are CP1251
// bytes.
//
//   Format("%d:%2.2d", {7, 5});                      // "7:05"
//   Format("%1:s %0:s", {"a", "b"});                 // "b a"
//   FormatDateTime("DD.MM.YYYY HH:NN", t);           // "17.04.2013 10:15"
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "base/datetime.h"

namespace transit {

// One argument of Format: an integer or a text. A text argument is a view; what it points to
// must outlive the Format call (temporaries in the argument list do).
class FormatArg {
 public:
  enum class Kind { kInt32, kInt64, kText };

  // Integers of up to 32 bits format as 32-bit values (so %x of -1 is FFFFFFFF), wider ones as
  // 64-bit values. Unsigned 64-bit values above the signed range format as negative.
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>)
      FormatArg(T value)  // NOLINT: implicit by design
      : kind_(sizeof(T) < 4 || (sizeof(T) == 4 && std::signed_integral<T>) ? Kind::kInt32
                                                                           : Kind::kInt64),
        int_(static_cast<std::int64_t>(value)) {}
  FormatArg(char c) : kind_(Kind::kText), char_(c), is_char_(true) {}      // NOLINT
  FormatArg(std::string_view text) : kind_(Kind::kText), text_(text) {}    // NOLINT
  FormatArg(const std::string& text) : kind_(Kind::kText), text_(text) {}  // NOLINT
  FormatArg(const char* text)                                              // NOLINT
      : kind_(Kind::kText), text_(text == nullptr ? std::string_view() : std::string_view(text)) {}
  FormatArg(bool) = delete;

  Kind kind() const { return kind_; }
  bool IsInteger() const { return kind_ != Kind::kText; }
  std::int64_t Int() const { return int_; }
  std::string_view Text() const { return is_char_ ? std::string_view(&char_, 1) : text_; }

 private:
  Kind kind_;
  std::int64_t int_ = 0;
  std::string_view text_;
  char char_ = 0;
  bool is_char_ = false;
};

// Directives: "%" [index ":"] ["-"] [width] ["." precision] type, and "%%" for a percent sign.
//  - type d (signed decimal), u (unsigned decimal), x (upper-case hexadecimal), s (text); the
//    letter may be upper case;
//  - index picks the argument (from 0); following directives without index continue after it;
//  - width pads with blanks on the left, or on the right after "-";
//  - precision is the minimum number of digits for numbers (zeros go after the sign:
//    "%3.2d" of -5 is "-05") and the maximum number of characters for texts;
//  - "*" for index, width or precision takes the next argument, which must be an integer >= 0.
// Raises FormatError for a malformed or unterminated directive, an unknown type, a missing
// argument, an argument of the wrong kind, or a width or precision above 65535.
std::string Format(std::string_view format, std::span<const FormatArg> args);
std::string Format(std::string_view format, std::initializer_list<FormatArg> args);

// Names used by FormatDateTime. Index 0 of the month names is January; index 0 of the day
// names is Sunday.
struct DateTimeNames {
  std::array<std::string_view, 12> short_months;
  std::array<std::string_view, 12> long_months;
  std::array<std::string_view, 7> short_days;
  std::array<std::string_view, 7> long_days;
  std::string_view short_date_format;  // "C" and "DDDDD"
  std::string_view long_date_format;   // "DDDDDD"
  std::string_view short_time_format;  // "T"
  std::string_view long_time_format;   // "TT" and "C"
  char date_separator;                 // "/"
  char time_separator;                 // ":"
};

// The Russian names and formats (CP1251), the plug-in's only table.
const DateTimeNames& DefaultDateTimeNames();

// Pattern letters, case-insensitive; a run of the same character counts as one token:
//  D day, DD two-digit day, DDD short and DDDD long day name, DDDDD short date, DDDDDD long date;
//  M month, MM two digits, MMM short and MMMM long month name; M or MM right after H or HH
//  (ignoring non-letters between) means minutes;
//  YY two-digit year (Y too), YYY and longer four digits;
//  H HH hour, N NN minute, S SS second (one letter: no leading zero);
//  Z ZZ ZZZ milliseconds with at least 1, 2 or 3 digits;
//  C short date and, unless the time is midnight, a blank and the long time; T short time,
//  TT long time;
//  "/" the date separator, ":" the time separator;
//  text in "..." or '...' is copied without its quotes (an unclosed quote runs to the end).
// Other characters are copied. An empty pattern means "C". Never raises.
std::string FormatDateTime(std::string_view pattern, TDateTime t);
std::string FormatDateTime(std::string_view pattern, TDateTime t, const DateTimeNames& names);

}  // namespace transit
