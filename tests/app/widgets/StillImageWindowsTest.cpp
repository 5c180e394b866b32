// The still-image histogram and profile windows offscreen, on real image
// documents in real document windows of the server: charts by image kind,
// limit lines dragged with the mouse into the viewer's display mode, the
// synchronised channels, following the active document through the bus only
// while shown, the profile along the scale bar's markers with its axis
// options, and the ribbon's Histogram and Profile items opening them.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QApplication>
#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QValueAxis>
#include <QWindow>

#include <functional>

#include "MainRibbonFixture.h"
#include "app/StillImageRules.h"
#include "app/widgets/RibbonHelper.h"
#include "app/widgets/StaticHistogramForm.h"
#include "app/widgets/StaticProfileForm.h"
#include "app/widgets/StillCharts.h"
#include "core/ServerDefs.h"
#include "documents/ScaleBar.h"
#include "documents/ZorvikAttachment.h"
#include "platform/clipboard/ClipboardText.h"
#include "platform/widgets/ChartLineTool.h"
#include "support/CountedMetadata.h"
#include "support/ImageDrags.h"
#include "support/RibbonClicks.h"
#include "ui/camera/widgets/ChartControls.h"
#include "ui/liveview/LiveFrameRules.h"
#include "platform/widgets/VerticalGrid.h"
#include "ui/liveview/widgets/StatisticsGrid.h"

namespace apptest {
namespace {

class StillWindowsTest : public MainRibbonTest {
protected:
    void SetUp() override {
        MainRibbonTest::SetUp();
        FDefBins = HistogramDefBins();
        SetHistogramDefBins(1024);
    }
    void BeforeClose() override {
        Histogram.reset();
        Profile.reset();
    }
    void AfterClose() override {
        SetHistogramDefBins(FDefBins);
        RibbonWindowHooks() = {};
    }
    // A shown document whose row y holds base + x (grey) or (x, 2x, 3x) per channel.
    TImageAgent* Ramp(TDataType Type, std::int32_t xs, std::int32_t ys, std::int32_t zs = 1, const char* Name = "ramp") {
        TImageAgent* doc = Open(Type, xs, ys, zs, 1, Name);
        const TArray image = doc->Image();
        for (std::int32_t z = 0; z < zs; ++z)
            for (std::int32_t y = 0; y < ys; ++y)
                for (std::int32_t x = 0; x < xs; ++x) {
                    if (Type == dtColor16) {
                        auto* p = static_cast<std::uint16_t*>(static_cast<void*>(image.Address(x, y, z)));
                        p[0] = std::uint16_t(x);
                        p[1] = std::uint16_t(2 * x);
                        p[2] = std::uint16_t(3 * x);
                    } else if (Type == dtUInt16) {
                        *static_cast<std::uint16_t*>(static_cast<void*>(image.Address(x, y, z))) =
                            std::uint16_t(100 * z + x);
                    }
                }
        doc->SignalImageUpdate();
        QCoreApplication::processEvents();
        return doc;
    }
    void AddTwelveBits(TAgentInterface* Agent) {
        auto* meta = dynamic_cast<TZorvikAttachment*>(Agent->Attachments()->CreateAttachment(ZorvikAttachmentClassId, false));
        meta->SetMetadata("Settings", new TCountedMetadata(&FFreed));
    }
    static TScaleBar* BarOf(TAgentInterface* Agent) {
        return dynamic_cast<TScaleBar*>(Agent->Attachments()->GetReference(ScaleBarClassId));
    }
    static void FillWith(const TArray& Image, const TScalar& Value) {
        for (std::int32_t t = 0; t < Image.TSize(); ++t)
            for (std::int32_t z = 0; z < Image.ZSize(); ++z)
                for (std::int32_t y = 0; y < Image.YSize(); ++y)
                    for (std::int32_t x = 0; x < Image.XSize(); ++x) Image.PutChannel(0, x, y, z, t, Value);
    }
    static QList<QPointF> Points(QChartView* Chart, int Series = 0) {
        const auto series = Chart->chart()->series();
        if (Series >= series.size()) return {};
        if (auto* area = qobject_cast<QAreaSeries*>(series[Series])) return area->upperSeries()->points();
        if (auto* line = qobject_cast<QLineSeries*>(series[Series])) return line->points();
        return {};
    }
    // Drags a line with the mouse to the view's x position To.
    static void Drag(TChartLineTool* Line, QChartView* Chart, int To) {
        QWidget* viewport = Chart->viewport();
        const int y = Chart->height() / 2;
        QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(Line->ViewX(), y));
        QTest::mouseMove(viewport, QPoint(To, y));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(To, y));
    }
    static void FixBottomAxis(QChartView* Chart, double Min, double Max) {
        QAbstractAxis* bottom = ChartAxis(Chart->chart(), Qt::AlignBottom);
        SetChartAxisRange(bottom, Min, Max);
    }
    // The view x of a value of the bottom axis.
    static int ViewXOf(QChartView* Chart, double Value) {
        const QPointF p = Chart->chart()->mapToPosition(QPointF(Value, 0), Chart->chart()->series().value(0));
        return Chart->mapFromScene(p).x();
    }
    // Chooses Path ("Y Axis/Logarithmic", "Copy Data") in the chart's menu,
    // opened with a right click on the chart as the window gets it.
    static void ChooseInChart(QChartView* Chart, const QString& Path) {
        QMenu* menu = ribbonclicks::RightClick(Chart->viewport(), Chart->viewport()->rect().center());
        ASSERT_NE(menu, nullptr) << Path.toStdString() << ": no menu opened";
        EXPECT_TRUE(ribbonclicks::ClickMenuPath(menu, Path));
    }
    // The entries of the chart's menu (checked ones marked *), opened with a
    // right click and closed again.
    static QStringList ChartMenuEntries(QChartView* Chart) {
        QStringList captions;
        QMenu* menu = ribbonclicks::RightClick(Chart->viewport(), Chart->viewport()->rect().center());
        if (!menu) {
            ADD_FAILURE() << "no menu opened";
            return captions;
        }
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) captions << a->text() + (a->isChecked() ? "*" : "");
        menu->close();
        QCoreApplication::processEvents();
        return captions;
    }
    // Copies the statistics as the user does: a right click on the grid, then
    // the menu's Copy Data.
    static void CopyStatisticsByMenu(TStaticHistogramForm* Form) {
        QWidget* port = Form->StatsGrid()->viewport();
        const QPoint at = port->rect().center();
        QContextMenuEvent right(QContextMenuEvent::Mouse, at, port->mapToGlobal(at));
        QApplication::sendEvent(port, &right);
        QCoreApplication::processEvents();
        QMenu* menu = Form->StatisticsMenu();
        ASSERT_TRUE(menu->isVisible());
        QAction* copy = menu->actions().value(0);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->text(), "Copy Data");
        ribbonclicks::MouseClick(menu, menu->actionGeometry(copy).center());
        QCoreApplication::processEvents();
    }
    TStaticHistogramForm* ShowHistogram() {
        Histogram = std::make_unique<TStaticHistogramForm>();
        Histogram->show();
        QCoreApplication::processEvents();
        return Histogram.get();
    }
    // Deletes the line through image point On as the user does: the chart
    // windows (free windows here) lie over the image, so its window is
    // brought to the front through the desktop first; then a click on the
    // line selects it and gives the viewer the focus, and Delete removes it.
    void DeleteLineAt(TImageAgent* Doc, TPoint On) {
        TArrayViewer* viewer = ViewerOf(Doc);
        ribbonclicks::BringToFront(viewer->window());
        if (!ribbonclicks::FocusByClick(viewer, imagedrags::ViewPoint(viewer, On))) return;
        ribbonclicks::WindowKey(Qt::Key_Delete);
        QCoreApplication::processEvents();
    }
    TStaticProfileForm* ShowProfile() {
        Profile = std::make_unique<TStaticProfileForm>();
        Profile->show();
        QCoreApplication::processEvents();
        return Profile.get();
    }

    std::unique_ptr<TStaticHistogramForm> Histogram;
    std::unique_ptr<TStaticProfileForm> Profile;
    int FFreed = 0;

