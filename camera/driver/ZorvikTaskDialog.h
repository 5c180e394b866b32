#pragma once
// The look of the task dialogs in which camera failures show themselves
// (platform/desktop/TaskDialog.h shows them).

#include "platform/desktop/TaskDialog.h"

// A dialog with the error look shared by all camera failures: caption
// "KELVRA", the error icon, no flags, no buttons of its own (shown with OK).
TTaskDialog CreateZorvikTaskDialog();
