#pragma once
// The diagnostic report written into a QTextDocument: each run inserted as
// plain text with its character format (never as markup), bulleted lines as
// one disc list per run of bullets. Calibri is the report's font; where it is
// not installed the metric-compatible Carlito stands in.

#include <QTextCharFormat>
#include <QTextCursor>

#include "ui/camera/DiagnosticReport.h"

class QTextDocument;
class QTextList;

class TDiagnosticReportDocument : public TDiagnosticReportSink {
public:
    explicit TDiagnosticReportDocument(QTextDocument* ADocument);

    void Start(const std::string& Family, int PointSize) override;
    void Write(const std::string& Text, const TReportStyle& Style) override;
    void EndLine(bool Bullet = false) override;

private:
    QTextDocument* fDocument;
    QTextCursor fCursor;
    QTextCharFormat fDefault;
    QTextList* fList = nullptr;
};
