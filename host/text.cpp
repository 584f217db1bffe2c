/*
 * Converts text between UTF-8 and a one-byte encoding, encodes dates as fractional days from a
 * fixed epoch, and formats and parses those dates, money amounts, key=value text and a history
 * listing. The byte conversions go through the kHigh table, forwards for bytes 0x80..0xBF and as a
 * reverse search for code points. Every date function goes through EncodeDateTime or
 * DecodeDateTime, which put day 0 at 1899-12-30 by subtracting kEpoch. DataText keeps its lines in
 * their original order, and the history readers work on top of it.
 */
#include "text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace desk {

namespace {

// Code points of bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F. 0 marks the unused 0x98.
constexpr std::array<char16_t, 64> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

char32_t CodePointOf(unsigned char c) {
  if (c < 0x80) return c;
  // The top 64 bytes map to 64 consecutive code points, so only 0x80..0xBF need the table.
  if (c >= 0xC0) return 0x0410 + (c - 0xC0);
  return kHigh[c - 0x80];
}

// Writes at most three bytes, so only code points below 0x10000 come out right; every value the
// table and the 0xC0 range produce is below that.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

char ByteOf(char32_t cp) {
  if (cp < 0x80) return static_cast<char>(cp);
  if (cp >= 0x0410 && cp <= 0x044F) return static_cast<char>(0xC0 + (cp - 0x0410));
  for (std::size_t i = 0; i < kHigh.size(); ++i) {
    // The zero check stops the unused slot from matching code point 0; anything not found becomes
    // '?'.
    if (kHigh[i] != 0 && kHigh[i] == cp) return static_cast<char>(0x80 + i);
  }
  return '?';
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // The year is moved to start in March, so the leap day falls at its end; era counts 400-year
  // cycles of 146097 days, rounding down for negative years.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Shifts the count so that 1970-01-01 is 0; tracing that date gives doe 135080 plus 4 eras of
  // 146097 days, which equals 719468, so the result is 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// This reverses DaysFromCivil: the days are moved to a March-based count, then split into era,
// year of era, day of year and month.
void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

const std::int64_t kEpoch = DaysFromCivil(1899, 12, 30);

// Only ASCII A-Z are folded to lower case; every other byte must match exactly.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Spaces are trimmed from both ends; from_chars must then use the whole text, so "12x", "+5" and
// blank text give nullopt, while "-5" parses.
std::optional<int> Number(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

std::string Utf8ToCp1251(std::string_view utf8) {
  std::string out;
  // The lead byte sets the sequence length; a stray continuation byte becomes 0xFFFD, and so does
  // a sequence cut short by the end of the input. Both then fall through ByteOf to '?'.
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    char32_t cp = c;
    std::size_t n = 1;
    if (c >= 0xF0) {
      n = 4;
      cp = c & 0x07;
    } else if (c >= 0xE0) {
      n = 3;
      cp = c & 0x0F;
    } else if (c >= 0xC0) {
      n = 2;
      cp = c & 0x1F;
    } else if (c >= 0x80) {
      cp = 0xFFFD;
    }
    for (std::size_t k = 1; k < n; ++k) {
      // Continuation bytes are not checked; their low six bits are used as they are.
      cp = i + k < utf8.size() ? (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F)
                               : 0xFFFD;
    }
    out += ByteOf(cp);
    i += n;
  }
  return out;
}

std::string Cp1251ToUtf8(std::string_view cp) {
  std::string out;
  out.reserve(cp.size() * 2);
  for (const char c : cp) {
    const char32_t code = CodePointOf(static_cast<unsigned char>(c));
    // The unused byte maps to 0 and comes out as '?'.
    AppendUtf8(out, code == 0 ? U'?' : code);
  }
  return out;
}

double EncodeDateTime(int year, int month, int day, int hour, int minute, int second) {
  const std::int64_t days =
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpoch;
  // For example, 1899-12-31 at 06:00 encodes as 1.25.
  return static_cast<double>(days) + (hour * 3600 + minute * 60 + second) / 86400.0;
}

Civil DecodeDateTime(double time) {
  // Rounds to whole milliseconds before splitting; the correction below turns truncation into
  // floor, so -0.25 gives day -1 at 18:00.
  const auto ms = static_cast<std::int64_t>(std::llround(time * 86400000.0));
  std::int64_t days = ms / 86400000;
  std::int64_t rest = ms % 86400000;
  if (rest < 0) {
    rest += 86400000;
    --days;
  }
  Civil c;
  CivilFromDays(days + kEpoch, c.year, c.month, c.day);
  const auto seconds = static_cast<int>(rest / 1000);
  c.hour = seconds / 3600;
  c.minute = seconds / 60 % 60;
  c.second = seconds % 60;
  return c;
}

std::string DateTimeText(double time) {
  const Civil c = DecodeDateTime(time);
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", c.year, c.month, c.day, c.hour,
                c.minute, c.second);
  return text;
}

// Expects exactly 14 digits in the order year, month, day, hour, minute, second; only month and
// day are range-checked.
std::optional<double> ParseDateTimeText(std::string_view text) {
  if (text.size() != 14) return std::nullopt;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // The digit check above means Number always returns a value here.
  const auto part = [&](std::size_t at, std::size_t n) { return *Number(text.substr(at, n)); };
  const int month = part(4, 2), day = part(6, 2);
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  return EncodeDateTime(part(0, 4), month, day, part(8, 2), part(10, 2), part(12, 2));
}

std::string FormatDateTime(std::string_view pattern, double time) {
  const Civil c = DecodeDateTime(time);
  std::string out;
  char buf[8];
  // Tokens are tried at each position in the order written; text that is no token is copied,
  // except double quotes, which are dropped.
  for (std::size_t i = 0; i < pattern.size();) {
    const auto take = [&](std::string_view token, int value, int digits) {
      if (pattern.substr(i).starts_with(token)) {
        std::snprintf(buf, sizeof buf, "%0*d", digits, value);
        out += buf;
        i += token.size();
        return true;
      }
      return false;
    };
    if (take("YYYY", c.year, 4) || take("MM", c.month, 2) || take("DD", c.day, 2) ||
        take("HH", c.hour, 2) || take("NN", c.minute, 2) || take("SS", c.second, 2)) {
      continue;
    }
    if (pattern[i] != '"') out += pattern[i];
    ++i;
  }
  return out;
}

DataText::DataText(std::string_view text) {
  while (!text.empty()) {
    // Lines end at CR, LF or CRLF, and CRLF counts as one break; empty lines are skipped, and a
    // line without '=' is kept with an empty value.
    const std::size_t end = text.find_first_of("\r\n");
    const std::string_view line = text.substr(0, end);
    if (!line.empty()) {
      const std::size_t eq = line.find('=');
      lines_.emplace_back(std::string(line.substr(0, eq)), eq == std::string_view::npos
                                                               ? std::string()
                                                               : std::string(line.substr(eq + 1)));
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + (text.substr(end).starts_with("\r\n") ? 2 : 1));
  }
}

std::string DataText::Get(std::string_view name) const {
  for (const auto& [key, value] : lines_) {
    // With duplicate keys, the first one wins.
    if (SameName(key, name)) return value;
  }
  return {};
}

bool DataText::Has(std::string_view name) const {
  for (const auto& line : lines_) {
    if (SameName(line.first, name)) return true;
  }
  return false;
}

void DataText::Set(std::string_view name, std::string_view value) {
  for (auto it = lines_.begin(); it != lines_.end(); ++it) {
    if (!SameName(it->first, name)) continue;
    // An empty value removes the first matching line; a value for a key not yet present is
    // appended at the end.
    if (value.empty()) {
      lines_.erase(it);
    } else {
      it->second = value;
    }
    return;
  }
  if (!value.empty()) lines_.emplace_back(std::string(name), std::string(value));
}

std::string DataText::Join() const {
  std::string out;
  // Every line is written back with CRLF, whatever break it was read with.
  for (const auto& [key, value] : lines_) out += key + "=" + value + "\r\n";
  return out;
}

// Money holds ten-thousandths of a unit: "12.345" gives 123450, and "-0.5" gives -5000.
std::optional<Money> ParseMoney(std::string_view text) {
  bool negative = false;
  if (text.starts_with('-')) {
    negative = true;
    text.remove_prefix(1);
  }
  const std::size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  std::string_view fraction = dot == std::string_view::npos ? "" : text.substr(dot + 1);
  // A number with no digits before the dot, such as ".5", is refused.
  if (whole.empty()) return std::nullopt;
  std::int64_t units = 0;
  const auto [end, ec] = std::from_chars(whole.data(), whole.data() + whole.size(), units);
  if (ec != std::errc() || end != whole.data() + whole.size()) return std::nullopt;
  // Four decimals of a unit are kept: a larger amount does not fit.
  if (units < 0 || units > std::numeric_limits<Money>::max() / 10000 - 1) return std::nullopt;
  Money value = units * 10000;
  std::int64_t scale = 1000;
  for (std::size_t i = 0; i < fraction.size(); ++i) {
    if (fraction[i] < '0' || fraction[i] > '9') return std::nullopt;
    // Digits after the fourth decimal are checked but dropped, which truncates instead of
    // rounding.
    if (scale > 0) value += (fraction[i] - '0') * scale;
    scale /= 10;
  }
  return negative ? -value : value;
}

std::string FormatMoney(Money value) {
  char text[40];
  const std::int64_t magnitude = value < 0 ? -value : value;
  // For example, -123450 is written as "-12.3450".
  std::snprintf(text, sizeof text, "%s%lld.%04lld", value < 0 ? "-" : "",
                static_cast<long long>(magnitude / 10000),
                static_cast<long long>(magnitude % 10000));
  return text;
}

std::vector<std::pair<double, std::string>> ReadHistory(const DataText& text) {
  std::vector<std::pair<double, std::string>> entries;
  const std::optional<int> count = Number(text.Get("H.Count"));
  double base = 0;
  // A missing or non-numeric H.Count yields no entries.
  for (int i = 0; count && i < *count; ++i) {
    const std::string line = text.Get("H." + std::to_string(i));
    // An 'H' line sets the base hour from YYYYMMDDHH; entries read before any valid 'H' line count
    // from day 0.
    if (line.size() >= 11 && line[0] == 'H') {
      const auto y = Number(line.substr(1, 4)), m = Number(line.substr(5, 2)),
                 d = Number(line.substr(7, 2)), h = Number(line.substr(9, 2));
      if (y && m && d && h) base = EncodeDateTime(*y, *m, *d, *h, 0, 0);
    } else if (line.size() >= 5 && line[0] == 'I') {
      const auto n = Number(line.substr(1, 2)), s = Number(line.substr(3, 2));
      // An 'I' line has minutes and seconds and then text: "I0512Call" gives base + 312 seconds
      // with text "Call".
      if (n && s) entries.emplace_back(base + (*n * 60 + *s) / 86400.0, line.substr(5));
    }
  }
  return entries;
}

std::vector<std::string> HistoryListing(
    const std::vector<std::pair<double, std::string>>& entries) {
  std::vector<std::string> lines;
  std::int64_t day = -1;
  for (const auto& [time, text] : entries) {
    // A date header is written whenever the day differs from the previous entry's day, so entries
    // out of order can repeat a header.
    const auto this_day = static_cast<std::int64_t>(std::floor(time));
    if (this_day != day) {
      lines.push_back(FormatDateTime("DD.MM.YYYY", time));
      day = this_day;
    }
    lines.push_back(FormatDateTime("  HH:NN:SS ", time) + text);
  }
  return lines;
}

}  // namespace desk
