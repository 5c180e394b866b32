/*
 * Translates Qt input into the program's terms with two functions that keep no state: one turns a
 * key into a virtual key code by ranges first and then a table, the other gathers modifiers and
 * buttons into a set.
 */
#include "display/widgets/InputMapping.h"

#include "core/VirtualKeys.h"

std::uint16_t VirtualKeyFromQt(int Key) {
    if ((Key >= Qt::Key_A && Key <= Qt::Key_Z) || (Key >= Qt::Key_0 && Key <= Qt::Key_9))
        return static_cast<std::uint16_t>(Key);  // the same ASCII codes
    // Both sets of function keys are consecutive, so the offset carries over: F5 is four past F1
    // and becomes VK_F1 + 4.
    if (Key >= Qt::Key_F1 && Key <= Qt::Key_F24) return static_cast<std::uint16_t>(VK_F1 + (Key - Qt::Key_F1));
    switch (Key) {
        case Qt::Key_Backspace: return VK_BACK;
        // Qt reports Shift+Tab as Key_Backtab; both give VK_TAB, and the shift state tells them
        // apart.
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return VK_TAB;
        case Qt::Key_Return:
        case Qt::Key_Enter: return VK_RETURN;
        case Qt::Key_Shift: return VK_SHIFT;
        case Qt::Key_Control: return VK_CONTROL;
        case Qt::Key_Alt: return VK_MENU;
        case Qt::Key_Pause: return VK_PAUSE;
        case Qt::Key_Escape: return VK_ESCAPE;
        case Qt::Key_Space: return VK_SPACE;
        case Qt::Key_PageUp: return VK_PRIOR;
        case Qt::Key_PageDown: return VK_NEXT;
        case Qt::Key_End: return VK_END;
        case Qt::Key_Home: return VK_HOME;
        case Qt::Key_Left: return VK_LEFT;
        case Qt::Key_Up: return VK_UP;
        case Qt::Key_Right: return VK_RIGHT;
        case Qt::Key_Down: return VK_DOWN;
        case Qt::Key_Insert: return VK_INSERT;
        case Qt::Key_Delete: return VK_DELETE;
        // Qt uses the same key value for the main row and the keypad, so either plus comes out as
        // VK_ADD.
        case Qt::Key_Plus: return VK_ADD;
        case Qt::Key_Minus: return VK_SUBTRACT;
        default: return 0;
    }
}

TShiftState ShiftStateFromQt(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons) {
    TShiftState s;
    if (Modifiers & Qt::ShiftModifier) s.Include(ssShift);
    if (Modifiers & Qt::AltModifier) s.Include(ssAlt);
    if (Modifiers & Qt::ControlModifier) s.Include(ssCtrl);
    if (Buttons & Qt::LeftButton) s.Include(ssLeft);
    if (Buttons & Qt::RightButton) s.Include(ssRight);
    if (Buttons & Qt::MiddleButton) s.Include(ssMiddle);
    return s;
}
