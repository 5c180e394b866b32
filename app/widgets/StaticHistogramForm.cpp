/*
 * Keeps one histogram for one image document, named by its serial number, and redraws charts,
 * limit lines, statistics and status text from it. Bus events enter through the Handle methods,
 * which drop senders that do not concern the window, recompute where pixels or frame changed, and
 * then call the Update methods. Limits flow both ways: UpdateLimits reads the viewer's display
 * mode into the lines, ApplyLimits writes dropped lines back to the viewer, and fLockLimits keeps
 * one from setting off the other. UpdateCharts must run before UpdateLimits, because it first puts
 * the lines at the histogram's own range.
 */
#include "app/widgets/StaticHistogramForm.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>

#include "app/widgets/RibbonHelper.h"
#include "app/widgets/StillCharts.h"
#include "core/ImageDocumentInterfaces.h"
#include "core/ServerDefs.h"
#include "display/widgets/ArrayViewer.h"
#include "documents/widgets/DisplayCommands.h"
#include "platform/clipboard/ClipboardText.h"
#include "platform/text/ResourceStrings.h"
#include "platform/widgets/ResourceText.h"
#include "platform/widgets/ChartLineTool.h"
#include "platform/widgets/LanguageEvents.h"
#include "ui/camera/AssistControls.h"
#include "ui/camera/widgets/ChartControls.h"
#include "core/AppSettings.h"
#include "platform/widgets/VerticalGrid.h"
#include "ui/liveview/LiveFrameRules.h"
#include "ui/liveview/widgets/ContextMenus.h"
#include "ui/liveview/widgets/StatisticsGrid.h"

namespace {

RESOURCE_STRING(SHistogramCaption, "Histogram");
RESOURCE_STRING(SHistogramStatistics, "Statistics");
RESOURCE_STRING(SHistogramReset, "Reset");
RESOURCE_STRING(SHistogramResetHint, "Reset display limits");
RESOURCE_STRING(SHistogramSync, "Synchronize color channels");
RESOURCE_STRING(SHistogramUndoZoom, "Undo Zoom");
RESOURCE_STRING(SHistogramXAxis, "X Axis");
RESOURCE_STRING(SHistogramYAxis, "Y Axis");
RESOURCE_STRING(SHistogramLinear, "Linear");
RESOURCE_STRING(SHistogramLogarithmic, "Logarithmic");
RESOURCE_STRING(SHistogramCopyData, "Copy Data");
RESOURCE_STRING(SHistogramIncludeHeader, "Include Header");


const QColor ChannelColors[3] = {QColor(255, 0, 0), QColor(0, 128, 0), QColor(0, 0, 255)};
const QColor GreyColor(128, 128, 128);

// A copy of a viewer's display mode, whose limits are freed with it.
struct THistogramModeCopy {
    TDisplayMode Mode;
    explicit THistogramModeCopy(const TArrayViewer& Viewer) : Mode(Viewer.Mode()) {}
    ~THistogramModeCopy() { Mode.Free(); }
    // Not copyable, because each instance frees its Mode in the destructor and a second one could
    // free the same limits again.
    THistogramModeCopy(const THistogramModeCopy&) = delete;
    THistogramModeCopy& operator=(const THistogramModeCopy&) = delete;
};

// Sets a flag for a scope, also when it is left by an exception.
struct TLimitLock {
    bool& Flag;
    explicit TLimitLock(bool& F) : Flag(F) { Flag = true; }
    // Clears the flag rather than restoring its earlier value, so locks on the same flag must not
    // be nested: the inner one would release the outer.
    ~TLimitLock() { Flag = false; }
};

// Returns null when the chart has no series or its first one is not an area. UpdateCharts clears a
// chart before it adds its single area, so the first series is the current histogram.
QAreaSeries* FirstArea(QChartView* Chart) {
    const auto series = Chart->chart()->series();
    return series.isEmpty() ? nullptr : qobject_cast<QAreaSeries*>(series.first());
}

}  // namespace

