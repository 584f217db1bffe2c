#include "blank/history.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>

#include "base/cp1251.h"
#include "base/errors.h"
#include "blank/datetime_text.h"
#include "blank/line_breaks.h"

namespace transit {

namespace {

// Where the time text of a stored line ends and its text starts.
constexpr std::size_t kHourDigits = 10;
constexpr std::size_t kTextAt = kDateTimeTextSize + 1;

// Lines are ordered ignoring letter case; lines equal that way are ordered by their bytes, so
// the order never depends on the order of adding and a history saved and loaded again keeps it.
// Stored lines start with fixed-width digits, where letter case plays no part.
bool LessIgnoringCase(const std::string& a, const std::string& b) {
  const std::size_t digits = std::min({a.size(), b.size(), kTextAt});
  if (const int c = std::memcmp(a.data(), b.data(), digits); c != 0) return c < 0;
  const auto upper = [](char x) { return static_cast<unsigned char>(UpperChar(x)); };
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = digits; i < n; ++i) {
    if (upper(a[i]) != upper(b[i])) return upper(a[i]) < upper(b[i]);
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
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

void PutTwoDigits(std::string& out, int value) {
  out += static_cast<char>('0' + value / 10);
  out += static_cast<char>('0' + value % 10);
}

}  // namespace

int tBlankHistory::AddEntry(std::string_view text, TDateTime time) {
  std::string line(kTextAt, '|');
  DateTimeToText(time, line.data());
  line += text;
  // An entry is one line: a line break would split it in the compact form, and the entry
  // written back would sort elsewhere than the one kept.
  if (HasLineBreak(text)) BlankLineBreaks(&line[kTextAt], line.size() - kTextAt);
  // The index is taken before inserting: the insertion may move the list.
  const auto index =
      std::lower_bound(lines_.begin(), lines_.end(), line, LessIgnoringCase) - lines_.begin();
  lines_.insert(lines_.begin() + index, std::move(line));
  return static_cast<int>(index);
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

int tBlankHistory::CompactLineCount() const {
  int count = 0;
  std::string_view hour;
  for (const std::string& entry : lines_) {
    const std::string_view stored(entry);
    if (hour.empty() || stored.substr(0, kHourDigits) != hour) {
      hour = stored.substr(0, kHourDigits);
      ++count;
    }
    ++count;
  }
  return count;
}

void tBlankHistory::SaveToLines(std::vector<std::string>& lines) const {
  lines.clear();
  VisitCompactParts(
      [&lines](std::string_view kind, std::string_view digits, std::string_view text) {
        std::string& line = lines.emplace_back();
        line.reserve(kind.size() + digits.size() + text.size());
        line.append(kind).append(digits).append(text);
      });
}

void tBlankHistory::LoadFromLines(const std::vector<std::string>& lines) {
  Load(lines);
}
void tBlankHistory::LoadFromLines(const std::vector<std::string_view>& lines) {
  Load(lines);
}

template <typename Line>
void tBlankHistory::Load(const std::vector<Line>& lines) {
  Clear();
  // The hour in force: the zero point of the date-time scale until the first header.
  std::string hour_text = "1899123000";
  int hour = 0;
  TDateTime date = 0;
  std::vector<std::string> loaded;
  loaded.reserve(lines.size());
  // Sorting once at the end gives what adding each entry in turn gives (equal lines end up in
  // reverse order of reading), without a quadratic cost for lines out of order.
  auto finish = [&] {
    bool ascending = true;
    for (std::size_t k = 1; k < loaded.size() && ascending; ++k) {
      ascending = LessIgnoringCase(loaded[k - 1], loaded[k]);
    }
    if (!ascending) {
      std::reverse(loaded.begin(), loaded.end());
      std::stable_sort(loaded.begin(), loaded.end(), LessIgnoringCase);
    }
    lines_ = std::move(loaded);
  };
  try {
    for (const Line& item : lines) {
      const std::string_view line(item);
      if (line.empty()) continue;
      if (line[0] == 'I') {
        std::string entry;
        entry.reserve(kTextAt + line.size() - std::min<std::size_t>(line.size(), 5));
        if (line.size() >= 5 && IsDigit(line[1]) && IsDigit(line[2]) && line[1] < '6' &&
            IsDigit(line[3]) && IsDigit(line[4]) && line[3] < '6') {
          // Minute and second of the hour, as they are written.
          entry.append(hour_text).append(line.substr(1, 4));
        } else {
          const auto minute = CompactNumber(line, 1, 2);
          const auto second = CompactNumber(line, 3, 2);
          if (!minute || !second) continue;
          // Minutes and seconds have no range: they count on from the hour. Before the zero
          // point the time of day counts away from zero, as in every date-time.
          const double time = hour / 24.0 + (*minute * 60 + *second) / 86400.0;
          entry.resize(kDateTimeTextSize);
          DateTimeToText(date >= 0 ? date + time : date - time, entry.data());
        }
        entry += '|';
        const std::size_t text_at = entry.size();
        entry.append(line.substr(5));
        // Entries are single lines, whatever the caller's lines hold.
        if (HasLineBreak(line.substr(5))) BlankLineBreaks(&entry[text_at], entry.size() - text_at);
        loaded.push_back(std::move(entry));
      } else if (line[0] == 'H') {
        if (line.size() >= 11 && std::all_of(line.begin() + 1, line.begin() + 11, IsDigit)) {
          // Plain digits, as written: read directly.
          auto number = [&line](std::size_t at, std::size_t count) {
            int value = 0;
            for (std::size_t k = at; k < at + count; ++k) value = value * 10 + (line[k] - '0');
            return value;
          };
          date = EncodeDate(number(1, 4), number(5, 2), number(7, 2));
          hour = number(9, 2);
          EncodeTime(hour, 0, 0, 0);
          hour_text.assign(line.substr(1, 10));
          continue;
        }
        const auto y = CompactNumber(line, 1, 4);
        const auto m = CompactNumber(line, 5, 2);
        const auto d = CompactNumber(line, 7, 2);
        const auto h = CompactNumber(line, 9, 2);
        if (!y || !m || !d || !h) continue;
        date = EncodeDate(*y, *m, *d);
        EncodeTime(*h, 0, 0, 0);  // raises for an hour of 24 or more
        hour = *h;
        hour_text.clear();
        PutTwoDigits(hour_text, *y / 100);
        PutTwoDigits(hour_text, *y % 100);
        PutTwoDigits(hour_text, *m);
        PutTwoDigits(hour_text, *d);
        PutTwoDigits(hour_text, *h);
      }
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

}  // namespace transit
