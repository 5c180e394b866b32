// The ribbon's document commands on real documents in real windows: each
// item reaches its command with the document it names (the active image or
// the active document), the drop-down variants go by Tag, the lists that are
// rebuilt when their menu opens, the calibration lists, the windows made
// elsewhere, and nothing happens without a document except for the commands
// that need none.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>

#include "MainRibbonFixture.h"
#include "app/ShellSettings.h"
#include "app/widgets/RibbonHelper.h"
#include "core/AppSettings.h"
#include "core/ScaleDefs.h"
#include "core/TypeUtils.h"
#include "documents/ClipboardDefs.h"
#include "documents/ScaleBar.h"
#include "files/FileCommands.h"
#include "platform/clipboard/SystemClipboard.h"
#include "platform/widgets/AlertWindows.h"
#include "platform/widgets/ColorGallery.h"
#include "support/MovieProbe.h"
#include "support/ScriptedDialogs.h"
#include "support/RibbonClicks.h"

namespace apptest {
namespace {

// Builds on the main ribbon fixture: SetUp sends the default save folder to the test's own files
// and connects a TRibbonHelper, with an alert manager, to the ribbon's items. Tests then act
// through clicks on the real ribbon and check the documents, the files, the alert windows and
// Shown.Messages. Teardown has two steps: the helper's events come off before the close, and the
// objects go after it.
class RibbonCommandsTest : public MainRibbonTest {
protected:
    void SetUp() override {
        MainRibbonTest::SetUp();
        // The folder and the subfolder flag live outside the fixture, so their old values are kept
        // here and put back in AfterClose. With subfolders off, a default save lands directly at
        // Files.File(name), which is where the tests look.
        FOldFolder = UserFolderPath();
        FOldSub = AutoSubFolders();
        SetUserFolderPath(Files.Path());
        SetAutoSubFolders(false);
        Alert = std::make_unique<TAlertWindowManager>(&Host->Main);
        Alert->SetDisplayTime(0);
        Helper = std::make_unique<TRibbonHelper>();
        Helper->Items() = RibbonHelperItems(Items);
        // Set after the assignment above, which replaces the whole item set and would wipe an
        // alert manager given earlier.
        Helper->Items().Alert = Alert.get();
        Helper->AddEvents();
    }
    // The helper must still exist here, so it is only disconnected; AfterClose destroys it.
    void BeforeClose() override { Helper->RemoveEvents(); }
    // The helper goes before the alert manager because it holds a plain pointer to it. The hooks
    // are emptied because they are global and tests fill them with lambdas that refer to their own
    // local counters.
    void AfterClose() override {
        Helper.reset();
        Alert.reset();
        RibbonWindowHooks() = {};
        SetUserFolderPath(FOldFolder);
        SetAutoSubFolders(FOldSub);
    }

    // Null when the name is not found or the item is not a QAction.
    QAction* Act(ribbonclicks::TItemName Name) const { return qobject_cast<QAction*>(Items.Find(Name.Text())); }
    TBarSubItem* Sub(TRibbonItemId<TBarSubItem> Id) const { return Items.Get(Id); }
    static void Pump() { QCoreApplication::processEvents(); }
    // Opens the sub-item's menu below its button, as its click does; its entries.
    QList<QAction*> OpenMenu(TBarSubItem* Item) {
        // A menu that did not open gives an empty list, so a size check or value(0) fails in the
        // test instead of a null menu being read. The menu stays open for ChooseOpen. Where
        // opening rebuilds the list, actions from an earlier call must not be used again.
        QMenu* menu = ribbonclicks::OpenMenu(Host->Ribbon, Item);
        return menu ? menu->actions() : QList<QAction*>();
    }
    // Clicks entry Index of the menu that the button of Owner opens.
    void ChooseEntry(QAction* Owner, int Index) { ribbonclicks::ClickEntry(Host->Ribbon, Owner, Index); }
    // Clicks Entry of Menu, left open.
    static void ChooseOpen(QMenu* Menu, QAction* Entry) {
        // A failed ASSERT leaves only this helper; the calling test runs on and fails at its own
        // check.
        ASSERT_TRUE(Menu->isVisible());
        ASSERT_TRUE(Entry && Menu->actions().contains(Entry));
        ribbonclicks::MouseClick(Menu, Menu->actionGeometry(Entry).center());
        Pump();
    }
    NativeInt Count() const { return Server->Agents()->Count(); }
    // Null without an active image, so tests that may have none check the result before they use
    // it.
    TImageAgentInterface* ActiveImage() const {
        return dynamic_cast<TImageAgentInterface*>(Server->Agents()->ActiveImage());
    }
    void Type(TBarEdit* Edit, const QString& Text) { ribbonclicks::TypeInto(Host->Ribbon, Edit, Text); }
    // Clicks row Row of a list of the ribbon, in the menu that shows it.
    void ClickRow(TBarListItem* List, int Row) {
        // Without the list on screen no row is clicked, and the caller's check of the active index
        // shows it.
        if (ribbonclicks::ShowWidget(Host->Ribbon, List)) ribbonclicks::ClickRow(List->List(), Row);
    }
    std::vector<QString> AlertTexts() const {
        std::vector<QString> out;
        for (TAlertWindow* w : Alert->Windows()) out.push_back(w->Text());
        return out;
    }

