// The ribbon's document items bound by TRibbonHelper in a window of their
// own over the real server, document windows and viewers: every item reaches
// its handler and nothing after RemoveEvents; the display controls follow the
// active document and write the user's input into its viewer (and nothing
// else); the tab operations.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSlider>
#include <QSpinBox>
#include <QDoubleSpinBox>
#include <QTest>
#include <functional>

#include "MainRibbonFixture.h"
#include "app/ShellSettings.h"
#include "app/widgets/RibbonHelper.h"
#include "display/DisplayUtils.h"
#include "platform/base/Exceptions.h"
#include "platform/widgets/ColorGallery.h"
#include "support/RibbonClicks.h"

namespace apptest {
namespace {

using H = TRibbonHelper;

// The real helper; with Record set, a bound item's handler is noted instead of run.
class TRecordingHelper : public TRibbonHelper {
public:
    // Handler is a member function pointer, so a test can compare it with == against the row it
    // expects. Sender is the item that fired, which tells apart items sharing one handler.
    struct TCall {
        THandler Handler;
        QObject* Sender;
    };
    // Off at first, so handlers run for real. A test that needs real state, such as a picked scan
    // mode, sets that up before switching this on.
    bool Record = false;
    std::vector<TCall> Calls;

protected:
    // Recording replaces the handler's work instead of adding to it. A noted CloseAllClick
    // therefore closes no document, and the rows that come after it still find theirs open.
    void Dispatch(THandler Handler, QObject* Sender) override {
        if (Record)
            Calls.push_back({Handler, Sender});
        else
            TRibbonHelper::Dispatch(Handler, Sender);
    }
};

// Counts the bus notifications of one kind.
struct TBusCount : TObject {
    // Runs on until a test sets it back to 0. A test that counts per step has to reset it itself.
    int Count = 0;
    // The sender and arguments are ignored, because the kind counted is settled by the event id
    // given to AddEvent. An instance must be taken off the bus with RemoveMethod before it goes
    // out of scope, or the bus would call into a dead object.
    void Bus(TObject*, std::span<const TVarRec>) { ++Count; }
};

// Each test gets its own helper, bound to the fixture's ribbon items before the test body starts.
// Handlers run for real unless the test sets Record, so most tests act through the ribbon and then
// look at the viewer, or change the viewer and then look at the ribbon.
class RibbonHelperTest : public MainRibbonTest {
protected:
    // The base comes first because it supplies the Items handed to the helper. Those must be
    // assigned before AddEvents, which connects to them.
    void SetUp() override {
        MainRibbonTest::SetUp();
        Helper = std::make_unique<TRecordingHelper>();
        Helper->Items() = RibbonHelperItems(Items);
        Helper->AddEvents();
    }
    // For a test that has already called RemoveEvents itself this is a second call, so unbinding
    // has to stand being repeated.
    void BeforeClose() override { Helper->RemoveEvents(); }
    void AfterClose() override { Helper.reset(); }

    static void Pump() { QCoreApplication::processEvents(); }
    // Counts the bus entries whose method belongs to Object. It compares addresses without
    // dereferencing Object, so it can also be asked about a helper that has already been
    // destroyed.
    int SinksOf(const void* Object) const {
        int n = 0;
        TAggregatedEventsInterface* bus = Server->Events();
        for (NativeInt i = 0; i < bus->Count(); ++i) n += bus->Items(i).Method.Object() == Object ? 1 : 0;
        return n;
    }
    // Name must be that of a track bar item, since the result of the cast is used unchecked. The
    // same holds for the combo lookup below.
    QSlider* Bar(const char* Name) const { return qobject_cast<TBarTrackBar*>(Items.Find(Name))->Slider(); }
    // The user slides the ribbon's track bar Name to Value, its tab to the front first.
    void Slide(const char* Name, int Value) {
        // A failed ASSERT in a helper returns from that helper alone. The test that called Slide
        // goes on, with the failure recorded.
        ASSERT_TRUE(ribbonclicks::ShowButton(Host->Ribbon, Bar(Name))) << Name;
        ribbonclicks::SlideTo(Bar(Name), Value);
    }
    QComboBox* Combo(const char* Name) const { return qobject_cast<TBarCombo*>(Items.Find(Name))->ComboBox(); }
    TBarEdit* Edit(const char* Name) const { return qobject_cast<TBarEdit*>(Items.Find(Name)); }
    TBarSpinEdit* Spin() const { return Items.Get(RibbonItem::FrameRateSpin); }
    // The user picks entry Index of a combo.
    void Pick(const char* Name, int Index) {
        ribbonclicks::Pick(Host->Ribbon, qobject_cast<TBarCombo*>(Items.Find(Name)), Index);
    }
    // findText matches the whole text with its case by default and gives -1 for a text that is not
    // in the list, so Text has to be the entry's exact caption.
    void PickText(const char* Name, const std::string& Text) {
        Pick(Name, Combo(Name)->findText(QString::fromStdString(Text)));
    }
    // The user types Text into an edit and presses Enter.
    void Type(const char* Name, const QString& Text) { ribbonclicks::TypeInto(Host->Ribbon, Edit(Name), Text); }

