// The auto-name window and the ribbon's Auto Name drop-down on the camera
// system, offscreen: enabling, the component lists and their drag and drop,
// the format lists of the moment of opening, the sample and what "OK",
// "Cancel" and Escape store; the prefix edit's rules. Screenshots of the window
// in simplified and advanced mode are saved.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "camera/acquisition/ZorvikAutoName.h"
#include "camera/acquisition/ZorvikForms.h"
#include "platform/text/DateFormat.h"
#include "platform/widgets/BarItems.h"
#include "support/ControlFixture.h"
#include "support/RibbonClicks.h"
#include "support/ShownExceptions.h"
#include "ui/camera/widgets/AutoNameControls.h"
#include "ui/camera/widgets/AutoNameForm.h"
#include "ui/camera/widgets/CameraWindows.h"

namespace {

std::vector<std::string> Texts(const QListWidget* List) {
    std::vector<std::string> r;
    for (int i = 0; i < List->count(); ++i) r.push_back(List->item(i)->text().toStdString());
    return r;
}

std::vector<std::string> Entries(const QComboBox* List) {
    std::vector<std::string> r;
    for (int i = 0; i < List->count(); ++i) r.push_back(List->itemText(i).toStdString());
    return r;
}

// A point on item Row of List (in its viewport), or below its last item.
QPoint On(const QListWidget* List, int Row) {
    if (Row >= List->count()) return QPoint(5, List->viewport()->height() - 2);
    return List->visualItemRect(List->item(Row)).center();
}

// Drags Data over point At of List's viewport and drops it there as the window
// system hands over a drop from another program: enter, move and drop go to
// the widget under the point through the application. What the list made of
// each: whether it took the drag, and whether it took the drop. (A drag
// within the program runs QDrag::exec, which returns at once on the offscreen
// platform; only a running drag gives the events a source, so these come as
// from outside.)
struct TDropTaken {
    bool Drag = false, Drop = false;
};
TDropTaken DropFromOutside(QListWidget* List, QPoint At, const QMimeData& Data) {
    TDropTaken taken;
    QWidget* window = List->window();
    QWidget* under = window->childAt(List->viewport()->mapTo(window, At));
    EXPECT_EQ(under, List->viewport()) << "the list is not under the point";
    if (!under) return taken;
    const QPoint at = List->viewport()->mapTo(under, At);
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, actions, &Data, Qt::LeftButton, {});
    QApplication::sendEvent(under, &enter);
    if (!enter.isAccepted()) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(under, &leave);
        return taken;
    }
    QDragMoveEvent move(at, actions, &Data, Qt::LeftButton, {});
    QApplication::sendEvent(under, &move);
    taken.Drag = move.isAccepted();
    if (!taken.Drag) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(under, &leave);
        return taken;
    }
    QDropEvent drop(QPointF(at), actions, &Data, Qt::LeftButton, {});
    QApplication::sendEvent(under, &drop);
    taken.Drop = drop.isAccepted();
    QApplication::processEvents();
    return taken;
}

class AutoNameForm : public CameraControlTest {
protected:
    void SetUp() override {
        CameraControlTest::SetUp();
        TAutoNameSettings s = system->AutoNameSettings();
        s.Prefix = "Cells";
        s.Simple = true;
        s.NextIndexSimple = 17;
        s.Parts = {anpYear, anpMonth, anpDay, anpTime};
        s.Order = {anpYear, anpMonth, anpDay, anpTime};
        s.Options = {anoYear4Digits, anoMonth2Digits, anoDay2Digits, anoTimeHoursMinutes};
        s.NextIndex = 41;
        s.ZeroPad = 4;
        system->SetAutoNameSettings(s);
        form = std::make_unique<TZorvikAutoNameForm>();
    }
    void TearDown() override {
        form.reset();
        CameraControlTest::TearDown();
    }
    // Shows the window (as a modeless one: the test plays the user), in front
    // with the focus as it comes for the user.
    void Open() {
        form->show();
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        QApplication::processEvents();
    }
    void Store(const TAutoNameSettings& S) { system->SetAutoNameSettings(S); }
    TAutoNameSettings Stored() const { return system->AutoNameSettings(); }
    std::string Sample() const { return form->SampleLabel()->text().toStdString(); }