    // Declared before Helper: members are destroyed in reverse order, so the helper never outlives
    // the manager it points to.
    std::unique_ptr<TAlertWindowManager> Alert;
    std::unique_ptr<TRibbonHelper> Helper;

private:
    std::string FOldFolder;
    bool FOldSub = false;
};

// ---------------------------------------------------------------------------
// Without windows

TEST(RibbonCommandRules, ConvertTypeCandidates) {
    using V = std::vector<TDataType>;
    // Of the five candidates (8-bit and 16-bit unsigned, 16-bit signed, and the two colour types)
    // the two with 8-bit components would lose range and dtUInt16 is the current type, which
    // leaves two.
    EXPECT_EQ(ConvertTypeCandidates(dtUInt16, false), (V{dtInt16, dtColor16}));
    EXPECT_EQ(ConvertTypeCandidates(dtUInt8, false), (V{dtUInt16, dtInt16, dtColor8, dtColor16}));
    // Each candidate is narrower than a 32-bit real, so without demotion none is left.
    EXPECT_EQ(ConvertTypeCandidates(dtReal32, false), V{});
    // by component type: dtColor8 counts as 8-bit
    EXPECT_EQ(ConvertTypeCandidates(dtColor8, false), (V{dtUInt8, dtUInt16, dtInt16, dtColor16}));
    // With no type to compare against, nothing is narrower or already current, so all five stay.
    // The test without a document meets this same list in the menu.
    EXPECT_EQ(ConvertTypeCandidates(dtNull, false), (V{dtUInt8, dtUInt16, dtInt16, dtColor8, dtColor16}));
    // with demotion: every type but the current one
    EXPECT_EQ(ConvertTypeCandidates(dtUInt16, true), (V{dtUInt8, dtInt16, dtColor8, dtColor16}));
    EXPECT_EQ(ConvertTypeCandidates(dtReal32, true), (V{dtUInt8, dtUInt16, dtInt16, dtColor8, dtColor16}));
    EXPECT_EQ(ConvertTypeCandidates(dtColor16, true), (V{dtUInt8, dtUInt16, dtInt16, dtColor8}));
}

// One row per tag, with the variant that each of the four mappings must give for it. Tag 0 goes
// with tag 1 for saving, image publishing and copying, but with tag 2 for movies, so a bare click
// on a movie's publish button opens a save dialog.
TEST(RibbonCommandRules, VariantsByTag) {
    struct TRow {
        std::int64_t Tag;
        TSaveVariant Save;
        TPublishImageVariant Image;
        TPublishMovieVariant Movie;
        TCopyVariant Copy;
    };
    const TRow rows[] = {
        {0, TSaveVariant::QuickSave, TPublishImageVariant::Desktop, TPublishMovieVariant::SaveVideoAs, TCopyVariant::Copy},
        {1, TSaveVariant::QuickSave, TPublishImageVariant::Desktop, TPublishMovieVariant::Frame, TCopyVariant::Copy},
        {2, TSaveVariant::SaveAs, TPublishImageVariant::SaveAs, TPublishMovieVariant::SaveVideoAs, TCopyVariant::Displayed},
        {3, TSaveVariant::SaveToDefault, TPublishImageVariant::SaveToDefault, TPublishMovieVariant::PublishMovie,
         TCopyVariant::Text},
    };
    for (const TRow& r : rows) {
        // The tag is added to the message because the loop would otherwise not tell which row
        // failed.
        EXPECT_EQ(SaveVariantOfTag(r.Tag), r.Save) << r.Tag;
        EXPECT_EQ(PublishImageVariantOfTag(r.Tag), r.Image) << r.Tag;
        EXPECT_EQ(PublishMovieVariantOfTag(r.Tag), r.Movie) << r.Tag;
        EXPECT_EQ(CopyVariantOfTag(r.Tag), r.Copy) << r.Tag;
    }
}

// ---------------------------------------------------------------------------
// Lists rebuilt when their menu opens

TEST_F(RibbonCommandsTest, ConvertTypeListFollowsTheActiveImageAndConverts) {
    // A 16-bit image without demotion: the menu must hold the same two types that the rule above
    // gives for dtUInt16.
    TImageAgent* doc = Open(dtUInt16, 40, 30);
    QList<QAction*> entries = OpenMenu(Sub(RibbonItem::ConvertTypeBtn));
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0]->text().toStdString(), DataTypeDescription(dtInt16));
    // The tag carries the target data type, which is what tells one entry's conversion from
    // another's.
    EXPECT_EQ(BarItemTag(entries[0]), dtInt16);
    EXPECT_EQ(BarItemImageIndex(entries[0]), 45);
    EXPECT_EQ(BarItemTag(entries[1]), dtColor16);

    // The setting is read when the menu opens, so the next opening shows the five candidates less
    // the current type, which makes four.
    ShellSettings().AllowTypeDemotion = true;
    entries = OpenMenu(Sub(RibbonItem::ConvertTypeBtn));  // rebuilt: the old entries are gone
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(BarItemTag(entries[0]), dtUInt8);
    // The menu is still open from OpenMenu, so the entry is clicked directly; opening it again
    // would rebuild the list and leave entries[0] stale. The conversion changes this same document
    // and makes no new one.
    ChooseOpen(Sub(RibbonItem::ConvertTypeBtn)->Menu(), entries[0]);
    EXPECT_EQ(doc->Image().DataType(), dtUInt8);
    EXPECT_TRUE(Shown.Messages.empty());
    // Put back because the setting is reached through a global function and would carry over to
    // later tests.
    ShellSettings().AllowTypeDemotion = false;
}

