#pragma once
// The live-view window: the docking frame of TLiveViewDockForm with its
// ribbon (tabs "LIVE", "TOOLS" and "LAYOUT", the tool buttons in the tab row),
// the image view in the "Camera Feed" panel, the pause notice above the
// panels, and the binders of the exposure-settings grid, the post-processing
// grid and the "Auto Expose" button. What needs no window (binding, caption,
// pause notice, options, field of view, tools, ROI) is TLiveViewRules; the
// window shows what the rules decide and hands its controls' commands to them.
//
// One window for the program: InstallLiveViewWindow registers its factory with
// the camera forms holder, which makes it on the first request; closing it
// with the cross hides it and turns live view off.
//
// The exposure-settings grid's context menu is the parameters menu: one check
// item per parameter of the bound camera that is visible in the live profile,
// checked while the grid shows it; a click removes a shown parameter from the
// grid or adds a hidden one.

#include <QPointer>

#include <array>
#include <memory>
#include <vector>

#include "ui/camera/AssistControls.h"
#include "ui/liveview/LiveViewRules.h"
#include "ui/liveview/widgets/LiveViewDockForm.h"
#include "ui/liveview/widgets/LiveViewRibbonIds.h"

class QAreaSeries;
class QChartView;
class QCheckBox;
class QLineSeries;
class QLabel;
class QMenu;
class QProgressBar;
class TArrayViewer;
class TArrayViewerInterface;
class TAssistAutoExpose;
class TAssistHistogramChart;
class TAssistHistoryChart;
class TAssistLineProfileChart;
class TChartLineTool;
class TAssistCameraSettingsLiveViewGrid;
class TAssistPostProcessingGrid;
class TBarSubItem;
class TColorGallery;
class TAgentInterface;
class TRibbonFrame;
class TSnapMerge;
class TRibbonGroup;
class TRibbonTab;
class TStatisticsGridRows;

class TZorvikLiveViewForm : public TLiveViewDockForm, public TLiveViewSurface {
    Q_OBJECT

public:
    // UpdateClock paces the display updates (a clock the test drives in tests).
    explicit TZorvikLiveViewForm(QWidget* Parent = nullptr, const TZorvikClock& UpdateClock = SteadyTickCounter());
    ~TZorvikLiveViewForm() override;

