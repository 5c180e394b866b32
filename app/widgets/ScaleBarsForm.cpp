/*
 * Edits the application server's shared list of calibrations through a list of names, a name box
 * and a few buttons. Row numbers double as indexes into that list, so a handler changes the
 * server's list first and then has LoadScaleBars rebuild the rows from it. Selection goes through
 * SelectScaleBar, which fills the name box, and UpdateButtons derives the enabled buttons from the
 * current row and the typed name. Changes take effect at once, so closing the dialog has nothing
 * left to commit. The last function hooks this dialog and the objectives dialog to the ribbon.
 */
#include "app/widgets/ScaleBarsForm.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/widgets/ObjectivesForm.h"
#include "app/widgets/RibbonHelper.h"
#include "core/ServerInterfaces.h"
#include "documents/ScaleBarCommands.h"
#include "documents/widgets/ScaleInfoForm.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"
#include "platform/widgets/ResourceText.h"
#include "ui/camera/AssistControls.h"

namespace {

RESOURCE_STRING(SScaleBarsCaption, "Setup Scale Bars");
RESOURCE_STRING(SScaleBarsName, "Scale bar name:");
RESOURCE_STRING(SScaleBarsEdit, "Edit Calibration");
RESOURCE_STRING(SScaleBarsAdd, "Add New Bar");
RESOURCE_STRING(SScaleBarsRename, "Rename");
RESOURCE_STRING(SScaleBarsDelete, "Delete");
RESOURCE_STRING(SScaleBarsClose, "Close");


}  // namespace

TScaleBarsForm::TScaleBarsForm(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("ScaleBarsForm"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);

    BarList = new QListWidget(this);
    BarList->setObjectName(QStringLiteral("BarList"));
    BarList->setFixedWidth(165);
    Label8 = new QLabel(this);
    NameEdit = new QLineEdit(this);
    NameEdit->setObjectName(QStringLiteral("NameEdit"));
    EditBtn = new QPushButton(this);
    AddBtn = new QPushButton(this);
    NameBtn = new QPushButton(this);
    DeleteBtn = new QPushButton(this);
    CloseBtn = new QPushButton(this);
    EditBtn->setObjectName(QStringLiteral("EditBtn"));
    AddBtn->setObjectName(QStringLiteral("AddBtn"));
    NameBtn->setObjectName(QStringLiteral("NameBtn"));
    DeleteBtn->setObjectName(QStringLiteral("DeleteBtn"));
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    auto* right = new QVBoxLayout;
    right->addWidget(Label8);
    right->addWidget(NameEdit);
    right->addSpacing(8);
    // Buttons in a QDialog are auto-default unless told otherwise, so Enter in the name box would
    // press one. They start disabled until UpdateButtons has a row or a name to judge.
    for (QPushButton* b : {EditBtn, AddBtn, NameBtn, DeleteBtn}) {
        b->setAutoDefault(false);
        b->setEnabled(false);
        right->addWidget(b);
    }
    right->addStretch(1);
    CloseBtn->setAutoDefault(false);
    right->addWidget(CloseBtn);
    auto* main = new QHBoxLayout(this);
    main->addWidget(BarList);
    main->addLayout(right, 1);
    resize(311, 245);
    ApplyTexts();

    // The wrapper takes no arguments, so Qt drops those of clicked and textChanged. An exception
    // from a handler, such as the EAnalysisError of Add and Edit, reaches CallGuarded before Qt's
    // event loop.
    auto guarded = [](auto Fn) { return [Fn] { CallGuarded(Fn); }; };
    connect(BarList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* Item) { CallGuarded([&] { BarListClick(BarList->row(Item)); }); });
    connect(BarList, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* Item) { CallGuarded([&] { BarListDblClick(BarList->row(Item)); }); });
    connect(NameEdit, &QLineEdit::textChanged, this, guarded([this] { NameEditChange(); }));
    connect(AddBtn, &QPushButton::clicked, this, guarded([this] { AddBtnClick(); }));
    connect(EditBtn, &QPushButton::clicked, this, guarded([this] { EditBtnClick(); }));
    connect(NameBtn, &QPushButton::clicked, this, guarded([this] { NameBtnClick(); }));
    connect(DeleteBtn, &QPushButton::clicked, this, guarded([this] { DeleteBtnClick(); }));
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
}

void TScaleBarsForm::ApplyTexts() {
    setWindowTitle(ResourceText(SScaleBarsCaption));
    Label8->setText(ResourceText(SScaleBarsName));
    EditBtn->setText(ResourceText(SScaleBarsEdit));
    AddBtn->setText(ResourceText(SScaleBarsAdd));
    NameBtn->setText(ResourceText(SScaleBarsRename));
    DeleteBtn->setText(ResourceText(SScaleBarsDelete));
    CloseBtn->setText(ResourceText(SScaleBarsClose));
}

void TScaleBarsForm::changeEvent(QEvent* Event) {
    if (Event->type() == QEvent::LanguageChange) CallGuarded([&] { ApplyTexts(); });
    QDialog::changeEvent(Event);
}

void TScaleBarsForm::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    CallGuarded([&] { LoadScaleBars(true); });
}

// Null without a server. Handlers ask again on each call instead of keeping the pointer.
TScaleBars* TScaleBarsForm::Bars() { return TheApplicationServer ? TheApplicationServer->ScaleBars() : nullptr; }

int TScaleBarsForm::Edit(TScaleInfo& Info) {
    if (FEditor) return FEditor(this, Info);
    return EditScaleInfo(this, Info, true);
}

