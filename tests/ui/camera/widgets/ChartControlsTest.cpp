// The chart binders (histogram, two histories, line profile) on the camera
// system and the simulated driver, offscreen, with sample series; the limit
// line tool dragged with the mouse. A screenshot of the four charts is saved.

#include <gtest/gtest.h>

#include <QChart>
#include <QChartView>
#include <QGridLayout>
#include <QLineSeries>
#include <QSignalSpy>
#include <QTest>
#include <QValueAxis>

#include <cmath>
#include <memory>

#include "platform/widgets/ChartLineTool.h"
#include "support/QtApplication.h"
#include "support/SystemFixture.h"
#include "ui/camera/widgets/ChartControls.h"

namespace {

// Builds a chart with 101 points and no axes. Kind 0 is a bump that peaks with 80 at x = 40; the
// other kinds are sine waves between 10 and 70 whose period grows with Kind, so the pictures can
// be told apart.
QChartView* SampleChart(QWidget* Parent, int Kind) {
    auto* series = new QLineSeries;
    for (int i = 0; i <= 100; ++i) {
        const double x = i;
        const double y = Kind == 0 ? 80 * std::exp(-(x - 40) * (x - 40) / 200) : 40 + 30 * std::sin(x / (6 + Kind));
        series->append(x, y);
    }
    auto* chart = new QChart;
    chart->addSeries(series);
    // The title and the visible legend are put there to be removed: ExpectCommonStyle wants both
    // gone.
    chart->setTitle(QStringLiteral("left by the window"));
    chart->legend()->show();
    auto* view = new QChartView(chart, Parent);
    view->setMinimumSize(320, 220);
    return view;
}

// Gives null when the axis is missing or not a value axis. ExpectCommonStyle asserts on that
// before the tests use the result directly.
QValueAxis* Axis(QChartView* View, Qt::Alignment A) { return qobject_cast<QValueAxis*>(ChartAxis(View->chart(), A)); }

class ChartControls : public SystemTest {
protected:
    void SetUp() override {
        // Qt needs its application object before the first widget is made, so this comes ahead of
        // everything else.
        TestApplication();
        SystemTest::SetUp();
        ZorvikDiagnostics().DisableAutoStartLiveView = true;
        TheZorvikSystem = system.get();
        window = std::make_unique<QWidget>();
        auto* grid = new QGridLayout(window.get());
        histogram = SampleChart(window.get(), 0);
        rate = SampleChart(window.get(), 1);
        statistics = SampleChart(window.get(), 2);
        profile = SampleChart(window.get(), 3);
        grid->addWidget(histogram, 0, 0);
        grid->addWidget(rate, 0, 1);
        grid->addWidget(statistics, 1, 0);
        grid->addWidget(profile, 1, 1);
        lower = new TChartLineTool(histogram, window.get());
        upper = new TChartLineTool(histogram, window.get());
    }
    void TearDown() override {
        // The binders hold the charts, so they go before the window deletes its views. The global
        // pointer is cleared next, while the system it points to still exists, and the base class
        // tears down last.
        aHistogram.reset(), aRate.reset(), aStatistics.reset(), aProfile.reset();
        window.reset();
        TheZorvikSystem = nullptr;
        SystemTest::TearDown();
    }
    TZorvikCameraInterface* Cam(int i) const { return system->Cameras()[std::size_t(i)]; }
    // Kept apart from SetUp so that a test chooses the moment: the first binds with no camera
    // open, the second when a camera is already open and active.
    void Bind() {
        aHistogram = MakeAssist<TAssistHistogramChart>(histogram, lower, upper);
        aRate = MakeAssist<TAssistHistoryChart>(rate);
        aStatistics = MakeAssist<TAssistHistoryChart>(statistics);
        aProfile = MakeAssist<TAssistLineProfileChart>(profile);
        // A fixed size and a shown window give the charts a real plot area, which the mouse
        // positions and the screenshot depend on.
        window->resize(800, 560);
        window->show();
    }
    std::vector<QChartView*> All() const { return {histogram, rate, statistics, profile}; }