    TZorvikCameraInterface* LayoutCamera() const override;
    TLiveViewRules& Rules() const { return *fRules; }
    TRibbonFrame* Ribbon() const { return fRibbon; }
    TArrayViewer* ImageView() const { return fImageView; }
    // A ribbon item by its identifier (LiveViewItem::SnapFrameBtn, ...).
    template <class T>
    T* Item(TRibbonItemId<T> Id) const {
        return qobject_cast<T*>(FindRibbonItem(Id.Text()));
    }
    // The check item of an instrument bit (1 .. 8).
    QAction* InstrumentCheck(int Instrument) const;
    // The six buttons of the "Status Bar" sub-menu, by TLiveViewStatusBarOption.
    QAction* StatusBarButton(int Option) const;
    TBarSubItem* StatusBarBtn() const { return fStatusBarBtn; }
    TColorGallery* Gallery(TLiveViewRules::TOverlay Overlay) const { return fGalleries[Overlay]; }
    QMenu* OverlayMenu(TLiveViewRules::TOverlay Overlay) const { return fOverlayMenus[Overlay]; }
    QWidget* ActivityPanel() const { return fActivityPanel; }
    QLabel* ActivityLabel() const { return fActivityLabel; }
    QProgressBar* ActivityIndicator() const { return fActivityIndicator; }
    TRibbonGroup* FieldOfViewGroup() const { return fFieldOfViewGroup; }
    // The instruments' charts (filled by the frame handling) and their lengths.
    static constexpr int HistoryPoints = 500;
    QChartView* HistogramChart() const { return fHistogramChart; }
    QChartView* LineProfileChart() const { return fLineProfileChart; }
    QChartView* PixelInspectorChart() const { return fPixelInspectorChart; }
    QChartView* StatisticsHistoryChart() const { return fStatisticsHistoryChart; }
    QChartView* FrameRateHistoryChart() const { return fFrameRateHistoryChart; }
    TChartLineTool* HistogramLimit1() const { return fHistogramLimit1; }
    TChartLineTool* HistogramLimit2() const { return fHistogramLimit2; }
    QLineSeries* CameraFrameRateSeries() const { return fCameraFrameRateSeries; }
    QLineSeries* DisplayFrameRateSeries() const { return fDisplayFrameRateSeries; }
    // The histogram's series (one, or red, green and blue) and its menu, rebuilt as it opens.
    const std::vector<QAreaSeries*>& HistogramSeries() const { return fHistogramSeries; }
    QMenu* HistogramMenu() const { return fHistogramMenu; }
    void HistogramMenuPopup();
    // The line that stands for the lower limit (the blue one).
    TChartLineTool* LowerHistogramLimit() const { return fLowerIsLimit1 ? fHistogramLimit1 : fHistogramLimit2; }
    // "Copy Data" and the two forms of "Copy Graphic".
    void CopyHistogramData();
    void CopyHistogramBitmap();
    void CopyHistogramSvg();
    // ---- Statistics, statistics history, line profile, frame-rate history -------------
    TStatisticsGridRows& StatisticsRows() const { return *fStatisticsRows; }
    const std::vector<QLineSeries*>& StatisticsHistorySeries() const { return fStatisticsHistorySeries; }
    const std::vector<QLineSeries*>& LineProfileSeries() const { return fLineProfileSeries; }
    // The four menus, filled as they open.
    QMenu* StatisticsMenu() const { return fStatisticsMenu; }
    QMenu* StatisticsHistoryMenu() const { return fStatisticsHistoryMenu; }
    QMenu* LineProfileMenu() const { return fLineProfileMenu; }
    QMenu* FrameRateHistoryMenu() const { return fFrameRateHistoryMenu; }
    void StatisticsMenuPopup();
    void StatisticsHistoryMenuPopup();
    void LineProfileMenuPopup();
    void FrameRateHistoryMenuPopup();
    void CopyStatisticsHistoryData();
    void CopyLineProfileData();
    void CopyFrameRateHistoryData();

    // A snap document of the frame's streamed pixels, through the capture
    // serving of the rules; with its window when Show. None when it cannot be made.
    TAgentInterface* CreateFrameDocument(const TLiveViewPayload& Payload, bool Show);
    void UpdateSnapMergeControls(TObject* Sender);
    // Acquire Movie offered by the rule of the main ribbon's (CaptureActionEnabled).
    void UpdateCaptureCommands();

    // Fills the parameters menu (it opens as the exposure-settings grid's context menu).
    QMenu* ParamsMenu() const { return fParamsMenu; }
    void ParamsMenuPopup();

    // A ribbon group was collapsed: the field-of-view group reads "FoV".
    void RibbonGroupCollapsed(TRibbonGroup* Group);

