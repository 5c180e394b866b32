/*
 * Keeps the main window's status bar and zoom slider in step with the active document.
 * TStatusPanelBar is a row of icon-and-text panels that reports double-clicks by index, and
 * TZoomTrackBar is the slider. TStatusHelper subscribes to the server's status and bus events and,
 * in most handlers, asks for the active document anew instead of using the sender. Data also flows
 * back: moving the slider or double-clicking the zoom panel changes the viewer's zoom. The two
 * widgets have to be set before AddEvents, and RemoveEvents undoes what it connected.
 */
#include "app/widgets/StatusHelper.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QSignalBlocker>

#include "app/widgets/RibbonHelper.h"
#include "core/ImageDocumentInterfaces.h"
#include "display/widgets/ArrayViewer.h"
#include "documents/widgets/ChildForm.h"
#include "documents/widgets/DisplayCommands.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"
#include "ui/camera/AssistControls.h"

namespace {

// The doubled percent sign in the zoom text prints one, so a zoom of 150 reads 150%.
RESOURCE_STRING(SStatusPixelValue, "Pixel (%d,%d) = %s");
RESOURCE_STRING(SStatusFrame, "Frame %d");
RESOURCE_STRING(SStatusZT, "Z = %d  T = %d");
RESOURCE_STRING(SStatusZoom, "%d%%");

// Positions in the bar, counted from 0, so a bar that is to show the zoom needs at least five
// panels.
constexpr int PanelAgent = 0;
constexpr int PanelPixel = 1;
constexpr int PanelFrame = 2;
constexpr int PanelMessage = 3;
constexpr int PanelZoom = 4;
// Positions in the bar's image list, whose entry 0 is an empty icon.
constexpr int ImageSingle = 1;
constexpr int ImageSequence = 2;

// The active document of whatever kind, or null before a server or its agent list exists. The zoom
// and frame handlers use ActiveImageAgent instead.
TAgentInterface* ActiveAgent() {
    if (!TheApplicationServer || !TheApplicationServer->Agents()) return nullptr;
    return TheApplicationServer->Agents()->ActiveAgent();
}

}  // namespace

// ---------------------------------------------------------------------------

TStatusPanelBar::TStatusPanelBar(int PanelCount, QWidget* Parent) : QStatusBar(Parent) {
    setSizeGripEnabled(false);
    for (int i = 0; i < PanelCount; ++i) {
        auto* box = new QWidget(this);
        box->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        auto* layout = new QHBoxLayout(box);
        layout->setContentsMargins(4, 0, 4, 0);
        layout->setSpacing(4);
        TPanel p{new QLabel(box), new QLabel(box)};
        // Hidden until SetPanelImageIndex finds a real icon, so a panel without one spends no room
        // on it.
        p.Icon->setVisible(false);
        p.Text->setMinimumWidth(i == PanelMessage ? 200 : 60);
        layout->addWidget(p.Icon);
        layout->addWidget(p.Text, 1);
        // The labels cover most of the box and would receive the mouse events themselves, so the
        // filter sits on all three widgets to catch a double-click anywhere in the panel.
        box->installEventFilter(this);
        p.Text->installEventFilter(this);
        p.Icon->installEventFilter(this);
        // Only the message panel has a stretch factor, so it takes up the spare width of the bar.
        addWidget(box, i == PanelMessage ? 1 : 0);
        fPanels << p;
    }
    fImages = {QIcon(), DocumentIcon(2), DocumentIcon(10)};
}

QString TStatusPanelBar::PanelText(int Index) const {
    return Index >= 0 && Index < fPanels.size() ? fPanels[Index].Text->text() : QString();
}

void TStatusPanelBar::SetPanelText(int Index, const QString& Text) {
    if (Index >= 0 && Index < fPanels.size()) fPanels[Index].Text->setText(Text);
}

int TStatusPanelBar::PanelImageIndex(int Index) const {
    return Index >= 0 && Index < fPanels.size() ? fPanels[Index].Image : -1;
}

