#pragma once
// The chart binders of the live-view and movie-preview windows: they give a
// chart the common look (no title, grey dotted grids, the desktop's default
// font, no legend, horizontal zoom) and enable it exactly while the bound
// camera is open. They draw no data: the owning window fills the series and
// moves the limit lines. The look is applied again on every UpdateControl, so
// it overrides what the window changed in between; series and line positions
// stay.
//
// An axis is automatic unless marked otherwise (SetAxisAutomatic...): an
// automatic end follows the data, which the owning window applies when it
// fills the series; a fixed end keeps the value set here.

#include <QList>
#include <QPen>
#include <QPointF>

#include <utility>
#include <vector>

#include "ui/camera/AssistControls.h"

class QAbstractAxis;
class QAbstractSeries;
class QChart;
class QChartView;
class QString;
class QWidget;
class TChartLineTool;

bool AxisAutomaticMinimum(const QAbstractAxis* Axis);
bool AxisAutomaticMaximum(const QAbstractAxis* Axis);
void SetAxisAutomaticMinimum(QAbstractAxis* Axis, bool Value);
void SetAxisAutomaticMaximum(QAbstractAxis* Axis, bool Value);
// The chart's axis at Alignment (Qt::AlignBottom, AlignLeft, AlignTop,
// AlignRight), or none.
QAbstractAxis* ChartAxis(QChart* Chart, Qt::Alignment Alignment);

// Whether the axis at Alignment is logarithmic.
bool ChartAxisLogarithmic(QChart* Chart, Qt::Alignment Alignment);
// Puts a linear (minimum 0) or a logarithmic (minimum 1) axis at Alignment
// with the grid pen, moving the series over and keeping the old axis's
// visibility and automatic ends; false when the axis is of that kind already.
bool SetChartAxisLogarithmic(QChart* Chart, Qt::Alignment Alignment, bool Logarithmic);
// The range of a value or logarithmic axis; (0, 1) for other axes or none.
std::pair<double, double> ChartAxisRange(const QAbstractAxis* Axis);
// Attaches Series to every axis of the chart.
void AttachToAxes(QChart* Chart, QAbstractSeries* Series);
// Chart points as (x, y) pairs and as Qt points, both ways, as they stand.
QList<QPointF> ToQtPoints(const std::vector<std::pair<double, double>>& Points);
std::vector<std::pair<double, double>> FromQtPoints(const QList<QPointF>& Points);
// Places the chart drawn as SVG, titled Title, on the clipboard (registered
// format "SVG").
void CopyChartSvg(QWidget& Chart, const QString& Title);

// The common look, also for the charts of the still-image windows (which have
// no binder). A chart without a bottom or left axis gets a value axis there.
void ApplyCommonChartStyle(QChartView* View);

// A white plot area framed in black (the histograms and the still profile).
void SetFramedPlotArea(QChart* Chart);

// The pens of the grids and of the two limit lines.
QPen ChartGridPen();
QPen ChartLowerLimitPen();
QPen ChartUpperLimitPen();

class TAssistChart : public TAssistControl {
public:
    explicit TAssistChart(QChartView* AChart) : fChart(AChart) {}
    QChartView* Chart() const { return fChart; }

protected:
    // The common look, then the enabled state.
    void UpdateControl() override;
    // The chart keeps its look and contents.
    void ReleaseControl() override {}
    // Enabled exactly when a camera is bound and open.
    void UpdateState() override;

    QChartView* fChart;
};

// The intensity histogram: a frame, the left axis hidden from 0, and the two
// limit lines (lower blue, upper red, dotted, width 2, redrawn while dragged).
class TAssistHistogramChart : public TAssistChart {
public:
    TAssistHistogramChart(QChartView* AChart, TChartLineTool* Limit1, TChartLineTool* Limit2)
        : TAssistChart(AChart), fLimit1(Limit1), fLimit2(Limit2) {}

protected:
    void UpdateControl() override;

private:
    TChartLineTool* fLimit1;
    TChartLineTool* fLimit2;
};

// A history: vertical zoom, the left axis fixed from 0 (the window sets its maximum).
class TAssistHistoryChart : public TAssistChart {
public:
    using TAssistChart::TAssistChart;

protected:
    void UpdateControl() override;
};

// A line profile: vertical zoom, the left axis with a fixed minimum and an automatic maximum.
class TAssistLineProfileChart : public TAssistChart {
public:
    using TAssistChart::TAssistChart;

protected:
    void UpdateControl() override;
};
