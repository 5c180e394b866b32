/*
 * Fills the camera tree's popup menu each time it is about to show and carries out the chosen
 * command. The selected node, its system and the diagnostics settings are first copied into a
 * plain state, from which the list of items is worked out without touching driver or widgets; the
 * menu's actions are then made from that list. A triggered action does not rely on that state: it
 * looks at the selection and the system again, because cameras may go and an unload may begin
 * while the menu is open. Camera pointers are therefore compared with the system's list before
 * they are used.
 */
#include "ui/camera/widgets/CameraPopupMenus.h"

#include <QAction>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QTreeWidget>

#include <algorithm>

#include "camera/driver/ZorvikDiagnostics.h"
#include "core/RegistryHelper.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"
#include "ui/camera/AssistControls.h"
#include "ui/camera/widgets/TreeViews.h"

namespace {

RESOURCE_STRING(SMenuUnloadDriver, "Unload Camera Driver");
RESOURCE_STRING(SMenuUnloadingDriver, "Unloading Camera Driver...");
RESOURCE_STRING(SMenuLoadDriver, "Load Camera Driver");
RESOURCE_STRING(SMenuLoadDriverInvalid, "Load Camera Driver (Path to Driver Invalid)");
RESOURCE_STRING(SMenuLoadDriverUndefined, "Load Camera Driver (Path to Driver Undefined)");
RESOURCE_STRING(SMenuDiagnostics, "Enable Diagnostics on Next Launch");
RESOURCE_STRING(SMenuOpenCameras, "Open Cameras");
RESOURCE_STRING(SMenuCloseCameras, "Close Cameras");
RESOURCE_STRING(SMenuOpenCamera, "Open %s");
RESOURCE_STRING(SMenuCloseCamera, "Close %s");
RESOURCE_STRING(SMenuRename, "Rename %s");

TTreeMenuItem Item(const TResourceString& Caption, TTreeMenuCommand Command) {
    return {LoadResString(Caption), Command};
}

// Puts Name in place of the caption's %s, so "Open %s" with "Cam A" becomes "Open Cam A".
TTreeMenuItem Item(const TResourceString& Caption, const std::string& Name, TTreeMenuCommand Command) {
    return {Format(LoadResString(Caption), {Name}), Command};
}

// Compares addresses only and never dereferences Camera, so it may be asked about a pointer whose
// camera has already been freed.
bool Contains(const TZorvikCameraList& Cameras, const TZorvikCameraInterface* Camera) {
    return std::find(Cameras.begin(), Cameras.end(), Camera) != Cameras.end();
}

}  // namespace

// The items come in menu order, and an empty result means there is nothing to offer for the node.
// Load, unload, open and close appear only with manual loading; renaming and the diagnostics item
// do not depend on it.
std::vector<TTreeMenuItem> TreeMenuItems(const TTreeMenuState& S) {
    std::vector<TTreeMenuItem> items;
    switch (S.Kind) {
        case skSystemNode:
            if (!S.HasSystem) break;
            if (S.ManualLoad) {
                // Unloading is tested before Loaded, so the greyed item wins whatever Loaded says
                // during an unload.
                if (S.Unloading) {
                    // the cameras are closing; nothing is asked of the driver meanwhile
                    TTreeMenuItem unloading = Item(SMenuUnloadingDriver, TTreeMenuCommand::UnloadDriver);
                    unloading.Enabled = false;
                    items.push_back(unloading);
                } else if (S.Loaded) {
                    items.push_back(Item(SMenuUnloadDriver, TTreeMenuCommand::UnloadDriver));
                } else {
                    TTreeMenuItem load = Item(SMenuLoadDriver, TTreeMenuCommand::LoadDriver);
                    // The item stays visible but disabled, and its caption tells why: an empty
                    // driver name reads "Undefined", a name that fails the file check reads
                    // "Invalid".
                    if (!S.DriverFileUsable) {
                        load.Enabled = false;
                        load.Caption =
                            LoadResString(S.DriverName.empty() ? SMenuLoadDriverUndefined : SMenuLoadDriverInvalid);
                    }
                    items.push_back(load);
                }
            }
            if (S.CtrlHeld) {
                TTreeMenuItem diagnostics = Item(SMenuDiagnostics, TTreeMenuCommand::ToggleDiagnostics);
                diagnostics.Checkable = true;
                diagnostics.Checked = S.DiagnosticsEnabled;
                items.push_back(diagnostics);
            }
            break;
        case skCameraListNode:
            if (!S.HasSystem || !S.ManualLoad || S.Unloading) break;
            // Both items can appear together: with two closed cameras and one open, "Open Cameras"
            // is followed by "Close Cameras". With no cameras neither does.
            if (S.ClosedCameras > 0) items.push_back(Item(SMenuOpenCameras, TTreeMenuCommand::OpenCameras));
            if (S.OpenCameras > 0) items.push_back(Item(SMenuCloseCameras, TTreeMenuCommand::CloseCameras));
            break;
        case skCameraNode:
            if (!S.HasCamera) break;
            if (S.ManualLoad) {
                TTreeMenuItem item = S.CameraOpen ? Item(SMenuCloseCamera, S.CameraName, TTreeMenuCommand::CloseCamera)
                                                  : Item(SMenuOpenCamera, S.CameraName, TTreeMenuCommand::OpenCamera);
                // the camera closes for the unload under way
                item.Enabled = !S.Unloading;
                items.push_back(item);
                // An item without a command stands for a separator; BuildMenu recognises it by the
                // command None.
                items.push_back({});
            }
            // Renaming stays enabled during an unload, in step with Execute, which lets it through
            // as well.
            items.push_back(Item(SMenuRename, S.CameraName, TTreeMenuCommand::RenameCamera));
            break;
        case skCameraProfileNode:
            if (S.HasCamera && S.Profile > 1)
                items.push_back(Item(SMenuRename, S.ProfileName, TTreeMenuCommand::RenameProfile));
            break;
        default:
            break;
    }
    return items;
}