TStaticHistogramForm::TStaticHistogramForm(QWidget* Parent) : QWidget(Parent, Qt::Tool) {
    setObjectName(QStringLiteral("StaticHistogramForm"));
    ResourceBound(this, SHistogramCaption);
    resize(796, 485);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    fSplitter = new QSplitter(Qt::Horizontal, this);
    fSplitter->setObjectName(QStringLiteral("Splitter"));
    fSplitter->setChildrenCollapsible(false);
    outer->addWidget(fSplitter, 1);
    fStatusBar = new TStillStatusBar(this);
    outer->addWidget(fStatusBar);

    fChartPanel = new QWidget(fSplitter);
    fChartPanel->setObjectName(QStringLiteral("ChartPanel"));
    auto* charts = new QVBoxLayout(fChartPanel);
    charts->setContentsMargins(0, 0, 0, 0);
    charts->setSpacing(0);
    const char* names[3] = {"RedChart", "GreenChart", "BlueChart"};
    const char* lines[3][2] = {{"RedLimit1", "RedLimit2"}, {"GreenLimit1", "GreenLimit2"}, {"BlueLimit1", "BlueLimit2"}};
    for (int c = 0; c < 3; ++c) {
        fCharts[c] = MakeStillChart(names[c], fChartPanel);
        charts->addWidget(fCharts[c], 1);
        fLimit1[c] = new TChartLineTool(fCharts[c], this);
        fLimit1[c]->setObjectName(QString::fromLatin1(lines[c][0]));
        fLimit2[c] = new TChartLineTool(fCharts[c], this);
        fLimit2[c]->setObjectName(QString::fromLatin1(lines[c][1]));
        fCharts[c]->setContextMenuPolicy(Qt::CustomContextMenu);
        QChartView* chart = fCharts[c];
        // The chart pointer is captured by value because the loop variable is gone when the menu
        // is asked for. The menu is refilled for this chart first and opened only if something was
        // put in it.
        connect(chart, &QWidget::customContextMenuRequested, this, [this, chart](const QPoint& At) {
            CallGuarded([&] { HistogramMenuPopup(chart); });
            if (!fHistogramMenu->isEmpty()) fHistogramMenu->popup(chart->viewport()->mapToGlobal(At));
        });
        for (TChartLineTool* line : {fLimit1[c], fLimit2[c]}) {
            // All six lines share three handlers, which find the channel again through
            // ChannelOfLine.
            connect(line, &TChartLineTool::BeginDrag, this, [this, line] { CallGuarded([&] { LimitBeginDrag(line); }); });
            connect(line, &TChartLineTool::DragMove, this, [this, line](double) { CallGuarded([&] { LimitDrag(line); }); });
            connect(line, &TChartLineTool::EndDrag, this, [this, line] { CallGuarded([&] { LimitEndDrag(line); }); });
        }
    }

    fStatsPanel = new QWidget(fSplitter);
    fStatsPanel->setObjectName(QStringLiteral("StatsPanel"));
    // narrow enough that the chart beside it keeps its axis labels whole on
    // half of a main window 1280 pixels wide
    fStatsPanel->setFixedWidth(300);
    auto* stats = new QVBoxLayout(fStatsPanel);
    stats->setContentsMargins(4, 4, 4, 4);
    fStatsLabel = ResourceBound(new QLabel(fStatsPanel), SHistogramStatistics);
    fStatsLabel->setObjectName(QStringLiteral("StatsLabel"));
    stats->addWidget(fStatsLabel);
    fStatsGrid = new TVerticalGrid(fStatsPanel);
    fStatsGrid->setObjectName(QStringLiteral("StatsGrid"));
    fStatsGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The columns take 149 + 140 = 289 pixels of the 292 that the two 4-pixel margins leave in the
    // 300-pixel panel.
    fStatsGrid->SetColumnWidths(149, 140);
    fStatsRows = std::make_unique<TStatisticsGridRows>(fStatsGrid, LoPercentF(), HiPercentF());
    stats->addWidget(fStatsGrid, 1);
    fControlPanel = new QWidget(fStatsPanel);
    fControlPanel->setObjectName(QStringLiteral("ControlPanel"));
    fControlPanel->setFixedHeight(65);
    auto* controls = new QVBoxLayout(fControlPanel);
    fResetScaleBtn = ResourceBound(new QPushButton(fControlPanel), SHistogramReset);
    fResetScaleBtn->setObjectName(QStringLiteral("ResetScaleBtn"));
    fResetScaleBtn->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    fSyncCheck = ResourceBound(new QCheckBox(fControlPanel), SHistogramSync);
    fSyncCheck->setObjectName(QStringLiteral("SyncCheck"));
    controls->addWidget(fResetScaleBtn);
    controls->addWidget(fSyncCheck);
    stats->addWidget(fControlPanel);
    // Width gained or lost by resizing goes to the charts, as the statistics panel is fixed.
    fSplitter->setStretchFactor(0, 1);
    fSplitter->setStretchFactor(1, 0);

    // texts that are not bound to one resource string: the hint and the grid's
    // captions (the menus are filled as they open)
    LanguageTexts(this)->Add([this] {
        fResetScaleBtn->setToolTip(ResourceText(SHistogramResetHint));
        fStatsRows->RefreshCaptions();
    });

    fHistogramMenu = new QMenu(this);
    fHistogramMenu->setObjectName(QStringLiteral("HistogramMenu"));
    fStatisticsMenu = new QMenu(this);
    fStatisticsMenu->setObjectName(QStringLiteral("StatisticsMenu"));
    AttachContextMenu(fStatsGrid, fStatisticsMenu, this, [this] { StatisticsMenuPopup(); });
    connect(fResetScaleBtn, &QPushButton::clicked, this, [this] { CallGuarded([&] { ResetScaleBtnClick(); }); });
    connect(fSyncCheck, &QCheckBox::clicked, this, [this] { CallGuarded([&] { SyncCheckClick(); }); });

    // Axes and line pens are set up before the first drawing, which reads the axis kinds and sets
    // their ranges.
    InitControls();
    UpdateCharts();
}

