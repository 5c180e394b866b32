/*
 * Keeps two Qt trees in step with the camera model. TTreeViewSystem builds the explorer's fixed
 * nodes and the camera nodes in its constructor, then edits them from handlers it adds to the
 * event lists of the system and of the cameras' parameters; these handlers find their node again
 * by searching down from the "Cameras" node. TTreeViewReadout builds its port, speed and gain
 * nodes in UpdateControl, while UpdateValue and a click just move the mark, whose lower end is
 * fLastLeafNode. Items hold plain pointers to model objects and do not own them.
 */
#include "ui/camera/widgets/TreeViews.h"

#include <QTreeWidgetItemIterator>
#include <QVariant>

#include <vector>

#include "camera/driver/ZorvikDiagnostics.h"
#include "camera/params/ZorvikParamReadout.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

namespace {

RESOURCE_STRING(SNodeSystem, "System");
RESOURCE_STRING(SNodeCameras, "Cameras");
RESOURCE_STRING(SNodeCurrentSettings, "Current Settings");
RESOURCE_STRING(SNodePostProcessing, "Post Processing");
RESOURCE_STRING(SNodeProfiles, "Profiles");
RESOURCE_STRING(SNodeOptions, "Options");
RESOURCE_STRING(SNodeAcquisition, "Acquisition");
RESOURCE_STRING(SNodeLiveLinks, "Live Links");
RESOURCE_STRING(SNodeCallTracer, "Call Tracer");
// The two templates take the name of a port or speed when the readout tree is built. UpdateTexts
// does not touch them; it looks up the fixed explorer captions above.
RESOURCE_STRING(SReadoutPort, "Readout Port: %s");
RESOURCE_STRING(SReadoutSpeed, "Speed: %s");

// Image indexes of the explorer's image list.
enum : int {
    imgSystem = 0,
    imgCallTracer = 1,
    imgCameras = 2,
    imgCamera = 3,
    imgCurrentSettings = 4,
    imgProfiles = 5,
    imgProfile = 6,
    imgOptions = 7,
    // Shares image 3 with imgCamera, so an image index does not identify the kind of a node; use
    // Kind() for that.
    imgAcquisition = 3,
    imgLiveLinks = 10,
    imgPostProcessing = 11,
};

QString Text(const std::string& S) { return QString::fromStdString(S); }

// Expands a node with all nodes under it.
void ExpandAll(QTreeWidgetItem* Node) {
    // Qt ignores setExpanded on an item that is not yet in a tree widget, so callers add the node
    // and its children first.
    Node->setExpanded(true);
    for (int i = 0; i < Node->childCount(); ++i) ExpandAll(Node->child(i));
}

}  // namespace

// ---------------------------------------------------------------------------
// TTreeNodeSystem

TTreeNodeSystem::TTreeNodeSystem(TTreeNodeSystemKind AKind, TZorvikSystemInterface* ASystem,
                                 TZorvikCameraInterface* ACamera, std::int32_t AProfile)
    : QTreeWidgetItem(NodeType), fKind(AKind), fSystem(ASystem), fCamera(ACamera), fProfile(AProfile) {}

// The type check is what makes the static_cast valid: an item created with another type number, or
// a null one, gives nullptr instead of a wrong cast.
TTreeNodeSystem* TTreeNodeSystem::From(QTreeWidgetItem* Item) {
    return Item && Item->type() == NodeType ? static_cast<TTreeNodeSystem*>(Item) : nullptr;
}

// ---------------------------------------------------------------------------
// TTreeViewSystem

