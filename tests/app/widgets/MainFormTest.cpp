// The main window on the real application server: its ribbon, backstage
// view, document area and status bar, its helpers and controllers, the
// documents' host it installs, the backstage and quick-access commands and
// the files dropped on it.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMdiArea>

#include <memory>

#include "../AppFixture.h"
#include "app/widgets/MainForm.h"
#include "documents/widgets/MainWindowHost.h"
#include "support/QtApplication.h"
#include "support/ShownExceptions.h"

namespace apptest {
namespace {

class MainFormTest : public AppTest {
protected:
    void SetUp() override {
        TestApplication();
        AppTest::SetUp();
        Form = std::make_unique<TMainForm>();
        Form->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        Form.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AppTest::TearDown();
    }
    std::unique_ptr<TMainForm> Form;
    TShownExceptions Shown;
};

TEST_F(MainFormTest, IsTheDocumentsHostWhileItLives) {
    EXPECT_EQ(MainWindowHost(), Form.get());
    EXPECT_EQ(MainForm(), Form.get());
    Form->CreateAssists();
    EXPECT_TRUE(Form->AssistsCreated());
    Form->FreeAssists();
    EXPECT_FALSE(Form->AssistsCreated());
    Form.reset();
    EXPECT_EQ(MainWindowHost(), nullptr);
    EXPECT_EQ(MainForm(), nullptr);
}

}  // namespace
}  // namespace apptest
