#include "documents/widgets/MainWindowHost.h"

#include "platform/widgets/WindowStacking.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QMdiArea>
#include <QScreen>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace {

TMainWindowHost* TheHost = nullptr;
std::vector<QPointer<QWidget>> KeptAbove;
bool KeptBehind = false;

void MakeTransientForMainWindow(QWidget* Window) {
    QWidget* main = MainWindow();
    if (!main || main == Window || !Window->isWindow()) return;
    QWindow* own = Window->windowHandle();
    // the main window may show after this window (its native window is made now)
    if (!main->windowHandle()) main->winId();
    QWindow* parent = main->windowHandle();
    if (own && parent && own->transientParent() != parent) own->setTransientParent(parent);
}

// Where the window stands among the program's windows, once it is mapped:
// in front of the main window (a window of the program's group), or, while
// the backstage covers the main window, an ordinary window behind it.
void PlaceKeptAboveWindow(QWidget* Window) {
    SetWindowOfProgram(Window, !KeptBehind);
    if (KeptBehind) {
        Window->lower();
        if (QWidget* main = MainWindow(); main && main->isVisible()) main->raise();
    }
}

bool MainWindowShown() {
    QWidget* main = MainWindow();
    return main && main->isVisible();
}

// Sets the transient parent as the window shows: the platform reads it when
// the window is mapped, which follows the show event; the window manager's
// hints are written once it is mapped. A window shown before the main window
// is raised again when the next window kept in front shows, so that the
// windows opening after it do not hide it; so is one marked by
// KeepInFrontOfNextKeptWindow.
class TKeepAboveFilter final : public QObject {
public:
    static constexpr const char* Name = "KeepAboveMainWindow";
    static constexpr const char* EarlyProperty = "KeptAboveShownEarly";
    // when the window was last shown, raised or activated: they come in front
    // again in that order after the backstage
    static constexpr const char* ActivatedProperty = "KeptAboveActivated";
    static inline qlonglong ActivationCount = 0;
    explicit TKeepAboveFilter(QWidget* Window) : QObject(Window) { setObjectName(QString::fromLatin1(Name)); }
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Watched != parent()) return false;
        auto* window = static_cast<QWidget*>(Watched);
        if (Event->type() == QEvent::Show) {
            window->setProperty(ActivatedProperty, ++ActivationCount);
            MakeTransientForMainWindow(window);
            window->setProperty(EarlyProperty, !MainWindowShown());
            QTimer::singleShot(0, window, [window] {
                if (!window->isVisible()) return;
                PlaceKeptAboveWindow(window);
                if (KeptBehind) return;
                for (const QPointer<QWidget>& other : KeptAbove)
                    if (other && other != window && other->isVisible() && other->property(EarlyProperty).toBool()) {
                        other->setProperty(EarlyProperty, false);
                        other->raise();
                    }
            });
        } else if (Event->type() == QEvent::Hide) {
            window->setProperty(EarlyProperty, false);
        } else if (Event->type() == QEvent::WindowActivate ||
                   (Event->type() == QEvent::ZOrderChange && !KeptBehind)) {
            // raise() alone (a window already open asked for again) brings
            // it in front as well; lower() is called only while behind
            window->setProperty(ActivatedProperty, ++ActivationCount);
        }
        return false;
    }
};

// The shown windows kept above the main window, and the parts of Area (in
// the viewport's coordinates) that they cover.
std::vector<QWidget*> CoveringWindows(QMdiArea* Area, const QRect& Whole, std::vector<QRect>& Covered) {
    std::vector<QWidget*> windows;
    Covered.clear();
    for (const QPointer<QWidget>& window : KeptAbove) {
        if (!window || !window->isVisible() || window->isMinimized() || window == Area->window()) continue;
        const QRect frame = window->frameGeometry();
        const QRect local(Area->viewport()->mapFromGlobal(frame.topLeft()), frame.size());
        if (!local.intersects(Whole)) continue;
        windows.push_back(window);
        Covered.push_back(local & Whole);
    }
    return windows;
}

// The largest rectangle of Whole outside all of Covered.
QRect LargestUncovered(const QRect& Whole, const std::vector<QRect>& Covered) {
    std::vector<QRect> free{Whole};
    for (const QRect& c : Covered) {
        std::vector<QRect> next;
        for (const QRect& r : free) {
            if (!r.intersects(c)) {
                next.push_back(r);
                continue;
            }
            // the four strips of r beside c, each as large as r allows
            const QRect parts[4] = {QRect(QPoint(r.left(), r.top()), QPoint(c.left() - 1, r.bottom())),
                                    QRect(QPoint(c.right() + 1, r.top()), QPoint(r.right(), r.bottom())),
                                    QRect(QPoint(r.left(), r.top()), QPoint(r.right(), c.top() - 1)),
                                    QRect(QPoint(r.left(), c.bottom() + 1), QPoint(r.right(), r.bottom()))};
            for (const QRect& part : parts)
                if (part.isValid()) next.push_back(part);
        }
        free = std::move(next);
    }
    QRect best;
    for (const QRect& r : free)
        if (qint64(r.width()) * r.height() > qint64(best.width()) * best.height()) best = r;
    return best;
}

