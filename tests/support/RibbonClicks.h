#pragma once
// Reaches a ribbon item as the user does, with the mouse: the tab that holds
// its button is clicked to the front first, then the button; an item of a
// drop-down is clicked in its menu, opened below the button that carries it.
// An item that nothing on screen shows fails the test (it is never triggered
// from the code, which would pass where a user could not reach the command).

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QRegion>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionSlider>
#include <QStyleOptionToolButton>
#include <QTabBar>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <vector>
#include <string>

#include "platform/widgets/BarItems.h"
#include "platform/widgets/RibbonFrame.h"
#include "platform/widgets/RibbonItemId.h"

// The library's table of hooks for tools that follow its objects.
extern "C" Q_DECL_IMPORT quintptr qtHookData[];

namespace ribbonclicks {

// A ribbon item's identifier whatever its class (RibbonItem::SaveBtn and so
// on), for lists of items of several classes: a misspelt one does not compile.
struct TItemName {
    template <class T>
    constexpr TItemName(TRibbonItemId<T> Id) : Name(Id.Name) {}  // NOLINT(google-explicit-constructor)
    const char* Name;
    QString Text() const { return QString::fromLatin1(Name); }
    friend std::ostream& operator<<(std::ostream& Out, TItemName Item) { return Out << Item.Name; }
};

// A list of items of several classes, for a loop over them.
inline std::vector<TItemName> Names(std::initializer_list<TItemName> Items) { return Items; }

// The window that owns top-level window Window: its parent widget's window,
// else the window the window system keeps it above (its transient parent, as
// the program sets for the windows it keeps above the main window); nil for
// a window of its own.
inline QWidget* WindowOwner(QWidget* Window) {
    if (Window->parentWidget()) return Window->parentWidget()->window();
    QWindow* handle = Window->windowHandle();
    QWindow* transient = handle ? handle->transientParent() : nullptr;
    if (!transient) return nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == transient) return w;
    return nullptr;
}

// Whether top-level window Window is Owner or a window Owner owns (a dialog
// of it, a tool window, a popup of one of its widgets, a window kept above
// it), through its owners.
inline bool OwnedBy(QWidget* Window, QWidget* Owner) {
    int depth = 0;
    for (QWidget* w = Window; w && depth < 64; w = WindowOwner(w), ++depth)
        if (w == Owner) return true;
    return false;
}

// The first window of the chain of owners of Window.
inline QWidget* RootOwner(QWidget* Window) {
    QWidget* root = Window;
    for (int depth = 0; WindowOwner(root) && depth < 64; ++depth) root = WindowOwner(root);
    return root;
}

// The modal window that keeps input from top-level window Window, nil when
// none does: the active modal window blocks every window it does not own
// (an application-modal one) or the windows of its own owners' chain (a
// window-modal one).
inline QWidget* BlockingModal(QWidget* Window) {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || OwnedBy(Window, modal)) return nullptr;
    if (modal->windowModality() == Qt::WindowModal && RootOwner(modal) != RootOwner(Window)) return nullptr;
    return modal;
}

// The order in which the window system stacks the top-level windows, as a
// window manager keeps it: a window shown, activated or raised goes to the
// top (the helper's clicks activate the window they land in, as a click does
// on the desktop). It follows the windows from the helper's first use on.
class TStacking : public QObject {
public:
    static TStacking& Get() {
        static TStacking* stacking = nullptr;
        static QCoreApplication* app = nullptr;
        if (!stacking) stacking = new TStacking;
        if (app != QCoreApplication::instance()) {
            app = QCoreApplication::instance();
            if (app) app->installEventFilter(stacking);
        }
        return *stacking;
    }
    void Raise(QWidget* Window) {
        std::erase_if(FOrder, [Window](const QPointer<QWidget>& w) { return !w || w == Window; });
        FOrder.emplace_back(Window);
    }
    // Its place from the bottom, -1 for a window shown before the helper's
    // first use and not raised since.
    int Rank(QWidget* Window) const {
        for (std::size_t i = 0; i < FOrder.size(); ++i)
            if (FOrder[i] == Window) return int(i);
        return -1;
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        const QEvent::Type type = Event->type();
        if ((type == QEvent::Show || type == QEvent::WindowActivate || type == QEvent::ZOrderChange) &&
            Watched->isWidgetType() && static_cast<QWidget*>(Watched)->isWindow())
            Raise(static_cast<QWidget*>(Watched));
        return false;
    }

private:
    std::vector<QPointer<QWidget>> FOrder;
};

// Whether top-level window Upper lies above Lower, as a window system stacks
// them: a popup above everything else, the modal window above what it
// blocks, a window above its owner (dialogs and tool windows stay above the
// window they belong to), a window that stays on top above one that does
// not, then the window shown, activated or raised last (TStacking), then the
// active window's chain.
inline bool Above(QWidget* Upper, QWidget* Lower) {
    const auto popup = [](QWidget* w) { return w->windowType() == Qt::Popup; };
    if (popup(Upper) != popup(Lower)) return popup(Upper);
    if (BlockingModal(Lower) && !BlockingModal(Upper)) return true;
    if (BlockingModal(Upper) && !BlockingModal(Lower)) return false;
    if (OwnedBy(Upper, Lower)) return true;
    if (OwnedBy(Lower, Upper)) return false;
    const auto onTop = [](QWidget* w) { return w->windowFlags().testFlag(Qt::WindowStaysOnTopHint); };
    if (onTop(Upper) != onTop(Lower)) return onTop(Upper);
    const int upper = TStacking::Get().Rank(Upper), lower = TStacking::Get().Rank(Lower);
    if (upper != lower) return upper > lower;
    QWidget* active = QApplication::activeWindow();
    return active && OwnedBy(Upper, RootOwner(active)) && !OwnedBy(Lower, RootOwner(active));
}

