#pragma once
// Binders of the ribbon's parameter items (platform/widgets/BarItems.h): the
// binning and clearing-mode lists, the EM-gain label and track bar, the
// exposure-time, movie duration, frame-count and interval edits and the
// readout box, each on one parameter of one profile (the main window makes
// one set for the image profile, 2, and one for the movie profile, 3).
//
// Every binder: BindParam narrows the parameter to the kind the item drives
// and treats another kind as none; UpdateControl shows and hooks the item and
// fills it; UpdateValue enables it exactly when the parameter is settable for
// the profile and shows the value; the user's input goes to the parameter for
// the profile; ReleaseControl unhooks the item and disables it (hides it with
// AutoHide). Writes to an item run with its signals blocked, so that nothing
// echoes back; the handlers of the items run guarded (CallGuarded).

#include <QObject>

#include <cstdint>
#include <string>

#include "platform/base/Set.h"
#include "ui/camera/AssistControls.h"

class TBarButtonEdit;
class TBarCombo;
class TBarEdit;
class TBarStatic;
class TBarTrackBar;

// One connection of a binder to an item's signal, undone on Detach or when a
// new one replaces it.
class TBarHook {
public:
    TBarHook() = default;
    TBarHook(const TBarHook&) = delete;
    TBarHook& operator=(const TBarHook&) = delete;
    ~TBarHook() { Detach(); }
    void Attach(QMetaObject::Connection Connection) {
        Detach();
        fConnection = Connection;
    }
    void Detach() { QObject::disconnect(fConnection); }
    bool Attached() const { return bool(fConnection); }

private:
    QMetaObject::Connection fConnection;
};

// What the ribbon's parameter binders share: AutoHide takes effect at once on
// an item that is released.
class TAssistRibbonParam : public TAssistControlParam {
public:
    void SetAutoHide(bool Value) override;

protected:
    using TAssistControlParam::TAssistControlParam;
};

// ---------------------------------------------------------------------------
// An enumerated parameter as a pick-list: each choice's name with its value
// (not its position) as the item's data.
class TAssistDXComboBox : public TAssistRibbonParam {
public:
    TAssistDXComboBox(TBarCombo* AComboBox, const TGUID& AParamId, std::int32_t AProfile);

protected:
    void BindParam() override;
    void UpdateControl() override;
    void UpdateValue() override;
    void ReleaseControl() override;
    // The user picked the item at Index; nothing without a selection.
    virtual void HandleComboChange(int Index);

    TBarCombo* fComboBox;
    TBarHook fOnChange;
};

// ---------------------------------------------------------------------------
// A static text naming a parameter, its value and where the value comes from.
enum TLabelOption : std::uint8_t { loProfile, loName, loSource, loValue };
using TLabelOptions = TSet<TLabelOption, std::uint8_t>;

// The caption of a label: "%s (%s):" / "%s:" (name), "%s (%s)" / value (value),
// "%s (%s): %s" / "%s: %s" (name, value), each with the source text where
// there is one, and "[%s]%s" with the profile's name before it (loProfile).
std::string LabelCaption(TLabelOptions Options, const std::string& ProfileName, const std::string& Name,
                         const std::string& ValueText, TParamSource Source);

class TAssistDXLabel : public TAssistRibbonParam {
public:
    TAssistDXLabel(TBarStatic* ALabel, const TGUID& AParamId, std::int32_t AProfile);
    void SetLabelOptions(TLabelOptions Value);

protected:
    void UpdateControl() override;
    void UpdateValue() override;
    void ReleaseControl() override;

    TBarStatic* fLabel;
    TLabelOptions fLabelOptions;
};

// ---------------------------------------------------------------------------
// A text edit on a parameter: the value's text; an entry is committed on
// Enter or focus loss (ApplyEntry).
class TAssistDXEdit : public TAssistRibbonParam {
public:
    TAssistDXEdit(TBarEdit* AEdit, const TGUID& AParamId, std::int32_t AProfile);

protected:
    void UpdateControl() override;
    void UpdateValue() override;
    void ReleaseControl() override;
    // Passes the entry to the parameter.
    virtual void ApplyEntry() = 0;
    // The edit's entry was committed.
    virtual void HandleEditChange();
    // The enabled state of the item(s) the binder drives.
    virtual void SetItemEnabled(bool Value);
    // Whether the edit is enabled with a parameter bound.
    virtual bool EditEnabled();

