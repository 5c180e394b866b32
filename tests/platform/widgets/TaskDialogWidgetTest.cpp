/*
 * Fills in a dialog description, builds the widget from it, works it with simulated clicks and
 * keys, and then reads whether it is still visible and what result it gives. Small builder
 * functions hold the descriptions that several tests share. TestApplication() comes first in every
 * test because Qt allows no widget before an application object exists. The result of a closed
 * dialog is the number of the button that closed it, or the Cancel or OK constant when the window
 * was dismissed with Esc or its close box.
 */
#include "platform/widgets/TaskDialogWidget.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCommandLinkButton>
#include <QLabel>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "support/QtApplication.h"
#include "support/RibbonClicks.h"

namespace {

TTaskDialog ErrorDialog() {
    TTaskDialog d;
    d.Caption = "KELVRA";
    d.MainIcon = TTaskDialogIcon::Error;
    return d;
}

// The button handler captures the caller's counter by reference, so the counter must outlive the
// dialog built from this description.
TTaskDialog DetailsDialog(int& copies) {
    TTaskDialog d = ErrorDialog();
    d.ExpandFooterArea = true;
    d.Title = "Failure to start image capture";
    d.Text = "The camera failed to begin image acquisition.\r\n\r\nPress Copy Details to copy technical information.";
    d.ExpandButtonCaption = "View technical details";
    d.ExpandedText = "What happened: Zorvik function call failure\r\nLocation: qv_exp_start_seq";
    d.Buttons = {{0, "Copy Details", {}}, {1, "OK", {}}};
    // True from the handler keeps the dialog open, false lets the click close it: button 0 counts
    // and stays, button 1 closes with result 1.
    d.OnButtonClicked = [&copies](int r) {
        if (r != 0) return false;
        ++copies;
        return true;
    };
    return d;
}

TEST(TaskDialogWidget, CopyDetailsKeepsItOpenAndOkClosesIt) {
    TestApplication();
    int copies = 0;
    TTaskDialogWidget w(DetailsDialog(copies));
    w.show();
    EXPECT_EQ(w.windowTitle(), "KELVRA");
    EXPECT_FALSE(w.DetailsExpanded());
    ribbonclicks::MouseClick(w.ExpandButton());
    EXPECT_TRUE(w.DetailsExpanded());
    EXPECT_FALSE(SaveScreenshot(w, "zorvik-details-dialog").isEmpty());

    // Two clicks must count two, since the first leaves the dialog open with its handler in place.
    // Until a button closes the dialog its result is -1.
    ribbonclicks::MouseClick(w.Button(0));
    ribbonclicks::MouseClick(w.Button(0));
    EXPECT_EQ(copies, 2);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.Result(), -1);
    ribbonclicks::MouseClick(w.Button(1));
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.Result(), 1);
}

TEST(TaskDialogWidget, CommandLinksCarryTheirNotesAndReturnTheirResult) {
    TestApplication();
    TTaskDialog d = ErrorDialog();
    d.UseCommandLinks = true;
    d.Title = "Zorvik camera driver not found";
    d.Text = "The camera driver could not be found. It may not be installed, or is installed in an unexpected location.";
    d.Buttons = {{0, "Manually search for the Zorvik driver", "Navigate to the folder and select the driver."},
                 {1, "Retry after installing the Zorvik driver", "Install or re-install the Zorvik driver and try again."},
                 {2, "Continue without the camera", "Continue to work with your existing images."}};
    TTaskDialogWidget w(d);
    w.show();
    // A cast that fails gives null, so this proves the button is a command link before its note is
    // read.
    auto* link = qobject_cast<QCommandLinkButton*>(w.Button(1));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->description(), "Install or re-install the Zorvik driver and try again.");
    // The description names no default button, and the first one, 0, takes that role.
    EXPECT_TRUE(qobject_cast<QCommandLinkButton*>(w.Button(0))->isDefault());
    // Without an ExpandedText there is nothing to unfold, so there is no expand button.
    EXPECT_EQ(w.ExpandButton(), nullptr);
    EXPECT_FALSE(SaveScreenshot(w, "zorvik-resolve-dialog").isEmpty());
    ribbonclicks::MouseClick(link);
    EXPECT_EQ(w.Result(), 1);
    EXPECT_FALSE(w.isVisible());
}

// One flag sets three fields that belong together: the Cancel button, the leave to dismiss the
// window, and Cancel as the default. Without it the default is 0, which matches neither 113 nor
// 112, and the test below then finds the first button, Save, as the default.
TTaskDialog SaveChanges(bool CanCancel) {
    TTaskDialog d;
    d.Caption = "cells.tif";
    d.Title = "Save changes?";
    d.Text = "Do you want to save changes to\r\ncells.tif?";
    d.MainIcon = TTaskDialogIcon::Warning;
    d.Buttons = {{113, "Save", {}}, {112, "Don't Save", {}}};
    d.CancelButton = CanCancel;
    d.AllowCancellation = CanCancel;
    d.DefaultButton = CanCancel ? TaskDialogCancel : 0;
    return d;
}