// Brings Window to the front and makes it the active window, as the user
// does through the desktop (its entry in the task bar).
inline void BringToFront(QWidget* Window) {
    QWidget* top = Window->window();
    top->raise();
    top->activateWindow();
    QCoreApplication::processEvents();
    TStacking::Get().Raise(top);
}

// The top-level window that the window system finds at global point At: of
// the windows shown there, the one that lies above the others (Above);
// windows that let the mouse through (tool tips) are not found.
inline QWidget* WindowAt(QPoint At) {
    QWidget* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || !w->windowHandle() || w->windowType() == Qt::ToolTip ||
            w->testAttribute(Qt::WA_TransparentForMouseEvents) || !w->frameGeometry().contains(At))
            continue;
        if (!found || Above(w, found)) found = w;
    }
    return found;
}

// A widget's class and name, for a test's failure.
inline std::string Described(QWidget* W) {
    return std::string(W->metaObject()->className()) + (W->objectName().isEmpty() ? "" : " " + W->objectName().toStdString());
}

// Why the mouse cannot reach point At of Target, empty when it can: the
// widget must be shown, the point inside it and inside what its parents show
// of it (not scrolled away), its window must take input (no modal window
// blocks it), and the widget the window system finds under that global
// point (the top-most window there, then the child under the point in it)
// must be Target or a part of it: a window or a widget lying over it takes
// the click, as it would take the user's. A disabled widget is reachable: the
// click lands on it and does nothing (Refused says so too).
inline std::string Unreachable(QWidget* Target, QPoint At) {
    if (!Target) return "no widget";
    if (!Target->isVisible() || Target->rect().isEmpty()) return "it is hidden";
    if (!Target->rect().contains(At)) return "the point is outside it";
    QWidget* top = Target->window();
    if (!top->windowHandle()) return "its window is not on screen";
    if (!Target->visibleRegion().contains(At)) return "the point is scrolled out of view";
    if (QWidget* modal = BlockingModal(top)) return "it is behind the modal window " + Described(modal);
    const QPoint global = Target->mapToGlobal(At);
    // A window that Target's window owns or keeps above itself (a tool window,
    // the live view over the main window) is not taken as covering it: the
    // program places those clear of its commands on a desktop, which the
    // offscreen platform does not show.
    QWidget* window = WindowAt(global);
    if (window && window != top && !OwnedBy(window, top))
        return "it is covered by the window " + Described(window);
    QWidget* hit = top->childAt(top->mapFromGlobal(global));
    if (!hit) hit = top;
    if (hit != Target && !Target->isAncestorOf(hit)) return "it is covered by " + Described(hit);
    return {};
}

// Why a click at At of Target would do nothing, empty when it would reach an
// enabled widget: Unreachable's reasons, and a disabled widget (it takes the
// click and ignores it).
inline std::string Refused(QWidget* Target, QPoint At) {
    if (std::string why = Unreachable(Target, At); !why.empty()) return why;
    if (!Target->isEnabled()) return "it is disabled";
    return {};
}

// Where At of Target lies in the window that holds it.
inline QPoint InWindow(QWidget* Target, QPoint At) {
    return Target->window()->windowHandle()->mapFromGlobal(Target->mapToGlobal(At));
}

// Closes the menus and lists that are open over the windows with Escape, as
// the user does before clicking elsewhere (a click outside a menu only closes
// it), unless Target is in one of them.
inline void CloseOtherPopups(QWidget* Target) {
    for (int i = 0; i < 16; ++i) {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup || (Target && Target->window()->windowType() == Qt::Popup && Target->window()->isVisible())) return;
        QTest::keyClick(popup, Qt::Key_Escape);
        QCoreApplication::processEvents();
        if (QApplication::activePopupWidget() == popup) popup->close();
    }
}

// Clicks At of Target (its middle by default) through its window, as the
// mouse does: the window hands the click to the widget under the point. A
// disabled widget takes it and does nothing. False, and a failure of the test
// unless !MustReach, when the mouse cannot reach that point of Target.
inline bool MouseClick(QWidget* Target, QPoint At = QPoint(-1, -1), Qt::MouseButton Button = Qt::LeftButton,
                       Qt::KeyboardModifiers Modifiers = {}, bool MustReach = true) {
    if (Target && At == QPoint(-1, -1))
        // a check box or radio button takes clicks on its box and text only
        At = qobject_cast<QCheckBox*>(Target) || qobject_cast<QRadioButton*>(Target)
                 ? QPoint(std::min(6, Target->width() / 2), Target->height() / 2)
                 : Target->rect().center();
    CloseOtherPopups(Target);
    if (const std::string why = Unreachable(Target, At); !why.empty()) {
        if (MustReach)
            ADD_FAILURE() << "a click on " << (Target ? Target->metaObject()->className() : "nothing") << " "
                          << (Target ? Target->objectName().toStdString() : std::string()) << ": " << why;
        return false;
    }
    // the click activates the window it lands in (popups take no activation)
    QWidget* top = Target->window();
    if (top->windowType() != Qt::Popup && QApplication::activeWindow() != top) BringToFront(top);
    QTest::mouseClick(top->windowHandle(), Button, Modifiers, InWindow(Target, At));
    QCoreApplication::processEvents();
    return true;
}

