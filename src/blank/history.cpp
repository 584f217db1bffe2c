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

std::uint64_t BigEndianWord(std::string_view s, std::size_t at) {
  std::uint64_t w = 0;
  std::memcpy(&w, s.data() + at, 8);
  return ToBigEndian(w);
}

// The order of lines whose times are equal, or which are too short to hold a time.
[[gnu::noinline]] bool LessAtSameTime(std::string_view a, std::string_view b) {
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

// Lines are ordered ignoring letter case; lines equal that way are ordered by their bytes, so
// the order never depends on the order of adding and a history saved and loaded again keeps it.
// Stored lines start with fixed-width digits, where letter case plays no part: the times are
// compared as two big-endian words (the second overlapping the first), so that those of
// different seconds, the usual case, compare without a byte loop.
inline bool LessIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() >= kDateTimeTextSize && b.size() >= kDateTimeTextSize) {
    for (const std::size_t at : {std::size_t{0}, kDateTimeTextSize - 8}) {
      const std::uint64_t x = BigEndianWord(a, at);
      const std::uint64_t y = BigEndianWord(b, at);
      if (x != y) return x < y;
    }
  }
  return LessAtSameTime(a, b);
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

void tBlankHistory::LoadFromLines(std::span<const std::string> lines) {
  Load(lines);
}
void tBlankHistory::LoadFromLines(std::span<const std::string_view> lines) {
  Load(lines);
}

template <typename Line>
void tBlankHistory::Load(std::span<const Line> lines) {
  std::size_t bytes = 0;
  for (const Line& line : lines) bytes += kTextAt + std::string_view(line).size();
  Loader loader(*this, bytes, true);
  try {
    for (const Line& line : lines) loader.Add(line);
  } catch (...) {
    loader.Finish();
    throw;
  }
  loader.Finish();
}

tBlankHistory::Loader::Loader(tBlankHistory& history, std::size_t bytes, bool may_break)
    : history_(history), may_break_(may_break) {
  history_.Clear();
  // Lines are written straight into the text, sized up front (it grows if that falls short)
  // and cut to what was written when loading ends.
  history_.text_.resize(bytes);
  // Stored lines are seldom shorter than this.
  history_.entries_.reserve(bytes / 32);
}

void tBlankHistory::Loader::Add(std::string_view line) {
  if (line.empty()) return;
  if (line[0] == 'I') {
    // A line too short for its text is skipped below: its second is missing.
    const std::string_view text = line.substr(std::min<std::size_t>(5, line.size()));
    std::string& stored = history_.text_;
    const std::size_t offset = size_;
    const std::size_t size = kTextAt + text.size();
    if (stored.size() - offset < size) stored.resize(std::max(stored.size() * 2, offset + size));
    // The stored line: the entry's time, a bar, then its text.
    char* const at = &stored[offset];
    if (line.size() >= 5 && IsDigit(line[1]) && IsDigit(line[2]) && line[1] < '6' &&
        IsDigit(line[3]) && IsDigit(line[4]) && line[3] < '6') {
      // Minute and second of the hour, as they are written.
      std::memcpy(at, hour_text_, kHourDigits);
      std::memcpy(at + kHourDigits, line.data() + 1, 4);
    } else {
      const auto minute = CompactNumber(line, 1, 2);
      const auto second = CompactNumber(line, 3, 2);
      if (!minute || !second) return;
      // Minutes and seconds have no range: they count on from the hour. Before the zero point
      // the time of day counts away from zero, as in every date-time.
      const double time = hour_ / 24.0 + (*minute * 60 + *second) / 86400.0;
      DateTimeToText(date_ >= 0 ? date_ + time : date_ - time, at);
    }
    at[kDateTimeTextSize] = '|';
    if (!text.empty()) std::memcpy(at + kTextAt, text.data(), text.size());
    // Entries are single lines, whatever the caller's lines hold.
    if (may_break_ && HasLineBreak(text)) BlankLineBreaks(at + kTextAt, text.size());
    history_.entries_.push_back(Entry{offset, size});
    size_ += size;
    return;
  }
  if (line[0] != 'H') return;
  if (line.size() >= 11 &&
      std::all_of(line.begin() + 1, line.begin() + 11, [](char c) { return IsDigit(c); })) {
    // Plain digits, as written: read directly.
    auto number = [&line](std::size_t at, std::size_t count) {
      int value = 0;
      for (std::size_t k = at; k < at + count; ++k) value = value * 10 + (line[k] - '0');
      return value;
    };
    // Hours of one day share their date.
    if (!have_date_ || std::memcmp(date_text_, line.data() + 1, sizeof date_text_) != 0) {
      date_ = EncodeDate(number(1, 4), number(5, 2), number(7, 2));
      std::memcpy(date_text_, line.data() + 1, sizeof date_text_);
      have_date_ = true;
    }
    hour_ = number(9, 2);
    if (hour_ >= 24) EncodeTime(hour_, 0, 0, 0);  // raises
    std::memcpy(hour_text_, line.data() + 1, kHourDigits);
    return;
  }
  const auto y = CompactNumber(line, 1, 4);
  const auto m = CompactNumber(line, 5, 2);
  const auto d = CompactNumber(line, 7, 2);
  const auto h = CompactNumber(line, 9, 2);
  if (!y || !m || !d || !h) return;
  date_ = EncodeDate(*y, *m, *d);
  have_date_ = false;
  EncodeTime(*h, 0, 0, 0);  // raises for an hour of 24 or more
  hour_ = *h;
  PutTwoDigits(hour_text_, *y / 100);
  PutTwoDigits(hour_text_ + 2, *y % 100);
  PutTwoDigits(hour_text_ + 4, *m);
  PutTwoDigits(hour_text_ + 6, *d);
  PutTwoDigits(hour_text_ + 8, *h);
}

void tBlankHistory::Loader::Finish() {
  history_.text_.resize(size_);
  // Sorting once at the end gives what adding each entry in turn gives (equal lines end up in
  // reverse order of reading), without a quadratic cost for lines out of order.
  std::vector<Entry>& entries = history_.entries_;
  const auto less = [this](const Entry& a, const Entry& b) {
    return LessIgnoringCase(history_.LineOf(a), history_.LineOf(b));
  };
  bool ascending = true;
  for (std::size_t k = 1; k < entries.size() && ascending; ++k) {
    ascending = less(entries[k - 1], entries[k]);
  }
  if (!ascending) {
    std::reverse(entries.begin(), entries.end());
    std::stable_sort(entries.begin(), entries.end(), less);
  }
}

}  // namespace transit
