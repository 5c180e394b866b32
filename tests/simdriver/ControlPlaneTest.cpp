// The simulated driver's control plane: initialisation, cameras, handles, errors,
// and the parameters with their widths, choices and dependencies.
#include "simdriver/SimDriverFixture.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace controlplanetest {
namespace {

constexpr const char* kMono = "SimCam-2048M";
constexpr const char* kColor = "SimCam-1392C";
constexpr const char* kFast = "SimCam-512F";

// Bytes of one value of a TZorvikParamType in the caller's buffer (text: see Count).
size_t WidthOfType(uint16_t Type)
{
    // A 0 means the type has no fixed width here. Text, type 13, is one of these, and its width is
    // taken from the count instead.
    switch (Type) {
    case 5: case 12: return 1;
    case 1: case 6: case 11: return 2;
    case 2: case 7: case 9: case 19: return 4;
    case 4: case 8: case 16: return 8;
    default: return 0;
    }
}

// An identifier with its spelling, which is used to tell parameters apart in failure messages.
struct NativeParam {
    uint32_t Id;
    const char* Name;
};

// The driver's parameter list calls this macro once per entry, so the table follows that list by
// itself. #constant turns the identifier's name into text, and the other arguments are dropped.
#define NATIVE_PARAM_(member, constant, type, cls, number) {constant, #constant},
const NativeParam kNativeParams[] = {ZORVIK_NATIVE_PARAMS(NATIVE_PARAM_)};
#undef NATIVE_PARAM_

} // namespace

TEST_F(SimDriverTest, InitialisesAgainAfterUninitAndCountsCameras)
{
    // These start at values a successful call would not leave, 0 or 3 cameras and a non-zero
    // version.
    int16_t count = -1;
    uint16_t version = 0;
    EXPECT_FALSE(lib->cam_get_total(&count)) << "not initialised yet";
    EXPECT_NE(lib->error_code(), 0);
    EXPECT_FALSE(lib->zorvik_uninit()) << "uninit without init fails";
    EXPECT_NE(lib->error_code(), 0);

    Start();
    EXPECT_FALSE(lib->zorvik_init()) << "a second init fails";
    EXPECT_NE(lib->error_code(), 0);
    ASSERT_TRUE(lib->zorvik_get_ver(&version));
    EXPECT_EQ(version, 0x0312);
    ASSERT_TRUE(lib->cam_get_total(&count));
    EXPECT_EQ(count, 3);
    // Left open on purpose, so that the uninit has a live handle to end.
    int16_t h = Open(kFast);
    ASSERT_TRUE(lib->zorvik_uninit());

    // The configuration is kept; the cameras are made again.
    ASSERT_EQ(lib->Configure("version = 0x0308; cameras ="), "");
    ASSERT_TRUE(lib->zorvik_init());
    ASSERT_TRUE(lib->zorvik_get_ver(&version));
    EXPECT_EQ(version, 0x0308);
    // The list in the new configuration is empty, so the driver runs with no camera at all.
    ASSERT_TRUE(lib->cam_get_total(&count));
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(lib->cam_close(h)) << "handles do not outlive uninit";
    // The failed close left an error, which is read here to clear it.
    lib->error_code();
}

TEST_F(SimDriverTest, InitialisesAgainAfterTheLibraryIsUnloadedWhileAcquiring)
{
    Start("time_scale = 0.01");
    int16_t h = Open(kFast);
    TCCDRegion region = FullRegion(512, 512);
    uint32_t frameBytes = 0;
    ASSERT_TRUE(lib->exp_setup_cont(h, 1, &region, 1792, 1, &frameBytes, TZorvikCircularMode::Overwrite));
    // Declared before the library is dropped and destroyed after it, since the driver writes here
    // until its threads have ended.
    std::vector<uint8_t> stream(frameBytes * 2);
    ASSERT_TRUE(lib->exp_start_cont(h, stream.data(), uint32_t(stream.size())));

    // Unloading without uninit ends the library's threads.
    std::string path = SIMDRIVER_LIBRARY;
    // Dropping the wrapper unloads the library in the middle of the acquisition, without a stop, a
    // close or an uninit.
    lib.reset();
    // RTLD_NOLOAD loads nothing: it gives a handle if the library is still in the process and null
    // if it is gone. A null therefore proves that nothing holds it any more.
    EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library can be unloaded";

    lib = std::make_unique<SimDriverLibrary>(path);
    ASSERT_TRUE(lib->Loaded());
    ASSERT_TRUE(lib->zorvik_init());
    int16_t count = 0;
    ASSERT_TRUE(lib->cam_get_total(&count));
    EXPECT_EQ(count, 3);
    // The new copy of the library knows nothing of the earlier handle, so the camera can be opened
    // again.
    Open(kFast);
}

