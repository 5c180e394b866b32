// The driver parameter kinds against the simulated camera "SimCam-2048M".
#include "camera/params/ZorvikParamsNative.h"

#include <gtest/gtest.h>

#include <cmath>

#include "SimCameraFixture.h"
#include "camera/driver/ZorvikExceptions.h"

namespace {

// Runs the driver parameter kinds against a simulated monochrome camera and compares what a
// parameter reports with what the driver holds. Make() builds a parameter on the fixture's camera
// and initialises it; a test then sets values or types text, and checks the outcome through
// GetValue, DriverValue or the signals collected by a TEventLog. The kinds are built under one
// shared identity, KindID, so their stored options land in the same registry key. The storage test
// therefore has to write a parameter again before it reads that one back.
constexpr TGUID KindID = GuidConstant("{11111111-2222-3333-4444-555555555555}");
// UTF-8 bytes of the degree sign. It stays a separate string joined with +, because C and F are
// hex digits: written as one literal, "\xB0C" would be taken as a single escape.
const std::string Degree = "\xC2\xB0";

class NativeTest : public SimCameraTest {
protected:
    void SetUp() override {
        SimCameraTest::SetUp();
        Start(MonoCamera, "camera0.io = on; camera0.em_gain = on");
    }
    // The caller owns the result, which does not come from the camera's collection, so any driver
    // ID can be tried. Initialise runs here at once; a test that has to call SetAccess beforehand
    // builds its parameter by hand, as done for the selectable boolean and the chip text.
    template <class K>
    std::unique_ptr<K> Make(std::uint32_t ID, const std::string& Name = "Kind",
                            TParamInitOption Option = pioReadValues) {
        auto p = std::make_unique<K>(camera->Params(), KindID, Name, ID);
        p->Initialise(Option);
        return p;
    }
    static std::vector<TParamSource> Sources(const TZorvikParamInterface& p) {
        std::vector<TParamSource> s;
        for (int i = 0; i < 4; ++i) s.push_back(p.GetSource(i));
        return s;
    }
    const std::vector<TParamSource> ReadOnlySources{psDefault, psDefault, psDefault, psDefault};
    // Profiles 0 and 1 hold values of their own, while 2 and 3 are linked and follow. The float
    // test shows the effect: setting profile 1 signals changes for 1, 2 and 3.
    const std::vector<TParamSource> WritableSources{psUser, psUser, psLink, psLink};
};

TEST_F(NativeTest, EachKindStartsFromTheDriverForEachAccess) {
    auto roBool = Make<TZorvikParamBoolean>(PARAM_ACCUM_CAPABLE);
    EXPECT_EQ(roBool->Access(), paReadOnly);
    EXPECT_EQ(Sources(*roBool), ReadOnlySources);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(roBool->GetAsString(i), "No");
        EXPECT_TRUE(roBool->GetEqualsDefault(i));
    }
    auto rwBool = Make<TZorvikParamBoolean>(PARAM_BOF_EOF_CLR);
    EXPECT_EQ(Sources(*rwBool), WritableSources);