// The index is stored even when the image list has no such entry. Image 5 with three icons shows
// nothing now but is remembered, and appears once SetImages supplies a list of six or more with an
// icon at that place.
void TStatusPanelBar::SetPanelImageIndex(int Index, int Image) {
    if (Index < 0 || Index >= fPanels.size()) return;
    TPanel& p = fPanels[Index];
    p.Image = Image;
    const QIcon icon = Image >= 0 && Image < fImages.size() ? fImages[Image] : QIcon();
    p.Icon->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(16, 16));
    p.Icon->setVisible(!icon.isNull());
}

// Runs every stored index through SetPanelImageIndex again, since the visible pixmaps were made
// from the old list.
void TStatusPanelBar::SetImages(const TBarImageList& Images) {
    fImages = Images;
    for (int i = 0; i < fPanels.size(); ++i) SetPanelImageIndex(i, fPanels[i].Image);
}

// The parent of the text label is the panel's box, so all three watched widgets lead to the same
// index. Returning true ends the event here, and one double-click gives one signal.
bool TStatusPanelBar::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::MouseButtonDblClick)
        for (int i = 0; i < fPanels.size(); ++i)
            if (Watched == fPanels[i].Text || Watched == fPanels[i].Icon || Watched == fPanels[i].Text->parent()) {
                emit PanelDoubleClicked(i);
                return true;
            }
    return QStatusBar::eventFilter(Watched, Event);
}

TZoomTrackBar::TZoomTrackBar(QWidget* Parent) : QSlider(Qt::Horizontal, Parent) {
    setObjectName(QStringLiteral("ZoomTrack"));
    // The range comes before the value because a slider clamps its value: with Qt's default range
    // of 0 to 99, setting 100 first would leave 99.
    setRange(TArrayViewer::MinZoom, TArrayViewer::MaxZoom);
    setPageStep(10);
    setValue(100);
    setFixedWidth(160);
}

// ---------------------------------------------------------------------------

TStatusHelper::TStatusHelper(QObject* Parent) : QObject(Parent) {}

// Harmless if RemoveEvents has already run: by then the connection list is empty and FServer is
// null.
TStatusHelper::~TStatusHelper() { TStatusHelper::RemoveEvents(); }

// Widgets that are null at this point are skipped and not connected later. Call RemoveEvents
// before calling this again, because each run appends further connections. Without a server
// nothing is connected, not even the slider.
void TStatusHelper::AddEvents() {
    if (!TheApplicationServer) return;
    FServer = TheApplicationServer;
    if (TStatusEvents* status = FServer->OnStatus()) status->Add(this, &TStatusHelper::HandleStatus);
    if (TAggregatedEventsInterface* bus = FServer->Events()) {
        bus->AddEvent(EventActivate, TAggregatedEventMethod(this, &TStatusHelper::HandleAgentRefresh));
        bus->AddEvent(EventFormOpen, TAggregatedEventMethod(this, &TStatusHelper::HandleAgentRefresh));
        bus->AddEvent(EventDeactivate, TAggregatedEventMethod(this, &TStatusHelper::HandleAgentDeactivate));
        bus->AddEvent(EventNameChange, TAggregatedEventMethod(this, &TStatusHelper::HandleAgentNameChange));
        bus->AddEvent(EventImageUpdate, TAggregatedEventMethod(this, &TStatusHelper::HandleImageUpdate));
        bus->AddEvent(EventCursor, TAggregatedEventMethod(this, &TStatusHelper::HandleCursor));
        bus->AddEvent(EventZoom, TAggregatedEventMethod(this, &TStatusHelper::HandleZoom));
        bus->AddEvent(EventZFrameChange, TAggregatedEventMethod(this, &TStatusHelper::HandleFrameChange));
        bus->AddEvent(EventTFrameChange, TAggregatedEventMethod(this, &TStatusHelper::HandleFrameChange));
    }
    if (FZoomBar)
        FConnections.push_back(connect(FZoomBar, &QSlider::valueChanged, this, [this] {
            CallGuarded([&] { ZoomChange(); });
        }));
    if (FStatusBar && FStatusBar->PanelCount() > PanelZoom)
        FConnections.push_back(connect(FStatusBar, &TStatusPanelBar::PanelDoubleClicked, this, [this](int Index) {
            if (Index == PanelZoom) CallGuarded([&] { PercentDblClick(); });
        }));
}

