/*
 * Checks the driver trace, which swaps the driver's function variables for wrappers that call the
 * wrapped function and write one line of text per call. The fixture puts fakes into those
 * variables and collects the debug output in Lines. Fakes have to be assigned before the trace is
 * installed, because installing wraps whatever the variables hold and removing puts it back. The
 * last test calls the value formatting helpers directly, with no trace installed.
 */
#include "camera/driver/ZorvikTrace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "camera/driver/ZorvikLibrary.h"
#include "platform/base/DebugOutput.h"
#include "platform/text/Format.h"

namespace zorviktracetest {
namespace {

// Stand-ins for library functions, installed into the function variables.
qv_bool FakeClose(int16_t) { return 1; }
// Fails without writing the count, so the trace has to print "?" instead of the stale value in the
// caller's variable.
qv_bool FakeTotalFails(int16_t*) { return 0; }
qv_bool FakeTotal(int16_t* count) {
    *count = 3;
    return 1;
}
int16_t FakeErrorCode() { return 42; }
// The size is an output: the trace must print it after the call, as 8388608, and not as the 0 the
// caller passed in.
qv_bool FakeSetupCont(int16_t, uint16_t, const TCCDRegion*, int16_t, uint32_t, uint32_t* size, TZorvikCircularMode) {
    *size = 8388608;
    return 1;
}
// Writes only as many bytes as the attribute's value has: 4 for this current value, 2 for
// availability and for the type. The trace must read back the same width, or it would print bytes
// that were not set.
qv_bool FakeGetParam(int16_t, uint32_t id, TZorvikParamAttribute attribute, void* value) {
    if (attribute == TZorvikParamAttribute::Current && id == PARAM_EXPOSURE_MODE) {
        uint32_t v = 2049;
        std::memcpy(value, &v, 4);
    } else if (attribute == TZorvikParamAttribute::Avail) {
        uint16_t v = 1;
        std::memcpy(value, &v, 2);
    } else if (attribute == TZorvikParamAttribute::Type) {
        uint16_t v = 6;
        std::memcpy(value, &v, 2);
    }
    return 1;
}
qv_bool FakeGetName(int16_t, char* name) {
    std::memset(name, 'A', ZORVIK_CAM_NAME_LEN);  // not terminated: the trace must stop at the buffer's end
    return 1;
}
qv_bool FakeVersion(uint16_t* v) {
    *v = 0x0309;
    return 1;
}

class TraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetZorvikFunctions();
        qv_cam_close = FakeClose;
        qv_cam_get_total = FakeTotalFails;
        qv_error_code = FakeErrorCode;
        qv_exp_setup_cont = FakeSetupCont;
        qv_get_param = FakeGetParam;
        qv_cam_get_name = FakeGetName;
        qv_zorvik_get_ver = FakeVersion;
        SetDebugOutputSink([this](std::string_view l) { Lines.emplace_back(l); });
        SetFormatSettings({'.', ','});
    }
    void TearDown() override {
        RemoveZorvikTrace();
        // The sink's lambda holds a pointer to this fixture, so it must be gone before the fixture
        // is.
        SetDebugOutputSink(nullptr);
        ResetZorvikFunctions();
    }
    std::vector<std::string> Lines;
};

TEST_F(TraceTest, WritesOneLinePerCallAndRemovingRestoresTheLibrary) {
    InstallZorvikTrace();
    InstallZorvikTrace();  // a second install must not trace the tracer
    EXPECT_TRUE(IsZorvikTraceInstalled());
    EXPECT_EQ(qv_cam_close(0), 1);
    int16_t count = -1;
    EXPECT_EQ(qv_cam_get_total(&count), 0);
    // While the trace is installed the variable holds a wrapper. Assigning the new fake then would
    // overwrite that wrapper and the call would go untraced, so the trace comes out first and is
    // installed again afterwards.
    RemoveZorvikTrace();
    qv_cam_get_total = FakeTotal;
    InstallZorvikTrace();
    EXPECT_EQ(qv_cam_get_total(&count), 1);
    // This function returns a code and not a success flag, so its line starts with the five-digit
    // number 00042 where others have blanks or FAIL.
    EXPECT_EQ(qv_error_code(), 42);
    uint32_t size = 0;
    TCCDRegion region{};
    // The mode argument is a sum of two settings, and the trace names both, joined by a plus sign.
    // The same number 2049 read through qv_get_param below is not split and appears as 0x00000801.
    EXPECT_EQ(qv_exp_setup_cont(2, 1, &region, 2048 + 1, 10, &size, TZorvikCircularMode::Overwrite), 1);
    EXPECT_EQ(size, 8388608u);
    uint32_t mode = 0;
    qv_get_param(2, PARAM_EXPOSURE_MODE, TZorvikParamAttribute::Current, &mode);
    uint16_t avail = 0;
    qv_get_param(2, PARAM_CLEARING_TIME, TZorvikParamAttribute::Avail, &avail);
    uint16_t type = 0;
    qv_get_param(2, PARAM_TEMP, TZorvikParamAttribute::Type, &type);
    char name[ZORVIK_CAM_NAME_LEN];
    qv_cam_get_name(0, name);
    uint16_t version;
    qv_zorvik_get_ver(&version);

    // Regions are traced as an address, which differs from run to run, so the expected text is
    // built from the variable itself.
    const std::string regionText = Format("0x%p", {static_cast<const void*>(&region)});
    const std::vector<std::string> expected = {
        "      qv_cam_close( hCam: 0 )",
        "FAIL: qv_cam_get_total( Count: ? )",
        "      qv_cam_get_total( Count: 3 )",
        "00042 qv_error_code()",
        "      qv_exp_setup_cont( hCam: 2, RgnCount: 1, Regions: " + regionText +
            ", ExpMode: EXT_TRIG_TRIG_FIRST+EXPOSE_OUT_ALL_ROWS, ExpTime: 10, Size: 8388608, CircMode: "
            "CIRC_OVERWRITE )",
        "      qv_get_param( hCam: 2, Id: PARAM_EXPOSURE_MODE, Attribute: ATTR_CURRENT, Value: 0x00000801 )",
        "      qv_get_param( hCam: 2, Id: PARAM_CLEARING_TIME, Attribute: ATTR_AVAIL, Value: TRUE )",
        "      qv_get_param( hCam: 2, Id: PARAM_TEMP, Attribute: ATTR_TYPE, Value: TYPE_UNS16 )",
        "      qv_cam_get_name( iCam: 0, Name: \"" + std::string(ZORVIK_CAM_NAME_LEN, 'A') + "\" )",
        "      qv_zorvik_get_ver( Version: 0x0309[=3.0.9] )",
    };
    // Comparing the whole list also checks the order and that the double install did not produce a
    // second line for any call.
    EXPECT_EQ(Lines, expected);

    RemoveZorvikTrace();
    EXPECT_FALSE(IsZorvikTraceInstalled());
    EXPECT_EQ(qv_cam_close, &FakeClose);
    // Removal restores the fake assigned between the two installs, not the one present at the
    // first.
    EXPECT_EQ(qv_cam_get_total, &FakeTotal);
    EXPECT_EQ(qv_get_param, &FakeGetParam);
    Lines.clear();
    qv_cam_close(0);
    EXPECT_TRUE(Lines.empty());
}