// Double-clicks At of Target (its middle by default) through its window, as
// MouseClick clicks.
inline bool MouseDoubleClick(QWidget* Target, QPoint At = QPoint(-1, -1), bool MustReach = true) {
    if (Target && At == QPoint(-1, -1)) At = Target->rect().center();
    if (const std::string why = Unreachable(Target, At); !why.empty()) {
        if (MustReach) ADD_FAILURE() << "a double click on " << Target->metaObject()->className() << ": " << why;
        return false;
    }
    if (Target->window()->windowType() != Qt::Popup && QApplication::activeWindow() != Target->window())
        BringToFront(Target->window());
    QWindow* window = Target->window()->windowHandle();
    const QPoint at = InWindow(Target, At);
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
    QTest::mouseDClick(window, Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
    return true;
}

// The tab whose page holds Widget (nil outside a tab's page).
inline TRibbonTab* TabOf(QWidget* Widget) {
    for (QWidget* w = Widget; w; w = w->parentWidget())
        if (auto* tab = qobject_cast<TRibbonTab*>(w)) return tab;
    return nullptr;
}

// The group that holds Widget (nil outside a group).
inline TRibbonGroup* GroupOf(QWidget* Widget) {
    for (QWidget* w = Widget; w; w = w->parentWidget())
        if (auto* group = qobject_cast<TRibbonGroup*>(w)) return group;
    return nullptr;
}

// Brings the tab that holds Button to the front with a click on its caption
// in the tab row, and drops a collapsed group down with a click on its
// button; true when the button is then on screen.
inline bool ShowButton(TRibbonFrame* Ribbon, QWidget* Button) {
    if (Button->isVisible()) return true;
    TRibbonTab* tab = TabOf(Button);
    if (!tab || !tab->Shown()) return false;
    if (!tab->Active()) {
        QTabBar* bar = Ribbon->TabBar();
        MouseClick(bar, bar->tabRect(Ribbon->IndexOfTab(tab)).center(), Qt::LeftButton, {}, false);
    }
    TRibbonGroup* group = GroupOf(Button);
    if (!Button->isVisible() && group && group->Collapsed() && group->CollapsedButton()->isVisible())
        MouseClick(group->CollapsedButton(), QPoint(-1, -1), Qt::LeftButton, {}, false);
    return Button->isVisible();
}

// The one way a window shows a thing: Show brings a button on screen (the
// ribbon's tab to the front) and says whether it is there.
using TShow = std::function<bool(QWidget*)>;

inline TShow RibbonShow(TRibbonFrame* Ribbon) {
    return [Ribbon](QWidget* Button) { return ShowButton(Ribbon, Button); };
}

inline TShow WindowShow() {
    return [](QWidget* Button) { return Button->isVisible() && !Button->rect().isEmpty(); };
}

// The button in Window that opens Menu as its drop-down (its own menu, its
// item's menu or a sub-item's), brought on screen by Show; nil when none.
inline QToolButton* OwnerOf(QWidget* Window, QMenu* Menu, const TShow& Show) {
    for (QToolButton* button : Window->window()->findChildren<QToolButton*>()) {
        QAction* action = button->defaultAction();
        auto* sub = qobject_cast<TBarSubItem*>(action);
        const bool carries =
            button->menu() == Menu || (sub && sub->Menu() == Menu) || (action && action->menu() == Menu);
        if (carries && Show(button)) return button;
    }
    return nullptr;
}

// The point of Owner that opens its menu: the arrow of a split button (its
// other part runs the command), else the button's middle.
inline QPoint MenuArrowOf(QToolButton* Owner) {
    if (Owner->popupMode() != QToolButton::MenuButtonPopup) return Owner->rect().center();
    QStyleOptionToolButton option;
    option.initFrom(Owner);
    option.subControls = QStyle::SC_ToolButton | QStyle::SC_ToolButtonMenu;
    option.features = QStyleOptionToolButton::MenuButtonPopup | QStyleOptionToolButton::HasMenu;
    return Owner->style()->subControlRect(QStyle::CC_ToolButton, &option, QStyle::SC_ToolButtonMenu, Owner).center();
}

// A tool button runs its menu in an event loop of its own from the click
// that opens it, and the click returns only when the menu closes. To keep
// the menu open for the test to go on, the loop is left as soon as the menu
// shows: the objects made on the main thread while the button takes the
// click are followed through the library's object hooks, and the menu's
// loop is the last event loop among them. The menu then stays open as a
// menu opened without a loop is, and the button's own bookkeeping of the
// menu's end is given back.
class TMenuLoopExit {
public:
    TMenuLoopExit(QToolButton* Owner, QMenu* Menu) : FOwner(Owner), FMenu(Menu) {
        MainThread().store(QThread::currentThread());
        Made().clear();
        FOldAdd = qtHookData[AddHook];
        FOldRemove = qtHookData[RemoveHook];
        qtHookData[AddHook] = reinterpret_cast<quintptr>(&Added);
        qtHookData[RemoveHook] = reinterpret_cast<quintptr>(&Removed);
        FTimer.setInterval(1);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
        FTimer.start();
    }
    // Once the click has returned (the button forgets the menu's end when
    // its loop ends), the button is told when the menu closes.
    ~TMenuLoopExit() {
        Unhook();
        if (FExited && FOwner && FMenu && FMenu->isVisible())
            QObject::connect(FMenu, SIGNAL(aboutToHide()), FOwner, SLOT(_q_updateButtonDown()),
                             Qt::SingleShotConnection);
    }
    TMenuLoopExit(const TMenuLoopExit&) = delete;
    TMenuLoopExit& operator=(const TMenuLoopExit&) = delete;

private:
    // the library's hook slots for objects made and destroyed
    static constexpr int AddHook = 3, RemoveHook = 4;
    using THook = void (*)(QObject*);
    static std::atomic<QThread*>& MainThread() {
        static std::atomic<QThread*> thread{nullptr};
        return thread;
    }
    static std::vector<QObject*>& Made() {
        static std::vector<QObject*> made;
        return made;
    }
    static void Added(QObject* Object) {
        if (QThread::currentThread() == MainThread().load()) Made().push_back(Object);
    }
    static void Removed(QObject* Object) {
        if (QThread::currentThread() == MainThread().load()) std::erase(Made(), Object);
    }
    void Unhook() {
        if (!FHooked) return;
        FHooked = false;
        qtHookData[AddHook] = FOldAdd;
        qtHookData[RemoveHook] = FOldRemove;
        MainThread().store(nullptr);
        FTimer.stop();
    }
    void Poll() {
        if (!FMenu || !FMenu->isVisible()) return;
        QEventLoop* loop = nullptr;
        for (QObject* o : Made())
            if (auto* l = qobject_cast<QEventLoop*>(o)) loop = l;
        Unhook();
        if (!loop) return;
        FExited = true;
        loop->exit();
    }
    QPointer<QToolButton> FOwner;
    QPointer<QMenu> FMenu;
    QTimer FTimer;
    quintptr FOldAdd = 0, FOldRemove = 0;
    bool FHooked = true, FExited = false;
};

// Opens Menu with a click on its Owner button (on the arrow of a split
// button), as the user does; the menu then stays open for the test. Nil when
// the button is disabled (the click lands on it and does nothing) or the
// mouse cannot reach it, which fails the test.
inline QMenu* PopUpBelow(QToolButton* Owner, QMenu* Menu) {
    // A menu still open over the windows is closed first, as the user does
    // before reaching for another button. An unreachable button is not
    // clicked: the click the user cannot give is refused.
    CloseOtherPopups(Owner);
    const QPoint arrow = MenuArrowOf(Owner);
    if (const std::string why = Unreachable(Owner, arrow); !why.empty()) {
        ADD_FAILURE() << "a click on " << Owner->metaObject()->className() << " " << Owner->objectName().toStdString()
                      << ": " << why;
        return nullptr;
    }
    if (!Owner->isEnabled()) {
        MouseClick(Owner, arrow);
        return nullptr;
    }
    if (Menu->isVisible()) Menu->close();
    {
        const TMenuLoopExit exit(Owner, Menu);
        MouseClick(Owner, arrow);
    }
    if (!Menu->isVisible()) {
        ADD_FAILURE() << "a click on " << Described(Owner) << " did not open its menu";
        return nullptr;
    }
    return Menu;
}

// Opens Menu below the button in Window that carries it, as a click there
// does; nil when the button is disabled, and a failure of the test when no
// button on screen carries the menu.
inline QMenu* OpenMenuOf(QWidget* Window, QMenu* Menu) {
    QToolButton* owner = OwnerOf(Window, Menu, WindowShow());
    if (!owner) {
        ADD_FAILURE() << Menu->objectName().toStdString() << ": no button on screen opens the menu";
        return nullptr;
    }
    return PopUpBelow(owner, Menu);
}

// Clicks Item's entry in Menu, which is open; a disabled entry takes the
// click and does nothing, and the menu is closed after it.
inline bool ClickOpenEntry(QMenu* Menu, QAction* Item, const std::string& Name) {
    if (!Item->isVisible()) {
        ADD_FAILURE() << Name << ": its menu entry is hidden";
        Menu->close();
        return false;
    }
    const bool clicked = MouseClick(Menu, Menu->actionGeometry(Item).center());
    if (Menu->isVisible()) Menu->close();  // a disabled entry leaves it open
    return clicked;
}

// Clicks Item in Window as Show finds it: the button that shows it, or its
// entry in the drop-down menu of a button on screen, that menu opened below
// the button. A disabled button or entry takes the click and does nothing;
// the menu of a disabled drop-down does not open. False when the user could
// not reach it, and then a failure of the test unless !MustBeShown.
inline bool ClickWith(QWidget* Window, QAction* Item, const TShow& Show, bool MustBeShown) {
    if (!Item) {
        ADD_FAILURE() << "no such item";
        return false;
    }
    const std::string name = Item->objectName().isEmpty() ? Item->text().toStdString() : Item->objectName().toStdString();
    QAbstractButton* button = nullptr;
    for (QObject* o : Item->associatedObjects())
        if (auto* b = qobject_cast<QAbstractButton*>(o); !button && b && b->window() == Window->window() && Show(b))
            button = b;
    if (!button)
        for (QToolButton* b : Window->window()->findChildren<QToolButton*>())
            if (!button && b->defaultAction() == Item && Show(b)) button = b;
    // a check item of a ribbon shows as a check box named after it
    if (!button && !Item->objectName().isEmpty())
        for (QCheckBox* box : Window->window()->findChildren<QCheckBox*>(Item->objectName()))
            if (!button && GroupOf(box) && Show(box)) button = box;
    if (button) return MouseClick(button);
    for (QObject* o : Item->associatedObjects()) {
        auto* menu = qobject_cast<QMenu*>(o);
        if (!menu) continue;
        QToolButton* owner = OwnerOf(Window, menu, Show);
        if (!owner) continue;
        if (!owner->isEnabled() || !Unreachable(owner, owner->rect().center()).empty()) {
            PopUpBelow(owner, menu);  // the click on the button opens nothing
            return false;
        }
        if (!menu->isVisible() && !PopUpBelow(owner, menu)) return false;
        return ClickOpenEntry(menu, Item, name);
    }
    if (MustBeShown) ADD_FAILURE() << name << ": nothing on screen shows it";
    return false;
}

// Clicks Item of the ribbon: its button (its tab to the front first), or its
// entry in the drop-down menu that holds it, opened below the button that
// carries it.
inline bool Click(TRibbonFrame* Ribbon, QAction* Item, bool MustBeShown = true) {
    return ClickWith(Ribbon, Item, RibbonShow(Ribbon), MustBeShown);
}

// The button of the ribbon that shows Item (or its check box), brought on
// screen; nil when none.
inline QAbstractButton* ButtonOf(TRibbonFrame* Ribbon, QAction* Item) {
    for (QObject* o : Item->associatedObjects())
        if (auto* button = qobject_cast<QAbstractButton*>(o); button && ShowButton(Ribbon, button)) return button;
    for (QToolButton* button : Ribbon->window()->findChildren<QToolButton*>())
        if (button->defaultAction() == Item && ShowButton(Ribbon, button)) return button;
    if (!Item->objectName().isEmpty())
        for (QCheckBox* box : Ribbon->findChildren<QCheckBox*>(Item->objectName()))
            if (GroupOf(box) && ShowButton(Ribbon, box)) return box;
    return nullptr;
}

// Opens the menu of the drop-down or sub-item Owner below its button, as a
// click on the button's arrow does (a list rebuilt when its menu opens is
// built then); nil, and a failure of the test unless !MustBeShown, when
// nothing on screen shows the button or it is disabled.
inline QMenu* OpenMenu(TRibbonFrame* Ribbon, QAction* Owner, bool MustBeShown = true) {
    auto* sub = qobject_cast<TBarSubItem*>(Owner);
    QMenu* menu = sub ? sub->Menu() : Owner ? Owner->menu() : nullptr;
    if (!menu) {
        ADD_FAILURE() << "no menu to open";
        return nullptr;
    }
    QToolButton* button = OwnerOf(Ribbon, menu, RibbonShow(Ribbon));
    if (!button) {
        if (MustBeShown) ADD_FAILURE() << Owner->objectName().toStdString() << ": nothing on screen shows it";
        return nullptr;
    }
    if (!button->isEnabled()) {  // a disabled button opens nothing
        if (MustBeShown) ADD_FAILURE() << Owner->objectName().toStdString() << ": its button is disabled";
        return nullptr;
    }
    return PopUpBelow(button, menu);
}

// Clicks entry Index of the menu that Owner's button opens.
inline bool ClickEntry(TRibbonFrame* Ribbon, QAction* Owner, int Index) {
    QMenu* menu = OpenMenu(Ribbon, Owner);
    if (!menu) return false;
    QAction* entry = menu->actions().value(Index);
    if (!entry) {
        ADD_FAILURE() << "no entry " << Index << " in the menu";
        menu->close();
        return false;
    }
    return ClickOpenEntry(menu, entry, "entry " + std::to_string(Index));
}

// Brings the widget of Item on screen as the user finds it: in its group
// (the tab to the front) or in the menu that lists it, opened below the
// button that carries the menu. Nil when nothing shows it or the menu's
// button is disabled, and then a failure unless !MustBeShown.
inline QWidget* ShowWidget(TRibbonFrame* Ribbon, QWidgetAction* Item, bool MustBeShown = true) {
    QWidget* widget = Item ? Item->defaultWidget() : nullptr;
    if (!widget) {
        ADD_FAILURE() << "no such ribbon item";
        return nullptr;
    }
    if (ShowButton(Ribbon, widget)) return widget;
    for (QObject* o : Item->associatedObjects()) {
        auto* menu = qobject_cast<QMenu*>(o);
        if (!menu) continue;
        QToolButton* owner = OwnerOf(Ribbon, menu, RibbonShow(Ribbon));
        if (!owner) continue;
        if (!owner->isEnabled()) {
            if (MustBeShown) ADD_FAILURE() << Item->objectName().toStdString() << ": its menu's button is disabled";
            return nullptr;
        }
        if (!menu->isVisible() && !PopUpBelow(owner, menu)) return nullptr;
        if (widget->isVisible()) return widget;
    }
    if (MustBeShown) ADD_FAILURE() << Item->objectName().toStdString() << ": nothing on screen shows it";
    return nullptr;
}

// Types Text, one key a character, through Window to its focus widget.
inline void TypeText(QWindow* Window, const QString& Text) {
    for (const QChar c : Text)
        QTest::sendKeyEvent(QTest::Click, Window, c.unicode() < 128 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown,
                            QString(c), Qt::NoModifier);
}

// Types Text over a field's text as the user does: a click into the field,
// the old text selected and typed over, then the key Then (Enter, or Tab to
// leave the field). The keys go through the field's window to the widget
// that has the keyboard focus, which must be the field once the click gave
// it focus: a field the mouse cannot reach, or one the click left without
// focus (disabled, or focus kept elsewhere), takes none of it.
inline bool TypeOver(QLineEdit* Line, const QString& Text, Qt::Key Then = Qt::Key_Return, bool MustBeShown = true) {
    if (!MouseClick(Line, QPoint(-1, -1), Qt::LeftButton, {}, MustBeShown)) return false;
    // a spin box's field gives its focus to the box (its focus proxy)
    QWidget* focus = QApplication::focusWidget();
    if (focus != Line && !(focus && Line->focusProxy() == focus)) {
        if (MustBeShown)
            ADD_FAILURE() << "typing into " << Described(Line) << ": the click left the focus on "
                          << (QApplication::focusWidget() ? Described(QApplication::focusWidget()) : "nothing");
        return false;
    }
    QWindow* window = Line->window()->windowHandle();
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    if (Text.isEmpty())
        QTest::keyClick(window, Qt::Key_Delete);
    else
        TypeText(window, Text);
    if (QApplication::focusWidget() == focus) QTest::keyClick(window, Then);
    return true;
}

// Whether the keyboard focus is on Target as the user sees it: on the
// widget, on the widget it hands its focus to (a spin box's field gives it to
// the box), or on the view whose viewport it is, in the active window (the
// open popup, when one is open).
inline bool HoldsFocus(QWidget* Target) {
    QWidget* focus = QApplication::focusWidget();
    QWidget* active = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : QApplication::activeWindow();
    if (!Target || !focus || focus->window() != active) return false;
    if (focus == Target || Target->focusProxy() == focus) return true;
    auto* view = Target->parentWidget() ? qobject_cast<QAbstractScrollArea*>(Target->parentWidget()) : nullptr;
    return view && view->viewport() == Target && focus == view;
}

// Gives Target the keyboard focus as the user does: a click on it (At, its
// middle by default; a view's in its viewport) unless it holds the focus
// already in the active window that nothing blocks. False, and a failure of
// the test unless !MustReach, when the mouse cannot reach it or the click
// left the focus elsewhere (a disabled widget, one that takes no focus from
// a click).
inline bool FocusByClick(QWidget* Target, QPoint At = QPoint(-1, -1), bool MustReach = true) {
    if (HoldsFocus(Target) && !BlockingModal(Target->window())) return true;
    // a view takes the click in its viewport
    auto* view = qobject_cast<QAbstractScrollArea*>(Target);
    if (!MouseClick(view ? view->viewport() : Target, At, Qt::LeftButton, {}, MustReach)) return false;
    if (!HoldsFocus(Target)) {
        if (MustReach)
            ADD_FAILURE() << "keys for " << Described(Target) << ": the click left the focus on "
                          << (QApplication::focusWidget() ? Described(QApplication::focusWidget()) : "nothing");
        return false;
    }
    return true;
}

// Presses Key (with Modifiers) in the active window, as the window system
// sends a key: to the widget that has the focus there (an open menu or list
// takes it first). For the program's shortcuts and a window's own keys
// (Escape on a dialog); false, and a failure, when no window is active. The
// key is taken when this returns, as with QTest (no events run after it).
inline bool WindowKey(Qt::Key Key, Qt::KeyboardModifiers Modifiers = {}, QTest::KeyAction Action = QTest::Click) {
    QWidget* popup = QApplication::activePopupWidget();
    QWidget* window = popup ? popup : QApplication::activeWindow();
    if (!window || !window->windowHandle()) {
        ADD_FAILURE() << "a key with no active window to take it";
        return false;
    }
    QWidget* focus = window->focusWidget();
    QTest::keyEvent(Action, focus && focus->isVisible() ? focus : window, Key, Modifiers);
    return true;
}

// Presses Key (with Modifiers; or only presses or releases it, by Action) in
// Target as the user does: a click gives it the focus when it lacks it
// (FocusByClick), then the key goes through the window to the widget with the
// focus. False, and a failure unless !MustReach, when the click cannot give
// it the focus: a widget under another window, behind a modal one, disabled
// or hidden takes no key.
inline bool KeysTo(QWidget* Target, Qt::Key Key, Qt::KeyboardModifiers Modifiers = {},
                   QTest::KeyAction Action = QTest::Click, bool MustReach = true) {
    if (!FocusByClick(Target, QPoint(-1, -1), MustReach)) return false;
    return WindowKey(Key, Modifiers, Action);
}

// Types Text into Target where its cursor is, as KeysTo presses a key.
inline bool TypeKeys(QWidget* Target, const QString& Text, bool MustReach = true) {
    if (!FocusByClick(Target, QPoint(-1, -1), MustReach)) return false;
    TypeText(QApplication::activeWindow()->windowHandle(), Text);
    return true;
}

// Types Text into a ribbon edit as the user does (TypeOver, then Enter; a
// disabled field takes none of it, as for the user).
inline void TypeInto(TRibbonFrame* Ribbon, TBarEdit* Edit, const QString& Text, bool MustBeShown = true) {
    if (!ShowWidget(Ribbon, Edit, MustBeShown)) return;
    if (!TypeOver(Edit->LineEdit(), Text, Qt::Key_Return, MustBeShown)) return;
    QCoreApplication::processEvents();
}

// The point of Combo that drops its list down: the middle of its arrow (an
// editable box's field takes a click there for its text, not for the list).
inline QPoint ComboArrowOf(QComboBox* Combo) {
    QStyleOptionComboBox option;  // as the box paints itself
    option.initFrom(Combo);
    option.editable = Combo->isEditable();
    option.frame = Combo->hasFrame();
    option.subControls = QStyle::SC_All;
    option.currentText = Combo->currentText();
    option.iconSize = Combo->iconSize();
    const QRect arrow = Combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, Combo);
    return arrow.isEmpty() ? Combo->rect().center() : arrow.center();
}

