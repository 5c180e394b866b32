/*
 * Runs a drop-down menu that links a profile's parameters to the live view, and shows an alert
 * when such a link is lost. The menu reads each parameter's source when it opens and shows it as a
 * picture, a check mark or nothing; a click writes a new source to the camera. Snap and merge has
 * no camera parameter, so its source lives in the binder and changes are passed on through a
 * callback. The alert part listens to the camera's source changes, and its two buttons open the
 * explorer's page or switch the alerts off.
 */
#include "ui/camera/widgets/LiveLinkControls.h"

#include <QMenu>
#include <QSignalBlocker>

#include "camera/params/ZorvikParam.h"
#include "camera/params/ZorvikParams.h"
#include "camera/params/ZorvikParamsSynthetic.h"
#include "camera/acquisition/ZorvikForms.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"
#include "platform/widgets/AlertWindows.h"
#include "platform/widgets/ResourceText.h"
#include "ui/camera/widgets/ExplorerForm.h"

namespace {

RESOURCE_STRING(SLiveLinkUnlinkedCaption, "%s Unlinked");
RESOURCE_STRING(SLiveLinkUnlinkedText, "Parameter %s in the %s profile has been unlinked from Live View");
RESOURCE_STRING(SLiveLinkConfigureHint, "Configure Live Links");
RESOURCE_STRING(SLiveLinkStopHint, "Stop showing these notifications");

// The order must match that of fParamBtns in the constructor, since one index picks both the
// button and its parameter: index 3 is the color balance button and ColorCalibrationID.
const TGUID LinkableParams[LiveLinkParamCount] = {
    TZorvikParams::BinningID,       TZorvikParamCaptureRegion::Identity, TZorvikParams::ClearingModeID,
    TZorvikParams::ColorCalibrationID, TZorvikParams::ColorOutputID,     TZorvikParams::ExposureTimeID,
    TZorvikParams::ReadoutID,
};

}  // namespace

// Any source not named here, psUser among them, gives -1, which SetImage takes as neither picture
// nor check mark.
int LiveLinkSourceImage(TParamSource Source) {
    switch (Source) {
    case psLink: return LiveLinkImageIndex;
    case psDefault: return LiveLinkDefaultImageIndex;
    case psNoChange: return LiveLinkNoChangeImageIndex;
    default: return -1;
    }
}

// The index is not checked; it must lie from 0 to LiveLinkParamCount - 1.
const TGUID& LiveLinkParamID(int Index) { return LinkableParams[Index]; }

// HandleAlertButtonClick tells the buttons apart by index, 0 for configuring and 1 for stopping,
// so a change of order here needs the same change there.
QList<TAlertWindowManager::TButton> LiveLinkAlertButtons() {
    return {{QIcon(), ResourceText(SLiveLinkConfigureHint)}, {QIcon(), ResourceText(SLiveLinkStopHint)}};
}

// ---------------------------------------------------------------------------
// TAssistLiveLinksDropDown

TAssistLiveLinksDropDown::TAssistLiveLinksDropDown(TBarSubItem* LiveLinksSubItem, TBarButton* BinningBtn,
                                                   TBarButton* CaptureRegionBtn, TBarButton* ClearingBtn,
                                                   TBarButton* ColorBalanceBtn, TBarButton* ColorOutputBtn,
                                                   TBarButton* ExposureBtn, TBarButton* ReadoutBtn,
                                                   TBarButton* SnapAndMergeBtn, TBarButton* LinkAllBtn,
                                                   TBarButton* LinkNoneBtn, std::int32_t AProfile)
    : fLiveLinksSubItem(LiveLinksSubItem),
      fParamBtns{BinningBtn, CaptureRegionBtn, ClearingBtn, ColorBalanceBtn, ColorOutputBtn, ExposureBtn, ReadoutBtn},
      fSnapAndMergeBtn(SnapAndMergeBtn),
      fLinkAllBtn(LinkAllBtn),
      fLinkNoneBtn(LinkNoneBtn),
      fLinkProfile(AProfile) {
    // a check mark stands in for a source whose picture the owner's images lack
    for (TBarButton* b : fParamBtns)
        if (b) b->setCheckable(true);
    // Any of the buttons may be null, and the methods below test for that before use. The sub-item
    // is used without a test and must be given.
    if (fSnapAndMergeBtn) fSnapAndMergeBtn->setCheckable(true);
}

