// The lens and scale-bar dialogs over the real server's lists, driven as the
// user drives them (typing, clicking the list and the buttons): the button
// states, adding, updating, renaming and deleting with the active entry kept,
// the analysis errors, and the calibration window scripted.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QCoreApplication>
#include <QTest>

#include "../AppFixture.h"
#include "app/widgets/ObjectivesForm.h"
#include "app/widgets/ScaleBarsForm.h"
#include "documents/ScaleBarCommands.h"
#include "platform/text/Format.h"
#include "support/QtApplication.h"
#include "support/ShownExceptions.h"
#include "support/RibbonClicks.h"

namespace apptest {
namespace {

// Checks the two dialogs by comparing what their widgets show with what the server's lists hold
// after real key and mouse events. TypeInto and ClickRow send each step to the widget as input, so
// the forms' own handlers run. The base fixture fixes the number format and collects the error
// messages. The scale-bar fixture puts a callback in place of the calibration window: Answer and
// Result decide its outcome, and Edited records what it was given. Within a test each step starts
// from the list, selection and fields left by the step before, so the order of steps matters.
void TypeInto(QLineEdit* Edit, const QString& Text) {
    // The old text is selected and deleted first, because typing alone would insert into it. With
    // an empty Text this simply clears the field.
    ribbonclicks::KeysTo(Edit, Qt::Key_A, Qt::ControlModifier);
    ribbonclicks::KeysTo(Edit, Qt::Key_Delete);
    ribbonclicks::TypeKeys(Edit, Text);
}

// A missing row fails the ASSERT, which leaves only this helper; the calling test carries on with
// its next line.
void ClickRow(QListWidget* List, int Row) {
    QListWidgetItem* item = List->item(Row);
    ASSERT_NE(item, nullptr);
    // A row scrolled out of view has its rectangle outside the viewport, and the click would miss
    // it.
    List->scrollToItem(item);
    // visualItemRect is in viewport coordinates, so the click must go to the viewport and not to
    // the list widget itself.
    QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, List->visualItemRect(item).center());
    QCoreApplication::processEvents();
}

// Lets a test compare all the button states in one EXPECT_EQ; the braces in the tests follow this
// field order.
struct TButtons {
    bool Add, Update, Delete;
    bool operator==(const TButtons&) const = default;
};

class CalibrationDialogsTest : public AppTest {
protected:
    void SetUp() override {
        TestApplication();
        AppTest::SetUp();
        // The first character is the decimal mark. The tests type and compare texts such as
        // "1.25", so the format is fixed here.
        SetFormatSettings({'.', ','});
    }
    void TearDown() override {
        // A test may have switched to a decimal comma; putting the point back keeps that from
        // reaching the next test.
        SetFormatSettings({'.', ','});
        AppTest::TearDown();
    }
    TObjectives& Lenses() { return *Server->Lenses(); }
    TScaleBars& Bars() { return *Server->ScaleBars(); }
    static TButtons LensButtons(const TObjectivesForm& F) {
        return {F.AddBtn->isEnabled(), F.UpdateBtn->isEnabled(), F.DeleteBtn->isEnabled()};
    }
    // Reads the texts from the widget in row order, so comparing the result checks what is
    // displayed and not just the server's list.
    static QStringList Names(QListWidget* List) {
        QStringList out;
        for (int i = 0; i < List->count(); ++i) out << List->item(i)->text();
        return out;
    }
    // Messages pile up over the whole test, so a size of 1 at the end also says that no later step
    // raised an error.
    TShownExceptions Shown;
};

// ---------------------------------------------------------------------------
// Objective lenses

TEST_F(CalibrationDialogsTest, LensButtonsFollowTheNameAndMagnifications) {
    Lenses().Add(TObjective::Create("Plan 10x", 10, 1));
    Lenses().Add(TObjective::Create("Plan 40x", 40, 1.25));
    Lenses().SetActive(1);
    TObjectivesForm form;
    form.show();
    EXPECT_EQ(Names(form.LensList), (QStringList{"Plan 10x", "Plan 40x"}));
    // The form opens on the active lens, index 1, and fills its fields from it.
    EXPECT_EQ(form.LensList->currentRow(), 1);
    EXPECT_EQ(form.NameEdit->text(), QStringLiteral("Plan 40x"));
    EXPECT_EQ(form.LensOnlyEdit->text(), QStringLiteral("40"));
    EXPECT_EQ(form.ExtraEdit->text(), QStringLiteral("1.25"));
    // The total is the product of the two fields: 40 * 1.25 = 50.
    EXPECT_EQ(form.TotalEdit->text(), QStringLiteral("50"));
    // The name is the selected lens's own and nothing has been edited, so only Delete is on.
    EXPECT_EQ(LensButtons(form), (TButtons{false, false, true}));

    TypeInto(form.NameEdit, QStringLiteral("PLAN 10X"));  // listed, in another case
    EXPECT_EQ(LensButtons(form), (TButtons{false, true, true}));
    TypeInto(form.NameEdit, QStringLiteral("Fluar 20x"));
    // An unlisted name can be added or given to the selected lens, but there is no lens of that
    // name to delete.
    EXPECT_EQ(LensButtons(form), (TButtons{true, true, false}));
    TypeInto(form.NameEdit, QString());
    EXPECT_EQ(LensButtons(form), (TButtons{false, false, false}));

    TypeInto(form.LensOnlyEdit, QStringLiteral("40"));
    TypeInto(form.ExtraEdit, QStringLiteral("1.5"));
    EXPECT_EQ(form.TotalEdit->text(), QStringLiteral("60"));
    // An unusable factor leaves the last good total, 40 * 1.5 = 60, in place. The beginnings of
    // these texts are unusable too, so no keystroke on the way changes the total.
    for (const char* bad : {"0", "abc", "-3", ""}) {
        TypeInto(form.ExtraEdit, QString::fromLatin1(bad));
        EXPECT_EQ(form.TotalEdit->text(), QStringLiteral("60")) << bad;
    }
    // With the comma as decimal mark "0,5" reads as one half, and 40 * 0.5 = 20.
    SetFormatSettings({',', '.'});
    TypeInto(form.ExtraEdit, QStringLiteral("0,5"));
    EXPECT_EQ(form.TotalEdit->text(), QStringLiteral("20"));
}

// The list changes throughout, and the row numbers rest on that: A B C, then A B C D, then A B2 C
// D, then B2 C D, then B2 C, then empty.
TEST_F(CalibrationDialogsTest, LensAddUpdateAndDelete) {
    Lenses().Add(TObjective::Create("A", 4, 1));
    Lenses().Add(TObjective::Create("B", 10, 1));
    Lenses().Add(TObjective::Create("C", 20, 1));
    Lenses().SetActive(2);
    TObjectivesForm form;
    form.show();

    // invalid magnifications: error 13, nothing added
    TypeInto(form.NameEdit, QStringLiteral("D"));
    TypeInto(form.LensOnlyEdit, QStringLiteral("x"));
    ribbonclicks::MouseClick(form.AddBtn);
    // ASSERT and not EXPECT, since the next line reads element 0.
    ASSERT_EQ(Shown.Messages.size(), 1u);
    EXPECT_EQ(Shown.Messages[0], "Invalid magnification values");
    EXPECT_EQ(Lenses().Count(), 3);

    // added: the new lens is selected and active
    TypeInto(form.LensOnlyEdit, QStringLiteral("60"));
    TypeInto(form.ExtraEdit, QStringLiteral("1.5"));
    ribbonclicks::MouseClick(form.AddBtn);
    ASSERT_EQ(Lenses().Count(), 4);
    EXPECT_EQ(Lenses().Items(3), TObjective::Create("D", 60, 1.5));
    EXPECT_EQ(Lenses().Active(), 3);
    EXPECT_EQ(form.LensList->currentRow(), 3);

    // a new name for the selected lens renames it in place
    ClickRow(form.LensList, 1);
    // The click on row 1 loaded B's magnifications into the fields, so only the name differs when
    // Update is pressed.
    TypeInto(form.NameEdit, QStringLiteral("B2"));
    ribbonclicks::MouseClick(form.UpdateBtn);
    EXPECT_EQ(Lenses().Items(1), TObjective::Create("B2", 10, 1));
    EXPECT_EQ(Lenses().Count(), 4);
    // Selecting a row does not make it active: row 1 is selected while D, index 3, stays active.
    EXPECT_EQ(Lenses().Active(), 3);
    EXPECT_EQ(form.LensList->currentRow(), 1);

    // the name of another lens updates that one; the selected stays as it was
    TypeInto(form.NameEdit, QStringLiteral("a"));
    TypeInto(form.LensOnlyEdit, QStringLiteral("5"));
    ribbonclicks::MouseClick(form.UpdateBtn);
    // The typed "a" finds "A" regardless of case, and the stored spelling is kept. The factor 1 is
    // what the field still held from B2.
    EXPECT_EQ(Lenses().Items(0), TObjective::Create("A", 5, 1));
    EXPECT_EQ(Lenses().Items(1), TObjective::Create("B2", 10, 1));
    EXPECT_EQ(form.LensList->currentRow(), 1);

    // deleting a lens before the active one keeps the same lens active
    Lenses().SetActive(2);  // "C"
    ClickRow(form.LensList, 0);
    ribbonclicks::MouseClick(form.DeleteBtn);
    EXPECT_EQ(Names(form.LensList), (QStringList{"B2", "C", "D"}));
    // Compared by name because the index moves: C was at 2 and is at 1 once A is gone.
    EXPECT_EQ(Lenses().ActiveLens().FName, "C");
    // deleting the active one keeps the index in range
    Lenses().SetActive(2);
    ClickRow(form.LensList, 2);
    ribbonclicks::MouseClick(form.DeleteBtn);
    // D was active at index 2 of three; with two lenses left, the active index drops to 1, the
    // last one.
    EXPECT_EQ(Lenses().Active(), 1);
    for (int i = 0; i < 2; ++i) {
        // Row 0 both times, as the remaining lens moves up after the first deletion.
        ClickRow(form.LensList, 0);
        ribbonclicks::MouseClick(form.DeleteBtn);
    }
    EXPECT_EQ(Lenses().Count(), 0);
    EXPECT_EQ(Lenses().Active(), -1);
    EXPECT_EQ(Shown.Messages.size(), 1u);
}

// ---------------------------------------------------------------------------
// Scale bars

class ScaleBarsDialogTest : public CalibrationDialogsTest {
protected:
    void SetUp() override {
        CalibrationDialogsTest::SetUp();
        Form = std::make_unique<TScaleBarsForm>();
        // Stands in for the calibration window, which would otherwise wait for a user. The return
        // value is the window's answer: 1 for OK, 2 for cancel.
        Form->SetEditor([this](QWidget*, TScaleInfo& Info) {
            // Recorded before Info is overwritten, so Edited shows the entry as the dialog passed
            // it in.
            Edited.push_back(Info);
            if (Answer == 1) {
                // Result carries an empty name; without this the entry would lose its own name on
                // OK.
                const std::string name = Info.FName;
                Info = Result;
                Info.FName = name;
            }
            return Answer;
        });
    }
    void TearDown() override {
        // Released before the base TearDown, the reverse of the order in SetUp.
        Form.reset();
        CalibrationDialogsTest::TearDown();
    }
    struct TBarButtons {
        bool Add, Edit, Rename, Delete;
        bool operator==(const TBarButtons&) const = default;
    };
    TBarButtons Buttons() const {
        return {Form->AddBtn->isEnabled(), Form->EditBtn->isEnabled(), Form->NameBtn->isEnabled(),
                Form->DeleteBtn->isEnabled()};
    }

