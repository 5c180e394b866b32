#pragma once
// Scripted stand-ins for the desktop's dialogs and busy service: each records
// what it was asked to show and answers from a script, so that commands that
// ask the user run headless. Installed for their lifetime.

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/desktop/BusyState.h"
#include "platform/desktop/FileDialog.h"
#include "platform/desktop/TaskDialog.h"

// Answers task dialogs in order from Answers (TaskDialogNotShown when it runs
// out), or through OnExecute when set.
class TScriptedTaskDialogs : public TTaskDialogPresenter {
public:
    TScriptedTaskDialogs() : FPrevious(TaskDialogPresenter()) { SetTaskDialogPresenter(this); }
    ~TScriptedTaskDialogs() override { SetTaskDialogPresenter(FPrevious); }
    int Execute(const TTaskDialog& Dialog) override {
        Shown.push_back(Dialog);
        if (OnExecute) return OnExecute(Dialog);
        if (Answers.empty()) return TaskDialogNotShown;
        const int r = Answers.front();
        Answers.pop_front();
        return r;
    }
    std::vector<TTaskDialog> Shown;
    std::deque<int> Answers;
    std::function<int(const TTaskDialog&)> OnExecute;

private:
    TTaskDialogPresenter* FPrevious;
};

// Answers file dialogs in order from Answers (cancelled when it runs out).
class TScriptedFileDialogs : public TFileDialogPresenter {
public:
    TScriptedFileDialogs() : FPrevious(FileDialogPresenter()) { SetFileDialogPresenter(this); }
    ~TScriptedFileDialogs() override { SetFileDialogPresenter(FPrevious); }
    bool Execute(const TFileDialog& Dialog, TFileDialogResult& Result) override {
        Shown.push_back(Dialog);
        if (Answers.empty()) return false;
        Result = Answers.front();
        Answers.pop_front();
        return true;
    }
    std::vector<TFileDialog> Shown;
    std::deque<TFileDialogResult> Answers;

private:
    TFileDialogPresenter* FPrevious;
};

// Counts cursors and input blocks; Depth and Blocks are back at 0 when every
// guard has been undone.
class TRecordingBusyService : public TBusyService {
public:
    TRecordingBusyService() : FPrevious(BusyService()) { SetBusyService(this); }
    ~TRecordingBusyService() override { SetBusyService(FPrevious); }
    void PushCursor(TBusyCursorKind Kind) override {
        Kinds.push_back(Kind);
        ++Depth;
    }
    void PopCursor() override { --Depth; }
    void BlockInput() override { ++Blocks; }
    void UnblockInput() override { --Blocks; }
    void ProcessPaints() override {
        ++Paints;
        PaintsBlocked += Blocks > 0;
        if (OnPaints) OnPaints();
    }
    std::vector<TBusyCursorKind> Kinds;
    int Depth = 0, Blocks = 0, Paints = 0, PaintsBlocked = 0;
    std::function<void()> OnPaints;

private:
    TBusyService* FPrevious;
};