TTreeViewSystem::TTreeViewSystem(QTreeWidget* ATreeView, const TImageList* AImages)
    : fTreeView(ATreeView), fImages(AImages), fSystem(TheZorvikSystem) {
    TTreeUpdateBracket bracket(fTreeView);
    AddNode(nullptr, skSystemNode, LoadResString(SNodeSystem), imgSystem);
    // The camera handlers and CameraNode use fCamerasNode without a null check, so it has to exist
    // before a camera node is added or an event is subscribed.
    fCamerasNode = AddNode(nullptr, skCameraListNode, LoadResString(SNodeCameras), imgCameras);
    fOptionsNode = AddNode(nullptr, skOptionsNode, LoadResString(SNodeOptions), imgOptions);
    fOptionsAcquisitionNode =
        AddNode(fOptionsNode, skOptionsAcquisition, LoadResString(SNodeAcquisition), imgAcquisition);
    fOptionsLiveLinksNode = AddNode(fOptionsNode, skOptionsLiveLinks, LoadResString(SNodeLiveLinks), imgLiveLinks);
    // Without call tracing the pointer stays null, and SelectOptionsTracerNode then returns
    // nullptr and leaves the selection alone.
    if (ZorvikDiagnostics().EnableCallTracing)
        fOptionsTracerNode = AddNode(fOptionsNode, skOptionsTracer, LoadResString(SNodeCallTracer), imgCallTracer);
    ExpandAll(fOptionsNode);
    // With no system the tree keeps just its fixed nodes, and nothing is subscribed that would
    // need removing later.
    if (!fSystem) return;
    for (TZorvikCameraInterface* camera : fSystem->Cameras()) AddCameraNode(camera);
    // Each Add from here on has its matching Remove in RemoveSystemEvents; a new event must be
    // entered in both places, or the list keeps a handler to a freed binder.
    fSystem->OnShutdown()->Add(this, &TTreeViewSystem::HandleShutdown);
    fSystem->OnCameraAdd()->Add(this, &TTreeViewSystem::HandleCameraAdd);
    fSystem->OnCameraDeleting()->Add(this, &TTreeViewSystem::HandleCameraDeleting);
    fSystem->OnCameraOpen()->Add(this, &TTreeViewSystem::HandleCameraOpen);
    fSystem->OnCameraClosing()->Add(this, &TTreeViewSystem::HandleCameraClosing);
    fSystem->OnCameraDisplayNameChange()->Add(this, &TTreeViewSystem::HandleCameraDisplayNameChange);
}

TTreeViewSystem::~TTreeViewSystem() { RemoveSystemEvents(); }

// Walks the whole tree with an explicit stack and looks up the caption again by node kind. Camera
// and profile nodes fall to the default case and keep their text, because their names come from
// the model and not from the resources.
void TTreeViewSystem::UpdateTexts() {
    auto caption = [](TTreeNodeSystemKind Kind) -> const TResourceString* {
        switch (Kind) {
            case skSystemNode: return &SNodeSystem;
            case skCameraListNode: return &SNodeCameras;
            case skOptionsNode: return &SNodeOptions;
            case skOptionsAcquisition: return &SNodeAcquisition;
            case skOptionsLiveLinks: return &SNodeLiveLinks;
            case skOptionsTracer: return &SNodeCallTracer;
            case skCameraParamListNode: return &SNodeCurrentSettings;
            case skCameraPostProcessignNode: return &SNodePostProcessing;
            case skCameraProfileListNode: return &SNodeProfiles;
            default: return nullptr;
        }
    };
    std::vector<QTreeWidgetItem*> pending;
    for (int i = 0; i < fTreeView->topLevelItemCount(); ++i) pending.push_back(fTreeView->topLevelItem(i));
    while (!pending.empty()) {
        QTreeWidgetItem* item = pending.back();
        pending.pop_back();
        for (int i = 0; i < item->childCount(); ++i) pending.push_back(item->child(i));
        if (TTreeNodeSystem* node = TTreeNodeSystem::From(item))
            if (const TResourceString* text = caption(node->Kind())) node->setText(0, Text(LoadResString(*text)));
    }
}

