#pragma once
// The rows of a vertical property grid, free of any toolkit: a tree of rows,
// each a caption and a value with the editor that edits it. A grid view
// (platform/widgets/VerticalGrid.h) shows the tree, one row per line, the
// caption on the left and the value on the right, and hands the user's edits
// back through OnEdit, naming the row that was edited.
//
// Rows are owned by their TGridRows; only Clear deletes them (all at once).
// Whoever changes a row through the TGridRows operations has the view follow;
// the row's own fields are read-only from outside.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

enum class TGridEditorKind : std::uint8_t {
    Label,      // text, never edited
    CheckBox,   // a Boolean
    DropDown,   // a choice among Items, the list opening as soon as the editor does
    Text,       // free text
    TrackBar,   // an integer between Minimum and Maximum
    ButtonText  // text that cannot be typed, with an ellipsis button
};

// One choice of a drop-down row: its text and what it stands for.
struct TGridItem {
    std::string Text;
    std::int64_t Value = 0;
    const void* Object = nullptr;
};

class TGridRow {
public:
    const std::string& Caption() const { return fCaption; }
    // the value as text (all kinds but the check box)
    const std::string& Text() const { return fText; }
    // the value of a check box
    bool Checked() const { return fChecked; }
    TGridEditorKind Kind() const { return fKind; }
    const std::vector<TGridItem>& Items() const { return fItems; }
    // the index among Items whose Text is the row's Text, or -1
    int ItemIndex() const;
    std::int64_t Minimum() const { return fMinimum; }
    std::int64_t Maximum() const { return fMaximum; }
    std::int64_t TickInterval() const { return fTickInterval; }
    // a row that cannot be focused cannot be edited either
    bool Focusable() const { return fFocusable; }
    // an editor that refuses input (still focusable)
    bool ReadOnly() const { return fReadOnly; }
    bool Expanded() const { return fExpanded; }
    bool Visible() const { return fVisible; }
    // what the row stands for, as its maker set it
    const void* Tag() const { return fTag; }

    TGridRow* Parent() const { return fParent; }
    const std::vector<std::unique_ptr<TGridRow>>& Children() const { return fChildren; }
    // position among the parent's children (or the top-level rows)
    int Index() const { return fIndex; }
    // the direct child with that caption, or nullptr
    TGridRow* Child(const std::string& Caption) const;

private:
    friend class TGridRows;
    std::string fCaption;
    std::string fText;
    bool fChecked = false;
    TGridEditorKind fKind = TGridEditorKind::Label;
    std::vector<TGridItem> fItems;
    std::int64_t fMinimum = 0, fMaximum = 0, fTickInterval = 1;
    bool fFocusable = false;
    bool fReadOnly = true;
    bool fExpanded = false;
    bool fVisible = true;
    const void* fTag = nullptr;
    TGridRow* fParent = nullptr;
    int fIndex = 0;
    std::vector<std::unique_ptr<TGridRow>> fChildren;
};

// What the user entered in a row's editor.
struct TGridEdit {
    std::string Text;       // Text, ButtonText, DropDown (the item's text)
    int ItemIndex = -1;     // DropDown: the chosen item, -1 for none
    bool Checked = false;   // CheckBox
    std::int64_t Position = 0;  // TrackBar
};

// Who shows the rows: told of every change so that it can follow.
class TGridRowsView {
public:
    virtual ~TGridRowsView() = default;
    virtual void RowsAboutToReset() = 0;
    virtual void RowsReset() = 0;
    virtual void RowAboutToBeAdded(TGridRow* Parent, int Index) = 0;
    virtual void RowAdded(TGridRow* Row) = 0;
    // caption, text, checked state, focusability, read-only, visibility or expansion changed
    virtual void RowChanged(TGridRow* Row) = 0;
    // the edit in progress in this row (if any) is dropped without committing
    virtual void CancelEdit(TGridRow* Row) = 0;
};

class TGridRows {
public:
    // Handles the user's edit of Row; returns false when the entry was refused
    // (an editor that stays open then shows the row's text again, all selected).
    using TEditHandler = std::function<bool(TGridRow& Row, const TGridEdit& Edit)>;

    TGridRows() = default;
    TGridRows(const TGridRows&) = delete;
    TGridRows& operator=(const TGridRows&) = delete;

    const std::vector<std::unique_ptr<TGridRow>>& Rows() const { return fRows; }
    // every row in row order: a parent before the rows under it
    std::vector<TGridRow*> AllRows() const;
    // the first row in row order whose Tag is Tag, or nullptr
    TGridRow* FindRow(const void* Tag) const;

    // Changes between BeginUpdate and EndUpdate reach the view as one reset.
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return fUpdateCount > 0; }
    void Clear();

    // Adds a row at the end of Parent's rows (nullptr: the top level). A new
    // row is visible, collapsed; an editor row is focusable and editable.
    TGridRow* AddRow(TGridRow* Parent, TGridEditorKind Kind, const std::string& Caption, const void* Tag);
    void SetText(TGridRow* Row, const std::string& Value);
    void SetCaption(TGridRow* Row, const std::string& Value);
    void SetChecked(TGridRow* Row, bool Value);
    void SetItems(TGridRow* Row, std::vector<TGridItem> Items);
    void SetRange(TGridRow* Row, std::int64_t Minimum, std::int64_t Maximum, std::int64_t TickInterval);
    void SetFocusable(TGridRow* Row, bool Value);
    void SetReadOnly(TGridRow* Row, bool Value);
    void SetExpanded(TGridRow* Row, bool Value);
    void SetVisible(TGridRow* Row, bool Value);
    // whether the row and every row above it are visible
    static bool Shown(const TGridRow* Row);

    void CancelEdit(TGridRow* Row);

    void SetView(TGridRowsView* Value) { fView = Value; }
    void SetOnEdit(TEditHandler Value) { fOnEdit = std::move(Value); }
    void SetOnButtonClick(std::function<void(TGridRow& Row)> Value) { fOnButtonClick = std::move(Value); }
    // Called by the view when the ellipsis button of a focusable row is clicked.
    void ButtonClick(TGridRow* Row);
    // Called by the view with the row that was edited; false when refused or
    // when the row may not be edited (not focusable, read-only, a label).
    bool Edit(TGridRow* Row, const TGridEdit& Edit);

private:
    void Changed(TGridRow* Row);

    std::vector<std::unique_ptr<TGridRow>> fRows;
    int fUpdateCount = 0;
    TGridRowsView* fView = nullptr;
    TEditHandler fOnEdit;
    std::function<void(TGridRow& Row)> fOnButtonClick;
};

// An update of the rows that also ends when an exception leaves the scope.
class TGridUpdateBracket {
public:
    explicit TGridUpdateBracket(TGridRows& Rows) : fRows(Rows) { fRows.BeginUpdate(); }
    ~TGridUpdateBracket() { fRows.EndUpdate(); }
    TGridUpdateBracket(const TGridUpdateBracket&) = delete;
    TGridUpdateBracket& operator=(const TGridUpdateBracket&) = delete;

private:
    TGridRows& fRows;
};
