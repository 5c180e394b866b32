#pragma once
// The document windows as the documents reach them: the window factory of
// image documents, and the hooks through which documents show their caption,
// repaint their window and find the active window. The start-up code (and
// tests) call InstallDocumentWindows once the main window exists.

#include "core/AgentInterfaces.h"

class TImageForm;
class QMdiArea;

// A new, shown window of the image document Agent: a sub-window of the main
// window's document area, or a window of its own without a main window.
TImageForm* CreateImageWindow(TAgentInterface* Agent);
// Window activation in Area reaches the documents: the window becoming
// active activates its document, the one losing it deactivates its own; no
// active window deactivates the document list. Made once per area.
void WatchActivation(QMdiArea* Area);
// Windows kept in front that opened over document windows (the charts)
// leave each its title bar seen: a document window whose title bar lies
// wholly outside the room they leave moves into that room, to a spot of its
// own as a new one opens there; its size stays.
void KeepDocumentWindowsInSight();
// Installs the window hooks of the documents and the application server
// (AgentFormHooks: windows made, filled, fitted, released and closed; the
// desktop), the save hooks of the close query (the file
// commands) and the scale-bar dialog; Uninstall clears them.
void InstallDocumentWindows();
void UninstallDocumentWindows();