TStaticHistogramForm::~TStaticHistogramForm() {
    // Leaves the bus first, so that no event can reach a window that is partly taken down. The
    // rows go next, while the grid they were built on still exists; QWidget's destructor deletes
    // the child widgets later.
    RemoveBusEvents();
    fStatsRows.reset();
    FreeHistogram();
}

void TStaticHistogramForm::InitControls() {
    fIncludeStatisticsHeader = true;
    for (int c = 0; c < 3; ++c) {
        QChart* chart = fCharts[c]->chart();
        StyleStillChart(fCharts[c]);
        SetFramedPlotArea(chart);
        // The count axis is hidden but still scales the drawing, so its range has to be set all
        // the same.
        QAbstractAxis* left = ChartAxis(chart, Qt::AlignLeft);
        if (left) left->setVisible(false);
        SetChartAxisRange(left, 0, 1);
        const QPen pen(c == 0 ? QColor(Qt::red) : ChannelColors[c], 2, Qt::DotLine, Qt::FlatCap);
        for (TChartLineTool* line : {fLimit1[c], fLimit2[c]}) {
            line->SetRepaintWhileDragged(true);
            line->SetDraw3D(false);
            line->SetPen(pen);
        }
    }
}

// ---- Bus ---------------------------------------------------------------------------------

TStillBusEvents TStaticHistogramForm::BusEvents() {
    using M = TAggregatedEventMethod;
    // Adding and removing both use this one table, so a handler entered here is also taken off the
    // bus. Z and T frame changes share a handler because either one puts another frame on show.
    return {{EventFormOpen, M(this, &TStaticHistogramForm::HandleFormOpen)},
            {EventActivate, M(this, &TStaticHistogramForm::HandleActivate)},
            {EventDeactivate, M(this, &TStaticHistogramForm::HandleDeactivate)},
            {EventNameChange, M(this, &TStaticHistogramForm::HandleNameChange)},
            {EventImageUpdate, M(this, &TStaticHistogramForm::HandleImageUpdate)},
            {EventZFrameChange, M(this, &TStaticHistogramForm::HandleFrameChange)},
            {EventTFrameChange, M(this, &TStaticHistogramForm::HandleFrameChange)},
            {EventModeChange, M(this, &TStaticHistogramForm::HandleModeChange)}};
}

void TStaticHistogramForm::AddBusEvents() { AddStillBusEvents(fServer, BusEvents()); }

void TStaticHistogramForm::RemoveBusEvents() { RemoveStillBusEvents(fServer, BusEvents()); }

void TStaticHistogramForm::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    if (fServer) return;  // shown again from minimised: already following
    CallGuarded([&] {
        AddBusEvents();
        // The histogram comes first since the updates below read it, and the limits come after the
        // charts, which would otherwise put the lines back at the histogram's range.
        CalculateActiveHistogram();
        UpdateSyncCheck();
        UpdateCharts();
        UpdateLimits();
        UpdateStatistics();
        UpdateStatusBar();
    });
}

