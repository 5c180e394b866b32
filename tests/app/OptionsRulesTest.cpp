// The options dialog's rules without the dialog: the percentile rules, the
// lists and the values their items stand for, and storing the controls back
// (checked before anything changes; the server told only of new percentiles).

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "app/OptionsRules.h"
#include "app/ShellSettings.h"
#include "core/AppSettings.h"
#include "core/EventClasses.h"
#include "display/DisplayModes.h"
#include "files/FileCommands.h"
#include "documents/WindowSettings.h"
#include "files/VideoSettings.h"
#include "platform/registry/SettingsStore.h"
#include "platform/text/ResourceStrings.h"

namespace apptest {
namespace {

// Drives the options rules as plain functions over a TOptionsValues: LoadOptions fills it from the
// settings, the Changed functions keep its percentile fields in step, and ApplyOptions checks it
// and writes it back. The OptionsRules tests do without settings store and server, while the
// OptionsRulesTest ones need both. For those the watch is added to the server's percentile event,
// and what it records shows whether, with which values and in whose name the views were told.
struct TPercentWatch : TObject {
    std::vector<std::pair<double, double>> Calls;
    TObject* Sender = nullptr;
    void OnPercent(TObject* S, double Lo, double Hi) {
        Sender = S;
        Calls.emplace_back(Lo, Hi);
    }
};

class OptionsRulesTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        Server->OnPercentiles()->Add(&Watch, &TPercentWatch::OnPercent);
    }
    // The watch is not taken off the event: the server goes in AppTest::TearDown, while the watch,
    // a member, lives on until the fixture is destroyed.
    void TearDown() override {
        SetResourceStringTable({});
        AppTest::TearDown();
    }
    TPercentWatch Watch;
    TObject Sender;
};

TEST(OptionsRules, SymmetryTakesTheNearestIntegersWithHalvesToEven) {
    struct Case {
        double Black, White;
        bool Symmetric;
    };
    const Case cases[] = {
        {0.5, 99.5, true},   // 0 + 100
        {1.2, 99.5, false},  // 1 + 100
        {0.4, 99.6, true},   // 0 + 100
        {2.5, 97.5, true},   // 2 + 98
        {1.5, 98.5, true},   // 2 + 98
        {0.5, 99.4, false},  // 0 + 99
        {0, 100, true},
        {60, 40, true},
    };
    // Each value is rounded by itself and the two must add up to 100. Rounding halves up would
    // turn 0.5 and 99.5, the values ResetPercentiles sets, into 1 + 100 = 101 and call them
    // asymmetric.
    for (const Case& c : cases) EXPECT_EQ(PercentilesSymmetric(c.Black, c.White), c.Symmetric) << c.Black << " " << c.White;
    EXPECT_EQ(RoundHalfEven(0.5), 0);
    EXPECT_EQ(RoundHalfEven(1.5), 2);
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(99.5), 100);
    EXPECT_EQ(RoundHalfEven(2.51), 3);
}

TEST(OptionsRules, PercentileControlsFollowEachOther) {
    TOptionsValues v;
    v.Symmetry = true;
    v.Black = 2;  // typed into the black spin
    BlackChanged(v);
    // White follows as 100 - 2; the other way round, white 97 gives black 3 below.
    EXPECT_EQ(v.White, 98);
    v.White = 97;
    WhiteChanged(v);
    EXPECT_EQ(v.Black, 3);

    // the lock unchecks symmetry and holds black at 0
    v.LockBlack = true;
    LockBlackChanged(v);
    EXPECT_FALSE(v.Symmetry);
    EXPECT_EQ(v.Black, 0);
    EXPECT_FALSE(v.BlackEnabled);
    v.White = 90;
    WhiteChanged(v);
    EXPECT_EQ(v.Black, 0);  // no symmetry any more
    v.LockBlack = false;
    LockBlackChanged(v);
    EXPECT_TRUE(v.BlackEnabled);

    // checking symmetry releases the lock and mirrors black
    v.LockBlack = true;
    LockBlackChanged(v);
    v.Symmetry = true;
    SymmetryChanged(v);
    EXPECT_FALSE(v.LockBlack);
    EXPECT_TRUE(v.BlackEnabled);
    // Black is still 0 from the lock, so white goes from 90 to 100 - 0.
    EXPECT_EQ(v.White, 100);

    ResetPercentiles(v);
    EXPECT_EQ(v.Black, 0.5);
    EXPECT_EQ(v.White, 99.5);
    EXPECT_TRUE(v.Symmetry);
    EXPECT_FALSE(v.LockBlack);
}

