/*
 * Checks Format and FormatDateTime through case tables. Format takes the directives %d, %u, %x and
 * %s with optional width, precision, argument index and `*` widths. It throws FormatError on a
 * malformed directive or on arguments of the wrong kind or count. FormatDateTime turns pattern
 * letters into date and time parts, copies quoted text as is, and takes Russian month and day
 * names from the default table. Both count widths in bytes, which is why the single-byte `_cp`
 * literals line up.
 */
#include "base/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/cp1251.h"
#include "base/datetime.h"
#include "base/errors.h"

namespace transit {
namespace {

struct FormatCase {
  std::string_view format;
  // The arguments are built implicitly from integers, strings, characters and null pointers;
  // expected is unused by the table of raising cases.
  std::vector<FormatArg> args;
  std::string_view expected;
};

TEST(Format, Directives) {
  const std::int64_t int64_min = std::numeric_limits<std::int64_t>::min();
  const std::string text = "abc";
  // A width starting with 0 pads with spaces, while a precision pads digits with zeros after the
  // sign: %3.2d of -5 gives -05. %u and %x use the argument's own width, 32 bits for int and 64
  // for int64. An index such as %0: also moves the position for later plain directives, so %s %0:s
  // %s gives a a b. The city name is six bytes, so %10s adds four spaces and %3s adds none.
  const std::vector<FormatCase> cases = {
      {"", {}, ""},
      {"plain text", {}, "plain text"},
      {"100%%", {}, "100%"},
      {"%d", {42}, "42"},
      {"%d", {-42}, "-42"},
      {"%D|%S", {1, "x"}, "1|x"},
      {"%4d|", {42}, "  42|"},
      {"%-4d|", {42}, "42  |"},
      {"%1d", {12345}, "12345"},
      {"%05d", {42}, "   42"},  // no zero flag: 0 starts the width
      {"%2.2d", {5}, "05"},
      {"%3.2d", {-5}, "-05"},
      {"%.3d", {-5}, "-005"},
      {"%6.3d|", {-5}, "  -005|"},
      {"%.0d", {0}, "0"},
      {"%d:%2.2d", {7, 5}, "7:05"},
      {"%d", {std::numeric_limits<int>::min()}, "-2147483648"},
      {"%d", {int64_min}, "-9223372036854775808"},
      {"%d", {4294967295u}, "4294967295"},
      {"%u", {-1}, "4294967295"},
      {"%u", {std::int64_t{-1}}, "18446744073709551615"},
      {"%x", {255}, "FF"},
      {"%x", {-1}, "FFFFFFFF"},
      {"%x", {std::int64_t{-1}}, "FFFFFFFFFFFFFFFF"},
      {"%.4x", {10}, "000A"},
      {"%s", {"abc"}, "abc"},
      {"%s", {text}, "abc"},
      {"%s", {std::string_view("abc")}, "abc"},
      {"%s", {static_cast<const char*>(nullptr)}, ""},
      {"%s", {'A'}, "A"},
      {"%5s|", {"ab"}, "   ab|"},
      {"%-5s|", {"ab"}, "ab   |"},
      {"%.3s", {"abcdef"}, "abc"},
      {"%5.3s|", {"abcdef"}, "  abc|"},
      {"%.s|", {"abc"}, "|"},
      {"%2s", {"abcdef"}, "abcdef"},
      {"%1:2.2d", {1, 2}, "02"},
      {"%1:s %0:s %s", {"a", "b"}, "b a b"},
      {"%s %0:s %s", {"a", "b"}, "a a b"},
      {"%*d|", {5, 42}, "   42|"},
      {"%-*.*d|", {6, 3, 7}, "007   |"},
      {"%*:s", {1, "x"}, "x"},
      {"%4dм.%2dс."_cp, {3, 7}, "   3м. 7с."_cp},
      {"%4sм.%2sс."_cp, {"", ""}, "    м.  с."_cp},
      {"(%s)%10s -> %s", {"495", "Москва"_cp, "1"}, "(495)    Москва -> 1"_cp},
      {"(%s)%3s -> %s", {"495", "Москва"_cp, "1"}, "(495)Москва -> 1"_cp},
      {"%d", {1, 2}, "1"},  // unused arguments are fine
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(Format(c.format, c.args), c.expected) << c.format;
  }
  // Temporaries live until the call returns.
  EXPECT_EQ(Format("%s=%d", {std::string("a"), 1}), "a=1");
}

TEST(Format, MalformedOrMismatchedRaises) {
  // Each row breaks one rule: an unfinished directive, an unknown letter or flag, too few
  // arguments, an index past the end, a string for %d or %x, a number for %s, a bad or missing `*`
  // width, or a width or precision too large.
  const std::vector<FormatCase> cases = {
      {"%", {1}, ""},        {"abc%", {1}, ""},
      {"%5", {1}, ""},       {"%-", {1}, ""},
      {"%.", {1}, ""},       {"%1:", {1, 2}, ""},
      {"%:d", {1}, ""},      {"%q", {1}, ""},
      {"%f", {1}, ""},       {"% d", {1}, ""},
      {"%d", {}, ""},        {"%d %d", {1}, ""},
      {"%2:d", {1, 2}, ""},  {"%d", {"x"}, ""},
      {"%x", {"x"}, ""},     {"%s", {1}, ""},
      {"%*d", {"x", 1}, ""}, {"%*d", {-1, 1}, ""},
      {"%*d", {5}, ""},      {"%99999d", {1}, ""},
      {"%.99999d", {1}, ""}, {"%99999999999999999999d", {1}, ""},
  };
  for (const FormatCase& c : cases) {
    EXPECT_THROW(Format(c.format, c.args), FormatError) << c.format;
  }
}

TEST(FormatDateTime, Patterns) {
  const TDateTime t = EncodeDateTime(2013, 4, 7, 9, 5, 3, 45);  // a Sunday
  struct Case {
    std::string_view pattern;
    std::string_view expected;
  };
  // Letters match in either case; M right after H means minutes even across other characters, and
  // a run of one letter counts as one part. Quoted text is copied as is, '/' becomes the date
  // separator, an empty or C pattern gives the date plus the short time, and unknown characters
  // pass through unchanged.
  const std::vector<Case> cases = {
      {"DD.MM.YYYY HH:NN", "07.04.2013 09:05"},
      {"dd.mm.yyyy hh:nn", "07.04.2013 09:05"},
      {"  HH:NN:SS ", "  09:05:03 "},
      {"HH:NN:SS.ZZZ", "09:05:03.045"},
      {"D.M.YY H:N:S", "7.4.13 9:5:3"},
      {"Z|ZZ|ZZZZ", "45|45|045"},
      {"Y|YYY|YYYYY", "13|2013|2013"},
      {"yyyymmddhhnnss", "20130407090503"},
      {"DD MMMM YYYY", "07 Апрель 2013"_cp},
      {"MMM|MMMMM", "апр|Апрель"_cp},
      {"DDD|DDDD", "Вс|воскресенье"_cp},
      {"DDDDD", "07.04.2013"},
      {"DDDDDD", "7 Апрель 2013 г."_cp},
      {"HH:MM", "09:05"},        // M after H means minutes
      {"h mm", "9 05"},          // also across other characters
      {"HH:NN MM", "09:05 04"},  // but not after another letter
      {"HHxMM", "09x04"},
      {"HHHH", "09"},
      {"Hh", "99"},  // a run is one character in one case
      {"dd/mm/yyyy", "07.04.2013"},
      {"\"DD\"DD'MM'MM", "DD07MM04"},
      {"'a \"b\" c'", "a \"b\" c"},
      {"DD\"abc", "07abc"},
      {"T|TT", "9:05|9:05:03"},
      {"C", "07.04.2013 9:05:03"},
      {"", "07.04.2013 9:05:03"},
      {"\"Разговор %4d:%2.2dс. \"DD\".\"MM\".\"YYYY HH\":\"NN"_cp,
       "Разговор %4d:%2.2dс. 07.04.2013 09:05"_cp},
      {"\"/var/Logs/\"YYYY\"_\"MM\"_\"DD\"/\"HH\"_transit.log\"",
       "/var/Logs/2013_04_07/09_transit.log"},
      {"Q!", "Q!"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatDateTime(c.pattern, t), c.expected) << c.pattern;
  }
  // At midnight the C pattern leaves out the time.
  EXPECT_EQ(FormatDateTime("C", EncodeDate(2013, 4, 7)), "07.04.2013");
}

TEST(FormatDateTime, EdgesOfTheRange) {
  const double ms = 1.0 / 86400000.0;
  // Rounding to milliseconds carries a value 0.4 ms before midnight on 31 December into the new
  // year.
  EXPECT_EQ(FormatDateTime("DD.MM.YYYY HH:NN:SS.ZZZ", EncodeDate(2013, 12, 31) + 1 - 0.4 * ms),
            "01.01.2014 00:00:00.000");
  EXPECT_EQ(FormatDateTime("DD.MM.YYYY HH:NN", -1.25), "29.12.1899 06:00");
  EXPECT_EQ(FormatDateTime("DD.MM.YYYY", kMinDate), "01.01.0001");
  EXPECT_EQ(FormatDateTime("DD.MM.YYYY DDD", kMaxDate), "31.12.9999 Пт"_cp);
  // NaN prints zeros for the numbers and nothing for the names.
  EXPECT_EQ(FormatDateTime("DD.MM.YYYY|MMMM|DDDD|", std::numeric_limits<double>::quiet_NaN()),
            "00.00.0000|||");
  EXPECT_EQ(FormatDateTime("DD.MM.YYYY", 0), "30.12.1899");
}

TEST(FormatDateTime, MonthNamesAreTheRussianTable) {
  const DateTimeNames& names = DefaultDateTimeNames();
  EXPECT_EQ(names.long_months[0], "Январь"_cp);
  EXPECT_EQ(names.long_months[11], "Декабрь"_cp);
  for (int m = 1; m <= 12; ++m) {
    const TDateTime t = EncodeDate(2013, m, 1);
    EXPECT_EQ(FormatDateTime("MMMM", t), names.long_months[m - 1]);
    EXPECT_EQ(FormatDateTime("MMM", t), names.short_months[m - 1]);
    // Every short month name is three bytes.
    EXPECT_EQ(names.short_months[m - 1].size(), 3u);
  }
}

}  // namespace
}  // namespace transit
