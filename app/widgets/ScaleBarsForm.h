#pragma once
// The modal "Setup Scale Bars" dialog: the user keeps the server's list of
// named calibrations ("saved scale bars") that "Apply Scale Bar" puts on
// images. Each calibration is edited in the scale-bar settings window
// (EditScaleInfo, without its default-appearance box and its "Save As...");
// the dialog edits the list in memory and the settings store keeps it.
//
// A new bar takes the list's unique variant of the typed name; a calibration
// left empty raises analysis error 15 and changes nothing. "Rename" keeps the
// typed name as it is (two entries may share a name). Deleting an entry keeps
// the active entry active. Main thread only.

#include <QDialog>
#include <cstdint>
#include <functional>

#include "core/ScaleDefs.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class TScaleBarsForm : public QDialog {
    Q_OBJECT
public:
    explicit TScaleBarsForm(QWidget* Parent = nullptr);

    // Edits one calibration over the dialog; 1 is OK. EditScaleInfo unless set.
    using TEditor = std::function<int(QWidget* Owner, TScaleInfo& Info)>;
    void SetEditor(TEditor Editor) { FEditor = std::move(Editor); }

    void LoadScaleBars(bool SelectActive);
    void ClearForm();
    void SelectScaleBar(std::int32_t Index);
    void UpdateButtons();

    void BarListClick(std::int32_t Index);
    void BarListDblClick(std::int32_t Index);
    void NameEditChange();
    void AddBtnClick();
    void EditBtnClick();
    void NameBtnClick();
    void DeleteBtnClick();

    QListWidget* BarList;
    QLabel* Label8;
    QLineEdit* NameEdit;
    QPushButton* EditBtn;
    QPushButton* AddBtn;
    QPushButton* NameBtn;
    QPushButton* DeleteBtn;
    QPushButton* CloseBtn;

protected:
    void showEvent(QShowEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    void ApplyTexts();
    int Edit(TScaleInfo& Info);
    // Puts Info in place of entry Index, reloads and selects Index again.
    void ReplaceAt(std::int32_t Index, const TScaleInfo& Info);
    static TScaleBars* Bars();

    TEditor FEditor;
};

// Shows the lens and scale-bar dialogs over Owner for the ribbon's
// "Setup Objectives..." and "Setup Scale Bars" (RibbonWindowHooks).
void InstallRibbonDialogs(QWidget* Owner);
