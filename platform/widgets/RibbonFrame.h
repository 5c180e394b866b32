#pragma once
// The ribbon of the main and live-view windows: a row of tabs over one page per
// tab; a page holds captioned groups of items; a quick-access row above the
// tabs, an optional application button at the start of the tab row and a tool
// bar at its end.
//
// The items are the bar items of BarItems.h (QActions); the ribbon only places
// them. A button is a tool button, large (icon over caption, the whole height
// of its group) or small (icon beside caption, three to a column); a button
// with a menu (a sub-item) opens it; a split button runs its command again on
// the button part and its menu on the arrow, and the menu's last chosen command
// becomes its command; a check item is a check box; edits, combos and track
// bars show their own widget, with an optional caption before it. Each widget
// follows its item: enabled, visible, checked, caption and icon.
//
// Toggle groups are TBarToggleGroup: at most one of its check buttons is down,
// and a click on the one that is down puts it up (all may be up).
//
// Contextual tabs belong to a TRibbonContext: they show only while the context
// is shown, and Activate shows it with its first visible tab in front. A tab
// shows when its own visibility is on and its context (if any) is shown;
// hiding the tab in front brings the next visible tab forward.
//
// Tabs, contexts and items are found by object name (FindTab, FindContext,
// FindItem), as the windows name them.
//
// A page wider than the ribbon collapses its groups from the last one
// towards the first until it fits: a collapsed group shows one large button
// with its caption, which drops down the group's items (the same widgets, in
// a pop-up). Groups expand again, first ones first, as room comes back. Only
// when even the collapsed page does not fit does the page scroll sideways.

#include <QActionGroup>
#include <QColor>
#include <QFrame>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QToolButton>
#include <QWidget>

class QBoxLayout;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QTabBar;
class QToolBar;
class QVBoxLayout;
class QWidgetAction;
class TRibbonContext;
class TRibbonFrame;

enum class TRibbonItemSize { Large, Small };

// Check buttons of which at most one is down; a click on the one that is down
// puts it up. The group does not own its buttons.
class TBarToggleGroup : public QActionGroup {
    Q_OBJECT
public:
    explicit TBarToggleGroup(QObject* Parent = nullptr);
    // Makes Item checkable and adds it.
    void AddItem(QAction* Item);
};

// A split button: the button part triggers the last command chosen from the
// menu (the item's own command until one is chosen); the arrow opens the menu.
class TRibbonSplitButton : public QToolButton {
    Q_OBJECT
public:
    TRibbonSplitButton(QAction* Item, QWidget* Parent = nullptr);
    QAction* Item() const { return fItem; }
    // The command the button part runs: the last one chosen, or the item.
    QAction* Command() const;

private:
    void Choose(QAction* Chosen);
    void Repeat();
    void Mirror();

    QAction* fItem;
    QPointer<QAction> fLast;
};

// A captioned group of items on a tab's page.
class TRibbonGroup : public QFrame {
    Q_OBJECT
public:
    explicit TRibbonGroup(const QString& Caption, QWidget* Parent = nullptr);

    QString Caption() const;
    void SetCaption(const QString& Value);

    // A button, check button or sub-item as a tool button.
    QToolButton* AddButton(QAction* Item, TRibbonItemSize Size = TRibbonItemSize::Small);
    // A split button over Item, whose menu holds the commands to choose from.
    TRibbonSplitButton* AddSplitButton(QAction* Item, TRibbonItemSize Size = TRibbonItemSize::Large);
    // A check button shown as a check box.
    QCheckBox* AddCheckItem(QAction* Item);
    // An edit, combo, track bar, static or button edit: its own widget, after
    // Caption when one is given (a small row).
    QWidget* AddControl(QWidgetAction* Item, const QString& Caption = {});
    // Item's own widget at the end of the row of Before (an item this group
    // shows as a control), so that a value stands beside its caption; a new
    // row as AddControl makes when Before is not here.
    QWidget* AddControlBeside(QWidgetAction* Item, QWidgetAction* Before);
    // The next small items start a new column.
    void BeginColumn();

    QList<QAction*> Items() const { return fItems; }
    // The widget that shows Item in this group (none when it is not here).
    QWidget* ItemWidget(const QAction* Item) const;

    // Whether the group shows as its one drop-down button.
    bool Collapsed() const { return fCollapsed; }
    void SetCollapsed(bool Value);
    // The picture of the collapsed group's button (none set: the first
    // picture among the items).
    void SetIcon(const QIcon& Icon) { fIcon = Icon; }
    // The button of the collapsed group and the pop-up it drops down.
    QToolButton* CollapsedButton() const { return fButton; }
    QFrame* DropDown() const { return fDropDown; }
    // The widths of the group's two forms (the least they can be given).
    int ExpandedWidth() const;
    int CollapsedWidth() const;

private:
    void Place(QWidget* Widget, TRibbonItemSize Size);
    void Track(QAction* Item, QWidget* Widget, QWidget* Label = nullptr);
    // Shown while any of its items is.
    void ShowWithItems();
    // The captions of the controls in one column take the widest one's width,
    // so that the controls line up.
    void AlignCaptions(QVBoxLayout* Column);

    void ShowDropDown();
    void CloseDropDown();

    QHBoxLayout* fColumns;
    QVBoxLayout* fColumn = nullptr;
    QWidget* fBody;  // the columns and the caption
    QLabel* fCaption;
    QToolButton* fButton;
    QFrame* fDropDown;
    QIcon fIcon;
    bool fCollapsed = false;
    QList<QAction*> fItems;
    QList<QWidget*> fWidgets;
    QHash<QVBoxLayout*, QList<QLabel*>> fCaptions;  // the controls' captions of each column
};