    auto fan = Make<TZorvikParamEnum>(PARAM_FAN_SPEED_SETPOINT, "Fan Speed");
    EXPECT_EQ(fan->EnumNames(), (std::vector<std::string>{"High", "Medium", "Low", "Fan Speed (3)"}));
    EXPECT_EQ(fan->EnumValues(), (std::vector<std::uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(fan->GetAsString(0), "High");
    EXPECT_EQ(Sources(*fan), WritableSources);

    auto timeout = Make<TZorvikParamInteger>(PARAM_DD_TIMEOUT);
    EXPECT_EQ(timeout->GetValue(0), 10000);
    EXPECT_EQ(timeout->MaxValue(), 65535);
    auto height = Make<TZorvikParamInteger>(PARAM_PAR_SIZE);
    EXPECT_EQ(height->GetValue(3), 2048);
    EXPECT_EQ(Sources(*height), ReadOnlySources);
    // There is no driver value to start from, so the profile starts at 0, yet the sources are
    // those of a writable parameter.
    auto writeOnly = Make<TZorvikParamInteger>(PARAM_PREAMP_OFF_CONTROL);
    EXPECT_EQ(writeOnly->Access(), paWriteOnly);
    EXPECT_EQ(writeOnly->GetValue(0), 0);
    EXPECT_EQ(Sources(*writeOnly), WritableSources);
    // values not read: 0, any Int64, no driver read of the value
    auto buffer = Make<TZorvikParamInteger>(PARAM_FRAME_BUFFER_SIZE, "Kind", pioDoNotReadValues);
    EXPECT_EQ(buffer->GetValue(0), 0);
    EXPECT_EQ(buffer->MinValue(), INT64_MIN);
    // The lowest Int64 has a magnitude one above the highest, so a parser that read the digits as
    // a positive number and negated afterwards would overflow on this text.
    EXPECT_TRUE(buffer->TryParseInput(1, "-9223372036854775808"));
    // one optional sign
    for (const char* bad : {"+-5", "-+5", "--5", "++5", "+", "-", "+ 5", "5-"})
        EXPECT_FALSE(buffer->TryParseInput(1, bad)) << bad;
    // None of the refused texts touched the profile: it still holds the value accepted before the
    // loop.
    EXPECT_EQ(buffer->GetValue(1), INT64_MIN);
    EXPECT_TRUE(buffer->TryParseInput(1, "+5"));
    EXPECT_EQ(buffer->GetValue(1), 5);
    EXPECT_TRUE(buffer->TryParseInput(1, "-5"));
    EXPECT_EQ(buffer->GetValue(1), -5);

    auto state = Make<TZorvikParamFloat>(PARAM_IO_STATE);
    EXPECT_EQ(state->MaxValue(), 1.0);
    EXPECT_EQ(Sources(*state), WritableSources);

    auto chip = Make<TZorvikParamString>(PARAM_CHIP_NAME);
    EXPECT_EQ(chip->GetValue(2), "SIM2048M");
    EXPECT_EQ(Sources(*chip), ReadOnlySources);

    // a selectable boolean (the driver is not asked for its value) has a value in every profile
    auto selectable = std::make_unique<TZorvikParamBoolean>(camera->Params(), KindID, "Kind", PARAM_GAIN_MULT_ENABLE);
    // The access has to be in place before Initialise, which sets up the values according to it.
    selectable->SetAccess(paSelectable);
    selectable->Initialise(pioReadValues);
    EXPECT_EQ(selectable->ValueCount(), 4);
    EXPECT_FALSE(selectable->GetValue(0));
    EXPECT_TRUE(selectable->GetSettable(0));
}

TEST_F(NativeTest, ValuesReachTheDriverInItsWidths) {
    auto em = Make<TZorvikParamBoolean>(PARAM_GAIN_MULT_ENABLE);
    em->SetValue(0, true);
    // Setting true stores all 16 bits in the profile, while the driver ends up holding 1. Compare
    // truth values, not the raw numbers of the two sides.
    EXPECT_EQ(em->ProfileValue(0), 0xFFFF);
    EXPECT_EQ(DriverValue(PARAM_GAIN_MULT_ENABLE), 1);

    auto fan = Make<TZorvikParamEnum>(PARAM_FAN_SPEED_SETPOINT);
    fan->SetValue(0, 3);
    EXPECT_EQ(DriverValue(PARAM_FAN_SPEED_SETPOINT), 3);

    // 65535 here and -1 further down both put 0xFFFF into the low 16 bits. The differing results,
    // 65535 and -1, therefore come from the signedness of the parameter's type and not from the
    // bits sent.
    std::int64_t raw = 65535;
    ASSERT_TRUE(qv_set_param(handle, PARAM_DD_TIMEOUT, &raw));
    // A new parameter is made after the direct driver write, because the value is picked up during
    // Initialise.
    EXPECT_EQ(Make<TZorvikParamInteger>(PARAM_DD_TIMEOUT)->GetValue(0), 65535);  // unsigned 16-bit
    raw = -1;
    ASSERT_TRUE(qv_set_param(handle, PARAM_TEMP_SETPOINT, &raw));
    auto setpoint = Make<TZorvikParamInteger>(PARAM_TEMP_SETPOINT);
    EXPECT_EQ(setpoint->GetValue(0), -1);  // signed 16-bit, the same bits
    EXPECT_EQ(setpoint->IntType(), pitInt16);
    setpoint->SetValue(0, -2500);
    // The cast narrows to signed 16 bits; as an unsigned 16-bit number -2500 would read 63036.
    EXPECT_EQ(static_cast<std::int16_t>(DriverValue(PARAM_TEMP_SETPOINT)), -2500);

    auto state = Make<TZorvikParamFloat>(PARAM_IO_STATE);
    state->SetValue(0, 0.25);
    double d = 0;
    // The driver is read directly into a double. 0.25 has an exact binary form, so comparing with
    // EXPECT_EQ is sound.
    ASSERT_TRUE(qv_get_param(handle, PARAM_IO_STATE, TZorvikParamAttribute::Current, &d));
    EXPECT_EQ(d, 0.25);

    // a text written to a driver parameter that refuses it: the failure
    // reaches the caller and profile 0 keeps the camera's text
    auto chip = std::make_unique<TZorvikParamString>(camera->Params(), KindID, "Chip", PARAM_CHIP_NAME);
    // Forcing write access makes SetValue go as far as the driver; with the access the driver
    // reports, this parameter is read-only.
    chip->SetAccess(paReadWrite);
    chip->Initialise(pioReadValues);
    EXPECT_THROW(chip->SetValue(1, "Caf\xC3\xA9"), EZorvikParamFail);  // profile 1 reaches profile 0 when open
    // Profile 1 took the text before the write through profile 0 failed, and the exception does
    // not roll it back. After such a failure the two profiles differ.
    EXPECT_EQ(chip->GetValue(1), "Caf\xC3\xA9");
    EXPECT_EQ(chip->GetValue(0), "SIM2048M");
}

TEST_F(NativeTest, BooleansKeepTheDriversTruthUntilSet) {
    std::uint16_t one = 1;
    ASSERT_TRUE(qv_set_param(handle, PARAM_GAIN_MULT_ENABLE, &one));
    auto clear = Make<TZorvikParamBoolean>(PARAM_GAIN_MULT_ENABLE);
    EXPECT_EQ(clear->ProfileValue(0), 1);
    // Attached after Make(), so signals from initialisation are not in the log. Take() also
    // empties it, which lets later checks count from zero.
    TEventLog log(clear.get());
    clear->SetValue(0, true);
    // The driver's 1 already counts as true, so setting true is no change: nothing is signalled
    // and the raw 1 stays. Only the detour over false below replaces it with 0xFFFF.
    EXPECT_TRUE(log.Take().empty());
    clear->SetValue(0, false);
    clear->SetValue(0, true);
    EXPECT_EQ(clear->ProfileValue(0), 0xFFFF);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"change 0", "change 0"}));
    clear->SetBooleanLabelKind(blkDisabledEnabled);
    EXPECT_EQ(clear->GetAsString(0), "Enabled");
    EXPECT_EQ(clear->DefaultAsString(), "Enabled");
}