void TStaticHistogramForm::hideEvent(QHideEvent* Event) {
    QWidget::hideEvent(Event);
    // A minimised window stays on the bus and keeps its histogram, which is why showEvent has
    // nothing to do when it is restored.
    if (isMinimized()) return;
    RemoveBusEvents();
    FreeHistogram();
}

void TStaticHistogramForm::HandleFormOpen(TObject* Sender, std::span<const TVarRec> Params) {
    HandleActivate(Sender, Params);
}

void TStaticHistogramForm::HandleActivate(TObject* Sender, std::span<const TVarRec>) {
    CallGuarded([&] {
        // A sender that is not a still image leaves the present histogram in place; the displays
        // are refreshed from it all the same.
        if (TAgentInterface* agent = StillImageSender(Sender)) CalculateHistogram(agent);
        UpdateSyncCheck();
        UpdateCharts();
        UpdateStatistics();
        UpdateStatusBar();
        UpdateLimits();
    });
}

void TStaticHistogramForm::HandleDeactivate(TObject* Sender, std::span<const TVarRec>) {
    if (!StillListSender(Sender)) return;
    CallGuarded([&] {
        FreeHistogram();
        // The serial is cleared before the updates, because the status bar and the limit lines
        // look their document up by it.
        fAgentSerial = 0;
        UpdateStatusBar();
        UpdateCharts();
        UpdateStatistics();
        UpdateLimits();
    });
}

void TStaticHistogramForm::HandleNameChange(TObject* Sender, std::span<const TVarRec>) {
    TAgentInterface* agent = StillImageSender(Sender);
    // Only the name of the document on show appears here, so renaming another one changes nothing.
    if (agent && agent->Serial() == fAgentSerial) CallGuarded([&] { UpdateStatusBar(); });
}

void TStaticHistogramForm::HandleImageUpdate(TObject* Sender, std::span<const TVarRec>) {
    Recalculate(StillImageSender(Sender));
}

void TStaticHistogramForm::HandleFrameChange(TObject* Sender, std::span<const TVarRec>) {
    Recalculate(StillActiveViewerSender(Sender));
}

void TStaticHistogramForm::Recalculate(TAgentInterface* Agent) {
    // Events of other documents end here, as does a null agent from a sender the handlers did not
    // accept. The histogram thus changes documents on activation or showing, not on an update.
    if (!Agent || Agent->Serial() != fAgentSerial) return;
    CallGuarded([&] {
        CalculateHistogram(Agent);
        UpdateSyncCheck();
        UpdateCharts();
        UpdateStatistics();
        UpdateLimits();
    });
}

void TStaticHistogramForm::HandleModeChange(TObject* Sender, std::span<const TVarRec>) {
    // A new display mode changes no pixel counts, so moving the lines is enough. While ApplyLimits
    // is setting the mode itself, the lock turns this call into nothing.
    if (StillActiveViewerSender(Sender)) CallGuarded([&] { UpdateLimits(); });
}

// ---- Computing and showing ---------------------------------------------------------------

void TStaticHistogramForm::FreeHistogram() {
    fHistogram.FreeData();
    fImageType = dtNull;  // no frame analysed: nothing judged by the last one's type
}

int TStaticHistogramForm::ChannelCount() const { return StillChartCount(fHistogram); }

void TStaticHistogramForm::CalculateHistogram(TAgentInterface* Agent) {
    // Without an agent the old histogram and serial stay as they are. With one, both are replaced
    // even if the agent turns out to hold no usable image.
    if (!Agent) return;
    FreeHistogram();
    fAgentSerial = Agent->Serial();
    auto* image = dynamic_cast<TImageAgentInterface*>(Agent);
    if (!image) return;
    // StillShownFrame fills in the frame the viewer shows; Z and T count from zero.
    std::int32_t z = 0, t = 0;
    StillShownFrame(Agent, z, t);
    const TArray whole = image->Image();
    // The frame may lie outside the array. With 5 slices z = 4 is the last one accepted, and z = 5
    // leaves the histogram empty.
    if (whole.IsNullOrFree() || z >= whole.ZSize() || t >= whole.TSize()) return;
    // Set only after the checks, so that dtNull goes together with having no histogram.
    fImageType = whole.DataType();
    fHistogram = StillImageHistogram(whole, z, t, DocumentHistogramBits(Agent));
}