private:
    std::int32_t FDefBins = 1024;
};

// ---- Histogram ---------------------------------------------------------------------------

TEST_F(StillWindowsTest, GreyTwelveBitImageFillsOneChartReBinned) {
    TImageAgent* doc = Ramp(dtUInt16, 64, 48, 1, "grey");
    AddTwelveBits(doc);
    TStaticHistogramForm* form = ShowHistogram();
    EXPECT_EQ(form->windowTitle(), "Histogram");
    EXPECT_EQ(form->StatusBar()->Text(), "grey");
    EXPECT_TRUE(form->Chart(0)->isVisible());
    EXPECT_FALSE(form->Chart(1)->isVisible());
    EXPECT_FALSE(form->Chart(2)->isVisible());
    EXPECT_GE(form->Chart(0)->height(), form->ChartPanel()->height() - 1) << "one chart fills the panel";
    EXPECT_EQ(form->Histogram().GetBinCount(), 4096);
    const QList<QPointF> pts = Points(form->Chart(0));
    ASSERT_EQ(pts.size(), 1024);
    EXPECT_EQ(pts[0].y(), 4 * 48) << "values 0..3 in the first display bin";
    EXPECT_EQ(pts[16].y(), 0);  // 64..67 empty
    EXPECT_FALSE(form->SyncCheck()->isEnabled());
    // the lines at the viewer's display range
    const TDisplayMode mode = ViewerOf(doc)->Mode();
    EXPECT_EQ(form->Limit1(0)->Position(), mode.FMin.GetAsReal());
    EXPECT_EQ(form->Limit2(0)->Position(), mode.FMax.GetAsReal());
    const auto& stats = form->StatisticsTexts();
    EXPECT_EQ(stats[0].Combined, "0");
    EXPECT_EQ(stats[1].Combined, "63");
    EXPECT_EQ(stats[2].Combined, "31.50");
    EXPECT_FALSE(stats[0].ShowChannels);
    TStatisticsGridRows* grid = form->StatsRows();
    EXPECT_EQ(grid->Text(srMaximum), "63");
    EXPECT_EQ(grid->Text(srMean), "31.50");
    EXPECT_TRUE(grid->RowShown(srStandardDeviation));
    EXPECT_FALSE(grid->RowShown(srPercentileLo));
    EXPECT_FALSE(grid->ChannelLineShown(srMinimum)) << "one channel: no R, G, B cells";

    // copies: the re-binned data, and the statistics with and without header
    ChooseInChart(form->Chart(0), "Copy Data");
    const std::string text = ClipboardText();
    EXPECT_TRUE(text.starts_with("Bin\tCount\r\n0\t192\r\n")) << text.substr(0, 40);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1025);
    CopyStatisticsByMenu(form);
    EXPECT_TRUE(ClipboardText().starts_with("Min\tMax\tMean\tSD\r\n0\t63\t31.5\t"));
    // the statistics' menu, by a right click on the grid
    auto rightClickGrid = [form] {
        QWidget* port = form->StatsGrid()->viewport();
        const QPoint at = port->rect().center();
        QContextMenuEvent right(QContextMenuEvent::Mouse, at, port->mapToGlobal(at));
        QApplication::sendEvent(port, &right);
        QCoreApplication::processEvents();
        return form->StatisticsMenu();
    };
    QMenu* menu = rightClickGrid();
    ASSERT_TRUE(menu->isVisible());
    QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1]->text(), "Include Header");
    EXPECT_TRUE(items[1]->isChecked());
    ribbonclicks::MouseClick(menu, menu->actionGeometry(items[1]).center());
    QCoreApplication::processEvents();
    EXPECT_FALSE(rightClickGrid()->actions()[1]->isChecked());
    menu->close();
    CopyStatisticsByMenu(form);
    EXPECT_TRUE(ClipboardText().starts_with("0\t63\t31.5\t")) << ClipboardText();

    EXPECT_EQ(ChartMenuEntries(form->Chart(0)), (QStringList{"X Axis", "Y Axis", "Copy Data", "Copy Graphic"}));
    ChooseInChart(form->Chart(0), "Y Axis/Logarithmic");
    EXPECT_TRUE(ChartAxisLogarithmic(form->Chart(0)->chart(), Qt::AlignLeft));
    EXPECT_EQ(Points(form->Chart(0)).size(), 1024);
    ChooseInChart(form->Chart(0), "Y Axis/Linear");
    EXPECT_FALSE(ChartAxisLogarithmic(form->Chart(0)->chart(), Qt::AlignLeft));
}

TEST_F(StillWindowsTest, ColourImageShowsThreeEqualChartsAndComplexTwo) {
    TImageAgent* doc = Ramp(dtColor16, 64, 32, 1, "colour");
    TStaticHistogramForm* form = ShowHistogram();
    for (int c = 0; c < 3; ++c) EXPECT_TRUE(form->Chart(c)->isVisible()) << c;
    EXPECT_LE(std::abs(form->Chart(0)->height() - form->Chart(2)->height()), 1);
    EXPECT_LE(std::abs(form->Chart(1)->height() - form->Chart(2)->height()), 1);
    EXPECT_EQ(form->Histogram().GetBinCount(), 65536) << "16 bits without a camera state";
    EXPECT_EQ(Points(form->Chart(2)).size(), 1024) << "1024 display bins of 64";
    EXPECT_EQ(Points(form->Chart(2))[2].y(), 32 * (64 - 43)) << "blue 3x: 129..189 in bin 2";
    EXPECT_TRUE(form->SyncCheck()->isEnabled());
    const auto& stats = form->StatisticsTexts();
    EXPECT_EQ(stats[1].Combined, "189");
    EXPECT_TRUE(stats[1].ShowChannels);
    EXPECT_EQ(stats[1].Channel, (std::array<std::string, 3>{"63", "126", "189"}));
    EXPECT_TRUE(form->StatsRows()->ChannelLineShown(srMaximum));
    EXPECT_EQ(form->StatsRows()->ChannelText(srMaximum, 2), "189");
    EXPECT_EQ(form->StatsRows()->Text(srMaximum), "189");
    ChooseInChart(form->Chart(0), "Copy Data");
    EXPECT_TRUE(ClipboardText().starts_with("Bin\tCount (R)\tCount (G)\tCount (B)\r\n"));

    TImageAgent* cx = Open(dtComplex32, 16, 16, 1, 1, "complex");
    Activate(cx);
    EXPECT_TRUE(form->Chart(1)->isVisible());
    EXPECT_FALSE(form->Chart(2)->isVisible());
    EXPECT_FALSE(form->SyncCheck()->isEnabled()) << "two channels are no colour image";
    EXPECT_EQ(form->StatusBar()->Text(), "complex");
    Activate(doc);
    EXPECT_EQ(form->StatusBar()->Text(), "colour");
}

