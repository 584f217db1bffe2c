#include "base/lists.h"

#include <algorithm>
#include <cstring>

#include "base/cp1251.h"
#include "base/numbers.h"

namespace transit {

namespace {

bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}

bool NeedsQuotes(std::string_view item) {
  return std::any_of(item.begin(), item.end(),
                     [](char c) { return IsBlank(c) || c == ',' || c == '"'; });
}

constexpr std::uint32_t kEmptySlot = 0xFFFFFFFF;
constexpr std::uint32_t kTombstone = 0xFFFFFFFE;

std::uint32_t HashName(std::string_view name) {
  std::uint32_t h = 2166136261u;
  for (char c : name) {
    h ^= static_cast<unsigned char>(UpperChar(c));
    h *= 16777619u;
  }
  return h;
}

std::size_t SlotCountFor(std::size_t names) {
  std::size_t n = 16;
  while (n < names * 2 + 2) n *= 2;
  return n;
}

}  // namespace

// --- comma list ----------------------------------------------------------------------------

std::vector<std::string> ParseCommaList(std::string_view text) {
  std::vector<std::string> items;
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n && IsBlank(text[i])) ++i;
  while (i < n) {
    std::string item;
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

// --- name=value list -----------------------------------------------------------------------

NameValueList NameValueList::FromText(std::string_view text) {
  NameValueList list;
  list.buffer_.assign(text);
  const auto breaks = static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }));
  list.lines_.reserve(breaks + 1);
  list.Rehash(SlotCountFor(breaks + 1));
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    while (i < text.size() && text[i] != '\n' && text[i] != '\r') ++i;
    list.Append(start, i - start);
    if (i < text.size() && text[i] == '\r') ++i;
    if (i < text.size() && text[i] == '\n') ++i;
  }
  return list;
}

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
  out.reserve(alive_);
  for (const Line& line : lines_) {
    if (line.alive) out.push_back(TextOf(line));
  }
  return out;
}

void NameValueList::AddLine(std::string_view line) {
  const std::string copy(line);  // the line may be a view into buffer_
  const std::size_t offset = buffer_.size();
  buffer_.append(copy);
  Append(offset, copy.size());
}

void NameValueList::Clear() {
  *this = NameValueList();
}

std::optional<std::string_view> NameValueList::Value(std::string_view name) const {
  const std::uint32_t index = Find(name);
  if (index == kNone) return std::nullopt;
  const Line& line = lines_[index];
  return TextOf(line).substr(line.name_size + 1);
}

std::string_view NameValueList::Get(std::string_view name) const {
  return Value(name).value_or(std::string_view());
}

bool NameValueList::Has(std::string_view name) const {
  return Find(name) != kNone;
}

void NameValueList::Set(std::string_view name, std::string_view value) {
  const std::uint32_t slot = FindSlot(name);
  if (value.empty()) {
    if (slot != kNone) RemoveLine(slot);
    return;
  }
  // Build the line before touching buffer_, which name or value may point into.
  std::string text;
  text.reserve(name.size() + 1 + value.size());
  text.append(name).push_back('=');
  text.append(value);
  const std::size_t offset = buffer_.size();
  buffer_.append(text);
  if (slot == kNone) {
    Append(offset, text.size());
    return;
  }
  Line& line = lines_[slots_[slot]];
  dead_bytes_ += line.size;
  line.offset = offset;
  line.size = text.size();
  line.name_size = name.size();
  CompactIfSparse();
}

void NameValueList::SetInt(std::string_view name, std::int64_t value) {
  Set(name, IntToStr(value));
}

void NameValueList::Remove(std::string_view name) {
  const std::uint32_t slot = FindSlot(name);
  if (slot != kNone) RemoveLine(slot);
}

int NameValueList::ReadInt(std::string_view name, int def) const {
  const auto value = Value(name);
  return value ? StrToIntDef(*value, def) : def;
}

std::uint32_t NameValueList::FindSlot(std::string_view name) const {
  if (slots_.empty()) return kNone;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t s = HashName(name) & mask;; s = (s + 1) & mask) {
    const std::uint32_t index = slots_[s];
    if (index == kEmptySlot) return kNone;
    if (index != kTombstone && SameText(NameOf(lines_[index]), name)) {
      return static_cast<std::uint32_t>(s);
    }
  }
}

std::uint32_t NameValueList::Find(std::string_view name) const {
  const std::uint32_t slot = FindSlot(name);
  return slot == kNone ? kNone : slots_[slot];
}

void NameValueList::Append(std::size_t offset, std::size_t size) {
  Line line;
  line.offset = offset;
  line.size = size;
  const void* eq = std::memchr(buffer_.data() + offset, '=', size);
  line.named = eq != nullptr;
  if (line.named) line.name_size = static_cast<const char*>(eq) - (buffer_.data() + offset);
  lines_.push_back(line);
  ++alive_;
  if (!line.named) return;
  if ((used_slots_ + 1) * 2 > slots_.size()) {
    Rehash(SlotCountFor(alive_));  // indexes the new line too
  } else {
    Index(static_cast<std::uint32_t>(lines_.size() - 1));
  }
}

void NameValueList::Index(std::uint32_t index) {
  Line& line = lines_[index];
  line.next_same = kNone;
  line.tail = index;
  const std::string_view name = NameOf(line);
  const std::size_t mask = slots_.size() - 1;
  std::size_t free_slot = kNone;
  for (std::size_t s = HashName(name) & mask;; s = (s + 1) & mask) {
    const std::uint32_t other = slots_[s];
    if (other == kEmptySlot) {
      if (free_slot == kNone) {
        free_slot = s;
        ++used_slots_;
      }
      break;
    }
    if (other == kTombstone) {
      if (free_slot == kNone) free_slot = s;
      continue;
    }
    if (SameText(NameOf(lines_[other]), name)) {
      Line& head = lines_[other];
      lines_[head.tail].next_same = index;
      head.tail = index;
      return;
    }
  }
  slots_[free_slot] = index;
}

void NameValueList::RemoveLine(std::uint32_t slot) {
  Line& line = lines_[slots_[slot]];
  if (line.next_same != kNone) {
    lines_[line.next_same].tail = line.tail;
    slots_[slot] = line.next_same;
  } else {
    slots_[slot] = kTombstone;
  }
  line.alive = false;
  --alive_;
  dead_bytes_ += line.size;
  CompactIfSparse();
}

void NameValueList::Rehash(std::size_t slot_count) {
  slots_.assign(slot_count, kEmptySlot);
  used_slots_ = 0;
  for (std::size_t k = 0; k < lines_.size(); ++k) {
    if (lines_[k].alive && lines_[k].named) Index(static_cast<std::uint32_t>(k));
  }
}

void NameValueList::CompactIfSparse() {
  const std::size_t dead_lines = lines_.size() - alive_;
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
    moved.offset = buffer.size();
    buffer.append(TextOf(line));
    lines.push_back(moved);
  }
  buffer_ = std::move(buffer);
  lines_ = std::move(lines);
  dead_bytes_ = 0;
  Rehash(SlotCountFor(alive_));
}

}  // namespace transit