TEST_F(NativeTest, EnumerationChoicesChangeWithOneAttributeSignal) {
    auto fan = Make<TZorvikParamEnum>(PARAM_FAN_SPEED_SETPOINT, "Fan");
    fan->SetValue(2, 2);
    fan->SetValue(3, 2);
    TEventLog log(fan.get());
    fan->AddEnum(7, "Turbo");
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"attribute"}));
    // Renumbering a choice carries along the profiles that hold it: 2 and 3 go from value 2 to 5.
    // Listeners get the attribute signal alone, with no "change 2" or "change 3".
    fan->ModifyEnumValue(2, 5, "Quiet");
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"attribute"}));
    EXPECT_EQ(fan->GetValue(2), 5u);
    EXPECT_EQ(fan->GetAsString(3), "Quiet");
    // Profiles 2 and 3 lose their choice and fall back to 0, again without a change signal. A
    // listener that caches values must reread them on "attribute".
    fan->DeleteEnumValue(5);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"attribute"}));
    EXPECT_EQ(fan->GetValue(2), 0u);  // profile 0's value
    EXPECT_EQ(fan->GetValue(3), 0u);
    fan->DeleteEnumValue(99);  // no such choice
    EXPECT_TRUE(log.Take().empty());
    // profile 0 itself holds a removed value: it reads "<name> (<value>)" and does not raise
    fan->DeleteEnum(0);
    EXPECT_EQ(fan->GetAsString(0), "Fan (0)");
    // Unlike GetAsString, the default has no "<name> (<value>)" fallback and gives an empty text
    // once its choice is gone.
    EXPECT_EQ(fan->DefaultAsString(), "");
}

