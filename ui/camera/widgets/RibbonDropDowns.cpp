/*
 * Ties sets of check buttons, and mostly a ribbon sub-item, to an enumerated camera parameter for
 * one profile. The base class carries the path: UpdateControl tags, shows and hooks the buttons
 * and ends in UpdateValue, which reads the parameter and passes the value on to UpdateExtras. A
 * click runs HandleButtonClick, which takes the value from the button's tag, writes it if the
 * parameter is settable and calls UpdateValue again, so the items are refreshed from the parameter
 * and not from the click. The derived binders supply their lists of buttons and values, the test
 * for supported choices and the dependent images or edits. The colour balance buttons leave this
 * path: their tags are positions in the camera's calibration list, filled in by BindParam, so the
 * tags must be renewed whenever another parameter is bound.
 */
#include "ui/camera/widgets/RibbonDropDowns.h"

#include <QMenu>
#include <QSignalBlocker>

#include <cstdint>
#include <string>

#include "camera/params/ZorvikParamsColor.h"
#include "camera/params/ZorvikParamsNative.h"
#include "camera/params/ZorvikParamsSynthetic.h"
#include "platform/text/Format.h"
#include "platform/widgets/QtText.h"

namespace {

// Blocks the signals only for the length of the call; the blocker's destructor restores the
// earlier state. The button must be checkable, since QAction ignores setChecked otherwise.
void SetButtonDown(QAction* Button, bool Value) {
    const QSignalBlocker block(Button);
    Button->setChecked(Value);
}

// An item that follows the selection of a drop-down and its own parameter's
// settability.
void EnableExtra(QAction* Item, bool Value) {
    // A dependent item may be left out by passing null.
    if (Item) Item->setEnabled(Value);
}

// Finds another parameter in the set that Param belongs to and asks it about the same profile. A
// missing Param, a missing set or a camera without that parameter all give false, so the dependent
// items end up disabled.
bool OwnSettable(TZorvikParamInterface* Param, const TGUID& Id, std::int32_t Profile) {
    TZorvikParamsInterface* params = Param ? Param->Params() : nullptr;
    TZorvikParamInterface* own = params ? params->FindParam(Id) : nullptr;
    return own && own->GetSettable(Profile);
}

}  // namespace

// The images lie in the order of the enumeration, so the value is an offset from the first: 1
// gives 169 and coRaw gives 170. A value above coRaw falls back to 168 rather than running on into
// the data destination's 171.
int ColorOutputImage(std::uint32_t Value) {
    return Value <= coRaw ? ColorOutputImageIndex + int(Value) : ColorOutputImageIndex;
}

// Only 1 selects the folder picture (171); another value, 0 or unknown, shows memory (41).
int DataDestinationImage(std::uint32_t Value) {
    return Value == 1 ? DataDestinationFolderImageIndex : DataDestinationMemoryImageIndex;
}

// ---------------------------------------------------------------------------
// TAssistOptionDropDown

TAssistOptionDropDown::TAssistOptionDropDown(const TGUID& AParamId, std::int32_t AProfile, TBarSubItem* ASubItem,
                                             std::vector<TBarButton*> AButtons, std::vector<std::uint32_t> AValues)
    : TAssistRibbonParam(AParamId, AProfile),
      fSubItem(ASubItem),
      fButtons(std::move(AButtons)),
      fValues(std::move(AValues)) {
    // Without this the later setChecked calls would have no effect. It also makes Qt flip the
    // check by itself on a click, which is why HandleButtonClick ends with a refresh.
    for (TBarButton* b : fButtons) b->setCheckable(true);
    // Has to be read before the first SetImageIndex, which may replace the icon; it is the
    // fallback when the image list has no picture.
    if (fSubItem) fOwnIcon = fSubItem->icon();
}

// The images may arrive after the binder has set an index. An index already held is drawn again
// from the new list; a negative one means that none was set, and the icon stays untouched.
void TAssistOptionDropDown::SetImages(const TBarImageList* Images) {
    fImages = Images;
    if (fSubItem && BarItemImageIndex(fSubItem) >= 0) SetImageIndex(BarItemImageIndex(fSubItem));
}

