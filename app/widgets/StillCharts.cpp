#include "app/widgets/StillCharts.h"

#include <QAbstractSeries>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLogValueAxis>
#include <QMenu>
#include <QPainter>
#include <QSvgGenerator>
#include <QValueAxis>

#include <algorithm>
#include <cstring>

#include "app/widgets/RibbonHelper.h"
#include "core/ImageDocumentInterfaces.h"
#include "core/ServerInterfaces.h"
#include "display/widgets/ArrayViewer.h"
#include "display/widgets/GraphicsUtils.h"
#include "documents/widgets/DisplayCommands.h"
#include "platform/clipboard/SystemClipboard.h"
#include "platform/text/ResourceStrings.h"
#include "ui/camera/AssistControls.h"
#include "ui/camera/widgets/ChartControls.h"

namespace {
RESOURCE_STRING(SStillCopyGraphic, "Copy Graphic");
RESOURCE_STRING(SStillCopyBitmap, "Windows Bitmap (BMP)");
RESOURCE_STRING(SStillCopySvg, "Scalable Vector Graphics (SVG)");

QString StillText(const TResourceString& S) { return QString::fromStdString(LoadResString(S)); }
}  // namespace

QChartView* MakeStillChart(const char* Name, QWidget* Parent) {
    auto* view = new QChartView(new QChart(), Parent);
    view->setObjectName(QString::fromLatin1(Name));
    view->setMinimumHeight(40);
    ApplyCommonChartStyle(view);
    return view;
}

void ClearChartSeries(QChart* Chart) {
    for (QAbstractSeries* s : Chart->series()) {
        Chart->removeSeries(s);
        delete s;
    }
}

void AttachToAxes(QChart* Chart, QAbstractSeries* Series) {
    for (QAbstractAxis* axis : Chart->axes()) Series->attachAxis(axis);
}

bool ChartAxisLogarithmic(QChart* Chart, Qt::Alignment Alignment) {
    return qobject_cast<QLogValueAxis*>(ChartAxis(Chart, Alignment)) != nullptr;
}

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
        made->setVisible(old->isVisible());
        SetAxisAutomaticMinimum(made, AxisAutomaticMinimum(old));
        SetAxisAutomaticMaximum(made, AxisAutomaticMaximum(old));
        Chart->removeAxis(old);
        delete old;
    }
    Chart->addAxis(made, Alignment);
    for (QAbstractSeries* series : Chart->series()) series->attachAxis(made);
    made->setGridLinePen(ChartGridPen());
    return true;
}

void SetChartAxisRange(QAbstractAxis* Axis, double Min, double Max) {
    if (!Axis) return;
    if (!(Max > Min)) Max = Min + 1;
    if (auto* log = qobject_cast<QLogValueAxis*>(Axis)) {
        log->setRange(std::max(Min, 1.0), std::max(Max, 2.0));
    } else if (auto* value = qobject_cast<QValueAxis*>(Axis)) {
        value->setRange(Min, Max);
    }
}

void SetChartAxisLabels(QAbstractAxis* Axis, const char* Format) {
    if (auto* value = qobject_cast<QValueAxis*>(Axis)) value->setLabelFormat(QString::fromLatin1(Format));
}

QList<QPointF> ToQtPoints(const TChartPoints& Points) {
    QList<QPointF> out;
    out.reserve(qsizetype(Points.size()));
    for (const auto& [x, y] : Points) out.append(QPointF(x, y));
    return out;
}

TChartPoints FromQtPoints(const QList<QPointF>& Points) {
    TChartPoints out;
    out.reserve(std::size_t(Points.size()));
    for (const QPointF& p : Points) out.emplace_back(p.x(), p.y());
    return out;
}

void AddCopyGraphicMenu(QMenu* Menu, QChartView* Chart) {
    QMenu* graphic = Menu->addMenu(StillText(SStillCopyGraphic));
    QObject::connect(graphic->addAction(StillText(SStillCopyBitmap)), &QAction::triggered, Menu,
                     [Chart] { CallGuarded([&] { CopyWidgetPicture(*Chart); }); });
    QObject::connect(graphic->addAction(StillText(SStillCopySvg)), &QAction::triggered, Menu,
                     [Chart] { CallGuarded([&] { CopyChartSvg(Chart); }); });
}

void CopyChartSvg(QChartView* Chart) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(Chart->size());
    svg.setViewBox(QRect(QPoint(0, 0), Chart->size()));
    svg.setTitle(Chart->window()->windowTitle());
    {
        QPainter painter(&svg);
        Chart->render(&painter);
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

// ---------------------------------------------------------------------------

TStillStatusBar::TStillStatusBar(QWidget* Parent) : QStatusBar(Parent), fPanel(new QLabel(this)) {
    setObjectName(QStringLiteral("StatusBar"));
    fPanel->setObjectName(QStringLiteral("StatusPanel"));
    addWidget(fPanel, 1);
}

QString TStillStatusBar::Text() const { return fPanel->text(); }
void TStillStatusBar::SetText(const QString& Value) { fPanel->setText(Value); }

// ---------------------------------------------------------------------------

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
