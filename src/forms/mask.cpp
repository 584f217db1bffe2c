/*
 * Implements the masked-edit rules. SetMask parses a mask into one slot per position (literal,
 * optional digit or required digit) and a parallel string of literals, then Clear builds the text
 * from the blank and the literals. SetEditText, Type, Backspace, Delete and ClearRange rewrite
 * only digit positions, so the text's length and literals stay fixed until the next SetMask.
 * Carets are indexes into that text, and the editing methods answer the new caret.
 */
#include "forms/mask.h"

#include <algorithm>

namespace transit {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

void tEditMask::SetMask(std::string_view mask) {
  slots_.clear();
  literals_.clear();
  leading_blanks_ = false;
  blank_ = ' ';
  // The blank is the character right after the second ';'. In "!90:00;1; " that character is ' '.
  // If there is no second ';', or it ends the mask, the blank stays ' '.
  const std::size_t first = mask.find(';');
  const std::string_view pattern = mask.substr(0, first);
  if (first != std::string_view::npos) {
    const std::size_t second = mask.find(';', first + 1);
    if (second != std::string_view::npos && second + 1 < mask.size()) blank_ = mask[second + 1];
  }
  for (const char c : pattern) {
    // '!' takes no position, so "!90:00" yields five slots: optional, required, literal ':',
    // required, required.
    if (c == '!') {
      leading_blanks_ = true;
    } else if (c == '9' || c == '0') {
      slots_.push_back(c == '9' ? tSlot::kOptional : tSlot::kRequired);
      literals_.push_back('\0');
    } else {
      slots_.push_back(tSlot::kLiteral);
      // A '/' in the mask is stored and shown as '.'.
      literals_.push_back(c == '/' ? '.' : c);
    }
  }
  Clear();
}

bool tEditMask::IsDigitPosition(int pos) const {
  return pos >= 0 && pos < Length() && slots_[static_cast<std::size_t>(pos)] != tSlot::kLiteral;
}

void tEditMask::Clear() {
  text_.assign(slots_.size(), blank_);
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i] == tSlot::kLiteral) text_[i] = literals_[i];
  }
}

void tEditMask::SetEditText(std::string_view text) {
  Clear();
  std::size_t pos = 0;  // in `text`
  std::size_t i = 0;    // in the mask
  // Worked example with mask "!90:00" and text "9:05". The first group is two wide, and its
  // segment "9" ends at ':'; right-aligned, it lands in position 1, giving " 9". The ':' is then
  // matched and skipped. Finally "05" fills positions 3 and 4, so the text becomes " 9:05".
  while (i < slots_.size()) {
    if (slots_[i] == tSlot::kLiteral) {
      // A run of literals is skipped in the text when the text has it there.
      std::size_t end = i;
      while (end < slots_.size() && slots_[end] == tSlot::kLiteral) ++end;
      const std::string_view literal = std::string_view(literals_).substr(i, end - i);
      // When the text lacks the literal at this point, pos stays where it is, and the next group
      // reads from there.
      if (text.substr(pos).starts_with(literal)) pos += literal.size();
      i = end;
      continue;
    }
    std::size_t end = i;
    while (end < slots_.size() && slots_[end] != tSlot::kLiteral) ++end;
    // The group's characters run up to the next literal run of the mask, or to the end.
    std::string_view segment = text.substr(std::min(pos, text.size()));
    if (end < slots_.size()) {
      std::size_t literal_end = end;
      while (literal_end < slots_.size() && slots_[literal_end] == tSlot::kLiteral) ++literal_end;
      const std::string_view literal = std::string_view(literals_).substr(end, literal_end - end);
      const std::size_t found = segment.find(literal);
      // If the text never shows the next literal, the group takes the rest of the text. Non-digits
      // in the segment are dropped below.
      if (found != std::string_view::npos) segment = segment.substr(0, found);
    }
    pos += segment.size();
    std::string group;
    for (const char c : segment) {
      if (IsDigit(c)) group.push_back(c);
    }
    const std::size_t width = end - i;
    if (group.size() > width) {
      // Leading blanks keep the rightmost digits; otherwise the leftmost are kept. For example,
      // "123" in a two-position group becomes "23" or "12".
      group = leading_blanks_ ? group.substr(group.size() - width) : group.substr(0, width);
    }
    const std::size_t start = leading_blanks_ ? i + width - group.size() : i;
    std::copy(group.begin(), group.end(), text_.begin() + static_cast<std::ptrdiff_t>(start));
    i = end;
  }
}

int tEditMask::NextDigitPosition(int pos) const {
  pos = std::max(pos, 0);
  while (pos < Length() && !IsDigitPosition(pos)) ++pos;
  return pos;
}

int tEditMask::Type(int pos, char ch) {
  if (pos < 0 || pos > Length()) return -1;
  // Both the mask's blank and a space empty the position.
  if (IsDigit(ch) || ch == blank_ || ch == ' ') {
    const int at = NextDigitPosition(pos);
    // Refused when no digit position is left at or after pos. On success the caret may come back
    // as Length().
    if (at >= Length()) return -1;
    text_[static_cast<std::size_t>(at)] = IsDigit(ch) ? ch : blank_;
    return NextDigitPosition(at + 1);
  }
  // A literal's character moves the caret past that literal, when one follows.
  for (int i = pos; i < Length(); ++i) {
    if (slots_[static_cast<std::size_t>(i)] == tSlot::kLiteral &&
        literals_[static_cast<std::size_t>(i)] == ch) {
      return NextDigitPosition(i + 1);
    }
  }
  return -1;
}

int tEditMask::Backspace(int pos) {
  pos = std::min(pos, Length());
  // If no digit position lies before pos, nothing changes and the clamped pos is answered.
  for (int i = pos - 1; i >= 0; --i) {
    if (IsDigitPosition(i)) {
      text_[static_cast<std::size_t>(i)] = blank_;
      return i;
    }
  }
  return pos;
}

int tEditMask::Delete(int pos) {
  if (IsDigitPosition(pos)) text_[static_cast<std::size_t>(pos)] = blank_;
  return pos;
}

void tEditMask::ClearRange(int start, int length) {
  // A negative length counts as zero, and the range is clipped to the text.
  const int end = std::min(Length(), start + std::max(length, 0));
  for (int i = std::max(start, 0); i < end; ++i) {
    if (IsDigitPosition(i)) text_[static_cast<std::size_t>(i)] = blank_;
  }
}

}  // namespace transit
