// The rules every parameter kind follows, driven through a small kind of the
// test's own: a 64-bit integer on a driver parameter of the simulated camera.
#include "camera/params/ZorvikParam.h"

#include <gtest/gtest.h>

#include "SimCameraFixture.h"
#include "camera/driver/ZorvikExceptions.h"

namespace {

// Also the name of the registry key the options are stored under, in upper case and with its
// braces, as the options test spells it out.
constexpr TGUID TestID = GuidConstant("{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}");

// Supplies just what differs between kinds: how a value is written to and read from the driver,
// shown as text and stored. The rules on sources, links and pending writes come from the base
// classes, which call these overrides.
class TTestParam : public TZorvikParamOf<std::int64_t> {
public:
    // The blanks around the name are intended: the base trims them, and Name() has to give "Test
    // Value".
    TTestParam(TZorvikParamsInterface* AParams, std::uint32_t ANativeID)
        : TZorvikParamOf(AParams, TestID, "  Test Value ", ANativeID) {}
    void Initialise(TParamInitOption InitOption) override {
        // Has to run first, because it settles the access that the next lines depend on. If the
        // driver refuses the access read it raises, and no profile is filled.
        TZorvikParam::Initialise(InitOption);
        std::int64_t current = 0;
        // A parameter that cannot be read is not asked for its value, and its profiles then start
        // at 0.
        if (IsReadableAccess()) DriverGet(TZorvikParamAttribute::Current, &current);
        // The value found at the start serves as the default. The simulated parameter starts at 3,
        // which is why psDefault means 3 in the tests below.
        fDefaultValue = current;
        FillProfiles(current, fAccess == paReadOnly ? psDefault : psUser);
    }
    std::string GetAsString(std::int32_t iProfile) const override {
        return AppendUnits(std::to_string(ProfileValue(iProfile)));
    }
    // Without units, unlike GetAsString.
    std::string DefaultAsString() const override { return std::to_string(fDefaultValue); }
    void WriteOptions(const std::string& Root) override { WriteProfileOptions(Root); }
    void ReadOptions(const std::string& Root) override { ReadProfileOptions(Root); }
    // Counts the calls of DriverWrite, so that a write left out can be told from a write of the
    // same value.
    std::int32_t Writes = 0;

protected:
    void DriverWrite(const std::int64_t& AValue) override {
        ++Writes;
        DriverSet(&AValue);
    }
    // The attribute is passed through, so the base can load a limit such as Max into a profile as
    // well as the current value. A refused read raises from DriverGet.
    std::int64_t DriverRead(TZorvikParamAttribute Attribute) override {
        std::int64_t value = 0;
        DriverGet(Attribute, &value);
        return value;
    }
    void WriteValueOption(TRegistryHelper& Registry, std::int32_t iProfile) override {
        Registry.PutInt64("Value", ProfileValue(iProfile));
    }
    void ReadValueOption(TRegistryHelper& Registry, std::int32_t iProfile) override {
        std::int64_t v = 0;
        // A stored value is taken only if it is complete, 8 bytes, and between 0 and 100.
        // Otherwise StoreOption is not called and the profile keeps what it had, as with the 1000
        // in the last test.
        if (Registry.GetBinaryData("Value", &v, 8) == 8 && v >= 0 && v <= 100) StoreOption(iProfile, v);
    }
};

class ParamTest : public SimCameraTest {
protected:
    void SetUp() override {
        SimCameraTest::SetUp();
        Start();
        param = std::make_unique<TTestParam>(camera->Params(), PARAM_DD_RETRIES);
        param->Initialise(pioReadValues);
        // Attached after Initialise, so each test starts with an empty log.
        log = std::make_unique<TEventLog>(param.get());
    }
    void TearDown() override {
        // The log goes first, since its destructor takes its handlers off the parameter. The
        // parameter goes before the fixture's TearDown, which destroys the camera and unloads the
        // driver.
        log.reset();
        param.reset();
        SimCameraTest::TearDown();
    }
    std::unique_ptr<TTestParam> param;
    std::unique_ptr<TEventLog> log;
};

TEST_F(ParamTest, ResolvesItsAccessAndStartsEveryProfile) {
    EXPECT_EQ(param->Name(), "Test Value");
    EXPECT_EQ(param->Access(), paReadWrite);
    EXPECT_EQ(param->ValueCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(param->ProfileValue(i), 3);
        EXPECT_TRUE(param->GetVisible(i));
    }
    EXPECT_EQ(param->GetSource(0), psUser);
    EXPECT_EQ(param->GetSource(1), psUser);
    // Profiles from 2 on start linked to profile 1, although Initialise fills a writable parameter
    // with psUser.
    EXPECT_EQ(param->GetSource(2), psLink);
    // an access fixed beforehand is kept and the driver is not asked
    TTestParam fixed(camera->Params(), PARAM_DD_RETRIES);
    fixed.SetAccess(paReadOnly);
    fixed.Initialise(pioReadValues);
    EXPECT_EQ(fixed.Access(), paReadOnly);
    // Access is fixed once Initialise has run, and a later SetAccess is ignored without an error.
    fixed.SetAccess(paReadWrite);  // too late
    EXPECT_EQ(fixed.Access(), paReadOnly);
    EXPECT_EQ(fixed.GetSource(3), psDefault);

    // a failed access read names the identifier and no attribute
    TTestParam missing(camera->Params(), 0x06FF0FFF);
    try {
        missing.Initialise(pioReadValues);
        FAIL();
    } catch (const EZorvikParamFail& e) {
        EXPECT_EQ(e.Location(), TZorvikFunction::fn_get_param);
        EXPECT_EQ(e.ParamID(), 0x06FF0FFFu);
        EXPECT_EQ(e.Attribute(), ZorvikNoAttribute);
    }
}

TEST_F(ParamTest, ProfileZeroWritesAtOnceOrWaitsWhileBusy) {
    param->SetProfileValue(0, 3);  // already held: nothing at all
    EXPECT_TRUE(log->Take().empty());
    EXPECT_EQ(param->Writes, 0);

    // Makes profile 3 follow profile 0 in place of profile 1. That is why the next write reports
    // "change 3" but not "change 2".
    param->SetSource(3, psNoChange);
    log->Take();
    param->SetProfileValue(0, 7);
    EXPECT_EQ(log->Take(), (std::vector<std::string>{"change 0", "change 3"}));
    EXPECT_EQ(DriverValue(PARAM_DD_RETRIES), 7);
    EXPECT_FALSE(param->WritePending());

    // Live view makes the camera busy: profile 0 takes the 9 at once, while the driver keeps 7
    // until the pending write is carried out.
    camera->SetStates({csOpen, csLive});
    param->SetProfileValue(0, 9);
    EXPECT_TRUE(param->WritePending());
    EXPECT_EQ(DriverValue(PARAM_DD_RETRIES), 7);
    camera->SetStates({csOpen});
    // Profile 2 still holds 3, yet the driver ends at 9: with a write pending, Apply sends that
    // one and does not copy the profile. The Apply(1) below finds nothing pending and brings the 3
    // to profile 0 and to the driver.
    param->Apply(2);  // a pending write goes first
    EXPECT_FALSE(param->WritePending());
    EXPECT_EQ(DriverValue(PARAM_DD_RETRIES), 9);
    param->Apply(1);
    EXPECT_EQ(param->ProfileValue(0), 3);
    EXPECT_EQ(DriverValue(PARAM_DD_RETRIES), 3);
}

TEST_F(ParamTest, ProfileOneReachesTheCameraOnlyDuringLiveView) {
    param->SetProfileValue(1, 5);
    EXPECT_EQ(log->Take(), (std::vector<std::string>{"change 1", "change 2", "change 3"}));
    EXPECT_EQ(param->ProfileValue(0), 3);
    camera->SetStates({csOpen, csLive});
    param->SetProfileValue(1, 6);
    // Profile 1 and its links report first, profile 0 last. The value reaches profile 0 at once
    // but the camera only later, because live view also makes the write wait.
    EXPECT_EQ(log->Take(), (std::vector<std::string>{"change 1", "change 2", "change 3", "change 0"}));
    EXPECT_EQ(param->ProfileValue(0), 6);
    EXPECT_TRUE(param->WritePending());
}

TEST_F(ParamTest, ProfilesLinkedToOneThatFollowsTheCameraFollowToo) {
    param->SetSource(1, psNoChange);  // already profile 0's value
    // The numbers in the log are those of TParamSource: 0 is psUser, 1 psLink, 2 psDefault and 3
    // psNoChange. Profile 1 already held 3 like profile 0, so its source changes but no value
    // does.
    EXPECT_EQ(log->Take(), (std::vector<std::string>{"source 1 0>3"}));
    param->SetProfileValue(0, 7);
    // The change runs down a chain: profile 1 follows profile 0, and profiles 2 and 3 follow
    // profile 1.
    EXPECT_EQ(log->Take(), (std::vector<std::string>{"change 0", "change 1", "change 2", "change 3"}));
    EXPECT_EQ(param->ProfileValue(2), 7);
    EXPECT_EQ(param->ProfileValue(3), 7);
    // a refused write takes the camera's value back, everywhere it was followed
    ASSERT_TRUE(sim->sim_refuse_value(nullptr, PARAM_DD_RETRIES, 50, 42));
    EXPECT_THROW(param->SetProfileValue(0, 50), EZorvikParamFail);
    EXPECT_EQ(param->ProfileValue(3), 7);
    log->Take();
    // a source change that gives profile 1 a value passes it on as well
    param->SetSource(1, psDefault);
    // Profile 1 goes from 7 back to the default 3 and takes its links along. The source event
    // comes after the value events, so a handler of it already sees the new values.
    EXPECT_EQ(log->Take(), (std::vector<std::string>{"change 1", "change 2", "change 3", "source 1 3>2"}));
    EXPECT_EQ(param->ProfileValue(3), 3);
}

TEST_F(ParamTest, LinkedProfilesFollowTheLiveLinkAction) {
    system->SetLiveLinkAction(llaUnlinkOnWrite);
    param->SetProfileValue(2, 8);
    // Writing to a linked profile under this action breaks its link. The value is reported before
    // the source.
    EXPECT_EQ(log->Take(), (std::vector<std::string>{"change 2", "source 2 1>0"}));
    EXPECT_EQ(param->GetSource(2), psUser);

    system->SetLiveLinkAction(llaTwoWayEdit);
    param->SetProfileValue(3, 11);
    // Under two-way editing the link stays and the value goes back to profile 1. Profile 2 was
    // unlinked above and keeps its 8.
    EXPECT_EQ(log->Take(), (std::vector<std::string>{"change 3", "change 1"}));
    EXPECT_EQ(param->ProfileValue(1), 11);
    EXPECT_EQ(param->ProfileValue(2), 8);  // no longer linked

    system->SetLiveLinkAction(llaDisable);
    param->SetProfileValue(3, 12);
    // The value is still stored, in profile 3 alone, and the link stays. GetSettable answers false
    // for such a profile, but SetProfileValue does not enforce it.
    EXPECT_EQ(log->Take(), (std::vector<std::string>{"change 3"}));
    EXPECT_EQ(param->GetSource(3), psLink);
    EXPECT_TRUE(param->GetSettable(1));
    EXPECT_FALSE(param->GetSettable(3));
    system->SetLiveLinkAction(llaUnlinkOnWrite);
    EXPECT_TRUE(param->GetSettable(3));
}

TEST_F(ParamTest, SourcesCopiesAndProfiles) {
    param->SetProfileValue(2, 20);  // linked, llaDisable: stays linked
    log->Take();
    param->SetSource(2, psDefault);
    EXPECT_EQ(log->Take(), (std::vector<std::string>{"change 2", "source 2 1>2"}));
    EXPECT_TRUE(param->GetEqualsDefault(2));
    // Setting the source a profile already has does nothing and sends no event.
    param->SetSource(2, psDefault);
    EXPECT_TRUE(log->Take().empty());
    param->SetSource(1, psDefault);  // already the default: only the source
    EXPECT_EQ(log->Take(), (std::vector<std::string>{"source 1 0>2"}));

    param->CopyValue(0, 3);  // linked: not a user profile
    EXPECT_TRUE(log->Take().empty());
    param->SetSource(3, psUser);
    param->SetProfileValue(0, 30);
    param->CopyValue(0, 3);
    EXPECT_EQ(param->ProfileValue(3), 30);

    param->AddProfile(3);
    EXPECT_EQ(param->ValueCount(), 5);
    // The new profile is appended as a copy of profile 3, with both its value and its source.
    EXPECT_EQ(param->ProfileValue(4), 30);
    EXPECT_EQ(param->GetSource(4), psUser);
    // Later profiles move down by one, so index 4 is now past the end. An index out of range
    // raises EArgumentError in reading, writing, source queries and Apply alike.
    param->DeleteProfile(1);
    EXPECT_EQ(param->ValueCount(), 4);
    EXPECT_THROW(param->ProfileValue(4), EArgumentError);
    EXPECT_THROW(param->SetProfileValue(-1, 1), EArgumentError);
    EXPECT_THROW(param->GetSource(9), EArgumentError);
    EXPECT_THROW(param->Apply(-1), EArgumentError);
    // Links the profiles from 2 on. Profile 1 is what they follow and keeps its own source.
    param->LinkAllProfiles();
    EXPECT_EQ(param->GetSource(2), psLink);
    EXPECT_EQ(param->GetSource(3), psLink);
    EXPECT_EQ(param->GetSource(1), psDefault);
}

TEST_F(ParamTest, ARefusedWriteLeavesProfileZeroMirroringTheCamera) {
    ASSERT_TRUE(sim->sim_refuse_value(nullptr, PARAM_DD_RETRIES, 50, 42));
    log->Take();
    try {
        param->SetProfileValue(0, 50);
        FAIL();
    } catch (const EZorvikParamFail& e) {
        // The error names the refused write, although the camera's value is read back before it
        // reaches the caller.
        EXPECT_EQ(e.Location(), TZorvikFunction::fn_set_param);
        EXPECT_EQ(e.ParamID(), PARAM_DD_RETRIES);
        EXPECT_EQ(e.Attribute(), ZorvikNoAttribute);
    }
    EXPECT_EQ(param->ProfileValue(0), 3);
    // Two events: the first for 3 to 50, the second for the return to 3 after the refusal. A
    // listener therefore sees a value the camera never took, but is told of the correction.
    EXPECT_EQ(log->Take(), (std::vector<std::string>{"change 0", "change 0"}));
    EXPECT_FALSE(param->WritePending());
    EXPECT_EQ(DriverValue(PARAM_DD_RETRIES), 3);
}

TEST_F(ParamTest, ReadsTheDriverOnlyOnADifference) {
    param->ReadFromCamera(0, TZorvikParamAttribute::Current);
    EXPECT_TRUE(log->Take().empty());
    std::int64_t five = 5;
    // Written past the parameter, which does not notice. Its profiles keep 3 until ReadFromCamera
    // is called, and then only the named profile gets the 5.
    ASSERT_TRUE(qv_set_param(handle, PARAM_DD_RETRIES, &five));
    param->ReadFromCamera(2, TZorvikParamAttribute::Current);
    EXPECT_EQ(log->Take(), (std::vector<std::string>{"change 2"}));
    EXPECT_EQ(param->ProfileValue(2), 5);
    param->ReadFromCamera(1, TZorvikParamAttribute::Max);
    // The simulated driver's upper limit for this parameter, also the bound used in
    // ReadValueOption.
    EXPECT_EQ(param->ProfileValue(1), 100);
    EXPECT_THROW(param->ReadFromCamera(1, TZorvikParamAttribute(99)), EZorvikParamFail);
}

TEST_F(ParamTest, AttributeTexts) {
    EXPECT_EQ(param->GetAttributeAsString(patID, 0), "{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}");
    EXPECT_EQ(param->GetAttributeAsString(patNativeID, 0), "0x06000003");
    TTestParam upper(camera->Params(), 0x0602003A);
    // The text form uses lower-case hexadecimal digits, unlike the identifier in the camera-state
    // element. The parameter needs no Initialise for this.
    EXPECT_EQ(upper.GetNativeIDAsString(), "0x0602003a");
    EXPECT_EQ(param->GetAttributeAsString(patAccess, 0), "Read-write");
    EXPECT_EQ(param->GetAttributeAsString(patSource, 2), "Linked to Live View");
    EXPECT_EQ(param->GetAttributeAsString(patCurrent, 0), "3");
    // A number outside the enumeration gives a fixed text and does not raise, here and in the two
    // calls below.
    EXPECT_EQ(param->GetAttributeAsString(TParamAttribute(42), 0), "<unknown attribute>");
    EXPECT_EQ(ParamSourceAsString(TParamSource(9)), "<unknown source>");
    EXPECT_EQ(ParamAccessAsString(TParamAccess(9)), "<unknown access>");
    EXPECT_EQ(param->AppendUnits("5"), "5");
    param->SetSimpleUnits("ms");
    EXPECT_TRUE(param->HasUnits());
    EXPECT_EQ(param->GetAsString(0), "3 ms");
    // SetSimpleUnits changes the units without sending the "units" event.
    EXPECT_TRUE(log->Take().empty());
}

TEST_F(ParamTest, OptionsStoreEveryProfileAndReadBackProfilesFromOne) {
    const std::string root = "\\Software\\Test\\Settings";
    // Unlinked so that it can hold its own 60. Profile 2 stays linked and takes the 40 of profile
    // 1, which is what its key must show below.
    param->SetSource(3, psUser);
    param->SetProfileValue(1, 40);
    param->SetProfileValue(3, 60);
    param->WriteOptions(root);
    {
        TRegistryHelper r;
        ASSERT_TRUE(r.OpenKey(root + "\\{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}", false));
        EXPECT_EQ(r.GetString("Name", ""), "Test Value");
        std::uint8_t id[4] = {};
        EXPECT_EQ(r.GetBinaryData("Zorvik ID", id, 4), 4);
        // The identifier is stored as four bytes, lowest first: 0x06000003 begins with 0x03 and
        // ends with 0x06.
        EXPECT_EQ(id[0], 0x03);
        EXPECT_EQ(id[3], 0x06);
        ASSERT_TRUE(r.OpenKey("Profiles\\2", false));
        EXPECT_EQ(r.GetString("Display", ""), "40");
        EXPECT_EQ(r.GetInteger("Source", -1), int(psLink));
        EXPECT_TRUE(r.GetBool("Visible", false));
        // The full path is needed here, because the helper now stands in the key of profile 2 and
        // a relative path would be looked up from there.
        ASSERT_TRUE(r.OpenKey(root + "\\{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}\\Profiles\\3", false));
        EXPECT_EQ(r.GetString("Display", ""), "60");
    }
    TTestParam fresh(camera->Params(), PARAM_DD_RETRIES);
    fresh.Initialise(pioReadValues);
    // Declared after the parameter and so destroyed before it, as its destructor still uses the
    // parameter.
    TEventLog freshLog(&fresh);
    fresh.ReadOptions(root);
    EXPECT_EQ(fresh.ProfileValue(0), 3);
    EXPECT_EQ(fresh.ProfileValue(1), 40);
    EXPECT_EQ(fresh.ProfileValue(2), 40);
    // linked again at the opening: it follows profile 1, not its stored value
    EXPECT_EQ(fresh.GetSource(3), psLink);
    EXPECT_EQ(fresh.ProfileValue(3), 40);
    // Reading the options changed profiles 1 to 3 from 3 to 40 without an event, so listeners have
    // to refresh by themselves after it.
    EXPECT_TRUE(freshLog.Take().empty());

    // a value the kind refuses leaves profile 1, and its links, as they were
    {
        TRegistryHelper r;
        ASSERT_TRUE(r.OpenKey(root + "\\{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}\\Profiles\\1", false));
        // Above the 100 that ReadValueOption allows. The block ends before the options are read
        // again, which closes this helper first.
        r.PutInt64("Value", 1000);
    }
    TTestParam refused(camera->Params(), PARAM_DD_RETRIES);
    refused.Initialise(pioReadValues);
    refused.ReadOptions(root);
    EXPECT_EQ(refused.ProfileValue(1), 3);
    // Profile 3 had 60 stored, but it is linked again and follows profile 1, which stayed at 3.
    EXPECT_EQ(refused.ProfileValue(3), 3);
}

}  // namespace