TEST_F(StillWindowsTest, DraggedLinesSetTheDisplayRangeWithoutEcho) {
    TImageAgent* doc = Ramp(dtColor16, 64, 32, 1, "colour");
    TArrayViewer* viewer = ViewerOf(doc);
    TStaticHistogramForm* form = ShowHistogram();
    for (int c = 0; c < 3; ++c) FixBottomAxis(form->Chart(c), 0, 1000);
    viewer->SetFixedMode(SInteger(100), SInteger(800));
    EXPECT_EQ(form->Limit2(0)->Position(), 800) << "a mode change moves the lines";

    // the red upper line without synchronising: the red overlay range only
    const int reads = form->LimitReads();
    Drag(form->Limit2(0), form->Chart(0), ViewXOf(form->Chart(0), 500));
    TDisplayMode mode = viewer->Mode();
    EXPECT_EQ(mode.FColorMode, clmOverlay);
    EXPECT_EQ(mode.RMin.GetAsInteger(), 100);
    EXPECT_NEAR(double(mode.RMax.GetAsInteger()), 500, 3);
    EXPECT_EQ(mode.RMax.GetAsInteger(), RoundLimit(form->Limit2(0)->Position()));
    EXPECT_EQ(mode.GMax.GetAsInteger(), 800);
    EXPECT_EQ(mode.BMax.GetAsInteger(), 800);
    EXPECT_EQ(form->LimitReads(), reads) << "the window's own change does not come back to it";
    mode.Free();

    // the green lower line dragged above its upper line: applied ascending, lines left as dragged
    Drag(form->Limit1(1), form->Chart(1), ViewXOf(form->Chart(1), 900));
    mode = viewer->Mode();
    EXPECT_EQ(mode.GMin.GetAsInteger(), 800);
    EXPECT_EQ(mode.GMax.GetAsInteger(), RoundLimit(form->Limit1(1)->Position()));
    EXPECT_GT(form->Limit1(1)->Position(), form->Limit2(1)->Position());
    mode.Free();

    // checking the box averages the three charts' limits into one fixed range
    const double low = (100 + 800 + 100) / 3.0;
    const double high = (form->Limit2(0)->Position() + form->Limit1(1)->Position() + 800) / 3.0;
    ribbonclicks::MouseClick(form->SyncCheck());
    mode = viewer->Mode();
    EXPECT_EQ(mode.FColorMode, clmNormal) << "the viewer leaves overlay mode";
    EXPECT_EQ(mode.FMin.GetAsInteger(), RoundLimit(low));
    EXPECT_EQ(mode.FMax.GetAsInteger(), RoundLimit(high));
    for (int c = 0; c < 3; ++c) EXPECT_EQ(form->Limit2(c)->Position(), RoundLimit(high)) << c;
    mode.Free();
    // unchecking changes nothing
    ribbonclicks::MouseClick(form->SyncCheck());
    mode = viewer->Mode();
    EXPECT_EQ(mode.FMax.GetAsInteger(), RoundLimit(high));
    mode.Free();

    // synchronised, a drag gives every channel the range
    ribbonclicks::MouseClick(form->SyncCheck());
    Drag(form->Limit2(2), form->Chart(2), ViewXOf(form->Chart(2), 700));
    mode = viewer->Mode();
    EXPECT_EQ(mode.FColorMode, clmNormal);
    EXPECT_EQ(mode.FMax.GetAsInteger(), RoundLimit(form->Limit2(2)->Position()));
    EXPECT_EQ(form->Limit2(0)->Position(), form->Limit2(2)->Position());
    mode.Free();

    // "Reset" restores the document's range; the lines follow
    ribbonclicks::MouseClick(form->ResetScaleBtn());
    EXPECT_EQ(viewer->ScanMode(), dmHistogram);
    mode = viewer->Mode();
    EXPECT_EQ(form->Limit2(0)->Position(), mode.FMax.GetAsReal());
    mode.Free();
}

TEST_F(StillWindowsTest, SyncAveragesShownChartsOnlyAndGreyLimitsAreFixed) {
    // a colour image leaves lines on the green and blue charts; a grey one hides them
    TImageAgent* colour = Ramp(dtColor16, 16, 16, 1, "colour");
    ViewerOf(colour)->SetFixedMode(SInteger(5000), SInteger(9000));
    TImageAgent* grey = Ramp(dtUInt16, 64, 16, 1, "grey");
    TStaticHistogramForm* form = ShowHistogram();
    ASSERT_FALSE(form->Chart(1)->isVisible());
    FixBottomAxis(form->Chart(0), 0, 100);
    Drag(form->Limit2(0), form->Chart(0), ViewXOf(form->Chart(0), 40.3));
    TDisplayMode mode = ViewerOf(grey)->Mode();
    EXPECT_EQ(mode.FScanMode, dmFixed);
    EXPECT_EQ(mode.FMax.GetAsInteger(), RoundLimit(form->Limit2(0)->Position()));
    const double upper = form->Limit2(0)->Position();
    mode.Free();
    // a program check (the box is disabled for grey images) averages the red chart alone
    // no input: the box is disabled for grey images, so no click ticks it
    form->SyncCheck()->setChecked(true);
    form->SyncCheckClick();  // no input: as above, the disabled box takes no click
    mode = ViewerOf(grey)->Mode();
    EXPECT_EQ(mode.FMax.GetAsInteger(), RoundLimit(upper)) << "hidden charts' stale lines are not averaged";
    mode.Free();
    (void)colour;
}

// A document opens (a capture, say) while a limit line is held: the drop
// changes neither the new document's display range nor the old one's.
TEST_F(StillWindowsTest, LineDroppedAfterAnotherDocumentOpenedChangesNothing) {
    TImageAgent* first = Ramp(dtUInt16, 64, 8, 1, "first");
    TStaticHistogramForm* form = ShowHistogram();
    FixBottomAxis(form->Chart(0), 0, 100);
    QChartView* chart = form->Chart(0);
    QWidget* viewport = chart->viewport();
    const int y = chart->height() / 2;
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(form->Limit2(0)->ViewX(), y));
    QTest::mouseMove(viewport, QPoint(ViewXOf(chart, 30), y));
    TImageAgent* second = Ramp(dtUInt16, 64, 8, 1, "second");
    ASSERT_EQ(form->AgentSerial(), second->Serial());
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(ViewXOf(chart, 30), y));
    EXPECT_NE(ViewerOf(second)->ScanMode(), dmFixed) << "the new document keeps its range";
    EXPECT_NE(ViewerOf(first)->ScanMode(), dmFixed);
    TDisplayMode mode = ViewerOf(second)->Mode();
    EXPECT_EQ(form->Limit2(0)->Position(), mode.FMax.IsNull() ? 0 : mode.FMax.GetAsReal()) << "the lines show it";
    mode.Free();

    // a drag that starts and ends on one document still applies
    FixBottomAxis(chart, 0, 100);
    Drag(form->Limit2(0), chart, ViewXOf(chart, 30));
    EXPECT_EQ(ViewerOf(second)->ScanMode(), dmFixed);
}

// A chart whose data went shows the axes of none (0 to 1), not the last image's.
bool AxesOfNone(QChartView* View) {
    for (Qt::Alignment a : {Qt::AlignBottom, Qt::AlignLeft}) {
        const auto [mn, mx] = ChartAxisRange(ChartAxis(View->chart(), a));
        if (mn != 0 || mx != 1) return false;
    }
    return true;
}

