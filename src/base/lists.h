// The two list texts of the plug-in: comma lists of short items ("111,222,\"a b\"") and
// name=value line lists (data texts).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/cp1251.h"

namespace transit {

// Reads a comma list. Blanks and control characters (bytes up to 0x20) before an item are
// skipped; an unquoted item ends at a comma or a blank or control character, so a blank
// separates items as a comma does; an item in double quotes runs to the closing quote, "" inside
// standing for one quote (an unclosed quote runs to the end); a comma at the very end adds an
// empty item. An empty or blank text is the empty list.
std::vector<std::string> ParseCommaList(std::string_view text);
// Writes a comma list that ParseCommaList reads back unchanged: items joined by commas, an item
// holding a blank, control character, comma or double quote written in double quotes with inner
// quotes doubled. A list of one empty item is written "", the empty list as the empty text.
std::string JoinCommaList(const std::vector<std::string>& items);
// Index of the first item equal to `name` ignoring letter case, or -1.
int IndexOfCommaItem(const std::vector<std::string>& items, std::string_view name);
// The item at `index` (from 0) of the comma list `text`, trimmed; empty when there is none.
std::string GetCommaItem(std::string_view text, int index);
// The items of the comma list `second` that are not items of `first` (ignoring letter case), in
// their order, as a comma list; every occurrence of such an item goes.
std::string RemoveCommaItems(std::string_view first, std::string_view second);

// The lines of a text: each ends at CR LF, LF or CR; a final line break starts no other line.
std::vector<std::string_view> SplitLines(std::string_view text);

// A list of lines, most of them "name=value". The name of a line is the text before its first
// "="; a line without "=" has no name. Names are looked up ignoring letter case, through a hash
// index, so reading and writing a list of many lines is linear.
//
// Views returned by Value, Get and Lines stay valid until the list is next changed. A list
// holds at most 4 GiB of text; beyond that changes raise std::length_error.
class NameValueList {
 public:
  NameValueList() = default;

  // Lines end at CR LF, LF or CR; a final line break does not start another line.
  static NameValueList FromText(std::string_view text);
  // The same, offering every line that has a name to divert(name, value) first: a line it
  // takes (answers true for) is left out of the list. The views point into `text`. This lets a
  // reader keep apart the many lines it reads in sequence, which need no lookup by name.
  template <typename Divert>
  static NameValueList FromText(std::string_view text, Divert&& divert);
  // Every line followed by CR LF.
  std::string ToText() const;

  std::size_t Count() const { return alive_; }
  std::vector<std::string_view> Lines() const;
  // Appends a line as it is (it may hold no "=", or repeat a name).
  void AddLine(std::string_view line);
  void Clear();

  // The value of the first line with this name.
  std::optional<std::string_view> Value(std::string_view name) const;
  // The same, empty when there is no such line.
  std::string_view Get(std::string_view name) const;
  bool Has(std::string_view name) const;
  // Replaces the first line with this name by "name=value", or appends "name=value" when there
  // is none; an empty value removes that line instead.
  void Set(std::string_view name, std::string_view value);
  void SetInt(std::string_view name, std::int64_t value);
  // Removes the first line with this name, if any.
  void Remove(std::string_view name);
  // The value as an integer (see TryStrToInt), or `def` when the line is missing or its value
  // is not a 32-bit integer.
  int ReadInt(std::string_view name, int def) const;

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;

  // An empty list holding a copy of the text, with room for about this many lines.
  static NameValueList Prepare(std::string_view text, std::size_t expected_lines);
  template <typename Divert>
  static NameValueList Read(std::string_view text, std::size_t expected_lines, Divert& divert);

  struct Line {
    std::uint32_t offset = 0;  // into buffer_
    std::uint32_t size = 0;
    std::uint32_t name_size = 0;
    std::uint32_t next_same = kNone;  // next line with the same name
    std::uint32_t tail = kNone;       // on the first line of a name: the last line with it
    std::uint32_t hash = 0;           // of the name, ignoring letter case
    bool named = false;
    bool alive = true;
  };

