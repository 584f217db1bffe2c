/*
 * Finds and blanks CR and LF bytes. With SSE2, texts of 16 bytes or more are scanned in 16-byte
 * blocks. Otherwise texts of 8 bytes or more are scanned as 64-bit words with a bit trick. Shorter
 * texts are scanned byte by byte.
 */
#include "blank/line_breaks.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace transit {

namespace {

// Whether the eight bytes hold a CR or an LF.
bool WordHasLineBreak(const char* at) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  std::uint64_t word = 0;
  std::memcpy(&word, at, 8);
  const std::uint64_t cr = word ^ (kOnes * '\r');
  const std::uint64_t lf = word ^ (kOnes * '\n');
  // XOR turns each CR or LF byte into zero. The expression (x - ones) & ~x has a high bit set when
  // some byte of x is zero.
  return ((((cr - kOnes) & ~cr) | ((lf - kOnes) & ~lf)) & kHighs) != 0;
}

#if defined(__SSE2__)
bool BlockHasLineBreak(const char* at) {
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('\r')),
                                    _mm_cmpeq_epi8(block, _mm_set1_epi8('\n')));
  return _mm_movemask_epi8(hits) != 0;
}
#endif

}  // namespace

// Whole blocks at a time, the last block overlapping the one before it instead of a byte loop.
bool HasLineBreak(std::string_view text) {
  const char* const at = text.data();
  const std::size_t n = text.size();
#if defined(__SSE2__)
  if (n >= 16) {
    // The loop stops before the last block, which is read ending at the text's end. For n = 20,
    // bytes 0..15 are checked, then bytes 4..19.
    for (std::size_t i = 0; i + 16 < n; i += 16) {
      if (BlockHasLineBreak(at + i)) return true;
    }
    return BlockHasLineBreak(at + n - 16);
  }
#endif
  // Reached by texts under 16 bytes, or by any text without SSE2.
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) {
      if (WordHasLineBreak(at + i)) return true;
    }
    return WordHasLineBreak(at + n - 8);
  }
  // Fewer than 8 bytes, too short for one word load.
  for (std::size_t i = 0; i < n; ++i) {
    if (at[i] == '\r' || at[i] == '\n') return true;
  }
  return false;
}

void BlankLineBreaks(char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] == '\r' || bytes[i] == '\n') bytes[i] = ' ';
  }
}

}  // namespace transit
