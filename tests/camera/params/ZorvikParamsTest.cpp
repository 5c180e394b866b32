// The parameter collection of the simulated cameras.
#include "camera/params/ZorvikParams.h"

#include <gtest/gtest.h>

#include "SimCameraFixture.h"
#include "camera/driver/ZorvikDiagnostics.h"
#include "camera/driver/ZorvikExceptions.h"
#include "camera/driver/ZorvikTaskDialog.h"
#include "camera/params/ZorvikMetadata.h"
#include "camera/params/ZorvikParamsNative.h"

namespace {

// Checks the parameter collection against a simulated camera: what Initialise builds, how profiles
// and events behave, when values reach the driver and what the registry brings back. Helpers look
// parameters up by name, while a log and a dialog presenter turn callbacks into lists that can be
// compared. Diagnostics switches and driver faults are set before Initialise, because that is
// where parameters are probed. A value set while the camera is live stays pending until Apply
// sends its profile to the driver.
class RecordingPresenter : public TTaskDialogPresenter {
public:
    std::vector<TTaskDialog> Shown;
    int Execute(const TTaskDialog& d) override {
        // Stores a copy, because d is only a reference to the caller's dialog; Execute then
        // returns at once, so no test waits for a user.
        Shown.push_back(d);
        return -1;
    }
};

class ParamsTest : public SimCameraTest {
protected:
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        // Keeps the order of Items(), which the name-order test depends on.
        for (TZorvikParamInterface* p : params->Items()) names.push_back(p->Name());
        return names;
    }
    template <class K>
    K* Find(const std::string& Name) const {
        // Gives null both for an unknown name and for a parameter of another class, so a test that
        // needs the parameter has to check the pointer before using it.
        return dynamic_cast<K*>(params->FindParam(Name));
    }
};

// Records the collection's profile and parameter events.
struct TCollectionLog {
    std::vector<std::string> Entries;
    TZorvikParams* Params;
    // The handlers are bound to this object's address, so a copy of the log would receive nothing
    // while the original went on recording.
    explicit TCollectionLog(TZorvikParams* AParams) : Params(AParams) {
        AParams->OnProfileAdd()->Add(this, &TCollectionLog::Added);
        AParams->OnProfileDelete()->Add(this, &TCollectionLog::Deleted);
        AParams->OnProfileNameChange()->Add(this, &TCollectionLog::Renamed);
        AParams->OnParamChange()->Add(this, &TCollectionLog::Changed);
    }
    void Added(TZorvikParamsInterface*, std::int32_t i) { Entries.push_back("add " + std::to_string(i)); }
    void Deleted(TZorvikParamsInterface* s, std::int32_t i) {
        // Reads the count while the event runs, which shows when it is raised: deleting the last
        // of five profiles logs "delete 4 of 5", so the profile is still counted at that moment.
        Entries.push_back("delete " + std::to_string(i) + " of " + std::to_string(s->ProfileCount()));
    }
    void Renamed(TZorvikParamsInterface*, std::int32_t i) { Entries.push_back("name " + std::to_string(i)); }
    void Changed(TZorvikParamInterface* p, std::int32_t i) {
        Entries.push_back("collection " + p->Name() + " " + std::to_string(i));
    }
};

