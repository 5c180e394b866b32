/*
 * Binds single camera parameters to ribbon items: combo box, label, edits, slider and the readout
 * field. BindParam turns away a parameter of the wrong kind, UpdateControl prepares the item and
 * connects its signal, and UpdateValue shows the value of the binder's profile. Input goes the
 * other way, from the item's signal through a handler to the parameter. Values are shown in the
 * inner widgets with their signals blocked, so that showing a value is not taken for input.
 * ReleaseControl disconnects and disables the item, and AutoHide decides whether it stays visible.
 */
#include "ui/camera/widgets/RibbonControls.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolTip>

#include <algorithm>
#include <limits>

#include "camera/params/ZorvikParamReadout.h"
#include "camera/params/ZorvikParamsNative.h"
#include "camera/params/ZorvikParamsSynthetic.h"
#include "platform/text/Format.h"
#include "platform/widgets/BarItems.h"
#include "platform/widgets/QtText.h"
#include "ui/camera/widgets/ReadoutForm.h"

namespace {

// An item hidden while unbound with AutoHide, shown otherwise.
void ShowReleased(QAction* Item, bool AutoHide) { Item->setVisible(!AutoHide); }

// Accepts null, so that the UpdateValue methods can disable an item without a parameter before
// they return.
bool Settable(const TZorvikParamInterface* Param, std::int32_t Profile) {
    return Param && Param->GetSettable(Profile);
}

}  // namespace

// ---------------------------------------------------------------------------

void TAssistRibbonParam::SetAutoHide(bool Value) {
    if (Value == AutoHide()) return;
    TAssistControlParam::SetAutoHide(Value);
    // An unbound item got its visibility from the old flag, so the release is repeated with the
    // new one. A bound item stays visible and meets the flag at its next release.
    if (!Param()) ReleaseControl();
}

// ---------------------------------------------------------------------------
// TAssistDXComboBox

TAssistDXComboBox::TAssistDXComboBox(TBarCombo* AComboBox, const TGUID& AParamId, std::int32_t AProfile)
    : TAssistRibbonParam(AParamId, AProfile), fComboBox(AComboBox) {}

void TAssistDXComboBox::BindParam() {
    TAssistControlParam::BindParam();
    // The type is known only after the base has bound the parameter. Once cleared, UpdateControl
    // finds none and releases the box.
    if (Param() && Param()->Type() != ptEnum) ClearParam();
}

void TAssistDXComboBox::UpdateControl() {
    auto* param = ParamAs<TZorvikParamEnum>();
    if (!param) {
        ReleaseControl();
        return;
    }
    fComboBox->setVisible(true);
    fOnChange.Detach();
    {
        // Clearing the list and adding the first item both move the current index. Unblocked, that
        // could reach HandleComboChange and write the first entry to the camera.
        const QSignalBlocker block(fComboBox->ComboBox());
        QComboBox* combo = fComboBox->ComboBox();
        combo->clear();
        const auto& names = param->EnumNames();
        const auto& values = param->EnumValues();
        // Names and values are paired by position, and the shorter list sets the end. Each item
        // carries its value as data, because the index need not equal it: with values 1, 2 and 4,
        // picking index 2 writes 4.
        for (std::size_t i = 0; i < names.size() && i < values.size(); ++i)
            combo->addItem(Q(names[i]), QVariant::fromValue<qlonglong>(values[i]));
    }
    fOnChange.Attach(QObject::connect(fComboBox, &TBarCombo::Changed, fComboBox,
                                      [this](int Index) { CallGuarded([&] { HandleComboChange(Index); }); }));
    UpdateValue();
}

void TAssistDXComboBox::UpdateValue() {
    auto* param = ParamAs<TZorvikParamEnum>();
    fComboBox->setEnabled(Settable(param, Profile()));
    if (!param) return;
    QComboBox* combo = fComboBox->ComboBox();
    const QSignalBlocker block(combo);
    // findData gives -1 for a value that is not in the list, which leaves the box without a
    // selection instead of showing a wrong entry.
    combo->setCurrentIndex(combo->findData(QVariant::fromValue<qlonglong>(param->GetValue(Profile()))));
}

void TAssistDXComboBox::HandleComboChange(int Index) {
    auto* param = ParamAs<TZorvikParamEnum>();
    QComboBox* combo = fComboBox->ComboBox();
    // a change without a selected item carries no value
    if (!param || Index < 0 || Index >= combo->count()) return;
    param->SetValue(Profile(), static_cast<std::uint32_t>(combo->itemData(Index).toLongLong()));
}

