#pragma once
// Live links: a still-image or movie profile (2 or 3) may take a parameter's
// value from the live-view profile (the parameter's source is psLink there).
//
// TAssistLiveLinksDropDown drives the ribbon's "Live Links" drop-down of one
// profile: one button per linkable parameter (shown when the camera has the
// parameter, its image telling the parameter's source for the profile, read
// again each time the drop-down opens), a click toggling that link, and
// "Link All to Live View" / "Remove All Links" for the seven. A snap-and-merge
// button (optional) chooses whether the snap-and-merge captures take their
// settings from live view (profile 1) or from the drop-down's profile; that
// choice lives only in the binder. The drop-down listens to no parameter: a
// link changed elsewhere shows at the next opening.
//
// The images come from the owner's list (SetImages); a source whose image the
// list lacks shows as a check mark on its button, and each button's tool tip
// names its source.
//
// TAssistAlertLiveLinkAutoUnlink shows one alert notice for each parameter of
// the bound camera that stops being linked, whatever unlinked it (a write
// under the "unlink on write" action, the drop-down, the explorer), while the
// camera system's LiveLinkNotifyAutoUnlink is on. The notice's button 0 opens
// the camera explorer on its live-links page, button 1 turns the option off;
// the owner gives its manager those buttons (LiveLinkAlertButtons).
//
// Both follow the active camera; main thread only.

#include <QMetaObject>

#include <cstdint>
#include <functional>

#include "platform/widgets/AlertWindows.h"
#include "platform/widgets/BarItems.h"
#include "ui/camera/AssistControls.h"
#include "ui/camera/widgets/RibbonControls.h"

// Images of a parameter's source in the drop-down (indexes of the owner's
// image list); a parameter set by the user shows none.
inline constexpr int LiveLinkImageIndex = 172;
inline constexpr int LiveLinkDefaultImageIndex = 175;
inline constexpr int LiveLinkNoChangeImageIndex = 83;
int LiveLinkSourceImage(TParamSource Source);

// The linkable parameters, in the order the all-buttons treat them: Binning,
// Capture Region, Clearing Mode, Color Calibration, Color Output, Exposure
// Time, Readout.
inline constexpr int LiveLinkParamCount = 7;
const TGUID& LiveLinkParamID(int Index);

// The buttons of the unlink notices, by index: 0 "Configure Live Links",
// 1 "Stop showing these notifications" (hints in the language in force).
QList<TAlertWindowManager::TButton> LiveLinkAlertButtons();

class TAssistLiveLinksDropDown : public TAssistControl {
public:
    using TNotifyEvent = std::function<void(TObject* Sender)>;

    // SnapAndMergeBtn may be nil; AProfile is the profile whose links the
    // drop-down shows and changes.
    TAssistLiveLinksDropDown(TBarSubItem* LiveLinksSubItem, TBarButton* BinningBtn, TBarButton* CaptureRegionBtn,
                             TBarButton* ClearingBtn, TBarButton* ColorBalanceBtn, TBarButton* ColorOutputBtn,
                             TBarButton* ExposureBtn, TBarButton* ReadoutBtn, TBarButton* SnapAndMergeBtn,
                             TBarButton* LinkAllBtn, TBarButton* LinkNoneBtn, std::int32_t AProfile);
    ~TAssistLiveLinksDropDown() override;

    // The owner's images (none: the indexes are kept on the items, the check
    // marks show the sources).
    void SetImages(const TBarImageList* Images) { fImages = Images; }
    // Called after the snap-and-merge choice changed.
    TNotifyEvent OnSnapAndMerge;
    // The profile from which snap-and-merge captures take their settings.
    std::int32_t SnapAndMergeProfile() const { return fSnapAndMergeProfile; }
    TParamSource SnapAndMergeSource() const { return fSnapAndMergeSource; }
    // The button of linkable parameter Index (see LiveLinkParamID).
    TBarButton* ParamButton(int Index) const { return fParamBtns[Index]; }

protected:
    void UpdateControl() override;
    void ReleaseControl() override;
    void UpdateState() override;

    virtual void ToggleLink(const TGUID& ParamID);
    virtual void LinkParam(const TGUID& ParamID);
    virtual void UnlinkParam(const TGUID& ParamID);
    virtual void ShowLink(TBarButton* Button, TZorvikParamInterface* Param);
    virtual void ToggleSnapAndMerge(TParamSource Source);
    virtual void LinkSnapAndMerge();
    virtual void UnlinkSnapAndMerge();
    virtual void HandleSubItemClick();
    // A parameter button was clicked (Index as for LiveLinkParamID).
    virtual void HandleParamClick(int Index);
    virtual void HandleSnapAndMergeClick();
    virtual void HandleLinkAllClick();
    virtual void HandleLinkNoneClick();

private:
    TZorvikParamInterface* FindParam(const TGUID& ParamID) const;
    void Hook(QAction* Item, std::function<void()> Handler);
    void Unhook();
    void SetImage(TBarButton* Button, int Index);

    TBarSubItem* fLiveLinksSubItem;
    TBarButton* fParamBtns[LiveLinkParamCount];
    TBarButton* fSnapAndMergeBtn;
    TBarButton* fLinkAllBtn;
    TBarButton* fLinkNoneBtn;
    std::int32_t fLinkProfile;
    TParamSource fSnapAndMergeSource = psLink;
    std::int32_t fSnapAndMergeProfile = 1;
    const TBarImageList* fImages = nullptr;
    std::vector<QMetaObject::Connection> fHooks;
};

// ---------------------------------------------------------------------------
// A binder that shows notices through an alert-window manager and answers
// their buttons.
class TAssistAlert : public TAssistControl {
public:
    TAlertWindowManager* AlertMgr() const { return fAlertMgr; }

protected:
    explicit TAssistAlert(TAlertWindowManager* AlertMgr) : fAlertMgr(AlertMgr) {}

    void UpdateControl() override;
    void ReleaseControl() override;
    void UpdateState() override {}

    virtual void HandleAlertButtonClick(TAlertWindow* Window, int ButtonIndex) = 0;
    virtual void HandleAlertCaptionButtonClick(TAlertWindow* Window, int Which) = 0;

private:
    TAlertWindowManager* fAlertMgr;
    TBarHook fOnButtonClick;
    TBarHook fOnCaptionButtonClick;
};

class TAssistAlertLiveLinkAutoUnlink : public TAssistAlert {
public:
    explicit TAssistAlertLiveLinkAutoUnlink(TAlertWindowManager* AlertMgr) : TAssistAlert(AlertMgr) {}

protected:
    void AddCameraEvents() override;
    void RemoveCameraEvents() override;
    virtual void HandleParamSourceChange(TZorvikParamInterface* Sender, std::int32_t iProfile,
                                         TParamSource OldSource, TParamSource NewSource);
    // 0: the camera explorer on its live-links page; 1: no further notices.
    void HandleAlertButtonClick(TAlertWindow* Window, int ButtonIndex) override;
    void HandleAlertCaptionButtonClick(TAlertWindow* Window, int Which) override {}
};