// Frames of the windows in front, in global coordinates, for the arrangement
// of the windows that step aside.
struct TAside {
    QWidget* Window;
    QRect Work;   // the work area of its screen
    QRect Frame;  // where it stands, then where it would go
};

// Packs Moving against the work area's right edge (Right) or bottom edge,
// farthest first, each as far as the windows placed before it and Fixed let it
// go, keeping its other coordinate (where the user left it); false when one
// does not fit so.
bool PackAside(std::vector<TAside>& Moving, const std::vector<QRect>& Fixed, bool Right) {
    std::vector<TAside*> order;
    for (TAside& a : Moving) order.push_back(&a);
    std::stable_sort(order.begin(), order.end(), [Right](const TAside* A, const TAside* B) {
        return Right ? A->Frame.right() > B->Frame.right() : A->Frame.bottom() > B->Frame.bottom();
    });
    std::vector<QRect> taken = Fixed;
    for (TAside* a : order) {
        QRect r = a->Frame;
        // the far edge, then back past every taken frame in the way
        if (Right) r.moveRight(a->Work.right());
        else r.moveBottom(a->Work.bottom());
        for (bool moved = true; moved;) {
            moved = false;
            for (const QRect& t : taken)
                if (r.intersects(t)) {
                    if (Right) r.moveRight(t.left() - 1);
                    else r.moveBottom(t.top() - 1);
                    moved = true;
                }
        }
        // pushed back past the work area's far side: no room in this row
        if (Right ? r.left() < a->Work.left() : r.top() < a->Work.top()) return false;
        a->Frame = r;
        taken.push_back(r);
    }
    return true;
}

// The largest part of Whole (global coordinates) that Frames leave.
QRect RoomLeft(const QRect& Whole, const std::vector<TAside>& Frames) {
    std::vector<QRect> covered;
    for (const TAside& a : Frames)
        if (a.Frame.intersects(Whole)) covered.push_back(a.Frame & Whole);
    return LargestUncovered(Whole, covered);
}

// Moves Windows (those covering the document area Whole, in Area's viewport
// coordinates) towards the right, the bottom or the lower right corner of
// their work area so that Minimum is left free, none covering another or a
// window in front that stays. False when no way leaves Minimum: they stay.
bool StepAside(const std::vector<QWidget*>& Windows, QMdiArea* Area, const QRect& Whole, QSize Minimum) {
    std::vector<TAside> now;
    for (QWidget* window : Windows) {
        QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        if (!screen) return false;
        const QRect frame = window->frameGeometry();
        // a window larger than its screen cannot step aside within it
        if (frame.width() > screen->availableGeometry().width() ||
            frame.height() > screen->availableGeometry().height())
            return false;
        now.push_back({window, screen->availableGeometry(), frame});
    }
    std::vector<QRect> fixed;
    for (const QPointer<QWidget>& window : KeptAbove)
        if (window && window->isVisible() && !window->isMinimized() && window != Area->window() &&
            std::find(Windows.begin(), Windows.end(), window.data()) == Windows.end())
            fixed.push_back(window->frameGeometry());
    const QRect whole(Area->viewport()->mapToGlobal(Whole.topLeft()), Whole.size());
    // to the right (the start of the document area left free), else to the
    // bottom, else into the lower right corner: the first that leaves enough
    std::vector<TAside> best;
    for (int way : {0, 1, 2}) {
        std::vector<TAside> packed = now;
        if (!PackAside(packed, fixed, way != 1) || (way == 2 && !PackAside(packed, fixed, false))) continue;
        const QRect room = RoomLeft(whole, packed);
        if (room.width() >= Minimum.width() && room.height() >= Minimum.height()) {
            best = std::move(packed);
            break;
        }
    }
    if (best.empty()) return false;
    for (const TAside& a : best)
        if (a.Frame != a.Window->frameGeometry())
            a.Window->move(a.Window->pos() + (a.Frame.topLeft() - a.Window->frameGeometry().topLeft()));
    return true;
}

}  // namespace

QRect UncoveredDocumentArea(QSize Minimum) {
    QMdiArea* area = TheHost ? TheHost->MdiArea() : nullptr;
    if (!area) return {};
    const TRect active = TheHost->ActiveRect();
    const QRect whole(active.Left, active.Top, active.Right - active.Left, active.Bottom - active.Top);
    if (whole.isEmpty()) return whole;
    std::erase_if(KeptAbove, [](const QPointer<QWidget>& w) { return w.isNull(); });
    std::vector<QRect> covered;
    std::vector<QWidget*> windows = CoveringWindows(area, whole, covered);
    QRect best = LargestUncovered(whole, covered);
    if (windows.empty() || (best.width() >= Minimum.width() && best.height() >= Minimum.height())) return best;
    // too little room: the covering windows step aside, clear of one another
    // and of the windows in front that stay, or stay where they are
    if (!StepAside(windows, area, whole, Minimum)) return whole;
    windows = CoveringWindows(area, whole, covered);
    best = LargestUncovered(whole, covered);
    // still too little (a screen hardly wider than the windows): the whole area
    return best.width() >= Minimum.width() && best.height() >= Minimum.height() ? best : whole;
}

