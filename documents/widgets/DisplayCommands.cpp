/*
 * Fits images and windows to each other and turns the displayed picture into an image of its own.
 * The document commands start from AgentViewer, and a null viewer makes them do nothing. The
 * fitting ones collect sizes in a TFitTarget, leave the arithmetic to FitWindowRect and
 * FitDesktopZoom, and apply the outcome with SetBounds. The publishing ones render through
 * RenderDisplayedImage and own that array until a document takes it over.
 */
#include "documents/widgets/DisplayCommands.h"

#include <QMdiSubWindow>
#include <algorithm>
#include <QWidget>

#include "core/ImageDocumentInterfaces.h"
#include "core/ServerInterfaces.h"
#include "display/widgets/ArrayViewer.h"
#include "documents/DisplayFrames.h"
#include "documents/ROIList.h"
#include "documents/WindowSettings.h"
#include "documents/widgets/MainWindowHost.h"
#include "platform/text/ResourceStrings.h"

RESOURCE_STRING(SPublishCaption, "Publish");

namespace {

TImageAgentInterface* ImageOf(TAgentInterface* Agent) { return dynamic_cast<TImageAgentInterface*>(Agent); }

// Rectangles that do not meet give an inverted result, which Empty recognises: 0 to 10 and 20 to
// 30 give Left 20 and Right 10.
TRect Intersect(const TRect& A, const TRect& B) {
    return TRect{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
                 std::min(A.Bottom, B.Bottom)};
}
bool Empty(const TRect& R) { return R.Right <= R.Left || R.Bottom <= R.Top; }

// In the document area the sub-window is what has to be moved and sized, since it carries the
// frame around the form.
QWidget* OuterWindow(QWidget* Form) {
    if (!Form) return nullptr;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(Form->parentWidget())) return sub;
    return Form;
}

QWidget* AgentForm(TAgentInterface* Agent) { return Agent ? Agent->Form() : nullptr; }

// With a host the active child decides, even if it is another window; Own counts only without a
// host. No active child means false.
bool ActiveWindowMaximized(QWidget* Own) {
    TMainWindowHost* host = MainWindowHost();
    QWidget* active = host ? OuterWindow(host->ActiveChild()) : Own;
    return active && active->isMaximized();
}

TSize DesktopSize() {
    TRect r;
    if (TApplicationServerInterface* server = TheApplicationServer) r = server->DesktopRect();
    // The main window's area stands in when the server is absent or reports neither width nor
    // height.
    if (r.Width() <= 0 && r.Height() <= 0)
        if (TMainWindowHost* host = MainWindowHost()) r = host->ActiveRect();
    return TSize{r.Width(), r.Height()};
}

// What FitWindow and FitWindowToDesktop need: viewer, outer window, frame.
struct TFitTarget {
    TArrayViewer* Viewer = nullptr;
    QWidget* Window = nullptr;
    TWindowFrame Frame;
    TSize Image{};
    TSize Desktop{};
    QPoint Origin;  // of the desktop in the document area
};

bool FitTarget(TArrayViewer* Viewer, QWidget* Form, TFitTarget& T) {
    T.Viewer = Viewer;
    T.Window = OuterWindow(Form);
    if (!T.Viewer || !T.Window || T.Viewer->Image().IsNullOrFree()) return false;
    // A maximized window keeps its size, and with auto zoom the image follows the window, so
    // fitting the window would work against both.
    if (ActiveWindowMaximized(T.Window) || T.Viewer->AutoZoom()) return false;
    T.Desktop = DesktopSize();
    // a window opening beside the windows kept in front stays in the part they leave free
    const QRect opening = T.Window->property(OpeningAreaProperty).toRect();
    if (opening.isValid()) {
        T.Origin = opening.topLeft();
        T.Desktop = TSize{opening.width(), opening.height()};
    }
    // Positions are relative to the opening area: a window at x 250 in an area starting at 200 is
    // handed on as 50, and SetBounds adds the 200 back. Outer and form sizes both go in, as their
    // difference is the space the frame takes.
    T.Frame = TWindowFrame{T.Window->x() - T.Origin.x(), T.Window->y() - T.Origin.y(), T.Window->width(),
                           T.Window->height(), Form->width(), Form->height()};
    T.Image = TSize{T.Viewer->Image().XSize(), T.Viewer->Image().YSize()};
    return true;
}

