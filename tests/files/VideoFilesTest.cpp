/*
 * Exercises TWriteVideo from its option strings to the finished movie. Tests that encode build a
 * stack, hand it over with SetImage, choose codec, mode or rate, call WriteAll and then look at
 * the pictures passed to the frame callback or at the file as ProbeMovie and DecodeMovieGray read
 * it back. The image has to be set before a display mode, because a mode set earlier is ignored.
 * Option patterns and the thread mode are global settings, so tests that change them hold a
 * TVideoSettingsGuard. Failures are told apart by the code in EVideoError, and a listing of the
 * folder shows what a failed run left behind.
 */
#include "files/VideoFiles.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "files/FileErrors.h"
#include "files/VideoSettings.h"
#include "platform/base/Exceptions.h"
#include "platform/kernel/KernelObjects.h"
#include "support/MovieProbe.h"
#include "support/OwnedArray.h"
#include "support/TempFolder.h"

namespace {

// Restores the video settings a test changes.
struct TVideoSettingsGuard {
    // The member initialisers read the current settings, so a guard has to be constructed before
    // the first setter call it is meant to undo.
    std::string Input = VideoSettings::FFMpegInput();
    std::string VBR = VideoSettings::FFMpegOutputVBR();
    std::string CBR = VideoSettings::FFMpegOutputCBR();
    std::int32_t Threads = VideoSettings::FFMpegThreadMode();
    std::string Container = VideoSettings::DefaultContainer();
    // Runs on each way out of the scope, also when an ASSERT leaves the test early, so a broken
    // pattern cannot reach the next test.
    ~TVideoSettingsGuard() {
        VideoSettings::SetFFMpegInput(Input);
        VideoSettings::SetFFMpegOutputVBR(VBR);
        VideoSettings::SetFFMpegOutputCBR(CBR);
        VideoSettings::SetFFMpegThreadMode(Threads);
        VideoSettings::SetDefaultContainer(Container);
    }
};

// Turns the outcome of WriteAll into a number: the code of an EVideoError, or 0 after a normal
// return. An exception of an unrelated type goes through to the caller.
std::int32_t ErrorCode(TWriteVideo& w) {
    try {
        w.WriteAll();
    } catch (const EVideoError& e) {
        return e.Code();
    }
    return 0;
}

// The order of the names is unspecified, as directory_iterator promises none. The callers here
// expect at most one name, so they need no sorting.
std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
}

// A binary stack whose frame k has its left k + 1 columns set (the caller owns it).
TArray BinaryStack(std::int32_t xs, std::int32_t ys, std::int32_t zs, std::int32_t ts = 1) {
    // A binary pixel takes a whole byte here. The loops below write only the ones, so the columns
    // to the right depend on Create handing out zeroed pixels.
    TArray img = TArray::Create(dtUInt1, 1, xs, ys, zs, ts);
    // f runs through Z first and then T: with zs = 2, f = 3 is z 1 of time point 1. Once f reaches
    // xs - 1 the whole row is set, so BinaryStack(16, 16, 28) is fully white from frame 15 on.
    for (std::int32_t f = 0; f < zs * ts; ++f)
        for (std::int32_t y = 0; y < ys; ++y)
            for (std::int32_t x = 0; x <= f && x < xs; ++x) img.DataAs<std::uint8_t>()[(std::int64_t(f) * ys + y) * xs + x] = 1;
    return img;
}

