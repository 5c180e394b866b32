#include "ui/camera/widgets/ControlBinding.h"

void SetItemImageIndex(QTreeWidgetItem* Item, int Index, const TImageList* Images) {
    Item->setData(0, ImageIndexRole, Index);
    Item->setIcon(0, Images && Index >= 0 && Index < Images->size() ? Images->at(Index) : QIcon());
}

int ItemImageIndex(const QTreeWidgetItem* Item) {
    const QVariant index = Item->data(0, ImageIndexRole);
    return index.isValid() ? index.toInt() : -1;
}

TTreeUpdateBracket::TTreeUpdateBracket(QTreeWidget* Tree)
    : fTree(Tree), fBlocker(Tree), fUpdatesEnabled(Tree->updatesEnabled()) {
    fTree->setUpdatesEnabled(false);
}

TTreeUpdateBracket::~TTreeUpdateBracket() { fTree->setUpdatesEnabled(fUpdatesEnabled); }
