#pragma once
// What the instrument windows (live view, movie preview) do to their charts
// beyond the common chart helpers (ChartControls.h): refill a series with one
// replace of its whole list, set the left axis by a rule and fit its automatic
// ends to the data.

#include <QColor>

#include <string>
#include <vector>

#include "ui/liveview/InstrumentRules.h"

class QAbstractAxis;
class QAreaSeries;
class QChart;
class QChartView;
class QLineSeries;
class QWidget;
class QXYSeries;
struct TZorvikMultiChannelHistogram;

// The series' points anew, in one replace; gaps (NaN) are left out.
void ReplaceSeriesPoints(QXYSeries* Series, const TChartPoints& Points);
TChartPoints SeriesPoints(const QXYSeries* Series);
// A line series in Color (invalid: the chart's default), added to the chart
// and attached to its axes.
QLineSeries* AddLineSeries(QChart* Chart, const QString& Name, const QColor& Color);
// The left axis by Rule: linear or logarithmic, its automatic ends marked
// (SetAxisAutomaticMinimum/-Maximum), its fixed ends set.
void ApplyLeftAxisRule(QChartView* View, const TChartAxisRule& Rule);
// The automatic ends of the left axis from Data (AutomaticAxisRange);
// nothing while the chart is zoomed. The chart's axes stop being animated.
void FitLeftAxis(QChartView* View, const TChartAxisRule& Rule, const std::vector<const TChartPoints*>& Data);
// The left axis's range.
std::pair<double, double> LeftAxisRange(QChartView* View);
// The bottom value axis of a chart of whole-number data (a histogram's bins)
// labelled without decimals, with as many labels (2 .. 5) as its plot area
// holds side by side, so that none is elided; the chart's axes follow live
// data and are not animated. A later change of the axis's range (a zoom, a
// new range) fits its labels again.
void FitBottomAxisLabels(QChartView* View);
// Before an axis whose labels are fitted at round steps takes a new range: a
// step that would give the new range more than a few labels grows to the
// range's span first. Qt lays out the labels of the new range at the step it
// finds, before the fitting that follows sets the right one (a step of 1 kept
// from a range of 0 to 1 made 65536 labels for a 16-bit histogram).
void PrepareAxisRange(QAbstractAxis* Axis, double Minimum, double Maximum);
// The left value axis with as many labels (2 .. 5) as its plot area holds one
// above the other, so that Qt elides none.
void FitLeftAxisLabels(QChartView* View);
// A chart whose axis labels stay readable in a small panel: narrow margins,
// a minimum height for the bottom labels and a plot area of three label
// rows, the left labels (and with RoundBottomLabels the bottom labels, as
// FitBottomAxisLabels) fitted whenever the plot area changes.
void KeepAxisLabelsReadable(QChartView* View, bool RoundBottomLabels);
// Red, green and blue for the colour curves.
QColor ChannelCurveColor(int Channel);
// The line-profile panel of the live view and of the movie preview: the
// curves (one grey, or red, green and blue) in Series, which is remade when
// their number changes; the bottom axis over the line unless zoomed, the left
// one by Axis. No curve (no line, no frame): the panel is emptied.
void ShowLineProfileCurves(QChartView* View, std::vector<QLineSeries*>& Series,
                           const std::vector<TChartPoints>& Curves, const TChartAxisRule& Axis);
// The histogram panel of the live view and of the movie preview: Count area
// series in Series (one grey, or red, green and blue), remade when their
// number changes, each filled with its channel's counts over the display bins
// (a channel the histogram lacks draws nothing). A Count of 0 (no frame)
// empties the panel. The largest count and the last bin drawn, from 0, for
// the window's axes.
struct THistogramExtent {
    double Top = 0;
    double Right = 0;
};
THistogramExtent ShowHistogramSeries(QChart* Chart, std::vector<QAreaSeries*>& Series,
                                     const TZorvikMultiChannelHistogram& Histogram, std::size_t Count);
// "Copy Data" of a histogram panel: the text of its series' points
// (HistogramCopyText); empty without series.
std::string HistogramSeriesCopyText(const std::vector<QAreaSeries*>& Series);