TEST_F(NativeTest, IntegerLimitsAndTextEntry) {
    auto retries = Make<TZorvikParamInteger>(PARAM_DD_RETRIES);
    // SetValue limits 150 to the maximum of 100, whereas TryParseInput below refuses the same
    // number and leaves the profile alone. Code can overshoot, typed text cannot.
    retries->SetValue(1, 150);
    EXPECT_EQ(retries->GetValue(1), 100);
    EXPECT_FALSE(retries->TryParseInput(1, "150"));
    EXPECT_FALSE(retries->TryParseInput(1, "5.5"));
    EXPECT_FALSE(retries->TryParseInput(1, "0x10"));
    EXPECT_FALSE(retries->TryParseInput(1, ""));
    // Twenty digits, about 1e20, exceed the Int64 maximum of about 9.2e18, so the text must fail
    // instead of wrapping into a number that might pass the limits.
    EXPECT_FALSE(retries->TryParseInput(1, "99999999999999999999"));
    EXPECT_TRUE(retries->TryParseInput(1, " +42 "));
    EXPECT_EQ(retries->GetValue(1), 42);
    retries->SetValue(0, 100);
    TEventLog log(retries.get());
    // The comparison with the held value uses the 150 that was passed in, before limiting. 150
    // differs from 100, so the write and its signal happen although the result is 100 again.
    retries->SetValue(0, 150);  // beyond the limit it already holds: sent again
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"change 0"}));
    EXPECT_EQ(DriverValue(PARAM_DD_RETRIES), 100);
    EXPECT_EQ(retries->GetAttributeAsString(patMaximum, 0), "100");

    auto readOnly = Make<TZorvikParamInteger>(PARAM_PREAMP_DELAY);
    readOnly->SetReadOnlyValue(70000);
    // The value is held at the 16-bit maximum; cut to its low 16 bits, 70000 would have become
    // 4464.
    EXPECT_EQ(readOnly->GetValue(3), 65535);
    EXPECT_FALSE(readOnly->TryParseInput(1, "5"));
}

TEST_F(NativeTest, FloatTextEntryAndForm) {
    auto state = Make<TZorvikParamFloat>(PARAM_IO_STATE);
    TEventLog log(state.get());
    state->SetValue(1, 1e-6);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"change 1", "change 2", "change 3"}));
    EXPECT_EQ(state->GetAsString(1), "1E-6");
    EXPECT_FALSE(state->TryParseInput(1, "2"));
    EXPECT_FALSE(state->TryParseInput(1, "nan"));
    EXPECT_FALSE(state->TryParseInput(1, "abc"));
    // From here the comma is the decimal separator, for reading and for showing alike, so "0,5"
    // means one half and is printed back the same way.
    SetFormatSettings({',', '.'});
    EXPECT_TRUE(state->TryParseInput(1, "0,5"));
    EXPECT_EQ(state->GetValue(1), 0.5);
    EXPECT_EQ(state->GetAsString(1), "0,5");
    state->SetValue(1, std::nan(""));
    // Three signals come from "0,5" and three from the NaN, for profile 1 and the linked 2 and 3.
    // The refused texts in between added none.
    EXPECT_EQ(log.Take().size(), 6u);
    state->SetValue(1, std::nan(""));  // a NaN equals nothing
    EXPECT_EQ(log.Take().front(), "change 1");
}

