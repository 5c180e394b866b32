/*
 * Checks the message box for file errors, first built directly and then reached through
 * ShowFileError, which runs whatever presenter is installed. The second test has to answer the
 * modal box from inside the box's own event loop.
 */
#include "files/widgets/FileErrorBox.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPushButton>
#include <QMessageBox>
#include <QTimer>

#include "files/FileErrors.h"
#include "support/QtApplication.h"
#include "support/RibbonClicks.h"

namespace {

TEST(FileErrorBox, ShowsMessageAndFileNameWithOneOkButton) {
    // Qt needs its application object before the first widget is created.
    TestApplication();
    QMessageBox* box = CreateFileErrorBox("Invalid image file\r\n/data/cells.tif");
    box->show();
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->text(), QString("Invalid image file\r\n/data/cells.tif"));
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->standardButton(box->buttons()[0]), QMessageBox::Ok);
    EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::Ok));
    EXPECT_FALSE(SaveScreenshot(*box, "file-error-box").isEmpty());
    delete box;
}

TEST(FileErrorBox, ShowFileErrorRunsTheModalBoxUntilOk) {
    TestApplication();
    InstallFileErrorBox();
    QString seen;
    // the box is modal: press its OK button from the event loop it runs
    QTimer::singleShot(0, [&seen] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                seen = box->text();
                ribbonclicks::MouseClick(box->button(QMessageBox::Ok));
            }
    });
    // Returns only when the box is closed, so the timer that presses OK has to be queued before
    // this call.
    ShowFileError("Unknown file format", "/tmp/a.xyz");
    EXPECT_EQ(seen, QString("Unknown file format\r\n/tmp/a.xyz"));
    // The presenter outlives the test, so it is taken out again for the tests that follow.
    SetFileErrorPresenter(nullptr);
}

}  // namespace
