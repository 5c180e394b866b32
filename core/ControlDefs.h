#pragma once
// Types of the user-interface platform that the contracts name. The window,
// component and bitmap classes are Qt's; core only declares them, so nothing
// below the widgets libraries links Qt.

#include <cstdint>

#include "platform/base/Set.h"

// Held modifier keys and mouse buttons; the bit order is fixed (it travels as
// an integer bit set in event-bus arguments).
enum TShiftStateItem : std::uint8_t {
    ssShift = 0,
    ssAlt = 1,
    ssCtrl = 2,
    ssLeft = 3,
    ssRight = 4,
    ssMiddle = 5,
    ssDouble = 6,
    ssTouch = 7,
    ssPen = 8,
    ssCommand = 9,
    ssHorizontal = 10,
};
using TShiftState = TSet<TShiftStateItem, std::uint16_t>;

// A screen cursor number; 0 is the default cursor.
using TCursor = std::int16_t;

// A colour value: red in the lowest byte, then green and blue.
using TColor = std::int32_t;

class QWidget;
class QObject;
class QImage;
// A window.
using TForm = QWidget;
// A component of a window (a control that shows data).
using TComponent = QObject;
// A bitmap that attachments draw into.
using TBitmap = QImage;
