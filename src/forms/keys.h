// The keyboard as the forms see it, whatever toolkit draws them: Windows virtual-key codes (the
// PT_VK_* codes of the host header, the same codes request 1 carries) and the PT_SHIFT_* flags.
#pragma once

#include <cstdint>

#include "transit_host.h"

namespace transit {

// A key going down or up. A toolkit fills it from its own event; the forms may change Key
// (0 swallows the key) or set Handled.
struct tKeyEvent {
  std::uint16_t Key = 0;    // PT_VK_*; letters and digits are their ASCII capitals
  std::int32_t Shift = 0;   // PT_SHIFT_* flags held with the key (mouse buttons included)
  bool AutoRepeat = false;  // a repeated key-down of a key held down
  bool Handled = false;     // someone acted on it: the control below does not see it

  bool Has(std::int32_t flags) const { return (Shift & flags) == flags; }
  // Only these modifiers among Shift, Alt and Ctrl are held.
  bool Only(std::int32_t flags) const {
    return (Shift & (PT_SHIFT_SHIFT | PT_SHIFT_ALT | PT_SHIFT_CTRL)) == flags;
  }
};

// A typed character, after the key-down: one CP1251 byte. Setting Char to 0 types nothing.
struct tCharEvent {
  char Char = 0;
  std::int32_t Shift = 0;
};

// Why the focus moved; a list box keeps its selection when another window or a popup took the
// focus for a while.
enum class tFocusReason { kTab, kBacktab, kMouse, kShortcut, kActiveWindow, kPopup, kOther };

struct tMouseEvent {
  enum class tKind { kPress, kRelease, kDoubleClick, kMove, kContextMenu };
  tKind Kind = tKind::kPress;
  int X = 0;  // in the control's client coordinates
  int Y = 0;
  int ScreenX = 0;
  int ScreenY = 0;
  std::int32_t Shift = 0;  // PT_SHIFT_*, the buttons included
};

// A shortcut written as the key and the modifiers that must be held (PT_SHIFT_SHIFT, _ALT, _CTRL).
struct tShortCut {
  std::uint16_t Key = 0;
  std::int32_t Shift = 0;

  bool Matches(const tKeyEvent& event) const {
    return Key != 0 && event.Key == Key && event.Only(Shift);
  }
  bool operator==(const tShortCut&) const = default;
};

}  // namespace transit
