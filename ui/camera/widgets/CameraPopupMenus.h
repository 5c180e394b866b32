#pragma once
// The pop-up menu of the camera explorer's tree, built afresh each time it
// opens from the selected node:
// - the system node: load or unload the camera driver (only while the
//   diagnostic switch EnableManualZorvikLoad is on) and, with Ctrl held,
//   "Enable Diagnostics on Next Launch";
// - the "Cameras" node (EnableManualZorvikLoad on): open or close every camera;
// - a camera node: open or close it (EnableManualZorvikLoad on), rename it;
// - a profile node above profile 1: rename it.
// Every other node gives an empty menu.
//
// What the menu holds is a pure function of the node's state
// (TreeMenuItems), so its rules test without widgets; the builder turns the
// items into actions. A command acts on the node selected when it is clicked
// and does nothing when that node is no longer the one the item was made for
// (another node, or a camera that went meanwhile).

#include <QMetaObject>

#include <cstdint>
#include <string>
#include <vector>

#include "camera/driver/ZorvikInterfaces.h"

class QMenu;
class QTreeWidget;
class TTreeNodeSystem;

enum class TTreeMenuCommand {
    None,  // a separator line
    LoadDriver,
    UnloadDriver,
    ToggleDiagnostics,
    OpenCameras,
    CloseCameras,
    OpenCamera,
    CloseCamera,
    RenameCamera,
    RenameProfile,
};

// What the menu of a node depends on.
struct TTreeMenuState {
    int Kind = -1;             // the node's TTreeNodeSystemKind; -1: no node selected
    bool HasSystem = false;    // the node has a camera system
    bool HasCamera = false;    // the node has a camera
    std::int32_t Profile = 0;  // the profile number of a profile node
    bool ManualLoad = false;   // EnableManualZorvikLoad
    bool CtrlHeld = false;
    bool DiagnosticsEnabled = false;
    bool Loaded = false;            // the driver is loaded
    bool Unloading = false;         // an unload waits for its cameras to close
    std::string DriverName;         // the system's driver path
    bool DriverFileUsable = false;  // DriverFileUsable(DriverName)
    int OpenCameras = 0;            // of the system's cameras
    int ClosedCameras = 0;
    bool CameraOpen = false;  // the node's camera
    std::string CameraName;   // its display name
    std::string ProfileName;  // the name of the node's profile
};

struct TTreeMenuItem {
    std::string Caption;  // empty for a separator
    TTreeMenuCommand Command = TTreeMenuCommand::None;
    bool Enabled = true;
    bool Checkable = false;
    bool Checked = false;

    bool operator==(const TTreeMenuItem&) const = default;
};

// The items of the menu for State, in order.
std::vector<TTreeMenuItem> TreeMenuItems(const TTreeMenuState& State);

// Whether the driver path names an existing regular file (links followed) by
// an absolute path: only then can loading it open the file that was checked.
bool DriverFileUsable(const std::string& DriverName);

// Reads the state of a node (nullptr: no node) from the model.
TTreeMenuState TreeMenuStateOf(const TTreeNodeSystem* Node, bool CtrlHeld);

// Whether the Ctrl key is held now.
bool CtrlKeyHeld();

// Fills the menu of a tree of TTreeNodeSystem nodes when it opens. Owns
// neither the tree nor the menu; both must outlive it.
class TPopupMenuTreeViewCameras {
public:
    TPopupMenuTreeViewCameras(QTreeWidget* ATreeView, QMenu* AMenu);
    ~TPopupMenuTreeViewCameras();
    TPopupMenuTreeViewCameras(const TPopupMenuTreeViewCameras&) = delete;
    TPopupMenuTreeViewCameras& operator=(const TPopupMenuTreeViewCameras&) = delete;

    QMenu* Menu() const { return fMenu; }

    // Rebuilds the menu for the selected node, reading the Ctrl key.
    void MenuPopup();
    // Rebuilds it as with the Ctrl key held or not.
    void BuildMenu(bool CtrlHeld);
    // Runs a command on the selected node, when that node is still of the
    // kind (and for the camera) the command was offered for.
    void Execute(TTreeMenuCommand Command, int Kind, TZorvikCameraInterface* Camera);

private:
    TTreeNodeSystem* SelectedNode() const;

    QTreeWidget* fTreeView;
    QMenu* fMenu;
    QMetaObject::Connection fPopup;
};
