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
#include "ui/liveview/widgets/LiveViewForm.h"
#include "ui/liveview/widgets/StatisticsGrid.h"

namespace {

RESOURCE_STRING(SInstrUndoZoom, "Undo Zoom");
RESOURCE_STRING(SInstrCopyData, "Copy Data");
RESOURCE_STRING(SInstrCopyGraphic, "Copy Graphic");
RESOURCE_STRING(SInstrCopyBitmap, "Windows Bitmap (BMP)");
RESOURCE_STRING(SInstrCopySvg, "Scalable Vector Graphics (SVG)");
RESOURCE_STRING(SStatMinimum, "Minimum");
RESOURCE_STRING(SStatMaximum, "Maximum");
RESOURCE_STRING(SStatMean, "Mean");
RESOURCE_STRING(SStatStandardDeviation, "Standard Deviation");
RESOURCE_STRING(SStatChannelStatistics, "Channel Statistics");
RESOURCE_STRING(SStatLevel01, "1% Level");
RESOURCE_STRING(SStatLevel99, "99% Level");
RESOURCE_STRING(SHistoryScale, "Scale");
RESOURCE_STRING(SHistoryAutomatic, "Automatic");
RESOURCE_STRING(SHistoryFullRange, "Full Range");
RESOURCE_STRING(SHistoryLogarithmic, "Logarithmic");
RESOURCE_STRING(SHistoryStatisticsMenu, "Statistics");
RESOURCE_STRING(SHistoryAll, "All");
RESOURCE_STRING(SHistoryNone, "None");
RESOURCE_STRING(SHistoryChannels, "Channels");
RESOURCE_STRING(SHistoryIntensity, "Intensity");
RESOURCE_STRING(SHistoryRed, "Red");
RESOURCE_STRING(SHistoryGreen, "Green");
RESOURCE_STRING(SHistoryBlue, "Blue");
RESOURCE_STRING(SProfileAutomaticOptions, "Automatic Options");
RESOURCE_STRING(SProfileMinAndMax, "Minimum and Maximum");
RESOURCE_STRING(SProfileMinOnly, "Minimum Only");
RESOURCE_STRING(SProfileMaxOnly, "Maximum Only");

}  // namespace