    std::unique_ptr<TRecordingHelper> Helper;
};

// ---------------------------------------------------------------------------
// Binding

enum class TFire { Click, Open, Commit, Track, Combo, Spin, List, Gallery };

// Fires each row through the ribbon three times: with the recording helper bound, after
// RemoveEvents, and after a second helper has been destroyed while still bound. The first pass
// expects the row's handler and sender, the later ones expect silence.
TEST_F(RibbonHelperTest, EveryItemReachesItsHandlerUntilRemoveEvents) {
    struct TRow {
        ribbonclicks::TItemName Name;
        TFire Fire;
        H::THandler Handler;
    };
    // Several rows share a handler, for example the four movie step buttons all expect StepMovie.
    // The handler alone would not show that the right item fired, so the sender is checked as
    // well.
    const TRow rows[] = {
        {RibbonItem::ConvertTypeBtn, TFire::Open, &H::ConvertTypeMenuClick},
        {RibbonItem::RenameBtn, TFire::Open, &H::RenameClick},
        {RibbonItem::RenameEdit, TFire::Commit, &H::RenameChange},
        {RibbonItem::BrightnessTrack, TFire::Track, &H::BrightnessChange},
        {RibbonItem::ContrastTrack, TFire::Track, &H::ContrastChange},
        {RibbonItem::GammaTrack, TFire::Track, &H::GammaChange},
        {RibbonItem::BCGChannelList, TFire::Combo, &H::ChannelChange},
        {RibbonItem::ResetBCGBtn, TFire::Click, &H::ResetClick},
        {RibbonItem::PlayPauseBtn, TFire::Click, &H::SwitchMovie},
        {RibbonItem::MovieStepRevBtn, TFire::Click, &H::StepMovie},
        {RibbonItem::MovieStepFwdBtn, TFire::Click, &H::StepMovie},
        {RibbonItem::MovieToStartBtn, TFire::Click, &H::StepMovie},
        {RibbonItem::MovieToEndBtn, TFire::Click, &H::StepMovie},
        {RibbonItem::FrameRateSpin, TFire::Spin, &H::FrameRateChange},
        {RibbonItem::RotateLeftBtn, TFire::Click, &H::Rotate90Click},
        {RibbonItem::RotateRightBtn, TFire::Click, &H::Rotate90Click},
        {RibbonItem::FlipHorizBtn, TFire::Click, &H::FlipClick},
        {RibbonItem::FlipVertBtn, TFire::Click, &H::FlipClick},
        {RibbonItem::QuickUndoBtn, TFire::Click, &H::UndoClick},
        {RibbonItem::QuickRedoBtn, TFire::Click, &H::RedoClick},
        {RibbonItem::SaveBtn, TFire::Click, &H::SaveClick},
        {RibbonItem::SaveCmd, TFire::Click, &H::SaveClick},
        {RibbonItem::SaveAsCmd, TFire::Click, &H::SaveClick},
        {RibbonItem::SaveDefaultBtn, TFire::Click, &H::SaveClick},
        {RibbonItem::PublishDesktopCmd, TFire::Click, &H::PublishImageClick},
        {RibbonItem::PublishSaveCmd, TFire::Click, &H::PublishImageClick},
        {RibbonItem::PublishSaveDefaultCmd, TFire::Click, &H::PublishImageClick},
        {RibbonItem::PublishFrameCmd, TFire::Click, &H::PublishMovieClick},
        {RibbonItem::PublishMovieCmd, TFire::Click, &H::PublishMovieClick},
        {RibbonItem::PublishMovieDefaultCmd, TFire::Click, &H::PublishMovieClick},
        {RibbonItem::CopyBtn, TFire::Click, &H::CopyClick},
        {RibbonItem::CopyNormalCmd, TFire::Click, &H::CopyClick},
        {RibbonItem::CopyPublishCmd, TFire::Click, &H::CopyClick},
        {RibbonItem::CopyAsTextCmd, TFire::Click, &H::CopyClick},
        {RibbonItem::CutBtn, TFire::Click, &H::CutClick},
        {RibbonItem::PasteBtn, TFire::Click, &H::PasteClick},
        {RibbonItem::PasteNewBtn, TFire::Click, &H::PasteNewClick},
        {RibbonItem::CropBtn, TFire::Click, &H::CropClick},
        {RibbonItem::ExtractBtn, TFire::Click, &H::ExtractClick},
        {RibbonItem::DeleteBtn, TFire::Click, &H::DeleteClick},
        {RibbonItem::ObjectiveBtn, TFire::Open, &H::ObjectiveMenuClick},
        {RibbonItem::LensList, TFire::List, &H::LensListClick},
        {RibbonItem::ConfigureLensesBtn, TFire::Click, &H::ConfigureLensesClick},
        {RibbonItem::SelectScaleBarBtn, TFire::Open, &H::ScaleBarMenuClick},
        {RibbonItem::ScaleBarList, TFire::List, &H::ScaleBarListClick},
        {RibbonItem::ConfigureScaleBarsBtn, TFire::Click, &H::ConfigureScaleBarsClick},
        {RibbonItem::AdjustScaleBtn, TFire::Open, &H::AdjustScaleClick},
        {RibbonItem::AdjustScaleEdit, TFire::Commit, &H::AdjustScaleChange},
        {RibbonItem::AutoScaleBarBtn, TFire::Click, &H::AutoScaleBarClick},
        {RibbonItem::ManualScaleBarBtn, TFire::Click, &H::ManualScaleBarClick},
        {RibbonItem::EditScaleBtn, TFire::Click, &H::EditScaleClick},
        {RibbonItem::ResetScaleBtn, TFire::Click, &H::ResetScaleClick},
        {RibbonItem::HistogramBtn, TFire::Click, &H::HistogramClick},
        {RibbonItem::ProfileBtn, TFire::Click, &H::ProfileClick},
        {RibbonItem::FitToWindowBtn, TFire::Click, &H::FitToWindowClick},
        {RibbonItem::FitToROIBtn, TFire::Click, &H::FitToROIClick},
        {RibbonItem::FitToImageBtn, TFire::Click, &H::FitToImageClick},
        {RibbonItem::ManualZoomBtn, TFire::Click, &H::ZoomManualClick},
        {RibbonItem::AutoZoomBtn, TFire::Click, &H::ZoomAutoClick},
        {RibbonItem::CloseAllBtn, TFire::Click, &H::CloseAllClick},
        {RibbonItem::StackBtn, TFire::Click, &H::StackWindowsClick},
        {RibbonItem::TileBtn, TFire::Click, &H::TileWindowsClick},
        {RibbonItem::MinimizeAllBtn, TFire::Click, &H::MinimizeAllClick},
        {RibbonItem::SelectWindowBtn, TFire::Open, &H::SelectWindowMenuClick},
        {RibbonItem::ScanModeList, TFire::Combo, &H::ScanModeChange},
        {RibbonItem::ScanTypeList, TFire::Combo, &H::ScanTypeChange},
        {RibbonItem::ModeMinEdit, TFire::Commit, &H::ModeExtremaChange},
        {RibbonItem::ModeMaxEdit, TFire::Commit, &H::ModeExtremaChange},
        {RibbonItem::ExtractRedCmd, TFire::Click, &H::ExtractRedBtnClick},
        {RibbonItem::ExtractGreenCmd, TFire::Click, &H::ExtractGreenBtnClick},
        {RibbonItem::ExtractBlueCmd, TFire::Click, &H::ExtractBlueBtnClick},
        {RibbonItem::ExtractWhiteCmd, TFire::Click, &H::ExtractWhiteBtnClick},
        {RibbonItem::ExtractAllCmd, TFire::Click, &H::ExtractAllBtnClick},
        {RibbonItem::TintBtn, TFire::Click, &H::TintBtnClick},
        {RibbonItem::TintGallery, TFire::Gallery, &H::TintGalleryChange},
        {RibbonItem::DeleteColorTableBtn, TFire::Click, &H::DeleteColorTableBtnClick},
    };
    // the view's groups act on an image, a movie's publish menu shows for a
    // movie: a still and a movie are open, the one each item needs active
    TImageAgent* still = Open(dtUInt8, 16, 16, 1, 1, "still");
    // Four frames make this a movie, while the still above has one.
    TImageAgent* movie = Open(dtUInt8, 16, 16, 4, 1, "movie");
    // a row to click in each list (the recording helper fills none when its menu opens)
    for (const char* list : {"LensList", "ScaleBarList"})
        if (auto* l = qobject_cast<TBarListItem*>(Items.Find(list)); l && l->Items().isEmpty()) l->SetItems({"10x"});
    // Captured by reference in fire below, so setting it to false later changes what the same
    // lambda expects of the items.
    bool bound = true;  // the items reach the helper: every one is on screen
    // Drives an item the way a user would for its kind of control. With bound false it may find
    // the item out of reach, and then it gives up on the row quietly instead of failing.
    auto fire = [&](const TRow& r) {
        QObject* item = Items.Find(r.Name.Text());
        switch (r.Fire) {
            case TFire::Click: Click(r.Name, bound); break;
            case TFire::Open: ribbonclicks::OpenMenu(Host->Ribbon, qobject_cast<QAction*>(item), bound); break;
            case TFire::Commit: {
                auto* edit = qobject_cast<TBarEdit*>(item);
                // The typed text always differs from the one shown: an edit showing "5" gets "6",
                // and one showing anything else gets "5". The Enter thus commits a real change.
                ribbonclicks::TypeInto(Host->Ribbon, edit, edit->Text() == "5" ? "6" : "5", bound);
                break;
            }
            case TFire::Track: {  // a click on the handle focuses the slider, then an arrow key steps it
                auto* track = qobject_cast<TBarTrackBar*>(item);
                if (!ribbonclicks::ShowWidget(Host->Ribbon, track, bound)) break;
                QSlider* s = track->Slider();
                if (!ribbonclicks::FocusByClick(s, ribbonclicks::SliderHandle(s), bound)) break;
                // A slider signals a change only when its value moves. At its maximum the right
                // key would do nothing, so the left key is used there.
                ribbonclicks::WindowKey(s->value() < s->maximum() ? Qt::Key_Right : Qt::Key_Left);
                break;
            }
            case TFire::Combo: ribbonclicks::Pick(Host->Ribbon, qobject_cast<TBarCombo*>(item), 0, bound); break;
            case TFire::Spin: {  // a step of the focused box's arrow key
                auto* spin = qobject_cast<TBarSpinEdit*>(item);
                if (!ribbonclicks::ShowWidget(Host->Ribbon, spin, bound)) break;
                QDoubleSpinBox* s = spin->SpinBox();
                // The same choice as for the slider: a box already at its maximum would not step
                // up, so it is stepped down.
                ribbonclicks::KeysTo(s, s->value() < s->maximum() ? Qt::Key_Up : Qt::Key_Down);
                break;
            }
            case TFire::List: {
                auto* list = qobject_cast<TBarListItem*>(item);
                // A list may have no rows in the later passes, and clicking row 0 then would have
                // nothing to hit.
                if (ribbonclicks::ShowWidget(Host->Ribbon, list, bound) && list->List()->count() > 0) ribbonclicks::ClickRow(list->List(), 0);
                break;
            }
            case TFire::Gallery: {
                auto* gallery = qobject_cast<TColorGallery*>(item);
                if (ribbonclicks::ShowWidget(Host->Ribbon, gallery, bound) && gallery->Swatch(0))
                    ribbonclicks::MouseClick(gallery->Swatch(0));
                break;
            }
        }
    };

    // the black and white levels take entries in the fixed scan mode only
    for (TImageAgent* doc : {still, movie}) {
        // This happens before Record is set, because the pick has to run the real ScanModeChange.
        // Were it only noted, the viewers would stay in their first mode and the level edits would
        // take no typing.
        Activate(doc);
        PickText("ScanModeList", ScanModeLongName(dmFixed));
        ASSERT_EQ(ViewerOf(doc)->ScanMode(), dmFixed);
    }
    Helper->Record = true;
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.Name);
        ASSERT_NE(Items.Find(r.Name.Text()), nullptr);
        const QString name = r.Name.Text();
        // The publish entries for frames and movies need the movie in front. The other rows run
        // with the still active, the playback buttons among them, since a noted handler needs no
        // frames to step through.
        Activate(name.startsWith("PublishMovie") || name.startsWith("PublishFrame") ? movie : still);
        // Cleared after the activation, so that only what fire sets off is judged.
        Helper->Calls.clear();
        fire(r);
        // an entry of a sub-item's menu: the menu's opening reaches the sub-item's handler first
        ASSERT_FALSE(Helper->Calls.empty());
        // One call comes from a plain item and two from an entry inside a sub-item's menu. More
        // would mean that something was bound twice.
        ASSERT_LE(Helper->Calls.size(), 2u);
        if (Helper->Calls.size() == 2) {
            auto* sub = qobject_cast<TBarSubItem*>(Helper->Calls[0].Sender);
            ASSERT_NE(sub, nullptr);
            // The first of two calls must come from the very menu that holds this entry, not from
            // some other sub-item that happened to open.
            EXPECT_TRUE(qobject_cast<QAction*>(Items.Find(r.Name.Text()))->associatedObjects().contains(sub->Menu()));
        }
        EXPECT_TRUE(Helper->Calls.back().Handler == r.Handler);
        // This tells apart rows with the same handler. For RotateLeftBtn and RotateRightBtn, both
        // bound to Rotate90Click, only the sender differs.
        EXPECT_EQ(Helper->Calls.back().Sender, Items.Find(r.Name.Text()));
    }
    // The helper's full set of bus subscriptions. The second helper further down has to reach the
    // same number, so adding or dropping a subscription means changing both checks.
    EXPECT_EQ(SinksOf(Helper.get()), 10);
    EXPECT_GT(Helper->BoundCount(), 0);