// The numbers the chart draws below its plot (its bottom axis) or left of it,
// as drawn: an elided one ends in an ellipsis.
QStringList DrawnAxisNumbers(QChartView* View, Qt::Alignment Side) {
    View->viewport()->repaint();
    const QRectF plot = View->chart()->plotArea();
    QList<std::pair<double, QString>> found;
    for (QGraphicsItem* item : View->scene()->items()) {
        auto* text = dynamic_cast<QGraphicsTextItem*>(item);
        if (!text || !text->isVisible() || text->toPlainText().isEmpty()) continue;
        const QRectF r = text->sceneBoundingRect();
        if (Side == Qt::AlignBottom && r.center().y() > plot.bottom()) found.push_back({r.center().x(), text->toPlainText()});
        if (Side == Qt::AlignLeft && r.center().x() < plot.left()) found.push_back({-r.center().y(), text->toPlainText()});
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList texts;
    for (const auto& f : found) texts << f.second;
    return texts;
}

// Whole, distinct numbers, a round step apart (1, 2 or 5 times a power of ten).
void ExpectWholeRoundLabels(const QStringList& Labels) {
    ASSERT_GE(Labels.size(), 2) << Labels.join(' ').toStdString();
    std::vector<long long> values;
    for (const QString& l : Labels) {
        bool ok = false;
        values.push_back(l.toLongLong(&ok));
        ASSERT_TRUE(ok) << "not a whole number: " << l.toStdString() << " in " << Labels.join(' ').toStdString();
    }
    const long long step = values[1] - values[0];
    ASSERT_GT(step, 0) << Labels.join(' ').toStdString();
    long long power = 1;
    while (power * 10 <= step) power *= 10;
    EXPECT_TRUE(step == power || step == 2 * power || step == 5 * power) << "step " << step;
    for (std::size_t i = 1; i < values.size(); ++i) EXPECT_EQ(values[i] - values[i - 1], step) << Labels.join(' ').toStdString();
    EXPECT_EQ(values[0] % step, 0) << "ticks at multiples of their step";
}

// At every size the windows allow, from their least up, the axes show whole,
// distinct, unelided numbers at round values; an empty chart shows none.
TEST_F(StillWindowsTest, ChartAxesShowWholeRoundNumbersAtEverySizeAndNoneWhenEmpty) {
    TStaticProfileForm* profile = ShowProfile();
    EXPECT_TRUE(DrawnAxisNumbers(profile->ProfileChart(), Qt::AlignBottom).isEmpty())
        << "no line: " << DrawnAxisNumbers(profile->ProfileChart(), Qt::AlignBottom).join(' ').toStdString();
    EXPECT_TRUE(DrawnAxisNumbers(profile->ProfileChart(), Qt::AlignLeft).isEmpty());
    TStaticHistogramForm* histogram = ShowHistogram();
    EXPECT_TRUE(DrawnAxisNumbers(histogram->Chart(0), Qt::AlignBottom).isEmpty()) << "no image";

    TImageAgent* doc = Ramp(dtUInt16, 64, 48, 1, "wide");
    auto* pixels = doc->Image().DataAs<std::uint16_t>();
    pixels[0] = 16383;  // values over the whole of 14 bits
    doc->SignalImageUpdate();
    BarOf(doc)->AddMarker(TLine::Create(0, 3, 63, 3));
    BarOf(doc)->SetSelected(0);
    QCoreApplication::processEvents();
    ASSERT_FALSE(Points(profile->ProfileChart()).isEmpty());
    for (const QSize size : {QSize(100, 100), QSize(600, 400), QSize(800, 500), QSize(1250, 700)}) {
        histogram->resize(size);
        profile->resize(size);
        QCoreApplication::processEvents();
        SCOPED_TRACE(std::to_string(histogram->width()) + " / " + std::to_string(profile->width()));
        for (QChartView* chart : {histogram->Chart(0), profile->ProfileChart()}) {
            SCOPED_TRACE(chart->objectName().toStdString());
            const QStringList bottom = DrawnAxisNumbers(chart, Qt::AlignBottom);
            ExpectWholeRoundLabels(bottom);
            if (chart == histogram->Chart(0)) EXPECT_TRUE(bottom.contains("0") && !bottom.contains("16383"));
        }
        const QStringList left = DrawnAxisNumbers(profile->ProfileChart(), Qt::AlignLeft);
        EXPECT_GE(left.size(), 2);
        for (const QString& l : left) EXPECT_FALSE(l.contains(QChar(0x2026)) || l.contains("...")) << l.toStdString();
    }
    // the line gone again: no numbers
    DeleteLineAt(doc, TPoint{30, 3});
    QCoreApplication::processEvents();
    EXPECT_TRUE(DrawnAxisNumbers(profile->ProfileChart(), Qt::AlignBottom).isEmpty());
}

TEST_F(StillWindowsTest, HistogramFollowsTheActiveDocumentOnlyWhileShown) {
    TImageAgent* stack = Ramp(dtUInt16, 32, 8, 3, "stack");
    TStaticHistogramForm* form = ShowHistogram();
    EXPECT_EQ(form->StatisticsTexts()[0].Combined, "0");
    ViewerOf(stack)->SetZFrame(2);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->StatisticsTexts()[0].Combined, "200") << "the shown z frame";

    stack->SetItemName("renamed");
    QCoreApplication::processEvents();
    EXPECT_EQ(form->StatusBar()->Text().toStdString(), stack->ShortName());

    // no document left: empty histogram, one empty grey series, no statistics, nothing copied
    CloseAll();
    EXPECT_FALSE(form->Histogram().IsAllocated());
    EXPECT_EQ(form->AgentSerial(), 0);
    EXPECT_EQ(form->StatusBar()->Text(), "");
    EXPECT_EQ(form->Chart(0)->chart()->series().size(), 1);
    EXPECT_TRUE(Points(form->Chart(0)).isEmpty());
    EXPECT_TRUE(AxesOfNone(form->Chart(0))) << "the closed document's axes";
    EXPECT_EQ(form->StatisticsTexts()[0].Combined, "");
    EXPECT_EQ(form->StatsRows()->Text(srMinimum), "") << "the grid shows no figures of the closed image";
    SetClipboardText("kept");
    ChooseInChart(form->Chart(0), "Copy Data");
    CopyStatisticsByMenu(form);
    EXPECT_EQ(ClipboardText(), "kept");

    // hidden: off the bus, no histogram
    form->hide();
    TImageAgent* other = Ramp(dtUInt8, 8, 8, 1, "other");
    EXPECT_EQ(form->AgentSerial(), 0);
    EXPECT_FALSE(form->Histogram().IsAllocated());
    form->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(form->AgentSerial(), other->Serial());
    EXPECT_EQ(form->Histogram().GetBinCount(), 256);
}

// A colour image loses its pixels, and then the last document goes: nothing is
// judged by the type of a frame no longer shown.
TEST_F(StillWindowsTest, EmptiedImageForgetsTheColourType) {
    TImageAgent* doc = Ramp(dtColor16, 16, 8, 1, "colour");
    TStaticHistogramForm* form = ShowHistogram();
    ViewerOf(doc)->SetOverlayExtrema(ccRed, 10, 20);
    EXPECT_EQ(form->Limit2(0)->Position(), 20) << "the red overlay range";
    ASSERT_EQ(form->ImageType(), dtColor16);

    doc->SetImage(TArray());
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->Histogram().IsAllocated());
    EXPECT_EQ(form->ImageType(), dtNull);
    EXPECT_FALSE(form->SyncCheck()->isEnabled());
    EXPECT_TRUE(Points(form->Chart(0)).isEmpty());
    EXPECT_FALSE(form->Chart(1)->isVisible());

    TImageAgent* grey = Ramp(dtUInt16, 16, 8, 1, "grey");
    EXPECT_EQ(form->ImageType(), dtUInt16);
    CloseAll();
    EXPECT_EQ(form->ImageType(), dtNull);
    (void)grey;
    EXPECT_TRUE(Shown.Messages.empty());
}

