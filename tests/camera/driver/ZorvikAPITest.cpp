/*
 * Checks that the driver interface means the same when compiled as C and as C++, and that its
 * lookup functions turn identifiers, enumeration values and function indices into the expected
 * names. The parameter table here is expanded from the same list macro that the C side expands
 * into its own array, so the two can be compared entry by entry. The other tests set literal
 * numbers and spellings against the header, so an accidental change to a constant shows up here.
 */
#include "camera/driver/ZorvikAPI.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>
#include <type_traits>

#include "camera/driver/ZorvikAPIUtilities.h"
#include "platform/text/ResourceStrings.h"

// The C view of the interface (ZorvikAPICheck.c).
extern "C" {
// Repeated by hand from ZorvikAPICheck.c. C linkage carries no parameter types, so the linker
// accepts a declaration that has drifted from its definition. The ordinal indexes an array without
// a range check and must stay below ZorvikCParamCount().
std::uint32_t ZorvikCParamId(int ordinal);
int ZorvikCParamCount(void);
std::size_t ZorvikCFrameInfoSize(void);
std::size_t ZorvikCSmartStreamSize(void);
std::size_t ZorvikCRegionSize(void);
int ZorvikCFunctionIndex(void);
int ZorvikCConstant(void);
}

namespace {

// One row of the parameter list. Type, Class and Number are kept beside the finished Id so that a
// test can put the identifier together again and compare.
struct NativeParam {
    TZorvikNativeParam Member;
    std::uint32_t Id;
    const char* Constant;
    unsigned Type, Class, Number;
};

// #constant gives the spelling of the constant, the plain argument gives its value; both come from
// one list entry and cannot drift apart.
#define NATIVE_PARAM_(member, constant, type, cls, number) \
    {TZorvikNativeParam::member, constant, #constant, type, cls, number},
const NativeParam NativeParams[] = {ZORVIK_NATIVE_PARAMS(NATIVE_PARAM_)};
#undef NATIVE_PARAM_

}  // namespace

TEST(ZorvikAPI, RecordsAndEnumerationsHaveTheirBoundarySizes) {
    // The layouts are fixed by static assertions in the header; these check that
    // the C compilation of the header agrees with the C++ one.
    EXPECT_EQ(ZorvikCFrameInfoSize(), sizeof(TZorvikFrameInfo));
    EXPECT_EQ(ZorvikCSmartStreamSize(), 10u);
    // Twelve bytes is what six 16-bit fields take without padding.
    EXPECT_EQ(ZorvikCRegionSize(), 12u);
    EXPECT_EQ(ZorvikCFunctionIndex(), static_cast<int>(TZorvikFunction::fn_set_param));
    EXPECT_EQ(ZorvikCConstant(), 2 * 1000 + 2 * 100 + 8);  // HaltCloseShutter, NoOverwrite, Avail

    static_assert(sizeof(TZorvikFunction) == 1);
    static_assert(sizeof(TZorvikNativeParam) == 2);
    static_assert(sizeof(TZorvikExposureMode) == 2 && sizeof(TZorvikCameraInterfaceType) == 2);
    static_assert(static_cast<int>(TZorvikCallbackEvent::CameraResumed) == 4);
    static_assert(static_cast<int>(TZorvikCCSAbortMode::HaltCloseShutter) == 2);
    static_assert(static_cast<int>(TZorvikExposureMode::ExtTrigEdgeRising) == 2304);
    static_assert(static_cast<int>(TZorvikCameraInterfaceType::Ethernet) == 8192);
    static_assert(static_cast<int>(TZorvikPostProcessingFunctionParam::FrameSummingEnabled) == 160);
    // is_same_v demands the identical type, so a changed return or parameter type breaks the build
    // even where a call would convert silently.
    static_assert(std::is_same_v<Tqv_error_code, std::int16_t (*)()>);
    static_assert(std::is_same_v<Tqv_get_param,
                                 qv_bool (*)(std::int16_t, std::uint32_t, TZorvikParamAttribute, void*)>);
}

TEST(ZorvikAPI, ParameterIdentifiersAreTypeClassAndNumber) {
    // Both counts are asserted before the loop, because the loop hands its index to
    // ZorvikCParamId, which would read past the end of a shorter C array.
    ASSERT_EQ(std::size(NativeParams), 89u);
    ASSERT_EQ(ZorvikCParamCount(), 89);
    std::set<std::uint32_t> ids;
    for (std::size_t i = 0; i < std::size(NativeParams); ++i) {
        const NativeParam& p = NativeParams[i];
        SCOPED_TRACE(p.Constant);
        // The enumeration has to follow the order of the list, since the ordinal of a member
        // serves as its index.
        EXPECT_EQ(static_cast<std::size_t>(p.Member), i);
        // Type fills the top byte, class the next and number the low 16 bits: 9, 3 and 2 give
        // 0x09030002.
        EXPECT_EQ(p.Id, (p.Type << 24) | (p.Class << 16) | p.Number);
        EXPECT_EQ(ZorvikCParamId(static_cast<int>(i)), p.Id);
        EXPECT_STREQ(ZorvikParamConstantName(p.Id), p.Constant);
        ids.insert(p.Id);
    }
    // The set drops duplicates, so 89 entries mean that no two parameters share an identifier.
    EXPECT_EQ(ids.size(), 89u);

    // A few written out by hand.
    EXPECT_EQ(PARAM_EXP_RES, 0x09030002u);
    EXPECT_EQ(PARAM_READOUT_PORT, 0x090200F7u);
    EXPECT_EQ(PARAM_ACCUM_CAPABLE, 0x0B02021Au);
    EXPECT_EQ(PARAM_CLEARING_TIME, 0x100200B4u);
    EXPECT_EQ(PARAM_DD_INFO_LENGTH, 0x01000001u);
    EXPECT_EQ(PARAM_VENDOR_NAME, 0x0D020083u);
}

TEST(ZorvikAPI, ParamNamesLeaveOutFiveIdentifiers) {
    // ZorvikParamName gives an empty text for these five, while ZorvikParamConstantName still
    // knows them, as the loop in the previous test shows.
    const std::set<std::uint32_t> unnamed = {PARAM_CAM_INTERFACE_MODE, PARAM_CAM_INTERFACE_TYPE,
                                             PARAM_CLEARING_TIME, PARAM_POST_TRIGGER_DELAY,
                                             PARAM_PRE_TRIGGER_DELAY};
    int named = 0;
    for (const NativeParam& p : NativeParams) {
        std::string name = ZorvikParamName(p.Id);
        if (unnamed.count(p.Id)) {
            EXPECT_EQ(name, "") << p.Constant;
        } else {
            EXPECT_EQ(name, p.Constant);
            ++named;
        }
    }
    // 89 parameters less the 5 unnamed ones.
    EXPECT_EQ(named, 84);
    EXPECT_EQ(ZorvikParamName(0x12345678), "");
    EXPECT_STREQ(ZorvikParamConstantName(PARAM_CLEARING_TIME), "PARAM_CLEARING_TIME");
    EXPECT_STREQ(ZorvikParamConstantName(0), "");
}

TEST(ZorvikAPI, FunctionNamesFollowTheBindingOrder) {
    EXPECT_STREQ(ZorvikFunctionName(TZorvikFunction::fn_cam_close), "qv_cam_close");
    EXPECT_STREQ(ZorvikFunctionName(TZorvikFunction::fn_error_code), "qv_error_code");
    EXPECT_STREQ(ZorvikFunctionName(TZorvikFunction::fn_zorvik_get_ver), "qv_zorvik_get_ver");
    EXPECT_STREQ(ZorvikFunctionName(TZorvikFunction::fn_set_param), "qv_set_param");
    EXPECT_EQ(static_cast<int>(TZorvikFunction::fn_exp_setup_cont), 23);
    EXPECT_EQ(static_cast<int>(TZorvikFunction::fn_set_param), 39);
    std::set<std::string> names;
    for (int i = 0; i < ZORVIK_FUNCTION_COUNT; ++i)
        names.insert(ZorvikFunctionName(static_cast<TZorvikFunction>(i)));
    // Forty distinct texts for 40 indices rule out a repeated name. Index 40 is the first one past
    // the end.
    EXPECT_EQ(names.size(), 40u);
    EXPECT_STREQ(ZorvikFunctionName(static_cast<TZorvikFunction>(40)), "");
}

TEST(ZorvikAPI, ConstantNamesOfEnumerationValues) {
    EXPECT_EQ(ZorvikAttributeName(TZorvikParamAttribute::Current), "ATTR_CURRENT");
    EXPECT_EQ(ZorvikAttributeName(TZorvikParamAttribute::Avail), "ATTR_AVAIL");
    EXPECT_EQ(ZorvikAttributeName(static_cast<TZorvikParamAttribute>(0xFFFF)), "");  // never indexes past the table
    // EXPECT_STREQ compares characters; EXPECT_EQ on two char pointers would compare addresses.
    EXPECT_STREQ(ZorvikConstantName(TZorvikCircularMode::NoOverwrite), "CIRC_NO_OVERWRITE");
    EXPECT_STREQ(ZorvikConstantName(TZorvikClearMode::PreExpPostSequence), "CLEAR_PRE_EXPOSURE_POST_SEQ");
    EXPECT_STREQ(ZorvikConstantName(TZorvikCallbackEvent::CameraRemoved), "QV_CALLBACK_CAM_REMOVED");
    EXPECT_STREQ(ZorvikConstantName(TZorvikScriptLocation::PostCloseShutter), "SCR_POST_CLOSE_SHTR");
    EXPECT_STREQ(ZorvikConstantName(TZorvikParamType::UInt16), "TYPE_UNS16");
    EXPECT_STREQ(ZorvikConstantName(static_cast<TZorvikParamType>(3)), "");  // 3 and 10 have no name
    EXPECT_STREQ(ZorvikConstantName(TZorvikCameraInterfaceType::USB31), "QV_CAM_IFC_TYPE_USB_3_1");
    EXPECT_STREQ(ZorvikConstantName(TZorvikExposureMode::ExtTrigTrigFirst), "EXT_TRIG_TRIG_FIRST");
    EXPECT_STREQ(ZorvikConstantName(TZorvikExposureStatus::ReadoutComplete), "READOUT_COMPLETE");
    EXPECT_STREQ(ZorvikConstantName(TZorvikParamAccess::WriteOnly), "ACC_WRITE_ONLY");
}

TEST(ZorvikAPI, PostProcessingNames) {
    // The identifier is the function number times ten plus the parameter's place in that function:
    // 82 is parameter 2 of function 8, and 160 is parameter 0 of function 16.
    EXPECT_EQ(ZorvikPostProcessingParamName(0), "Ring Function");
    EXPECT_EQ(ZorvikPostProcessingParamName(31), "E");
    EXPECT_EQ(ZorvikPostProcessingParamName(82), "Minimum ADU Affected");
    EXPECT_EQ(ZorvikPostProcessingParamName(144), "Lambda");
    EXPECT_EQ(ZorvikPostProcessingParamName(160), "Enabled");
    EXPECT_EQ(ZorvikPostProcessingParamName(70), "");  // function 7 is reserved
    EXPECT_EQ(ZorvikPostProcessingParamName(12), "");
    // Function 7 has a name of its own although its parameter 70 has none.
    for (std::uint32_t f = 0; f < 17; ++f) EXPECT_NE(ZorvikPostProcessingFunctionName(f), "") << f;
    EXPECT_EQ(ZorvikPostProcessingFunctionName(17), "");

    // The display names are translatable.
    SetResourceStringTable({{"SZorvikPPParamIterativeDenoisingGain", "Verstaerkung"}});
    EXPECT_EQ(ZorvikPostProcessingParamName(142), "Verstaerkung");
    // The table outlives this test, so it is emptied again; otherwise later tests in the same
    // process would read the override.
    SetResourceStringTable({});
    EXPECT_EQ(ZorvikPostProcessingParamName(142), "Gain");
}

TEST(ZorvikAPI, VersionText) {
    // The high byte is the major number and the two halves of the low byte follow, each written in
    // decimal: 0xFF5A splits into 255, 5 and 10.
    EXPECT_EQ(ZorvikVersionText(0x0309), "3.0.9");
    EXPECT_EQ(ZorvikVersionText(0x0302), "3.0.2");
    EXPECT_EQ(ZorvikVersionText(0xFF5A), "255.5.10");
}
