#pragma once
// The ribbon's electron conversion: "Convert to Electrons" (a button with a
// drop-down menu holding a bias edit, a gain edit and "Calculate Gain...")
// converts the active 16-bit image document from converter units into
// electrons with the bound camera's bias and gain. Usable only while the bound
// camera is open; otherwise every item is disabled (the button hidden with
// AutoHide) and none is hooked.
//
// The edits show and read numbers in the user's format (decimal separator),
// in the general format with up to 15 significant digits; an entry is taken
// on Enter or focus loss, and the edit then shows the value in effect. An
// empty bias edit switches to the camera's factory bias; a bias must be 0 or
// more, a gain more than 0 (a gain of 0 would wipe the image). Anything else
// changes nothing.

#include <QMetaObject>

#include <vector>

#include "platform/widgets/BarItems.h"
#include "ui/camera/AssistControls.h"

class TAssistConvertToElectrons : public TAssistControl {
public:
    // ConvertBtn's menu (when it has one) opening fills the edits.
    TAssistConvertToElectrons(QAction* ConvertBtn, TBarEdit* BiasEdit, TBarEdit* GainEdit, QAction* WizardBtn);
    ~TAssistConvertToElectrons() override;

    void ApplyBias();
    void ApplyGain();

protected:
    void UpdateControl() override;
    void ReleaseControl() override;
    void UpdateState() override {}

    virtual void HandleConvertClick();
    virtual void HandleMenuPopup();
    virtual void HandleWizardClick();
    virtual void HandleBiasChange() { ApplyBias(); }
    virtual void HandleGainChange() { ApplyGain(); }

private:
    void Unhook();
    void SetItemsEnabled(bool Value);
    TZorvikApplicationUtilsInterface* Utils() const;

    QAction* fConvertBtn;
    TBarEdit* fBiasEdit;
    TBarEdit* fGainEdit;
    QAction* fWizardBtn;
    bool fEnabled = false;
    std::vector<QMetaObject::Connection> fHooks;
};
