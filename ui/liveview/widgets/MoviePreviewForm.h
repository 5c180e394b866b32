#pragma once
// The movie-preview window: a floating tool window, always on top, shown
// while a movie is recorded with the camera's preview option on. Above the
// panels a black strip shows the frame number and time; the Preview panel
// shows the latest preview frame, the Histogram, Statistics and Line Profile
// panels its instruments (computed at every preview whether or not their
// panels are shown); the status bar shows the movie's clock, its status and
// the pixel under the cursor. Closing the window turns the preview option off.
//
// The window takes the preview frame out of the camera's record (the
// record's frame becomes Null) and copies later frames into it while their
// type, channels and sizes stay. InstallMoviePreviewWindow registers its
// factory with the camera forms holder. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "camera/acquisition/Histogram.h"
#include "camera/driver/ZorvikInterfaces.h"
#include "ui/camera/AssistControls.h"
#include "ui/liveview/InstrumentRules.h"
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
class TAttachmentList;
class TChartLineTool;
class TLineProfile;
class TStatisticsGridRows;
class TZorvikParamReadout;

class TZorvikMoviePreviewForm : public TMoviePreviewDockForm {
    Q_OBJECT

public:
    // The parameter profile of movies.
    static constexpr std::int32_t MovieProfile = 3;

    explicit TZorvikMoviePreviewForm(QWidget* Parent = nullptr);
    ~TZorvikMoviePreviewForm() override;

    TZorvikCameraInterface* LayoutCamera() const override { return fCamera; }
    TZorvikCameraInterface* Camera() const { return fCamera; }
    void SetCamera(TZorvikCameraInterface* ACamera);

    // What the window shows.
    const TArray& Image() const { return fImage; }
    TArrayViewer* ImageView() const { return fImageView; }
    QLabel* FrameValue() const { return fFrameValue; }
    QLabel* TimeValue() const { return fTimeValue; }
    const TZorvikMultiChannelHistogram& Histogram() const { return fHistogram; }
    const std::vector<QAreaSeries*>& HistogramSeries() const { return fHistogramSeries; }
    const std::vector<QLineSeries*>& LineProfileSeries() const { return fLineProfileSeries; }
    TStatisticsGridRows& StatisticsRows() const { return *fStatisticsRows; }
    QChartView* HistogramChart() const { return fHistogramChart; }
    QChartView* LineProfileChart() const { return fLineProfileChart; }
    TLineProfile* LineProfileTool() const { return fLineProfileTool; }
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

    // ---- Handlers (public for the event lists and the tests) ----------------------------------
    void HandleMovieStateChange(TZorvikCameraInterface* Sender);
    void HandleMovieStatus(TZorvikCameraInterface* Sender, TMovieStatus Status);
    void HandleMovieFrame(TZorvikCameraInterface* Sender, TMovieExchangeData& Data);
    void HandleMovieTimePip(TZorvikCameraInterface* Sender, TDateTime TimePip);
    void HandleLineProfileShapeUpdate(TAttachmentInterface* Sender, TPoint P1, TPoint P2, TShiftState Keys);
    void HandleToolDragBegin(TAttachmentInterface* Sender);
    void HandleToolDragEnd(TAttachmentInterface* Sender);

    void UpdateHistogramAxes();
    void UpdateStatisticsRows();
    void UpdateLineProfileAxes();

protected:
    void closeEvent(QCloseEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void BuildLabels();
    void BuildCharts();
    void BuildMenus();
    void SubscribeCameraEvents();
    void UnsubscribeCameraEvents();
    void FindParams();
    void RefreshInstruments();
    void UpdateCaption();
    void UpdateImage(TArray Frame);
    void UpdateLabels();
    void UpdateHistogram();
    void UpdateStatistics();
    void UpdateLineProfile();
    void PanelVisibilityChanged(int Instrument);
    void ShowPreviewWindow(bool Visible);
    TZorvikMoviePreviewInterface* OpenOptions() const;
    std::int32_t ReadoutBits() const;

    void HandleSystemShutdown(TZorvikSystemInterface* Sender);
    void HandleCameraDeleting(TZorvikCameraInterface* Sender);
    void HandleActiveCameraChange(TZorvikCameraInterface* Sender);
    void HandleCameraOpenClose(TZorvikCameraInterface* Sender);
    void HandleEnabledChange(TZorvikCameraInterface* Sender);
    void HandleInstrumentChange(TZorvikCameraInterface* Sender);
    void HandleHistogramOptionChange(TZorvikCameraInterface* Sender);
    void HandleStatisticsOptionChange(TZorvikCameraInterface* Sender);
    void HandleLineProfileOptionChange(TZorvikCameraInterface* Sender);
    void HandleSaturationChange(TZorvikCameraInterface* Sender);
    void HandleToolSelectionChange(TZorvikCameraInterface* Sender);
    void HandleNoChange(TZorvikCameraInterface* Sender) {}
    void HandlePercentiles(TObject* Sender, double PercentLo, double PercentHi);
    void HandleViewerCursor(TArrayViewerInterface* Sender, std::int32_t x, std::int32_t y, std::int32_t z,
                            std::int32_t t);

    TZorvikSystemInterface* fSystem = nullptr;
    bool fTrackActiveCamera = true;
    TZorvikCameraInterface* fCamera = nullptr;
    TZorvikParamReadout* fReadoutParam = nullptr;
    std::int32_t fProfile = MovieProfile;
    TMovieExchangeData fMovieExchangeData;  // its frame is always Null: the frame is fImage
    TArray fImage;
    TArrayViewer* fImageView = nullptr;
    TZorvikMultiChannelHistogram fHistogram;
    bool fIncludeStatisticsHeader = true;
    // the movie status the status panel shows (-1: none yet)
    int fMovieStatus = -1;
    std::unique_ptr<TAttachmentList> fAttachments;
    TLineProfile* fLineProfileTool = nullptr;
    TPoint fLineProfileP1, fLineProfileP2;
    bool fDragging = false;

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
