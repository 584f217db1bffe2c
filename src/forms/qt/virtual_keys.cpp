/*
 * Translates between Qt key codes and the host's virtual-key codes in both directions, and between
 * Qt modifiers or mouse buttons and the host's shift flags. Letters, digits and F-keys are worked
 * out from their ranges; every other key is found by a linear search of kKeys. Several Qt keys
 * share one virtual key (Tab and Backtab, a punctuation key and its shifted sign, a Cyrillic
 * capital and its Latin key), so the reverse lookup takes the first matching row, and the order of
 * rows matters.
 */
#include "forms/qt/virtual_keys.h"

#include <array>
#include <utility>

#include "transit_host.h"

namespace transit {

namespace {

// One row of the table: a Qt key and the virtual key it maps to.
struct KeyPair {
  int qt;
  std::uint16_t vk;
};

// Keys whose code is not their own character. Letters and digits follow from their ASCII
// capitals, F-keys from F1; the rest is listed here. Cyrillic letters take the code of the key
// that carries them on the standard Russian layout.
constexpr KeyPair kKeys[] = {
    {Qt::Key_Backspace, PT_VK_BACK},
    {Qt::Key_Tab, PT_VK_TAB},
    {Qt::Key_Backtab, PT_VK_TAB},
    {Qt::Key_Clear, PT_VK_CLEAR},
    {Qt::Key_Return, PT_VK_RETURN},
    {Qt::Key_Enter, PT_VK_RETURN},
    {Qt::Key_Shift, PT_VK_SHIFT},
    {Qt::Key_Control, PT_VK_CONTROL},
    {Qt::Key_Alt, PT_VK_MENU},
    {Qt::Key_Pause, PT_VK_PAUSE},
    {Qt::Key_CapsLock, PT_VK_CAPITAL},
    {Qt::Key_Escape, PT_VK_ESCAPE},
    {Qt::Key_Space, PT_VK_SPACE},
    {Qt::Key_PageUp, PT_VK_PRIOR},
    {Qt::Key_PageDown, PT_VK_NEXT},
    {Qt::Key_End, PT_VK_END},
    {Qt::Key_Home, PT_VK_HOME},
    {Qt::Key_Left, PT_VK_LEFT},
    {Qt::Key_Up, PT_VK_UP},
    {Qt::Key_Right, PT_VK_RIGHT},
    {Qt::Key_Down, PT_VK_DOWN},
    {Qt::Key_Print, PT_VK_SNAPSHOT},
    {Qt::Key_Insert, PT_VK_INSERT},
    {Qt::Key_Delete, PT_VK_DELETE},
    {Qt::Key_Help, PT_VK_HELP},
    {Qt::Key_Meta, PT_VK_LWIN},
    {Qt::Key_Menu, PT_VK_APPS},
    {Qt::Key_Asterisk, PT_VK_MULTIPLY},
    {Qt::Key_Plus, PT_VK_ADD},
    {Qt::Key_NumLock, PT_VK_NUMLOCK},
    {Qt::Key_ScrollLock, PT_VK_SCROLL},
    {Qt::Key_Semicolon, PT_VK_OEM_1},
    {Qt::Key_Colon, PT_VK_OEM_1},
    {Qt::Key_Equal, PT_VK_OEM_PLUS},
    {Qt::Key_Comma, PT_VK_OEM_COMMA},
    {Qt::Key_Less, PT_VK_OEM_COMMA},
    {Qt::Key_Minus, PT_VK_OEM_MINUS},
    {Qt::Key_Underscore, PT_VK_OEM_MINUS},
    {Qt::Key_Period, PT_VK_OEM_PERIOD},
    {Qt::Key_Greater, PT_VK_OEM_PERIOD},
    {Qt::Key_Slash, PT_VK_OEM_2},
    {Qt::Key_Question, PT_VK_OEM_2},
    {Qt::Key_QuoteLeft, PT_VK_OEM_3},
    {Qt::Key_AsciiTilde, PT_VK_OEM_3},
    {Qt::Key_BracketLeft, PT_VK_OEM_4},
    {Qt::Key_BraceLeft, PT_VK_OEM_4},
    {Qt::Key_Backslash, PT_VK_OEM_5},
    {Qt::Key_Bar, PT_VK_OEM_5},
    {Qt::Key_BracketRight, PT_VK_OEM_6},
    {Qt::Key_BraceRight, PT_VK_OEM_6},
    {Qt::Key_Apostrophe, PT_VK_OEM_7},
    {Qt::Key_QuoteDbl, PT_VK_OEM_7},
    // Shifted digits of the US layout.
    {Qt::Key_Exclam, PT_VK_0 + 1},
    {Qt::Key_At, PT_VK_0 + 2},
    {Qt::Key_NumberSign, PT_VK_0 + 3},
    {Qt::Key_Dollar, PT_VK_0 + 4},
    {Qt::Key_Percent, PT_VK_0 + 5},
    {Qt::Key_AsciiCircum, PT_VK_0 + 6},
    {Qt::Key_Ampersand, PT_VK_0 + 7},
    {Qt::Key_ParenLeft, PT_VK_0 + 9},
    {Qt::Key_ParenRight, PT_VK_0},
    // Cyrillic capitals (Qt names them by their Unicode value).
    {0x0419, 'Q'},
    {0x0426, 'W'},
    {0x0423, 'E'},
    {0x041A, 'R'},
    {0x0415, 'T'},
    {0x041D, 'Y'},
    {0x0413, 'U'},
    {0x0428, 'I'},
    {0x0429, 'O'},
    {0x0417, 'P'},
    {0x0425, PT_VK_OEM_4},
    {0x042A, PT_VK_OEM_6},
    {0x0424, 'A'},
    {0x042B, 'S'},
    {0x0412, 'D'},
    {0x0410, 'F'},
    {0x041F, 'G'},
    {0x0420, 'H'},
    {0x041E, 'J'},
    {0x041B, 'K'},
    {0x0414, 'L'},
    {0x0416, PT_VK_OEM_1},
    {0x042D, PT_VK_OEM_7},
    {0x042F, 'Z'},
    {0x0427, 'X'},
    {0x0421, 'C'},
    {0x041C, 'V'},
    {0x0418, 'B'},
    {0x0422, 'N'},
    {0x042C, 'M'},
    {0x0411, PT_VK_OEM_COMMA},
    {0x042E, PT_VK_OEM_PERIOD},
    {0x0401, PT_VK_OEM_3},
};

}  // namespace

// Unknown keys give 0.
std::uint16_t VirtualKeyOf(int qt_key) {
  if ((qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) ||
      (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z)) {
    // Qt::Key_A is 0x41, which is 'A', so the code passes through unchanged.
    return static_cast<std::uint16_t>(qt_key);  // Qt's codes are the ASCII capitals too
  }
  // Counted from F1: Qt::Key_F5 is 4 past Key_F1 and gives PT_VK_F1 + 4.
  if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F24) {
    return static_cast<std::uint16_t>(PT_VK_F1 + (qt_key - Qt::Key_F1));
  }
  // The first row with this Qt key wins.
  for (const KeyPair& pair : kKeys) {
    if (pair.qt == qt_key) return pair.vk;
  }
  return 0;
}

