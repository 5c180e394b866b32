/*
 * Plots the intensity along a scale-bar line of the active still image, one line series per trace.
 * Showing the window puts its handlers on the server's bus and computes a first profile. Later
 * notices are filtered by sender and document serial, then lead to CalculateProfile and
 * UpdateChart, which refills the series and lets FollowData fit the axes. The axis commands of the
 * menu change fProfileOptions and go through ApplyAxisOptions, so they rescale the curves without
 * computing them again. The closing function creates this window and the histogram window and ties
 * both to the ribbon hooks.
 */
#include "app/widgets/StaticProfileForm.h"

#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/widgets/RibbonHelper.h"
#include "app/widgets/StaticHistogramForm.h"
#include "app/widgets/StillCharts.h"
#include "documents/widgets/DocumentWindows.h"
#include "documents/widgets/MainWindowHost.h"
#include "core/AttachmentInterfaces.h"
#include "core/ServerDefs.h"
#include "platform/clipboard/ClipboardText.h"
#include "platform/text/ResourceStrings.h"
#include "platform/widgets/ResourceText.h"
#include "platform/widgets/LanguageEvents.h"
#include "ui/camera/AssistControls.h"
#include "ui/camera/widgets/CameraWindows.h"
#include "ui/camera/widgets/ChartControls.h"
#include "ui/liveview/widgets/ContextMenus.h"

namespace {

RESOURCE_STRING(SProfileCaption, "Intensity Profile");
RESOURCE_STRING(SProfileUndoZoom, "Undo Zoom");
RESOURCE_STRING(SProfileFullRange, "Full Range");
RESOURCE_STRING(SProfileAutomatic, "Automatic");
RESOURCE_STRING(SStillProfileAutomaticOptions, "Automatic Options");
RESOURCE_STRING(SProfileMinMax, "Minimum and Maximum");
RESOURCE_STRING(SStillProfileMinOnly, "Minimum Only");
RESOURCE_STRING(SStillProfileMaxOnly, "Maximum Only");
RESOURCE_STRING(SProfileLogarithmic, "Logarithmic");
RESOURCE_STRING(SProfileCopyData, "Copy Data");


// Indexed by trace number, so a profile may have at most three traces. With two traces the first
// is red and the second green; a lone trace takes ProfileGrey instead.
const QColor ProfileColors[3] = {QColor(255, 0, 0), QColor(0, 128, 0), QColor(0, 0, 255)};
const QColor ProfileGrey(128, 128, 128);

}  // namespace

