#pragma once
// The movie-preview items of the movie progress group: the instrument check
// items ("Histogram", "Statistics", "Line Profile"), the select and
// line-profile tool buttons, and the "Saturated Pixels" and "Tint Image" check
// buttons with their colour galleries. Each binder writes one option of the
// bound camera's movie-preview options on a user action and shows the option
// again from its change event, so that every window bound to the camera stays
// in step. The items are enabled exactly while the bound camera is open; a
// user action does nothing otherwise.
//
// The binders listen to user signals only (triggered, the gallery's
// ItemClicked), so the program's own writes send nothing back; releasing an
// item writes no option. The tool, saturation and tint buttons read their
// option when they bind, as the instrument items do.

#include <QColor>
#include <QMetaObject>

#include <vector>

#include "camera/driver/ZorvikDefinitions.h"
#include "camera/driver/ZorvikLiveViewInterfaces.h"
#include "core/ControlDefs.h"
#include "ui/camera/AssistControls.h"

class QAction;
class QMenu;
class TColorGallery;

// A colour of the model as a screen colour, and back.
QColor ColorFromTColor(TColor Color);
TColor TColorFromColor(const QColor& Color);

// What the four share: the enabled gate and the item connections, dropped
// when the binder goes.
class TAssistMoviePreviewControl : public TAssistControl {
public:
    ~TAssistMoviePreviewControl() override;
    bool Enabled() const { return fEnabled; }

protected:
    TAssistMoviePreviewControl() = default;
    TZorvikMoviePreviewInterface* Options() const;
    // fEnabled := a camera is bound and open.
    void ReadEnabled();
    std::vector<QMetaObject::Connection> fConnections;
    bool fEnabled = false;
};

class TAssistMoviePreviewInstruments : public TAssistMoviePreviewControl {
public:
    TAssistMoviePreviewInstruments(QAction* HistogramCheck, QAction* StatisticsCheck, QAction* LineProfileCheck);

protected:
    void UpdateControl() override;
    // Unchecks the items; writes no option.
    void ReleaseControl() override;
    void UpdateState() override;
    void AddCameraEvents() override;
    void RemoveCameraEvents() override;
    virtual void HandleInstrumentChange(TZorvikCameraInterface* Sender);
    virtual void HandleCheckChange();

private:
    QAction* fHistogramCheck;
    QAction* fStatisticsCheck;
    QAction* fLineProfileCheck;
};

class TAssistMoviePreviewTools : public TAssistMoviePreviewControl {
public:
    // The select button becomes a plain button, the line-profile button a check button.
    TAssistMoviePreviewTools(QAction* SelectBtn, QAction* LineProfileBtn);

protected:
    void UpdateControl() override;
    void ReleaseControl() override {}
    void UpdateState() override;
    void AddCameraEvents() override;
    void RemoveCameraEvents() override;
    virtual void HandleToolSelectionChange(TZorvikCameraInterface* Sender);
    virtual void HandleToolClick(QAction* Sender);

private:
    QAction* fSelectBtn;
    QAction* fLineProfileBtn;
};

// The saturation and tint binders: a check button that switches the option, a
// gallery in the button's drop-down menu that chooses its colour (and switches
// it on). The gallery's colour set is the window's (its provider is left alone).
class TAssistMoviePreviewColorOption : public TAssistMoviePreviewControl {
protected:
    TAssistMoviePreviewColorOption(QAction* Button, TColorGallery* Gallery, QMenu* GalleryMenu);

    void UpdateControl() override;
    void ReleaseControl() override {}
    void UpdateState() override;
    void AddCameraEvents() override;
    void RemoveCameraEvents() override;
    virtual void HandleEnabledChange(TZorvikCameraInterface* Sender);
    virtual void HandleGalleryItemClick();
    virtual void HandleGalleryPopup();
    virtual void HandleButtonClick();

    // The option's switch, its change list and its colour.
    virtual TZorvikCameraEvents* EnabledChangeList(TZorvikMoviePreviewInterface* O) const = 0;
    virtual bool OptionEnabled(TZorvikMoviePreviewInterface* O) const = 0;
    virtual void SetOptionEnabled(TZorvikMoviePreviewInterface* O, bool Value) = 0;
    virtual TColor OptionColor(TZorvikMoviePreviewInterface* O) const = 0;
    virtual void SetOptionColor(TZorvikMoviePreviewInterface* O, TColor Value) = 0;

    QAction* fButton;
    TColorGallery* fGallery;
    QMenu* fGalleryMenu;
};

class TAssistMoviePreviewSaturation : public TAssistMoviePreviewColorOption {
public:
    TAssistMoviePreviewSaturation(QAction* SaturationBtn, TColorGallery* Gallery, QMenu* GalleryMenu)
        : TAssistMoviePreviewColorOption(SaturationBtn, Gallery, GalleryMenu) {}

protected:
    TZorvikCameraEvents* EnabledChangeList(TZorvikMoviePreviewInterface* O) const override;
    bool OptionEnabled(TZorvikMoviePreviewInterface* O) const override;
    void SetOptionEnabled(TZorvikMoviePreviewInterface* O, bool Value) override;
    TColor OptionColor(TZorvikMoviePreviewInterface* O) const override;
    void SetOptionColor(TZorvikMoviePreviewInterface* O, TColor Value) override;
};

class TAssistMoviePreviewTinting : public TAssistMoviePreviewColorOption {
public:
    TAssistMoviePreviewTinting(QAction* TintBtn, TColorGallery* Gallery, QMenu* GalleryMenu)
        : TAssistMoviePreviewColorOption(TintBtn, Gallery, GalleryMenu) {}

protected:
    TZorvikCameraEvents* EnabledChangeList(TZorvikMoviePreviewInterface* O) const override;
    bool OptionEnabled(TZorvikMoviePreviewInterface* O) const override;
    void SetOptionEnabled(TZorvikMoviePreviewInterface* O, bool Value) override;
    TColor OptionColor(TZorvikMoviePreviewInterface* O) const override;
    void SetOptionColor(TZorvikMoviePreviewInterface* O, TColor Value) override;
};
