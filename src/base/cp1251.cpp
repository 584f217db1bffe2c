/*
 * Converts text between CP1251 bytes and UTF-8, and folds case, compares and trims CP1251 text.
 * Decoding maps each byte to a code point with Cp1251ToUnicode and writes it with AppendUtf8.
 * Encoding parses one UTF-8 sequence at a time and looks up its byte with ByteOf. The case
 * functions use the header's tables.
 */
#include "base/cp1251.h"

namespace transit {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Writes at most three bytes, which is enough because Cp1251ToUnicode never yields more than
// 0xFFFF; for example, 0x0410 becomes 0xD0 0x90.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool IsTrimmed(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}

}  // namespace

char32_t Cp1251ToUnicode(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b < 0x80) return b;
  const char16_t cp = cp1251_detail::kHighHalf[b - 0x80];
  return cp == 0 ? kReplacement : cp;
}

std::string Cp1251ToUtf8(std::string_view text) {
  std::string out;
  // Cyrillic letters take two UTF-8 bytes, but punctuation such as 0x2026 takes three, so the
  // string may still grow.
  out.reserve(text.size() * 2);
  for (char c : text) AppendUtf8(out, Cp1251ToUnicode(c));
  return out;
}

std::string Utf8ToCp1251(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto b0 = static_cast<unsigned char>(utf8[i]);
    std::size_t len = 0;
    char32_t cp = 0;
    if (b0 < 0x80) {
      len = 1;
      cp = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
      len = 2;
      cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
      len = 3;
      cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
      len = 4;
      cp = b0 & 0x07;
    }
    // A stray continuation byte or a lead byte of 0xF8 or above leaves len at 0, and a sequence
    // cut off by the end fails the size check.
    bool ok = len > 0 && i + len <= utf8.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
      const auto b = static_cast<unsigned char>(utf8[i + k]);
      ok = (b & 0xC0) == 0x80;
      cp = (cp << 6) | (b & 0x3F);
    }
    if (!ok) {
      out.push_back('?');
      // Only the lead byte is skipped, so the bytes after it are read again as possible lead
      // bytes.
      ++i;
      continue;
    }
    // Four-byte code points never match the char16_t table, so they become '?'.
    const int byte = cp1251_detail::ByteOf(cp);
    out.push_back(byte < 0 ? '?' : static_cast<char>(byte));
    i += len;
  }
  return out;
}

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperChar(c);
  return out;
}

std::string LowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerChar(c);
  return out;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Byte 0xB8 and byte 0xA8 match, because both upper-case to 0xA8.
    if (UpperChar(a[i]) != UpperChar(b[i])) return false;
  }
  return true;
}

std::string_view TrimLeft(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsTrimmed(text[i])) ++i;
  return text.substr(i);
}

std::string_view TrimRight(std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && IsTrimmed(text[n - 1])) --n;
  // Returns a view into the caller's text, so that text must outlive the result.
  return text.substr(0, n);
}

std::string_view Trim(std::string_view text) {
  return TrimRight(TrimLeft(text));
}

}  // namespace transit