TEST_F(SimDriverTest, NamesFitTheirBufferAndIdentifyTheCameras)
{
    // 31 characters and the zero byte fill the 32 bytes of a name exactly.
    const std::string longName(31, 'N');
    Start("cameras = mono, mono, fast; camera2.name = " + longName);
    std::vector<std::string> names;
    for (int16_t i = 0; i < 3; ++i) {
        char buffer[48];
        // The 16 bytes beyond the name are filled with a pattern and checked afterwards; a changed
        // one shows a write past the limit.
        std::memset(buffer, 0x5A, sizeof buffer);
        ASSERT_TRUE(lib->cam_get_name(i, buffer));
        for (size_t k = ZORVIK_CAM_NAME_LEN; k < sizeof buffer; ++k)
            ASSERT_EQ(buffer[k], 0x5A) << "nothing is written past 32 bytes";
        names.emplace_back(buffer);
    }
    // Two cameras of the same kind would share a name, so the second gets "-2" added. Programs
    // open cameras by name and could not reach it otherwise.
    EXPECT_EQ(names, (std::vector<std::string>{kMono, std::string(kMono) + "-2", longName}));
    char buffer[ZORVIK_CAM_NAME_LEN];
    // Three cameras have the indices 0 to 2, so 3 is the first one refused.
    EXPECT_FALSE(lib->cam_get_name(3, buffer));
    EXPECT_NE(lib->error_code(), 0);
    EXPECT_FALSE(lib->cam_get_name(-1, buffer));
    lib->error_code();

    // Serial numbers stay unique too, since they name the cameras' settings.
    int16_t a = Open(names[0]), b = Open(names[1]);
    EXPECT_NE(GetText(a, PARAM_HEAD_SER_NUM_ALPHA), GetText(b, PARAM_HEAD_SER_NUM_ALPHA));
}

TEST_F(SimDriverTest, OpenIsExclusiveAndHandlesDoNotComeBack)
{
    Start();
    int16_t h = Open(kMono);
    EXPECT_GE(h, 0);
    int16_t other = -1;
    // The camera is there but already open; the next attempt fails because no camera has the name.
    EXPECT_FALSE(lib->cam_open(kMono, &other, TZorvikCameraMode::Exclusive));
    EXPECT_NE(lib->error_code(), 0);
    EXPECT_FALSE(lib->cam_open("No Such Camera", &other, TZorvikCameraMode::Exclusive));
    EXPECT_NE(lib->error_code(), 0);

    int16_t second = Open(kColor);
    EXPECT_NE(second, h);
    ASSERT_TRUE(lib->cam_close(h));
    EXPECT_FALSE(lib->cam_close(h)) << "closed twice";
    EXPECT_NE(lib->error_code(), 0);
    EXPECT_FALSE(lib->cam_close(-1));
    lib->error_code();

    int16_t again = Open(kMono);
    // A new opening of the same camera gets another number. Otherwise a caller still holding the
    // old handle would reach the new owner's camera.
    EXPECT_NE(again, h);
    // Availability can be asked with a live handle for any parameter in the driver's table, so a
    // failure here is due to the handle.
    uint16_t avail = 1;
    EXPECT_FALSE(lib->get_param(h, PARAM_CHIP_NAME, Attr::Avail, &avail)) << "a stale handle is refused";
    EXPECT_NE(lib->error_code(), 0);
}

TEST_F(SimDriverTest, LastErrorBelongsToTheCallingThreadAndReadingClearsIt)
{
    Start();
    int16_t h = Open(kMono);
    uint16_t v = 5;
    ASSERT_FALSE(lib->set_param(h, PARAM_CHIP_NAME, "x")); // read-only
    int16_t otherThread = -1;
    // The thread is joined before its result is read. It sees no error, because the failure
    // happened on this thread.
    std::thread([&] { otherThread = lib->error_code(); }).join();
    EXPECT_EQ(otherThread, 0);
    int16_t code = lib->error_code();
    EXPECT_NE(code, 0);
    EXPECT_EQ(lib->error_code(), 0) << "reading clears the error";
    // A successful call must leave no error behind.
    ASSERT_TRUE(lib->get_param(h, PARAM_CHIP_NAME, Attr::Avail, &v));
    EXPECT_EQ(lib->error_code(), 0);
    EXPECT_NE(Message(code), "<none>");
}

TEST_F(SimDriverTest, ErrorMessagesFitTheirBufferAndOneHoldsATab)
{
    Start();
    // Collect the codes of several failures.
    std::set<int16_t> codes;
    int16_t h = -1, count;
    char name[ZORVIK_CAM_NAME_LEN];
    lib->cam_get_name(99, name);
    codes.insert(lib->error_code());
    lib->cam_open("nobody", &h, TZorvikCameraMode::Exclusive);
    codes.insert(lib->error_code());
    h = Open(kFast);
    // Removed while open: the handle is still held, but calls on it fail with a code of their own.
    ASSERT_EQ(lib->sim_remove_camera(kFast), 1);
    lib->get_param(h, PARAM_CHIP_NAME, Attr::Count, &count);
    int16_t removed = lib->error_code();
    codes.insert(removed);
    ASSERT_EQ(codes.size(), 3u);
    for (int16_t code : codes) {
        char text[ZORVIK_ERROR_MSG_LEN + 16];
        // As with the names, the 16 bytes behind the limit must keep their pattern.
        std::memset(text, 0x5A, sizeof text);
        ASSERT_TRUE(lib->error_message(code, text)) << code;
        EXPECT_GT(std::strlen(text), 0u);
        for (size_t k = ZORVIK_ERROR_MSG_LEN; k < sizeof text; ++k)
            ASSERT_EQ(text[k], 0x5A);
    }
    // Callers that show this text have to cope with a tab in the middle of it.
    EXPECT_NE(Message(removed).find('\t'), std::string::npos);
    char text[ZORVIK_ERROR_MSG_LEN];
    EXPECT_FALSE(lib->error_message(12345, text)) << "a code without text";
    lib->error_code();
}

