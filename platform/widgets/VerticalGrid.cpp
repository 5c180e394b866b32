/*
 * Shows a tree of rows as a two-column grid, captions left and values right, and carries the
 * user's edits back to the rows. The model turns rows into indexes and passes their change notices
 * to the view, the delegate makes the editor for a row's kind, and the grid owns the column widths
 * and the hidden and expanded states. Edits end in the rows' Edit call: check boxes through
 * setData, other kinds through the delegate's Commit. Since Edit may rebuild the rows, code after
 * it must check that its editor still exists.
 */
#include "platform/widgets/VerticalGrid.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QSlider>
#include <QTimer>

#include <algorithm>

#include "platform/widgets/QtText.h"

// ---------------------------------------------------------------------------
// TGridItemModel

TGridItemModel::TGridItemModel(TGridRows& Rows, TVerticalGrid* Grid)
    : QAbstractItemModel(Grid), fRows(Rows), fGrid(Grid) {
    fRows.SetView(this);
}

TGridItemModel::~TGridItemModel() = default;

// Each index carries its row's pointer. An invalid index gives null, which index() and rowCount()
// take to mean the top level.
TGridRow* TGridItemModel::RowOf(const QModelIndex& Index) const {
    return Index.isValid() ? static_cast<TGridRow*>(Index.internalPointer()) : nullptr;
}

// Row->Index() must be the row's place in its parent's list, or this index would differ from the
// one index() makes for the same row. A null row gives the invalid root index.
QModelIndex TGridItemModel::IndexOf(const TGridRow* Row, int Column) const {
    return Row ? createIndex(Row->Index(), Column, const_cast<TGridRow*>(Row)) : QModelIndex();
}

QModelIndex TGridItemModel::index(int Row, int Column, const QModelIndex& Parent) const {
    if (Column < 0 || Column > 1 || Row < 0) return {};
    // Children hang from column 0 only, as Qt's tree views expect; a value cell has none.
    if (Parent.isValid() && Parent.column() != 0) return {};
    const TGridRow* parent = RowOf(Parent);
    const auto& list = parent ? parent->Children() : fRows.Rows();
    if (Row >= int(list.size())) return {};
    return createIndex(Row, Column, list[std::size_t(Row)].get());
}

QModelIndex TGridItemModel::parent(const QModelIndex& Child) const {
    const TGridRow* row = RowOf(Child);
    return row ? IndexOf(row->Parent()) : QModelIndex();
}

int TGridItemModel::rowCount(const QModelIndex& Parent) const {
    if (Parent.isValid() && Parent.column() != 0) return 0;
    const TGridRow* parent = RowOf(Parent);
    return int(parent ? parent->Children().size() : fRows.Rows().size());
}

int TGridItemModel::columnCount(const QModelIndex&) const { return 2; }

QVariant TGridItemModel::data(const QModelIndex& Index, int Role) const {
    const TGridRow* row = RowOf(Index);
    if (!row) return {};
    if (Index.column() == 0) {
        if (Role == Qt::DisplayRole || Role == Qt::ToolTipRole) return Q(row->Caption());
        return {};
    }
    // A check box row gives no text in the value column, only its state, so the box stands alone.
    if (row->Kind() == TGridEditorKind::CheckBox) {
        if (Role == Qt::CheckStateRole) return row->Checked() ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    if (Role == Qt::DisplayRole || Role == Qt::EditRole || Role == Qt::ToolTipRole) return Q(row->Text());
    return {};
}

// Takes check boxes only; the other kinds are stored by the delegate. The result is the rows' own
// answer, and dataChanged comes from RowChanged, not from here.
bool TGridItemModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
    TGridRow* row = RowOf(Index);
    if (!row || Index.column() != 1 || row->Kind() != TGridEditorKind::CheckBox || Role != Qt::CheckStateRole)
        return false;
    TGridEdit edit;
    edit.Checked = Value.toInt() == Qt::Checked;
    return fRows.Edit(row, edit);
}

Qt::ItemFlags TGridItemModel::flags(const QModelIndex& Index) const {
    const TGridRow* row = RowOf(Index);
    if (!row) return Qt::NoItemFlags;
    if (!row->Focusable()) return Qt::ItemIsEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (Index.column() == 1) {
        if (row->Kind() == TGridEditorKind::CheckBox) {
            if (!row->ReadOnly()) f |= Qt::ItemIsUserCheckable;
        } else if (row->Kind() != TGridEditorKind::Label && (!row->ReadOnly() || row->Kind() == TGridEditorKind::ButtonText)) {
            f |= Qt::ItemIsEditable;
        }
    }
    return f;
}

