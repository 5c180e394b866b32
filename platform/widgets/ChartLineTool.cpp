/*
 * Keeps a line item, with its label as a child, on a chart and lets the mouse drag it. The
 * position is held in axis values; Place turns it into chart coordinates and runs again after each
 * change of position, label text, alignment or plot area. Mouse events are caught by an event
 * filter on the view's viewport, where ValueAt turns pixels back into axis values. Two guarded
 * pointers tell whether view and chart still exist, as either may go before the tool.
 */
#include "platform/widgets/ChartLineTool.h"

#include <QChart>
#include <QChartView>
#include <QGraphicsLineItem>
#include <QGraphicsSimpleTextItem>
#include <QMouseEvent>

#include <cmath>

namespace {
constexpr int GrabDistance = 4;  // pixels either side of the line
}

TChartLineTool::TChartLineTool(QChartView* View, QObject* Parent)
    : QObject(Parent), fView(View), fViewAlive(View), fChartAlive(View->chart()),
      fViewport(View->viewport()),
      fItem(new QGraphicsLineItem(View->chart())), fLabel(new QGraphicsSimpleTextItem(fItem)) {
    fItem->setZValue(100);
    fLabel->setVisible(false);
    fItem->setPen(fPen);
    connect(View->chart(), &QChart::plotAreaChanged, this, [this] { Place(); });
    fViewport->installEventFilter(this);
    Place();
}

TChartLineTool::~TChartLineTool() {
    // A chart destroyed first has already deleted the line, and a second delete would crash. The
    // label goes with the line, its parent.
    if (fChartAlive) delete fItem;  // a child of the chart, which outlived the tool
}

void TChartLineTool::SetPen(const QPen& Value) {
    fPen = Value;
    fItem->setPen(fPen);
}

QString TChartLineTool::LabelText() const { return fLabel->text(); }

void TChartLineTool::SetLabelText(const QString& Value) {
    fLabel->setText(Value);
    Place();
}

bool TChartLineTool::LabelVisible() const { return fLabelShown; }

void TChartLineTool::SetLabelVisible(bool Value) {
    // Kept in a field of its own because a graphics item reports itself invisible while its parent
    // is hidden, as the label does when the line is out of range.
    fLabelShown = Value;
    fLabel->setVisible(Value);
}

void TChartLineTool::SetLabelAlignment(Qt::Alignment Value) {
    fLabelAlignment = Value;
    Place();
}

void TChartLineTool::SetPosition(double Value) {
    fPosition = Value;
    Place();
}

int TChartLineTool::ViewX() const {
    if (!fViewAlive || !fChartAlive) return 0;
    QChart* chart = fView->chart();
    const QPointF scene = chart->mapToScene(chart->mapToPosition(QPointF(fPosition, 0)));
    return fView->mapFromScene(scene).x();
}

// The inverse of ViewX, for callers that have checked that view and chart exist. Only x matters in
// both, so y is a filler 0.
double TChartLineTool::ValueAt(int ViewXPos) const {
    QChart* chart = fView->chart();
    const QPointF inChart = chart->mapFromScene(fView->mapToScene(QPoint(ViewXPos, 0)));
    return chart->mapToValue(inChart).x();
}

void TChartLineTool::Place() {
    if (!fViewAlive || !fChartAlive) return;
    QChart* chart = fView->chart();
    const QRectF area = chart->plotArea();
    const double x = chart->mapToPosition(QPointF(fPosition, 0)).x();
    // Half a pixel of tolerance keeps a line at the very end of the axis visible despite rounding:
    // with the area's left at 50, x = 49.6 shows and 49.4 is hidden.
    const bool inside = std::isfinite(x) && x >= area.left() - 0.5 && x <= area.right() + 0.5;
    fItem->setVisible(inside && !chart->axes(Qt::Horizontal).isEmpty());
    fItem->setLine(x, area.top(), x, area.bottom());
    fLabel->setBrush(fPen.color());
    const QRectF box = fLabel->boundingRect();
    const double gap = 3;
    // With the line at x = 200 and a label 30 wide, the label starts at 167 on the left or 203 on
    // the right.
    fLabel->setPos(fLabelAlignment & Qt::AlignLeft ? x - gap - box.width() : x + gap, area.top() + gap);
}

bool TChartLineTool::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched != fViewport || !fViewAlive || !fChartAlive) return false;
    switch (Event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(Event);
        if (e->button() != Qt::LeftButton || !fItem->isVisible() || !fView->isEnabled()) return false;
        // A line at view x 200 can be grabbed from 196 to 204; other presses go on to the chart.
        if (std::abs(e->position().toPoint().x() - ViewX()) > GrabDistance) return false;
        fDragging = true;
        emit BeginDrag();
        return true;  // the chart does not start a zoom
    }
    case QEvent::MouseMove: {
        if (!fDragging) return false;
        auto* e = static_cast<QMouseEvent*>(Event);
        // The line jumps to the mouse rather than keeping the grab offset: grabbed at 203 and
        // moved to 205, it takes the value at 205.
        fPosition = ValueAt(e->position().toPoint().x());
        if (fRepaintWhileDragged) Place();
        emit DragMove(fPosition);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!fDragging) return false;
        fDragging = false;
        // Draws the final position, which with fRepaintWhileDragged off has not been shown yet,
        // before EndDrag is reported.
        Place();
        emit EndDrag();
        return true;
    }
    default:
        return false;
    }
}