TStaticProfileForm::TStaticProfileForm(QWidget* Parent) : QWidget(Parent, Qt::Tool) {
    setObjectName(QStringLiteral("StaticProfileForm"));
    ResourceBound(this, SProfileCaption);
    resize(744, 485);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    fChartPanel = new QWidget(this);
    fChartPanel->setObjectName(QStringLiteral("ChartPanel"));
    auto* panel = new QVBoxLayout(fChartPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    fProfileChart = MakeStillChart("ProfileChart", fChartPanel);
    panel->addWidget(fProfileChart);
    outer->addWidget(fChartPanel, 1);
    fStatusBar = new TStillStatusBar(this);
    outer->addWidget(fStatusBar);

    fProfileMenu = new QMenu(this);
    fProfileMenu->setObjectName(QStringLiteral("ProfileMenu"));
    AttachContextMenu(fProfileChart, fProfileMenu, this, [this] { ProfileMenuPopup(); });
    // Comes last, since InitControls works through fProfileChart, which is null until
    // MakeStillChart has run.
    InitControls();
}

// The bus holds methods bound to this object, so they must come off before it goes. hideEvent may
// already have done both steps, so each has to bear being run twice.
TStaticProfileForm::~TStaticProfileForm() {
    RemoveBusEvents();
    FreeProfile();
}

void TStaticProfileForm::InitControls() {
    StyleStillChart(fProfileChart);
    QChart* chart = fProfileChart->chart();
    SetFramedPlotArea(chart);
    SetChartAxisRange(ChartAxis(chart, Qt::AlignLeft), 0, 1);
    // Resets only the stored flags; the axis takes up the options when a menu command calls
    // ApplyAxisOptions.
    fProfileOptions = {};
}

void TStaticProfileForm::FreeProfile() { fProfile.FreeData(); }

// ---- Bus ---------------------------------------------------------------------------------

TStillBusEvents TStaticProfileForm::BusEvents() {
    using M = TAggregatedEventMethod;
    // Adding and removing both build this list, so an entry placed here is registered and released
    // alike. The Z and T frame notices share a handler, as do marker drag and attachment update.
    return {{EventFormOpen, M(this, &TStaticProfileForm::HandleFormOpen)},
            {EventActivate, M(this, &TStaticProfileForm::HandleActivate)},
            {EventDeactivate, M(this, &TStaticProfileForm::HandleDeactivate)},
            {EventNameChange, M(this, &TStaticProfileForm::HandleNameChange)},
            {EventImageUpdate, M(this, &TStaticProfileForm::HandleImageUpdate)},
            {EventZFrameChange, M(this, &TStaticProfileForm::HandleFrameChange)},
            {EventTFrameChange, M(this, &TStaticProfileForm::HandleFrameChange)},
            {EventMarkerSelect, M(this, &TStaticProfileForm::HandleMarkerSelect)},
            {EventMarkerDrag, M(this, &TStaticProfileForm::HandleMarkerChange)},
            {EventAttachmentUpdate, M(this, &TStaticProfileForm::HandleMarkerChange)}};
}

void TStaticProfileForm::AddBusEvents() { AddStillBusEvents(fServer, BusEvents()); }

void TStaticProfileForm::RemoveBusEvents() { RemoveStillBusEvents(fServer, BusEvents()); }

// A set fServer is the sign that the handlers are on a bus. Otherwise the active document may have
// changed while the window was hidden, so the profile is computed from it afresh instead of
// relying on earlier notices.
void TStaticProfileForm::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    if (fServer) return;  // shown again from minimised: already following
    CallGuarded([&] {
        AddBusEvents();
        CalculateActiveProfile();
        UpdateChart();
        UpdateStatusBar();
    });
}

// A minimised window keeps its handlers and its profile, which is why showEvent can return early
// when it is restored. A real hide gives up both.
void TStaticProfileForm::hideEvent(QHideEvent* Event) {
    QWidget::hideEvent(Event);
    if (isMinimized()) return;
    RemoveBusEvents();
    FreeProfile();
}

void TStaticProfileForm::HandleFormOpen(TObject* Sender, std::span<const TVarRec> Params) {
    HandleActivate(Sender, Params);
}

// A sender that is no still image leaves the stored profile as it is; chart and status bar are
// then refreshed from that state.
void TStaticProfileForm::HandleActivate(TObject* Sender, std::span<const TVarRec>) {
    CallGuarded([&] {
        if (TAgentInterface* agent = StillImageSender(Sender)) CalculateProfile(agent);
        UpdateChart();
        UpdateStatusBar();
    });
}

// The serial is cleared before UpdateStatusBar, which looks the name up by it, and the profile is
// nulled before UpdateChart, which draws from it. With the serial at 0, late notices from the
// document that was shown no longer match.
void TStaticProfileForm::HandleDeactivate(TObject* Sender, std::span<const TVarRec>) {
    if (!StillListSender(Sender)) return;
    CallGuarded([&] {
        FreeProfile();
        fProfile.SetNull();
        fAgentSerial = 0;
        UpdateStatusBar();
        UpdateChart();
    });
}

void TStaticProfileForm::HandleNameChange(TObject* Sender, std::span<const TVarRec>) {
    TAgentInterface* agent = StillImageSender(Sender);
    if (agent && agent->Serial() == fAgentSerial) CallGuarded([&] { UpdateStatusBar(); });
}

void TStaticProfileForm::HandleImageUpdate(TObject* Sender, std::span<const TVarRec>) {
    Recalculate(StillImageSender(Sender));
}

void TStaticProfileForm::HandleFrameChange(TObject* Sender, std::span<const TVarRec>) {
    Recalculate(StillActiveViewerSender(Sender));
}

// The common end of the image and frame notices. A null agent means the sender was not a suitable
// one, and a differing serial means another document changed; neither touches the chart. The
// status bar is left alone because the document, and so its name, stays the same.
void TStaticProfileForm::Recalculate(TAgentInterface* Agent) {
    if (!Agent || Agent->Serial() != fAgentSerial) return;
    CallGuarded([&] {
        CalculateProfile(Agent);
        UpdateChart();
    });
}