// ---- Profile -----------------------------------------------------------------------------

TEST_F(StillWindowsTest, ProfileFollowsTheSelectedMarkerAndFrame) {
    TImageAgent* doc = Ramp(dtUInt16, 64, 16, 2, "grey");
    AddTwelveBits(doc);
    TScaleBar* bar = BarOf(doc);
    bar->AddMarker(TLine::Create(10, 5, 19, 5));
    bar->AddMarker(TLine::Create(0, 2, 40, 2));
    bar->SetSelected(-1);
    TStaticProfileForm* form = ShowProfile();
    EXPECT_EQ(form->windowTitle(), "Intensity Profile");
    EXPECT_EQ(form->StatusBar()->Text(), "grey");
    ASSERT_EQ(form->ProfileChart()->chart()->series().size(), 1);
    QList<QPointF> pts = Points(form->ProfileChart());
    ASSERT_EQ(pts.size(), 10) << "none selected: the first marker";
    EXPECT_EQ(pts.front(), QPointF(0, 10));
    EXPECT_EQ(pts.back(), QPointF(9, 19));
    bar->SetSelected(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(Points(form->ProfileChart()).size(), 41) << "selecting the second re-plots";
    ViewerOf(doc)->SetZFrame(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(Points(form->ProfileChart())[0].y(), 100) << "the same marker on the new frame";

    // axis options
    auto left = [&] { return ChartAxis(form->ProfileChart()->chart(), Qt::AlignLeft); };
    ChooseInChart(form->ProfileChart(), "Full Range");
    auto* axis = qobject_cast<QValueAxis*>(left());
    ASSERT_NE(axis, nullptr);
    EXPECT_EQ(axis->min(), 0);
    EXPECT_EQ(axis->max(), 4096) << "12 ADC bits";
    ChooseInChart(form->ProfileChart(), "Logarithmic");
    auto* log = qobject_cast<QLogValueAxis*>(left());
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->min(), 1);
    EXPECT_EQ(log->max(), 4096);
    ChooseInChart(form->ProfileChart(), "Logarithmic");
    ChooseInChart(form->ProfileChart(), "Automatic");
    axis = qobject_cast<QValueAxis*>(left());
    ASSERT_NE(axis, nullptr);
    EXPECT_EQ(axis->min(), 100) << "automatic: the data's range";
    EXPECT_EQ(axis->max(), 140);
    ChooseInChart(form->ProfileChart(), "Automatic Options/Minimum Only");
    ViewerOf(doc)->SetZFrame(0);
    QCoreApplication::processEvents();
    axis = qobject_cast<QValueAxis*>(left());
    ASSERT_NE(axis, nullptr);
    EXPECT_EQ(axis->max(), 140) << "the maximum stays";
    EXPECT_EQ(axis->min(), 0) << "the minimum follows the data";
    EXPECT_EQ(ChartMenuEntries(form->ProfileChart()), (QStringList{"Full Range", "Automatic*", "Automatic Options", "Logarithmic", "Copy Data",
                                     "Copy Graphic"}));

    // a marker end outside the image: no series, nothing copied
    bar->SetMarker(0, TLine::Create(0, 2, 400, 2));
    bar->SetSelected(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->ProfileChart()->chart()->series().isEmpty());
    SetClipboardText("kept");
    ChooseInChart(form->ProfileChart(), "Copy Data");
    EXPECT_EQ(ClipboardText(), "kept");

    CloseAll();
    EXPECT_EQ(form->AgentSerial(), 0);
    EXPECT_EQ(form->StatusBar()->Text(), "");
}

// The line deleted with the Delete key on the image, then a new one drawn and
// its document closed: the profile window draws no curve of what is gone.
// The profile loses its data every way: its line deleted, a document without a
// line made active, its document closed; each time its curve and the axes of
// the image go.
TEST_F(StillWindowsTest, ProfileClearsWhenItsLineOrItsDocumentGoes) {
    TImageAgent* doc = Ramp(dtUInt16, 64, 16, 1, "grey");
    TScaleBar* bar = BarOf(doc);
    bar->AddMarker(TLine::Create(10, 5, 19, 5));
    bar->SetSelected(0);
    TStaticProfileForm* form = ShowProfile();
    ASSERT_EQ(Points(form->ProfileChart()).size(), 10);
    ASSERT_FALSE(AxesOfNone(form->ProfileChart()));
    DeleteLineAt(doc, TPoint{15, 5});
    ASSERT_EQ(bar->Count(), 0);
    EXPECT_TRUE(form->ProfileChart()->chart()->series().isEmpty()) << "the deleted line's curve";
    EXPECT_TRUE(AxesOfNone(form->ProfileChart())) << "the deleted line's axes";
    EXPECT_EQ(form->StatusBar()->Text(), "grey");

    bar->AddMarker(TLine::Create(0, 2, 40, 2));
    bar->SetSelected(0);
    QCoreApplication::processEvents();
    ASSERT_EQ(Points(form->ProfileChart()).size(), 41);
    ASSERT_FALSE(AxesOfNone(form->ProfileChart()));
    TImageAgent* plain = Ramp(dtUInt8, 32, 8, 1, "plain");  // active, without a line
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->ProfileChart()->chart()->series().isEmpty()) << "a document without a line";
    EXPECT_TRUE(AxesOfNone(form->ProfileChart())) << "a document without a line";
    Activate(doc);
    QCoreApplication::processEvents();
    ASSERT_EQ(Points(form->ProfileChart()).size(), 41);
    CloseAll();
    EXPECT_TRUE(form->ProfileChart()->chart()->series().isEmpty()) << "the closed document's curve";
    EXPECT_TRUE(AxesOfNone(form->ProfileChart())) << "the closed document's axes";
    EXPECT_EQ(form->AgentSerial(), 0);
    EXPECT_EQ(form->StatusBar()->Text(), "");
    (void)plain;
}