TEST_F(RibbonCommandsTest, WindowListTellsSameNamedDocumentsApartBySerial) {
    TImageAgent* a = Open(dtUInt8, 20, 20);
    a->SetLongName("/data/monday/cells.tif");
    // The paths differ only in their folder, so both short names are the same. This document also
    // has three frames where the first has one, and its entry gets a different picture.
    TImageAgent* b = Open(dtUInt8, 20, 20, 1, 3);
    b->SetLongName("/data/tuesday/cells.tif");
    ASSERT_EQ(a->ShortName(), b->ShortName());

    QList<QAction*> entries = OpenMenu(Sub(RibbonItem::SelectWindowBtn));
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0]->text(), QString::fromStdString(a->ShortName()));
    EXPECT_EQ(entries[1]->text(), entries[0]->text());
    // With equal texts the serial in the tag is all that leads an entry to its own document.
    EXPECT_EQ(BarItemTag(entries[0]), a->Serial());
    EXPECT_EQ(BarItemTag(entries[1]), b->Serial());
    EXPECT_EQ(BarItemImageIndex(entries[0]), 83);
    EXPECT_EQ(BarItemImageIndex(entries[1]), 89);

    // The document opened last is active, so choosing the other one makes a visible change.
    EXPECT_EQ(Server->Agents()->ActiveImage(), b);
    ChooseOpen(Sub(RibbonItem::SelectWindowBtn)->Menu(), entries[0]);
    EXPECT_EQ(Server->Agents()->ActiveImage(), a);

    // an entry whose document goes while the menu is open does nothing
    entries = OpenMenu(Sub(RibbonItem::SelectWindowBtn));
    ASSERT_EQ(entries.size(), 2);
    // A guarded pointer turns null if the action is deleted, so the check below proves that the
    // open menu still holds the entry of the closed document.
    QPointer<QAction> stale = entries[1];
    SubOf(b)->close();
    // Objects given to deleteLater normally wait for the event loop, and processEvents alone may
    // leave them alive. Sending these events by hand makes sure the window is gone before its
    // entry is clicked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Pump();
    ASSERT_FALSE(stale.isNull());
    ChooseOpen(Sub(RibbonItem::SelectWindowBtn)->Menu(), stale);
    EXPECT_TRUE(Shown.Messages.empty());
    // Opening the menu again rebuilds it, and only the first document is left.
    EXPECT_EQ(OpenMenu(Sub(RibbonItem::SelectWindowBtn)).size(), 1);
}

// ---------------------------------------------------------------------------
// Edit, clipboard, undo

TEST_F(RibbonCommandsTest, CopyVariantsUndoAndRedo) {
    TImageAgent* doc = Open(dtUInt8, 16, 8);
    // One marked pixel in an otherwise blank 16 by 8 image; the flips below are followed by where
    // the 7 turns up.
    doc->Image().DataAs<std::uint8_t>()[0] = 7;
    TSystemClipboard& clip = SystemClipboard();
    // Registering a name that is already known gives the same number again, so this matches the
    // format that the copy command puts on the clipboard.
    const std::uint32_t qxml = RegisterClipboardFormatName(CFN_QXML_IMAGE);

    QAction* copy = Act(RibbonItem::CopyBtn);
    Click(RibbonItem::CopyBtn);  // the button: the document's Copy
    EXPECT_TRUE(clip.IsFormatAvailable(qxml));
    // Entries count from 0 and tags from 1: entry 2 is tag 3, the text variant, and entry 1 is tag
    // 2, the displayed image.
    ChooseEntry(copy, 2);  // as text
    EXPECT_TRUE(clip.IsFormatAvailable(CF_TEXT));
    // A copy replaces the clipboard's whole content, so the absence of the earlier format shows
    // that this variant ran and did not just add to it.
    EXPECT_FALSE(clip.IsFormatAvailable(qxml));
    ChooseEntry(copy, 1);  // as published image: the display, no document format
    EXPECT_FALSE(clip.IsFormatAvailable(CF_TEXT));
    EXPECT_TRUE(clip.IsFormatAvailable(CF_DIB) || clip.IsFormatAvailable(RegisterClipboardFormatName("PNG")));
    // Brings the document format back, which the paste below reads.
    ChooseEntry(copy, 0);
    EXPECT_TRUE(clip.IsFormatAvailable(qxml));

    const NativeInt before = Count();
    Click(RibbonItem::PasteNewBtn);
    EXPECT_EQ(Count(), before + 1);
    TImageAgentInterface* pasted = ActiveImage();
    ASSERT_NE(pasted, static_cast<TImageAgentInterface*>(doc));
    EXPECT_EQ(pasted->Image().XSize(), 16);

    // The pasted document became active, and the edit commands go to the active image.
    Activate(doc);
    Click(RibbonItem::FlipHorizBtn);
    // The row is 16 pixels wide, so a horizontal flip moves index 0 to 15. Undo brings the 7 back
    // to 0 and redo returns it to 15. The vertical flip then moves it from row 0 to row 7, at 7 *
    // 16 + 15 = 127.
    EXPECT_EQ(doc->Image().DataAs<std::uint8_t>()[15], 7);
    Click(RibbonItem::QuickUndoBtn);
    EXPECT_EQ(doc->Image().DataAs<std::uint8_t>()[0], 7);
    Click(RibbonItem::QuickRedoBtn);
    EXPECT_EQ(doc->Image().DataAs<std::uint8_t>()[15], 7);
    Click(RibbonItem::FlipVertBtn);
    EXPECT_EQ(doc->Image().DataAs<std::uint8_t>()[7 * 16 + 15], 7);
    EXPECT_TRUE(Shown.Messages.empty());
}

TEST_F(RibbonCommandsTest, RotateRefitsTheWindowOnlyWithFitOnZoom) {
    TImageAgent* doc = Open(dtUInt8, 360, 120);
    QMdiSubWindow* sub = SubOf(doc);
    const QSize wide = sub->size();
    ASSERT_GT(wide.width(), wide.height());

    // With the option off the image turns from 360x120 to 120x360 while the window keeps its exact
    // size.
    WindowSettings().FitOnZoom = false;
    Click(RibbonItem::RotateLeftBtn);
    Pump();
    EXPECT_EQ(doc->Image().XSize(), 120);
    EXPECT_EQ(doc->Image().YSize(), 360);
    EXPECT_EQ(sub->size(), wide);

    WindowSettings().FitOnZoom = true;
    // Two turns, because one would bring the image back to 360x120, the shape the window still
    // has, and prove nothing. After the second it is 120x360 again and only a refitted window is
    // taller than wide.
    Click(RibbonItem::RotateRightBtn);
    Click(RibbonItem::RotateRightBtn);
    Pump();
    EXPECT_EQ(doc->Image().XSize(), 120);
    EXPECT_GT(sub->height(), sub->width());
    EXPECT_TRUE(Shown.Messages.empty());
}

// ---------------------------------------------------------------------------
// Colour