// Follows one writer from its defaults through SetImage to the option texts, which are the
// patterns filled with the values current at the time of the call.
TEST(TWriteVideo, StartsFromTheSettingsAndFillsTheOptionPatterns) {
    TWriteVideo w;
    EXPECT_EQ(w.FrameRate(), 15);
    EXPECT_EQ(w.Codec(), "mpeg4");
    EXPECT_EQ(w.Quality(), 2);
    EXPECT_EQ(w.Bitrate(), 4096);
    EXPECT_EQ(w.Mode().FScanMode, dmHistogram);
    TArray image = TArray::CreateTemplate(dtUInt16, 1, 640, 480);
    w.SetImage(image);
    // SetImage has replaced the histogram default by the full range of the pixel type, with one
    // range for the whole movie. For 16 bits that range ends at 65535.
    EXPECT_EQ(w.Mode().FScanMode, dmFull);
    EXPECT_EQ(w.Mode().FFrameMode, fmFixed);
    EXPECT_EQ(w.Mode().FMax, SInteger(65535));
    EXPECT_EQ(w.InputOptionsText(), "-f frameinput -input_type bmp -pix_fmt bgr24 -r 15 -s 640x480");
    EXPECT_EQ(w.OutputOptionsText(), "-c mpeg4 -q:v 2 -s 640x480");
    // Quality is held within 0 to 31, so 40 becomes 31 and -3 becomes 0. A quality of 0 also
    // switches the output options from -q:v to -b:v, which is why the bit rate of 4096 appears
    // below.
    w.SetQuality(40);
    EXPECT_EQ(w.Quality(), 31);
    w.SetQuality(-3);
    EXPECT_EQ(w.Quality(), 0);
    EXPECT_EQ(w.OutputOptionsText(), "-c mpeg4 -b:v 4096k -s 640x480");
    w.SetBitrate(800);
    w.SetCodec("libx264");
    w.SetOutSize({320, 240});
    EXPECT_EQ(w.OutputOptionsText(), "-c libx264 -b:v 800k -s 320x240");
}

// A known movie extension stays as typed in either letter case, another extension is replaced and
// a missing one is added. The dot in "/d.x/movie" belongs to the folder and must not count as the
// start of an extension.
TEST(TWriteVideo, FileNamesGetAMovieExtension) {
    struct TCase {
        const char* Given;
        const char* Stored;
    };
    const TCase cases[] = {
        {"/d/movie", "/d/movie.mp4"},  {"/d/a.AVI", "/d/a.AVI"},   {"/d/a.bmp", "/d/a.mp4"},
        {"/d/a.Mov", "/d/a.Mov"},      {"/d.x/movie", "/d.x/movie.mp4"}, {"/d/a.tif.mp4", "/d/a.tif.mp4"},
    };
    for (const TCase& c : cases) {
        TWriteVideo w;
        w.SetFileName(c.Given);
        EXPECT_EQ(w.FileName(), c.Stored) << c.Given;
    }
    TWriteVideo w;
    // A container set while there is no file name does not last: the name given next has no
    // extension and gets .mp4, not .avi.
    w.SetContainer(".avi");
    EXPECT_EQ(w.FileName(), "");
    w.SetFileName("/d/a");
    EXPECT_EQ(w.Container(), ".mp4");
    // With a name present, the container and the extension move together, so the stored name
    // changes from .mp4 to .mov.
    w.SetContainer(".mov");
    EXPECT_EQ(w.FileName(), "/d/a.mov");
    EXPECT_TRUE(TWriteVideo::IsVideoExtension(".MP4"));
    EXPECT_FALSE(TWriteVideo::IsVideoExtension(".mp"));
}

// An odd width loses a column while an odd height is kept, so 641 x 480 becomes 640 x 480 but 640
// x 481 stays.
TEST(TWriteVideo, SizesKeepTheWidthEven) {
    TWriteVideo w;
    w.SetImage(TArray::CreateTemplate(dtUInt8, 1, 641, 480));
    EXPECT_EQ(w.ActualSize(), (TPoint{640, 480}));
    w.SetImage(TArray::CreateTemplate(dtUInt8, 1, 640, 481));
    EXPECT_EQ(w.ActualSize(), (TPoint{640, 481}));
    w.SetOutSize({853, 480});  // odd width: ignored
    // No output size has been accepted yet, so OutSize gives the size of the image.
    EXPECT_EQ(w.OutSize(), (TPoint{640, 481}));
    w.SetOutSize({320, 241});
    EXPECT_EQ(w.OutSize(), (TPoint{320, 241}));
    // The refused size must not disturb the one accepted before: 320 x 241 stays.
    w.SetOutSize({853, 480});
    EXPECT_EQ(w.OutSize(), (TPoint{320, 241}));
    // A width of 0 drops the chosen size, and OutSize follows the image again.
    w.SetOutSize({0, 5});
    EXPECT_EQ(w.OutSize(), (TPoint{640, 481}));
    // A row holds 3 bytes a pixel and is padded to a multiple of 4. Here 640 x 3 = 1920 needs no
    // padding.
    EXPECT_EQ(w.GetFrameBufferSize(), 1920 * 481);
    w.SetImage(TArray::CreateTemplate(dtUInt8, 1, 641, 3));
    // The buffer is laid out for the full 641 columns, not for the 640 that are encoded: 641 x 3 =
    // 1923, padded to 1924.
    EXPECT_EQ(w.GetFrameBufferSize(), 1924 * 3);
}

