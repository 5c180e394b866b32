/*
 * Builds histograms from small images and checks their limits, bin counts and single counts
 * against worked values or a bin-by-bin reference. Images are filled with Put or through byte
 * pointers, passed to Calculate or CalculateBits, and the result is mostly held in a Hist, which
 * reads the counts and frees them. Bare THistogram objects are used where the handling of the
 * traces is itself under test, and these have to be freed by hand. The minimum bin count, the
 * automatic bins and the memory status source are settings that outlive a call, so a test that
 * changes one puts it back.
 */
#include "display/Histogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "platform/base/Exceptions.h"
#include "platform/base/MemoryStatus.h"
#include "support/OwnedArray.h"

namespace histogramtest {
namespace {

// Takes over a histogram and frees its traces at the end of the scope, also when an ASSERT leaves
// the test early. The histogram passed in must not be freed separately.
struct Hist {
    THistogram h;
    explicit Hist(THistogram x) : h(x) {}
    // Two wrappers holding the same traces would both free them, so copying is ruled out.
    Hist(const Hist&) = delete;
    ~Hist() { h.FreeData(); }
    std::int32_t Count(std::int64_t bin, std::int32_t trace = 0, std::int32_t z = 0, std::int32_t t = 0) const {
        // Counts are 32-bit integers in an image whose columns are bins and whose rows are traces,
        // with one set of rows for each z and t frame. No index is checked here.
        return *reinterpret_cast<const std::int32_t*>(h.fTraces.Address(std::int32_t(bin), trace, z, t));
    }
    // The sum over the bins shows how many samples were counted, so a shortfall reveals values
    // that were left out, such as NaN.
    std::int64_t Total(std::int32_t trace = 0, std::int32_t z = 0, std::int32_t t = 0) const {
        std::int64_t s = 0;
        for (std::int64_t i = 0; i < h.GetBinCount(); ++i) s += Count(i, trace, z, t);
        return s;
    }
};

// The index is in units of T, and T must match the sample type of the array, since nothing checks
// it. A different size would write to the wrong offset.
template <typename T>
void Put(const TArray& a, std::int64_t k, T v) {
    std::memcpy(static_cast<std::uint8_t*>(a.Data()) + k * std::int64_t(sizeof(T)), &v, sizeof v);
}

TEST(THistogram, BinsAndLimitsByType) {
    Owned u8(dtUInt8, 1, 4);
    // The fourth pixel is not set but is expected in bin 0, so the test relies on Owned supplying
    // zeroed memory.
    u8.b()[0] = 10, u8.b()[1] = 10, u8.b()[2] = 200;
    // The empty rectangle means the whole image and a bin count of 0 leaves the choice to the
    // histogram. Bytes then get one bin per value with limits 0 and 255, whatever the data holds.
    Hist a(THistogram::Calculate(u8.a, {}, 0));
    EXPECT_EQ(a.h.GetBinCount(), 256);
    EXPECT_EQ(a.h.fMin, SInteger(0));
    EXPECT_EQ(a.h.fMax, SInteger(255));
    EXPECT_EQ(a.Count(10), 2);
    EXPECT_EQ(a.Count(200), 1);
    EXPECT_EQ(a.Count(0), 1);

    Owned w(dtUInt16, 1, 201);
    for (int i = 0; i < 201; ++i) Put<std::uint16_t>(w.a, i, std::uint16_t(100 + i));
    Hist b(THistogram::Calculate(w.a, {}, 0));
    EXPECT_EQ(b.h.GetBinCount(), 256);  // 201 values, raised to HistogramMinBins
    EXPECT_EQ(b.Total(), 201);
    // The range 100 to 300 is stretched over the bins, so the value 300 lands in (300 - 100) * 255
    // / 200 = 255.
    EXPECT_EQ(b.Count(255), 1);

    Owned w2(dtUInt16, 1, 3);
    Put<std::uint16_t>(w2.a, 0, 0), Put<std::uint16_t>(w2.a, 1, 4000), Put<std::uint16_t>(w2.a, 2, 2000);
    Hist c(THistogram::Calculate(w2.a, {}, 0));
    EXPECT_EQ(c.h.GetBinCount(), 1024);
    // Integer samples are binned with truncation: 2000 * 1023 / 4000 is 511.5 and goes to bin 511.
    // The real image below has the same midpoint but rounds it to 512.
    EXPECT_EQ(c.Count(511), 1);
    EXPECT_EQ(c.Count(1023), 1);

    Owned r(dtReal32, 1, 4);
    Put<float>(r.a, 0, 0), Put<float>(r.a, 1, 1), Put<float>(r.a, 2, 0.5f);
    Put<float>(r.a, 3, std::numeric_limits<float>::quiet_NaN());
    Hist d(THistogram::Calculate(r.a, {}, 1024));
    EXPECT_EQ(d.Count(512), 1);  // round(511.5), halves to even
    EXPECT_EQ(d.Total(), 3);     // NaN is not counted
    EXPECT_EQ(d.h.fMin, SReal(0));

    Owned k(dtInt16, 1, 5);
    for (int i = 0; i < 5; ++i) Put<std::int16_t>(k.a, i, -7);
    // With equal limits there is no range to divide by, so the traces are still made but stay at
    // zero.
    Hist e(THistogram::Calculate(k.a, {}, 0));
    EXPECT_EQ(e.Total(), 0);  // a constant image counts nothing

    Owned rgb(dtColor8, 1, 2);
    const std::uint8_t px[] = {1, 2, 3, 1, 5, 6};
    std::memcpy(rgb.b(), px, 6);
    Hist f(THistogram::Calculate(rgb.a, {}, 0));
    ASSERT_EQ(f.h.GetTraceCount(), 3);
    // Each colour component has its own trace. The first is 1 in both pixels, while the other two
    // differ from pixel to pixel.
    EXPECT_EQ(f.Count(1, 0), 2);
    EXPECT_EQ(f.Count(5, 1), 1);
    EXPECT_EQ(f.Count(6, 2), 1);

    Owned cx(dtComplex64, 1, 2);
    Put<double>(cx.a, 0, -1), Put<double>(cx.a, 1, 3), Put<double>(cx.a, 2, 1), Put<double>(cx.a, 3, -1);
    // The elements are (-1, 3) and (1, -1), with real parts in trace 0 and imaginary parts in
    // trace 1. The requested 5 bins are raised to the minimum of 256.
    Hist g(THistogram::Calculate(cx.a, {}, 5));
    ASSERT_EQ(g.h.GetTraceCount(), 2);
    EXPECT_EQ(g.h.GetBinCount(), 256);
    EXPECT_EQ(g.h.fMin, SReal(-1));  // over both parts
    EXPECT_EQ(g.h.fMax, SReal(3));
    EXPECT_EQ(g.Count(0, 0), 1);    // real -1
    EXPECT_EQ(g.Count(128, 0), 1);  // real 1: round(2 × 255 / 4) = 128 (127.5 to even)
    EXPECT_EQ(g.Count(255, 1), 1);  // imaginary 3
    EXPECT_EQ(g.Count(0, 1), 1);    // imaginary -1
}

// The reference takes its limits from the histogram itself, so this test checks how samples are
// spread over the bins and not how the limits are found.
TEST(THistogram, WordCountingEqualsBinningEachSample) {
    std::mt19937 rng(3);
    for (TDataType type : {dtUInt16, dtInt16, dtColor16, dtInt32}) {
        for (std::int64_t bins : {256, 1000, 4096}) {
          for (std::int32_t channels : {1, 2}) {
            if (type == dtColor16 && channels == 2) continue;
            Owned img(type, channels, 37, 11);
            const std::int64_t samples = img.a.PixelCount() * img.a.SamplesPerPixel();
            std::uniform_int_distribution<int> value(-20000, 20000);
            for (std::int64_t i = 0; i < samples; ++i) {
                const int v = value(rng);
                // The factor 1000 spreads 32-bit values far beyond the 16-bit range. Unsigned
                // types are shifted by 20000 so that they run from 0 to 40000 without wrapping.
                if (type == dtInt32) Put<std::int32_t>(img.a, i, v * 1000);
                else if (type == dtInt16) Put<std::int16_t>(img.a, i, std::int16_t(v));
                else Put<std::uint16_t>(img.a, i, std::uint16_t(v + 20000));
            }
            // With automatic bins off the requested count is kept, which the ASSERT below depends
            // on. The setting is switched on again straight after the call so that later tests see
            // it unchanged.
            SetHistogramAutoBins(false);
            Hist h(THistogram::Calculate(img.a, {}, bins));
            SetHistogramAutoBins(true);
            const std::int64_t mn = h.h.fMin.GetAsInteger(), mx = h.h.fMax.GetAsInteger(), n = h.h.GetBinCount();
            ASSERT_EQ(n, bins);
            // The reference is laid out trace after trace, so bin b of trace s sits at s * n + b.
            std::vector<std::int64_t> want(std::size_t(n * img.a.SamplesPerPixel()));
            for (std::int64_t i = 0; i < samples; ++i) {
                std::int64_t v;
                if (type == dtInt32) { std::int32_t x; std::memcpy(&x, img.b() + 4 * i, 4); v = x; }
                else if (type == dtInt16) { std::int16_t x; std::memcpy(&x, img.b() + 2 * i, 2); v = x; }
                else { std::uint16_t x; std::memcpy(&x, img.b() + 2 * i, 2); v = x; }
                // For limits 0 and 40000 and 256 bins, the value 20000 gives 20000 * 255 / 40000 =
                // 127.5 and so bin 127. The 64-bit type matters, as a range of about 40 million
                // times 4095 exceeds 32 bits.
                const std::int64_t bin = v <= mn ? 0 : v >= mx ? n - 1 : (v - mn) * (n - 1) / (mx - mn);
                ++want[std::size_t((i % img.a.SamplesPerPixel()) * n + bin)];
            }
            for (std::int64_t s = 0; s < img.a.SamplesPerPixel(); ++s)
                for (std::int64_t b = 0; b < n; ++b)
                    ASSERT_EQ(h.Count(b, std::int32_t(s)), want[std::size_t(s * n + b)])
                        << "type " << type << " bins " << bins << " trace " << s << " bin " << b;
          }
        }
    }
}

// A count that stops before its values are folded (equal limits) leaves
// nothing behind for the next histogram of the thread.
TEST(THistogram, ACountWithoutBinsLeavesNothingForTheNext) {
    Owned flat(dtUInt16, 1, 64, 64);
    for (std::int64_t i = 0; i < 64 * 64; ++i) Put<std::uint16_t>(flat.a, i, 7);
    // This call has to run before the ramp and on the same thread, since it is what could leave
    // 4096 counted sevens behind.
    Hist none(THistogram::Calculate(flat.a, {}, 0));
    EXPECT_EQ(none.Total(), 0);
    Owned ramp(dtUInt16, 1, 16, 16);
    for (std::int64_t i = 0; i < 256; ++i) Put<std::uint16_t>(ramp.a, i, std::uint16_t(i));
    Hist h(THistogram::Calculate(ramp.a, {}, 256));
    EXPECT_EQ(h.h.fMin.GetAsInteger(), 0);
    EXPECT_EQ(h.h.fMax.GetAsInteger(), 255);
    // Values 0 to 255 over 256 bins map one to one, so anything left from the flat image would
    // show as a count above 1 in bin 7.
    for (std::int64_t b = 0; b < h.h.GetBinCount(); ++b) ASSERT_EQ(h.Count(b), 1) << b;
}

TEST(THistogram, WordRegionsTakeTheirLimitsFromTheRegion) {
    Owned w(dtInt16, 1, 10, 10);
    for (std::int32_t y = 0; y < 10; ++y)
        for (std::int32_t x = 0; x < 10; ++x) Put<std::int16_t>(w.a, y * 10 + x, std::int16_t(x * 100 - y));
    // Columns 2 to 4 and rows 3 to 5 give 200 - 5 = 195 as the lowest value and 400 - 3 = 397 as
    // the highest. Limits taken from the whole image would be -9 and 900.
    Hist h(THistogram::Calculate(w.a, TRect{2, 3, 5, 6}, 0));
    EXPECT_EQ(h.h.fMin, SInteger(195));
    EXPECT_EQ(h.h.fMax, SInteger(397));
    EXPECT_EQ(h.h.GetBinCount(), 256);
    EXPECT_EQ(h.Total(), 9);
    EXPECT_EQ(h.Count(0), 1);
    EXPECT_EQ(h.Count(255), 1);
}

TEST(THistogram, RectanglesFramesAndBits) {
    Owned img(dtUInt8, 1, 10, 10, 2);
    for (std::int32_t z = 0; z < 2; ++z)
        for (std::int32_t y = 0; y < 10; ++y)
            for (std::int32_t x = 0; x < 10; ++x) *img.a.Address(x, y, z) = std::uint8_t(z * 100 + y * 10 + x);
    Hist whole(THistogram::Calculate(img.a, TRect{0, 0, 10, 10}, 0));
    EXPECT_EQ(whole.Total(0, 0), 100);
    EXPECT_EQ(whole.Total(0, 1), 100);  // each frame into its own traces
    EXPECT_EQ(whole.Count(199, 0, 1), 1);
    EXPECT_EQ(whole.Count(199, 0, 0), 0);
    // The value encodes its position, so the nine expected bins name the pixels. In the second
    // frame 134 is the last column inside, and 135 is column 5, which the exclusive right edge
    // leaves out.
    Hist part(THistogram::Calculate(img.a, TRect{2, 3, 5, 6}, 0));
    EXPECT_EQ(part.Total(0, 0), 9);
    for (int v : {32, 33, 34, 42, 43, 44, 52, 53, 54}) EXPECT_EQ(part.Count(v), 1) << v;
    EXPECT_EQ(part.Count(134, 0, 1), 1);
    EXPECT_EQ(part.Count(135, 0, 1), 0);
    Hist outside(THistogram::Calculate(img.a, TRect{20, 20, 30, 30}, 0));
    EXPECT_EQ(outside.Total(0, 0), 0);
    // Only rows 8 and 9 remain, with ten pixels each. The width from -5 to INT32_MAX does not fit
    // 32 bits, so the clipping must not compute it in that type.
    Hist clipped(THistogram::Calculate(img.a, TRect{-5, 8, INT32_MAX, INT32_MAX}, 0));
    EXPECT_EQ(clipped.Total(0, 0), 20);

    Owned w(dtUInt16, 1, 3);
    Put<std::uint16_t>(w.a, 0, 5), Put<std::uint16_t>(w.a, 1, 1023), Put<std::uint16_t>(w.a, 2, 40000);
    // A depth of 10 fixes the limits at 0 and 1023 with one bin per value, so neither depends on
    // the data.
    Hist bits(THistogram::CalculateBits(w.a, {}, 10));
    EXPECT_EQ(bits.h.GetBinCount(), 1024);
    EXPECT_EQ(bits.h.fMax, SInteger(1023));
    EXPECT_EQ(bits.Count(1023), 2);  // above the depth: the last bin
    Hist bits12(THistogram::CalculateBits(w.a, {}, 12));
    EXPECT_EQ(bits12.h.GetBinCount(), 4096);
    // Depth 0 on a 16-bit image gives the full 65536 bins.
    Hist bits0(THistogram::CalculateBits(w.a, {}, 0));
    EXPECT_EQ(bits0.h.GetBinCount(), 65536);
    // A byte image keeps its 256 bins and the limit 255 even if a smaller depth is asked for.
    Hist bits4(THistogram::CalculateBits(img.a, {}, 4));
    EXPECT_EQ(bits4.h.GetBinCount(), 256);
    EXPECT_EQ(bits4.h.fMax, SInteger(255));
    Owned r(dtReal64, 1, 2);
    Put<double>(r.a, 1, 2.0);
    // For real samples the depth sets only the number of bins; the upper limit is still the
    // largest value in the data.
    Hist bitsReal(THistogram::CalculateBits(r.a, {}, 10));
    EXPECT_EQ(bitsReal.h.GetBinCount(), 1024);
    EXPECT_EQ(bitsReal.h.fMax, SReal(2));
}

TEST(THistogram, StatisticsValuesAndDisplayCopies) {
    Owned w(dtUInt16, 1, 4);
    Put<std::uint16_t>(w.a, 0, 10), Put<std::uint16_t>(w.a, 1, 10), Put<std::uint16_t>(w.a, 2, 20);
    Put<std::uint16_t>(w.a, 3, 20);
    // A depth of 8 makes the bin index equal to the pixel value, so the statistics taken from the
    // bins are exact.
    Hist h(THistogram::CalculateBits(w.a, {}, 8));
    double mn = -1, mx = -1, mean = -1, sd = -1;
    ASSERT_TRUE(h.h.GetStatistics(0, mn, mx, mean, sd));
    EXPECT_EQ(mn, 10);
    EXPECT_EQ(mx, 20);
    EXPECT_DOUBLE_EQ(mean, 15);
    // The four squared deviations of 25 add up to 100 and are divided by 3, one less than the
    // number of samples.
    EXPECT_DOUBLE_EQ(sd, std::sqrt(100.0 / 3));
    EXPECT_FALSE(h.h.GetStatistics(1, mn, mx, mean, sd));
    EXPECT_EQ(h.h.GetMinIndex(0), 10);
    EXPECT_EQ(h.h.GetMaxIndex(0), 20);
    // A trace that does not exist gives index 0 instead of an error, so 0 alone does not prove
    // that bin 0 holds anything.
    EXPECT_EQ(h.h.GetMinIndex(5), 0);

    THistogram empty = THistogram::Create(w.a, 0);
    Hist e(empty);
    EXPECT_EQ(e.h.GetMaxIndex(0), 0);
    mean = -1;
    EXPECT_FALSE(e.h.GetStatistics(0, mn, mx, mean, sd));
    // On failure the outputs are left as they were, so a caller must look at the return value
    // before using them.
    EXPECT_EQ(mean, -1);

    // bin values: integer limits round half to even, real limits give reals
    THistogram t = THistogram::CreateTemplate(dtUInt16, SInteger(0), SInteger(5));
    t.fTraces = TArray::Create(dtInt32, 1, 3);
    // Three bins over 0 to 5 lie 2.5 apart, and the halfway value goes to the even 2. With 7 as
    // the upper limit the 3.5 goes to 4.
    EXPECT_EQ(t.GetBinValue(1), SInteger(2));  // 2.5
    t.fMax = SInteger(7);
    EXPECT_EQ(t.GetBinValue(1), SInteger(4));  // 3.5
    t.fMin = SReal(0);
    t.fMax = SReal(1);
    EXPECT_EQ(t.GetBinValue(1), SReal(0.5));
    t.fMin = SNull();
    // Without both limits, or with equal ones as below, there is no scale and the bin index itself
    // is returned.
    EXPECT_EQ(t.GetBinValue(1), SInteger(1));
    t.fMin = SInteger(9);
    t.fMax = SInteger(9);
    EXPECT_EQ(t.GetBinValue(2), SInteger(2));
    // This histogram is not held in a Hist, so the traces assigned to it above have to be freed
    // here.
    t.FreeData();

    Owned big(dtUInt16, 1, 1024);
    for (int i = 0; i < 1024; ++i) Put<std::uint16_t>(big.a, i, std::uint16_t(i));
    Hist src(THistogram::Calculate(big.a, {}, 1024));
    ASSERT_EQ(src.h.GetBinCount(), 1024);
    Hist copy(src.h.CopyForDisplay(256));
    ASSERT_EQ(copy.h.GetBinCount(), 256);
    // Going from 1024 to 256 bins adds up four neighbouring bins, each holding one count.
    EXPECT_EQ(copy.Count(0), 4);
    EXPECT_EQ(copy.Count(255), 4);
    EXPECT_EQ(copy.h.fMax, src.h.fMax);
    // As 300 does not divide 1024 evenly, the bins cannot be merged in whole groups, and the copy
    // comes back without traces.
    Hist none(src.h.CopyForDisplay(300));
    EXPECT_FALSE(none.h.IsAllocated());
    Hist byDefault(src.h.CopyForDisplay(0));
    EXPECT_EQ(byDefault.h.GetBinCount(), 1024);
}

TEST(THistogram, TracesMemoryAndLimits) {
    Owned w(dtUInt16, 3, 5);
    THistogram h = THistogram::Create(w.a, 10);
    EXPECT_EQ(h.GetBinCount(), 256);
    EXPECT_EQ(h.GetTraceCount(), 3);
    h.SetBinCount(300);
    EXPECT_EQ(h.GetBinCount(), 300);
    h.SetBinCount(5);
    EXPECT_EQ(h.GetBinCount(), 256);
    h.SetTraceCount(1);
    EXPECT_EQ(h.GetTraceCount(), 1);
    // The image has three samples per pixel but only one trace is left, so counting the other two
    // would write past the traces.
    h.Update(w.a, {}, true, false);  // fewer traces than samples: only those counted
    TArray other = TArray::Create(dtInt32, 1, 512, 2);
    // Ownership changes hands both ways: the histogram now holds the new array, and the caller has
    // to free the one returned.
    TArray previous = h.SwapTraces(other);
    EXPECT_TRUE(previous.IsAllocated());
    previous.FreeData();
    h.fMin = SInteger(1);
    h.SetTraces(h.fTraces);  // the same traces: nothing
    // Setting the array already in use must neither free it nor reset the limits. A different
    // array, as below, clears the lower limit to Null because it belonged to the old counts.
    EXPECT_EQ(h.fMin, SInteger(1));
    TArray third = TArray::Create(dtInt32, 1, 256);
    h.SetTraces(third);
    EXPECT_TRUE(h.fMin.IsNull());
    EXPECT_EQ(h.GetBinCount(), 256);
    h.FreeData();
    EXPECT_FALSE(h.IsAllocated());

    // bins beyond the memory limit raise the allocator's error
    SetMemoryStatusSource([] { return TMemoryStatus{1 << 30, 1 << 28}; });
    // The request for 2^40 bins of four bytes each is far above the replaced memory figures, so it
    // fails through the limit and not by really trying to allocate.
    EXPECT_THROW(THistogram::Create(w.a, std::int64_t(1) << 40), EOutOfMemory);
    SetMemoryStatusSource(nullptr);
    // a bin count of fewer than 256 for bytes never counts outside the traces
    SetHistogramMinBins(1);
    Owned b(dtUInt8, 1, 2);
    b.b()[0] = 255;
    // With four bins a byte can no longer serve as the bin index. The value 255 must be scaled to
    // bin 3.
    Hist small(THistogram::Calculate(b.a, {}, 4));
    EXPECT_EQ(small.h.GetBinCount(), 4);
    EXPECT_EQ(small.Count(3), 1);
    SetHistogramMinBins(256);
}

}  // namespace
}  // namespace histogramtest
