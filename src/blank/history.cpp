#include "blank/history.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>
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

std::uint64_t ToBigEndian(std::uint64_t w) {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(w);
  return w;
}

// Lines are ordered ignoring letter case; lines equal that way are ordered by their bytes, so
// the order never depends on the order of adding and a history saved and loaded again keeps it.
// Stored lines start with fixed-width digits, where letter case plays no part.
bool LessIgnoringCase(std::string_view a, std::string_view b) {
  const std::size_t digits = std::min({a.size(), b.size(), kTextAt});
  if (digits >= kDateTimeTextSize) {
    // The times as two big-endian words (the second overlapping the first), so that those of
    // different seconds, the usual case, compare without a byte loop.
    const auto word = [](std::string_view s, std::size_t at) {
      std::uint64_t w = 0;
      std::memcpy(&w, s.data() + at, 8);
      return ToBigEndian(w);
    };
    for (const std::size_t at : {std::size_t{0}, kDateTimeTextSize - 8}) {
      const std::uint64_t x = word(a, at);
      const std::uint64_t y = word(b, at);
      if (x != y) return x < y;
    }
  }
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

void PutTwoDigits(char* out, int value) {
  out[0] = static_cast<char>('0' + value / 10);
  out[1] = static_cast<char>('0' + value % 10);
}

}  // namespace

char* tBlankHistory::BeginLine() {
  const std::size_t offset = text_.size();
  text_.resize(offset + kTextAt);
  text_[offset + kDateTimeTextSize] = '|';
  return &text_[offset];
}

tBlankHistory::Entry tBlankHistory::EndLine(std::size_t offset) {
  // An entry is one line: a line break would split it in the compact form, and the entry
  // written back would sort elsewhere than the one kept.
  const std::string_view text = std::string_view(text_).substr(offset + kTextAt);
  if (HasLineBreak(text)) BlankLineBreaks(&text_[offset + kTextAt], text.size());
  return Entry{offset, text_.size() - offset};
}

int tBlankHistory::AddEntry(std::string_view text, TDateTime time) {
  const std::size_t offset = text_.size();
  const bool inside = !text.empty() && std::less_equal<>()(text_.data(), text.data()) &&
                      std::less<>()(text.data(), text_.data() + text_.size());
  if (inside) {
    // The text is a stored one; text_ may move while it grows.
    const std::string copy(text);
    return AddEntry(copy, time);
  }
  DateTimeToText(time, BeginLine());
  text_.append(text);
  const Entry entry = EndLine(offset);
  const auto at = std::lower_bound(entries_.begin(), entries_.end(), LineOf(entry),
                                   [this](const Entry& stored, std::string_view line) {
                                     return LessIgnoringCase(LineOf(stored), line);
                                   });
  // The index is taken before inserting: the insertion may move the list.
  const auto index = at - entries_.begin();
  entries_.insert(at, entry);
  return static_cast<int>(index);
}

bool tBlankHistory::GetEntry(int index, TDateTime& time, std::string& text) const {
  time = 0;
  text.clear();
  if (index < 0 || index >= Count()) return false;
  const std::string_view line = LineOf(entries_[static_cast<std::size_t>(index)]);
  const auto bar = line.find('|');
  if (bar == std::string_view::npos) {
    text = line;
    return true;
  }
  time = TextToDateTime(line.substr(0, bar), 0);
  text = line.substr(bar + 1);
  return true;
}

