#pragma once
// The "Edit Layouts" dialog: the saved layouts of a camera's live view, of
// which the user deletes one or several at once ("Default" is not listed).

#include <QDialog>

#include "camera/driver/ZorvikInterfaces.h"

class QPushButton;
class QTreeWidget;

class TZorvikLiveViewLayoutForm : public QDialog {
    Q_OBJECT

public:
    explicit TZorvikLiveViewLayoutForm(QWidget* Parent = nullptr);

    TZorvikCameraInterface* Camera() const { return fCamera; }
    // Lists the camera's layouts except "Default", none selected.
    void SetCamera(TZorvikCameraInterface* ACamera);

    QTreeWidget* LayoutListView() const { return fLayoutListView; }
    QPushButton* DeleteBtn() const { return fDeleteBtn; }
    QPushButton* CloseBtn() const { return fCloseBtn; }

    void LayoutListViewClick();
    // Deletes the selected layouts: their keys and their names.
    void DeleteBtnClick();
    void CloseBtnClick();

private:
    void UpdateDeleteBtn();

    TZorvikCameraInterface* fCamera = nullptr;
    QTreeWidget* fLayoutListView;
    QPushButton* fDeleteBtn;
    QPushButton* fCloseBtn;
};