// One tab: its caption in the tab row and its page of groups.
class TRibbonTab : public QWidget {
    Q_OBJECT
public:
    QString Caption() const { return fCaption; }
    void SetCaption(const QString& Value);
    // The tab's own visibility (shown in the row only while its context, if
    // any, is shown as well).
    bool TabVisible() const { return fTabVisible; }
    void SetTabVisible(bool Value);
    // Whether the tab is in the row now.
    bool Shown() const;
    TRibbonContext* Context() const { return fContext; }
    TRibbonFrame* Ribbon() const { return fRibbon; }
    // The tab in front. Setting true brings a shown tab to the front; setting
    // false changes nothing (a ribbon always has a tab in front).
    bool Active() const;
    void SetActive(bool Value);

    TRibbonGroup* AddGroup(const QString& Caption, const QString& Name = {});
    QList<TRibbonGroup*> Groups() const { return fGroups; }

private:
    friend class TRibbonFrame;
    friend class TRibbonGroup;
    TRibbonTab(TRibbonFrame* Ribbon, const QString& Caption, TRibbonContext* Context);
    // Shows the line before a group only between two shown groups (a hidden
    // group leaves no double line).
    void UpdateSeparators();

    TRibbonFrame* fRibbon;
    TRibbonContext* fContext;
    QString fCaption;
    bool fTabVisible = true;
    QHBoxLayout* fLayout;
    QList<TRibbonGroup*> fGroups;
    // the line before each group but the first, in the groups' order
    QList<QFrame*> fSeparators;
};

// A group of contextual tabs with its caption and colour.
class TRibbonContext : public QObject {
    Q_OBJECT
public:
    QString Caption() const { return fCaption; }
    void SetCaption(const QString& Value);
    QColor Color() const { return fColor; }
    bool Visible() const { return fVisible; }
    // Shows or hides the context's tabs.
    void SetVisible(bool Value);
    // Shows the context and brings its first shown tab to the front.
    void Activate();
    QList<TRibbonTab*> Tabs() const;

private:
    friend class TRibbonFrame;
    TRibbonContext(TRibbonFrame* Ribbon, const QString& Caption, const QColor& Color);

    TRibbonFrame* fRibbon;
    QString fCaption;
    QColor fColor;
    bool fVisible = false;
    QLabel* fLabel = nullptr;
};

class TRibbonFrame : public QWidget {
    Q_OBJECT
public:
    explicit TRibbonFrame(QWidget* Parent = nullptr);

    // A context, hidden until shown or activated.
    TRibbonContext* AddContext(const QString& Caption, const QColor& Color, const QString& Name = {});
    // A tab at the end of the row, of Context when one is given.
    TRibbonTab* AddTab(const QString& Caption, const QString& Name = {}, TRibbonContext* Context = nullptr);

    int TabCount() const { return fTabs.size(); }
    TRibbonTab* Tab(int Index) const { return fTabs.value(Index); }
    int IndexOfTab(const TRibbonTab* Tab) const;
    // The tab in front; none while no tab is shown.
    TRibbonTab* ActiveTab() const;
    // Brings Tab to the front when it is shown; otherwise nothing.
    void SetActiveTab(TRibbonTab* Tab);

    // The quick-access row's tool bar; AddQuickAccess places Item on it.
    QToolBar* QuickAccess() const { return fQuickAccess; }
    void AddQuickAccess(QAction* Item);
    // The tools at the end of the tab row.
    QToolBar* TabRowBar() const { return fTabRowBar; }
    // The button at the start of the tab row; shown once it has a caption.
    QToolButton* ApplicationButton() const { return fApplicationButton; }
    void SetApplicationCaption(const QString& Caption);

    TRibbonTab* FindTab(const QString& Name) const;
    TRibbonContext* FindContext(const QString& Name) const;
    // An item placed anywhere on the ribbon (groups, quick access, tab row),
    // also one inside a placed item's menu.
    QAction* FindItem(const QString& Name) const;
    QTabBar* TabBar() const { return fTabBar; }

    // Closes the menus that the ribbon's items have open.
    static void CloseMenus();

    // Collapses and expands the groups of the page in front to fit the
    // ribbon's width (done by itself after the ribbon or a page changes).
    void FitGroups();

signals:
    void ActiveTabChanged(TRibbonTab* Tab);
    void ApplicationButtonClicked();
    // A group of the page in front collapsed to its button, or expanded again.
    void GroupCollapsed(TRibbonGroup* Group);
    void GroupExpanded(TRibbonGroup* Group);

protected:
    void resizeEvent(QResizeEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    friend class TRibbonTab;
    friend class TRibbonContext;
    void UpdateTab(TRibbonTab* Tab);
    void UpdateContext(TRibbonContext* Context);
    void CurrentChanged(int Index);
    void FitPagesToCurrent();
    void ScheduleFit();

    QToolBar* fQuickAccess;
    QHBoxLayout* fContextLabels;
    QToolButton* fApplicationButton;
    QTabBar* fTabBar;
    QToolBar* fTabRowBar;
    QStackedWidget* fPages;
    QWidget* fScroller;
    QList<TRibbonTab*> fTabs;
    QList<TRibbonContext*> fContexts;
    bool fFitPending = false;
};