    std::unique_ptr<TZorvikAutoNameForm> form;
};

TEST_F(AutoNameForm, SimplifiedNamingDisablesTheAdvancedControlsAndAdvancedEnablesThem) {
    Open();
    EXPECT_EQ(form->size(), QSize(557, 583));
    EXPECT_EQ(form->windowTitle(), "Auto Name Options");
    EXPECT_TRUE(form->SimplifiedNamingRadio()->isChecked());
    for (QWidget* w : form->AdvancedControls()) EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
    EXPECT_FALSE(form->PadZerosEdit()->isEnabled());
    EXPECT_EQ(Sample(), "Cells 000017");
    EXPECT_FALSE(SaveScreenshot(*form, QStringLiteral("autoname-simplified")).isEmpty());

    ribbonclicks::MouseClick(form->AdvancedNamingRadio());
    for (QWidget* w : form->AdvancedControls()) EXPECT_TRUE(w->isEnabled()) << w->metaObject()->className();
    EXPECT_FALSE(form->PadZerosCheck()->isChecked());
    EXPECT_FALSE(form->PadZerosLabel()->isEnabled()) << "only with left fill";
    EXPECT_FALSE(form->PadZerosEdit()->isEnabled());
    ribbonclicks::MouseClick(form->PadZerosCheck());
    EXPECT_TRUE(form->PadZerosLabel()->isEnabled());
    EXPECT_TRUE(form->PadZerosEdit()->isEnabled());
    const TAutoNameSettings& e = form->EditedSettings();
    EXPECT_EQ(Sample(), MakeAutoName(e));
    EXPECT_EQ(Sample().rfind("Cells " + FormatDateTime("yyyy", e.DateTime) + " " + FormatDateTime("mm", e.DateTime), 0),
              0u);
    EXPECT_FALSE(SaveScreenshot(*form, QStringLiteral("autoname-advanced")).isEmpty());

    // back to simplified: the advanced choices are kept for later
    ribbonclicks::MouseClick(form->SimplifiedNamingRadio());
    EXPECT_FALSE(form->PadZerosEdit()->isEnabled());
    EXPECT_EQ(Sample(), "Cells 000017");
    ribbonclicks::MouseClick(form->AdvancedNamingRadio());
    EXPECT_TRUE(form->PadZerosEdit()->isEnabled());
}

TEST_F(AutoNameForm, FormatListsShowTheMomentOfOpeningAndSelectAsStored) {
    struct TCase {
        TAutoNameOptions Options;
        int Year, Month, Time;
    };
    const TCase cases[] = {
        {{anoYear4Digits, anoMonth2Digits, anoTimeHoursMinutes}, 0, 0, 0},
        {{anoYear2Digits, anoMonthLongName, anoTimeRaw, anoMilliSeconds}, 1, 2, 2},
        {{anoYear2Digits, anoYear4Digits, anoMonthShortName, anoMonthLongName, anoTimeHours}, 0, 1, 1},
        {{}, -1, -1, -1},
    };
    for (const TCase& c : cases) {
        TAutoNameSettings s = Stored();
        s.Simple = false;
        s.Options = c.Options;
        Store(s);
        form->hide();
        Open();
        const TDateTime at = form->EditedSettings().DateTime;
        EXPECT_NEAR(at, Now(), 1.0 / 86400 * 30);
        EXPECT_EQ(Entries(form->YearList()), (std::vector<std::string>{FormatDateTime("yyyy", at), FormatDateTime("yy", at)}));
        EXPECT_EQ(Entries(form->MonthList()), (std::vector<std::string>{FormatDateTime("mm", at), FormatDateTime("mmm", at),
                                                                         FormatDateTime("mmmm", at)}));
        EXPECT_EQ(Entries(form->DayList()), std::vector<std::string>{FormatDateTime("dd", at)});
        ASSERT_EQ(form->TimeList()->count(), 3);
        EXPECT_EQ(form->TimeList()->itemText(2).toStdString(), FormatDateTime("hhnn ss", at)) << "no milliseconds";
        EXPECT_EQ(form->YearList()->currentIndex(), c.Year);
        EXPECT_EQ(form->MonthList()->currentIndex(), c.Month);
        EXPECT_EQ(form->DayList()->currentIndex(), 0);
        EXPECT_EQ(form->TimeList()->currentIndex(), c.Time);
        EXPECT_EQ(form->MillisecondsCheck()->isChecked(), c.Options.Contains(anoMilliSeconds));
    }
}

