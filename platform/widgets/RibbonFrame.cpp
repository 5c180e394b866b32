/*
 * Builds a tabbed command bar from Qt widgets that mirror QActions, and folds its groups to fit
 * the width at hand. The frame creates tabs and contexts, a tab creates groups, and a group shows
 * its actions in widgets that follow the actions' signals. A tab has the same index in the tab
 * list, the tab bar and the page stack, so tabs are appended to all three together. Changed
 * captions and visibility go through UpdateTab and UpdateContext. Changes of size, page or layout
 * go through ScheduleFit, which queues one FitGroups call; that call moves group bodies between
 * the page and their pop-ups.
 */
#include "platform/widgets/RibbonFrame.h"

#include <algorithm>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {

constexpr int SmallRows = 3;
constexpr int LargeIcon = 32;
constexpr int SmallIcon = 16;

// The expanding height lets a large button fill its group from top to caption; a small one keeps
// the tool button's own size policy, so that several can stack in a column.
void StyleButton(QToolButton* Button, TRibbonItemSize Size) {
    Button->setAutoRaise(true);
    if (Size == TRibbonItemSize::Large) {
        Button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        Button->setIconSize(QSize(LargeIcon, LargeIcon));
        Button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    } else {
        Button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        Button->setIconSize(QSize(SmallIcon, SmallIcon));
    }
}

// Item, or an item inside its menus, whose object name is Name.
QAction* FindIn(QAction* Item, const QString& Name, int Depth = 0) {
    // The item handed in is depth 0, so 17 levels are searched; the bound ends the walk even if
    // menus contain each other.
    if (!Item || Depth > 16) return nullptr;
    if (Item->objectName() == Name) return Item;
    if (QMenu* menu = Item->menu<QMenu*>())
        for (QAction* sub : menu->actions())
            if (QAction* found = FindIn(sub, Name, Depth + 1)) return found;
    return nullptr;
}

// Holds the tab pages: a window narrower than the page in front scrolls it
// sideways instead of squeezing its groups below their minimum widths (whole
// captions, edits of a few characters); it is as high as the page, and
// the scroll bar's height more while the bar shows.
class TPageScroller : public QScrollArea {
public:
    explicit TPageScroller(QWidget* Parent) : QScrollArea(Parent) {
        setObjectName(QStringLiteral("PageScroller"));
        setFrameShape(QFrame::NoFrame);
        // The area stretches the pages to its own width but not below their minimum, and it is
        // this minimum that brings up the horizontal bar.
        setWidgetResizable(true);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // The bar's range changes when the page starts or stops overflowing. The height hint
        // depends on that, so the parent layout has to ask for it again.
        connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { updateGeometry(); });
    }
    // The page's height follows its items (pictures set after the first
    // layout, groups that collapse): the scroller asks its layout again (the
    // scroll area filters its widget's events).
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Watched == widget() && Event->type() == QEvent::LayoutRequest) updateGeometry();
        return QScrollArea::eventFilter(Watched, Event);
    }
    QSize sizeHint() const override {
        const QWidget* page = widget();
        int height = page ? page->sizeHint().height() : 0;
        // A maximum above zero means that the page overflows: a page 90 high with a bar 15 high
        // asks for 105.
        if (horizontalScrollBar()->maximum() > 0) height += horizontalScrollBar()->sizeHint().height();
        return QSize(page ? page->sizeHint().width() : 0, height);
    }
    // Zero width lets the window become narrower than the page, while the full height keeps
    // layouts from cutting the page off below.
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }
};

}  // namespace

// ---------------------------------------------------------------------------

TBarToggleGroup::TBarToggleGroup(QObject* Parent) : QActionGroup(Parent) {
    // The default Exclusive policy would ignore a click on the action that is down.
    setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
}

void TBarToggleGroup::AddItem(QAction* Item) {
    Item->setCheckable(true);
    addAction(Item);
}

// ---------------------------------------------------------------------------

TRibbonSplitButton::TRibbonSplitButton(QAction* Item, QWidget* Parent) : QToolButton(Parent), fItem(Item) {
    setObjectName(Item->objectName());
    setPopupMode(QToolButton::MenuButtonPopup);
    if (QMenu* menu = Item->menu<QMenu*>()) {
        setMenu(menu);
        // Qt sends this signal for commands in the menu's sub-menus too, so Choose hears of them
        // as well.
        connect(menu, &QMenu::triggered, this, &TRibbonSplitButton::Choose);
    }
    // The item is not the button's default action, so a click triggers nothing until Repeat does
    // it.
    connect(this, &QToolButton::clicked, this, &TRibbonSplitButton::Repeat);
    // This connection is needed beside the one to the chosen command, because the enabled state
    // and the substitute picture come from the item.
    connect(Item, &QAction::changed, this, &TRibbonSplitButton::Mirror);
    Mirror();
}

