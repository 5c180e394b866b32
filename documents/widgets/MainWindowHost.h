#pragma once
// What the document windows need of the main window: its multiple-document
// area, the active document window, the area available to document windows
// (ActiveRect), the flag that the application is closing, and the images of
// its menus. The main window implements it and installs itself with
// SetMainWindowHost while it exists. Main thread only.

#include <QIcon>

#include "core/TypeDefs.h"

class QMdiArea;
class QWidget;

class TMainWindowHost {
public:
    // The area that holds the document windows.
    virtual QMdiArea* MdiArea() const = 0;
    // The document window (the widget inside the active sub-window); nil when none.
    virtual QWidget* ActiveChild() const = 0;
    // The rectangle, in the area's coordinates, that document windows may use.
    virtual TRect ActiveRect() const = 0;
    // Set while the application closes all windows: no Cancel in the close question.
    virtual bool Closing() const = 0;
    // Image Index of the menus' image list; a null icon when there is none.
    virtual QIcon AltImage(int Index) const = 0;

protected:
    ~TMainWindowHost() = default;
};

// The host in force; nil when there is no main window.
TMainWindowHost* MainWindowHost();
void SetMainWindowHost(TMainWindowHost* Host);