TEST_F(TraceTest, ParameterValuesAreNamedByTheirTypes) {
    // Values are kept as raw bytes because the helper takes an untyped pointer and works out the
    // width from the parameter id.
    struct Case {
        uint32_t Id;
        std::vector<uint8_t> Bytes;
        std::string Expected;
    };
    auto bytes = [](auto v) {
        std::vector<uint8_t> b(sizeof v);
        std::memcpy(b.data(), &v, sizeof v);
        return b;
    };
    // The first argument of ZORVIK_PARAM_ID selects the type. Several values are chosen to expose
    // a wrong read: 4000000000 would turn negative as a signed 32-bit number, 123456789012 needs
    // 64 bits, and 0.1f must print as 0.1 without the extra digits of a float. An enumeration
    // value without a name, such as 99, falls back to hex.
    const std::vector<Case> cases = {
        {PARAM_TEMP, bytes(int16_t{-2500}), "-2500"},
        {PARAM_FWELL_CAPACITY, bytes(uint32_t{4000000000u}), "4000000000"},
        {PARAM_EXPOSURE_TIME, bytes(uint64_t{123456789012ull}), "123456789012"},
        {PARAM_CLEARING_TIME, bytes(int64_t{-7}), "-7"},
        {PARAM_IO_STATE, bytes(0.1), "0.1"},
        {PARAM_READOUT_TIME, bytes(uint32_t{77}), "77"},  // read as unsigned 32-bit, whatever the type byte says
        {PARAM_EXPOSURE_MODE, bytes(uint32_t{3}), "TRIGGER_FIRST_MODE"},
        {PARAM_READOUT_PORT, bytes(uint32_t{1}), "READOUT_PORT_1"},
        {PARAM_COLOR_MODE, bytes(uint32_t{99}), "0x00000063"},
        {PARAM_CIRC_BUFFER, bytes(uint16_t{0}), "FALSE"},
        {PARAM_CHIP_NAME, {'K', 'X', '4', 0}, "\"KX4\""},
        {ZORVIK_PARAM_ID(0, 2, 1), bytes(uint32_t{1}), "ERROR:INDETERMINATE TYPE"},
        {ZORVIK_PARAM_ID(20, 2, 1), bytes(uint32_t{1}), "ERROR:INDETERMINATE TYPE"},
        {ZORVIK_PARAM_ID(3, 2, 1), bytes(uint32_t{1}), ""},
        {ZORVIK_PARAM_ID(17, 2, 1), bytes(uint32_t{1}), "smart_stream_type"},
        {ZORVIK_PARAM_ID(19, 2, 1), bytes(0.1f), "0.1"},
    };
    for (const auto& c : cases) EXPECT_EQ(ZorvikTraceParamValue(c.Id, c.Bytes.data()), c.Expected) << c.Expected;
    EXPECT_EQ(ZorvikTraceParamValue(PARAM_TEMP, nullptr), "ERROR:NIL");
    uint32_t p = 0;
    // For this parameter the address of the value is printed, not its contents.
    EXPECT_EQ(ZorvikTraceParamValue(PARAM_SMART_STREAM_EXP_PARAMS, &p), Format("0x%p", {static_cast<const void*>(&p)}));
    EXPECT_EQ(ZorvikTraceExposureMode(0), "TIMED_MODE");
    // 200 fits in the low byte, so it is one unnamed number. The next value, 0x0F09, is split into
    // its high part 0x0F00 and low part 0x09, each printed in hex when it has no name.
    EXPECT_EQ(ZorvikTraceExposureMode(200), "0x000000C8");
    EXPECT_EQ(ZorvikTraceExposureMode(0x0F00 + 9), "0x00000F00+0x00000009");
}

}  // namespace
}  // namespace zorviktracetest
