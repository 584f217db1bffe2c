// Texts the desk handles on the plug-in's behalf: code page 1251, the data text's key=value
// lines, the 14-digit date-time, money in ten-thousandths and the compact history.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace desk {

// Code page 1251 <-> UTF-8. Characters outside code page 1251 become '?'.
std::string Utf8ToCp1251(std::string_view utf8);
std::string Cp1251ToUtf8(std::string_view cp);

// A date-time: days since 30 December 1899, the fraction the local time of day.
double EncodeDateTime(int year, int month, int day, int hour, int minute, int second);
struct Civil {
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
};
Civil DecodeDateTime(double time);
std::string DateTimeText(double time);  // "YYYYMMDDHHNNSS"
std::optional<double> ParseDateTimeText(std::string_view text);
// Formats with the pattern letters DD, MM, YYYY, HH, NN, SS; anything else is copied.
std::string FormatDateTime(std::string_view pattern, double time);

// The lines of a data text, in order. Names compare ignoring ASCII case.
class DataText {
 public:
  DataText() = default;
  explicit DataText(std::string_view text);
  std::string Get(std::string_view name) const;
  bool Has(std::string_view name) const;
  // An empty value removes the line, as the blank's own lists do.
  void Set(std::string_view name, std::string_view value);
  std::string Join() const;  // every line followed by CR LF
  const std::vector<std::pair<std::string, std::string>>& Lines() const { return lines_; }

 private:
  std::vector<std::pair<std::string, std::string>> lines_;
};

// Money in ten-thousandths of the currency unit.
using Money = std::int64_t;
// Reads "12.34560" (currency units, any number of decimals up to four significant); nullopt
// when the text is not a number.
std::optional<Money> ParseMoney(std::string_view text);
std::string FormatMoney(Money value);  // "12.3456"

// The history of a data text (keys H.Count, H.n) as (time, text) entries, oldest first.
std::vector<std::pair<double, std::string>> ReadHistory(const DataText& text);
// The printed listing: a day line "DD.MM.YYYY" per day, then "  HH:NN:SS text" per entry.
std::vector<std::string> HistoryListing(const std::vector<std::pair<double, std::string>>& entries);

}  // namespace desk