TMainWindowHost* MainWindowHost() { return TheHost; }
void SetMainWindowHost(TMainWindowHost* Host) { TheHost = Host; }

QWidget* MainWindow() {
    QMdiArea* area = TheHost ? TheHost->MdiArea() : nullptr;
    return area ? area->window() : nullptr;
}

void KeepAboveMainWindow(QWidget* Window) {
    // once (the filter has no meta-object of its own: found by its name)
    if (!Window ||
        Window->findChild<QObject*>(QString::fromLatin1(TKeepAboveFilter::Name), Qt::FindDirectChildrenOnly))
        return;
    Window->installEventFilter(new TKeepAboveFilter(Window));
    std::erase_if(KeptAbove, [](const QPointer<QWidget>& w) { return w.isNull(); });
    KeptAbove.emplace_back(Window);
    if (Window->isVisible()) MakeTransientForMainWindow(Window);
}

bool IsKeptAboveMainWindow(const QWidget* Window) {
    return Window &&
           Window->findChild<QObject*>(QString::fromLatin1(TKeepAboveFilter::Name), Qt::FindDirectChildrenOnly);
}

bool KeptAboveWindowsBehind() { return KeptBehind; }

void KeepInFrontOfNextKeptWindow(QWidget* Window) {
    if (Window) Window->setProperty(TKeepAboveFilter::EarlyProperty, true);
}

void PlaceOnHalfOfWindow(QWidget* Window, QWidget* Over, int Side) {
    if (!Window || !Over || Window == Over) return;
    const QRect over = Over->frameGeometry();
    QRect half = over;
    if (Side < 0) half.setRight(over.left() + over.width() / 2 - 1);
    if (Side > 0) half.setLeft(over.left() + over.width() / 2);
    // the frame the window manager adds, as far as it is known yet
    const QSize extra = Window->frameGeometry().size() - Window->size();
    QScreen* screen = QGuiApplication::screenAt(over.center());
    if (!screen) screen = Over->screen() ? Over->screen() : QGuiApplication::primaryScreen();
    // no wider than its half (two windows side by side do not overlap), nor
    // larger than the work area; never below the window's own minimum
    QSize size = Window->size();
    if (Side != 0) size.setWidth(std::min(size.width(), half.width() - extra.width()));
    if (screen) size = size.boundedTo(screen->availableGeometry().size() - extra);
    size = size.expandedTo(Window->minimumSize()).expandedTo(Window->minimumSizeHint());
    if (size != Window->size()) Window->resize(size);
    QRect r(QPoint(), Window->size() + extra.expandedTo(QSize(0, 0)));
    r.moveCenter(half.center());
    if (screen) {
        const QRect work = screen->availableGeometry();
        r.moveLeft(std::max(work.left(), std::min(r.left(), work.right() + 1 - r.width())));
        r.moveTop(std::max(work.top(), std::min(r.top(), work.bottom() + 1 - r.height())));
    }
    Window->move(r.topLeft());
}

void SetKeptAboveWindowsBehind(bool Value) {
    if (Value == KeptBehind) return;
    KeptBehind = Value;
    QWidget* main = MainWindow();
    // a tool window of the main window that was never marked is kept in front
    // by the window manager all the same (a tool window stays above its
    // owner): it steps behind too
    if (Value && main && main->windowHandle())
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window != main && window->isVisible() && window->windowType() == Qt::Tool && !window->isModal() &&
                !window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) && window->windowHandle() &&
                window->windowHandle()->transientParent() == main->windowHandle())
                KeepAboveMainWindow(window);
    std::erase_if(KeptAbove, [](const QPointer<QWidget>& w) { return w.isNull(); });
    std::vector<QWidget*> shown;
    for (const QPointer<QWidget>& window : KeptAbove)
        if (window->isVisible()) shown.push_back(window);
    // the one used last ends in front
    std::stable_sort(shown.begin(), shown.end(), [](QWidget* A, QWidget* B) {
        return A->property(TKeepAboveFilter::ActivatedProperty).toLongLong() <
               B->property(TKeepAboveFilter::ActivatedProperty).toLongLong();
    });
    for (QWidget* window : shown) {
        SetWindowOfProgram(window, !Value);
        if (Value) {
            window->lower();
        } else {
            window->raise();
        }
    }
    if (Value && main) main->raise();
}
