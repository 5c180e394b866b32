/*
 * Fills the docking frame with the viewer, the two charts, the statistics rows and the context
 * menus, and joins them to a TMoviePreviewRules object that takes the decisions. What the user
 * does, such as closing the window, hiding a panel, moving the cursor or choosing a menu item, is
 * passed to the rules. The Show methods work the other way and put given values into the widgets.
 * The widgets must exist before the rules start, and the destructor stops the rules before it
 * takes anything apart. fShowing marks panel changes made by the program, so that they are not
 * taken for the user's.
 */
#include "ui/liveview/widgets/MoviePreviewForm.h"

#include <QActionGroup>
#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

#include "camera/acquisition/ZorvikForms.h"
#include "core/AppSettings.h"
#include "core/EventClasses.h"
#include "display/widgets/ArrayViewer.h"
#include "display/widgets/GraphicsUtils.h"
#include "documents/ProfileAttachments.h"
#include "platform/clipboard/ClipboardText.h"
#include "platform/text/ResourceStrings.h"
#include "platform/widgets/ChartLineTool.h"
#include "platform/widgets/LanguageEvents.h"
#include "platform/widgets/ResourceText.h"
#include "platform/widgets/VerticalGrid.h"
#include "ui/camera/widgets/ChartControls.h"
#include "ui/liveview/LiveFrameRules.h"
#include "ui/liveview/MoviePreviewRules.h"
#include "ui/liveview/MoviePreviewTexts.h"
#include "ui/liveview/widgets/ContextMenus.h"
#include "ui/liveview/widgets/InstrumentCharts.h"
#include "ui/liveview/widgets/InstrumentMenus.h"
#include "ui/liveview/widgets/StatisticsGrid.h"

