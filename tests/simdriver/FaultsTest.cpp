// Faults injected into the simulated driver through its control functions, and the
// variant libraries that lack exports.
#include "simdriver/SimDriverFixture.h"

#include <atomic>

namespace faultstest {
namespace {

constexpr const char* kMono = "SimCam-2048M";
constexpr const char* kFast = "SimCam-512F";

// The counters are atomic because callbacks bump them while a test polls them through WaitUntil.
std::atomic<int> gRemoved{0}, gResumed{0}, gFrames{0};
std::vector<int32_t> gFrameNumbers;

void OnRemoved(void*) { ++gRemoved; }
void OnResumed(void*) { ++gResumed; }
void OnFrame(TZorvikFrameInfo* Info, void*)
{
    // The number is stored before the count rises, so a test that has seen gFrames reach 8 finds
    // at least eight entries in gFrameNumbers.
    gFrameNumbers.push_back(Info->FrameNr);
    ++gFrames;
}

class FaultsTest : public SimDriverTest {
protected:
    void SetUp() override
    {
        SimDriverTest::SetUp();
        // The counters are globals that outlive the fixture object, so without this reset a test
        // would start with the counts of the one before it.
        gRemoved = gResumed = gFrames = 0;
        gFrameNumbers.clear();
    }

    // Polls until the status is neither 1 nor 2, then returns that final value: 3 after a normal
    // sequence, or an injected 4 or 0. The status is kept as a plain uint16_t so that it can be
    // compared with numbers. EXPECT_TRUE does not stop the test, so on a timeout the last status
    // seen is still returned.
    uint16_t SequenceEnd(int16_t H)
    {
        uint16_t status = 0;
        uint32_t bytes = 0;
        EXPECT_TRUE(WaitUntil([&] {
            EXPECT_TRUE(lib->exp_check_status(H, reinterpret_cast<TZorvikExposureStatus*>(&status), &bytes));
            return status != 1 && status != 2;
        }));
        return status;
    }
};

TEST_F(FaultsTest, ChosenCallOfAFunctionFailsWithTheChosenCode)
{
    Start();
    // The arguments are the function, the first call to fail, how many calls fail and the error
    // code. With 2 and 1, call one succeeds, call two fails with 777 and call three succeeds
    // again. The result is 1 for a known function and 0 for an unknown one.
    ASSERT_EQ(lib->sim_fail("qv_cam_open", 2, 1, 777), 1);
    ASSERT_EQ(lib->sim_fail("no_such_function", 1, 1, 1), 0);
    int16_t a = -1, b = -1, c = -1;
    EXPECT_TRUE(lib->cam_open(kMono, &a, TZorvikCameraMode::Exclusive));
    EXPECT_FALSE(lib->cam_open(kFast, &b, TZorvikCameraMode::Exclusive));
    EXPECT_EQ(lib->error_code(), 777);
    EXPECT_EQ(Message(777), "<none>") << "an injected code may have no text";
    EXPECT_TRUE(lib->cam_open(kFast, &c, TZorvikCameraMode::Exclusive)) << "only the second call fails";

    // Without the prefix, and for good: every call from the first.
    ASSERT_EQ(lib->sim_fail("get_param", 1, -1, 555), 1);
    uint16_t avail;
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(lib->get_param(a, PARAM_CHIP_NAME, Attr::Avail, &avail));
        EXPECT_EQ(lib->error_code(), 555);
    }
    // A count of -1 never runs out, so only clearing ends this fault; the same call that failed
    // three times must now succeed.
    lib->sim_clear_faults();
    EXPECT_TRUE(lib->get_param(a, PARAM_CHIP_NAME, Attr::Avail, &avail));
}

TEST_F(FaultsTest, InitVersionAndCountCanFail)
{
    // All three faults are set before the first init because init itself is a target. The other
    // two must outlast both the failed and the successful init to show up below.
    ASSERT_EQ(lib->sim_fail("qv_zorvik_init", 1, 1, 301), 1);
    ASSERT_EQ(lib->sim_fail("qv_zorvik_get_ver", 1, 1, 302), 1);
    ASSERT_EQ(lib->sim_fail("qv_cam_get_total", 1, 1, 303), 1);
    EXPECT_FALSE(lib->zorvik_init());
    EXPECT_EQ(lib->error_code(), 301);
    ASSERT_TRUE(lib->zorvik_init());
    uint16_t version;
    int16_t count;
    EXPECT_FALSE(lib->zorvik_get_ver(&version));
    EXPECT_EQ(lib->error_code(), 302);
    EXPECT_FALSE(lib->cam_get_total(&count));
    EXPECT_EQ(lib->error_code(), 303);
    EXPECT_TRUE(lib->zorvik_get_ver(&version));
    EXPECT_TRUE(lib->cam_get_total(&count));
}

TEST_F(FaultsTest, CallbackRegistrationCanBeRefused)
{
    Start();
    int16_t h = Open(kFast);
    ASSERT_EQ(lib->sim_fail("qv_cam_register_callback_ex3", 2, 1, 401), 1);
    EXPECT_TRUE(lib->cam_register_callback_ex3(h, Event::EoF, OnFrame, nullptr));
    // Deregistering does not count as a registration, so the BoF call below is the second one and
    // meets the fault.
    EXPECT_TRUE(lib->cam_deregister_callback(h, Event::EoF));
    EXPECT_FALSE(lib->cam_register_callback_ex3(h, Event::BoF, OnFrame, nullptr));
    EXPECT_EQ(lib->error_code(), 401);
}

TEST_F(FaultsTest, ChosenValuesAreRefused)
{
    Start();
    int16_t mono = Open(kMono), fast = Open(kFast);
    ASSERT_EQ(lib->sim_refuse_value(kMono, PARAM_SPDTAB_INDEX, 1, 402), 1);
    // Setting 0 first gives a known value, so the read after the refused 1 can show that nothing
    // changed.
    EXPECT_TRUE(Set<int16_t>(mono, PARAM_SPDTAB_INDEX, 0));
    EXPECT_FALSE(Set<int16_t>(mono, PARAM_SPDTAB_INDEX, 1));
    EXPECT_EQ(lib->error_code(), 402);
    EXPECT_EQ(Get<int16_t>(mono, PARAM_SPDTAB_INDEX), 0) << "a refused value changes nothing";
    EXPECT_TRUE(Set<int16_t>(mono, PARAM_SPDTAB_INDEX, 2));
    EXPECT_TRUE(Set<int16_t>(fast, PARAM_SPDTAB_INDEX, 1)) << "only the named camera refuses";
}

TEST_F(FaultsTest, SequencesCanEndFailedOrInactive)
{
    Start("time_scale = 0");
    int16_t h = Open(kFast);
    ASSERT_TRUE(lib->cam_register_callback_ex3(h, Event::EoF, OnFrame, nullptr));
    TCCDRegion region = FullRegion(512, 512);
    uint32_t bytes = 0;
    ASSERT_TRUE(lib->exp_setup_seq(h, 1, 1, &region, 1792, 1, &bytes));
    // The setup call reports bytes while the vector holds 16-bit values, hence the halving. The
    // zero fill lets the test see whether a failed sequence wrote any pixel.
    std::vector<uint16_t> stream(bytes / 2, 0);
    for (uint16_t status : {uint16_t(4), uint16_t(0)}) {
        // Each pass arms one sequence only, and the same setup is started again each time, so the
        // start after the loop finds no fault left.
        ASSERT_EQ(lib->sim_sequence_status(kFast, status, 1), 1);
        ASSERT_TRUE(lib->exp_start_seq(h, stream.data()));
        EXPECT_EQ(SequenceEnd(h), status);
        EXPECT_EQ(gFrames, 0) << "no frame, no callback";
        EXPECT_TRUE(std::all_of(stream.begin(), stream.end(), [](uint16_t v) { return v == 0; }));
    }
    ASSERT_TRUE(lib->exp_start_seq(h, stream.data()));
    EXPECT_EQ(SequenceEnd(h), 3) << "the fault was for one sequence each";
    // gFrames was still 0 after both faulty sequences, so the 1 comes from the last start alone.
    // It is awaited because the callback may run after the status reads 3.
    EXPECT_TRUE(WaitUntil([] { return gFrames == 1; }));
}

TEST_F(FaultsTest, DroppedFramesLeaveGapsInTheFrameNumbers)
{
    Start("time_scale = 0");
    int16_t h = Open(kFast);
    // Drops every third frame, twice: 3 and 6 go missing but still use up their numbers, while 9
    // arrives because the limit of two is reached.
    ASSERT_EQ(lib->sim_drop_frames(kFast, 3, 2), 1);
    TCCDRegion region = FullRegion(512, 512, 8);
    uint32_t bytes = 0;
    ASSERT_TRUE(lib->exp_setup_cont(h, 1, &region, 1792, 0, &bytes, TZorvikCircularMode::Overwrite));
    std::vector<uint8_t> stream(bytes * 2);
    ASSERT_TRUE(lib->cam_register_callback_ex3(h, Event::EoF, OnFrame, nullptr));
    ASSERT_TRUE(lib->exp_start_cont(h, stream.data(), uint32_t(stream.size())));
    ASSERT_TRUE(WaitUntil([] { return gFrames >= 8; }));
    ASSERT_TRUE(lib->exp_stop_cont(h, TZorvikCCSAbortMode::HaltCloseShutter));
    ASSERT_TRUE(lib->cam_deregister_callback(h, Event::EoF));
    // Acquisition is stopped and the callback removed before this read, since gFrameNumbers has no
    // lock. More than eight frames may have arrived by then, so only the first eight are compared.
    std::vector<int32_t> first(gFrameNumbers.begin(), gFrameNumbers.begin() + 8);
    EXPECT_EQ(first, (std::vector<int32_t>{1, 2, 4, 5, 7, 8, 9, 10}));
    QvSimStats stats{};
    ASSERT_EQ(lib->sim_stats(kFast, &stats), 1);
    EXPECT_EQ(stats.Dropped, 2u);
}

TEST_F(FaultsTest, ARemovedCameraFailsItsCallsUntilItIsBack)
{
    Start("time_scale = 0.01");
    int16_t h = Open(kFast);
    ASSERT_TRUE(lib->cam_register_callback_ex(h, Event::CameraRemoved, OnRemoved, nullptr));
    ASSERT_TRUE(lib->cam_register_callback_ex(h, Event::CameraResumed, OnResumed, nullptr));
    ASSERT_TRUE(lib->cam_register_callback_ex3(h, Event::EoF, OnFrame, nullptr));
    TCCDRegion region = FullRegion(512, 512, 4);
    uint32_t bytes = 0;
    ASSERT_TRUE(lib->exp_setup_cont(h, 1, &region, 1792, 1, &bytes, TZorvikCircularMode::Overwrite));
    std::vector<uint8_t> stream(bytes * 2);
    ASSERT_TRUE(lib->exp_start_cont(h, stream.data(), uint32_t(stream.size())));
    // Two frames prove that acquisition was running, so the standstill checked after the removal
    // means something.
    ASSERT_TRUE(WaitUntil([] { return gFrames >= 2; }));

    ASSERT_EQ(lib->sim_remove_camera(kFast), 1);
    ASSERT_TRUE(WaitUntil([] { return gRemoved == 1; }));
    int frames = gFrames;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(gFrames, frames) << "acquisition ended";
    uint16_t avail;
    EXPECT_FALSE(lib->get_param(h, PARAM_CHIP_NAME, Attr::Avail, &avail));
    int16_t code = lib->error_code();
    EXPECT_NE(Message(code).find('\t'), std::string::npos);
    EXPECT_FALSE(lib->exp_start_cont(h, stream.data(), uint32_t(stream.size())));
    lib->error_code();

    ASSERT_EQ(lib->sim_resume_camera(kFast), 1);
    ASSERT_TRUE(WaitUntil([] { return gResumed == 1; }));
    // The handle opened before the removal works again without a new cam_open.
    EXPECT_TRUE(lib->get_param(h, PARAM_CHIP_NAME, Attr::Avail, &avail));
    ASSERT_TRUE(lib->cam_close(h));
    EXPECT_EQ(lib->sim_remove_camera("No Such Camera"), 0);
}

TEST_F(FaultsTest, ARemovedCameraCanBeClosedAndNotOpened)
{
    Start();
    int16_t h = Open(kFast);
    ASSERT_EQ(lib->sim_remove_camera(kFast), 1);
    EXPECT_TRUE(lib->cam_close(h));
    int16_t again = -1;
    EXPECT_FALSE(lib->cam_open(kFast, &again, TZorvikCameraMode::Exclusive));
    EXPECT_NE(lib->error_code(), 0);
}

TEST(SimDriverVariants, LibrariesLackingExportsForTheLoader)
{
    // Missing is compared as a vector, so its names must stand in the order in which
    // ZORVIK_FUNCTIONS lists them.
    struct Variant {
        const char* Path;
        std::vector<std::string> Missing;
    };
    const Variant variants[] = {
        {SIMDRIVER_LIBRARY, {}},
        {SIMDRIVER_LIBRARY_NO_SET_PARAM, {"qv_set_param"}},
        {SIMDRIVER_LIBRARY_NO_NAME_ABORT, {"qv_cam_get_name", "qv_exp_abort"}},
    };
// Turns each entry of the function list into a string, so set_param becomes "qv_set_param"; ret
// and args are ignored.
#define EXPORT_NAME_(name, ret, args) "qv_" #name,
    const char* const names[] = {ZORVIK_FUNCTIONS(EXPORT_NAME_)};
#undef EXPORT_NAME_
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.Path);
        // RTLD_NOW makes unresolved symbols fail the load here, and RTLD_LOCAL keeps one variant's
        // exports from serving another.
        void* handle = dlopen(v.Path, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        std::vector<std::string> missing;
        for (const char* name : names)
            if (!dlsym(handle, name))
                missing.push_back(name);
        EXPECT_EQ(missing, v.Missing);
        EXPECT_NE(dlsym(handle, "qvsim_configure"), nullptr);
        // This is the mangled form of simdriver::Driver::Instance(), since dlsym knows C++
        // functions only by their mangled names.
        EXPECT_EQ(dlsym(handle, "_ZN9simdriver6Driver8InstanceEv"), nullptr) << "internals stay hidden";
        dlclose(handle);
    }
}

} // namespace
}  // namespace faultstest