void TStaticHistogramForm::CalculateActiveHistogram() { CalculateHistogram(ActiveImageAgent()); }

void TStaticHistogramForm::UpdateCharts() {
    // Clears all three charts, also those about to be hidden, so that none keeps a curve of an
    // earlier image.
    for (QChartView* chart : fCharts) ClearChartSeries(chart->chart());
    const int n = ChannelCount();
    // The axis commands change only the charts shown at the time; a chart
    // that comes into view later takes the first chart's axis kinds.
    for (int c = 1; c < n; ++c) {
        QChart* chart = fCharts[c]->chart();
        for (Qt::Alignment a : {Qt::AlignBottom, Qt::AlignLeft})
            SetChartAxisLogarithmic(chart, a, ChartAxisLogarithmic(fCharts[0]->chart(), a));
        // Qt has separate axis classes for linear and logarithmic scales, so a change of kind can
        // bring in a new, visible axis that must be hidden again.
        if (QAbstractAxis* left = ChartAxis(chart, Qt::AlignLeft)) left->setVisible(false);
    }
    // Two channels show charts 0 and 1, three show them all; chart 0 is not hidden here.
    fCharts[2]->setVisible(n > 2);
    fCharts[1]->setVisible(n > 1);
    ArrangeCharts();
    // A second histogram made for drawing with the display's bin setting. When none is allocated
    // the full one is drawn; the value type and the line positions below come from the full one in
    // both cases.
    THistogram display = StillDisplayHistogram(fHistogram, StillHistogramBins());
    const THistogram& shown = display.IsAllocated() ? display : fHistogram;
    for (int c = 0; c < n; ++c) {
        QChart* chart = fCharts[c]->chart();
        auto* area = new QAreaSeries(new QLineSeries());
        // An area series does not own its border line, so the line is made its child and is
        // deleted when the chart is cleared.
        area->upperSeries()->setParent(area);
        area->setName(QStringLiteral("Histogram%1").arg(c));
        area->setColor(n < 2 ? GreyColor : ChannelColors[c]);
        area->setPen(Qt::NoPen);  // the border lines hidden
        area->setOpacity(0.5);
        // Qt attaches axes only to a series that is already in the chart, so this comes before
        // AttachToAxes.
        chart->addSeries(area);
        AttachToAxes(chart, area);
        const TChartPoints points = StillHistogramPoints(shown, c);
        area->upperSeries()->replace(ToQtPoints(points));
        double top = 0;
        for (const auto& p : points) top = std::max(top, p.second);
        ShowChartAxisNumbers(ChartAxis(chart, Qt::AlignBottom), !points.empty());
        if (points.empty()) {
            // no histogram: the axes of none, without numbers
            SetChartAxisRange(ChartAxis(chart, Qt::AlignBottom), 0, 1);
            // A logarithmic axis cannot start at 0, so the empty chart runs from 1 to 10 there and
            // from 0 to 1 otherwise.
            const bool logY = ChartAxisLogarithmic(chart, Qt::AlignLeft);
            SetChartAxisRange(ChartAxis(chart, Qt::AlignLeft), logY ? 1 : 0, logY ? 10 : 1);
        } else {
            const bool logY = ChartAxisLogarithmic(chart, Qt::AlignLeft);
            QAbstractAxis* bottom = ChartAxis(chart, Qt::AlignBottom);
            SetChartAxisRange(bottom, points.front().first, points.back().first);
            // Integer pixels give whole numbers on the axis, while other types need the shorter of
            // fixed and exponent form.
            const bool whole = fHistogram.fMin.DataType() == stInteger;
            SetChartAxisLabels(bottom, whole ? "%.0f" : "%g");
            // Leaves 5 percent free above the highest bin: a top of 200 gives 210. A top below 1
            // counts as 1 and gives 1.05, which stays above the logarithmic lower end of 1.
            SetChartAxisRange(ChartAxis(chart, Qt::AlignLeft), logY ? 1 : 0, std::max(top, 1.0) * 1.05);
        }
        // the lines at the histogram's range until the display mode places them
        if (fHistogram.IsAllocated()) {
            // A missing extreme puts the line at 0. Without any histogram the lines keep their
            // places.
            fLimit1[c]->SetPosition(fHistogram.fMin.IsNull() ? 0 : fHistogram.fMin.GetAsReal());
            fLimit2[c]->SetPosition(fHistogram.fMax.IsNull() ? 0 : fHistogram.fMax.GetAsReal());
        }
    }
    // Frees only the drawing copy; fHistogram lives on until FreeHistogram.
    display.FreeData();
}