  std::string_view TextOf(const Line& line) const {
    return {buffer_.data() + line.offset, line.size};
  }
  std::string_view NameOf(const Line& line) const {
    return {buffer_.data() + line.offset, line.name_size};
  }
  struct Probe {
    std::uint32_t slot = kNone;  // the slot of the first line with the name, or kNone
    std::uint32_t free = kNone;  // otherwise where the name would go
  };
  Probe ProbeName(std::string_view name) const;
  Probe ProbeName(std::string_view name, std::uint32_t hash) const;
  std::uint32_t FindSlot(std::string_view name) const;
  // Makes room in the index for one more name.
  void ReserveName();
  std::uint32_t Find(std::string_view name) const;
  void Append(std::size_t offset, std::size_t size);
  // The same for a line already scanned: its name's size (kNoName for none) and hash.
  static constexpr std::size_t kNoName = ~std::size_t{0};
  void AppendScanned(std::size_t offset, std::size_t size, std::size_t name_size,
                     std::uint32_t hash);
  // Appends name, then "=" and the value unless it is empty, to buffer_; returns the offset.
  std::size_t Store(std::string_view name, std::string_view value);
  void Index(std::uint32_t line, std::uint32_t hash);
  void RemoveLine(std::uint32_t slot);
  void Rehash(std::size_t slot_count);
  void CompactIfSparse();

  std::string buffer_;                // the bytes of the lines; replaced lines leave garbage behind
  std::vector<Line> lines_;           // in order, removed ones marked dead
  std::vector<std::uint32_t> slots_;  // open addressing: first line of each name
  std::size_t used_slots_ = 0;        // including tombstones
  std::size_t alive_ = 0;
  std::size_t dead_bytes_ = 0;
};

namespace lists_detail {

// Names are hashed by their upper-case bytes, so names equal but for letter case hash alike:
// a rotate and xor per byte, short of a multiplication in the loop, then one final mix.
inline std::uint32_t HashStep(std::uint32_t h, char c) {
  return ((h << 5) | (h >> 27)) ^ static_cast<unsigned char>(UpperChar(c));
}

inline std::uint32_t HashFinish(std::uint32_t h) {
  h *= 0x9E3779B1u;
  return h ^ (h >> 15);
}

inline std::uint32_t HashName(std::string_view name) {
  std::uint32_t h = 0;
  for (char c : name) h = HashStep(h, c);
  return HashFinish(h);
}

// A line of text[from, n): where it ends (the first CR or LF, or n) and where its name ends
// (the first "=" before that, or the end of the line).
struct LineEnds {
  std::size_t line;
  std::size_t name;
};
LineEnds FindLineEnds(const char* text, std::size_t from, std::size_t n);

}  // namespace lists_detail

template <typename Divert>
NameValueList NameValueList::FromText(std::string_view text, Divert&& divert) {
  // Diverted lines are usually most of the text; the list grows as it needs then.
  return Read(text, 32, divert);
}

template <typename Divert>
NameValueList NameValueList::Read(std::string_view text, std::size_t expected_lines,
                                  Divert& divert) {
  using namespace lists_detail;
  NameValueList list = Prepare(text, expected_lines);
  const char* const base = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const LineEnds ends = FindLineEnds(base, i, n);
    const std::size_t size = ends.line - i;
    if (ends.name == ends.line) {
      list.AppendScanned(i, size, kNoName, 0);
    } else {
      const std::string_view name(base + i, ends.name - i);
      if (!divert(name, std::string_view(base + ends.name + 1, ends.line - ends.name - 1))) {
        list.AppendScanned(i, size, name.size(), HashName(name));
      }
    }
    i = ends.line;
    if (i < n && base[i] == '\r') ++i;
    if (i < n && base[i] == '\n') ++i;
  }
  return list;
}

}  // namespace transit
