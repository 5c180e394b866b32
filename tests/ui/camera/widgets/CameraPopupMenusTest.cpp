// The rules of the explorer tree's pop-up menu (what each node kind offers
// under which switches) and the driver path check. The commands themselves
// run on the real camera system in ExplorerFormTest.cpp.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/TempFolder.h"
#include "ui/camera/widgets/CameraPopupMenus.h"
#include "ui/camera/widgets/TreeViews.h"

namespace {

using C = TTreeMenuCommand;

// Each item as "caption" with "-" for a separator, "(off)" when disabled and
// "[x]"/"[ ]" when checkable.
std::vector<std::string> Menu(const TTreeMenuState& S) {
    std::vector<std::string> out;
    for (const TTreeMenuItem& item : TreeMenuItems(S)) {
        // The command alone marks a separator. Its caption and flags are not looked at, so a
        // separator is just "-" in the expected lists.
        if (item.Command == C::None) {
            out.push_back("-");
            continue;
        }
        // The suffixes go on in a fixed order, "(off)" first and the check mark last. A checkable
        // item that is unchecked and disabled would read "Text (off) [ ]".
        std::string text = item.Caption;
        if (!item.Enabled) text += " (off)";
        if (item.Checkable) text += item.Checked ? " [x]" : " [ ]";
        out.push_back(text);
    }
    return out;
}

// Gives the baseline the cases start from: a system exists and its driver file counts as usable.
// Everything not set here keeps the default of TTreeMenuState, so a case names just what it
// changes. The path is only text; the usable flag is set by hand and no such file is needed.
TTreeMenuState Node(TTreeNodeSystemKind Kind) {
    TTreeMenuState s;
    s.Kind = Kind;
    s.HasSystem = true;
    s.DriverName = "/opt/driver/libzorvik64.so";
    s.DriverFileUsable = true;
    return s;
}

// Adds a camera to the Node baseline. CameraName turns up in the captions of a camera node and
// ProfileName in those of a profile node. Profile matters for the latter: profile 2 can be
// renamed, profile 1 offers nothing.
TTreeMenuState Camera(TTreeNodeSystemKind Kind, bool Open, std::int32_t Profile = 0) {
    TTreeMenuState s = Node(Kind);
    s.HasCamera = true;
    s.CameraOpen = Open;
    s.CameraName = "Bench";
    s.Profile = Profile;
    s.ProfileName = "Snapshot";
    return s;
}

TEST(CameraPopupMenus, EachNodeKindOffersItsItemsUnderTheSwitches) {
    struct Case {
        const char* Name;
        TTreeMenuState State;
        std::vector<std::string> Items;
    };
    // Takes the state by value, changes the copy and returns it, so a case can be written as one
    // expression inside the table.
    auto with = [](TTreeMenuState S, auto Change) {
        Change(S);
        return S;
    };
    // ManualLoad is the switch the case names speak of. With it off, a system node has no load or
    // unload item and a camera node keeps only its rename item.
    auto manual = [](TTreeMenuState& S) { S.ManualLoad = true; };
    const std::vector<Case> cases = {
        {"no node", TTreeMenuState{}, {}},
        {"system, switch off", Node(skSystemNode), {}},
        {"system, switch off, ctrl", with(Node(skSystemNode), [](auto& S) { S.CtrlHeld = true; }),
         {"Enable Diagnostics on Next Launch [ ]"}},
        {"system without a system", with(Node(skSystemNode), [](auto& S) {
             // A missing system outweighs both switches: even the diagnostics item, which
             // otherwise needs nothing but Ctrl, is gone.
             S.HasSystem = false;
             S.ManualLoad = S.CtrlHeld = true;
         }),
         {}},
        {"system, not loaded", with(Node(skSystemNode), manual), {"Load Camera Driver"}},
        {"system, loaded, ctrl, diagnostics on", with(Node(skSystemNode), [](auto& S) {
             S.ManualLoad = S.Loaded = S.CtrlHeld = S.DiagnosticsEnabled = true;
         }),
         {"Unload Camera Driver", "Enable Diagnostics on Next Launch [x]"}},
        {"system, unloading, ctrl", with(Node(skSystemNode), [](auto& S) {
             // Unloading wins over Loaded. The unload item turns into a disabled progress text,
             // while the diagnostics item stays usable.
             S.ManualLoad = S.Loaded = S.Unloading = S.CtrlHeld = true;
         }),
         {"Unloading Camera Driver... (off)", "Enable Diagnostics on Next Launch [ ]"}},
        {"system, missing file", with(Node(skSystemNode), [](auto& S) {
             S.ManualLoad = true;
             // The path is still set here, so the caption says "Invalid". The next case clears the
             // name as well and gets "Undefined", so an empty name is told apart from a file that
             // cannot be used.
             S.DriverFileUsable = false;
         }),
         {"Load Camera Driver (Path to Driver Invalid) (off)"}},
        {"system, no path", with(Node(skSystemNode), [](auto& S) {
             S.ManualLoad = true;
             S.DriverName.clear();
             S.DriverFileUsable = false;
         }),
         {"Load Camera Driver (Path to Driver Undefined) (off)"}},
        {"cameras, switch off", with(Node(skCameraListNode), [](auto& S) { S.OpenCameras = S.ClosedCameras = 1; }),
         {}},
        {"cameras, one open one closed", with(Node(skCameraListNode), [](auto& S) {
             S.ManualLoad = true;
             // Opening needs at least one closed camera and closing at least one open one. With
             // one of each both items appear; with two open and none closed only "Close Cameras"
             // is left.
             S.OpenCameras = S.ClosedCameras = 1;
         }),
         {"Open Cameras", "Close Cameras"}},
        {"cameras, all open", with(Node(skCameraListNode), [](auto& S) {
             S.ManualLoad = true;
             S.OpenCameras = 2;
         }),
         {"Close Cameras"}},
        {"cameras, none", with(Node(skCameraListNode), manual), {}},
        {"cameras, unloading", with(Node(skCameraListNode), [](auto& S) {
             // During an unload the list node drops its item although two cameras are closed. A
             // single camera node differs: it keeps "Open Bench" but disables it.
             S.ManualLoad = S.Unloading = true;
             S.ClosedCameras = 2;
         }),
         {}},
        {"camera, switch off", Camera(skCameraNode, true), {"Rename Bench"}},
        {"camera open", with(Camera(skCameraNode, true), manual), {"Close Bench", "-", "Rename Bench"}},
        {"camera closed", with(Camera(skCameraNode, false), manual), {"Open Bench", "-", "Rename Bench"}},
        {"camera closing for an unload", with(Camera(skCameraNode, false), [](auto& S) {
             S.ManualLoad = S.Unloading = true;
         }),
         {"Open Bench (off)", "-", "Rename Bench"}},
        {"camera node whose camera went", with(Camera(skCameraNode, true), [](auto& S) {
             S.ManualLoad = true;
             // CameraOpen and CameraName are still set, yet without a camera even the rename item
             // disappears.
             S.HasCamera = false;
         }),
         {}},
        {"profile 2", Camera(skCameraProfileNode, true, 2), {"Rename Snapshot"}},
        {"profile 1", Camera(skCameraProfileNode, true, 1), {}},
        {"current settings", with(Camera(skCameraParamListNode, true), manual), {}},
        {"post processing", with(Camera(skCameraPostProcessignNode, true), manual), {}},
        {"options", with(Node(skOptionsNode), [](auto& S) { S.ManualLoad = S.CtrlHeld = true; }), {}},
        {"call tracer", with(Node(skOptionsTracer), [](auto& S) { S.ManualLoad = S.CtrlHeld = true; }), {}},
    };
    // Whole lists are compared, so order and separators count too. A mismatch prints the case name
    // and the remaining cases still run.
    for (const Case& c : cases) EXPECT_EQ(Menu(c.State), c.Items) << c.Name;

    // the commands behind the captions
    TTreeMenuState s = Camera(skCameraNode, false);
    s.ManualLoad = true;
    const std::vector<TTreeMenuItem> items = TreeMenuItems(s);
    // The closed camera gives open, separator and rename. The size is asserted first because the
    // next lines index the list; entry 1 is the separator.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].Command, C::OpenCamera);
    EXPECT_EQ(items[2].Command, C::RenameCamera);
}

TEST(CameraPopupMenus, OnlyAnAbsolutePathToARegularFileIsAUsableDriver) {
    TTempFolder folder;
    const std::string file = folder.Path() + "/libzorvik64.so";
    std::ofstream(file) << "x";
    const std::string link = folder.Path() + "/current.so";
    // The check follows links: this one ends at a regular file and is accepted, the dangling one
    // below is refused.
    std::filesystem::create_symlink(file, link);
    const std::string dangling = folder.Path() + "/gone.so";
    std::filesystem::create_symlink(folder.Path() + "/nothing", dangling);
    const std::string fifo = folder.Path() + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The working directory belongs to the whole process, so it is kept here and put back at the
    // end, before the temporary folder goes out of scope.
    const std::filesystem::path before = std::filesystem::current_path();
    // From inside the folder the relative names do lead to an existing file. Their refusal
    // therefore comes from being relative, not from being missing.
    std::filesystem::current_path(folder.Path());
    struct Case {
        std::string Path;
        bool Usable;
    };
    // The last entry holds a zero byte after the valid path. Read as a C string it would end there
    // and name the existing file, so it is refused only if the full length of the string is
    // considered.
    const std::vector<Case> cases = {
        {file, true},
        {link, true},
        {"", false},
        {folder.Path(), false},          // a folder
        {folder.Path() + "/missing.so", false},
        {dangling, false},
        {fifo, false},
        {"libzorvik64.so", false},       // exists here, but would be searched for
        {"./libzorvik64.so", false},
        {file + std::string(1, '\0') + "x", false},
    };
    for (const Case& c : cases) EXPECT_EQ(DriverFileUsable(c.Path), c.Usable) << c.Path;
    std::filesystem::current_path(before);
}

}  // namespace