TEST_F(SimDriverTest, EveryParameterIsWrittenAtItsOwnWidth)
{
    Start();
    for (const char* camera : {kMono, kColor, kFast}) {
        int16_t h = Open(camera);
        int offered = 0;
        for (const NativeParam& p : kNativeParams) {
            SCOPED_TRACE(std::string(camera) + " " + p.Name);
            uint8_t buffer[64];
            // Refilled before the calls, so that any byte the driver writes beyond the value's
            // width shows up as a change from 0xCD.
            std::memset(buffer, 0xCD, sizeof buffer);
            ASSERT_TRUE(lib->get_param(h, p.Id, Attr::Avail, buffer));
            // Availability is two bytes wide whatever the parameter's own type is, so the third
            // byte must be untouched.
            EXPECT_EQ(buffer[2], 0xCD);
            uint16_t avail;
            std::memcpy(&avail, buffer, 2);
            // An unavailable parameter still answers this question, but refuses its value.
            if (!avail) {
                EXPECT_FALSE(lib->get_param(h, p.Id, Attr::Current, buffer));
                EXPECT_NE(lib->error_code(), 0);
                continue;
            }
            ++offered;
            uint16_t type = 0, access = 0;
            std::memset(buffer, 0xCD, sizeof buffer);
            ASSERT_TRUE(lib->get_param(h, p.Id, Attr::Type, buffer));
            EXPECT_EQ(buffer[2], 0xCD);
            std::memcpy(&type, buffer, 2);
            ASSERT_TRUE(lib->get_param(h, p.Id, Attr::Access, &access));
            EXPECT_TRUE(access >= 1 && access <= 4);
            // Three identifiers hold unsigned 32-bit values whatever their type byte says.
            bool u32 = p.Id == PARAM_READOUT_TIME || p.Id == PARAM_PP_FEAT_ID || p.Id == PARAM_PP_PARAM_ID;
            // The top byte of an identifier is its type: 0x0102FFFF would have type 1. The three
            // exceptions report 7, so a reader that trusts the identifier alone would use the
            // wrong width.
            EXPECT_EQ(type, u32 ? 7 : p.Id >> 24);
            std::memset(buffer, 0xCD, sizeof buffer);
            ASSERT_TRUE(lib->get_param(h, p.Id, Attr::Count, buffer));
            // The count is four bytes wide for each type.
            EXPECT_EQ(buffer[4], 0xCD);
            uint32_t count;
            std::memcpy(&count, buffer, 4);
            // For text the count is the length with its zero byte. The value must be shorter than
            // the buffer, or there would be no pattern left to check.
            size_t width = type == 13 ? count : WidthOfType(type);
            ASSERT_GT(width, 0u);
            ASSERT_LT(width, sizeof buffer);
            for (Attr a : {Attr::Current, Attr::Min, Attr::Max, Attr::Default, Attr::Increment}) {
                std::memset(buffer, 0xCD, sizeof buffer);
                if (!lib->get_param(h, p.Id, a, buffer)) {
                    int16_t code = lib->error_code();
                    // Two kinds of failure are right: text has no minimum, maximum or increment,
                    // and a write-only parameter, access 4, has no current value.
                    bool allowed = (type == 13 && a != Attr::Current && a != Attr::Default) ||
                                   (access == 4 && a == Attr::Current);
                    EXPECT_TRUE(allowed) << "attribute " << int(a) << " failed with " << code;
                    continue;
                }
                for (size_t k = width; k < sizeof buffer; ++k) {
                    ASSERT_EQ(buffer[k], 0xCD) << "attribute " << int(a) << " wrote byte " << k;
                }
                if (type == 13) {
                    EXPECT_EQ(buffer[width - 1], 0) << "text ends with its zero byte";
                }
            }
        }
        // Guards against a run that passes because nearly all parameters were skipped as
        // unavailable.
        EXPECT_GT(offered, 60);
    }
}