void TAssistDXComboBox::ReleaseControl() {
    ShowReleased(fComboBox, AutoHide());
    fOnChange.Detach();
    fComboBox->setEnabled(false);
    // Emptying the list moves the index to -1, which is no choice by the user.
    const QSignalBlocker block(fComboBox->ComboBox());
    fComboBox->ComboBox()->clear();
}

// ---------------------------------------------------------------------------
// TAssistDXLabel

std::string LabelCaption(TLabelOptions Options, const std::string& ProfileName, const std::string& Name,
                         const std::string& ValueText, TParamSource Source) {
    std::string source;
    if (Options.Contains(loSource)) {
        // Any other source leaves the text empty, and the caption then has no source part.
        switch (Source) {
        case psLink: source = "Live View"; break;
        case psDefault: source = "Factory Default"; break;
        case psNoChange: source = "No Change"; break;
        default: break;
        }
    }
    const bool name = Options.Contains(loName), value = Options.Contains(loValue);
    std::string caption;
    // With name "Gain", value "2" and psDefault, both options give "Gain (2): Factory Default",
    // the name alone "Gain (Factory Default):" and the value alone "2 (Factory Default)". Without
    // a source they give "Gain: 2", "Gain:" and "2".
    if (name && value)
        caption = source.empty() ? Name + ": " + ValueText : Name + " (" + ValueText + "): " + source;
    else if (name)
        caption = source.empty() ? Name + ":" : Name + " (" + source + "):";
    else if (value)
        caption = source.empty() ? ValueText : ValueText + " (" + source + ")";
    // The profile goes in front without a space, and stands alone as "[name]" when neither name
    // nor value is asked for.
    if (Options.Contains(loProfile)) caption = "[" + ProfileName + "]" + caption;
    return caption;
}

TAssistDXLabel::TAssistDXLabel(TBarStatic* ALabel, const TGUID& AParamId, std::int32_t AProfile)
    : TAssistRibbonParam(AParamId, AProfile), fLabel(ALabel) {}

void TAssistDXLabel::SetLabelOptions(TLabelOptions Value) {
    if (Value == fLabelOptions) return;
    fLabelOptions = Value;
    // Without a parameter there is nothing to compose; the options are kept for the next
    // UpdateValue.
    if (Param()) UpdateValue();
}

void TAssistDXLabel::UpdateControl() {
    if (!Param()) {
        ReleaseControl();
        return;
    }
    fLabel->setVisible(true);
    UpdateValue();
}

void TAssistDXLabel::UpdateValue() {
    TZorvikParamInterface* param = Param();
    fLabel->setEnabled(param != nullptr);
    // An unbound label is disabled but keeps its last caption.
    if (!param) return;
    const std::string profileName =
        fLabelOptions.Contains(loProfile) && param->Params() ? param->Params()->GetProfileName(Profile()) : "";
    fLabel->SetCaption(Q(LabelCaption(fLabelOptions, profileName, param->Name(), param->GetAsString(Profile()),
                                      param->GetSource(Profile()))));
}

void TAssistDXLabel::ReleaseControl() {
    ShowReleased(fLabel, AutoHide());
    fLabel->setEnabled(false);
}

// ---------------------------------------------------------------------------
// TAssistDXEdit

TAssistDXEdit::TAssistDXEdit(TBarEdit* AEdit, const TGUID& AParamId, std::int32_t AProfile)
    : TAssistRibbonParam(AParamId, AProfile), fEdit(AEdit) {}

void TAssistDXEdit::UpdateControl() {
    if (!Param()) {
        ReleaseControl();
        return;
    }
    fEdit->setVisible(true);
    fOnChange.Attach(QObject::connect(fEdit, &TBarEdit::Committed, fEdit,
                                      [this] { CallGuarded([this] { HandleEditChange(); }); }));
    UpdateValue();
}

void TAssistDXEdit::UpdateValue() {
    TZorvikParamInterface* param = Param();
    // EditEnabled is asked only when there is a parameter. Both calls are virtual: the movie edits
    // add their own condition and switch their title along with the edit.
    SetItemEnabled(param && EditEnabled());
    if (!param) return;
    const QSignalBlocker block(fEdit->LineEdit());
    fEdit->SetText(Q(param->GetAsString(Profile())));
}

