/*
 * Returns a fresh dialog by value; callers add their own text.
 */
#include "camera/driver/ZorvikTaskDialog.h"

TTaskDialog CreateZorvikTaskDialog() {
    TTaskDialog d;
    d.Caption = "KELVRA";
    d.MainIcon = TTaskDialogIcon::Error;
    return d;
}
