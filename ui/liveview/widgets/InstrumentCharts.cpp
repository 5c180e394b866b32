#include "ui/liveview/widgets/InstrumentCharts.h"

#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QFontMetrics>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPainter>
#include <QSvgGenerator>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "platform/clipboard/SystemClipboard.h"
#include "ui/camera/widgets/ChartControls.h"

bool SetLogarithmicAxis(QChart* Chart, Qt::Alignment Alignment, bool Logarithmic) {
    QAbstractAxis* old = ChartAxis(Chart, Alignment);
    if (old && (qobject_cast<QLogValueAxis*>(old) != nullptr) == Logarithmic) return false;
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
        made->setVisible(old->isVisible());
        SetAxisAutomaticMinimum(made, AxisAutomaticMinimum(old));
        SetAxisAutomaticMaximum(made, AxisAutomaticMaximum(old));
        Chart->removeAxis(old);
        delete old;
    }
    Chart->addAxis(made, Alignment);
    for (QAbstractSeries* series : Chart->series()) series->attachAxis(made);
    return true;
}

void ReplaceSeriesPoints(QXYSeries* Series, const TChartPoints& Points) {
    QList<QPointF> list;
    list.reserve(qsizetype(Points.size()));
    for (const auto& p : Points)
        if (std::isfinite(p.first) && std::isfinite(p.second)) list.append(QPointF(p.first, p.second));
    Series->replace(list);
}

TChartPoints SeriesPoints(const QXYSeries* Series) {
    TChartPoints out;
    if (!Series) return out;
    const QList<QPointF> points = Series->points();
    out.reserve(std::size_t(points.size()));
    for (const QPointF& p : points) out.emplace_back(p.x(), p.y());
    return out;
}

QLineSeries* AddLineSeries(QChart* Chart, const QString& Name, const QColor& Color) {
    auto* series = new QLineSeries();
    series->setName(Name);
    Chart->addSeries(series);  // gives the series the theme's colour
    if (Color.isValid()) series->setColor(Color);
    for (QAbstractAxis* axis : Chart->axes()) series->attachAxis(axis);
    return series;
}

namespace {
void SetAxisRange(QAbstractAxis* Axis, double Minimum, double Maximum) {
    if (auto* value = qobject_cast<QValueAxis*>(Axis))
        value->setRange(Minimum, Maximum);
    else if (auto* log = qobject_cast<QLogValueAxis*>(Axis))
        log->setRange(Minimum, Maximum);
}
}  // namespace

std::pair<double, double> LeftAxisRange(QChartView* View) {
    QAbstractAxis* axis = ChartAxis(View->chart(), Qt::AlignLeft);
    if (auto* value = qobject_cast<QValueAxis*>(axis)) return {value->min(), value->max()};
    if (auto* log = qobject_cast<QLogValueAxis*>(axis)) return {log->min(), log->max()};
    return {0, 1};
}

void ApplyLeftAxisRule(QChartView* View, const TChartAxisRule& Rule) {
    QChart* chart = View->chart();
    if (SetLogarithmicAxis(chart, Qt::AlignLeft, Rule.Logarithmic)) {
        // the common look sets the value axes' ranges too: the bottom axis keeps its own
        auto* bottom = qobject_cast<QValueAxis*>(ChartAxis(chart, Qt::AlignBottom));
        const double from = bottom ? bottom->min() : 0, to = bottom ? bottom->max() : 0;
        ApplyCommonChartStyle(View);
        if (bottom) bottom->setRange(from, to);
    }
    QAbstractAxis* left = ChartAxis(chart, Qt::AlignLeft);
    SetAxisAutomaticMinimum(left, Rule.AutomaticMinimum);
    SetAxisAutomaticMaximum(left, Rule.AutomaticMaximum);
    FitLeftAxis(View, Rule, {});
}

void FitLeftAxis(QChartView* View, const TChartAxisRule& Rule, const std::vector<const TChartPoints*>& Data) {
    // a chart the user zoomed keeps the axes he chose until "Undo Zoom"
    if (View->chart()->isZoomed()) return;
    // axes that follow live data move at every update: animating them would
    // keep the grid and labels in motion for good
    if (View->chart()->animationOptions() != QChart::NoAnimation)
        View->chart()->setAnimationOptions(QChart::NoAnimation);
    const auto [lo, hi] = LeftAxisRange(View);
    const auto range = AutomaticAxisRange(Rule, Data, lo, hi);
    if (range.first == lo && range.second == hi) return;
    SetAxisRange(ChartAxis(View->chart(), Qt::AlignLeft), range.first, range.second);
}

void FitBottomAxisLabels(QChartView* View) {
    QChart* chart = View->chart();
    auto* axis = qobject_cast<QValueAxis*>(ChartAxis(chart, Qt::AlignBottom));
    if (!axis) return;
    if (chart->animationOptions() != QChart::NoAnimation) chart->setAnimationOptions(QChart::NoAnimation);
    const QString format = QStringLiteral("%.0f");
    if (axis->labelFormat() != format) axis->setLabelFormat(format);
    const QFontMetrics metrics(axis->labelsFont());
    const int widest = std::max(metrics.horizontalAdvance(QString::asprintf("%.0f", axis->min())),
                                metrics.horizontalAdvance(QString::asprintf("%.0f", axis->max())));
    // the plot area before the chart was first laid out is the view's width
    const double width = chart->plotArea().width() > 0 ? chart->plotArea().width() : View->width();
    const int gap = metrics.horizontalAdvance(QStringLiteral("00"));
    const int fit = int(width / (widest + gap)) + 1;
    const int ticks = std::clamp(fit, 2, 5);
    if (axis->tickCount() != ticks) axis->setTickCount(ticks);
}

void CopyChartSvg(QWidget& Chart, const QString& Title) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(Chart.size());
    svg.setViewBox(QRect(QPoint(0, 0), Chart.size()));
    svg.setTitle(Title);
    {
        QPainter painter(&svg);
        Chart.render(&painter);
    }
    const QByteArray& bytes = buffer.data();
    auto block = std::make_unique<TGlobalMemory>(std::size_t(bytes.size()));
    std::memcpy(block->Data(), bytes.constData(), std::size_t(bytes.size()));
    TSystemClipboard& clipboard = SystemClipboard();
    if (!clipboard.Open(nullptr)) return;
    clipboard.Empty();
    clipboard.SetData(RegisterClipboardFormatName(CFN_SVG), std::move(block));
    clipboard.Close();
}

QColor ChannelCurveColor(int Channel) {
    static const QColor colors[3] = {QColor(255, 0, 0), QColor(0, 160, 0), QColor(0, 0, 255)};
    return Channel >= 0 && Channel < 3 ? colors[Channel] : QColor();
}