// False without a bound parameter, so callers need no separate test before asking.
bool TAssistOptionDropDown::Settable() const { return Param() && Param()->GetSettable(Profile()); }

// The default offers the whole list of choices; binders whose choices depend on the camera
// override it.
bool TAssistOptionDropDown::Supported(std::uint32_t) { return true; }

// The capture region and the colour balance have no sub-item, so a null one is accepted.
void TAssistOptionDropDown::SetImageIndex(int Index) {
    if (!fSubItem) return;
    SetBarItemImageIndex(fSubItem, Index, fImages);
    // the caption and the checked choice tell the value where the list has no picture for it
    if (fSubItem->icon().isNull()) fSubItem->setIcon(fOwnIcon);
}

// Dropping the old connections first makes repeated calls harmless; otherwise a second
// UpdateControl would leave two connections for a button and one click would be handled twice. The
// button is the context object, so Qt ends the connection when the button is destroyed. The lambda
// also holds this binder, so the hooks must be gone before the binder is; its destructor calls
// UnhookButtons.
void TAssistOptionDropDown::HookButtons() {
    UnhookButtons();
    for (TBarButton* b : fButtons)
        fHooks.push_back(QObject::connect(b, &QAction::triggered, b,
                                          [this, b] { CallGuarded([this, b] { HandleButtonClick(b); }); }));
}

// May be called with no hooks, or after a button was destroyed: disconnecting a dead connection
// does nothing.
void TAssistOptionDropDown::UnhookButtons() {
    for (const QMetaObject::Connection& c : fHooks) QObject::disconnect(c);
    fHooks.clear();
}

// The order matters: visibility and tags are settled first, then the clicks are hooked, and
// UpdateValue comes last because it reads the visibility set here. A parameter that is not an
// enumeration is handled as no parameter.
void TAssistOptionDropDown::UpdateControl() {
    if (!ParamAs<TZorvikParamEnum>()) {
        ReleaseControl();
        return;
    }
    if (fSubItem) fSubItem->setVisible(true);
    // fButtons and fValues run in parallel, so a derived constructor must give both lists in the
    // same order and length.
    for (std::size_t i = 0; i < fButtons.size(); ++i) {
        TBarButton* b = fButtons[i];
        const bool supported = Supported(fValues[i]);
        b->setVisible(supported);
        b->setEnabled(true);
        SetBarItemTag(b, supported ? std::int64_t(fValues[i]) : 0);
    }
    HookButtons();
    UpdateValue();
}

// Reads everything anew from the parameter, so it can be called at any time, also when nothing is
// bound. The caption is the parameter's own text for the profile, not the checked button's text.
void TAssistOptionDropDown::UpdateValue() {
    auto* param = ParamAs<TZorvikParamEnum>();
    if (!param) {
        ReleaseControl();
        return;
    }
    const bool settable = Settable();
    const std::uint32_t value = param->GetValue(Profile());
    if (fSubItem) {
        fSubItem->setEnabled(settable);
        fSubItem->setText(Q(param->GetAsString(Profile())));
    }
    for (std::size_t i = 0; i < fButtons.size(); ++i) {
        fButtons[i]->setEnabled(settable);
        // A hidden choice is never shown as checked, even when the parameter holds its value; then
        // no button is down and only the caption tells the value.
        SetButtonDown(fButtons[i], fButtons[i]->isVisible() && fValues[i] == value);
    }
    UpdateExtras(value);
}

// Leaves the buttons' checks, tags and visibility as they were, since the next UpdateControl or
// UpdateValue sets them again. Derived classes that show something while unbound must do so after
// this call, because it empties the caption.
void TAssistOptionDropDown::ReleaseControl() {
    UnhookButtons();
    if (fSubItem) {
        fSubItem->setVisible(!AutoHide());
        fSubItem->setEnabled(false);
        fSubItem->setText(QString());
    }
    for (TBarButton* b : fButtons) b->setEnabled(false);
}

