/*
 * Builds and fills the statistics rows of a property grid, each with a child line that packs the
 * three channel texts into one tab-separated string. The constructor creates the rows hidden;
 * later calls change only their captions, texts and visibility. JoinCells writes the packed
 * strings, and both CellOf and the delegate split them again, so the tab is the format they share.
 * Rows are recognised by the address of their entry in StatisticsTags, not by caption or position.
 * The grid is held weakly, and the updating methods do nothing once it is gone.
 */
#include "ui/liveview/widgets/StatisticsGrid.h"

#include <algorithm>
#include <vector>

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStringList>
#include <QStyledItemDelegate>

#include "camera/acquisition/Histogram.h"
#include "platform/grid/GridRows.h"
#include "platform/widgets/VerticalGrid.h"

namespace {

// The rows' tags: one per statistic, then the channel lines'.
const int StatisticsTags[StatisticsRowCount + 1] = {0, 1, 2, 3, 4, 5, TStatisticsGridRows::ChannelLineTag};

// The tab goes between cells only, so "R", "G", "B" become "R\tG\tB" and an empty cell still keeps
// its place.
std::string JoinCells(const std::array<std::string, StatisticsChannelCount>& Cells) {
    std::string out;
    for (int c = 0; c < StatisticsChannelCount; ++c) {
        if (c) out += '\t';
        out += Cells[std::size_t(c)];
    }
    return out;
}

// Skips Channel tabs, then takes the text up to the next tab or the end. For "R\tG\tB" and Channel
// 1, begin moves to 2 and end is 3, giving "G". Too few tabs, as in a cleared line, give an empty
// string.
std::string CellOf(const std::string& Joined, int Channel) {
    std::size_t begin = 0;
    for (int c = 0; c < Channel; ++c) {
        begin = Joined.find('\t', begin);
        if (begin == std::string::npos) return {};
        ++begin;
    }
    const std::size_t end = Joined.find('\t', begin);
    return Joined.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// A channel cell's text keeps this far from the cell's edges.
constexpr int CellPadding = 3;

// The caption column that shows the widest of Captions whole: the rows'
// indentation (their expand mark), the item's margins on both sides and a
// little air.
int CaptionColumnWidth(const TVerticalGrid* Grid, const std::vector<std::string>& Captions) {
    // With a widest caption of 100 pixels, a margin of 3 and an indentation of 20, the result is
    // 20 + 100 + 6 + 8 = 134.
    const QFontMetrics metrics(Grid->font());
    int widest = 0;
    for (const std::string& caption : Captions)
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(caption)));
    const QStyle* style = Grid->style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, Grid) + 1;
    const int indent = Grid->rootIsDecorated() ? Grid->indentation() : 0;
    return indent + widest + 2 * margin + 8;
}

// Draws a channel line's caption and value as three cells side by side;
// every other row as the grid would.
class TStatisticsGridDelegate : public QStyledItemDelegate {
public:
    // The grid is passed as parent because setItemDelegate does not take ownership; the delegate
    // is thus deleted with the grid it points to.
    explicit TStatisticsGridDelegate(TVerticalGrid* Grid) : QStyledItemDelegate(Grid), fGrid(Grid) {}

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        const TGridRow* row = fGrid->GridModel()->RowOf(Index);
        // Every channel line carries the same tag address, so this one comparison tells them from
        // the statistic rows.
        if (!row || row->Tag() != &StatisticsTags[StatisticsRowCount]) {
            QStyledItemDelegate::paint(Painter, Option, Index);
            return;
        }
        QStyleOptionViewItem base = Option;
        initStyleOption(&base, Index);
        const QStringList cells = base.text.split(QLatin1Char('\t'));
        // With the text removed, the style draws just the item's background and selection;
        // otherwise the raw tabbed string would show beneath the cells.
        base.text.clear();
        const QWidget* widget = Option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &base, Painter, widget);
        const QRect area = Option.rect;
        // Integer division may leave a few pixels unused at the right: an area 200 wide gives
        // three cells of 66 and 2 left over.
        const int width = area.width() / StatisticsChannelCount;
        // The view uses the same painter for other items, so the pen changes must be undone
        // afterwards.
        Painter->save();
        Painter->setPen(Option.palette.color(QPalette::Mid));
        for (int c = 1; c < StatisticsChannelCount; ++c)
            Painter->drawLine(area.left() + c * width, area.top(), area.left() + c * width, area.bottom());
        Painter->setPen(Option.palette.color(Option.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                    : QPalette::Text));
        // A cleared line splits into a single empty cell, hence the second bound.
        for (int c = 0; c < StatisticsChannelCount && c < cells.size(); ++c) {
            const QRect cell(area.left() + c * width + CellPadding, area.top(), width - 2 * CellPadding,
                             area.height());
            const QString text = Option.fontMetrics.elidedText(cells[c], Qt::ElideRight, cell.width());
            // Column 0 holds the channel captions, which are centred; values are left-aligned.
            Painter->drawText(cell, int(Qt::AlignVCenter | (Index.column() == 0 ? Qt::AlignHCenter : Qt::AlignLeft)),
                              text);
        }
        Painter->restore();
    }