// The profile follows the selected marker while its end is dragged with the
// marker tool, and after the marker is edited, re-plotting once per change.
TEST_F(StillWindowsTest, ProfileFollowsAMarkerWhileItIsDragged) {
    TImageAgent* doc = Ramp(dtUInt16, 64, 16, 1, "grey");
    TScaleBar* bar = BarOf(doc);
    bar->AddMarker(TLine::Create(10, 5, 19, 5));
    TStaticProfileForm* form = ShowProfile();
    ASSERT_EQ(Points(form->ProfileChart()).size(), 10);

    const TGUID tool = MarkerToolId;
    bar->MouseDownEx(19, 5, 0, 0, {}, tool);  // end B of the selected marker
    EXPECT_EQ(Points(form->ProfileChart()).size(), 10) << "grabbed: still the same line";
    int plots = form->Plots();
    bar->MouseMoveEx(29, 5, 0, 0, {}, tool);
    QList<QPointF> pts = Points(form->ProfileChart());
    ASSERT_EQ(pts.size(), 20) << "the end followed while dragged";
    EXPECT_EQ(pts.back().y(), 29);
    EXPECT_EQ(form->Plots(), plots + 1) << "one re-plot for one step";
    plots = form->Plots();
    bar->MouseMoveEx(29, 5, 0, 0, {}, tool);
    EXPECT_EQ(form->Plots(), plots) << "a step that moved nothing re-plots nothing";
    bar->MouseMoveEx(35, 5, 0, 0, {}, tool);
    bar->MouseUpEx(35, 5, 0, 0, {}, tool);
    QCoreApplication::processEvents();
    pts = Points(form->ProfileChart());
    ASSERT_EQ(pts.size(), 26) << "dropped: the stored marker";
    EXPECT_EQ(pts.back().y(), 35);

    // moving the whole marker by its middle
    bar->MouseDownEx(20, 5, 0, 0, {}, tool);
    bar->MouseMoveEx(20, 7, 0, 0, {}, tool);
    bar->MouseMoveEx(30, 7, 0, 0, {}, tool);
    pts = Points(form->ProfileChart());
    ASSERT_EQ(pts.size(), 26);
    EXPECT_EQ(pts.front().y(), 20);
    bar->MouseUpEx(30, 7, 0, 0, {}, tool);
    EXPECT_EQ(Points(form->ProfileChart()).front().y(), 20);

    // a marker changed in place and announced as an attachment update; a
    // second notice of the same line re-plots nothing
    bar->SetMarker(bar->Selected(), TLine::Create(0, 3, 4, 3));
    bar->UpdateData();
    EXPECT_EQ(Points(form->ProfileChart()).size(), 5);
    plots = form->Plots();
    bar->UpdateData();
    EXPECT_EQ(form->Plots(), plots);

    // hidden: a drag costs the window nothing
    form->hide();
    plots = form->Plots();
    bar->MouseDownEx(4, 3, 0, 0, {}, tool);
    bar->MouseMoveEx(9, 3, 0, 0, {}, tool);
    bar->MouseUpEx(9, 3, 0, 0, {}, tool);
    EXPECT_EQ(form->Plots(), plots);
    EXPECT_TRUE(Shown.Messages.empty());
}

TEST_F(StillWindowsTest, ColourProfileHasThreeCurvesAndFourCopyColumns) {
    TImageAgent* doc = Ramp(dtColor16, 32, 8, 1, "colour");
    BarOf(doc)->AddMarker(TLine::Create(2, 3, 25, 3));
    TStaticProfileForm* form = ShowProfile();
    const auto series = form->ProfileChart()->chart()->series();
    ASSERT_EQ(series.size(), 3);
    EXPECT_EQ(qobject_cast<QLineSeries*>(series[1])->color(), QColor(0, 128, 0));
    ChooseInChart(form->ProfileChart(), "Copy Data");
    const std::string text = ClipboardText();
    EXPECT_TRUE(text.starts_with("0\t2\t4\t6\r\n1\t3\t6\t9\r\n")) << text.substr(0, 40);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 24);
    // hidden: the data goes and the bus no longer reaches it
    form->hide();
    EXPECT_TRUE(form->Profile().IsNullOrFree());
    Ramp(dtUInt8, 8, 8, 1, "other");
    EXPECT_EQ(form->AgentSerial(), doc->Serial());
}

// ---- Hostile documents ---------------------------------------------------------------------

TEST_F(StillWindowsTest, ChartsDrawWithoutAxisAnimation) {
    Ramp(dtUInt16, 16, 16, 1, "grey");
    TStaticHistogramForm* histogram = ShowHistogram();
    TStaticProfileForm* profile = ShowProfile();
    for (QWidget* window : {static_cast<QWidget*>(histogram), static_cast<QWidget*>(profile)})
        for (QChartView* view : window->findChildren<QChartView*>())
            EXPECT_EQ(view->chart()->animationOptions(), QChart::NoAnimation) << view->objectName().toStdString();
}

