#pragma once
// Reaches a ribbon item as the user does, with the mouse: the tab that holds
// its button is clicked to the front first, then the button; an item of a
// drop-down is clicked in its menu, opened below the button that carries it.
// An item that nothing on screen shows fails the test (it is never triggered
// from the code, which would pass where a user could not reach the command).

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <functional>
#include <initializer_list>
#include <string>

#include "platform/widgets/BarItems.h"
#include "platform/widgets/RibbonFrame.h"

namespace ribbonclicks {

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
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(Ribbon->IndexOfTab(tab)).center());
        QCoreApplication::processEvents();
    }
    TRibbonGroup* group = GroupOf(Button);
    if (!Button->isVisible() && group && group->Collapsed() && group->CollapsedButton()->isVisible()) {
        QTest::mouseClick(group->CollapsedButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    return Button->isVisible();
}

// The button of the ribbon that shows Item (or its check box), brought on
// screen; nil when none.
inline QAbstractButton* ButtonOf(TRibbonFrame* Ribbon, QAction* Item) {
    for (QObject* o : Item->associatedObjects())
        if (auto* button = qobject_cast<QAbstractButton*>(o); button && ShowButton(Ribbon, button)) return button;
    for (QToolButton* button : Ribbon->window()->findChildren<QToolButton*>())
        if (button->defaultAction() == Item && ShowButton(Ribbon, button)) return button;
    // a check item shows as a check box named after it
    if (!Item->objectName().isEmpty())
        for (QCheckBox* box : Ribbon->findChildren<QCheckBox*>(Item->objectName()))
            if (GroupOf(box) && ShowButton(Ribbon, box)) return box;
    return nullptr;
}

// Clicks Item: its button, or its entry in the drop-down menu that holds it
// (a disabled one takes the click and does nothing). False when the user
// could not reach it, and then a failure of the test unless !MustBeShown.
inline bool Click(TRibbonFrame* Ribbon, QAction* Item, bool MustBeShown = true) {
    if (!Item) {
        ADD_FAILURE() << "no such ribbon item";
        return false;
    }
    const std::string name = Item->objectName().toStdString();
    if (QAbstractButton* button = ButtonOf(Ribbon, Item)) {
        // a disabled button takes the click and does nothing, as for the user
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QCoreApplication::processEvents();
        return true;
    }
    for (QObject* o : Item->associatedObjects()) {
        auto* menu = qobject_cast<QMenu*>(o);
        if (!menu) continue;
        // the menu opens below the button of its drop-down, as a click there opens it
        QAbstractButton* owner = nullptr;
        for (QToolButton* button : Ribbon->window()->findChildren<QToolButton*>()) {
            auto* sub = qobject_cast<TBarSubItem*>(button->defaultAction());
            const bool carries = button->menu() == menu || (sub && sub->Menu() == menu) ||
                                 (button->defaultAction() && button->defaultAction()->menu() == menu);
            if (carries && ShowButton(Ribbon, button)) owner = button;
        }
        if (!owner) continue;
        if (!menu->isVisible()) {
            menu->popup(owner->mapToGlobal(owner->rect().bottomLeft()));
            QCoreApplication::processEvents();
        }
        if (!Item->isVisible()) {
            ADD_FAILURE() << name << ": its menu entry is hidden";
            menu->close();
            return false;
        }
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(Item).center());
        QCoreApplication::processEvents();
        return true;
    }
    if (MustBeShown) ADD_FAILURE() << name << ": nothing on screen shows it";
    return false;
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
    for (QToolButton* button : Ribbon->window()->findChildren<QToolButton*>()) {
        if (button->defaultAction() != Owner || !ShowButton(Ribbon, button)) continue;
        if (!button->isEnabled()) {  // a disabled button opens nothing
            if (MustBeShown) ADD_FAILURE() << Owner->objectName().toStdString() << ": its button is disabled";
            return nullptr;
        }
        if (menu->isVisible()) menu->close();
        menu->popup(button->mapToGlobal(button->rect().bottomLeft()));
        QCoreApplication::processEvents();
        return menu;
    }
    if (MustBeShown) ADD_FAILURE() << Owner->objectName().toStdString() << ": nothing on screen shows it";
    return nullptr;
}

// Clicks entry Index of the menu that Owner's button opens.
inline bool ClickEntry(TRibbonFrame* Ribbon, QAction* Owner, int Index) {
    QMenu* menu = OpenMenu(Ribbon, Owner);
    if (!menu) return false;
    QAction* entry = menu->actions().value(Index);
    if (!entry || !entry->isVisible()) {
        ADD_FAILURE() << "no entry " << Index << " shown in the menu";
        menu->close();
        return false;
    }
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
    QCoreApplication::processEvents();
    return true;
}

// Brings the widget of Item on screen as the user finds it: in its group
// (the tab to the front) or in the menu that lists it, opened below the
// button that carries the menu. Nil when nothing shows it, and then a
// failure unless !MustBeShown.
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
        for (QToolButton* button : Ribbon->window()->findChildren<QToolButton*>()) {
            auto* sub = qobject_cast<TBarSubItem*>(button->defaultAction());
            const bool carries = button->menu() == menu || (sub && sub->Menu() == menu) ||
                                 (button->defaultAction() && button->defaultAction()->menu() == menu);
            if (!carries || !ShowButton(Ribbon, button)) continue;
            if (!menu->isVisible()) menu->popup(button->mapToGlobal(button->rect().bottomLeft()));
            QCoreApplication::processEvents();
            if (widget->isVisible()) return widget;
        }
    }
    if (MustBeShown) ADD_FAILURE() << Item->objectName().toStdString() << ": nothing on screen shows it";
    return nullptr;
}