    // the variants of save, publish and copy are told apart by their Tags
    const std::pair<const char*, int> tags[] = {
        {"SaveBtn", 0},           {"SaveCmd", 1},        {"SaveAsCmd", 2},          {"SaveDefaultBtn", 3},
        {"PublishBtn", 0},        {"PublishDesktopCmd", 1}, {"PublishSaveCmd", 2}, {"PublishSaveDefaultCmd", 3},
        {"PublishFrameCmd", 1},   {"PublishMovieCmd", 2}, {"PublishMovieDefaultCmd", 3}, {"CopyBtn", 0},
        {"CopyNormalCmd", 1},     {"CopyPublishCmd", 2}, {"CopyAsTextCmd", 3},
    };
    // A tag is unique only within its handler. PublishDesktopCmd and PublishFrameCmd both carry 1,
    // but the first goes to PublishImageClick and the second to PublishMovieClick.
    for (const auto& [name, tag] : tags) EXPECT_EQ(BarItemTag(qobject_cast<QAction*>(Items.Find(name))), tag) << name;

    // convert-type entries (built when the menu opens) go with RemoveEvents
    auto* convert = Items.Get(RibbonItem::ConvertTypeBtn);
    // The entries are added by hand because the recording helper only noted ConvertTypeMenuClick
    // and did not run it, so the menu has not been filled.
    convert->AddItem(new TBarButton("16-bit unsigned", Host->Ribbon));
    convert->AddItem(new TBarButton("RGB color", Host->Ribbon));
    // A QPointer turns null when its object is destroyed. It shows below that the entry was
    // deleted and not merely taken out of the menu.
    QPointer<QAction> entry = convert->Menu()->actions().front();