void TZorvikLiveViewForm::BuildInstruments() {
    fStatisticsRows = std::make_unique<TStatisticsGridRows>(StatisticsGrid(), 0.5, 99.5);
    BuildHistoryAxes();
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

void TZorvikLiveViewForm::ShowStatisticsRows(TLiveViewStatisticsOptions Options, bool Channels) {
    fStatisticsRows->ShowRows(Options.Bits() & 0x3Fu, Channels);
}

void TZorvikLiveViewForm::ShowStatisticsPercentiles(double PercentLo, double PercentHi) {
    fStatisticsRows->SetPercentiles(PercentLo, PercentHi);
}

void TZorvikLiveViewForm::StatisticsMenuPopup() {
    fStatisticsMenu->clear();
    TZorvikLiveViewInterface* lv = fRules->OpenLiveView();
    if (!lv) return;
    const TLiveViewStatisticsOptions options = lv->StatisticsOptions();
    auto item = [&](const TResourceString& Caption, TLiveViewStatisticsOption Option) {
        AddMenuItem(fStatisticsMenu, this, Caption, true, options.Contains(Option),
                    [this, Option] { fRules->StatisticsMenuClick(int(Option)); });
    };
    item(SStatMinimum, soMinimum);
    item(SStatMaximum, soMaximum);
    item(SStatMean, soMean);
    item(SStatStandardDeviation, soStandardDeviation);
    fStatisticsMenu->addSeparator();
    if (fRules->ColorStream()) {
        item(SStatChannelStatistics, soPerChannelColor);
        fStatisticsMenu->addSeparator();
    }
}

// ---- Statistics history ------------------------------------------------------------------------

void TZorvikLiveViewForm::RebuildStatisticsHistory(const TStatisticsHistory& History) {
    QChart* chart = fStatisticsHistoryChart->chart();
    for (QLineSeries* series : fStatisticsHistorySeries) {
        chart->removeSeries(series);
        delete series;
    }
    fStatisticsHistorySeries.clear();
    for (int i = 0; i < History.SeriesCount(); ++i) {
        const TLiveViewStatisticsHistoryOption channel = History.SeriesChannel(i);
        const QColor color = channel == shoIntensity ? QColor(Qt::black) : ChannelCurveColor(int(channel - shoRed));
        fStatisticsHistorySeries.push_back(AddLineSeries(chart, QStringLiteral("StatisticsSeries%1").arg(i), color));
    }
    if (QAbstractAxis* bottom = ChartAxis(chart, Qt::AlignBottom)) bottom->setRange(1, HistoryPoints);
}

void TZorvikLiveViewForm::BuildHistoryAxes() {
    // the histories count display updates: whole numbers along the bottom
    for (QChartView* view : {fStatisticsHistoryChart, fFrameRateHistoryChart})
        if (auto* bottom = qobject_cast<QValueAxis*>(ChartAxis(view->chart(), Qt::AlignBottom)))
            bottom->setLabelFormat(QStringLiteral("%.0f"));
}

void TZorvikLiveViewForm::ShowStatisticsHistory(const TStatisticsHistory& History, bool Scrolled) {
    if (int(fStatisticsHistorySeries.size()) != History.SeriesCount()) RebuildStatisticsHistory(History);
    std::vector<const TChartPoints*> shown;
    for (int i = 0; i < History.SeriesCount(); ++i) {
        QLineSeries* series = fStatisticsHistorySeries[std::size_t(i)];
        ReplaceSeriesPoints(series, History.Points(i));
        if (series->isVisible()) shown.push_back(&History.Points(i));
    }
    // scrolled without letting other events run in the middle of a frame
    if (Scrolled && !fStatisticsHistoryChart->chart()->isZoomed())
        if (QAbstractAxis* bottom = ChartAxis(fStatisticsHistoryChart->chart(), Qt::AlignBottom)) {
            const auto range = History.BottomRange();
            bottom->setRange(range.first, range.second);
        }
    FitLeftAxis(fStatisticsHistoryChart, fStatisticsHistoryAxis, shown);
}

void TZorvikLiveViewForm::ShowStatisticsHistoryOptions(const TStatisticsHistory& History,
                                                       TLiveViewStatisticsHistoryOptions Options,
                                                       const TChartAxisRule& Axis) {
    fStatisticsHistoryAxis = Axis;
    ApplyLeftAxisRule(fStatisticsHistoryChart, Axis);
    std::vector<const TChartPoints*> shown;
    for (int i = 0; i < History.SeriesCount() && i < int(fStatisticsHistorySeries.size()); ++i) {
        const bool active = History.SeriesActive(i, Options);
        fStatisticsHistorySeries[std::size_t(i)]->setVisible(active);
        if (active) shown.push_back(&History.Points(i));
    }
    FitLeftAxis(fStatisticsHistoryChart, Axis, shown);
}

void TZorvikLiveViewForm::StatisticsHistoryMenuPopup() {
    QMenu* menu = fStatisticsHistoryMenu;
    menu->clear();
    TZorvikLiveViewInterface* lv = fRules->OpenLiveView();
    if (!lv) return;
    const TLiveViewStatisticsHistoryOptions options = lv->StatisticsHistoryOptions();
    auto set = [this](TLiveViewStatisticsHistoryOptions Value) { fRules->SetStatisticsHistoryOptions(Value); };
    auto toggled = [options](TLiveViewStatisticsHistoryOption Option) {
        TLiveViewStatisticsHistoryOptions next = options;
        if (next.Contains(Option))
            next.Exclude(Option);
        else
            next.Include(Option);
        return next;
    };
    if (fStatisticsHistoryChart->chart()->isZoomed()) {
        AddMenuItem(menu, this, SInstrUndoZoom, false, false,
                    [this] { fStatisticsHistoryChart->chart()->zoomReset(); });
        menu->addSeparator();
    }
    QMenu* scale = menu->addMenu(ResourceText(SHistoryScale));
    auto* scaleGroup = new QActionGroup(scale);
    TLiveViewStatisticsHistoryOptions automatic = options, full = options;
    automatic.Exclude(shoFullRange);
    full.Include(shoFullRange);
    AddMenuItem(scale, this, SHistoryAutomatic, true, !options.Contains(shoFullRange),
                [set, automatic] { set(automatic); }, scaleGroup);
    AddMenuItem(scale, this, SHistoryFullRange, true, options.Contains(shoFullRange), [set, full] { set(full); },
                scaleGroup);
    scale->addSeparator();
    AddMenuItem(scale, this, SHistoryLogarithmic, true, options.Contains(shoLogarithmic),
                [set, next = toggled(shoLogarithmic)] { set(next); });

    QMenu* statistics = menu->addMenu(ResourceText(SHistoryStatisticsMenu));
    auto statistic = [&](QMenu* Menu, const TResourceString& Caption, TLiveViewStatisticsHistoryOption Option) {
        AddMenuItem(Menu, this, Caption, true, options.Contains(Option), [set, next = toggled(Option)] { set(next); });
    };
    statistic(statistics, SStatMinimum, shoMinimum);
    statistic(statistics, SStatMaximum, shoMaximum);
    statistic(statistics, SStatMean, shoMean);
    statistics->addSeparator();
    statistic(statistics, SStatLevel01, shoPercent01);
    statistic(statistics, SStatLevel99, shoPercent99);
    statistics->addSeparator();
    const TLiveViewStatisticsHistoryOptions five = StatisticsHistoryStatistics();
    AddMenuItem(statistics, this, SHistoryAll, true, (options + five) == options,
                [set, next = options + five] { set(next); });
    AddMenuItem(statistics, this, SHistoryNone, true, (options - five) == options,
                [set, next = options - five] { set(next); });

    if (fRules->ColorStream()) {
        QMenu* channels = menu->addMenu(ResourceText(SHistoryChannels));
        statistic(channels, SHistoryIntensity, shoIntensity);
        channels->addSeparator();
        statistic(channels, SHistoryRed, shoRed);
        statistic(channels, SHistoryGreen, shoGreen);
        statistic(channels, SHistoryBlue, shoBlue);
        channels->addSeparator();
        const TLiveViewStatisticsHistoryOptions rgb = StatisticsHistoryColorChannels();
        AddMenuItem(channels, this, SHistoryAll, true, (options + rgb) == options,
                    [set, next = options + rgb] { set(next); });
        AddMenuItem(channels, this, SHistoryNone, true, (options - rgb) == options,
                    [set, next = options - rgb] { set(next); });
    }
    menu->addSeparator();
    AddChartMenuItems(menu, fStatisticsHistoryChart, false, &TZorvikLiveViewForm::CopyStatisticsHistoryData);
}

void TZorvikLiveViewForm::CopyStatisticsHistoryData() {
    const std::string text = fRules->StatisticsHistory().CopyText(fRules->ColorStream());
    if (!text.empty()) SetClipboardText(text);
}

void TZorvikLiveViewForm::AddChartMenuItems(QMenu* Menu, QChartView* Chart, bool UndoZoom,
                                            void (TZorvikLiveViewForm::*CopyData)()) {
    if (UndoZoom && Chart->chart()->isZoomed()) {
        AddMenuItem(Menu, this, SInstrUndoZoom, false, false, [Chart] { Chart->chart()->zoomReset(); });
        Menu->addSeparator();
    }
    AddMenuItem(Menu, this, SInstrCopyData, false, false, [this, CopyData] { (this->*CopyData)(); });
    QMenu* graphic = Menu->addMenu(ResourceText(SInstrCopyGraphic));
    AddMenuItem(graphic, this, SInstrCopyBitmap, false, false, [Chart] { CopyWidgetPicture(*Chart); });
    AddMenuItem(graphic, this, SInstrCopySvg, false, false, [this, Chart] { CopyChartSvg(*Chart, windowTitle()); });
}

// ---- Line profile ------------------------------------------------------------------------------

void TZorvikLiveViewForm::ShowLineProfile(const std::vector<TChartPoints>& Curves) {
    ShowLineProfileCurves(fLineProfileChart, fLineProfileSeries, Curves, fLineProfileAxis);
}

void TZorvikLiveViewForm::ShowLineProfileAxis(const TChartAxisRule& Axis) {
    fLineProfileAxis = Axis;
    ApplyLeftAxisRule(fLineProfileChart, Axis);
    std::vector<TChartPoints> curves;
    for (QLineSeries* series : fLineProfileSeries) curves.push_back(SeriesPoints(series));
    std::vector<const TChartPoints*> data;
    for (const TChartPoints& c : curves) data.push_back(&c);
    FitLeftAxis(fLineProfileChart, Axis, data);
}

void TZorvikLiveViewForm::LineProfileMenuPopup() {
    QMenu* menu = fLineProfileMenu;
    menu->clear();
    TZorvikLiveViewInterface* lv = fRules->OpenLiveView();
    if (!lv) return;
    const TLiveViewLineProfileOptions options = lv->LineProfileOptions();
    auto set = [this](TLiveViewLineProfileOptions Value) { fRules->SetLineProfileOptions(Value); };
    if (fLineProfileChart->chart()->isZoomed()) {
        AddMenuItem(menu, this, SInstrUndoZoom, false, false, [this] { fLineProfileChart->chart()->zoomReset(); });
        menu->addSeparator();
    }
    auto* rangeGroup = new QActionGroup(menu);
    TLiveViewLineProfileOptions full = options, automatic = options;
    full.Include(lpoFullRange);
    automatic.Exclude(lpoFullRange);
    AddMenuItem(menu, this, SHistoryFullRange, true, options.Contains(lpoFullRange), [set, full] { set(full); },
                rangeGroup);
    AddMenuItem(menu, this, SHistoryAutomatic, true, !options.Contains(lpoFullRange),
                [set, automatic] { set(automatic); }, rangeGroup);
    QMenu* auto_ = menu->addMenu(ResourceText(SProfileAutomaticOptions));
    auto* autoGroup = new QActionGroup(auto_);
    const TProfileAutoChoice chosen =
        ProfileAutoChoice(options.Contains(lpoAutoMinimum), options.Contains(lpoAutoMaximum));
    for (auto [caption, choice] : {std::pair{&SProfileMinAndMax, TProfileAutoChoice::MinimumAndMaximum},
                                   std::pair{&SProfileMinOnly, TProfileAutoChoice::MinimumOnly},
                                   std::pair{&SProfileMaxOnly, TProfileAutoChoice::MaximumOnly}})
        AddMenuItem(auto_, this, *caption, true, chosen == choice,
                    [set, next = ChooseProfileAuto(options, choice)] { set(next); }, autoGroup);
    menu->addSeparator();
    TLiveViewLineProfileOptions log = options;
    if (log.Contains(lpoLogarithmic))
        log.Exclude(lpoLogarithmic);
    else
        log.Include(lpoLogarithmic);
    AddMenuItem(menu, this, SHistoryLogarithmic, true, options.Contains(lpoLogarithmic), [set, log] { set(log); });
    AddChartMenuItems(menu, fLineProfileChart, false, &TZorvikLiveViewForm::CopyLineProfileData);
}

void TZorvikLiveViewForm::CopyLineProfileData() {
    std::vector<TChartPoints> series;
    for (QLineSeries* s : fLineProfileSeries) series.push_back(SeriesPoints(s));
    const std::string text = LineProfileCopyText(series);
    if (!text.empty()) SetClipboardText(text);
}

// ---- Frame-rate history ------------------------------------------------------------------------

void TZorvikLiveViewForm::ShowFrameRates(std::int64_t FrameCount, std::int32_t CameraRate, std::int32_t DisplayRate) {
    const bool scrolled = fFrameRateHistory.AddPoint(double(FrameCount), CameraRate / 1000.0, DisplayRate / 1000.0);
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
    if (auto* left = qobject_cast<QValueAxis*>(ChartAxis(chart, Qt::AlignLeft)))
        left->setRange(0, FrameRateAxisMaximum(fFrameRateHistory.Camera()));
}

void TZorvikLiveViewForm::FrameRateHistoryMenuPopup() {
    fFrameRateHistoryMenu->clear();
    if (!fRules->OpenLiveView()) return;
    AddChartMenuItems(fFrameRateHistoryMenu, fFrameRateHistoryChart, true,
                      &TZorvikLiveViewForm::CopyFrameRateHistoryData);
}

void TZorvikLiveViewForm::CopyFrameRateHistoryData() {
    const std::string text = FrameRateHistoryCopyText(SeriesPoints(fCameraFrameRateSeries),
                                                      SeriesPoints(fDisplayFrameRateSeries));
    if (!text.empty()) SetClipboardText(text);
}