// By the time this runs Qt has already toggled the button, so a click on the current choice has
// unchecked it. The closing UpdateValue checks it again, and it also takes the check off a choice
// that could not be written.
void TAssistOptionDropDown::HandleButtonClick(QAction* Sender) {
    auto* param = ParamAs<TZorvikParamEnum>();
    // the parameter's SetValue does not test settability: a linked profile
    // stays as it is
    if (param && Settable()) param->SetValue(Profile(), static_cast<std::uint32_t>(BarItemTag(Sender)));
    // the clicked button's check follows the value, written or not
    UpdateValue();
}

// ---------------------------------------------------------------------------
// Colour output

TAssistColorButtonDropDown::TAssistColorButtonDropDown(TBarSubItem* AColorSubItem, TBarButton* AColorBtn,
                                                       TBarButton* AMonoBtn, TBarButton* ARawBtn,
                                                       std::int32_t AProfile)
    : TAssistOptionDropDown(TZorvikParamColorOutput::Identity, AProfile, AColorSubItem,
                            {AColorBtn, AMonoBtn, ARawBtn}, {coColor, coMono, coRaw}) {}

// The base binds by identity; this then drops a parameter that is not an enumeration or not of the
// colour output class. After ClearParam the rest of the binder sees no parameter and takes the
// released path.
void TAssistColorButtonDropDown::BindParam() {
    TAssistOptionDropDown::BindParam();
    if (Param() && (Param()->Type() != ptEnum || !ParamAs<TZorvikParamColorOutput>())) ClearParam();
}

// The range test comes before the cast, so that only numbers up to coRaw are turned into a
// TColorOutput and looked up in the set.
bool TAssistColorButtonDropDown::Supported(std::uint32_t Value) {
    auto* param = ParamAs<TZorvikParamColorOutput>();
    return param && Value <= coRaw && param->SupportedColorOutputs().Contains(TColorOutput(Value));
}

void TAssistColorButtonDropDown::UpdateExtras(std::uint32_t Value) { SetImageIndex(ColorOutputImage(Value)); }

// ---------------------------------------------------------------------------
// Data destination

TAssistDataDestinationButtonDropDown::TAssistDataDestinationButtonDropDown(TBarSubItem* ADataDestSubItem,
                                                                           TBarButton* AMemoryBtn,
                                                                           TBarButton* ADefaultBtn,
                                                                           std::int32_t AProfile)
    : TAssistOptionDropDown(TZorvikParamDataDestination::Identity, AProfile, ADataDestSubItem,
                            {AMemoryBtn, ADefaultBtn}, {0, 1}) {}

void TAssistDataDestinationButtonDropDown::AfterConstruction() {
    TAssistOptionDropDown::AfterConstruction();
    if (!Camera()) UpdateValue();  // no camera (or no driver) from the start: the unbound state
}

// Unlike the base, an unbound binder here still shows a choice. ReleaseControl has to run first,
// since it clears the caption that is then filled in; the sub-item and the buttons stay disabled.
void TAssistDataDestinationButtonDropDown::UpdateValue() {
    if (!ParamAs<TZorvikParamEnum>()) {
        ReleaseControl();
        // an unbound destination reads as memory
        if (fSubItem) fSubItem->setText(fButtons.empty() ? QStringLiteral("Memory") : fButtons[0]->text());
        // Position 0 is the memory button, by the order given in the constructor; the others are
        // cleared, so a check left from an earlier camera does not remain.
        for (std::size_t i = 0; i < fButtons.size(); ++i) SetButtonDown(fButtons[i], i == 0);
        SetImageIndex(DataDestinationMemoryImageIndex);
        return;
    }
    TAssistOptionDropDown::UpdateValue();
}

void TAssistDataDestinationButtonDropDown::UpdateExtras(std::uint32_t Value) {
    SetImageIndex(DataDestinationImage(Value));
}

// ---------------------------------------------------------------------------
// Capture region

TAssistCaptureRegionDropDown::TAssistCaptureRegionDropDown(QMenu* ADropDownMenu, TBarButton* ASensorBtn,
                                                           TBarButton* AROIBtn, std::int32_t AProfile)
    : TAssistOptionDropDown(TZorvikParamCaptureRegion::Identity, AProfile, nullptr, {ASensorBtn, AROIBtn}, {0, 1}),
      fDropDownMenu(ADropDownMenu) {}