// fLast is a QPointer: when the chosen command is deleted it turns null, and the item is the
// command again.
QAction* TRibbonSplitButton::Command() const { return fLast ? fLast.data() : fItem; }

void TRibbonSplitButton::Choose(QAction* Chosen) {
    if (Chosen->menu<QMenu*>()) return;  // a sub-menu is no command
    // Without this the previous command's changes would still call Mirror, and choosing the same
    // command twice would connect it twice.
    if (fLast) disconnect(fLast, &QAction::changed, this, &TRibbonSplitButton::Mirror);
    fLast = Chosen;
    connect(Chosen, &QAction::changed, this, &TRibbonSplitButton::Mirror);
    Mirror();
}

void TRibbonSplitButton::Repeat() {
    QAction* command = Command();
    // The button is enabled by its item alone, so the chosen command may be disabled under an
    // enabled button; the click then does nothing.
    if (command->isEnabled()) command->trigger();
}

void TRibbonSplitButton::Mirror() {
    QAction* command = Command();
    setText(command->text());
    setIcon(command->icon().isNull() ? fItem->icon() : command->icon());
    setToolTip(command->toolTip());
    // Follows the item and not the chosen command: a disabled button would block the arrow too,
    // and with it the way to choose another command.
    setEnabled(fItem->isEnabled());
}

// ---------------------------------------------------------------------------

TRibbonGroup::TRibbonGroup(const QString& Caption, QWidget* Parent)
    : QFrame(Parent),
      fColumns(new QHBoxLayout()),
      fBody(new QWidget(this)),
      fCaption(new QLabel(Caption)),
      fButton(new QToolButton(this)),
      fDropDown(new QFrame(this, Qt::Popup)) {
    // Columns and caption sit in one widget, fBody, so that collapsing the group has to move just
    // that widget.
    auto* outer = new QVBoxLayout(fBody);
    outer->setContentsMargins(4, 2, 4, 1);
    outer->setSpacing(1);
    fColumns->setContentsMargins(0, 0, 0, 0);
    fColumns->setSpacing(2);
    outer->addLayout(fColumns, 1);
    fCaption->setAlignment(Qt::AlignCenter);
    QPalette palette = fCaption->palette();
    // The caption is drawn in the grey of disabled text, though the label itself stays enabled.
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Disabled, QPalette::WindowText));
    fCaption->setPalette(palette);
    // The label was made without a parent; the layout hands it to fBody, which then owns it.
    outer->addWidget(fCaption);

    auto* frame = new QHBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    frame->addWidget(fBody);
    // the collapsed form: one large button that drops the body down
    fButton->setObjectName(QStringLiteral("CollapsedGroupButton"));
    StyleButton(fButton, TRibbonItemSize::Large);
    fButton->hide();
    frame->addWidget(fButton);
    connect(fButton, &QToolButton::clicked, this, &TRibbonGroup::ShowDropDown);
    fDropDown->setObjectName(QStringLiteral("GroupDropDown"));
    fDropDown->setFrameShape(QFrame::StyledPanel);
    auto* drop = new QVBoxLayout(fDropDown);
    drop->setContentsMargins(1, 1, 1, 1);
    // The label has its text already; this call gives the button its text with the arrow.
    SetCaption(Caption);
}

QString TRibbonGroup::Caption() const { return fCaption->text(); }

void TRibbonGroup::SetCaption(const QString& Value) {
    fCaption->setText(Value);
    // the arrow tells the button drops down
    fButton->setText(QStringLiteral("%1 \u25BE").arg(Value));
}

// Measured on the body itself, so the width is also known while the body sits in the pop-up.
// FitGroups needs both widths whichever form is showing.
int TRibbonGroup::ExpandedWidth() const { return fBody->minimumSizeHint().width(); }

int TRibbonGroup::CollapsedWidth() const { return fButton->sizeHint().width(); }

