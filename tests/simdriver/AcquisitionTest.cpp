// The simulated driver's acquisition plane: sequences, continuous acquisition in
// both ring modes, callbacks and frame information.
#include "simdriver/SimDriverFixture.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

constexpr const char* kMono = "SimCam-2048M";
constexpr const char* kColor = "SimCam-1392C";
constexpr const char* kFast = "SimCam-512F";
// Two bytes per pixel: 512 * 512 * 2 = 524288 bytes for a full unbinned frame.
constexpr uint32_t kFastFrameBytes = 512 * 512 * 2;

// What a callback saw; shared with the test thread.
struct Recorder {
    // These settings are plain members without a lock, so a test fills them in before the
    // acquisition starts and leaves them alone while callbacks can run.
    SimDriverLibrary* Lib = nullptr;
    int16_t Handle = -1;
    uint8_t* Stream = nullptr;
    size_t StreamSize = 0;
    uint32_t FrameBytes = 0;
    // What the callback does with the driver from inside the callback itself; None leaves the ring
    // untouched.
    enum class Action { None, Latest, OldestAndUnlock, FinishSequence } Do = Action::None;
    int SleepMicroseconds = 0;

    // Guards the three vectors below, which the callback fills while the test thread may be
    // reading. The atomics after them can be polled without it.
    std::mutex Mutex;
    std::vector<TZorvikFrameInfo> Infos;
    std::vector<std::pair<int, int32_t>> Events; // (event, frame number)
    std::vector<const uint8_t*> Frames;
    std::atomic<int> Calls{0};
    std::atomic<bool> Inside{false};
    std::atomic<int> Overlaps{0};
    std::atomic<int> Failures{0};

    // Common body of the three callbacks below. It notes overlaps, carries out the chosen driver
    // call, sleeps if asked, and stores what it saw. Info is null for the callback form that gets
    // a context alone; then a frame is stored, but no info and no event.
    void Handle3(int Event, const TZorvikFrameInfo* Info)
    {
        // exchange returns the old value, so a true here means another callback had entered and
        // not yet left.
        if (Inside.exchange(true))
            ++Overlaps;
        void* frame = nullptr;
        bool ok = true;
        if (Do == Action::Latest)
            ok = Lib->exp_get_latest_frame(Handle, &frame);
        else if (Do == Action::OldestAndUnlock)
            ok = Lib->exp_get_oldest_frame(Handle, &frame) && Lib->exp_unlock_oldest_frame(Handle);
        else if (Do == Action::FinishSequence)
            ok = Lib->exp_finish_seq(Handle, Stream, 0);
        // Errors belong to the calling thread, so the code is read here to clear it; the test
        // thread could not do that and looks at Failures instead.
        if (!ok) {
            Lib->error_code();
            ++Failures;
        }
        if (SleepMicroseconds)
            std::this_thread::sleep_for(std::chrono::microseconds(SleepMicroseconds));
        {
            // Taken after the sleep, so a slow callback does not hold up a test that wants the
            // vectors.
            std::lock_guard lock(Mutex);
            if (Info) {
                Infos.push_back(*Info);
                Events.emplace_back(Event, Info->FrameNr);
            }
            Frames.push_back(static_cast<const uint8_t*>(frame));
        }
        // Calls goes up last. A test that has waited for a count therefore finds the vectors
        // filled for that many callbacks and their driver calls finished.
        Inside = false;
        ++Calls;
    }
};

// The 1 marks an end of frame and the 0 below a begin of frame; the order test relies on these two
// numbers alternating.
void OnEoF(TZorvikFrameInfo* Info, void* Context)
{
    static_cast<Recorder*>(Context)->Handle3(1, Info);
}

void OnBoF(TZorvikFrameInfo* Info, void* Context)
{
    static_cast<Recorder*>(Context)->Handle3(0, Info);
}

void OnEoFContext(void* Context)
{
    static_cast<Recorder*>(Context)->Handle3(1, nullptr);
}

// Adds helpers for the fast camera, status polling and continuous runs. They use EXPECT where the
// tests use ASSERT, because a fatal assertion needs a function that returns void; a failure is
// noted and the helper goes on.
class AcquisitionTest : public SimDriverTest {
protected:
    // Opens the fast camera with microsecond exposure times.
    int16_t OpenFast()
    {
        int16_t h = Open(kFast);
        EXPECT_TRUE(Set<uint32_t>(h, PARAM_EXP_RES, 1u));
        return h;
    }

