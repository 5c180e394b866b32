#pragma once
// The "Binning Editor" window: a list of binning presets (caption and
// binning) with a details box to add, update and delete them. It is a design
// only: the list shows its four given presets and the buttons do nothing but
// Close, which hides the window. Nothing in the program opens it; it is reached
// through the camera forms holder.

#include <QDialog>

#include "ui/camera/widgets/ControlBinding.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;

class TZorvikBinningForm : public QDialog {
    Q_OBJECT

public:
    explicit TZorvikBinningForm(QWidget* Parent = nullptr);

    QTreeWidget* ListView() const { return fListView; }
    QLabel* DetailsLabel() const { return fDetails; }
    QLineEdit* CaptionEdit() const { return fCaptionEdit; }
    QPushButton* AddButton() const { return fAdd; }
    QPushButton* DeleteButton() const { return fDelete; }
    QPushButton* CloseButton() const { return fClose; }

private:
    QTreeWidget* fListView;
    QLabel* fDetails;
    QLineEdit* fCaptionEdit;
    QSpinBox* fBinningEdit;
    QPushButton* fAdd;
    QPushButton* fUpdate;
    QPushButton* fDelete;
    QPushButton* fClose;
    TImageList fImageList;
};
