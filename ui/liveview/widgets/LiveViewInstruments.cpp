// The live-view window's statistics rows, statistics history, line profile
// and frame-rate history: what the rules hand the window, and the charts'
// menus.

#include <QActionGroup>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QMenu>
#include <QValueAxis>

#include "camera/acquisition/Histogram.h"
#include "display/widgets/GraphicsUtils.h"
#include "platform/clipboard/ClipboardText.h"
#include "platform/text/ResourceStrings.h"
#include "platform/widgets/ResourceText.h"
#include "platform/widgets/VerticalGrid.h"
#include "ui/camera/widgets/ChartControls.h"
#include "ui/liveview/widgets/ContextMenus.h"
#include "ui/liveview/widgets/InstrumentCharts.h"
#include "ui/liveview/widgets/InstrumentMenus.h"
#include "ui/liveview/widgets/LiveViewForm.h"
#include "ui/liveview/widgets/StatisticsGrid.h"

namespace {

// Captions private to the statistics history menu below; the others it uses come from
// InstrumentMenus.
RESOURCE_STRING(SStatLevel01, "1% Level");
RESOURCE_STRING(SStatLevel99, "99% Level");
RESOURCE_STRING(SHistoryScale, "Scale");
RESOURCE_STRING(SHistoryStatisticsMenu, "Statistics");
RESOURCE_STRING(SHistoryAll, "All");
RESOURCE_STRING(SHistoryNone, "None");
RESOURCE_STRING(SHistoryChannels, "Channels");
RESOURCE_STRING(SHistoryIntensity, "Intensity");
RESOURCE_STRING(SHistoryRed, "Red");
RESOURCE_STRING(SHistoryGreen, "Green");
RESOURCE_STRING(SHistoryBlue, "Blue");

}  // namespace

// Needs the statistics grid and the three charts to exist already, since it reads the charts' axes
// and hangs menus on them. The rows start with the percentiles 0.5 and 99.5, which stand until
// ShowStatisticsPercentiles replaces them.
void TZorvikLiveViewForm::BuildInstruments() {
    fStatisticsRows = std::make_unique<TStatisticsGridRows>(StatisticsGrid(), 0.5, 99.5);
    BuildHistoryAxes();
    // The form is the menus' parent and so deletes them. They are created empty, and the popup
    // methods attached below fill them from the current options.
    auto menu = [this](const char* Name) {
        auto* m = new QMenu(this);
        m->setObjectName(QString::fromLatin1(Name));
        return m;
    };
    fStatisticsMenu = menu("StatisticsMenu");
    fStatisticsHistoryMenu = menu("StatisticsHistoryMenu");
    fLineProfileMenu = menu("LineProfileMenu");
    fFrameRateHistoryMenu = menu("FrameRateHistoryMenu");
    AttachContextMenu(StatisticsGrid(), fStatisticsMenu, this, [this] { StatisticsMenuPopup(); });
    AttachContextMenu(fStatisticsHistoryChart, fStatisticsHistoryMenu, this,
                      [this] { StatisticsHistoryMenuPopup(); });
    AttachContextMenu(fLineProfileChart, fLineProfileMenu, this, [this] { LineProfileMenuPopup(); });
    AttachContextMenu(fFrameRateHistoryChart, fFrameRateHistoryMenu, this,
                      [this] { FrameRateHistoryMenuPopup(); });
}

// ---- Statistics --------------------------------------------------------------------------------

void TZorvikLiveViewForm::ShowStatistics(const TZorvikMultiChannelHistogram& Histogram, bool PerChannel) {
    fStatisticsRows->ShowValues(Histogram, PerChannel);
}

// The mask passes on only the low six option bits, so bits of 0x45 would reach the grid as 0x05.
// Whether the channels are shown travels separately, in Channels.
void TZorvikLiveViewForm::ShowStatisticsRows(TLiveViewStatisticsOptions Options, bool Channels) {
    fStatisticsRows->ShowRows(Options.Bits() & 0x3Fu, Channels);
}