void TGridItemModel::RowsAboutToReset() { beginResetModel(); }

void TGridItemModel::RowsReset() {
    endResetModel();
    // A reset makes the tree view forget which rows are hidden or expanded, so the states are set
    // again, and only after endResetModel, when the new indexes are valid.
    fGrid->ApplyAllRowStates();
}

void TGridItemModel::RowAboutToBeAdded(TGridRow* Parent, int Index) {
    // Must run before the row enters the list, with the place it will take; RowAdded closes the
    // pair once it is there.
    beginInsertRows(IndexOf(Parent), Index, Index);
}

void TGridItemModel::RowAdded(TGridRow* Row) {
    endInsertRows();
    fGrid->ApplyRowState(Row);
}

void TGridItemModel::RowChanged(TGridRow* Row) {
    // One signal per cell, not one for both: the view refreshes an open editor only when the
    // changed range is a single index.
    emit dataChanged(IndexOf(Row, 0), IndexOf(Row, 0));
    emit dataChanged(IndexOf(Row, 1), IndexOf(Row, 1));
    fGrid->ApplyRowState(Row);
}

void TGridItemModel::CancelEdit(TGridRow* Row) {
    if (fGrid->GridDelegate()->EditorRow() == Row) fGrid->GridDelegate()->CancelEditor();
}

// ---------------------------------------------------------------------------
// TGridDelegate

TGridDelegate::TGridDelegate(TVerticalGrid* Grid) : QStyledItemDelegate(Grid), fGrid(Grid) {}

TGridRow* TGridDelegate::EditorRow() const {
    // The persistent index turns invalid when its row is removed or the model is reset, so a stale
    // editor gives null instead of a dangling row.
    if (!fEditor || !fEditorIndex.isValid()) return nullptr;
    return fGrid->GridModel()->RowOf(fEditorIndex);
}

void TGridDelegate::CancelEditor() {
    if (QWidget* editor = fEditor) {
        // Forgotten before closing: if the closing editor still asks to commit, for instance on
        // losing the focus, setModelData no longer recognises it and stores nothing.
        fEditor = nullptr;
        fEditorIndex = QPersistentModelIndex();
        emit closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    }
}

QWidget* TGridDelegate::createEditor(QWidget* Parent, const QStyleOptionViewItem& Option,
                                     const QModelIndex& Index) const {
    TGridRow* row = fGrid->GridModel()->RowOf(Index);
    if (!row || Index.column() != 1) return nullptr;
    QWidget* editor = nullptr;
    switch (row->Kind()) {
    case TGridEditorKind::Label:
    case TGridEditorKind::CheckBox:
        return nullptr;
    case TGridEditorKind::DropDown: {
        auto* combo = new QComboBox(Parent);
        combo->setEditable(false);
        for (const TGridItem& item : row->Items()) combo->addItem(Q(item.Text));
        auto* self = const_cast<TGridDelegate*>(this);
        // activated fires for a choice by the user, not for the setCurrentIndex call in
        // setEditorData, so filling the editor causes no edit.
        connect(combo, &QComboBox::activated, self, [self, combo](int) {
            // the user's choice is the edit; the editor then closes
            if (self->fEditor != combo) return;
            self->Commit(combo);
            // Commit may have rebuilt the rows and dropped this editor, so it is checked again
            // before closing.
            if (self->fEditor == combo) {
                self->fEditor = nullptr;
                emit self->closeEditor(combo, QAbstractItemDelegate::NoHint);
            }
        });
        // The view places and shows the editor only after this method returns, so the list opens
        // on the next turn of the event loop. With combo as context, the call is dropped if the
        // box is destroyed first.
        QTimer::singleShot(0, combo, [combo] {
            if (combo->isVisible()) combo->showPopup();
        });
        editor = combo;
        break;
    }
    case TGridEditorKind::Text:
    case TGridEditorKind::ButtonText: {
        auto* line = new QLineEdit(Parent);
        if (row->Kind() == TGridEditorKind::ButtonText) {
            line->setReadOnly(true);
            line->setCursor(Qt::ArrowCursor);
            QAction* button = line->addAction(QIcon(), QLineEdit::TrailingPosition);
            button->setText(QStringLiteral("…"));
            button->setObjectName(QStringLiteral("EllipsisButton"));
            // Follows the row if others are inserted above it and turns invalid if it goes, so a
            // late click finds no row and does nothing.
            const QPersistentModelIndex at(Index);
            connect(button, &QAction::triggered, this, [this, at] {
                if (TGridRow* r = fGrid->GridModel()->RowOf(at)) fGrid->Rows().ButtonClick(r);
            });
        }
        editor = line;
        break;
    }
    case TGridEditorKind::TrackBar: {
        auto* slider = new QSlider(Qt::Horizontal, Parent);
        slider->setRange(int(row->Minimum()), int(row->Maximum()));
        slider->setTickInterval(int(row->TickInterval()));
        slider->setTickPosition(QSlider::TicksBelow);
        slider->setAutoFillBackground(true);
        editor = slider;
        break;
    }
    }
    (void)Option;
    // The record that Commit, setModelData and the event filter compare against; a widget that is
    // not fEditor can no longer change a row.
    fEditor = editor;
    fEditorIndex = Index;
    return editor;
}

