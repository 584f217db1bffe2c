#include "blank/data_text.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>
#include <vector>

#include "base/cp1251.h"
#include "base/errors.h"
#include "base/numbers.h"
#include "blank/datetime_text.h"
#include "blank/line_breaks.h"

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

char* DataTextWriter::Room(std::size_t n) {
  if (text_.size() - size_ < n) text_.resize(std::max(text_.size() * 2, size_ + n));
  char* at = text_.data() + size_;
  size_ += n;
  return at;
}

void DataTextWriter::Put(char*& at, std::string_view part) {
  if (part.empty()) return;
  std::memcpy(at, part.data(), part.size());
  if (HasLineBreak(part)) BlankLineBreaks(at, part.size());
  at += part.size();
}

void DataTextWriter::SetParts(std::string_view key, std::string_view a, std::string_view b,
                              std::string_view c) {
  const std::size_t value = a.size() + b.size() + c.size();
  if (value == 0) return;
  char* at = Room(key.size() + value + 3);
  std::memcpy(at, key.data(), key.size());
  at += key.size();
  *at++ = '=';
  Put(at, a);
  Put(at, b);
  Put(at, c);
  *at++ = '\r';
  *at = '\n';
}

void DataTextWriter::SetPlainParts(std::string_view key, std::string_view a, std::string_view b,
                                   std::string_view c) {
  const std::size_t value = a.size() + b.size() + c.size();
  if (value == 0) return;
  char* at = Room(key.size() + value + 3);
  const auto put = [&at](std::string_view part) {
    std::memcpy(at, part.data(), part.size());
    at += part.size();
  };
  put(key);
  *at++ = '=';
  if (!a.empty()) put(a);
  if (!b.empty()) put(b);
  if (!c.empty()) put(c);
  *at++ = '\r';
  *at = '\n';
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
  out.SetInt(kHistoryCount, history.CompactLineCount());
  // The key "H.<n>", its decimal digits counted up in place.
  char key[24] = {'H', '.', '0'};
  std::size_t key_size = 3;
  const auto next_key = [&] {
    std::size_t k = key_size;
    while (k > 2 && key[k - 1] == '9') key[--k] = '0';
    if (k > 2) {
      ++key[k - 1];
    } else {
      key[2] = '1';  // 9..9 becomes 10..0
      key[key_size++] = '0';
    }
  };
  // Stored entries hold no line break (see tBlankHistory::AddEntry), nor do their times.
  history.VisitCompactParts(
      [&](std::string_view kind, std::string_view digits, std::string_view text) {
        out.SetPlainParts(std::string_view(key, key_size), kind, digits, text);
        next_key();
      });
}

DataTextReader::DataTextReader(std::string_view text)
    : text_(text),
      keys_(NameValueList::FromText(text, [this](std::string_view name, std::string_view value) {
        const std::int64_t n = HistoryIndexOf(name);
        if (n >= 0) {
          if (building_) MeetHistoryLine(n, value);
          return true;
        }
        // The count as the keys will give it: from its first line.
        if (!count_met_ && SameText(name, kHistoryCount)) {
          count_met_ = true;
          count_ = StrToIntDef(value, 0);
        }
        return false;
      })) {}

void DataTextReader::MeetHistoryLine(std::int64_t n, std::string_view line) {
  if (!count_met_ || n <= last_index_) {
    building_ = false;
    return;
  }
  last_index_ = n;
  if (n >= count_) return;  // beyond the count: no history line, nor are those after it
  if (!loader_) loader_.emplace(history_, text_.size(), false);
  try {
    loader_->Add(line);
  } catch (const ConversionError&) {
    building_ = false;  // ReadHistory reads again and raises it in order
  }
}

void DataTextReader::ReadHistory(tBlankHistory& history) {
  const int count = keys_.ReadInt(kHistoryCount, 0);
  if (count <= 0) {
    history.Clear();
    return;
  }
  if (building_ && count == count_) {
    if (loader_) {
      loader_->Finish();
      loader_.reset();
    }
    history = std::move(history_);
    history_.Clear();
    building_ = false;  // taken: a second call reads again
    return;
  }
  // The lines are the values of "H.0" .. "H.<count-1>", a missing one an empty line. Empty
  // lines count for nothing, so only the keys present are taken, in index order, the first
  // line of each index winning: a count far above the lines present costs nothing.
  std::vector<std::pair<std::int64_t, std::string_view>> found;
  // Only the splitting is wanted: every named line is taken, so none is indexed again.
  NameValueList::FromText(text_, [&found, count](std::string_view name, std::string_view value) {
    const std::int64_t n = HistoryIndexOf(name);
    if (n >= 0 && n < count) found.emplace_back(n, value);
    return true;
  });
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
  DataTextReader reader(text);
  reader.ReadHistory(history);
}

TDateTime ReadDateTime(const NameValueList& list, std::string_view key, TDateTime fallback) {
  return TextToDateTime(list.Get(key), fallback);
}

}  // namespace transit
