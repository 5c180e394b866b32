// The bar items in a plain tool bar, offscreen: state set on the item reaches
// the widget it shows, edits commit on Enter only, combos report the user's
// picks only, sub-items open their own menu.

#include "platform/widgets/BarItems.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "support/QtApplication.h"
#include "support/RibbonClicks.h"

namespace {

TEST(BarItems, StateOfAnItemReachesItsWidgetAndEditsCommitOnEnterOnly) {
    TestApplication();
    QToolBar bar;
    auto* combo = new TBarCombo(&bar);
    auto* edit = new TBarEdit(&bar);
    auto* track = new TBarTrackBar(&bar);
    auto* sub = new TBarSubItem(QStringLiteral("Choices"), &bar);
    auto* choice = new TBarButton(QStringLiteral("One"), &bar, true);
    sub->AddItem(choice);
    for (QAction* a : {static_cast<QAction*>(combo), static_cast<QAction*>(edit), static_cast<QAction*>(track),
                       static_cast<QAction*>(sub)})
        bar.addAction(a);
    bar.show();

    combo->setEnabled(false);
    EXPECT_FALSE(combo->ComboBox()->isEnabled());
    combo->setEnabled(true);
    EXPECT_TRUE(combo->ComboBox()->isEnabled());
    track->setVisible(false);
    QApplication::processEvents();
    EXPECT_FALSE(track->Slider()->isVisible());
    track->setVisible(true);
    QApplication::processEvents();
    EXPECT_TRUE(track->Slider()->isVisible());
    EXPECT_EQ(sub->menu(), sub->Menu());
    EXPECT_EQ(sub->Menu()->actions().value(0), choice);
    EXPECT_TRUE(choice->isCheckable());

    // picks: the program's selection is not reported, the user's is
    QSignalSpy picks(combo, &TBarCombo::Changed);
    combo->ComboBox()->addItems({QStringLiteral("a"), QStringLiteral("b")});
    combo->ComboBox()->setCurrentIndex(1);  // no input: the program's own selection, which is not reported
    EXPECT_EQ(picks.count(), 0);
    // the list dropped down by a click on the arrow, the entry above picked with the keys
    ASSERT_TRUE(ribbonclicks::MouseClick(combo->ComboBox(), ribbonclicks::ComboArrowOf(combo->ComboBox())));
    ribbonclicks::WindowKey(Qt::Key_Up);
    ribbonclicks::WindowKey(Qt::Key_Return);
    ASSERT_EQ(picks.count(), 1);
    EXPECT_EQ(picks[0][0].toInt(), 0);

    // an entry commits on Enter, not on each keystroke
    QSignalSpy commits(edit, &TBarEdit::Committed);
    ribbonclicks::TypeKeys(edit->LineEdit(), QStringLiteral("12 ms"));
    EXPECT_EQ(commits.count(), 0);
    ribbonclicks::KeysTo(edit->LineEdit(), Qt::Key_Return);
    EXPECT_EQ(commits.count(), 1);
    EXPECT_EQ(edit->Text(), QStringLiteral("12 ms"));
}

TEST(BarItems, TagsAndImageIndexesStayReadableOnTheItem) {
    TestApplication();
    TBarButton button(QStringLiteral("Go"));
    EXPECT_EQ(BarItemTag(&button), 0);
    EXPECT_EQ(BarItemImageIndex(&button), -1);
    SetBarItemTag(&button, std::int64_t(1) << 40);
    EXPECT_EQ(BarItemTag(&button), std::int64_t(1) << 40);

    QPixmap red(16, 16), blue(16, 16);
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    const TBarImageList images = {QIcon(red), QIcon(blue)};
    SetBarItemImageIndex(&button, 1, &images);
    EXPECT_EQ(BarItemImageIndex(&button), 1);
    EXPECT_EQ(button.icon().cacheKey(), images[1].cacheKey());
    // an index beyond the list, or no list: kept, no picture
    SetBarItemImageIndex(&button, 171, &images);
    EXPECT_EQ(BarItemImageIndex(&button), 171);
    EXPECT_TRUE(button.icon().isNull());
    SetBarItemImageIndex(&button, 0, nullptr);
    EXPECT_EQ(BarItemImageIndex(&button), 0);
    EXPECT_TRUE(button.icon().isNull());

    TBarButtonEdit box;
    bool clicked = false;
    QObject::connect(&box, &TBarButtonEdit::ButtonClicked, [&] { clicked = true; });
    // the button inside the edit, clicked with the mouse
    box.LineEdit()->show();
    QToolButton* inside = nullptr;
    for (QToolButton* b : box.LineEdit()->findChildren<QToolButton*>())
        if (b->defaultAction() == box.Button()) inside = b;
    ASSERT_NE(inside, nullptr);
    ASSERT_TRUE(inside->isVisible());
    ribbonclicks::MouseClick(inside);
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(box.LineEdit()->isReadOnly());
}

}  // namespace