    uint16_t Status(int16_t H)
    {
        // 99 is a status no test expects, so a call that fails without writing anything does not
        // pass for a real state.
        uint16_t status = 99;
        uint32_t bytes = 0;
        EXPECT_TRUE(lib->exp_check_status(H, reinterpret_cast<TZorvikExposureStatus*>(&status), &bytes));
        return status;
    }

    // Polls the sequence status until it leaves "exposing" and "reading out".
    uint16_t WaitForSequence(int16_t H, std::set<uint16_t>* Seen = nullptr)
    {
        // The result of WaitUntil is not looked at. If it gives up, the last status seen is
        // returned, and the caller's comparison with 3 fails.
        uint16_t status = 0;
        WaitUntil([&] {
            status = Status(H);
            // The final status goes into the set as well, so a caller interested in the states on
            // the way has to take it out again.
            if (Seen)
                Seen->insert(status);
            return status != 1 && status != 2;
        });
        return status;
    }

    // Sets up continuous acquisition of Region, sizes Stream to Slots frames (a
    // fraction leaves a part-frame over), lets Rec act on H from the end-of-frame
    // callback and starts. Returns the bytes of one frame.
    uint32_t StartContinuous(int16_t H, const TCCDRegion& Region, int16_t Mode, uint32_t Exposure,
                             TZorvikCircularMode Circular, double Slots, Recorder& Rec, std::vector<uint8_t>& Stream,
                             Recorder::Action Do = Recorder::Action::None)
    {
        uint32_t frameBytes = 0;
        EXPECT_TRUE(lib->exp_setup_cont(H, 1, &Region, Mode, Exposure, &frameBytes, Circular));
        // With 2.5 slots of 524288 bytes this is 1310720 bytes, room for two whole frames. The
        // driver keeps writing here until the stop, so the caller must not resize or destroy
        // Stream before that.
        Stream.assign(size_t(double(frameBytes) * Slots), 0);
        // Rec is filled in before it is registered and registered before the start, so the first
        // callback already finds its library, handle and action.
        Rec.Lib = lib.get();
        Rec.Handle = H;
        Rec.Do = Do;
        EXPECT_TRUE(lib->cam_register_callback_ex3(H, Event::EoF, OnEoF, &Rec));
        EXPECT_TRUE(lib->exp_start_cont(H, Stream.data(), uint32_t(Stream.size())));
        return frameBytes;
    }

    // Waits for Frames callbacks, then stops and deregisters.
    void RunAndStop(int16_t H, Recorder& Rec, int Frames)
    {
        // Frames go on arriving while this waits, so Calls may end up above Frames; tests compare
        // with "at least" or walk over what was recorded.
        EXPECT_TRUE(WaitUntil([&] { return Rec.Calls >= Frames; }));
        EXPECT_TRUE(lib->exp_stop_cont(H, TZorvikCCSAbortMode::HaltCloseShutter));
        EXPECT_TRUE(lib->cam_deregister_callback(H, Event::EoF));
    }

    QvSimStats Stats(const char* Camera)
    {
        // Zeroed first, so that a failed call gives zero counts and not stray values.
        QvSimStats s{};
        EXPECT_EQ(lib->sim_stats(Camera, &s), 1);
        return s;
    }
};

TEST_F(AcquisitionTest, SequenceStatusStaysCompleteUntilTheNextStart)
{
    Start();
    int16_t h = OpenFast();
    TCCDRegion region = FullRegion(512, 512);
    uint32_t bytes = 0;
    ASSERT_TRUE(lib->exp_setup_seq(h, 1, 1, &region, 1792, 2000, &bytes));
    ASSERT_EQ(bytes, kFastFrameBytes);
    EXPECT_EQ(Status(h), 0) << "set up, not started";
    // One element per pixel: 524288 bytes are 262144 values of 16 bits.
    std::vector<uint16_t> stream(bytes / 2, 0);
    ASSERT_TRUE(lib->exp_start_seq(h, stream.data()));
    std::set<uint16_t> seen;
    ASSERT_EQ(WaitForSequence(h, &seen), 3);
    // Completion was checked above. What is left are the states passed on the way, and each must
    // be 1 or 2; the set may also be empty if polling came too late to see them.
    seen.erase(3);
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](uint16_t s) { return s == 1 || s == 2; }));
    // More than 250000 of the 262144 pixels must be non-zero, which a partly written frame would
    // miss while a few dark pixels are tolerated.
    EXPECT_GT(std::count_if(stream.begin(), stream.end(), [](uint16_t v) { return v != 0; }), 500 * 500);

    uint32_t arrived = 0;
    uint16_t status = 0;
    ASSERT_TRUE(lib->exp_check_status(h, reinterpret_cast<TZorvikExposureStatus*>(&status), &arrived));
    EXPECT_EQ(arrived, bytes);
    ASSERT_TRUE(lib->exp_finish_seq(h, stream.data(), 0));
    EXPECT_EQ(Status(h), 3) << "finishing keeps the status";
    EXPECT_EQ(Status(h), 3);

    // The same set-up runs again from the same buffer.
    ASSERT_TRUE(lib->exp_start_seq(h, stream.data()));
    // Read straight after the start, without waiting: a status still at 3 would let a polling
    // caller take the old frame for the new one.
    uint16_t next = Status(h);
    EXPECT_TRUE(next == 1 || next == 2) << next;
    EXPECT_EQ(WaitForSequence(h), 3);
}

