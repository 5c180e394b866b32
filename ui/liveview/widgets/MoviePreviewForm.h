#pragma once
// The movie-preview window: a floating tool window, always on top, shown
// while a movie is recorded with the camera's preview option on. Above the
// panels a black strip shows the frame number and time; the Preview panel
// shows the latest preview frame, the Histogram, Statistics and Line Profile
// panels its instruments (computed at every preview whether or not their
// panels are shown); the status bar shows the movie's clock, its status and
// the pixel under the cursor. Closing the window turns the preview option off.
//
// The window is the surface of TMoviePreviewRules: the rules bind the camera,
// take the preview frame out of the camera's record (the record's frame
// becomes Null; later frames are copied into it while their type, channels
// and sizes stay) and decide what the window shows; the window draws it and
// hands its panels', menus' and image view's input to the rules.
// InstallMoviePreviewWindow registers its factory with the camera forms
// holder. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "camera/acquisition/Histogram.h"
#include "camera/driver/ZorvikInterfaces.h"
#include "ui/camera/AssistControls.h"
#include "ui/liveview/InstrumentRules.h"
#include "ui/liveview/MoviePreviewRules.h"
#include "ui/liveview/widgets/MoviePreviewDockForm.h"

class QAreaSeries;
class QChartView;
class QLabel;
class QLineSeries;
class QMenu;
class TArrayViewer;
class TArrayViewerInterface;
class TAssistHistogramChart;
class TAssistLineProfileChart;
class TAttachmentInterface;
class TChartLineTool;
class TLineProfile;
class TStatisticsGridRows;

class TZorvikMoviePreviewForm : public TMoviePreviewDockForm, public TMoviePreviewSurface {
    Q_OBJECT

public:
    // The parameter profile of movies.
    static constexpr std::int32_t MovieProfile = TMoviePreviewRules::MovieProfile;

    explicit TZorvikMoviePreviewForm(QWidget* Parent = nullptr);
    ~TZorvikMoviePreviewForm() override;

    TZorvikCameraInterface* LayoutCamera() const override { return fRules ? fRules->Camera() : nullptr; }
    TZorvikCameraInterface* Camera() const { return fRules->Camera(); }
    void SetCamera(TZorvikCameraInterface* ACamera) { fRules->SetCamera(ACamera); }
    TMoviePreviewRules& Rules() const { return *fRules; }

    // What the window shows.
    const TArray& Image() const { return fRules->Image(); }
    TArrayViewer* ImageView() const { return fImageView; }
    QLabel* FrameValue() const { return fFrameValue; }
    QLabel* TimeValue() const { return fTimeValue; }
    const TZorvikMultiChannelHistogram& Histogram() const { return fRules->Histogram(); }
    const std::vector<QAreaSeries*>& HistogramSeries() const { return fHistogramSeries; }
    const std::vector<QLineSeries*>& LineProfileSeries() const { return fLineProfileSeries; }
    TStatisticsGridRows& StatisticsRows() const { return *fStatisticsRows; }
    QChartView* HistogramChart() const { return fHistogramChart; }
    QChartView* LineProfileChart() const { return fLineProfileChart; }
    TLineProfile* LineProfileTool() const { return fRules->LineProfileTool(); }
    bool IncludeStatisticsHeader() const { return fIncludeStatisticsHeader; }

    // The menus, filled as they open (empty without an open camera).
    QMenu* HistogramMenu() const { return fHistogramMenu; }
    QMenu* LineProfileMenu() const { return fLineProfileMenu; }
    QMenu* StatisticsMenu() const { return fStatisticsMenu; }
    void HistogramMenuPopup();
    void LineProfileMenuPopup();
    void StatisticsMenuPopup();
    void CopyHistogramData();
    void CopyLineProfileData();
    void CopyStatistics();

    // ---- The rules' handlers, as the camera's and the line tool's lists call them ----------------
    void HandleMovieStatus(TZorvikCameraInterface* Sender, TMovieStatus Status) {
        fRules->HandleMovieStatus(Sender, Status);
    }
    void HandleMovieFrame(TZorvikCameraInterface* Sender, TMovieExchangeData& Data) {
        fRules->HandleMovieFrame(Sender, Data);
    }
    void HandleLineProfileShapeUpdate(TAttachmentInterface* Sender, TPoint P1, TPoint P2, TShiftState Keys) {
        fRules->HandleLineProfileShapeUpdate(Sender, P1, P2, Keys);
    }
    void HandleToolDragBegin(TAttachmentInterface* Sender) { fRules->HandleToolDragBegin(Sender); }
    void HandleToolDragEnd(TAttachmentInterface* Sender) { fRules->HandleToolDragEnd(Sender); }

protected:
    void closeEvent(QCloseEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void BuildLabels();
    void BuildCharts();
    void BuildMenus();
    void PanelVisibilityChanged(int Instrument);
    void HandleViewerCursor(TArrayViewerInterface* Sender, std::int32_t x, std::int32_t y, std::int32_t z,
                            std::int32_t t);

    // ---- TMoviePreviewSurface ----------------------------------------------------------------
    void ShowCaption(const std::string& Text) override;
    void ShowWindow(bool Visible) override;
    void ShowInstruments(TMoviePreviewInstruments Instruments) override;
    void StoreShownPanels() override { StoreInstruments(); }
    void ShowFrameLabels(const std::string& Frame, const std::string& Time) override;
    void ShowStatusText(int Panel, const std::string& Text) override;
    void ShowPreviewImage(const TArray& Image, bool NewArray) override;
    void ShowViewGamma(std::int32_t Percent) override;
    void ShowSaturation(bool Enabled, TColor Color) override;
    void ShowLineTool(bool Chosen, bool Focus) override;
    void ShowHistogram(const TZorvikMultiChannelHistogram& Histogram) override;
    void ShowStatistics(const TZorvikMultiChannelHistogram& Histogram, bool Channels) override;
    void ShowLineProfile(const std::vector<TChartPoints>& Curves) override;
    void ShowHistogramAxes(bool XLogarithmic, bool YLogarithmic) override;
    void ShowStatisticsRows(std::uint32_t Rows, bool Channels) override;
    void ShowStatisticsPercentiles(double PercentLo, double PercentHi) override;
    void ShowLineProfileAxis(const TChartAxisRule& Axis) override;

    std::unique_ptr<TMoviePreviewRules> fRules;
    TArrayViewer* fImageView = nullptr;
    bool fIncludeStatisticsHeader = true;

    QLabel* fFrameValue = nullptr;
    QLabel* fTimeValue = nullptr;
    QChartView* fHistogramChart = nullptr;
    QChartView* fLineProfileChart = nullptr;
    std::vector<QAreaSeries*> fHistogramSeries;
    std::vector<QLineSeries*> fLineProfileSeries;
    TChartAxisRule fLineProfileAxis;
    std::unique_ptr<TStatisticsGridRows> fStatisticsRows;
    TAssistPtr<TAssistHistogramChart> fAssistHistogram;
    TAssistPtr<TAssistLineProfileChart> fAssistLineProfile;
    QMenu* fHistogramMenu = nullptr;
    QMenu* fLineProfileMenu = nullptr;
    QMenu* fStatisticsMenu = nullptr;
    // set while the window shows the options, so that its panels' changes do not echo back
    bool fShowing = false;
};

// Registers the movie-preview window's factory with the camera forms holder.
void InstallMoviePreviewWindow();
