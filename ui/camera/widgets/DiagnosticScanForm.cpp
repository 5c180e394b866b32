/*
 * Runs the camera diagnostic one time and keeps its report in a read-only text edit. Each showing
 * goes through showEvent, which places the window and calls Scan; once fScanComplete is set, Scan
 * returns at once and the old report stays. Scan wraps the edit's own document as the output of
 * the diagnostic object, so the results land directly in the view. SaveAs hands that same document
 * to the file writer, so what is saved is what is shown. The status bar carries the progress and
 * the outcome of both steps.
 */
#include "ui/camera/widgets/DiagnosticScanForm.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIODevice>
#include <QPushButton>
#include <QShowEvent>
#include <QStatusBar>
#include <QTextDocumentWriter>
#include <QTextEdit>
#include <QVBoxLayout>

#include "camera/driver/ZorvikSystemInterfaces.h"
#include "core/FileNameUtils.h"
#include "core/SystemUtils.h"
#include "platform/desktop/FileDialog.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"
#include "platform/widgets/LanguageEvents.h"
#include "platform/widgets/ResourceText.h"
#include "ui/camera/AssistControls.h"
#include "ui/camera/DiagnosticScan.h"
#include "ui/camera/widgets/CameraWindows.h"
#include "ui/camera/widgets/DiagnosticReportDocument.h"
#include "documents/widgets/MainWindowHost.h"

namespace {

RESOURCE_STRING(SDiagnosticScanCaption, "Zorvik Diagnostic Scan");
RESOURCE_STRING(SDiagnosticScanSaveAs, "Save As...");
RESOURCE_STRING(SDiagnosticScanning, "Scanning...");
RESOURCE_STRING(SDiagnosticScanComplete, "Scan complete");
RESOURCE_STRING(SDiagnosticScanSaved, "Saved %s");
RESOURCE_STRING(SDiagnosticScanNotSaved, "Could not save %s: %s");
RESOURCE_STRING(SDiagnosticScanFolderName, "it names a folder, not a file");


}  // namespace

TZorvikDiagnosticScanForm::TZorvikDiagnosticScanForm(QWidget* Parent)
    : QWidget(Parent, Qt::Tool) {
    KeepAboveMainWindow(this);
    BindResourceText(this, SDiagnosticScanCaption);
    resize(586, 443);
    QFont font(QStringLiteral("Tahoma"), 8);
    setFont(font);
    fSaveAsBtn = ResourceBound(new QPushButton(this), SDiagnosticScanSaveAs);
    fSaveAsBtn->setObjectName(QStringLiteral("SaveAsBtn"));
    fEdit = new QTextEdit(this);
    fEdit->setObjectName(QStringLiteral("Edit"));
    fEdit->setReadOnly(true);
    fEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    fEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Report lines keep their full length; the horizontal scroll bar reaches the rest.
    fEdit->setLineWrapMode(QTextEdit::NoWrap);
    fStatusBar = new QStatusBar(this);
    fStatusBar->setObjectName(QStringLiteral("StatusBar"));
    fStatusBar->setSizeGripEnabled(false);

    auto* top = new QHBoxLayout;
    top->addWidget(fSaveAsBtn);
    top->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addLayout(top);
    layout->addWidget(fEdit, 1);
    layout->addWidget(fStatusBar);
    connect(fSaveAsBtn, &QPushButton::clicked, this, [this] { CallGuarded([this] { SaveAs(); }); });
}

// Defined here because deleting the unique_ptr's object needs the complete
// TZorvikDiagnosticSystem, which the header only forward-declares.
TZorvikDiagnosticScanForm::~TZorvikDiagnosticScanForm() = default;

void TZorvikDiagnosticScanForm::showEvent(QShowEvent* Event) {
    // A spontaneous show event comes from the window system, for example on restoring a minimised
    // window; the window then stays where the user put it.
    if (!Event->spontaneous()) CentreOnMainWindow(this);
    // the first showing comes at start-up, before the live view opens over it
    if (!fScanComplete) KeepInFrontOfNextKeptWindow(this);
    QWidget::showEvent(Event);
    CallGuarded([this] { Scan(); });
}

void TZorvikDiagnosticScanForm::Scan() {
    if (fScanComplete) return;
    // Set before the work starts, so a scan that raises is not run again by the next showing.
    fScanComplete = true;
    TDiagnosticReportDocument output(fEdit->document());
    fDiagnosticSystemScan = std::make_unique<TZorvikDiagnosticSystem>(TheZorvikSystem, &output);
    fStatusBar->showMessage(ResourceText(SDiagnosticScanning));
    // the status is said also when the scan raises
    struct TComplete {
        QStatusBar* Bar;
        ~TComplete() { Bar->showMessage(ResourceText(SDiagnosticScanComplete)); }
    } complete{fStatusBar};
    // The scan runs inside this call without returning to the event loop, so the message is
    // painted now; an ordinary update would wait until the scan had ended.
    fStatusBar->repaint();
    fDiagnosticSystemScan->Scan();
    fDiagnosticSystemScan->WriteResults();
}

void TZorvikDiagnosticScanForm::SaveAs() {
    TFileDialog dialog;
    dialog.Kind = TFileDialogKind::Save;
    dialog.FileName = "Zorvik Diagnostic Scan";
    dialog.Folder = DialogStartFolder({});
    dialog.Filters = ParseFileFilter("HTML Document|*.html|OpenDocument Text|*.odt|Plain Text|*.txt");
    dialog.FilterIndex = 1;
    dialog.DefaultExt = "html";
    dialog.OverwritePrompt = true;
    dialog.PathMustExist = true;
    TFileDialogResult result;
    if (!ExecuteFileDialog(dialog, result)) return;
    static const char* const formats[] = {"HTML", "ODF", "plaintext"};
    // The dialog counts filters from 1 and the array from 0: filter 2 gives formats[1], "ODF". An
    // index outside 1 to 3 falls back to HTML. The format follows the chosen filter, not the
    // extension of the file name.
    const int i = result.FilterIndex >= 1 && result.FilterIndex <= 3 ? result.FilterIndex - 1 : 0;
    const QString file = QString::fromStdString(result.Files.front());
    // A folder is turned away before a writer exists, so the user gets a specific reason instead
    // of the device's error text.
    if (NamesFolder(result.Files.front())) {
        fStatusBar->showMessage(QString::fromStdString(
            Format(LoadResString(SDiagnosticScanNotSaved), {file.toStdString(), LoadResString(SDiagnosticScanFolderName)})));
        return;
    }
    QTextDocumentWriter writer(file, formats[i]);
    if (writer.write(fEdit->document()))
        fStatusBar->showMessage(QString::fromStdString(Format(LoadResString(SDiagnosticScanSaved), {file.toStdString()})));
    else
        fStatusBar->showMessage(QString::fromStdString(
            Format(LoadResString(SDiagnosticScanNotSaved),
                   {file.toStdString(), writer.device() ? writer.device()->errorString().toStdString() : std::string()})));
}
