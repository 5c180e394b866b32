/*
 * Lets the user edit the server's list of objective lenses through one list box and one set of
 * fields. The list box mirrors the server's list row for row, so a row number also serves as an
 * index into that list. A change goes to the server's list first; then LoadLenses rebuilds the
 * rows and SelectLens copies one lens into the fields. FFilling marks the time when code sets the
 * fields, and FChanged records edits since the last fill. UpdateButtons turns FChanged, the typed
 * name and the selected row into the buttons' enabled states.
 */
#include "app/widgets/ObjectivesForm.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "core/ScaleDefs.h"
#include "core/ServerInterfaces.h"
#include "documents/ScaleBarCommands.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"
#include "platform/widgets/ResourceText.h"
#include "ui/camera/AssistControls.h"

namespace {

RESOURCE_STRING(SLensesCaption, "Setup Objective Lenses");
RESOURCE_STRING(SLensesDetails, "Details");
RESOURCE_STRING(SLensesName, "Name of objective lens:");
RESOURCE_STRING(SLensesNameHint, "Enter a short readable name for the lens");
RESOURCE_STRING(SLensesLensOnly, "Objective lens only");
RESOURCE_STRING(SLensesExtra, "Extra magnification");
RESOURCE_STRING(SLensesTotal, "Total magnification");
RESOURCE_STRING(SLensesAdd, "Add New");
RESOURCE_STRING(SLensesUpdate, "Update");
RESOURCE_STRING(SLensesDelete, "Delete");
RESOURCE_STRING(SLensesClose, "Close");

// Uses FloatToStr, the counterpart of the TryStrToFloat in ReadMagnification, so that a number
// filled into a field can be read back from it.
QString Number(double V) { return QString::fromStdString(FloatToStr(V)); }

// Value is written only on success, so the caller's number survives bad input. Spaces around the
// number do not matter: " 40 " gives 40, while "0", "-5", an empty text and an infinite or NaN
// value give false.
bool ReadMagnification(const QString& Text, double& Value) {
    double d = 0;
    if (!TryStrToFloat(Text.trimmed().toStdString(), d) || !std::isfinite(d) || d <= 0) return false;
    Value = d;
    return true;
}

}  // namespace

TObjectivesForm::TObjectivesForm(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("ObjectivesForm"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);

    LensList = new QListWidget(this);
    LensList->setObjectName(QStringLiteral("LensList"));
    LensList->setFixedWidth(170);
    LensInfoGrp = new QGroupBox(this);
    NameEdit = new QLineEdit(LensInfoGrp);
    LensOnlyEdit = new QLineEdit(LensInfoGrp);
    ExtraEdit = new QLineEdit(LensInfoGrp);
    TotalEdit = new QLineEdit(LensInfoGrp);
    TotalEdit->setReadOnly(true);
    FNameLabel = new QLabel(LensInfoGrp);
    FLensOnlyLabel = new QLabel(LensInfoGrp);
    FExtraLabel = new QLabel(LensInfoGrp);
    FTotalLabel = new QLabel(LensInfoGrp);
    AddBtn = new QPushButton(this);
    UpdateBtn = new QPushButton(this);
    DeleteBtn = new QPushButton(this);
    CloseBtn = new QPushButton(this);
    // Push buttons in a QDialog are auto-default, so Enter in one of the line edits would
    // otherwise press a button while the user is still typing.
    for (QPushButton* b : {AddBtn, UpdateBtn, DeleteBtn, CloseBtn}) b->setAutoDefault(false);
    NameEdit->setObjectName(QStringLiteral("NameEdit"));
    LensOnlyEdit->setObjectName(QStringLiteral("LensOnlyEdit"));
    ExtraEdit->setObjectName(QStringLiteral("ExtraEdit"));
    TotalEdit->setObjectName(QStringLiteral("TotalEdit"));
    AddBtn->setObjectName(QStringLiteral("AddBtn"));
    UpdateBtn->setObjectName(QStringLiteral("UpdateBtn"));
    DeleteBtn->setObjectName(QStringLiteral("DeleteBtn"));
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));

    auto* details = new QGridLayout(LensInfoGrp);
    details->addWidget(FNameLabel, 0, 0, 1, 3);
    details->addWidget(NameEdit, 1, 0, 1, 3);
    details->addWidget(FLensOnlyLabel, 2, 0);
    details->addWidget(FExtraLabel, 2, 1);
    details->addWidget(FTotalLabel, 2, 2);
    details->addWidget(LensOnlyEdit, 3, 0);
    details->addWidget(ExtraEdit, 3, 1);
    details->addWidget(TotalEdit, 3, 2);
    details->setRowStretch(4, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(AddBtn);
    buttons->addWidget(UpdateBtn);
    buttons->addWidget(DeleteBtn);
    buttons->addStretch(1);
    buttons->addWidget(CloseBtn);
    auto* right = new QVBoxLayout;
    right->addWidget(LensInfoGrp, 1);
    right->addLayout(buttons);
    auto* main = new QHBoxLayout(this);
    main->addWidget(LensList);
    main->addLayout(right, 1);
    resize(510, 213);

    ApplyTexts();
    ClearControls();
    // These stay off until LoadLenses or a typed name runs UpdateButtons.
    for (QPushButton* b : {AddBtn, UpdateBtn, DeleteBtn}) b->setEnabled(false);

    // Wraps a handler for connect. The returned lambda takes no arguments, so Qt drops the
    // signal's text or checked flag.
    auto guarded = [](auto Fn) { return [Fn] { CallGuarded(Fn); }; };
    connect(LensList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* Item) { CallGuarded([&] { LensListClick(LensList->row(Item)); }); });
    // textEdited is emitted for the user's typing but not for setText, so filling the fields does
    // not count as an edit.
    connect(NameEdit, &QLineEdit::textEdited, this, guarded([this] { NameEditChange(); }));
    connect(LensOnlyEdit, &QLineEdit::textEdited, this, guarded([this] { MagnificationChange(); }));
    connect(ExtraEdit, &QLineEdit::textEdited, this, guarded([this] { MagnificationChange(); }));
    connect(AddBtn, &QPushButton::clicked, this, guarded([this] { AddBtnClick(); }));
    connect(UpdateBtn, &QPushButton::clicked, this, guarded([this] { UpdateBtnClick(); }));
    connect(DeleteBtn, &QPushButton::clicked, this, guarded([this] { DeleteBtnClick(); }));
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
}

