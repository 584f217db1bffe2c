// The editing rules of a masked edit, without any control: what the edit shows, what a typed
// character, Backspace and Del do, and how a text is put into the mask.
//
// Masks are written in the classic notation "mask;save literals;blank": "9" an optional digit,
// "0" a required digit, "/" the date separator ".", ":" the time separator, "!" blanks of empty
// optional positions in front; other characters are literals. The text always holds every
// literal and one character per digit position: a digit or the blank.
//
//   tEditMask mask("!90:00;1; ");
//   mask.SetEditText("9:05");   // Text() is " 9:05"
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace transit {

class tEditMask {
 public:
  tEditMask() = default;
  explicit tEditMask(std::string_view mask) { SetMask(mask); }

  // An empty mask makes an edit without mask rules (IsEmpty).
  void SetMask(std::string_view mask);
  bool IsEmpty() const { return slots_.empty(); }
  // The text as shown: literals, digits and blanks; as long as the mask.
  const std::string& Text() const { return text_; }
  char Blank() const { return blank_; }
  int Length() const { return static_cast<int>(slots_.size()); }
  // Whether a position takes a digit (false for literals and positions outside).
  bool IsDigitPosition(int pos) const;

  // Puts a text into the mask: the digit groups between the literals are placed in their
  // positions, right-aligned when the mask starts with "!", cut to the positions available.
  void SetEditText(std::string_view text);
  // Empties every digit position.
  void Clear();

  // Typing `ch` with the caret at `pos` (a selection is emptied first by the caller through
  // ClearRange). A digit overwrites the next digit position at or after pos; the blank empties
  // it; a literal's character jumps past the next such literal. Answers the new caret, or -1
  // when the character is refused (nothing changed).
  int Type(int pos, char ch);
  // Backspace: empties the digit position before pos; answers the new caret.
  int Backspace(int pos);
  // Del: empties the digit position at pos (or the range); answers the caret.
  int Delete(int pos);
  // Empties the digit positions in [start, start + length).
  void ClearRange(int start, int length);
  // The caret put on the first digit position at or after pos (or the end).
  int NextDigitPosition(int pos) const;

 private:
  enum class tSlot : char { kLiteral, kOptional, kRequired };
  std::vector<tSlot> slots_;
  std::string literals_;  // per position: the literal, or '\0' for a digit position
  std::string text_;
  char blank_ = ' ';
  bool leading_blanks_ = false;
};

}  // namespace transit