namespace {

RESOURCE_STRING(SMpFrame, "Frame:");
RESOURCE_STRING(SMpTime, "Time:");

// fromStdString reads the bytes as UTF-8.
QString PreviewText(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TZorvikMoviePreviewForm::TZorvikMoviePreviewForm(QWidget* Parent) : TMoviePreviewDockForm(Parent) {
    // the viewer in the Preview panel, with the rules' line tool in its attachment list
    fImageView = new TArrayViewer();
    fImageView->setObjectName(QStringLiteral("ImageView"));
    fImageView->SetAutoZoom(true);
    fImageView->SetSmoothing(smOff);
    fImageView->SetLiveView(true);
    // the tool is often chosen in another window (the main window's ribbon):
    // the press that activates this window already starts the tool's drag
    fImageView->SetClickThroughActivation(true);
    // Lets eventFilter below see the viewer lose the focus.
    fImageView->installEventFilter(this);
    if (QDockWidget* preview = InstrumentPanel(mpiPreview)) {
        // A dock widget does not delete the content it gives up, so the placeholder is fetched
        // first and deleted once the viewer has taken its place.
        QWidget* placeholder = preview->widget();
        preview->setWidget(fImageView);
        delete placeholder;
    }
    fImageView->OnCursor()->Add(this, &TZorvikMoviePreviewForm::HandleViewerCursor);
    // The rules take the viewer as well as this window, so the viewer is made first. The
    // attachment list handed back to the viewer on the next line belongs to the rules, which ties
    // the order in the destructor.
    fRules = std::make_unique<TMoviePreviewRules>(*this, fImageView);
    fImageView->SetAttachments(fRules->Attachments());
    BuildLabels();
    BuildCharts();
    fStatisticsRows = std::make_unique<TStatisticsGridRows>(StatisticsGrid(), LoPercentF(), HiPercentF());
    // Kept in this window object and not in the camera's options, so a new window starts with the
    // header included again.
    fIncludeStatisticsHeader = true;
    BuildMenus();
    // after the base's panel captions: the caption naming the camera, the
    // statistics captions and the movie's status in the new language
    LanguageTexts(this)->Add([this] {
        fRules->RefreshTexts();
        fStatisticsRows->RefreshCaptions();
    });
    // The preview is left out, since it can be neither closed nor floated. The signal's own flag
    // is ignored: Qt also sends it when a panel goes behind another tab or the whole window hides,
    // so the handler asks PanelShown instead.
    for (int i = mpiHistogram; i < PanelCount; ++i)
        connect(InstrumentPanel(i), &QDockWidget::visibilityChanged, this,
                [this, i](bool) { CallGuarded([&] { PanelVisibilityChanged(i); }); });
    SetPlacement(TPlacement::MainWindowCentre);
    // By now the panels have their real content and the rules exist. The call stands in this
    // constructor and not in the base's because the key depends on a virtual method.
    LoadWindowLayout();
    fRules->Start();
}

TZorvikMoviePreviewForm::~TZorvikMoviePreviewForm() {
    // a window going while shown hides its panels on the way: that writes no options
    fShowing = true;
    for (int i = 0; i < PanelCount; ++i)
        if (QDockWidget* panel = InstrumentPanel(i)) disconnect(panel, nullptr, this, nullptr);
    // Stopped first, while the widgets the rules may still address are all there.
    fRules->Stop();
    fImageView->OnCursor()->Remove(this, &TZorvikMoviePreviewForm::HandleViewerCursor);
    // Saved while the panels and the grid are still whole, and while LayoutCamera has not yet
    // fallen back to the base class's answer.
    CallGuarded([this] { SaveWindowLayout(); });
    // The helpers go before their charts, which are deleted later with the window's other
    // children.
    fAssistLineProfile.reset();
    fAssistHistogram.reset();
    // the view lets go of the image and the tools before they go
    fImageView->SetAttachments(nullptr);
    fImageView->SetImage(TArray::Null());
    fRules.reset();
}

void TZorvikMoviePreviewForm::BuildLabels() {
    // the black strip above the panels: "Frame:" and "Time:" with their values
    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("LabelPanel"));
    // A plain child widget does not paint its palette's background by itself; without this the
    // strip would not be black.
    strip->setAutoFillBackground(true);
    QPalette palette = strip->palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Button));
    strip->setPalette(palette);
    strip->setFixedHeight(57);
    QFont font = strip->font();
    font.setPixelSize(16);
    auto label = [&](const QString& Caption, const char* Name) {
        auto* l = new QLabel(Caption, strip);
        l->setObjectName(QString::fromLatin1(Name));
        l->setFont(font);
        l->setPalette(palette);
        return l;
    };
    auto* grid = new QGridLayout(strip);
    grid->setContentsMargins(12, 4, 12, 4);
    grid->setVerticalSpacing(2);
    // The captions are bound to their resource strings, the two values are not: ShowFrameLabels
    // overwrites those.
    grid->addWidget(ResourceBound(label(ResourceText(SMpFrame), "FrameLabel"), SMpFrame), 0, 0);
    grid->addWidget(fFrameValue = label(ResourceText(SMpFrameZero), "FrameValue"), 0, 1);
    grid->addWidget(ResourceBound(label(ResourceText(SMpTime), "TimeLabel"), SMpTime), 1, 0);
    grid->addWidget(fTimeValue = label(ResourceText(SMpTimeZero), "TimeValue"), 1, 1);
    // The empty third column takes all the spare width, which keeps the values close to their
    // captions.
    grid->setColumnStretch(2, 1);
    // room for a long movie's time without the layout jumping
    const QFontMetrics metrics(font);
    fFrameValue->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("0000000")));
    fTimeValue->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("00:00:00 + 000000.0 ms")));
    // The menu place of a main window lies above all dock areas and spans the full width, so no
    // panel can be docked over the strip. The window takes ownership of it.
    setMenuWidget(strip);
}