// Runs from the destructor and from the shutdown event, in either case at most once with effect:
// fSystem is null afterwards, and a second call returns at the top.
void TTreeViewSystem::RemoveSystemEvents() {
    if (!fSystem) return;
    // The camera nodes double as the record of which cameras were subscribed, since AddCameraNode
    // makes the node and adds the profile handlers together. That is why this loop needs the nodes
    // still in place.
    for (int i = 0; i < fCamerasNode->childCount(); ++i)
        if (TTreeNodeSystem* node = TTreeNodeSystem::From(fCamerasNode->child(i)))
            RemoveProfileEvents(node->Camera());
    fSystem->OnShutdown()->Remove(this, &TTreeViewSystem::HandleShutdown);
    fSystem->OnCameraAdd()->Remove(this, &TTreeViewSystem::HandleCameraAdd);
    fSystem->OnCameraDeleting()->Remove(this, &TTreeViewSystem::HandleCameraDeleting);
    fSystem->OnCameraOpen()->Remove(this, &TTreeViewSystem::HandleCameraOpen);
    fSystem->OnCameraClosing()->Remove(this, &TTreeViewSystem::HandleCameraClosing);
    fSystem->OnCameraDisplayNameChange()->Remove(this, &TTreeViewSystem::HandleCameraDisplayNameChange);
    fSystem = nullptr;
}

TTreeNodeSystem* TTreeViewSystem::AddNode(QTreeWidgetItem* Parent, TTreeNodeSystemKind Kind,
                                          const std::string& Caption, int ImageIndex,
                                          TZorvikCameraInterface* Camera, std::int32_t Profile) {
    // The node belongs to its parent item or to the tree as soon as it is added below; Qt then
    // deletes it with its owner unless a handler deletes it earlier.
    auto* node = new TTreeNodeSystem(Kind, fSystem, Camera, Profile);
    node->setText(0, Text(Caption));
    SetItemImageIndex(node, ImageIndex, fImages);
    if (Parent)
        Parent->addChild(node);
    else
        fTreeView->addTopLevelItem(node);
    return node;
}

TTreeNodeSystem* TTreeViewSystem::Select(TTreeNodeSystem* Node) {
    if (Node) fTreeView->setCurrentItem(Node);
    return Node;
}

// Finds the node by comparing camera pointers, not names, so a renamed camera is still found. The
// handlers treat a null result as a camera the tree does not show.
TTreeNodeSystem* TTreeViewSystem::CameraNode(TZorvikCameraInterface* ACamera) const {
    if (!ACamera) return nullptr;
    for (int i = 0; i < fCamerasNode->childCount(); ++i) {
        TTreeNodeSystem* node = TTreeNodeSystem::From(fCamerasNode->child(i));
        if (node && node->Camera() == ACamera) return node;
    }
    return nullptr;
}

// Gives nullptr for a closed camera too, because the "Profiles" node exists only between open and
// closing. The profile handlers rely on this to ignore events for a camera without sub-nodes.
TTreeNodeSystem* TTreeViewSystem::ProfileListNode(TZorvikCameraInterface* Camera) const {
    TTreeNodeSystem* cameraNode = CameraNode(Camera);
    if (!cameraNode) return nullptr;
    for (int i = 0; i < cameraNode->childCount(); ++i) {
        TTreeNodeSystem* node = TTreeNodeSystem::From(cameraNode->child(i));
        if (node && node->Kind() == skCameraProfileListNode) return node;
    }
    return nullptr;
}

// Profile nodes are numbered from 1, so asking for profile 0 matches none of them and returns
// nullptr with the selection unchanged.
TTreeNodeSystem* TTreeViewSystem::SelectProfileNode(TZorvikCameraInterface* ACamera, std::int32_t AProfile) {
    TTreeNodeSystem* profiles = ProfileListNode(ACamera);
    if (!profiles) return nullptr;
    for (int i = 0; i < profiles->childCount(); ++i) {
        TTreeNodeSystem* node = TTreeNodeSystem::From(profiles->child(i));
        if (node && node->Profile() == AProfile) return Select(node);
    }
    return nullptr;
}

void TTreeViewSystem::AddCameraNode(TZorvikCameraInterface* Camera) {
    if (!Camera) return;
    TTreeNodeSystem* node = AddNode(fCamerasNode, skCameraNode, Camera->LongName(), imgCamera, Camera);
    // A closed camera gets a bare node; HandleCameraOpen fills it in later.
    if (Camera->IsOpen()) AddCameraSubNodes(node);
    ExpandAll(fCamerasNode);
    // Subscribed even while the camera is closed. Profile changes that arrive then find no
    // "Profiles" node and are dropped, which loses nothing, as opening reads the full list again.
    AddProfileEvents(Camera);
}

