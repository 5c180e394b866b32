#pragma once
// The task dialogs in which camera failures show themselves: a title, a text,
// optional technical details behind an expand button, and either plain
// buttons or command links with notes. A presenter shows them; the program
// installs the desktop one, tests install a scripted one. With none installed
// a dialog cannot be shown: Execute gives -1 and the text goes to the debugger
// output, so that no failure passes unseen.

#include <functional>
#include <string>
#include <vector>

struct TZorvikTaskDialogButton {
    int Result = 0;
    std::string Caption;
    std::string Note;  // shown under the caption of a command link
};

struct TZorvikTaskDialog {
    std::string Caption;  // the window caption, "KELVRA"
    std::string Title;
    std::string Text;
    bool ExpandFooterArea = false;  // details below, behind the expand button
    bool UseCommandLinks = false;   // buttons are command links with notes
    std::string ExpandButtonCaption;
    std::string ExpandedText;
    std::vector<TZorvikTaskDialogButton> Buttons;  // the first is the default
    // Called when a button is pressed, with its result; true keeps the dialog open.
    std::function<bool(int Result)> OnButtonClicked;
};

class TZorvikTaskDialogPresenter {
public:
    virtual ~TZorvikTaskDialogPresenter() = default;
    // Shows the dialog until a button closes it; the result of that button, or
    // -1 when the dialog could not be shown or was closed without a button.
    virtual int Execute(const TZorvikTaskDialog& Dialog) = 0;
};

// The presenter in force (nil: none). The caller keeps ownership.
TZorvikTaskDialogPresenter* ZorvikTaskDialogPresenter();
void SetZorvikTaskDialogPresenter(TZorvikTaskDialogPresenter* Presenter);

// A dialog with the error look shared by all camera failures: caption "KELVRA",
// no flags, no buttons.
TZorvikTaskDialog CreateZorvikTaskDialog();
// Shows `Dialog` through the presenter in force (see above).
int ExecuteZorvikTaskDialog(const TZorvikTaskDialog& Dialog);