TEST_F(NativeTest, TimesRememberTheirUnitsAndTemperaturesFollowTheSystem) {
    auto delay = Make<TZorvikParamTime>(PARAM_PRE_TRIGGER_DELAY);
    EXPECT_TRUE(delay->HasUnits());
    EXPECT_TRUE(delay->TryParseInput(1, "0.25 s"));
    // Times are held in nanoseconds: 0.25 s is 250,000,000.
    EXPECT_EQ(delay->GetValue(1), 250000000);
    EXPECT_EQ(delay->GetAsString(1), "0.250000000 sec");
    EXPECT_EQ(delay->GetAsString(2), "250 ms");  // linked copy, its own units
    EXPECT_TRUE(delay->TryParseInput(1, "2 min"));  // above the maximum: limited and accepted
    // Two minutes exceed this parameter's maximum of one second, so 1,000,000,000 ns is stored.
    // The entered unit is still remembered, hence one second appears as 1/60 of a minute in the
    // next check.
    EXPECT_EQ(delay->GetValue(1), 1000000000);
    EXPECT_EQ(delay->GetAsString(1), "0.016666666667 min");
    EXPECT_FALSE(delay->TryParseInput(1, "5 m"));
    // The refused "5 m" did not disturb the units remembered from the previous entry.
    EXPECT_EQ(delay->GetEnteredUnits(1), TZorvikTimeUnits{tuMin});
    TEventLog log(delay.get());
    delay->SetDisplayUnits({tuSec});
    delay->SetDisplayUnits({tuSec});
    // The second call sets the units already in force and therefore signals nothing.
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"units"}));
    EXPECT_EQ(delay->GetAsString(1), "1 sec");
    delay->AddProfile(1);
    // The new profile is appended at index 4 and takes the entered units of profile 1 with it.
    EXPECT_EQ(delay->GetEnteredUnits(4), TZorvikTimeUnits{tuMin});
    delay->DeleteProfile(0);
    // Deleting profile 0 moves the others down, so the old profile 1, with its minutes, now
    // answers at index 0. Units have to move together with the values.
    EXPECT_EQ(delay->GetEnteredUnits(0), TZorvikTimeUnits{tuMin});

    auto setpoint = Make<TZorvikParamTemperature>(PARAM_TEMP_SETPOINT);
    // Temperatures are held in hundredths of a degree Celsius: -2500 is -25.00 C, which is -13 F
    // (-25 x 9/5 + 32) and 248.15 K (273.15 - 25).
    setpoint->SetValue(1, -2500);
    EXPECT_EQ(setpoint->GetAsString(1), "-25.00 " + Degree + "C");
    system->SetTemperatureUnits(tmFahrenheit);
    EXPECT_EQ(setpoint->GetAsString(1), "-13.00 " + Degree + "F");
    setpoint->SetDisplayUnit(tmKelvin);  // matters only while the system shows as entered
    EXPECT_EQ(setpoint->GetAsString(1), "-13.00 " + Degree + "F");
    system->SetTemperatureUnits(tmAsEntered);
    EXPECT_EQ(setpoint->GetAsString(1), "248.15 K");
    EXPECT_TRUE(setpoint->TryParseInput(1, "-100 C"));  // below the minimum: clamped, accepted
    // -100 C would be -10000; it is held at the minimum, -8000 or -80 C. An integer parameter
    // refuses such an entry, a temperature limits it.
    EXPECT_EQ(setpoint->GetValue(1), -8000);
    EXPECT_TRUE(setpoint->TryParseInput(1, "14 F"));
    // 14 F converts to (14 - 32) x 5/9 = -10 C, stored as -1000.
    EXPECT_EQ(setpoint->GetValue(1), -1000);
    EXPECT_FALSE(setpoint->TryParseInput(1, "14 X"));
    EXPECT_EQ(setpoint->GetValue(1), -1000);
}

TEST_F(NativeTest, DriverFailuresDuringInitialisationNameTheirCall) {
    // Expects make() to throw and compares the driver function and attribute recorded in the
    // exception. A failure is armed directly before its call, because the simulation counts calls.
    auto expectFail = [&](auto make, TZorvikFunction fn, TZorvikParamAttribute attr) {
        try {
            make();
            // Without this line, a make() that does not throw would let the test pass unnoticed.
            ADD_FAILURE() << "no failure";
        } catch (const EZorvikParamFail& e) {
            EXPECT_EQ(e.Location(), fn);
            EXPECT_EQ(e.Attribute(), attr);
        }
    };
    ASSERT_TRUE(sim->sim_fail("qv_enum_str_length", 1, 1, 7));
    expectFail([&] { Make<TZorvikParamEnum>(PARAM_FAN_SPEED_SETPOINT); }, TZorvikFunction::fn_enum_str_length,
               ZorvikNoAttribute);
    ASSERT_TRUE(sim->sim_fail("qv_get_enum_param", 1, 1, 7));
    expectFail([&] { Make<TZorvikParamEnum>(PARAM_FAN_SPEED_SETPOINT); }, TZorvikFunction::fn_get_enum_param,
               ZorvikNoAttribute);
    // the access read is the first call, the Type read the second, the current value the third
    ASSERT_TRUE(sim->sim_fail("qv_get_param", 3, 1, 7));
    expectFail([&] { Make<TZorvikParamInteger>(PARAM_DD_TIMEOUT); }, TZorvikFunction::fn_get_param,
               TZorvikParamAttribute::Current);
    ASSERT_TRUE(sim->sim_fail("qv_get_param", 2, 1, 7));
    // For a text the second qv_get_param call asks for Count, where the integer above asks for its
    // type. Adding or reordering reads in Initialise shifts these call numbers.
    expectFail([&] { Make<TZorvikParamString>(PARAM_CHIP_NAME); }, TZorvikFunction::fn_get_param,
               TZorvikParamAttribute::Count);
}

