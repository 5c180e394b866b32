/*
 * Covers three desktop services: file dialogs, the busy state and dropped files. A description is
 * applied to a QFileDialog and its result read back, without running the dialog modally. The busy
 * service is tried on a probe widget that counts the events reaching it, so blocked input shows as
 * a count that stays at zero while paints go on. A drop is reduced to the paths of its local
 * files.
 */
#include "platform/widgets/DesktopDialogs.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <QTest>
#include <QWidget>

#include "support/QtApplication.h"
#include "support/TempFolder.h"

namespace {

TEST(DesktopDialogs, AFileDialogIsSetUpAsDescribed) {
    TestApplication();
    TTempFolder folder;
    folder.Write("a.png", "x");
    TFileDialog spec;
    spec.Kind = TFileDialogKind::Save;
    spec.Classic = true;
    spec.Title = "Save As";
    spec.FileNameLabel = "File name";
    spec.OkLabel = "OK";
    spec.FileName = "cells";
    spec.Folder = folder.Path();
    spec.Filters = {{"Tagged Image File Format (*.tif;*.tiff)", "*.tif;*.tiff"}, {"Portable Network Graphics (*.png)", "*.png"}};
    // Counts from 1, so 2 selects the PNG filter; the result reports the same numbering. The
    // semicolons between patterns become the blanks Qt expects.
    spec.FilterIndex = 2;
    spec.OverwritePrompt = true;
    QFileDialog d;
    ConfigureFileDialog(d, spec);
    EXPECT_EQ(d.acceptMode(), QFileDialog::AcceptSave);
    EXPECT_TRUE(d.testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_FALSE(d.testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(d.windowTitle(), "Save As");
    EXPECT_EQ(d.labelText(QFileDialog::Accept), "OK");
    EXPECT_EQ(d.nameFilters(),
              QStringList({"Tagged Image File Format (*.tif *.tiff)", "Portable Network Graphics (*.png)"}));
    EXPECT_EQ(d.selectedNameFilter(), "Portable Network Graphics (*.png)");
    EXPECT_EQ(d.directory().absolutePath().toStdString(), folder.Path());
    d.show();
    EXPECT_FALSE(SaveScreenshot(d, "save-as-file-dialog").isEmpty());
    const TFileDialogResult r = FileDialogResult(d, spec);
    ASSERT_EQ(r.Files.size(), 1u);
    // The typed name comes back joined to the folder and without an extension, although the PNG
    // filter is selected.
    EXPECT_EQ(r.Files[0], folder.File("cells"));
    EXPECT_EQ(r.FilterIndex, 2);

    TFileDialog open;
    open.MultiSelect = true;
    open.FileMustExist = true;
    QFileDialog o;
    ConfigureFileDialog(o, open);
    EXPECT_EQ(o.acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(o.fileMode(), QFileDialog::ExistingFiles);
    // The description left OverwritePrompt unset, so Qt's own confirmation, which is on by
    // default, has to be switched off explicitly.
    EXPECT_TRUE(o.testOption(QFileDialog::DontConfirmOverwrite));
}

// Counts what reaches it.
class TProbe : public QWidget {
public:
    int Keys = 0, Paints = 0, Closes = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++Keys; }
    void paintEvent(QPaintEvent*) override { ++Paints; }
    // Accepts the close, so a close() that returns false can only mean the event was stopped
    // before it got here.
    void closeEvent(QCloseEvent* e) override {
        ++Closes;
        e->accept();
    }
};

TEST(DesktopDialogs, TheBusyServiceBlocksInputButLetsWindowsPaint) {
    TestApplication();
    TQtBusyService busy;
    TProbe w;
    w.resize(100, 80);
    w.show();
    QCoreApplication::processEvents();

    busy.BlockInput();
    busy.BlockInput();  // nested
    // Blocks are counted: two blocks less one unblock leave one, so input stays blocked until the
    // second unblock further down.
    busy.UnblockInput();
    EXPECT_TRUE(busy.InputBlocked());
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &key);
    EXPECT_FALSE(w.close());  // refused while blocked
    EXPECT_TRUE(w.isVisible());
    // Taken after the window's first paints, so that only a paint served by ProcessPaints can
    // raise the count.
    const int paints = w.Paints;
    w.update();
    busy.ProcessPaints();
    EXPECT_GT(w.Paints, paints);
    // Checked after ProcessPaints too: the key sent during the block was neither delivered at once
    // nor handed on with the paints.
    EXPECT_EQ(w.Keys, 0);
    busy.UnblockInput();
    EXPECT_FALSE(busy.InputBlocked());
    QCoreApplication::sendEvent(&w, &key);
    EXPECT_EQ(w.Keys, 1);

    busy.PushCursor(TBusyCursorKind::HourGlass);
    busy.PushCursor(TBusyCursorKind::AppStart);
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
    // Override cursors stack, so each push needs its own pop; after one pop the hourglass would
    // still be in force.
    busy.PopCursor();
    busy.PopCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(w.close());
}

TEST(DesktopDialogs, ADropGivesItsLocalFilesInOrder) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/data/b.tif"), QUrl("https://example.org/a.png"),
                  QUrl::fromLocalFile("/data/with blank/a.png")});
    // The web address is left out, the other two keep their order in the drop, and the blank in
    // the path stays a blank.
    EXPECT_EQ(DroppedLocalFiles(data), (std::vector<std::string>{"/data/b.tif", "/data/with blank/a.png"}));
    EXPECT_TRUE(DroppedLocalFiles(QMimeData()).empty());
}

}  // namespace
