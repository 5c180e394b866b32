/*
 * Hands a dialog to the installed presenter and returns its answer; with no presenter, or one that
 * throws, it writes title and text to the debug output and returns TaskDialogNotShown.
 */
#include "platform/desktop/TaskDialog.h"

#include <atomic>

#include "platform/base/DebugOutput.h"

namespace {

std::atomic<TTaskDialogPresenter*> TheTaskDialogPresenter{nullptr};

}  // namespace

TTaskDialogPresenter* TaskDialogPresenter() { return TheTaskDialogPresenter.load(); }

void SetTaskDialogPresenter(TTaskDialogPresenter* Presenter) { TheTaskDialogPresenter.store(Presenter); }

int ExecuteTaskDialog(const TTaskDialog& Dialog) {
    if (TTaskDialogPresenter* p = TaskDialogPresenter()) {
        try {
            return p->Execute(Dialog);
        } catch (...) {
            // a dialog that fails is a dialog not shown
        }
    }
    OutputDebugString(Dialog.Title + ": " + Dialog.Text);
    return TaskDialogNotShown;
}
