#pragma once
// What the still-image histogram and profile windows share beyond the common
// chart helpers (ChartControls.h): a chart view in the common chart style,
// series cleared whole, axis ranges and labels, the status bar of one text
// panel, the chart menu's "Copy Graphic" formats, and the bus plumbing that
// finds the document a notification is about.

#include <QColor>
#include <QSize>
#include <QStatusBar>

#include <functional>
#include <vector>

#include "app/StillImageRules.h"
#include "core/AgentInterfaces.h"
#include "core/ServerInterfaces.h"
#include "ui/camera/widgets/ChartControls.h"

class QAbstractAxis;
class QChart;
class QChartView;
class QLabel;
class QMenu;
struct TResourceString;
class QWidget;
class TArrayViewer;
class TObject;

// The least size of a still window's chart: its axis labels readable. The
// Histogram window (a chart beside its statistics) still fits on half of a
// main window 1280 pixels wide.
inline constexpr QSize StillChartMinimum{260, 150};

// A chart view named Name in the common style, without series.
QChartView* MakeStillChart(const char* Name, QWidget* Parent);
// The common style without animation: an animated axis shows its old and new
// labels on top of each other while it moves to a new image's range.
void StyleStillChart(QChartView* View);
// Removes and frees every series of the chart.
void ClearChartSeries(QChart* Chart);
// Sets an axis range, for a value axis or a logarithmic one (whose ends stay
// above 0). A value axis ticks at round values, as many as its length has room
// for whole labels, whatever size its chart is given later.
void SetChartAxisRange(QAbstractAxis* Axis, double Min, double Max);
// Labels of a value axis in printf form ("%.0f" for whole numbers); nothing for other axes.
void SetChartAxisLabels(QAbstractAxis* Axis, const char* Format);
// Shows or hides the numbers of an axis: a chart of nothing shows none.
void ShowChartAxisNumbers(QAbstractAxis* Axis, bool Show);

// "Copy Graphic": "Windows Bitmap (BMP)" (a picture as drawn) and "Scalable
// Vector Graphics (SVG)", added to Menu for Chart.
void AddCopyGraphicMenu(QMenu* Menu, QChartView* Chart);
// The head of a still window's chart menu: "Undo Zoom" (Caption, the window's
// own resource) and a separator while any of Charts is zoomed; the item
// undoes the zoom of them all.
void AddStillUndoZoom(QMenu* Menu, const std::vector<QChartView*>& Charts, const TResourceString& Caption);
// The tail of a still window's chart menu: "Copy Data" (Caption) calling
// CopyData, and "Copy Graphic" for Chart.
void AddStillChartCopies(QMenu* Menu, QChartView* Chart, const TResourceString& Caption,
                         std::function<void()> CopyData);

// A status bar with one text panel, "StatusPanel".
class TStillStatusBar : public QStatusBar {
public:
    explicit TStillStatusBar(QWidget* Parent);
    QString Text() const;
    void SetText(const QString& Value);

private:
    QLabel* fPanel;
};

// The bus events a still window follows, each with its handler.
using TStillBusEvents = std::vector<TEventSink>;
// Adds Events to the bus of the application server and keeps that server in
// Server; nothing while Server is set already or without a bus.
void AddStillBusEvents(TApplicationServerInterface*& Server, const TStillBusEvents& Events);
// Removes the handlers of Events from the bus they were added to, while that
// server is still the application server; Server becomes nil.
void RemoveStillBusEvents(TApplicationServerInterface*& Server, const TStillBusEvents& Events);

// The server's document of that serial number, or nil.
TAgentInterface* StillAgentBySerial(NativeInt Serial);
// The sender as an image document, or nil.
TAgentInterface* StillImageSender(TObject* Sender);
// The sender is the document list (the last document went).
bool StillListSender(TObject* Sender);
// The sender is the viewer of the active image document; then its document.
TAgentInterface* StillActiveViewerSender(TObject* Sender);
// The frame (z, t) the document's viewer shows; (0, 0) without a viewer.
void StillShownFrame(TAgentInterface* Agent, std::int32_t& z, std::int32_t& t);
