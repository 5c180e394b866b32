#pragma once
// "Select Readout Setting": a small tool window kept on top, with the readout
// tree of one profile of a camera (TTreeViewReadout) and a "Close" button
// (also Escape). A click on a node writes the setting at once; a double click
// writes it and closes the window. The tree follows the active camera unless
// the opener names a camera for the showing. Made once by the camera forms
// holder (TZorvikFormKind::Readout) and kept for the program's life.

#include <QDialog>

#include <cstdint>

#include "camera/driver/ZorvikInterfaces.h"
#include "ui/camera/AssistControls.h"
#include "ui/camera/widgets/ControlBinding.h"

class QPushButton;
class QTreeWidget;
class TTreeViewReadout;

class TZorvikReadoutForm : public QDialog {
    Q_OBJECT

public:
    explicit TZorvikReadoutForm(QWidget* Parent = nullptr);
    ~TZorvikReadoutForm() override;

    // The profile the tree shows and edits (1, live view, at first); the
    // caption names it while the tree's camera is open.
    void SetProfile(std::int32_t Value);
    // The camera for this showing: none follows the active camera. When the
    // window is hidden it follows the active camera again.
    void SetCamera(TZorvikCameraInterface* Value);

    QTreeWidget* ReadoutTree() const { return fReadoutTree; }
    QPushButton* CloseBtn() const { return fCloseBtn; }
    TTreeViewReadout* AssistReadout() const;

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    class TBinder;
    friend class TBinder;

    void UpdateCaption();
    void ReadoutTreeDblClick();

    QTreeWidget* fReadoutTree;
    QPushButton* fCloseBtn;
    TImageList fImageList;
    TAssistPtr<TBinder> fAssistReadout;
};

// Shows the readout window of the camera system modally for a profile of a
// camera (none: the active camera); nothing when the window is not made.
void ShowReadoutForm(std::int32_t AProfile, TZorvikCameraInterface* ACamera = nullptr);
