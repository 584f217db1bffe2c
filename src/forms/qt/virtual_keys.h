// The key codes that request 1 carries: Qt keys to the virtual-key codes of the host header
// and back, and the shift flags of a key.
#pragma once

#include <Qt>
#include <cstdint>

namespace transit {

// The virtual-key code of a Qt key; 0 for a key the protocol has no code for.
std::uint16_t VirtualKeyOf(int qt_key);
// The first Qt key of the table with that virtual-key code; 0 when none.
int QtKeyOf(std::uint16_t virtual_key);
// The shift flags of a key pressed with these modifiers and mouse buttons held.
std::int32_t ShiftFlagsOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);
// The keyboard modifiers of shift flags (Shift, Alt, Ctrl; the mouse buttons are left out).
Qt::KeyboardModifiers ModifiersOf(std::int32_t shift);

}  // namespace transit