TEST_F(RibbonCommandsTest, ColourToGreyMethodsChannelsAndTint) {
    // Makes a fresh colour image for each method, since a conversion turns the document itself
    // into a grey one.
    auto red = [&] {
        TImageAgent* doc = Open(dtColor8, 4, 4);
        std::uint8_t* p = doc->Image().DataAs<std::uint8_t>();
        p[0] = 255;  // one channel full, one nearly empty
        p[1] = 2;
        return doc;
    };
    std::int64_t grey[3];
    // The order sets the index into grey: 0 luminance, 1 intensity, 2 lightness. The methods are
    // called directly with no sender, without a click.
    const std::array<void (TRibbonHelper::*)(QObject*), 3> methods = {
        &TRibbonHelper::ColorToLuminanceClick, &TRibbonHelper::ColorToIntensityClick,
        &TRibbonHelper::ColorToLightnessClick};
    for (int m = 0; m < 3; ++m) {
        TImageAgent* doc = red();
        (Helper.get()->*methods[m])(nullptr);
        ASSERT_EQ(doc->Image().DataType(), dtUInt8) << m;
        grey[m] = doc->Image().GetPixel(0, 0).GetAsInteger();
    }
    // The pixel is (255, 2, 0), whose sum is 257; whole division by 3 gives 85.
    EXPECT_EQ(grey[1], 85);                    // intensity: the sum div 3
    // 257 / 3 is about 85.67, and the tolerance of 1 accepts it rounded either way, to 85 or 86.
    EXPECT_NEAR(double(grey[2]), 257.0 / 3, 1);  // lightness: the mean
    EXPECT_NE(grey[0], grey[1]);               // luminance weighs the channels
    EXPECT_NE(grey[0], grey[2]);

    TImageAgent* colour = red();
    NativeInt n = Count();
    for (ribbonclicks::TItemName name : ribbonclicks::Names({RibbonItem::ExtractRedCmd, RibbonItem::ExtractGreenCmd, RibbonItem::ExtractBlueCmd, RibbonItem::ExtractWhiteCmd})) {
        // Each extraction opens a grey document that becomes active, so the colour one must be
        // brought back before the next command.
        Activate(colour);
        Click(name);
        EXPECT_EQ(Count(), ++n) << name;
        EXPECT_EQ(ActiveImage()->Image().DataType(), dtUInt8) << name;
    }
    Activate(colour);
    Click(RibbonItem::ExtractAllCmd);
    // n already counts the four single extractions, so this checks that extracting all adds three
    // more.
    EXPECT_EQ(Count(), n + 3);

    TImageAgent* mono = Open(dtUInt8, 4, 4);
    auto* gallery = Items.Get(RibbonItem::TintGallery);
    // Choosing the colour in code only selects it; the tint button then applies the selection to
    // the active image.
    gallery->SetSelectedColor(QColor(0, 200, 0));
    Click(RibbonItem::TintBtn);
    EXPECT_FALSE(mono->ColorTable().IsNull());
    Click(RibbonItem::DeleteColorTableBtn);
    EXPECT_TRUE(mono->ColorTable().IsNull());
    Click(RibbonItem::DeleteColorTableBtn);  // nothing to remove
    EXPECT_TRUE(mono->ColorTable().IsNull());
    // A swatch takes a mouse click only while it is on screen. The colour table was removed just
    // before, so a table afterwards shows that the click itself applied the tint.
    ASSERT_TRUE(ribbonclicks::ShowWidget(Host->Ribbon, gallery));
    ASSERT_FALSE(gallery->Colors().isEmpty());
    ribbonclicks::MouseClick(gallery->Swatch(0));
    Pump();
    EXPECT_EQ(gallery->SelectedColor(), gallery->Colors()[0]);
    EXPECT_FALSE(mono->ColorTable().IsNull());
    EXPECT_TRUE(Shown.Messages.empty());
}

// ---------------------------------------------------------------------------
// Renaming and calibration

TEST_F(RibbonCommandsTest, RenameShowsAndSetsTheItemName) {
    // Opened first with no document. The same edit stays in the menu for the whole test, and
    // opening the menu refreshes its text and picture.
    auto* edit = qobject_cast<TBarEdit*>(OpenMenu(Sub(RibbonItem::RenameBtn)).value(0));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->Text(), QString());  // no document
    EXPECT_EQ(BarItemImageIndex(edit), 115);

    TImageAgent* doc = Open(dtUInt8, 8, 8, 1, 1, "cells");
    OpenMenu(Sub(RibbonItem::RenameBtn));
    EXPECT_EQ(edit->Text(), QStringLiteral("cells"));
    EXPECT_EQ(BarItemImageIndex(edit), 83);
    Type(edit, QStringLiteral("nuclei"));
    EXPECT_EQ(doc->ItemName(), "nuclei");
    Type(edit, QString());  // empty: nothing
    EXPECT_EQ(doc->ItemName(), "nuclei");
}

