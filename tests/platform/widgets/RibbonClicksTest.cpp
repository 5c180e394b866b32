// The click helper of the window tests reaches only what the user can: a
// button covered by another widget, a hidden one, and the entries of a
// disabled drop-down take no click, and the test that tries is told why.

#include "support/RibbonClicks.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include "support/QtApplication.h"

namespace {

using ribbonclicks::TToolWindow;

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

}  // namespace
