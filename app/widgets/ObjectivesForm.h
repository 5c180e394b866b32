#pragma once
// The modal "Setup Objective Lenses" dialog: the user keeps the server's list
// of objective lenses (a name, the magnification of the objective alone and
// an extra magnification of the rest of the light path; their product is the
// total) that the automatic scale bar uses. The dialog edits the list in
// memory; the settings store keeps it.
//
// Names are compared ignoring case. Magnifications are read in the program's
// number format (its decimal separator or a point) and must be above 0;
// "Add New" and "Update" with others raise analysis error 13 and change
// nothing. "Update" renames the selected lens in place when the name is new,
// or sets the magnifications of the lens of that name. Deleting a lens keeps
// the active lens active (a lens listed before it moving up does not change
// which one it is). Main thread only.

#include <QDialog>
#include <cstdint>

#include "core/ScaleDefs.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class TObjectivesForm : public QDialog {
    Q_OBJECT
public:
    explicit TObjectivesForm(QWidget* Parent = nullptr);

    void LoadLenses(bool SelectActive);
    void ClearForm();
    void ClearControls();
    void SelectLens(std::int32_t Index);
    // Both magnifications, when they read as numbers above 0.
    bool GetMagnification(double& Lens, double& Extra) const;
    void UpdateButtons();

    void LensListClick(std::int32_t Index);
    void NameEditChange();
    void MagnificationChange();
    void AddBtnClick();
    void UpdateBtnClick();
    void DeleteBtnClick();

    bool Changed() const { return FChanged; }

    QListWidget* LensList;
    QGroupBox* LensInfoGrp;
    QLineEdit* NameEdit;
    QLineEdit* LensOnlyEdit;
    QLineEdit* ExtraEdit;
    QLineEdit* TotalEdit;
    QPushButton* AddBtn;
    QPushButton* UpdateBtn;
    QPushButton* DeleteBtn;
    QPushButton* CloseBtn;

protected:
    void showEvent(QShowEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    void ApplyTexts();
    // The listed lens of Name (ignoring case), -1 when none.
    std::int32_t ListedIndex(const QString& Name) const;
    static TObjectives* Lenses();

    QLabel* FNameLabel;
    QLabel* FLensOnlyLabel;
    QLabel* FExtraLabel;
    QLabel* FTotalLabel;
    bool FChanged = false;
    bool FFilling = false;
};

// Deletes entry Index of a list with an active entry (lenses, scale bars):
// the active entry stays the same one when an entry before it goes; deleting
// the active one keeps the index in range (-1 for an empty list).
template <class T>
void DeleteKeepingActive(TActiveList<T>& List, std::int32_t Index) {
    if (Index < 0 || Index >= List.Count()) return;
    const std::int32_t active = List.Active();
    List.Delete(Index);
    if (Index < active)
        List.SetActive(active - 1);
    else
        List.UpdateActive();
}
