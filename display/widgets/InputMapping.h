#pragma once
// Qt's keys, modifiers and buttons in the program's terms: virtual key codes
// (core/VirtualKeys.h) and the shift state (core/ControlDefs.h).

#include <Qt>
#include <cstdint>

#include "core/ControlDefs.h"

// The virtual key of a Qt key; 0 for a key that has none.
std::uint16_t VirtualKeyFromQt(int Key);
// ssShift, ssAlt, ssCtrl from the modifiers, ssLeft, ssRight, ssMiddle from
// the buttons held.
TShiftState ShiftStateFromQt(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons);