// Expects a node without children, since it appends and does not look for existing sub-nodes.
// HandleCameraOpen clears them first for that reason.
void TTreeViewSystem::AddCameraSubNodes(TTreeNodeSystem* CameraNode) {
    TZorvikCameraInterface* camera = CameraNode->Camera();
    AddNode(CameraNode, skCameraParamListNode, LoadResString(SNodeCurrentSettings), imgCurrentSettings, camera);
    AddNode(CameraNode, skCameraPostProcessignNode, LoadResString(SNodePostProcessing), imgPostProcessing, camera);
    TTreeNodeSystem* profiles =
        AddNode(CameraNode, skCameraProfileListNode, LoadResString(SNodeProfiles), imgProfiles, camera);
    // Starts at 1 because profile 0 is represented by "Current Settings". A ProfileCount of 4
    // gives nodes for profiles 1, 2 and 3; a count of 1, or a camera without parameters, leaves
    // "Profiles" empty.
    if (TZorvikParamsInterface* params = camera->Params())
        for (std::int32_t i = 1; i < params->ProfileCount(); ++i)
            AddNode(profiles, skCameraProfileNode, params->GetProfileName(i), imgProfile, camera, i);
}

void TTreeViewSystem::AddProfileEvents(TZorvikCameraInterface* Camera) {
    TZorvikParamsInterface* params = Camera ? Camera->Params() : nullptr;
    if (!params) return;
    params->OnProfileAdd()->Add(this, &TTreeViewSystem::HandleProfileAdd);
    params->OnProfileDelete()->Add(this, &TTreeViewSystem::HandleProfileDelete);
    params->OnProfileNameChange()->Add(this, &TTreeViewSystem::HandleProfileNameChange);
}

// Must name the same three handlers as AddProfileEvents. A camera that is null or has no
// parameters is skipped, as it was when adding.
void TTreeViewSystem::RemoveProfileEvents(TZorvikCameraInterface* Camera) {
    TZorvikParamsInterface* params = Camera ? Camera->Params() : nullptr;
    if (!params) return;
    params->OnProfileAdd()->Remove(this, &TTreeViewSystem::HandleProfileAdd);
    params->OnProfileDelete()->Remove(this, &TTreeViewSystem::HandleProfileDelete);
    params->OnProfileNameChange()->Remove(this, &TTreeViewSystem::HandleProfileNameChange);
}

void TTreeViewSystem::HandleShutdown(TZorvikSystemInterface*) { RemoveSystemEvents(); }

void TTreeViewSystem::HandleCameraAdd(TZorvikCameraInterface* Sender) {
    if (CameraNode(Sender)) return;  // one node per camera
    AddCameraNode(Sender);
}

// The profile handlers are removed before the node goes, because RemoveSystemEvents later finds
// cameras through their nodes and would no longer reach this one.
void TTreeViewSystem::HandleCameraDeleting(TZorvikCameraInterface* Sender) {
    TTreeNodeSystem* node = CameraNode(Sender);
    if (!node) return;
    RemoveProfileEvents(Sender);
    delete node;
}

void TTreeViewSystem::HandleCameraOpen(TZorvikCameraInterface* Sender) {
    TTreeNodeSystem* node = CameraNode(Sender);
    if (!node) return;
    // takeChildren detaches the old sub-nodes and qDeleteAll frees them, so a repeated open event
    // rebuilds the branch instead of doubling it.
    qDeleteAll(node->takeChildren());
    AddCameraSubNodes(node);
    ExpandAll(node);
}

// Drops the sub-nodes but keeps the camera node and its profile handlers, ready for the next open.
void TTreeViewSystem::HandleCameraClosing(TZorvikCameraInterface* Sender) {
    if (TTreeNodeSystem* node = CameraNode(Sender)) qDeleteAll(node->takeChildren());
}

void TTreeViewSystem::HandleCameraDisplayNameChange(TZorvikCameraInterface* Sender) {
    if (TTreeNodeSystem* node = CameraNode(Sender)) node->setText(0, Text(Sender->LongName()));
}

