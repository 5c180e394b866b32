#include "ui/liveview/widgets/InstrumentCharts.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QFontMetrics>
#include <QGraphicsLayout>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

#include "camera/acquisition/Histogram.h"
#include "ui/camera/widgets/ChartControls.h"
#include "ui/liveview/LiveFrameRules.h"

void ReplaceSeriesPoints(QXYSeries* Series, const TChartPoints& Points) {
    QList<QPointF> list;
    list.reserve(qsizetype(Points.size()));
    for (const auto& p : Points)
        if (std::isfinite(p.first) && std::isfinite(p.second)) list.append(QPointF(p.first, p.second));
    Series->replace(list);
}

TChartPoints SeriesPoints(const QXYSeries* Series) {
    return Series ? FromQtPoints(Series->points()) : TChartPoints();
}

QLineSeries* AddLineSeries(QChart* Chart, const QString& Name, const QColor& Color) {
    auto* series = new QLineSeries();
    series->setName(Name);
    Chart->addSeries(series);  // gives the series the theme's colour
    if (Color.isValid()) series->setColor(Color);
    AttachToAxes(Chart, series);
    return series;
}

namespace {
void SetAxisRange(QAbstractAxis* Axis, double Minimum, double Maximum) {
    if (auto* value = qobject_cast<QValueAxis*>(Axis))
        value->setRange(Minimum, Maximum);
    else if (auto* log = qobject_cast<QLogValueAxis*>(Axis)) {
        const auto [lo, hi] = LogarithmicAxisRange(Minimum, Maximum);
        log->setRange(lo, hi);
    }
}
}  // namespace

std::pair<double, double> LeftAxisRange(QChartView* View) {
    return ChartAxisRange(ChartAxis(View->chart(), Qt::AlignLeft));
}

