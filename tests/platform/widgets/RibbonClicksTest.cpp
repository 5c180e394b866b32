// The click helper of the window tests reaches only what the user can: a
// button covered by another widget, a hidden one, and the entries of a
// disabled drop-down take no click, and the test that tries is told why.

#include "support/RibbonClicks.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "support/QtApplication.h"

namespace {

using ribbonclicks::TToolWindow;

// A window with one button that counts its clicks, at a place of the screen.
struct TButtonWindow {
    explicit TButtonWindow(QPoint At = QPoint(100, 100)) {
        Button = new QPushButton(QStringLiteral("Run"), &Window);
        Button->setGeometry(10, 10, 120, 40);
        QObject::connect(Button, &QPushButton::clicked, [this] { ++Clicks; });
        Window.setGeometry(QRect(At, QSize(300, 200)));
        Window.show();
        QCoreApplication::processEvents();
    }
    QWidget Window;
    QPushButton* Button = nullptr;
    int Clicks = 0;
};

// A top-level window shown and activated at Place of the screen, over what
// lies there.
std::shared_ptr<void> WindowOver(QRect Place) {
    auto other = std::make_shared<QWidget>();
    other->setGeometry(Place);
    other->show();
    other->activateWindow();
    QApplication::setActiveWindow(other.get());
    return other;
}

// A modal dialog of Window shown beside it, clear of what the test clicks:
// it blocks the window's input without covering it.
std::shared_ptr<void> ModalBeside(QWidget& Window) {
    auto dialog = std::make_shared<QDialog>(&Window);
    dialog->setGeometry(QRect(Window.geometry().bottomRight() + QPoint(50, 50), QSize(100, 80)));
    dialog->setModal(true);
    dialog->show();
    return dialog;
}

// Each way a button can be out of the user's reach: the helper refuses the
// click with the reason, and the button's command does not run.
TEST(RibbonClicks, EachUnreachableTargetIsRefused) {
    TestApplication();
    struct TCase {
        const char* Name;
        // makes the button unreachable; what it returns lives as long as the case
        std::function<std::shared_ptr<void>(TButtonWindow&)> Hide;
        const char* Why;
    };
    const std::vector<TCase> cases = {
        {"under another top-level window shown after it",
         [](TButtonWindow& w) { return WindowOver(QRect(w.Window.geometry().topLeft(), QSize(200, 100))); },
         "covered by the window"},
        {"behind a modal dialog that lies elsewhere",
         [](TButtonWindow& w) { return ModalBeside(w.Window); },
         "behind the modal window"},
        {"hidden",
         [](TButtonWindow& w) {
             w.Button->hide();
             return std::shared_ptr<void>();
         },
         "hidden"},
        {"disabled",
         [](TButtonWindow& w) {
             w.Button->setEnabled(false);
             return std::shared_ptr<void>();
         },
         "disabled"},
        {"scrolled out of view",
         [](TButtonWindow& w) {
             auto* area = new QScrollArea(&w.Window);
             area->setGeometry(0, 0, 200, 100);
             auto* page = new QWidget;
             page->resize(180, 1000);
             area->setWidget(page);
             w.Button->setParent(page);
             w.Button->setGeometry(10, 500, 120, 40);
             w.Button->show();
             area->show();
             return std::shared_ptr<void>();
         },
         "scrolled out of view"},
        {"under a sibling widget",
         [](TButtonWindow& w) {
             auto* cover = new QLabel(QStringLiteral("over it"), &w.Window);
             cover->setGeometry(w.Button->geometry());
             cover->show();
             cover->raise();
             return std::shared_ptr<void>();
         },
         "covered by QLabel"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TButtonWindow w;
        // reachable first: the click runs the command
        ASSERT_TRUE(ribbonclicks::MouseClick(w.Button));
        ASSERT_EQ(w.Clicks, 1);
        const std::shared_ptr<void> keep = c.Hide(w);
        QCoreApplication::processEvents();
        EXPECT_NE(ribbonclicks::Refused(w.Button, w.Button->rect().center()).find(c.Why), std::string::npos)
            << ribbonclicks::Refused(w.Button, w.Button->rect().center());
        if (w.Button->isEnabled()) EXPECT_NONFATAL_FAILURE(ribbonclicks::MouseClick(w.Button), c.Why);
        else ribbonclicks::MouseClick(w.Button);  // the click lands on it and does nothing
        EXPECT_EQ(w.Clicks, 1);
    }
}

// Keys reach a field only through the focus a click gave it: a field the
// click leaves without focus takes none of the typing.
TEST(RibbonClicks, TypingNeedsTheFocusOfTheClick) {
    TestApplication();
    QWidget window;
    auto* field = new QLineEdit(QStringLiteral("old"), &window);
    field->setGeometry(10, 10, 120, 30);
    auto* other = new QLineEdit(&window);
    other->setGeometry(10, 50, 120, 30);
    window.setGeometry(100, 100, 300, 200);
    window.show();
    QApplication::setActiveWindow(&window);
    QCoreApplication::processEvents();

    EXPECT_TRUE(ribbonclicks::TypeOver(field, QStringLiteral("12.5"), Qt::Key_Tab));
    EXPECT_EQ(field->text(), QStringLiteral("12.5"));

    // the focus stays in the other field: nothing is typed anywhere
    other->setFocus();
    field->setFocusPolicy(Qt::NoFocus);
    EXPECT_NONFATAL_FAILURE(ribbonclicks::TypeOver(field, QStringLiteral("7")), "left the focus on QLineEdit");
    EXPECT_EQ(field->text(), QStringLiteral("12.5"));
    EXPECT_TRUE(other->text().isEmpty());
}

// Each way a field can be out of reach of the keyboard: a key aimed at it
// is refused with the reason, and neither it nor the field that holds the
// focus takes the key.
TEST(RibbonClicks, EachKeyForAFieldOutOfReachIsRefused) {
    TestApplication();
    struct TCase {
        const char* Name;
        std::function<std::shared_ptr<void>(QWidget& Window, QLineEdit* Field)> Hide;
        const char* Why;
    };
    const std::vector<TCase> cases = {
        {"under another top-level window",
         [](QWidget& w, QLineEdit*) { return WindowOver(QRect(w.geometry().topLeft(), QSize(200, 100))); },
         "covered by the window"},
        {"behind a modal dialog",
         [](QWidget& w, QLineEdit*) { return ModalBeside(w); },
         "behind the modal window"},
        {"disabled",
         [](QWidget&, QLineEdit* f) {
             f->setEnabled(false);
             return std::shared_ptr<void>();
         },
         "left the focus on QLineEdit other"},
        {"hidden",
         [](QWidget&, QLineEdit* f) {
             f->hide();
             return std::shared_ptr<void>();
         },
         "hidden"},
        {"taking no focus from a click, the focus elsewhere",
         [](QWidget&, QLineEdit* f) {
             f->setFocusPolicy(Qt::NoFocus);
             return std::shared_ptr<void>();
         },
         "left the focus on QLineEdit other"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QWidget window;
        auto* field = new QLineEdit(&window);
        field->setGeometry(10, 10, 120, 30);
        auto* other = new QLineEdit(&window);
        other->setObjectName(QStringLiteral("other"));
        other->setGeometry(10, 50, 120, 30);
        window.setGeometry(100, 100, 300, 200);
        window.show();
        QApplication::setActiveWindow(&window);
        QCoreApplication::processEvents();
        // reachable first: the click gives the field the focus, the key lands in it
        ASSERT_TRUE(ribbonclicks::KeysTo(field, Qt::Key_A));
        ASSERT_EQ(field->text(), QStringLiteral("a"));
        if (c.Why != std::string("hidden")) ASSERT_TRUE(ribbonclicks::KeysTo(other, Qt::Key_B));
        if (c.Why == std::string("covered by the window") || c.Why == std::string("behind the modal window"))
            ASSERT_TRUE(ribbonclicks::KeysTo(field, Qt::Key_C));  // the field holds the focus as it goes out of reach
        const QString before = field->text();
        const std::shared_ptr<void> keep = c.Hide(window, field);
        QCoreApplication::processEvents();
        EXPECT_NONFATAL_FAILURE(ribbonclicks::KeysTo(field, Qt::Key_X), c.Why);
        EXPECT_NONFATAL_FAILURE(ribbonclicks::TypeKeys(field, QStringLiteral("yz")), c.Why);
        EXPECT_EQ(field->text(), before);
        EXPECT_FALSE(other->text().contains(QLatin1Char('x')) || other->text().contains(QLatin1Char('y')));
    }
}

// A window's own key goes to the widget with the focus in the active window,
// as the window system sends it: a shortcut of another window is not run.
TEST(RibbonClicks, AWindowKeyGoesToTheActiveWindow) {
    TestApplication();
    TButtonWindow first;
    TButtonWindow second(QPoint(500, 100));
    int firstKeys = 0, secondKeys = 0;
    auto* a = new QAction(&first.Window);
    a->setShortcut(QKeySequence(Qt::Key_F5));
    first.Window.addAction(a);
    QObject::connect(a, &QAction::triggered, [&] { ++firstKeys; });
    auto* b = new QAction(&second.Window);
    b->setShortcut(QKeySequence(Qt::Key_F5));
    second.Window.addAction(b);
    QObject::connect(b, &QAction::triggered, [&] { ++secondKeys; });
    ASSERT_TRUE(ribbonclicks::MouseClick(second.Button));
    EXPECT_TRUE(ribbonclicks::WindowKey(Qt::Key_F5));
    EXPECT_EQ(firstKeys, 0);
    EXPECT_EQ(secondKeys, 1);
    ASSERT_TRUE(ribbonclicks::MouseClick(first.Button));
    EXPECT_TRUE(ribbonclicks::WindowKey(Qt::Key_F5));
    EXPECT_EQ(firstKeys, 1);
    EXPECT_EQ(secondKeys, 1);
}

TEST(RibbonClicks, WhatTheUserCannotReachTakesNoClick) {
    TestApplication();
    QAction plain(QStringLiteral("Plain"));
    QAction dropDown(QStringLiteral("Drop"));
    QMenu menu;
    QAction* entry = menu.addAction(QStringLiteral("Entry"));
    dropDown.setMenu(&menu);
    TToolWindow tools({&plain, &dropDown});
    int plainClicks = 0, entryClicks = 0;
    QObject::connect(&plain, &QAction::triggered, [&] { ++plainClicks; });
    QObject::connect(entry, &QAction::triggered, [&] { ++entryClicks; });

    // reachable: both take the click
    EXPECT_TRUE(tools.Click(&plain));
    EXPECT_TRUE(tools.Click(entry));
    EXPECT_EQ(plainClicks, 1);
    EXPECT_EQ(entryClicks, 1);

    // a label lying over the button takes the click
    QToolButton* button = nullptr;
    for (QToolButton* b : tools.Window.findChildren<QToolButton*>())
        if (b->defaultAction() == &plain) button = b;
    ASSERT_NE(button, nullptr);
    auto* cover = new QLabel(QStringLiteral("over it"), button->parentWidget());
    cover->setGeometry(button->geometry());
    cover->show();
    cover->raise();
    QCoreApplication::processEvents();
    EXPECT_NONFATAL_FAILURE(tools.Click(&plain), "covered by QLabel");
    EXPECT_EQ(plainClicks, 1);
    delete cover;

    // a hidden button shows nothing to click
    plain.setVisible(false);
    QCoreApplication::processEvents();
    EXPECT_NONFATAL_FAILURE(tools.Click(&plain), "nothing on screen shows it");
    EXPECT_FALSE(tools.Click(&plain, false));
    EXPECT_EQ(plainClicks, 1);

    // the menu of a disabled drop-down does not open, so its entry is not reached
    dropDown.setEnabled(false);
    EXPECT_FALSE(tools.Click(entry));
    EXPECT_FALSE(menu.isVisible());
    EXPECT_EQ(entryClicks, 1);
}

// A drop-down's menu opens from the click on its button's arrow, as the
// user opens it (the button's other part, which runs its command, is not
// touched), and stays open for the next click; a drop-down whose button is
// covered, disabled or hidden opens nothing and its entries take no click.
TEST(RibbonClicks, ADropDownOpensByTheClickOnItsArrow) {
    TestApplication();
    QAction dropDown(QStringLiteral("Drop"));
    QMenu menu;
    QAction* entry = menu.addAction(QStringLiteral("Entry"));
    dropDown.setMenu(&menu);
    int commandRuns = 0, entryClicks = 0, shown = 0;
    QObject::connect(&dropDown, &QAction::triggered, [&] { ++commandRuns; });
    QObject::connect(entry, &QAction::triggered, [&] { ++entryClicks; });
    QObject::connect(&menu, &QMenu::aboutToShow, [&] { ++shown; });

    struct TCase {
        const char* Name;
        std::function<std::shared_ptr<void>(QToolButton*)> Hide;
        const char* Why;  // empty: the menu opens
    };
    const std::vector<TCase> cases = {
        {"reachable", [](QToolButton*) { return std::shared_ptr<void>(); }, ""},
        {"covered by a sibling",
         [](QToolButton* b) {
             auto* cover = new QLabel(QStringLiteral("over it"), b->parentWidget());
             cover->setGeometry(b->geometry());
             cover->show();
             cover->raise();
             return std::shared_ptr<void>(cover, [](QLabel* l) { delete l; });
         },
         "covered by QLabel"},
        {"covered by another window",
         [](QToolButton* b) {
             return WindowOver(QRect(b->mapToGlobal(QPoint(0, 0)) - QPoint(5, 5), b->size() + QSize(10, 10)));
         },
         "covered by the window"},
        {"disabled",
         [&dropDown](QToolButton*) {
             dropDown.setEnabled(false);
             return std::shared_ptr<void>(nullptr, [&dropDown](void*) { dropDown.setEnabled(true); });
         },
         "disabled"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TToolWindow tools({&dropDown});
        tools.Window.move(200, 200);
        QToolButton* button = nullptr;
        for (QToolButton* b : tools.Bar->findChildren<QToolButton*>())
            if (b->defaultAction() == &dropDown) button = b;
        ASSERT_NE(button, nullptr);
        const int entryBefore = entryClicks, shownBefore = shown;
        const std::shared_ptr<void> keep = c.Hide(button);
        QCoreApplication::processEvents();
        if (*c.Why == 0) {
            QMenu* open = ribbonclicks::OpenMenuOf(&tools.Window, &menu);
            ASSERT_EQ(open, &menu);
            EXPECT_TRUE(menu.isVisible());
            EXPECT_TRUE(ribbonclicks::ClickOpenEntry(&menu, entry, "Entry"));
            EXPECT_EQ(entryClicks, entryBefore + 1);
            EXPECT_FALSE(button->isDown());  // the button let go when its menu closed
            // it opens again, also after it was closed with Escape
            ASSERT_EQ(ribbonclicks::OpenMenuOf(&tools.Window, &menu), &menu);
            ribbonclicks::CloseOtherPopups(nullptr);
            EXPECT_FALSE(menu.isVisible());
            EXPECT_EQ(ribbonclicks::OpenMenuOf(&tools.Window, &menu), &menu);
            ribbonclicks::CloseOtherPopups(nullptr);
        } else if (button->isEnabled()) {
            EXPECT_NONFATAL_FAILURE(ribbonclicks::OpenMenuOf(&tools.Window, &menu), c.Why);
            EXPECT_NONFATAL_FAILURE(tools.Click(entry), c.Why);
        } else {
            EXPECT_EQ(ribbonclicks::OpenMenuOf(&tools.Window, &menu), nullptr);
            EXPECT_FALSE(tools.Click(entry));
            EXPECT_NE(ribbonclicks::Refused(button, button->rect().center()).find(c.Why), std::string::npos);
        }
        EXPECT_FALSE(menu.isVisible());
        EXPECT_EQ(entryClicks, entryBefore + (*c.Why == 0 ? 1 : 0));
        EXPECT_EQ(shown, shownBefore + (*c.Why == 0 ? 3 : 0));
    }
    EXPECT_EQ(commandRuns, 0);  // only the arrow was clicked
}

// A combo box's list drops down from the click on its arrow, and the entry is
// picked with a click in the list: a box whose arrow is covered (though its
// text is not), under another window, behind a modal one or hidden is
// refused with the reason; a disabled box opens nothing, a disabled entry
// picks nothing; in none of them does the choice change.
TEST(RibbonClicks, AComboDropsDownByTheClickOnItsArrow) {
    TestApplication();
    struct TCase {
        const char* Name;
        std::function<std::shared_ptr<void>(QWidget& Window, QComboBox* Box)> Hide;
        const char* Why;  // empty: the entry is picked
    };
    // a label over the part From..To of the box's width
    const auto coverPart = [](QComboBox* b, int From, int To) {
        auto* cover = new QLabel(QStringLiteral("over it"), b->parentWidget());
        cover->setGeometry(b->x() + From, b->y(), To - From, b->height());
        cover->show();
        cover->raise();
        return std::shared_ptr<void>(cover, [](QLabel* l) { delete l; });
    };
    const auto arrowLeft = [](QComboBox* b) {
        return ribbonclicks::ComboArrowOf(b).x() - 4;
    };
    const std::vector<TCase> cases = {
        {"reachable", [](QWidget&, QComboBox*) { return std::shared_ptr<void>(); }, ""},
        {"editable, its field covered: the arrow still opens the list",
         [&](QWidget&, QComboBox* b) {
             b->setEditable(true);
             return coverPart(b, 0, arrowLeft(b));
         },
         ""},
        {"its arrow covered by a sibling, its text not",
         [&](QWidget&, QComboBox* b) { return coverPart(b, arrowLeft(b), b->width()); }, "covered by QLabel"},
        {"under another top-level window",
         [](QWidget&, QComboBox* b) {
             return WindowOver(QRect(b->mapToGlobal(QPoint(0, 0)) - QPoint(5, 5), b->size() + QSize(10, 10)));
         },
         "covered by the window"},
        {"behind a modal dialog",
         [](QWidget& w, QComboBox*) { return ModalBeside(w); },
         "behind the modal window"},
        {"hidden",
         [](QWidget&, QComboBox* b) {
             b->hide();
             return std::shared_ptr<void>();
         },
         "hidden"},
        {"disabled",
         [](QWidget&, QComboBox* b) {
             b->setEnabled(false);
             return std::shared_ptr<void>();
         },
         "disabled"},
        {"the entry disabled",
         [](QWidget&, QComboBox* b) {
             qobject_cast<QStandardItemModel*>(b->model())->item(2)->setEnabled(false);
             return std::shared_ptr<void>();
         },
         "entry disabled"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QWidget window;
        auto* box = new QComboBox(&window);
        box->addItems({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
        box->setGeometry(10, 10, 160, 30);
        std::vector<int> picks;
        QObject::connect(box, &QComboBox::activated, [&picks](int i) { picks.push_back(i); });
        window.setGeometry(100, 100, 300, 200);
        window.show();
        QCoreApplication::processEvents();
        // reachable first: the entry is picked
        ribbonclicks::PickEntry(box, 1);
        ASSERT_EQ(box->currentIndex(), 1);
        ASSERT_EQ(picks, std::vector<int>{1});
        const std::shared_ptr<void> keep = c.Hide(window, box);
        QCoreApplication::processEvents();
        const std::string why = c.Why;
        if (why.empty()) {
            ribbonclicks::PickEntry(box, 2);
            EXPECT_EQ(box->currentIndex(), 2);
            EXPECT_EQ(picks, (std::vector<int>{1, 2}));
            continue;
        }
        if (why == "disabled" || why == "entry disabled") {
            ribbonclicks::PickEntry(box, 2);  // the click lands and picks nothing
            if (why == "disabled")
                EXPECT_NE(ribbonclicks::Refused(box, ribbonclicks::ComboArrowOf(box)).find(why), std::string::npos);
        } else {
            EXPECT_NONFATAL_FAILURE(ribbonclicks::PickEntry(box, 2), c.Why);
        }
        EXPECT_FALSE(box->view()->isVisible());
        EXPECT_EQ(box->currentIndex(), 1);
        // a click on a disabled entry closes the list as a pick of the entry shown
        EXPECT_EQ(std::count(picks.begin(), picks.end(), 2), 0);
    }
}

}  // namespace
