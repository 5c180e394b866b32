// The document area's layout settles in one pass: a window maximised, fitted
// or at 100 %, resized one pixel at a time across the sizes at which a scroll
// bar's appearance changes whether it is needed, and a movie opened maximised
// into each of these states.

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>

#include "WindowsFixture.h"

using namespace wintest;

namespace {

// Counts the resizes and layout requests of the widgets it watches.
struct TLayoutCounter : QObject {
    int Events = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Resize || e->type() == QEvent::LayoutRequest) ++Events;
        return false;
    }
    void Watch(std::initializer_list<QWidget*> Widgets) {
        for (QWidget* w : Widgets) w->installEventFilter(this);
    }
};

// Serves the event queue until three turns in a row bring no resize or
// layout request; the turns it took (a layout that posts itself again never
// settles and takes them all).
int TurnsToSettle(TLayoutCounter& Counter) {
    int quiet = 0, turns = 0;
    for (; turns < 200 && quiet < 3; ++turns) {
        const int before = Counter.Events;
        QCoreApplication::processEvents();
        quiet = Counter.Events == before ? quiet + 1 : 0;
    }
    return turns - quiet;
}

class DocumentAreaLayout : public DocumentWindows {
protected:
    void SetUp() override {
        DocumentWindows::SetUp();
        // as the program's main window has it
        host.Area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        host.Area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    // The main window sized so that the area's viewport is Port.
    void SizeViewport(QSize Port) {
        const QSize frame = host.Main.size() - host.Area->viewport()->size();
        host.Main.resize(Port + frame);
    }
    bool AreaBarShown() const {
        return host.Area->horizontalScrollBar()->isVisible() || host.Area->verticalScrollBar()->isVisible();
    }
    // The viewer shows a bar exactly where its image is larger than it.
    static void ExpectViewerBars(TArrayViewer* V, const std::string& Where) {
        if (V->AutoZoom()) {
            EXPECT_EQ(V->HorzRange(), 0) << Where;
            EXPECT_EQ(V->VertRange(), 0) << Where;
            return;
        }
        const std::int32_t w = V->Image().XSize() * V->Zoom() / 100, h = V->Image().YSize() * V->Zoom() / 100;
        const std::int32_t W = V->ViewWidth(), H = V->ViewHeight(), bar = V->ScrollBarExtent();
        bool horz = w > W, vert = h > H;
        horz = horz || (vert && w > W - bar);
        vert = vert || (horz && h > H - bar);
        EXPECT_EQ(V->HorzRange() > 0, horz) << Where;
        EXPECT_EQ(V->VertRange() > 0, vert) << Where;
        EXPECT_EQ(V->horizontalScrollBar()->isVisible(), horz) << Where;
        EXPECT_EQ(V->verticalScrollBar()->isVisible(), vert) << Where;
    }
};

enum class TState { MaximisedActual, MaximisedFitted, NormalActual, NormalFitted };

void Enter(TWindowAgent* A, TState S) {
    TArrayViewer* v = FormOf(A)->Viewer();
    const bool fitted = S == TState::MaximisedFitted || S == TState::NormalFitted;
    if (fitted)
        v->SetAutoZoom(true);
    else
        v->SetZoom(100);
    if (S == TState::MaximisedActual || S == TState::MaximisedFitted)
        SubOf(A)->showMaximized();
    else
        SubOf(A)->setGeometry(QRect(QPoint(0, 0), SubOf(A)->size()));
}

const char* Name(TState S) {
    switch (S) {
        case TState::MaximisedActual: return "maximised 100 %";
        case TState::MaximisedFitted: return "maximised fitted";
        case TState::NormalActual: return "normal 100 %";
        default: return "normal fitted";
    }
}

TEST_F(DocumentAreaLayout, EveryResizeAcrossTheBarThresholdsSettles) {
    const QSize images[] = {{320, 226}, {320, 240}, {200, 150}};
    for (TState state : {TState::MaximisedActual, TState::MaximisedFitted, TState::NormalActual, TState::NormalFitted}) {
        for (QSize image : images) {
            TWindowAgent* a = Open(dtUInt8, image.width(), image.height(), 1, "a");
            // a second window sticking out of the area's corner
            TWindowAgent* b = Open(dtUInt8, 100, 60, 1, "b");
            SizeViewport(image);
            SubOf(b)->setGeometry(image.width() - 60, image.height() - 40, 100, 60);
            SubOf(a)->setFocus();
            host.Area->setActiveSubWindow(SubOf(a));
            Enter(a, state);
            QCoreApplication::processEvents();
            TLayoutCounter counter;
            TArrayViewer* v = FormOf(a)->Viewer();
            counter.Watch({host.Area, host.Area->viewport(), SubOf(a), FormOf(a), v, v->viewport()});
            const int bar = v->ScrollBarExtent();
            // one pixel at a time across both bars' breadth, in width, height and both
            for (QSize step : {QSize(1, 0), QSize(0, 1), QSize(1, 1)}) {
                for (int d = -bar - 2; d <= bar + 2; ++d) {
                    const std::string where = std::string(Name(state)) + ", image " + std::to_string(image.width()) +
                                              "x" + std::to_string(image.height()) + ", step " +
                                              std::to_string(d * step.width()) + "x" + std::to_string(d * step.height());
                    SizeViewport(image + step * d);
                    EXPECT_LE(TurnsToSettle(counter), 4) << where;
                    if (state == TState::MaximisedActual || state == TState::MaximisedFitted) {
                        EXPECT_FALSE(AreaBarShown()) << where;
                        EXPECT_EQ(SubOf(a)->size(), host.Area->viewport()->size()) << where;
                    } else {
                        EXPECT_TRUE(AreaBarShown()) << where;  // b sticks out
                    }
                    ExpectViewerBars(v, where);
                }
            }
            CloseWindow(b);
            CloseWindow(a);
        }
    }
}

TEST_F(DocumentAreaLayout, AMovieOpensMaximisedIntoEveryState) {
    for (TState state : {TState::MaximisedActual, TState::MaximisedFitted, TState::NormalActual, TState::NormalFitted}) {
        for (int d : {-15, -14, -13, -1, 0, 1, 13, 14, 15}) {
            const std::string where = std::string(Name(state)) + ", viewport " + std::to_string(d) + " px off the movie";
            SizeViewport(QSize(320, 240) + QSize(d, d));
            TWindowAgent* still = Open(dtUInt8, 480, 360, 1, "still");
            Enter(still, state);
            QCoreApplication::processEvents();
            TLayoutCounter counter;
            counter.Watch({host.Area, host.Area->viewport()});
            TWindowAgent* movie = Open(dtUInt8, 320, 240, 3, "movie");
            TArrayViewer* v = FormOf(movie)->Viewer();
            counter.Watch({SubOf(movie), FormOf(movie), v, v->viewport()});
            v->SetZoom(100);
            SubOf(movie)->showMaximized();
            EXPECT_LE(TurnsToSettle(counter), 4) << where;
            EXPECT_FALSE(AreaBarShown()) << where;
            EXPECT_EQ(SubOf(movie)->size(), host.Area->viewport()->size()) << where;
            ExpectViewerBars(v, where);
            // restored, the area scrolls to what lies outside it again
            CloseWindow(movie);
            SubOf(still)->showNormal();
            SubOf(still)->setGeometry(host.Area->viewport()->width() - 50, 0, 120, 90);
            EXPECT_LE(TurnsToSettle(counter), 4) << where;
            EXPECT_TRUE(host.Area->horizontalScrollBar()->isVisible()) << where;
            CloseWindow(still);
        }
    }
}

}  // namespace