// The base call may have released the binder, so the menu is hooked only while a parameter is
// bound. Attach replaces an earlier connection, so repeated calls leave a single one.
void TAssistCaptureRegionDropDown::UpdateControl() {
    TAssistOptionDropDown::UpdateControl();
    if (ParamAs<TZorvikParamEnum>())
        fOnPopup.Attach(QObject::connect(fDropDownMenu, &QMenu::aboutToShow, fDropDownMenu,
                                         [this] { CallGuarded([this] { HandlePopup(); }); }));
}

void TAssistCaptureRegionDropDown::HandlePopup() { UpdateValue(); }

// Handles a repeated choice on top of the normal click. For example, with profile 2 at 1 and
// linked, and the live profile also at 1, clicking ROI again signals a change for profile 1. Had
// profile 2 been at 0, the click would be an ordinary write and no extra signal would follow.
void TAssistCaptureRegionDropDown::HandleButtonClick(QAction* Sender) {
    constexpr std::int32_t LiveProfile = 1;
    auto* param = ParamAs<TZorvikParamEnum>();
    const auto value = static_cast<std::uint32_t>(BarItemTag(Sender));
    // Must be worked out before the base call: after a successful write the value would equal the
    // clicked one in any case, and each click would look like a repeat.
    const bool again = param && Settable() && param->GetValue(Profile()) == value;
    TAssistOptionDropDown::HandleButtonClick(Sender);
    // The base call can set off other handlers, so the binding is compared again; if the parameter
    // has changed meanwhile, the old pointer is not used any more.
    if (!again || param != ParamAs<TZorvikParamEnum>()) return;
    // The live profile counts as following when it is this profile itself, or when this profile's
    // value comes from a link and the live value is the same.
    const bool liveFollows =
        Profile() == LiveProfile || (param->GetSource(Profile()) == psLink && param->GetValue(LiveProfile) == value);
    if (liveFollows) param->SignalChange(LiveProfile);
}

void TAssistCaptureRegionDropDown::ReleaseControl() {
    fOnPopup.Detach();
    TAssistOptionDropDown::ReleaseControl();
}

// ---------------------------------------------------------------------------
// Movie method

TAssistMovieLengthButtonDropDown::TAssistMovieLengthButtonDropDown(
    TBarSubItem* ABarSubItem, TBarButton* AElapsedTimeBtn, TBarButton* AFrameCountBtn, TBarButton* AUnlimitedBtn,
    TBarButton* ACircularBtn, TBarStatic* ADurationStatic, TBarEdit* ADurationEdit, TBarStatic* AFrameCountStatic,
    TBarEdit* AFrameCountEdit, std::int32_t AProfile)
    : TAssistOptionDropDown(TZorvikParamMovieMethod::Identity, AProfile, ABarSubItem,
                            {AElapsedTimeBtn, AFrameCountBtn, AUnlimitedBtn, ACircularBtn},
                            {mmElapsedTime, mmFrameCount, mmUnlimited, mmCircular}),
      fDurationStatic(ADurationStatic),
      fDurationEdit(ADurationEdit),
      fFrameCountStatic(AFrameCountStatic),
      fFrameCountEdit(AFrameCountEdit) {}

// At most one pair is enabled: elapsed time can enable the duration pair, frame count and circular
// the frame-count pair, and unlimited neither. The values are tested first, so the other parameter
// is looked up only for a method that uses it.
void TAssistMovieLengthButtonDropDown::UpdateExtras(std::uint32_t Value) {
    const bool duration =
        Value == mmElapsedTime && OwnSettable(Param(), TZorvikParamMovieDuration::Identity, Profile());
    const bool frames = (Value == mmFrameCount || Value == mmCircular) &&
                        OwnSettable(Param(), TZorvikParamMovieFrameCount::Identity, Profile());
    EnableExtra(fDurationStatic, duration);
    EnableExtra(fDurationEdit, duration);
    EnableExtra(fFrameCountStatic, frames);
    EnableExtra(fFrameCountEdit, frames);
}

// ---------------------------------------------------------------------------
// Movie trigger