// The first sequence after a camera opens has its image model made when it is
// set up, as every later one has: no exposure of it waits for the model, so
// it exposes and reads out for as long as its settings say (a model made
// after the exposure began kept the status "reading out" past the readout).
// On every camera, first sequences of one and of several exposures, and a
// set-up with new settings.
TEST_F(AcquisitionTest, NoSequenceWaitsForItsImageModel)
{
    struct TCase {
        const char* Camera;
        uint16_t Exposures;
    };
    for (const TCase& c : {TCase{kMono, 1}, TCase{kColor, 1}, TCase{kFast, 1}, TCase{kMono, 3}}) {
        SCOPED_TRACE(std::string(c.Camera) + " x" + std::to_string(c.Exposures));
        // Cameras 0 and 1 get small sensors, 256 x 192 and 200 x 150; the region is therefore read
        // back from the camera and not written down here.
        Start("camera0.width = 256\ncamera0.height = 192\ncamera1.width = 200\ncamera1.height = 150\n");
        int16_t h = Open(c.Camera);
        // The second pass sets up the same open camera with another exposure time, which covers a
        // change of settings as well as the first set-up.
        for (uint32_t exposure : {2u, 3u}) {
            TCCDRegion region = FullRegion(Get<uint16_t>(h, PARAM_SER_SIZE), Get<uint16_t>(h, PARAM_PAR_SIZE));
            uint32_t bytes = 0;
            ASSERT_TRUE(lib->exp_setup_seq(h, c.Exposures, 1, &region, 2048, exposure, &bytes));
            std::vector<uint16_t> stream(bytes / 2, 0);
            ASSERT_TRUE(lib->exp_start_seq(h, stream.data()));
            ASSERT_EQ(WaitForSequence(h), 3);
            EXPECT_EQ(Stats(c.Camera).LateModels, 0u) << exposure;
        }
        // Each case starts the driver anew, and a second init without an uninit is refused, so
        // both steps belong to the loop.
        lib->cam_close(h);
        lib->zorvik_uninit();
    }
}

TEST_F(AcquisitionTest, SequenceOfSeveralExposuresFillsTheBufferInTurn)
{
    Start();
    int16_t h = OpenFast();
    TCCDRegion region{100, 163, 1, 200, 231, 1}; // 64 x 32
    uint32_t bytes = 0;
    ASSERT_TRUE(lib->exp_setup_seq(h, 3, 1, &region, 2048, 100, &bytes));
    // Three frames of 64 x 32 pixels at two bytes each: 3 * 4096 = 12288 bytes.
    ASSERT_EQ(bytes, 3u * 64 * 32 * 2);
    // The 16 extra values stay zero unless the driver writes past its last frame: 6144 pixels
    // belong to it, 6160 are allocated.
    std::vector<uint16_t> stream(bytes / 2 + 16, 0);
    Recorder rec;
    ASSERT_TRUE(lib->cam_register_callback_ex3(h, Event::EoF, OnEoF, &rec));
    ASSERT_TRUE(lib->exp_start_seq(h, stream.data()));
    ASSERT_EQ(WaitForSequence(h), 3);
    // The status can be complete before the last callback has returned, so the callbacks are
    // waited for separately.
    ASSERT_TRUE(WaitUntil([&] { return rec.Calls == 3; }));
    // Frames lie one after another, 2048 pixels apart, so the pixels looked at are 5, 2053 and
    // 4101: one in each frame.
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_NE(stream[size_t(frame) * 64 * 32 + 5], 0) << frame;
    EXPECT_TRUE(std::all_of(stream.end() - 16, stream.end(), [](uint16_t v) { return v == 0; }));
    std::lock_guard lock(rec.Mutex);
    EXPECT_EQ(rec.Infos.back().FrameNr, 3);
}

