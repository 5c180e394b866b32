#pragma once
// What the document windows need of the main window: its multiple-document
// area, the active document window, the area available to document windows
// (ActiveRect), the flag that the application is closing, and the images of
// its menus. The main window implements it and installs itself with
// SetMainWindowHost while it exists. Main thread only.

#include <QIcon>
#include <QRect>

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

// The main window: the window of the host's document area; nil without one.
QWidget* MainWindow();

// Keeps Window (a top-level tool or dialog window of the program, made
// without a parent or with one) in front of the main window and its document
// windows: at every showing it becomes a window of the main window (transient
// for it), so that the window manager keeps it above the main window but not
// above other programs, and the program's dialogs and message boxes, which
// open later, come in front of it. Its owner stays as it was. Nothing happens
// while there is no main window (it is looked up again at the next showing).
void KeepAboveMainWindow(QWidget* Window);

// Whether KeepAboveMainWindow was applied to Window (by its owner, or because
// it was shown as a tool window of the main window when the backstage opened).
bool IsKeptAboveMainWindow(const QWidget* Window);
// Whether the windows kept above the main window are behind it now.
bool KeptAboveWindowsBehind();

// Window, shown and kept above the main window, is raised again once the next
// window kept above the main window has shown (a report shown at start-up that
// the windows opening after it must not hide). A window shown before the
// main window is treated so by itself.
void KeepInFrontOfNextKeptWindow(QWidget* Window);

// The largest part of the document area (in its viewport's coordinates,
// inside ActiveRect) that no shown window kept above the main window covers,
// where a new document window opens so that it can be seen. When that part
// is smaller than Minimum, the covering windows step aside first, packed
// against the right or bottom edge (or both) of their screen's work area,
// none over another or over a window in front that stays; when no packing
// leaves Minimum free they stay, and the whole area is returned. An empty
// rectangle without a host.
QRect UncoveredDocumentArea(QSize Minimum);

// Places Window (a tool window about to show) centred on the left (Side < 0)
// or right (Side > 0) half of Over's frame, or on all of it (0), kept inside
// the work area of Over's screen: two tool windows opened over one window
// open side by side, not on one spot. A window wider than its half is made
// as narrow as the half (not below its minimum size), so that the two do not
// overlap.
void PlaceOnHalfOfWindow(QWidget* Window, QWidget* Over, int Side);

// While Value, the shown windows kept above the main window step behind it
// (the main window shows a page over its whole client area, the backstage);
// with false they come in front again.
void SetKeptAboveWindowsBehind(bool Value);