void TStatusHelper::RemoveEvents() {
    // The widget connections go first and in every case, since they do not depend on the server
    // still being there.
    for (QMetaObject::Connection& c : FConnections) disconnect(c);
    FConnections.clear();
    // the handlers go from the server they were added to, while it is still the server
    if (!FServer || FServer != TheApplicationServer) {
        FServer = nullptr;
        return;
    }
    if (TStatusEvents* status = FServer->OnStatus()) status->Remove(this, &TStatusHelper::HandleStatus);
    if (TAggregatedEventsInterface* bus = FServer->Events()) {
        // RemoveMethod names no event, so one call stands for both events this handler was added
        // to; the same goes for HandleFrameChange.
        bus->RemoveMethod(TAggregatedEventMethod(this, &TStatusHelper::HandleAgentRefresh));
        bus->RemoveMethod(TAggregatedEventMethod(this, &TStatusHelper::HandleAgentDeactivate));
        bus->RemoveMethod(TAggregatedEventMethod(this, &TStatusHelper::HandleAgentNameChange));
        bus->RemoveMethod(TAggregatedEventMethod(this, &TStatusHelper::HandleImageUpdate));
        bus->RemoveMethod(TAggregatedEventMethod(this, &TStatusHelper::HandleCursor));
        bus->RemoveMethod(TAggregatedEventMethod(this, &TStatusHelper::HandleZoom));
        bus->RemoveMethod(TAggregatedEventMethod(this, &TStatusHelper::HandleFrameChange));
    }
    FServer = nullptr;
}

// ---------------------------------------------------------------------------

void TStatusHelper::HandleStatus(TObject*, const std::string& Msg) {
    CallGuarded([&] { WriteMessage(Msg); });
}

void TStatusHelper::HandleAgentRefresh(TObject*, std::span<const TVarRec>) {
    CallGuarded([&] { RefreshPanels(); });
}

void TStatusHelper::HandleAgentDeactivate(TObject*, std::span<const TVarRec>) {
    CallGuarded([&] { ClearPanels(); });
}

// The sender is ignored: whichever document was renamed, the active one's text is written again.
void TStatusHelper::HandleAgentNameChange(TObject*, std::span<const TVarRec>) {
    CallGuarded([&] { ShowAgentInfo(ActiveAgent()); });
}

void TStatusHelper::HandleImageUpdate(TObject*, std::span<const TVarRec>) {
    CallGuarded([&] {
        TAgentInterface* agent = ActiveAgent();
        ShowAgentInfo(agent);
        if (TArrayViewer* viewer = AgentViewer(agent)) ShowFrame(viewer);
    });
}

// Expects exactly four integers, which address the pixel; the first two are also printed. At 12, 7
// a value that reads 305 gives "Pixel (12,7) = 305". In any other case, such as a position outside
// the image or a null value, the text stays empty and the panel is blanked, so no old reading
// remains.
void TStatusHelper::HandleCursor(TObject* Sender, std::span<const TVarRec> Params) {
    CallGuarded([&] {
        auto* viewer = dynamic_cast<TArrayViewer*>(Sender);
        std::int32_t p[4] = {};
        bool read = viewer && Params.size() == 4;
        for (std::size_t i = 0; read && i < 4; ++i) {
            if (Params[i].VType() != vtInteger) read = false;
            else p[i] = Params[i].AsInteger();
        }
        std::string text;
        // The bounds are tested before GetPixel, as the cursor may lie outside the image.
        if (read && viewer->Image().Contains(p[0], p[1], p[2], p[3])) {
            const TScalar value = viewer->Image().GetPixel(p[0], p[1], p[2], p[3]);
            if (!value.IsNull()) text = Format(LoadResString(SStatusPixelValue), {p[0], p[1], value.GetAsString()});
        }
        SetText(PanelPixel, text);
    });
}

void TStatusHelper::HandleZoom(TObject*, std::span<const TVarRec>) {
    CallGuarded([&] {
        if (TArrayViewer* viewer = AgentViewer(ActiveImageAgent())) ShowZoom(viewer);
    });
}

void TStatusHelper::HandleFrameChange(TObject*, std::span<const TVarRec>) {
    CallGuarded([&] {
        if (TArrayViewer* viewer = AgentViewer(ActiveImageAgent())) ShowFrame(viewer);
    });
}