TEST_F(AcquisitionTest, TimeLapseFinishesOnTheCallbackThreadAndStartsAgain)
{
    Start();
    int16_t h = OpenFast();
    TCCDRegion region = FullRegion(512, 512);
    uint32_t bytes = 0;
    ASSERT_TRUE(lib->exp_setup_seq(h, 1, 1, &region, 1792, 500, &bytes));
    std::vector<uint8_t> stream(bytes);
    Recorder rec;
    rec.Lib = lib.get();
    rec.Handle = h;
    // The callback finishes the sequence with this buffer, so it must be the one handed to the
    // start below.
    rec.Stream = stream.data();
    rec.Do = Recorder::Action::FinishSequence;
    ASSERT_TRUE(lib->cam_register_callback_ex3(h, Event::EoF, OnEoF, &rec));
    for (int interval = 1; interval <= 3; ++interval) {
        ASSERT_TRUE(lib->exp_start_seq(h, stream.data())) << interval;
        // Since Calls is raised after the finish call has returned, the next start cannot meet a
        // sequence that is still being finished.
        ASSERT_TRUE(WaitUntil([&] { return rec.Calls == interval; }));
        // Finished from the callback, the sequence still reports its frame as read out.
        EXPECT_EQ(Status(h), 3);
    }
    ASSERT_TRUE(lib->cam_deregister_callback(h, Event::EoF));
    EXPECT_EQ(rec.Failures, 0);
    std::lock_guard lock(rec.Mutex);
    // The frame number begins at 1 again with each start, while the identifier of the frame
    // information stays the same over all three.
    for (const TZorvikFrameInfo& info : rec.Infos) {
        EXPECT_EQ(info.hCam, h);
        EXPECT_EQ(info.FrameNr, 1);
        EXPECT_GE(info.TimeStamp, info.TimeStampBOF);
        EXPECT_EQ(std::memcmp(&info.FrameInfoGuid, &rec.Infos[0].FrameInfoGuid, sizeof(TZorvikGuid)), 0);
    }
}

TEST_F(AcquisitionTest, FrameBytesFollowTheBinnedRegion)
{
    Start();
    int16_t h = Open(kMono);
    struct Case {
        TCCDRegion Region;
        uint16_t Count;
        uint32_t Bytes; // 0: refused
    };
    // The sizes follow from the inclusive ends: 3..12 holds 10 pixels, 5 at a binning of 2, and
    // 0..9 holds 10, 3 at a binning of 3, so a frame has 5 * 3 * 2 = 30 bytes. The last two cases
    // vary the number of regions, where only 1 is accepted.
    const Case cases[] = {
        {FullRegion(2048, 2048), 1, 2048u * 2048 * 2},
        {FullRegion(2048, 2048, 2), 1, 1024u * 1024 * 2},
        {{3, 12, 2, 0, 9, 3}, 1, 5 * 3 * 2},       // binned sizes round down
        {{0, 2046, 2, 5, 5, 1}, 1, 1023 * 1 * 2},
        {{0, 2048, 1, 0, 10, 1}, 1, 0},             // past the sensor
        {{0, 10, 0, 0, 10, 1}, 1, 0},               // binning 0
        {{10, 9, 1, 0, 10, 1}, 1, 0},               // first after last
        {{0, 2, 4, 0, 10, 1}, 1, 0},                // no whole binned pixel
        {FullRegion(2048, 2048), 0, 0},
        {FullRegion(2048, 2048), 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Region.s1) + ".." + std::to_string(c.Region.s2) + "/" +
                     std::to_string(c.Region.sBin) + " x" + std::to_string(c.Count));
        // Two copies, so that the case with a count of 2 passes as many regions as it claims.
        TCCDRegion regions[2] = {c.Region, c.Region};
        uint32_t seq = 0, cont = 0;
        bool okSeq = lib->exp_setup_seq(h, 1, c.Count, regions, 0, 10, &seq);
        EXPECT_EQ(okSeq, c.Bytes != 0);
        // Reading the code also clears it, so the continuous set-up below is judged by its own
        // error and not by this one.
        EXPECT_EQ(lib->error_code() != 0, c.Bytes == 0);
        bool okCont = lib->exp_setup_cont(h, c.Count, regions, 0, 10, &cont, TZorvikCircularMode::Overwrite);
        EXPECT_EQ(okCont, c.Bytes != 0);
        EXPECT_EQ(lib->error_code() != 0, c.Bytes == 0);
        if (c.Bytes) {
            EXPECT_EQ(seq, c.Bytes);
            EXPECT_EQ(cont, c.Bytes);
        }
    }
    uint32_t bytes;
    // A missing region list is refused with an error.
    EXPECT_FALSE(lib->exp_setup_seq(h, 1, 1, nullptr, 0, 10, &bytes));
    EXPECT_NE(lib->error_code(), 0);
}