void SetBounds(const TFitTarget& T, const TRect& R) {
    T.Window->setGeometry(T.Origin.x() + R.Left, T.Origin.y() + R.Top, R.Width(), R.Height());
}

// The viewer's display as the publish commands render it.
TDisplayedFrame ShownFrame(const TArrayViewer& V) {
    // The caller must free the Mode of the returned frame, as RenderDisplayedImage does.
    return TDisplayedFrame{V.Image(), V.ZFrame(), V.TFrame(), V.Mode(), V.LookUp(), V.Balance(), V.ColorTable()};
}

}  // namespace

TArrayViewer* AgentViewer(TAgentInterface* Agent) {
    TImageAgentInterface* image = ImageOf(Agent);
    if (!image || !Agent->Displayed()) return nullptr;
    return dynamic_cast<TArrayViewer*>(image->Viewer());
}

QWidget* AgentWindow(TAgentInterface* Agent) { return OuterWindow(AgentForm(Agent)); }

void FitImage(TAgentInterface* Agent) {
    if (TArrayViewer* v = AgentViewer(Agent)) {
        v->ZoomToClientArea();
        v->InvalidateEx();
    }
}

void FitRegions(TAgentInterface* Agent) {
    TArrayViewer* v = AgentViewer(Agent);
    if (!v || v->Image().IsNullOrFree() || !Agent->Attachments()) return;
    auto* regions = dynamic_cast<TROIList*>(Agent->Attachments()->GetReference(ROIListClassId));
    if (!regions) return;
    const TRect frame{0, 0, v->Image().XSize(), v->Image().YSize()};
    // Regions may reach past the image: on a 512 wide image an enclosing range of 400 to 600
    // becomes 400 to 512.
    const TRect r = Intersect(regions->EncloseRect(), frame);
    // No visible region, or one that covers the whole image, leaves the zoom as it is.
    if (Empty(r) || r == frame) return;
    v->ZoomToRect(r);
    v->InvalidateEx();
}

// Null viewers and forms are passed on as they are; FitTarget turns them down.
void FitWindow(TAgentInterface* Agent) { FitFormToImage(AgentViewer(Agent), AgentForm(Agent), false); }

void FitWindowToDesktop(TAgentInterface* Agent, bool NoMagnify) {
    FitFormToDesktop(AgentViewer(Agent), AgentForm(Agent), NoMagnify);
}

void FitFormToImage(TArrayViewer* Viewer, QWidget* Form, bool ToDesktop) {
    // Fitting to the desktop from here always forbids magnifying.
    if (ToDesktop) {
        FitFormToDesktop(Viewer, Form, true);
        return;
    }
    TFitTarget t;
    if (!FitTarget(Viewer, Form, t)) return;
    SetBounds(t, FitWindowRect(t.Frame, t.Desktop, t.Viewer->Zoom(), t.Image));
}

void FitFormToDesktop(TArrayViewer* Viewer, QWidget* Form, bool NoMagnify) {
    TFitTarget t;
    if (!FitTarget(Viewer, Form, t)) return;
    const std::int32_t zoom = FitDesktopZoom(t.Frame, t.Desktop, t.Image, NoMagnify);
    // Worked out before the zoom is set, from the frame measured above, so both results rest on
    // the same starting size.
    const TRect bounds = FitWindowRect(t.Frame, t.Desktop, zoom, t.Image);
    t.Viewer->LockEvents();  // the zoom change must not refit at the old size
    try {
        t.Viewer->SetZoom(zoom);
    } catch (...) {
        // Each lock needs its unlock, also when setting the zoom fails; otherwise the viewer's
        // events would stay locked.
        t.Viewer->UnlockEvents();
        throw;
    }
    t.Viewer->UnlockEvents();
    SetBounds(t, bounds);
}

void ActualSize(TAgentInterface* Agent) {
    TArrayViewer* v = AgentViewer(Agent);
    if (!v) return;
    v->SetZoom(100);
    if (WindowSettings().FitOnZoom) FitWindow(Agent);
}

