/*
 * Gives the charts of the camera windows their common look, swaps an axis between linear and
 * logarithmic, converts points and copies a chart to the clipboard as SVG. The state that must
 * survive a repeated styling, the automatic ends and the mark of an axis already styled, is kept
 * as dynamic properties on the axis objects, so it goes with an axis when that is deleted. Each
 * binder's UpdateControl runs TAssistChart::UpdateControl first and then changes what its kind of
 * chart needs; the reverse order would let the common look undo those changes.
 */
#include "ui/camera/widgets/ChartControls.h"

#include <QApplication>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QLogValueAxis>
#include <QPainter>
#include <QSvgGenerator>
#include <QValueAxis>

#include <cstring>
#include <memory>

#include "camera/driver/ZorvikSystemInterfaces.h"
#include "platform/clipboard/SystemClipboard.h"
#include "platform/widgets/ChartLineTool.h"

namespace {

// Names of the dynamic properties on an axis. SetChartAxisLogarithmic copies the two automatic
// flags to the axis it makes, but not the styled mark.
constexpr const char* AutoMinimumProperty = "kelvraAutomaticMinimum";
constexpr const char* AutoMaximumProperty = "kelvraAutomaticMaximum";
constexpr const char* StyledProperty = "kelvraStyled";

// A missing axis and an axis never marked both count as automatic; only a property set to false
// gives false.
bool Flag(const QAbstractAxis* Axis, const char* Name) {
    if (!Axis) return true;
    const QVariant v = Axis->property(Name);
    return !v.isValid() || v.toBool();
}

// The pens and fonts are set on every call, the range 1 to 100 only while a linear axis lacks the
// styled mark. Without that mark each UpdateControl would throw away the range of the data shown.
void StyleAxis(QAbstractAxis* Axis) {
    if (!Axis) return;
    QPen line = Axis->linePen();
    line.setStyle(Qt::SolidLine);
    line.setWidth(1);
    Axis->setLinePen(line);
    // the starting range of an axis styled for the first time; the style
    // applied again (a logarithmic axis swapped in beside it) keeps the range
    // the chart's data or its user gave it since
    if (auto* value = qobject_cast<QValueAxis*>(Axis); value && !value->property(StyledProperty).toBool()) {
        value->setMax(100);
        value->setMin(1);
    }
    Axis->setProperty(StyledProperty, true);
    Axis->setGridLinePen(ChartGridPen());
    Axis->setTitleFont(QApplication::font());
    Axis->setLabelsFont(QApplication::font());
}

// Acts on a linear axis only. The binders pass 0, which a logarithmic axis cannot show, so one
// swapped in keeps its own minimum.
void SetAxisMin(QAbstractAxis* Axis, double Value) {
    if (auto* value = qobject_cast<QValueAxis*>(Axis)) value->setMin(Value);
}

void StyleLimit(TChartLineTool* Line, const QPen& Pen) {
    if (!Line) return;
    Line->SetRepaintWhileDragged(true);
    Line->SetDraw3D(false);
    Line->SetPen(Pen);
}

}  // namespace

bool AxisAutomaticMinimum(const QAbstractAxis* Axis) { return Flag(Axis, AutoMinimumProperty); }
bool AxisAutomaticMaximum(const QAbstractAxis* Axis) { return Flag(Axis, AutoMaximumProperty); }
void SetAxisAutomaticMinimum(QAbstractAxis* Axis, bool Value) {
    if (Axis) Axis->setProperty(AutoMinimumProperty, Value);
}
void SetAxisAutomaticMaximum(QAbstractAxis* Axis, bool Value) {
    if (Axis) Axis->setProperty(AutoMaximumProperty, Value);
}

// With several axes on one side the first in the chart's list is returned, so the styling and the
// binders reach just that one.
QAbstractAxis* ChartAxis(QChart* Chart, Qt::Alignment Alignment) {
    if (!Chart) return nullptr;
    for (QAbstractAxis* axis : Chart->axes())
        if (axis->alignment() == Alignment) return axis;
    return nullptr;
}

// False also when there is no axis at that side.
bool ChartAxisLogarithmic(QChart* Chart, Qt::Alignment Alignment) {
    return qobject_cast<QLogValueAxis*>(ChartAxis(Chart, Alignment)) != nullptr;
}

