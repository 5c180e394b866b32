// Movie encoders on several threads at once, each codec with threads of its
// own that write to the libraries' one log callback: every encoder gets its
// own lines, on its own thread. Run under ThreadSanitizer by the test script.

#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "files/VideoEncoder.h"
#include "platform/base/Exceptions.h"
#include "platform/io/Stream.h"
#include "support/FullStream.h"
#include "support/TempFolder.h"

namespace {

// Each thread opens its own file, stream and encoder and runs two encodings in turn, while the
// threads overlap with each other. Only the counters are shared between them.
TEST(VideoEncoderStress, EncodersOnSeveralThreadsKeepTheirOwnLog) {
    TTempFolder dir;
    constexpr int kEncoders = 3;
    // Atomic because all threads and the log callbacks write them; they are checked only after
    // every thread has been joined.
    std::atomic<int> finished{0}, foreignLines{0}, offThread{0};  // foreign: not exactly its own statistics
    std::vector<std::thread> threads;
    for (int e = 0; e < kEncoders; ++e)
        threads.emplace_back([&, e] {
            for (int round = 0; round < 2; ++round) {
                const std::string file = dir.File("m" + std::to_string(e) + ".mp4");
                // Declared before the encoder, so it is destroyed after it and outlives each use
                // the encoder makes of it.
                TFileStream stream(file, fmCreate);
                TVideoEncoder enc;
                enc.SetOnReadFrame([&](const TInputFrameInfo& f) {
                    if (f.FrameNumber > 12) return -1;
                    // Each encoder gets its own grey level; the largest, frame 12 of encoder 2, is
                    // 242 and still fits a byte.
                    std::memset(f.Buffer, int(f.FrameNumber * 20 + e), f.BufferSize);
                    return 0;
                });
                const std::thread::id self = std::this_thread::get_id();
                int statistics = 0;
                // The counter is a plain int, which holds only as long as lines come on the thread
                // that created the encoder; a line from elsewhere raises offThread.
                enc.SetOnLog([&](std::int32_t, std::int32_t, const std::string& line) {
                    if (std::this_thread::get_id() != self) ++offThread;
                    // x264 reports its statistics once, when its encoder closes
                    if (line.find("frame I:") != std::string::npos) ++statistics;
                });
                // Widths are 64, 96 and 128, so the encoders run with different frame sizes.
                const int w = 64 + 32 * e;
                // A failed ASSERT here returns from the thread's lambda only; the missing rounds
                // then show up in finished.
                ASSERT_EQ(enc.AddTask("-f frameinput -r 15 -s " + std::to_string(w) + "x48"), 0);
                ASSERT_EQ(enc.SetOutput(0, file, &stream, "-c libx264 -preset ultrafast -s " + std::to_string(w) + "x48"),
                          0);
                enc.Start(3);
                EXPECT_TRUE(enc.TerminateInfo().Finished) << enc.TerminateInfo().Message;
                // A line delivered to the wrong encoder leaves one count at 0 and makes another 2,
                // and both are caught.
                if (statistics != 1) ++foreignLines;
                ++finished;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(finished, 2 * kEncoders);
    EXPECT_EQ(offThread, 0);
    EXPECT_EQ(foreignLines, 0);
}

TEST(VideoEncoderStress, FailuresOnEitherThreadEndTheEncodingCleanly) {
    std::mt19937 random(4321);
    for (int round = 0; round < 24; ++round) {
        // From 1 to 20: the reader ends the input only after frame 20, so the abort comes before
        // the regular end.
        const int failAt = 1 + int(random() % 20);
        // Together with the codec choice below this gives four cases in turn: rounds 0 and 1 use
        // mpeg4, 2 and 3 x264, the even ones with a full disk. In 24 rounds each case runs six
        // times.
        const bool diskFull = round % 2 == 0;
        TFullStream stream(diskFull ? 2000 + std::int64_t(random() % 40000) : INT64_MAX);
        TVideoEncoder enc;
        enc.SetOnReadFrame([&](const TInputFrameInfo& f) -> std::int32_t {
            if (f.FrameNumber > 20) return -1;
            if (!diskFull && f.FrameNumber == failAt) throw EAbort();
            // Noise compresses badly, which drives the output towards the stream's limit of 2000
            // to 41999 bytes.
            for (std::int64_t i = 0; i < f.BufferSize; ++i) f.Buffer[i] = std::uint8_t(random());
            return 0;
        });
        ASSERT_EQ(enc.AddTask("-f frameinput -r 15 -s 96x64"), 0);
        ASSERT_EQ(enc.SetOutput(0, "a.mp4", &stream, round % 4 < 2 ? "-c mpeg4 -q:v 2" : "-c libx264 -preset ultrafast"), 0);
        enc.Start(2);
        EXPECT_FALSE(enc.TerminateInfo().Finished);
        EXPECT_TRUE(enc.TerminateInfo().Exception);
        // Both causes set Exception; only this flag tells a failed write from an abort in the
        // frame callback.
        EXPECT_EQ(enc.TerminateInfo().WriteFailed, diskFull);
    }
}

}  // namespace
