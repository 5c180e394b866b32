#pragma once
// Where the driver diagnostic scan writes its report: runs of plain text with
// a size, weight and colour, in lines that may be bulleted. The scan window
// fills a text document through it (TDiagnosticReportDocument, widgets layer);
// TDiagnosticReportText keeps the report as plain lines and runs.
//
// Text handed to a sink is plain text, never markup: driver names and messages
// go in as they are.

#include <cstdint>
#include <string>
#include <vector>

struct TReportStyle {
    int PointSize = 0;         // 0: the report's default size
    bool Bold = false;
    bool HasColor = false;     // false: the default text colour
    std::uint32_t Color = 0;   // 0xRRGGBB when HasColor

    static TReportStyle Colored(std::uint32_t Rgb, bool Bold = false) { return {0, Bold, true, Rgb}; }
    bool operator==(const TReportStyle&) const = default;
};

class TDiagnosticReportSink {
public:
    virtual ~TDiagnosticReportSink() = default;
    // Starts the report: the font family and size of all its text.
    virtual void Start(const std::string& Family, int PointSize) = 0;
    // Appends a run to the current line.
    virtual void Write(const std::string& Text, const TReportStyle& Style) = 0;
    // Ends the current line, as a bulleted item when Bullet is set.
    virtual void EndLine(bool Bullet = false) = 0;
};

// Keeps the report as lines of runs.
class TDiagnosticReportText : public TDiagnosticReportSink {
public:
    struct TRun {
        std::string Text;
        TReportStyle Style;
    };
    struct TLine {
        std::vector<TRun> Runs;
        bool Bullet = false;
        std::string Text() const;
    };

    void Start(const std::string& Family, int PointSize) override;
    void Write(const std::string& Text, const TReportStyle& Style) override;
    void EndLine(bool Bullet = false) override;

    std::string Family() const { return fFamily; }
    int PointSize() const { return fPointSize; }
    // The finished lines, then the current one when it holds text.
    std::vector<TLine> Lines() const;
    // The lines joined by line feeds.
    std::string Text() const;

private:
    std::string fFamily;
    int fPointSize = 0;
    std::vector<TLine> fLines;
    TLine fCurrent;
};
