#pragma once
// The screen tips and keyboard shortcuts of the main window. One table gives
// each ribbon and quick-access button (and the window's commands that have
// no button: close the document, zoom in, zoom out) a line of what it does
// and the keys that run it. A screen tip names the command in bold with its
// keys beside it and says below what it does; it is written again as the
// pointer reaches the button (the caption may have changed: "Pause Movie")
// and when the language changes. A button may give the first band itself
// (SetScreenTipTitle): the undo hints, the tint's colour, the saved scale bar.
//
// The items that have keys are added to the window, so that their keys work
// whatever tab is in front, as long as the item is enabled; Acquire Image and
// Live View work from every window of the program (the live view's too).

#include <QKeySequence>
#include <QList>
#include <QString>
#include <functional>
#include <span>

#include "platform/text/ResourceStrings.h"
#include "platform/widgets/ScreenTips.h"

class QAction;
class QWidget;
class TMainBackstage;
class TRibbonItems;

struct TRibbonTipRow {
    const char* Name;                // the item's object name
    const TResourceString* Text;     // what it does, in a few words
    const char* Keys = nullptr;      // its keys in portable text, "; " between two
    bool Everywhere = false;         // the keys work from every window of the program
};

// The row of an item (nil when it has none).
const TRibbonTipRow* RibbonTipRow(const QString& Name);
// The keys of a row's item (none without a row or keys).
QList<QKeySequence> RibbonShortcuts(const QString& Name);


// Gives every item of Built that has a row its tip and keys, and adds the
// items with keys to Window. Items not on the ribbon (Extra) are treated
// the same.
void ApplyRibbonTips(const TRibbonItems& Built, QWidget* Window, const QList<QAction*>& Extra = {});
// The first band of Item's tip comes from Title when the pointer reaches it
// (an empty title or a failure keeps the caption).
void SetScreenTipTitle(QAction* Item, std::function<QString()> Title);
// Writes Item's tip now, as the pointer reaching it would.
void UpdateScreenTip(QAction* Item);
// The backstage view's tips: its tabs (Save, Open and Save As with the keys
// of their commands), "Back" and the About page's two buttons.
void ApplyBackstageTips(TMainBackstage& Backstage);