TEST_F(SimDriverTest, OffersWhatTheProgramReads)
{
    Start();
    int16_t mono = Open(kMono), color = Open(kColor), fast = Open(kFast);
    auto avail = [&](int16_t h, uint32_t id) { return Get<uint16_t>(h, id, Attr::Avail) != 0; };
    for (uint32_t id : {PARAM_READOUT_PORT, PARAM_SPDTAB_INDEX, PARAM_BIT_DEPTH, PARAM_PIX_TIME, PARAM_GAIN_INDEX,
                        PARAM_ACTUAL_GAIN, PARAM_GAIN_NAME, PARAM_ADC_OFFSET, PARAM_CHIP_NAME, PARAM_SER_SIZE,
                        PARAM_PAR_SIZE, PARAM_PIX_SER_SIZE, PARAM_PIX_PAR_SIZE, PARAM_PIX_SER_DIST,
                        PARAM_PIX_PAR_DIST, PARAM_HEAD_SER_NUM_ALPHA, PARAM_CAM_FW_VERSION, PARAM_DD_VERSION,
                        PARAM_EXPOSURE_MODE, PARAM_EXPOSE_OUT_MODE, PARAM_EXP_RES, PARAM_EXPOSURE_TIME,
                        PARAM_BINNING_SER, PARAM_BINNING_PAR, PARAM_CLEAR_MODE, PARAM_CIRC_BUFFER,
                        PARAM_FRAME_BUFFER_SIZE, PARAM_TEMP, PARAM_TEMP_SETPOINT, PARAM_PP_INDEX, PARAM_IO_STATE,
                        PARAM_CLEARING_TIME})
        EXPECT_TRUE(avail(mono, id)) << std::hex << id;
    // The same identifier can be offered by one camera and not by another, so a program has to ask
    // each camera.
    EXPECT_FALSE(avail(mono, PARAM_COLOR_MODE));
    EXPECT_TRUE(avail(color, PARAM_COLOR_MODE));
    EXPECT_EQ(Get<uint32_t>(color, PARAM_COLOR_MODE), 2u);
    EXPECT_EQ(Get<uint32_t>(color, PARAM_COLOR_MODE, Attr::Count), 6u);
    EXPECT_TRUE(avail(fast, PARAM_GAIN_MULT_FACTOR));
    EXPECT_FALSE(avail(fast, PARAM_PP_INDEX));
    // Asking whether an unknown identifier is available succeeds with "no", while reading its
    // value below is an error.
    EXPECT_FALSE(avail(mono, 0x0102FFFF)) << "an identifier the driver does not know";
    uint16_t v;
    EXPECT_FALSE(lib->get_param(mono, 0x0102FFFF, Attr::Current, &v));
    EXPECT_NE(lib->error_code(), 0);
    EXPECT_FALSE(lib->get_param(mono, PARAM_CHIP_NAME, TZorvikParamAttribute(9), &v)) << "no attribute 9";
    EXPECT_NE(lib->error_code(), 0);

    EXPECT_EQ(Get<uint16_t>(mono, PARAM_SER_SIZE), 2048);
    EXPECT_EQ(Get<uint16_t>(color, PARAM_SER_SIZE), 1392);
    EXPECT_EQ(Get<uint16_t>(color, PARAM_PAR_SIZE), 1040);
    EXPECT_EQ(Get<int16_t>(mono, PARAM_BIT_DEPTH), 14);
}

TEST_F(SimDriverTest, IdentityIsConfigurable)
{
    Start("camera0.chip = icx674; camera0.serial = A1B2; camera0.firmware = 0x0E1D; camera0.temperature = 12.5;"
          "camera0.setpoint = -20; camera0.cooling = 1000000; camera1.dd_version = 0x0200");
    int16_t mono = Open(kMono), color = Open(kColor);
    EXPECT_EQ(GetText(mono, PARAM_CHIP_NAME), "icx674");
    EXPECT_EQ(GetText(mono, PARAM_HEAD_SER_NUM_ALPHA), "A1B2");
    EXPECT_EQ(Get<uint16_t>(mono, PARAM_CAM_FW_VERSION), 0x0E1D);
    EXPECT_EQ(Get<uint16_t>(color, PARAM_DD_VERSION), 0x0200);
    // Temperatures are whole hundredths of a degree: -20 becomes -2000, and the 12.5 below is
    // 1250.
    EXPECT_EQ(Get<int16_t>(mono, PARAM_TEMP_SETPOINT), -2000);
    // Read once and kept, because the temperature moves between two calls and both bounds must
    // hold for the same value.
    int16_t t = Get<int16_t>(mono, PARAM_TEMP);
    EXPECT_LE(t, 1250);
    EXPECT_GT(t, 1200) << "cooling with a time constant of days has hardly begun";

    // Bad statements are refused whole, with a message.
    EXPECT_NE(lib->Configure("version = 0x0310; camera0.bogus = 1"), "");
    EXPECT_NE(lib->Configure("cameras = mono, nothing"), "");
    EXPECT_NE(lib->Configure("camera7.chip = X"), "");
    // 32 characters leave no room for the zero byte.
    EXPECT_NE(lib->Configure("camera0.name = " + std::string(32, 'x')), "");
    EXPECT_NE(lib->Configure("camera1.name = SimCam-2048M"), "") << "names stay unique";
    // The first refused text began with a valid version. It must not have been applied, so the old
    // one is still reported.
    uint16_t version = 0;
    ASSERT_TRUE(lib->zorvik_get_ver(&version));
    EXPECT_EQ(version, 0x0312);
}

TEST_F(SimDriverTest, TemperatureApproachesTheSetPoint)
{
    Start("camera2.temperature = 20; camera2.setpoint = -40; camera2.cooling = 0.05");
    int16_t h = Open(kFast);
    // Within a tenth of a degree is enough: the value nears -4000 gradually, and waiting for
    // equality could take much longer.
    ASSERT_TRUE(WaitUntil([&] { return Get<int16_t>(h, PARAM_TEMP) <= -3990; }, 60.0));
    ASSERT_TRUE(Set<int16_t>(h, PARAM_TEMP_SETPOINT, 1500));
    ASSERT_TRUE(WaitUntil([&] { return Get<int16_t>(h, PARAM_TEMP) >= 1490; }, 60.0));
    // Coming from below, the temperature must not go past the new set point of 15 degrees.
    EXPECT_LE(Get<int16_t>(h, PARAM_TEMP), 1500);
}