void TZorvikLiveViewForm::ShowStatisticsPercentiles(double PercentLo, double PercentHi) {
    fStatisticsRows->SetPercentiles(PercentLo, PercentHi);
}

// Clearing comes before the test for an open live view, so without one the menu ends up empty
// instead of keeping entries from an earlier popup.
void TZorvikLiveViewForm::StatisticsMenuPopup() {
    fStatisticsMenu->clear();
    TZorvikLiveViewInterface* lv = fRules->OpenLiveView();
    if (!lv) return;
    const TLiveViewStatisticsOptions options = lv->StatisticsOptions();
    // The position in this table is the row number used by the menu in both directions: it picks
    // the check mark to set and turns a clicked row back into its option. Row 2, for example,
    // reports soMean. Being static, the table is still there when a click arrives after this
    // method has returned.
    static constexpr TLiveViewStatisticsOption rows[4] = {soMinimum, soMaximum, soMean, soStandardDeviation};
    TStatisticsMenu items;
    for (std::size_t i = 0; i < 4; ++i) items.Rows[i] = options.Contains(rows[i]);
    items.ToggleRow = [this](int Row) { fRules->StatisticsMenuClick(int(rows[std::size_t(Row)])); };
    // Only a colour stream fills in the per-channel entry; otherwise both of its fields keep their
    // defaults.
    if (fRules->ColorStream()) {
        items.ChannelStatistics = options.Contains(soPerChannelColor);
        items.ToggleChannelStatistics = [this] { fRules->StatisticsMenuClick(int(soPerChannelColor)); };
    }
    FillStatisticsMenu(TInstrumentWindow::LiveView, fStatisticsMenu, items);
}

// ---- Statistics history ------------------------------------------------------------------------

void TZorvikLiveViewForm::RebuildStatisticsHistory(const TStatisticsHistory& History) {
    QChart* chart = fStatisticsHistoryChart->chart();
    for (QLineSeries* series : fStatisticsHistorySeries) {
        // removeSeries hands ownership back to the caller, so each series has to be deleted here
        // as well.
        chart->removeSeries(series);
        delete series;
    }
    fStatisticsHistorySeries.clear();
    for (int i = 0; i < History.SeriesCount(); ++i) {
        const TLiveViewStatisticsHistoryOption channel = History.SeriesChannel(i);
        // Colour channels are numbered from shoRed, which gives index 0. The channel options must
        // therefore stay in the order ChannelCurveColor expects, with shoIntensity handled apart.
        const QColor color = channel == shoIntensity ? QColor(Qt::black) : ChannelCurveColor(int(channel - shoRed));
        fStatisticsHistorySeries.push_back(AddLineSeries(chart, QStringLiteral("StatisticsSeries%1").arg(i), color));
    }
    // New curves start with the unscrolled range; ShowStatisticsHistory moves it once the history
    // scrolls.
    if (QAbstractAxis* bottom = ChartAxis(chart, Qt::AlignBottom)) bottom->setRange(1, HistoryPoints);
}

// A chart whose bottom axis is missing or is not a value axis is passed over.
void TZorvikLiveViewForm::BuildHistoryAxes() {
    // the histories count display updates: whole numbers along the bottom
    for (QChartView* view : {fStatisticsHistoryChart, fFrameRateHistoryChart})
        if (auto* bottom = qobject_cast<QValueAxis*>(ChartAxis(view->chart(), Qt::AlignBottom)))
            bottom->setLabelFormat(QStringLiteral("%.0f"));
}