    std::unique_ptr<TScaleBarsForm> Form;
    std::vector<TScaleInfo> Edited;
    int Answer = 1;
    TScaleInfo Result = TScaleInfo::Create(100, 10, 5, "um", "");
};

TEST_F(ScaleBarsDialogTest, ButtonStatesAndAddingUnderAUniqueName) {
    Form->show();
    EXPECT_EQ(Buttons(), (TBarButtons{false, false, false, false}));
    EXPECT_TRUE(Form->CloseBtn->isEnabled());
    TypeInto(Form->NameEdit, QStringLiteral("Widefield"));
    EXPECT_EQ(Buttons(), (TBarButtons{true, false, false, false}));

    Answer = 2;  // cancelled: nothing
    ribbonclicks::MouseClick(Form->AddBtn);
    EXPECT_EQ(Bars().Count(), 0);
    Answer = 1;
    Result = TScaleInfo::Null();  // OK with an empty calibration: error 15
    ribbonclicks::MouseClick(Form->AddBtn);
    ASSERT_EQ(Shown.Messages.size(), 1u);
    EXPECT_EQ(Shown.Messages[0], "A null calibration cannot be saved");
    EXPECT_EQ(Bars().Count(), 0);

    Result = TScaleInfo::Create(100, 10, 5, "um", "");
    ribbonclicks::MouseClick(Form->AddBtn);
    ASSERT_EQ(Bars().Count(), 1);
    EXPECT_EQ(Edited.back().FName, "Widefield");
    EXPECT_TRUE(Edited.back().IsNull());  // the new bar starts empty
    EXPECT_EQ(Bars().Active(), 0);
    EXPECT_EQ(Form->NameEdit->text(), QStringLiteral("Widefield"));
    // The new bar is selected and the field holds its own name, so there is nothing to add or
    // rename.
    EXPECT_EQ(Buttons(), (TBarButtons{false, true, false, true}));
    TypeInto(Form->NameEdit, QStringLiteral("WIDEFIELD"));  // the case alone changes nothing
    EXPECT_EQ(Buttons(), (TBarButtons{false, true, false, true}));

    // a name already saved (with the selection elsewhere) gets the unique variant
    Form->SelectScaleBar(-1);
    TypeInto(Form->NameEdit, QStringLiteral("widefield"));
    // Asked before the click, because the answer depends on the names in the list and the click
    // adds one.
    const std::string unique = Bars().UniqueName("widefield");
    EXPECT_NE(unique, "widefield");
    ribbonclicks::MouseClick(Form->AddBtn);
    ASSERT_EQ(Bars().Count(), 2);
    EXPECT_EQ(Bars().Items(1).FName, unique);
    EXPECT_EQ(Bars().Active(), 1);
}

TEST_F(ScaleBarsDialogTest, EditRenameDoubleClickAndDelete) {
    // The calibrations start with a pixel length of 10, so the 300 set later shows which entry was
    // replaced.
    for (const char* n : {"one", "two", "three"}) Bars().AddActive(TScaleInfo::Create(10, 1, 2, "um", n));
    Bars().SetActive(2);
    Form->show();
    EXPECT_EQ(Form->BarList->currentRow(), 2);

    // double-click opens the calibration; OK replaces the entry in place
    Result = TScaleInfo::Create(300, 10, 20, "nm", "");
    {
        // a double click: the first click, then the second that the system reports as double
        const QPoint at = Form->BarList->visualItemRect(Form->BarList->item(1)).center();
        QTest::mouseClick(Form->BarList->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(Form->BarList->viewport(), Qt::LeftButton, {}, at);
    }
    // Exactly one call: the first click only selects the row, and the double click opens the
    // editor once.
    ASSERT_EQ(Edited.size(), 1u);
    EXPECT_EQ(Edited[0].FName, "two");
    EXPECT_EQ(Bars().Items(1).FPixelLength, 300);
    EXPECT_EQ(Bars().Items(1).FName, "two");
    EXPECT_EQ(Form->BarList->currentRow(), 1);
    Result = TScaleInfo::Null();
    ribbonclicks::MouseClick(Form->EditBtn);
    // An empty calibration is refused on Edit as it is on Add, and the entry keeps its 300.
    EXPECT_EQ(Shown.Messages.size(), 1u);
    EXPECT_EQ(Bars().Items(1).FPixelLength, 300);

    // renaming to another entry's name is allowed
    TypeInto(Form->NameEdit, QStringLiteral("one"));
    EXPECT_TRUE(Form->NameBtn->isEnabled());
    ribbonclicks::MouseClick(Form->NameBtn);
    EXPECT_EQ(Names(Form->BarList), (QStringList{"one", "one", "three"}));
    // Renaming touches the name alone; the calibration stays with the entry.
    EXPECT_EQ(Bars().Items(1).FPixelLength, 300);

    // deleting before the active entry keeps it active
    ClickRow(Form->BarList, 0);
    ribbonclicks::MouseClick(Form->DeleteBtn);
    EXPECT_EQ(Bars().ActiveScaleBar().FName, "three");
    // The list is now "one", "three", so row 1 is the active entry and the next deletion empties
    // the list.
    ClickRow(Form->BarList, 1);
    ribbonclicks::MouseClick(Form->DeleteBtn);
    ClickRow(Form->BarList, 0);
    ribbonclicks::MouseClick(Form->DeleteBtn);
    EXPECT_EQ(Bars().Count(), 0);
    EXPECT_EQ(Bars().Active(), -1);
    EXPECT_EQ(Buttons(), (TBarButtons{false, false, false, false}));
}

TEST_F(ScaleBarsDialogTest, ScreenshotsOfBothDialogs) {
    for (const char* n : {"Widefield 10x", "Confocal 63x"}) Bars().AddActive(TScaleInfo::Create(10, 1, 2, "um", n));
    Form->show();
    // Waits until the window is on screen, so that the grab below shows a painted dialog.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    Lenses().Add(TObjective::Create("Plan Apo 40x", 40, 1.5));
    Lenses().SetActive(0);
    TObjectivesForm lenses;
    lenses.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&lenses));
    // Pictures are written only when the variable names a folder; the checks below run either way.
    if (const char* dir = std::getenv("KELVRA_SCREENSHOTS")) {
        Form->grab().save(QString::fromLocal8Bit(dir) + "/scalebars.png");
        lenses.grab().save(QString::fromLocal8Bit(dir) + "/objectives.png");
    }
    EXPECT_FALSE(Form->grab().isNull());
    EXPECT_EQ(lenses.TotalEdit->text(), QStringLiteral("60"));
}

}  // namespace
}  // namespace apptest
