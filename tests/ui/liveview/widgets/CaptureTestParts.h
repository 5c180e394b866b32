#pragma once
// What the capture tests of the live view share: a main-thread wait, a
// question presenter that keeps quiet, and a capture party other than the
// window's own.

#include <functional>
#include <string>
#include <vector>

#include "files/FileCommands.h"
#include "platform/desktop/TaskDialog.h"
#include "support/CameraFixture.h"

namespace {

inline bool PumpUntil(const std::function<bool()>& Done) { return PumpMainThreadUntil(Done); }

// Answers every question with "Don't Save", counts them and keeps what they said.
class TQuietQuestions : public TTaskDialogPresenter {
public:
    int Asked = 0;
    std::vector<std::string> Titles, Texts;
    int Execute(const TTaskDialog& Dialog) override {
        ++Asked;
        Titles.push_back(Dialog.Title);
        Texts.push_back(Dialog.Text);
        return mrDontSave;
    }
};

// A capture asked for by someone else (the colour merge, the gain wizard).
struct TOtherParty : TObject {};

}  // namespace
