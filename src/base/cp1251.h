// Code page 1251 text: the single-byte encoding of every text inside the plug-in.
//
// Texts are std::string holding CP1251 bytes; one character is one byte. Russian literals are
// written readably in UTF-8 source and converted at compile time:
//
//   const std::string name = "Транзит"_cp;       // 7 bytes of CP1251
//   static constexpr std::string_view kName = "Транзит"_cp;
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace transit {

namespace cp1251_detail {

// Unicode code points of the CP1251 bytes 0x80..0xFF; 0 marks the one undefined byte (0x98).
inline constexpr std::array<char16_t, 128> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8
};

// The CP1251 byte of a code point, or -1 when the code page has none.
constexpr int ByteOf(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  if (cp >= 0x0410 && cp <= 0x044F) return static_cast<int>(cp - 0x0410 + 0xC0);
  for (std::size_t i = 0; i < kHighHalf.size(); ++i) {
    if (kHighHalf[i] != 0 && kHighHalf[i] == cp) return static_cast<int>(0x80 + i);
  }
  return -1;
}

// A UTF-8 string literal converted to CP1251 during compilation, with static storage. A literal
// holding a character that CP1251 lacks, or malformed UTF-8, does not compile.
template <char... Utf8>
struct Literal {
  struct Bytes {
    std::array<char, sizeof...(Utf8) + 1> data{};  // zero-terminated
    std::size_t size = 0;
  };

  static constexpr Bytes Convert() {
    constexpr char utf8[] = {Utf8..., '\0'};
    constexpr std::size_t n = sizeof...(Utf8);
    Bytes out;
    std::size_t i = 0;
    while (i < n) {
      const auto b0 = static_cast<unsigned char>(utf8[i]);
      char32_t cp = 0;
      std::size_t len = 1;
      if (b0 < 0x80) {
        cp = b0;
      } else if ((b0 & 0xE0) == 0xC0) {
        cp = b0 & 0x1F;
        len = 2;
      } else if ((b0 & 0xF0) == 0xE0) {
        cp = b0 & 0x0F;
        len = 3;
      } else {
        throw "unsupported UTF-8 sequence in a CP1251 literal";
      }
      if (i + len > n) throw "truncated UTF-8 in a CP1251 literal";
      for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(utf8[i + k]);
        if ((b & 0xC0) != 0x80) throw "malformed UTF-8 in a CP1251 literal";
        cp = (cp << 6) | (b & 0x3F);
      }
      const int byte = ByteOf(cp);
      if (byte < 0) throw "character not in CP1251";
      out.data[out.size++] = static_cast<char>(byte);
      i += len;
    }
    return out;
  }

  static constexpr Bytes value = Convert();
};

constexpr std::array<unsigned char, 256> MakeUpper() {
  std::array<unsigned char, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i);
  for (int c = 'a'; c <= 'z'; ++c) t[c] = static_cast<unsigned char>(c - 32);
  // а..я
  for (int c = 0xE0; c <= 0xFF; ++c) t[c] = static_cast<unsigned char>(c - 32);
  t[0xB8] = 0xA8;  // ё Ё
  t[0x90] = 0x80;  // ђ Ђ
  t[0x83] = 0x81;  // ѓ Ѓ
  t[0x9A] = 0x8A;  // љ Љ
  t[0x9C] = 0x8C;  // њ Њ
  t[0x9D] = 0x8D;  // ќ Ќ
  t[0x9E] = 0x8E;  // ћ Ћ
  t[0x9F] = 0x8F;  // џ Џ
  t[0xA2] = 0xA1;  // ў Ў
  t[0xBC] = 0xA3;  // ј Ј
  t[0xB4] = 0xA5;  // ґ Ґ
  t[0xBA] = 0xAA;  // є Є
  t[0xBF] = 0xAF;  // ї Ї
  t[0xB3] = 0xB2;  // і І
  t[0xBE] = 0xBD;  // ѕ Ѕ
  return t;
}

constexpr std::array<unsigned char, 256> MakeLower() {
  const auto upper = MakeUpper();
  std::array<unsigned char, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i);
  for (int i = 0; i < 256; ++i) {
    if (upper[i] != i) t[upper[i]] = static_cast<unsigned char>(i);
  }
  return t;
}

// Case tables of the code page, used by the hot paths of name lookups.
inline constexpr std::array<unsigned char, 256> kUpperTable = MakeUpper();
inline constexpr std::array<unsigned char, 256> kLowerTable = MakeLower();

}  // namespace cp1251_detail

inline namespace literals {
// "текст"_cp: a std::string_view of the literal's CP1251 bytes with static storage; the bytes
// are followed by a zero byte, so .data() is also a C string. The character-pack form of the
// literal operator (a GNU extension that GCC and Clang share) keeps the conversion a plain
// constant that every compiler in use evaluates and prints reliably.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wgnu-string-literal-operator-template"
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#endif
template <typename CharT, CharT... Utf8>
consteval std::string_view operator""_cp() {
  using Converted = cp1251_detail::Literal<Utf8...>;
  return std::string_view(Converted::value.data.data(), Converted::value.size);
}
#if defined(__clang__)
#pragma clang diagnostic pop
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
}  // namespace literals

// CP1251 bytes to UTF-8; the undefined byte 0x98 becomes U+FFFD.
std::string Cp1251ToUtf8(std::string_view text);
// UTF-8 to CP1251; characters the code page lacks and malformed sequences become '?'.
std::string Utf8ToCp1251(std::string_view utf8);
// Unicode code point of one CP1251 byte (0xFFFD for 0x98).
char32_t Cp1251ToUnicode(char c);

// Upper and lower case by the CP1251 table: Latin, Cyrillic А..я, Ё/ё and the other Cyrillic
// letters of the code page.
inline char UpperChar(char c) {
  return static_cast<char>(cp1251_detail::kUpperTable[static_cast<unsigned char>(c)]);
}
inline char LowerChar(char c) {
  return static_cast<char>(cp1251_detail::kLowerTable[static_cast<unsigned char>(c)]);
}
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
// Equality ignoring letter case by the CP1251 table.
bool SameText(std::string_view a, std::string_view b);

// Trimming removes bytes 0x00..0x20 (blanks and control characters) at the ends.
std::string_view Trim(std::string_view text);
std::string_view TrimLeft(std::string_view text);
std::string_view TrimRight(std::string_view text);

}  // namespace transit