void TTreeViewSystem::HandleProfileAdd(TZorvikParamsInterface* Sender, std::int32_t iProfile) {
    TTreeNodeSystem* profiles = ProfileListNode(Sender->Camera());
    // Profile 0 has no node of its own, so an index below 1 is turned away. The new node is
    // appended after the existing ones.
    if (!profiles || iProfile < 1) return;
    AddNode(profiles, skCameraProfileNode, Sender->GetProfileName(iProfile), imgProfile, Sender->Camera(), iProfile);
    ExpandAll(profiles);
}

// Sent while the profile still exists; the later profiles then move down by
// one, and so do their nodes' numbers.
void TTreeViewSystem::HandleProfileDelete(TZorvikParamsInterface* Sender, std::int32_t iProfile) {
    TTreeNodeSystem* profiles = ProfileListNode(Sender->Camera());
    if (!profiles) return;
    // Runs backwards because deleting an item removes it from its parent and shifts the later
    // children down. With profiles 1, 2, 3, 4 and profile 2 deleted, 4 becomes 3, 3 becomes 2, the
    // old 2 goes and 1 stays, leaving 1, 2, 3.
    for (int i = profiles->childCount() - 1; i >= 0; --i) {
        TTreeNodeSystem* node = TTreeNodeSystem::From(profiles->child(i));
        if (!node) continue;
        if (node->Profile() == iProfile)
            delete node;
        else if (node->Profile() > iProfile)
            node->SetProfile(node->Profile() - 1);
    }
}

// Changes the text alone; the node keeps its profile number and place, so a selection on it
// survives.
void TTreeViewSystem::HandleProfileNameChange(TZorvikParamsInterface* Sender, std::int32_t iProfile) {
    TTreeNodeSystem* profiles = ProfileListNode(Sender->Camera());
    if (!profiles) return;
    for (int i = 0; i < profiles->childCount(); ++i) {
        TTreeNodeSystem* node = TTreeNodeSystem::From(profiles->child(i));
        if (node && node->Profile() == iProfile) node->setText(0, Text(Sender->GetProfileName(iProfile)));
    }
}

// ---------------------------------------------------------------------------
// TTreeViewReadout

namespace {

// Stored under LevelRole. The level tells which interface type the entry pointer may be cast to,
// so it must agree with the object passed to NewNode.
enum : int { LevelPort = 0, LevelSpeed = 1, LevelGain = 2 };

// The pointer went into the QVariant as a void* made from a TObject*, so it has to come back as
// TObject* before any cast down to a port, speed or gain.
TObject* EntryOf(const QTreeWidgetItem* Item) {
    return Item ? static_cast<TObject*>(Item->data(0, TTreeViewReadout::EntryRole).value<void*>()) : nullptr;
}

// The item must not be null. An item without the role reads as 0, which equals LevelPort;
// HandleClick therefore rejects items without an entry before the level is asked for.
int LevelOf(const QTreeWidgetItem* Item) { return Item->data(0, TTreeViewReadout::LevelRole).toInt(); }

// A null entry finds nothing, so a table without a default leads to nullptr here and the caller
// need not test for it.
QTreeWidgetItem* ChildWithEntry(QTreeWidgetItem* Parent, const TObject* Entry) {
    if (!Parent || !Entry) return nullptr;
    for (int i = 0; i < Parent->childCount(); ++i)
        if (EntryOf(Parent->child(i)) == Entry) return Parent->child(i);
    return nullptr;
}

// Starts unmarked, with image index -1. Entry arrives as TObject* so that the void* stored here
// matches what EntryOf reads back.
QTreeWidgetItem* NewNode(int Level, TObject* Entry, const std::string& Caption, const TImageList* Images) {
    auto* node = new QTreeWidgetItem();
    node->setText(0, Text(Caption));
    node->setData(0, TTreeViewReadout::EntryRole, QVariant::fromValue(static_cast<void*>(Entry)));
    node->setData(0, TTreeViewReadout::LevelRole, Level);
    node->setData(0, TTreeViewReadout::MarkedRole, false);
    SetItemImageIndex(node, -1, Images);
    return node;
}

}  // namespace

