#include "blank/history.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "base/cp1251.h"
#include "base/errors.h"
#include "blank/datetime_text.h"

namespace transit {

namespace {

// Where the time text of a stored line ends and its text starts.
constexpr std::size_t kHourDigits = 10;
constexpr std::size_t kTextAt = kDateTimeTextSize + 1;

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
  std::replace_if(
      line.begin() + kTextAt, line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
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

void tBlankHistory::VisitCompactLines(const std::function<void(std::string_view)>& visit) const {
  // Every stored line starts with its 14-digit time, so the clock hour is its first ten digits;
  // comparing them (not hours computed in floating point) keeps an entry at a full hour out of
  // the hour before.
  std::string_view hour;
  std::string line;
  for (const std::string& entry : lines_) {
    const std::string_view stored(entry);
    if (hour.empty() || stored.substr(0, kHourDigits) != hour) {
      hour = stored.substr(0, kHourDigits);
      line.assign(1, 'H').append(hour);
      visit(line);
    }
    line.assign(1, 'I').append(stored.substr(kHourDigits, 4)).append(stored.substr(kTextAt));
    visit(line);
  }
}

void tBlankHistory::SaveToLines(std::vector<std::string>& lines) const {
  lines.clear();
  VisitCompactLines([&lines](std::string_view line) { lines.emplace_back(line); });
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
  int year = 1899;
  int month = 12;
  int day = 30;
  int hour = 0;
  TDateTime date = 0;
  std::vector<std::string> loaded;
  // Sorting once at the end gives what adding each entry in turn gives (equal lines end up in
  // reverse order of reading), without a quadratic cost for lines out of order.
  auto finish = [&] {
    std::reverse(loaded.begin(), loaded.end());
    std::stable_sort(loaded.begin(), loaded.end(), LessIgnoringCase);
    lines_ = std::move(loaded);
  };
  try {
    for (const Line& item : lines) {
      const std::string_view line(item);
      if (line.empty()) continue;
      if (line[0] == 'I') {
        const auto minute = CompactNumber(line, 1, 2);
        const auto second = CompactNumber(line, 3, 2);
        if (!minute || !second) continue;
        std::string entry;
        entry.reserve(kTextAt + line.size() - 5);
        if (*minute >= 0 && *minute < 60 && *second >= 0 && *second < 60) {
          PutTwoDigits(entry, year / 100);
          PutTwoDigits(entry, year % 100);
          PutTwoDigits(entry, month);
          PutTwoDigits(entry, day);
          PutTwoDigits(entry, hour);
          PutTwoDigits(entry, *minute);
          PutTwoDigits(entry, *second);
        } else {
          // Minutes and seconds have no range: they count on from the hour. Before the zero
          // point the time of day counts away from zero, as in every date-time.
          const double time = hour / 24.0 + (*minute * 60 + *second) / 86400.0;
          entry.resize(kDateTimeTextSize);
          DateTimeToText(date >= 0 ? date + time : date - time, entry.data());
        }
        entry += '|';
        entry.append(line.substr(5));
        loaded.push_back(std::move(entry));
      } else if (line[0] == 'H') {
        const auto y = CompactNumber(line, 1, 4);
        const auto m = CompactNumber(line, 5, 2);
        const auto d = CompactNumber(line, 7, 2);
        const auto h = CompactNumber(line, 9, 2);
        if (!y || !m || !d || !h) continue;
        date = EncodeDate(*y, *m, *d);
        EncodeTime(*h, 0, 0, 0);  // raises for an hour of 24 or more
        year = *y;
        month = *m;
        day = *d;
        hour = *h;
      }
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

}  // namespace transit