void TZorvikMoviePreviewForm::BuildCharts() {
    // Puts a chart view in place of a panel's placeholder, which is deleted here for the same
    // reason as the viewer's. The panel is not tested for null, as the base constructor has made
    // all four.
    auto make = [this](int Instrument, const char* Name) {
        auto* view = new QChartView();
        view->setObjectName(QString::fromLatin1(Name));
        QDockWidget* panel = InstrumentPanel(Instrument);
        QWidget* placeholder = panel->widget();
        panel->setWidget(view);
        delete placeholder;
        KeepAxisLabelsReadable(view, true);
        return view;
    };
    fHistogramChart = make(mpiHistogram, "HistogramChart");
    fLineProfileChart = make(mpiLineProfile, "LineProfileChart");
    // the limit lines take no part in this window: it has none
    fAssistHistogram = MakeAssist<TAssistHistogramChart>(fHistogramChart, static_cast<TChartLineTool*>(nullptr),
                                                         static_cast<TChartLineTool*>(nullptr));
    fAssistLineProfile = MakeAssist<TAssistLineProfileChart>(fLineProfileChart);
}

// The menus are made empty. Their items are filled in by the popup handlers, so they show the
// options as they stand when the menu is asked for.
void TZorvikMoviePreviewForm::BuildMenus() {
    auto menu = [this](const char* Name) {
        auto* m = new QMenu(this);
        m->setObjectName(QString::fromLatin1(Name));
        return m;
    };
    fHistogramMenu = menu("HistogramMenu");
    fLineProfileMenu = menu("LineProfileMenu");
    fStatisticsMenu = menu("StatisticsMenu");
    AttachContextMenu(fHistogramChart, fHistogramMenu, this, [this] { HistogramMenuPopup(); });
    AttachContextMenu(fLineProfileChart, fLineProfileMenu, this, [this] { LineProfileMenuPopup(); });
    AttachContextMenu(StatisticsGrid(), fStatisticsMenu, this, [this] { StatisticsMenuPopup(); });
}

// ---- Showing and hiding ------------------------------------------------------------------------

void TZorvikMoviePreviewForm::ShowCaption(const std::string& Caption) { setWindowTitle(PreviewText(Caption)); }

void TZorvikMoviePreviewForm::ShowWindow(bool Visible) {
    if (Visible) {
        ShowZorvikForm(this, false);
        // Makes sure of the result: if the call above has left the window hidden, it is shown
        // plainly.
        if (!isVisible()) show();
    } else {
        hide();
    }
}

// Runs for a close and not for ShowWindow(false), which hides without a close event, so the rules
// can tell the two apart. The window is already hidden when they hear of it.
void TZorvikMoviePreviewForm::closeEvent(QCloseEvent* Event) {
    Event->accept();
    hide();
    CallGuarded([this] { fRules->WindowClosed(); });
}

void TZorvikMoviePreviewForm::showEvent(QShowEvent* Event) {
    // Done before the base class handles the event, so the window does not come up with an old
    // caption.
    fRules->UpdateCaption();
    TMoviePreviewDockForm::showEvent(Event);
}

void TZorvikMoviePreviewForm::ShowInstruments(TMoviePreviewInstruments Instruments) {
    // setVisible sends visibilityChanged while it runs. The flag makes PanelVisibilityChanged
    // ignore that; otherwise showing a set of panels would be reported back as a choice of the
    // user, panel by panel, with the set half applied.
    fShowing = true;
    for (int i = mpiHistogram; i < PanelCount; ++i) {
        QDockWidget* panel = InstrumentPanel(i);
        const bool on = Instruments.Contains(TMoviePreviewInstrument(i));
        // Panels already in the wanted state are not touched.
        if (PanelShown(panel) != on) panel->setVisible(on);
    }
    fShowing = false;
}

void TZorvikMoviePreviewForm::PanelVisibilityChanged(int Instrument) {
    // Set while ShowInstruments runs and from the start of the destructor on.
    if (fShowing) return;
    fRules->PanelShownChange(TMoviePreviewInstrument(Instrument), PanelShown(InstrumentPanel(Instrument)));
}

