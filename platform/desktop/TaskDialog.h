#pragma once
// Task dialogs: a caption, a title, a text, an optional main icon, plain
// buttons or command links with hints, an optional Cancel button, and
// technical details behind an expand button. The camera failures and the
// file commands ask their questions with them.
//
// A presenter shows them: the program installs the desktop one
// (platform/widgets/TaskDialogWidget.h), tests install a scripted one. With
// none installed a dialog cannot be shown: ExecuteTaskDialog gives
// TaskDialogNotShown and the text goes to the debugger output, so that no
// question or failure passes unseen.

#include <functional>
#include <string>
#include <vector>

enum class TTaskDialogIcon { None, Warning, Error, Information };

// The answer of the Cancel button, of Esc and of the close box when the
// dialog may be cancelled.
inline constexpr int TaskDialogCancel = 2;
// The answer of the OK button a dialog without buttons of its own shows, and of
// Esc and the close box there.
inline constexpr int TaskDialogOK = 1;
// The answer when the dialog could not be shown.
inline constexpr int TaskDialogNotShown = -1;

struct TTaskDialogButton {
    int Result = 0;
    std::string Caption;
    std::string Note;  // the hint shown under the caption of a command link
};

struct TTaskDialog {
    std::string Caption;  // the window caption
    std::string Title;
    std::string Text;
    TTaskDialogIcon MainIcon = TTaskDialogIcon::None;
    bool ExpandFooterArea = false;  // details below, behind the expand button
    bool UseCommandLinks = false;   // buttons are command links with hints
    std::string ExpandButtonCaption;
    std::string ExpandedText;
    // None and no Cancel button: the dialog is a message with an OK button.
    std::vector<TTaskDialogButton> Buttons;
    // A Cancel button (answering TaskDialogCancel) after the others.
    bool CancelButton = false;
    // Esc and the close box answer TaskDialogCancel. A dialog that can be
    // neither cancelled nor has a Cancel button stays until a button is pressed.
    bool AllowCancellation = false;
    // The result of the default button (TaskDialogCancel: the Cancel button);
    // 0 or a result no button has: the first button.
    int DefaultButton = 0;
    // Called when a button is pressed, with its result; true keeps the dialog open.
    std::function<bool(int Result)> OnButtonClicked;
};

class TTaskDialogPresenter {
public:
    virtual ~TTaskDialogPresenter() = default;
    // Shows the dialog until a button closes it; the result of that button,
    // TaskDialogCancel when it was cancelled, or TaskDialogNotShown.
    virtual int Execute(const TTaskDialog& Dialog) = 0;
};

// The presenter in force (nil: none). The caller keeps ownership.
TTaskDialogPresenter* TaskDialogPresenter();
void SetTaskDialogPresenter(TTaskDialogPresenter* Presenter);

// Shows Dialog through the presenter in force (see above); a presenter that
// raises counts as one that could not show it.
int ExecuteTaskDialog(const TTaskDialog& Dialog);