TEST_F(RibbonCommandsTest, LensAndScaleBarListsAndTheActiveImagesScaleBar) {
    TObjectives& lenses = *Server->Lenses();
    lenses.Add(TObjective::Create("10x", 10, 1));
    lenses.Add(TObjective::Create("40x", 40, 1.5));
    // The second lens is active at first, so that the click on row 0 has something to change.
    lenses.SetActive(1);
    auto* lensList = qobject_cast<TBarListItem*>(OpenMenu(Sub(RibbonItem::ObjectiveBtn)).value(1));
    ASSERT_NE(lensList, nullptr);
    EXPECT_EQ(lensList->Items(), (QStringList{"10x", "40x"}));
    EXPECT_EQ(lensList->ItemIndex(), 1);
    ClickRow(lensList, 0);
    EXPECT_EQ(lenses.Active(), 0);

    TScaleBars& bars = *Server->ScaleBars();
    // Each added bar becomes the active one, so the list starts at index 1. The click on row 0
    // then makes "ten" active, and the manual scale bar command below uses it.
    bars.AddActive(TScaleInfo::Create(100, 10, 5, "um", "ten"));
    bars.AddActive(TScaleInfo::Create(50, 10, 2, "nm", "five"));
    auto* barList = qobject_cast<TBarListItem*>(OpenMenu(Sub(RibbonItem::SelectScaleBarBtn)).value(1));
    ASSERT_NE(barList, nullptr);
    EXPECT_EQ(barList->Items(), (QStringList{"ten", "five"}));
    EXPECT_EQ(barList->ItemIndex(), 1);
    ClickRow(barList, 0);
    EXPECT_EQ(bars.Active(), 0);

    int lensDialogs = 0, barDialogs = 0;
    // The last entry of each menu must go through its hook, and the counters show that each ran
    // once.
    RibbonWindowHooks().ConfigureLenses = [&] { ++lensDialogs; };
    RibbonWindowHooks().ConfigureScaleBars = [&] { ++barDialogs; };
    ChooseEntry(Sub(RibbonItem::ObjectiveBtn), 3);
    ChooseEntry(Sub(RibbonItem::SelectScaleBarBtn), 3);
    EXPECT_EQ(lensDialogs, 1);
    EXPECT_EQ(barDialogs, 1);

    // without a document the length edit is emptied
    auto* length = qobject_cast<TBarEdit*>(OpenMenu(Sub(RibbonItem::AdjustScaleBtn)).value(0));
    ASSERT_NE(length, nullptr);
    // A leftover value, so that emptying the edit can be seen the next time the menu opens.
    length->SetText(QStringLiteral("3"));
    OpenMenu(Sub(RibbonItem::AdjustScaleBtn));
    EXPECT_EQ(length->Text(), QString());
    Type(length, QStringLiteral("4"));
    EXPECT_EQ(length->Text(), QString());

    TImageAgent* doc = Open(dtUInt8, 200, 100);

    Click(RibbonItem::ManualScaleBarBtn);  // the active saved bar, "ten"
    auto* bar = dynamic_cast<TScaleBar*>(doc->Attachments()->GetReference(TScaleBar::ClassGuid()));
    ASSERT_NE(bar, nullptr);
    // 100 pixels and, below, 5 um are the values "ten" was made with. Text() is what the edit
    // holds, while text() is its label, which follows the unit of the bar.
    EXPECT_EQ(bar->Info().FPixelLength, 100);
    OpenMenu(Sub(RibbonItem::AdjustScaleBtn));
    EXPECT_EQ(length->Text(), QStringLiteral("5"));
    EXPECT_EQ(length->text(), QStringLiteral("um:"));
    Type(length, QStringLiteral("7.5"));
    EXPECT_EQ(bar->Info().FBarUnits, 7.5);
    // Not a number, negative, zero and empty: each is refused and the last valid length of 7.5
    // stays.
    for (const char* bad : {"abc", "-2", "0", ""}) {
        Type(length, QString::fromLatin1(bad));
        EXPECT_EQ(bar->Info().FBarUnits, 7.5) << bad;
    }
    SetFormatSettings({',', '.'});  // the user's decimal comma
    Type(length, QStringLiteral("2,5"));
    EXPECT_EQ(bar->Info().FBarUnits, 2.5);
    // The number format is global, so the decimal point is put back before the remaining steps and
    // tests.
    SetFormatSettings({'.', ','});

    int edits = 0;
    const TScaleInfoEditor previous = ScaleInfoEditor();
    ScaleInfoEditor() = [&](TAgentInterface*, TScaleInfo&) { ++edits; return 2; };
    Click(RibbonItem::EditScaleBtn);
    ScaleInfoEditor() = previous;
    EXPECT_EQ(edits, 1);
    Click(RibbonItem::ResetScaleBtn);
    // The reset clears the calibration of the bar, but the bar stays attached, so the pointer is
    // still good.
    EXPECT_FALSE(bar->Info().IsCalibrated());

    // errors of the commands reach the exception box
    lenses.Clear();
    Click(RibbonItem::AutoScaleBarBtn);
    // Without a lens the automatic scale bar has nothing to work from and reports an error.
    // Exactly one message also shows that the steps before it reported none.
    ASSERT_EQ(Shown.Messages.size(), 1u);
}