TEST(OptionsRules, ResolutionItemsStandForTheirHeights) {
    struct Case {
        std::int32_t Value;
        bool Checked;
        std::int32_t Index;
    };
    const Case cases[] = {{720, true, 3}, {0, false, 2}, {-5, false, 2}, {1000, true, -1}, {4320, true, 0}, {72, true, -1}};
    for (const Case& c : cases) {
        bool checked = false;
        // 99 is no item, so a call that leaves the index unset is noticed.
        std::int32_t index = 99;
        ShowResolution(c.Value, checked, index);
        // 720 sits at index 3 and 4320 at 0. A value of 0 or less shows unchecked with index 2,
        // the 1080p item. A positive height that matches no item, such as 1000 or 72, stays
        // checked with nothing selected.
        EXPECT_EQ(checked, c.Checked) << c.Value;
        EXPECT_EQ(index, c.Index) << c.Value;
    }
    EXPECT_EQ(ResolutionItems()[3], "720p HDTV");
    EXPECT_EQ(ResolutionItems()[2], "1080p Full HD");
    EXPECT_EQ(StoredResolution(true, 3), 720);
    EXPECT_EQ(StoredResolution(true, -1), 0);  // checked, nothing selected
    EXPECT_EQ(StoredResolution(false, 3), 0);
    // a translated caption is never read back
    SetResourceStringTable({{"SOptionsResolutionHD", "HD-Fernsehen (720 Zeilen)"}});
    EXPECT_EQ(ResolutionItems()[3], "HD-Fernsehen (720 Zeilen)");
    EXPECT_EQ(StoredResolution(true, 3), 720);
    // This test has no fixture to empty the table, so it does so itself.
    SetResourceStringTable({});
}

TEST(OptionsRules, ListItemsOfScanModesAndContainers) {
    EXPECT_EQ(ScanModeItems(), (TStrings{"Absolute", "Histogram", "Full range"}));
    EXPECT_EQ(ScanModeItem(dmHistogram), 1);
    EXPECT_EQ(ScanModeItem(dmFull), 2);
    // dmAuto is not among the three items, so nothing is selected.
    EXPECT_EQ(ScanModeItem(dmAuto), -1);
    EXPECT_EQ(ContainerItems().size(), 3u);
    EXPECT_EQ(ContainerItem(".mp4"), 0);
    EXPECT_EQ(ContainerItem(".AVI"), 1);
    EXPECT_EQ(ContainerItem(".mov"), 2);
    EXPECT_EQ(ContainerItem(".xyz"), -1);
    EXPECT_EQ(ContainerItem(""), -1);
}

TEST_F(OptionsRulesTest, ShowsTheLockAfterTheValues) {
    SetLoPercentF(1.2);
    SetHiPercentF(99.5);
    SetLockBlackToZero(false);
    TOptionsValues v = LoadOptions();
    EXPECT_EQ(v.Black, 1.2);
    EXPECT_FALSE(v.Symmetry);
    EXPECT_TRUE(v.BlackEnabled);
    SetLoPercentF(0.5);
    SetLockBlackToZero(true);
    v = LoadOptions();
    EXPECT_FALSE(v.Symmetry);  // 0.5 + 99.5 would be symmetric, but the lock applies after
    EXPECT_EQ(v.Black, 0);
    EXPECT_FALSE(v.BlackEnabled);
}

