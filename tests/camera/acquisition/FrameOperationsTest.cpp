#include "camera/acquisition/FrameOperations.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "camera/acquisition/ColorCalibration.h"
#include "camera/acquisition/ColorDecoding.h"
#include "camera/acquisition/ColorVectorPaths.h"

#include "support/OwnedArray.h"

namespace {

TEST(SaturationMask, GreyAndColourPixelsAtTheThreshold) {
    Owned grey(TArray::Create(dtUInt16, 1, 3, 2, 2));  // two planes: the mask covers both
    const int values[] = {0, 4094, 4095, 4096, 65535, 1, 4095, 0, 0, 0, 0, 9000};
    for (int i = 0; i < 12; ++i) grey.p()[i] = std::uint16_t(values[i]);
    Owned mask(TArray::Null());
    ASSERT_TRUE(CreateSaturationMask(grey.a, 4095, mask.a));
    EXPECT_EQ(mask.a.DataType(), dtUInt1);
    EXPECT_EQ(mask.a.ZSize(), 2);
    const std::vector<int> want{0, 0, 1, 1, 1, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(std::vector<int>(mask.b(), mask.b() + 12), want);

    // a mask of the right size is reused, one of another size made anew
    void* before = mask.a.Data();
    ASSERT_TRUE(CreateSaturationMask(grey.a, 1, mask.a));
    EXPECT_EQ(mask.a.Data(), before);
    EXPECT_EQ(mask.b()[0], 0);
    EXPECT_EQ(mask.b()[5], 1);

    Owned colour(TArray::Create(dtColor16, 1, 4, 1));
    const int rgb[] = {100, 100, 100, 4095, 0, 0, 0, 4095, 0, 0, 0, 5000};
    for (int i = 0; i < 12; ++i) colour.p()[i] = std::uint16_t(rgb[i]);
    ASSERT_TRUE(CreateSaturationMask(colour.a, 4095, mask.a));
    EXPECT_EQ(mask.a.XSize(), 4);
    EXPECT_EQ(mask.a.YSize(), 1);
    EXPECT_EQ(std::vector<int>(mask.b(), mask.b() + 4), (std::vector<int>{0, 1, 1, 1}));

    // no pixels: false, the mask untouched
    before = mask.a.Data();
    EXPECT_FALSE(CreateSaturationMask(TArray::Null(), 10, mask.a));
    EXPECT_FALSE(CreateSaturationMask(TArray::CreateTemplate(dtUInt16, 1, 4, 4), 10, mask.a));
    EXPECT_EQ(mask.a.Data(), before);
}

TEST(MonoToRGB48, CopiesEachSampleIntoThreeChannels) {
    Owned mono(TArray::Create(dtUInt16, 1, 3, 2));
    for (int i = 0; i < 6; ++i) mono.p()[i] = std::uint16_t(10 * (i + 1));
    Owned rgb(TArray::Create(dtColor16, 1, 3, 2));
    MonoToRGB48(mono.a, rgb.a);
    for (int i = 0; i < 6; ++i)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(rgb.p()[3 * i + c], 10 * (i + 1));
}

// Ranges of every length and start (so every alignment of the target), and
// whole frames, against a plain per-pixel copy.
TEST(MonoToRGB48, RangesAndWholeFramesEqualAPlainCopy) {
    Owned mono(TArray::Create(dtUInt16, 1, 41, 3));
    for (int i = 0; i < 123; ++i) mono.p()[i] = std::uint16_t(i * 523 + 7);
    for (int first = 0; first < 20; ++first)
        for (int count : {1, 7, 8, 9, 17, 40, 200}) {
            Owned rgb(TArray::Create(dtColor16, 1, 41, 3));
            MonoToRGB48Range(mono.a, rgb.a, first, count);
            for (int i = 0; i < 123; ++i) {
                const int want = (i >= first && i < first + count) ? mono.p()[i] : 0;
                for (int c = 0; c < 3; ++c) ASSERT_EQ(rgb.p()[3 * i + c], want) << first << "+" << count << " @" << i;
            }
        }
    Owned rgb(TArray::Create(dtColor16, 1, 41, 3));
    MonoToRGB48(mono.a, rgb.a);
    for (int i = 0; i < 123; ++i)
        for (int c = 0; c < 3; ++c) ASSERT_EQ(rgb.p()[3 * i + c], mono.p()[i]);
    // a shorter target takes what fits
    Owned small(TArray::Create(dtColor16, 1, 5, 1));
    MonoToRGB48Range(mono.a, small.a, 3, 100);
    EXPECT_EQ(small.p()[3 * 4], mono.p()[4]);
    EXPECT_EQ(small.p()[0], 0);
}

TEST(CopyRGB48Range, CopiesTheRangeOnly) {
    Owned from(TArray::Create(dtColor16, 1, 30, 2));
    for (int i = 0; i < 180; ++i) from.p()[i] = std::uint16_t(i + 1);
    for (int first : {0, 1, 5}) {
        Owned to(TArray::Create(dtColor16, 1, 30, 2));
        CopyRGB48Range(from.a, to.a, first, 50);
        for (int i = 0; i < 60; ++i)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(to.p()[3 * i + c], (i >= first && i < first + 50) ? from.p()[3 * i + c] : 0) << first << " @" << i;
    }
}

TEST(MonoToRGB48, PlacedAtAnOriginAndClippedToTheTarget) {
    Owned mono(TArray::Create(dtUInt16, 1, 3, 2));
    for (int i = 0; i < 6; ++i) mono.p()[i] = std::uint16_t(i + 1);  // rows 1 2 3 / 4 5 6
    struct Case {
        int X, Y;
        std::vector<int> Want;  // red channel of a 4 × 3 target, 0 where untouched
    };
    const Case cases[] = {
        {1, 1, {0, 0, 0, 0, 0, 1, 2, 3, 0, 4, 5, 6}},
        {2, 2, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2}},   // beyond the right and bottom edges
        {-1, -1, {5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // before the left and top edges
        {4, 0, std::vector<int>(12, 0)},                 // wholly outside
    };
    for (const auto& c : cases) {
        Owned rgb(TArray::Create(dtColor16, 1, 4, 3));
        MonoToRGB48At(mono.a, rgb.a, c.X, c.Y);
        std::vector<int> red;
        for (int i = 0; i < 12; ++i) {
            red.push_back(rgb.p()[3 * i]);
            EXPECT_EQ(rgb.p()[3 * i + 1], rgb.p()[3 * i]);
            EXPECT_EQ(rgb.p()[3 * i + 2], rgb.p()[3 * i]);
        }
        EXPECT_EQ(red, c.Want) << c.X << "," << c.Y;
    }
}

TEST(PatchBalance, ScalesRedAndBlueToGreenAboveTheOffset) {
    struct Case {
        std::vector<int> Samples;
        int Offset;
        bool Measured;
        int Red, Blue;  // scales when measured (green and divisor 1024)
    };
    const Case cases[] = {
        {{500, 500, 500, 900, 900, 900}, 100, true, 1024, 1024},  // grey above the offset
        {{150, 300, 600, 150, 300, 600}, 100, true, 4 * 1024, 409},  // (200 / 50), (200 / 500)
        {{100, 800, 800}, 100, false, 0, 0},   // red at the offset: undefined
        {{50, 800, 900}, 100, false, 0, 0},    // red below it
        {{800, 100, 900}, 100, false, 0, 0},   // green at the offset
        {{}, 0, false, 0, 0},                  // no pixels
    };
    for (const auto& c : cases) {
        Owned px(c.Samples.empty() ? TArray::Null() : TArray::Create(dtColor16, 1, int(c.Samples.size()) / 3, 1));
        for (std::size_t i = 0; i < c.Samples.size(); ++i) px.p()[i] = std::uint16_t(c.Samples[i]);
        TColorBalance balance = TColorBalance::Create(std::uint16_t(7), 7, 7, 7);
        EXPECT_EQ(MeasureColorBalance(px.a, std::uint16_t(c.Offset), balance), c.Measured);
        if (c.Measured) {
            EXPECT_EQ(balance.fRedScale, c.Red);
            EXPECT_EQ(balance.fGreenScale, 1024);
            EXPECT_EQ(balance.fBlueScale, c.Blue);
            EXPECT_EQ(balance.fDivisor, 1024);
        } else {
            EXPECT_EQ(balance.fRedScale, 7);  // as it was
            EXPECT_EQ(balance.fDivisor, 7);
        }
    }
}

TChordTable Patch(std::initializer_list<TChord> chords, bool scanned) {
    TChordTable t;
    TChord* c = t.AllocChordArray(std::int64_t(chords.size()));
    for (const TChord& ch : chords) *c++ = ch;
    t.SetScanned(scanned);
    t.IndexChords(true);
    return t;
}

TEST(PatchBalance, PixelsUnderTheChordsOfAPatch) {
    // 4 × 2 × 2 planes: plane 0 grey 500 except pixel (3, 1) reddish; plane 1 all (150, 300, 600)
    Owned img(TArray::Create(dtColor16, 1, 4, 2, 2));
    for (int i = 0; i < 8; ++i) img.p()[3 * i] = img.p()[3 * i + 1] = img.p()[3 * i + 2] = 500;
    img.p()[3 * 7] = 2000;
    for (int i = 8; i < 16; ++i) {
        img.p()[3 * i] = 150;
        img.p()[3 * i + 1] = 300;
        img.p()[3 * i + 2] = 600;
    }
    auto measure = [&](TChordTable patch) {
        TColorBalance b = TColorBalance::Create(std::uint16_t(7), 7, 7, 7);
        MeasurePatchBalance(img.a, patch, b, 100);
        EXPECT_TRUE(patch.IsNull());  // freed in every case
        return b;
    };
    // a grey patch above the offset gives no scaling
    TColorBalance b = measure(Patch({{0, 2, 0, 0, 0, 0, 0}}, false));
    EXPECT_EQ(b.fRedScale, 1024);
    EXPECT_EQ(b.fGreenScale, 1024);
    EXPECT_EQ(b.fBlueScale, 1024);
    EXPECT_EQ(b.fDivisor, 1024);
    // chords reaching past the edges count only the pixels inside: (2, 0) .. (3, 0) of plane 1
    b = measure(Patch({{2, 9, 0, 1, 0, 0, 0}, {-5, -1, 1, 1, 0, 0, 0}, {0, 1, 9, 1, 0, 0, 0}}, false));
    EXPECT_EQ(b.fRedScale, 4096);  // (600 − 200) / (300 − 200)
    EXPECT_EQ(b.fBlueScale, 409);
    // the chord's own plane when not scanned: plane 1 gives (200 / 50, 200 / 500)
    b = measure(Patch({{0, 3, 0, 1, 0, 0, 0}}, false));
    EXPECT_EQ(b.fRedScale, 4096);
    EXPECT_EQ(b.fBlueScale, 409);
    // an empty patch leaves the balance
    b = measure(TChordTable::Null());
    EXPECT_EQ(b.fRedScale, 7);
    EXPECT_EQ(b.fDivisor, 7);
    // scanned: the chord in both planes, (3, 1) included
    b = measure(Patch({{3, 3, 1, 0, 0, 0, 0}}, true));
    // R = 2000 + 150 − 200, G = 500 + 300 − 200, B = 500 + 600 − 200
    EXPECT_EQ(b.fRedScale, std::uint16_t(600.0 / 1950 * 1024));
    EXPECT_EQ(b.fBlueScale, std::uint16_t(600.0 / 900 * 1024));
}

TEST(PatchBalance, RunsInFramesTheImageLacksCountNothing) {
    // 4 × 2, one plane and one time point, all (150, 300, 600)
    Owned img(TArray::Create(dtColor16, 1, 4, 2));
    for (int i = 0; i < 8; ++i) {
        img.p()[3 * i] = 150;
        img.p()[3 * i + 1] = 300;
        img.p()[3 * i + 2] = 600;
    }
    // each patch has one run inside the image and runs in planes or time
    // points it does not have; the balance is that of the run inside alone
    const std::initializer_list<TChord> patches[] = {
        {{0, 3, 0, 0, 0, 0, 0}, {0, 3, 1, 5, 0, 0, 0}},
        {{0, 3, 0, 0, 0, 0, 0}, {0, 3, 1, 0, 2, 0, 0}, {0, 3, 1, -1, 0, 0, 0}},
        {{0, 3, 0, 0, 7, 0, 0}, {1, 2, 1, 0, 0, 0, 0}},
    };
    for (const auto& chords : patches) {
        TChordTable patch = Patch(chords, false);
        TColorBalance b = TColorBalance::Create(std::uint16_t(7), 7, 7, 7);
        MeasurePatchBalance(img.a, patch, b, 100);
        EXPECT_EQ(b.fRedScale, 4096);  // (300 − 100) / (150 − 100)
        EXPECT_EQ(b.fGreenScale, 1024);
        EXPECT_EQ(b.fBlueScale, 409);  // (300 − 100) / (600 − 100)
        EXPECT_TRUE(patch.IsNull());
    }
}

TEST(ProcessColor, WithAPatchMeasuresOnTheDecodedImage) {
    // cloRGGB mosaic of red 300, green 600, blue 1200: decodes to (300, 600, 1200) everywhere
    auto raw = [] {
        TArray a = TArray::Create(dtUInt16, 1, 4, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                a.DataAs<std::uint16_t>()[y * 4 + x] = (x % 2 == 0 && y % 2 == 0) ? 300 : (x % 2 && y % 2) ? 1200 : 600;
        return a;
    };
    Owned r(raw()), out(TArray::Create(dtColor16, 1, 4, 4));
    TColorBalance balance = TColorBalance::Create(std::uint16_t(1024), 1024, 1024, 1024);
    TChordTable patch = Patch({{0, 3, 0, 0, 0, 0, 0}, {0, 3, 1, 0, 0, 0, 0}}, true);
    ProcessColorWithPatch(r.a, out.a, balance, cloRGGB, 0, patch);
    EXPECT_TRUE(patch.IsNull());
    EXPECT_EQ(balance.fRedScale, 2048);
    EXPECT_EQ(balance.fBlueScale, 512);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(out.p()[3 * i], 600);
        EXPECT_EQ(out.p()[3 * i + 1], 600);
        EXPECT_EQ(out.p()[3 * i + 2], 600);
    }
    EXPECT_EQ(r.p()[0], 300);  // the raw frame is not balanced on this path

    // grey output: ProcessColor with the balance given; the patch is kept
    Owned r2(raw()), grey(TArray::Create(dtUInt16, 1, 4, 4));
    TChordTable keep = Patch({{0, 3, 0, 0, 0, 0, 0}}, true);
    balance = TColorBalance::Create(std::uint16_t(2048), 1024, 512, 1024);
    ProcessColorWithPatch(r2.a, grey.a, balance, cloRGGB, 0, keep);
    EXPECT_FALSE(keep.IsNull());
    EXPECT_EQ(grey.p()[5], 600);
    keep.FreeAndNull();
}

TEST(ProcessColor, BalancesThenDecodesByTheOutputType) {
    const std::vector<int> samples{1100, 1100, 1100, 1100, 1100, 1100, 1100, 1100};
    TColorBalance balance;
    balance.fRedScale = 2048;
    balance.fGreenScale = 1024;
    balance.fBlueScale = 512;
    balance.fDivisor = 1024;
    auto raw = [&] {
        TArray a = TArray::Create(dtUInt16, 1, 4, 2);
        for (int i = 0; i < 8; ++i) a.DataAs<std::uint16_t>()[i] = std::uint16_t(samples[i]);
        return a;
    };
    Owned r1(raw()), colour(TArray::Create(dtColor16, 1, 4, 2));
    ProcessColor(r1.a, colour.a, balance, cloRGGB, 100);
    // red 2100, green 1100, blue 600 everywhere: the raw frame was balanced first
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(colour.p()[3 * i], 2100);
        EXPECT_EQ(colour.p()[3 * i + 1], 1100);
        EXPECT_EQ(colour.p()[3 * i + 2], 600);
    }
    EXPECT_EQ(r1.p()[0], 2100);

    Owned r2(raw()), grey(TArray::Create(dtUInt16, 1, 4, 2));
    ProcessColor(r2.a, grey.a, balance, cloRGGB, 100);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(grey.p()[i], (2100 + 1100 + 600) / 3);

    Owned r3(raw()), other(TArray::Create(dtReal32, 1, 4, 2));
    ProcessColor(r3.a, other.a, balance, cloRGGB, 100);
    EXPECT_EQ(r3.p()[0], 1100);  // nothing done, not even the balance
}

// The live view's colour pass (balance, decode, count and copy row by row)
// against the plain steps one after another: ProcessColor of a copy of the raw
// frame, ComputeHistograms of the result, and a copy. Every layout, odd and
// tiny sizes, the balance's shift and table paths and no balance, clamped and
// unclamped bins, with and without the vector paths; the raw frame is only read.
TEST(ProcessColorCounted, EqualsTheStepsOneAfterAnother) {
    struct Case {
        int Xs, Ys;
        TColorBalance Balance;
    };
    const Case cases[] = {
        {2, 2, TColorBalance::Create(std::uint16_t(1500), 1024, 1900, 1024)},
        {3, 5, TColorBalance::Create(std::uint16_t(3000), 1024, 700, 1000)},  // tables
        {53, 6, TColorBalance::Create(std::uint16_t(1500), 1024, 1900, 1024)},
        {64, 3, TColorBalance::Create(std::uint16_t(40000), 1024, 20, 1024)},  // tables: large scale
        {37, 9, TColorBalance::Create(std::uint16_t(1500), 1024, 1900, 0)},    // no balance
    };
    std::mt19937 rng(3);
    for (bool vector : {true, false})
        for (const Case& c : cases)
            for (TColorLayout layout : {cloRGGB, cloGRBG, cloGBRG, cloBGGR})
                for (int bits : {12, 16}) {
                    SCOPED_TRACE(testing::Message() << c.Xs << "x" << c.Ys << " layout " << int(layout) << " bits "
                                                    << bits << " divisor " << c.Balance.fDivisor << (vector ? "" : " plain"));
                    SetColorVectorPaths(vector);
                    Owned raw(dtUInt16, 1, c.Xs, c.Ys), plainRaw(dtUInt16, 1, c.Xs, c.Ys);
                    for (std::int64_t i = 0; i < raw.a.PixelCount(); ++i)
                        raw.p()[i] = plainRaw.p()[i] = std::uint16_t(i % 11 == 0 ? 65535 : rng() % 6000);
                    const std::vector<std::uint8_t> rawBefore = raw.Bytes();

                    Owned want(dtColor16, 1, c.Xs, c.Ys);
                    ProcessColor(plainRaw.a, want.a, c.Balance, layout, 100);
                    TZorvikMultiChannelHistogram wantCounts;
                    wantCounts.CreateHistogram(bits, 8, false);
                    wantCounts.fPercentHi = 95;
                    wantCounts.ComputeHistograms(want.a, TRect{});

                    Owned out(dtColor16, 1, c.Xs, c.Ys), copy(dtColor16, 1, c.Xs, c.Ys);
                    TZorvikMultiChannelHistogram counts;
                    counts.CreateHistogram(bits, 8, false);
                    counts.fPercentHi = 95;
                    ASSERT_TRUE(ProcessColorCounted(raw.a, out.a, c.Balance, layout, 100, counts, copy.a));
                    EXPECT_EQ(out.Bytes(), want.Bytes());
                    EXPECT_EQ(copy.Bytes(), want.Bytes());
                    EXPECT_EQ(raw.Bytes(), rawBefore);
                    ASSERT_EQ(counts.GetChannelCount(), 3);
                    for (int ch = 0; ch < 3; ++ch) {
                        EXPECT_EQ(counts.fHistograms[ch].fDataHist, wantCounts.fHistograms[ch].fDataHist) << ch;
                        EXPECT_EQ(counts.GetDisplayHistogram(ch), wantCounts.GetDisplayHistogram(ch)) << ch;
                        EXPECT_EQ(counts.GetPercentileHi(ch), wantCounts.GetPercentileHi(ch)) << ch;
                    }
                    EXPECT_EQ(counts.fGlobalMean, wantCounts.fGlobalMean);
                    EXPECT_EQ(counts.fGlobalVariance, wantCounts.fGlobalVariance);

                    // the same pass without a copy
                    Owned alone(dtColor16, 1, c.Xs, c.Ys);
                    TZorvikMultiChannelHistogram aloneCounts;
                    aloneCounts.CreateHistogram(bits, 8, false);
                    aloneCounts.fPercentHi = 95;
                    ASSERT_TRUE(ProcessColorCounted(raw.a, alone.a, c.Balance, layout, 100, aloneCounts));
                    EXPECT_EQ(alone.Bytes(), want.Bytes());
                    for (int ch = 0; ch < 3; ++ch)
                        EXPECT_EQ(aloneCounts.fHistograms[ch].fDataHist, wantCounts.fHistograms[ch].fDataHist) << ch;
                }
    SetColorVectorPaths(true);
}

// ProcessColor of a colour frame (balanced and decoded row by row) equals the
// balance of the whole frame followed by its decoding, and leaves the raw frame
// balanced as before.
TEST(ProcessColor, RowByRowEqualsBalanceThenDecode) {
    std::mt19937 rng(9);
    for (auto [xs, ys] : {std::pair{2, 2}, std::pair{41, 7}, std::pair{96, 4}})
        for (TColorLayout layout : {cloRGGB, cloBGGR}) {
            SCOPED_TRACE(testing::Message() << xs << "x" << ys << " layout " << int(layout));
            const TColorBalance balance = TColorBalance::Create(std::uint16_t(1500), 1024, 1900, 1024);
            Owned raw(dtUInt16, 1, xs, ys), plainRaw(dtUInt16, 1, xs, ys);
            for (std::int64_t i = 0; i < raw.a.PixelCount(); ++i) raw.p()[i] = plainRaw.p()[i] = std::uint16_t(rng());
            Owned out(dtColor16, 1, xs, ys), want(dtColor16, 1, xs, ys);
            ProcessColor(raw.a, out.a, balance, layout, 200);
            ApplyColorBalanceBayer(plainRaw.a, balance, balance.fDivisor, 200, layout);
            DecodeBayerRGB48(plainRaw.a, want.a, layout);
            EXPECT_EQ(out.Bytes(), want.Bytes());
            EXPECT_EQ(raw.Bytes(), plainRaw.Bytes());
        }
}

// Frames the one pass does not take: it answers false and writes no pixel.
TEST(ProcessColorCounted, RefusesWhatItCannotTakeAndWritesNothing) {
    const TColorBalance balance = TColorBalance::Create(std::uint16_t(1500), 1024, 1900, 1024);
    struct Case {
        const char* Name;
        TArray Raw, Output, Copy;
        TColorLayout Layout;
    };
    Case cases[] = {
        {"unknown layout", TArray::Create(dtUInt16, 1, 8, 4), TArray::Create(dtColor16, 1, 8, 4),
         TArray::Create(dtColor16, 1, 8, 4), cloNone},
        {"copy of another size", TArray::Create(dtUInt16, 1, 8, 4), TArray::Create(dtColor16, 1, 8, 4),
         TArray::Create(dtColor16, 1, 8, 5), cloRGGB},
        {"raw of another width", TArray::Create(dtUInt16, 1, 16, 2), TArray::Create(dtColor16, 1, 8, 4),
         TArray::Create(dtColor16, 1, 8, 4), cloRGGB},
        {"two frames", TArray::Create(dtUInt16, 1, 8, 4, 2), TArray::Create(dtColor16, 1, 8, 4, 2),
         TArray::Create(dtColor16, 1, 8, 4, 2), cloRGGB},
        {"one column", TArray::Create(dtUInt16, 1, 1, 4), TArray::Create(dtColor16, 1, 1, 4),
         TArray::Create(dtColor16, 1, 1, 4), cloRGGB},
        {"grey output", TArray::Create(dtUInt16, 1, 8, 4), TArray::Create(dtUInt16, 1, 8, 4),
         TArray::Create(dtColor16, 1, 8, 4), cloRGGB},
        {"no raw pixels", TArray::CreateTemplate(dtUInt16, 1, 8, 4), TArray::Create(dtColor16, 1, 8, 4),
         TArray::Create(dtColor16, 1, 8, 4), cloRGGB},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Owned raw(c.Raw), out(c.Output), copy(c.Copy);
        if (!raw.a.IsNullOrFree())
            for (std::int64_t i = 0; i < raw.a.PixelCount(); ++i) raw.p()[i] = 1000;
        const std::vector<std::uint8_t> outBefore = out.Bytes(), copyBefore = copy.Bytes();
        TZorvikMultiChannelHistogram counts;
        counts.CreateHistogram(12, 8, false);
        EXPECT_FALSE(ProcessColorCounted(raw.a, out.a, balance, c.Layout, 100, counts, copy.a));
        EXPECT_EQ(out.Bytes(), outBefore);
        EXPECT_EQ(copy.Bytes(), copyBefore);
    }
}

}  // namespace
