#pragma once
// Binders of the ribbon's option drop-downs: a sub-item (or pop-up menu) whose
// caption shows the current choice, with one check button per choice, each
// carrying its value as its Tag. A click writes that value for the profile,
// only while the parameter is settable there (the parameter's SetValue does
// not test it); the buttons' Down states and the sub-item's caption, image and
// enabled state follow the parameter. Choices the camera does not support are
// hidden. Released: the sub-item is disabled with no caption (hidden with
// AutoHide) and the buttons write nothing.
//
// The image indexes are those of the owner's image list (SetImages): colour
// output 168 colour, 169 mono, 170 raw; data destination 171 the default
// folder, 41 memory. An index the list has no picture for is kept on the
// sub-item, which then shows the picture it had before the binder was made.

#include <cstdint>
#include <vector>

#include "platform/widgets/BarItems.h"
#include "ui/camera/widgets/RibbonControls.h"

class QMenu;

inline constexpr int ColorOutputImageIndex = 168;  // then mono 169, raw 170
inline constexpr int DataDestinationFolderImageIndex = 171;
inline constexpr int DataDestinationMemoryImageIndex = 41;

// The index of the colour output's image (colour's for a value that is none).
int ColorOutputImage(std::uint32_t Value);
// The index of the data destination's image.
int DataDestinationImage(std::uint32_t Value);

// What the drop-downs share: the sub-item, the choice buttons with their
// values, their hooks.
class TAssistOptionDropDown : public TAssistRibbonParam {
public:
    ~TAssistOptionDropDown() override { UnhookButtons(); }
    // The owner's images, for the sub-item's image (none: the index is kept
    // only); the index the sub-item holds is drawn from them at once.
    void SetImages(const TBarImageList* Images);

protected:
    TAssistOptionDropDown(const TGUID& AParamId, std::int32_t AProfile, TBarSubItem* ASubItem,
                          std::vector<TBarButton*> AButtons, std::vector<std::uint32_t> AValues);

    void UpdateControl() override;
    void UpdateValue() override;
    void ReleaseControl() override;
    // Writes the clicked button's value, when the parameter is settable.
    virtual void HandleButtonClick(QAction* Sender);
    // Whether a choice is offered by the bound camera.
    virtual bool Supported(std::uint32_t Value);
    // The further items that follow the value (image, edits).
    virtual void UpdateExtras(std::uint32_t Value) {}
    bool Settable() const;
    void HookButtons();
    void UnhookButtons();
    void SetImageIndex(int Index);

    TBarSubItem* fSubItem;
    std::vector<TBarButton*> fButtons;
    std::vector<std::uint32_t> fValues;
    std::vector<QMetaObject::Connection> fHooks;
    const TBarImageList* fImages = nullptr;
    QIcon fOwnIcon;  // the sub-item's picture before the binder was made
};

// "Color Output": Color, Mono and Raw, those the camera supports.
class TAssistColorButtonDropDown : public TAssistOptionDropDown {
public:
    TAssistColorButtonDropDown(TBarSubItem* AColorSubItem, TBarButton* AColorBtn, TBarButton* AMonoBtn,
                               TBarButton* ARawBtn, std::int32_t AProfile);

protected:
    void BindParam() override;
    bool Supported(std::uint32_t Value) override;
    void UpdateExtras(std::uint32_t Value) override;
};

// "Data Destination": Memory (0) and Default Folder (1).
class TAssistDataDestinationButtonDropDown : public TAssistOptionDropDown {
public:
    TAssistDataDestinationButtonDropDown(TBarSubItem* ADataDestSubItem, TBarButton* AMemoryBtn,
                                         TBarButton* ADefaultBtn, std::int32_t AProfile);

protected:
    void AfterConstruction() override;
    void UpdateValue() override;
    void UpdateExtras(std::uint32_t Value) override;
};