TEST(TWriteVideo, ModeNeedsAnImageFirst) {
    TWriteVideo w;
    TDisplayMode m = TDisplayMode::Create(dmAbsolute);
    // Without an image the call changes nothing, and the histogram default is still there. The
    // same mode is accepted once SetImage has run.
    w.SetMode(m);
    EXPECT_EQ(w.Mode().FScanMode, dmHistogram);
    w.SetImage(TArray::CreateTemplate(dtUInt16, 1, 8, 8));
    w.SetMode(m);
    EXPECT_EQ(w.Mode().FScanMode, dmAbsolute);
    m.SetFullRange(dtUInt8);
    w.SetMode(m);
    EXPECT_EQ(w.Mode().FMax, SInteger(65535));  // the image's type, not the mode's
}

// Checks the rendered pictures in the callback first and the encoded file afterwards, so a
// rendering fault can be told from an encoding fault.
TEST(TWriteVideo, BinaryFramesAreBlackAndWhiteAndEveryFrameIsAsked) {
    TTempFolder dir;
    Owned img(BinaryStack(64, 48, 8));
    // Byte 5 is x = 5 in the top row of frame 0, a column that BinaryStack leaves at 0 in that
    // frame.
    img.b()[5] = 7;  // any value but 0 is white
    TWriteVideo w;
    w.SetImage(img.a);
    w.SetFileName(dir.File("bin.mp4"));
    std::vector<std::int32_t> progress, frames;
    w.SetOnProgress([&](TWriteVideo* s, std::int32_t p) {
        EXPECT_EQ(s, &w);
        progress.push_back(p);
    });
    w.SetOnFrame([&](TWriteVideo*, const TArray& picture, std::int32_t f, std::int32_t n) {
        EXPECT_EQ(n, 8);
        // An ASSERT in here leaves only the callback, not the test. The frame number is then not
        // stored, so the comparison of frames after WriteAll fails as well.
        ASSERT_EQ(picture.DataType(), dtColor8);
        ASSERT_EQ(picture.Extent(), (TPoint{64, 48}));
        const std::uint8_t* p = picture.DataAs<std::uint8_t>();
        // Compares the top row, three equal bytes a pixel. In frame 0 the white columns are 0 and
        // 5, in frame 3 they are 0 to 3.
        for (std::int32_t x = 0; x < 64; ++x) {
            std::uint8_t want = x <= f || (x == 5 && f == 0) ? 255 : 0;
            ASSERT_EQ(p[3 * x], want);
            ASSERT_EQ(p[3 * x + 1], want);
            ASSERT_EQ(p[3 * x + 2], want);
        }
        frames.push_back(f);
    });
    w.WriteAll();
    EXPECT_EQ(frames, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    // 100 × n / 8 rounded half to even: 12.5 → 12, 37.5 → 38
    EXPECT_EQ(progress, (std::vector<std::int32_t>{12, 25, 38, 50, 62, 75, 88, 100}));
    TMovieInfo info = ProbeMovie(dir.File("bin.mp4"));
    EXPECT_EQ(info.Codec, "mpeg4");
    EXPECT_EQ(info.Width, 64);
    EXPECT_EQ(info.Height, 48);
    EXPECT_EQ(info.Frames, 8);
    std::vector<std::uint8_t> grey = DecodeMovieGray(dir.File("bin.mp4"));
    ASSERT_EQ(grey.size(), 8u * 64 * 48);
    // The last frame, number 7, has columns 0 to 7 white, so row 20 is white at column 2 and black
    // at column 40. The encoding is lossy, hence limits of 230 and 25 in place of 255 and 0.
    const std::uint8_t* last = grey.data() + 7 * 64 * 48;
    EXPECT_GT(last[20 * 64 + 2], 230);  // white
    EXPECT_LT(last[20 * 64 + 40], 25);  // black
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"bin.mp4"});  // no temporary file stays
}