// A usable name is an absolute path to an existing file, so the answer does not depend on the
// current directory, and a folder does not count. A name with a NUL inside is refused first, since
// file calls taking C strings would stop at it.
bool DriverFileUsable(const std::string& DriverName) {
    if (DriverName.empty() || DriverName.find('\0') != std::string::npos) return false;
    const QFileInfo info(QString::fromStdString(DriverName));
    return info.isAbsolute() && info.isFile();
}

TTreeMenuState TreeMenuStateOf(const TTreeNodeSystem* Node, bool CtrlHeld) {
    TTreeMenuState s;
    s.CtrlHeld = CtrlHeld;
    s.ManualLoad = ZorvikDiagnostics().EnableManualZorvikLoad;
    s.DiagnosticsEnabled = ZorvikDiagnostics().Enabled;
    // Without a node only the Ctrl state and the two diagnostics settings are filled in; the rest
    // keeps its defaults.
    if (!Node) return s;
    s.Kind = Node->Kind();
    s.Profile = Node->Profile();
    TZorvikSystemInterface* system = Node->System();
    s.HasSystem = system != nullptr;
    if (system) {
        s.Loaded = system->Loaded();
        s.Unloading = system->Unloading();
        s.DriverName = system->DriverName();
        s.DriverFileUsable = DriverFileUsable(s.DriverName);
        // The conditional picks which counter to increment: three cameras with one open count as
        // one open and two closed.
        for (TZorvikCameraInterface* camera : system->Cameras()) ++(camera->IsOpen() ? s.OpenCameras : s.ClosedCameras);
    }
    // A node whose camera the system no longer has stands for nothing.
    TZorvikCameraInterface* camera = Node->Camera();
    // This check has to come before the camera's state and name are read, as the node may still
    // hold a pointer to a camera that is gone.
    s.HasCamera = camera && system && Contains(system->Cameras(), camera);
    if (s.HasCamera) {
        s.CameraOpen = camera->IsOpen();
        s.CameraName = camera->DisplayName();
        // The name is asked for only when the index is in range: with a ProfileCount of 4, that is
        // for profiles 2 and 3.
        if (s.Kind == skCameraProfileNode && s.Profile > 1)
            if (TZorvikParamsInterface* params = camera->Params())
                if (s.Profile < params->ProfileCount()) s.ProfileName = params->GetProfileName(s.Profile);
    }
    return s;
}

// Asks the window system for the keys held right now, not the state as of the last event Qt
// handled.
bool CtrlKeyHeld() { return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier); }

// ---------------------------------------------------------------------------
// TPopupMenuTreeViewCameras

TPopupMenuTreeViewCameras::TPopupMenuTreeViewCameras(QTreeWidget* ATreeView, QMenu* AMenu)
    : fTreeView(ATreeView), fMenu(AMenu) {
    // aboutToShow comes before the menu is displayed, so the rebuilt items are the ones seen. With
    // the menu as context, the connection also ends if the menu is destroyed first.
    fPopup = QObject::connect(fMenu, &QMenu::aboutToShow, fMenu, [this] { CallGuarded([this] { MenuPopup(); }); });
}

TPopupMenuTreeViewCameras::~TPopupMenuTreeViewCameras() { QObject::disconnect(fPopup); }

TTreeNodeSystem* TPopupMenuTreeViewCameras::SelectedNode() const {
    const QList<QTreeWidgetItem*> selected = fTreeView->selectedItems();
    return selected.isEmpty() ? nullptr : TTreeNodeSystem::From(selected.first());
}

void TPopupMenuTreeViewCameras::MenuPopup() { BuildMenu(CtrlKeyHeld()); }

