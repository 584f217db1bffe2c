// Amounts in data texts: fixed notation with five decimals and "." as separator ("12.50000").
#pragma once

#include <string>
#include <string_view>

#include "base/money.h"

namespace transit {

// The value with five decimals, without padding: 12.5 gives "12.50000".
std::string FloatToFixedText(double value);
// The trimmed text read as a decimal number ("-12.5", "+3", ".5", "1e3"), or `fallback` when it
// is not a complete number or does not fit a double.
double FixedTextToFloat(std::string_view text, double fallback);

// A money amount in currency units with five decimals, exactly: Money::FromRaw(125000) gives
// "12.50000", the same as FloatToFixedText of the amount, without the double's rounding for
// large amounts.
std::string MoneyToFixedText(Money amount);
// A text read as FixedTextToFloat reads it, in currency units, rounded to the ten-thousandth
// with halves to even; the decimal digits are used exactly, not through a double. `fallback`
// when the text is not a number or the amount does not fit.
Money FixedTextToMoney(std::string_view text, Money fallback);

}  // namespace transit