TEST(TaskDialogWidget, CancelIsTheDefaultAndEscCancelsWhenAllowed) {
    TestApplication();
    TTaskDialogWidget w(SaveChanges(true));
    w.show();
    auto* cancel = qobject_cast<QPushButton*>(w.Button(TaskDialogCancel));
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(cancel->isDefault());
    EXPECT_FALSE(qobject_cast<QPushButton*>(w.Button(113))->isDefault());
    EXPECT_NE(w.findChild<QLabel*>("icon"), nullptr);
    EXPECT_FALSE(SaveScreenshot(w, "save-changes-dialog").isEmpty());
    // WindowKey names no widget, so the dialog has to be the front window before Esc is sent.
    ribbonclicks::BringToFront(&w);  // the dialog in front, as the desktop shows it
    ribbonclicks::WindowKey(Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.Result(), TaskDialogCancel);

    // The first dialog is closed by now, so a second one checks that a click on Cancel gives the
    // same result as Esc.
    TTaskDialogWidget c(SaveChanges(true));
    c.show();
    ribbonclicks::MouseClick(c.Button(TaskDialogCancel));
    EXPECT_EQ(c.Result(), TaskDialogCancel);
}

TEST(TaskDialogWidget, WithoutCancellationOnlyAButtonClosesIt) {
    TestApplication();
    TTaskDialogWidget w(SaveChanges(false));
    w.show();
    EXPECT_EQ(w.Button(TaskDialogCancel), nullptr);
    EXPECT_TRUE(qobject_cast<QPushButton*>(w.Button(113))->isDefault());
    ribbonclicks::BringToFront(&w);  // the dialog in front, as the desktop shows it
    ribbonclicks::WindowKey(Qt::Key_Escape);
    // close() asks the widget, which may ignore the request. Here it does, as it ignored Esc, and
    // the result stays TaskDialogNotShown while the dialog is open.
    w.close();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.Result(), TaskDialogNotShown);
    ribbonclicks::MouseClick(w.Button(112));
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.Result(), 112);
}

TEST(TaskDialogWidget, CommandLinksWithoutIconAndCancel) {
    TestApplication();
    TTaskDialog d;
    d.Caption = "Open";
    d.Title = "There is already a file open with that name";
    d.Text = "You can replace the existing data, or rename the file and keep both";
    d.UseCommandLinks = true;
    d.CancelButton = true;
    d.AllowCancellation = true;
    d.DefaultButton = TaskDialogCancel;
    d.Buttons = {{100, "Open and Replace", "Open the file and replace the existing data"},
                 {101, "Rename", "The file you are opening will be opened as \"img(2)\""},
                 {102, "Don't open", {}}};
    TTaskDialogWidget w(d);
    w.show();
    // The description sets no MainIcon, so no label with the object name "icon" is found.
    EXPECT_EQ(w.findChild<QLabel*>("icon"), nullptr);
    EXPECT_FALSE(qobject_cast<QCommandLinkButton*>(w.Button(100))->isDefault());
    // QCommandLinkButton derives from QPushButton, so this cast would accept either kind. What
    // counts is the default flag, which DefaultButton moves from the first link to Cancel.
    EXPECT_TRUE(qobject_cast<QPushButton*>(w.Button(TaskDialogCancel))->isDefault());
    EXPECT_FALSE(SaveScreenshot(w, "name-clash-dialog").isEmpty());
    ribbonclicks::MouseClick(w.Button(101));
    EXPECT_EQ(w.Result(), 101);
}

}  // namespace

namespace {

// Every message has a button that closes it: the camera's failures and
// refusals (the error look, no buttons of their own), the warnings about a
// file read (changed names, pages left out); each closed with its OK button,
// with Esc and with the close box, answering OK every way.
TEST(TaskDialogWidget, AMessageWithoutButtonsOfItsOwnHasOneThatClosesIt) {
    TestApplication();
    auto cameraGone = [] {
        TTaskDialog d = ErrorDialog();
        d.Title = "The camera is not available";
        d.Text = "The camera \"Simulated camera\" was removed.";
        return d;
    };
    auto namesChanged = [] {
        TTaskDialog d;
        d.Caption = "Open";
        d.Title = "Some names or texts in the file's stored data were changed";
        d.Text = "\"cells.tif\" was read with its stored data kept.";
        d.MainIcon = TTaskDialogIcon::Warning;
        return d;
    };
    enum class TWay { Button, Escape, CloseBox };
    // Two descriptions times three ways give six dialogs. Each pass builds a new one, because the
    // pass before has closed its own.
    for (const TTaskDialog& spec : {cameraGone(), namesChanged()}) {
        for (TWay way : {TWay::Button, TWay::Escape, TWay::CloseBox}) {
            TTaskDialogWidget w(spec);
            w.show();
            auto* ok = qobject_cast<QPushButton*>(w.Button(TaskDialogOK));
            ASSERT_NE(ok, nullptr) << spec.Title;
            EXPECT_EQ(ok->text(), "OK");
            EXPECT_TRUE(ok->isVisible());
            EXPECT_TRUE(ok->isDefault());
            switch (way) {
                case TWay::Button: ribbonclicks::MouseClick(ok); break;
                case TWay::Escape:
                    ribbonclicks::BringToFront(&w);
                    ribbonclicks::WindowKey(Qt::Key_Escape);
                    break;
                case TWay::CloseBox: w.close(); break;
            }
            EXPECT_FALSE(w.isVisible()) << spec.Title << " " << int(way);
            EXPECT_EQ(w.Result(), TaskDialogOK) << spec.Title << " " << int(way);
        }
    }
    // a question keeps only its own answers
    TTaskDialog question = ErrorDialog();
    // One button in the description is enough to keep the OK button from being added. The buttons
    // exist once the widget is built, so this check needs no show().
    question.Buttons = {{7, "Retry", {}}};
    TTaskDialogWidget w(question);
    EXPECT_EQ(w.Button(TaskDialogOK), nullptr);
}

}  // namespace