    // The documents close while the helper is still bound, so it can empty its controls. After
    // RemoveEvents nothing would clear the scan mode list, which is expected to be empty at the
    // end of this pass.
    CloseAll();
    Helper->RemoveEvents();
    bound = false;
    EXPECT_EQ(Helper->BoundCount(), 0);
    EXPECT_EQ(SinksOf(Helper.get()), 0);
    EXPECT_TRUE(convert->Menu()->actions().isEmpty());
    EXPECT_TRUE(entry.isNull());
    Helper->Calls.clear();
    // The second pass uses the same gestures with bound now false. Any connection that survived
    // RemoveEvents would leave a call in the list checked below.
    for (const TRow& r : rows) fire(r);
    // This button has no row in the table because its handler changes with the kind of document,
    // so its silence is checked separately.
    Click(RibbonItem::PublishBtn, false);
    Open(dtUInt8, 16, 16);  // the bus no longer reaches the helper either
    EXPECT_TRUE(Helper->Calls.empty());
    // A document has just been opened, yet the list stays empty: no sink of the helper was there
    // to fill it.
    EXPECT_EQ(Combo("ScanModeList")->count(), 0);

    // a helper freed while bound leaves neither sinks nor connections behind
    const void* gone;
    {
        // A plain helper that is destroyed at the end of the block without RemoveEvents, so its
        // destructor alone has to undo the bindings.
        TRibbonHelper other;
        other.Items() = RibbonHelperItems(Items);
        other.AddEvents();
        // Only the address is kept for the count after the block; the object behind it is not
        // touched again.
        gone = &other;
        EXPECT_EQ(SinksOf(gone), 10);
    }
    EXPECT_EQ(SinksOf(gone), 0);
    // A connection left behind would call into the destroyed helper here, and a sink left behind
    // would do so when the next document opens.
    for (const TRow& r : rows) fire(r);
    Open(dtColor8, 16, 16);
    EXPECT_TRUE(Shown.Messages.empty());
}

// The button's menu and handler have to swap in both directions, hence still, movie and still
// again. The still is opened last, so the first step also covers a document that is already in
// front.
TEST_F(RibbonHelperTest, ThePublishButtonFollowsStillOrMovie) {
    auto* publish = Items.Get(RibbonItem::PublishBtn);
    Helper->Record = true;
    TImageAgent* movie = Open(dtUInt8, 32, 32, 6, 1, "movie");
    TImageAgent* still = Open(dtUInt8, 32, 32, 1, 1, "still");
    const struct {
        TImageAgent* Doc;
        const char* Menu;
        H::THandler Handler;
    } steps[] = {{still, "PublishImageMenu", &H::PublishImageClick},
                 {movie, "PublishMovieMenu", &H::PublishMovieClick},
                 {still, "PublishImageMenu", &H::PublishImageClick}};
    for (const auto& s : steps) {
        Activate(s.Doc);
        EXPECT_EQ(publish->menu<QMenu*>(), qobject_cast<QMenu*>(Items.Find(s.Menu)));
        Helper->Calls.clear();
        Click(RibbonItem::PublishBtn);
        // Exactly one call shows that a swap replaces the earlier handler. If handlers piled up,
        // the movie step would already record two.
        ASSERT_EQ(Helper->Calls.size(), 1u);
        EXPECT_TRUE(Helper->Calls[0].Handler == s.Handler);
        // The tag stays 0 for both kinds: the button itself is the plain variant, and its menu
        // entries carry 1 to 3.
        EXPECT_EQ(BarItemTag(publish), 0);
    }
}

// No document gives 115 and a single plain image 83. Five in the fourth argument of Open, or three
// in the fifth, gives 89 alike, so either one is enough to count as more than a plain image.
TEST_F(RibbonHelperTest, IconIndexByKindOfDocument) {
    EXPECT_EQ(Helper->IconIndex(nullptr), 115);
    EXPECT_EQ(Helper->IconIndex(Open(dtUInt16, 8, 8)), 83);
    EXPECT_EQ(Helper->IconIndex(Open(dtUInt16, 8, 8, 5)), 89);
    EXPECT_EQ(Helper->IconIndex(Open(dtUInt16, 8, 8, 1, 3)), 89);
}

// ---------------------------------------------------------------------------
// Enhancement