// A missing axis is made whichever kind is asked for, as the early return needs an existing one.
// The chart itself must not be null here.
bool SetChartAxisLogarithmic(QChart* Chart, Qt::Alignment Alignment, bool Logarithmic) {
    QAbstractAxis* old = ChartAxis(Chart, Alignment);
    if (old && ChartAxisLogarithmic(Chart, Alignment) == Logarithmic) return false;
    QAbstractAxis* made = nullptr;
    if (Logarithmic) {
        auto* axis = new QLogValueAxis;
        axis->setMin(1);
        made = axis;
    } else {
        auto* axis = new QValueAxis;
        axis->setMin(0);
        made = axis;
    }
    if (old) {
        // Visibility and flags have to be read before the old axis is deleted below. Its range is
        // not carried over: the new axis has just its minimum set, to 1 or 0, and the owning
        // window gives it the range of the data.
        made->setVisible(old->isVisible());
        SetAxisAutomaticMinimum(made, AxisAutomaticMinimum(old));
        SetAxisAutomaticMaximum(made, AxisAutomaticMaximum(old));
        // removeAxis hands the ownership of the axis back to the caller, hence the delete.
        Chart->removeAxis(old);
        delete old;
    }
    // The axis must belong to the chart before a series can be attached to it. Without the
    // attachment a series would not follow the range of the new axis.
    Chart->addAxis(made, Alignment);
    for (QAbstractSeries* series : Chart->series()) series->attachAxis(made);
    made->setGridLinePen(ChartGridPen());
    return true;
}

// A null axis fails both casts and so ends at (0, 1) too.
std::pair<double, double> ChartAxisRange(const QAbstractAxis* Axis) {
    if (auto* value = qobject_cast<const QValueAxis*>(Axis)) return {value->min(), value->max()};
    if (auto* log = qobject_cast<const QLogValueAxis*>(Axis)) return {log->min(), log->max()};
    return {0, 1};
}

// Series has to be in the chart already, since Qt attaches an axis only to a series of the same
// chart.
void AttachToAxes(QChart* Chart, QAbstractSeries* Series) {
    for (QAbstractAxis* axis : Chart->axes()) Series->attachAxis(axis);
}

QList<QPointF> ToQtPoints(const std::vector<std::pair<double, double>>& Points) {
    QList<QPointF> out;
    out.reserve(qsizetype(Points.size()));
    for (const auto& p : Points) out.append(QPointF(p.first, p.second));
    return out;
}

std::vector<std::pair<double, double>> FromQtPoints(const QList<QPointF>& Points) {
    std::vector<std::pair<double, double>> out;
    out.reserve(std::size_t(Points.size()));
    for (const QPointF& p : Points) out.emplace_back(p.x(), p.y());
    return out;
}

// Renders the widget at its present size, so one SVG unit stands for one widget pixel: a chart 640
// by 480 gives a view box of 640 by 480.
void CopyChartSvg(QWidget& Chart, const QString& Title) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(Chart.size());
    svg.setViewBox(QRect(QPoint(0, 0), Chart.size()));
    svg.setTitle(Title);
    {
        // The inner block ends the painter before the buffer is read. The generator completes the
        // document only when painting ends; read earlier, the bytes would be an incomplete SVG.
        QPainter painter(&svg);
        Chart.render(&painter);
    }
    const QByteArray& bytes = buffer.data();
    // The block is filled before the clipboard is opened, which keeps the clipboard open only
    // briefly. If opening fails, the block is freed on return and the clipboard keeps what it
    // held.
    auto block = std::make_unique<TGlobalMemory>(std::size_t(bytes.size()));
    std::memcpy(block->Data(), bytes.constData(), std::size_t(bytes.size()));
    TSystemClipboard& clipboard = SystemClipboard();
    if (!clipboard.Open(nullptr)) return;
    clipboard.Empty();
    clipboard.SetData(RegisterClipboardFormatName(CFN_SVG), std::move(block));
    clipboard.Close();
}

