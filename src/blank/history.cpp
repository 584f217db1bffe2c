#include "blank/history.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "base/cp1251.h"
#include "blank/datetime_text.h"

namespace transit {

namespace {

bool LessIgnoringCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(UpperChar(x)) < static_cast<unsigned char>(UpperChar(y));
  });
}

// A trimmed decimal number of the compact form; none when unreadable or when its low 16 bits
// are all ones (the value the compact reader has always taken for "invalid").
std::optional<int> CompactNumber(std::string_view line, std::size_t first, std::size_t count) {
  if (line.size() < first + count) return std::nullopt;
  const std::string_view piece = Trim(line.substr(first, count));
  int value = 0;
  const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  if (piece.empty() || ec != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
  if ((value & 0xFFFF) == 0xFFFF) return std::nullopt;
  return value;
}

}  // namespace

void tBlankHistory::SaveToLines(std::vector<std::string>& lines) const {
  lines.clear();
  bool first = true;
  double bucket = 0;
  for (int i = 0; i < Count(); ++i) {
    TDateTime time = 0;
    std::string text;
    GetEntry(i, time, text);
    const double hour = std::trunc(time * 24) / 24;
    if (first || hour != bucket) {
      lines.push_back("H" + DateTimeToText(time).substr(0, 10));
      bucket = hour;
      first = false;
    }
    lines.push_back("I" + DateTimeToText(time).substr(10, 4) + text);
  }
}

void tBlankHistory::LoadFromLines(const std::vector<std::string>& lines) {
  Clear();
  TDateTime base = 0;
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    if (line[0] == 'I') {
      const auto minute = CompactNumber(line, 1, 2);
      const auto second = CompactNumber(line, 3, 2);
      if (!minute || !second) continue;
      AddEntry(std::string_view(line).substr(5), base + (*minute * 60 + *second) / 86400.0);
    } else if (line[0] == 'H') {
      const auto year = CompactNumber(line, 1, 4);
      const auto month = CompactNumber(line, 5, 2);
      const auto day = CompactNumber(line, 7, 2);
      const auto hour = CompactNumber(line, 9, 2);
      if (!year || !month || !day || !hour) continue;
      base = EncodeDate(*year, *month, *day) + EncodeTime(*hour, 0, 0, 0);
    }
  }
}

int tBlankHistory::AddEntry(std::string_view text, TDateTime time) {
  std::string line = DateTimeToText(time);
  line += '|';
  line += text;
  const auto at = std::lower_bound(lines_.begin(), lines_.end(), line, LessIgnoringCase);
  return static_cast<int>(lines_.insert(at, std::move(line)) - lines_.begin());
}

bool tBlankHistory::GetEntry(int index, TDateTime& time, std::string& text) const {
  time = 0;
  text.clear();
  if (index < 0 || index >= Count()) return false;
  const std::string& line = lines_[static_cast<std::size_t>(index)];
  const auto bar = line.find('|');
  if (bar == std::string::npos) {
    text = line;
    return true;
  }
  time = TextToDateTime(std::string_view(line).substr(0, bar), 0);
  text = line.substr(bar + 1);
  return true;
}

}  // namespace transit