TEST_F(RibbonHelperTest, TheChannelListAndBarsFollowTheActiveDocument) {
    // A colour image offers four channels, white at index 0, green at 2 and blue at 3. The picks
    // by index here and in the reset test rely on that order.
    TImageAgent* a = Open(dtColor8, 32, 16, 1, 1, "a");
    EXPECT_EQ(Combo("BCGChannelList")->count(), 4);
    TArrayViewer* va = ViewerOf(a);
    va->SetChannelBrightness(ccGreen, 30);
    va->SetChannelContrast(ccGreen, -20);
    va->SetChannelGammaPercent(ccGreen, 15);
    EXPECT_EQ(Bar("BrightnessTrack")->value(), 0);  // white is shown
    // Choosing a channel loads its stored values into the bars. The three green values set above
    // differ from one another, so a bar fed from the wrong property would show.
    Pick("BCGChannelList", 2);
    EXPECT_EQ(Bar("BrightnessTrack")->value(), 30);
    EXPECT_EQ(Bar("ContrastTrack")->value(), -20);
    EXPECT_EQ(Bar("GammaTrack")->value(), 15);

    // a refresh holds the lock: the viewer hears nothing back
    TBusCount lookups;
    Server->Events()->AddEvent(EventLookUpChange, TAggregatedEventMethod(&lookups, &TBusCount::Bus));
    Helper->UpdateBCG();
    // Writes from the bars wait for a turn of the event loop, so the count means something only
    // after the loop has run.
    Pump();
    EXPECT_EQ(lookups.Count, 0);
    EXPECT_EQ(va->GetChannelBrightness(ccGreen), 30);
    // a gamma between two percent steps is shown rounded, never written back so
    va->SetChannelGamma(ccGreen, 1.2345f);
    Pump();
    // Compared exactly on purpose: had the rounded percent shown by the bar been written back, the
    // gamma would no longer be 1.2345.
    EXPECT_EQ(va->GetChannelGamma(ccGreen), 1.2345f);
    EXPECT_EQ(Bar("GammaTrack")->value(), va->GetChannelGammaPercent(ccGreen));

    // another colour image keeps the chosen channel
    TImageAgent* b = Open(dtColor16, 32, 16, 1, 1, "b");
    // The new image is already active with green still chosen, so the bar follows this change made
    // directly in the viewer.
    ViewerOf(b)->SetChannelBrightness(ccGreen, -40);
    EXPECT_EQ(Combo("BCGChannelList")->count(), 4);
    EXPECT_EQ(Combo("BCGChannelList")->currentIndex(), 2);
    EXPECT_EQ(Bar("BrightnessTrack")->value(), -40);

    // a grey image: white alone, showing its white values
    TImageAgent* c = Open(dtUInt16, 32, 16, 1, 1, "c");
    ViewerOf(c)->SetChannelBrightness(ccWhite, 12);
    EXPECT_EQ(Combo("BCGChannelList")->count(), 1);
    EXPECT_EQ(Combo("BCGChannelList")->itemText(0), "White");
    EXPECT_EQ(Bar("BrightnessTrack")->value(), 12);
    EXPECT_EQ(Bar("ContrastTrack")->value(), 0);
    Activate(a);
    EXPECT_EQ(Combo("BCGChannelList")->count(), 4);
    // The grey image offered only white, which dropped the choice of green. Coming back to the
    // colour image therefore starts at index 0, whereas going from one colour image to another
    // kept index 2.
    EXPECT_EQ(Combo("BCGChannelList")->currentIndex(), 0);
    // The counter lives on this test's stack, so it has to leave the bus before the test returns.
    Server->Events()->RemoveMethod(TAggregatedEventMethod(&lookups, &TBusCount::Bus));
    EXPECT_TRUE(Shown.Messages.empty());
}

// Bar movements are held until the event loop turns, and then the latest value of each bar is
// written to the document they were meant for. The test checks the merging first and then two ways
// in which the target goes away before the write.
TEST_F(RibbonHelperTest, BarStepsAreWrittenOnceToTheViewerActiveThen) {
    TImageAgent* a = Open(dtUInt8, 32, 16, 1, 1, "a");
    TArrayViewer* va = ViewerOf(a);
    TBusCount lookups;
    Server->Events()->AddEvent(EventLookUpChange, TAggregatedEventMethod(&lookups, &TBusCount::Bus));

    // three steps faster than the image renders: one write of the last
    // no input: steps that come within one turn of the event loop (a fast
    // drag); input through the window runs the loop after each
    for (int v : {10, 20, 30}) Bar("BrightnessTrack")->setValue(v);
    Bar("GammaTrack")->setValue(-25);
    // Still 0 after three steps, which shows that setValue writes nothing by itself.
    EXPECT_EQ(va->GetChannelBrightness(ccWhite), 0);
    Pump();
    EXPECT_EQ(va->GetChannelBrightness(ccWhite), 30);
    EXPECT_EQ(va->GetChannelGammaPercent(ccWhite), -25);
    // Four calls to setValue come down to two notifications: 10, 20 and 30 merge into one write of
    // 30, and gamma adds its own.
    EXPECT_EQ(lookups.Count, 2);  // brightness and gamma once each

    // a step pending when another document becomes active is not written anywhere
    TImageAgent* b = Open(dtUInt8, 32, 16, 1, 1, "b");
    Activate(a);
    EXPECT_EQ(Bar("BrightnessTrack")->value(), 30);
    // no input: a step still pending (within one turn of the event loop)
    Bar("BrightnessTrack")->setValue(45);
    // The 45 meant for the first document is still waiting when the second comes to the front. It
    // is dropped: the first keeps 30, the second keeps 0, and the bar shows the second's value.
    Activate(b);
    EXPECT_EQ(va->GetChannelBrightness(ccWhite), 30);
    EXPECT_EQ(ViewerOf(b)->GetChannelBrightness(ccWhite), 0);
    EXPECT_EQ(Bar("BrightnessTrack")->value(), 0);

    // nor to a document closed before the write
    Slide("ContrastTrack", 50);
    Server->Events()->RemoveMethod(TAggregatedEventMethod(&lookups, &TBusCount::Bus));
    CloseAll();
    Pump();
    EXPECT_EQ(Server->Agents()->Count(), 0);
    // With no document left the bar is back at 0 instead of keeping the 50 it was moved to.
    EXPECT_EQ(Bar("ContrastTrack")->value(), 0);
    EXPECT_TRUE(Shown.Messages.empty());
}

// Each change goes to a different channel while only blue is chosen in the list. A reset limited
// to the chosen channel would leave white's brightness and red's contrast standing.
TEST_F(RibbonHelperTest, ResetAllPutsEveryChannelBack) {
    TImageAgent* a = Open(dtColor8, 16, 16);
    TArrayViewer* v = ViewerOf(a);
    v->SetChannelBrightness(ccWhite, 20);
    v->SetChannelContrast(ccRed, 10);
    v->SetChannelGammaPercent(ccBlue, -30);
    Pick("BCGChannelList", 3);
    EXPECT_EQ(Bar("GammaTrack")->value(), -30);
    Click(RibbonItem::ResetBCGBtn);
    for (TColorChannel ch : {ccWhite, ccRed, ccGreen, ccBlue}) {
        EXPECT_EQ(v->GetChannelBrightness(ch), 0);
        EXPECT_EQ(v->GetChannelContrast(ch), 0);
        EXPECT_EQ(v->GetChannelGammaPercent(ch), 0);
    }
    // The reset also moves the list from blue back to white.
    EXPECT_EQ(Combo("BCGChannelList")->currentIndex(), 0);
    EXPECT_EQ(Bar("GammaTrack")->value(), 0);
}