TEST_F(AcquisitionTest, ExposureModesAndTimesAreChecked)
{
    Start();
    int16_t mono = Open(kMono), color = Open(kColor), fast = Open(kFast);
    TCCDRegion region{0, 63, 1, 0, 63, 1};
    struct Case {
        int16_t Handle;
        int16_t Mode;
        bool Accepted;
    };
    // The mode is a sum: 2048 + 1 and 2304 + 3 are taken, 2048 + 4 is not. What is allowed also
    // depends on the camera: 1792 works on the fast one and fails on the colour one, and 0 works
    // on the mono one and fails on the fast one.
    const Case cases[] = {
        {mono, 0, true}, {mono, 2048 + 1, true}, {mono, 2304 + 3, true}, {mono, 2048 + 4, false},
        {mono, 5, false}, {mono, 1024, false},   {color, 2048, true},    {color, 1792, false},
        {fast, 0, false}, {fast, 1792, true},
    };
    for (const Case& c : cases) {
        uint32_t bytes;
        EXPECT_EQ(lib->exp_setup_seq(c.Handle, 1, 1, &region, c.Mode, 1, &bytes) != 0, c.Accepted) << c.Mode;
        EXPECT_EQ(lib->error_code() != 0, !c.Accepted) << c.Mode;
    }
    // The time is in the resolution last set, up to its limit.
    uint32_t bytes;
    ASSERT_TRUE(Set<uint32_t>(mono, PARAM_EXP_RES, 2u));
    EXPECT_TRUE(lib->exp_setup_seq(mono, 1, 1, &region, 0, 36000, &bytes));
    EXPECT_FALSE(lib->exp_setup_seq(mono, 1, 1, &region, 0, 36001, &bytes));
    EXPECT_NE(lib->error_code(), 0);
    // The same 36001 that was just refused is fine now, because the limit belongs to the
    // resolution and not to the number.
    ASSERT_TRUE(Set<uint32_t>(mono, PARAM_EXP_RES, 0u));
    EXPECT_TRUE(lib->exp_setup_seq(mono, 1, 1, &region, 0, 36001, &bytes));
}

TEST_F(AcquisitionTest, StartsNeedTheirSetUpAndAreRefusedWhileRunning)
{
    Start("time_scale = 0.01");
    int16_t h = OpenFast();
    std::vector<uint8_t> stream(kFastFrameBytes * 3);
    // Nothing has been set up yet, so there is no frame size or mode to start with.
    EXPECT_FALSE(lib->exp_start_seq(h, stream.data()));
    EXPECT_NE(lib->error_code(), 0);
    TCCDRegion region = FullRegion(512, 512);
    uint32_t bytes = 0;
    ASSERT_TRUE(lib->exp_setup_seq(h, 1, 1, &region, 1792, 10, &bytes));
    EXPECT_FALSE(lib->exp_start_cont(h, stream.data(), uint32_t(stream.size()))) << "set up for a sequence";
    EXPECT_NE(lib->error_code(), 0);
    ASSERT_TRUE(lib->exp_setup_cont(h, 1, &region, 1792, 10, &bytes, TZorvikCircularMode::Overwrite));
    // The ring needs at least one whole slot; one byte less is refused.
    EXPECT_FALSE(lib->exp_start_cont(h, stream.data(), bytes - 1)) << "less than one frame";
    EXPECT_NE(lib->error_code(), 0);
    // A refused set-up leaves the accepted one in force: the start below succeeds without another
    // set-up.
    EXPECT_FALSE(lib->exp_setup_cont(h, 1, &region, 1792, 10, &bytes, TZorvikCircularMode::None));
    EXPECT_NE(lib->error_code(), 0);
    ASSERT_TRUE(lib->exp_start_cont(h, stream.data(), uint32_t(stream.size())));
    EXPECT_FALSE(lib->exp_start_cont(h, stream.data(), uint32_t(stream.size())));
    EXPECT_NE(lib->error_code(), 0);
    // A new set-up would change the frame size under a running acquisition, so it is refused until
    // the stop.
    EXPECT_FALSE(lib->exp_setup_seq(h, 1, 1, &region, 1792, 10, &bytes));
    EXPECT_NE(lib->error_code(), 0);
    EXPECT_EQ(Status(h), 5) << "acquiring";
    ASSERT_TRUE(lib->exp_stop_cont(h, TZorvikCCSAbortMode::HaltCloseShutter));
    ASSERT_TRUE(lib->exp_stop_cont(h, TZorvikCCSAbortMode::HaltCloseShutter)) << "stopping twice is harmless";
    // Aborting after the stop succeeds too.
    ASSERT_TRUE(lib->exp_abort(h, TZorvikCCSAbortMode::HaltCloseShutter));
}

