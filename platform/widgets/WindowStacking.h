#pragma once
// Stacking hints for the window manager that Qt does not give.

class QWidget;

// Under X11, makes the shown top-level Window a window of the program as a
// whole (transient for its group rather than for one window): the window
// manager keeps it above the program's ordinary windows, below the dialogs
// the program opens later, and minimising it leaves the other windows as
// they are. With false it becomes an ordinary window that may go behind
// them. Elsewhere (and for a window not shown) nothing happens.
void SetWindowOfProgram(QWidget* Window, bool Value);
