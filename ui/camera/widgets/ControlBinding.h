#pragma once
// What the binders of camera controls share on the widget side: the image
// index of a tree item, kept readable on the item and drawn from the owner's
// image list, and the bracket in which a binder fills a tree from the model.

#include <QIcon>
#include <QList>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QTreeWidgetItem>

// The images of a window, addressed by index, as its owner made them.
using TImageList = QList<QIcon>;

// The item's image index (-1: no image).
inline constexpr int ImageIndexRole = Qt::UserRole + 0x100;

// Stores Index on the item and shows that image of Images; an index outside
// the list shows a blank of the images' size (nothing without a list).
void SetItemImageIndex(QTreeWidgetItem* Item, int Index, const TImageList* Images);
// The index stored by SetItemImageIndex; -1 when none was stored.
int ItemImageIndex(const QTreeWidgetItem* Item);

// A tree being filled from the model: its signals are blocked and its painting
// held for the bracket's life, which also ends when an exception leaves it.
class TTreeUpdateBracket {
public:
    explicit TTreeUpdateBracket(QTreeWidget* Tree);
    ~TTreeUpdateBracket();
    TTreeUpdateBracket(const TTreeUpdateBracket&) = delete;
    TTreeUpdateBracket& operator=(const TTreeUpdateBracket&) = delete;

private:
    QTreeWidget* fTree;
    QSignalBlocker fBlocker;
    bool fUpdatesEnabled;
};