void SetImageAutoZoom(TAgentInterface* Agent, bool Auto) {
    TArrayViewer* v = AgentViewer(Agent);
    if (!v) return;
    v->SetAutoZoom(Auto);
    // Refits only when auto zoom is switched off, because FitTarget refuses while it is on.
    if (!Auto && WindowSettings().FitOnZoom) FitWindow(Agent);
}

TArray RenderDisplayedImage(TAgentInterface* Agent) {
    TArrayViewer* v = AgentViewer(Agent);
    if (!v || v->Image().IsNullOrFree()) return TArray();
    TDisplayedFrame shown = ShownFrame(*v);
    // The mode held by the frame is freed on both ways out.
    try {
        TArray a = RenderDisplayedFrame(shown, Agent->Attachments());
        shown.Mode.Free();
        return a;
    } catch (...) {
        shown.Mode.Free();
        throw;
    }
}

TAgentInterface* PublishImage(TAgentInterface* Agent) {
    TApplicationServerInterface* server = Agent ? Agent->Server() : nullptr;
    if (!AgentViewer(Agent) || !server) return nullptr;
    // Redo steps are dropped before rendering, so they are gone even if publishing then fails.
    if (TUndoInterface* undo = server->Undo()) undo->ClearRedo();
    TArray a = RenderDisplayedImage(Agent);
    TAgentInterface* doc = nullptr;
    try {
        doc = server->CreateImageAgent();
        TImageAgentInterface* image = ImageOf(doc);
        // A created document that is no image document cannot take the array, so both are
        // discarded.
        if (!image) {
            delete doc;
            a.FreeData();
            return nullptr;
        }
        doc->SetItemName(server->Agents()->PublishedItemName(Agent->ItemName()));
        image->SetImage(a);
        a = TArray();  // the document owns it now
        doc->SetModified(true);
        doc->CreateForm();
        // The new document has a viewer only after CreateForm, so the scan mode is set last.
        if (TArrayViewer* v = AgentViewer(doc)) v->SetScanMode(dmFull);
        return doc;
    } catch (...) {
        // A null doc is fine for delete. Once the document has taken the array, the local one is
        // empty and the next line frees nothing of the document's.
        delete doc;
        a.FreeData();
        throw;
    }
}

// Replaces the document's own image by the picture it shows. Rendering comes first, since the mode
// set further down would change what is rendered, and the undo step is stored before the document
// is touched.
void PublishImageInPlace(TAgentInterface* Agent, bool WithUndo) {
    TApplicationServerInterface* server = Agent ? Agent->Server() : nullptr;
    TArrayViewer* v = AgentViewer(Agent);
    if (!server || !v) return;
    TArray a = RenderDisplayedImage(Agent);
    if (a.IsNullOrFree()) return;
    if (WithUndo)
        if (TUndoInterface* undo = server->Undo()) {
            undo->ClearRedo();
            try {
                undo->CacheData(Agent, TUndoSet{ufImage, ufDisplay}, LoadResString(SPublishCaption));
            } catch (...) {
                a.FreeData();  // the step could not be stored: the document stays as it was
                throw;
            }
        }
    // Mode, name and image change in several steps; the viewer's events stay locked until the
    // display has been reset.
    v->LockEvents();
    try {
        TDisplayMode mode;
        mode.FScanMode = dmAbsolute;
        mode.FScanType = stComplete;
        mode.FFrameMode = fmActive;
        v->SetMode(mode);
        Agent->SetItemName(server->Agents()->PublishedItemName(Agent->ItemName()));
        // ImageOf cannot be null here, because AgentViewer returned a viewer for this same
        // document.
        ImageOf(Agent)->SetImage(a);
        a = TArray();
        Agent->SetModified(true);
    } catch (...) {
        // Frees the picture if the document did not take it, then brings the viewer to the same
        // scan mode and unlocked state as on success. The error still reaches the caller.
        a.FreeData();
        v->SetScanMode(dmFull);
        v->ResetDisplay();
        v->UnlockEvents();
        throw;
    }
    v->SetScanMode(dmFull);
    v->ResetDisplay();
    v->UnlockEvents();
}