TEST(TWriteVideo, ProgressOfFrame7Of28Is25) {
    TTempFolder dir;
    Owned img(BinaryStack(16, 16, 28));
    TWriteVideo w;
    w.SetImage(img.a);
    w.SetFileName(dir.File("a.avi"));
    std::vector<std::int32_t> progress;
    w.SetOnProgress([&](TWriteVideo*, std::int32_t p) { progress.push_back(p); });
    w.WriteAll();
    ASSERT_EQ(progress.size(), 28u);
    EXPECT_EQ(progress[6], 25);
    EXPECT_EQ(progress.back(), 100);
    EXPECT_EQ(ProbeMovie(dir.File("a.avi")).Frames, 28);
}

TEST(TWriteVideo, EveryFrameOfEveryTimePointZFastest) {
    TTempFolder dir;
    struct TCase {
        std::int32_t Z, T;
    };
    for (TCase c : {TCase{1, 1}, TCase{1, 3}, TCase{2, 2}}) {
        SCOPED_TRACE(std::to_string(c.Z) + " x " + std::to_string(c.T));
        // frame (z, t) has its left z + 2t + 1 columns set
        Owned img(BinaryStack(32, 16, c.Z, c.T));
        TWriteVideo w;
        w.SetImage(img.a);
        // The rounds share one name, so the second and third also replace the movie of the round
        // before.
        w.SetFileName(dir.File("zt.mov"));
        std::vector<std::int32_t> frames;
        w.SetOnFrame([&](TWriteVideo*, const TArray& picture, std::int32_t f, std::int32_t n) {
            EXPECT_EQ(n, c.Z * c.T);
            // the lit columns tell which plane was rendered
            std::int32_t lit = 0;
            while (lit < 32 && picture.DataAs<std::uint8_t>()[3 * lit]) ++lit;
            // BinaryStack lights f + 1 columns, with f = z + t x Z. In the 2 x 2 case a writer
            // that ran through T first would show 3 lit columns in frame 1 instead of 2.
            EXPECT_EQ(lit, f + 1);
            frames.push_back(f);
        });
        w.WriteAll();
        EXPECT_EQ(std::int32_t(frames.size()), c.Z * c.T);
        EXPECT_EQ(ProbeMovie(dir.File("zt.mov")).Frames, c.Z * c.T);
    }
}

// The input options keep the height of 481 and the encoded movie has 480 rows, while the width is
// already 640 in the input options.
TEST(TWriteVideo, AnOddWidthDropsTheLastColumnAndOddHeightsEncodeEven) {
    TTempFolder dir;
    // only the last column is white: the movie is black
    Owned img(dtUInt1, 1, 641, 481, 2);
    // Column 640 is the last of 641. If it were squeezed into the movie instead of dropped, bright
    // pixels would turn up at the right edge.
    for (std::int32_t f = 0; f < 2; ++f)
        for (std::int32_t y = 0; y < 481; ++y) img.b()[(std::int64_t(f) * 481 + y) * 641 + 640] = 1;
    for (const char* codec : {"mpeg4", "libx264"}) {
        SCOPED_TRACE(codec);
        TWriteVideo w;
        w.SetImage(img.a);
        w.SetCodec(codec);
        w.SetFileName(dir.File(std::string(codec) + ".mp4"));
        EXPECT_EQ(w.InputOptionsText(), "-f frameinput -input_type bmp -pix_fmt bgr24 -r 15 -s 640x481");
        w.WriteAll();
        TMovieInfo info = ProbeMovie(dir.File(std::string(codec) + ".mp4"));
        EXPECT_EQ(info.Width, 640);
        EXPECT_EQ(info.Height, 480);
        EXPECT_EQ(info.Frames, 2);
        std::vector<std::uint8_t> grey = DecodeMovieGray(dir.File(std::string(codec) + ".mp4"));
        ASSERT_EQ(grey.size(), 2u * 640 * 480);
        std::uint8_t brightest = 0;
        for (std::uint8_t v : grey) brightest = std::max(brightest, v);
        // Lossy encoding may lift black a little above 0, so the limit is 40.
        EXPECT_LT(brightest, 40);
    }
}

