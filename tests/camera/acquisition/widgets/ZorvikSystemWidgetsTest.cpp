// The driver file dialog of the camera system: what the request asks for is
// what the desktop's file dialog shows, and only an existing file can be chosen.

#include <gtest/gtest.h>

#include <QFileDialog>
#include <memory>

#include "camera/acquisition/widgets/ZorvikSystemWidgets.h"
#include "camera/acquisition/ZorvikForms.h"
#include "platform/widgets/DesktopDialogs.h"
#include "support/QtApplication.h"

TEST(ZorvikSystemWidgets, DriverFileDialogFollowsTheRequest) {
    // Qt needs an application object before the first widget is constructed, so this call has to
    // stay ahead of the QFileDialog.
    TestApplication();
    TZorvikDriverFileRequest request;
    request.Title = "Select Zorvik Driver";
    request.FileNameLabel = "Zorvik File:";
    request.DefaultSuffix = "so";
    request.Folder = "/tmp";
    request.Filters = {{"Zorvik Drivers", "libzorvik*.so"}, {"All Drivers", "*.so"}};
    // A zero-based index into Filters: 0 picks the first pair, so the dialog must open on "Zorvik
    // Drivers (libzorvik*.so)".
    request.SelectedFilter = 0;
    request.FileName = "libzorvik64.so";
    auto dialog = std::make_unique<QFileDialog>();
    // The request reaches the dialog in two steps: DriverFileDialog turns it into a dialog
    // description, and ConfigureFileDialog applies that to the Qt object. The expectations below
    // read the result back from Qt, so they cover both steps.
    ConfigureFileDialog(*dialog, DriverFileDialog(request));
    EXPECT_EQ(dialog->windowTitle(), "Select Zorvik Driver");
    EXPECT_EQ(dialog->labelText(QFileDialog::FileName), "Zorvik File:");
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(dialog->defaultSuffix(), "so");
    EXPECT_TRUE(dialog->filter().testFlag(QDir::Hidden));
    // Each label and pattern pair is joined as "label (pattern)", the form in which Qt finds the
    // pattern between the parentheses.
    EXPECT_EQ(dialog->nameFilters(), (QStringList{"Zorvik Drivers (libzorvik*.so)", "All Drivers (*.so)"}));
    EXPECT_EQ(dialog->selectedNameFilter(), "Zorvik Drivers (libzorvik*.so)");
    EXPECT_EQ(dialog->directory().absolutePath(), "/tmp");
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
}

TEST(ZorvikSystemWidgets, InstallingSetsTheChooserAndShowsWindows) {
    TestApplication();
    InstallZorvikSystemWidgets();
    EXPECT_NE(ZorvikDriverFileChooser(), nullptr);
    QWidget window;
    ShowZorvikForm(&window, false);
    EXPECT_TRUE(window.isVisible());
    ShowZorvikForm(nullptr, false);  // nothing to show
    // The chooser and the form shower are held outside this test, so both are replaced with empty
    // ones before it ends; otherwise later tests in the same process would still run with them.
    SetZorvikDriverFileChooser(nullptr);
    RegisterZorvikFormShower({});
}
