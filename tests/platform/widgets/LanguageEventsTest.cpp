// Texts bound to resource strings and the windows' language handlers: a
// switch sets every bound text of every window (child windows, menus and
// actions too) before the handlers run, and the handlers of one window run in
// the order they were added.

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

#include "platform/text/ResourceStrings.h"
#include "platform/widgets/LanguageEvents.h"
#include "support/QtApplication.h"

namespace {

RESOURCE_STRING(STestBoundTitle, "Window");
RESOURCE_STRING(STestBoundLabel, "Label");
RESOURCE_STRING(STestBoundButton, "Button");
RESOURCE_STRING(STestBoundAction, "Action");
RESOURCE_STRING(STestBoundBox, "Box");

class LanguageEvents : public ::testing::Test {
protected:
    void SetUp() override { TestApplication(); }
    void TearDown() override { SetResourceStringTable({}); }
    static void Switch(std::map<std::string, std::string> Table) {
        SetResourceStringTable(std::move(Table));
        SendLanguageChange();
    }
};

TEST_F(LanguageEvents, BoundTextsFollowEverySwitchInEveryWindow) {
    QWidget window;
    BindResourceText(&window, STestBoundTitle);
    QLabel* label = ResourceBound(new QLabel(&window), STestBoundLabel);
    auto* box = ResourceBound(new QGroupBox(&window), STestBoundBox);
    auto* menu = new QMenu(&window);
    QAction* action = ResourceBound(menu->addAction(QString()), STestBoundAction);
    // a dialog of the window is a window of its own, reached through its parent
    auto* dialog = new QDialog(&window);
    QPushButton* button = ResourceBound(new QPushButton(dialog), STestBoundButton);
    EXPECT_EQ(window.windowTitle(), "Window");
    EXPECT_EQ(label->text(), "Label");
    EXPECT_EQ(action->text(), "Action");

    Switch({{"STestBoundTitle", "Fenster"},
            {"STestBoundLabel", "Beschriftung"},
            {"STestBoundButton", "Knopf"},
            {"STestBoundAction", "Aktion"},
            {"STestBoundBox", "Gruppe"}});
    EXPECT_EQ(window.windowTitle(), "Fenster");
    EXPECT_EQ(label->text(), "Beschriftung");
    EXPECT_EQ(box->title(), "Gruppe");
    EXPECT_EQ(action->text(), "Aktion");
    EXPECT_EQ(button->text(), "Knopf");

    Switch({});
    EXPECT_EQ(window.windowTitle(), "Window");
    EXPECT_EQ(button->text(), "Button");
    EXPECT_EQ(box->title(), "Box");
}

TEST_F(LanguageEvents, HandlersRunAfterTheBoundTextsInTheOrderAdded) {
    QWidget window;
    QLabel* label = ResourceBound(new QLabel(&window), STestBoundLabel);
    std::vector<std::string> seen;
    // what a base class and then a derived window add
    LanguageTexts(&window)->Add([&] { seen.push_back("base:" + label->text().toStdString()); });
    LanguageTexts(&window)->Add([&] { seen.push_back("derived"); });
    EXPECT_EQ(LanguageTexts(&window), window.findChild<TLanguageTexts*>());
    EXPECT_EQ(seen, (std::vector<std::string>{"base:Label", "derived"}));  // each runs once when added

    seen.clear();
    Switch({{"STestBoundLabel", "Beschriftung"}});
    EXPECT_EQ(seen, (std::vector<std::string>{"base:Beschriftung", "derived"}));
}

}  // namespace
