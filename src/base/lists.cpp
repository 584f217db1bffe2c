/*
 * Provides the plug-in's list texts: comma lists, line splitting and the NameValueList. A
 * NameValueList keeps every line's bytes in one growing buffer_, describes each line by offset,
 * size and name length in lines_, and finds names through slots_, an open-addressing table with
 * linear probing whose slots hold indexes into lines_. Lines sharing a name form a chain through
 * next_same from the earliest one, which the slot points at, with tail marking its end. Changes
 * append new bytes and mark old lines dead; CompactIfSparse rebuilds buffer, lines and table once
 * enough is dead, so line indexes and views into the list last only until the next change.
 */
#include "base/lists.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/cp1251.h"
#include "base/numbers.h"

namespace transit {

namespace {

// Any control byte or space; the cast keeps CP1251 bytes from 0x80 up from counting as blanks.
bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}

// Quoting is needed wherever ParseCommaList would split or unquote; an empty item needs none, so
// it joins as nothing between commas.
bool NeedsQuotes(std::string_view item) {
  return std::any_of(item.begin(), item.end(),
                     [](char c) { return IsBlank(c) || c == ',' || c == '"'; });
}

// Offsets of lines are 32-bit.
constexpr std::size_t kMaxBytes = 0xFFFFFFF0;

// Slot markers above any line index: an empty slot ends a probe, while the tombstone of a removed
// entry is passed over but may be reused.
constexpr std::uint32_t kEmptySlot = 0xFFFFFFFF;
constexpr std::uint32_t kTombstone = 0xFFFFFFFE;

using lists_detail::HashName;

// Names are mostly written alike; letter case is compared only when the bytes differ. Names are
// short: a plain loop beats a call to memcmp.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return SameText(a, b);
  }
  return true;
}

// Smallest power of two, at least 16, reaching twice the names plus two: 10 names give 22, so 32
// slots. The power of two lets probes wrap with a mask.
std::size_t SlotCountFor(std::size_t names) {
  std::size_t n = 16;
  while (n < names * 2 + 2) n *= 2;
  return n;
}

}  // namespace

namespace lists_detail {

// Sixteen bytes at a time where it can.
LineEnds FindLineEnds(const char* text, std::size_t from, std::size_t n) {
  // Returns the end of the line starting at from (its first CR or LF, or n) and the position of
  // its first '=', or that line end when the line has none.
  std::size_t i = from;
  std::size_t name = n;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i eq = _mm_set1_epi8('=');
  for (; i + 16 <= n; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    // Only the first '=' counts; once found, later blocks are searched for breaks alone.
    if (name == n) {
      const auto eqs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, eq)));
      if (eqs != 0) name = i + static_cast<std::size_t>(__builtin_ctz(eqs));
    }
    const auto breaks = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf))));
    if (breaks != 0) {
      // movemask sets bit k for byte k, so the lowest set bit is the earliest break; an '=' found
      // past it in the same block is cut back to the line end by the min.
      const std::size_t line = i + static_cast<std::size_t>(__builtin_ctz(breaks));
      return {line, name < line ? name : line};
    }
  }
#endif
  // The tail of fewer than 16 bytes, or the whole scan without SSE2, goes byte by byte.
  for (; i < n && text[i] != '\r' && text[i] != '\n'; ++i) {
    if (name == n && text[i] == '=') name = i;
  }
  return {i, name < i ? name : i};
}

}  // namespace lists_detail

// --- comma list ----------------------------------------------------------------------------

std::vector<std::string> ParseCommaList(std::string_view text) {
  // Items end at a comma or a blank, so "a b" is two items, and a comma at the very end adds an
  // empty item: ",," gives three empty items, while an empty or all-blank text gives none.
  std::vector<std::string> items;
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n && IsBlank(text[i])) ++i;
  while (i < n) {
    std::string item;
    // Inside quotes a doubled quote is one quote and blanks and commas are kept; an unclosed quote
    // takes the rest of the text.
    if (text[i] == '"') {
      ++i;
      while (i < n) {
        const std::size_t quote = text.find('"', i);
        if (quote == std::string_view::npos) {
          item.append(text.substr(i));
          i = n;
          break;
        }
        item.append(text.substr(i, quote - i));
        if (quote + 1 < n && text[quote + 1] == '"') {
          item.push_back('"');
          i = quote + 2;
        } else {
          i = quote + 1;
          break;
        }
      }
    } else {
      const std::size_t begin = i;
      while (i < n && !IsBlank(text[i]) && text[i] != ',') ++i;
      item.assign(text.substr(begin, i - begin));
    }
    items.push_back(std::move(item));
    while (i < n && IsBlank(text[i])) ++i;
    if (i < n && text[i] == ',') {
      if (i + 1 == n) items.emplace_back();
      do {
        ++i;
      } while (i < n && IsBlank(text[i]));
    }
  }
  return items;
}

