/*
 * Runs TVideoEncoder from option strings to finished movies and checks the outcome by probing or
 * decoding what was written. TFrameSource supplies the frames, and Encode wires it to an encoder
 * together with handlers that collect progress, log lines and the final report in a TRun. The
 * calls follow a fixed order: handlers, AddTask for the input, SetOutput for the output, then
 * Start. The tests read the results straight after Start, so it must not return before the task
 * has ended.
 */
#include "files/VideoEncoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Exceptions.h"
#include "platform/io/Stream.h"
#include "support/MovieProbe.h"
#include "support/FullStream.h"
#include "support/TempFolder.h"

namespace {

// Size and rate go into the text unchecked: InputOptions(64, 48) ends in "-r 15 -s 64x48".
std::string InputOptions(int w, int h, int rate = 15) {
    return "-f frameinput -input_type bmp -pix_fmt bgr24 -r " + std::to_string(rate) + " -s " + std::to_string(w) +
           "x" + std::to_string(h);
}

// Frames whose top half is light (200) and bottom half dark (40), written
// bottom-up as the frame input asks.
struct TFrameSource {
    explicit TFrameSource(std::int64_t frames = 4) : Frames(frames) {}
    std::int64_t Frames;
    // Frame numbers in the order of the requests, including the one that was answered with -1.
    std::vector<std::int64_t> Asked;
    std::int32_t operator()(const TInputFrameInfo& f) {
        Asked.push_back(f.FrameNumber);
        // Numbers start at 1, so the default of 4 serves frames 1 to 4 and answers request 5 with
        // -1, which ends the input.
        if (f.FrameNumber > Frames) return -1;
        EXPECT_GE(f.BufferSize, f.RowBytes * f.Height);
        // Rows are padded to a multiple of 4 bytes, so the fill below steps by RowBytes and not by
        // 3 * Width.
        EXPECT_EQ(f.RowBytes % 4, 0);
        for (std::int32_t r = 0; r < f.Height; ++r) {
            // Buffer row 0 is the bottom of the picture. At height 48 it maps to image row 47 and
            // gets 40, while buffer row 47 maps to image row 0 and gets 200.
            std::int32_t imageRow = f.Height - 1 - r;
            std::memset(f.Buffer + r * f.RowBytes, imageRow < f.Height / 2 ? 200 : 40, 3 * std::size_t(f.Width));
        }
        return 0;
    }
};

// Keeps what the handlers of one run reported, so that it can be checked after Encode has
// destroyed its encoder.
struct TRun {
    TTerminateInfo End;
    std::vector<std::int64_t> Progress;
    std::vector<std::string> Log;
    bool LogOffThread = false;
    TPoint Encoded;
};

// Encodes `source` into `file` with the output options; -1 from AddTask or
// SetOutput ends the run early and is returned.
int Encode(const std::string& file, const std::string& input, const std::string& output, TFrameSource& source,
           TRun& run, std::int32_t threads = 0) {
    // Declared before the encoder and therefore destroyed after it, so the stream exists for the
    // encoder's whole life.
    TFileStream stream(file, fmCreate);
    TVideoEncoder enc;
    // std::ref makes the requests show up in the caller's source and not in a copy.
    enc.SetOnReadFrame(std::ref(source));
    enc.SetOnProgress([&](const TProgressInfo& p) { run.Progress.push_back(p.FrameNumber); });
    enc.SetOnTerminate([&](const TTerminateInfo& t) { run.End = t; });
    const std::thread::id caller = std::this_thread::get_id();
    enc.SetOnLog([&](std::int32_t, std::int32_t, const std::string& line) {
        run.Log.push_back(line);
        // The |= keeps the flag set once a single line has come from another thread.
        run.LogOffThread |= std::this_thread::get_id() != caller;
    });
    int task = enc.AddTask(input);
    if (task < 0) return task;
    if (enc.SetOutput(task, file, &stream, output) < 0) return -1;
    // Asked between SetOutput and Start, while the task still exists.
    run.Encoded = enc.EncodedSize(task);
    enc.Start(threads);
    return 0;
}

TEST(TVideoEncoder, EncodesEveryFrameInEachContainerWithEachCodec) {
    TTempFolder dir;
    struct TCase {
        const char* Name;
        const char* Options;
        // The name that the probe reports, which can differ from the encoder's: libx264 produces
        // h264.
        const char* Codec;
    };
    const TCase cases[] = {
        {"a.mp4", "-c mpeg4 -q:v 2 -s 64x48", "mpeg4"},     {"a.avi", "-c mpeg4 -q:v 2 -s 64x48", "mpeg4"},
        {"a.mov", "-c mpeg4 -b:v 4096k -s 64x48", "mpeg4"}, {"b.mp4", "-c libx264 -q:v 2 -s 64x48", "h264"},
        {"b.avi", "-c libx264 -b:v 800k -s 64x48", "h264"}, {"b.mov", "-c libx264 -s 64x48", "h264"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " " + c.Options);
        TFrameSource source;
        TRun run;
        ASSERT_EQ(Encode(dir.File(c.Name), InputOptions(64, 48), c.Options, source, run), 0);
        EXPECT_TRUE(run.End.Finished);
        EXPECT_FALSE(run.End.Exception) << run.End.Message;
        // frames asked for from 1 until the first -1, progress for each frame
        EXPECT_EQ(source.Asked, (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
        EXPECT_EQ(run.Progress, (std::vector<std::int64_t>{1, 2, 3, 4}));
        TMovieInfo info = ProbeMovie(dir.File(c.Name));
        EXPECT_EQ(info.Codec, c.Codec);
        EXPECT_EQ(info.Width, 64);
        EXPECT_EQ(info.Height, 48);
        EXPECT_EQ(info.Frames, 4);
    }
}

TEST(TVideoEncoder, BottomUpRowsComeOutTopDown) {
    TTempFolder dir;
    TFrameSource source;
    source.Frames = 2;
    TRun run;
    ASSERT_EQ(Encode(dir.File("a.mp4"), InputOptions(64, 48), "-c mpeg4 -q:v 2 -s 64x48", source, run), 0);
    ASSERT_TRUE(run.End.Finished) << run.End.Message;
    std::vector<std::uint8_t> grey = DecodeMovieGray(dir.File("a.mp4"));
    // One grey byte per pixel, with the two frames one after the other.
    ASSERT_EQ(grey.size(), 2u * 64 * 48);
    for (int frame = 0; frame < 2; ++frame) {
        const std::uint8_t* f = grey.data() + frame * 64 * 48;
        // Rows 2 and 45 lie well away from the edge at row 24, and the margin of 12 allows for
        // lossy coding.
        EXPECT_NEAR(f[2 * 64 + 10], 200, 12) << "the top is light";
        EXPECT_NEAR(f[45 * 64 + 10], 40, 12) << "the bottom is dark";
    }
}

TEST(TVideoEncoder, OddSizesAreRoundedDownToEvenWhereTheCodecHalvesChroma) {
    TTempFolder dir;
    struct TCase {
        const char* Name;
        const char* Options;
        std::int32_t W, H;
    };
    // the input's own size loses its last row; another size is scaled to the even size
    const TCase cases[] = {
        {"a.mp4", "-c mpeg4 -q:v 2 -s 640x481", 640, 480},
        {"b.mp4", "-c libx264 -q:v 2 -s 640x481", 640, 480},
        {"c.mp4", "-c libx264 -s 321x161", 320, 160},
        {"d.avi", "-c mpeg4 -s 641x481", 640, 480},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Options);
        TFrameSource source;
        source.Frames = 2;
        TRun run;
        // The input stays 640x481 in each case. An odd 481 comes out as 480, and 321x161 as
        // 320x160.
        ASSERT_EQ(Encode(dir.File(c.Name), InputOptions(640, 481), c.Options, source, run), 0);
        EXPECT_TRUE(run.End.Finished) << run.End.Message;
        EXPECT_EQ(run.Encoded, (TPoint{c.W, c.H}));
        TMovieInfo info = ProbeMovie(dir.File(c.Name));
        EXPECT_EQ(info.Width, c.W);
        EXPECT_EQ(info.Height, c.H);
        EXPECT_EQ(info.Frames, 2);
    }
}

TEST(TVideoEncoder, RefusesNonsenseOptions) {
    TTempFolder dir;
    // The list has wrong formats, pixel layouts and input types, rates that are not positive
    // numbers, sizes that are zero, incomplete, missing or huge, an unknown option and an empty
    // string.
    const char* badInputs[] = {
        "-f rawvideo -s 64x48",   "-pix_fmt rgb24 -s 64x48", "-input_type png -s 64x48", "-r abc -s 64x48",
        "-r 0 -s 64x48",          "-r -5 -s 64x48",          "-s 0x48",                  "-s 64x",
        "-s 100000x100000",       "-r 15",                   "-foo 1 -s 64x48",          "-s",
        "frameinput -s 64x48",    "",
    };
    for (const char* input : badInputs) {
        SCOPED_TRACE(input);
        TVideoEncoder enc;
        std::vector<std::string> log;
        enc.SetOnLog([&](std::int32_t, std::int32_t, const std::string& line) { log.push_back(line); });
        EXPECT_EQ(enc.AddTask(input), -1);
        EXPECT_FALSE(enc.LastError().empty());
        // the reason reaches the log
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), enc.LastError());
    }
    struct TOut {
        const char* Name;
        const char* Options;
    };
    // Besides malformed values there are options that do not suit the codec, such as -preset with
    // mpeg4, file names whose extension gives no container, and 1x1, which has nothing left once
    // rounded down to even.
    const TOut badOutputs[] = {
        {"a.mp4", "-c nosuchcodec -q:v 2 -s 64x48"},
        {"a.mp4", "-c aac -s 64x48"},
        {"a.mp4", "-q:v 2 -s 64x48"},
        {"a.mp4", "-c mpeg4 -q:v two -s 64x48"},
        {"a.mp4", "-c mpeg4 -q:v -1 -s 64x48"},
        {"a.mp4", "-c mpeg4 -s 64by48"},
        {"a.mp4", "-c mpeg4 -bogus 1 -s 64x48"},
        {"a.mp4", "-c mpeg4 -preset fast -s 64x48"},
        {"a.mp4", "-c libx264 -preset nosuchpreset"},
        {"a.mp4", "-c mpeg4 -b:v lots"},
        {"a.mp4", "-c mpeg4 -pix_fmt yuv444p"},
        {"a.xyz", "-c mpeg4 -q:v 2"},
        {"noextension", "-c mpeg4 -q:v 2"},
        {"a.mp4", "-c mpeg4 -s 1x1"},
    };
    for (const TOut& o : badOutputs) {
        SCOPED_TRACE(std::string(o.Name) + " " + o.Options);
        // The stream's own file is called out in each round; the container follows from the name
        // handed to SetOutput.
        TFileStream stream(dir.File("out"), fmCreate);
        TVideoEncoder enc;
        std::vector<std::string> log;
        enc.SetOnLog([&](std::int32_t, std::int32_t, const std::string& line) { log.push_back(line); });
        ASSERT_EQ(enc.AddTask(InputOptions(64, 48)), 0);
        EXPECT_EQ(enc.SetOutput(0, dir.File(o.Name), &stream, o.Options), -1);
        EXPECT_FALSE(enc.LastError().empty());
        EXPECT_FALSE(log.empty());
        // the task keeps its input and takes a sound output afterwards
        EXPECT_EQ(enc.InputSize(0), (TPoint{64, 48}));
        EXPECT_EQ(enc.SetOutput(0, dir.File("a.mp4"), &stream, "-c mpeg4 -q:v 2 -s 64x48"), 0);
    }
}