// "Capture Region": a pop-up menu with Sensor (full frame, 0) and ROI (1),
// which re-reads the value each time it opens. The choice already made,
// chosen again, writes nothing; when the live profile follows this one it
// still hears of it as of a change (a live view whose start the driver
// refused starts again with it).
class TAssistCaptureRegionDropDown : public TAssistOptionDropDown {
public:
    TAssistCaptureRegionDropDown(QMenu* ADropDownMenu, TBarButton* ASensorBtn, TBarButton* AROIBtn,
                                 std::int32_t AProfile);

protected:
    void UpdateControl() override;
    void ReleaseControl() override;
    void HandleButtonClick(QAction* Sender) override;
    virtual void HandlePopup();

    QMenu* fDropDownMenu;
    TBarHook fOnPopup;
};

// "Movie Method": four methods; the duration title and edit are enabled for
// the elapsed time, the frame-count ones for frame count and circular (each
// also only while its own parameter is settable).
class TAssistMovieLengthButtonDropDown : public TAssistOptionDropDown {
public:
    TAssistMovieLengthButtonDropDown(TBarSubItem* ABarSubItem, TBarButton* AElapsedTimeBtn,
                                     TBarButton* AFrameCountBtn, TBarButton* AUnlimitedBtn,
                                     TBarButton* ACircularBtn, TBarStatic* ADurationStatic, TBarEdit* ADurationEdit,
                                     TBarStatic* AFrameCountStatic, TBarEdit* AFrameCountEdit, std::int32_t AProfile);

protected:
    void UpdateExtras(std::uint32_t Value) override;

    TBarStatic* fDurationStatic;
    TBarEdit* fDurationEdit;
    TBarStatic* fFrameCountStatic;
    TBarEdit* fFrameCountEdit;
};

// "Movie Trigger": six triggers, those the camera supports; the interval title
// and edit are enabled for time-lapse (and while the interval is settable).
class TAssistMovieTriggerButtonDropDown : public TAssistOptionDropDown {
public:
    TAssistMovieTriggerButtonDropDown(TBarSubItem* ABarSubItem, TBarButton* ATimelapseBtn, TBarButton* ANoDelayBtn,
                                      TBarButton* AFirstFrameBtn, TBarButton* AFirstFrameTimeLapseBtn,
                                      TBarButton* AEachFrameBtn, TBarButton* AEachFrameExposureBtn,
                                      TBarStatic* AIntervalStatic, TBarEdit* AIntervalEdit, std::int32_t AProfile);

protected:
    bool Supported(std::uint32_t Value) override;
    void UpdateExtras(std::uint32_t Value) override;

    TBarStatic* fIntervalStatic;
    TBarEdit* fIntervalEdit;
};

// "Image Trigger": timed exposure (0), trigger image (3), trigger image and
// exposure (6), those the camera supports.
class TAssistImageTriggerButtonDropDown : public TAssistOptionDropDown {
public:
    TAssistImageTriggerButtonDropDown(TBarSubItem* ABarSubItem, TBarButton* ATimedExposureBtn,
                                      TBarButton* ATriggerImageBtn, TBarButton* ATriggerImageExposureBtn,
                                      std::int32_t AProfile);

protected:
    bool Supported(std::uint32_t Value) override;
};

// "Color Calibration": four buttons (no sub-item), Halogen, LED, Daylight and
// Manual, each showing the first calibration of the camera with that name
// (without regard to case; the names are the driver's, not translated) and
// hidden when there is none; a click selects that calibration.
class TAssistColorBalanceButtons : public TAssistOptionDropDown {
public:
    TAssistColorBalanceButtons(TBarButton* AHalogenBtn, TBarButton* ALEDBtn, TBarButton* ADaylightBtn,
                               TBarButton* AManualBtn, std::int32_t AProfile);

    // The calibration names the buttons stand for, in button order.
    static const std::vector<std::string>& CalibrationNames();

protected:
    void AfterConstruction() override;
    void BindParam() override;
    void UpdateControl() override;
    void UpdateValue() override;
    void ReleaseControl() override;
    void HandleButtonClick(QAction* Sender) override;
};