void TRibbonGroup::SetCollapsed(bool Value) {
    // The moves below rely on the body being in the other layout, so a repeated value must stop
    // here.
    if (fCollapsed == Value) return;
    fCollapsed = Value;
    if (Value) {
        layout()->removeWidget(fBody);
        fDropDown->layout()->addWidget(fBody);
        // the button shows the group's picture, else the first picture among the items
        QIcon icon = fIcon;
        for (const QAction* item : std::as_const(fItems))
            if (icon.isNull() && !item->icon().isNull()) {
                icon = item->icon();
                break;
            }
        fButton->setIcon(icon);
        // Without a caption the button would show the arrow alone, so it borrows the first item's
        // text.
        if (fCaption->text().isEmpty() && !fItems.isEmpty())
            fButton->setText(QStringLiteral("%1 \u25BE").arg(fItems.first()->text()));
        fButton->show();
    } else {
        // The pop-up closes before its content leaves, else an empty frame would stay open.
        CloseDropDown();
        fDropDown->layout()->removeWidget(fBody);
        // Index 0 puts the body back before the button. The cast holds because the constructor
        // gives the group a QHBoxLayout.
        static_cast<QHBoxLayout*>(layout())->insertWidget(0, fBody);
        fButton->hide();
    }
    // Qt hides a widget when its parent changes. Shown again inside a closed pop-up, the body
    // stays unseen until the pop-up opens.
    fBody->show();
}

void TRibbonGroup::ShowDropDown() {
    if (!fCollapsed) return;
    fDropDown->adjustSize();
    const QSize size = fDropDown->sizeHint();
    QPoint at = fButton->mapToGlobal(QPoint(0, fButton->height()));
    // kept on the button's screen: moved left at the right edge, above the button at the bottom
    if (const QScreen* screen = fButton->screen()) {
        const QRect room = screen->availableGeometry();
        // QRect::right() is the last pixel inside, hence the + 1. On a screen from 0 to 1919, a
        // pop-up 300 wide under a button at 1800 moves to 1620; one wider than the screen starts
        // at the left edge.
        at.setX(std::max(room.left(), std::min(at.x(), room.right() + 1 - size.width())));
        // With 1080 usable rows, a pop-up 120 high at 1000 would end at 1120, so its bottom goes
        // to the button's top: a button starting at 920 puts it at 800.
        if (at.y() + size.height() > room.bottom() + 1) at.setY(fButton->mapToGlobal(QPoint(0, 0)).y() - size.height());
    }
    fDropDown->move(at);
    fDropDown->show();
}

// The items call this in either form of the group; while it is expanded the pop-up is hidden
// already and nothing changes.
void TRibbonGroup::CloseDropDown() { fDropDown->hide(); }

// Only forgets the current column; Place makes the new one when a small widget comes, so calling
// this twice leaves no empty column.
void TRibbonGroup::BeginColumn() { fColumn = nullptr; }

void TRibbonGroup::Place(QWidget* Widget, TRibbonItemSize Size) {
    if (Size == TRibbonItemSize::Large) {
        // Ends the column, so that small items added later stand to the right of the large one:
        // two small, one large and one small item take three columns.
        fColumn = nullptr;
        fColumns->addWidget(Widget);
        return;
    }
    // After three small widgets the count is 3, and the fourth opens a new column.
    if (!fColumn || fColumn->count() >= SmallRows) {
        fColumn = new QVBoxLayout();
        fColumn->setSpacing(1);
        fColumn->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        fColumns->addLayout(fColumn);
    }
    fColumn->addWidget(Widget, 0, Qt::AlignLeft);
}

void TRibbonGroup::ShowWithItems() {
    // a group whose items are all hidden (the colour items of a grey camera)
    // leaves no empty frame with a caption on the page
    setVisible(std::any_of(fItems.cbegin(), fItems.cend(), [](const QAction* A) { return A->isVisible(); }));
    // The cast gives null for a group whose parent is not a tab; such a group has no separator
    // lines to update.
    if (auto* tab = qobject_cast<TRibbonTab*>(parentWidget())) tab->UpdateSeparators();
}

void TRibbonGroup::AlignCaptions(QVBoxLayout* Column) {
    const QList<QLabel*>& captions = fCaptions[Column];
    int widest = 0;
    for (QLabel* caption : captions) widest = std::max(widest, caption->sizeHint().width());
    // Captions 40 and 65 wide both get at least 65, so the controls after them start at the same
    // place.
    for (QLabel* caption : captions) caption->setMinimumWidth(widest);
}