// The hooked handlers capture this binder while the menu items may live on, so they have to be cut
// here.
TAssistLiveLinksDropDown::~TAssistLiveLinksDropDown() { Unhook(); }

// Gives null when there is no camera, when it has no parameters or when it lacks this one. Callers
// treat the three alike and skip the parameter.
TZorvikParamInterface* TAssistLiveLinksDropDown::FindParam(const TGUID& ParamID) const {
    TZorvikCameraInterface* camera = Camera();
    TZorvikParamsInterface* params = camera ? camera->Params() : nullptr;
    return params ? params->FindParam(ParamID) : nullptr;
}

void TAssistLiveLinksDropDown::Hook(QAction* Item, std::function<void()> Handler) {
    if (!Item) return;
    // With the item as context the connection ends when the item is destroyed. It is also
    // recorded, so that Unhook can end it earlier.
    fHooks.push_back(QObject::connect(Item, &QAction::triggered, Item,
                                      [Handler = std::move(Handler)] { CallGuarded(Handler); }));
}

void TAssistLiveLinksDropDown::Unhook() {
    for (const QMetaObject::Connection& c : fHooks) QObject::disconnect(c);
    fHooks.clear();
}

void TAssistLiveLinksDropDown::SetImage(TBarButton* Button, int Index) {
    // The picture has to be set first, because the line below judges by the icon that results.
    // Index -1 leaves the button unchecked; an index of 0 or more checks it only if no icon came
    // of it. This also overrides the check state that Qt flips by itself when a checkable item is
    // clicked.
    SetBarItemImageIndex(Button, Index, fImages);
    // an image the owner's list lacks is shown as a check mark
    const QSignalBlocker block(Button);
    Button->setChecked(Index >= 0 && Button->icon().isNull());
}

// Connects the items only for an open camera. It sets no pictures; those are refreshed each time
// the menu is about to show.
void TAssistLiveLinksDropDown::UpdateControl() {
    const bool enabled = Camera() && Camera()->IsOpen();
    fLiveLinksSubItem->setEnabled(enabled);
    if (!enabled) {
        ReleaseControl();
        return;
    }
    // Without this a second run would hook each item twice, and one click would toggle a link on
    // and straight off again.
    Unhook();
    // each item's tool tip names its source
    fLiveLinksSubItem->Menu()->setToolTipsVisible(true);
    fHooks.push_back(QObject::connect(fLiveLinksSubItem->Menu(), &QMenu::aboutToShow, fLiveLinksSubItem,
                                      [this] { CallGuarded([this] { HandleSubItemClick(); }); }));
    // The index is captured by value, so each handler keeps its own parameter after the loop ends.
    for (int i = 0; i < LiveLinkParamCount; ++i) Hook(fParamBtns[i], [this, i] { HandleParamClick(i); });
    Hook(fSnapAndMergeBtn, [this] { HandleSnapAndMergeClick(); });
    Hook(fLinkAllBtn, [this] { HandleLinkAllClick(); });
    Hook(fLinkNoneBtn, [this] { HandleLinkNoneClick(); });
}

void TAssistLiveLinksDropDown::ReleaseControl() { Unhook(); }

void TAssistLiveLinksDropDown::UpdateState() {
    const bool enabled = Camera() && Camera()->IsOpen();
    fLiveLinksSubItem->setEnabled(enabled);
    if (!enabled) return;
    for (int i = 0; i < LiveLinkParamCount; ++i) ShowLink(fParamBtns[i], FindParam(LinkableParams[i]));
    // Read from the binder's own field, not from the camera. A source other than psUser or psLink
    // leaves the picture as it was.
    if (fSnapAndMergeBtn) {
        if (fSnapAndMergeSource == psUser)
            SetImage(fSnapAndMergeBtn, -1);
        else if (fSnapAndMergeSource == psLink)
            SetImage(fSnapAndMergeBtn, LiveLinkImageIndex);
    }
}

