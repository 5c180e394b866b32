// The post-processing features of the simulated "SimCam-2048M".
#include "camera/params/ZorvikPostProcessing.h"

#include <gtest/gtest.h>

#include "SimCameraFixture.h"
#include "camera/params/ZorvikParams.h"
#include "core/RegistryHelper.h"

namespace {

// Checks the post-processing features of a simulated camera, from their names and order to
// writing, storing and failing. OpenFeatures opens the camera and then initialises the collection,
// which offers features that hold parameters. A parameter's value is written at once while the
// camera is idle and stays pending while it is live, until Apply sends it. ReadFromCamera and
// WriteToCamera on a feature go past the parameter objects, so the tests can compare both sides.
class PostProcessingTest : public SimCameraTest {
protected:
    void TearDown() override {
        // The collection was made from the camera's raw pointer, so it goes before the base class
        // takes the fixture down.
        pp.reset();
        SimCameraTest::TearDown();
    }
    void OpenFeatures(const std::string& Name = MonoCamera, const std::string& Config = "") {
        Open(Name, Config);
        pp = std::make_unique<TZorvikPostProcessing>(camera.get());
        pp->Initialise();
    }
    std::vector<std::string> FeatureNames() const {
        std::vector<std::string> names;
        for (auto* f : pp->Features()) names.push_back(f->Name());
        return names;
    }
    TZorvikPostProcessingParamInterface* Param(const std::string& Feature, const std::string& Name) const {
        auto* f = pp->FindFeature(Feature);
        // Null for an unknown feature; the tests use the result unchecked, so the names they pass
        // have to exist.
        return f ? f->FindParam(Name) : nullptr;
    }
    std::unique_ptr<TZorvikPostProcessing> pp;
};

// Records what the collection relays.
struct TRelayLog {
    std::vector<std::string> Entries;
    // Writes "feature/parameter", because a name such as "Enabled" occurs in more than one
    // feature.
    void Changed(TZorvikPostProcessingParamInterface* p) { Entries.push_back(p->Feature()->Name() + "/" + p->Name()); }
};

TEST_F(PostProcessingTest, FeaturesAndParametersWithTheirNames) {
    OpenFeatures(MonoCamera,
         "camera0.pp_feature = 302, gamma\ncamera0.pp_feature = 300, beta\ncamera0.pp_feature = 301, Alpha\n"
         "camera0.pp_param = 9999, , 0, 5, 1, 2\ncamera0.pp_feature = 303,");
    // Sorted without regard to case: "beta" stands before "Black Clipping", where a plain byte
    // comparison would put it after "Noise Smoothing". The feature configured without a name
    // appears as "Feature".
    EXPECT_EQ(FeatureNames(), (std::vector<std::string>{"Alpha", "beta", "Black Clipping", "Feature", "gamma",
                                                        "Hot Column Repair", "Noise Smoothing"}));
    // The cast picks the lookup by number; a string looks up by name and a pointer by identity.
    auto* smoothing = pp->FindFeature(std::uint16_t(1));
    ASSERT_NE(smoothing, nullptr);
    ASSERT_EQ(smoothing->Params().size(), 2u);
    EXPECT_EQ(smoothing->Params()[0]->Name(), "Enabled");
    EXPECT_EQ(smoothing->Params()[1]->Name(), "Level");
    // The parameter configured with an empty name belongs to the feature above it, "Alpha", and is
    // called "Param".
    EXPECT_EQ(pp->FindFeature(std::string("alpha"))->Params()[0]->Name(), "Param");
    EXPECT_EQ(pp->FindFeature(smoothing), smoothing);
    EXPECT_EQ(pp->FindFeature(std::uint16_t(999)), nullptr);

    auto* enabled = Param("Black Clipping", "Enabled");
    EXPECT_TRUE(enabled->IsBoolean());
    EXPECT_EQ(enabled->AsString(), "No");
    auto* repaired = Param("Hot Column Repair", "Columns Repaired");
    EXPECT_EQ(repaired->Access(), paReadOnly);
    auto* clip = Param("Black Clipping", "Black Clip");
    EXPECT_EQ(clip->AsString(), "100");
    EXPECT_TRUE(clip->EqualsDefault());
    EXPECT_EQ(clip->MaxValue(), 65535u);
    EXPECT_FALSE(pp->WritePending());
}

TEST_F(PostProcessingTest, ACameraWithoutFeaturesHasNone) {
    OpenFeatures(ColorCamera);
    EXPECT_TRUE(pp->Features().empty());
    EXPECT_FALSE(pp->WritePending());
    // With no features, even a forced Apply has nothing to write and must simply return.
    pp->Apply(true);
}

TEST_F(PostProcessingTest, ValuesAreWrittenAtOnceOrWhenApplied) {
    OpenFeatures();
    TRelayLog log;
    pp->OnParamChange()->Add(&log, &TRelayLog::Changed);
    auto* level = Param("Noise Smoothing", "Level");
    auto* smoothing = pp->FindFeature(std::string("Noise Smoothing"));
    // Spaces are trimmed and 250 is limited to the maximum, 10; limiting counts as success, and
    // only text that is no number is refused.
    EXPECT_TRUE(level->TryParseInput(" 250 "));
    EXPECT_EQ(level->Value(), 10u);
    EXPECT_EQ(smoothing->ReadFromCamera(1), 10u);
    // One entry, so limiting the value does not raise a second event.
    EXPECT_EQ(log.Entries, (std::vector<std::string>{"Noise Smoothing/Level"}));
    EXPECT_FALSE(level->TryParseInput("ten"));
    // one optional sign, as in the parameters' own entry
    for (const char* bad : {"+-5", "-+5", "--5", "++5", "+", "-", "+ 5"}) EXPECT_FALSE(level->TryParseInput(bad)) << bad;
    EXPECT_EQ(level->Value(), 10u);
    EXPECT_TRUE(level->TryParseInput("+5"));
    EXPECT_EQ(level->Value(), 5u);
    EXPECT_TRUE(level->TryParseInput("-5"));  // below the minimum: limited
    EXPECT_EQ(level->Value(), level->MinValue());
    // Moves the value off the minimum, so that the refused empty input below can be seen to change
    // nothing.
    EXPECT_TRUE(level->TryParseInput("10"));
    EXPECT_FALSE(level->TryParseInput(""));
    EXPECT_EQ(level->Value(), 10u);
    auto* repaired = Param("Hot Column Repair", "Columns Repaired");
    // A write to a read-only parameter is ignored without an exception.
    repaired->SetValue(5);  // read-only
    EXPECT_EQ(repaired->Value(), 0u);

    camera->SetStates({csOpen, csLive});
    level->SetValue(4);
    EXPECT_TRUE(pp->WritePending());
    // An Apply during live view drops nothing: the 4 stays pending and is sent by the next one.
    pp->Apply(false);  // busy: nothing
    EXPECT_TRUE(pp->WritePending());
    camera->SetStates({csOpen});
    pp->Apply(false);
    EXPECT_FALSE(pp->WritePending());
    EXPECT_EQ(smoothing->ReadFromCamera(1), 4u);
    // a forced write writes every parameter
    auto* clip = Param("Black Clipping", "Black Clip");
    std::uint32_t other = 7;
    auto* clipping = pp->FindFeature(std::string("Black Clipping"));
    // Changes the camera without the parameter knowing, so the two differ; the forced Apply has to
    // bring the parameter's own value back.
    clipping->WriteToCamera(1, other);
    EXPECT_EQ(clipping->ReadFromCamera(1), 7u);
    pp->Apply(true);
    EXPECT_EQ(clipping->ReadFromCamera(1), clip->Value());
    // The log is a local and the collection outlives it, so the handler is removed here.
    pp->OnParamChange()->Remove(&log, &TRelayLog::Changed);
}

TEST_F(PostProcessingTest, OptionsRoundTripAndRestoredValuesReachTheCamera) {
    OpenFeatures();
    const std::string root = "\\Software\\Test\\Cameras\\SM2048-0001\\Post Processing";
    Param("Noise Smoothing", "Level")->SetValue(7);
    Param("Black Clipping", "Black Clip")->SetValue(300);
    pp->WriteOptions(root);
    {
        TRegistryHelper r;
        ASSERT_TRUE(r.OpenKey(root + "\\Functions\\1", false));
        EXPECT_EQ(r.GetString("Name", ""), "Noise Smoothing");
        // Keys are built from the feature's and the parameter's numbers, with the name stored only
        // as a value beside them.
        ASSERT_TRUE(r.OpenKey(root + "\\Functions\\1\\Parameters\\11", false));
        EXPECT_EQ(r.GetInteger("Value", -1), 7);
        ASSERT_TRUE(r.OpenKey(root + "\\Functions\\4\\Parameters\\40", false));
        // Spoils the stored data on purpose: reading must skip 5 and leave 0, not limit it to 1.
        r.PutInteger("Value", 5);  // outside 0..1
        ASSERT_TRUE(r.OpenKey(root + "\\Functions\\201\\Parameters\\2011", false));
        r.PutInteger("Value", 50);  // read-only
    }
    // Sets values unlike the stored ones, so that 7 and 300 can only come from ReadOptions.
    Param("Noise Smoothing", "Level")->SetValue(2);
    Param("Black Clipping", "Black Clip")->SetValue(100);
    pp->ReadOptions(root);
    EXPECT_EQ(Param("Noise Smoothing", "Level")->Value(), 7u);
    // Asks the camera itself, since restoring has to write the value and not only hold it; that is
    // also why nothing is pending afterwards.
    EXPECT_EQ(pp->FindFeature(std::string("Noise Smoothing"))->ReadFromCamera(1), 7u);
    EXPECT_EQ(pp->FindFeature(std::string("Black Clipping"))->ReadFromCamera(1), 300u);
    EXPECT_EQ(Param("Black Clipping", "Enabled")->Value(), 0u);
    EXPECT_EQ(Param("Hot Column Repair", "Columns Repaired")->Value(), 0u);
    EXPECT_FALSE(pp->WritePending());
}

TEST_F(PostProcessingTest, AFailingDriverCallSkipsAStepAndNeverRaises) {
    OpenFeatures();
    for (const char* function : {"qv_get_param", "qv_set_param"}) {
        // Fails call 1, 4, 7 and so on up to 79, one in each pass.
        for (std::uint32_t n = 1; n < 80; n += 3) {
            ASSERT_TRUE(sim->sim_fail(function, n, 1, 7));
            EXPECT_NO_THROW(pp->Initialise()) << function << " " << n;
            // Runs with the fault still armed, so a call number that Initialise did not reach can
            // strike during the forced write.
            EXPECT_NO_THROW(pp->Apply(true));
            sim->sim_clear_faults();
            // This camera has three features of its own; a failure may remove some but must not
            // leave duplicates from an earlier pass.
            EXPECT_LE(pp->Features().size(), 3u);
            for (auto* f : pp->Features())
                for (auto* p : f->Params()) EXPECT_NO_THROW(p->TryParseInput("5"));
        }
    }
}

}  // namespace