TEST_F(AcquisitionTest, OverwriteRingHandsTheNewestFrameToEachCallback)
{
    Start("camera2.rate = 200");
    int16_t h = OpenFast();
    Recorder rec;
    std::vector<uint8_t> stream;
    // Two and a half frames: the ring has two slots.
    uint32_t frameBytes = StartContinuous(h, FullRegion(512, 512), 1792, 1000, TZorvikCircularMode::Overwrite, 2.5,
                                          rec, stream, Recorder::Action::Latest);
    ASSERT_EQ(frameBytes, kFastFrameBytes);
    RunAndStop(h, rec, 20);

    std::lock_guard lock(rec.Mutex);
    EXPECT_EQ(rec.Failures, 0);
    ASSERT_GE(rec.Infos.size(), 20u);
    // Exactly two addresses may occur, the start of the buffer and one frame further; the half
    // frame at the end is never handed out.
    std::set<const uint8_t*> slots(rec.Frames.begin(), rec.Frames.end());
    EXPECT_EQ(slots, (std::set<const uint8_t*>{stream.data(), stream.data() + frameBytes}));
    for (size_t i = 1; i < rec.Infos.size(); ++i) {
        EXPECT_EQ(rec.Infos[i].FrameNr, rec.Infos[i - 1].FrameNr + 1);
        EXPECT_GE(rec.Infos[i].TimeStamp, rec.Infos[i - 1].TimeStamp);
        EXPECT_NE(rec.Frames[i], rec.Frames[i - 1]) << "consecutive frames use the other slot";
    }
    EXPECT_EQ(rec.Infos[0].FrameNr, 1);
    // 200 frames per second: 5 ms, that is 50 units of 100 microseconds, per frame.
    // Frames never come faster than the rate; a busy machine may make them later,
    // so the upper bound only tells units of 100 microseconds from microseconds.
    double perFrame = double(rec.Infos.back().TimeStamp - rec.Infos.front().TimeStamp) / double(rec.Infos.size() - 1);
    // Half of the expected 50 is the lower bound. In microseconds the same 5 ms would read about
    // 5000, which the upper bound of 2500 catches.
    EXPECT_GT(perFrame, 25.0);
    EXPECT_LT(perFrame, 2500.0);
}

TEST_F(AcquisitionTest, ContextCallbackGetsItsContextOnTheDriverThread)
{
    Start("time_scale = 0.01");
    int16_t h = OpenFast();
    TCCDRegion region = FullRegion(512, 512, 2);
    uint32_t frameBytes = 0;
    ASSERT_TRUE(lib->exp_setup_cont(h, 1, &region, 1792, 1000, &frameBytes, TZorvikCircularMode::Overwrite));
    // Binned by 2 a frame is 256 * 256 * 2 = 131072 bytes, so the ring has four slots.
    std::vector<uint8_t> stream(frameBytes * 4);
    Recorder rec;
    rec.Lib = lib.get();
    rec.Handle = h;
    rec.Do = Recorder::Action::Latest;
    // This form passes the context alone, so the recorder gets no frame information and fetches
    // the frame through its Latest action.
    ASSERT_TRUE(lib->cam_register_callback_ex(h, Event::EoF, OnEoFContext, &rec));
    ASSERT_TRUE(lib->exp_start_cont(h, stream.data(), uint32_t(stream.size())));
    ASSERT_TRUE(WaitUntil([&] { return rec.Calls >= 5; }));
    ASSERT_TRUE(lib->exp_stop_cont(h, TZorvikCCSAbortMode::HaltCloseShutter));
    ASSERT_TRUE(lib->cam_deregister_callback(h, Event::EoF));
    EXPECT_EQ(rec.Failures, 0);
    EXPECT_FALSE(lib->cam_deregister_callback(h, Event::EoF)) << "nothing registered any more";
    EXPECT_NE(lib->error_code(), 0);
}

