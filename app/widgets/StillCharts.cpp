#include "app/widgets/StillCharts.h"

#include <QAbstractSeries>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLogValueAxis>
#include <QMenu>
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
        value->setRange(Min, Max);
    }
}

void SetChartAxisLabels(QAbstractAxis* Axis, const char* Format) {
    if (auto* value = qobject_cast<QValueAxis*>(Axis)) value->setLabelFormat(QString::fromLatin1(Format));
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