// Only the entry differs between the edits, so derived classes override ApplyEntry and share this
// connection.
void TAssistDXEdit::HandleEditChange() { ApplyEntry(); }

void TAssistDXEdit::SetItemEnabled(bool Value) { fEdit->setEnabled(Value); }

bool TAssistDXEdit::EditEnabled() { return Settable(Param(), Profile()); }

void TAssistDXEdit::ReleaseControl() {
    ShowReleased(fEdit, AutoHide());
    fOnChange.Detach();
    SetItemEnabled(false);
}

// ---------------------------------------------------------------------------
// TAssistDXEditInteger

TAssistDXEditInteger::TAssistDXEditInteger(TBarEdit* AEdit, const TGUID& AParamId, std::int32_t AProfile)
    : TAssistDXEdit(AEdit, AParamId, AProfile) {}

void TAssistDXEditInteger::BindParam() {
    TAssistDXEdit::BindParam();
    // The type tag and the class are both checked, because ApplyEntry works through the integer
    // class and would otherwise ignore entries without a word.
    if (Param() && (Param()->Type() != ptInteger || !ParamAs<TZorvikParamInteger>())) ClearParam();
}

void TAssistDXEditInteger::ReleaseControl() {
    TAssistDXEdit::ReleaseControl();
    // The zero replaces the last value of a parameter that is gone. The exposure and movie edits
    // inherit this.
    const QSignalBlocker block(fEdit->LineEdit());
    fEdit->SetText(QStringLiteral("0"));
}

void TAssistDXEditInteger::ApplyEntry() {
    auto* param = ParamAs<TZorvikParamInteger>();
    if (!param) return;
    const std::string text = fEdit->Text().trimmed().toStdString();
    if (text.empty()) return;  // left as typed
    std::int64_t value = 0;
    if (!TryStrToInt64(text, value)) {
        // the value stays and is shown again; the error is reported once
        UpdateValue();
        // Called on text that has just failed to convert, for the error it raises. That error also
        // leaves the method, so the 0 in value is not written; UpdateValue has to come first for
        // the same reason.
        StrToInt64(text);
    }
    // limited to the parameter's limits by the parameter
    param->SetValue(Profile(), value);
    // The value is read back because it can differ from the entry: with limits of 1 to 100, an
    // entry of 500 shows as 100.
    UpdateValue();
}

// ---------------------------------------------------------------------------
// TAssistExposureTimeEdit

TAssistExposureTimeEdit::TAssistExposureTimeEdit(TBarEdit* AEdit, std::int32_t AProfile)
    : TAssistDXEditInteger(AEdit, TZorvikParamExposureTime::Identity, AProfile) {}

void TAssistExposureTimeEdit::BindParam() {
    TAssistDXEditInteger::BindParam();
    // An integer parameter of another class passes the base check but lacks the parsing of times
    // with units that ApplyEntry needs.
    if (Param() && !ParamAs<TZorvikParamExposureTime>()) ClearParam();
}

void TAssistExposureTimeEdit::ApplyEntry() {
    auto* param = ParamAs<TZorvikParamExposureTime>();
    if (!param) return;
    const bool accepted = param->TryParseInput(Profile(), fEdit->Text().toStdString());
    {
        // The text is rewritten whether or not the entry was accepted: an accepted one appears in
        // the parameter's own format, a refused one gives way to the current value.
        const QSignalBlocker block(fEdit->LineEdit());
        fEdit->SetText(Q(param->GetAsString(Profile())));
    }
    QLineEdit* edit = fEdit->LineEdit();
    // The hint blames the entry, so it is held back when the parameter cannot be set at all. The
    // edit must be visible because the hint is placed at its lower left corner.
    if (!accepted && param->GetSettable(Profile()) && edit->isVisible())
        QToolTip::showText(edit->mapToGlobal(QPoint(0, edit->height())),
                           QStringLiteral("<b>Invalid Exposure Time</b><br>Use optional units: s, ms, us or µs, min"),
                           edit);
}

// ---------------------------------------------------------------------------
// The movie edits

TAssistMovieEdit::TAssistMovieEdit(TBarStatic* ATitle, TBarEdit* AEdit, const TGUID& AParamId, std::int32_t AProfile)
    : TAssistDXEditInteger(AEdit, AParamId, AProfile), fTitle(ATitle) {}

