#include "blank/fixed_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>

#include "base/cp1251.h"

namespace transit {

namespace {

// A decimal number split into its significant digits and a power of ten: value = digits x
// 10^exponent.
struct Decimal {
  bool negative = false;
  std::string digits;  // without leading zeros; empty for zero
  std::int64_t exponent = 0;
};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// [sign] digits [. digits] [e [sign] digits], at least one digit before the exponent.
std::optional<Decimal> ScanDecimal(std::string_view text) {
  Decimal d;
  std::size_t i = 0;
  const std::size_t n = text.size();
  if (i < n && (text[i] == '+' || text[i] == '-')) d.negative = text[i++] == '-';
  bool any = false;
  for (; i < n && IsDigit(text[i]); ++i) {
    any = true;
    if (!d.digits.empty() || text[i] != '0') d.digits += text[i];
  }
  if (i < n && text[i] == '.') {
    for (++i; i < n && IsDigit(text[i]); ++i) {
      any = true;
      if (!d.digits.empty() || text[i] != '0') d.digits += text[i];
      --d.exponent;
    }
  }
  if (!any) return std::nullopt;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == n) return std::nullopt;
    std::int64_t e = 0;
    for (; i < n && IsDigit(text[i]); ++i) {
      if (e < 1000000000) e = e * 10 + (text[i] - '0');
    }
    d.exponent += negative ? -e : e;
  }
  if (i != n) return std::nullopt;
  return d;
}

}  // namespace

std::string FloatToFixedText(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) value = 0;  // no "-0.00000"
  char buffer[400];
  const auto end =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 5).ptr;
  return std::string(buffer, end);
}

double FixedTextToFloat(std::string_view text, double fallback) {
  text = Trim(text);
  if (!ScanDecimal(text)) return fallback;
  if (text[0] == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return fallback;
  return value;
}

std::string MoneyToFixedText(Money amount) {
  const std::int64_t raw = amount.Raw();
  // The magnitude as unsigned, so the most negative amount has one too.
  const std::uint64_t magnitude =
      raw < 0 ? 0 - static_cast<std::uint64_t>(raw) : static_cast<std::uint64_t>(raw);
  std::string text = raw < 0 ? "-" : "";
  text += std::to_string(magnitude / 10000);
  const std::string fraction = std::to_string(magnitude % 10000 + 10000);
  text += '.';
  text.append(fraction, 1, 4);
  text += '0';
  return text;
}

Money FixedTextToMoney(std::string_view text, Money fallback) {
  const auto d = ScanDecimal(Trim(text));
  if (!d) return fallback;
  if (d->digits.empty()) return Money();
  // Ten-thousandths: digits x 10^(exponent + 4).
  const std::int64_t shift = d->exponent + 4;
  const auto size = static_cast<std::int64_t>(d->digits.size());
  if (shift + size > 19) return fallback;  // at least 10^19 ten-thousandths
  const std::int64_t kept = shift >= 0 ? size : size + shift;
  std::uint64_t whole = 0;
  for (std::int64_t k = 0; k < kept; ++k) {
    whole = whole * 10 + static_cast<std::uint64_t>(d->digits[static_cast<std::size_t>(k)] - '0');
  }
  for (std::int64_t k = 0; k < shift; ++k) whole *= 10;
  if (shift < 0 && kept >= 0) {
    // Round the dropped digits to the nearest, a half to the even neighbour.
    const std::string_view dropped =
        std::string_view(d->digits).substr(static_cast<std::size_t>(kept));
    const char first = dropped[0];
    const bool rest = dropped.find_first_not_of('0', 1) != std::string_view::npos;
    if (first > '5' || (first == '5' && (rest || whole % 2 == 1))) ++whole;
  }
  // kept < 0: below half a ten-thousandth, rounds to zero.
  const std::uint64_t limit = static_cast<std::uint64_t>(INT64_MAX) + (d->negative ? 1 : 0);
  if (whole > limit) return fallback;
  const std::int64_t raw =
      d->negative ? static_cast<std::int64_t>(0 - whole) : static_cast<std::int64_t>(whole);
  return Money::FromRaw(raw);
}

}  // namespace transit