void TZorvikLiveViewForm::ShowStatisticsHistory(const TStatisticsHistory& History, bool Scrolled) {
    // The curves are built on demand, when their number no longer matches the history's. This also
    // guarantees that each index in the loop below has a series.
    if (int(fStatisticsHistorySeries.size()) != History.SeriesCount()) RebuildStatisticsHistory(History);
    std::vector<const TChartPoints*> shown;
    for (int i = 0; i < History.SeriesCount(); ++i) {
        QLineSeries* series = fStatisticsHistorySeries[std::size_t(i)];
        // Hidden curves receive their points too, so an option that shows one later finds it up to
        // date. Only the visible ones count towards the left axis.
        ReplaceSeriesPoints(series, History.Points(i));
        if (series->isVisible()) shown.push_back(&History.Points(i));
    }
    // scrolled without letting other events run in the middle of a frame
    if (Scrolled && !fStatisticsHistoryChart->chart()->isZoomed())
        if (QAbstractAxis* bottom = ChartAxis(fStatisticsHistoryChart->chart(), Qt::AlignBottom)) {
            // Reached only when the history has scrolled and the chart is not zoomed, so new data
            // does not move the bottom axis under a user's zoom.
            const auto range = History.BottomRange();
            bottom->setRange(range.first, range.second);
        }
    // Uses the rule last stored by ShowStatisticsHistoryOptions.
    FitLeftAxis(fStatisticsHistoryChart, fStatisticsHistoryAxis, shown);
}

// Applies a change of options to the curves already on the chart, without waiting for the next
// update. The axis rule goes on first, then visibility is settled, and the left axis is fitted
// last because it depends on which curves are shown.
void TZorvikLiveViewForm::ShowStatisticsHistoryOptions(const TStatisticsHistory& History,
                                                       TLiveViewStatisticsHistoryOptions Options,
                                                       const TChartAxisRule& Axis) {
    // Kept because ShowStatisticsHistory fits the axis again with each update and is not given the
    // rule.
    fStatisticsHistoryAxis = Axis;
    ApplyLeftAxisRule(fStatisticsHistoryChart, Axis);
    std::vector<const TChartPoints*> shown;
    // The second bound matters because options can arrive before ShowStatisticsHistory has built
    // the curves, or while their number still differs from the history's.
    for (int i = 0; i < History.SeriesCount() && i < int(fStatisticsHistorySeries.size()); ++i) {
        const bool active = History.SeriesActive(i, Options);
        fStatisticsHistorySeries[std::size_t(i)]->setVisible(active);
        if (active) shown.push_back(&History.Points(i));
    }
    FitLeftAxis(fStatisticsHistoryChart, Axis, shown);
}

