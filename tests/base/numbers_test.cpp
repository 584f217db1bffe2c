/*
 * Checks integer parsing and formatting. TryStrToInt accepts leading spaces but not tabs, a single
 * sign, and decimal digits or hexadecimal after $ or 0x. Hex texts are read as raw 32-bit
 * patterns, so $FFFFFFFF gives -1, and decimal texts must fit in int. A rejected text returns
 * false and leaves out unchanged, and StrToIntDef returns its fallback. TryStrToInt64 applies the
 * same rules at 64 bits.
 */
#include "base/numbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace transit {
namespace {

TEST(Numbers, ReadsIntegers) {
  struct Case {
    std::string_view text;
    int expected;
  };
  for (const Case& c : {Case{"0", 0}, Case{"42", 42}, Case{"-42", -42}, Case{"+42", 42},
                        Case{"007", 7}, Case{"  12", 12}, Case{" -1", -1},
                        Case{"2147483647", 2147483647}, Case{"-2147483648", -2147483647 - 1},
                        Case{"$1F", 31}, Case{"$ff", 255}, Case{"0x10", 16}, Case{"0X10", 16},
                        Case{"-$10", -16}, Case{"$FFFFFFFF", -1}, Case{"$7FFFFFFF", 2147483647}}) {
    // The 99 sentinel shows whether a parse wrote to out.
    int out = 99;
    EXPECT_TRUE(TryStrToInt(c.text, out)) << c.text;
    EXPECT_EQ(out, c.expected) << c.text;
    EXPECT_EQ(StrToIntDef(c.text, 99), c.expected) << c.text;
  }
}

TEST(Numbers, RejectsWhatIsNotAnInteger) {
  // Rejections include trailing or inner spaces, a leading tab, fractions and exponents, doubled
  // signs, a sign after $, values one past the range, and an embedded NUL.
  const std::vector<std::string_view> texts = {"",
                                               " ",
                                               "-",
                                               "+",
                                               "$",
                                               "0x",
                                               "12 ",
                                               "1 2",
                                               "\t12",
                                               "12a",
                                               "1.0",
                                               "1e3",
                                               "--1",
                                               "+-1",
                                               "2147483648",
                                               "-2147483649",
                                               "99999999999",
                                               "$100000000",
                                               "0x1G",
                                               "$-1",
                                               std::string_view("1\0", 2)};
  for (std::string_view text : texts) {
    int out = 99;
    EXPECT_FALSE(TryStrToInt(text, out)) << text;
    // On failure out must keep its previous value, 99.
    EXPECT_EQ(out, 99);
    EXPECT_EQ(StrToIntDef(text, -7), -7) << text;
  }
}

TEST(Numbers, SixtyFourBits) {
  std::int64_t out = 0;
  EXPECT_TRUE(TryStrToInt64("9223372036854775807", out));
  EXPECT_EQ(out, INT64_MAX);
  EXPECT_TRUE(TryStrToInt64("-9223372036854775808", out));
  EXPECT_EQ(out, INT64_MIN);
  // Sixteen hex digits fill all 64 bits and read as -1, and a seventeenth digit at 499 overflows.
  EXPECT_TRUE(TryStrToInt64("$FFFFFFFFFFFFFFFF", out));
  EXPECT_EQ(out, -1);
  EXPECT_TRUE(TryStrToInt64("4294967296", out));
  EXPECT_EQ(out, 4294967296);
  EXPECT_FALSE(TryStrToInt64("9223372036854775808", out));
  EXPECT_FALSE(TryStrToInt64("$10000000000000000", out));
  // INT64_MIN must format correctly even though its magnitude does not fit a positive int64.
  EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(IntToStr(-1), "-1");
}

}  // namespace
}  // namespace transit