TEST_F(AutoNameForm, TheStoredOrderIsListedAndOKKeepsIt) {
    TAutoNameSettings s = Stored();
    s.Simple = false;
    s.Parts = {anpTime, anpIndex, anpYear};
    s.Order = {anpTime, anpIndex, anpYear};
    s.Options = {anoYear2Digits, anoTimeHours, anoIndexValue};
    Store(s);
    Open();
    EXPECT_EQ(Texts(form->AssembleUsingList()), (std::vector<std::string>{"Time", "Index", "Year"}));
    EXPECT_EQ(Texts(form->ChooseFromList()), (std::vector<std::string>{"Month", "Day"}));
    ribbonclicks::MouseClick(form->OKBtn());
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(Stored().Order, (TAutoNameOrder{anpTime, anpIndex, anpYear}));
    EXPECT_EQ(Stored().Options, s.Options);
}

TEST_F(AutoNameForm, DraggingBetweenAndWithinTheListsBuildsTheName) {
    TAutoNameSettings s = Stored();
    s.Simple = false;
    s.Parts = {anpMonth, anpDay, anpIndex};
    s.Order = {anpMonth, anpDay, anpIndex};
    s.Options = {anoMonth2Digits, anoDay2Digits, anoYear2Digits, anoIndexValue};
    Store(s);
    Open();
    QListWidget* components = form->ChooseFromList();
    QListWidget* order = form->AssembleUsingList();
    ASSERT_EQ(Texts(components), (std::vector<std::string>{"Year", "Time"}));
    // The drags below start in the window's own lists: offscreen no drag runs
    // (see DropFromOutside), so the form's decisions on them are asked with the
    // list a drag comes from, as the lists' drag events ask them.
    EXPECT_TRUE(form->AssembleUsingListDragOver(components));
    EXPECT_TRUE(form->AssembleUsingListDragOver(order));
    EXPECT_TRUE(form->ChooseFromListDragOver(order));
    EXPECT_FALSE(form->ChooseFromListDragOver(components));
    EXPECT_FALSE(form->AssembleUsingListDragOver(nullptr));

    // "Year" onto the middle of Order is inserted there
    ribbonclicks::ClickRow(components, 0);
    form->AssembleUsingListDragDrop(components, On(order, 1));
    EXPECT_EQ(Texts(order), (std::vector<std::string>{"Month", "Year", "Day", "Index"}));
    EXPECT_EQ(order->currentRow(), 1);
    EXPECT_EQ(Texts(components), std::vector<std::string>{"Time"});
    EXPECT_EQ(components->currentRow(), 0) << "the next item is selected";
    const TDateTime at = form->EditedSettings().DateTime;
    EXPECT_EQ(Sample(), "Cells " + FormatDateTime("mm", at) + " " + FormatDateTime("yy", at) + " " +
                            FormatDateTime("dd", at) + " 41");
    // "Time" below the last item is appended
    form->AssembleUsingListDragDrop(components, On(order, 99));
    EXPECT_EQ(Texts(order), (std::vector<std::string>{"Month", "Year", "Day", "Index", "Time"}));
    EXPECT_TRUE(Texts(components).empty());
    // nothing selected in Components: nothing happens
    form->AssembleUsingListDragDrop(components, On(order, 0));
    EXPECT_EQ(order->count(), 5);

    // an Order item onto another moves it there
    ribbonclicks::ClickRow(order, 3);  // Index
    form->AssembleUsingListDragDrop(order, On(order, 0));
    EXPECT_EQ(Texts(order), (std::vector<std::string>{"Index", "Month", "Year", "Day", "Time"}));
    EXPECT_EQ(order->currentRow(), 0);
    EXPECT_EQ(Sample().rfind("Cells 41 " + FormatDateTime("mm", at), 0), 0u);
    ribbonclicks::ClickRow(order, 0);
    form->AssembleUsingListDragDrop(order, On(order, 99));  // onto no item: nothing
    EXPECT_EQ(Texts(order)[0], "Index");

    // an Order item onto Components leaves the name
    ribbonclicks::ClickRow(order, 4);  // Time
    form->ChooseFromListDragDrop(order, On(components, 0));
    EXPECT_EQ(Texts(order), (std::vector<std::string>{"Index", "Month", "Year", "Day"}));
    EXPECT_EQ(order->currentRow(), 3) << "past the end: the last item";
    ribbonclicks::ClickRow(order, 2);  // Year
    form->ChooseFromListDragDrop(order, QPoint());
    EXPECT_EQ(Texts(components), (std::vector<std::string>{"Time", "Year"}));
    EXPECT_EQ(Sample(), "Cells 41 " + FormatDateTime("mm", at) + " " + FormatDateTime("dd", at));

    // "OK": exactly what the sample shows is stored, and the next capture is named so
    const std::string sample = Sample();
    ribbonclicks::MouseClick(form->OKBtn());
    EXPECT_EQ(Stored().Order, (TAutoNameOrder{anpIndex, anpMonth, anpDay}));
    EXPECT_FALSE(Stored().Parts.Contains(anpYear));
    EXPECT_FALSE(Stored().Options.Contains(anoYear2Digits));
    EXPECT_EQ(system->GetAutoName(), sample);
    // a removed component stays in Components when the window opens again
    Open();
    EXPECT_EQ(Texts(components), (std::vector<std::string>{"Year", "Time"}));
    EXPECT_EQ(Texts(order), (std::vector<std::string>{"Index", "Month", "Day"}));
    EXPECT_EQ(Sample(), "Cells 42 " + FormatDateTime("mm", form->EditedSettings().DateTime) + " " +
                            FormatDateTime("dd", form->EditedSettings().DateTime));
}

