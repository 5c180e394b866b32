#pragma once
// The desktop side of platform/desktop: QFileDialog for the file dialogs
// (the classic ones are Qt's own widgets, the others the desktop's native
// dialog where it has one), and the busy service (override cursors; an
// application-wide filter that swallows user input while keeping paints).

#include <QObject>
#include <string>
#include <vector>

#include "platform/desktop/BusyState.h"
#include "platform/desktop/FileDialog.h"

class QFileDialog;
class QMimeData;

// Sets up Dialog as Spec describes it: mode, labels, title, types in the
// desktop's form, the chosen type, folder, name, default extension, options
// (hidden files listed with ShowHidden).
void ConfigureFileDialog(QFileDialog& Dialog, const TFileDialog& Spec);
// The files and the type chosen in an accepted Dialog set up from Spec.
TFileDialogResult FileDialogResult(const QFileDialog& Dialog, const TFileDialog& Spec);

// Shows each file dialog modally on the main thread, over the active window.
class TQtFileDialogPresenter : public TFileDialogPresenter {
public:
    bool Execute(const TFileDialog& Dialog, TFileDialogResult& Result) override;
};

class TQtBusyService : public QObject, public TBusyService {
public:
    ~TQtBusyService() override;
    void PushCursor(TBusyCursorKind Kind) override;
    void PopCursor() override;
    void BlockInput() override;
    void UnblockInput() override;
    // Qt's pending events without user input (which waits until input is unblocked).
    void ProcessPaints() override;
    bool InputBlocked() const { return FBlocks > 0; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    int FBlocks = 0;
};

// The local files of a drop, in its order (what the main window hands to
// the open command); addresses that are no local file are left out.
std::vector<std::string> DroppedLocalFiles(const QMimeData& Data);

// Installs the desktop's task-dialog, file-dialog and busy services for the
// run of the program (main thread, after the QApplication is made).
void InstallDesktopDialogs();
