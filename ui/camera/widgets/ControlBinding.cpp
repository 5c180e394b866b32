/*
 * Keeps an image index readable on a tree item whatever icon can be drawn for it, and holds a
 * tree's signals and painting while it is filled.
 */
#include "ui/camera/widgets/ControlBinding.h"

#include <QPixmap>

void SetItemImageIndex(QTreeWidgetItem* Item, int Index, const TImageList* Images) {
    Item->setData(0, ImageIndexRole, Index);
    if (!Images || Images->isEmpty()) {
        Item->setIcon(0, QIcon());
    } else if (Index >= 0 && Index < Images->size()) {
        Item->setIcon(0, Images->at(Index));
    } else {
        // no image, but its room, so that the captions of a level stay aligned
        QPixmap blank(Images->first().availableSizes().value(0, QSize(16, 16)));
        blank.fill(Qt::transparent);
        Item->setIcon(0, QIcon(blank));
    }
}

int ItemImageIndex(const QTreeWidgetItem* Item) {
    const QVariant index = Item->data(0, ImageIndexRole);
    return index.isValid() ? index.toInt() : -1;
}

TTreeUpdateBracket::TTreeUpdateBracket(QTreeWidget* Tree)
    : fTree(Tree), fBlocker(Tree), fUpdatesEnabled(Tree->updatesEnabled()) {
    fTree->setUpdatesEnabled(false);
}

// Puts back the saved state rather than plain true, so an inner bracket leaves painting held for
// the outer one.
TTreeUpdateBracket::~TTreeUpdateBracket() { fTree->setUpdatesEnabled(fUpdatesEnabled); }