void TZorvikMoviePreviewForm::ShowSaturation(bool Enabled, TColor Color) {
    fImageView->SetHotColor(Color);
    fImageView->SetEnableHotMap(Enabled);
    fImageView->Repaint();
}

void TZorvikMoviePreviewForm::ShowLineTool(bool Chosen, bool Focus) {
    fImageView->SetTool(Chosen ? TLineProfile::ClassGuid() : TGUID());
    // The viewer must have the focus before it can lose it, and it is losing it that makes
    // eventFilter call ViewerExit and drop the tool.
    if (Focus) fImageView->setFocus();
}

// The event is watched and not consumed: it goes on to the base class, and the viewer still
// handles its own loss of focus.
bool TZorvikMoviePreviewForm::eventFilter(QObject* Watched, QEvent* Event) {
    // leaving the viewer drops its tool; a menu that opens takes the focus only while it is open
    if (Watched == fImageView && Event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(Event)->reason() != Qt::PopupFocusReason)
        CallGuarded([this] { fRules->ViewerExit(); });
    return TMoviePreviewDockForm::eventFilter(Watched, Event);
}

// ---- The movie ---------------------------------------------------------------------------------

void TZorvikMoviePreviewForm::ShowFrameLabels(const std::string& Frame, const std::string& Time) {
    fFrameValue->setText(PreviewText(Frame));
    fTimeValue->setText(PreviewText(Time));
}

void TZorvikMoviePreviewForm::ShowStatusText(int Panel, const std::string& Status) {
    // Panel counts in the order in which the base constructor adds them: 0 the clock, 1 the
    // status, 2 the cursor. The number is not tested, so callers must keep to that range.
    QLabel* panel = StatusPanels()[Panel];
    if (Status.empty())
        panel->clear();
    else
        panel->setText(PreviewText(Status));
}

// When NewArray is false, Image is not used: the viewer keeps the array it has, and the repaint
// brings up values changed inside it.
void TZorvikMoviePreviewForm::ShowPreviewImage(const TArray& Image, bool NewArray) {
    if (NewArray)
        fImageView->SetImage(Image);
    else
        fImageView->Repaint();
}

void TZorvikMoviePreviewForm::ShowViewGamma(std::int32_t Percent) {
    if (fImageView->GammaPercent() != Percent) fImageView->SetGammaPercent(Percent);
}

// ---- Instruments -------------------------------------------------------------------------------

void TZorvikMoviePreviewForm::ShowHistogram(const TZorvikMultiChannelHistogram& Histogram) {
    QChart* chart = fHistogramChart->chart();
    // no channel (no frame, a movie not yet begun): the panel is emptied
    const std::size_t n = Histogram.GetChannelCount() == 0 ? 0 : Histogram.GetChannelCount() < 2 ? 1 : 3;
    // Called with n = 0 too, because that is what empties the chart; the return below then leaves
    // the axes as they were. The line above gives 1 for a single channel and 3 for anything more,
    // so four channels also show three curves.
    const THistogramExtent extent = ShowHistogramSeries(chart, fHistogramSeries, Histogram, n);
    if (n == 0) return;
    const double top = extent.Top, right = extent.Right;
    // While the user has zoomed in, new frames leave both axes alone, so the view does not jump.
    if (!chart->isZoomed()) {
        chart->setAnimationOptions(QChart::NoAnimation);
        if (QAbstractAxis* bottom = ChartAxis(chart, Qt::AlignBottom)) {
            // A logarithmic axis cannot start at zero, so it starts at 1. The maximum keeps the
            // range from collapsing: with right = 0 a linear axis runs from 0 to 1 and a
            // logarithmic one from 1 to 2, while right = 4095 gives 0 to 4095 or 1 to 4095.
            const double low = qobject_cast<QValueAxis*>(bottom) ? 0.0 : 1.0;
            PrepareAxisRange(bottom, low, std::max(right, low + 1));
            bottom->setRange(low, std::max(right, low + 1));
        }
        if (QAbstractAxis* left = ChartAxis(chart, Qt::AlignLeft)) {
            const double low = qobject_cast<QValueAxis*>(left) ? 0.0 : 1.0;
            left->setRange(low, std::max(top, low + 1));
        }
    }
}

