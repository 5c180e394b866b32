/*
 * Connects a ribbon button, two number edits and a wizard action to the application utilities of
 * the bound camera. UpdateControl decides from the camera's open state whether the items are
 * enabled and hooked or released, and fEnabled records the result for the handlers. Opening the
 * menu fills the edits from the camera; a committed entry goes through ApplyBias or ApplyGain,
 * which store an acceptable number and then show the value in effect.
 */
#include "ui/camera/widgets/ElectronControls.h"

#include <QMenu>

#include <cmath>
#include <string>

#include "camera/acquisition/ZorvikForms.h"
#include "platform/text/Format.h"

namespace {

QString FloatText(double Value) { return QString::fromStdString(Format("%g", {Value})); }

// The number in Text (trimmed), in the user's format; false when there is
// none or it is not finite.
bool ReadNumber(const QString& Text, double& Value) {
    // Value may already have been written when the finite test refuses it, so callers use it only
    // after a true result.
    const std::string text = Text.trimmed().toStdString();
    return !text.empty() && TryStrToFloat(text, Value) && std::isfinite(Value);
}

}  // namespace

TAssistConvertToElectrons::TAssistConvertToElectrons(QAction* ConvertBtn, TBarEdit* BiasEdit, TBarEdit* GainEdit,
                                                     QAction* WizardBtn)
    : fConvertBtn(ConvertBtn), fBiasEdit(BiasEdit), fGainEdit(GainEdit), fWizardBtn(WizardBtn) {}

// The hooked lambdas capture this, while their context object is the bar item. Qt would not drop
// them when this object goes, so they are disconnected here.
TAssistConvertToElectrons::~TAssistConvertToElectrons() { Unhook(); }

void TAssistConvertToElectrons::Unhook() {
    for (const QMetaObject::Connection& c : fHooks) QObject::disconnect(c);
    fHooks.clear();
}

// Null while the control is disabled or has no camera, which makes the handlers that ask for it do
// nothing.
TZorvikApplicationUtilsInterface* TAssistConvertToElectrons::Utils() const {
    return fEnabled && Camera() ? Camera()->ApplicationUtils() : nullptr;
}

void TAssistConvertToElectrons::SetItemsEnabled(bool Value) {
    fConvertBtn->setEnabled(Value);
    // The button must exist, but the two edits and the wizard action may be null. The casts give
    // the list one element type.
    for (QAction* item : {static_cast<QAction*>(fBiasEdit), static_cast<QAction*>(fGainEdit), fWizardBtn})
        if (item) item->setEnabled(Value);
}

void TAssistConvertToElectrons::UpdateControl() {
    fEnabled = Camera() && Camera()->IsOpen();
    SetItemsEnabled(fEnabled);
    if (!fEnabled) {
        ReleaseControl();
        return;
    }
    // UpdateControl can run again while hooked. Without this, connections would add up and one
    // click would convert twice.
    Unhook();
    fConvertBtn->setVisible(true);
    // Calling through the member pointer keeps virtual dispatch, so an overridden handler in a
    // derived class is the one that runs.
    auto guarded = [this](void (TAssistConvertToElectrons::*Handler)()) {
        return [this, Handler] { CallGuarded([this, Handler] { (this->*Handler)(); }); };
    };
    fHooks.push_back(QObject::connect(fConvertBtn, &QAction::triggered, fConvertBtn,
                                      guarded(&TAssistConvertToElectrons::HandleConvertClick)));
    if (QMenu* menu = fConvertBtn->menu())
        fHooks.push_back(QObject::connect(menu, &QMenu::aboutToShow, menu,
                                          guarded(&TAssistConvertToElectrons::HandleMenuPopup)));
    // Enter and focus loss both end an entry (editingFinished).
    if (fBiasEdit)
        fHooks.push_back(QObject::connect(fBiasEdit, &TBarEdit::Committed, fBiasEdit,
                                          guarded(&TAssistConvertToElectrons::HandleBiasChange)));
    if (fGainEdit)
        fHooks.push_back(QObject::connect(fGainEdit, &TBarEdit::Committed, fGainEdit,
                                          guarded(&TAssistConvertToElectrons::HandleGainChange)));
    if (fWizardBtn)
        fHooks.push_back(QObject::connect(fWizardBtn, &QAction::triggered, fWizardBtn,
                                          guarded(&TAssistConvertToElectrons::HandleWizardClick)));
    UpdateState();
}

void TAssistConvertToElectrons::ReleaseControl() {
    fConvertBtn->setVisible(!AutoHide());
    Unhook();
    SetItemsEnabled(false);
}

void TAssistConvertToElectrons::HandleConvertClick() {
    if (TZorvikApplicationUtilsInterface* utils = Utils()) utils->ConvertToElectrons();
}

void TAssistConvertToElectrons::HandleMenuPopup() {
    TZorvikApplicationUtilsInterface* utils = Utils();
    if (!utils) return;
    if (fBiasEdit) fBiasEdit->SetText(FloatText(utils->ADUBias()));
    if (fGainEdit) fGainEdit->SetText(FloatText(utils->ADUGain()));
}

void TAssistConvertToElectrons::HandleWizardClick() {
    if (!fEnabled || !System() || !System()->Forms()) return;
    if (QWidget* wizard = System()->Forms()->GainWizard()) ShowZorvikForm(wizard, false);
}

void TAssistConvertToElectrons::ApplyBias() {
    TZorvikApplicationUtilsInterface* utils = Utils();
    if (!utils || !fBiasEdit) return;
    const QString text = fBiasEdit->Text().trimmed();
    double value = 0;
    // Empty is tested first because ReadNumber refuses it too. An entry of "0" turns factory bias
    // off and stores 0; "-3" or "abc" reaches neither setter, and the last line puts the old bias
    // back in the edit.
    if (text.isEmpty()) {
        utils->SetUseFactoryBias(true);
    } else if (ReadNumber(text, value) && value >= 0) {
        utils->SetUseFactoryBias(false);
        utils->SetADUBias(value);
    }
    fBiasEdit->SetText(FloatText(utils->ADUBias()));
}

void TAssistConvertToElectrons::ApplyGain() {
    TZorvikApplicationUtilsInterface* utils = Utils();
    if (!utils || !fGainEdit) return;
    double value = 0;
    // An entry of "0" or "-1" fails the test and the gain stays; the next line then replaces the
    // entry with the gain in effect.
    if (ReadNumber(fGainEdit->Text(), value) && value > 0) utils->SetADUGain(value);
    fGainEdit->SetText(FloatText(utils->ADUGain()));
}