void TAssistMovieEdit::ApplyEntry() {
    TZorvikParamInterface* param = Param();
    if (!param) return;
    // The result is not used: after a refused entry the current value simply returns, with neither
    // an error nor a hint.
    param->TryParseInput(Profile(), fEdit->Text().toStdString());
    const QSignalBlocker block(fEdit->LineEdit());
    fEdit->SetText(Q(param->GetAsString(Profile())));
}

void TAssistMovieEdit::SetItemEnabled(bool Value) {
    fEdit->setEnabled(Value);
    // The title is optional and may be null.
    if (fTitle) fTitle->setEnabled(Value);
}

// The parameter must be settable and the movie must also use it, as decided by Selected from
// another parameter of the same set.
bool TAssistMovieEdit::EditEnabled() { return Settable(Param(), Profile()) && Selected(); }

namespace {
// Finds the parameter of class T in the set that Param belongs to. The result is null when there
// is no parameter, no set, no match or a match of another class, and the callers then treat their
// edit as not selected.
template <class T>
T* Controlling(TZorvikParamInterface* Param) {
    TZorvikParamsInterface* params = Param ? Param->Params() : nullptr;
    return params ? dynamic_cast<T*>(params->FindParam(T::Identity)) : nullptr;
}
}  // namespace

TAssistMovieDurationEdit::TAssistMovieDurationEdit(TBarStatic* ATitle, TBarEdit* AEdit, std::int32_t AProfile)
    : TAssistMovieEdit(ATitle, AEdit, TZorvikParamMovieDuration::Identity, AProfile) {}

bool TAssistMovieDurationEdit::Selected() {
    auto* method = Controlling<TZorvikParamMovieMethod>(Param());
    return method && method->GetValue(Profile()) == mmElapsedTime;
}

TAssistMovieFrameCountEdit::TAssistMovieFrameCountEdit(TBarStatic* ATitle, TBarEdit* AEdit, std::int32_t AProfile)
    : TAssistMovieEdit(ATitle, AEdit, TZorvikParamMovieFrameCount::Identity, AProfile) {}

bool TAssistMovieFrameCountEdit::Selected() {
    auto* method = Controlling<TZorvikParamMovieMethod>(Param());
    if (!method) return false;
    const std::uint32_t value = method->GetValue(Profile());
    // A circular movie needs the count too, as the number of frames it keeps.
    return value == mmFrameCount || value == mmCircular;
}

TAssistMovieTimeLapseIntervalEdit::TAssistMovieTimeLapseIntervalEdit(TBarStatic* ATitle, TBarEdit* AEdit,
                                                                     std::int32_t AProfile)
    : TAssistMovieEdit(ATitle, AEdit, TZorvikParamMovieTimeLapseInterval::Identity, AProfile) {}

bool TAssistMovieTimeLapseIntervalEdit::Selected() {
    auto* trigger = Controlling<TZorvikParamMovieTrigger>(Param());
    return trigger && trigger->GetValue(Profile()) == ftTimeLapse;
}

// ---------------------------------------------------------------------------
// TAssistDXTrackBarInteger

std::int32_t TrackBarFrequency(std::int32_t Min, std::int32_t Max) {
    // Aims at about 20 ticks: 0 to 100 gives 101 / 20 = 5, while 1 to 10 gives 0 and is raised to
    // 1. The sum is done in 64 bits because the full 32-bit range has 4294967296 values, too many
    // for an int32.
    const std::int64_t frequency = (std::int64_t(Max) - std::int64_t(Min) + 1) / 20;
    return frequency > 0 ? std::int32_t(frequency) : 1;
}