TAssistMovieTriggerButtonDropDown::TAssistMovieTriggerButtonDropDown(
    TBarSubItem* ABarSubItem, TBarButton* ATimelapseBtn, TBarButton* ANoDelayBtn, TBarButton* AFirstFrameBtn,
    TBarButton* AFirstFrameTimeLapseBtn, TBarButton* AEachFrameBtn, TBarButton* AEachFrameExposureBtn,
    TBarStatic* AIntervalStatic, TBarEdit* AIntervalEdit, std::int32_t AProfile)
    : TAssistOptionDropDown(TZorvikParamMovieTrigger::Identity, AProfile, ABarSubItem,
                            {ATimelapseBtn, ANoDelayBtn, AFirstFrameBtn, AFirstFrameTimeLapseBtn, AEachFrameBtn,
                             AEachFrameExposureBtn},
                            {ftTimeLapse, ftNoDelay, ftFirstFrame, ftFirstFrameTimeLapse, ftEachFrame,
                             ftEachFrameExposure}),
      fIntervalStatic(AIntervalStatic),
      fIntervalEdit(AIntervalEdit) {}

// The bound is the last trigger of the enumeration, tested before the cast; the camera's own set
// then decides.
bool TAssistMovieTriggerButtonDropDown::Supported(std::uint32_t Value) {
    auto* param = ParamAs<TZorvikParamTrigger>();
    return param && Value <= ftEachFrameExposure && param->SupportedTriggers().Contains(TFrameTrigger(Value));
}

// Only ftTimeLapse enables the interval; ftFirstFrameTimeLapse leaves both items disabled.
void TAssistMovieTriggerButtonDropDown::UpdateExtras(std::uint32_t Value) {
    const bool interval =
        Value == ftTimeLapse && OwnSettable(Param(), TZorvikParamMovieTimeLapseInterval::Identity, Profile());
    EnableExtra(fIntervalStatic, interval);
    EnableExtra(fIntervalEdit, interval);
}

// ---------------------------------------------------------------------------
// Image trigger

TAssistImageTriggerButtonDropDown::TAssistImageTriggerButtonDropDown(TBarSubItem* ABarSubItem,
                                                                     TBarButton* ATimedExposureBtn,
                                                                     TBarButton* ATriggerImageBtn,
                                                                     TBarButton* ATriggerImageExposureBtn,
                                                                     std::int32_t AProfile)
    : TAssistOptionDropDown(TZorvikParamImageTrigger::Identity, AProfile, ABarSubItem,
                            {ATimedExposureBtn, ATriggerImageBtn, ATriggerImageExposureBtn},
                            {ftTimedExposure, ftFirstFrame, ftEachFrameExposure}) {}

// The buttons use just three values of the trigger enumeration, but the test covers its whole
// range, since the camera's set is expressed in the same type.
bool TAssistImageTriggerButtonDropDown::Supported(std::uint32_t Value) {
    auto* param = ParamAs<TZorvikParamTrigger>();
    return param && Value <= ftEachFrameExposure && param->SupportedTriggers().Contains(TFrameTrigger(Value));
}

// ---------------------------------------------------------------------------
// Colour balance

TAssistColorBalanceButtons::TAssistColorBalanceButtons(TBarButton* AHalogenBtn, TBarButton* ALEDBtn,
                                                       TBarButton* ADaylightBtn, TBarButton* AManualBtn,
                                                       std::int32_t AProfile)
    : TAssistOptionDropDown(TZorvikParamColorCalibration::Identity, AProfile, nullptr,
                            {AHalogenBtn, ALEDBtn, ADaylightBtn, AManualBtn}, {0, 1, 2, 3}) {}

// The order is tied to the button order in the constructor: BindParam compares the name at
// position i with the calibrations for button i.
const std::vector<std::string>& TAssistColorBalanceButtons::CalibrationNames() {
    static const std::vector<std::string> names = {"Halogen", "LED", "Daylight", "Manual"};
    return names;
}

namespace {
// The cast to unsigned char is needed because tolower is undefined for negative values, which a
// plain char can hold for bytes above 127.
bool SameText(const std::string& A, const std::string& B) {
    if (A.size() != B.size()) return false;
    for (std::size_t i = 0; i < A.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(A[i])) != std::tolower(static_cast<unsigned char>(B[i])))
            return false;
    return true;
}

