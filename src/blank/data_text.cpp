#include "blank/data_text.h"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

#include "base/numbers.h"
#include "blank/datetime_text.h"

namespace transit {

namespace {

constexpr std::string_view kHistoryCount = "H.Count";

// "H." followed by n in decimal, the way IntToStr writes n: the index n, else -1.
std::int64_t HistoryIndexOf(std::string_view name) {
  if (name.size() < 3 || (name[0] != 'H' && name[0] != 'h') || name[1] != '.') return -1;
  const std::string_view digits = name.substr(2);
  if (digits.size() > 10 || (digits.size() > 1 && digits[0] == '0')) return -1;
  std::int64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

void DataTextWriter::Set(std::string_view key, std::string_view value) {
  if (value.empty()) return;
  text_.reserve(text_.size() + key.size() + value.size() + 3);
  text_.append(key);
  text_ += '=';
  const std::size_t at = text_.size();
  text_.append(value);
  if (value.find_first_of("\r\n") != std::string_view::npos) {
    std::replace_if(
        text_.begin() + static_cast<std::ptrdiff_t>(at), text_.end(),
        [](char c) { return c == '\r' || c == '\n'; }, ' ');
  }
  text_ += "\r\n";
}

void DataTextWriter::SetInt(std::string_view key, std::int64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  Set(key, std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void DataTextWriter::SetDateTime(std::string_view key, TDateTime value) {
  char digits[kDateTimeTextSize];
  DateTimeToText(value, digits);
  Set(key, std::string_view(digits, kDateTimeTextSize));
}

void WriteHistory(DataTextWriter& out, const tBlankHistory& history) {
  if (history.Count() == 0) return;
  std::vector<std::string> lines;
  history.SaveToLines(lines);
  out.SetInt(kHistoryCount, static_cast<std::int64_t>(lines.size()));
  std::string key = "H.";
  for (std::size_t n = 0; n < lines.size(); ++n) {
    key.resize(2);
    key += IntToStr(static_cast<std::int64_t>(n));
    out.Set(key, lines[n]);
  }
}

void ReadHistory(const NameValueList& list, tBlankHistory& history) {
  history.Clear();
  const int count = list.ReadInt(kHistoryCount, 0);
  if (count <= 0) return;
  // The lines are the values of "H.0" .. "H.<count-1>", a missing one an empty line. Empty
  // lines count for nothing, so only the keys present are collected, in index order, the
  // first line of each name winning: a count far above the lines present costs nothing.
  std::vector<std::pair<std::int64_t, std::string_view>> found;
  for (std::string_view line : list.Lines()) {
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::int64_t n = HistoryIndexOf(line.substr(0, eq));
    if (n >= 0 && n < count) found.emplace_back(n, line.substr(eq + 1));
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string_view> lines;
  lines.reserve(found.size());
  for (std::size_t k = 0; k < found.size(); ++k) {
    if (k > 0 && found[k].first == found[k - 1].first) continue;
    lines.push_back(found[k].second);
  }
  history.LoadFromLines(lines);
}

std::string AddHistoryToText(std::string_view text, const tBlankHistory& history) {
  if (history.Count() == 0) return std::string(text);
  NameValueList list = NameValueList::FromText(text);
  DataTextWriter keys;
  WriteHistory(keys, history);
  const NameValueList added = NameValueList::FromText(keys.Take());
  for (std::string_view line : added.Lines()) {
    const std::size_t eq = line.find('=');
    list.Set(line.substr(0, eq), line.substr(eq + 1));
  }
  return list.ToText();
}

void ReadHistoryFromText(std::string_view text, tBlankHistory& history) {
  ReadHistory(NameValueList::FromText(text), history);
}

TDateTime ReadDateTime(const NameValueList& list, std::string_view key, TDateTime fallback) {
  return TextToDateTime(list.Get(key), fallback);
}

}  // namespace transit