// Picks entry Index of a combo box as the user does: a click on the box's
// arrow drops its list down, a click on the entry picks it (the entry
// already shown counts as picked again, as with the mouse). A box the mouse
// cannot reach there (covered, behind a modal window, hidden) is refused, a
// failure unless !MustBeShown; a disabled box opens nothing, and a click on
// a disabled entry picks nothing (the list closes as if the entry shown were
// picked again), as for the user; an empty box opens nothing either.
inline void PickEntry(QComboBox* Combo, int Index, bool MustBeShown = true) {
    if (!MouseClick(Combo, Combo ? ComboArrowOf(Combo) : QPoint(), Qt::LeftButton, {}, MustBeShown)) return;
    QAbstractItemView* view = Combo->view();
    if (!view->isVisible()) {  // a disabled box opens nothing
        if (Combo->isEnabled() && MustBeShown) ADD_FAILURE() << "the combo box's list did not drop down";
        return;
    }
    const QModelIndex entry = Combo->model()->index(Index, Combo->modelColumn(), Combo->rootModelIndex());
    if (!entry.isValid()) {
        ADD_FAILURE() << "no entry " << Index << " in the combo box";
        Combo->hidePopup();
        return;
    }
    const bool enabled = entry.flags().testFlag(Qt::ItemIsEnabled);
    // the list takes no release for a double click's time after the click
    // that opened it (a slow double click would pick the entry under the
    // mouse): the user's second click comes later
    QTest::qWait(QApplication::doubleClickInterval() + 20);
    view->scrollTo(entry);
    const QPoint at = view->visualRect(entry).center();
    QTest::mouseMove(view->window()->windowHandle(), InWindow(view->viewport(), at));
    // the pick may end the box (an editor of a grid closes with it)
    const QPointer<QComboBox> box(Combo);
    const QPointer<QAbstractItemView> list(view);
    MouseClick(view->viewport(), at);
    if (box && list && list->isVisible()) {
        if (enabled) ADD_FAILURE() << "the combo box's list stayed open";
        CloseOtherPopups(nullptr);
        if (box && list && list->isVisible()) box->hidePopup();
    }
}