void TObjectivesForm::ApplyTexts() {
    setWindowTitle(ResourceText(SLensesCaption));
    LensInfoGrp->setTitle(ResourceText(SLensesDetails));
    FNameLabel->setText(ResourceText(SLensesName));
    NameEdit->setToolTip(ResourceText(SLensesNameHint));
    FLensOnlyLabel->setText(ResourceText(SLensesLensOnly));
    FExtraLabel->setText(ResourceText(SLensesExtra));
    FTotalLabel->setText(ResourceText(SLensesTotal));
    AddBtn->setText(ResourceText(SLensesAdd));
    UpdateBtn->setText(ResourceText(SLensesUpdate));
    DeleteBtn->setText(ResourceText(SLensesDelete));
    CloseBtn->setText(ResourceText(SLensesClose));
}

void TObjectivesForm::changeEvent(QEvent* Event) {
    // Only the captions change with the language; the rows and the fields keep what they hold.
    if (Event->type() == QEvent::LanguageChange) CallGuarded([&] { ApplyTexts(); });
    QDialog::changeEvent(Event);
}

void TObjectivesForm::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    // The list is read here and not in the constructor, so a dialog that is shown again starts
    // from the server's present list with the active lens selected.
    CallGuarded([&] { LoadLenses(true); });
}

// Null while there is no application server; callers check for that before they touch the list.
TObjectives* TObjectivesForm::Lenses() { return TheApplicationServer ? TheApplicationServer->Lenses() : nullptr; }