namespace {
// The parameter counts in 64 bits and the slider in int. Values beyond stop at the end instead of
// wrapping: 5000000000 becomes 2147483647.
int ToInt(std::int64_t Value) {
    return int(std::clamp<std::int64_t>(Value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
}  // namespace

TAssistDXTrackBarInteger::TAssistDXTrackBarInteger(TBarTrackBar* ATrackBar, const TGUID& AParamId,
                                                   std::int32_t AProfile)
    : TAssistRibbonParam(AParamId, AProfile), fTrackBar(ATrackBar) {}

void TAssistDXTrackBarInteger::BindParam() {
    TAssistControlParam::BindParam();
    auto* param = ParamAs<TZorvikParamInteger>();
    if (!param || param->Type() != ptInteger) {
        ClearParam();
        return;
    }
    QSlider* slider = fTrackBar->Slider();
    // A new range can push the slider's position to one of its ends, and that move must not pass
    // for input.
    const QSignalBlocker block(slider);
    const int max = ToInt(param->MaxValue()), min = ToInt(param->MinValue());
    slider->setMaximum(max);
    slider->setMinimum(min);
    slider->setTickInterval(TrackBarFrequency(min, max));
}

void TAssistDXTrackBarInteger::UpdateControl() {
    if (!ParamAs<TZorvikParamInteger>()) {
        ReleaseControl();
        return;
    }
    fTrackBar->setVisible(true);
    fTrackBar->setEnabled(Settable(Param(), Profile()));
    fOnChange.Attach(QObject::connect(fTrackBar, &TBarTrackBar::Changed, fTrackBar,
                                      [this](int Value) { CallGuarded([&] { HandleTrackBarChange(Value); }); }));
    UpdateValue();
}

void TAssistDXTrackBarInteger::UpdateValue() {
    auto* param = ParamAs<TZorvikParamInteger>();
    fTrackBar->setEnabled(Settable(param, Profile()));
    if (!param) return;
    // The slider may show a value cut to its range. Without the blocker that cut value could be
    // written back over the real one.
    const QSignalBlocker block(fTrackBar->Slider());
    fTrackBar->Slider()->setValue(ToInt(param->GetValue(Profile())));
}

void TAssistDXTrackBarInteger::HandleTrackBarChange(int Value) {
    if (auto* param = ParamAs<TZorvikParamInteger>()) param->SetValue(Profile(), Value);
}

std::int64_t TAssistDXTrackBarInteger::GetMinValue() const {
    auto* param = ParamAs<TZorvikParamInteger>();
    // These limits come straight from the parameter, not cut to int as the slider's are. Unbound,
    // both read 0.
    return param ? param->MinValue() : 0;
}

std::int64_t TAssistDXTrackBarInteger::GetMaxValue() const {
    auto* param = ParamAs<TZorvikParamInteger>();
    return param ? param->MaxValue() : 0;
}

void TAssistDXTrackBarInteger::ReleaseControl() {
    // The slider keeps its range and position after a release; only BindParam and UpdateValue
    // change them.
    ShowReleased(fTrackBar, AutoHide());
    fOnChange.Detach();
    fTrackBar->setEnabled(false);
}

// ---------------------------------------------------------------------------
// TAssistReadoutEdit

TAssistReadoutEdit::TAssistReadoutEdit(TBarButtonEdit* AEdit, std::int32_t AProfile)
    : TAssistRibbonParam(TZorvikParamReadout::Identity, AProfile), fEdit(AEdit) {}

void TAssistReadoutEdit::BindParam() {
    TAssistControlParam::BindParam();
    if (Param() && (Param()->Type() != ptReadout || !ParamAs<TZorvikParamReadout>())) ClearParam();
}

void TAssistReadoutEdit::UpdateControl() {
    // Set before the check for a parameter, so that the field never takes typing, bound or not;
    // the setting is chosen in the readout window.
    fEdit->LineEdit()->setReadOnly(true);
    if (!Param()) {
        ReleaseControl();
        // ReleaseControl leaves the text alone, so the old setting is cleared here.
        fEdit->SetText(QString());
        return;
    }
    fEdit->setVisible(true);
    fOnButtonClick.Attach(QObject::connect(fEdit, &TBarButtonEdit::ButtonClicked, fEdit,
                                           [this] { CallGuarded([this] { HandleButtonClick(); }); }));
    UpdateValue();
}

void TAssistReadoutEdit::UpdateValue() {
    TZorvikParamInterface* param = Param();
    fEdit->setEnabled(Settable(param, Profile()));
    if (param) fEdit->SetText(Q(param->GetAsString(Profile())));
}

void TAssistReadoutEdit::HandleButtonClick() {
    TZorvikCameraInterface* camera = Camera();
    if (!camera || !camera->IsOpen() || !Param()) return;
    // The camera is named so that the window stays with the one this field is bound to, even if
    // another becomes active.
    ShowReadoutForm(Profile(), camera);
}

void TAssistReadoutEdit::ReleaseControl() {
    ShowReleased(fEdit, AutoHide());
    fOnButtonClick.Detach();
    fEdit->setEnabled(false);
}
