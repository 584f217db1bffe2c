/*
 * Checks the CP1251 helpers: `_cp` literals as single-byte, null-terminated text, upper and lower
 * case over Cyrillic and Latin letters, case-blind comparison, conversion to and from UTF-8, and
 * trimming. The case and conversion tables are checked across all 256 byte values, so a change to
 * any one entry shows up as a failing byte.
 */
#include "base/cp1251.h"

#include <gtest/gtest.h>

#include <string>

namespace transit {
namespace {

TEST(Cp1251, LiteralIsSingleByte) {
  constexpr std::string_view kName = "Транзит"_cp;
  // Seven letters give seven bytes, and the byte after the view is a terminator, so data() can be
  // passed on as a C string.
  EXPECT_EQ(kName.size(), 7u);
  EXPECT_EQ(static_cast<unsigned char>(kName[0]), 0xD2);
  EXPECT_EQ(kName.data()[kName.size()], '\0');
  EXPECT_EQ("Ёё№"_cp, std::string_view("\xA8\xB8\xB9"));
}

TEST(Cp1251, CaseOfCyrillicAndLatin) {
  EXPECT_EQ(UpperCase("абвгдеёжзийклмнопрстуфхцчшщъыьэюя abc xyz 123"_cp),
            "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ ABC XYZ 123"_cp);
  EXPECT_EQ(LowerCase("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ ABC XYZ 123"_cp),
            "абвгдеёжзийклмнопрстуфхцчшщъыьэюя abc xyz 123"_cp);
  EXPECT_EQ(UpperCase("ђѓљњќћџўјґєїіѕ"_cp), "ЂЃЉЊЌЋЏЎЈҐЄЇІЅ"_cp);
  EXPECT_EQ(UpperChar('\xB8'), '\xA8');  // ё
  EXPECT_EQ(LowerChar('\xA8'), '\xB8');  // Ё
  // Signs that only look like letters keep their byte.
  EXPECT_EQ(UpperCase("№µ«»"_cp), "№µ«»"_cp);
  EXPECT_TRUE(SameText("Вне_Очереди"_cp, "вНЕ_оЧЕРЕДИ"_cp));
  EXPECT_TRUE(SameText("ёлка"_cp, "ЁЛКА"_cp));
  // Case-blind comparison still tells е from ё, and texts of different lengths never match.
  EXPECT_FALSE(SameText("елка"_cp, "ёлка"_cp));
  EXPECT_FALSE(SameText("ab", "abc"));
}

// Upper and lower case are inverse on every letter that has both, and leave all else alone.
TEST(Cp1251, CaseTablesAreConsistent) {
  // No byte may be changed by both UpperChar and LowerChar.
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const char up = UpperChar(c), low = LowerChar(c);
    if (up != c) {
      EXPECT_EQ(LowerChar(up), c) << b;
      EXPECT_EQ(UpperChar(up), up) << b;
    }
    if (low != c) {
      EXPECT_EQ(UpperChar(low), c) << b;
    }
    EXPECT_TRUE(up == c || low == c) << b;
  }
}

TEST(Cp1251, EveryDefinedByteRoundTripsThroughUtf8) {
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    const std::string utf8 = Cp1251ToUtf8(one);
    // 0x98 is the one byte this table leaves without a character: it becomes a three-byte
    // replacement sequence, which converts back as '?'.
    if (b == 0x98) {
      EXPECT_EQ(utf8, "\xEF\xBF\xBD");
      EXPECT_EQ(Utf8ToCp1251(utf8), "?");
      continue;
    }
    // The UTF-8 length follows the code point: one byte for ASCII, two below 0x800, three
    // otherwise.
    EXPECT_EQ(utf8.size(), b < 0x80 ? 1u : (Cp1251ToUnicode(one[0]) < 0x800 ? 2u : 3u)) << b;
    EXPECT_EQ(Utf8ToCp1251(utf8), one) << b;
  }
  EXPECT_EQ(Cp1251ToUtf8("Ёлка №5"_cp), "Ёлка №5");
  EXPECT_EQ(Utf8ToCp1251("Ёлка №5"), "Ёлка №5"_cp);
}

TEST(Cp1251, Utf8WithoutACp1251FormBecomesQuestionMarks) {
  EXPECT_EQ(Utf8ToCp1251("a\xE4\xB8\xAD"
                         "b"),
            "a?b");  // a CJK character
  EXPECT_EQ(Utf8ToCp1251("a\xF0\x9F\x98\x80"
                         "b"),
            "a?b");                        // four bytes, outside the code page
  EXPECT_EQ(Utf8ToCp1251("a\xD0"), "a?");  // cut sequence
  EXPECT_EQ(Utf8ToCp1251("\x80z"), "?z");  // stray continuation byte
}

TEST(Cp1251, TrimRemovesBlanksAndControlCharacters) {
  // The explicit length of 13 keeps the trailing '\0' in the view, so it is trimmed like the other
  // control bytes.
  EXPECT_EQ(Trim(std::string_view("\t\r\n \x01 a b \x1F\x20\0", 13)), "a b");
  EXPECT_EQ(TrimLeft("  a  "), "a  ");
  EXPECT_EQ(TrimRight("  a  "), "  a");
  EXPECT_EQ(Trim(" \t "), "");
  EXPECT_EQ(Trim(""), "");
  EXPECT_EQ(Trim("\u00A0Ё\u00A0"_cp), "\u00A0Ё\u00A0"_cp);  // no-break space is not trimmed
}

}  // namespace
}  // namespace transit
