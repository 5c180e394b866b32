#pragma once
// The main window's ribbon items that follow the image documents: one table
// gives each item its object name, kind, caption, image index and place (a
// group of a tab, the quick-access row, or the menu of another item), and
// BuildRibbonItems makes them on a ribbon frame. The helpers that bind the
// items (TRibbonHelper, TToolsHelper) take them by identifier (RibbonItem::...) from the result, so
// the main window and the tests make the same items from the same table.
//
// Besides the bar items of platform/widgets/BarItems.h the table uses two
// kinds of its own: a spin edit (TBarSpinEdit) and a list of texts shown in a
// menu (TBarListItem), as the lens and scale-bar choices are.

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidgetAction>
#include <cstdint>
#include <span>

#include "platform/text/ResourceStrings.h"
#include "platform/widgets/BarItems.h"
#include "platform/widgets/RibbonFrame.h"
#include "platform/widgets/RibbonItemId.h"

class QListWidget;
class QMenu;
class QDoubleSpinBox;

// A spin edit: numbers with two decimals within a range, with a suffix.
class TBarSpinEdit : public QWidgetAction {
    Q_OBJECT
public:
    explicit TBarSpinEdit(QObject* Parent = nullptr);
    QDoubleSpinBox* SpinBox() const { return fSpin; }
    double Value() const;
    // Writes the value (within the range); reports it like a user's change.
    void SetValue(double Value);

signals:
    // The value changed (by the user or by SetValue).
    void Changed(double Value);

private:
    QDoubleSpinBox* fSpin;
};

// A list of texts with a current entry, shown inside a menu; a click on an
// entry makes it current and reports it.
class TBarListItem : public QWidgetAction {
    Q_OBJECT
public:
    explicit TBarListItem(QObject* Parent = nullptr);
    QListWidget* List() const { return fList; }
    QStringList Items() const;
    void SetItems(const QStringList& Items);
    // The current entry; -1 for none.
    int ItemIndex() const;
    void SetItemIndex(int Index);

signals:
    // The user clicked entry Index.
    void Clicked(int Index);

private:
    QListWidget* fList;
};

enum class TRibbonItemKind : std::uint8_t {
    Button,        // TBarButton
    CheckButton,   // TBarButton, checkable (in a toggle group when the row names one)
    DropDown,      // TBarButton whose menu (the row's Menu) opens on its arrow
    SubItem,       // TBarSubItem: a button that opens the menu of its entries
    Separator,     // a separator in a menu
    Menu,          // a pop-up menu (QMenu) that drop-down buttons show
    Combo,         // TBarCombo
    Edit,          // TBarEdit
    TrackBar,      // TBarTrackBar, -100 .. 100
    SpinEdit,      // TBarSpinEdit
    ListItem,      // TBarListItem
    ColorGallery,  // TColorGallery
    Static,        // TBarStatic: a text
    ButtonEdit,    // TBarButtonEdit
};

// One row of the table. Place is a group's name, "QuickAccess", or the name
// of the sub-item or menu that lists the item (in table order); a menu has
// no place.
struct TRibbonItemRow {
    const char* Name;
    TRibbonItemKind Kind;
    const TResourceString* Caption = nullptr;
    const char* Place = "";
    int ImageIndex = -1;
    bool Large = false;
    const char* Menu = nullptr;         // the menu of a drop-down button
    const char* ToggleGroup = nullptr;  // check buttons of which at most one is down
};

// A group of a tab.
struct TRibbonGroupRow {
    const char* Name;
    const char* Tab;
    const TResourceString* Caption;
};

// A tab; Context names the contextual group it belongs to (none: "").
struct TRibbonTabRow {
    const char* Name;
    const TResourceString* Caption;
    const char* Context = "";
};

std::span<const TRibbonItemRow> MainRibbonItems();

// What BuildRibbonItems made, by object name: tabs, items (actions, menus)
// and toggle groups. The ribbon frame owns all of them.
class TRibbonItems {
public:
    // By the name the stored layout and the customisation files use.
    QObject* Find(const QString& Name) const { return fObjects.value(Name); }
    // By identifier (app/widgets/RibbonIds.h), as the item's own class.
    template <class T>
    T* Get(TRibbonItemId<T> Id) const {
        return qobject_cast<T*>(Find(Id.Text()));
    }
    TRibbonFrame* Ribbon() const { return fRibbon; }
    QList<QString> Names() const { return fObjects.keys(); }

private:
    friend TRibbonItems BuildRibbonItems(TRibbonFrame& Ribbon, const TBarImageList* Images);
    QPointer<TRibbonFrame> fRibbon;
    QHash<QString, QObject*> fObjects;
};

// Makes the tabs, groups and items of the tables on Ribbon (owned by it),
// with the images of Images (none: image indexes are kept without icons).
TRibbonItems BuildRibbonItems(TRibbonFrame& Ribbon, const TBarImageList* Images = nullptr);

#include "app/widgets/RibbonIds.h"  // IWYU pragma: export