void ApplyLeftAxisRule(QChartView* View, const TChartAxisRule& Rule) {
    QChart* chart = View->chart();
    if (SetChartAxisLogarithmic(chart, Qt::AlignLeft, Rule.Logarithmic)) {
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
    FitLeftAxisLabels(View);  // a swapped axis comes with Qt's five labels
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

namespace {
// The height of one axis label with the room Qt's axes keep around it.
int LabelRowHeight(const QAbstractAxis* Axis) { return QFontMetrics(Axis->labelsFont()).height() + 8; }
}  // namespace

void PrepareAxisRange(QAbstractAxis* Axis, double Minimum, double Maximum) {
    auto* value = qobject_cast<QValueAxis*>(Axis);
    if (!value || value->tickType() != QValueAxis::TicksDynamic) return;
    const double span = Maximum - Minimum;
    if (span > 0 && std::isfinite(span) && value->tickInterval() * 10 < span) value->setTickInterval(span);
}

void FitBottomAxisLabels(QChartView* View) {
    QChart* chart = View->chart();
    auto* axis = qobject_cast<QValueAxis*>(ChartAxis(chart, Qt::AlignBottom));
    if (!axis) return;
    if (chart->animationOptions() != QChart::NoAnimation) chart->setAnimationOptions(QChart::NoAnimation);
    // a zoom or a new range gives the labels new steps (a step kept from a
    // longer range would leave a zoomed axis without labels)
    if (!axis->property("kelvraFitsLabels").toBool()) {
        axis->setProperty("kelvraFitsLabels", true);
        QObject::connect(axis, &QValueAxis::rangeChanged, View, [View] { FitBottomAxisLabels(View); });
    }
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
    // labels at round values (1, 2 or 5 times a power of ten apart) from 0,
    // as many as fit: "5000 10000 15000" rather than "4093 8185 12276"
    const double span = axis->max() - axis->min();
    if (!(span > 0) || !std::isfinite(span)) {
        if (axis->tickType() != QValueAxis::TicksFixed) axis->setTickType(QValueAxis::TicksFixed);
        if (axis->tickCount() != ticks) axis->setTickCount(ticks);
        return;
    }
    const double raw = span / ticks;
    const double decade = std::pow(10.0, std::floor(std::log10(raw)));
    double step = decade;
    for (const double m : {1.0, 2.0, 5.0, 10.0})
        if (m * decade >= raw) {
            step = std::max(1.0, m * decade);
            break;
        }
    if (axis->tickType() != QValueAxis::TicksDynamic) axis->setTickType(QValueAxis::TicksDynamic);
    if (axis->tickAnchor() != 0) axis->setTickAnchor(0);
    if (axis->tickInterval() != step) axis->setTickInterval(step);
}

void FitLeftAxisLabels(QChartView* View) {
    // Qt gives each label of a value axis an equal share of the axis's
    // height and elides one that does not fit ("..."): as many labels as
    // the plot area holds one above the other, at least both ends
    auto* axis = qobject_cast<QValueAxis*>(ChartAxis(View->chart(), Qt::AlignLeft));
    if (!axis) return;
    const double height = View->chart()->plotArea().height();
    if (!(height > 0)) return;
    const int ticks = std::clamp(int(height / LabelRowHeight(axis)), 2, 5);
    if (axis->tickType() != QValueAxis::TicksFixed) axis->setTickType(QValueAxis::TicksFixed);
    if (axis->tickCount() != ticks) axis->setTickCount(ticks);
}

void KeepAxisLabelsReadable(QChartView* View, bool RoundBottomLabels) {
    QChart* chart = View->chart();
    // the default margins (and the layout's) took a third of a small panel
    chart->setMargins(QMargins(4, 6, 12, 2));
    if (chart->layout()) chart->layout()->setContentsMargins(0, 0, 0, 0);
    // room for the bottom labels and a plot area of three label rows, so a
    // panel made small still shows its scale
    const int row = QFontMetrics(chart->font()).height() + 8;
    View->setMinimumHeight(2 * View->frameWidth() + 8 + (row + 4) + 3 * row);
    QObject::connect(chart, &QChart::plotAreaChanged, View, [View, RoundBottomLabels] {
        FitLeftAxisLabels(View);
        if (RoundBottomLabels) FitBottomAxisLabels(View);
    });
}

QColor ChannelCurveColor(int Channel) {
    static const QColor colors[3] = {QColor(255, 0, 0), QColor(0, 160, 0), QColor(0, 0, 255)};
    return Channel >= 0 && Channel < 3 ? colors[Channel] : QColor();
}

void ShowLineProfileCurves(QChartView* View, std::vector<QLineSeries*>& Series,
                           const std::vector<TChartPoints>& Curves, const TChartAxisRule& Axis) {
    QChart* chart = View->chart();
    // no curve: nothing of a line, a frame or a camera that is gone stays drawn
    const bool none = Curves.empty() || Curves[0].empty();
    const std::size_t n = none ? 0 : Curves.size();
    if (Series.size() != n) {
        for (QLineSeries* series : Series) {
            chart->removeSeries(series);
            delete series;
        }
        Series.clear();
        for (std::size_t i = 0; i < n; ++i)
            Series.push_back(AddLineSeries(chart, QStringLiteral("LineProfileSeries%1").arg(i),
                                           n == 3 ? ChannelCurveColor(int(i)) : QColor()));
    }
    if (none) return;
    std::vector<const TChartPoints*> data;
    double last = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ReplaceSeriesPoints(Series[i], Curves[i]);
        data.push_back(&Curves[i]);
        if (!Curves[i].empty()) last = std::max(last, Curves[i].back().first);
    }
    if (auto* bottom = qobject_cast<QValueAxis*>(ChartAxis(chart, Qt::AlignBottom)))
        if (!chart->isZoomed()) {
            PrepareAxisRange(bottom, 0, std::max(1.0, last));
            bottom->setRange(0, std::max(1.0, last));
        }
    FitLeftAxis(View, Axis, data);
}

THistogramExtent ShowHistogramSeries(QChart* Chart, std::vector<QAreaSeries*>& Series,
                                     const TZorvikMultiChannelHistogram& Histogram, std::size_t Count) {
    if (Series.size() != Count) {
        for (QAreaSeries* series : Series) {
            Chart->removeSeries(series);
            delete series;
        }
        Series.clear();
        for (std::size_t i = 0; i < Count; ++i) {
            auto* series = new QAreaSeries(new QLineSeries());
            series->upperSeries()->setParent(series);
            series->setName(QStringLiteral("Histogram%1").arg(i));
            // styled once in the chart, over the theme's colours
            Chart->addSeries(series);
            if (Count == 3) series->setColor(ChannelCurveColor(int(i)));
            series->setPen(Qt::NoPen);  // no line, the area only
            series->setOpacity(0.5);
            for (QAbstractAxis* axis : Chart->axes()) series->attachAxis(axis);
            Series.push_back(series);
        }
    }
    THistogramExtent extent;
    const TZorvikHistogramData& bins = Histogram.GetDisplayBins();
    for (std::size_t i = 0; i < Count; ++i) {
        QList<QPointF> points;
        if (std::int32_t(i) < Histogram.GetChannelCount()) {
            const TZorvikHistogramData& counts = Histogram.GetDisplayHistogram(std::int32_t(i));
            const std::size_t m = std::min(bins.size(), counts.size());
            points.reserve(qsizetype(m));
            for (std::size_t k = 0; k < m; ++k) {
                points.append(QPointF(double(bins[k]), double(counts[k])));
                extent.Top = std::max(extent.Top, double(counts[k]));
                extent.Right = std::max(extent.Right, double(bins[k]));
            }
        }
        Series[i]->upperSeries()->replace(points);
    }
    return extent;
}

std::string HistogramSeriesCopyText(const std::vector<QAreaSeries*>& Series) {
    std::vector<THistogramSeriesPoints> points;
    for (const QAreaSeries* series : Series) points.push_back(SeriesPoints(series->upperSeries()));
    return HistogramCopyText(points);
}