void TStaticHistogramForm::ArrangeCharts() {
    // the layout gives the shown charts equal heights; one chart fills the panel
    fChartPanel->layout()->activate();
}

void TStaticHistogramForm::UpdateLimits() {
    // Returns while limits are being read or written, so an event raised by ApplyLimits cannot
    // pull the lines away in the middle of its work.
    if (fLockLimits) return;
    TLimitLock lock(fLockLimits);
    // The document is looked up by serial each time instead of being kept as a pointer, since it
    // may have closed; without a viewer the lines stay put.
    TArrayViewer* viewer = AgentViewer(StillAgentBySerial(fAgentSerial));
    if (!viewer) return;
    // Counts only real reads: calls stopped by the lock or by a missing viewer are left out.
    ++fLimitReads;
    THistogramModeCopy mode(*viewer);
    const TStillLimitLines lines = StillLimitLines(mode.Mode, fImageType);
    // The rules decide from mode and pixel type how many charts get lines; the others keep theirs.
    for (int c = 0; c < lines.Charts; ++c) {
        fLimit1[c]->SetPosition(lines.Low[std::size_t(c)]);
        fLimit2[c]->SetPosition(lines.High[std::size_t(c)]);
    }
}

// Writes a range to the viewer, for one channel or with -1 for all together. Low must not exceed
// High; LimitEndDrag sorts its values before calling. The lines do not move here because the lock
// is held, so a caller that wants them read back calls UpdateLimits afterwards.
void TStaticHistogramForm::ApplyLimits(double Low, double High, std::int32_t Channel) {
    TLimitLock lock(fLockLimits);
    TAgentInterface* agent = StillAgentBySerial(fAgentSerial);
    auto* image = dynamic_cast<TImageAgentInterface*>(agent);
    TArrayViewer* viewer = AgentViewer(agent);
    if (!image || !viewer) return;
    // The pixel type and channel choose the kind of command, and the result carries the limits as
    // real and as integer values.
    const TStillLimitAction a = StillLimitAction(image->Image().DataType(), Low, High, Channel);
    switch (a.Kind) {
        case TStillLimitKind::Fixed:
            // Real limits keep their fractions; the other types take the integer pair.
            if (a.Real)
                viewer->SetFixedMode(SReal(a.Low), SReal(a.High));
            else
                viewer->SetFixedMode(SInteger(a.ILow), SInteger(a.IHigh));
            break;
        case TStillLimitKind::NormalFixed:
            // The mode switch comes first, then the limits are set on it. The lock spans both
            // calls, so the lines do not jump to the state in between.
            viewer->SetNormalMode();
            viewer->SetFixedMode(SInteger(a.ILow), SInteger(a.IHigh));
            break;
        case TStillLimitKind::Overlay:
            // Sets the extremes of the channel named by the action and leaves the choice of that
            // channel to StillLimitAction.
            viewer->SetOverlayExtrema(a.Channel, a.ILow, a.IHigh);
            break;
    }
}

void TStaticHistogramForm::UpdateStatistics() {
    TStillStatistics stats;
    if (!StillStatistics(fHistogram, stats)) {
        // no image (the document closed or emptied): no figures of one that is gone
        fStatisticsTexts = {};
        fStatsRows->ClearValues();
        return;
    }
    fStatisticsTexts = StillStatisticsRows(stats, fImageType);
    // the grid's rows by tag: Minimum, Maximum, Mean, Standard Deviation
    const TStatisticsRow rows[StillStatisticsRowCount] = {srMinimum, srMaximum, srMean, srStandardDeviation};
    // One bit for each row to show, at the position of its enumerator: a row numbered 2 adds 4.
    std::uint32_t bits = 0;
    for (int i = 0; i < StillStatisticsRowCount; ++i) {
        const TStillStatisticsTexts& t = fStatisticsTexts[std::size_t(i)];
        fStatsRows->SetTexts(rows[i], t.Combined, t.Channel);
        bits |= 1u << rows[i];
    }
    // The first row decides for the whole grid whether the channel figures are shown.
    fStatsRows->ShowRows(bits, fStatisticsTexts[0].ShowChannels);
}