// ---------------------------------------------------------------------------
// Playback and zoom

TEST_F(RibbonHelperTest, PlayStepAndFrameRate) {
    // Text and image index change together: index 5 goes with "Play Movie" and 4 with "Pause
    // Movie".
    auto* play = Items.Get(RibbonItem::PlayPauseBtn);
    TImageAgent* movie = Open(dtUInt8, 32, 32, 10, 1, "movie");
    TArrayViewer* v = ViewerOf(movie);
    EXPECT_EQ(play->text(), "Play Movie");
    EXPECT_EQ(BarItemImageIndex(play), 5);
    EXPECT_EQ(Spin()->Value(), v->FrameRate());
    EXPECT_GT(v->FrameRate(), 0);

    Click(RibbonItem::PlayPauseBtn);
    EXPECT_TRUE(v->MoviePlaying());
    EXPECT_EQ(play->text(), "Pause Movie");
    EXPECT_EQ(BarItemImageIndex(play), 4);
    Click(RibbonItem::PlayPauseBtn);
    EXPECT_FALSE(v->MoviePlaying());
    EXPECT_EQ(play->text(), "Play Movie");
    EXPECT_EQ(BarItemImageIndex(play), 5);

    // the step buttons by their image index
    const std::pair<ribbonclicks::TItemName, int> steps[] = {
        {RibbonItem::MovieToEndBtn, 9}, {RibbonItem::MovieToStartBtn, 0}, {RibbonItem::MovieStepFwdBtn, 1}, {RibbonItem::MovieStepFwdBtn, 2},
        {RibbonItem::MovieStepRevBtn, 1}};
    // The rows build on one another, so their order matters. In a movie of ten frames the end is
    // 9, the start 0, two steps forward give 1 and 2, and one step back gives 1.
    for (const auto& [name, frame] : steps) {
        Click(name);
        EXPECT_EQ(v->ZFrame(), frame) << name;
    }
    QAction other("Other");
    SetBarItemImageIndex(&other, 7, nullptr);
    // Called directly with a sender whose image index stands for no step. The frame stays at 1,
    // where the last row left it.
    Helper->StepMovie(&other);
    EXPECT_EQ(v->ZFrame(), 1);

    // 0 and 1000 are no rates the viewer takes; 24 is
    const int before = v->FrameRate();
    // Both values are refused by the viewer, which keeps the rate it had before.
    for (int typed : {0, 1000}) {
        Spin()->SetValue(typed);
        EXPECT_EQ(v->FrameRate(), before) << typed;
    }
    Spin()->SetValue(24);
    EXPECT_EQ(v->FrameRate(), 24);
    EXPECT_EQ(Spin()->SpinBox()->text(), "24.00 fps");

    Open(dtUInt8, 32, 32, 1, 1, "still");
    // Showing 0 for a still must not count as input. The movie's rate is checked next to see that
    // it was not overwritten.
    EXPECT_EQ(Spin()->Value(), 0);
    EXPECT_EQ(v->FrameRate(), 24);
    Activate(movie);
    EXPECT_EQ(Spin()->SpinBox()->text(), "24.00 fps");

    // a recorded movie shows the rate it was recorded at, to the hundredth
    for (double rate : {2.0, 64.35, 399.8, 400.0, 478.5, 500.0}) {
        // The exact rate comes from the recorded interval in nanoseconds, since whole milliseconds
        // are too coarse. At 64.35 fps the intervals are 15540016 ns and 16 ms: the first gives
        // 64.35 again, the second 62.50. At 478.5 and 500 fps the millisecond value is 2 for both.
        TDisplaySettings settings = v->Settings();
        settings.FRecordedInterval = std::int64_t(std::llround(1e9 / rate));
        settings.FInterval = std::int32_t(std::lround(1000 / rate));
        v->SetSettings(settings);
        // Opening a still takes the front from the movie, so activating the movie afterwards is a
        // real change of document and reloads the spin box.
        Activate(Open(dtUInt8, 32, 32, 1, 1, "still"));
        Activate(movie);
        EXPECT_EQ(Spin()->SpinBox()->text(), QString::number(rate, 'f', 2) + " fps") << rate;
    }
    EXPECT_TRUE(Shown.Messages.empty());
}

// The two buttons show the viewer's state and not just the last click: they must also follow
// SetZoom, where 0 turns automatic zoom on and a value such as 50 turns it off.
TEST_F(RibbonHelperTest, ZoomButtonsFollowTheViewer) {
    TImageAgent* doc = Open(dtUInt8, 400, 300);
    TArrayViewer* v = ViewerOf(doc);
    auto* manual = Items.Get(RibbonItem::ManualZoomBtn);
    auto* autoZoom = Items.Get(RibbonItem::AutoZoomBtn);
    EXPECT_TRUE(manual->isChecked());
    Click(RibbonItem::AutoZoomBtn);
    EXPECT_TRUE(v->AutoZoom());
    EXPECT_TRUE(autoZoom->isChecked());
    EXPECT_FALSE(manual->isChecked());
    Click(RibbonItem::ManualZoomBtn);
    EXPECT_FALSE(v->AutoZoom());
    EXPECT_TRUE(manual->isChecked());
    v->SetZoom(0);  // automatic zoom from elsewhere
    EXPECT_TRUE(autoZoom->isChecked());
    v->SetZoom(50);
    EXPECT_TRUE(manual->isChecked());
}

// ---------------------------------------------------------------------------
// Display mode

