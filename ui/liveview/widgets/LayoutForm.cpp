/*
 * Lets the user delete a camera's saved live view layouts, several at a time. The constructor
 * leaves the list empty, so SetCamera has to run before the dialog is of use. A change of
 * selection only switches the delete button; a click on it takes the selected names out of the
 * live view and the list, along with the registry key of a name that has one. Deletions take
 * effect at once, so closing the dialog neither confirms nor undoes them.
 */
#include "ui/liveview/widgets/LayoutForm.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "camera/driver/ZorvikRegistry.h"
#include "core/AnsiStringUtils.h"
#include "core/RegistryHelper.h"
#include "platform/text/ResourceStrings.h"
#include "platform/widgets/LanguageEvents.h"
#include "platform/widgets/ResourceText.h"
#include "ui/camera/AssistControls.h"
#include "ui/liveview/widgets/LiveViewDockForm.h"

namespace {

RESOURCE_STRING(SEditLayoutsCaption, "Edit Layouts");
RESOURCE_STRING(SLayoutColumn, "Layout");
RESOURCE_STRING(SLayoutDelete, "Delete");
RESOURCE_STRING(SLayoutClose, "Close");

}  // namespace

TZorvikLiveViewLayoutForm::TZorvikLiveViewLayoutForm(QWidget* Parent)
    : QDialog(Parent),
      fLayoutListView(new QTreeWidget(this)),
      fDeleteBtn(new QPushButton(ResourceText(SLayoutDelete), this)),
      fCloseBtn(new QPushButton(ResourceText(SLayoutClose), this)) {
    setObjectName(QStringLiteral("ZorvikLiveViewLayoutForm"));
    LanguageTexts(this)->Add([this] {
        setWindowTitle(ResourceText(SEditLayoutsCaption));
        fLayoutListView->setHeaderLabels({ResourceText(SLayoutColumn)});
        fDeleteBtn->setText(ResourceText(SLayoutDelete));
        fCloseBtn->setText(ResourceText(SLayoutClose));
    });
    setFixedSize(316, 223);
    fLayoutListView->setObjectName(QStringLiteral("LayoutListView"));
    fLayoutListView->setColumnCount(1);
    fLayoutListView->header()->setStretchLastSection(true);
    fLayoutListView->header()->setSectionsClickable(false);
    fLayoutListView->setRootIsDecorated(false);
    fLayoutListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Ctrl and Shift clicks can select several rows that need not be adjacent, which is why
    // DeleteBtnClick walks the whole list.
    fLayoutListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    fDeleteBtn->setObjectName(QStringLiteral("DeleteBtn"));
    fCloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    // Push buttons in a QDialog are auto-default, so without this Enter pressed in the list could
    // click Delete.
    fDeleteBtn->setAutoDefault(false);
    fCloseBtn->setAutoDefault(false);

    auto* buttons = new QVBoxLayout();
    buttons->addWidget(fDeleteBtn);
    buttons->addWidget(fCloseBtn);
    buttons->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(fLayoutListView, 1);
    layout->addLayout(buttons);

    connect(fLayoutListView, &QTreeWidget::itemSelectionChanged, this, [this] { LayoutListViewClick(); });
    connect(fDeleteBtn, &QPushButton::clicked, this, [this] { CallGuarded([this] { DeleteBtnClick(); }); });
    connect(fCloseBtn, &QPushButton::clicked, this, [this] { CloseBtnClick(); });
    UpdateDeleteBtn();
}

void TZorvikLiveViewLayoutForm::SetCamera(TZorvikCameraInterface* ACamera) {
    fCamera = ACamera;
    // The old rows go first: a null camera, or one without a live view, leaves an empty list and a
    // disabled button.
    fLayoutListView->clear();
    TZorvikLiveViewInterface* liveView = fCamera ? fCamera->LiveView() : nullptr;
    // the live view keeps its names sorted without regard to case
    if (liveView)
        for (const std::string& name : liveView->Layouts())
            if (!SameTextAscii(name, TLiveViewDockForm::DefaultLayoutName))
                new QTreeWidgetItem(fLayoutListView, {QString::fromStdString(name)});
    fLayoutListView->clearSelection();
    fLayoutListView->setCurrentItem(nullptr);
    UpdateDeleteBtn();
}

void TZorvikLiveViewLayoutForm::LayoutListViewClick() { UpdateDeleteBtn(); }

void TZorvikLiveViewLayoutForm::UpdateDeleteBtn() {
    fDeleteBtn->setEnabled(!fLayoutListView->selectedItems().isEmpty());
}

void TZorvikLiveViewLayoutForm::DeleteBtnClick() {
    TZorvikLiveViewInterface* liveView = fCamera ? fCamera->LiveView() : nullptr;
    TZorvikSystemInterface* system = fCamera ? fCamera->ZorvikSystem() : nullptr;
    // From the last row up, because deleting an item moves the later rows down by one index. With
    // rows 1 and 2 of four selected, 2 goes first and 1 keeps its place; counting upwards, the old
    // row 2 would become row 1 and be skipped.
    for (int row = fLayoutListView->topLevelItemCount() - 1; row >= 0; --row) {
        QTreeWidgetItem* item = fLayoutListView->topLevelItem(row);
        if (!item->isSelected()) continue;
        const std::string name = item->text(0).toStdString();
        // a name is one key below the saved layouts, never a path
        if (system && !name.empty() && name.find('\\') == std::string::npos) {
            TRegistryHelper reg;
            // The key is looked for first, since a listed layout need not have one.
            if (reg.OpenKey(system->GetRegistryKey(prkFormsLiveViewSavedLayouts), false) && reg.KeyExists(name))
                reg.DeleteKey(name);
        }
        if (liveView) liveView->DeleteLayout(name);
        // Deleting a QTreeWidgetItem also removes it from its tree, so item must not be used after
        // this.
        delete item;
    }
    UpdateDeleteBtn();
}

void TZorvikLiveViewLayoutForm::CloseBtnClick() { reject(); }