TEST(TVideoEncoder, EncoderOptionsReachTheCodec) {
    TTempFolder dir;
    TFrameSource source;
    TRun run;
    // yuv444p keeps chroma at full size, so finding it in the probe shows that the option was
    // passed on and not replaced by a format with halved chroma.
    ASSERT_EQ(Encode(dir.File("a.mp4"), InputOptions(64, 48),
                     "-c:v libx264 -preset ultrafast -crf 30 -g 2 -pix_fmt yuv444p -s 64x48", source, run),
              0);
    EXPECT_TRUE(run.End.Finished) << run.End.Message;
    TMovieInfo info = ProbeMovie(dir.File("a.mp4"));
    EXPECT_EQ(info.Codec, "h264");
    EXPECT_EQ(info.PixFmt, "yuv444p");
    EXPECT_EQ(info.Frames, 4);
}

TEST(TVideoEncoder, AFullDiskEndsTheTaskAsAWriteFailure) {
    auto encode = [](TVideoEncoder& enc, TFullStream& stream, std::vector<std::string>& log) {
        // A temporary source is enough here, as its record of requests is not looked at
        // afterwards.
        enc.SetOnReadFrame(TFrameSource(10));
        enc.SetOnLog([&](std::int32_t, std::int32_t, const std::string& line) { log.push_back(line); });
        EXPECT_EQ(enc.AddTask(InputOptions(64, 48)), 0);
        EXPECT_EQ(enc.SetOutput(0, "a.mp4", &stream, "-c mpeg4 -q:v 2 -s 64x48"), 0);
        enc.Start(0);
    };
    std::vector<std::string> log;
    // The first run has room without a practical limit and measures the full size, from which the
    // failing sizes below are derived.
    TFullStream unlimited(INT64_MAX);
    {
        TVideoEncoder enc;
        encode(enc, unlimited, log);
        ASSERT_TRUE(enc.TerminateInfo().Finished);
    }
    const std::int64_t size = unlimited.Size();
    // Makes sure that a room of 100 bytes is far too small for the whole movie.
    ASSERT_GT(size, 1000);
    // out of room at the header, inside the frames, and at the very end
    for (std::int64_t room : {std::int64_t(0), std::int64_t(100), size / 2, size - 1}) {
        SCOPED_TRACE(room);
        TFullStream stream(room);
        TVideoEncoder enc;
        log.clear();
        encode(enc, stream, log);
        const TTerminateInfo& end = enc.TerminateInfo();
        EXPECT_FALSE(end.Finished);
        EXPECT_TRUE(end.Exception);
        EXPECT_TRUE(end.WriteFailed);
        // Error holds what a handler threw. A failed write sets Exception and WriteFailed but
        // leaves it empty.
        EXPECT_FALSE(end.Error);
        EXPECT_FALSE(log.empty());
    }
}