    TBarEdit* fEdit;
    TBarHook fOnChange;
};

// An integer parameter: the entry is read as a whole 64-bit number; a text
// that is no such number is shown as an error (the value stays and the edit
// shows it again); a number beyond the parameter's limits is limited to them.
class TAssistDXEditInteger : public TAssistDXEdit {
public:
    TAssistDXEditInteger(TBarEdit* AEdit, const TGUID& AParamId, std::int32_t AProfile);

protected:
    void BindParam() override;
    void ReleaseControl() override;
    void ApplyEntry() override;
};

// "Exposure Time": a number with optional time units; an entry that does not
// parse, or a parameter that is not settable, leaves the value and shows it
// again (with a hint naming the units); a value above the maximum is limited.
class TAssistExposureTimeEdit : public TAssistDXEditInteger {
public:
    TAssistExposureTimeEdit(TBarEdit* AEdit, std::int32_t AProfile);
    // The parameter is fixed: another GUID is ignored.
    void SetParamID(const TGUID&) override {}

protected:
    void BindParam() override;
    void ApplyEntry() override;
};

// The movie edits: a title and an edit, enabled when their controlling
// parameter selects them and the parameter is settable.
class TAssistMovieEdit : public TAssistDXEditInteger {
public:
    // The parameter is fixed: another GUID is ignored.
    void SetParamID(const TGUID&) override {}

protected:
    TAssistMovieEdit(TBarStatic* ATitle, TBarEdit* AEdit, const TGUID& AParamId, std::int32_t AProfile);
    void ApplyEntry() override;
    void SetItemEnabled(bool Value) override;
    bool EditEnabled() override;
    // Whether the controlling parameter's value for the profile selects the
    // edit; false without that parameter.
    virtual bool Selected() = 0;

    TBarStatic* fTitle;
};

// "Movie Duration": selected by Movie Method = elapsed time.
class TAssistMovieDurationEdit : public TAssistMovieEdit {
public:
    TAssistMovieDurationEdit(TBarStatic* ATitle, TBarEdit* AEdit, std::int32_t AProfile);

protected:
    bool Selected() override;
};

// "Movie Frame Count": selected by Movie Method = frame count or circular.
class TAssistMovieFrameCountEdit : public TAssistMovieEdit {
public:
    TAssistMovieFrameCountEdit(TBarStatic* ATitle, TBarEdit* AEdit, std::int32_t AProfile);

protected:
    bool Selected() override;
};

// "Movie Time-lapse Interval": selected by Movie Trigger = time-lapse.
class TAssistMovieTimeLapseIntervalEdit : public TAssistMovieEdit {
public:
    TAssistMovieTimeLapseIntervalEdit(TBarStatic* ATitle, TBarEdit* AEdit, std::int32_t AProfile);

protected:
    bool Selected() override;
};

// ---------------------------------------------------------------------------
// The tick frequency of a track bar over Min..Max: a twentieth of the range,
// at least 1.
std::int32_t TrackBarFrequency(std::int32_t Min, std::int32_t Max);

// An integer parameter as a track bar over its limits (those outside the
// 32-bit range are limited to it).
class TAssistDXTrackBarInteger : public TAssistRibbonParam {
public:
    TAssistDXTrackBarInteger(TBarTrackBar* ATrackBar, const TGUID& AParamId, std::int32_t AProfile);

protected:
    void BindParam() override;
    void UpdateControl() override;
    void UpdateValue() override;
    void ReleaseControl() override;
    virtual void HandleTrackBarChange(int Value);
    // The bound parameter's limits; 0 without one.
    virtual std::int64_t GetMinValue() const;
    virtual std::int64_t GetMaxValue() const;

    TBarTrackBar* fTrackBar;
    TBarHook fOnChange;
};

// ---------------------------------------------------------------------------
// "Readout": the setting's text in a read-only box whose button opens the
// readout window for the binder's profile and camera, while the camera is open.
class TAssistReadoutEdit : public TAssistRibbonParam {
public:
    TAssistReadoutEdit(TBarButtonEdit* AEdit, std::int32_t AProfile);
    // The parameter is fixed: another GUID is ignored.
    void SetParamID(const TGUID&) override {}

protected:
    void BindParam() override;
    void UpdateControl() override;
    void UpdateValue() override;
    void ReleaseControl() override;
    virtual void HandleButtonClick();

    TBarButtonEdit* fEdit;
    TBarHook fOnButtonClick;
};
