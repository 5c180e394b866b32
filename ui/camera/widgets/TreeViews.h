#pragma once
// Two binders that fill a QTreeWidget from the camera model and keep it in
// step through the model's event lists:
// - TTreeViewSystem: the camera explorer's navigation tree (the system, its
//   cameras with their settings, post-processing and profiles, the options);
// - TTreeViewReadout: the readout choices of a camera as port -> speed -> gain,
//   the setting that one profile holds marked, a click writing the choice.
// Neither owns its tree; the tree must outlive the binder.

#include <QMetaObject>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <cstdint>
#include <string>

#include "camera/driver/ZorvikInterfaces.h"
#include "ui/camera/AssistControls.h"
#include "ui/camera/widgets/ControlBinding.h"

class TZorvikParamReadout;

// ---------------------------------------------------------------------------
// The explorer's tree

enum TTreeNodeSystemKind {
    skSystemNode,
    skTraceListNode,
    skCameraListNode,
    skCameraNode,
    skCameraParamListNode,
    skCameraPostProcessignNode,
    skCameraProfileListNode,
    skCameraProfileNode,
    skOptionsNode,
    skOptionsAcquisition,
    skOptionsLiveLinks,
    skOptionsLiveView,
    skOptionsUnits,
    skOptionsTracer,
};

// A node of the explorer's tree: what it stands for. Its image index is kept
// on the item (ItemImageIndex).
class TTreeNodeSystem : public QTreeWidgetItem {
public:
    static constexpr int NodeType = QTreeWidgetItem::UserType + 1;

    TTreeNodeSystem(TTreeNodeSystemKind AKind, TZorvikSystemInterface* ASystem, TZorvikCameraInterface* ACamera,
                    std::int32_t AProfile);

    // The item as a system node, or nullptr for an item of another kind.
    static TTreeNodeSystem* From(QTreeWidgetItem* Item);

    TTreeNodeSystemKind Kind() const { return fKind; }
    TZorvikSystemInterface* System() const { return fSystem; }
    // nullptr on nodes above the camera level
    TZorvikCameraInterface* Camera() const { return fCamera; }
    void SetCamera(TZorvikCameraInterface* Value) { fCamera = Value; }
    // the profile index of a profile node, else 0
    std::int32_t Profile() const { return fProfile; }
    void SetProfile(std::int32_t Value) { fProfile = Value; }

private:
    TTreeNodeSystemKind fKind;
    TZorvikSystemInterface* fSystem;
    TZorvikCameraInterface* fCamera;
    std::int32_t fProfile;
};

// Fills the tree on creation and follows the system's cameras and the
// cameras' profiles until it is freed or the system shuts down (the nodes then
// stay as they are). Images: indexes into the owner's list (AImages may be
// nullptr: no icons, the indexes are still kept on the items).
class TTreeViewSystem : public TObject {
public:
    TTreeViewSystem(QTreeWidget* ATreeView, const TImageList* AImages = nullptr);
    ~TTreeViewSystem() override;

    // The node of a camera (child of "Cameras"), or nullptr.
    TTreeNodeSystem* CameraNode(TZorvikCameraInterface* ACamera) const;

    // Selects and returns the node of a profile of a camera; nullptr (nothing
    // selected) when the camera, its "Profiles" node or that profile's node is
    // missing. Profile 0 has no node ("Current Settings" stands for it).
    TTreeNodeSystem* SelectProfileNode(TZorvikCameraInterface* ACamera, std::int32_t AProfile);
    // Select the option node and return it, or nullptr when it does not exist.
    TTreeNodeSystem* SelectOptionsAcqusitionNode() { return Select(fOptionsAcquisitionNode); }
    TTreeNodeSystem* SelectOptionsLiveLinksNode() { return Select(fOptionsLiveLinksNode); }
    TTreeNodeSystem* SelectOptionsUnitsNode() { return Select(fOptionsUnitsNode); }
    TTreeNodeSystem* SelectOptionsTracerNode() { return Select(fOptionsTracerNode); }
    // The fixed nodes' captions in the language in force (cameras and
    // profiles keep their names).
    void UpdateTexts();

private:
    TTreeNodeSystem* AddNode(QTreeWidgetItem* Parent, TTreeNodeSystemKind Kind, const std::string& Caption,
                             int ImageIndex, TZorvikCameraInterface* Camera = nullptr, std::int32_t Profile = 0);
    TTreeNodeSystem* Select(TTreeNodeSystem* Node);
    void AddCameraNode(TZorvikCameraInterface* Camera);
    void AddCameraSubNodes(TTreeNodeSystem* CameraNode);
    TTreeNodeSystem* ProfileListNode(TZorvikCameraInterface* Camera) const;
    void AddProfileEvents(TZorvikCameraInterface* Camera);
    void RemoveProfileEvents(TZorvikCameraInterface* Camera);
    void RemoveSystemEvents();