private:
    TVerticalGrid* fGrid;
};

}  // namespace

TStatisticsGridRows::TStatisticsGridRows(TVerticalGrid* Grid, double PercentLo, double PercentHi)
    : fGrid(Grid), fPercentLo(PercentLo), fPercentHi(PercentHi) {
    TGridRows& rows = Grid->Rows();
    Grid->setItemDelegate(new TStatisticsGridDelegate(Grid));
    std::array<std::string, StatisticsChannelCount> captions;
    for (int c = 0; c < StatisticsChannelCount; ++c) captions[std::size_t(c)] = StatisticsChannelCaption(c);
    // Held until the constructor ends, so clearing, filling and fitting the column fall within one
    // update.
    TGridUpdateBracket update(rows);
    rows.Clear();
    for (TStatisticsRow which : StatisticsRowOrder) {
        TGridRow* row = rows.AddRow(nullptr, TGridEditorKind::Label,
                                    StatisticsRowCaption(which, PercentLo, PercentHi), &StatisticsTags[which]);
        rows.SetFocusable(row, false);
        rows.SetVisible(row, false);
        TGridRow* line =
            rows.AddRow(row, TGridEditorKind::Label, JoinCells(captions), &StatisticsTags[StatisticsRowCount]);
        rows.SetFocusable(line, false);
        rows.SetVisible(line, false);
        // Expanded from the start, so that a channel line's own visibility flag is enough to
        // reveal it under a shown row.
        rows.SetExpanded(row, true);
        // StatisticsRowOrder sets the order on screen, while both arrays are indexed by the
        // statistic itself.
        fRows[which] = row;
        fChannelLines[which] = line;
    }
    FitCaptionColumn();
}

// Compares addresses, so a foreign row whose tag merely points to an equal number is not mistaken
// for one of these.
int TStatisticsGridRows::TagOf(const TGridRow* Row) const {
    if (!Row) return -2;
    for (int i = 0; i <= StatisticsRowCount; ++i)
        if (Row->Tag() == &StatisticsTags[i]) return StatisticsTags[i];
    return -2;
}

std::string TStatisticsGridRows::Text(TStatisticsRow Row) const { return fRows[Row]->Text(); }

std::string TStatisticsGridRows::ChannelText(TStatisticsRow Row, int Channel) const {
    if (Channel < 0 || Channel >= StatisticsChannelCount) return {};
    return CellOf(fChannelLines[Row]->Text(), Channel);
}

bool TStatisticsGridRows::RowShown(TStatisticsRow Row) const { return fRows[Row]->Visible(); }

bool TStatisticsGridRows::ChannelLineShown(TStatisticsRow Row) const {
    // ShowRows flags a channel line visible even when its parent row is hidden, so both flags
    // count.
    return fRows[Row]->Visible() && fChannelLines[Row]->Visible();
}

void TStatisticsGridRows::SetPercentiles(double PercentLo, double PercentHi) {
    // Stored before the grid is checked, because RefreshCaptions later words the captions from
    // these values.
    fPercentLo = PercentLo;
    fPercentHi = PercentHi;
    if (!fGrid) return;
    TGridRows& rows = fGrid->Rows();
    for (TStatisticsRow which : {srPercentileLo, srPercentileHi})
        rows.SetCaption(fRows[which], StatisticsRowCaption(which, PercentLo, PercentHi));
    FitCaptionColumn();
}

void TStatisticsGridRows::RefreshCaptions() {
    if (!fGrid) return;
    TGridRows& rows = fGrid->Rows();
    for (TStatisticsRow which : StatisticsRowOrder)
        rows.SetCaption(fRows[which], StatisticsRowCaption(which, fPercentLo, fPercentHi));
    FitCaptionColumn();
}