// ---------------------------------------------------------------------------

void TStatusHelper::SetText(int Index, const std::string& Text) {
    if (FStatusBar) FStatusBar->SetPanelText(Index, QString::fromStdString(Text));
}

// A document that is no image changes only the text. RefreshPanels clears the bar beforehand, so
// the icon of the previous document does not stay beside it.
void TStatusHelper::ShowAgentInfo(TAgentInterface* Agent) {
    if (!FStatusBar) return;
    if (!Agent) {
        SetText(PanelAgent, {});
        FStatusBar->SetPanelImageIndex(PanelAgent, -1);
        return;
    }
    SetText(PanelAgent, Agent->StatusText());
    if (auto* image = dynamic_cast<TImageAgentInterface*>(Agent))
        FStatusBar->SetPanelImageIndex(PanelAgent, image->Image().IsSequence() ? ImageSequence : ImageSingle);
}

// The T size decides the format. At Z frame 3 an image with one T step and several Z planes shows
// "Frame 3"; with two or more T steps both positions are shown, even if there is a single Z plane.
// An image with one frame writes nothing, which leaves the panel empty after RefreshPanels.
void TStatusHelper::ShowFrame(TArrayViewer* Viewer) {
    if (!FStatusBar || !Viewer) return;
    const TArray& image = Viewer->Image();
    if (image.TSize() < 2) {
        if (image.ZSize() > 1) SetText(PanelFrame, Format(LoadResString(SStatusFrame), {Viewer->ZFrame()}));
    } else {
        SetText(PanelFrame, Format(LoadResString(SStatusZT), {Viewer->ZFrame(), Viewer->TFrame()}));
    }
}

// The text is written even without a slider. Setting the slider unblocked would emit valueChanged
// and run ZoomChange, which sets the viewer's zoom and moves the keyboard focus to it. Making the
// slider visible here undoes the hiding in ClearPanels.
void TStatusHelper::ShowZoom(TArrayViewer* Viewer) {
    if (!Viewer) return;
    SetText(PanelZoom, Format(LoadResString(SStatusZoom), {Viewer->Zoom()}));
    if (!FZoomBar) return;
    FZoomBar->setVisible(true);
    if (FZoomBar->value() != Viewer->Zoom()) {
        // the position follows the viewer without zooming it back
        const QSignalBlocker quiet(FZoomBar);
        FZoomBar->setValue(Viewer->Zoom());
    }
}

void TStatusHelper::ZoomChange() {
    TArrayViewer* viewer = AgentViewer(ActiveImageAgent());
    if (!viewer || !FZoomBar) return;
    viewer->SetZoom(FZoomBar->value());
    // Gives the keyboard back to the image, which the slider would otherwise keep after being
    // moved.
    viewer->setFocus();
}

void TStatusHelper::PercentDblClick() {
    TAgentInterface* agent = ActiveImageAgent();
    TArrayViewer* viewer = AgentViewer(agent);
    if (!viewer) return;
    ActualSize(agent);
    viewer->setFocus();
}

void TStatusHelper::WriteMessage(const std::string& Msg) { SetText(PanelMessage, Msg); }

// Clears first because the methods that follow do not write every panel: a document without a
// viewer sets neither frame nor zoom and must not inherit them.
void TStatusHelper::RefreshPanels() {
    ClearPanels();
    TAgentInterface* agent = ActiveAgent();
    if (!agent) return;
    ShowAgentInfo(agent);
    if (TArrayViewer* viewer = AgentViewer(agent)) {
        ShowFrame(viewer);
        ShowZoom(viewer);
    }
}

// Empties all panels, the message panel included, so the last status message also goes when a
// document is activated, opened or deactivated. The slider stays hidden until ShowZoom has a
// viewer to follow.
void TStatusHelper::ClearPanels() {
    if (FStatusBar) {
        for (int i = 0; i < FStatusBar->PanelCount(); ++i) FStatusBar->SetPanelText(i, {});
        FStatusBar->SetPanelImageIndex(PanelAgent, -1);
    }
    if (FZoomBar) FZoomBar->setVisible(false);
}