std::string JoinCommaList(const std::vector<std::string>& items) {
  // A lone empty item is written as "" because an empty text would parse back as no items at all.
  if (items.size() == 1 && items[0].empty()) return "\"\"";
  std::string out;
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (k > 0) out.push_back(',');
    const std::string& item = items[k];
    if (!NeedsQuotes(item)) {
      out += item;
      continue;
    }
    out.push_back('"');
    for (char c : item) {
      if (c == '"') out.push_back('"');
      out.push_back(c);
    }
    out.push_back('"');
  }
  return out;
}

int IndexOfCommaItem(const std::vector<std::string>& items, std::string_view name) {
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (SameText(items[k], name)) return static_cast<int>(k);
  }
  return -1;
}

// A negative or out-of-range index gives an empty text, just as an empty item does.
std::string GetCommaItem(std::string_view text, int index) {
  const std::vector<std::string> items = ParseCommaList(Trim(text));
  if (index < 0 || static_cast<std::size_t>(index) >= items.size()) return {};
  return std::string(Trim(items[static_cast<std::size_t>(index)]));
}

// Keeps the items of second, in order and with repeats, that match no item of first under
// SameText, and rejoins them.
std::string RemoveCommaItems(std::string_view first, std::string_view second) {
  const std::vector<std::string> removed = ParseCommaList(first);
  std::vector<std::string> kept;
  for (std::string& item : ParseCommaList(second)) {
    if (IndexOfCommaItem(removed, item) < 0) kept.push_back(std::move(item));
  }
  return JoinCommaList(kept);
}

// --- lines ---------------------------------------------------------------------------------

std::vector<std::string_view> SplitLines(std::string_view text) {
  // The views point into text. CR, LF and CR LF each end one line, and a final break adds no empty
  // line, so "a\r\n\nb\n" gives "a", "", "b".
  std::vector<std::string_view> lines;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", i);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(i));
      break;
    }
    lines.push_back(text.substr(i, end - i));
    i = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  return lines;
}

// --- name=value list -----------------------------------------------------------------------

NameValueList NameValueList::Prepare(std::string_view text, std::size_t expected_lines) {
  // Offsets are 32-bit, so a longer text is refused before anything is copied.
  if (text.size() > kMaxBytes) throw std::length_error("name=value text too long");
  NameValueList list;
  list.buffer_.assign(text);
  list.lines_.reserve(expected_lines);
  list.Rehash(SlotCountFor(expected_lines));
  return list;
}

NameValueList NameValueList::FromText(std::string_view text) {
  auto keep = [](std::string_view, std::string_view) { return false; };
  // Lines of some 24 bytes are expected.
  return Read(text, text.size() / 24 + 1, keep);
}

// Every live line gets CR LF, the last one too; the first pass only sizes the result.
std::string NameValueList::ToText() const {
  std::size_t size = 0;
  for (const Line& line : lines_) {
    if (line.alive) size += line.size + 2;
  }
  std::string out;
  out.reserve(size);
  for (const Line& line : lines_) {
    if (!line.alive) continue;
    out.append(TextOf(line));
    out.append("\r\n");
  }
  return out;
}

std::vector<std::string_view> NameValueList::Lines() const {
  std::vector<std::string_view> out;
  // The views point into buffer_ and last only until the next change, which may grow or compact
  // it.
  out.reserve(alive_);
  for (const Line& line : lines_) {
    if (line.alive) out.push_back(TextOf(line));
  }
  return out;
}

void NameValueList::AddLine(std::string_view line) {
  // The line is stored as given; Append then takes its name from its first '='.
  const std::size_t offset = Store(line, {});
  Append(offset, line.size());
}

void NameValueList::Clear() {
  *this = NameValueList();
}

std::optional<std::string_view> NameValueList::Value(std::string_view name) const {
  const std::uint32_t index = Find(name);
  if (index == kNone) return std::nullopt;
  const Line& line = lines_[index];
  // A named line always has '=' at name_size, so the value starts just past it.
  return TextOf(line).substr(line.name_size + 1);
}

std::string_view NameValueList::Get(std::string_view name) const {
  // A missing name and an empty value both give an empty view; Has tells them apart.
  return Value(name).value_or(std::string_view());
}

bool NameValueList::Has(std::string_view name) const {
  return Find(name) != kNone;
}

