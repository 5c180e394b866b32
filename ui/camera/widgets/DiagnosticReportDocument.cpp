/*
 * Turns a report's sequence of calls into formatted text at one cursor. Start() empties the
 * document and sets the base format, Write() appends runs to the current line, and EndLine()
 * settles whether that line is a bullet before opening the next.
 */
#include "ui/camera/widgets/DiagnosticReportDocument.h"

#include <QFont>
#include <QTextBlockFormat>
#include <QTextDocument>
#include <QTextList>

TDiagnosticReportDocument::TDiagnosticReportDocument(QTextDocument* ADocument)
    : fDocument(ADocument), fCursor(ADocument) {}

void TDiagnosticReportDocument::Start(const std::string& Family, int PointSize) {
    fDocument->clear();
    QFont font(QString::fromStdString(Family), PointSize);
    font.setFamilies({QString::fromStdString(Family), QStringLiteral("Carlito")});
    fDocument->setDefaultFont(font);
    fDefault = QTextCharFormat();
    fDefault.setFontFamilies(font.families());
    fDefault.setFontPointSize(PointSize);
    fCursor = QTextCursor(fDocument);
    fCursor.movePosition(QTextCursor::End);
    fCursor.setBlockCharFormat(fDefault);
    // Clearing the document destroys its lists, so the old pointer must not be used again.
    fList = nullptr;
}

void TDiagnosticReportDocument::Write(const std::string& Text, const TReportStyle& Style) {
    QTextCharFormat format = fDefault;
    if (Style.PointSize > 0) format.setFontPointSize(Style.PointSize);
    format.setFontWeight(Style.Bold ? QFont::Bold : QFont::Normal);
    // Colour is packed as 0xRRGGBB: 0xFF8000 gives red 255, green 128, blue 0.
    if (Style.HasColor)
        format.setForeground(QColor((Style.Color >> 16) & 0xFF, (Style.Color >> 8) & 0xFF, Style.Color & 0xFF));
    fCursor.insertText(QString::fromStdString(Text), format);
}

void TDiagnosticReportDocument::EndLine(bool Bullet) {
    if (Bullet) {
        if (fList)
            fList->add(fCursor.block());
        else
            fList = fCursor.createList(QTextListFormat::ListDisc);
    } else {
        fList = nullptr;
    }
    // The fresh block format keeps the new line from inheriting list membership from a bullet.
    fCursor.insertBlock(QTextBlockFormat(), fDefault);
}
