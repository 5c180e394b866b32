#pragma once
// The gallery of recent documents: a list view of a TRecentList (file name,
// full name below it, the icon of the document's kind, a pin on pinned
// entries). A click reopens the entry's file; the context menu
// ("RecentPopupMenu") pins or unpins the entry under the mouse, removes it,
// clears the unpinned entries or those whose file is gone.

#include <QAbstractListModel>
#include <QListView>
#include <QPoint>
#include <functional>

#include "app/RecentList.h"

class QMenu;
class QAction;

// The entries of a recent list as rows; it follows the list's changes.
class TRecentModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum { LongNameRole = Qt::UserRole, PinnedRole, ImageIndexRole };

    explicit TRecentModel(TRecentList& List, QObject* Parent = nullptr);
    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;
    // The list changed.
    void Reset();

private:
    TRecentList& FList;
};

class TRecentGallery : public QListView {
    Q_OBJECT
public:
    // Shows List, which must outlive the gallery.
    explicit TRecentGallery(TRecentList& List, QWidget* Parent = nullptr);
    ~TRecentGallery() override;

    TRecentList& List() const { return FList; }
    TRecentModel* Model() const { return FModel; }
    // The context menu: "Pin to list" (or "Unpin from list"), "Remove from
    // list", "Clear unpinned files", "Clear missing files".
    QMenu* PopupMenu() const { return FMenu; }

    // Called before a click opens a file (the backstage view closes then).
    std::function<void()> OnBeforeOpen;

    // What the user's actions do. ContextPopup remembers the point (in the
    // viewport) on which the menu opens and captions its first item for the
    // entry there; the menu items act on that entry, and nothing happens
    // where there is none.
    void ItemClick(const QModelIndex& Index);
    void ContextPopup(const QPoint& Pos);
    void PinClick();
    void RemoveClick();
    void ClearUnpinnedClick();
    void ClearMissingClick();

private:
    // The row under the menu's point; -1 when none.
    int MenuRow() const;

    TRecentList& FList;
    TRecentModel* FModel;
    QMenu* FMenu;
    QAction* FPin;
    QPoint FMenuPos{-1, -1};
};