TEST_F(AutoNameForm, ADropFromOutsideTheWindowChangesNothing) {
    TAutoNameSettings s = Stored();
    s.Simple = false;
    s.Parts = {anpMonth, anpDay};
    s.Order = {anpMonth, anpDay};
    Store(s);
    Open();
    QListWidget* components = form->ChooseFromList();
    QListWidget* order = form->AssembleUsingList();
    ribbonclicks::ClickRow(components, 0);  // "Year", as if about to be dragged
    ribbonclicks::ClickRow(order, 1);
    const std::string sample = Sample();
    // what a drag of "Year" from the lists carries (as from another window of
    // the program), and plain text
    std::unique_ptr<QMimeData> item(components->model()->mimeData({components->model()->index(0, 0)}));
    ASSERT_NE(item, nullptr);
    QMimeData text;
    text.setText(QStringLiteral("Year"));
    struct TCase {
        QListWidget* List;
        int Row;
        const QMimeData* Data;
    };
    const TCase cases[] = {{order, 0, item.get()}, {order, 99, item.get()}, {components, 0, item.get()},
                           {order, 0, &text},      {components, 99, &text}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.List->objectName().toStdString() + " row " + std::to_string(c.Row));
        const TDropTaken taken = DropFromOutside(c.List, On(c.List, c.Row), *c.Data);
        EXPECT_FALSE(taken.Drag);
        EXPECT_FALSE(taken.Drop);
        EXPECT_EQ(Texts(components), (std::vector<std::string>{"Year", "Time", "Index"}));
        EXPECT_EQ(Texts(order), (std::vector<std::string>{"Month", "Day"}));
        EXPECT_EQ(Sample(), sample);
    }
}