void SetFramedPlotArea(QChart* Chart) {
    Chart->setPlotAreaBackgroundVisible(true);
    Chart->setPlotAreaBackgroundBrush(QBrush(Qt::white));
    Chart->setPlotAreaBackgroundPen(QPen(QColor(Qt::black), 1));
}

QPen ChartGridPen() { return QPen(QColor(128, 128, 128), 1, Qt::DotLine); }
QPen ChartLowerLimitPen() { return QPen(QColor(Qt::blue), 2, Qt::DotLine); }
QPen ChartUpperLimitPen() { return QPen(QColor(Qt::red), 2, Qt::DotLine); }

// Can be called again at any time. Missing bottom and left axes are made first and then styled
// with the others; axes at the top and right are styled when present but never made.
void ApplyCommonChartStyle(QChartView* View) {
    if (!View) return;
    QChart* chart = View->chart();
    // the title: none shown, in the default font, black and bold
    chart->setTitle(QString());
    QFont title = QApplication::font();
    title.setBold(true);
    chart->setTitleFont(title);
    chart->setTitleBrush(QBrush(Qt::black));
    for (Qt::Alignment a : {Qt::AlignBottom, Qt::AlignLeft}) {
        // An axis of either kind will do, so a logarithmic one is not joined by a second, linear
        // axis.
        if (ChartAxis(chart, a)) continue;
        auto* axis = new QValueAxis;
        chart->addAxis(axis, a);
        for (QAbstractSeries* s : chart->series()) s->attachAxis(axis);
    }
    for (Qt::Alignment a : {Qt::AlignBottom, Qt::AlignLeft, Qt::AlignTop, Qt::AlignRight})
        StyleAxis(ChartAxis(chart, a));
    // no panning (the view has none), no outer bevel or shadow, no legend
    chart->setDropShadowEnabled(false);
    chart->setBackgroundRoundness(0);
    chart->legend()->hide();
    // zoom with the mouse, animated, along the bottom axis
    chart->setAnimationOptions(QChart::GridAxisAnimations);
    // The history and line profile binders replace this with vertical zoom after each call.
    View->setRubberBand(QChartView::HorizontalRubberBand);
}

// ---------------------------------------------------------------------------

void TAssistChart::UpdateControl() {
    ApplyCommonChartStyle(fChart);
    UpdateState();
}

// Also called alone, without the styling, so a change of the camera's state costs no restyling. No
// bound camera counts as closed.
void TAssistChart::UpdateState() {
    TZorvikCameraInterface* camera = Camera();
    if (fChart) fChart->setEnabled(camera && camera->IsOpen());
}

// The first styling leaves a linear left axis at 1 to 100, which the minimum of 0 below turns into
// 0 to 100. The hidden axis still scales the series.
void TAssistHistogramChart::UpdateControl() {
    TAssistChart::UpdateControl();
    if (!fChart) return;
    QChart* chart = fChart->chart();
    SetFramedPlotArea(chart);
    QAbstractAxis* left = ChartAxis(chart, Qt::AlignLeft);
    if (left) left->setVisible(false);
    SetAxisMin(left, 0);
    StyleLimit(fLimit1, ChartLowerLimitPen());
    StyleLimit(fLimit2, ChartUpperLimitPen());
}

// With both ends marked as fixed, a linear left axis starts as 0 to 100 and keeps its maximum
// until the window sets another.
void TAssistHistoryChart::UpdateControl() {
    TAssistChart::UpdateControl();
    if (!fChart) return;
    fChart->setRubberBand(QChartView::VerticalRubberBand);
    QAbstractAxis* left = ChartAxis(fChart->chart(), Qt::AlignLeft);
    SetAxisAutomaticMinimum(left, false);
    SetAxisAutomaticMaximum(left, false);
    SetAxisMin(left, 0);
}

// Only the flag of the minimum changes, not its value: a linear axis styled for the first time
// stays at 1 until the window sets something else.
void TAssistLineProfileChart::UpdateControl() {
    TAssistChart::UpdateControl();
    if (!fChart) return;
    fChart->setRubberBand(QChartView::VerticalRubberBand);
    SetAxisAutomaticMinimum(ChartAxis(fChart->chart(), Qt::AlignLeft), false);
}
