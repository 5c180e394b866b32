/*
 * Implements the program's file dialogs, busy state and file drops with Qt. A file dialog is set
 * up from a specification, run modally and read back into a result. The busy service stacks
 * override cursors and counts input blocks, filtering user events out of the whole application
 * while the count is above zero. InstallDesktopDialogs registers the presenters and the busy
 * service for the rest of the program.
 */
#include "platform/widgets/DesktopDialogs.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include "platform/widgets/Cursors.h"
#include "platform/widgets/QtText.h"
#include "platform/widgets/TaskDialogWidget.h"

namespace {

std::string S(const QString& s) { return s.toUtf8().toStdString(); }

// Paint, timer and resize events are not listed, so windows keep drawing while input is blocked.
// Shortcuts are listed beside the key events because Qt sends them as events of their own.
bool IsUserInput(QEvent::Type t) {
    switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

}  // namespace

void ConfigureFileDialog(QFileDialog& Dialog, const TFileDialog& Spec) {
    Dialog.setOption(QFileDialog::DontUseNativeDialog, Spec.Classic);
    if (Spec.Kind == TFileDialogKind::Save) {
        Dialog.setAcceptMode(QFileDialog::AcceptSave);
        Dialog.setFileMode(QFileDialog::AnyFile);
    } else {
        Dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // With MultiSelect the files must exist whatever FileMustExist says.
        Dialog.setFileMode(Spec.MultiSelect ? QFileDialog::ExistingFiles
                                            : (Spec.FileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile));
    }
    Dialog.setOption(QFileDialog::DontConfirmOverwrite, !Spec.OverwritePrompt);
    if (!Spec.Title.empty()) Dialog.setWindowTitle(Q(Spec.Title));
    if (!Spec.FileNameLabel.empty()) Dialog.setLabelText(QFileDialog::FileName, Q(Spec.FileNameLabel));
    if (!Spec.OkLabel.empty()) Dialog.setLabelText(QFileDialog::Accept, Q(Spec.OkLabel));
    QStringList filters;
    for (const auto& f : Spec.Filters) filters << Q(DesktopNameFilter(f));
    if (!filters.isEmpty()) {
        Dialog.setNameFilters(filters);
        // FilterIndex counts from 1, so 2 picks filters[1]. An index out of range leaves the
        // dialog's own choice.
        if (Spec.FilterIndex >= 1 && Spec.FilterIndex <= filters.size()) Dialog.selectNameFilter(filters[Spec.FilterIndex - 1]);
    }
    // The folder goes first, so that a file name without a path is selected inside it.
    if (!Spec.Folder.empty()) Dialog.setDirectory(Q(Spec.Folder));
    if (!Spec.FileName.empty()) Dialog.selectFile(Q(Spec.FileName));
    std::string suffix = Spec.DefaultExt;
    // ".tif" and "tif" both give the suffix "tif".
    if (!suffix.empty() && suffix.front() == '.') suffix.erase(0, 1);
    Dialog.setDefaultSuffix(Q(suffix));
    if (Spec.ShowHidden) Dialog.setFilter(Dialog.filter() | QDir::Hidden | QDir::System);
}

TFileDialogResult FileDialogResult(const QFileDialog& Dialog, const TFileDialog& Spec) {
    TFileDialogResult r;
    for (const QString& f : Dialog.selectedFiles()) r.Files.push_back(S(f));
    if (!Spec.MultiSelect && r.Files.size() > 1) r.Files.resize(1);
    const QStringList filters = Dialog.nameFilters();
    const qsizetype at = filters.indexOf(Dialog.selectedNameFilter());
    // Back to counting from 1: position 1 gives 2, and a filter that is not found (-1) gives 0.
    r.FilterIndex = Spec.Filters.empty() ? 0 : static_cast<int>(at) + 1;
    return r;
}

// False means cancelled or no widget application to show a dialog in; Result is left untouched in
// both cases.
bool TQtFileDialogPresenter::Execute(const TFileDialog& Dialog, TFileDialogResult& Result) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    QFileDialog d(QApplication::activeWindow());
    ConfigureFileDialog(d, Dialog);
    if (d.exec() != QDialog::Accepted) return false;
    Result = FileDialogResult(d, Dialog);
    return true;
}

TQtBusyService::~TQtBusyService() {
    // The service can outlive the application object, so that is checked before the filter is
    // removed.
    if (FBlocks > 0 && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

// Qt stacks override cursors, so each push needs its own PopCursor to bring the earlier cursor
// back.
void TQtBusyService::PushCursor(TBusyCursorKind Kind) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    QGuiApplication::setOverrideCursor(ScreenCursor(Kind == TBusyCursorKind::AppStart ? crAppStart : crHourGlass));
}

void TQtBusyService::PopCursor() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    QGuiApplication::restoreOverrideCursor();
}

// Blocks nest: the first one installs the filter and the last UnblockInput removes it. A surplus
// UnblockInput does nothing, as the count stays at 0.
void TQtBusyService::BlockInput() {
    if (FBlocks++ == 0 && QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
}

void TQtBusyService::UnblockInput() {
    if (FBlocks > 0 && --FBlocks == 0 && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

// Qt keeps the excluded input events queued rather than dropping them, so they are delivered by
// later event processing.
void TQtBusyService::ProcessPaints() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

bool TQtBusyService::eventFilter(QObject* Watched, QEvent* Event) {
    if (FBlocks > 0 && IsUserInput(Event->type())) {
        // Returning true only stops delivery. A close event starts out accepted, so without this
        // the window would close although it never saw the event.
        Event->ignore();  // a close stays refused
        return true;
    }
    return QObject::eventFilter(Watched, Event);
}

// Keeps the order of the drop and skips addresses that are not local files, so the list may be
// empty.
std::vector<std::string> DroppedLocalFiles(const QMimeData& Data) {
    std::vector<std::string> files;
    for (const QUrl& url : Data.urls()) {
        if (!url.isLocalFile() || url.toLocalFile().isEmpty()) continue;
        // The name's own bytes, from the address's percent-encoding: a name
        // that is not valid UTF-8 (lat%E9in.tif) keeps them and opens, where
        // the decoded text would hold U+FFFD in their place and name no file.
        if (url.host().isEmpty())
            files.push_back(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString());
        else
            files.push_back(S(url.toLocalFile()));
    }
    return files;
}

void InstallDesktopDialogs() {
    // Static, because the setters below receive bare addresses that must stay valid after this
    // function returns; a second call registers the same objects again.
    static TQtTaskDialogPresenter tasks;
    static TQtFileDialogPresenter files;
    static TQtBusyService* busy = new TQtBusyService();  // a QObject: lives as long as the program
    SetTaskDialogPresenter(&tasks);
    SetFileDialogPresenter(&files);
    SetBusyService(busy);
}