    // ---- TLiveViewSurface ------------------------------------------------------------
    void ShowCaption(const std::string& Text) override;
    void EnableOptionItems(bool Enabled) override;
    void ShowActivity(bool Visible, const std::string& Text) override;
    void ShowInstruments(TLiveViewInstruments Instruments) override;
    void StoreShownPanels() override;
    void ShowStatusBarOptions(TLiveViewStatusBarOptions Options) override;
    void ShowFieldOfView(TLiveViewFieldOfView FieldOfView, const std::string& StatusText) override;
    void ShowIntensityScaling(TLiveViewIntensityScaling Scaling, TLiveViewAutoScalingOption Option,
                              const std::string& HistogramCaption, const std::string& StatisticsCaption) override;
    void ShowToolSelection(TLiveViewToolSelection Tool) override;
    void ShowSaturation(bool Enabled, TColor Color) override;
    void ShowTint(bool Available, bool Down, TColor ViewTint) override;
    void ShowReticleButton(bool Down) override;
    std::int32_t ViewZoom() const override;
    void ViewAutoZoom() override;
    void ViewZoomToRect(const TRect& Rect) override;
    void FocusView() override;
    bool FrameShown() const override;
    void ServeSnap(const TLiveViewPayload& Payload) override;
    void ServeSnapToFolder(const TLiveViewPayload& Payload, bool ToFolder, bool ToDefaultFolder) override;
    void ServePublish(const TLiveViewPayload& Payload, bool ToFolder, bool ToDefaultFolder) override;
    bool ServeSnapMerge(const TLiveViewPayload& Payload, TObject* Context) override;
    void ShowLiveImage(const TArray& Image, bool NewArray) override;
    void ShowLiveMask(const TArray& Mask, bool NewArray) override;
    void ShowViewGamma(std::int32_t Percent) override;
    void ShowDisplayRange(const TDisplayLimits& Limits) override;
    void PlaceHistogramLimits(const TDisplayLimits& Limits) override;
    void MoveLowerHistogramLimit(double Value) override;
    void ShowHistogramAxes(bool XLogarithmic, bool YLogarithmic) override;
    void ShowHistogram(const TZorvikMultiChannelHistogram& Histogram, bool Color) override;
    void ShowFrameRates(std::int64_t FrameCount, std::int32_t CameraRate, std::int32_t DisplayRate) override;
    void ShowStatusText(TLiveViewStatusBarOption Panel, const std::string& Text) override;
    void ShowBalanceTools(bool Visible) override;
    void ShowStatistics(const TZorvikMultiChannelHistogram& Histogram, bool PerChannel) override;
    void ShowStatisticsRows(TLiveViewStatisticsOptions Options, bool Channels) override;
    void ShowStatisticsPercentiles(double PercentLo, double PercentHi) override;
    void RebuildStatisticsHistory(const TStatisticsHistory& History) override;
    void ShowStatisticsHistory(const TStatisticsHistory& History, bool Scrolled) override;
    void ShowStatisticsHistoryOptions(const TStatisticsHistory& History, TLiveViewStatisticsHistoryOptions Options,
                                      const TChartAxisRule& Axis) override;
    void ShowLineProfile(const std::vector<TChartPoints>& Curves) override;
    void ShowLineProfileAxis(const TChartAxisRule& Axis) override;

protected:
    void closeEvent(QCloseEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void LayoutLoaded() override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QAction* FindRibbonItem(const QString& Name) const;
    // The ribbon, one function per tab or group.
    void BuildRibbon();
    void BuildActionGroups(TRibbonTab* Live);
    void BuildFieldOfViewGroup(TRibbonTab* Live);
    void BuildIntensityGroup(TRibbonTab* Live);
    void BuildOverlaysGroup(TRibbonTab* Live);
    void BuildToolsTab();
    void BuildLayoutTab();
    void BuildInstrumentChecks(TRibbonTab* Layout);
    void BuildStatusBarOptions(TRibbonTab* Layout);
    void BuildToolRow();
    // Connects Item's trigger to Handler(bool Down), guarded.
    template <class Fn>
    void OnTriggered(QAction* Item, Fn Handler);
    void BuildImageView();
    void BuildActivityPanel();
    void BuildPanels();
    void BuildCharts();
    void BindCharts();
    TBarButton* AddItem(TRibbonGroup* Group, TRibbonItemId<TBarButton> Id, const QString& Caption, bool Checkable,
                        bool Large);
    void AddOverlay(TRibbonGroup* Group, TLiveViewRules::TOverlay Overlay, TRibbonItemId<TBarButton> Id,
                    const QString& Caption);
    void PanelVisibilityChanged(int Instrument);
    void HandleViewerZoom(TArrayViewerInterface* Sender);
    void HandleViewerCursor(TArrayViewerInterface* Sender, std::int32_t x, std::int32_t y, std::int32_t z,
                            std::int32_t t);
    void BuildCaptureCommands();
    // The ribbon's and menus' texts in the language in force, and the rules' texts.
    void ApplyTexts();
    void BuildHistogramMenu();
    // The statistics rows and the menus of the statistics, the histories and the line profile.
    void BuildInstruments();
    void BuildHistoryAxes();
    // A chart's "Undo Zoom" (while zoomed), "Copy Data" and "Copy Graphic" items.
    void HistogramLimitBeginDrag(TChartLineTool* Line);
    void HistogramLimitDrag(TChartLineTool* Line);
    void HistogramLimitEndDrag(TChartLineTool* Line);
    // Saves a document after the frame event has returned (a save dialog is
    // modal): to a folder the user picks and / or the default folder; FreeAfter
    // frees it then, also when saving failed.
    void SaveLater(TAgentInterface* Agent, bool ToFolder, bool ToDefaultFolder, bool FreeAfter);

    std::unique_ptr<TLiveViewRules> fRules;
    TRibbonFrame* fRibbon = nullptr;
    TArrayViewer* fImageView = nullptr;
    QWidget* fActivityPanel = nullptr;
    QLabel* fActivityLabel = nullptr;
    QProgressBar* fActivityIndicator = nullptr;
    TRibbonGroup* fFieldOfViewGroup = nullptr;
    TBarSubItem* fStatusBarBtn = nullptr;
    std::array<QAction*, PanelCount> fInstrumentChecks{};
    std::array<QAction*, StatusPanelCount> fStatusButtons{};
    std::array<TColorGallery*, 3> fGalleries{};
    std::array<QMenu*, 3> fOverlayMenus{};
    std::array<QAction*, 3> fOverlayButtons{};
    QMenu* fParamsMenu = nullptr;
    QChartView* fHistogramChart = nullptr;
    QChartView* fLineProfileChart = nullptr;
    QChartView* fPixelInspectorChart = nullptr;
    QChartView* fStatisticsHistoryChart = nullptr;
    QChartView* fFrameRateHistoryChart = nullptr;
    TChartLineTool* fHistogramLimit1 = nullptr;
    TChartLineTool* fHistogramLimit2 = nullptr;
    QLineSeries* fCameraFrameRateSeries = nullptr;
    QLineSeries* fDisplayFrameRateSeries = nullptr;
    TAssistPtr<TAssistHistogramChart> fAssistHistogram;
    TAssistPtr<TAssistHistoryChart> fAssistFrameRateHistory;
    TAssistPtr<TAssistHistoryChart> fAssistStatisticsHistory;
    TAssistPtr<TAssistLineProfileChart> fAssistLineProfile;
    TAssistPtr<TAssistAutoExpose> fAssistAutoExpose;
    TAssistPtr<TAssistCameraSettingsLiveViewGrid> fAssistExposureSettings;
    TAssistPtr<TAssistPostProcessingGrid> fAssistPostProcessing;
    std::vector<QAreaSeries*> fHistogramSeries;
    QMenu* fHistogramMenu = nullptr;
    bool fLowerIsLimit1 = true;
    std::unique_ptr<TStatisticsGridRows> fStatisticsRows;
    std::vector<QLineSeries*> fStatisticsHistorySeries;
    std::vector<QLineSeries*> fLineProfileSeries;
    TFrameRateHistory fFrameRateHistory;
    TChartAxisRule fStatisticsHistoryAxis;
    TChartAxisRule fLineProfileAxis;
    QMenu* fStatisticsMenu = nullptr;
    QMenu* fStatisticsHistoryMenu = nullptr;
    QMenu* fLineProfileMenu = nullptr;
    QMenu* fFrameRateHistoryMenu = nullptr;
    // the snap-and-merge buttons' contexts, by layer order red, green, blue, white
    std::array<TObject, 4> fMergeContexts;
    TSnapMerge* fSnapMergeSubscribed = nullptr;
    QString fShortFieldOfViewCaption;  // shown while the field-of-view group is collapsed
    // set while the window shows the options, so that the panels' changes do
    // not echo back into them
    bool fShowing = false;
};

// Registers the live-view window's factory with the camera forms holder.
void InstallLiveViewWindow();
