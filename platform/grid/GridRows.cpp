/*
 * Keeps the tree of property rows and reports changes in it to the attached view. The setters
 * store a value and finish in Changed, which stays silent while an update is open; the view then
 * gets one reset pair around the whole batch. User input comes the other way: the view calls Edit
 * or ButtonClick, which check whether the row accepts it and pass it to the installed handler.
 * Edit itself stores nothing, so an accepted value shows up only once something calls a setter.
 */
#include "platform/grid/GridRows.h"

int TGridRow::ItemIndex() const {
    // When two items share a text, the first one wins.
    for (std::size_t i = 0; i < fItems.size(); ++i)
        if (fItems[i].Text == fText) return int(i);
    return -1;
}

TGridRow* TGridRow::Child(const std::string& Caption) const {
    for (const auto& child : fChildren)
        if (child->fCaption == Caption) return child.get();
    return nullptr;
}

namespace {
void Collect(const std::vector<std::unique_ptr<TGridRow>>& Rows, std::vector<TGridRow*>& Out) {
    for (const auto& row : Rows) {
        // Pushing the row before descending is what puts a parent ahead of its children.
        Out.push_back(row.get());
        Collect(row->Children(), Out);
    }
}
}  // namespace

std::vector<TGridRow*> TGridRows::AllRows() const {
    std::vector<TGridRow*> out;
    Collect(fRows, out);
    return out;
}

TGridRow* TGridRows::FindRow(const void* Tag) const {
    // Rows added without a tag hold null, so a null search would otherwise match the first of
    // them.
    if (!Tag) return nullptr;
    for (TGridRow* row : AllRows())
        if (row->Tag() == Tag) return row;
    return nullptr;
}

void TGridRows::BeginUpdate() {
    // Only the outermost call notifies: nested brackets take the count from 0 to 1 to 2, and the
    // view hears of the first step alone.
    if (fUpdateCount++ == 0 && fView) fView->RowsAboutToReset();
}

void TGridRows::EndUpdate() {
    if (fUpdateCount > 0 && --fUpdateCount == 0 && fView) fView->RowsReset();
}

void TGridRows::Clear() {
    // The view is told before the rows die; every row pointer obtained earlier dangles afterwards.
    TGridUpdateBracket update(*this);
    fRows.clear();
}

TGridRow* TGridRows::AddRow(TGridRow* Parent, TGridEditorKind Kind, const std::string& Caption, const void* Tag) {
    auto& list = Parent ? Parent->fChildren : fRows;
    auto row = std::make_unique<TGridRow>();
    row->fKind = Kind;
    row->fCaption = Caption;
    row->fTag = Tag;
    row->fParent = Parent;
    // Rows are only appended or deleted all together, so this index stays right: a third child
    // gets 2 and keeps it.
    row->fIndex = int(list.size());
    const bool editor = Kind != TGridEditorKind::Label;
    row->fFocusable = editor;
    row->fReadOnly = !editor;
    if (!Updating() && fView) fView->RowAboutToBeAdded(Parent, row->fIndex);
    list.push_back(std::move(row));
    // The local pointer was emptied by the move. The row lives on the heap, so its address
    // survives growth of the list.
    TGridRow* added = list.back().get();
    if (!Updating() && fView) fView->RowAdded(added);
    return added;
}

void TGridRows::Changed(TGridRow* Row) {
    if (!Updating() && fView) fView->RowChanged(Row);
}

void TGridRows::SetText(TGridRow* Row, const std::string& Value) {
    if (Row->fText == Value) return;
    Row->fText = Value;
    Changed(Row);
}

void TGridRows::SetCaption(TGridRow* Row, const std::string& Value) {
    if (Row->fCaption == Value) return;
    Row->fCaption = Value;
    Changed(Row);
}

void TGridRows::SetChecked(TGridRow* Row, bool Value) {
    if (Row->fChecked == Value) return;
    Row->fChecked = Value;
    Changed(Row);
}

void TGridRows::SetItems(TGridRow* Row, std::vector<TGridItem> Items) {
    Row->fItems = std::move(Items);
    Changed(Row);
}

void TGridRows::SetRange(TGridRow* Row, std::int64_t Minimum, std::int64_t Maximum, std::int64_t TickInterval) {
    Row->fMinimum = Minimum;
    // A reversed range collapses onto its minimum: 10 to 5 becomes 10 to 10.
    Row->fMaximum = Maximum < Minimum ? Minimum : Maximum;
    Row->fTickInterval = TickInterval > 0 ? TickInterval : 1;
    Changed(Row);
}

void TGridRows::SetFocusable(TGridRow* Row, bool Value) {
    if (Row->fFocusable == Value) return;
    // The open editor is dropped while the row is still focusable. This reaches the view even
    // during an update, unlike Changed.
    if (!Value) CancelEdit(Row);
    Row->fFocusable = Value;
    Changed(Row);
}

void TGridRows::SetReadOnly(TGridRow* Row, bool Value) {
    if (Row->fReadOnly == Value) return;
    Row->fReadOnly = Value;
    Changed(Row);
}

void TGridRows::SetExpanded(TGridRow* Row, bool Value) {
    if (Row->fExpanded == Value) return;
    Row->fExpanded = Value;
    Changed(Row);
}

void TGridRows::SetVisible(TGridRow* Row, bool Value) {
    if (Row->fVisible == Value) return;
    if (!Value) CancelEdit(Row);
    Row->fVisible = Value;
    Changed(Row);
}

bool TGridRows::Shown(const TGridRow* Row) {
    // Expansion is not considered, so a visible row under a collapsed parent counts as shown.
    for (; Row; Row = Row->Parent())
        if (!Row->Visible()) return false;
    return true;
}

void TGridRows::CancelEdit(TGridRow* Row) {
    if (fView && Row) fView->CancelEdit(Row);
}

bool TGridRows::Edit(TGridRow* Row, const TGridEdit& Edit) {
    if (!Row || !Row->Focusable() || Row->ReadOnly() || Row->Kind() == TGridEditorKind::Label) return false;
    // With three items, 0 to 2 pass; -1, meaning no choice, is refused before the handler sees it.
    if (Row->Kind() == TGridEditorKind::DropDown && (Edit.ItemIndex < 0 || Edit.ItemIndex >= int(Row->Items().size())))
        return false;
    return fOnEdit ? fOnEdit(*Row, Edit) : false;
}

void TGridRows::ButtonClick(TGridRow* Row) {
    if (Row && Row->Focusable() && Row->Kind() == TGridEditorKind::ButtonText && fOnButtonClick) fOnButtonClick(*Row);
}
