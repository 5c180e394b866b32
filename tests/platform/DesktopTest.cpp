#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/DebugOutput.h"
#include "platform/desktop/BusyState.h"
#include "platform/desktop/FileDialog.h"
#include "platform/desktop/TaskDialog.h"
#include "support/ScriptedDialogs.h"

namespace {

TEST(TaskDialog, WithoutAWorkingPresenterItIsNotShownButLogged) {
    std::vector<std::string> lines;
    SetDebugOutputSink([&](std::string_view l) { lines.emplace_back(l); });
    TTaskDialog d;
    d.Title = "Save changes?";
    d.Text = "Do you want to save changes?";
    EXPECT_EQ(ExecuteTaskDialog(d), TaskDialogNotShown);
    {
        // Installs itself for this block only; the null presenter checked at the end shows that it
        // left again.
        TScriptedTaskDialogs failing;
        failing.OnExecute = [](const TTaskDialog&) -> int { throw std::runtime_error("no display"); };
        EXPECT_EQ(ExecuteTaskDialog(d), TaskDialogNotShown);
    }
    SetDebugOutputSink({});
    // One line for each attempt, without a presenter and with the one that throws.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Save changes?: Do you want to save changes?");
    EXPECT_EQ(TaskDialogPresenter(), nullptr);
}

TEST(FileDialog, FiltersBecomeTheDesktopsForm) {
    // The text alternates name and mask, so the last name, which has no mask, is dropped.
    const auto filters = ParseFileFilter("All Files (*.*)|*.*|Tagged Image File Format (*.tif;*.tiff)|*.tif;*.tiff;*.tf8|"
                                         "Portable Network Graphics (*.png)|*.png|dangling");
    ASSERT_EQ(filters.size(), 3u);
    EXPECT_EQ(filters[1].Mask, "*.tif;*.tiff;*.tf8");
    struct {
        TFileDialogFilter in;
        const char* out;
    } cases[] = {
        {filters[0], "All Files (*.*)"},
        {filters[1], "Tagged Image File Format (*.tif *.tiff *.tf8)"},
        {filters[2], "Portable Network Graphics (*.png)"},
        {{"Raw Image Data", " *.dat ; "}, "Raw Image Data (*.dat)"},
        {{"", ""}, "(*)"},
    };
    // The list in brackets is rebuilt from the mask: *.tf8 appears although the name lacks it,
    // blanks and empty parts go, and an empty mask becomes (*).
    for (const auto& c : cases) EXPECT_EQ(DesktopNameFilter(c.in), c.out);
}

TEST(FileDialog, NoPresenterOrNoFileCountsAsCancelled) {
    TFileDialog d;
    TFileDialogResult r;
    // Left over from an earlier call; a cancelled dialog must clear it so that no caller opens an
    // old file.
    r.Files = {"stale"};
    EXPECT_FALSE(ExecuteFileDialog(d, r));
    EXPECT_TRUE(r.Files.empty());
    TScriptedFileDialogs files;
    files.Answers.push_back({{}, 1});
    EXPECT_FALSE(ExecuteFileDialog(d, r));
}

TEST(BusyState, GuardsUndoOnTheServiceTheyStartedOnWhateverHappens) {
    TRecordingBusyService busy;
    try {
        TBusyCursor cursor(TBusyCursorKind::HourGlass);
        TInputBlock block;
        // Runs while the input block is held, which PaintsBlocked confirms below.
        ProcessPaints();
        EXPECT_EQ(busy.Depth, 1);
        EXPECT_EQ(busy.Blocks, 1);
        throw std::runtime_error("encoding failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(busy.Depth, 0);
    EXPECT_EQ(busy.Blocks, 0);
    EXPECT_EQ(busy.PaintsBlocked, 1);
    {
        TBusyCursor cursor(TBusyCursorKind::AppStart);
        SetBusyService(nullptr);  // replaced meanwhile: the pop still reaches busy
    }
    EXPECT_EQ(busy.Depth, 0);
    SetBusyService(&busy);
}

}  // namespace