TEST_F(OptionsRulesTest, StoresEverythingAndSignalsOnlyNewPercentiles) {
    SetLoPercentF(0.5);
    SetHiPercentF(99.5);
    // A container the list does not offer: it loads as index -1, and storing with -1 leaves the
    // setting as it was.
    VideoSettings::SetDefaultContainer(".xyz");
    SetDefScanMonochrome(dmHistogram);
    SetDefScanColor(dmAbsolute);
    TOptionsValues v = LoadOptions();
    EXPECT_EQ(v.ContainerIndex, -1);
    EXPECT_EQ(v.ColorIndex, 0);

    // unchanged percentiles: no notification; an unknown container is kept
    v.MonoIndex = 2;
    v.ColorIndex = -1;  // nothing selected: the setting stays
    v.BitrateText = "8000";
    v.ResolutionChecked = true;
    v.ResolutionIndex = 3;
    v.StartupTab = 2;
    v.DisableLanguages = true;
    // v still holds the stored percentiles 0.5 and 99.5, so the watch stays silent while the other
    // settings are written.
    ASSERT_TRUE(ApplyOptions(v, 0.5, 99.5, &Sender));
    EXPECT_TRUE(Watch.Calls.empty());
    EXPECT_EQ(VideoSettings::DefaultContainer(), ".xyz");
    EXPECT_EQ(DefScanMonochrome(), dmFull);
    EXPECT_EQ(DefScanColor(), dmAbsolute);
    EXPECT_EQ(VideoSettings::DefaultBitrate(), 8000);
    EXPECT_EQ(MaxResolution(), 720);
    EXPECT_EQ(ShellSettings().StartupTab, 2);
    EXPECT_FALSE(ShellSettings().LanguageEnabled);

    // black 60 and white 40 are stored swapped, and the views are told
    v.Black = 60;
    v.White = 40;
    v.ContainerIndex = 1;
    v.StartupTab.reset();  // no ribbon: the start-up tab stays
    ASSERT_TRUE(ApplyOptions(v, 0.5, 99.5, &Sender));
    EXPECT_EQ(LoPercentF(), 40);
    EXPECT_EQ(HiPercentF(), 60);
    ASSERT_EQ(Watch.Calls.size(), 1u);
    // One call for the pair, already in order: low 40, high 60.
    EXPECT_EQ(Watch.Calls[0], std::make_pair(40.0, 60.0));
    EXPECT_EQ(Watch.Sender, &Sender);
    EXPECT_EQ(VideoSettings::DefaultContainer(), ".avi");
    EXPECT_EQ(ShellSettings().StartupTab, 2);

    // and the store holds it at the next start
    SetLoPercentF(0.5);
    SetHiPercentF(99.5);
    SetMaxResolution(0);
    // The settings in memory were overwritten just before, so the values read now can come only
    // from the store. No WriteSettings is called here, so ApplyOptions must have saved them
    // itself.
    Restart();
    ReadSettings();
    EXPECT_EQ(LoPercentF(), 40);
    EXPECT_EQ(HiPercentF(), 60);
    EXPECT_EQ(MaxResolution(), 720);
    EXPECT_EQ(VideoSettings::DefaultContainer(), ".avi");
}

TEST_F(OptionsRulesTest, ABitrateThatIsNoWholeNumberChangesNothing) {
    SetLoPercentF(0.5);
    SetHiPercentF(99.5);
    VideoSettings::SetDefaultBitrate(4096);
    WindowSettings().PromptOnClose = true;
    TOptionsValues v = LoadOptions();
    EXPECT_EQ(v.BitrateText, "4096");
    // These changes are valid by themselves; they are here to show that one bad field holds back
    // all of them.
    v.PromptOnClose = false;
    v.Black = 5;
    v.White = 95;
    const std::int64_t saves = Store().SaveCount();
    // A fraction, nothing, letters, a number beyond 32 bits and an exponent are all refused.
    for (const char* text : {"12.5", "", "abc", "99999999999", "1e3"}) {
        v.BitrateText = text;
        TOptionsError error;
        EXPECT_FALSE(ApplyOptions(v, 0.5, 99.5, &Sender, &error)) << text;
        EXPECT_EQ(error.Field, "Encode at specified bitrate:");
        EXPECT_NE(error.Message.find(text), std::string::npos) << error.Message;
    }
    EXPECT_TRUE(WindowSettings().PromptOnClose);
    EXPECT_EQ(LoPercentF(), 0.5);
    EXPECT_EQ(VideoSettings::DefaultBitrate(), 4096);
    EXPECT_TRUE(Watch.Calls.empty());
    EXPECT_EQ(Store().SaveCount(), saves);
    // Blanks around the number are allowed, and v still carries the changes held back before, so
    // this one call stores them and tells the views once.
    v.BitrateText = " 2048 ";
    EXPECT_TRUE(ApplyOptions(v, 0.5, 99.5, &Sender));
    EXPECT_EQ(VideoSettings::DefaultBitrate(), 2048);
    EXPECT_FALSE(WindowSettings().PromptOnClose);
    EXPECT_EQ(Watch.Calls.size(), 1u);
}

}  // namespace
}  // namespace apptest