TEST_F(SimDriverTest, EnumerationsGiveValuesAndTexts)
{
    Start();
    int16_t h = Open(kMono);
    uint32_t count = Get<uint32_t>(h, PARAM_EXPOSURE_MODE, Attr::Count);
    std::vector<uint32_t> values;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t length = 0, value = 0;
        ASSERT_TRUE(lib->enum_str_length(h, PARAM_EXPOSURE_MODE, i, &length));
        // Four bytes more than the length, filled with a marker, show a write beyond the size
        // passed in.
        std::vector<char> text(length + 4, '\x7f');
        ASSERT_TRUE(lib->get_enum_param(h, PARAM_EXPOSURE_MODE, i, &value, text.data(), length));
        // The reported length includes the zero byte, so it is the size a caller has to allocate.
        EXPECT_EQ(std::strlen(text.data()) + 1, length);
        EXPECT_EQ(text[length], '\x7f');
        values.push_back(value);
    }
    EXPECT_EQ(values, (std::vector<uint32_t>{0, 1, 2, 3, 1792, 2048, 2304}));

    // A short buffer gets a cut text; no buffer gets the value alone.
    char small[5];
    uint32_t value = 99;
    // Five bytes hold four characters and the zero byte, so the cut text is still terminated.
    ASSERT_TRUE(lib->get_enum_param(h, PARAM_EXPOSURE_MODE, 0, &value, small, sizeof small));
    EXPECT_STREQ(small, "Time");
    ASSERT_TRUE(lib->get_enum_param(h, PARAM_EXP_RES, 2, &value, nullptr, 0));
    EXPECT_EQ(value, 2u);
    uint32_t length = 0;
    // The resolutions have the indices 0 to 2, so 3 is out of range.
    EXPECT_FALSE(lib->enum_str_length(h, PARAM_EXP_RES, 3, &length));
    EXPECT_NE(lib->error_code(), 0);
    EXPECT_FALSE(lib->enum_str_length(h, PARAM_CHIP_NAME, 0, &length)) << "not an enumeration";
    lib->error_code();

    // A choice without text has length 1.
    uint32_t fans = Get<uint32_t>(h, PARAM_FAN_SPEED_SETPOINT, Attr::Count);
    // The last choice is the one without text; its length counts the zero byte alone.
    ASSERT_TRUE(lib->enum_str_length(h, PARAM_FAN_SPEED_SETPOINT, fans - 1, &length));
    EXPECT_EQ(length, 1u);

    // Binning: serial and parallel factors by index, one with a factor of 0.
    std::vector<std::pair<uint32_t, uint32_t>> bins;
    // The two factors are separate parameters, but the same index in both makes one pair.
    for (uint32_t i = 0; i < Get<uint32_t>(h, PARAM_BINNING_SER, Attr::Count); ++i) {
        uint32_t s, p;
        ASSERT_TRUE(lib->get_enum_param(h, PARAM_BINNING_SER, i, &s, nullptr, 0));
        ASSERT_TRUE(lib->get_enum_param(h, PARAM_BINNING_PAR, i, &p, nullptr, 0));
        bins.emplace_back(s, p);
    }
    EXPECT_EQ(bins.front(), (std::pair<uint32_t, uint32_t>(1, 1)));
    // A factor of 0 occurs among the choices, so a program cannot divide by one without checking
    // it.
    EXPECT_TRUE(std::any_of(bins.begin(), bins.end(), [](auto b) { return b.first == 0; }));
}