void TAssistLiveLinksDropDown::HandleSubItemClick() { UpdateState(); }

void TAssistLiveLinksDropDown::ShowLink(TBarButton* Button, TZorvikParamInterface* Param) {
    if (!Button) return;
    if (!Param) {
        // A parameter the camera lacks hides its item instead of disabling it. The item is shown
        // again further down, as another camera may have the parameter.
        Button->setVisible(false);
        return;
    }
    Button->setVisible(true);
    const TParamSource source = Param->GetSource(fLinkProfile);
    SetImage(Button, LiveLinkSourceImage(source));
    Button->setToolTip(QString::fromStdString(ParamSourceAsString(source)));
}

// Every source but psLink turns into psLink, and psLink turns into psUser. A parameter that began
// at psDefault therefore goes to psLink and then psUser; toggling does not bring psDefault back.
void TAssistLiveLinksDropDown::ToggleLink(const TGUID& ParamID) {
    TZorvikParamInterface* param = FindParam(ParamID);
    if (!param) return;
    param->SetSource(fLinkProfile, param->GetSource(fLinkProfile) == psLink ? psUser : psLink);
}

void TAssistLiveLinksDropDown::LinkParam(const TGUID& ParamID) {
    if (TZorvikParamInterface* param = FindParam(ParamID)) param->SetSource(fLinkProfile, psLink);
}

// Sets psUser whatever the source was, so the command to link none also changes parameters that
// stood at psDefault and were not linked.
void TAssistLiveLinksDropDown::UnlinkParam(const TGUID& ParamID) {
    if (TZorvikParamInterface* param = FindParam(ParamID)) param->SetSource(fLinkProfile, psUser);
}

void TAssistLiveLinksDropDown::HandleParamClick(int Index) { ToggleLink(LinkableParams[Index]); }

void TAssistLiveLinksDropDown::HandleLinkAllClick() {
    // Parameters the camera does not have are passed over inside LinkParam, so the whole table can
    // be walked for any camera.
    for (const TGUID& id : LinkableParams) LinkParam(id);
    if (fSnapAndMergeBtn) LinkSnapAndMerge();
}

void TAssistLiveLinksDropDown::HandleLinkNoneClick() {
    for (const TGUID& id : LinkableParams) UnlinkParam(id);
    if (fSnapAndMergeBtn) UnlinkSnapAndMerge();
}

void TAssistLiveLinksDropDown::HandleSnapAndMergeClick() { ToggleSnapAndMerge(fSnapAndMergeSource); }

// Only the two sources that LinkSnapAndMerge and UnlinkSnapAndMerge set are handled; with another
// one a click changes nothing.
void TAssistLiveLinksDropDown::ToggleSnapAndMerge(TParamSource Source) {
    if (!fSnapAndMergeBtn) return;
    if (Source == psUser)
        LinkSnapAndMerge();
    else if (Source == psLink)
        UnlinkSnapAndMerge();
}

// While linked the profile is 1; unlinking puts back the menu's own. With fLinkProfile at 2,
// linking gives 1 and unlinking gives 2. Both fields are set before the callback, so its receiver
// reads the new values. It is called even if the link was already there.
void TAssistLiveLinksDropDown::LinkSnapAndMerge() {
    if (!fSnapAndMergeBtn) return;
    fSnapAndMergeSource = psLink;
    fSnapAndMergeProfile = 1;
    SetImage(fSnapAndMergeBtn, LiveLinkImageIndex);
    if (OnSnapAndMerge) OnSnapAndMerge(this);
}

void TAssistLiveLinksDropDown::UnlinkSnapAndMerge() {
    if (!fSnapAndMergeBtn) return;
    fSnapAndMergeSource = psUser;
    fSnapAndMergeProfile = fLinkProfile;
    SetImage(fSnapAndMergeBtn, -1);
    if (OnSnapAndMerge) OnSnapAndMerge(this);
}

// ---------------------------------------------------------------------------
// TAssistAlert