TEST_F(NativeTest, StoredValuesRoundTripAndBadOnesAreIgnored) {
    const std::string root = "\\Software\\Test\\Params";
    auto clear = Make<TZorvikParamBoolean>(PARAM_GAIN_MULT_ENABLE);
    auto fan = Make<TZorvikParamEnum>(PARAM_FAN_SPEED_SETPOINT);
    auto retries = Make<TZorvikParamInteger>(PARAM_DD_RETRIES);
    auto state = Make<TZorvikParamFloat>(PARAM_IO_STATE);
    clear->SetValue(1, true);
    fan->SetValue(1, 2);
    retries->SetValue(1, 55);
    state->SetValue(1, 0.75);
    for (TZorvikParam* p : std::initializer_list<TZorvikParam*>{clear.get(), fan.get(), retries.get(), state.get()})
        p->WriteOptions(root);
    // the four "Value" forms, one key per kind; only one can be read back at a
    // time since the kinds share the test's identity
    {
        TRegistryHelper r;
        ASSERT_TRUE(r.OpenKey(root + "\\{11111111-2222-3333-4444-555555555555}\\Profiles\\1", false));
        EXPECT_DOUBLE_EQ(r.GetFloat("Value", 0), 0.75);  // the last one written
    }
    // The value is moved away from the stored one first, so that 0.75 can only come back through
    // ReadOptions. The other kinds are checked in the same way.
    state->SetValue(1, 0);
    state->ReadOptions(root);
    EXPECT_EQ(state->GetValue(1), 0.75);

    // The shared key still holds the float written last, so the integer has to store its own value
    // again.
    retries->WriteOptions(root);
    retries->SetValue(1, 3);
    retries->ReadOptions(root);
    EXPECT_EQ(retries->GetValue(1), 55);
    {
        TRegistryHelper r;
        ASSERT_TRUE(r.OpenKey(root + "\\{11111111-2222-3333-4444-555555555555}\\Profiles\\1", false));
        r.PutInt64("Value", 101);  // beyond the stored limits
        r.OpenKey(root + "\\{11111111-2222-3333-4444-555555555555}\\Profiles\\2", false);
        std::uint16_t two = 2;
        r.PutBinaryData("Value", &two, 2);  // the wrong size
    }
    retries->SetValue(1, 3);
    retries->ReadOptions(root);
    // 101 is dropped, not limited to 100: the profile keeps the 3 it had. Stored values are
    // treated more strictly than values passed to SetValue.
    EXPECT_EQ(retries->GetValue(1), 3);
    // The two-byte entry is ignored, so profile 2 still follows profile 1 and shows its 3.
    EXPECT_EQ(retries->GetValue(2), 3);

    fan->WriteOptions(root);
    fan->SetValue(1, 0);
    fan->ReadOptions(root);
    EXPECT_EQ(fan->GetValue(1), 2u);
    {
        TRegistryHelper r;
        ASSERT_TRUE(r.OpenKey(root + "\\{11111111-2222-3333-4444-555555555555}\\Profiles\\1", false));
        std::uint32_t nine = 9;
        r.PutBinaryData("Value", &nine, 4);  // no choice
    }
    fan->ReadOptions(root);
    EXPECT_EQ(fan->GetValue(1), 2u);

    clear->WriteOptions(root);
    clear->SetValue(1, false);
    clear->ReadOptions(root);
    EXPECT_TRUE(clear->GetValue(1));
    EXPECT_EQ(clear->ProfileValue(1), 0xFFFF);

    // text: an empty stored text reads as the profile's own
    auto text = std::make_unique<TZorvikParamString>(camera->Params(), KindID, "Text", PARAM_CHIP_NAME);
    text->SetAccess(paReadWrite);
    text->Initialise(pioReadValues);
    camera->SetStates({});  // closed: profile 1 stays away from the camera
    // Profile 2 gets its own value; while linked it would follow what is set in profile 1.
    text->SetSource(2, psUser);
    text->SetValue(1, "Caf\xC3\xA9");
    text->SetValue(2, "");
    text->WriteOptions(root);
    text->SetValue(1, "x");
    text->SetValue(2, "y");
    text->ReadOptions(root);
    EXPECT_EQ(text->GetValue(1), "Caf\xC3\xA9");
    EXPECT_EQ(text->GetValue(2), "y");
    camera->SetStates({csOpen});

    // read-only parameters leave no trace
    auto chip = Make<TZorvikParamString>(PARAM_CHIP_NAME);
    chip->WriteOptions("\\Software\\Test\\ReadOnly");
    TRegistryHelper r;
    // Not even the key exists: WriteOptions returns without creating anything for a read-only
    // parameter.
    EXPECT_FALSE(r.OpenKey("\\Software\\Test\\ReadOnly", false));
}

}  // namespace