// Builds the menu anew from the options in force at the popup. Each option entry carries the
// complete option set that a click will store, so a click replaces the whole set and does not just
// flip a bit.
void TZorvikLiveViewForm::StatisticsHistoryMenuPopup() {
    QMenu* menu = fStatisticsHistoryMenu;
    menu->clear();
    TZorvikLiveViewInterface* lv = fRules->OpenLiveView();
    if (!lv) return;
    const TLiveViewStatisticsHistoryOptions options = lv->StatisticsHistoryOptions();
    auto set = [this](TLiveViewStatisticsHistoryOptions Value) { fRules->SetStatisticsHistoryOptions(Value); };
    // Works on a copy, so each entry differs from the current options in its own option alone.
    auto toggled = [options](TLiveViewStatisticsHistoryOption Option) {
        TLiveViewStatisticsHistoryOptions next = options;
        if (next.Contains(Option))
            next.Exclude(Option);
        else
            next.Include(Option);
        return next;
    };
    AddChartUndoZoom(TInstrumentWindow::LiveView, menu, fStatisticsHistoryChart);
    QMenu* scale = menu->addMenu(ResourceText(SHistoryScale));
    auto* scaleGroup = new QActionGroup(scale);
    // The two sets differ only in shoFullRange, and the action group makes their entries
    // exclusive. Choosing the entry already checked stores the same options again.
    TLiveViewStatisticsHistoryOptions automatic = options, full = options;
    automatic.Exclude(shoFullRange);
    full.Include(shoFullRange);
    AddMenuItem(scale, this, InstrumentMenus::SHistoryAutomatic, true, !options.Contains(shoFullRange),
                [set, automatic] { set(automatic); }, scaleGroup);
    AddMenuItem(scale, this, InstrumentMenus::SHistoryFullRange, true, options.Contains(shoFullRange),
                [set, full] { set(full); }, scaleGroup);
    scale->addSeparator();
    AddMenuItem(scale, this, InstrumentMenus::SHistoryLogarithmic, true, options.Contains(shoLogarithmic),
                [set, next = toggled(shoLogarithmic)] { set(next); });

    QMenu* statistics = menu->addMenu(ResourceText(SHistoryStatisticsMenu));
    // The references captured here are used only while the menu is being filled. The click handler
    // inside takes its own copies of set and next, because it runs after this method has returned.
    auto statistic = [&](QMenu* Menu, const TResourceString& Caption, TLiveViewStatisticsHistoryOption Option) {
        AddMenuItem(Menu, this, Caption, true, options.Contains(Option), [set, next = toggled(Option)] { set(next); });
    };
    statistic(statistics, InstrumentMenus::SStatMinimum, shoMinimum);
    statistic(statistics, InstrumentMenus::SStatMaximum, shoMaximum);
    statistic(statistics, InstrumentMenus::SStatMean, shoMean);
    statistics->addSeparator();
    statistic(statistics, SStatLevel01, shoPercent01);
    statistic(statistics, SStatLevel99, shoPercent99);
    statistics->addSeparator();
    const TLiveViewStatisticsHistoryOptions five = StatisticsHistoryStatistics();
    // "All" is checked when adding the five changes nothing, and "None" when removing them changes
    // nothing. With just one of the five on, the sum is larger and the difference smaller than the
    // current options, so neither is checked.
    AddMenuItem(statistics, this, SHistoryAll, true, (options + five) == options,
                [set, next = options + five] { set(next); });
    AddMenuItem(statistics, this, SHistoryNone, true, (options - five) == options,
                [set, next = options - five] { set(next); });

    // The channel submenu appears only for a colour stream.
    if (fRules->ColorStream()) {
        QMenu* channels = menu->addMenu(ResourceText(SHistoryChannels));
        statistic(channels, SHistoryIntensity, shoIntensity);
        channels->addSeparator();
        statistic(channels, SHistoryRed, shoRed);
        statistic(channels, SHistoryGreen, shoGreen);
        statistic(channels, SHistoryBlue, shoBlue);
        channels->addSeparator();
        // Adding or removing this set leaves the chosen statistics and scale options as they are;
        // the check marks follow the same test as above.
        const TLiveViewStatisticsHistoryOptions rgb = StatisticsHistoryColorChannels();
        AddMenuItem(channels, this, SHistoryAll, true, (options + rgb) == options,
                    [set, next = options + rgb] { set(next); });
        AddMenuItem(channels, this, SHistoryNone, true, (options - rgb) == options,
                    [set, next = options - rgb] { set(next); });
    }
    menu->addSeparator();
    AddChartCopies(TInstrumentWindow::LiveView, menu, fStatisticsHistoryChart, [this] { CopyStatisticsHistoryData(); });
}

// Takes the text from the rules' history and not from the chart, unlike the other two copies.
// Empty text leaves the clipboard as it was.
void TZorvikLiveViewForm::CopyStatisticsHistoryData() {
    const std::string text = fRules->StatisticsHistory().CopyText(fRules->ColorStream());
    if (!text.empty()) SetClipboardText(text);
}

// ---- Line profile ------------------------------------------------------------------------------

void TZorvikLiveViewForm::ShowLineProfile(const std::vector<TChartPoints>& Curves) {
    // Fits the curves with the rule last stored by ShowLineProfileAxis, so that rule should be set
    // before the first profile is drawn.
    ShowLineProfileCurves(fLineProfileChart, fLineProfileSeries, Curves, fLineProfileAxis);
}

// Stores the rule for later profiles, then refits the curves on display. Their points are read
// back from the chart series, so no new profile is needed for the change to show.
void TZorvikLiveViewForm::ShowLineProfileAxis(const TChartAxisRule& Axis) {
    fLineProfileAxis = Axis;
    ApplyLeftAxisRule(fLineProfileChart, Axis);
    std::vector<TChartPoints> curves;
    for (QLineSeries* series : fLineProfileSeries) curves.push_back(SeriesPoints(series));
    // The pointers are gathered in a second loop, after curves has stopped growing. Taken during
    // the first loop, they could dangle as soon as push_back moved the vector's elements.
    std::vector<const TChartPoints*> data;
    for (const TChartPoints& c : curves) data.push_back(&c);
    FitLeftAxis(fLineProfileChart, Axis, data);
}

