// The header glyphs: the symbol-font codes that the blank's state chooses, the Unicode character
// that draws each where the symbol font lacks it, and the letter that stands for it where no face
// has that character either. Both toolkits draw from this table.
#pragma once

#include <cstdint>

namespace transit::source_glyph {

inline constexpr std::uint8_t kNone = 0;
inline constexpr std::uint8_t kConnected = 0xF6;
inline constexpr std::uint8_t kSessionCall = 0xF1;
inline constexpr std::uint8_t kCallBound = 0xF5;
inline constexpr std::uint8_t kSession = 0xF7;
inline constexpr std::uint8_t kAnnulled = 0xFD;
inline constexpr std::uint8_t kArchived = 0x34;

// The Unicode character of a glyph code; 0 for none.
constexpr char32_t CodePoint(std::uint8_t code) {
  switch (code) {
    case kSessionCall:
      return U'\u21E7';
    case kCallBound:
      return U'\u2B00';
    case kConnected:
      return U'\u2B01';
    case kSession:
      return U'\u2B03';
    case kAnnulled:
      return U'\u2612';
    case kArchived:
      return U'\U0001F5D0';
    default:
      return 0;
  }
}

// The CP1251 letter that stands for a glyph code where no face draws it; 0 for none.
constexpr char Letter(std::uint8_t code) {
  switch (code) {
    case kConnected:
      return '\xD0';  // "Р", разговор
    case kSessionCall:
      return '\xC2';  // "В", вызов
    case kCallBound:
      return '\xCF';  // "П", привязан
    case kSession:
      return '\xD1';  // "С", сеанс
    case kAnnulled:
      return '\xD5';  // "Х"
    case kArchived:
      return '\xC0';  // "А", архив
    default:
      return 0;
  }
}

}  // namespace transit::source_glyph