void TStatisticsGridRows::FitCaptionColumn() {
    if (!fGrid) return;
    std::vector<std::string> captions;
    for (const TGridRow* row : fRows) captions.push_back(row->Caption());
    // so that the caption is never elided
    const int needed = CaptionColumnWidth(fGrid, captions);
    // Only ever widens, so a column that is already wider keeps its width.
    if (fGrid->columnWidth(0) < needed) fGrid->setColumnWidth(0, needed);
}

// Works from the captions alone, so it can be called before the rows exist. With a caption column
// of 134, cells of 60, a frame of 1 and a scroll bar of 16, the width is 134 + 180 + 2 + 16 = 332.
int StatisticsChannelsWidth(const TVerticalGrid* Grid, double PercentLo, double PercentHi) {
    std::vector<std::string> captions;
    for (TStatisticsRow which : StatisticsRowOrder) captions.push_back(StatisticsRowCaption(which, PercentLo, PercentHi));
    const QFontMetrics metrics(Grid->font());
    // a mean or deviation of a full 16-bit channel is the widest value
    const int cell = metrics.horizontalAdvance(QStringLiteral("65535.00")) + 2 * CellPadding + 2;
    const QStyle* style = Grid->style();
    return CaptionColumnWidth(Grid, captions) + StatisticsChannelCount * cell + 2 * Grid->frameWidth() +
           style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Grid);
}

void TStatisticsGridRows::ShowRows(std::uint32_t RowBits, bool Channels) {
    if (!fGrid) return;
    TGridRows& rows = fGrid->Rows();
    // RowBits 0x11 shows statistics 0 and 4 and hides the others.
    for (int i = 0; i < StatisticsRowCount; ++i) rows.SetVisible(fRows[std::size_t(i)], (RowBits >> i) & 1u);
    ShowChannelLines(Channels);
}

// Callers must have checked fGrid first, as it is used here unchecked.
void TStatisticsGridRows::ShowChannelLines(bool Shown) {
    TGridRows& rows = fGrid->Rows();
    for (TGridRow* line : fChannelLines) rows.SetVisible(line, Shown);
}

void TStatisticsGridRows::ShowValues(const TZorvikMultiChannelHistogram& Histogram, bool Channels) {
    if (!fGrid) return;
    if (Histogram.GetChannelCount() == 0) {
        // no frame: nothing of the last one stays shown
        ClearValues();
        ShowChannelLines(false);
        return;
    }
    TGridRows& rows = fGrid->Rows();
    // Asking for channels is not enough; the histogram must also have them to show.
    const bool channels = Channels && StatisticsHaveChannels(Histogram);
    for (int i = 0; i < StatisticsRowCount; ++i) {
        const auto which = TStatisticsRow(i);
        // Channel -1 asks for the statistic over all channels. Hidden rows are written too, so a
        // row shown later already has its value.
        rows.SetText(fRows[std::size_t(i)], StatisticsText(Histogram, which, -1));
        if (!channels) continue;
        std::array<std::string, StatisticsChannelCount> cells;
        for (int c = 0; c < StatisticsChannelCount; ++c)
            cells[std::size_t(c)] = StatisticsText(Histogram, which, c);
        rows.SetText(fChannelLines[std::size_t(i)], JoinCells(cells));
    }
    // Overrides the channel visibility set by an earlier ShowRows; the rows' own visibility is
    // left alone.
    ShowChannelLines(channels);
}

// Changes texts only; hiding the channel lines is left to the caller.
void TStatisticsGridRows::ClearValues() {
    if (!fGrid) return;
    TGridRows& rows = fGrid->Rows();
    for (int i = 0; i < StatisticsRowCount; ++i) {
        rows.SetText(fRows[std::size_t(i)], {});
        rows.SetText(fChannelLines[std::size_t(i)], {});
    }
}

void TStatisticsGridRows::SetTexts(TStatisticsRow Row, const std::string& Value,
                                   const std::array<std::string, StatisticsChannelCount>& Cells) {
    // Row indexes both arrays, so a value past the last statistic is ignored. Visibility is not
    // touched.
    if (!fGrid || Row >= StatisticsRowCount) return;
    TGridRows& rows = fGrid->Rows();
    rows.SetText(fRows[Row], Value);
    rows.SetText(fChannelLines[Row], JoinCells(Cells));
}