// Picks entry Index of a ribbon combo with the mouse, its tab to the front first.
inline void Pick(TRibbonFrame* Ribbon, TBarCombo* Combo, int Index, bool MustBeShown = true) {
    if (ShowWidget(Ribbon, Combo, MustBeShown)) PickEntry(Combo->ComboBox(), Index, MustBeShown);
}

// Clicks row Row of a list widget in its viewport.
inline void ClickRow(QListWidget* List, int Row) {
    QListWidgetItem* item = List->item(Row);
    if (!item) {
        ADD_FAILURE() << "no row " << Row << " in the list";
        return;
    }
    List->scrollToItem(item);
    MouseClick(List->viewport(), List->visualItemRect(item).center());
}

// Clicks Item of a tree in its viewport, scrolled to (its parents opened).
inline void ClickItem(QTreeWidget* Tree, QTreeWidgetItem* Item) {
    if (!Item) {
        ADD_FAILURE() << "no such item in the tree";
        return;
    }
    Tree->scrollToItem(Item);
    MouseClick(Tree->viewport(), Tree->visualItemRect(Item).center());
}

// Ticks or clears Box as the user does, with a click on it when it is not
// as wanted (a click on a disabled box does nothing).
inline bool SetTicked(QAbstractButton* Box, bool Ticked, bool MustReach = true) {
    if (Box && Box->isChecked() == Ticked) return true;
    return MouseClick(Box, QPoint(-1, -1), Qt::LeftButton, {}, MustReach);
}