TEST_F(RibbonHelperTest, FixedRangeEnablesTheLevels) {
    TImageAgent* doc = Open(dtUInt16, 32, 16);
    TArrayViewer* v = ViewerOf(doc);
    TStrings names;
    // The expected modes are asked for by data type, and the combo must hold as many entries for a
    // 16-bit image.
    ScanModeNames(names, dtUInt16);
    ASSERT_EQ(Combo("ScanModeList")->count(), int(names.size()));
    EXPECT_EQ(Combo("ScanModeList")->currentText().toStdString(), ScanModeLongName(v->ScanMode()));
    EXPECT_EQ(Combo("ScanTypeList")->count(), 2);
    // The levels accept input only in the fixed mode, which is not the one a new document starts
    // in. Picking dmHistogram later has to lock them again.
    EXPECT_FALSE(Edit("ModeMinEdit")->isEnabled());

    PickText("ScanModeList", ScanModeLongName(dmFixed));
    EXPECT_EQ(v->ScanMode(), dmFixed);
    EXPECT_TRUE(Edit("ModeMinEdit")->isEnabled());
    EXPECT_TRUE(Edit("ModeMaxEdit")->isEnabled());
    PickText("ScanTypeList", ScanTypeLongName(stRegion));
    EXPECT_EQ(v->ScanType(), stRegion);
    PickText("ScanModeList", ScanModeLongName(dmHistogram));
    EXPECT_EQ(v->ScanMode(), dmHistogram);
    EXPECT_FALSE(Edit("ModeMaxEdit")->isEnabled());
}

// The accepted form of a level depends on the image's data type and on the current decimal
// separator. Refused text must leave the viewer alone and give way to the last accepted value.
TEST_F(RibbonHelperTest, LevelsAreReadAsTheImageTypeInTheUsersLocale) {
    struct TCase {
        TDataType Type;
        char Separator;
        const char* Text;
        bool Accepted;
        double Value;    // the white level then
        const char* Shown;  // what the edit shows afterwards
    };
    // The rows run in order, and a refused one expects the value left by the last accepted one for
    // that image. For integers, 12.5 is not whole and 70000 exceeds 65535, so 300 stays until "
    // 4095 " is taken with its blanks stripped. For reals, 1e40 lies beyond the single precision
    // range, so 7.25 stays.
    const TCase cases[] = {
        {dtUInt16, '.', "300", true, 300, "300"},
        {dtUInt16, '.', "12.5", false, 300, "300"},
        {dtUInt16, ',', "12,5", false, 300, "300"},
        {dtUInt16, '.', "70000", false, 300, "300"},
        {dtUInt16, '.', "abc", false, 300, "300"},
        {dtUInt16, '.', "", false, 300, "300"},
        {dtUInt16, '.', " 4095 ", true, 4095, "4095"},
        {dtReal32, '.', "12.5", true, 12.5, "12.5"},
        {dtReal32, ',', "7,25", true, 7.25, "7,25"},
        {dtReal32, ',', "1e40", false, 7.25, "7,25"},
        {dtReal32, ',', "seven", false, 7.25, "7,25"},
    };
    TImageAgent* ints = Open(dtUInt16, 32, 16, 1, 1, "ints");
    TImageAgent* reals = Open(dtReal32, 32, 16, 1, 1, "reals");
    for (TImageAgent* doc : {ints, reals}) {
        // The mode belongs to each viewer, so both documents have to be put into the fixed mode
        // for the edits to be enabled.
        Activate(doc);
        PickText("ScanModeList", ScanModeLongName(dmFixed));
        ASSERT_EQ(ViewerOf(doc)->ScanMode(), dmFixed);
    }
    TBusCount modes;
    Server->Events()->AddEvent(EventModeChange, TAggregatedEventMethod(&modes, &TBusCount::Bus));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        // The second character is the other one of the pair, so the decimal separator never
        // coincides with it.
        SetFormatSettings({c.Separator, c.Separator == ',' ? '.' : ','});
        TImageAgent* doc = c.Type == dtUInt16 ? ints : reals;
        // Switches just twice, at the first row and at the first row for reals.
        if (Server->Agents()->ActiveAgent() != doc) Activate(doc);
        // Reset after a possible switch, so that a mode notice sent by the activation is not taken
        // for one caused by the typing.
        modes.Count = 0;
        Type("ModeMaxEdit", c.Text);
        // Refused text must not even write the old value again, which would show up as a
        // notification.
        EXPECT_EQ(modes.Count, c.Accepted ? 1 : 0);
        TDisplayMode m = ViewerOf(doc)->Mode();
        // A failed EXPECT lets the test carry on, so the Free that follows is still reached. The
        // level has to be read before it.
        EXPECT_DOUBLE_EQ(m.FMax.GetAsReal(), c.Value);
        m.Free();
        EXPECT_EQ(Edit("ModeMaxEdit")->Text(), c.Shown);
        EXPECT_EQ(Edit("ModeMinEdit")->Text(), "0");
    }
    Server->Events()->RemoveMethod(TAggregatedEventMethod(&modes, &TBusCount::Bus));
    EXPECT_TRUE(Shown.Messages.empty());
}

// ---------------------------------------------------------------------------
// No document

TEST_F(RibbonHelperTest, WithoutDocumentsTheControlsAreClearedAndDoNothing) {
    // The setup gives the bars, lists, levels and rate something to clear. The two ASSERTs confirm
    // that the brightness and the rate really left their empty values.
    TImageAgent* doc = Open(dtUInt8, 32, 32, 4);
    ViewerOf(doc)->SetChannelBrightness(ccWhite, 25);
    PickText("ScanModeList", ScanModeLongName(dmFixed));
    ASSERT_EQ(Bar("BrightnessTrack")->value(), 25);
    ASSERT_GT(Spin()->Value(), 0);
    CloseAll();
    EXPECT_EQ(Server->Agents()->ActiveAgent(), nullptr);
    for (const char* bar : {"BrightnessTrack", "ContrastTrack", "GammaTrack"}) EXPECT_EQ(Bar(bar)->value(), 0);
    EXPECT_EQ(Combo("ScanModeList")->count(), 0);
    EXPECT_EQ(Combo("ScanTypeList")->count(), 0);
    for (const char* edit : {"ModeMinEdit", "ModeMaxEdit"}) {
        EXPECT_EQ(Edit(edit)->Text(), "0");
        EXPECT_FALSE(Edit(edit)->isEnabled());
    }
    EXPECT_EQ(Spin()->Value(), 0);
    EXPECT_EQ(Items.Get(RibbonItem::PlayPauseBtn)->text(), "Play Movie");

    // every display handler does nothing now
    for (ribbonclicks::TItemName name : ribbonclicks::Names({RibbonItem::PlayPauseBtn, RibbonItem::MovieToEndBtn, RibbonItem::MovieStepFwdBtn, RibbonItem::ResetBCGBtn, RibbonItem::AutoZoomBtn,
                             RibbonItem::ManualZoomBtn}))
        Click(name, false);  // their groups are disabled now: nothing reaches a handler
    // no input: the slider is disabled with its group; a value set anyway does nothing
    Bar("ContrastTrack")->setValue(40);
    Spin()->SetValue(20);
    // The scan mode list is empty by now, so index 0 names no entry there.
    Pick("BCGChannelList", 0);
    Pick("ScanModeList", 0);
    // the edit is disabled: the click gives it no focus and it takes no typing
    ribbonclicks::TypeInto(Host->Ribbon, Edit("ModeMinEdit"), QStringLiteral("5"), false);
    // Gives a write that the slider's new value might have left waiting its chance to run. It
    // would find no viewer, and a failure would end up among the shown messages.
    Pump();
    EXPECT_TRUE(Shown.Messages.empty());
}

