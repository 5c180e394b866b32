/*
 * Clicks and tool-change notices share one table, Rows, read both ways: by sender when a button is
 * clicked, by tool id when the tool changes. A click only asks the server's tools for a new active
 * tool; the other buttons that show it are pressed when OnToolChange comes back. The buttons must
 * be filled in before AddEvents, which skips those that are nil at that moment.
 */
#include "app/widgets/ToolsHelper.h"

#include "app/widgets/RibbonItems.h"
#include "core/EventClasses.h"
#include "core/ServerDefs.h"
#include "ui/camera/AssistControls.h"

// Members are named by pointer, so one static table serves every instance's own FButtons. The
// cursor row holds the empty id, which stands for no tool.
const TToolsHelper::TRow TToolsHelper::Rows[7] = {
    {&TButtons::BarCursor, &TButtons::AltCursor, TGUID{}},
    {&TButtons::BarMove, &TButtons::AltMove, ScrollToolId},
    {&TButtons::BarZoom, &TButtons::AltZoom, ZoomToolId},
    {&TButtons::BarProfile, &TButtons::AltProfile, LineProfileClassId},
    {&TButtons::BarScale, &TButtons::AltScale, ScaleBarClassId},
    {&TButtons::BarMarker, &TButtons::AltMarker, MarkerToolId},
    {&TButtons::BarROI, &TButtons::AltROI, ROIListClassId},
};

TToolsHelper::TToolsHelper(QObject* Parent) : QObject(Parent) {}

TToolsHelper::~TToolsHelper() { TToolsHelper::RemoveEvents(); }

// Pair each call with RemoveEvents: a second call in a row would connect the buttons again, and
// one click would run its handler twice.
void TToolsHelper::AddEvents() {
    if (!TheApplicationServer) return;
    FTools = TheApplicationServer->Tools();
    if (FTools) FTools->OnToolChange()->Add(this, &TToolsHelper::HandleToolChange);
    auto bind = [this](QAction* Button, void (TToolsHelper::*Handler)(QObject*)) {
        if (!Button) return;
        // The signal carries no sender, so the lambda keeps the button for the handler to look up.
        // A setChecked from HandleToolChange emits no triggered and therefore does not loop back
        // here.
        FConnections.push_back(connect(Button, &QAction::triggered, this, [this, Button, Handler] {
            CallGuarded([&] { (this->*Handler)(Button); });
        }));
    };
    for (const TRow& row : Rows) {
        bind(FButtons.*row.Bar, &TToolsHelper::ImageToolClick);
        bind(FButtons.*row.Alt, &TToolsHelper::ImageToolClick);
    }
    bind(FButtons.SpScale, &TToolsHelper::SpecialToolClick);
    bind(FButtons.SpMarker, &TToolsHelper::SpecialToolClick);
}

void TToolsHelper::RemoveEvents() {
    for (QMetaObject::Connection& c : FConnections) disconnect(c);
    FConnections.clear();
    // removed from the tools it was added to, while they are still the server's
    if (FTools && TheApplicationServer && TheApplicationServer->Tools() == FTools)
        FTools->OnToolChange()->Remove(this, &TToolsHelper::HandleToolChange);
    // With this nil and the connections cleared, the destructor's later call finds nothing left to
    // undo.
    FTools = nullptr;
}

void TToolsHelper::ImageToolClick(QObject* Sender) {
    if (!Sender || !TheApplicationServer || !TheApplicationServer->Tools()) return;
    for (const TRow& row : Rows)
        if (Sender == FButtons.*row.Bar || Sender == FButtons.*row.Alt) {
            TheApplicationServer->Tools()->SetActive(ImageAgentClassId, row.Tool);
            return;
        }
}

void TToolsHelper::SpecialToolClick(QObject* Sender) {
    if (!Sender || !TheApplicationServer || !TheApplicationServer->Tools()) return;
    TGUID tool;
    if (Sender == FButtons.SpScale) tool = ScaleBarClassId;
    else if (Sender == FButtons.SpMarker) tool = MarkerToolId;
    else return;
    // A checkable action has already flipped when triggered arrives: pressing SpScale reads true
    // and activates the scale bar, clicking it again reads false and activates the empty id.
    const bool down = static_cast<QAction*>(Sender)->isChecked();
    TheApplicationServer->Tools()->SetActive(ImageAgentClassId, down ? tool : TGUID{});
}

void TToolsHelper::HandleToolChange(TAgentToolsInterface* Sender, TGUID ClassId, TGUID ToolId) {
    CallGuarded([&] {
        if (!Sender || ClassId != ImageAgentClassId) return;
        for (const TRow& row : Rows)
            if (row.Tool == ToolId) {
                if (QAction* b = FButtons.*row.Bar) b->setChecked(true);
                if (QAction* b = FButtons.*row.Alt) b->setChecked(true);
            }
        // The toggles are not in Rows and are set both ways: the marker tool presses SpMarker and
        // releases SpScale, the zoom tool releases both.
        if (FButtons.SpScale) FButtons.SpScale->setChecked(ToolId == ScaleBarClassId);
        if (FButtons.SpMarker) FButtons.SpMarker->setChecked(ToolId == MarkerToolId);
    });
}

// BarProfile stays nil along with the alternative set; binding and HandleToolChange pass over nil
// buttons.
TToolsHelper::TButtons ToolButtons(const TRibbonItems& Built) {
    TToolsHelper::TButtons b;
    b.BarCursor = Built.Get(RibbonItem::ToolCursorBtn);
    b.BarMove = Built.Get(RibbonItem::ToolMoveBtn);
    b.BarZoom = Built.Get(RibbonItem::ToolZoomBtn);
    b.BarScale = Built.Get(RibbonItem::ToolScaleBtn);
    b.BarMarker = Built.Get(RibbonItem::ToolMarkerBtn);
    b.BarROI = Built.Get(RibbonItem::ToolROIBtn);
    b.SpScale = Built.Get(RibbonItem::ToolSpScaleBtn);
    b.SpMarker = Built.Get(RibbonItem::ToolSpMarkerBtn);
    return b;
}