// The reverse of VirtualKeyOf; unknown virtual keys give 0.
int QtKeyOf(std::uint16_t virtual_key) {
  // Letters are checked first, so 'Q' always gives Latin Qt::Key_Q and never the Cyrillic key in
  // the table.
  if ((virtual_key >= '0' && virtual_key <= '9') || (virtual_key >= 'A' && virtual_key <= 'Z')) {
    return virtual_key;
  }
  if (virtual_key >= PT_VK_F1 && virtual_key <= PT_VK_F24) {
    return Qt::Key_F1 + (virtual_key - PT_VK_F1);
  }
  for (const KeyPair& pair : kKeys) {
    // For a shared code the earliest row is taken: PT_VK_TAB gives Key_Tab rather than
    // Key_Backtab, and PT_VK_OEM_4 gives Key_BracketLeft.
    if (pair.vk == virtual_key) return pair.qt;
  }
  return 0;
}

// Each modifier or button held adds its own bit; any other modifier, Meta for one, adds nothing.
std::int32_t ShiftFlagsOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  std::int32_t flags = 0;
  if (modifiers & Qt::ShiftModifier) flags |= PT_SHIFT_SHIFT;
  if (modifiers & Qt::AltModifier) flags |= PT_SHIFT_ALT;
  if (modifiers & Qt::ControlModifier) flags |= PT_SHIFT_CTRL;
  if (buttons & Qt::LeftButton) flags |= PT_SHIFT_LEFT_BUTTON;
  if (buttons & Qt::RightButton) flags |= PT_SHIFT_RIGHT_BUTTON;
  if (buttons & Qt::MiddleButton) flags |= PT_SHIFT_MIDDLE_BUTTON;
  return flags;
}

// Restores only the keyboard bits; any mouse-button bits in shift are ignored.
Qt::KeyboardModifiers ModifiersOf(std::int32_t shift) {
  Qt::KeyboardModifiers modifiers;
  if (shift & PT_SHIFT_SHIFT) modifiers |= Qt::ShiftModifier;
  if (shift & PT_SHIFT_ALT) modifiers |= Qt::AltModifier;
  if (shift & PT_SHIFT_CTRL) modifiers |= Qt::ControlModifier;
  return modifiers;
}

}  // namespace transit