TEST(TWriteVideo, A16BitStackInEachContainerWithEachCodec) {
    TTempFolder dir;
    Owned img(dtUInt16, 1, 96, 64, 4);
    // The product wraps at 65536: the stack has 96 x 64 x 4 = 24576 pixels and i x 37 passes the
    // limit many times, which spreads the values over the 16-bit range.
    for (std::int64_t i = 0; i < img.a.PixelCount(); ++i) img.p()[i] = static_cast<std::uint16_t>(i * 37);
    // Codec is the name of the encoder asked for and Probed the name of the format found in the
    // file. They differ for libx264, whose stream is h264.
    struct TCase {
        const char* Name;
        const char* Codec;
        const char* Probed;
    };
    const TCase cases[] = {
        {"a.mp4", "mpeg4", "mpeg4"}, {"a.avi", "mpeg4", "mpeg4"}, {"a.mov", "mpeg4", "mpeg4"},
        {"b.mp4", "libx264", "h264"}, {"b.avi", "libx264", "h264"}, {"b.mov", "libx264", "h264"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TWriteVideo w;
        w.SetImage(img.a);
        // Leaves the writer untouched where the wanted codec is the default already, so the mpeg4
        // rows also cover a writer on which SetCodec was not called.
        if (std::string(c.Codec) != w.Codec()) w.SetCodec(c.Codec);
        w.SetFileName(dir.File(c.Name));
        w.WriteAll();
        TMovieInfo info = ProbeMovie(dir.File(c.Name));
        EXPECT_EQ(info.Codec, c.Probed);
        EXPECT_EQ(info.Width, 96);
        EXPECT_EQ(info.Height, 64);
        EXPECT_EQ(info.Frames, 4);
    }
}

// The smallest and largest byte of a rendered picture.
std::pair<std::uint8_t, std::uint8_t> PictureRange(const TArray& picture) {
    // Scans the bytes of the three colours together. The picture must not be empty, since both
    // iterators would then be the end, which must not be read.
    const std::uint8_t* p = picture.DataAs<std::uint8_t>();
    auto [lo, hi] = std::minmax_element(p, p + picture.DataSize());
    return {*lo, *hi};
}

// The same stack is written twice, and the byte ranges of the rendered pictures show which range
// the writer scaled with.
TEST(TWriteVideo, ActiveFramesGetARangeEachAndAFixedFrameOneForAll) {
    TTempFolder dir;
    // frame k holds the ramp k × 1000 .. k × 1000 + 255
    Owned img(dtUInt16, 1, 64, 64, 3);
    for (std::int32_t k = 0; k < 3; ++k)
        for (std::int32_t i = 0; i < 64 * 64; ++i) img.p()[k * 64 * 64 + i] = static_cast<std::uint16_t>(k * 1000 + i % 256);
    for (TFrameMode frameMode : {fmActive, fmFixed}) {
        SCOPED_TRACE(frameMode);
        TWriteVideo w;
        w.SetImage(img.a);
        // Comes after SetImage, because a mode set without an image is ignored.
        w.SetMode(TDisplayMode::Create(dmHistogram, stComplete, frameMode));
        w.SetFileName(dir.File("r.mp4"));
        std::vector<std::pair<std::uint8_t, std::uint8_t>> ranges;
        w.SetOnFrame([&](TWriteVideo*, const TArray& picture, std::int32_t, std::int32_t) {
            ranges.push_back(PictureRange(picture));
        });
        w.WriteAll();
        ASSERT_EQ(ranges.size(), 3u);
        EXPECT_EQ(ranges[0], (std::pair<std::uint8_t, std::uint8_t>{0, 255}));
        // With one fixed range taken from frame 0, 0 to 255, the smallest value of frame 1 is 1000
        // and already lies above it, so each byte is 255. With active frames, 1000 maps to 0 and
        // 1255 to 255.
        for (std::size_t k = 1; k < 3; ++k) {
            if (frameMode == fmActive)
                EXPECT_EQ(ranges[k], (std::pair<std::uint8_t, std::uint8_t>{0, 255})) << k;
            else  // the range of frame 0: everything above it
                EXPECT_EQ(ranges[k], (std::pair<std::uint8_t, std::uint8_t>{255, 255})) << k;
        }
    }
}

TEST(TWriteVideo, PaletteAndColourFramesArriveBlueGreenRed) {
    TTempFolder dir;
    // grey through a 16-entry table: 0 red, 1 green, 200 beyond the table (black)
    Owned grey(dtUInt8, 1, 8, 4, 2);
    grey.b()[1] = 1;
    grey.b()[2] = 200;
    Owned table(dtColor8, 1, 16);
    table.b()[0] = 255;      // entry 0: red
    table.b()[3 + 1] = 255;  // entry 1: green
    Owned colour(dtColor8, 1, 8, 4, 2);
    colour.b()[0] = 200;  // (200, 100, 50)
    colour.b()[1] = 100;
    colour.b()[2] = 50;
    struct TCase {
        const TArray* Image;
        const TArray* Palette;
        // The tables store red first and the pictures blue first: entry 0, (255, 0, 0), arrives as
        // 0, 0, 255, and the colour pixel (200, 100, 50) as 50, 100, 200.
        std::vector<std::uint8_t> FirstPixels;  // BGR of pixels 0, 1, 2
    };
    const TCase cases[] = {
        {&grey.a, &table.a, {0, 0, 255, 0, 255, 0, 0, 0, 0}},
        {&colour.a, nullptr, {50, 100, 200, 0, 0, 0, 0, 0, 0}},
    };
    for (const TCase& c : cases) {
        TWriteVideo w;
        w.SetImage(*c.Image);
        if (c.Palette) w.SetPalette(*c.Palette);
        w.SetFileName(dir.File("c.mov"));
        std::vector<std::vector<std::uint8_t>> pictures;
        w.SetOnFrame([&](TWriteVideo*, const TArray& picture, std::int32_t, std::int32_t) {
            // Copies the first 9 bytes, which are three pixels, because the comparison happens
            // after the callback has returned.
            pictures.emplace_back(picture.DataAs<std::uint8_t>(), picture.DataAs<std::uint8_t>() + 9);
        });
        w.WriteAll();
        ASSERT_EQ(pictures.size(), 2u);
        EXPECT_EQ(pictures[0], c.FirstPixels);
        EXPECT_EQ(ProbeMovie(dir.File("c.mov")).Frames, 2);
    }
}

TEST(TWriteVideo, ANonsenseSettingRaisesItsCodeAndLeavesTheOldFile) {
    TTempFolder dir;
    Owned img(BinaryStack(32, 16, 3));
    dir.Write("a.mp4", "the old movie");
    struct TCase {
        const char* Input;
        const char* VBR;
        const char* Codec;
        std::int32_t Code;
    };
    // The default patterns fill the places a row does not test, so a row breaks one setting. Code
    // 111 stands for a fault on the input side, 112 for one in the output pattern or the codec.
    const char* input = VideoSettings::DefFFMpegInput;
    const char* vbr = VideoSettings::DefFFMpegOutputVBR;
    const TCase cases[] = {
        {"-f frameinput -r %s -s %dx%d", vbr, "mpeg4", 111},     // placeholder of the wrong type
        {"-r %d -s %dx%d -g %d", vbr, "mpeg4", 111},              // more placeholders than values
        {"-r %d -s %dx%d -bogus 1", vbr, "mpeg4", 111},           // unknown option
        {"-r %d -s 100x100", vbr, "mpeg4", 111},                  // not the frames' size
        {"-r %d -s %dx%d %", vbr, "mpeg4", 111},                  // a lone percent sign
        {input, "-c %d -q:v %d -s %dx%d", "mpeg4", 112},
        {input, "-c %s -q:v %d -s %dx%d -bogus %d", "mpeg4", 112},
        {input, "-c %s -q:v %d -s %dx%d -bogus 1", "mpeg4", 112},
        {input, vbr, "nosuchcodec", 112},
        {input, vbr, "", 112},
        {input, vbr, "pcm_s16le", 112},
        {input, "%s", "mpeg4", 112},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Input) + " | " + c.VBR + " | " + c.Codec);
        // Declared inside the loop and before the setters, so each row starts from the settings
        // found at the beginning.
        TVideoSettingsGuard guard;
        VideoSettings::SetFFMpegInput(c.Input);
        // The -q:v pattern is the one in use, because the writer keeps its default quality of 2
        // and does not fall back to the bit rate.
        VideoSettings::SetFFMpegOutputVBR(c.VBR);
        TWriteVideo w;
        w.SetImage(img.a);
        w.SetCodec(c.Codec);
        w.SetFileName(dir.File("a.mp4"));
        std::vector<std::string> log;
        w.SetOnLog([&](TWriteVideo*, const std::string& line) { log.push_back(line); });
        EXPECT_EQ(ErrorCode(w), c.Code);
        EXPECT_FALSE(log.empty());
        EXPECT_EQ(dir.Read("a.mp4"), "the old movie");
        EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"a.mp4"});
    }
}