void TStaticHistogramForm::UpdateStatusBar() {
    TAgentInterface* agent = StillAgentBySerial(fAgentSerial);
    // A document that is gone, or none at all, leaves the bar empty.
    fStatusBar->SetText(agent ? QString::fromStdString(agent->ShortName()) : QString());
}

void TStaticHistogramForm::UpdateSyncCheck() {
    auto* image = dynamic_cast<TImageAgentInterface*>(StillAgentBySerial(fAgentSerial));
    // Disabled without an image document; otherwise the array decides. Only the enabled state
    // changes, so a tick stays as the user left it.
    fSyncCheck->setEnabled(image && SyncCheckEnabled(image->Image()));
}

// ---- Limit lines --------------------------------------------------------------------------

int TStaticHistogramForm::ChannelOfLine(TChartLineTool* Line) const {
    for (int c = 0; c < 3; ++c)
        if (Line == fLimit1[c] || Line == fLimit2[c]) return c;
    // Tells the drag handlers that the line belongs to no chart, and they then stop.
    return -1;
}

void TStaticHistogramForm::LimitBeginDrag(TChartLineTool* Line) {
    // Remembered so that LimitEndDrag can tell whether the same document is still on show.
    fDragSerial = fAgentSerial;
    Line->SetLabelText(QString::fromStdString(LimitLabel(Line->Position())));
    Line->SetLabelVisible(true);
}

void TStaticHistogramForm::LimitDrag(TChartLineTool* Line) {
    Line->SetLabelText(QString::fromStdString(LimitLabel(Line->Position())));
    const int c = ChannelOfLine(Line);
    if (c < 0) return;
    const bool firstGreater = fLimit1[c]->Position() > fLimit2[c]->Position();
    fLimit1[c]->SetLabelAlignment(firstGreater ? Qt::AlignRight : Qt::AlignLeft);
    fLimit2[c]->SetLabelAlignment(firstGreater ? Qt::AlignLeft : Qt::AlignRight);
}

void TStaticHistogramForm::LimitEndDrag(TChartLineTool* Line) {
    Line->SetLabelVisible(false);
    const int c = ChannelOfLine(Line);
    if (c < 0) return;
    if (fDragSerial != fAgentSerial) {
        // another document came into view while the line was held (a capture
        // opened, say): the drop is not meant for it, the lines show its range
        UpdateLimits();
        return;
    }
    // Either line may be the lower one by now: lines dropped at 300 and 200 give low 200 and high
    // 300.
    const double a = fLimit1[c]->Position(), b = fLimit2[c]->Position();
    const double low = std::min(a, b), high = std::max(a, b);
    if (fSyncCheck->isChecked()) {
        // One range for all channels, then read back so that the lines of the other charts move to
        // it too. A single channel needs no reading back, as its lines already stand where they
        // were dropped.
        ApplyLimits(low, high, -1);
        UpdateLimits();
    } else {
        ApplyLimits(low, high, c);
    }
}

void TStaticHistogramForm::SyncCheckClick() {
    // Clearing the tick changes no limits; each channel just becomes adjustable by itself from
    // then on.
    if (!fSyncCheck->isChecked()) return;
    // the charts shown only: a hidden chart keeps the lines of an earlier image
    std::vector<std::pair<double, double>> shown;
    for (int c = 0; c < ChannelCount(); ++c) shown.emplace_back(fLimit1[c]->Position(), fLimit2[c]->Position());
    const auto [low, high] = SyncedLimits(shown);
    if (!ActiveImageAgent()) return;
    ApplyLimits(low, high, -1);
    UpdateLimits();
}

void TStaticHistogramForm::ResetScaleBtnClick() {
    // Only the viewer's mode is set here. The lines follow through HandleModeChange when the
    // viewer's event arrives, as no lock is held.
    if (TArrayViewer* viewer = AgentViewer(StillAgentBySerial(fAgentSerial))) viewer->SetHistogramMode();
}

// ---- Menus and copies ---------------------------------------------------------------------