void TAssistAlert::UpdateControl() {
    // Without an alert manager there is nothing to connect, but the state is still updated.
    if (fAlertMgr) {
        fOnButtonClick.Attach(QObject::connect(fAlertMgr, &TAlertWindowManager::ButtonClick, fAlertMgr,
                                               [this](TAlertWindow* Window, int Index) {
                                                   CallGuarded([&] { HandleAlertButtonClick(Window, Index); });
                                               }));
        fOnCaptionButtonClick.Attach(QObject::connect(
            fAlertMgr, &TAlertWindowManager::CaptionButtonClick, fAlertMgr, [this](TAlertWindow* Window, int Which) {
                CallGuarded([&] { HandleAlertCaptionButtonClick(Window, Which); });
            }));
    }
    UpdateState();
}

// Both handlers capture this binder, so they are detached when it lets go of the control.
void TAssistAlert::ReleaseControl() {
    fOnButtonClick.Detach();
    fOnCaptionButtonClick.Detach();
}

// ---------------------------------------------------------------------------
// TAssistAlertLiveLinkAutoUnlink

void TAssistAlertLiveLinkAutoUnlink::AddCameraEvents() {
    // The base class adds its events first and, in RemoveCameraEvents, removes them last, so the
    // two methods mirror each other. A camera without parameters has no source changes to follow.
    TAssistAlert::AddCameraEvents();
    if (Camera() && Camera()->Params())
        Camera()->Params()->OnParamSourceChange()->Add(this, &TAssistAlertLiveLinkAutoUnlink::HandleParamSourceChange);
}

void TAssistAlertLiveLinkAutoUnlink::RemoveCameraEvents() {
    if (Camera() && Camera()->Params())
        Camera()->Params()->OnParamSourceChange()->Remove(this,
                                                          &TAssistAlertLiveLinkAutoUnlink::HandleParamSourceChange);
    TAssistAlert::RemoveCameraEvents();
}

void TAssistAlertLiveLinkAutoUnlink::HandleParamSourceChange(TZorvikParamInterface* Sender, std::int32_t iProfile,
                                                             TParamSource OldSource, TParamSource NewSource) {
    if (!Sender || !System() || !AlertMgr() || !System()->LiveLinkNotifyAutoUnlink()) return;
    // Only the loss of a link counts: psLink to psUser raises an alert, while psUser to psDefault
    // and psLink to psLink do not.
    if (OldSource != psLink || NewSource == psLink) return;
    const std::string name = Sender->Name();
    TZorvikParamsInterface* params = Sender->Params();
    // If the parameter gives no parameter set, the profile name stays empty and the alert appears
    // all the same.
    const std::string profile = params ? params->GetProfileName(iProfile) : std::string();
    AlertMgr()->Show(QString::fromStdString(Format(LoadResString(SLiveLinkUnlinkedCaption), {name})),
                     QString::fromStdString(Format(LoadResString(SLiveLinkUnlinkedText), {name, profile})), 0);
}

void TAssistAlertLiveLinkAutoUnlink::HandleAlertButtonClick(TAlertWindow*, int ButtonIndex) {
    TZorvikSystemInterface* system = System();
    if (!system) return;
    switch (ButtonIndex) {
    case 0: {
        // the explorer of the camera system's forms holder
        TZorvikFormsInterface* forms = system->Forms();
        // The cast of a null pointer gives null, so a missing forms holder, a missing explorer or
        // a form of another class all end in doing nothing.
        if (auto* explorer = qobject_cast<TZorvikExplorerForm*>(forms ? forms->Explorer() : nullptr))
            explorer->ShowLiveLinksPage();
        break;
    }
    case 1: {
        // The option is changed before the explorer reloads it, or the page would show the old
        // value. From here on HandleParamSourceChange returns early and shows no alert until the
        // option is turned on again.
        system->SetLiveLinkNotifyAutoUnlink(false);
        // an explorer already made shows the option as it now is
        auto* forms = dynamic_cast<TZorvikForms*>(system->Forms());
        // Made belongs to the concrete TZorvikForms, hence the dynamic cast above; a holder of
        // another class gives null and the reload is skipped.
        if (auto* explorer = qobject_cast<TZorvikExplorerForm*>(forms ? forms->Made(TZorvikFormKind::Explorer) : nullptr))
            explorer->LoadLiveLinkOptions();
        break;
    }
    default: break;
    }
}
