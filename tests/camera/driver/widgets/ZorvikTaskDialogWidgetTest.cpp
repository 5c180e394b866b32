/*
 * Drives the Qt widget that displays a task dialog, clicking its real buttons and checking
 * visibility, the expandable details and the result number. One test uses ordinary buttons with a
 * click handler that can keep the dialog open, the other uses command links without a handler.
 * Each also saves a screenshot.
 */
#include "camera/driver/widgets/ZorvikTaskDialogWidget.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCommandLinkButton>
#include <QLabel>
#include <QToolButton>

#include "support/QtApplication.h"

namespace {

// The handler keeps a reference to copies, so the caller's counter must outlive the dialog.
// Returning true for button 0 keeps the dialog open; false lets OK close it.
TZorvikTaskDialog DetailsDialog(int& copies) {
    TZorvikTaskDialog d = CreateZorvikTaskDialog();
    d.ExpandFooterArea = true;
    d.Title = "Failure to start image capture";
    d.Text = "The camera failed to begin image acquisition.\r\n\r\nPress Copy Details to copy technical information.";
    d.ExpandButtonCaption = "View technical details";
    d.ExpandedText = "What happened: Zorvik function call failure\r\nLocation: qv_exp_start_seq";
    d.Buttons = {{0, "Copy Details", {}}, {1, "OK", {}}};
    d.OnButtonClicked = [&copies](int r) {
        if (r != 0) return false;
        ++copies;
        return true;
    };
    return d;
}

TEST(ZorvikTaskDialogWidget, CopyDetailsKeepsItOpenAndOkClosesIt) {
    // Qt needs its application object before any widget is constructed.
    TestApplication();
    int copies = 0;
    TZorvikTaskDialogWidget w(DetailsDialog(copies));
    w.show();
    EXPECT_EQ(w.windowTitle(), "KELVRA");
    EXPECT_FALSE(w.DetailsExpanded());
    w.ExpandButton()->click();
    EXPECT_TRUE(w.DetailsExpanded());
    EXPECT_FALSE(SaveScreenshot(w, "zorvik-details-dialog").isEmpty());

    w.Button(0)->click();
    w.Button(0)->click();
    EXPECT_EQ(copies, 2);
    EXPECT_TRUE(w.isVisible());
    // The result stays -1 until a button actually closes the dialog.
    EXPECT_EQ(w.Result(), -1);
    w.Button(1)->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.Result(), 1);
}

TEST(ZorvikTaskDialogWidget, CommandLinksCarryTheirNotesAndReturnTheirResult) {
    TestApplication();
    TZorvikTaskDialog d = CreateZorvikTaskDialog();
    d.UseCommandLinks = true;
    d.Title = "Zorvik camera driver not found";
    d.Text = "The camera driver could not be found. It may not be installed, or is installed in an unexpected location.";
    d.Buttons = {{0, "Manually search for the Zorvik driver", "Navigate to the folder and select the driver."},
                 {1, "Retry after installing the Zorvik driver", "Install or re-install the Zorvik driver and try again."},
                 {2, "Continue without the camera", "Continue to work with your existing images."}};
    TZorvikTaskDialogWidget w(d);
    w.show();
    // The cast gives null for any other kind of button, so the check below proves that
    // UseCommandLinks took effect.
    auto* link = qobject_cast<QCommandLinkButton*>(w.Button(1));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->description(), "Install or re-install the Zorvik driver and try again.");
    EXPECT_TRUE(qobject_cast<QCommandLinkButton*>(w.Button(0))->isDefault());
    // No expanded text was set, so there is no button to expand it.
    EXPECT_EQ(w.ExpandButton(), nullptr);
    EXPECT_FALSE(SaveScreenshot(w, "zorvik-resolve-dialog").isEmpty());
    link->click();
    EXPECT_EQ(w.Result(), 1);
    EXPECT_FALSE(w.isVisible());
}

}  // namespace
