#pragma once
// The screen tips of the live view window's ribbon, as the main ribbon gives
// its own: every button, check and drop-down item names its command in bold
// and says below what it does. A tip is written again as the pointer reaches
// its item (a capture button takes the caption of the command chosen last)
// and when the language changes; the saved layouts' items get theirs as the
// list is filled.

#include <QString>

class QAction;
class QWidget;

// Gives every ribbon item of Window (the live view window) its tip.
void ApplyLiveViewTips(QWidget* Window);