// Ticks or clears the check box of Item of a tree as the user does from the
// keyboard: a click on the row makes it current and gives the tree focus,
// Space then turns its box (only when it is not as wanted).
inline void SetRowTicked(QTreeWidget* Tree, QTreeWidgetItem* Item, bool Ticked, int Column = 0) {
    if (!Item) {
        ADD_FAILURE() << "no such row in the tree";
        return;
    }
    if ((Item->checkState(Column) == Qt::Checked) == Ticked) return;
    ClickItem(Tree, Item);
    if (QApplication::focusWidget() != Tree) {
        ADD_FAILURE() << "the click on the row left the focus on "
                      << (QApplication::focusWidget() ? Described(QApplication::focusWidget()) : "nothing");
        return;
    }
    QTest::keyClick(Tree->window()->windowHandle(), Qt::Key_Space);
    QCoreApplication::processEvents();
    if ((Item->checkState(Column) == Qt::Checked) != Ticked) ADD_FAILURE() << "Space did not turn the row's box";
}

// The middle of Slider's handle, where a click gives it the focus and leaves
// its value (a click on its groove pages it towards the click); the middle of
// a slider of another kind.
inline QPoint SliderHandle(QAbstractSlider* Slider) {
    auto* slider = qobject_cast<QSlider*>(Slider);
    if (!slider) return Slider->rect().center();
    QStyleOptionSlider option;  // as the slider paints itself
    option.initFrom(slider);
    option.subControls = QStyle::SC_None;
    option.activeSubControls = QStyle::SC_None;
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.tickPosition = slider->tickPosition();
    option.tickInterval = slider->tickInterval();
    option.upsideDown = slider->orientation() == Qt::Horizontal
                            ? slider->invertedAppearance() != (option.direction == Qt::RightToLeft)
                            : !slider->invertedAppearance();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.singleStep = slider->singleStep();
    option.pageStep = slider->pageStep();
    if (slider->orientation() == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
}

// Moves Slider to Value as the user does from the keyboard: a click on the
// slider's handle gives it focus, Home takes it to one end, then one arrow
// key per step. False, and a failure, when the click left the focus
// elsewhere (a slider that takes no focus) or the value was not reached.
inline bool SlideTo(QAbstractSlider* Slider, int Value) {
    if (!MouseClick(Slider, SliderHandle(Slider))) return false;
    if (QApplication::focusWidget() != Slider) {
        ADD_FAILURE() << "sliding " << Described(Slider) << ": the click left the focus elsewhere";
        return false;
    }
    QWindow* window = Slider->window()->windowHandle();
    // Home and End, Up and Down swap on a slider with inverted controls
    QTest::keyClick(window, Qt::Key_Home);
    const bool inverted = Slider->value() != Slider->minimum();
    if (inverted) QTest::keyClick(window, Qt::Key_End);
    const int step = std::max(1, Slider->singleStep());
    for (int i = 0; Slider->value() < Value && i < 100000; ++i)
        QTest::keyClick(window, inverted ? Qt::Key_Down : Qt::Key_Up);
    QCoreApplication::processEvents();
    if (Slider->value() != Value) {
        ADD_FAILURE() << "sliding " << Described(Slider) << " to " << Value << " reached " << Slider->value()
                      << " (steps of " << step << ")";
        return false;
    }
    return true;
}

// Answers the modal window that a click opens: from the event loop the modal
// runs, Act is given the window once it is the active modal one. (A shot
// of zero time would fire while the ribbon brings the item's tab to the
// front, before anything is modal, and leave the modal to wait for ever.)
// Seen tells whether it came; the answer ends with the object.
class TWhenModal {
public:
    explicit TWhenModal(std::function<void(QWidget*)> Act) : FAct(std::move(Act)) {
        FTimer.setInterval(1);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible()) return;
            FTimer.stop();
            Seen = true;
            FAct(modal);
        });
        FTimer.start();
    }
    TWhenModal(const TWhenModal&) = delete;
    TWhenModal& operator=(const TWhenModal&) = delete;
    bool Seen = false;