void TZorvikLiveViewForm::LineProfileMenuPopup() {
    // Tells the shared menu code which live-view option plays each part. The match is by position,
    // so the order here must follow the fields of TLineProfileBits.
    const TLineProfileBits<TLiveViewLineProfileOptions, TLiveViewLineProfileOption> bits{
        lpoFullRange, lpoAutoMinimum, lpoAutoMaximum, lpoLogarithmic};
    FillLineProfileMenuOf(
        TInstrumentWindow::LiveView, fLineProfileMenu, fLineProfileChart, fRules->OpenLiveView(), bits,
        [this](const TLiveViewLineProfileOptions& Options) { fRules->SetLineProfileOptions(Options); },
        [this] { CopyLineProfileData(); });
}

// Copies the points held by the chart's series, one list for each curve in the order they were
// added.
void TZorvikLiveViewForm::CopyLineProfileData() {
    std::vector<TChartPoints> series;
    for (QLineSeries* s : fLineProfileSeries) series.push_back(SeriesPoints(s));
    const std::string text = LineProfileCopyText(series);
    if (!text.empty()) SetClipboardText(text);
}

// ---- Frame-rate history ------------------------------------------------------------------------

void TZorvikLiveViewForm::ShowFrameRates(std::int64_t FrameCount, std::int32_t CameraRate, std::int32_t DisplayRate) {
    // The rates arrive in thousandths, so 29970 is plotted as 29.97; dividing by 1000.0 rather
    // than 1000 keeps the fraction. The result says whether the history scrolled, which decides
    // below if the bottom axis moves.
    const bool scrolled = fFrameRateHistory.AddPoint(double(FrameCount), CameraRate / 1000.0, DisplayRate / 1000.0);
    // The points are replaced before the zoom test, so a zoomed chart still receives new data and
    // only its axes are left alone.
    ReplaceSeriesPoints(fCameraFrameRateSeries, fFrameRateHistory.Camera());
    ReplaceSeriesPoints(fDisplayFrameRateSeries, fFrameRateHistory.Display());
    QChart* chart = fFrameRateHistoryChart->chart();
    if (chart->isZoomed()) return;  // the user's zoom stays until "Undo Zoom"
    chart->setAnimationOptions(QChart::NoAnimation);  // its axes follow live data
    // scrolled without letting other events run in the middle of a frame
    if (scrolled)
        if (QAbstractAxis* bottom = ChartAxis(chart, Qt::AlignBottom)) {
            const auto range = fFrameRateHistory.BottomRange();
            bottom->setRange(range.first, range.second);
        }
    // The axis starts at zero and its top is derived from the camera's rates alone; the display's
    // rates do not affect it.
    if (auto* left = qobject_cast<QValueAxis*>(ChartAxis(chart, Qt::AlignLeft)))
        left->setRange(0, FrameRateAxisMaximum(fFrameRateHistory.Camera()));
}

// As in the other popups, clearing first leaves an empty menu when no live view is open.
void TZorvikLiveViewForm::FrameRateHistoryMenuPopup() {
    fFrameRateHistoryMenu->clear();
    if (!fRules->OpenLiveView()) return;
    AddChartUndoZoom(TInstrumentWindow::LiveView, fFrameRateHistoryMenu, fFrameRateHistoryChart);
    AddChartCopies(TInstrumentWindow::LiveView, fFrameRateHistoryMenu, fFrameRateHistoryChart,
                   [this] { CopyFrameRateHistoryData(); });
}

// Reads both curves back from the chart's series, which ShowFrameRates refills on each call, so
// the copy matches what is plotted.
void TZorvikLiveViewForm::CopyFrameRateHistoryData() {
    const std::string text = FrameRateHistoryCopyText(SeriesPoints(fCameraFrameRateSeries),
                                                      SeriesPoints(fDisplayFrameRateSeries));
    if (!text.empty()) SetClipboardText(text);
}
