// The rows of a vertical grid without any widget: row order and lookup by tag,
// which edits reach the handler, and what a view is told.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/grid/GridRows.h"

namespace {

// Turns each notification into a line of text, so a test can compare the whole sequence and not
// just the final state.
class TRecordingView : public TGridRowsView {
public:
    void RowsAboutToReset() override { Log.push_back("about to reset"); }
    void RowsReset() override { Log.push_back("reset"); }
    void RowAboutToBeAdded(TGridRow*, int Index) override { Log.push_back("adding " + std::to_string(Index)); }
    void RowAdded(TGridRow* Row) override { Log.push_back("added " + Row->Caption()); }
    void RowChanged(TGridRow* Row) override { Log.push_back("changed " + Row->Caption()); }
    void CancelEdit(TGridRow* Row) override { Log.push_back("cancel " + Row->Caption()); }
    std::vector<std::string> Log;
};

// Tags are compared by address, not by value, so these only need to be two distinct objects that
// outlive the rows.
const int A = 1, B = 2;

TEST(GridRows, RowOrderPutsParentsFirstAndFindRowTakesTheFirstWithTheTag) {
    TGridRows rows;
    TGridRow* a = rows.AddRow(nullptr, TGridEditorKind::Text, "a", &A);
    TGridRow* a1 = rows.AddRow(a, TGridEditorKind::Label, "a1", &A);
    TGridRow* b = rows.AddRow(nullptr, TGridEditorKind::CheckBox, "b", &B);
    // This row has no tag, yet looking up a null tag below finds nothing: null means untagged and
    // never matches.
    rows.AddRow(a1, TGridEditorKind::Label, "a1x", nullptr);
    std::vector<std::string> order;
    for (TGridRow* r : rows.AllRows()) order.push_back(r->Caption());
    // Depth first: a1x is added last but comes before b, because it belongs to a1.
    EXPECT_EQ(order, (std::vector<std::string>{"a", "a1", "a1x", "b"}));
    EXPECT_EQ(rows.FindRow(&A), a);
    EXPECT_EQ(rows.FindRow(&B), b);
    EXPECT_EQ(rows.FindRow(nullptr), nullptr);
    EXPECT_EQ(a->Child("a1"), a1);
    EXPECT_EQ(a1->Parent(), a);
    // The index counts among siblings, so b is 1 although it is fourth in the row order.
    EXPECT_EQ(b->Index(), 1);
    // editor rows can be focused and edited, labels neither
    EXPECT_TRUE(a->Focusable() && !a->ReadOnly());
    EXPECT_TRUE(!a1->Focusable() && a1->ReadOnly());
    rows.SetVisible(a, false);
    // Hiding a is enough: a row is shown only if its parents are visible too.
    EXPECT_FALSE(TGridRows::Shown(a1));
    EXPECT_TRUE(TGridRows::Shown(b));
}

TEST(GridRows, OnlyEditableRowsAndRealChoicesReachTheHandler) {
    TGridRows rows;
    std::vector<std::string> edited;
    // The handler's answer becomes the result of Edit, so "bad" is refused only after it was
    // recorded.
    rows.SetOnEdit([&](TGridRow& Row, const TGridEdit& Edit) {
        edited.push_back(Row.Caption() + "=" + Edit.Text);
        return Edit.Text != "bad";
    });
    TGridRow* text = rows.AddRow(nullptr, TGridEditorKind::Text, "text", &A);
    TGridRow* label = rows.AddRow(nullptr, TGridEditorKind::Label, "label", &A);
    TGridRow* list = rows.AddRow(nullptr, TGridEditorKind::DropDown, "list", &B);
    rows.SetItems(list, {{"x", 1, nullptr}, {"y", 2, nullptr}});
    // Setting the text of a list row also selects the item of that name.
    rows.SetText(list, "y");
    EXPECT_EQ(list->ItemIndex(), 1);

    EXPECT_TRUE(rows.Edit(text, {"ok"}));
    EXPECT_FALSE(rows.Edit(text, {"bad"}));
    EXPECT_FALSE(rows.Edit(label, {"no"}));
    // The list has two items, so 2 is one past the last valid index.
    EXPECT_FALSE(rows.Edit(list, {"z", 2}));   // no such item
    EXPECT_FALSE(rows.Edit(list, {"z", -1}));  // nothing chosen
    EXPECT_TRUE(rows.Edit(list, {"x", 0}));
    rows.SetReadOnly(text, true);
    EXPECT_FALSE(rows.Edit(text, {"ro"}));
    rows.SetReadOnly(text, false);
    rows.SetFocusable(text, false);
    EXPECT_FALSE(rows.Edit(text, {"unfocusable"}));
    // Refused rows and choices leave no trace here; "text=bad" does, as it was the handler that
    // turned it down.
    EXPECT_EQ(edited, (std::vector<std::string>{"text=ok", "text=bad", "list=x"}));
}

TEST(GridRows, TheViewHearsSingleChangesAndOneResetPerUpdate) {
    TGridRows rows;
    TRecordingView view;
    rows.SetView(&view);
    {
        // Until the bracket ends, the view hears nothing of the single changes, only one reset
        // around them all.
        TGridUpdateBracket update(rows);
        rows.Clear();
        TGridRow* a = rows.AddRow(nullptr, TGridEditorKind::Text, "a", &A);
        rows.SetText(a, "1");
    }
    EXPECT_EQ(view.Log, (std::vector<std::string>{"about to reset", "reset"}));
    view.Log.clear();
    // Clear dropped the old rows, so the row is looked up by its tag instead of being kept from
    // before.
    TGridRow* a = rows.FindRow(&A);
    rows.SetText(a, "1");  // unchanged: nothing
    rows.SetText(a, "2");
    rows.AddRow(a, TGridEditorKind::Label, "a1", &A);
    rows.SetVisible(a, false);  // a hidden row loses its edit
    rows.SetVisible(a, true);
    rows.SetFocusable(a, false);  // so does one that can no longer be focused
    rows.CancelEdit(a);
    // Hiding gives "cancel a" and "changed a", showing again just "changed a", losing focusability
    // the same pair as hiding, and the explicit call the last "cancel a".
    EXPECT_EQ(view.Log, (std::vector<std::string>{"changed a", "adding 0", "added a1", "cancel a", "changed a",
                                                  "changed a", "cancel a", "changed a", "cancel a"}));
    // an exception inside an update still ends it
    view.Log.clear();
    EXPECT_THROW(
        {
            TGridUpdateBracket update(rows);
            rows.Clear();
            throw 1;
        },
        int);
    // The bracket closes during unwinding; otherwise the grid would stay silent for good.
    EXPECT_FALSE(rows.Updating());
    EXPECT_EQ(view.Log, (std::vector<std::string>{"about to reset", "reset"}));
    // The view is destroyed before the rows, being declared later, so they must let go of it
    // first.
    rows.SetView(nullptr);
}

TEST(GridRows, ARangeNeverRunsBackwardsAndTicksAtLeastOne) {
    TGridRows rows;
    TGridRow* t = rows.AddRow(nullptr, TGridEditorKind::TrackBar, "t", nullptr);
    // The maximum 5 lies below the minimum 10 and is raised to it; the tick interval 0 becomes 1.
    rows.SetRange(t, 10, 5, 0);
    EXPECT_EQ(t->Minimum(), 10);
    EXPECT_EQ(t->Maximum(), 10);
    EXPECT_EQ(t->TickInterval(), 1);
    TGridRow* b = rows.AddRow(nullptr, TGridEditorKind::ButtonText, "b", nullptr);
    int clicks = 0;
    rows.SetOnButtonClick([&](TGridRow&) { ++clicks; });
    rows.ButtonClick(b);
    rows.ButtonClick(t);  // not a button row
    rows.SetFocusable(b, false);
    rows.ButtonClick(b);
    // Only the first call counts: the second is on a track bar, the third on a button that can no
    // longer be focused.
    EXPECT_EQ(clicks, 1);
}

}  // namespace