TEST_F(RibbonHelperTest, AFailingHandlerGoesToTheExceptionBox) {
    // The fixture's helper is unbound first so that the failing one alone serves the ribbon.
    // Otherwise the reset click would reach both.
    Helper->RemoveEvents();
    struct TFailing : TRibbonHelper {
        // Throws while the bus reports a document, whereas ResetClick below throws from a click.
        // The two ways into the helper are thus both covered.
        void UpdateBCG() override { throw EConvertError("bars failed"); }
        void ResetClick(QObject*) override { throw EConvertError("reset failed"); }
    } failing;
    failing.Items() = RibbonHelperItems(Items);
    failing.AddEvents();
    TBusCount activations;
    // Added after the failing helper's own sinks, so the counter moves only if the bus carries on
    // past the exception.
    Server->Events()->AddEvent(EventActivate, TAggregatedEventMethod(&activations, &TBusCount::Bus));
    Open(dtUInt8, 16, 16);
    EXPECT_GE(activations.Count, 1);  // the sinks after the failing one still ran
    Click(RibbonItem::ResetBCGBtn);
    ASSERT_FALSE(Shown.Messages.empty());
    // Opening a document may refresh the bars more than once, so the first and last messages are
    // compared instead of a total.
    EXPECT_EQ(Shown.Messages.front(), "bars failed");
    EXPECT_EQ(Shown.Messages.back(), "reset failed");
    Server->Events()->RemoveMethod(TAggregatedEventMethod(&activations, &TBusCount::Bus));
    // The failing helper is a local that the fixture knows nothing of, so it is unbound here
    // before the documents are closed.
    failing.RemoveEvents();
}

// ---------------------------------------------------------------------------
// Tabs

TEST_F(RibbonHelperTest, TabOperations) {
    TRibbonFrame* ribbon = Host->Ribbon;
    // Expected positions are looked up from the item names, so the test does not depend on where a
    // tab sits in the ribbon.
    auto index = [&](const char* Name) { return ribbon->IndexOfTab(qobject_cast<TRibbonTab*>(Items.Find(Name))); };
    // Tabs are found by caption without regard to case: both "edit" and "View" match captions that
    // are written in capitals.
    EXPECT_EQ(Helper->IndexOfTab("edit"), index("EditTab"));
    EXPECT_EQ(Helper->IndexOfTab("View"), index("ViewTab"));
    EXPECT_EQ(Helper->IndexOfTab("nothing"), -1);
    EXPECT_EQ(Helper->NameOfTab(index("MeasureTab")), "MEASURE");
    EXPECT_EQ(Helper->NameOfTab(-1), "");
    // The tab count is the first position past the end, so this checks the upper bound as -1
    // checks the lower one.
    EXPECT_EQ(Helper->NameOfTab(ribbon->TabCount()), "");
    EXPECT_FALSE(Helper->ValidTab(index("MovieProgressTab")));  // contextual
    EXPECT_TRUE(Helper->ValidTab(index("MeasureTab")));
    // The tab stays hidden until near the end of the test. That is why MEASURE is absent from the
    // list of tabs below and why the startup case naming it falls back.
    Helper->SetTabState(index("MeasureTab"), false);
    EXPECT_FALSE(Helper->ValidTab(index("MeasureTab")));
    // A position beyond the last tab is ignored.
    Helper->SetTabState(99, false);
    // The old entry must be gone afterwards, which shows that the list is replaced and not
    // appended to.
    QStringList tabs{"stale"};
    Helper->GetRibbonTabs(tabs);
    EXPECT_EQ(tabs, (QStringList{"HOME", "ACQUIRE", "MOVIE", "EDIT", "VIEW"}));

    struct TCase {
        bool Home;
        std::int32_t Startup;
        const char* Front;
    };
    // Only a visible tab that is not contextual is accepted as the startup tab. No choice (-1),
    // the hidden tab, the contextual one and the out-of-range 42 all fall back to the tab passed
    // to SetStartupTabs.
    const TCase cases[] = {
        {false, -1, "ViewTab"},
        {true, index("MeasureTab"), "ViewTab"},          // hidden
        {false, index("MovieProgressTab"), "ViewTab"},   // contextual
        {false, index("MovieTab"), "MovieTab"},
        {true, 42, "ViewTab"},
    };
    for (const TCase& c : cases) {
        // The two settings are shared and read by SetStartupTabs, so they are written before that
        // call.
        ShellSettings().EnableHomeTab = c.Home;
        ShellSettings().StartupTab = c.Startup;
        // No case expects the edit tab in front, so starting from it shows that SetStartupTabs
        // made the selection.
        Helper->SelectTab(index("EditTab"));
        Helper->SetStartupTabs(Items.Get(RibbonItem::ViewTab));
        EXPECT_EQ(ribbon->ActiveTab(), qobject_cast<TRibbonTab*>(Items.Find(c.Front))) << c.Startup;
        // Whether the home tab shows follows its own setting, even when the startup position is
        // refused.
        EXPECT_EQ(Items.Get(RibbonItem::HomeTab)->TabVisible(), c.Home);
    }
    Helper->SelectTab(index("ViewTab"));
    Host->Main.resize(1700, 700);
    Open(dtUInt16, 320, 200, 8);
    // Lets the resize and the new document's layout and painting take effect before the picture is
    // taken.
    QCoreApplication::processEvents();
    EXPECT_FALSE(SaveScreenshot(Host->Main, "main-ribbon-view").isEmpty());
    // Brought back because the loop below selects it for its screenshot.
    Helper->SetTabState(index("MeasureTab"), true);
    for (const char* tab : {"EditTab", "MeasureTab"}) {
        Helper->SelectTab(index(tab));
        QCoreApplication::processEvents();
        EXPECT_FALSE(SaveScreenshot(*Host->Ribbon, QStringLiteral("main-ribbon-") + tab).isEmpty());
    }
}

}  // namespace
}  // namespace apptest
