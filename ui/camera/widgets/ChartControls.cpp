#include "ui/camera/widgets/ChartControls.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QValueAxis>

#include "camera/driver/ZorvikSystemInterfaces.h"
#include "platform/widgets/ChartLineTool.h"

namespace {

constexpr const char* AutoMinimumProperty = "kelvraAutomaticMinimum";
constexpr const char* AutoMaximumProperty = "kelvraAutomaticMaximum";
constexpr const char* StyledProperty = "kelvraStyled";

bool Flag(const QAbstractAxis* Axis, const char* Name) {
    if (!Axis) return true;
    const QVariant v = Axis->property(Name);
    return !v.isValid() || v.toBool();
}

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

QAbstractAxis* ChartAxis(QChart* Chart, Qt::Alignment Alignment) {
    if (!Chart) return nullptr;
    for (QAbstractAxis* axis : Chart->axes())
        if (axis->alignment() == Alignment) return axis;
    return nullptr;
}

QPen ChartGridPen() { return QPen(QColor(128, 128, 128), 1, Qt::DotLine); }
QPen ChartLowerLimitPen() { return QPen(QColor(Qt::blue), 2, Qt::DotLine); }
QPen ChartUpperLimitPen() { return QPen(QColor(Qt::red), 2, Qt::DotLine); }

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
    View->setRubberBand(QChartView::HorizontalRubberBand);
}

// ---------------------------------------------------------------------------

void TAssistChart::UpdateControl() {
    ApplyCommonChartStyle(fChart);
    UpdateState();
}

void TAssistChart::UpdateState() {
    TZorvikCameraInterface* camera = Camera();
    if (fChart) fChart->setEnabled(camera && camera->IsOpen());
}

void TAssistHistogramChart::UpdateControl() {
    TAssistChart::UpdateControl();
    if (!fChart) return;
    QChart* chart = fChart->chart();
    chart->setPlotAreaBackgroundVisible(true);
    chart->setPlotAreaBackgroundBrush(QBrush(Qt::white));
    chart->setPlotAreaBackgroundPen(QPen(QColor(Qt::black), 1));
    QAbstractAxis* left = ChartAxis(chart, Qt::AlignLeft);
    if (left) left->setVisible(false);
    SetAxisMin(left, 0);
    StyleLimit(fLimit1, ChartLowerLimitPen());
    StyleLimit(fLimit2, ChartUpperLimitPen());
}

void TAssistHistoryChart::UpdateControl() {
    TAssistChart::UpdateControl();
    if (!fChart) return;
    fChart->setRubberBand(QChartView::VerticalRubberBand);
    QAbstractAxis* left = ChartAxis(fChart->chart(), Qt::AlignLeft);
    SetAxisAutomaticMinimum(left, false);
    SetAxisAutomaticMaximum(left, false);
    SetAxisMin(left, 0);
}

void TAssistLineProfileChart::UpdateControl() {
    TAssistChart::UpdateControl();
    if (!fChart) return;
    fChart->setRubberBand(QChartView::VerticalRubberBand);
    SetAxisAutomaticMinimum(ChartAxis(fChart->chart(), Qt::AlignLeft), false);
}