TEST_F(AcquisitionTest, NoOverwriteRingKeepsFramesUntilUnlocked)
{
    Start("time_scale = 0.01");
    int16_t h = OpenFast();
    Recorder rec; // takes nothing out of the ring
    std::vector<uint8_t> stream;
    // Binned by 4 a frame is 128 * 128 * 2 = 32768 bytes, and four of them fill the ring.
    uint32_t frameBytes =
        StartContinuous(h, FullRegion(512, 512, 4), 1792, 100, TZorvikCircularMode::NoOverwrite, 4, rec, stream);
    // Overruns show that the ring is full and that later frames were turned away, which the checks
    // below depend on.
    ASSERT_TRUE(WaitUntil([&] { return Stats(kFast).Overruns >= 3; }));
    EXPECT_EQ(rec.Calls, 4) << "a full ring takes no more frames";

    // The four frames come out oldest first.
    for (int32_t expected = 1; expected <= 4; ++expected) {
        void* frame = nullptr;
        TZorvikFrameInfo info{};
        ASSERT_TRUE(lib->exp_get_oldest_frame_ex(h, &frame, &info));
        EXPECT_EQ(info.FrameNr, expected);
        // Frame n lies in slot n - 1: frame 3 starts 65536 bytes into the buffer.
        EXPECT_EQ(frame, stream.data() + size_t(expected - 1) * frameBytes);
        // Getting the oldest frame does not take it out. Without the unlock the next pass would
        // see the same frame again.
        ASSERT_TRUE(lib->exp_unlock_oldest_frame(h));
    }
    RunAndStop(h, rec, 5); // room again
    // After the stop the ring gives what it holds, then nothing.
    void* frame = nullptr;
    int held = 0;
    // The count goes up when a frame was both fetched and released. The failing call that ends the
    // loop leaves its error for the check after it.
    while (lib->exp_get_oldest_frame(h, &frame) && lib->exp_unlock_oldest_frame(h))
        ++held;
    EXPECT_NE(lib->error_code(), 0);
    EXPECT_LE(held, 4);
    EXPECT_FALSE(lib->exp_unlock_oldest_frame(h));
    EXPECT_NE(lib->error_code(), 0);
    std::lock_guard lock(rec.Mutex);
    // Index 4 is the fifth frame delivered. Were the rejected frames not numbered, it would be
    // frame 5.
    EXPECT_GT(rec.Infos[4].FrameNr, 5) << "frames that found no room are missing from the count";
}

TEST_F(AcquisitionTest, NoOverwriteDeliversEveryFrameToACallbackThatUnlocks)
{
    Start("time_scale = 0.01");
    int16_t h = OpenFast();
    Recorder rec;
    std::vector<uint8_t> stream;
    // Three slots for at least twelve frames: the run can go on without loss because each callback
    // releases the frame it has just fetched.
    uint32_t frameBytes = StartContinuous(h, FullRegion(512, 512), 2048, 100, TZorvikCircularMode::NoOverwrite, 3,
                                          rec, stream, Recorder::Action::OldestAndUnlock);
    RunAndStop(h, rec, 12);
    std::lock_guard lock(rec.Mutex);
    EXPECT_EQ(rec.Failures, 0);
    for (size_t i = 0; i < rec.Infos.size(); ++i) {
        EXPECT_EQ(rec.Infos[i].FrameNr, int32_t(i + 1));
        // Frames go round the slots in turn: i = 4 lies in slot 1, which starts 524288 bytes into
        // the buffer.
        EXPECT_EQ(rec.Frames[i], stream.data() + (i % 3) * frameBytes);
    }
    EXPECT_EQ(Stats(kFast).Overruns, 0u);
}

