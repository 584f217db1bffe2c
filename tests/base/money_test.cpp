/*
 * Checks Money as an int64 count of ten-thousandths of a unit. FromUnits multiplies by 10000 and
 * rounds halves away from zero, and it throws ConversionError on NaN, infinity and values such as
 * ±1e15. The test also covers arithmetic, comparison, and exact round trips through ToUnits.
 */
#include "base/money.h"

#include <gtest/gtest.h>

#include <limits>

#include "base/errors.h"

namespace transit {
namespace {

TEST(Money, FromUnitsRoundsHalvesAwayFromZero) {
  struct Case {
    double units;
    std::int64_t raw;
  };
  // For example, 0.00005 is 0.5 raw and rounds to 1, -0.00005 rounds to -1, and 0.1 + 0.2 still
  // gives exactly 3000 despite binary error.
  for (const Case& c : {Case{0, 0}, Case{1, 10000}, Case{12.3456, 123456}, Case{-12.3456, -123456},
                        Case{0.00005, 1}, Case{-0.00005, -1}, Case{0.000049, 0}, Case{0.00015, 2},
                        Case{0.00025, 3}, Case{1.23455, 12346}, Case{-1.23455, -12346},
                        Case{1.23454999, 12345}, Case{0.1 + 0.2, 3000},
                        Case{123456789.12345, 1234567891235}, Case{12345678.9012, 123456789012}}) {
    EXPECT_EQ(Money::FromUnits(c.units).Raw(), c.raw) << c.units;
  }
  for (double bad : {std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity(), 1e15, -1e15}) {
    EXPECT_THROW(Money::FromUnits(bad), ConversionError) << bad;
  }
}

TEST(Money, ArithmeticAndComparison) {
  const Money a = Money::FromRaw(15000), b = Money::FromRaw(2500);
  EXPECT_EQ((a + b).Raw(), 17500);
  EXPECT_EQ((a - b).Raw(), 12500);
  EXPECT_EQ((-a).Raw(), -15000);
  Money c = a;
  c += b;
  c -= Money::FromRaw(500);
  EXPECT_EQ(c, Money::FromRaw(17000));
  EXPECT_LT(b, a);
  EXPECT_GT(a, Money::Zero());
  EXPECT_TRUE(Money().IsZero());
  EXPECT_FALSE(a.IsZero());
  EXPECT_EQ(a.ToUnits(), 1.5);
  // Converting to units and back returns the same raw count, even for a negative one.
  EXPECT_EQ(Money::FromUnits(Money::FromRaw(-123456789).ToUnits()).Raw(), -123456789);
}

}  // namespace
}  // namespace transit
