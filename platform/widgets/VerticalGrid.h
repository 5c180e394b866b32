#pragma once
// A vertical property grid: a QTreeView over a TGridRows (caption column and
// value column), with in-place editors made by the row's kind:
// - CheckBox: the value cell's check box; a click is the edit;
// - DropDown: a non-editable combo box that opens at once; choosing an item
//   is the edit;
// - Text: a line edit, committed on Enter or when it loses the focus; on
//   Enter a refused entry stays in the editor, the row's text shown again and
//   all selected;
// - TrackBar: a slider, committed when the editor closes;
// - ButtonText: a read-only line edit with an ellipsis button.
// Every edit reaches TGridRows::Edit with the row that was edited. A row that
// cannot be focused can be neither selected nor edited.

#include <QAbstractItemModel>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTreeView>

#include "platform/grid/GridRows.h"

class TVerticalGrid;

class TGridItemModel : public QAbstractItemModel, private TGridRowsView {
    Q_OBJECT

public:
    TGridItemModel(TGridRows& Rows, TVerticalGrid* Grid);
    ~TGridItemModel() override;

    TGridRow* RowOf(const QModelIndex& Index) const;
    QModelIndex IndexOf(const TGridRow* Row, int Column = 0) const;

    QModelIndex index(int Row, int Column, const QModelIndex& Parent = {}) const override;
    QModelIndex parent(const QModelIndex& Child) const override;
    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;
    bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;

private:
    void RowsAboutToReset() override;
    void RowsReset() override;
    void RowAboutToBeAdded(TGridRow* Parent, int Index) override;
    void RowAdded(TGridRow* Row) override;
    void RowChanged(TGridRow* Row) override;
    void CancelEdit(TGridRow* Row) override;

    TGridRows& fRows;
    TVerticalGrid* fGrid;
};

class TGridDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit TGridDelegate(TVerticalGrid* Grid);

    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    void destroyEditor(QWidget* Editor, const QModelIndex& Index) const override;
    void setEditorData(QWidget* Editor, const QModelIndex& Index) const override;
    void setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const override;

    // The open editor, or nullptr.
    QWidget* Editor() const { return fEditor; }
    // The row of the open editor, or nullptr.
    TGridRow* EditorRow() const;
    // Drops the open editor without committing.
    void CancelEditor();

protected:
    bool eventFilter(QObject* Object, QEvent* Event) override;

private:
    // Hands the editor's entry to the rows; false when refused.
    bool Commit(QWidget* Editor) const;

    TVerticalGrid* fGrid;
    mutable QPointer<QWidget> fEditor;
    mutable QPersistentModelIndex fEditorIndex;
};

class TVerticalGrid : public QTreeView {
    Q_OBJECT

public:
    explicit TVerticalGrid(QWidget* Parent = nullptr);
    ~TVerticalGrid() override;

    TGridRows& Rows() { return fRows; }
    TGridItemModel* GridModel() const { return fModel; }
    TGridDelegate* GridDelegate() const { return fDelegate; }

    // Sets the caption column's width and the value column's; the columns are
    // then fitted to the grid's width (FitColumns). Called before the grid is
    // shown, the caption column's share of both is kept for the first fit.
    void SetColumnWidths(int CaptionWidth, int ValueWidth);
    // Fits the columns to the viewport: the value column takes the rest of
    // the caption column, which is narrowed where needed to leave the value
    // column MinimumValueWidth (half the viewport when that is narrower), so
    // the grid needs no horizontal scroll bar. A caption width set later
    // (setColumnWidth, a stored layout) is fitted the same way, and is
    // widened back up to it when the grid grows.
    void FitColumns();
    int MinimumValueWidth() const;
    // Opens the editor of a row's value (nothing for a row that cannot be edited).
    bool EditRow(const TGridRow* Row);
    // The row of the open editor, or nullptr.
    TGridRow* EditingRow() const { return fDelegate->EditorRow(); }

protected:
    bool viewportEvent(QEvent* Event) override;

private:
    friend class TGridItemModel;
    // visibility and expansion of Row and the rows under it
    void ApplyRowState(const TGridRow* Row);
    void ApplyAllRowStates();

    TGridRows fRows;
    TGridItemModel* fModel;
    TGridDelegate* fDelegate;
    int fCaptionWidth = 0;       // as asked for; 0: the column's own
    double fCaptionShare = 0;    // of the first fit, asked for before shown
    bool fFitting = false;
};
