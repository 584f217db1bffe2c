// Line breaks inside values: data texts and histories keep one item per line.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace transit {

// Whether the text holds a CR or an LF; eight bytes at a time.
inline bool HasLineBreak(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + i, 8);
    const std::uint64_t cr = word ^ (kOnes * '\r');
    const std::uint64_t lf = word ^ (kOnes * '\n');
    if ((((cr - kOnes) & ~cr) | ((lf - kOnes) & ~lf)) & kHighs) return true;
  }
  for (; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') return true;
  }
  return false;
}

// Replaces every CR and LF of the bytes with a blank.
inline void BlankLineBreaks(char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] == '\r' || bytes[i] == '\n') bytes[i] = ' ';
  }
}

}  // namespace transit