int tBlankHistory::CompactLineCount() const {
  int count = 0;
  std::string_view hour;
  for (const Entry& entry : entries_) {
    const std::string_view stored = LineOf(entry);
    if (hour.empty() || !history_detail::SameHour(stored, hour)) {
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

void tBlankHistory::LoadFromLines(std::span<const std::string> lines) {
  Load(lines);
}
void tBlankHistory::LoadFromLines(std::span<const std::string_view> lines) {
  Load(lines);
}

template <typename Line>
void tBlankHistory::Load(std::span<const Line> lines) {
  Clear();
  // The hour in force: the zero point of the date-time scale until the first header.
  char hour_text[kHourDigits] = {'1', '8', '9', '9', '1', '2', '3', '0', '0', '0'};
  int hour = 0;
  TDateTime date = 0;
  // The digits of `date` when it was read from plain digits.
  char date_text[8] = {};
  bool have_date = false;
  // Lines are written straight into text_, sized for the most they can take, then cut to what
  // was written.
  std::size_t bytes = 0;
  for (const Line& item : lines) bytes += kTextAt + std::string_view(item).size();
  text_.resize(bytes);
  std::size_t size = 0;
  entries_.reserve(lines.size());
  // Sorting once at the end gives what adding each entry in turn gives (equal lines end up in
  // reverse order of reading), without a quadratic cost for lines out of order.
  auto finish = [&] {
    text_.resize(size);
    const auto less = [this](const Entry& a, const Entry& b) {
      return LessIgnoringCase(LineOf(a), LineOf(b));
    };
    bool ascending = true;
    for (std::size_t k = 1; k < entries_.size() && ascending; ++k) {
      ascending = less(entries_[k - 1], entries_[k]);
    }
    if (!ascending) {
      std::reverse(entries_.begin(), entries_.end());
      std::stable_sort(entries_.begin(), entries_.end(), less);
    }
  };
  try {
    for (const Line& item : lines) {
      const std::string_view line(item);
      if (line.empty()) continue;
      if (line[0] == 'I') {
        char* const at = text_.data() + size;
        if (line.size() >= 5 && IsDigit(line[1]) && IsDigit(line[2]) && line[1] < '6' &&
            IsDigit(line[3]) && IsDigit(line[4]) && line[3] < '6') {
          // Minute and second of the hour, as they are written.
          std::memcpy(at, hour_text, kHourDigits);
          std::memcpy(at + kHourDigits, line.data() + 1, 4);
        } else {
          const auto minute = CompactNumber(line, 1, 2);
          const auto second = CompactNumber(line, 3, 2);
          if (!minute || !second) continue;
          // Minutes and seconds have no range: they count on from the hour. Before the zero
          // point the time of day counts away from zero, as in every date-time.
          const double time = hour / 24.0 + (*minute * 60 + *second) / 86400.0;
          DateTimeToText(date >= 0 ? date + time : date - time, at);
        }
        at[kDateTimeTextSize] = '|';
        const std::string_view text = line.substr(5);
        if (!text.empty()) std::memcpy(at + kTextAt, text.data(), text.size());
        // Entries are single lines, whatever the caller's lines hold.
        if (HasLineBreak(text)) BlankLineBreaks(at + kTextAt, text.size());
        entries_.push_back(Entry{size, kTextAt + text.size()});
        size += kTextAt + text.size();
      } else if (line[0] == 'H') {
        if (line.size() >= 11 &&
            std::all_of(line.begin() + 1, line.begin() + 11, [](char c) { return IsDigit(c); })) {
          // Plain digits, as written: read directly.
          auto number = [&line](std::size_t at, std::size_t count) {
            int value = 0;
            for (std::size_t k = at; k < at + count; ++k) value = value * 10 + (line[k] - '0');
            return value;
          };
          // Hours of one day share their date.
          if (!have_date || std::memcmp(date_text, line.data() + 1, sizeof date_text) != 0) {
            date = EncodeDate(number(1, 4), number(5, 2), number(7, 2));
            std::memcpy(date_text, line.data() + 1, sizeof date_text);
            have_date = true;
          }
          hour = number(9, 2);
          if (hour >= 24) EncodeTime(hour, 0, 0, 0);  // raises
          std::memcpy(hour_text, line.data() + 1, kHourDigits);
          continue;
        }
        const auto y = CompactNumber(line, 1, 4);
        const auto m = CompactNumber(line, 5, 2);
        const auto d = CompactNumber(line, 7, 2);
        const auto h = CompactNumber(line, 9, 2);
        if (!y || !m || !d || !h) continue;
        date = EncodeDate(*y, *m, *d);
        have_date = false;
        EncodeTime(*h, 0, 0, 0);  // raises for an hour of 24 or more
        hour = *h;
        PutTwoDigits(hour_text, *y / 100);
        PutTwoDigits(hour_text + 2, *y % 100);
        PutTwoDigits(hour_text + 4, *m);
        PutTwoDigits(hour_text + 6, *d);
        PutTwoDigits(hour_text + 8, *h);
      }
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

}  // namespace transit