TEST_F(AcquisitionTest, CallbacksOfOneCameraComeOneAtATimeInFrameOrder)
{
    Start("time_scale = 0.01");
    int16_t h = OpenFast();
    Recorder rec;
    // Makes each callback last long enough for an overlap to show, if two could run at once.
    rec.SleepMicroseconds = 300;
    // Registered before StartContinuous, which also starts the camera; registered later, the begin
    // of the first frame could be missed and the pairs would be out of step.
    ASSERT_TRUE(lib->cam_register_callback_ex3(h, Event::BoF, OnBoF, &rec));
    std::vector<uint8_t> stream;
    StartContinuous(h, FullRegion(512, 512, 2), 1792, 100, TZorvikCircularMode::Overwrite, 2, rec, stream);
    RunAndStop(h, rec, 20);
    // RunAndStop takes off the end-of-frame callback alone, so this one is removed here.
    ASSERT_TRUE(lib->cam_deregister_callback(h, Event::BoF));
    EXPECT_EQ(rec.Overlaps, 0);
    std::lock_guard lock(rec.Mutex);
    for (size_t i = 0; i < rec.Events.size(); ++i) {
        EXPECT_EQ(rec.Events[i].first, int(i % 2)) << "begin, end, begin, end";
        // Two events per frame: i = 5 is the end of frame 3, since 5 / 2 + 1 = 3.
        EXPECT_EQ(rec.Events[i].second, int32_t(i / 2 + 1));
    }
}

TEST_F(AcquisitionTest, NoCallbackAfterStopAbortDeregisterOrCloseReturns)
{
    for (int way = 0; way < 4; ++way) {
        SCOPED_TRACE(way);
        if (way == 0)
            Start("time_scale = 0");
        else
            ASSERT_TRUE(lib->zorvik_init());
        int16_t h = OpenFast();
        Recorder rec;
        // A slow callback gives the call under test a running callback to wait for.
        rec.SleepMicroseconds = 2000;
        std::vector<uint8_t> stream;
        StartContinuous(h, FullRegion(512, 512, 4), 1792, 0, TZorvikCircularMode::Overwrite, 2, rec, stream);
        // Waiting for Inside puts the next call in the middle of a callback, the case where it has
        // to wait before it returns.
        ASSERT_TRUE(WaitUntil([&] { return rec.Calls >= 2 && rec.Inside; }));
        switch (way) {
        case 0: ASSERT_TRUE(lib->exp_stop_cont(h, TZorvikCCSAbortMode::HaltCloseShutter)); break;
        case 1: ASSERT_TRUE(lib->exp_abort(h, TZorvikCCSAbortMode::HaltCloseShutter)); break;
        case 2: ASSERT_TRUE(lib->cam_deregister_callback(h, Event::EoF)); break;
        case 3: ASSERT_TRUE(lib->cam_close(h)); break;
        }
        EXPECT_FALSE(rec.Inside) << "the running callback ended first";
        // The pause of 20 ms is ten times as long as a callback sleeps, so a late one would raise
        // the count.
        int calls = rec.Calls;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(rec.Calls, calls);
        // After a deregistration the camera is still acquiring into stream. The uninit has to end
        // that before stream and rec go out of scope.
        ASSERT_TRUE(lib->zorvik_uninit());
    }
}

TEST_F(AcquisitionTest, ASecondRegistrationReplacesTheFirst)
{
    Start("time_scale = 0.01");
    int16_t h = OpenFast();
    Recorder first, second;
    ASSERT_TRUE(lib->cam_register_callback_ex3(h, Event::EoF, OnEoF, &first));
    ASSERT_TRUE(lib->cam_register_callback_ex3(h, Event::EoF, OnEoF, &second));
    // The two refused registrations, an unknown event and a null function, must leave the second
    // recorder in place, as the single frame below shows.
    EXPECT_FALSE(lib->cam_register_callback_ex3(h, TZorvikCallbackEvent(7), OnEoF, &first));
    EXPECT_NE(lib->error_code(), 0);
    EXPECT_FALSE(lib->cam_register_callback_ex3(h, Event::EoF, nullptr, &first));
    EXPECT_NE(lib->error_code(), 0);
    TCCDRegion region = FullRegion(512, 512);
    uint32_t bytes;
    ASSERT_TRUE(lib->exp_setup_seq(h, 1, 1, &region, 1792, 10, &bytes));
    std::vector<uint8_t> stream(bytes);
    ASSERT_TRUE(lib->exp_start_seq(h, stream.data()));
    ASSERT_TRUE(WaitUntil([&] { return second.Calls == 1; }));
    EXPECT_EQ(first.Calls, 0);
}

} // namespace
