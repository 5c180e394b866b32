#include "app/widgets/StillCharts.h"

#include <QAbstractSeries>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLogValueAxis>
#include <QFontMetrics>
#include <QMenu>
#include <QPointer>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/widgets/RibbonHelper.h"
#include "core/ImageDocumentInterfaces.h"
#include "core/ServerInterfaces.h"
#include "display/widgets/ArrayViewer.h"
#include "display/widgets/GraphicsUtils.h"
#include "documents/widgets/DisplayCommands.h"
#include "platform/text/ResourceStrings.h"
#include "platform/widgets/ResourceText.h"
#include "ui/camera/AssistControls.h"
#include "ui/camera/widgets/ChartControls.h"

namespace {
RESOURCE_STRING(SStillCopyGraphic, "Copy Graphic");
RESOURCE_STRING(SStillCopyBitmap, "Windows Bitmap (BMP)");
RESOURCE_STRING(SStillCopySvg, "Scalable Vector Graphics (SVG)");

// The chart an axis was added to; nullptr before that.
QChart* AxisChart(QObject* Axis) {
    for (QObject* o = Axis ? Axis->parent() : nullptr; o; o = o->parent())
        if (auto* chart = qobject_cast<QChart*>(o)) return chart;
    return nullptr;
}

// The smallest of 1, 2 and 5 times a power of ten that is at least Raw.
double RoundStep(double Raw) {
    const double power = std::pow(10.0, std::floor(std::log10(Raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= Raw * (1 - 1e-9)) return m * power;
    return 10 * power;
}

// Ticks at round values (0, 4000, 8000 rather than 0, 4096, 8192), as many
// as the plot's length has room for whole labels: a chart made narrow shows
// fewer labels instead of eliding them. Whole-number labels ("%.0f") get a
// step of at least 1, so that no two of them read the same.
void FitAxisTicks(QValueAxis* Axis, double min, double max) {
    QChart* chart = AxisChart(Axis);
    if (!chart) return;
    const double span = max - min;
    if (!(span > 0) || !std::isfinite(span)) return;
    const QRectF plot = chart->plotArea();
    const bool horizontal = Axis->orientation() == Qt::Horizontal;
    const double room = std::max(horizontal ? plot.width() : plot.height(), 1.0);
    const QFontMetrics metrics(Axis->labelsFont());
    const QByteArray format = Axis->labelFormat().toLatin1();
    const bool whole = format.contains(".0f") || format.contains('d') || format.contains('i');
    const auto label = [&](double v) {
        return format.isEmpty() ? QString::number(v) : QString::asprintf(format.constData(), v);
    };
    double each;
    if (horizontal) {
        // the widest label the range may show, with a gap of two characters
        const int widest = std::max(metrics.horizontalAdvance(label(min)), metrics.horizontalAdvance(label(max)));
        each = widest + 2.0 * metrics.averageCharWidth();
    } else {
        each = 2.0 * metrics.height();
    }
    const double most = std::max(1.0, std::floor(room / each));
    double step = RoundStep(span / most);
    if (whole) step = std::max(step, 1.0);
    const double anchor = std::ceil(min / step) * step;
    Axis->setTickType(QValueAxis::TicksDynamic);
    Axis->setTickAnchor(std::isfinite(anchor) ? anchor : min);
    Axis->setTickInterval(step);
}

// Fits the axis's ticks now and whenever its plot changes size.
void KeepAxisTicksFitted(QValueAxis* Axis) {
    QChart* chart = AxisChart(Axis);
    if (!chart) return;
    if (!Axis->property("kelvraTicksFitted").toBool()) {
        Axis->setProperty("kelvraTicksFitted", true);
        QPointer<QValueAxis> axis(Axis);
        QObject::connect(chart, &QChart::plotAreaChanged, Axis, [axis] {
            if (axis) FitAxisTicks(axis, axis->min(), axis->max());
        });
    }
    FitAxisTicks(Axis, Axis->min(), Axis->max());
}

}  // namespace

QChartView* MakeStillChart(const char* Name, QWidget* Parent) {
    auto* view = new QChartView(new QChart(), Parent);
    view->setObjectName(QString::fromLatin1(Name));
    // room for the plot and its axis labels: narrower, the labels would be elided
    view->setMinimumSize(StillChartMinimum);
    StyleStillChart(view);
    return view;
}

void StyleStillChart(QChartView* View) {
    ApplyCommonChartStyle(View);
    View->chart()->setAnimationOptions(QChart::NoAnimation);
}

void ClearChartSeries(QChart* Chart) {
    for (QAbstractSeries* s : Chart->series()) {
        Chart->removeSeries(s);
        delete s;
    }
}

void SetChartAxisRange(QAbstractAxis* Axis, double Min, double Max) {
    if (!Axis || !std::isfinite(Min) || !std::isfinite(Max)) return;  // an axis cannot end at an infinity
    if (!std::isfinite(Max - Min)) {
        // the chart divides by the span: it must be a double too
        // (its ticks multiply it by their count)
        constexpr double half = std::numeric_limits<double>::max() / 32;
        Min = std::max(Min, -half);
        Max = std::min(Max, half);
    }
    if (!(Max > Min)) {
        // a step that is still there beside values near the largest doubles
        const double step = std::max(1.0, std::abs(Min) * 1e-9);
        if (std::isfinite(Min + step))
            Max = Min + step;
        else
            Min = Max - step;
    }
    if (auto* log = qobject_cast<QLogValueAxis*>(Axis)) {
        log->setRange(std::max(Min, 1.0), std::max(Max, 2.0));
    } else if (auto* value = qobject_cast<QValueAxis*>(Axis)) {
        // the step for the new range first: the old one over a far wider
        // range would have the chart make a label for every one of its ticks
        FitAxisTicks(value, Min, Max);
        value->setRange(Min, Max);
        KeepAxisTicksFitted(value);
    }
}

void SetChartAxisLabels(QAbstractAxis* Axis, const char* Format) {
    if (auto* value = qobject_cast<QValueAxis*>(Axis)) {
        value->setLabelFormat(QString::fromLatin1(Format));
        KeepAxisTicksFitted(value);
    }
}

void ShowChartAxisNumbers(QAbstractAxis* Axis, bool Show) {
    if (Axis) Axis->setLabelsVisible(Show);
}

void AddCopyGraphicMenu(QMenu* Menu, QChartView* Chart) {
    QMenu* graphic = Menu->addMenu(ResourceText(SStillCopyGraphic));
    QObject::connect(graphic->addAction(ResourceText(SStillCopyBitmap)), &QAction::triggered, Menu,
                     [Chart] { CallGuarded([&] { CopyWidgetPicture(*Chart); }); });
    QObject::connect(graphic->addAction(ResourceText(SStillCopySvg)), &QAction::triggered, Menu,
                     [Chart] { CallGuarded([&] { CopyChartSvg(*Chart, Chart->window()->windowTitle()); }); });
}

void AddStillUndoZoom(QMenu* Menu, const std::vector<QChartView*>& Charts, const TResourceString& Caption) {
    if (std::none_of(Charts.begin(), Charts.end(), [](QChartView* c) { return c->chart()->isZoomed(); })) return;
    QObject::connect(Menu->addAction(ResourceText(Caption)), &QAction::triggered, Menu, [Charts] {
        CallGuarded([&] {
            for (QChartView* c : Charts) c->chart()->zoomReset();
        });
    });
    Menu->addSeparator();
}

void AddStillChartCopies(QMenu* Menu, QChartView* Chart, const TResourceString& Caption,
                         std::function<void()> CopyData) {
    QObject::connect(Menu->addAction(ResourceText(Caption)), &QAction::triggered, Menu,
                     [CopyData = std::move(CopyData)] { CallGuarded(CopyData); });
    AddCopyGraphicMenu(Menu, Chart);
}

// ---------------------------------------------------------------------------

TStillStatusBar::TStillStatusBar(QWidget* Parent) : QStatusBar(Parent), fPanel(new QLabel(this)) {
    setObjectName(QStringLiteral("StatusBar"));
    fPanel->setObjectName(QStringLiteral("StatusPanel"));
    addWidget(fPanel, 1);
}

QString TStillStatusBar::Text() const { return fPanel->text(); }
void TStillStatusBar::SetText(const QString& Value) { fPanel->setText(Value); }

// ---------------------------------------------------------------------------

void AddStillBusEvents(TApplicationServerInterface*& Server, const TStillBusEvents& Events) {
    if (Server || !TheApplicationServer || !TheApplicationServer->Events()) return;
    Server = TheApplicationServer;
    for (const TEventSink& sink : Events) Server->Events()->AddEvent(sink.Id, sink.Method);
}

void RemoveStillBusEvents(TApplicationServerInterface*& Server, const TStillBusEvents& Events) {
    // only from the server they were added to, while it is still the server
    if (Server && Server == TheApplicationServer && Server->Events())
        for (const TEventSink& sink : Events) Server->Events()->RemoveMethod(sink.Method);
    Server = nullptr;
}

TAgentInterface* StillAgentBySerial(NativeInt Serial) {
    if (Serial == 0 || !TheApplicationServer || !TheApplicationServer->Agents()) return nullptr;
    return TheApplicationServer->Agents()->FindAgentBySerial(Serial);
}

TAgentInterface* StillImageSender(TObject* Sender) {
    auto* agent = dynamic_cast<TAgentInterface*>(Sender);
    return dynamic_cast<TImageAgentInterface*>(agent) ? agent : nullptr;
}

bool StillListSender(TObject* Sender) { return Sender && dynamic_cast<TAgentListInterface*>(Sender) != nullptr; }

TAgentInterface* StillActiveViewerSender(TObject* Sender) {
    TAgentInterface* active = ActiveImageAgent();
    TArrayViewer* viewer = AgentViewer(active);
    return viewer && dynamic_cast<TArrayViewer*>(Sender) == viewer ? active : nullptr;
}

void StillShownFrame(TAgentInterface* Agent, std::int32_t& z, std::int32_t& t) {
    z = t = 0;
    if (TArrayViewer* viewer = AgentViewer(Agent)) {
        z = viewer->ZFrame();
        t = viewer->TFrame();
    }
}
