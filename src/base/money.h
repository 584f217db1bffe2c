// Money: a signed count of ten-thousandths of the currency unit (four decimals, exact).
#pragma once

#include <cmath>
#include <compare>
#include <cstdint>

#include "base/errors.h"

namespace transit {

class Money {
 public:
  constexpr Money() = default;

  static constexpr Money FromRaw(std::int64_t raw) { return Money(raw); }
  static constexpr Money Zero() { return Money(); }
  // Currency units rounded to the nearest ten-thousandth, halves away from zero. A value that
  // lies within a rounding error of a half counts as the half, so 0.00005 gives 0.0001.
  // Raises ConversionError for a value that is not finite or does not fit.
  static Money FromUnits(double units) {
    const double scaled = units * kScale;
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18) {
      throw ConversionError("Invalid money amount");
    }
    const double magnitude = std::fabs(scaled);
    double whole = std::floor(magnitude);
    // Slack for the error of the decimal fraction and of the multiplication.
    const double slack = (magnitude + 1.0) * 4e-16;
    if (magnitude - whole >= 0.5 - slack) whole += 1.0;
    const auto raw = static_cast<std::int64_t>(whole);
    return Money(scaled < 0 ? -raw : raw);
  }

  constexpr std::int64_t Raw() const { return raw_; }
  double ToUnits() const { return static_cast<double>(raw_) / kScale; }
  constexpr bool IsZero() const { return raw_ == 0; }

  constexpr Money operator-() const { return Money(-raw_); }
  constexpr Money operator+(Money other) const { return Money(raw_ + other.raw_); }
  constexpr Money operator-(Money other) const { return Money(raw_ - other.raw_); }
  constexpr Money& operator+=(Money other) {
    raw_ += other.raw_;
    return *this;
  }
  constexpr Money& operator-=(Money other) {
    raw_ -= other.raw_;
    return *this;
  }
  friend constexpr auto operator<=>(Money, Money) = default;

 private:
  static constexpr double kScale = 10000.0;
  constexpr explicit Money(std::int64_t raw) : raw_(raw) {}

  std::int64_t raw_ = 0;
};

}  // namespace transit