void TZorvikMoviePreviewForm::ShowStatistics(const TZorvikMultiChannelHistogram& Histogram, bool Channels) {
    fStatisticsRows->ShowValues(Histogram, Channels);
}

void TZorvikMoviePreviewForm::ShowLineProfile(const std::vector<TChartPoints>& Curves) {
    // The axis rule kept by ShowLineProfileAxis goes along with each new set of curves.
    ShowLineProfileCurves(fLineProfileChart, fLineProfileSeries, Curves, fLineProfileAxis);
}

void TZorvikMoviePreviewForm::ShowHistogramAxes(bool XLogarithmic, bool YLogarithmic) {
    QChart* chart = fHistogramChart->chart();
    // Both results are stored before they are tested. Written straight into the condition, a
    // change of the bottom axis would skip the call for the left one.
    const bool x = SetChartAxisLogarithmic(chart, Qt::AlignBottom, XLogarithmic);
    const bool y = SetChartAxisLogarithmic(chart, Qt::AlignLeft, YLogarithmic);
    if (x || y) {
        ApplyCommonChartStyle(fHistogramChart);
        // a swapped axis comes with Qt's five labels
        FitLeftAxisLabels(fHistogramChart);
        FitBottomAxisLabels(fHistogramChart);
    }
}

void TZorvikMoviePreviewForm::ShowStatisticsRows(std::uint32_t Rows, bool Channels) {
    fStatisticsRows->ShowRows(Rows, Channels);
}

void TZorvikMoviePreviewForm::ShowStatisticsPercentiles(double PercentLo, double PercentHi) {
    fStatisticsRows->SetPercentiles(PercentLo, PercentHi);
}

void TZorvikMoviePreviewForm::ShowLineProfileAxis(const TChartAxisRule& Axis) {
    // Kept as well as applied, because ShowLineProfile needs it again for later curves.
    fLineProfileAxis = Axis;
    ApplyLeftAxisRule(fLineProfileChart, fLineProfileAxis);
}

// ---- The cursor --------------------------------------------------------------------------------

void TZorvikMoviePreviewForm::HandleViewerCursor(TArrayViewerInterface* Sender, std::int32_t x, std::int32_t y,
                                                 std::int32_t, std::int32_t) {
    // A cursor report that is not from this window's viewer clears the cursor panel and does not
    // reach the rules.
    if (Sender != static_cast<TArrayViewerInterface*>(fImageView)) {
        StatusPanels()[2]->clear();
        return;
    }
    fRules->ViewerCursor(x, y);
}

// ---- Menus and copies ------------------------------------------------------------------------

void TZorvikMoviePreviewForm::HistogramMenuPopup() {
    // Cleared before the options are asked for, so that without options the menu stays empty and
    // does not show the items of an earlier opening.
    fHistogramMenu->clear();
    TZorvikMoviePreviewInterface* mp = fRules->OpenOptions();
    if (!mp) return;
    const TMoviePreviewHistogramOptions options = mp->HistogramOptions();
    // Makes the handler of one switch. It holds a copy of the options as they were when the menu
    // opened, changes its one bit and sends the whole set: with X logarithmic on, switching Y on
    // sends both.
    auto set = [this, options](TMoviePreviewHistogramOption Option) {
        return [this, options, Option](bool On) {
            TMoviePreviewHistogramOptions next = options;
            if (On)
                next.Include(Option);
            else
                next.Exclude(Option);
            fRules->SetHistogramOptions(next);
        };
    };
    THistogramMenu items;
    items.XLogarithmic = options.Contains(mphoXLogarithmic);
    items.YLogarithmic = options.Contains(mphoYLogarithmic);
    items.SetXLogarithmic = set(mphoXLogarithmic);
    items.SetYLogarithmic = set(mphoYLogarithmic);
    items.CopyData = [this] { CopyHistogramData(); };
    FillHistogramMenu(TInstrumentWindow::MoviePreview, fHistogramMenu, fHistogramChart, items);
}

