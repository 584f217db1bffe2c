/*
 * Implements the small helpers of the blank forms' edits: an underline panel under an edit,
 * conversion between seconds and the CP1251 duration text, and append-only editing of the phones
 * edit. The phones routines share the global PhonesFixedLength. PhonesEnter sets it from the
 * trimmed text and adds a closing comma. PhonesKeyDown and PhonesKeyPress use it to refuse changes
 * inside the stored part, but only while the edit is read-only. PhonesExit drops the comma and
 * sets it to the whole text.
 */
#include "forms/edit_routines.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>

#include "base/cp1251.h"
#include "forms/ui/controls.h"
#include "forms/ui/panels.h"

namespace transit {

int PhonesFixedLength = 0;

ui::TPanel* AddEditUnderline(ui::TEdit* edit) {
  ui::TWinControl* parent = edit->Parent();
  // An edit without a parent gets no underline and the caller receives nullptr.
  if (parent == nullptr) return nullptr;
  auto* line = parent->Add<ui::TPanel>(
      {}, {edit->Left(), edit->Top() + edit->Height() + 1, edit->Width(), 1});
  line->SetColor(colors::kGray);
  return line;
}

std::string DurationText(int seconds) {
  // The blanks match the widths of %4d and %2d, so an empty duration lines up with a filled one.
  if (seconds < 0) return std::string("    ") + std::string("м."_cp) + "  " + std::string("с."_cp);
  char minutes_text[16];
  char seconds_text[16];
  std::snprintf(minutes_text, sizeof minutes_text, "%4d", seconds / 60);
  std::snprintf(seconds_text, sizeof seconds_text, "%2d", seconds % 60);
  // For example, 725 gives "  12м. 5с.".
  return minutes_text + std::string("м."_cp) + seconds_text + std::string("с."_cp);
}

namespace {

// A trimmed whole number; 0 when empty, -1 when it is not a whole number.
long long DurationPart(std::string_view text) {
  text = Trim(text);
  if (text.empty()) return 0;
  if (text.front() == '+') text.remove_prefix(1);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A sign other than '+', a fraction or a number too large for int ends up as -1 here.
  if (error != std::errc() || end != text.data() + text.size()) return -1;
  return value;
}

}  // namespace

int ParseDuration(std::string_view text) {
  const std::size_t minutes_end = text.find("м."_cp);
  if (minutes_end == std::string_view::npos) return -1;
  const long long minutes = DurationPart(text.substr(0, minutes_end));
  // The minutes marker is two bytes in CP1251, so the seconds part starts two bytes after it.
  const std::string_view rest = text.substr(minutes_end + 2);
  const std::size_t seconds_end = rest.find("с."_cp);
  if (seconds_end == std::string_view::npos) return -1;
  const long long seconds = DurationPart(rest.substr(0, seconds_end));
  // A negative part, such as "-3", is refused here rather than subtracted.
  if (minutes < 0 || seconds < 0) return -1;
  const long long total = minutes * 60 + seconds;
  // Minutes near INT_MAX times 60 overflow int, so the total is checked in long long.
  return total > INT_MAX ? -1 : static_cast<int>(total);
}

namespace {

std::string TrimmedText(const ui::TEdit* edit) {
  return std::string(Trim(edit->Text()));
}

bool IsPhoneChar(char ch) {
  const auto c = static_cast<unsigned char>(ch);
  // Bytes from 192 up are accepted as well as ASCII letters and digits.
  return c == ' ' || c == ',' || c == '-' || c == '.' || c == '_' || (c >= '0' && c <= '9') ||
         (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 192;
}

int Length(const std::string& text) {
  return static_cast<int>(text.size());
}

}  // namespace

void PhonesEnter(ui::TEdit* edit) {
  std::string text = TrimmedText(edit);
  PhonesFixedLength = Length(text);
  if (!text.empty()) {
    if (text.back() == ',') {
      // The text already ends in a comma, so the comma stays outside the protected part and free
      // typing starts after it.
      PhonesFixedLength = Length(text) - 1;
    } else {
      text += ',';
    }
  }
  if (edit->Text() != text) edit->SetText(text);
  edit->SetSelection(Length(text), 0);
}

void PhonesKeyDown(ui::TEdit* edit, std::uint16_t& key) {
  if (key == 0 || !edit->ReadOnly()) return;
  const int start = edit->SelStart();
  const int caret = start + edit->SelLength();
  // Only what was typed after the comma that closes the stored numbers may go.
  const int first_free = PhonesFixedLength + 1;
  if (key == PT_VK_BACK && caret > first_free) {
    const std::string before = TrimmedText(edit);
    const bool was_modified = edit->Modified();
    // With a selection, only its part after the protected text goes; without one, the single
    // character before the caret goes. For example, with fixed length 7 and "123,456,89" and the
    // caret at 10, the '9' at 9 is erased.
    const int from = edit->SelLength() > 0 ? std::max(start, first_free) : caret - 1;
    std::string text = edit->Text();
    text.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(caret - from));
    edit->SetText(text);
    edit->SetSelection(from, 0);
    // The flag is set only if it was already set or the trimmed text really changed.
    edit->SetModified(was_modified || TrimmedText(edit) != before);
  }
  key = 0;
}

void PhonesKeyPress(ui::TEdit* edit, char& ch) {
  if (ch == 0 || !edit->ReadOnly()) return;
  if (edit->UpperCase()) ch = UpperChar(ch);
  const int start = edit->SelStart();
  // At exactly the protected length only a blank or a comma may separate the stored numbers from
  // new ones.
  const bool accepted = start == PhonesFixedLength ? ch == ' ' || ch == ','
                                                   : start > PhonesFixedLength && IsPhoneChar(ch);
  if (accepted) {
    std::string text = edit->Text();
    const auto at = static_cast<std::size_t>(std::min(start, Length(text)));
    text.replace(at, static_cast<std::size_t>(edit->SelLength()), 1, ch);
    edit->SetText(text);
    edit->SetModified(true);
    edit->SetSelection(start + 1, 0);
  }
  ch = 0;
}

void PhonesExit(ui::TEdit* edit) {
  std::string text = TrimmedText(edit);
  if (!text.empty() && text.back() == ',') text.pop_back();
  if (text != edit->Text()) {
    const bool modified = edit->Modified();
    edit->SetText(text);
    edit->SetModified(modified);
  }
  // Leaving the edit makes its whole text the protected part.
  PhonesFixedLength = Length(edit->Text());
  edit->SetSelection(PhonesFixedLength, 0);
}

}  // namespace transit