TEST(TWriteVideo, WithoutAnImageOrBeforeBeginWriteItIsCode2) {
    TWriteVideo w;
    w.SetFileName("/tmp/never.mp4");
    EXPECT_EQ(ErrorCode(w), 2);
    Owned img(BinaryStack(8, 8, 2));
    w.SetImage(img.a);
    try {
        // Called directly, with image and name set but no writing begun. It must raise the error
        // and not start on its own.
        w.WriteVideo();
        FAIL();
    } catch (const EVideoError& e) {
        EXPECT_EQ(e.Code(), 2);
    }
    // Has to be harmless when nothing was begun.
    w.EndWrite();  // nothing to release
}

TEST(TWriteVideo, AFolderThatCannotBeWrittenIsCode2) {
    TTempFolder dir;
    Owned img(BinaryStack(8, 8, 2));
    TWriteVideo w;
    w.SetImage(img.a);
    w.SetFileName(dir.File("no/such/folder/a.mp4"));
    EXPECT_EQ(ErrorCode(w), 2);
}

// Checks that running out of room in the middle of encoding is reported and that the movie already
// there survives.
TEST(TWriteVideo, AFullDiskIsCode2AndLeavesNothing) {
    TTempFolder dir;
    Owned img(BinaryStack(256, 256, 20));
    // noise, so that the movie does not fit into the room left
    for (std::int64_t i = 0; i < img.a.DataSize(); ++i) img.b()[i] = (i * 2654435761u >> 13) & 1;
    dir.Write("a.mp4", "the old movie");
    TWriteVideo w;
    w.SetImage(img.a);
    w.SetFileName(dir.File("a.mp4"));
    // a file size limit stands in for a full disk: writes past it fail with EFBIG
    struct sigaction ignore{}, old{};
    // The default action of SIGXFSZ ends the process. With the signal ignored, the write call
    // returns an error that the writer can report.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Lowers the soft limit only, so the old value can be put back without special rights. The
    // limit applies to the whole process and its other output files too.
    small.rlim_cur = 20000;
    setrlimit(RLIMIT_FSIZE, &small);
    // The code is kept in a variable so that limit and signal are restored before a check can
    // print something.
    std::int32_t code = ErrorCode(w);
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(dir.Read("a.mp4"), "the old movie");
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"a.mp4"});
}

