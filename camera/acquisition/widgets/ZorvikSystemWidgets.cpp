/*
 * Routes each window the shower is given down one of three paths, by modality and type, and hooks
 * that shower and its companions into the camera system.
 */
#include "camera/acquisition/widgets/ZorvikSystemWidgets.h"

#include <QDialog>
#include <QEventLoop>
#include <QPointer>

#include "camera/acquisition/ZorvikForms.h"
#include "camera/acquisition/widgets/GainWizard.h"

namespace {

// A function-local static is built on first use, so a front function can be set even during static
// initialisation.
std::function<void(QWidget*)>& Front() {
    static std::function<void(QWidget*)> front;
    return front;
}

void ShowForm(QWidget* Form, bool Modal) {
    if (!Modal) {
        if (Front()) {
            Front()(Form);
            return;
        }
        Form->show();
        Form->raise();
        return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(Form)) {
        dialog->exec();
        return;
    }
    // A modal window that is not a dialog: its own loop until it is hidden.
    QPointer<QWidget> form(Form);
    // Qt applies a modality change only when the window is next shown, so this precedes show().
    Form->setWindowModality(Qt::ApplicationModal);
    Form->show();
    QEventLoop loop;
    while (form && form->isVisible()) loop.processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace

void InstallZorvikSystemWidgets() {
    // Static, so the registered address stays valid after this function returns.
    static TZorvikDriverFileDialog chooser;
    SetZorvikDriverFileChooser(&chooser);
    RegisterZorvikFormShower(&ShowForm);
    RegisterGainWizard();
}

void SetZorvikFormFront(std::function<void(QWidget*)> AFront) { Front() = std::move(AFront); }
