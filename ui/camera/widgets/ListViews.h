#pragma once
// The camera explorer's lists and its display-name edit:
// - TAssistCameraList: every camera of the system with "Name", "Factory Name"
//   and "Status"; renaming in place, a double click makes a camera active, a
//   pop-up menu offers "Rename %s" for exactly one selected row;
// - TListViewProfiles: the profiles 1 to N - 1 of a camera with their
//   descriptions;
// - TAssistExplorerCameraIdentity: ten identity values of a camera, sorted by
//   label, an empty value where the camera lacks one;
// - TAssistExplorerCameraDisplayName: the camera's display name, committed on
//   Enter (which goes no further) and when the edit loses the focus.
// None owns its control; the control must outlive the binder. The binders
// are made with MakeAssist; TListViewProfiles is a plain object.

#include <QMetaObject>
#include <QPointer>

#include <cstdint>
#include <span>
#include <vector>

#include "camera/driver/ZorvikInterfaces.h"
#include "ui/camera/AssistControls.h"

class QLineEdit;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

// The ten identity values of a camera: the label (the parameter's name) and
// the parameter, in the order in which the lists make their rows.
struct TCameraIdentityRow {
    const char* Label;
    TGUID Param;
};
std::span<const TCameraIdentityRow> CameraIdentityRows();

// The status text of a camera's states: "Closed", "Closing", "Open", or
// Current when none of these holds (a camera being opened).
std::string CameraStatusText(TCameraStates States, const std::string& Current);

class TAssistCameraList : public TAssistControlSystem {
public:
    // The camera a row stands for.
    static constexpr int CameraRole = Qt::UserRole + 0x111;

    TAssistCameraList(QTreeWidget* AListView, QMenu* AMenu);

    QTreeWidget* ListView() const { return fListView; }
    // whether the driver was loaded when the list was last set up
    bool Enabled() const { return fEnabled; }
    static TZorvikCameraInterface* CameraOf(const QTreeWidgetItem* Item);
    QTreeWidgetItem* FindCameraItem(TZorvikCameraInterface* Camera) const;
    // Fills the menu for the current selection (as when it opens).
    void MenuPopup();

protected:
    void UpdateControl() override;
    void ReleaseControl() override;
    void HandleLoad(TZorvikSystemInterface* Sender) override { UpdateControl(); }
    void HandleUnload(TZorvikSystemInterface* Sender) override { UpdateControl(); }
    void HandleShutdown(TZorvikSystemInterface* Sender) override;
    void HandleCameraAdd(TZorvikCameraInterface* Sender) override;
    void HandleCameraDeleting(TZorvikCameraInterface* Sender) override;
    void HandleCameraOpen(TZorvikCameraInterface* Sender) override { UpdateCameraStatus(Sender); }
    void HandleCameraClose(TZorvikCameraInterface* Sender) override { UpdateCameraStatus(Sender); }
    void HandleCameraClosing(TZorvikCameraInterface* Sender) override { UpdateCameraStatus(Sender); }
    void HandleCameraDisplayNameChange(TZorvikCameraInterface* Sender) override;

private:
    void AddCameraItem(TZorvikCameraInterface* Camera);
    void UpdateCameraStatus(TZorvikCameraInterface* Camera, QTreeWidgetItem* Item = nullptr);
    void UpdateCameraName(TZorvikCameraInterface* Camera, QTreeWidgetItem* Item = nullptr);
    void Disconnect();
    void HandleDoubleClick(QTreeWidgetItem* Item);
    void HandleEdited(QTreeWidgetItem* Item, int Column);

    bool fEnabled = false;
    QTreeWidget* fListView;
    QMenu* fMenu;
    std::vector<QMetaObject::Connection> fConnections;
};

class TListViewProfiles : public TObject {
public:
    // The profile number a row stands for.
    static constexpr int ProfileRole = Qt::UserRole + 0x112;

    explicit TListViewProfiles(QTreeWidget* AListView);
    ~TListViewProfiles() override;
    TListViewProfiles(const TListViewProfiles&) = delete;
    TListViewProfiles& operator=(const TListViewProfiles&) = delete;

    TZorvikCameraInterface* Camera() const { return fCamera; }
    // Binds the list to a camera and rebuilds its rows (nothing for the bound one).
    void SetCamera(TZorvikCameraInterface* Value);

private:
    void Rebuild();
    void RemoveSystemEvents();
    void HandleShutdown(TZorvikSystemInterface* Sender);
    void HandleCameraDeleting(TZorvikCameraInterface* Sender);

    QTreeWidget* fListView;
    TZorvikSystemInterface* fSystem;
    TZorvikCameraInterface* fCamera = nullptr;
};

class TAssistExplorerCameraIdentity : public TAssistControl {
public:
    explicit TAssistExplorerCameraIdentity(QTreeWidget* AListView);
    QTreeWidget* ListView() const { return fListView; }
    bool Enabled() const { return fEnabled; }

protected:
    void UpdateControl() override;
    void ReleaseControl() override {}
    void UpdateState() override {}

private:
    bool fEnabled = false;
    QTreeWidget* fListView;
};

class TAssistExplorerCameraDisplayName : public TAssistControl {
public:
    explicit TAssistExplorerCameraDisplayName(QLineEdit* AEdit);
    QLineEdit* Edit() const { return fEdit; }
    // Passes the edit's text to the camera, then shows the name it kept.
    void CommitDisplayName();

protected:
    void UpdateControl() override;
    void ReleaseControl() override;
    void UpdateState() override;
    void HandleCameraDisplayNameChange(TZorvikCameraInterface* Sender) override { UpdateState(); }

private:
    class TEnterFilter;
    QLineEdit* fEdit;
    QMetaObject::Connection fFinished;
    QPointer<QObject> fFilter;
};