// A button's Tag: the position of its calibration in the parameter's list,
// plus one (0: none). The calibrations themselves go with the camera.
std::int64_t CalibrationTag(std::size_t Position) { return std::int64_t(Position) + 1; }
}  // namespace

// Does the set-up that UpdateControl does elsewhere, because the choices come from the bound
// parameter's list. With the list Daylight, Manual, daylight, the Daylight button gets tag 1 and
// Manual tag 2; the third entry finds its button taken and is passed over, and Halogen and LED
// keep tag 0 and are hidden.
void TAssistColorBalanceButtons::BindParam() {
    TAssistOptionDropDown::BindParam();
    auto* param = ParamAs<TZorvikParamColorCalibration>();
    if (!param) {
        ClearParam();
        UpdateValue();
        return;
    }
    // Clicks are cut off while the tags change, and the old tags are cleared because they are
    // positions in the former list. The search below also relies on 0 meaning that a button has no
    // calibration yet.
    UnhookButtons();
    for (TBarButton* b : fButtons) SetBarItemTag(b, 0);
    const auto& calibrations = param->Calibrations();
    const auto& names = CalibrationNames();
    for (std::size_t c = 0; c < calibrations.size(); ++c)
        for (std::size_t i = 0; i < fButtons.size(); ++i)
            if (BarItemTag(fButtons[i]) == 0 && SameText(calibrations[c]->Name(), names[i])) {
                fButtons[i]->setVisible(true);
                SetBarItemTag(fButtons[i], CalibrationTag(c));
            }
    for (TBarButton* b : fButtons)
        if (BarItemTag(b) == 0) b->setVisible(false);
    HookButtons();
    UpdateValue();
}

void TAssistColorBalanceButtons::AfterConstruction() {
    TAssistOptionDropDown::AfterConstruction();
    if (!Camera()) UpdateValue();  // no camera (or no driver) from the start: nothing to balance
}

// Does not call the base, which would overwrite the list positions in the tags with the plain
// values from the constructor.
void TAssistColorBalanceButtons::UpdateControl() {
    // the set-up runs in BindParam; without a parameter the buttons write nothing
    if (!Param())
        for (TBarButton* b : fButtons) {
            b->setEnabled(false);
            if (AutoHide()) b->setVisible(false);
        }
}

// Calibrations are compared by pointer, not by name, so a second one with the same name does not
// check the button. If the current calibration belongs to no button, all of them are up.
void TAssistColorBalanceButtons::UpdateValue() {
    auto* param = ParamAs<TZorvikParamColorCalibration>();
    if (!param) {
        for (TBarButton* b : fButtons) b->setVisible(false);
        return;
    }
    const bool settable = Settable();
    const auto& calibrations = param->Calibrations();
    TZorvikColorCalibrationInterface* value = param->GetValue(Profile());
    for (TBarButton* b : fButtons) {
        const std::int64_t tag = BarItemTag(b);
        // Tag 3 stands for the entry at position 2. Both bounds are tested before the index is
        // formed, so tag 0 and a tag beyond the list select nothing.
        const bool mine = tag > 0 && std::size_t(tag) <= calibrations.size() &&
                          calibrations[std::size_t(tag - 1)].get() == value;
        b->setEnabled(settable);
        SetButtonDown(b, mine);
    }
}

// Only the clicks are cut off here; hiding and disabling without a parameter is left to
// UpdateValue and UpdateControl.
void TAssistColorBalanceButtons::ReleaseControl() { UnhookButtons(); }

// Replaces the base version because the value is a calibration object, not a number. The tag is
// checked against the current list, so a button without a calibration writes nothing, and the
// refresh then resets its check.
void TAssistColorBalanceButtons::HandleButtonClick(QAction* Sender) {
    auto* param = ParamAs<TZorvikParamColorCalibration>();
    if (param && Settable()) {
        const auto& calibrations = param->Calibrations();
        const std::int64_t tag = BarItemTag(Sender);
        if (tag > 0 && std::size_t(tag) <= calibrations.size())
            param->SetValue(Profile(), calibrations[std::size_t(tag - 1)].get());
    }
    UpdateValue();
}