void TPopupMenuTreeViewCameras::BuildMenu(bool CtrlHeld) {
    // Clearing deletes the previous actions the menu owns, and their connections go with them.
    fMenu->clear();
    TTreeNodeSystem* node = SelectedNode();
    const TTreeMenuState state = TreeMenuStateOf(node, CtrlHeld);
    // The node is dereferenced only when the state has a camera, which a missing node cannot give.
    TZorvikCameraInterface* camera = state.HasCamera ? node->Camera() : nullptr;
    for (const TTreeMenuItem& item : TreeMenuItems(state)) {
        if (item.Command == TTreeMenuCommand::None) {
            fMenu->addSeparator();
            continue;
        }
        QAction* action = fMenu->addAction(QString::fromStdString(item.Caption));
        action->setEnabled(item.Enabled);
        action->setCheckable(item.Checkable);
        action->setChecked(item.Checked);
        const TTreeMenuCommand command = item.Command;
        // The kind and camera are captured as they were when the menu was built, so that Execute
        // can tell whether the selection still matches them.
        const int kind = state.Kind;
        QObject::connect(action, &QAction::triggered, action, [this, action, command, kind, camera] {
            CallGuarded([&] { Execute(command, kind, camera); });
            // Qt flips a checkable action's mark on the click itself. Setting it from the real
            // setting puts the mark right when Execute returned without toggling.
            if (action->isCheckable()) action->setChecked(ZorvikDiagnostics().Enabled);
        });
    }
}

// Does nothing unless the selected node still has the kind, and for camera commands the very
// camera, that the menu was built for. Camera may point to a freed object, so it is only compared
// until the system's list confirms it.
void TPopupMenuTreeViewCameras::Execute(TTreeMenuCommand Command, int Kind, TZorvikCameraInterface* Camera) {
    TTreeNodeSystem* node = SelectedNode();
    if (!node || node->Kind() != Kind) return;
    TZorvikSystemInterface* system = node->System();
    if (!system) return;
    const bool cameraCommand = Kind == skCameraNode || Kind == skCameraProfileNode;
    if (cameraCommand && (!Camera || node->Camera() != Camera || !Contains(system->Cameras(), Camera))) return;
    // An item of a menu that stayed open since before an unload began: the
    // driver and its cameras take nothing new until the unload has ended.
    if (system->Unloading() && Command != TTreeMenuCommand::ToggleDiagnostics &&
        Command != TTreeMenuCommand::RenameCamera && Command != TTreeMenuCommand::RenameProfile)
        return;
    switch (Command) {
        case TTreeMenuCommand::LoadDriver:
            // the file is checked again: it may have gone since the menu opened
            if (!system->Loaded() && DriverFileUsable(system->DriverName())) system->Load(false);
            break;
        case TTreeMenuCommand::UnloadDriver:
            system->Unload();
            break;
        case TTreeMenuCommand::ToggleDiagnostics: {
            // A reference to the shared setting: the flip takes effect in memory even if the
            // registry key cannot be opened, in which case it is just not stored.
            bool& enabled = ZorvikDiagnostics().Enabled;
            enabled = !enabled;
            TRegistryHelper registry;
            if (registry.OpenKey(system->GetRegistryKey(prkDiagnostics), true)) registry.PutBool("Enabled", enabled);
            break;
        }
        case TTreeMenuCommand::OpenCameras: {
            bool madeActive = false;
            // Loops over a copy, because opening a camera may change the system's own list and
            // invalidate its iterators.
            const TZorvikCameraList cameras = system->Cameras();
            for (TZorvikCameraInterface* camera : cameras) {
                // a camera that an earlier opening took away is skipped
                if (!Contains(system->Cameras(), camera) || camera->IsOpen()) continue;
                camera->Open();
                // Only the first camera opened here can become active, and only if none is: with A
                // and B closed and none active, both open and A becomes active.
                if (!madeActive && !system->ActiveCamera()) {
                    system->SetActiveCamera(camera);
                    madeActive = true;
                }
            }
            break;
        }
        case TTreeMenuCommand::CloseCameras: {
            // A copy again, and each entry is looked up in the live list before it is used, as
            // closing one camera may change that list.
            const TZorvikCameraList cameras = system->Cameras();
            for (TZorvikCameraInterface* camera : cameras)
                if (Contains(system->Cameras(), camera) && camera->IsOpen()) camera->BeginClose();
            break;
        }
        case TTreeMenuCommand::OpenCamera:
            // Unlike "Open Cameras", this makes the camera active even when another one already
            // is.
            Camera->Open();
            Camera->SetActiveCamera(true);
            break;
        case TTreeMenuCommand::CloseCamera:
            // the window goes on at once; the camera shows it is closing
            Camera->BeginClose();
            break;
        case TTreeMenuCommand::RenameCamera:
        case TTreeMenuCommand::RenameProfile:
            // Opens the in-place editor on the node's first column and returns while it is still
            // open; no name is changed at this point.
            fTreeView->editItem(node, 0);
            break;
        case TTreeMenuCommand::None:
            break;
    }
}
