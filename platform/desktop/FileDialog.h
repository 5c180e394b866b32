#pragma once
// The open and save file dialogs, described without the desktop: file types
// (a name and a mask such as "*.tif;*.tiff"), the type chosen at first, the
// start folder and name, labels and options. A presenter shows them: the
// program installs the desktop one (platform/widgets/FileDialogs.h), tests
// install a scripted one. With none installed every dialog counts as
// cancelled.

#include <string>
#include <string_view>
#include <vector>

struct TFileDialogFilter {
    std::string Name;  // "Portable Network Graphics (*.png)"
    std::string Mask;  // "*.png", entries joined by ";"
};

enum class TFileDialogKind { Open, Save };

struct TFileDialog {
    TFileDialogKind Kind = TFileDialogKind::Open;
    // The classic dialog of the program's own (not the desktop's) style.
    bool Classic = false;
    std::string Title;  // empty: the desktop's own
    std::string FileNameLabel;
    std::string OkLabel;
    std::string FileName;  // proposed name, without folder
    std::string Folder;    // start folder; empty: the desktop's choice
    std::vector<TFileDialogFilter> Filters;
    int FilterIndex = 0;  // the type chosen at first, counted from 1; 0: none
    std::string DefaultExt;
    bool MultiSelect = false;
    bool PathMustExist = false;
    bool FileMustExist = false;
    bool OverwritePrompt = false;
    // Hidden and system files are listed too.
    bool ShowHidden = false;
};

struct TFileDialogResult {
    std::vector<std::string> Files;  // absolute names, in the dialog's order
    int FilterIndex = 0;             // the chosen type, counted from 1
};

class TFileDialogPresenter {
public:
    virtual ~TFileDialogPresenter() = default;
    // Shows the dialog; true with the chosen files on OK, false when cancelled.
    virtual bool Execute(const TFileDialog& Dialog, TFileDialogResult& Result) = 0;
};

// The presenter in force (nil: none). The caller keeps ownership.
TFileDialogPresenter* FileDialogPresenter();
void SetFileDialogPresenter(TFileDialogPresenter* Presenter);

// Shows Dialog through the presenter in force; false when cancelled, when no
// presenter is installed or when OK gave no file.
bool ExecuteFileDialog(const TFileDialog& Dialog, TFileDialogResult& Result);

// The file types of a filter text "Name|*.a;*.b|Name|*.c"; a name without
// its mask is dropped.
std::vector<TFileDialogFilter> ParseFileFilter(std::string_view Filter);

// One file type in the form of the desktop's dialogs: the name without a
// trailing mask in parentheses, then the mask's entries in parentheses,
// separated by blanks: "Tagged Image File Format (*.tif *.tiff *.btf *.tf8)".
std::string DesktopNameFilter(const TFileDialogFilter& Filter);