    void HandleShutdown(TZorvikSystemInterface* Sender);
    void HandleCameraAdd(TZorvikCameraInterface* Sender);
    void HandleCameraDeleting(TZorvikCameraInterface* Sender);
    void HandleCameraOpen(TZorvikCameraInterface* Sender);
    void HandleCameraClosing(TZorvikCameraInterface* Sender);
    void HandleCameraDisplayNameChange(TZorvikCameraInterface* Sender);
    void HandleProfileAdd(TZorvikParamsInterface* Sender, std::int32_t iProfile);
    void HandleProfileDelete(TZorvikParamsInterface* Sender, std::int32_t iProfile);
    void HandleProfileNameChange(TZorvikParamsInterface* Sender, std::int32_t iProfile);

    QTreeWidget* fTreeView;
    const TImageList* fImages;
    TZorvikSystemInterface* fSystem;
    TTreeNodeSystem* fCamerasNode = nullptr;
    TTreeNodeSystem* fOptionsNode = nullptr;
    TTreeNodeSystem* fOptionsAcquisitionNode = nullptr;
    TTreeNodeSystem* fOptionsLiveLinksNode = nullptr;
    TTreeNodeSystem* fOptionsUnitsNode = nullptr;     // never made
    TTreeNodeSystem* fOptionsTracerNode = nullptr;
};

// ---------------------------------------------------------------------------
// The readout tree

// Binds the readout parameter ("Readout") of a camera for one profile. Top
// nodes "Readout Port: <name>", their children "Speed: <name>", theirs the
// gain names. The path of the profile's setting is marked (image 0 of the
// owner's list, MarkedRole true); at most one path is marked. A click on a
// node writes the setting it stands for: a gain itself, a speed its default
// gain, a port its default speed's default gain.
//
// Unbound, bound to a camera without the parameter or to a readout without
// ports: an empty, disabled tree (a binder made while no camera is active
// leaves the tree as designed until one is). Made with MakeAssist.
class TTreeViewReadout : public TAssistControlParam {
public:
    // Whether an item lies on the marked path.
    static constexpr int MarkedRole = Qt::UserRole + 0x101;
    // The port, speed or gain entry an item shows.
    static constexpr int EntryRole = Qt::UserRole + 0x102;
    // 0 port, 1 speed, 2 gain
    static constexpr int LevelRole = Qt::UserRole + 0x103;

    TTreeViewReadout(QTreeWidget* ATreeView, std::int32_t AProfile, const TImageList* AImages = nullptr);

    // the bound readout parameter, or nullptr
    TZorvikParamReadout* Readout() const;
    // The gain node of the marked path, or nullptr.
    QTreeWidgetItem* LastLeafNode() const { return fLastLeafNode; }
    static bool IsMarked(const QTreeWidgetItem* Item);
    // Applies the tree's current node (see above). Nothing for no node, a node
    // without an entry, a marked node, a profile that may not be set, or a
    // node whose default speed or gain is missing (the mark stays). A write
    // that fails re-marks what the parameter holds and raises.
    virtual void HandleClick();

protected:
    void BindParam() override;
    void UpdateControl() override;
    void ReleaseControl() override;
    void UpdateValue() override;

private:
    bool HasPorts() const;
    // the gain node a click on Node stands for, or nullptr
    static QTreeWidgetItem* TargetLeaf(QTreeWidgetItem* Node);
    void MarkPath(QTreeWidgetItem* Leaf);
    void UnmarkPath();
    void Clear();

    QTreeWidget* fTreeView;
    const TImageList* fImages;
    QTreeWidgetItem* fLastLeafNode = nullptr;
    QMetaObject::Connection fClickConnection;
};