TTreeViewReadout::TTreeViewReadout(QTreeWidget* ATreeView, std::int32_t AProfile, const TImageList* AImages)
    : TAssistControlParam(TZorvikParamReadout::Identity, AProfile), fTreeView(ATreeView), fImages(AImages) {}

TZorvikParamReadout* TTreeViewReadout::Readout() const { return ParamAs<TZorvikParamReadout>(); }

bool TTreeViewReadout::IsMarked(const QTreeWidgetItem* Item) {
    return Item && Item->data(0, MarkedRole).toBool();
}

// Also covers the null readout, so once this returns true, callers may use Readout() and its port
// table directly.
bool TTreeViewReadout::HasPorts() const {
    TZorvikParamReadout* readout = Readout();
    return readout && readout->PortTable() && !readout->PortTable()->List().empty();
}

void TTreeViewReadout::BindParam() {
    TAssistControlParam::BindParam();
    // A bound parameter that is not a readout is let go at once, so the rest of the class sees
    // either a readout or nothing.
    if (!Readout()) ClearParam();
}

void TTreeViewReadout::Clear() {
    TTreeUpdateBracket bracket(fTreeView);
    // Reset before the items are deleted; otherwise UnmarkPath or UpdateValue would later follow a
    // pointer to a freed item.
    fLastLeafNode = nullptr;
    fTreeView->clear();
}

void TTreeViewReadout::ReleaseControl() {
    QObject::disconnect(fClickConnection);
    // An empty connection tests false, which lets the next UpdateControl connect the click again.
    fClickConnection = {};
    Clear();
    fTreeView->setEnabled(false);
}

// Rebuilds the tree from the port table, then marks the path to the gain that the profile holds.
// If that gain is not in the lists, fLastLeafNode stays null and no node is marked.
void TTreeViewReadout::UpdateControl() {
    TZorvikParamReadout* readout = Readout();
    if (!HasPorts()) {
        ReleaseControl();
        return;
    }
    try {
        TTreeUpdateBracket bracket(fTreeView);
        TZorvikADCInterface* value = readout->GetValue(Profile());
        fLastLeafNode = nullptr;
        fTreeView->clear();
        for (const auto& port : readout->PortTable()->List()) {
            QTreeWidgetItem* portNode =
                NewNode(LevelPort, port.get(), Format(LoadResString(SReadoutPort), {port->Name()}), fImages);
            fTreeView->addTopLevelItem(portNode);
            for (const auto& speed : port->SpeedTable()->List()) {
                QTreeWidgetItem* speedNode =
                    NewNode(LevelSpeed, speed.get(), Format(LoadResString(SReadoutSpeed), {speed->Name()}), fImages);
                portNode->addChild(speedNode);
                for (const auto& gain : speed->ADCTable()->List()) {
                    QTreeWidgetItem* gainNode = NewNode(LevelGain, gain.get(), gain->GainName(), fImages);
                    speedNode->addChild(gainNode);
                    if (gain.get() == value) fLastLeafNode = gainNode;
                }
            }
        }
        // Waits until the loops are done, when the gain node already hangs under its speed and
        // port, because MarkPath climbs through parent().
        MarkPath(fLastLeafNode);
        fTreeView->expandAll();
        fTreeView->setEnabled(readout->GetSettable(Profile()));
    } catch (...) {
        // a profile the camera does not have: nothing is shown to be chosen
        ReleaseControl();
        throw;
    }
    // UpdateControl can run many times for one binding; the test keeps a click from being handled
    // once per rebuild. The lambda holds this while its context object is the tree, so Qt alone
    // would end the connection only with the tree; ReleaseControl ends it sooner.
    if (!fClickConnection)
        fClickConnection = QObject::connect(fTreeView, &QTreeWidget::itemClicked, fTreeView,
                                            [this](QTreeWidgetItem*, int) { CallGuarded([this] { HandleClick(); }); });
}