// Every edit of a document's scale bar and of its display settings (saved
// with the image) from the ribbon marks it changed, so that closing it asks;
// the scale box left with Cancel, and a pick of the scan mode it already has,
// do not. The box is answered by the user's click once it waits.
TEST_F(RibbonCommandsTest, EveryEditOfTheScaleBarAndDisplayMarksTheDocumentChanged) {
    // The saved bar that the manual scale bar command applies in the cases below.
    Server->ScaleBars()->AddActive(TScaleInfo::Create(100, 10, 5, "um", "ten"));
    TImageAgent* doc = nullptr;
    auto calibrated = [&] { Click(RibbonItem::ManualScaleBarBtn); };
    auto box = [&](const QString& Answer) {
        // Set up before the click, because the box is modal and the click does not return until it
        // closes.
        ribbonclicks::TWhenModal user([&](QWidget* Modal) {
            for (QPushButton* b : Modal->findChildren<QPushButton*>())
                if (b->text() == Answer && b->isVisible()) {
                    ribbonclicks::MouseClick(b);
                    return;
                }
            ADD_FAILURE() << "the box has no " << Answer.toStdString();
            // Closes the box when the wanted button is missing, or the test would hang in it.
            Modal->close();
        });
        Click(RibbonItem::EditScaleBtn);
        EXPECT_TRUE(user.Seen) << "no box waited for the user";
    };
    auto length = [&](const char* Text) {
        auto* edit = qobject_cast<TBarEdit*>(OpenMenu(Sub(RibbonItem::AdjustScaleBtn)).value(0));
        ASSERT_NE(edit, nullptr);
        Type(edit, QString::fromLatin1(Text));
    };
    auto slide = [&](TRibbonItemId<TBarTrackBar> Id) {
        QSlider* slider = Items.Get(Id)->Slider();
        ASSERT_TRUE(ribbonclicks::ShowButton(Host->Ribbon, slider));
        // Three steps above the minimum, counting a step of 0 as 1, so the slider moves by at
        // least 3 from its lowest position.
        ribbonclicks::SlideTo(slider, slider->minimum() + 3 * std::max(1, slider->singleStep()));
    };
    auto scanMode = [&](bool Other) {
        TBarCombo* combo = Items.Get(RibbonItem::ScanModeList);
        const int now = combo->ComboBox()->currentIndex();
        // An index of -1 would mean that no mode is selected, and picking the current one again
        // would make no sense.
        ASSERT_GE(now, 0);
        // The next mode, wrapping at the end: with three modes and the last one current, (2 + 1) %
        // 3 gives 0.
        ribbonclicks::Pick(Host->Ribbon, combo, Other ? (now + 1) % combo->ComboBox()->count() : now);
    };
    const auto nothing = [] {};
    // Before brings the document into the state that the edit needs, such as a bar to cancel or
    // reset. Its own changes are cleared from the flag, so Changes speaks of Edit alone.
    const struct {
        const char* Name;
        std::function<void()> Before, Edit;
        bool Changes;
    } cases[] = {
        {"the saved scale bar applied", nothing, calibrated, true},
        {"the scale set in its box", nothing, [&] { box(QStringLiteral("OK")); }, true},
        {"the scale box cancelled", calibrated, [&] { box(QStringLiteral("Cancel")); }, false},
        {"the bar length typed", calibrated, [&] { length("7.5"); }, true},
        {"the calibration reset", calibrated, [&] { Click(RibbonItem::ResetScaleBtn); }, true},
        {"the gamma slid", nothing, [&] { slide(RibbonItem::GammaTrack); }, true},
        {"the brightness slid", nothing, [&] { slide(RibbonItem::BrightnessTrack); }, true},
        {"the contrast slid", nothing, [&] { slide(RibbonItem::ContrastTrack); }, true},
        {"brightness, contrast and gamma reset", [&] { slide(RibbonItem::GammaTrack); },
         [&] { Click(RibbonItem::ResetBCGBtn); }, true},
        {"another scan mode picked", nothing, [&] { scanMode(true); }, true},
        {"the scan mode picked as it was", nothing, [&] { scanMode(false); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        doc = Open(dtUInt16, 200, 100, 1, 1, "edits");
        c.Before();
        doc->SetModified(false);  // as it was read from its file
        c.Edit();
        EXPECT_EQ(doc->Modified(), c.Changes);
        // Cleared again so that closing finds nothing to ask about.
        doc->SetModified(false);
        CloseAll();
    }
    // Saved with settings of its own and read again: the window that takes
    // them over changes nothing.
    doc = Open(dtUInt16, 200, 100, 1, 1, "kept");
    // Scale bar, gamma and scan mode are all changed, so the file carries settings that the new
    // window has to take over when it is read.
    calibrated();
    slide(RibbonItem::GammaTrack);
    scanMode(true);
    ASSERT_TRUE(SaveToDefaultFolder(doc));
    // Saving must clear the flag; otherwise the check after reading would start from a document
    // that was never clean.
    ASSERT_FALSE(doc->Modified());
    CloseAll();
    OpenImageFile(Files.File("kept.tif"), ffAll, true);
    // Lets the pending work of opening run first, so that a change made late by the new window
    // would also be caught.
    Pump();
    TAgentInterface* read = Server->Agents()->ActiveImage();
    ASSERT_NE(read, nullptr);
    EXPECT_FALSE(read->Modified());
    EXPECT_TRUE(Shown.Messages.empty());
}

// ---------------------------------------------------------------------------
// Analysis windows, fits and window arrangement

TEST_F(RibbonCommandsTest, AnalysisWindowsGoThroughTheirHooksAndWindowsArrange) {
    Click(RibbonItem::HistogramBtn);  // nothing registered: nothing shown
    // The hooks are filled only now, after the click with none registered; counts of exactly 1
    // show that the earlier click was not kept for later.
    int histograms = 0, profiles = 0;
    RibbonWindowHooks().ShowHistogram = [&] { ++histograms; };
    RibbonWindowHooks().ShowProfile = [&] { ++profiles; };
    Click(RibbonItem::HistogramBtn);
    Click(RibbonItem::ProfileBtn);
    EXPECT_EQ(histograms, 1);
    EXPECT_EQ(profiles, 1);

    TImageAgent* big = Open(dtUInt8, 3000, 2000);
    TArrayViewer* viewer = ViewerOf(big);
    // At 100 an image of 3000 by 2000 does not fit its window, so fitting has to lower the zoom.
    viewer->SetZoom(100);
    Click(RibbonItem::FitToWindowBtn);
    EXPECT_LT(viewer->Zoom(), 100);
    Click(RibbonItem::FitToROIBtn);  // no regions: nothing to fit
    Click(RibbonItem::FitToImageBtn);

    TImageAgent* small = Open(dtUInt8, 50, 50);
    Click(RibbonItem::MinimizeAllBtn);
    EXPECT_TRUE(SubOf(big)->isMinimized());
    EXPECT_TRUE(SubOf(small)->isMinimized());
    // For tiling and stacking only the absence of an error is checked, not where the windows end
    // up.
    Click(RibbonItem::TileBtn);
    Click(RibbonItem::StackBtn);
    EXPECT_TRUE(Shown.Messages.empty());
}

TEST_F(RibbonCommandsTest, WithoutADocumentOnlyTheCommandsThatNeedNoneAct) {
    int hooks = 0;
    // All four hooks share one counter, which must read 2 after the analysis buttons and 4 after
    // the two configure entries.
    RibbonWindowHooks() = {[&] { ++hooks; }, [&] { ++hooks; }, [&] { ++hooks; }, [&] { ++hooks; }};
    // A lens and a saved bar are present, so the scale commands can be held back only by the
    // missing document.
    Server->Lenses()->Add(TObjective::Create("10x", 10, 1));
    Server->ScaleBars()->AddActive(TScaleInfo::Create(100, 10, 5, "um", "ten"));
    TScriptedFileDialogs files;
    TScriptedTaskDialogs tasks;
    TSystemClipboard& clip = SystemClipboard();
    // Emptied, or content left by an earlier test could let Paste New make a document.
    ASSERT_TRUE(clip.Open(nullptr));
    clip.Empty();
    clip.Close();
    const NativeInt n = Count();
    for (ribbonclicks::TItemName name : ribbonclicks::Names({RibbonItem::CutBtn, RibbonItem::CopyBtn, RibbonItem::PasteBtn, RibbonItem::CropBtn, RibbonItem::ExtractBtn, RibbonItem::DeleteBtn, RibbonItem::SaveBtn,
                             RibbonItem::PublishBtn, RibbonItem::RotateLeftBtn, RibbonItem::RotateRightBtn, RibbonItem::FlipHorizBtn, RibbonItem::FlipVertBtn,
                             RibbonItem::ExtractRedCmd, RibbonItem::ExtractWhiteCmd, RibbonItem::ExtractAllCmd, RibbonItem::TintBtn, RibbonItem::DeleteColorTableBtn,
                             RibbonItem::AutoScaleBarBtn, RibbonItem::ManualScaleBarBtn, RibbonItem::EditScaleBtn, RibbonItem::ResetScaleBtn,
                             RibbonItem::FitToWindowBtn, RibbonItem::FitToROIBtn, RibbonItem::FitToImageBtn, RibbonItem::QuickUndoBtn, RibbonItem::QuickRedoBtn,
                             RibbonItem::HistogramBtn, RibbonItem::ProfileBtn, RibbonItem::CloseAllBtn, RibbonItem::StackBtn, RibbonItem::TileBtn, RibbonItem::MinimizeAllBtn,
                             RibbonItem::PasteNewBtn}))
        Click(name, false);  // the view's groups are disabled, its collapsed ones shut
    for (ribbonclicks::TItemName owner : ribbonclicks::Names({RibbonItem::SaveBtn, RibbonItem::PublishBtn, RibbonItem::CopyBtn})) {
        // With no movie active the publish button carries the image menu, so the loop below goes
        // through the image variants.
        ASSERT_EQ(Act(RibbonItem::PublishBtn)->menu(), Items.Get(RibbonItem::PublishImageMenu));
        for (int i = 0; i < Act(owner)->menu()->actions().size(); ++i) ChooseEntry(Act(owner), i);
    }
    // a movie's publish menu shows only while a movie is active: its commands
    // chosen from the menu left open after the movie went
    for (int i = 0; i < Items.Get(RibbonItem::PublishMovieMenu)->actions().size(); ++i) {
        SCOPED_TRACE(i);
        Open(dtUInt8, 8, 8, 1, 3, "gone");
        QMenu* menu = ribbonclicks::OpenMenu(Host->Ribbon, Act(RibbonItem::PublishBtn));
        ASSERT_EQ(menu, Items.Get(RibbonItem::PublishMovieMenu));
        CloseAll();
        ASSERT_EQ(Count(), n);
        ChooseOpen(menu, menu->actions().value(i));
    }
    // no input: with no image open its buttons are disabled; the command run
    // anyway must do nothing
    Helper->ColorToLuminanceClick(nullptr);
    // The five entries are those for dtNull, since there is no image to take a type from.
    EXPECT_TRUE(OpenMenu(Sub(RibbonItem::ConvertTypeBtn)).size() == 5);  // the list for no type
    for (int i = 0; i < 5; ++i) ChooseEntry(Sub(RibbonItem::ConvertTypeBtn), i);
    // the window list is out of reach (its group is disabled), and empty
    TRibbonGroup* windows = Items.Get(RibbonItem::ViewWindowsGroup);
    ASSERT_NE(windows, nullptr);
    EXPECT_FALSE(windows->isEnabled());
    EXPECT_EQ(ribbonclicks::OpenMenu(Host->Ribbon, Sub(RibbonItem::SelectWindowBtn), false), nullptr);
    Pump();
    EXPECT_FALSE(Sub(RibbonItem::SelectWindowBtn)->Menu()->isVisible());
    EXPECT_TRUE(Sub(RibbonItem::SelectWindowBtn)->Menu()->actions().isEmpty());
    EXPECT_EQ(Count(), n);
    // These two buttons were clicked in the long list above; their hooks run even without a
    // document.
    EXPECT_EQ(hooks, 2);  // histogram and profile
    ChooseEntry(Sub(RibbonItem::ObjectiveBtn), 3);
    ChooseEntry(Sub(RibbonItem::SelectScaleBarBtn), 3);
    EXPECT_EQ(hooks, 4);
    EXPECT_TRUE(files.Shown.empty());
    EXPECT_TRUE(tasks.Shown.empty());
    EXPECT_TRUE(Alert->Windows().isEmpty());
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(Shown.Messages.empty()) << Shown.Messages.front();
}

// ---------------------------------------------------------------------------
// Save and publish

TEST_F(RibbonCommandsTest, SaveAndPublishImageVariants) {
    TScriptedFileDialogs files;
    TImageAgent* doc = Open(dtUInt8, 32, 24, 1, 1, "plate");
    ChooseEntry(Act(RibbonItem::SaveBtn), 2);  // Save to Default
    EXPECT_TRUE(std::filesystem::exists(Files.File("plate.tif")));
    // The answer is queued before the click, because the dialog is answered during it.
    files.Answers.push_back({{Files.File("chosen.tif")}, 1});
    ChooseEntry(Act(RibbonItem::SaveBtn), 1);  // Save As
    EXPECT_TRUE(std::filesystem::exists(Files.File("chosen.tif")));
    // Only Save As asked for a name; the save into the default folder showed no dialog.
    EXPECT_EQ(files.Shown.size(), 1u);

    const NativeInt n = Count();
    Click(RibbonItem::PublishBtn);  // to the desktop only
    EXPECT_EQ(Count(), n + 1);
    EXPECT_EQ(files.Shown.size(), 1u);
    // The published copy became active, and publishing again must start from the original.
    Activate(doc);
    ChooseEntry(Act(RibbonItem::PublishBtn), 2);  // and into the default folder
    EXPECT_EQ(Count(), n + 2);
    // The name of the published copy is made by the command, so it is read from the now active
    // document to find its file.
    const std::string published = ActiveImage() ? Server->Agents()->ActiveImage()->ItemName() : "";
    EXPECT_TRUE(std::filesystem::exists(Files.File(published + ".tif"))) << published;
    Activate(doc);
    files.Answers.push_back({{Files.File("shown.png")}, 0});
    ChooseEntry(Act(RibbonItem::PublishBtn), 1);  // and Save As
    EXPECT_EQ(Count(), n + 3);
    EXPECT_TRUE(std::filesystem::exists(Files.File("shown.png")));
    EXPECT_TRUE(Alert->Windows().isEmpty());
    EXPECT_TRUE(Shown.Messages.empty());
}

TEST_F(RibbonCommandsTest, PublishMovieVariantsAndTheEncodingNotice) {
    TScriptedFileDialogs files;
    TImageAgent* movie = Open(dtUInt8, 64, 48, 1, 5, "run");
    // Each byte holds its index modulo 256, so index 256 starts again at 0.
    for (std::int64_t i = 0; i < movie->Image().DataSize(); ++i) movie->Image().DataAs<std::uint8_t>()[i] = std::uint8_t(i);
    ASSERT_EQ(Act(RibbonItem::PublishBtn)->menu(), Items.Get(RibbonItem::PublishMovieMenu));

    files.Answers.push_back({{Files.File("clip.mp4")}, 1});
    ChooseEntry(Act(RibbonItem::PublishBtn), 1);  // "Publish Movie and Save As"
    // The file is read back to show that all five frames were written, not just the one on
    // display.
    EXPECT_EQ(ProbeMovie(Files.File("clip.mp4")).Frames, 5);
    EXPECT_EQ(AlertTexts(), (std::vector<QString>{QStringLiteral("Video encoding is complete (run)")}));
    EXPECT_EQ(Alert->Windows().front()->Caption(), QStringLiteral("Video"));
    EXPECT_EQ(Alert->Windows().front()->ImageIndex(), 3);

    ChooseEntry(Act(RibbonItem::PublishBtn), 1);  // cancelled: no movie, no notice
    Click(RibbonItem::PublishBtn);
    // One dialog from the first save and two from the cancelled ones: the menu entry and the
    // button itself, whose tag 0 also means Save Video As. The only queued answer was used by the
    // first, so the later two count as cancelled.
    EXPECT_EQ(files.Shown.size(), 3u);
    EXPECT_EQ(Alert->Windows().size(), 1);

    const NativeInt n = Count();
    ChooseEntry(Act(RibbonItem::PublishBtn), 0);  // the displayed frame as a still document; nothing encoded
    // Entry 0 is tag 1, the single frame: a new document with one frame, and still just the one
    // notice.
    EXPECT_EQ(Count(), n + 1);
    EXPECT_EQ(ActiveImage()->Image().FrameCount(), 1);
    EXPECT_EQ(Alert->Windows().size(), 1);

    // The still became active, and with it the publish button would carry the image menu instead
    // of the movie's.
    Activate(movie);
    ChooseEntry(Act(RibbonItem::PublishBtn), 2);  // into the default folder
    EXPECT_EQ(ProbeMovie(Files.File("run.mp4")).Frames, 5);
    EXPECT_EQ(Alert->Windows().size(), 2);
    EXPECT_TRUE(Shown.Messages.empty());
}

TEST_F(RibbonCommandsTest, ADocumentReadFromAFileIsFlippedAndSavedUnderItsName) {
    TImageAgent* made = Open(dtUInt16, 12, 6, 1, 1, "slide");
    // Marks the first pixel of a row of 12; after the flip, saving and reading it must be at x =
    // 11 and x = 0 must hold 0.
    made->Image().DataAs<std::uint16_t>()[0] = 4000;
    ASSERT_TRUE(SaveToDefaultFolder(made));
    CloseAll();
    // No document may stay open, so that what is read next comes from the file.
    ASSERT_EQ(Count(), 0);
    const std::string file = Files.File("slide.tif");
    OpenImageFile(file, ffAll, true);
    Pump();
    TImageAgentInterface* read = ActiveImage();
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->Image().XSize(), 12);
    Click(RibbonItem::FlipHorizBtn);
    Click(RibbonItem::SaveBtn);  // Save: under its own name
    // A save that succeeded leaves the document unmodified, so closing it below asks nothing.
    EXPECT_FALSE(Server->Agents()->ActiveImage()->Modified());
    CloseAll();
    OpenImageFile(file, ffAll, true);
    Pump();
    TImageAgentInterface* again = ActiveImage();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Image().GetPixel(11, 0).GetAsInteger(), 4000);
    EXPECT_EQ(again->Image().GetPixel(0, 0).GetAsInteger(), 0);
    EXPECT_TRUE(Shown.Messages.empty());
}

TEST_F(RibbonCommandsTest, CloseAllSaveAllPutsACaptureIntoTheDefaultFolder) {
    TScriptedTaskDialogs tasks;
    TImageAgent* capture = Open(dtUInt16, 16, 16, 1, 1, "Capture_0007");
    // A name without a folder: a save that took it as a path would write into the working
    // directory.
    capture->SetLongName("Capture_0007");
    capture->SetNoName(true);
    // Only a changed document makes closing ask, and that question is answered with Save All.
    capture->SetModified(true);
    tasks.Answers = {mrSaveAll};
    Click(RibbonItem::CloseAllBtn);
    Pump();
    EXPECT_TRUE(std::filesystem::exists(Files.File("Capture_0007.tif")));
    // Together with the check above this shows that the file went to the default folder and not to
    // the bare name.
    EXPECT_FALSE(std::filesystem::exists("Capture_0007.tif"));
    EXPECT_TRUE(Host->Area->subWindowList().isEmpty());
    EXPECT_TRUE(Shown.Messages.empty());
}

}  // namespace
}  // namespace apptest