void TStaticHistogramForm::HistogramMenuPopup(QChartView* Chart) {
    // A call without a chart works on the first one, which is not hidden for any channel count.
    if (!Chart) Chart = fCharts[0];
    fHistogramMenu->clear();
    AddStillUndoZoom(fHistogramMenu, {fCharts.begin(), fCharts.end()}, SHistogramUndoZoom);
    // Builds one submenu with a linear and a logarithmic item. The item's action copies the method
    // pointer and value, because it runs after this function has returned.
    auto axisMenu = [this](const TResourceString& Caption, Qt::Alignment Alignment, void (TStaticHistogramForm::*Set)(bool)) {
        QMenu* menu = fHistogramMenu->addMenu(ResourceText(Caption));
        // The first chart speaks for all of them, since an axis command sets every shown chart and
        // UpdateCharts passes its kinds on to the rest.
        const bool log = ChartAxisLogarithmic(fCharts[0]->chart(), Alignment);
        for (bool value : {false, true})
            AddMenuItem(menu, this, value ? SHistogramLogarithmic : SHistogramLinear, true, log == value,
                        [this, Set, value] { (this->*Set)(value); });
    };
    axisMenu(SHistogramXAxis, Qt::AlignBottom, &TStaticHistogramForm::SetXLogarithmic);
    axisMenu(SHistogramYAxis, Qt::AlignLeft, &TStaticHistogramForm::SetYLogarithmic);
    fHistogramMenu->addSeparator();
    // The copies concern the chart that was clicked, while Copy Data takes all shown channels.
    AddStillChartCopies(fHistogramMenu, Chart, SHistogramCopyData, [this] { CopyHistogramData(); });
}

void TStaticHistogramForm::SetXLogarithmic(bool Value) {
    for (int c = 0; c < ChannelCount(); ++c) {
        SetChartAxisLogarithmic(fCharts[c]->chart(), Qt::AlignBottom, Value);
        // The value stays the same but its place does not: on an axis from 1 to 10000, 100 lies
        // about 1 percent along when linear and halfway when logarithmic. Each line is therefore
        // set to its own value again.
        fLimit1[c]->SetPosition(fLimit1[c]->Position());
        fLimit2[c]->SetPosition(fLimit2[c]->Position());
    }
    // The curves are rebuilt for the new axis, which also puts the lines at the histogram's range;
    // UpdateLimits then brings back the display limits.
    UpdateCharts();
    UpdateLimits();
}

void TStaticHistogramForm::SetYLogarithmic(bool Value) {
    for (int c = 0; c < ChannelCount(); ++c) {
        QChart* chart = fCharts[c]->chart();
        SetChartAxisLogarithmic(chart, Qt::AlignLeft, Value);
        if (QAbstractAxis* left = ChartAxis(chart, Qt::AlignLeft)) left->setVisible(false);
    }
    // The lower end of the count axis depends on its kind, 0 for linear and 1 for logarithmic, so
    // the ranges have to be set again.
    UpdateCharts();
    UpdateLimits();
}

void TStaticHistogramForm::StatisticsMenuPopup() {
    fStatisticsMenu->clear();
    AddMenuItem(fStatisticsMenu, this, SHistogramCopyData, false, false, [this] { CopyStatistics(); });
    // The tick is taken from the flag each time the menu is filled. Choosing the item only flips
    // the flag, which the next CopyStatistics reads.
    AddMenuItem(fStatisticsMenu, this, SHistogramIncludeHeader, true, fIncludeStatisticsHeader,
                [this] { fIncludeStatisticsHeader = !fIncludeStatisticsHeader; });
}

void TStaticHistogramForm::CopyHistogramData() {
    if (!fHistogram.IsAllocated()) return;
    std::vector<TChartPoints> series;
    // Takes the points from the drawn curves, so the text holds the bins as shown, which can
    // differ from those of fHistogram. A chart without an area is left out.
    for (int c = 0; c < ChannelCount(); ++c)
        if (QAreaSeries* area = FirstArea(fCharts[c])) series.push_back(FromQtPoints(area->upperSeries()->points()));
    const std::string text = StillHistogramCopyText(series);
    // With nothing to copy, the clipboard keeps what it had.
    if (!text.empty()) SetClipboardText(text);
}

void TStaticHistogramForm::CopyStatistics() {
    TStillStatistics stats;
    // The figures are computed anew from the histogram instead of being read from the grid's
    // texts. Without a histogram to judge, the clipboard is left alone.
    if (!StillStatistics(fHistogram, stats)) return;
    SetClipboardText(StillStatisticsCopyText(stats, fIncludeStatisticsHeader));
}
