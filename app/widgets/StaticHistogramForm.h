#pragma once
// The still-image histogram window: the intensity histogram of the active
// image document's shown frame, one chart per channel (grey: one, complex:
// real and imaginary part, colour: red, green, blue), each with two draggable
// limit lines that show and set the document's display range, and the
// statistics (minimum, maximum, mean, standard deviation) combined and per
// channel. While shown it follows the active document through the server's
// event bus; hidden, it is off the bus and holds no histogram. Main thread only.

#include <QWidget>

#include <array>
#include <memory>
#include <span>
#include <vector>

#include "app/StillImageRules.h"
#include "core/AgentInterfaces.h"
#include "core/ServerInterfaces.h"
#include "core/ObjectDefs.h"
#include "display/Histogram.h"

class QChartView;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class TChartLineTool;
class TStatisticsGridRows;
class TStillStatusBar;
class TVerticalGrid;

class TStaticHistogramForm : public QWidget {
    Q_OBJECT
public:
    explicit TStaticHistogramForm(QWidget* Parent = nullptr);
    ~TStaticHistogramForm() override;

    // Charts 0 (grey, red or real part), 1 and 2; their lower (1) and upper (2) lines.
    QChartView* Chart(int Channel) const { return fCharts[std::size_t(Channel)]; }
    TChartLineTool* Limit1(int Channel) const { return fLimit1[std::size_t(Channel)]; }
    TChartLineTool* Limit2(int Channel) const { return fLimit2[std::size_t(Channel)]; }
    QWidget* ChartPanel() const { return fChartPanel; }
    QWidget* StatsPanel() const { return fStatsPanel; }
    TVerticalGrid* StatsGrid() const { return fStatsGrid; }
    TStatisticsGridRows* StatsRows() const { return fStatsRows.get(); }
    QCheckBox* SyncCheck() const { return fSyncCheck; }
    QPushButton* ResetScaleBtn() const { return fResetScaleBtn; }
    TStillStatusBar* StatusBar() const { return fStatusBar; }
    QMenu* HistogramMenu() const { return fHistogramMenu; }
    QMenu* StatisticsMenu() const { return fStatisticsMenu; }

    const THistogram& Histogram() const { return fHistogram; }
    NativeInt AgentSerial() const { return fAgentSerial; }
    // The element type of the frame the histogram was made of; dtNull without one.
    TDataType ImageType() const { return fImageType; }
    bool IncludeStatisticsHeader() const { return fIncludeStatisticsHeader; }
    // The statistics rows as shown (kept when there is no histogram).
    const std::array<TStillStatisticsTexts, StillStatisticsRowCount>& StatisticsTexts() const { return fStatisticsTexts; }
    // How often the lines were read from a viewer's display mode.
    int LimitReads() const { return fLimitReads; }

    // The menus, rebuilt as when they open (the histogram menu for Chart).
    void HistogramMenuPopup(QChartView* Chart = nullptr);
    void StatisticsMenuPopup();
    void CopyHistogramData();
    void CopyStatistics();
    void ResetScaleBtnClick();
    void SyncCheckClick();
    // Axis commands of the histogram menu.
    void SetXLogarithmic(bool Value);
    void SetYLogarithmic(bool Value);

    // Bus handlers.
    void HandleFormOpen(TObject* Sender, std::span<const TVarRec> Params);
    void HandleActivate(TObject* Sender, std::span<const TVarRec> Params);
    void HandleDeactivate(TObject* Sender, std::span<const TVarRec> Params);
    void HandleNameChange(TObject* Sender, std::span<const TVarRec> Params);
    void HandleImageUpdate(TObject* Sender, std::span<const TVarRec> Params);
    void HandleFrameChange(TObject* Sender, std::span<const TVarRec> Params);
    void HandleModeChange(TObject* Sender, std::span<const TVarRec> Params);

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    void InitControls();
    // The bus events the window follows, with their handlers.
    std::vector<TEventSink> BusEvents();
    void AddBusEvents();
    void RemoveBusEvents();
    void CalculateHistogram(TAgentInterface* Agent);
    void CalculateActiveHistogram();
    // The histogram of the shown document anew, after Agent (nil: another) changed.
    void Recalculate(TAgentInterface* Agent);
    void UpdateCharts();
    void ArrangeCharts();
    void UpdateLimits();
    void ApplyLimits(double Low, double High, std::int32_t Channel);
    void UpdateStatistics();
    void UpdateStatusBar();
    void UpdateSyncCheck();
    void FreeHistogram();
    int ChannelCount() const;
    int ChannelOfLine(TChartLineTool* Line) const;
    void LimitBeginDrag(TChartLineTool* Line);
    void LimitDrag(TChartLineTool* Line);
    void LimitEndDrag(TChartLineTool* Line);

    std::array<QChartView*, 3> fCharts{};
    std::array<TChartLineTool*, 3> fLimit1{}, fLimit2{};
    QWidget* fChartPanel = nullptr;
    QWidget* fStatsPanel = nullptr;
    QLabel* fStatsLabel = nullptr;
    TVerticalGrid* fStatsGrid = nullptr;
    std::unique_ptr<TStatisticsGridRows> fStatsRows;
    QWidget* fControlPanel = nullptr;
    QPushButton* fResetScaleBtn = nullptr;
    QCheckBox* fSyncCheck = nullptr;
    QSplitter* fSplitter = nullptr;
    TStillStatusBar* fStatusBar = nullptr;
    QMenu* fHistogramMenu = nullptr;
    QMenu* fStatisticsMenu = nullptr;

    THistogram fHistogram;
    NativeInt fAgentSerial = 0;
    bool fLockLimits = false;
    TDataType fImageType = dtNull;
    bool fIncludeStatisticsHeader = true;
    std::array<TStillStatisticsTexts, StillStatisticsRowCount> fStatisticsTexts{};
    TApplicationServerInterface* fServer = nullptr;  // whose bus the handlers are on
    int fLimitReads = 0;
    NativeInt fDragSerial = 0;  // the document shown when a line was grabbed
};