void TRibbonGroup::Track(QAction* Item, QWidget* Widget, QWidget* Label) {
    // fItems and fWidgets grow together: ItemWidget finds an action's widget by the shared index.
    fItems.append(Item);
    fWidgets.append(Widget);
    // a command chosen from the drop-down of a collapsed group closes it
    connect(Item, &QAction::triggered, this, &TRibbonGroup::CloseDropDown);
    // Choosing a command in the item's menu triggers that command and not the item, so the menu is
    // connected as well.
    if (QMenu* menu = Item->menu<QMenu*>()) connect(menu, &QMenu::triggered, this, &TRibbonGroup::CloseDropDown);
    auto follow = [this, Item, Widget, Label] {
        // The widget's enabled state is not set here: tool buttons take it from their default
        // action, split buttons and check boxes from their own mirroring.
        Widget->setVisible(Item->isVisible());
        if (Label) {
            Label->setVisible(Item->isVisible());
            Label->setEnabled(Item->isEnabled());
        }
        ShowWithItems();
    };
    // With Widget as the context object, the connection ends when the widget is destroyed, so the
    // captured pointer is not used after that.
    connect(Item, &QAction::visibleChanged, Widget, follow);
    connect(Item, &QAction::enabledChanged, Widget, follow);
    // The signals report later changes only; this call takes over the present state.
    follow();
}

QToolButton* TRibbonGroup::AddButton(QAction* Item, TRibbonItemSize Size) {
    auto* button = new QToolButton(this);
    button->setObjectName(Item->objectName());
    // Must come before setPopupMode: for an action with a menu, Qt chooses a split button here,
    // whereas the whole button is to open the menu.
    button->setDefaultAction(Item);
    if (Item->menu<QMenu*>()) button->setPopupMode(QToolButton::InstantPopup);
    StyleButton(button, Size);
    Place(button, Size);
    Track(Item, button);
    return button;
}

TRibbonSplitButton* TRibbonGroup::AddSplitButton(QAction* Item, TRibbonItemSize Size) {
    // No default action is set, because the command shown can change; TRibbonSplitButton copies
    // text, picture and state by itself.
    auto* button = new TRibbonSplitButton(Item, this);
    StyleButton(button, Size);
    Place(button, Size);
    Track(Item, button);
    return button;
}

QCheckBox* TRibbonGroup::AddCheckItem(QAction* Item) {
    Item->setCheckable(true);
    auto* box = new QCheckBox(Item->text(), this);
    box->setObjectName(Item->objectName());
    auto mirror = [Item, box] {
        box->setText(Item->text());
        box->setChecked(Item->isChecked());
        box->setEnabled(Item->isEnabled());
        box->setToolTip(Item->toolTip());
    };
    connect(Item, &QAction::changed, box, mirror);
    connect(Item, &QAction::toggled, box, mirror);
    // A click is the item's: it flips Down and reports the click.
    connect(box, &QCheckBox::clicked, Item, [Item, box](bool Checked) {
        // The click has flipped the box already, so the item is triggered only if it differs. Item
        // off, box clicked on: trigger turns the item on.
        if (Item->isChecked() != Checked) Item->trigger();
        // An item that did not take the new state, such as one held down by an exclusive group,
        // puts the box back. setChecked emits no clicked signal, so this cannot loop.
        box->setChecked(Item->isChecked());
    });
    mirror();
    Place(box, TRibbonItemSize::Small);
    Track(Item, box);
    return box;
}

QWidget* TRibbonGroup::AddControl(QWidgetAction* Item, const QString& Caption) {
    QWidget* control = Item->requestWidget(this);
    if (!control) return nullptr;  // the item's one widget is shown elsewhere
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    QLabel* label = nullptr;
    if (!Caption.isEmpty()) {
        label = new QLabel(Caption, row);
        layout->addWidget(label);
    }
    // The control moves from the group into the row, so that hiding the row hides caption and
    // control together.
    control->setParent(row);
    // an edit holds at least a few characters, whatever it was given
    const int usable = control->fontMetrics().horizontalAdvance(QStringLiteral("00000000")) + 12;
    // With digits 7 wide, usable is 68: a minimum of 40 rises to 68, one of 100 stays, and a
    // maximum of 50 limits it to 50. Other kinds of widget keep their own minimum.
    if (qobject_cast<QLineEdit*>(control) || qobject_cast<QAbstractSpinBox*>(control))
        control->setMinimumWidth(std::min(std::max(control->minimumWidth(), usable), control->maximumWidth()));
    layout->addWidget(control);
    control->show();
    Place(row, TRibbonItemSize::Small);
    if (label) {
        // Placing a small widget always leaves fColumn on the column that took it, so it is a
        // valid key here.
        fCaptions[fColumn].append(label);
        AlignCaptions(fColumn);
    }
    // Not done through Track, since the row and not the control must come and go. The control is
    // what is listed, so AddControlBeside can reach the row as its parent. Using the control does
    // not close the drop-down.
    fItems.append(Item);
    fWidgets.append(control);
    // the row goes and comes with its item; the label also greys with it
    auto follow = [this, Item, row, label] {
        row->setVisible(Item->isVisible());
        if (label) label->setEnabled(Item->isEnabled());
        ShowWithItems();
    };
    connect(Item, &QAction::visibleChanged, row, follow);
    connect(Item, &QAction::enabledChanged, row, follow);
    follow();
    return control;
}