TEST(TWriteVideo, WithEncoderThreadsWriteAllStillReturnsACompleteMovie) {
    TTempFolder dir;
    TVideoSettingsGuard guard;
    Owned img(BinaryStack(128, 96, 12));
    // The writer gets a pointer to this event, which is declared before the writers and outlives
    // them. It is set when the first round ends, so the second round shows that the writer resets
    // it itself.
    TEvent done(true, true);
    for (std::int32_t threads : {0, 4}) {
        SCOPED_TRACE(threads);
        VideoSettings::SetFFMpegThreadMode(threads);
        TWriteVideo w;
        w.SetImage(img.a);
        w.SetCodec("libx264");
        w.SetEvent(&done);
        w.SetFileName(dir.File("t.mp4"));
        bool resetDuringEncoding = true;
        w.SetOnProgress([&](TWriteVideo*, std::int32_t) { resetDuringEncoding &= !done.IsSet(); });
        w.WriteAll();
        EXPECT_TRUE(resetDuringEncoding);
        EXPECT_TRUE(done.IsSet());
        // Probes at once after WriteAll, so with 4 threads too the file has to be complete when
        // the call returns.
        EXPECT_EQ(ProbeMovie(dir.File("t.mp4")).Frames, 12);
    }
}

TEST(TWriteVideo, AFailedEncodingLeavesTheEventResetAndAnAbortPasses) {
    TTempFolder dir;
    Owned img(BinaryStack(32, 16, 10));
    TEvent done(true, true);
    TWriteVideo w;
    w.SetImage(img.a);
    w.SetEvent(&done);
    w.SetFileName(dir.File("a.mp4"));
    w.SetOnProgress([&](TWriteVideo*, std::int32_t p) {
        // With 10 frames the progress goes up in steps of 10, so the exception leaves the callback
        // at the fifth frame.
        if (p >= 50) throw EAbort();
    });
    EXPECT_THROW(w.WriteAll(), EAbort);
    // The event stays reset, so a thread waiting on it does not take an aborted movie for a
    // finished one.
    EXPECT_FALSE(done.IsSet());
    EXPECT_TRUE(FilesIn(dir.Path()).empty());
    // a writer that failed can write again
    w.SetOnProgress(nullptr);
    w.WriteAll();
    EXPECT_TRUE(done.IsSet());
    EXPECT_EQ(ProbeMovie(dir.File("a.mp4")).Frames, 10);
}