void NameValueList::Set(std::string_view name, std::string_view value) {
  // Growing the table here, before the probe, keeps the probed slot numbers valid for the rest of
  // the call.
  if (!value.empty()) ReserveName();
  const std::uint32_t hash = HashName(name);
  const Probe probe = ProbeName(name, hash);
  if (value.empty()) {
    // Only the first line of that name goes; a later line of the same name then answers for it.
    if (probe.slot != kNone) RemoveLine(probe.slot);
    return;
  }
  // Decided before Store, which may move what name points into.
  const bool plain_name = name.find('=') == std::string_view::npos;
  const std::size_t name_size = name.size();
  const std::size_t offset = Store(name, value);
  const std::size_t size = buffer_.size() - offset;
  // The existing line points at the new bytes and keeps its place in lines_, its chain and its
  // hash; its old bytes count as dead.
  if (probe.slot != kNone) {
    Line& line = lines_[slots_[probe.slot]];
    dead_bytes_ += line.size;
    line.offset = static_cast<std::uint32_t>(offset);
    line.size = static_cast<std::uint32_t>(size);
    line.name_size = static_cast<std::uint32_t>(name_size);
    CompactIfSparse();
    return;
  }
  // The line's name is what precedes the first '=': Set("a=b", "c") stores "a=b=c" under the name
  // "a", so Append has to rescan it.
  if (!plain_name) {
    Append(offset, size);  // the line's name is shorter than the one given
    return;
  }
  // A new name: the probe already found its slot.
  Line line;
  line.offset = static_cast<std::uint32_t>(offset);
  line.size = static_cast<std::uint32_t>(size);
  line.name_size = static_cast<std::uint32_t>(name_size);
  line.hash = hash;
  line.named = true;
  line.tail = static_cast<std::uint32_t>(lines_.size());
  // Only taking a never-used slot raises the count; reusing a tombstone does not.
  if (slots_[probe.free] == kEmptySlot) ++used_slots_;
  slots_[probe.free] = line.tail;
  lines_.push_back(line);
  ++alive_;
}

std::size_t NameValueList::Store(std::string_view name, std::string_view value) {
  // Appends the name, then '=' and the value unless the value is empty, and returns where the new
  // text begins.
  const std::size_t offset = buffer_.size();
  const std::size_t size = name.size() + (value.empty() ? 0 : 1 + value.size());
  if (size > kMaxBytes - offset) throw std::length_error("name=value text too long");
  // name or value may point into buffer_, which may move while it grows.
  auto inside = [this](std::string_view part) {
    // std::less gives a total order even for pointers into different objects, which the built-in <
    // does not promise.
    return !part.empty() && std::less_equal<>()(buffer_.data(), part.data()) &&
           std::less<>()(part.data(), buffer_.data() + buffer_.size());
  };
  // Appending from inside the buffer could read bytes freed by its own reallocation, so the line
  // is built in a copy first.
  if (inside(name) || inside(value)) {
    std::string copy;
    copy.reserve(size);
    copy.append(name);
    if (!value.empty()) copy.append(1, '=').append(value);
    buffer_.append(copy);
    return offset;
  }
  buffer_.append(name);
  if (!value.empty()) buffer_.append(1, '=').append(value);
  return offset;
}

void NameValueList::SetInt(std::string_view name, std::int64_t value) {
  Set(name, IntToStr(value));
}

void NameValueList::Remove(std::string_view name) {
  // As with Set and an empty value, only the first line of the name is removed.
  const std::uint32_t slot = FindSlot(name);
  if (slot != kNone) RemoveLine(slot);
}

int NameValueList::ReadInt(std::string_view name, int def) const {
  const auto value = Value(name);
  return value ? StrToIntDef(*value, def) : def;
}

NameValueList::Probe NameValueList::ProbeName(std::string_view name) const {
  return ProbeName(name, HashName(name));
}

// Linear probe from hash & mask: slot is the match, free the first tombstone or empty slot met,
// where a new name would go. An empty table answers at once with the default Probe.
inline NameValueList::Probe NameValueList::ProbeName(std::string_view name,
                                                     std::uint32_t hash) const {
  Probe probe;
  if (slots_.empty()) return probe;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t s = hash & mask;; s = (s + 1) & mask) {
    const std::uint32_t index = slots_[s];
    if (index == kEmptySlot) {
      if (probe.free == kNone) probe.free = static_cast<std::uint32_t>(s);
      return probe;
    }
    if (index == kTombstone) {
      if (probe.free == kNone) probe.free = static_cast<std::uint32_t>(s);
    } else if (lines_[index].hash == hash && SameName(NameOf(lines_[index]), name)) {
      probe.slot = static_cast<std::uint32_t>(s);
      return probe;
    }
  }
}

std::uint32_t NameValueList::FindSlot(std::string_view name) const {
  return ProbeName(name).slot;
}

void NameValueList::ReserveName() {
  // Grows when one more used slot would fill more than half the table; tombstones count as used,
  // and a rehash clears them.
  if ((used_slots_ + 1) * 2 > slots_.size()) Rehash(SlotCountFor(alive_ * 2 + 1));
  if (lines_.capacity() == 0) lines_.reserve(32);
}