void TGridDelegate::destroyEditor(QWidget* Editor, const QModelIndex& Index) const {
    // The view may destroy an old editor after a new one was recorded, so only the current one
    // clears the record.
    if (fEditor == Editor) {
        fEditor = nullptr;
        fEditorIndex = QPersistentModelIndex();
    }
    QStyledItemDelegate::destroyEditor(Editor, Index);
}

void TGridDelegate::setEditorData(QWidget* Editor, const QModelIndex& Index) const {
    const TGridRow* row = fGrid->GridModel()->RowOf(Index);
    if (!row) return;
    if (auto* combo = qobject_cast<QComboBox*>(Editor)) {
        combo->setCurrentIndex(row->ItemIndex());
    } else if (auto* line = qobject_cast<QLineEdit*>(Editor)) {
        line->setText(Q(row->Text()));
    } else if (auto* slider = qobject_cast<QSlider*>(Editor)) {
        bool ok = false;
        const qlonglong v = Q(row->Text()).trimmed().toLongLong(&ok);
        // Text that is no whole number puts the slider at its minimum: " 42 " gives 42, "abc"
        // gives the minimum.
        slider->setValue(ok ? int(v) : slider->minimum());
    }
}

void TGridDelegate::setModelData(QWidget* Editor, QAbstractItemModel*, const QModelIndex&) const {
    // the combo box commits when an item is chosen, not when it closes
    if (qobject_cast<QComboBox*>(Editor)) return;
    if (fEditor == Editor) Commit(Editor);
}

// Sends the editor's value to its row and returns whether the rows took it. False also means that
// the editor is no longer current or its row is gone.
bool TGridDelegate::Commit(QWidget* Editor) const {
    TGridRow* row = EditorRow();
    if (!row || Editor != fEditor) return false;
    TGridEdit edit;
    if (auto* combo = qobject_cast<QComboBox*>(Editor)) {
        edit.ItemIndex = combo->currentIndex();
        edit.Text = combo->currentText().toStdString();
    } else if (auto* line = qobject_cast<QLineEdit*>(Editor)) {
        // A read-only line has nothing to store and counts as accepted, so no Edit call is made
        // for it.
        if (line->isReadOnly()) return true;
        edit.Text = line->text().toStdString();
    } else if (auto* slider = qobject_cast<QSlider*>(Editor)) {
        edit.Position = slider->value();
        // The position goes along as text too: 7 gives Position 7 and Text "7".
        edit.Text = std::to_string(edit.Position);
    }
    // the handler may rebuild the rows: the row is not touched afterwards
    return fGrid->Rows().Edit(row, edit);
}