TEST_F(SimDriverTest, PortSpeedAndGainSelectTheirDependents)
{
    Start();
    int16_t h = Open(kMono);
    EXPECT_EQ(Get<uint32_t>(h, PARAM_READOUT_PORT, Attr::Count), 2u);
    // One row of the speed table: what the camera must report once this port and speed are
    // selected.
    struct Expected {
        uint32_t Port;
        int16_t Speed;
        int16_t Bits;
        uint16_t PixelTime;
        int16_t MaxGain;
    };
    // Port 0 has three speeds and port 1 has two. Only the slowest row lacks a third gain.
    const Expected table[] = {
        {0, 0, 12, 20, 3}, {0, 1, 12, 30, 3}, {0, 2, 14, 50, 3}, {1, 0, 16, 100, 3}, {1, 1, 16, 1000, 2},
    };
    for (const Expected& e : table) {
        SCOPED_TRACE(std::to_string(e.Port) + "/" + std::to_string(e.Speed));
        // The port goes first, as it decides which speeds exist; the speed then decides bit depth,
        // pixel time and gains. In the other order a speed index could be checked against the
        // wrong port.
        ASSERT_TRUE(Set<uint32_t>(h, PARAM_READOUT_PORT, e.Port));
        EXPECT_EQ(Get<int16_t>(h, PARAM_SPDTAB_INDEX, Attr::Min), 0);
        EXPECT_EQ(Get<int16_t>(h, PARAM_SPDTAB_INDEX, Attr::Max), e.Port == 0 ? 2 : 1);
        ASSERT_TRUE(Set<int16_t>(h, PARAM_SPDTAB_INDEX, e.Speed));
        EXPECT_EQ(Get<int16_t>(h, PARAM_BIT_DEPTH), e.Bits);
        EXPECT_EQ(Get<uint16_t>(h, PARAM_PIX_TIME), e.PixelTime);
        EXPECT_EQ(Get<int16_t>(h, PARAM_GAIN_INDEX, Attr::Min), 1);
        EXPECT_EQ(Get<int16_t>(h, PARAM_GAIN_INDEX, Attr::Max), e.MaxGain);
    }
    // The table's last row left port 1 selected, where the indices end at 1.
    EXPECT_FALSE(Set<int16_t>(h, PARAM_SPDTAB_INDEX, 2)) << "port 1 has two speeds";
    EXPECT_NE(lib->error_code(), 0);

    // Gain: its actual gain, name and offset.
    ASSERT_TRUE(Set<uint32_t>(h, PARAM_READOUT_PORT, 0u));
    ASSERT_TRUE(Set<int16_t>(h, PARAM_SPDTAB_INDEX, 2));
    ASSERT_TRUE(Set<int16_t>(h, PARAM_GAIN_INDEX, 2));
    EXPECT_EQ(Get<uint16_t>(h, PARAM_ACTUAL_GAIN), 2);
    EXPECT_EQ(GetText(h, PARAM_GAIN_NAME), "Medium");
    EXPECT_EQ(Get<int16_t>(h, PARAM_ADC_OFFSET), 100);
    // Moving to the other port and changing speed and gain there gives the return to port 0 below
    // something to restore.
    ASSERT_TRUE(Set<uint32_t>(h, PARAM_READOUT_PORT, 1u));
    ASSERT_TRUE(Set<int16_t>(h, PARAM_SPDTAB_INDEX, 1));
    ASSERT_TRUE(Set<int16_t>(h, PARAM_GAIN_INDEX, 1));
    // A count of 1 is just the zero byte, so a missing name reads as empty text and not as an
    // error.
    EXPECT_EQ(Get<uint32_t>(h, PARAM_GAIN_NAME, Attr::Count), 1u) << "a gain without name";

    // Each port keeps its speed, each speed its gain, so that a walk over the table
    // that sets each level back restores the camera's selection.
    ASSERT_TRUE(Set<uint32_t>(h, PARAM_READOUT_PORT, 0u));
    EXPECT_EQ(Get<int16_t>(h, PARAM_SPDTAB_INDEX), 2);
    EXPECT_EQ(Get<int16_t>(h, PARAM_GAIN_INDEX), 2);

    // The offset is written after the gain and is limited by the bit depth.
    ASSERT_TRUE(Set<int16_t>(h, PARAM_ADC_OFFSET, 321));
    EXPECT_EQ(Get<int16_t>(h, PARAM_ADC_OFFSET), 321);
    // 14 bits give 2^14 - 1 = 16383 as the highest offset, and one more is refused.
    EXPECT_EQ(Get<int16_t>(h, PARAM_ADC_OFFSET, Attr::Max), 16383);
    EXPECT_FALSE(Set<int16_t>(h, PARAM_ADC_OFFSET, 16384));
    lib->error_code();
}

TEST_F(SimDriverTest, TheConverterOffsetRangeFitsItsTypeAndHoldsItsDefault)
{
    // the offset is a signed 16-bit parameter; the first camera's speeds have 12
    // to 16 bits, and a configured offset may lie above a converter's range
    for (const char* config : {"", "camera0.offset = 30000", "camera0.offset = 5000"}) {
        Start(config);
        int16_t h = Open(kMono);
        for (uint32_t port = 0; port < 2; ++port) {
            ASSERT_TRUE(Set<uint32_t>(h, PARAM_READOUT_PORT, port));
            // Read again for each port, since the ports do not have the same number of speeds.
            const int16_t speeds = Get<int16_t>(h, PARAM_SPDTAB_INDEX, Attr::Max);
            for (int16_t speed = 0; speed <= speeds; ++speed) {
                ASSERT_TRUE(Set<int16_t>(h, PARAM_SPDTAB_INDEX, speed));
                const int16_t bits = Get<int16_t>(h, PARAM_BIT_DEPTH);
                SCOPED_TRACE(std::string(config) + ", " + std::to_string(bits) + " bits");
                const int16_t min = Get<int16_t>(h, PARAM_ADC_OFFSET, Attr::Min);
                const int16_t max = Get<int16_t>(h, PARAM_ADC_OFFSET, Attr::Max);
                const int16_t def = Get<int16_t>(h, PARAM_ADC_OFFSET, Attr::Default);
                EXPECT_EQ(min, 0);
                // 12 bits give 4095 and 14 bits 16383. 16 bits would give 65535, which a signed
                // 16-bit value cannot hold, so the maximum stops at 32767.
                EXPECT_EQ(int32_t(max), std::min((1 << bits) - 1, 32767));
                EXPECT_LE(min, def);
                // The configured 30000 lies above the 4095 of a 12-bit speed, so the default has
                // to be brought into the range there.
                EXPECT_LE(def, max);
                EXPECT_EQ(Get<int16_t>(h, PARAM_ADC_OFFSET), def);
                EXPECT_TRUE(Set<int16_t>(h, PARAM_ADC_OFFSET, max)) << "its own maximum";
                // Puts the default back after the maximum was tried, so the trial leaves no
                // changed offset behind.
                EXPECT_TRUE(Set<int16_t>(h, PARAM_ADC_OFFSET, def));
                // At 32767 the next value would wrap to a negative number and test something else,
                // so the check is left out there.
                if (max < 32767) {
                    EXPECT_FALSE(Set<int16_t>(h, PARAM_ADC_OFFSET, int16_t(max + 1)));
                }
                lib->error_code();
            }
        }
        ASSERT_TRUE(lib->cam_close(h));
        // The next configuration begins with its own Start, which needs the driver shut down
        // first.
        ASSERT_TRUE(lib->zorvik_uninit());
    }
}