// Types Text into a ribbon edit as the user does: a click into the field,
// the old text selected and typed over, then Enter (a disabled field takes
// none of it, as for the user).
inline void TypeInto(TRibbonFrame* Ribbon, TBarEdit* Edit, const QString& Text, bool MustBeShown = true) {
    if (!ShowWidget(Ribbon, Edit, MustBeShown)) return;
    QLineEdit* line = Edit->LineEdit();
    QTest::mouseClick(line, Qt::LeftButton, {}, line->rect().center());
    QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
    if (Text.isEmpty())
        QTest::keyClick(line, Qt::Key_Delete);
    else
        QTest::keyClicks(line, Text);
    QTest::keyClick(line, Qt::Key_Return);
    QCoreApplication::processEvents();
}

// Picks entry Index of a combo box as the user does: a click on the box
// drops its list down, a click on the entry picks it (the entry already
// shown counts as picked again, as with the mouse). A disabled box opens
// nothing and takes no pick, an empty one too (a failure unless !MustBeShown).
inline void PickEntry(QComboBox* Combo, int Index, bool MustBeShown = true) {
    QTest::mouseClick(Combo, Qt::LeftButton, {}, Combo->rect().center());
    QCoreApplication::processEvents();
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
    // the list takes no release for a double click's time after the click
    // that opened it (a slow double click would pick the entry under the
    // mouse): the user's second click comes later
    QTest::qWait(QApplication::doubleClickInterval() + 20);
    view->scrollTo(entry);
    const QPoint at = view->visualRect(entry).center();
    QTest::mouseMove(view->viewport(), at);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
    if (view->isVisible()) {
        ADD_FAILURE() << "the combo box's list stayed open";
        Combo->hidePopup();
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
    QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, List->visualItemRect(item).center());
    QCoreApplication::processEvents();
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
// the menu opened below that button. A disabled item takes the click and does
// nothing. False when nothing on screen shows it, and then a failure of the
// test unless !MustBeShown.
inline bool ClickIn(QWidget* Window, QAction* Item, bool MustBeShown = true) {
    if (!Item) {
        ADD_FAILURE() << "no such item";
        return false;
    }
    const std::string name = Item->text().toStdString();
    const auto shown = [](QAbstractButton* Button) { return Button->isVisible() && !Button->rect().isEmpty(); };
    for (QObject* o : Item->associatedObjects())
        if (auto* button = qobject_cast<QAbstractButton*>(o); button && button->window() == Window->window() && shown(button)) {
            QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
            QCoreApplication::processEvents();
            return true;
        }
    for (QToolButton* button : Window->findChildren<QToolButton*>())
        if (button->defaultAction() == Item && shown(button)) {
            QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
            QCoreApplication::processEvents();
            return true;
        }
    for (QObject* o : Item->associatedObjects()) {
        auto* menu = qobject_cast<QMenu*>(o);
        if (!menu) continue;
        QAbstractButton* owner = nullptr;
        for (QToolButton* button : Window->findChildren<QToolButton*>()) {
            QAction* action = button->defaultAction();
            if ((button->menu() == menu || (action && action->menu() == menu)) && shown(button)) owner = button;
        }
        if (!owner) continue;
        if (!owner->isEnabled()) {
            // the drop-down of a disabled button does not open
            QTest::mouseClick(owner, Qt::LeftButton, {}, owner->rect().center());
            QCoreApplication::processEvents();
            return true;
        }
        if (!menu->isVisible()) {
            menu->popup(owner->mapToGlobal(owner->rect().bottomLeft()));
            QCoreApplication::processEvents();
        }
        if (!Item->isVisible()) {
            ADD_FAILURE() << name << ": its menu entry is hidden";
            menu->close();
            return false;
        }
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(Item).center());
        QCoreApplication::processEvents();
        if (menu->isVisible()) menu->close();  // a disabled entry leaves it open
        return true;
    }
    if (MustBeShown) ADD_FAILURE() << name << ": nothing on screen shows it";
    return false;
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
    QWindow* window = Widget->window()->windowHandle();
    if (!Widget->isVisible() || !window) {
        ADD_FAILURE() << "a right click on a widget not on screen";
        return nullptr;
    }
    QTest::mouseClick(window, Qt::RightButton, {}, window->mapFromGlobal(Widget->mapToGlobal(At)));
    QCoreApplication::processEvents();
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
        QTest::mouseClick(at, Qt::LeftButton, {}, at->actionGeometry(found).center());
        QCoreApplication::processEvents();
        if (i + 1 < parts.size()) {
            QMenu* sub = found->menu();
            if (sub && !sub->isVisible()) QTest::qWaitFor([&] { return sub->isVisible(); }, 5000);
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
    for (QToolButton* button : Window->findChildren<QToolButton*>()) {
        if (button->defaultAction() != Item || !button->isVisible() || !Item->menu()) continue;
        if (!button->isEnabled()) {
            QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
            QCoreApplication::processEvents();
            return nullptr;
        }
        Item->menu()->popup(button->mapToGlobal(button->rect().bottomLeft()));
        QCoreApplication::processEvents();
        return Item->menu();
    }
    ADD_FAILURE() << Item->text().toStdString() << ": no drop-down on screen shows it";
    return nullptr;
}

}  // namespace ribbonclicks