TEST_F(ParamsTest, InitialiseMakesProfilesAndTheOfferedParametersInNameOrder) {
    Open();
    EXPECT_EQ(params->ProfileCount(), 4);
    EXPECT_EQ(params->GetProfileName(1), "Live View");
    EXPECT_EQ(params->GetProfileDescription(3), "Parameter values used when capturing a movie");
    std::vector<std::string> names = Names();
    ASSERT_GT(names.size(), 30u);
    // Compares neighbours without regard to case; equal names would pass, since only a result
    // above 0 means wrong order.
    for (std::size_t i = 1; i < names.size(); ++i) EXPECT_LE(CompareTextAscii(names[i - 1], names[i]), 0) << names[i];
    EXPECT_EQ(names.front(), "Accumulation Capable");

    EXPECT_EQ(params->FindParam(std::string("chip name")), params->FindParam(std::string("Chip Name")));
    // Needed beside the comparison above, which two null results would also satisfy.
    ASSERT_NE(params->FindParam(std::string("Chip Name")), nullptr);
    EXPECT_EQ(params->FindParam(std::string("Chip Name"))->GetAsString(0), "SIM2048M");
    EXPECT_EQ(params->FindProfile("live view"), 1);
    EXPECT_EQ(params->FindProfile("Stills"), -1);

    EXPECT_EQ(params->FindParam(std::string("Clearing Time"))->SimpleUnits(), "ns");
    EXPECT_EQ(params->FindParam(std::string("Clearing Time"))->GetAsString(0), "4096000 ns");
    auto* clearing = Find<TZorvikParamEnum>("Clearing Mode");
    ASSERT_NE(clearing, nullptr);
    EXPECT_EQ(clearing->GetValue(1), 2u);  // pre-sequence for live view
    EXPECT_EQ(clearing->GetValue(2), 2u);
    // Profile 3 starts out linked: it shows another profile's value until its source is set to
    // psUser.
    EXPECT_EQ(clearing->GetSource(3), psLink);
    EXPECT_EQ(params->FindParam(std::string("Expose Out Mode"))->Access(), paSelectable);
    EXPECT_EQ(params->FindParam(std::string("Parallel Size"))->Access(), paReadOnly);
    EXPECT_EQ(Find<TZorvikParamInteger>("Frame Buffer Size")->GetValue(0), 0);
    EXPECT_NE(Find<TZorvikParamTemperature>("Temperature Setpoint"), nullptr);
    EXPECT_NE(params->FindParam(TZorvikParams::ReadoutID), nullptr);
    EXPECT_FALSE(params->NativeParams().Contains(TZorvikNativeParam::ActualGain));  // not probed
    EXPECT_FALSE(params->NativeParams().Contains(TZorvikNativeParam::ReadNoise));

    // opening again starts from an empty collection
    const std::size_t count = params->Items().size();
    params->Initialise();
    // An unchanged count shows that a second Initialise replaces the parameters; appending would
    // have doubled it.
    EXPECT_EQ(params->Items().size(), count);
    EXPECT_EQ(params->ProfileCount(), 4);
    EXPECT_EQ(params->GetProfileDescription(3), "Parameter values used when capturing a movie");
    // Four profiles have the indices 0 to 3, so 4 is the first one out of range.
    EXPECT_THROW(params->GetProfileDescription(4), EArgumentError);
}

TEST_F(ParamsTest, SwitchesDecideWhatIsProbed) {
    // Has to be set before Open, because probing happens while the collection is initialised; a
    // later change only counts at the next Initialise.
    ZorvikDiagnostics().EnableActualGainParam = true;
    Open(ColorCamera);
    EXPECT_TRUE(params->NativeParams().Contains(TZorvikNativeParam::ColorMode));
    EXPECT_TRUE(params->NativeParams().Contains(TZorvikNativeParam::ActualGain));
    // The camera stays the same, so the missing ColorMode after the next Initialise comes from
    // this switch alone.
    ZorvikDiagnostics().IgnoreColorCapability = true;
    params->Initialise();
    EXPECT_FALSE(params->NativeParams().Contains(TZorvikNativeParam::ColorMode));
}

TEST_F(ParamsTest, AFailingParameterIsLeftOutAndShownOnlyWhenAsked) {
    Start();
    // Built by hand instead of through Open, so that the fault can be armed before the first
    // Initialise.
    params = std::make_unique<TZorvikParams>(camera.get());
    camera->SetCollection(params.get());
    RecordingPresenter presenter;
    SetTaskDialogPresenter(&presenter);
    // the first enumeration made is "BoF EoF Enabled"
    ASSERT_TRUE(sim->sim_fail("qv_enum_str_length", 1, 1, 7));
    params->Initialise();
    EXPECT_EQ(params->FindParam(std::string("BoF EoF Enabled")), nullptr);
    // Another enumeration survives, so one failure costs one parameter and not the rest of the
    // pass.
    EXPECT_NE(params->FindParam(std::string("Cooling Mode")), nullptr);
    EXPECT_TRUE(presenter.Shown.empty());

    ZorvikDiagnostics().ReportCameraStartupFailures = true;
    // Armed again for the second pass; the first fault was meant for a single call. One dialog in
    // the end means the silent pass added none.
    ASSERT_TRUE(sim->sim_fail("qv_enum_str_length", 1, 1, 7));
    params->Initialise();
    EXPECT_EQ(params->FindParam(std::string("BoF EoF Enabled")), nullptr);
    ASSERT_EQ(presenter.Shown.size(), 1u);
}

