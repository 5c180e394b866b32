#pragma once
// The display commands of image documents: zooming a document's viewer to the
// image, its regions or 100 %, sizing its window to the zoomed image or to
// the desktop, and publishing the picture as displayed (display mode, look-up
// table, colour balance, palette and burned attachments) as a new document or
// in place of the document's image. Each does nothing unless its argument is
// an image document; the zoom and window commands also need its window.
// Main thread only.

#include "core/AgentInterfaces.h"
#include "core/ArrayDefs.h"

class TArrayViewer;
class QWidget;

// The viewer of a displayed image document; nil otherwise.
TArrayViewer* AgentViewer(TAgentInterface* Agent);
// The outer window of a displayed document: its sub-window in the document
// area, else its own window; nil without one.
QWidget* AgentWindow(TAgentInterface* Agent);

// Viewer zoomed to its client area.
void FitImage(TAgentInterface* Agent);
// Viewer zoomed to the regions' bounding box inside the image; nothing when
// there are none or they cover the whole image.
void FitRegions(TAgentInterface* Agent);
// The window sized to the image at the viewer's zoom, inside the desktop.
// Nothing for a Null image, automatic zoom or a maximised document window.
void FitWindow(TAgentInterface* Agent);
// The viewer zoomed so that the image fits the desktop (never above 100 %
// with NoMagnify, never below 1 %), and the window sized to it.
void FitWindowToDesktop(TAgentInterface* Agent, bool NoMagnify);
// The same for a window (Form, showing Viewer) that is not yet its document's
// window, as the window factory makes it: at the viewer's zoom, or at the
// zoom that fits the desktop, never magnified, when ToDesktop.
// A window that carries OpeningAreaProperty is fitted inside that part of
// the document area instead of the whole.
void FitFormToImage(TArrayViewer* Viewer, QWidget* Form, bool ToDesktop);
void FitFormToDesktop(TArrayViewer* Viewer, QWidget* Form, bool NoMagnify);
// The property (a QRect in the document area's viewport coordinates) of a
// new document window's outer window while it opens: the part of the area
// that the windows kept in front leave uncovered, which its fits keep it in.
inline constexpr char OpeningAreaProperty[] = "kelvraOpeningArea";
// Zoom 100 %; the window follows when "FitOnZoom" is on.
void ActualSize(TAgentInterface* Agent);
// Automatic zoom on or off; switched off, the window follows when "FitOnZoom" is on.
void SetImageAutoZoom(TAgentInterface* Agent, bool Auto);

// The displayed frame of a displayed image document as a new image (the
// caller frees it); a Null array otherwise.
TArray RenderDisplayedImage(TAgentInterface* Agent);
// A new modified image document "<name> [Published]" (made unique) holding
// the displayed frame, with its window in full-range display; nil unless
// Agent is displayed.
TAgentInterface* PublishImage(TAgentInterface* Agent);
// Replaces the document's image by its displayed frame and renames it as
// published; WithUndo records an undo step "Publish" first.
void PublishImageInPlace(TAgentInterface* Agent, bool WithUndo = false);