void TScaleBarsForm::ClearForm() {
    BarList->clear();
    NameEdit->clear();
}

// Rows are added in list order, which keeps row and index equal. With SelectActive false the
// refilled list has no current row, so the name box ends up empty until the caller selects one.
void TScaleBarsForm::LoadScaleBars(bool SelectActive) {
    ClearForm();
    TScaleBars* bars = Bars();
    if (!bars || bars->Count() == 0) {
        // Clearing a box that was already empty emits no textChanged, so the buttons need this
        // explicit update.
        UpdateButtons();
        return;
    }
    for (const TScaleInfo& bar : *bars) BarList->addItem(QString::fromStdString(bar.FName));
    if (SelectActive) BarList->setCurrentRow(bars->Active());
    SelectScaleBar(BarList->currentRow());
}

// Accepts -1 for no selection; with 3 rows, -1 to 2 are valid and other values are ignored.
void TScaleBarsForm::SelectScaleBar(std::int32_t Index) {
    if (Index < -1 || Index >= BarList->count()) return;
    BarList->setCurrentRow(Index);
    if (Index == -1)
        NameEdit->clear();
    else
        NameEdit->setText(BarList->item(Index)->text());
    // Needed even after setText, which emits nothing when the text stays the same.
    UpdateButtons();
}

// Add needs a name that differs from the selected one, ignoring case; Rename also needs a
// selection. With "10x" selected, typing "10X" leaves both off and "20x" turns both on. Other rows
// are not compared, since AddBtnClick asks for a unique name.
void TScaleBarsForm::UpdateButtons() {
    const std::int32_t selected = Bars() ? BarList->currentRow() : -1;
    const QString name = NameEdit->text();
    bool add = !name.isEmpty();
    if (selected >= 0) add = add && name.compare(BarList->item(selected)->text(), Qt::CaseInsensitive) != 0;
    AddBtn->setEnabled(add);
    NameBtn->setEnabled(selected >= 0 && add);
    EditBtn->setEnabled(selected >= 0);
    DeleteBtn->setEnabled(selected >= 0);
}

void TScaleBarsForm::BarListClick(std::int32_t Index) { SelectScaleBar(Index); }

void TScaleBarsForm::BarListDblClick(std::int32_t Index) {
    SelectScaleBar(Index);
    // SelectScaleBar has just refreshed the button, so its state tells whether a row can be
    // edited.
    if (EditBtn->isEnabled()) EditBtnClick();
}

void TScaleBarsForm::NameEditChange() { UpdateButtons(); }

void TScaleBarsForm::AddBtnClick() {
    TScaleBars* bars = Bars();
    const QString name = NameEdit->text();
    if (!bars || name.isEmpty()) return;
    TScaleInfo info = TScaleInfo::Null();
    info.FName = bars->UniqueName(name.toStdString());
    if (Edit(info) != 1) return;
    // Thrown before AddActive, so the list stays untouched.
    if (info.IsNull()) throw EAnalysisError(15);
    bars->AddActive(info);
    LoadScaleBars(true);
    UpdateButtons();
}

// Callers must have checked Index and that the list exists. Inserting first pushes the old entry
// down by one: replacing B at 1 in A, B, C gives A, B', B, C, and deleting 2 leaves A, B', C.
void TScaleBarsForm::ReplaceAt(std::int32_t Index, const TScaleInfo& Info) {
    TScaleBars* bars = Bars();
    bars->Insert(Index, Info);
    bars->Delete(Index + 1);
    LoadScaleBars(false);
    SelectScaleBar(Index);
    UpdateButtons();
}

void TScaleBarsForm::EditBtnClick() {
    TScaleBars* bars = Bars();
    const std::int32_t selected = BarList->currentRow();
    if (!bars || selected < 0 || selected >= bars->Count()) return;
    // A copy, so cancelling the editor leaves the stored entry as it was.
    TScaleInfo info = bars->Items(selected);
    if (Edit(info) != 1) return;
    if (info.IsNull()) throw EAnalysisError(15);
    // the list may have changed while the calibration window was open
    if (selected >= bars->Count()) return;
    ReplaceAt(selected, info);
}

void TScaleBarsForm::NameBtnClick() {
    TScaleBars* bars = Bars();
    const std::int32_t selected = BarList->currentRow();
    const QString name = NameEdit->text();
    if (!bars || selected < 0 || selected >= bars->Count() || name.isEmpty()) return;
    // Copies the whole entry so that the calibration survives and only the name changes.
    TScaleInfo info = bars->Items(selected);
    info.FName = name.toStdString();
    ReplaceAt(selected, info);
}

void TScaleBarsForm::DeleteBtnClick() {
    TScaleBars* bars = Bars();
    const std::int32_t selected = BarList->currentRow();
    if (!bars || selected < 0 || selected >= bars->Count()) return;
    DeleteKeepingActive(*bars, selected);
    // Nothing is selected afterwards, so Delete stays disabled until the user picks another row.
    LoadScaleBars(false);
    UpdateButtons();
}

void InstallRibbonDialogs(QWidget* Owner) {
    // The hooks outlive this call. If the owner is destroyed, the QPointer turns null and the
    // dialogs open without a parent instead of using a dangling pointer.
    QPointer<QWidget> owner(Owner);
    RibbonWindowHooks().ConfigureLenses = [owner] {
        TObjectivesForm form(owner.data());
        form.exec();
    };
    RibbonWindowHooks().ConfigureScaleBars = [owner] {
        TScaleBarsForm form(owner.data());
        form.exec();
    };
}