// Searches the rows, yet the result is also used as an index into the server's list. That holds
// because LoadLenses adds the rows in the list's order.
std::int32_t TObjectivesForm::ListedIndex(const QString& Name) const {
    for (int i = 0; i < LensList->count(); ++i)
        if (LensList->item(i)->text().compare(Name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// Leaves a neutral lens, 1 x 1 = 1, so both magnifications are already valid when the user types a
// name. The empty name makes UpdateButtons disable Add, Update and Delete.
void TObjectivesForm::ClearControls() {
    FFilling = true;
    NameEdit->clear();
    LensOnlyEdit->setText(QStringLiteral("1"));
    ExtraEdit->setText(QStringLiteral("1"));
    TotalEdit->setText(QStringLiteral("1"));
    FFilling = false;
    FChanged = false;
}

void TObjectivesForm::ClearForm() {
    LensList->clear();
    ClearControls();
}

// Clearing the list box also drops its current row. With SelectActive false SelectLens therefore
// gets -1 and empties the fields, and the caller selects a row afterwards if it wants one.
void TObjectivesForm::LoadLenses(bool SelectActive) {
    ClearForm();
    TObjectives* lenses = Lenses();
    if (!lenses || lenses->Count() == 0) {
        UpdateButtons();
        return;
    }
    for (const TObjective& lens : *lenses) LensList->addItem(QString::fromStdString(lens.FName));
    if (SelectActive) LensList->setCurrentRow(lenses->Active());
    SelectLens(LensList->currentRow());
}

void TObjectivesForm::SelectLens(std::int32_t Index) {
    // -1 is a valid request and means no lens; any other index outside the rows leaves the dialog
    // as it is.
    if (Index < -1 || Index >= LensList->count()) return;
    LensList->setCurrentRow(Index);
    if (Index == -1) {
        ClearControls();
        UpdateButtons();
        return;
    }
    TObjectives* lenses = Lenses();
    if (!lenses || Index >= lenses->Count()) return;
    const TObjective& lens = lenses->Items(Index);
    FFilling = true;
    NameEdit->setText(QString::fromStdString(lens.FName));
    LensOnlyEdit->setText(Number(lens.FLens));
    ExtraEdit->setText(Number(lens.FExtra));
    TotalEdit->setText(Number(lens.GetMTotal()));
    FFilling = false;
    // The fields now equal the stored lens, so Update stays disabled until the next edit.
    FChanged = false;
    UpdateButtons();
}

bool TObjectivesForm::GetMagnification(double& Lens, double& Extra) const {
    double l = 0, e = 0;
    // Both numbers are read into locals first, so a good lens value with a bad extra one leaves
    // the caller's variables alone.
    if (!ReadMagnification(LensOnlyEdit->text(), l) || !ReadMagnification(ExtraEdit->text(), e)) return false;
    Lens = l;
    Extra = e;
    return true;
}

void TObjectivesForm::UpdateButtons() {
    const QString name = NameEdit->text();
    if (name.isEmpty()) {
        AddBtn->setEnabled(false);
        UpdateBtn->setEnabled(false);
        DeleteBtn->setEnabled(false);
        return;
    }
    // A listed name rules out Add, which would make a duplicate, and Update then needs an edit. A
    // new name allows Add, and Update only with a selected row to rename. With "10x" selected,
    // typing "10x oil" enables Add and Update and disables Delete.
    const bool listed = ListedIndex(name) >= 0;
    AddBtn->setEnabled(!listed);
    UpdateBtn->setEnabled(listed ? FChanged : LensList->currentRow() >= 0);
    DeleteBtn->setEnabled(listed);
}

void TObjectivesForm::LensListClick(std::int32_t Index) { SelectLens(Index); }

void TObjectivesForm::NameEditChange() {
    if (FFilling) return;
    FChanged = true;
    UpdateButtons();
}

void TObjectivesForm::MagnificationChange() {
    if (FFilling) return;
    double lens = 0, extra = 0;
    // A half-typed or invalid number leaves the last total on display and FChanged as it was. With
    // 40 and 1.5 the total becomes 60.
    if (!GetMagnification(lens, extra)) return;
    TotalEdit->setText(Number(lens * extra));
    FChanged = true;
    UpdateButtons();
}

void TObjectivesForm::AddBtnClick() {
    TObjectives* lenses = Lenses();
    const QString name = NameEdit->text();
    if (!lenses || name.isEmpty() || ListedIndex(name) >= 0) return;
    double lens = 0, extra = 0;
    if (!GetMagnification(lens, extra)) throw EAnalysisError(13);
    lenses->Add(TObjective::Create(name.toStdString(), lens, extra));
    const auto index = static_cast<std::int32_t>(lenses->Count() - 1);
    LoadLenses(false);
    SelectLens(index);
    UpdateButtons();
    // Selecting a row does not change the active lens; adding one does, through this call.
    lenses->SetActive(index);
}

void TObjectivesForm::UpdateBtnClick() {
    TObjectives* lenses = Lenses();
    const QString name = NameEdit->text();
    if (!lenses || name.isEmpty()) return;
    double lens = 0, extra = 0;
    if (!GetMagnification(lens, extra)) throw EAnalysisError(13);
    // Read before LoadLenses drops the current row. It can differ from position: with row 0
    // selected and the name of row 2 typed, lens 2 gets the new numbers and row 0 is selected
    // again.
    const std::int32_t selected = LensList->currentRow();
    std::int32_t position = ListedIndex(name);
    TObjective replacement;
    if (position < 0) {
        // a new name for the selected lens
        if (selected < 0 || selected >= lenses->Count()) return;
        position = selected;
        replacement = TObjective::Create(name.toStdString(), lens, extra);
    } else {
        // Starting from the stored lens keeps its spelling of the name: typing "10X" for a listed
        // "10x" changes only the magnifications.
        replacement = lenses->Items(position);
        replacement.FLens = lens;
        replacement.FExtra = extra;
    }
    // The replacement goes in front of the old entry, which moves one place down and is deleted
    // there: for position 2, insert at 2, then delete 3. Swapping the two calls would need other
    // indexes.
    lenses->Insert(position, replacement);
    lenses->Delete(position + 1);
    LoadLenses(false);
    SelectLens(selected);
    FChanged = false;
    UpdateButtons();
}

void TObjectivesForm::DeleteBtnClick() {
    TObjectives* lenses = Lenses();
    if (!lenses) return;
    // The typed name decides which lens goes, not the selected row.
    const std::int32_t position = ListedIndex(NameEdit->text());
    if (position < 0 || position >= lenses->Count()) return;
    // With lens 2 active, deleting lens 0 moves the active index to 1, which is still the same
    // lens.
    DeleteKeepingActive(*lenses, position);
    LoadLenses(false);
    FChanged = false;
    UpdateButtons();
}