private:
    std::function<void(QWidget*)> FAct;
    QTimer FTimer;
};
// Clicks Item in Window, a window without a ribbon (a form, a tool bar): its
// button on screen, or its entry in the drop-down menu of a button on screen,
// as Click does in the ribbon.
inline bool ClickIn(QWidget* Window, QAction* Item, bool MustBeShown = true) {
    return ClickWith(Window, Item, WindowShow(), MustBeShown);
}

// A window whose tool bar shows Items as buttons (an item with a menu as a
// button with its drop-down), for controls bound to actions that the test
// makes without the program's window: the test clicks them as the user does.
class TToolWindow {
public:
    explicit TToolWindow(std::initializer_list<QAction*> Items) {
        auto* layout = new QVBoxLayout(&Window);
        Bar = new QToolBar(&Window);
        layout->addWidget(Bar);
        for (QAction* a : Items) Bar->addAction(a);
        Window.resize(Window.sizeHint().expandedTo(QSize(400, 60)));
        Window.show();
        QCoreApplication::processEvents();
    }
    bool Click(QAction* Item, bool MustBeShown = true) { return ClickIn(&Window, Item, MustBeShown); }
    QWidget Window;
    QToolBar* Bar = nullptr;
};

// Opens the context menu of Widget with a right click at At, through its
// window as the mouse does; the menu that opened, or nil.
inline QMenu* RightClick(QWidget* Widget, QPoint At) {
    if (!MouseClick(Widget, At, Qt::RightButton)) return nullptr;
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// Clicks the entry at Path ("Scale/Logarithmic") of Menu, which is open, each
// submenu on the way opened with a click on its entry; a disabled entry takes
// the click and does nothing. False, and a failure of the test, when an entry
// is missing or hidden or its submenu does not open.
inline bool ClickMenuPath(QMenu* Menu, const QString& Path) {
    const QStringList parts = Path.split(QLatin1Char('/'));
    QMenu* at = Menu;
    for (int i = 0; i < parts.size(); ++i) {
        if (!at || !at->isVisible()) {
            ADD_FAILURE() << Path.toStdString() << ": the menu is not open";
            return false;
        }
        QAction* found = nullptr;
        for (QAction* a : at->actions())
            if (a->text() == parts[i]) found = a;
        if (!found || !found->isVisible()) {
            ADD_FAILURE() << Path.toStdString() << ": no entry " << parts[i].toStdString() << " shown";
            return false;
        }
        if (!MouseClick(at, at->actionGeometry(found).center())) return false;
        if (i + 1 < parts.size()) {
            QMenu* sub = found->menu();
            if (sub && !sub->isVisible() && !QTest::qWaitFor([&] { return sub->isVisible(); }, 5000)) {
                ADD_FAILURE() << Path.toStdString() << ": the submenu " << parts[i].toStdString() << " did not open";
                return false;
            }
            at = sub;
        } else if (at->isVisible()) {
            at->close();  // a disabled entry leaves it open
        }
    }
    for (QMenu* open = qobject_cast<QMenu*>(QApplication::activePopupWidget()); open;
         open = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
        open->close();
    return true;
}

// Opens the drop-down menu of Item's button in Window below the button, as a
// click on its arrow does; nil when the button is disabled (the click then
// does nothing) or, with a failure of the test, when no button shows it.
inline QMenu* OpenDropDown(QWidget* Window, QAction* Item) {
    QToolButton* owner = Item->menu() ? OwnerOf(Window, Item->menu(), WindowShow()) : nullptr;
    if (!owner) {
        ADD_FAILURE() << Item->text().toStdString() << ": no drop-down on screen shows it";
        return nullptr;
    }
    return PopUpBelow(owner, Item->menu());
}

}  // namespace ribbonclicks