TEST_F(ParamsTest, EventsReachTheCollectionFirst) {
    Open();
    // Created after Open, so the events of the opening are not in the log.
    TCollectionLog log(params.get());
    auto* retries = Find<TZorvikParamInteger>("Device Driver Retries");
    ASSERT_NE(retries, nullptr);
    struct Later {
        // Points at the log's own vector; with both handlers writing to one list, the order of the
        // calls can be read from it.
        std::vector<std::string>* Entries;
        void Changed(TZorvikParamInterface*, std::int32_t i) { Entries->push_back("later " + std::to_string(i)); }
    } later{&log.Entries};
    retries->OnChange()->Add(&later, &Later::Changed);
    retries->SetValue(0, 9);
    EXPECT_EQ(log.Entries, (std::vector<std::string>{"collection Device Driver Retries 0", "later 0"}));
    // The listener is a local that dies before the parameter does, so it has to be taken off the
    // event here.
    retries->OnChange()->Remove(&later, &Later::Changed);
}

TEST_F(ParamsTest, ProfilesAddDeleteAndRename) {
    Open();
    TCollectionLog log(params.get());
    params->SetProfileName(2, "  Image ");
    // Names are trimmed before they are compared, so "  Image " equals the present name and raises
    // no event.
    EXPECT_TRUE(log.Entries.empty());
    params->SetProfileName(2, " Stills ");
    EXPECT_EQ(params->GetProfileName(2), "Stills");
    auto* retries = Find<TZorvikParamInteger>("Device Driver Retries");
    // Unlinks profile 2 first, so that 17 and the hidden state belong to it and can be told apart
    // in the copy.
    retries->SetSource(2, psUser);
    retries->SetValue(2, 17);
    retries->SetVisible(2, false);
    log.Entries.clear();
    // The new profile goes to the end, so its index is the old count, 4; value, source and
    // visibility come from profile 2.
    EXPECT_EQ(params->AddProfile("Mine", 2), 4);
    EXPECT_EQ(log.Entries, (std::vector<std::string>{"add 4"}));
    EXPECT_EQ(retries->GetValue(4), 17);
    EXPECT_EQ(retries->GetSource(4), psUser);
    EXPECT_FALSE(retries->GetVisible(4));
    EXPECT_EQ(params->GetProfileDescription(4), "");
    // Each parameter keeps its own entry per profile; one that had not grown with the collection
    // would throw here.
    for (TZorvikParamInterface* p : params->Items()) EXPECT_NO_THROW(p->GetSource(4)) << p->Name();
    log.Entries.clear();
    params->DeleteProfile(4);
    EXPECT_EQ(log.Entries, (std::vector<std::string>{"delete 4 of 5"}));
    EXPECT_EQ(params->ProfileCount(), 4);
    EXPECT_THROW(params->DeleteProfile(4), EArgumentError);
    EXPECT_THROW(params->AddProfile("x", 7), EArgumentError);
    // A refused source index must not leave a half-added profile behind.
    EXPECT_EQ(params->ProfileCount(), 4);
    EXPECT_THROW(params->GetProfileName(-1), EArgumentError);
    EXPECT_THROW(params->Apply("no such profile"), EArgumentError);
}

TEST_F(ParamsTest, PendingWritesAndLiveLinks) {
    Open();
    auto* retries = Find<TZorvikParamInteger>("Device Driver Retries");
    // While csLive is set the value is only stored and marked pending; the driver gets 12 from
    // Apply, once the camera is merely open.
    camera->SetStates({csOpen, csLive});
    retries->SetValue(1, 12);
    EXPECT_TRUE(params->WritePending());
    camera->SetStates({csOpen});
    params->Apply(1);
    EXPECT_FALSE(params->WritePending());
    EXPECT_EQ(DriverValue(PARAM_DD_RETRIES), 12);

    auto* clearing = params->FindParam(TZorvikParams::ClearingModeID);
    auto* readout = params->FindParam(TZorvikParams::ReadoutID);
    // The cast gives the braced list a single element type; with a TZorvikParamInteger pointer in
    // it, the type could not be deduced.
    for (TZorvikParamInterface* p : {clearing, readout, static_cast<TZorvikParamInterface*>(retries)})
        p->SetSource(3, psUser);
    params->SetLiveLinkAction(llaUnlinkOnWrite);
    EXPECT_EQ(clearing->GetSource(3), psUser);
    // Switching to llaTwoWayEdit links clearing and readout again although they were set to
    // psUser; llaUnlinkOnWrite had left them alone.
    params->SetLiveLinkAction(llaTwoWayEdit);
    EXPECT_EQ(clearing->GetSource(3), psLink);
    EXPECT_EQ(readout->GetSource(3), psLink);
    EXPECT_EQ(retries->GetSource(3), psUser);  // not one of the six
}