QWidget* TRibbonGroup::AddControlBeside(QWidgetAction* Item, QWidgetAction* Before) {
    QWidget* before = ItemWidget(Before);
    QWidget* row = before ? before->parentWidget() : nullptr;
    // When this group does not show Before, ItemWidget gives null and the item gets a row of its
    // own without a caption.
    if (!row || row == this || !row->layout()) return AddControl(Item);
    QWidget* control = Item->requestWidget(row);
    if (!control) return nullptr;
    control->setParent(row);
    row->layout()->addWidget(control);
    control->show();
    fItems.append(Item);
    fWidgets.append(control);
    // Only the control follows Item. The row follows the item it was made for, so the control
    // shows only while both items are visible.
    auto follow = [this, Item, control] {
        control->setVisible(Item->isVisible());
        control->setEnabled(Item->isEnabled());
        ShowWithItems();
    };
    connect(Item, &QAction::visibleChanged, control, follow);
    connect(Item, &QAction::enabledChanged, control, follow);
    follow();
    return control;
}

QWidget* TRibbonGroup::ItemWidget(const QAction* Item) const {
    // The cast only suits indexOf, whose list holds non-const pointers; the action is not changed.
    const qsizetype index = fItems.indexOf(const_cast<QAction*>(Item));
    return index < 0 ? nullptr : fWidgets.at(index);
}

// ---------------------------------------------------------------------------

TRibbonTab::TRibbonTab(TRibbonFrame* Ribbon, const QString& Caption, TRibbonContext* Context)
    : QWidget(nullptr), fRibbon(Ribbon), fContext(Context), fCaption(Caption), fLayout(new QHBoxLayout(this)) {
    fLayout->setContentsMargins(2, 2, 2, 2);
    fLayout->setSpacing(0);
    // This stretch stays last in the row: it takes the spare width, so the groups stand together
    // at the left.
    fLayout->addStretch(1);
}

void TRibbonTab::SetCaption(const QString& Value) {
    fCaption = Value;
    fRibbon->UpdateTab(this);
}

void TRibbonTab::SetTabVisible(bool Value) {
    if (fTabVisible == Value) return;
    fTabVisible = Value;
    fRibbon->UpdateTab(this);
}

bool TRibbonTab::Shown() const { return fTabVisible && (!fContext || fContext->Visible()); }

bool TRibbonTab::Active() const { return fRibbon->ActiveTab() == this; }

void TRibbonTab::SetActive(bool Value) {
    if (Value) fRibbon->SetActiveTab(this);
}

TRibbonGroup* TRibbonTab::AddGroup(const QString& Caption, const QString& Name) {
    auto* group = new TRibbonGroup(Caption, this);
    group->setObjectName(Name);
    if (!fGroups.isEmpty()) {
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        // Inserted before the stretch. From group, stretch the row becomes group, line, stretch,
        // and then group, line, group, stretch.
        fLayout->insertWidget(fLayout->count() - 1, line);
        fSeparators.append(line);
    }
    fLayout->insertWidget(fLayout->count() - 1, group);
    fGroups.append(group);
    // Runs after both lists have grown, as it needs one separator for each group after the first.
    UpdateSeparators();
    // a group's widths change with its items and captions, also inside its drop-down
    group->DropDown()->installEventFilter(fRibbon);
    fRibbon->ScheduleFit();
    return group;
}

void TRibbonTab::UpdateSeparators() {
    // the line before group i (i > 0) is fSeparators[i - 1]
    bool shownBefore = false;
    for (qsizetype i = 0; i < fGroups.size(); ++i) {
        // isHidden tells the group's own state; isVisible would be false for groups on a page that
        // is not in front.
        const bool shown = !fGroups[i]->isHidden();
        // For groups shown, hidden, shown the first line is hidden and the second shows; for
        // hidden, shown, shown likewise, as nothing stands before the second group.
        if (i > 0) fSeparators[i - 1]->setVisible(shown && shownBefore);
        shownBefore = shownBefore || shown;
    }
}