void TZorvikMoviePreviewForm::LineProfileMenuPopup() {
    // Tells the shared menu code which of this window's options stand for its four switches. They
    // are matched by position, so the order must stay that of TLineProfileBits.
    const TLineProfileBits<TMoviePreviewLineProfileOptions, TMoviePreviewLineProfileOption> bits{
        mplpoFullRange, mplpoAutoMinimum, mplpoAutoMaximum, mplpoLogarithmic};
    FillLineProfileMenuOf(
        TInstrumentWindow::MoviePreview, fLineProfileMenu, fLineProfileChart, fRules->OpenOptions(), bits,
        [this](const TMoviePreviewLineProfileOptions& Options) { fRules->SetLineProfileOptions(Options); },
        [this] { CopyLineProfileData(); });
}

void TZorvikMoviePreviewForm::StatisticsMenuPopup() {
    fStatisticsMenu->clear();
    TZorvikMoviePreviewInterface* mp = fRules->OpenOptions();
    if (!mp) return;
    const TMoviePreviewStatisticsOptions options = mp->StatisticsOptions();
    // The order ties the menu to the options: Rows[i] and ToggleRow(i) both mean rows[i], so
    // ToggleRow(2) flips mpsoMean. Being static, the array needs no capture and is still there
    // when the handler runs after this method has returned.
    static constexpr TMoviePreviewStatisticsOption rows[4] = {mpsoMinimum, mpsoMaximum, mpsoMean,
                                                             mpsoStandardDeviation};
    TStatisticsMenu items;
    for (std::size_t i = 0; i < 4; ++i) items.Rows[i] = options.Contains(rows[i]);
    items.ToggleRow = [this, options](int Row) {
        TMoviePreviewStatisticsOptions next = options;
        const TMoviePreviewStatisticsOption row = rows[std::size_t(Row)];
        if (next.Contains(row))
            next.Exclude(row);
        else
            next.Include(row);
        fRules->SetStatisticsOptions(next);
    };
    items.CopyData = [this] { CopyStatistics(); };
    items.IncludeHeader = fIncludeStatisticsHeader;
    // Changes nothing but the flag; CopyStatistics reads it at the next copy.
    items.ToggleIncludeHeader = [this] { fIncludeStatisticsHeader = !fIncludeStatisticsHeader; };
    FillStatisticsMenu(TInstrumentWindow::MoviePreview, fStatisticsMenu, items);
}

void TZorvikMoviePreviewForm::CopyHistogramData() {
    // Copies the points the chart's series hold. When there is no text the clipboard keeps what it
    // had.
    const std::string text = HistogramSeriesCopyText(fHistogramSeries);
    if (!text.empty()) SetClipboardText(text);
}

void TZorvikMoviePreviewForm::CopyLineProfileData() {
    std::vector<TChartPoints> series;
    // One list of points for each curve, in the order of the curves on the chart.
    for (QLineSeries* s : fLineProfileSeries) series.push_back(SeriesPoints(s));
    const std::string text = LineProfileCopyText(series);
    if (!text.empty()) SetClipboardText(text);
}

void TZorvikMoviePreviewForm::CopyStatistics() {
    // Taken from the rules and not read back from the grid.
    const std::string text = fRules->StatisticsText(fIncludeStatisticsHeader);
    if (!text.empty()) SetClipboardText(text);
}

// Must run before a window of this kind is asked for. Each call of the factory makes a new window
// without a parent, so its lifetime is up to whoever asked for it.
void InstallMoviePreviewWindow() {
    RegisterZorvikFormFactory(TZorvikFormKind::MoviePreview, []() -> QWidget* { return new TZorvikMoviePreviewForm(); });
}