TEST_F(ParamsTest, OptionsRestoreProfilesOneToThree) {
    Open();
    const std::string root = "\\Software\\Test\\Cameras\\SM2048-0001\\Parameters";
    auto* retries = Find<TZorvikParamInteger>("Device Driver Retries");
    // Without its own source, profile 3 would follow profile 1 and 23 would not be a separate
    // value.
    retries->SetSource(3, psUser);
    retries->SetValue(1, 21);
    retries->SetValue(3, 23);
    retries->SetVisible(2, false);
    auto* fan = Find<TZorvikParamEnum>("Fan Speed Setpoint");
    fan->SetValue(1, 2);
    params->AddProfile("Mine", 1);
    params->WriteOptions(root);
    {
        TRegistryHelper r;
        ASSERT_TRUE(r.OpenKey(root + "\\Profiles", false));
        EXPECT_EQ(r.GetString("4", ""), "Mine");
        // Proves that profile 3 was stored, so the 21 read back later comes from the link and not
        // from a missing key.
        EXPECT_TRUE(r.OpenKey(root + "\\Settings\\{35DDCF78-ECE6-4423-B39C-1AADF4D9FAEF}\\Profiles\\3", false));
    }
    TZorvikParams fresh(camera.get());
    // Comes before ReadOptions, which fills in values of parameters that already exist.
    fresh.Initialise();
    fresh.ReadOptions(root);
    auto* r = dynamic_cast<TZorvikParamInteger*>(fresh.FindParam(std::string("Device Driver Retries")));
    // Profile 0 is not restored and keeps what Initialise gave it.
    EXPECT_EQ(r->GetValue(0), 3);
    EXPECT_EQ(r->GetValue(1), 21);
    EXPECT_EQ(r->GetValue(2), 21);
    EXPECT_EQ(r->GetSource(3), psLink);  // sources and visibility as initialised
    EXPECT_EQ(r->GetValue(3), 21);       // linked: profile 1's value, not the stored one
    EXPECT_TRUE(r->GetVisible(2));
    // "Mine" was written under "4", yet reading does not create it again.
    EXPECT_EQ(fresh.ProfileCount(), 4);
    EXPECT_EQ(dynamic_cast<TZorvikParamEnum*>(fresh.FindParam(std::string("Fan Speed Setpoint")))->GetValue(1), 2u);
}

}  // namespace

namespace {

// A driver call that fails anywhere during the opening leaves that parameter
// out (or a value at its default) and never escapes Initialise.
TEST_F(ParamsTest, AFailingDriverCallAnywhereNeverEscapesInitialise) {
    Open(MonoCamera, "camera0.em_gain = on");
    // The fault-free count is the upper limit for each faulty pass and the exact target for the
    // last one.
    const std::size_t complete = params->Items().size();
    for (const char* function : {"qv_get_param", "qv_set_param", "qv_enum_str_length", "qv_get_enum_param"}) {
        // Moves the failing call through the opening in steps of 13: 1, 14, 27 and so on up to
        // 391, for each of the four functions.
        for (std::uint32_t n = 1; n < 400; n += 13) {
            ASSERT_TRUE(sim->sim_fail(function, n, 1, 7));
            EXPECT_NO_THROW(params->Initialise()) << function << " " << n;
            // Cleared before the checks, so that a fault the opening never reached cannot hit them
            // or the next pass.
            sim->sim_clear_faults();
            EXPECT_EQ(params->ProfileCount(), 4);
            EXPECT_LE(params->Items().size(), complete);
            for (TZorvikParamInterface* p : params->Items()) EXPECT_NO_THROW(p->GetAsString(3)) << p->Name();
            // Metadata has to cope with whatever parameters the faulty pass left out.
            EXPECT_NO_THROW(TZorvikMetadata(camera.get(), 3));
        }
    }
    params->Initialise();
    // The full count returns, so no earlier failure leaves a lasting gap.
    EXPECT_EQ(params->Items().size(), complete);
}

}  // namespace