// ---------------------------------------------------------------------------

TRibbonContext::TRibbonContext(TRibbonFrame* Ribbon, const QString& Caption, const QColor& Color)
    : QObject(Ribbon), fRibbon(Ribbon), fCaption(Caption), fColor(Color) {}

void TRibbonContext::SetCaption(const QString& Value) {
    fCaption = Value;
    fRibbon->UpdateContext(this);
}

void TRibbonContext::SetVisible(bool Value) {
    if (fVisible == Value) return;
    fVisible = Value;
    fRibbon->UpdateContext(this);
}

void TRibbonContext::Activate() {
    // Comes first: while the context is hidden none of its tabs counts as shown, and SetActiveTab
    // would ignore them.
    SetVisible(true);
    for (TRibbonTab* tab : Tabs())
        if (tab->Shown()) {
            fRibbon->SetActiveTab(tab);
            return;
        }
}

QList<TRibbonTab*> TRibbonContext::Tabs() const {
    // Collected from the ribbon's own list at each call, so the order is that of the tab row and
    // no second list has to be kept in step.
    QList<TRibbonTab*> tabs;
    for (int i = 0; i < fRibbon->TabCount(); ++i)
        if (fRibbon->Tab(i)->Context() == this) tabs.append(fRibbon->Tab(i));
    return tabs;
}

// ---------------------------------------------------------------------------

TRibbonFrame::TRibbonFrame(QWidget* Parent)
    : QWidget(Parent),
      fQuickAccess(new QToolBar(this)),
      fContextLabels(new QHBoxLayout()),
      fApplicationButton(new QToolButton(this)),
      fTabBar(new QTabBar(this)),
      fTabRowBar(new QToolBar(this)),
      fPages(new QStackedWidget(this)),
      fScroller(nullptr) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* quickRow = new QHBoxLayout();
    quickRow->setContentsMargins(2, 0, 2, 0);
    fQuickAccess->setObjectName(QStringLiteral("QuickAccess"));
    fQuickAccess->setIconSize(QSize(SmallIcon, SmallIcon));
    fQuickAccess->setToolButtonStyle(Qt::ToolButtonIconOnly);
    quickRow->addWidget(fQuickAccess);
    quickRow->addStretch(1);
    fContextLabels->setSpacing(8);
    quickRow->addLayout(fContextLabels);
    layout->addLayout(quickRow);

    auto* tabRow = new QHBoxLayout();
    tabRow->setContentsMargins(2, 0, 2, 0);
    fApplicationButton->setObjectName(QStringLiteral("ApplicationButton"));
    fApplicationButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    fApplicationButton->hide();
    connect(fApplicationButton, &QToolButton::clicked, this, &TRibbonFrame::ApplicationButtonClicked);
    tabRow->addWidget(fApplicationButton);
    fTabBar->setDrawBase(false);
    fTabBar->setExpanding(false);
    fTabBar->setUsesScrollButtons(true);
    tabRow->addWidget(fTabBar);
    tabRow->addStretch(1);
    fTabRowBar->setObjectName(QStringLiteral("TabRowBar"));
    fTabRowBar->setIconSize(QSize(SmallIcon, SmallIcon));
    tabRow->addWidget(fTabRowBar);
    layout->addLayout(tabRow);

    fPages->setFrameShape(QFrame::StyledPanel);
    fPages->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* scroller = new TPageScroller(this);
    // The scroll area takes ownership of the page stack.
    scroller->setWidget(fPages);
    layout->addWidget(scroller);
    fScroller = scroller;
    // The ribbon takes just the height it asks for, and spare height goes to its neighbours in the
    // window.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    connect(fTabBar, &QTabBar::currentChanged, this, &TRibbonFrame::CurrentChanged);
}

TRibbonContext* TRibbonFrame::AddContext(const QString& Caption, const QColor& Color, const QString& Name) {
    auto* context = new TRibbonContext(this, Caption, Color);
    context->setObjectName(Name);
    // The label must exist before UpdateContext, which fills it and hides it, as a context starts
    // hidden.
    context->fLabel = new QLabel(this);
    fContextLabels->addWidget(context->fLabel);
    fContexts.append(context);
    UpdateContext(context);
    return context;
}

