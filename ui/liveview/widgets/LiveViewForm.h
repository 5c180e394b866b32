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

#include "ui/camera/AssistControls.h"
#include "ui/liveview/LiveViewRules.h"
#include "ui/liveview/widgets/LiveViewDockForm.h"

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
class TRibbonFrame;
class TRibbonGroup;

class TZorvikLiveViewForm : public TLiveViewDockForm, public TLiveViewSurface {
    Q_OBJECT

public:
    explicit TZorvikLiveViewForm(QWidget* Parent = nullptr);
    ~TZorvikLiveViewForm() override;

    TZorvikCameraInterface* LayoutCamera() const override;
    TLiveViewRules& Rules() const { return *fRules; }
    TRibbonFrame* Ribbon() const { return fRibbon; }
    TArrayViewer* ImageView() const { return fImageView; }
    // A ribbon item by its object name ("SnapFrameBtn", "LiveDataHistogramCheck", ...).
    QAction* Item(const char* Name) const;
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

protected:
    void closeEvent(QCloseEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void LayoutLoaded() override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void BuildRibbon();
    void BuildImageView();
    void BuildActivityPanel();
    void BuildPanels();
    void BuildCharts();
    void BindCharts();
    QAction* AddItem(TRibbonGroup* Group, const char* Name, const QString& Caption, bool Checkable, bool Large);
    void AddOverlay(TRibbonGroup* Group, TLiveViewRules::TOverlay Overlay, const char* Name, const QString& Caption);
    void PanelVisibilityChanged(int Instrument);
    void HandleViewerZoom(TArrayViewerInterface* Sender);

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
    // set while the window shows the options, so that the panels' changes do
    // not echo back into them
    bool fShowing = false;
};

// Registers the live-view window's factory with the camera forms holder.
void InstallLiveViewWindow();
