// Small routines of the blank forms' edits: the line under a borderless edit, the ordered
// duration text, and the append-only editing of the phones edit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace transit {

namespace ui {
class TEdit;
class TPanel;
}  // namespace ui

// A one-pixel grey line one pixel below the edit, as wide as the edit, in the edit's parent.
// It is placed once and does not follow later changes of the edit's bounds.
ui::TPanel* AddEditUnderline(ui::TEdit* edit);

// The ordered duration as shown: "%4dм.%2dс." with minutes and seconds, or with two empty
// texts for a duration below 0 (none). CP1251.
std::string DurationText(int seconds);
// Seconds of a duration text ("12м. 5с." gives 725; blanks around the numbers and empty
// numbers allowed; seconds above 59 kept), or -1 for any text it cannot read.
int ParseDuration(std::string_view text);

// Phones append mode. While the phones edit is read-only the operator may only add numbers
// after the stored ones: the first PhonesFixedLength characters are protected.
extern int PhonesFixedLength;
// On entry: a comma after the stored numbers, the caret at the end.
void PhonesEnter(ui::TEdit* edit);
// Key-down of a read-only edit: Backspace deletes only what was typed after the protected
// part; every key is taken (key := 0).
void PhonesKeyDown(ui::TEdit* edit, std::uint16_t& key);
// Key-press of a read-only edit: phone characters are inserted after the protected part, a
// blank or a comma right at its end; ch := 0 in every case.
void PhonesKeyPress(ui::TEdit* edit, char& ch);
// On exit: one trailing comma is removed, the modified flag kept.
void PhonesExit(ui::TEdit* edit);

}  // namespace transit