TEST_F(AutoNameForm, CancelEscapeAndTheCloseBoxStoreNothing) {
    const TAutoNameSettings before = Stored();
    enum { ByCancel, ByEscape, ByClose };
    for (int way : {ByCancel, ByEscape, ByClose}) {
        SCOPED_TRACE(way);
        Open();
        form->NamePrefixEdit()->setText("Other");
        ribbonclicks::MouseClick(form->AdvancedNamingRadio());
        ribbonclicks::MouseClick(form->PadZerosCheck());
        EXPECT_EQ(form->EditedSettings().Prefix, "Other");
        if (way == ByCancel)
            ribbonclicks::MouseClick(form->CancelBtn());
        else if (way == ByEscape)
            ribbonclicks::WindowKey(Qt::Key_Escape);
        else
            form->close();
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(Stored().Prefix, before.Prefix);
        EXPECT_EQ(Stored().Simple, before.Simple);
        EXPECT_EQ(Stored().Options, before.Options);
    }
}

TEST_F(AutoNameForm, PrefixAndIndexEntriesFollowTheirRules) {
    Open();
    QLineEdit* prefix = form->NamePrefixEdit();
    EXPECT_FALSE(form->NamePrefixError()->isVisible());
    // the mask refuses the characters file names cannot take
    prefix->clear();
    ribbonclicks::TypeKeys(prefix, QStringLiteral("a/b\\c:d*e?f\"g<h>i|j"));
    EXPECT_EQ(prefix->text(), "abcdefghij");
    // an all-blank prefix disables OK; an empty one also shows the error icon
    prefix->setText("   ");
    EXPECT_FALSE(form->OKBtn()->isEnabled());
    prefix->clear();
    EXPECT_FALSE(form->OKBtn()->isEnabled());
    EXPECT_TRUE(form->NamePrefixError()->isVisible());
    ribbonclicks::TypeKeys(prefix, QStringLiteral("  Run"));
    EXPECT_TRUE(form->OKBtn()->isEnabled());
    EXPECT_FALSE(form->NamePrefixError()->isVisible());
    EXPECT_EQ(form->EditedSettings().Prefix, "  Run") << "as typed";

    // letters and a minus in "Next:" keep the index
    ribbonclicks::MouseClick(form->AdvancedNamingRadio());
    TAutoNameNumberEdit* next = form->NextIndexEdit();
    ribbonclicks::KeysTo(next, Qt::Key_A, Qt::ControlModifier);
    ribbonclicks::TypeKeys(next, QStringLiteral("abc-"));
    ribbonclicks::KeysTo(next, Qt::Key_Enter);  // taken, and the default button's
    EXPECT_EQ(next->Value(), 41u);
    EXPECT_FALSE(form->isVisible()) << "OK";
    EXPECT_EQ(Stored().Prefix, "  Run");
    EXPECT_EQ(Stored().NextIndex, 41u);
}