// Other attachments share this notice, so the class id is checked before the owning document. A
// new selection recomputes without comparing lines, unlike HandleMarkerChange, which has to cope
// with notices that change nothing here.
void TStaticProfileForm::HandleMarkerSelect(TObject* Sender, std::span<const TVarRec>) {
    auto* bar = dynamic_cast<TAttachmentInterface*>(Sender);
    if (!bar || bar->GetGuid() != ScaleBarClassId) return;
    TAgentInterface* agent = bar->Agent();
    if (!agent || agent->Serial() != fAgentSerial) return;
    CallGuarded([&] {
        CalculateProfile(agent);
        UpdateChart();
        UpdateStatusBar();
    });
}

void TStaticProfileForm::HandleMarkerChange(TObject* Sender, std::span<const TVarRec>) {
    auto* bar = dynamic_cast<TAttachmentInterface*>(Sender);
    if (!bar || bar->GetGuid() != ScaleBarClassId) return;
    TAgentInterface* agent = bar->Agent();
    if (!agent || agent->Serial() != fAgentSerial) return;
    CallGuarded([&] {
        TLine line;
        // Finds out what the profile would follow now, without storing it: fMarker and fLine must
        // still describe the drawn profile for the comparison below.
        const TStillMarker marker = StillProfileMarker(agent, line);
        // The ends are compared exactly, since any move counts. If FX2 goes from 10 to 12 the
        // profile is redrawn; if only some other detail of the scale bar changed, all four
        // coordinates match and nothing is computed. The ends matter only for a Line marker;
        // otherwise an equal marker state is enough to stop.
        const bool sameEnds =
            line.FX1 == fLine.FX1 && line.FY1 == fLine.FY1 && line.FX2 == fLine.FX2 && line.FY2 == fLine.FY2;
        // another attachment detail, or the notice of a change already shown
        if (marker == fMarker && (marker != TStillMarker::Line || sameEnds)) return;
        CalculateProfile(agent);
        UpdateChart();
    });
}

// ---- Computing and showing ---------------------------------------------------------------

void TStaticProfileForm::CalculateProfile(TAgentInterface* Agent) {
    if (!Agent) return;
    // The document is remembered by serial and not by pointer, so a later notice or status update
    // compares or looks up a number and never follows a pointer to a closed document.
    fAgentSerial = Agent->Serial();
    std::int32_t z = 0, t = 0;
    StillShownFrame(Agent, z, t);
    CalculateStillProfile(fProfile, Agent, z, t);
    // Records the line that belongs to the profile just computed. HandleMarkerChange measures
    // later notices against it, so leaving this out would make it compare with an outdated line.
    fMarker = StillProfileMarker(Agent, fLine);
}

void TStaticProfileForm::CalculateActiveProfile() { CalculateProfile(ActiveImageAgent()); }

// Rebuilds all series from fProfile, so the old ones are cleared first and an empty profile leaves
// an empty chart. FollowData comes last because it reads its limits from the series, not from
// fProfile.
void TStaticProfileForm::UpdateChart() {
    QChart* chart = fProfileChart->chart();
    ClearChartSeries(chart);
    ++fPlots;
    const int n = StillProfileTraces(fProfile);
    for (int c = 0; c < n; ++c) {
        auto* line = new QLineSeries();
        line->setName(QStringLiteral("Profile%1").arg(c));
        line->setColor(n == 1 ? ProfileGrey : ProfileColors[c]);
        chart->addSeries(line);
        // Qt lets a series attach to an axis only once the chart holds it, so this has to follow
        // addSeries. The chart owns the series from then on.
        AttachToAxes(chart, line);
        line->replace(ToQtPoints(StillProfilePoints(fProfile, c)));
    }
    FollowData();
}

