/*
 * Builds the frame of the movie-preview window: four dock panels, the statistics grid and three
 * status panels, placed and sized in a fixed arrangement. The panels start as empty widgets, apart
 * from the statistics grid, and a derived window puts its own content in. Layouts are loaded and
 * saved under a key made from the camera that LayoutCamera answers. After a layout is loaded, the
 * panels it shows are written back to the camera's movie-preview options.
 */
#include "ui/liveview/widgets/MoviePreviewDockForm.h"

#include <QDockWidget>

#include <string>

#include "camera/driver/ZorvikRegistry.h"

#include "platform/text/ResourceStrings.h"
#include "platform/widgets/LanguageEvents.h"
#include "platform/widgets/ResourceText.h"
#include "platform/widgets/VerticalGrid.h"
#include "documents/widgets/MainWindowHost.h"

namespace {

RESOURCE_STRING(SMoviePreviewCaption, "Movie Preview");
RESOURCE_STRING(SPreviewPanel, "Preview");
RESOURCE_STRING(SMoviePreviewHistogramPanel, "Histogram");
RESOURCE_STRING(SMoviePreviewStatisticsPanel, "Statistics");
RESOURCE_STRING(SMoviePreviewLineProfilePanel, "Line Profile");
RESOURCE_STRING(SStatusClock, "00:00:00");
RESOURCE_STRING(SStatusWaiting, "Waiting");

}  // namespace

TMoviePreviewDockForm::TMoviePreviewDockForm(QWidget* Parent)
    : TDockForm(Parent, Qt::Tool), fStatisticsGrid(new TVerticalGrid()) {
    setObjectName(QStringLiteral("ZorvikMoviePreviewForm"));
    KeepAboveMainWindow(this);
    setWindowTitle(ResourceText(SMoviePreviewCaption));
    resize(762, 572);
    fStatisticsGrid->setObjectName(QStringLiteral("StatisticsGrid"));
    fStatisticsGrid->setColumnWidth(0, 126);
    // the captions and a value side by side: the panel never opens narrower
    fStatisticsGrid->setMinimumWidth(220);
    // in the order of the instrument bits; the preview can be neither closed nor floated
    QDockWidget* preview =
        AddDockPanel(QStringLiteral("PreviewDockPanel"), ResourceText(SPreviewPanel), new QWidget(), false);
    // The order of these AddDockPanel calls is what InstrumentPanel relies on: a panel's place in
    // the list is its instrument number, so a new panel must go where its bit stands.
    QDockWidget* histogram =
        AddDockPanel(QStringLiteral("HistogramDockPanel"), ResourceText(SMoviePreviewHistogramPanel), new QWidget());
    QDockWidget* statistics =
        AddDockPanel(QStringLiteral("StatisticsDockPanel"), ResourceText(SMoviePreviewStatisticsPanel), fStatisticsGrid);
    QDockWidget* profile =
        AddDockPanel(QStringLiteral("LineProfileDockPanel"), ResourceText(SMoviePreviewLineProfilePanel), new QWidget());
    // the preview above the line profile; beside them the histogram above the statistics
    addDockWidget(Qt::LeftDockWidgetArea, preview);
    // A panel can be split only when it already has its place in the window, hence each
    // addDockWidget before its split.
    splitDockWidget(preview, profile, Qt::Vertical);
    addDockWidget(Qt::RightDockWidgetArea, histogram);
    splitDockWidget(histogram, statistics, Qt::Vertical);
    // 498 and 264 add up to the 762 pixels of the window's width set above.
    resizeDocks({preview, histogram}, {498, 264}, Qt::Horizontal);
    resizeDocks({preview, profile}, {276, 200}, Qt::Vertical);
    AddStatusPanel(QStringLiteral("ClockPanel"), ResourceText(SStatusClock), 100);
    AddStatusPanel(QStringLiteral("StatusPanel"), ResourceText(SStatusWaiting), 100);
    AddStatusPanel(QStringLiteral("CursorPanel"), QString(), 200, true);
    AddLayoutGrid("Statistics", fStatisticsGrid);
    // the preview shown, the instruments as the camera's options will say
    for (QDockWidget* panel : {histogram, statistics, profile}) panel->hide();
    KeepDesignedArrangement();
    // the captions in the language in force, also after a change of language
    auto* texts = new TLanguageTexts(this);
    // The captured panels are children of this window, and so is the object that holds the
    // callback.
    texts->Add([this, preview, histogram, statistics, profile] {
        setWindowTitle(ResourceText(SMoviePreviewCaption));
        preview->setWindowTitle(ResourceText(SPreviewPanel));
        histogram->setWindowTitle(ResourceText(SMoviePreviewHistogramPanel));
        statistics->setWindowTitle(ResourceText(SMoviePreviewStatisticsPanel));
        profile->setWindowTitle(ResourceText(SMoviePreviewLineProfilePanel));
    });
}

// Answers nullptr for a number outside the list, such as -1 or 4, so callers may ask without
// testing the range first.
QDockWidget* TMoviePreviewDockForm::InstrumentPanel(int Instrument) const {
    return Instrument >= 0 && Instrument < DockPanels().size() ? DockPanels()[Instrument] : nullptr;
}

// LayoutCamera is virtual: during this class's own constructor or destructor it would give the
// base answer, nullptr. That is why loading and saving are left to the derived window.
std::string TMoviePreviewDockForm::LayoutKey() const {
    return CameraWindowKey(LayoutCamera(), prkFormsMoviePreviewLastLayout);
}

void TMoviePreviewDockForm::LoadWindowLayout() {
    // With an empty key nothing is loaded and the arrangement made by the constructor stays.
    const std::string key = LayoutKey();
    if (!key.empty()) LoadLayout(key);
}

void TMoviePreviewDockForm::SaveWindowLayout() {
    const std::string key = LayoutKey();
    if (!key.empty()) SaveLayout(key);
}

// A layout may show other panels than the options name, so the options are brought into line with
// it.
void TMoviePreviewDockForm::LayoutLoaded() { StoreInstruments(); }

void TMoviePreviewDockForm::StoreInstruments() {
    TZorvikCameraInterface* camera = LayoutCamera();
    // Without a camera, or with one that offers no movie preview, there is nowhere to store the
    // set and the call does nothing.
    TZorvikMoviePreviewInterface* options = camera ? camera->MoviePreview() : nullptr;
    if (options) options->SetInstruments(ShownPanelSet<TMoviePreviewInstruments>());
}
