#pragma once
// The still-image profile window: the intensity profile of the active image
// document's shown frame along the selected marker of its scale bar (the
// first marker when none is selected), one curve per trace (grey: one,
// complex: real and imaginary part, colour: red, green, blue), with a menu for
// the vertical axis (full range of the camera's bits or automatic, per end,
// linear or logarithmic) and for copying. While shown it follows the active
// document through the server's event bus; hidden, it is off the bus and holds
// no profile data. Main thread only.

#include <QWidget>

#include <span>
#include <vector>

#include "app/StillImageRules.h"
#include "core/AgentInterfaces.h"
#include "core/ServerInterfaces.h"

class QChartView;
class QMenu;
class TStillStatusBar;

class TStaticProfileForm : public QWidget {
    Q_OBJECT
public:
    explicit TStaticProfileForm(QWidget* Parent = nullptr);
    ~TStaticProfileForm() override;

    QChartView* ProfileChart() const { return fProfileChart; }
    QWidget* ChartPanel() const { return fChartPanel; }
    TStillStatusBar* StatusBar() const { return fStatusBar; }
    QMenu* ProfileMenu() const { return fProfileMenu; }
    const TArray& Profile() const { return fProfile; }
    NativeInt AgentSerial() const { return fAgentSerial; }

    // The menu, rebuilt as when it opens.
    void ProfileMenuPopup();
    void CopyProfileData();
    // The menu's axis commands.
    void SetFullRange(bool Value);
    void SetAutomaticOptions(bool Minimum, bool Maximum);
    void ToggleLogarithmic();

    // Bus handlers.
    void HandleFormOpen(TObject* Sender, std::span<const TVarRec> Params);
    void HandleActivate(TObject* Sender, std::span<const TVarRec> Params);
    void HandleDeactivate(TObject* Sender, std::span<const TVarRec> Params);
    void HandleNameChange(TObject* Sender, std::span<const TVarRec> Params);
    void HandleImageUpdate(TObject* Sender, std::span<const TVarRec> Params);
    void HandleFrameChange(TObject* Sender, std::span<const TVarRec> Params);
    void HandleMarkerSelect(TObject* Sender, std::span<const TVarRec> Params);
    // A marker of the shown document's scale bar was dragged or edited: the
    // profile is drawn again when the line it follows moved.
    void HandleMarkerChange(TObject* Sender, std::span<const TVarRec> Params);
    // How often the chart was filled.
    int Plots() const { return fPlots; }

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    void InitControls();
    // The bus events the window follows, with their handlers.
    std::vector<TEventSink> BusEvents();
    void AddBusEvents();
    void RemoveBusEvents();
    void CalculateProfile(TAgentInterface* Agent);
    void CalculateActiveProfile();
    // The profile of the shown document anew, after Agent (nil: another) changed.
    void Recalculate(TAgentInterface* Agent);
    void UpdateChart();
    void ApplyAxisOptions();
    // The automatic ends of the left axis follow the data.
    void FollowData();
    void UpdateStatusBar();
    void FreeProfile();

    QWidget* fChartPanel = nullptr;
    QChartView* fProfileChart = nullptr;
    TStillStatusBar* fStatusBar = nullptr;
    QMenu* fProfileMenu = nullptr;

    TArray fProfile;
    NativeInt fAgentSerial = 0;
    TStillProfileOptions fProfileOptions;
    // the line of the last profile, to tell a moved marker from another notice
    TStillMarker fMarker = TStillMarker::NoScaleBar;
    TLine fLine;
    int fPlots = 0;
    TApplicationServerInterface* fServer = nullptr;  // whose bus the handlers are on
};

// Makes the still-image histogram and profile windows (hidden, owned by
// Owner, kept for the program's life) and lets the ribbon's "Histogram" and
// "Profile" show them (RibbonWindowHooks).
void InstallStillImageWindows(QWidget* Owner);
