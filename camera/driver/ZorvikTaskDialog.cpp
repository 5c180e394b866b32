#include "camera/driver/ZorvikTaskDialog.h"

#include <atomic>

#include "platform/base/DebugOutput.h"

namespace {

std::atomic<TZorvikTaskDialogPresenter*> ThePresenter{nullptr};

}  // namespace

TZorvikTaskDialogPresenter* ZorvikTaskDialogPresenter() { return ThePresenter.load(); }

void SetZorvikTaskDialogPresenter(TZorvikTaskDialogPresenter* Presenter) { ThePresenter.store(Presenter); }

TZorvikTaskDialog CreateZorvikTaskDialog() {
    TZorvikTaskDialog d;
    d.Caption = "KELVRA";
    return d;
}

int ExecuteZorvikTaskDialog(const TZorvikTaskDialog& Dialog) {
    if (TZorvikTaskDialogPresenter* p = ZorvikTaskDialogPresenter()) {
        try {
            return p->Execute(Dialog);
        } catch (...) {
            // a dialog that fails is a dialog not shown
        }
    }
    OutputDebugString(Dialog.Title + ": " + Dialog.Text);
    return -1;
}