bool TGridDelegate::eventFilter(QObject* Object, QEvent* Event) {
    auto* line = qobject_cast<QLineEdit*>(Object);
    if (line && Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(Event)->key();
        // Enter is handled here because the base class would close the editor even when the rows
        // refuse the value. Here a refused value keeps it open.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && line == fEditor && !line->isReadOnly()) {
            const QPointer<QLineEdit> guard(line);
            const bool accepted = Commit(line);
            if (!guard || fEditor != line) return true;  // the rows were rebuilt: the editor is gone
            if (accepted) {
                // Cleared first, so that the focus lost on closing does not commit the same text a
                // second time.
                fEditor = nullptr;
                emit closeEditor(line, QAbstractItemDelegate::NoHint);
            } else if (const TGridRow* row = EditorRow()) {
                // refused: the row's value again, all of it selected
                line->setText(Q(row->Text()));
                line->selectAll();
            }
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(Object, Event);
}

// ---------------------------------------------------------------------------
// TVerticalGrid

TVerticalGrid::TVerticalGrid(QWidget* Parent) : QTreeView(Parent) {
    fModel = new TGridItemModel(fRows, this);
    fDelegate = new TGridDelegate(this);
    setModel(fModel);
    setItemDelegate(fDelegate);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // CurrentChanged opens the editor as soon as a row becomes current; EditRow has to allow for
    // that.
    setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    header()->setStretchLastSection(true);
    connect(header(), &QHeaderView::sectionResized, this, [this](int Index, int, int Size) {
        // Widths set by the code itself run under fFitting and are ignored. What remains is a drag
        // of the caption column, whose width replaces any share still waiting.
        if (fFitting || Index != 0) return;
        fCaptionWidth = Size;
        fCaptionShare = 0;
        FitColumns();
    });
}

TVerticalGrid::~TVerticalGrid() {
    // the model goes before the rows it shows
    fRows.SetView(nullptr);
    // Left to QObject's clean-up of children, the model would be deleted only after the grid's own
    // members, so it is detached and deleted here.
    setModel(nullptr);
    delete fModel;
}

void TVerticalGrid::SetColumnWidths(int CaptionWidth, int ValueWidth) {
    {
        QScopedValueRollback<bool> fitting(fFitting, true);
        setColumnWidth(0, CaptionWidth);
        setColumnWidth(1, ValueWidth);
    }
    fCaptionWidth = CaptionWidth;
    // the width before the grid is laid out is not the one it will have
    fCaptionShare = !isVisible() && CaptionWidth > 0 && ValueWidth > 0
                        ? double(CaptionWidth) / (double(CaptionWidth) + ValueWidth)
                        : 0.0;
    FitColumns();
}

int TVerticalGrid::MinimumValueWidth() const { return fontMetrics().averageCharWidth() * 12; }

void TVerticalGrid::FitColumns() {
    const int room = viewport()->width();
    // Setting a width can lead back here through resize events; the flag stops that. A hidden grid
    // waits for its Show event.
    if (fFitting || room <= 1 || !isVisible()) return;
    QScopedValueRollback<bool> fitting(fFitting, true);
    if (fCaptionShare > 0) {
        // The share is used once. From then on the caption width is a fixed number of pixels, as
        // after a drag.
        fCaptionWidth = std::max(1, int(room * fCaptionShare));
        fCaptionShare = 0;
    }
    // fCaptionWidth keeps the wanted width even when the column gets less, so the captions regain
    // it when the grid widens again.
    const int wanted = fCaptionWidth > 0 ? fCaptionWidth : columnWidth(0);
    // the values keep room for themselves, and the captions for theirs where
    // the values would take it: a caption column wider than its captions
    // only cuts values short
    const int limit = std::min(std::max(room - MinimumValueWidth(), room / 2),
                               std::max(room - sizeHintForColumn(1), sizeHintForColumn(0)));
    const int caption = std::clamp(wanted, 1, std::max(limit, 1));
    if (columnWidth(0) != caption) setColumnWidth(0, caption);
    // the stretched last column never gets narrower than its own width
    if (columnWidth(1) != room - caption) setColumnWidth(1, room - caption);
}

bool TVerticalGrid::viewportEvent(QEvent* Event) {
    // the viewport narrows when the vertical scroll bar comes
    const bool done = QTreeView::viewportEvent(Event);
    if (Event->type() == QEvent::Resize || Event->type() == QEvent::Show) FitColumns();
    return done;
}

// Returns whether the row's editor is open at the end. A null row or one that cannot be edited
// gives false and leaves the current row alone.
bool TVerticalGrid::EditRow(const TGridRow* Row) {
    const QModelIndex at = fModel->IndexOf(Row, 1);
    if (!at.isValid() || !(fModel->flags(at) & Qt::ItemIsEditable)) return false;
    setCurrentIndex(at);
    // setCurrentIndex may already have opened the editor through the CurrentChanged trigger; a
    // second edit call is made only if it did not.
    if (fDelegate->EditorRow() != Row) edit(at);
    return fDelegate->EditorRow() == Row;
}

void TVerticalGrid::ApplyRowState(const TGridRow* Row) {
    const QModelIndex at = fModel->IndexOf(Row);
    // The view keeps hidden and expanded states itself, outside the model's data, so they must be
    // passed on whenever a row is added, changed or reset.
    setRowHidden(Row->Index(), at.parent(), !Row->Visible());
    setExpanded(at, Row->Expanded());
}

void TVerticalGrid::ApplyAllRowStates() {
    for (const TGridRow* row : fRows.AllRows()) ApplyRowState(row);
}
