/*
 * Collects a report in memory: runs gather in a current line, ending it moves it to the finished
 * ones, and readers get copies of both as lines or joined text.
 */
#include "ui/camera/DiagnosticReport.h"

std::string TDiagnosticReportText::TLine::Text() const {
    std::string s;
    for (const TRun& r : Runs) s += r.Text;
    return s;
}

void TDiagnosticReportText::Start(const std::string& Family, int PointSize) {
    fFamily = Family;
    fPointSize = PointSize;
    fLines.clear();
    fCurrent = {};
}

void TDiagnosticReportText::Write(const std::string& Text, const TReportStyle& Style) {
    // An empty run is dropped, so it alone does not make the current line count as pending in
    // Lines().
    if (!Text.empty()) fCurrent.Runs.push_back({Text, Style});
}

void TDiagnosticReportText::EndLine(bool Bullet) {
    fCurrent.Bullet = Bullet;
    fLines.push_back(std::move(fCurrent));
    // The moved-from line has unspecified contents, so it is reset before the next run.
    fCurrent = {};
}

std::vector<TDiagnosticReportText::TLine> TDiagnosticReportText::Lines() const {
    std::vector<TLine> lines = fLines;
    if (!fCurrent.Runs.empty()) lines.push_back(fCurrent);
    return lines;
}

std::string TDiagnosticReportText::Text() const {
    std::string s;
    const std::vector<TLine> lines = Lines();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) s += '\n';
        s += lines[i].Text();
    }
    return s;
}