TEST_F(SimDriverTest, PostProcessingIndicesSelectFeaturesAndParameters)
{
    Start();
    int16_t h = Open(kMono);
    ASSERT_EQ(Get<int16_t>(h, PARAM_PP_INDEX, Attr::Max), 2);
    // What a program learns about one feature by selecting it and walking over its parameters.
    struct Feature {
        uint32_t Id;
        std::string Name;
        std::vector<uint32_t> ParamIds;
    };
    std::vector<Feature> features;
    for (int16_t i = 0; i <= 2; ++i) {
        // The index is a selector: the identifier, the name and the range of parameter indices
        // read below all belong to the feature chosen here. Read before this call, they would
        // describe the previous one.
        ASSERT_TRUE(Set<int16_t>(h, PARAM_PP_INDEX, i));
        Feature f{Get<uint32_t>(h, PARAM_PP_FEAT_ID), GetText(h, PARAM_PP_FEAT_NAME), {}};
        int16_t last = Get<int16_t>(h, PARAM_PP_PARAM_INDEX, Attr::Max);
        for (int16_t j = 0; j <= last; ++j) {
            ASSERT_TRUE(Set<int16_t>(h, PARAM_PP_PARAM_INDEX, j));
            // The second selector works the same way one level down, within the feature already
            // chosen.
            f.ParamIds.push_back(Get<uint32_t>(h, PARAM_PP_PARAM_ID));
        }
        features.push_back(f);
    }
    EXPECT_EQ(features[0].Id, 1u);
    EXPECT_EQ(features[1].Id, 4u);
    EXPECT_EQ(features[2].Name, "Hot Column Repair");
    EXPECT_EQ(features[1].ParamIds, (std::vector<uint32_t>{40, 41}));

    // Values belong to their parameter; access, range and default follow the selection.
    ASSERT_TRUE(Set<int16_t>(h, PARAM_PP_INDEX, 1));
    ASSERT_TRUE(Set<int16_t>(h, PARAM_PP_PARAM_INDEX, 1));
    EXPECT_EQ(Get<uint32_t>(h, PARAM_PP_PARAM, Attr::Max), 65535u);
    EXPECT_EQ(Get<uint32_t>(h, PARAM_PP_PARAM, Attr::Default), 100u);
    // 250 differs from the default of 100, so both a lost value and a reset can be recognised
    // later.
    ASSERT_TRUE(Set<uint32_t>(h, PARAM_PP_PARAM, 250u));
    EXPECT_FALSE(Set<uint32_t>(h, PARAM_PP_PARAM, 70000u));
    lib->error_code();
    // Goes to another feature and comes back, which would lose the 250 if there were one value for
    // all parameters.
    ASSERT_TRUE(Set<int16_t>(h, PARAM_PP_INDEX, 0));
    EXPECT_EQ(GetText(h, PARAM_PP_PARAM_NAME), "Enabled");
    ASSERT_TRUE(Set<int16_t>(h, PARAM_PP_INDEX, 1));
    // The parameter is selected again after the feature, so the test does not depend on which one
    // was selected last.
    ASSERT_TRUE(Set<int16_t>(h, PARAM_PP_PARAM_INDEX, 1));
    EXPECT_EQ(Get<uint32_t>(h, PARAM_PP_PARAM), 250u);

    ASSERT_TRUE(Set<int16_t>(h, PARAM_PP_INDEX, 2));
    ASSERT_TRUE(Set<int16_t>(h, PARAM_PP_PARAM_INDEX, 1));
    EXPECT_EQ(Get<uint16_t>(h, PARAM_PP_PARAM, Attr::Access), 1) << "a read-only parameter";
    // The value 3 is refused here because of the access, not because of a range.
    EXPECT_FALSE(Set<uint32_t>(h, PARAM_PP_PARAM, 3u));
    lib->error_code();

    // Back to the defaults: the 250 written above must read 100 afterwards.
    ASSERT_TRUE(lib->pp_reset(h));
    ASSERT_TRUE(Set<int16_t>(h, PARAM_PP_INDEX, 1));
    ASSERT_TRUE(Set<int16_t>(h, PARAM_PP_PARAM_INDEX, 1));
    EXPECT_EQ(Get<uint32_t>(h, PARAM_PP_PARAM), 100u);
    EXPECT_FALSE(Set<int16_t>(h, PARAM_PP_INDEX, 3));
    lib->error_code();
}

TEST_F(SimDriverTest, PostProcessingFeaturesAreConfigurable)
{
    // The fields of a parameter are its identifier, name, minimum, maximum, default and access,
    // and they may leave the name empty. The parameters belong to the feature named before them.
    Start("camera2.pp_feature = 9, ; camera2.pp_param = 90, Enabled, 0, 1, 1, 2;"
          "camera2.pp_param = 91, , 0, 255, 10, 4; camera1.post_processing = off");
    int16_t fast = Open(kFast), color = Open(kColor);
    EXPECT_EQ(Get<uint16_t>(color, PARAM_PP_INDEX, Attr::Avail), 0);
    // One configured feature means a highest index of 0. This camera offers no post-processing
    // without such a setting.
    EXPECT_EQ(Get<int16_t>(fast, PARAM_PP_INDEX, Attr::Max), 0);
    EXPECT_EQ(Get<uint32_t>(fast, PARAM_PP_FEAT_ID), 9u);
    EXPECT_EQ(GetText(fast, PARAM_PP_FEAT_NAME), "") << "a feature without name";
    EXPECT_EQ(Get<int16_t>(fast, PARAM_PP_PARAM_INDEX, Attr::Max), 1);
    ASSERT_TRUE(Set<int16_t>(fast, PARAM_PP_PARAM_INDEX, 1));
    EXPECT_EQ(Get<uint16_t>(fast, PARAM_PP_PARAM, Attr::Access), 4) << "write-only";
    EXPECT_EQ(Get<uint32_t>(fast, PARAM_PP_PARAM, Attr::Default), 10u);
    EXPECT_NE(lib->Configure("camera0.pp_param = 1, x, 5, 1, 3, 2"), "") << "minimum above maximum";
}