    std::unique_ptr<QWidget> window;
    // The views are children of the window and are deleted with it, so these plain pointers end
    // with window.reset().
    QChartView *histogram, *rate, *statistics, *profile;
    TChartLineTool *lower, *upper;
    TAssistPtr<TAssistHistogramChart> aHistogram;
    TAssistPtr<TAssistHistoryChart> aRate, aStatistics;
    TAssistPtr<TAssistLineProfileChart> aProfile;
};

// The look that must hold for every chart after UpdateControl.
void ExpectCommonStyle(QChartView* View) {
    QChart* chart = View->chart();
    EXPECT_TRUE(chart->title().isEmpty());
    EXPECT_TRUE(chart->titleFont().bold());
    EXPECT_EQ(chart->titleFont().family(), QApplication::font().family());
    EXPECT_FALSE(chart->legend()->isVisible());
    EXPECT_FALSE(chart->isDropShadowEnabled());
    for (Qt::Alignment a : {Qt::AlignBottom, Qt::AlignLeft}) {
        QValueAxis* axis = Axis(View, a);
        // A failed assertion leaves only this function; the calling test goes on with its next
        // chart.
        ASSERT_NE(axis, nullptr);
        EXPECT_EQ(axis->gridLinePen(), QPen(QColor(128, 128, 128), 1, Qt::DotLine));
        EXPECT_EQ(axis->linePen().style(), Qt::SolidLine);
        EXPECT_EQ(axis->linePen().width(), 1);
        EXPECT_EQ(axis->labelsFont().family(), QApplication::font().family());
        // Both axes must end at 100, although the curves themselves reach no higher than 80.
        EXPECT_EQ(axis->max(), 100);
    }
    // The bottom axis must start at 1 although the sample series starts at x = 0, so the minimum
    // is not simply taken from the data.
    EXPECT_EQ(Axis(View, Qt::AlignBottom)->min(), 1);
}

TEST_F(ChartControls, ChartsHaveTheirStyleAgainAfterEveryUpdate) {
    system->Load(false);
    Bind();
    // The look is expected straight after binding, before any camera event has taken place.
    for (QChartView* v : All()) {
        ExpectCommonStyle(v);
        EXPECT_FALSE(v->isEnabled()) << "no camera is open";
    }
    EXPECT_EQ(rate->rubberBand(), QChartView::VerticalRubberBand);
    EXPECT_EQ(profile->rubberBand(), QChartView::VerticalRubberBand);
    EXPECT_EQ(histogram->rubberBand(), QChartView::HorizontalRubberBand);
    // histogram: frame, hidden left axis from 0, the limit lines' pens
    EXPECT_TRUE(histogram->chart()->isPlotAreaBackgroundVisible());
    EXPECT_FALSE(Axis(histogram, Qt::AlignLeft)->isVisible());
    EXPECT_EQ(Axis(histogram, Qt::AlignLeft)->min(), 0);
    EXPECT_EQ(lower->Pen(), QPen(QColor(Qt::blue), 2, Qt::DotLine));
    EXPECT_EQ(upper->Pen(), QPen(QColor(Qt::red), 2, Qt::DotLine));
    EXPECT_TRUE(lower->RepaintWhileDragged());
    EXPECT_FALSE(upper->Draw3D());
    // history: left axis fixed from 0; profile: fixed minimum, automatic maximum
    for (QChartView* v : {rate, statistics}) {
        EXPECT_EQ(Axis(v, Qt::AlignLeft)->min(), 0);
        EXPECT_FALSE(AxisAutomaticMinimum(Axis(v, Qt::AlignLeft)));
        EXPECT_FALSE(AxisAutomaticMaximum(Axis(v, Qt::AlignLeft)));
    }
    EXPECT_FALSE(AxisAutomaticMinimum(Axis(profile, Qt::AlignLeft)));
    EXPECT_TRUE(AxisAutomaticMaximum(Axis(profile, Qt::AlignLeft)));
    EXPECT_TRUE(AxisAutomaticMaximum(Axis(histogram, Qt::AlignBottom)));

    // the window changes the look and the data; the camera opens: look again, data kept
    const int points = static_cast<QLineSeries*>(profile->chart()->series()[0])->count();
    // Spoils the grid pen, the title and the selection mode of each chart. Opening the camera must
    // put all three back.
    for (QChartView* v : All()) {
        Axis(v, Qt::AlignLeft)->setGridLinePen(QPen(Qt::green));
        v->chart()->setTitle(QStringLiteral("changed"));
        v->setRubberBand(QChartView::RectangleRubberBand);
    }
    // The positions of the limit lines count as data: they are set before the camera opens and
    // must come through the restyling unchanged.
    lower->SetPosition(20);
    upper->SetPosition(70);
    Cam(0)->Open();
    system->SetActiveCamera(Cam(0));
    for (QChartView* v : All()) {
        ExpectCommonStyle(v);
        EXPECT_TRUE(v->isEnabled()) << "the camera is open";
    }
    EXPECT_EQ(Axis(histogram, Qt::AlignLeft)->min(), 0);
    EXPECT_EQ(rate->rubberBand(), QChartView::VerticalRubberBand);
    EXPECT_EQ(lower->Position(), 20);
    EXPECT_EQ(static_cast<QLineSeries*>(profile->chart()->series()[0])->count(), points);
    EXPECT_EQ(profile->chart()->axes().size(), 2) << "no axis added twice";

    // the picture without the axes' animation, which the test cannot wait for
    for (QChartView* v : All()) {
        // The animation setting is checked before it is switched off. The ranges are also changed
        // only now, since the style check above wants a bottom minimum of 1.
        EXPECT_EQ(v->chart()->animationOptions(), QChart::GridAxisAnimations);
        v->chart()->setAnimationOptions(QChart::NoAnimation);
        Axis(v, Qt::AlignBottom)->setRange(0, 100);
        if (v != histogram) Axis(v, Qt::AlignLeft)->setRange(0, 100);
    }
    QApplication::processEvents();
    const QString shot = SaveScreenshot(*window, QStringLiteral("chart-controls"));
    EXPECT_FALSE(shot.isEmpty());

    // The same camera closes and opens again without being made active anew, so the enabled state
    // has to follow the camera itself.
    Cam(0)->Close();
    for (QChartView* v : All()) EXPECT_FALSE(v->isEnabled()) << "the camera closed";
    Cam(0)->Open();
    for (QChartView* v : All()) EXPECT_TRUE(v->isEnabled());
    system->Shutdown();
}

TEST_F(ChartControls, ALimitLineIsDraggedWithTheMouse) {
    system->Load(false);
    Cam(0)->Open();
    system->SetActiveCamera(Cam(0));
    Bind();
    // Set after Bind, because binding gives the axis its own range. With 0 to 100 the position 30
    // lies at about a third of the plot width.
    Axis(histogram, Qt::AlignBottom)->setRange(0, 100);
    lower->SetPosition(30);
    // Lets pending layout and paint work finish before pixel positions are read.
    QApplication::processEvents();
    QSignalSpy begin(lower, &TChartLineTool::BeginDrag), move(lower, &TChartLineTool::DragMove),
        end(lower, &TChartLineTool::EndDrag);
    QWidget* vp = histogram->viewport();
    const int y = vp->height() / 2;
    const int x0 = lower->ViewX();
    // a press away from the line is the chart's own
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(x0 + 40, y));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(x0 + 40, y));
    EXPECT_EQ(begin.count(), 0);
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(x0 + 1, y));
    // The event is built by hand because it has to say that the left button is held during the
    // move; QTest::mouseMove has no argument for that. A move changes no button itself, hence
    // NoButton in the first place.
    QMouseEvent moveEvent(QEvent::MouseMove, QPointF(x0 + 50, y), vp->mapToGlobal(QPointF(x0 + 50, y)),
                          Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &moveEvent);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(x0 + 50, y));
    EXPECT_EQ(begin.count(), 1);
    ASSERT_EQ(move.count(), 1);
    EXPECT_EQ(end.count(), 1);
    EXPECT_GT(lower->Position(), 30);
    // The move signal carries the new position in axis units, the same value the line reports
    // afterwards.
    EXPECT_NEAR(move[0][0].toDouble(), lower->Position(), 1e-9);
    // The line has to end within one pixel of the cursor, which leaves room for the one pixel
    // offset of the press and for rounding.
    EXPECT_NEAR(lower->ViewX(), x0 + 50, 1);
    EXPECT_FALSE(lower->Dragging());
}

}  // namespace