TRibbonTab* TRibbonFrame::AddTab(const QString& Caption, const QString& Name, TRibbonContext* Context) {
    auto* tab = new TRibbonTab(this, Caption, Context);
    tab->setObjectName(Name);
    // The page gets a LayoutRequest when something in it changes size; the filter turns that into
    // a new fit.
    tab->installEventFilter(this);
    fTabs.append(tab);
    fPages->addWidget(tab);
    FitPagesToCurrent();
    {
        const QSignalBlocker block(fTabBar);  // the first tab's page is set below
        fTabBar->addTab(Caption);
    }
    // Stands in for the blocked signal. If the first tab belongs to a hidden context,
    // ActiveTabChanged carries null here.
    if (fTabBar->count() == 1) CurrentChanged(0);
    UpdateTab(tab);
    return tab;
}

int TRibbonFrame::IndexOfTab(const TRibbonTab* Tab) const { return fTabs.indexOf(const_cast<TRibbonTab*>(Tab)); }

TRibbonTab* TRibbonFrame::ActiveTab() const {
    // value gives null for an index out of range, such as the -1 of an empty tab bar.
    TRibbonTab* tab = fTabs.value(fTabBar->currentIndex());
    // The bar's current index can rest on a hidden tab when none is shown, so Shown decides.
    return tab && tab->Shown() ? tab : nullptr;
}

void TRibbonFrame::SetActiveTab(TRibbonTab* Tab) {
    const int index = IndexOfTab(Tab);
    // A null or foreign tab has index -1, and the test stops before Tab is used.
    if (index >= 0 && Tab->Shown()) fTabBar->setCurrentIndex(index);
}

void TRibbonFrame::AddQuickAccess(QAction* Item) { fQuickAccess->addAction(Item); }

void TRibbonFrame::SetApplicationCaption(const QString& Caption) {
    fApplicationButton->setText(Caption);
    fApplicationButton->setVisible(!Caption.isEmpty());
}

TRibbonTab* TRibbonFrame::FindTab(const QString& Name) const {
    for (TRibbonTab* tab : fTabs)
        if (tab->objectName() == Name) return tab;
    return nullptr;
}

TRibbonContext* TRibbonFrame::FindContext(const QString& Name) const {
    for (TRibbonContext* context : fContexts)
        if (context->objectName() == Name) return context;
    return nullptr;
}

QAction* TRibbonFrame::FindItem(const QString& Name) const {
    // Actions without a name have an empty object name, so an empty search would find the first of
    // them.
    if (Name.isEmpty()) return nullptr;
    // The first match wins: quick access, then the tab row, then the groups in tab order.
    QList<QAction*> placed = fQuickAccess->actions() + fTabRowBar->actions();
    for (TRibbonTab* tab : fTabs)
        for (TRibbonGroup* group : tab->Groups()) placed += group->Items();
    for (QAction* item : placed)
        if (QAction* found = FindIn(item, Name)) return found;
    return nullptr;
}

// Works on the application's pop-ups, so it closes open group drop-downs too, and pop-ups from
// outside the ribbon.
void TRibbonFrame::CloseMenus() {
    // each pass closes the top pop-up; one that refuses to close ends the loop
    for (int i = 0; i < 32; ++i) {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup || !popup->close()) return;
    }
}

void TRibbonFrame::UpdateTab(TRibbonTab* Tab) {
    const int index = IndexOfTab(Tab);
    if (index < 0) return;
    fTabBar->setTabText(index, Tab->Caption());
    if (TRibbonContext* context = Tab->Context()) {
        // darker(130) divides the brightness by 1.3, for example 195 to 150; the context's label
        // uses the same shade.
        fTabBar->setTabTextColor(index, context->Color().darker(130));
        fTabBar->setTabToolTip(index, context->Caption());
    }
    // Read before setTabVisible, which can move the current index by itself.
    const bool hadFront = ActiveTab() != nullptr;
    // When the tab in front is hidden, the tab bar picks another visible one, and its signal turns
    // the page through CurrentChanged.
    fTabBar->setTabVisible(index, Tab->Shown());
    // the first tab to show after none were shown comes to the front
    if (Tab->Shown() && !hadFront) fTabBar->setCurrentIndex(index);
}

void TRibbonFrame::UpdateContext(TRibbonContext* Context) {
    if (Context->fLabel) {
        // The caption goes into markup, so it is escaped: a "<" or "&" in it shows as typed.
        Context->fLabel->setText(QStringLiteral("<b>%1</b>").arg(Context->Caption().toHtmlEscaped()));
        QPalette palette = Context->fLabel->palette();
        palette.setColor(QPalette::WindowText, Context->Color().darker(130));
        Context->fLabel->setPalette(palette);
        Context->fLabel->setVisible(Context->Visible());
    }
    // The tabs take their colour, tooltip and visibility from the context, so each is updated
    // after any change to it.
    for (TRibbonTab* tab : Context->Tabs()) UpdateTab(tab);
}