// Scans the plotted points for their limits and fits the axes. The bottom axis always follows the
// data, while each end of the left axis moves only if it is marked automatic. For the points (0,
// 5), (1, -infinity) and (2, 9) the bottom axis runs from 0 to 2 and an automatic left axis from 5
// to 9.
void TStaticProfileForm::FollowData() {
    QChart* chart = fProfileChart->chart();
    // lo starts above hi, so the first finite value replaces both, and a pair still in that order
    // shows that no finite value was met.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo, last = 0;
    bool any = false;
    for (QAbstractSeries* s : chart->series())
        if (auto* line = qobject_cast<QLineSeries*>(s))
            for (const QPointF& p : line->points()) {
                // Taken before the finite test, so a point with an infinite value still lengthens
                // the bottom axis and counts as data.
                last = std::max(last, p.x());
                any = true;
                if (!std::isfinite(p.y())) continue;  // an axis cannot end at an infinity
                lo = std::min(lo, p.y());
                hi = std::max(hi, p.y());
            }
    ShowChartAxisNumbers(ChartAxis(chart, Qt::AlignBottom), any);
    ShowChartAxisNumbers(ChartAxis(chart, Qt::AlignLeft), any);
    if (!any) {
        // no profile (no document, or none with a line): the axes of none, without numbers
        if (QAbstractAxis* bottom = ChartAxis(chart, Qt::AlignBottom)) {
            SetChartAxisRange(bottom, 0, 1);
            SetChartAxisLabels(bottom, "%.0f");
        }
        if (QAbstractAxis* left = ChartAxis(chart, Qt::AlignLeft)) {
            // Only automatic ends fall back to 0 and 1. With a fixed maximum of 4095 and an
            // automatic minimum the empty axis shows 0 to 4095.
            auto [mn, mx] = ChartAxisRange(left);
            if (AxisAutomaticMinimum(left)) mn = 0;
            if (AxisAutomaticMaximum(left)) mx = 1;
            SetChartAxisRange(left, mn, mx);
        }
        return;
    }
    if (QAbstractAxis* bottom = ChartAxis(chart, Qt::AlignBottom)) {
        // A profile of a single point at 0 would give an axis of no length; the lower bound of 1
        // prevents that.
        SetChartAxisRange(bottom, 0, std::max(last, 1.0));
        SetChartAxisLabels(bottom, "%.0f");
    }
    QAbstractAxis* left = ChartAxis(chart, Qt::AlignLeft);
    if (!left) return;
    // Written as a negation of lo <= hi to catch the untouched start values: infinity <= -infinity
    // is false, so the left axis keeps its range.
    if (!(lo <= hi)) return;  // no value that is a number
    auto [mn, mx] = ChartAxisRange(left);
    if (AxisAutomaticMinimum(left)) mn = lo;
    if (AxisAutomaticMaximum(left)) mx = hi;
    SetChartAxisRange(left, mn, mx);
}

// StillProfileAxis turns the option flags and the active document's bits into axis settings. The
// automatic flags must be set before FollowData runs, because it reads them to decide which ends
// it may move.
void TStaticProfileForm::ApplyAxisOptions() {
    QChart* chart = fProfileChart->chart();
    TAgentInterface* active = ActiveImageAgent();
    const TProfileAxis axis = StillProfileAxis(fProfileOptions, active != nullptr, DocumentFullRangeBits(active));
    if (axis.Logarithmic) SetChartAxisLogarithmic(chart, Qt::AlignLeft, *axis.Logarithmic);
    QAbstractAxis* left = ChartAxis(chart, Qt::AlignLeft);
    if (!left) return;
    SetAxisAutomaticMinimum(left, axis.AutomaticMinimum);
    SetAxisAutomaticMaximum(left, axis.AutomaticMaximum);
    auto [mn, mx] = ChartAxisRange(left);
    // An end without a value keeps its present position here; if it is automatic, FollowData then
    // moves it to the data.
    if (axis.Minimum) mn = *axis.Minimum;
    if (axis.Maximum) mx = *axis.Maximum;
    SetChartAxisRange(left, mn, mx);
    FollowData();
}

void TStaticProfileForm::UpdateStatusBar() {
    TAgentInterface* agent = StillAgentBySerial(fAgentSerial);
    fStatusBar->SetText(agent ? QString::fromStdString(agent->ShortName()) : QString());
}

// ---- Menu ---------------------------------------------------------------------------------

void TStaticProfileForm::SetFullRange(bool Value) {
    // The flags for the automatic ends stay as they are, so switching full range off again brings
    // back the earlier choice.
    if (Value)
        fProfileOptions.Include(poFullRange);
    else
        fProfileOptions.Exclude(poFullRange);
    ApplyAxisOptions();
}