TEST(TVideoEncoder, AHandlersExceptionEndsTheTaskAndIsKept) {
    TTempFolder dir;
    // Round 0 throws from the read handler at frame 3, round 1 from the progress handler at frame
    // 2.
    for (int where = 0; where < 2; ++where) {
        SCOPED_TRACE(where);
        TFileStream stream(dir.File("a.mp4"), fmCreate);
        TVideoEncoder enc;
        TFrameSource source;
        enc.SetOnReadFrame([&](const TInputFrameInfo& f) {
            if (where == 0 && f.FrameNumber == 3) throw EOutOfMemory();
            return source(f);
        });
        enc.SetOnProgress([&](const TProgressInfo& p) {
            if (where == 1 && p.FrameNumber == 2) throw EAbort();
        });
        ASSERT_EQ(enc.AddTask(InputOptions(64, 48)), 0);
        ASSERT_EQ(enc.SetOutput(0, "a.mp4", &stream, "-c mpeg4 -q:v 2 -s 64x48"), 0);
        enc.Start(0);
        const TTerminateInfo& end = enc.TerminateInfo();
        EXPECT_FALSE(end.Finished);
        EXPECT_TRUE(end.Exception);
        EXPECT_FALSE(end.WriteFailed);
        // An ASSERT, because rethrowing an empty exception pointer is undefined behaviour.
        ASSERT_TRUE(end.Error);
        if (where == 0)
            EXPECT_THROW(std::rethrow_exception(end.Error), EOutOfMemory);
        else
            EXPECT_THROW(std::rethrow_exception(end.Error), EAbort);
    }
}