// A page stack asks for the width of its widest page; Ignored makes a page count as zero wide.
// Heights still count for all pages, so the ribbon is as high as the tallest and does not jump
// when tabs change.
void TRibbonFrame::FitPagesToCurrent() {
    // only the page in front sets the width the pages need
    for (int i = 0; i < fPages->count(); ++i)
        fPages->widget(i)->setSizePolicy(i == fPages->currentIndex() ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                                         QSizePolicy::Preferred);
    fPages->updateGeometry();
}

void TRibbonFrame::CurrentChanged(int Index) {
    // The page changes first, because FitPagesToCurrent reads the stack's current index.
    if (Index >= 0 && Index < fPages->count()) fPages->setCurrentIndex(Index);
    FitPagesToCurrent();
    ScheduleFit();
    emit ActiveTabChanged(ActiveTab());
}

void TRibbonFrame::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    ScheduleFit();
}

void TRibbonFrame::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    // FitGroups does nothing while the ribbon is hidden, so changes made in that time are caught
    // up here.
    ScheduleFit();
}

bool TRibbonFrame::eventFilter(QObject* Watched, QEvent* Event) {
    // Comes from the pages and from the groups' pop-ups; a collapsed group's items report to the
    // pop-up, as their body sits there.
    if (Event->type() == QEvent::LayoutRequest) ScheduleFit();
    return QWidget::eventFilter(Watched, Event);
}

void TRibbonFrame::ScheduleFit() {
    // one fit after the layouts have settled, however many changes came
    if (fFitPending) return;
    fFitPending = true;
    QMetaObject::invokeMethod(this, &TRibbonFrame::FitGroups, Qt::QueuedConnection);
}

void TRibbonFrame::FitGroups() {
    // Cleared first, so that layout requests raised by the collapsing below can queue another fit.
    fFitPending = false;
    // a ribbon not on screen has no width to fit yet; showing it resizes it
    if (!isVisible()) return;
    TRibbonTab* tab = fTabs.value(fPages->currentIndex());
    // The scroller's width is the room on screen; the page inside may be wider while it scrolls.
    const int room = fScroller ? fScroller->width() : width();
    if (!tab || room <= 0) return;
    // what the page needs besides its groups: its frame, margins, separators and spacing
    QHBoxLayout* row = tab->fLayout;
    const QMargins margins = row->contentsMargins();
    int total = 2 * fPages->frameWidth() + margins.left() + margins.right();
    int shown = 0;
    QList<TRibbonGroup*> groups;
    for (int i = 0; i < row->count(); ++i) {
        QWidget* widget = row->itemAt(i)->widget();
        // The stretch at the end has no widget; hidden groups and lines take no room.
        if (!widget || widget->isHidden()) continue;
        ++shown;
        if (auto* group = qobject_cast<TRibbonGroup*>(widget)) {
            groups.append(group);
            // The expanded width counts even for a group that is collapsed now, so each fit starts
            // from the fully expanded page and also finds which groups can open again.
            total += group->ExpandedWidth();
        } else {
            total += widget->sizeHint().width();
        }
    }
    total += std::max(0, shown - 1) * std::max(0, row->spacing());
    // the last groups collapse first, as long as the page is too wide
    QList<bool> collapse(groups.size(), false);
    // Groups of 200, 250 and 150 in a room of 500 make 600. With buttons 60 wide, the last group
    // saves 90, leaving 510, the middle one 190, leaving 320, and the first stays open.
    for (qsizetype i = groups.size() - 1; i >= 0 && total > room; --i) {
        const int gain = groups[i]->ExpandedWidth() - groups[i]->CollapsedWidth();
        // A group no wider than its button saves nothing by collapsing and stays as it is.
        if (gain <= 0) continue;
        collapse[i] = true;
        total -= gain;
    }
    // reported in the order of the rule: collapses from the last group, expansions from the first
    for (qsizetype i = groups.size() - 1; i >= 0; --i)
        if (collapse[i] && !groups[i]->Collapsed()) {
            // All widths have been read by now, so moving a body cannot disturb the sums.
            groups[i]->SetCollapsed(true);
            emit GroupCollapsed(groups[i]);
        }
    for (qsizetype i = 0; i < groups.size(); ++i)
        if (!collapse[i] && groups[i]->Collapsed()) {
            groups[i]->SetCollapsed(false);
            emit GroupExpanded(groups[i]);
        }
}
