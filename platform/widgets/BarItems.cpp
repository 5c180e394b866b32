/*
 * Builds the items of command bars and menus: each constructor makes its one inner widget or menu
 * and forwards that widget's signal as its own. The free functions keep an image index and a tag
 * on any QAction, the index in a dynamic property and the tag in the action's data, so the two
 * never overwrite each other. The inner widgets start without a parent; setDefaultWidget hands
 * them to their action, which deletes them.
 */
#include "platform/widgets/BarItems.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QStyle>

namespace {
constexpr const char* ImageIndexProperty = "barImageIndex";
}

void SetBarItemImageIndex(QAction* Item, int Index, const TBarImageList* Images) {
    Item->setProperty(ImageIndexProperty, Index);
    // The index is stored above even when no image matches: index 7 with a list of 5 images reads
    // back as 7 and shows an empty icon.
    Item->setIcon(Images && Index >= 0 && Index < Images->size() ? Images->at(Index) : QIcon());
}

int BarItemImageIndex(const QAction* Item) {
    const QVariant index = Item->property(ImageIndexProperty);
    return index.isValid() ? index.toInt() : -1;
}

// The cast to qlonglong gives QVariant a 64-bit type it knows on every platform, whichever type
// std::int64_t stands for.
void SetBarItemTag(QAction* Item, std::int64_t Tag) { Item->setData(QVariant::fromValue<qlonglong>(Tag)); }

std::int64_t BarItemTag(const QAction* Item) { return Item->data().toLongLong(); }

// ---------------------------------------------------------------------------

TBarButton::TBarButton(const QString& Caption, QObject* Parent, bool Checkable) : QAction(Caption, Parent) {
    setCheckable(Checkable);
}

TBarSubItem::TBarSubItem(const QString& Caption, QObject* Parent) : QAction(Caption, Parent), fMenu(new QMenu()) {
    fMenu->setTitle(Caption);
    setMenu(fMenu);
}

// The menu was made without a parent and setMenu takes no ownership, so it is freed here.
TBarSubItem::~TBarSubItem() { delete fMenu; }

void TBarSubItem::AddItem(QAction* Item) { fMenu->addAction(Item); }

// ---------------------------------------------------------------------------

TBarCombo::TBarCombo(QObject* Parent) : QWidgetAction(Parent), fCombo(new QComboBox()) {
    fCombo->setEditable(false);
    fCombo->setMinimumContentsLength(8);
    fCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setDefaultWidget(fCombo);
    connect(fCombo, &QComboBox::activated, this, &TBarCombo::Changed);
}

TBarEdit::TBarEdit(QObject* Parent) : QWidgetAction(Parent), fEdit(new QLineEdit()) {
    fEdit->setMaximumWidth(120);
    setDefaultWidget(fEdit);
    connect(fEdit, &QLineEdit::editingFinished, this, &TBarEdit::Committed);
}

QString TBarEdit::Text() const { return fEdit->text(); }

void TBarEdit::SetText(const QString& Value) {
    // Writing an equal text would still move the caret and clear the undo history, so it is
    // skipped.
    if (fEdit->text() != Value) fEdit->setText(Value);
}

TBarStatic::TBarStatic(const QString& Caption, QObject* Parent)
    : QWidgetAction(Parent), fLabel(new QLabel(Caption)) {
    setDefaultWidget(fLabel);
}

QString TBarStatic::Caption() const { return fLabel->text(); }

void TBarStatic::SetCaption(const QString& Value) { fLabel->setText(Value); }

TBarTrackBar::TBarTrackBar(QObject* Parent) : QWidgetAction(Parent), fSlider(new QSlider(Qt::Horizontal)) {
    fSlider->setTickPosition(QSlider::TicksBelow);
    fSlider->setMinimumWidth(120);
    setDefaultWidget(fSlider);
    connect(fSlider, &QSlider::valueChanged, this, &TBarTrackBar::Changed);
}

TBarButtonEdit::TBarButtonEdit(QObject* Parent)
    : QWidgetAction(Parent), fEdit(new QLineEdit()), fButton(new QAction(QStringLiteral("…"), fEdit)) {
    fEdit->setReadOnly(true);
    fEdit->setFocusPolicy(Qt::NoFocus);  // no caret: the text is not edited here
    fEdit->setMinimumWidth(160);
    fEdit->setMaximumWidth(240);
    // The line edit shows a trailing action by its icon, so the "…" text alone would not appear in
    // the field.
    fButton->setIcon(fEdit->style()->standardIcon(QStyle::SP_FileDialogContentsView));
    fEdit->addAction(fButton, QLineEdit::TrailingPosition);
    setDefaultWidget(fEdit);
    connect(fButton, &QAction::triggered, this, &TBarButtonEdit::ButtonClicked);
}

QString TBarButtonEdit::Text() const { return fEdit->text(); }

void TBarButtonEdit::SetText(const QString& Value) {
    fEdit->setText(Value);
    fEdit->setCursorPosition(0);  // the start of a long text shows
}