// Moves the mark without rebuilding, so the nodes and their expansion stay. If no gain node holds
// the new value, the old mark is still removed and none replaces it.
void TTreeViewReadout::UpdateValue() {
    TZorvikParamReadout* readout = Readout();
    try {
        // The order matters: HasPorts is false for a null readout, and && then skips the call
        // through it.
        fTreeView->setEnabled(HasPorts() && readout->GetSettable(Profile()));
        if (!HasPorts()) return;
        TZorvikADCInterface* value = readout->GetValue(Profile());
        // Returns early when the mark is already right, as it is after a click that has moved the
        // mark and written the same gain.
        if (fLastLeafNode && EntryOf(fLastLeafNode) == value) return;
        TTreeUpdateBracket bracket(fTreeView);
        UnmarkPath();
        // the first node in tree order that holds the value
        for (QTreeWidgetItemIterator it(fTreeView); *it; ++it)
            if (LevelOf(*it) == LevelGain && EntryOf(*it) == value) {
                MarkPath(*it);
                break;
            }
    } catch (...) {
        UnmarkPath();
        fTreeView->setEnabled(false);
        throw;
    }
}

// Marks the leaf and its ancestors, three items for a gain: gain, speed, port. It does not remove
// an earlier mark, so callers call UnmarkPath first or start from a fresh tree. A null leaf just
// clears fLastLeafNode.
void TTreeViewReadout::MarkPath(QTreeWidgetItem* Leaf) {
    fLastLeafNode = Leaf;
    for (QTreeWidgetItem* node = Leaf; node; node = node->parent()) {
        node->setData(0, MarkedRole, true);
        SetItemImageIndex(node, 0, fImages);
    }
}

// Climbs the same chain as MarkPath from the remembered leaf, which must still be in the tree.
void TTreeViewReadout::UnmarkPath() {
    for (QTreeWidgetItem* node = fLastLeafNode; node; node = node->parent()) {
        node->setData(0, MarkedRole, false);
        SetItemImageIndex(node, -1, fImages);
    }
    fLastLeafNode = nullptr;
}

// Turns a node into the gain to write: a gain is taken as it is, a speed leads to its default
// gain, and a port to its default speed and then that speed's default gain. A default that is null
// or has no node gives nullptr.
QTreeWidgetItem* TTreeViewReadout::TargetLeaf(QTreeWidgetItem* Node) {
    switch (LevelOf(Node)) {
    case LevelGain: return Node;
    case LevelSpeed: {
        auto* speed = static_cast<TZorvikSpeedInterface*>(EntryOf(Node));
        return ChildWithEntry(Node, speed->ADCTable()->DefaultADC());
    }
    case LevelPort: {
        auto* port = static_cast<TZorvikPortInterface*>(EntryOf(Node));
        TZorvikSpeedInterface* speed = port->SpeedTable()->DefaultSpeed();
        QTreeWidgetItem* speedNode = ChildWithEntry(Node, speed);
        // speed is used only when speedNode was found, and that implies speed is not null.
        return speedNode ? ChildWithEntry(speedNode, speed->ADCTable()->DefaultADC()) : nullptr;
    }
    default: return nullptr;
    }
}

void TTreeViewReadout::HandleClick() {
    TZorvikParamReadout* readout = Readout();
    QTreeWidgetItem* node = fTreeView->currentItem();
    // A port or speed on the marked path counts as marked, so clicking it keeps the chosen gain
    // even if that is not the default. Only a node off the path leads to a write.
    if (!readout || !node || !EntryOf(node) || IsMarked(node)) return;
    if (!readout->GetSettable(Profile())) return;
    QTreeWidgetItem* leaf = TargetLeaf(node);
    if (!leaf) return;  // a default missing from the lists: the current setting stays marked
    {
        // The mark moves before the write, and the inner block closes the bracket first. An
        // UpdateValue that runs during SetValue then finds fLastLeafNode on the new gain.
        TTreeUpdateBracket bracket(fTreeView);
        UnmarkPath();
        MarkPath(leaf);
    }
    try {
        readout->SetValue(Profile(), static_cast<TZorvikADCInterface*>(EntryOf(leaf)));
    } catch (...) {
        // the mark goes back to what the parameter holds
        UpdateValue();
        throw;
    }
}
