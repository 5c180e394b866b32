#pragma once
// The "Cameras" page of the main window's backstage view:
// - TBackstageGallery: a list of items with an image, a caption, a
//   description under it and at most one checked item;
// - TAssistBackstageCameraGallery: one gallery item per open camera, the
//   active one checked; a click makes that camera active and closes the
//   backstage view through its host;
// - TAssistBackstageCameraProperties: a list with a bold row of camera names
//   over the ten identity rows sorted by caption, one column per camera (a
//   closed camera's column empty);
// - TAssistBackstageZorvik: the label "Version: " and the driver's version;
// - TBackstageCameraPage: the page with its titles, the three controls and
//   their binders, for the main window to embed.
// The gallery and the list follow the driver's loading and unloading and the
// cameras being added, deleted, opened and closed. The binders own no
// control and are made with MakeAssist.

#include <QListWidget>
#include <QMetaObject>
#include <QWidget>

#include <string>
#include <vector>

#include "camera/driver/ZorvikInterfaces.h"
#include "ui/camera/AssistControls.h"
#include "ui/camera/widgets/ControlBinding.h"

class QLabel;
class QTreeWidget;

// What the backstage view's owner (the main window) does for the page.
class TBackstageHost {
public:
    virtual ~TBackstageHost() = default;
    // Closes the backstage view, back to the documents.
    virtual void CloseBackstage() = 0;
    // The main window's large images (nullptr: the page draws its own).
    virtual const TImageList* LargeImages() const { return nullptr; }
};

// The image of a camera item in the main window's large images.
inline constexpr int BackstageCameraImageIndex = 83;

// A drawn camera, Size pixels square.
QIcon CameraImage(int Size);

// The description of a camera's gallery item: vendor and product names on one
// line, the sensor size on the next (CR LF between), each part only when the
// camera has it.
std::string CameraGalleryDescription(const std::string& Vendor, const std::string& Product,
                                     const std::string& SensorSize);

class TBackstageGallery : public QListWidget {
    Q_OBJECT

public:
    static constexpr int DescriptionRole = Qt::UserRole + 0x121;
    static constexpr int CheckedRole = Qt::UserRole + 0x122;
    static constexpr int TagRole = Qt::UserRole + 0x123;

    explicit TBackstageGallery(QWidget* Parent = nullptr);

    QListWidgetItem* AddItem(const QString& Caption, const QString& Description, const QIcon& Image);
    static bool IsChecked(const QListWidgetItem* Item);
    // Checks Item (nullptr: none) and unchecks every other item.
    void SetCheckedItem(QListWidgetItem* Item);
};

// Holds the cameras of the system as its events report them: the system's own
// list also names cameras already freed while the driver unloads.
class TAssistBackstageCameras : public TAssistControlSystem {
protected:
    const std::vector<TZorvikCameraInterface*>& Cameras() const { return fCameras; }
    bool Known(const TZorvikCameraInterface* Camera) const;
    // whether the system exists and has its driver loaded
    bool Loaded() const;

    // Takes the system's cameras anew, then Rebuild.
    void UpdateControl() override;
    virtual void Rebuild() = 0;

    void HandleShutdown(TZorvikSystemInterface* Sender) override;
    void HandleLoad(TZorvikSystemInterface* Sender) override { UpdateControl(); }
    void HandleUnload(TZorvikSystemInterface* Sender) override;
    void HandleCameraAdd(TZorvikCameraInterface* Sender) override;
    void HandleCameraDeleting(TZorvikCameraInterface* Sender) override;
    void HandleCameraOpen(TZorvikCameraInterface* Sender) override { Rebuild(); }
    void HandleCameraClose(TZorvikCameraInterface* Sender) override { Rebuild(); }

private:
    std::vector<TZorvikCameraInterface*> fCameras;
};

class TAssistBackstageCameraGallery : public TAssistBackstageCameras {
public:
    TAssistBackstageCameraGallery(TBackstageHost* ABackstageView, TBackstageGallery* AGallery);

    TBackstageGallery* Gallery() const { return fGallery; }
    bool Enabled() const { return fEnabled; }
    static TZorvikCameraInterface* CameraOf(const QListWidgetItem* Item);
    // A click on an item: its camera becomes active, the backstage closes.
    // Nothing for none, or for an item whose camera went.
    virtual void HandleItemClick(QListWidgetItem* Item);

protected:
    void Rebuild() override;
    void ReleaseControl() override;
    void HandleCameraDisplayNameChange(TZorvikCameraInterface* Sender) override;
    void HandleActiveCameraChange(TZorvikCameraInterface* Sender) override;

private:
    QListWidgetItem* FindItem(const TZorvikCameraInterface* Camera) const;

    bool fEnabled = false;
    TBackstageHost* fBackstageView;
    TBackstageGallery* fGallery;
    QMetaObject::Connection fClick;
};

class TAssistBackstageCameraProperties : public TAssistBackstageCameras {
public:
    // The camera of a column (after the first).
    static constexpr int CameraRole = Qt::UserRole + 0x124;

    explicit TAssistBackstageCameraProperties(QTreeWidget* AListView);

    QTreeWidget* ListView() const { return fListView; }
    bool Enabled() const { return fEnabled; }

protected:
    void Rebuild() override;
    void HandleCameraDisplayNameChange(TZorvikCameraInterface* Sender) override;

private:
    bool fEnabled = false;
    QTreeWidget* fListView;
};

class TAssistBackstageZorvik : public TAssistControlSystem {
public:
    explicit TAssistBackstageZorvik(QLabel* AVersionLabel);
    QLabel* VersionLabel() const { return fVersionLabel; }
    virtual void UpdateVersion();

protected:
    void UpdateControl() override { UpdateVersion(); }
    void HandleLoad(TZorvikSystemInterface* Sender) override { UpdateVersion(); }
    void HandleUnloading(TZorvikSystemInterface* Sender) override { UpdateVersion(); }
    // After the unloading too, so that the label names no driver that went.
    void HandleUnload(TZorvikSystemInterface* Sender) override { UpdateVersion(); }

private:
    QLabel* fVersionLabel;
};

// The whole page: titles "Cameras", "Properties" and "Zorvik", the gallery,
// the property list, the version label and "More...". With Bind the page
// makes its three binders: the camera system must exist before the page is
// made, and the page goes before it (or after its shutdown). Without Bind the
// owner binds the controls itself (the main window does so in its deferred
// start).
class TBackstageCameraPage : public QWidget {
    Q_OBJECT

public:
    TBackstageCameraPage(TBackstageHost* Host, QWidget* Parent = nullptr, bool Bind = true);
    ~TBackstageCameraPage() override;

    TBackstageGallery* Gallery() const { return fGallery; }
    QTreeWidget* PropertiesList() const { return fPropertiesList; }
    QLabel* VersionLabel() const { return fVersionLabel; }
    QLabel* MoreLabel() const { return fMoreLabel; }
    TAssistBackstageCameraGallery* AssistGallery() const { return fAssistGallery.get(); }

private:
    TBackstageGallery* fGallery;
    QTreeWidget* fPropertiesList;
    QLabel* fVersionLabel;
    QLabel* fMoreLabel;
    TAssistPtr<TAssistBackstageCameraGallery> fAssistGallery;
    TAssistPtr<TAssistBackstageCameraProperties> fAssistProperties;
    TAssistPtr<TAssistBackstageZorvik> fAssistZorvik;
};