TEST_F(StillWindowsTest, NothingShownFromTheStartCopiesNothing) {
    TStaticHistogramForm* histogram = ShowHistogram();
    TStaticProfileForm* profile = ShowProfile();
    // side by side, as the user sets them, so that each is clicked where it shows
    profile->move(histogram->frameGeometry().topRight() + QPoint(10, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(histogram->AgentSerial(), 0);
    SetClipboardText("kept");
    ChooseInChart(histogram->Chart(0), "Copy Data");
    CopyStatisticsByMenu(histogram);
    ChooseInChart(profile->ProfileChart(), "Copy Data");
    EXPECT_EQ(ClipboardText(), "kept");
    ribbonclicks::MouseClick(histogram->ResetScaleBtn());
    ribbonclicks::MouseClick(histogram->SyncCheck());
    ChooseInChart(histogram->Chart(0), "X Axis/Logarithmic");
    ChooseInChart(histogram->Chart(0), "Y Axis/Logarithmic");
    ChooseInChart(profile->ProfileChart(), "Full Range");
    ChooseInChart(profile->ProfileChart(), "Logarithmic");
    EXPECT_TRUE(Shown.Messages.empty());
}

// Pixels that are all one value, not numbers, infinite, or one pixel wide.
TEST_F(StillWindowsTest, FlatNonFiniteAndThinImagesShowTheirValues) {
    TStaticHistogramForm* form = ShowHistogram();
    TImageAgent* flat = Open(dtReal32, 6, 4, 1, 1, "flat");
    FillWith(flat->Image(), SReal(2.5));
    flat->SignalImageUpdate();
    QCoreApplication::processEvents();
    const auto& stats = form->StatisticsTexts();
    EXPECT_EQ(stats[0].Combined, "2.5000");
    EXPECT_EQ(stats[1].Combined, "2.5000");
    EXPECT_EQ(stats[2].Combined, "2.50") << "the mean of a flat image is its value";
    EXPECT_EQ(stats[3].Combined, "0.00");

    TImageAgent* odd = Open(dtReal32, 4, 1, 1, 1, "odd");
    auto* p = odd->Image().DataAs<float>();
    p[0] = std::numeric_limits<float>::quiet_NaN();
    p[1] = -std::numeric_limits<float>::infinity();
    p[2] = 1;
    p[3] = 3;
    odd->SignalImageUpdate();
    QCoreApplication::processEvents();
    EXPECT_EQ(form->StatusBar()->Text(), "odd");
    for (const TStillStatisticsTexts& row : form->StatisticsTexts()) {
        EXPECT_EQ(row.Combined.find("nan"), std::string::npos) << row.Combined;
        EXPECT_EQ(row.Combined.find("inf"), std::string::npos) << row.Combined;
    }
    for (const QPointF& pt : Points(form->Chart(0))) EXPECT_TRUE(std::isfinite(pt.x()) && std::isfinite(pt.y()));

    TImageAgent* dot = Open(dtUInt16, 1, 1, 1, 1, "dot");
    FillWith(dot->Image(), SInteger(4095));
    dot->SignalImageUpdate();
    QCoreApplication::processEvents();
    EXPECT_EQ(form->StatisticsTexts()[2].Combined, "4095.00");
    TStaticProfileForm* profile = ShowProfile();
    BarOf(dot)->AddMarker(TLine::Create(0, 0, 0, 0));
    BarOf(dot)->SetSelected(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(profile->ProfileChart()->chart()->series().isEmpty()) << "a marker of no length";
    EXPECT_TRUE(Shown.Messages.empty());
}

// Logarithmic axes chosen on a grey image hold for every chart of a colour one.
TEST_F(StillWindowsTest, LogarithmicAxesHoldForChartsShownLater) {
    Ramp(dtUInt16, 16, 16, 1, "grey");
    TStaticHistogramForm* form = ShowHistogram();
    ChooseInChart(form->Chart(0), "X Axis/Logarithmic");
    ChooseInChart(form->Chart(0), "Y Axis/Logarithmic");
    Ramp(dtColor16, 16, 16, 1, "colour");
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        EXPECT_NE(qobject_cast<QLogValueAxis*>(ChartAxis(form->Chart(c)->chart(), Qt::AlignBottom)), nullptr);
        EXPECT_NE(qobject_cast<QLogValueAxis*>(ChartAxis(form->Chart(c)->chart(), Qt::AlignLeft)), nullptr);
    }
    // the replaced axes' items go with the event loop's deferred deletes
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_FALSE(SaveScreenshot(*form, "still-histogram-colour-log").isEmpty());
    ChooseInChart(form->Chart(0), "X Axis/Linear");
    Ramp(dtUInt16, 16, 16, 1, "grey again");
    for (int c = 0; c < 3; ++c)
        EXPECT_NE(qobject_cast<QValueAxis*>(ChartAxis(form->Chart(c)->chart(), Qt::AlignBottom)), nullptr) << c;
}

// The document's stack is replaced by a shorter one while a late z frame is shown.
TEST_F(StillWindowsTest, StackShortenedWhileALateFrameIsShown) {
    TImageAgent* stack = Ramp(dtUInt16, 16, 4, 4, "stack");
    BarOf(stack)->AddMarker(TLine::Create(0, 1, 9, 1));
    TStaticHistogramForm* histogram = ShowHistogram();
    TStaticProfileForm* profile = ShowProfile();
    ViewerOf(stack)->SetZFrame(3);
    QCoreApplication::processEvents();
    EXPECT_EQ(histogram->StatisticsTexts()[0].Combined, "300");
    EXPECT_EQ(Points(profile->ProfileChart()).value(0).y(), 300);

    TArray shorter = TArray::Create(dtUInt16, 1, 16, 4, 1, 1);
    FillWith(shorter, SInteger(9));
    stack->SetImage(shorter);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Shown.Messages.empty());
    EXPECT_EQ(histogram->StatisticsTexts()[0].Combined, "9") << "the frame that is left";
    EXPECT_EQ(Points(profile->ProfileChart()).value(0).y(), 9);
}

// Doubles near the largest, and an infinity, from a hostile file: statistics
// and axes show numbers, not "NAN" or "INF".
void SettleCharts(QWidget& Window);
TEST_F(StillWindowsTest, ExtremeDoublesKeepNumbersAndFiniteAxes) {
    TImageAgent* doc = Open(dtReal64, 8, 4, 1, 1, "extreme");
    auto* d = doc->Image().DataAs<double>();
    d[0] = -1e308;
    d[1] = 1e308;
    d[2] = std::numeric_limits<double>::infinity();
    d[3] = 5;
    BarOf(doc)->AddMarker(TLine::Create(0, 0, 7, 0));
    doc->SignalImageUpdate();
    TStaticHistogramForm* histogram = ShowHistogram();
    TStaticProfileForm* profile = ShowProfile();
    for (const TStillStatisticsTexts& row : histogram->StatisticsTexts()) {
        const QString text = QString::fromStdString(row.Combined).toLower();
        EXPECT_FALSE(text.contains("nan") || text.contains("inf")) << row.Combined;
    }
    auto range = [](QChartView* View, Qt::Alignment Side) {
        auto* axis = qobject_cast<QValueAxis*>(ChartAxis(View->chart(), Side));
        return axis ? std::pair{axis->min(), axis->max()} : std::pair{0.0, 0.0};
    };
    // axes as wide as a chart can divide by
    for (const auto& [lo, hi] : {range(histogram->Chart(0), Qt::AlignBottom), range(profile->ProfileChart(), Qt::AlignLeft)}) {
        EXPECT_LT(lo, -5e306);
        EXPECT_GT(hi, 5e306);
        EXPECT_TRUE(std::isfinite(hi - lo));
    }
    SettleCharts(*histogram);
    SettleCharts(*profile);
    EXPECT_FALSE(SaveScreenshot(*histogram, "still-histogram-extreme").isEmpty());
    EXPECT_FALSE(SaveScreenshot(*profile, "still-profile-extreme").isEmpty());

    // a flat image at the largest doubles
    TImageAgent* flat = Open(dtReal64, 2, 2, 1, 1, "flat");
    FillWith(flat->Image(), SReal(1.7e308));
    flat->SignalImageUpdate();
    QCoreApplication::processEvents();
    EXPECT_EQ(histogram->StatusBar()->Text(), "flat");
    for (const TStillStatisticsTexts& row : histogram->StatisticsTexts()) {
        SCOPED_TRACE(row.Combined.substr(0, 20));
        EXPECT_NEAR(std::stod(row.Combined) / 1.7e308, &row == &histogram->StatisticsTexts()[3] ? 0 : 1, 1e-9);
    }
    EXPECT_TRUE(Shown.Messages.empty());
}

// ---- Screenshots --------------------------------------------------------------------------

// Charts drawn at their final layout: no animation under way.
void SettleCharts(QWidget& Window) {
    for (QChartView* view : Window.findChildren<QChartView*>()) {
        view->chart()->setAnimationOptions(QChart::NoAnimation);
        for (QAbstractAxis* axis : view->chart()->axes())
            if (auto* value = qobject_cast<QValueAxis*>(axis)) {
                const double mn = value->min(), mx = value->max();
                value->setRange(mn, mx + 1);
                value->setRange(mn, mx);
            }
    }
    QCoreApplication::processEvents();
}

TEST_F(StillWindowsTest, ScreenshotsOfBothWindowsGreyAndColour) {
    TImageAgent* grey = Open(dtUInt16, 96, 64, 1, 1, "grey");
    AddTwelveBits(grey);
    TImageAgent* colour = Open(dtColor8, 96, 64, 1, 1, "colour");
    for (std::int32_t y = 0; y < 64; ++y)
        for (std::int32_t x = 0; x < 96; ++x) {
            *static_cast<std::uint16_t*>(static_cast<void*>(grey->Image().Address(x, y))) =
                std::uint16_t(1500 + (x * 37 + y * 53) % 1200 + (x * y) % 300);
            auto* p = static_cast<std::uint8_t*>(static_cast<void*>(colour->Image().Address(x, y)));
            p[0] = std::uint8_t(40 + (x * 7 + y) % 120);
            p[1] = std::uint8_t(90 + (x + y * 5) % 100);
            p[2] = std::uint8_t((x * y) % 200);
        }
    for (TImageAgent* doc : {grey, colour}) {
        BarOf(doc)->AddMarker(TLine::Create(5, 20, 90, 40));
        doc->SignalImageUpdate();
    }
    TStaticHistogramForm* histogram = ShowHistogram();
    TStaticProfileForm* profile = ShowProfile();
    for (TImageAgent* doc : {grey, colour}) {
        Activate(doc);
        const std::string kind = doc == grey ? "grey" : "colour";
        ASSERT_EQ(histogram->StatusBar()->Text().toStdString(), kind);
        SettleCharts(*histogram);
        SettleCharts(*profile);
        EXPECT_FALSE(SaveScreenshot(*histogram, QString::fromStdString("still-histogram-" + kind)).isEmpty());
        EXPECT_FALSE(SaveScreenshot(*profile, QString::fromStdString("still-profile-" + kind)).isEmpty());
    }
}

// ---- The ribbon --------------------------------------------------------------------------

// The Histogram and Intensity Profile windows share their chart menus' head
// and tail: a right click on the chart of each opens "Undo Zoom" while
// zoomed, and "Copy Data" and "Copy Graphic" at the end; "Copy Data" copies
// the curve shown, "Undo Zoom" undoes the zoom, and once the document is gone
// the chart is empty and "Copy Data" leaves the clipboard alone.
TEST_F(StillWindowsTest, BothStillWindowsChartMenusZoomCopyAndClearAlike) {
    // A right click as the window gets it from the platform; the menu opened.
    auto rightClick = [](QChartView* Chart) {
        QWidget* port = Chart->viewport();
        QWindow* window = Chart->window()->windowHandle();
        QTest::mouseClick(window, Qt::RightButton, {}, window->mapFromGlobal(port->mapToGlobal(port->rect().center())));
        QCoreApplication::processEvents();
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    };
    auto click = [](QMenu* Menu, const QString& Entry) {
        for (QAction* a : Menu->actions())
            if (!a->isSeparator() && a->text() == Entry) {
                ribbonclicks::MouseClick(Menu, Menu->actionGeometry(a).center());
                QCoreApplication::processEvents();
                return true;
            }
        return false;
    };
    auto entries = [](const QMenu* Menu) {
        QStringList list;
        for (QAction* a : Menu->actions()) list << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return list;
    };
    TImageAgent* doc = Ramp(dtUInt16, 64, 16, 1, "grey");
    BarOf(doc)->AddMarker(TLine::Create(10, 5, 19, 5));
    BarOf(doc)->SetSelected(0);
    TStaticHistogramForm* histogram = ShowHistogram();
    TStaticProfileForm* profile = ShowProfile();
    struct TCase {
        const char* Name;
        QWidget* Window;
        QChartView* Chart;
        QMenu* Menu;
        const char* Start;  // of the copied data
    };
    const TCase cases[] = {
        {"histogram", histogram, histogram->Chart(0), histogram->HistogramMenu(), "Bin\t"},
        {"profile", profile, profile->ProfileChart(), profile->ProfileMenu(), "0\t"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Window->activateWindow();
        QCoreApplication::processEvents();
        ASSERT_FALSE(c.Chart->chart()->series().isEmpty());
        c.Chart->chart()->zoomIn();
        ASSERT_TRUE(c.Chart->chart()->isZoomed());
        QMenu* menu = rightClick(c.Chart);
        ASSERT_EQ(menu, c.Menu);
        const QStringList shown = entries(menu);
        ASSERT_GE(shown.size(), 4);
        EXPECT_EQ(shown.mid(0, 2), QStringList({"Undo Zoom", "-"}));
        EXPECT_EQ(shown.mid(shown.size() - 2), QStringList({"Copy Data", "Copy Graphic"}));
        SetClipboardText("before");
        ASSERT_TRUE(click(menu, "Copy Data"));
        EXPECT_TRUE(ClipboardText().starts_with(c.Start)) << ClipboardText();
        menu = rightClick(c.Chart);
        ASSERT_EQ(menu, c.Menu);
        ASSERT_TRUE(click(menu, "Undo Zoom"));
        EXPECT_FALSE(c.Chart->chart()->isZoomed());
        menu = rightClick(c.Chart);
        ASSERT_EQ(menu, c.Menu);
        EXPECT_NE(entries(menu).value(0), "Undo Zoom") << "not zoomed";
        menu->close();
        QCoreApplication::processEvents();
    }

    CloseAll();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_TRUE(Points(c.Chart).isEmpty()) << "nothing of the closed document";
        SetClipboardText("kept");
        c.Window->activateWindow();
        QMenu* menu = rightClick(c.Chart);
        ASSERT_EQ(menu, c.Menu);
        ASSERT_TRUE(click(menu, "Copy Data"));
        EXPECT_EQ(ClipboardText(), "kept");
        while (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
            QCoreApplication::processEvents();
        }
    }
}

TEST_F(StillWindowsTest, RibbonItemsOpenTheWindows) {
    Ramp(dtUInt16, 16, 16, 1, "grey");
    // the main window makes both windows hidden and hooks them to its ribbon
    auto* histogram = Host->Main.findChild<TStaticHistogramForm*>();
    auto* profile = Host->Main.findChild<TStaticProfileForm*>();
    ASSERT_NE(histogram, nullptr);
    ASSERT_NE(profile, nullptr);
    EXPECT_FALSE(histogram->isVisible()) << "made hidden";
    TRibbonHelper helper;
    helper.Items() = RibbonHelperItems(Items);
    helper.AddEvents();
    Click(RibbonItem::HistogramBtn);
    Click(RibbonItem::ProfileBtn);
    QCoreApplication::processEvents();
    EXPECT_TRUE(histogram->isVisible());
    EXPECT_TRUE(profile->isVisible());
    EXPECT_EQ(histogram->StatusBar()->Text(), "grey");
    helper.RemoveEvents();
    histogram->hide();
    profile->hide();
}

// Over a main window of 1280 x 800 the two windows open side by side without
// covering each other, and a chart keeps a readable size however narrow its
// window is made.
TEST_F(StillWindowsTest, AtTheSizeOfASmallScreenTheWindowsOpenApartAndChartsStayReadable) {
    Ramp(dtUInt16, 16, 16, 1, "grey");
    Host->Main.setGeometry(0, 20, 1280, 780);
    QCoreApplication::processEvents();
    auto* histogram = Host->Main.findChild<TStaticHistogramForm*>();
    auto* profile = Host->Main.findChild<TStaticProfileForm*>();
    ASSERT_NE(histogram, nullptr);
    ASSERT_NE(profile, nullptr);
    TRibbonHelper helper;
    helper.Items() = RibbonHelperItems(Items);
    helper.AddEvents();
    Click(RibbonItem::HistogramBtn);
    Click(RibbonItem::ProfileBtn);
    QCoreApplication::processEvents();
    ASSERT_TRUE(histogram->isVisible() && profile->isVisible());
    const QRect h = histogram->frameGeometry(), p = profile->frameGeometry();
    EXPECT_FALSE(h.intersects(p)) << h.x() << "," << h.y() << " " << h.width() << "x" << h.height() << " / " << p.x()
                                  << "," << p.y() << " " << p.width() << "x" << p.height();
    EXPECT_TRUE(Host->Main.frameGeometry().contains(h));
    EXPECT_TRUE(Host->Main.frameGeometry().contains(p));
    auto charts = [&] {
        std::vector<QChartView*> shown;
        for (QWidget* w : {static_cast<QWidget*>(histogram), static_cast<QWidget*>(profile)})
            for (QChartView* c : w->findChildren<QChartView*>())
                if (c->isVisible()) shown.push_back(c);
        return shown;
    };
    // narrowed (as far as the window lets it) and lowered, each chart keeps its room
    for (const QSize size : {QSize(640, 485), QSize(450, 485), QSize(400, 300), QSize(100, 100)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        histogram->resize(size);
        profile->resize(size);
        QCoreApplication::processEvents();
        ASSERT_FALSE(charts().empty());
        for (QChartView* c : charts()) {
            EXPECT_GE(c->width(), StillChartMinimum.width()) << c->objectName().toStdString();
            EXPECT_GE(c->height(), StillChartMinimum.height()) << c->objectName().toStdString();
        }
    }
    helper.RemoveEvents();
    histogram->hide();
    profile->hide();
}

}  // namespace
}  // namespace apptest