// Sets both flags in one pass and applies them once, so the axis is not rescaled for a half-made
// choice. poFullRange is left untouched.
void TStaticProfileForm::SetAutomaticOptions(bool Minimum, bool Maximum) {
    for (auto [option, on] : {std::pair{poAutoMinimum, Minimum}, std::pair{poAutoMaximum, Maximum}}) {
        if (on)
            fProfileOptions.Include(option);
        else
            fProfileOptions.Exclude(option);
    }
    ApplyAxisOptions();
}

void TStaticProfileForm::ToggleLogarithmic() {
    if (fProfileOptions.Contains(poLogarithmic))
        fProfileOptions.Exclude(poLogarithmic);
    else
        fProfileOptions.Include(poLogarithmic);
    ApplyAxisOptions();
}

// The menu is emptied and refilled each time, so its check marks show the options of the moment
// and need no updating when a command changes them.
void TStaticProfileForm::ProfileMenuPopup() {
    fProfileMenu->clear();
    AddStillUndoZoom(fProfileMenu, {fProfileChart}, SProfileUndoZoom);
    auto item = [this](QMenu* Menu, const TResourceString& Caption, bool Checked, std::function<void()> Fn) {
        return AddMenuItem(Menu, this, Caption, true, Checked, std::move(Fn));
    };
    const TStillProfileOptions o = fProfileOptions;
    const bool full = o.Contains(poFullRange);
    const bool autoMin = o.Contains(poAutoMinimum), autoMax = o.Contains(poAutoMaximum);
    item(fProfileMenu, SProfileFullRange, full, [this] { SetFullRange(true); });
    item(fProfileMenu, SProfileAutomatic, !full, [this] { SetFullRange(false); });
    fProfileMenu->addSeparator();
    QMenu* options = fProfileMenu->addMenu(ResourceText(SStillProfileAutomaticOptions));
    // Checked when the flags are equal, so the state with neither flag set also appears as both
    // ends automatic. Exactly one of the three entries is therefore checked.
    item(options, SProfileMinMax, autoMin == autoMax, [this] { SetAutomaticOptions(true, true); });
    item(options, SStillProfileMinOnly, autoMin && !autoMax, [this] { SetAutomaticOptions(true, false); });
    item(options, SStillProfileMaxOnly, autoMax && !autoMin, [this] { SetAutomaticOptions(false, true); });
    fProfileMenu->addSeparator();
    item(fProfileMenu, SProfileLogarithmic, o.Contains(poLogarithmic), [this] { ToggleLogarithmic(); });
    fProfileMenu->addSeparator();
    AddStillChartCopies(fProfileMenu, fProfileChart, SProfileCopyData, [this] { CopyProfileData(); });
}

// Reads the points back from the chart, so the copy holds what is plotted. When
// StillProfileCopyText returns nothing, the clipboard keeps its content.
void TStaticProfileForm::CopyProfileData() {
    std::vector<TChartPoints> series;
    for (QAbstractSeries* s : fProfileChart->chart()->series())
        if (auto* line = qobject_cast<QLineSeries*>(s)) series.push_back(FromQtPoints(line->points()));
    if (const std::optional<std::string> text = StillProfileCopyText(series)) SetClipboardText(*text);
}

// ---------------------------------------------------------------------------

void InstallStillImageWindows(QWidget* Owner) {
    // QPointer turns null when its widget is destroyed. The hooks below hold these pointers and
    // can be called at any time, and show does nothing for a form that is gone.
    QPointer<QWidget> histogram = new TStaticHistogramForm(Owner);
    QPointer<QWidget> profile = new TStaticProfileForm(Owner);
    // kept in front of the main window and its documents, behind the backstage
    KeepAboveMainWindow(histogram);
    KeepAboveMainWindow(profile);
    // Side: -1 the left half of the main window, 1 the right half
    auto show = [Owner = QPointer<QWidget>(Owner)](QWidget* Form, int Side) {
        if (!Form) return;
        // Must be read before ShowOnScreen, after which the form would count as visible. Only a
        // form that was hidden is placed on its half of the owner.
        const bool opening = !Form->isVisible();
        if (opening && Owner) PlaceOnHalfOfWindow(Form, Owner, Side);
        ShowOnScreen(Form);
        // opened over the documents: those it hides come into sight
        if (opening) KeepDocumentWindowsInSight();
    };
    RibbonWindowHooks().ShowHistogram = [show, histogram] { show(histogram.data(), -1); };
    RibbonWindowHooks().ShowProfile = [show, profile] { show(profile.data(), 1); };
}
