#pragma once
// "Zorvik Diagnostic Scan": a tool window kept on top that runs the driver
// diagnostic scan the first time it is shown and shows its report; later
// showings keep that report. "Save As..." writes the report as HTML,
// OpenDocument text or plain text. Made once by the camera forms holder
// (TZorvikFormKind::DiagnosticScan); the camera system shows it right after it
// has bound the driver, before it initialises the driver itself. Each showing
// places it centred on the main window.

#include <QWidget>

#include <memory>

class QPushButton;
class QStatusBar;
class QTextEdit;
class TZorvikDiagnosticSystem;

class TZorvikDiagnosticScanForm : public QWidget {
    Q_OBJECT

public:
    explicit TZorvikDiagnosticScanForm(QWidget* Parent = nullptr);
    ~TZorvikDiagnosticScanForm() override;

    QPushButton* SaveAsBtn() const { return fSaveAsBtn; }
    QTextEdit* Edit() const { return fEdit; }
    QStatusBar* StatusBar() const { return fStatusBar; }
    bool ScanComplete() const { return fScanComplete; }
    // The scan of this window; nullptr before the first showing.
    TZorvikDiagnosticSystem* DiagnosticSystemScan() const { return fDiagnosticSystemScan.get(); }

    // Runs the scan once (also done by the first showing).
    void Scan();
    // Asks for a file and writes the report into it.
    void SaveAs();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    QPushButton* fSaveAsBtn;
    QTextEdit* fEdit;
    QStatusBar* fStatusBar;
    bool fScanComplete = false;
    std::unique_ptr<TZorvikDiagnosticSystem> fDiagnosticSystemScan;
};