std::uint32_t NameValueList::Find(std::string_view name) const {
  const std::uint32_t slot = FindSlot(name);
  return slot == kNone ? kNone : slots_[slot];
}

void NameValueList::Append(std::size_t offset, std::size_t size) {
  // A line without '=' has no name and is never indexed; "=x" has an empty name and is indexed.
  const char* const at = buffer_.data() + offset;
  const void* eq = std::memchr(at, '=', size);
  if (eq == nullptr) {
    AppendScanned(offset, size, kNoName, 0);
    return;
  }
  const auto name_size = static_cast<std::size_t>(static_cast<const char*>(eq) - at);
  AppendScanned(offset, size, name_size, HashName(std::string_view(at, name_size)));
}

void NameValueList::AppendScanned(std::size_t offset, std::size_t size, std::size_t name_size,
                                  std::uint32_t hash) {
  const auto index = static_cast<std::uint32_t>(lines_.size());
  Line& line = lines_.emplace_back();
  line.offset = static_cast<std::uint32_t>(offset);
  line.size = static_cast<std::uint32_t>(size);
  ++alive_;
  if (name_size == kNoName) return;
  line.named = true;
  line.name_size = static_cast<std::uint32_t>(name_size);
  line.hash = hash;
  if ((used_slots_ + 1) * 2 > slots_.size()) {
    Rehash(SlotCountFor(alive_ * 2));  // indexes the new line too
    return;
  }
  // Most names are new and find their home slot empty: no other line to look at.
  std::uint32_t& home = slots_[hash & (slots_.size() - 1)];
  // Only a rehash makes a slot empty again, so an empty home slot means no line with this hash is
  // indexed and no probe is needed.
  if (home == kEmptySlot) {
    line.tail = index;
    home = index;
    ++used_slots_;
    return;
  }
  Index(index, hash);
}

// Adds the line at the end of its name's chain, or gives it the first free slot when the name is
// new. Indexing in lines_ order keeps each chain ordered, so the slot points at the earliest live
// line.
void NameValueList::Index(std::uint32_t index, std::uint32_t hash) {
  Line& line = lines_[index];
  line.next_same = kNone;
  line.tail = index;
  const Probe probe = ProbeName(NameOf(line), hash);
  if (probe.slot != kNone) {
    Line& head = lines_[slots_[probe.slot]];
    // tail lets the append skip walking the chain.
    lines_[head.tail].next_same = index;
    head.tail = index;
    return;
  }
  if (slots_[probe.free] == kEmptySlot) ++used_slots_;
  slots_[probe.free] = index;
}

// The slot holds the chain's head. Its successor takes the slot and inherits tail; the line itself
// stays in lines_, marked dead, until compaction.
void NameValueList::RemoveLine(std::uint32_t slot) {
  Line& line = lines_[slots_[slot]];
  if (line.next_same != kNone) {
    lines_[line.next_same].tail = line.tail;
    slots_[slot] = line.next_same;
  } else {
    // A tombstone rather than an empty slot lets probes for other names that passed this slot
    // still reach their lines.
    slots_[slot] = kTombstone;
  }
  line.alive = false;
  --alive_;
  dead_bytes_ += line.size;
  CompactIfSparse();
}

// Re-indexes the live named lines, in lines_ order, into fresh slots, dropping every tombstone.
void NameValueList::Rehash(std::size_t slot_count) {
  slots_.assign(slot_count, kEmptySlot);
  used_slots_ = 0;
  for (std::size_t k = 0; k < lines_.size(); ++k) {
    if (lines_[k].alive && lines_[k].named) {
      Index(static_cast<std::uint32_t>(k), lines_[k].hash);
    }
  }
}

void NameValueList::CompactIfSparse() {
  const std::size_t dead_lines = lines_.size() - alive_;
  // Compacts when dead lines exceed both 32 and the live ones (40 dead with 30 live does, with 50
  // live does not), or dead bytes exceed both 4096 and half the buffer.
  const bool many_lines = dead_lines > 32 && dead_lines > alive_;
  const bool many_bytes = dead_bytes_ > 4096 && dead_bytes_ > buffer_.size() / 2;
  if (!many_lines && !many_bytes) return;
  std::string buffer;
  buffer.reserve(buffer_.size() - dead_bytes_);
  std::vector<Line> lines;
  lines.reserve(alive_);
  for (const Line& line : lines_) {
    if (!line.alive) continue;
    Line moved = line;
    moved.offset = static_cast<std::uint32_t>(buffer.size());
    buffer.append(TextOf(line));
    lines.push_back(moved);
  }
  buffer_ = std::move(buffer);
  lines_ = std::move(lines);
  dead_bytes_ = 0;
  // Moved lines carry stale next_same and tail values; Index resets both as Rehash re-links each
  // live named line.
  Rehash(SlotCountFor(alive_));
}

}  // namespace transit