TEST_F(SimDriverTest, ExposureResolutionSetsTheExposureLimit)
{
    Start();
    int16_t mono = Open(kMono), color = Open(kColor);
    // Each pair is a resolution and its longest time in that unit: 10000000 microseconds are 10
    // seconds, while resolution 2 allows 36000 seconds. The limit changes with the resolution, so
    // a program has to read it again after each change.
    const std::pair<uint32_t, uint64_t> limits[] = {{1, 10000000}, {0, 3600000}, {2, 36000}};
    for (auto [resolution, limit] : limits) {
        ASSERT_TRUE(Set<uint32_t>(mono, PARAM_EXP_RES, resolution));
        EXPECT_EQ(Get<uint64_t>(mono, PARAM_EXPOSURE_TIME, Attr::Max), limit);
    }
    EXPECT_EQ(Get<uint32_t>(color, PARAM_EXP_RES, Attr::Count), 2u);
    EXPECT_FALSE(Set<uint32_t>(color, PARAM_EXP_RES, 2u)) << "seconds are not offered";
    EXPECT_NE(lib->error_code(), 0);

    // A 16-bit value where the enumeration needs 32 bits: the high half is garbage.
    struct {
        // On a little-endian machine the driver reads both fields as 0x07000001, which is no
        // choice it offers. The second field gives the high half a known value, so the refusal
        // does not depend on chance.
        uint16_t Resolution = 1;
        uint16_t Next = 0x0700;
    } frame;
    EXPECT_FALSE(lib->set_param(mono, PARAM_EXP_RES, &frame.Resolution));
    lib->error_code();
}

TEST_F(SimDriverTest, RefusesReadOnlyValuesOutOfRangeAndForeignChoices)
{
    Start();
    int16_t h = Open(kMono);
    struct Case {
        const char* What;
        uint32_t Id;
        uint64_t Value;
        bool Accepted;
    };
    // Limits are tried in pairs, the last value allowed and the first one beyond: 16 and 17 clear
    // cycles, or 1000000000 and one more for the delay. The casts cut -8001 to its 16-bit pattern,
    // 57535, which the driver reads back as -8001.
    const Case cases[] = {
        {"read-only integer", PARAM_SER_SIZE, 2048, false},
        {"read-only text", PARAM_CHIP_NAME, 0, false},
        {"read-only boolean", PARAM_CIRC_BUFFER, 1, false},
        {"clear cycles in range", PARAM_CLEAR_CYCLES, 16, true},
        {"clear cycles above", PARAM_CLEAR_CYCLES, 17, false},
        {"set point below", PARAM_TEMP_SETPOINT, uint16_t(-8001), false},
        {"set point at minimum", PARAM_TEMP_SETPOINT, uint16_t(-8000), true},
        {"port not offered", PARAM_READOUT_PORT, 2, false},
        {"clear mode offered", PARAM_CLEAR_MODE, 2, true},
        {"exposure mode not offered", PARAM_EXPOSURE_MODE, 4, false},
        {"64-bit delay", PARAM_PRE_TRIGGER_DELAY, 1000000000, true},
        {"64-bit delay above", PARAM_PRE_TRIGGER_DELAY, 1000000001, false},
        {"write-only", PARAM_PREAMP_OFF_CONTROL, 500, true},
    };
    for (const Case& c : cases) {
        // A copy of 64 bits serves every width in the table, because a little-endian machine keeps
        // the low bytes first and the driver reads as many as the type needs.
        uint64_t value = c.Value;
        EXPECT_EQ(lib->set_param(h, c.Id, &value) != 0, c.Accepted) << c.What;
        // Read in both outcomes: it checks that a success leaves no error, and it clears a failure
        // before the next case.
        int16_t code = lib->error_code();
        EXPECT_EQ(code != 0, !c.Accepted) << c.What;
    }
    uint32_t v;
    EXPECT_FALSE(lib->get_param(h, PARAM_PREAMP_OFF_CONTROL, Attr::Current, &v)) << "write-only";
    lib->error_code();
    double state = 2.5;
    EXPECT_FALSE(lib->set_param(h, PARAM_IO_STATE, &state)) << "a TTL line is 0 or 1";
    lib->error_code();
    ASSERT_TRUE(Set<uint16_t>(h, PARAM_IO_ADDR, 2));
    EXPECT_TRUE(lib->set_param(h, PARAM_IO_STATE, &state)) << "an analogue line";
    EXPECT_EQ(Get<double>(h, PARAM_IO_STATE), 2.5);
    // A null value pointer is refused even for a parameter that can be written.
    EXPECT_FALSE(lib->set_param(h, PARAM_CLEAR_CYCLES, nullptr));
    lib->error_code();
}
}  // namespace controlplanetest