TEST(TVideoEncoder, StopFromAHandlerEndsAfterTheCurrentFrame) {
    TTempFolder dir;
    TFileStream stream(dir.File("a.mp4"), fmCreate);
    TVideoEncoder enc;
    TFrameSource source;
    source.Frames = 10;
    enc.SetOnReadFrame(std::ref(source));
    // Stop comes while frame 3 is being reported, so that frame is done and frame 4 is not
    // requested: Asked ends with 3 entries although the source has 10 frames.
    enc.SetOnProgress([&](const TProgressInfo& p) {
        if (p.FrameNumber == 3) enc.Stop();
    });
    bool terminated = false;
    enc.SetOnTerminate([&](const TTerminateInfo&) { terminated = true; });
    ASSERT_EQ(enc.AddTask(InputOptions(64, 48)), 0);
    ASSERT_EQ(enc.SetOutput(0, "a.mp4", &stream, "-c mpeg4 -q:v 2 -s 64x48"), 0);
    enc.Start(0);
    // A stopped task still calls the terminate handler, but it counts neither as finished nor as
    // failed.
    EXPECT_TRUE(terminated);
    EXPECT_FALSE(enc.TerminateInfo().Finished);
    EXPECT_FALSE(enc.TerminateInfo().Exception);
    EXPECT_EQ(source.Asked.size(), 3u);
    // the task is gone: starting again reports a failure, never a movie
    enc.Start(0);
    EXPECT_TRUE(enc.TerminateInfo().Exception);
}

TEST(TVideoEncoder, CodecThreadsAndTheLogStayOnTheCallingThread) {
    TTempFolder dir;
    // Encode passes these on to Start. Whatever the number, log lines must arrive on the thread
    // that made the call.
    for (std::int32_t threads : {0, 1, 3}) {
        SCOPED_TRACE(threads);
        TFrameSource source;
        source.Frames = 12;
        TRun run;
        ASSERT_EQ(Encode(dir.File("a.mp4"), InputOptions(128, 96), "-c libx264 -s 128x96", source, run, threads), 0);
        EXPECT_TRUE(run.End.Finished) << run.End.Message;
        // x264 reports its settings and statistics through the log
        EXPECT_FALSE(run.Log.empty());
        bool x264 = false;
        // One line with the encoder's name is enough; the wording of the log is otherwise left
        // open.
        for (const std::string& line : run.Log) x264 |= line.find("libx264") != std::string::npos;
        EXPECT_TRUE(x264);
        EXPECT_FALSE(run.LogOffThread);
        // x264 can hold frames back while it encodes, so the full count also shows that they were
        // flushed at the end.
        EXPECT_EQ(ProbeMovie(dir.File("a.mp4")).Frames, 12);
    }
}

}  // namespace