TEST_F(AutoNameForm, StoredIndexValuesBeyondTheEditsStayAsStoredUnlessEdited) {
    struct TCase {
        std::uint32_t NextIndex, ZeroPad;
    };
    const TCase cases[] = {{3'000'000'000u, 50}, {4'294'967'295u, 0}, {2'147'483'648u, 11}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.NextIndex);
        TAutoNameSettings s = Stored();
        s.Prefix = "Run";
        s.Simple = false;
        s.Parts = {anpIndex};
        s.Order = {anpIndex};
        s.Options = {anoIndexValue};
        s.NextIndex = c.NextIndex;
        s.ZeroPad = c.ZeroPad;
        Store(s);
        form->hide();
        Open();
        EXPECT_EQ(form->NextIndexEdit()->text().toStdString(), std::to_string(c.NextIndex));
        EXPECT_EQ(form->PadZerosEdit()->text().toStdString(), std::to_string(c.ZeroPad));
        EXPECT_EQ(Sample(), "Run " + std::to_string(c.NextIndex));
        // the index field is visited, then left without an entry (the digits'
        // field is disabled without left fill)
        TAutoNameNumberEdit* next = form->NextIndexEdit();
        ribbonclicks::MouseClick(next);
        ASSERT_TRUE(next->hasFocus());
        ribbonclicks::KeysTo(next, Qt::Key_Tab);
        EXPECT_FALSE(next->hasFocus());
        ribbonclicks::MouseClick(form->OKBtn());
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(Stored().NextIndex, c.NextIndex);
        EXPECT_EQ(Stored().ZeroPad, c.ZeroPad);
    }

    // an edited field is stored as entered; the other keeps its stored value
    form->hide();
    Open();
    ribbonclicks::MouseClick(form->PadZerosCheck());
    TAutoNameNumberEdit* digits = form->PadZerosEdit();
    ribbonclicks::MouseClick(digits);
    ribbonclicks::KeysTo(digits, Qt::Key_A, Qt::ControlModifier);
    ribbonclicks::TypeKeys(digits, QStringLiteral("7"));
    ribbonclicks::KeysTo(digits, Qt::Key_Tab);  // left: taken
    EXPECT_FALSE(digits->hasFocus());
    EXPECT_EQ(Sample(), "Run 2147483648");
    ribbonclicks::MouseClick(form->OKBtn());
    EXPECT_EQ(Stored().ZeroPad, 7u);
    EXPECT_EQ(Stored().NextIndex, 2'147'483'648u);
    // a step from a value beyond the range goes to its end
    TAutoNameSettings s = Stored();
    s.ZeroPad = 50;
    Store(s);
    form->hide();
    Open();
    EXPECT_EQ(digits->Value(), 50u);
    ribbonclicks::KeysTo(digits, Qt::Key_Up);
    EXPECT_EQ(digits->Value(), 50u) << "no step up beyond the range";
    ribbonclicks::KeysTo(digits, Qt::Key_Down);
    EXPECT_EQ(digits->Value(), 10u);
}

TEST_F(AutoNameForm, AnEntryTheEditCannotHoldIsRefusedWithAMessageNeverCutShort) {
    TShownExceptions shown;
    TAutoNameSettings s = Stored();
    s.Simple = false;
    s.Parts = {anpIndex};
    s.Order = {anpIndex};
    s.Options = {anoIndexValue, anoIndexPadZeros};
    s.ZeroPad = 4;
    Store(s);
    Open();
    TAutoNameNumberEdit* next = form->NextIndexEdit();
    TAutoNameNumberEdit* digits = form->PadZerosEdit();
    auto type = [](TAutoNameNumberEdit* Edit, const char* Text) {
        ribbonclicks::KeysTo(Edit, Qt::Key_A, Qt::ControlModifier);
        ribbonclicks::TypeKeys(Edit, QString::fromUtf8(Text));
    };

    // the largest index is typed whole and taken
    type(next, "4294967295");
    EXPECT_EQ(next->text(), "4294967295") << "no digit dropped";
    ribbonclicks::KeysTo(next, Qt::Key_Tab);
    EXPECT_EQ(next->Value(), 4'294'967'295u);
    EXPECT_TRUE(shown.Messages.empty());
    EXPECT_EQ(Sample(), "Cells 4294967295");

    struct TCase {
        TAutoNameNumberEdit* Edit;
        const char* Text;
        const char* Message;
    };
    const TCase cases[] = {
        {next, "4294967296", "Next takes a whole number from 0 to 4294967295: 4294967296 was not taken."},
        {next, "99999999999999999999999", "Next takes a whole number from 0 to 4294967295: 99999999999999999999999 was not taken."},
        {digits, "11", "Max. digits takes a whole number from 1 to 10: 11 was not taken."},
        {digits, "0", "Max. digits takes a whole number from 1 to 10: 0 was not taken."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        shown.Messages.clear();
        const std::uint32_t before = c.Edit->Value();
        type(c.Edit, c.Text);
        EXPECT_EQ(c.Edit->text().toStdString(), c.Text) << "typed whole";
        // Enter refuses it and keeps the window open
        ribbonclicks::KeysTo(c.Edit, Qt::Key_Return);
        EXPECT_TRUE(form->isVisible());
        ASSERT_EQ(shown.Messages.size(), 1u);
        EXPECT_EQ(shown.Messages[0], c.Message);
        EXPECT_EQ(c.Edit->Value(), before);
        EXPECT_EQ(c.Edit->text().toStdString(), std::to_string(before)) << "shown again";
    }
    // typed and not yet committed when OK is clicked: refused, the window stays
    shown.Messages.clear();
    type(digits, "12");
    ribbonclicks::MouseClick(form->OKBtn());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(shown.Messages.size(), 1u);
    EXPECT_EQ(digits->text(), "4") << "shown again";
    EXPECT_EQ(Stored().ZeroPad, 4u);
    type(digits, "9");
    ribbonclicks::MouseClick(form->OKBtn());
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(Stored().ZeroPad, 9u);
    EXPECT_EQ(Stored().NextIndex, 4'294'967'295u);

    // Escape or Cancel over an entry not taken: nothing stored, no message
    for (bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        Open();
        shown.Messages.clear();
        type(digits, "40");
        if (escape)
            ribbonclicks::KeysTo(digits, Qt::Key_Escape);
        else
            ribbonclicks::MouseClick(form->CancelBtn());
        EXPECT_FALSE(form->isVisible());
        EXPECT_TRUE(shown.Messages.empty());
        EXPECT_EQ(Stored().ZeroPad, 9u);
    }
}

// ---------------------------------------------------------------------------
// The ribbon's Auto Name drop-down

class AutoNameDropDown : public CameraControlTest {
protected:
    void SetUp() override {
        CameraControlTest::SetUp();
        sub = new TBarSubItem(QStringLiteral("Auto Name"), &owner);
        prefix = new TBarEdit(&owner);
        simple = new TBarButton(QStringLiteral("Simplified Auto Naming"), &owner);
        advanced = new TBarButton(QStringLiteral("Advanced Auto Naming"), &owner);
        configure = new TBarButton(QStringLiteral("Setup Auto Name Options..."), &owner);
        for (QAction* a : {static_cast<QAction*>(prefix), static_cast<QAction*>(simple),
                           static_cast<QAction*>(advanced), static_cast<QAction*>(configure)})
            sub->AddItem(a);
        TAutoNameSettings s = system->AutoNameSettings();
        s.Prefix = "Image";
        s.Simple = true;
        system->SetAutoNameSettings(s);
        binder = MakeAssist<TAssistAutoNameButtonDropDown>(sub, prefix, simple, advanced, configure);
        tools = std::make_unique<ribbonclicks::TToolWindow>(std::initializer_list<QAction*>{sub});
    }
    void TearDown() override {
        binder.reset();
        tools.reset();
        for (int k = 0; k < ZorvikFormKindCount; ++k) RegisterZorvikFormFactory(TZorvikFormKind(k), {});
        CameraControlTest::TearDown();
    }
    // Types Text over the prefix in the open drop-down and presses Enter.
    void Enter(const QString& Text) {
        QMenu* menu = ribbonclicks::OpenMenuOf(&tools->Window, sub->Menu());
        ASSERT_NE(menu, nullptr);
        ribbonclicks::TypeOver(prefix->LineEdit(), Text);
        if (menu->isVisible()) menu->close();
    }
    QObject owner;
    TBarSubItem* sub;
    TBarEdit* prefix;
    TBarButton *simple, *advanced, *configure;
    TAssistPtr<TAssistAutoNameButtonDropDown> binder;
    std::unique_ptr<ribbonclicks::TToolWindow> tools;  // the drop-down's button on screen
};

TEST_F(AutoNameDropDown, ThePrefixIsStoredAsTypedAndABlankOrUnsafeOneRefused) {
    // no camera is needed: the settings are the camera system's
    EXPECT_EQ(system->ActiveCamera(), nullptr);
    EXPECT_EQ(prefix->Text(), "Image");
    struct TCase {
        const char* Typed;
        const char* Stored;
        const char* Shown;
    };
    const TCase cases[] = {
        {"  Cells ", "  Cells ", "  Cells "},  // leading and trailing blanks kept
        {"", "  Cells ", "  Cells "},          // empty: the stored one again
        {"    ", "  Cells ", "  Cells "},      // blank likewise
        {"Run 2", "Run 2", "Run 2"},
    };
    for (const TCase& c : cases) {
        Enter(QString::fromUtf8(c.Typed));
        EXPECT_EQ(system->AutoNameSettings().Prefix, c.Stored) << c.Typed;
        EXPECT_EQ(prefix->Text().toStdString(), c.Shown) << c.Typed;
    }
    // a character the window's mask refuses is refused on entry too
    for (const char* unsafe : {"../up", "a:b"}) {
        prefix->SetText(QString::fromUtf8(unsafe));
        // no input: the field's mask takes none of these characters as they are
        // typed or pasted (below); the entry is checked all the same
        emit prefix->LineEdit()->editingFinished();
        EXPECT_EQ(system->AutoNameSettings().Prefix, "Run 2") << unsafe;
        EXPECT_EQ(prefix->Text().toStdString(), "Run 2") << unsafe;
    }
    // typing: the same characters are refused as they come
    QMenu* menu = ribbonclicks::OpenMenuOf(&tools->Window, sub->Menu());
    ASSERT_NE(menu, nullptr);
    ribbonclicks::KeysTo(prefix->LineEdit(), Qt::Key_A, Qt::ControlModifier);
    ribbonclicks::KeysTo(prefix->LineEdit(), Qt::Key_Delete);
    ribbonclicks::TypeKeys(prefix->LineEdit(), QStringLiteral("x/y|z"));
    EXPECT_EQ(prefix->Text(), "xyz");
}

TEST_F(AutoNameDropDown, SimplifiedAndAdvancedAreReadAgainOnOpeningAndSetupShowsTheWindowModally) {
    EXPECT_TRUE(simple->isChecked());
    EXPECT_FALSE(advanced->isChecked());
    tools->Click(advanced);
    EXPECT_FALSE(system->AutoNameSettings().Simple);
    EXPECT_FALSE(simple->isChecked());
    EXPECT_TRUE(advanced->isChecked());
    tools->Click(advanced);  // the button that is down stays down
    EXPECT_TRUE(advanced->isChecked());
    EXPECT_FALSE(system->AutoNameSettings().Simple);
    tools->Click(simple);
    EXPECT_TRUE(system->AutoNameSettings().Simple);
    EXPECT_TRUE(simple->isChecked());
    EXPECT_FALSE(advanced->isChecked());

    // changed elsewhere: opening the drop-down reads it again
    TAutoNameSettings s = system->AutoNameSettings();
    s.Simple = false;
    s.Prefix = "Elsewhere";
    system->SetAutoNameSettings(s);
    EXPECT_TRUE(simple->isChecked());
    QWidget* button = tools->Bar->widgetForAction(sub);
    sub->Menu()->popup(button->mapToGlobal(button->rect().bottomLeft()));
    QApplication::processEvents();
    EXPECT_TRUE(advanced->isChecked());
    sub->Menu()->hide();
    EXPECT_EQ(prefix->Text(), "Elsewhere");

    // "Setup Auto Name Options...": the AutoName window, modally; OK stores
    InstallCameraWindows();
    QWidget* shownForm = nullptr;
    bool shownModal = false;
    RegisterZorvikFormShower([&](QWidget* Form, bool Modal) {
        shownForm = Form;
        shownModal = Modal;
        Form->show();
        auto* window = qobject_cast<TZorvikAutoNameForm*>(Form);
        ASSERT_NE(window, nullptr);
        window->NamePrefixEdit()->setText("From window");
        ribbonclicks::MouseClick(window->OKBtn());
    });
    tools->Click(configure);
    ASSERT_NE(shownForm, nullptr);
    EXPECT_TRUE(shownModal);
    EXPECT_EQ(shownForm, system->Forms()->AutoName());
    EXPECT_EQ(system->AutoNameSettings().Prefix, "From window");
    EXPECT_EQ(prefix->Text(), "From window");
    dynamic_cast<TZorvikForms&>(*system->Forms()).Forget(shownForm);
    delete shownForm;
}

}  // namespace