TEST(TWriteVideo, TheLibrariesLogReachesOnLogNumbered) {
    TTempFolder dir;
    Owned img(BinaryStack(64, 64, 3));
    TWriteVideo w;
    w.SetImage(img.a);
    w.SetCodec("libx264");
    w.SetFileName(dir.File("a.mp4"));
    std::vector<std::string> log;
    w.SetOnLog([&](TWriteVideo*, const std::string& line) { log.push_back(line); });
    w.WriteAll();
    ASSERT_FALSE(log.empty());
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix without scanning the line.
    for (const std::string& line : log) EXPECT_EQ(line.rfind("#", 0), 0u) << line;
    bool x264 = false;
    for (const std::string& line : log) x264 |= line.find("[libx264 @") != std::string::npos;
    EXPECT_TRUE(x264);
}

}  // namespace

namespace {

// Reads a rate written as a fraction or as a plain number: "24/1" gives 24. An empty text or a
// denominator of 0 gives 0, and text that is no number makes std::stod throw.
double RateOf(const std::string& Text) {
    const auto slash = Text.find('/');
    if (slash == std::string::npos) return Text.empty() ? 0 : std::stod(Text);
    const double den = std::stod(Text.substr(slash + 1));
    return den > 0 ? std::stod(Text.substr(0, slash)) / den : 0;
}

}  // namespace

// A recorded movie goes out at the rate it was recorded at, also where no
// whole number of frames a second (nor of milliseconds a frame) gives it:
// 466 frames in 3 s are 155.33 frames a second, not 167 (6 ms a frame).
TEST(TWriteVideo, ARecordedMoviesFrameIntervalIsItsExactRate) {
    struct TCase {
        std::int64_t Interval;  // ns
        double Rate;
        // The exact rate rounded to a whole number and at least 1: 29.97 gives 30, and a third of
        // a frame a second gives 1.
        std::int32_t WholeRate;  // what the input options are written with
    };
    const TCase cases[] = {
        {500'000'000, 2, 2},
        {20'000'000, 50, 50},
        {2'000'000, 500, 500},
        {3'000'000'000 / 465, 465.0 / 3, 155},
        {33'366'700, 1e9 / 33'366'700, 30},  // about 29.97
        {3'000'000'000, 1.0 / 3, 1},         // slower than a frame a second
    };
    for (const char* name : {"r.mp4", "r.avi", "r.mov"}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(c.Interval));
            TTempFolder dir;
            Owned img(BinaryStack(16, 16, 6));
            TWriteVideo w;
            w.SetImage(img.a);
            w.SetFileName(dir.File(name));
            w.SetFrameInterval(c.Interval);
            EXPECT_EQ(w.FrameRate(), c.WholeRate);
            ASSERT_EQ(ErrorCode(w), 0);
            const TMovieInfo info = ProbeMovie(dir.File(name));
            EXPECT_EQ(info.Frames, 6);
            // The tolerance is one part in a million. The fourth interval is cut from 6451612.9 to
            // 6451612 ns, which moves the rate by about 0.14 parts in a million and still passes.
            EXPECT_NEAR(RateOf(info.FrameRate), c.Rate, c.Rate * 1e-6) << info.FrameRate;
        }
    }
    // a whole rate set afterwards is the rate again
    TTempFolder dir;
    Owned img(BinaryStack(16, 16, 4));
    TWriteVideo w;
    w.SetImage(img.a);
    w.SetFileName(dir.File("w.mp4"));
    // This interval is about 155.33 frames a second. Setting 24 afterwards must clear it, or the
    // movie would go out at the earlier rate.
    w.SetFrameInterval(6'437'768);
    w.SetFrameRate(24);
    EXPECT_EQ(w.FrameInterval(), 0);
    ASSERT_EQ(ErrorCode(w), 0);
    EXPECT_EQ(ProbeMovie(dir.File("w.mp4")).FrameRate, "24/1");
}
