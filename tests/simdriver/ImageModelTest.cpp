// The simulated driver's image model, measured through its frames: offset, signal,
// noise and gain; the colour mosaic; the moving scene; auto exposure converging.
#include "simdriver/SimDriverFixture.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace imagemodeltest {
namespace {

constexpr const char* kMono = "SimCam-2048M";
constexpr const char* kColor = "SimCam-1392C";

struct Moments {
    double Mean = 0, Variance = 0;
};

// Takes the population variance as the mean of the squares less the square of the mean: the values
// 1 and 3 give 10 / 2 - 2 * 2 = 1. Count must not be 0, or both moments come out as NaN.
template <typename Pick>
Moments MomentsOf(size_t Count, Pick Value)
{
    double sum = 0, squares = 0;
    for (size_t i = 0; i < Count; ++i) {
        double v = Value(i);
        sum += v;
        squares += v * v;
    }
    Moments m;
    m.Mean = sum / double(Count);
    m.Variance = squares / double(Count) - m.Mean * m.Mean;
    return m;
}

class ImageModelTest : public SimDriverTest {
protected:
    // Takes one frame as a sequence and returns its pixels.
    std::vector<uint16_t> TakeFrame(int16_t H, const TCCDRegion& Region, uint32_t Exposure, int16_t Mode = 0)
    {
        uint32_t bytes = 0;
        EXPECT_TRUE(lib->exp_setup_seq(H, 1, 1, &Region, Mode, Exposure, &bytes)) << lib->error_code();
        // The setup reports bytes, and a pixel takes two of them. The buffer must stay in place
        // from the start until the sequence is finished.
        std::vector<uint16_t> pixels(bytes / 2, 0);
        EXPECT_TRUE(lib->exp_start_seq(H, pixels.data()));
        uint16_t status = 0;
        uint32_t arrived = 0;
        // The status is fetched before it is tested, so its initial 0 does not end the wait by
        // itself. 1 and 2 count as still under way; anything else ends the polling, and the check
        // after it accepts only 3.
        EXPECT_TRUE(WaitUntil([&] {
            lib->exp_check_status(H, reinterpret_cast<TZorvikExposureStatus*>(&status), &arrived);
            return status != 1 && status != 2;
        }));
        EXPECT_EQ(status, 3);
        EXPECT_TRUE(lib->exp_finish_seq(H, pixels.data(), 0));
        return pixels;
    }

    Moments Of(const std::vector<uint16_t>& P)
    {
        return MomentsOf(P.size(), [&](size_t i) { return double(P[i]); });
    }

    // Variance of the difference of two frames, halved: the noise of one frame
    // without the scene's structure.
    double NoiseOf(const std::vector<uint16_t>& A, const std::vector<uint16_t>& B)
    {
        // Both frames must have the same size, as the index runs over A alone.
        return MomentsOf(A.size(), [&](size_t i) { return double(A[i]) - double(B[i]); }).Variance / 2.0;
    }
};

TEST_F(ImageModelTest, BiasIsTheOffsetAndSignalGrowsWithExposure)
{
    // Speed 2 of port 0: 14 bits, 6 e read noise; gain 1: 4 e/ADU; offset 100.
    Start("time_scale = 0; camera0.scene = flat; camera0.flux = 100000; camera0.motion = 0");
    int16_t h = Open(kMono);
    TCCDRegion region{512, 1023, 1, 512, 1023, 1};
    // In ADU, the unit of the pixels: 6 e at 4 e/ADU are 1.5 ADU of read noise. Rounding to whole
    // ADU adds a variance of 1/12.
    const double gain = 4.0, readNoise = 6.0 / gain, quantisation = 1.0 / 12.0;

    std::vector<uint16_t> bias = TakeFrame(h, region, 0);
    Moments b = Of(bias);
    EXPECT_NEAR(b.Mean, 100.0, 0.05);
    EXPECT_NEAR(b.Variance, readNoise * readNoise + quantisation, 0.05 * readNoise * readNoise);

    // 10 ms of 100000 e/s: 1000 e, 250 ADU above the offset.
    std::vector<uint16_t> flat = TakeFrame(h, region, 10);
    Moments f = Of(flat);
    EXPECT_NEAR(f.Mean, 350.0, 0.5);
    // Shot noise has a variance equal to the electron count, so 1000 e become 1000 / 16 = 62.5 in
    // ADU squared; 2.25 of read noise and 0.083 of rounding bring it to about 64.8, of which 5 %
    // is the tolerance.
    EXPECT_NEAR(f.Variance, 1000.0 / (gain * gain) + readNoise * readNoise + quantisation, 0.05 * 64.8);

    // Binning 2 x 2 sums four pixels; the read noise comes once.
    TCCDRegion binned{512, 1023, 2, 512, 1023, 2};
    Moments f2 = Of(TakeFrame(h, binned, 10));
    EXPECT_NEAR(f2.Mean, 100.0 + 4 * 250.0, 2.0);
    // Four times the signal gives 4000 / 16 = 250 of shot variance; read noise and rounding add
    // 2.333 once.
    EXPECT_NEAR(f2.Variance, 4000.0 / (gain * gain) + readNoise * readNoise + quantisation, 0.05 * 252.0);

    // The full well (30000 e) limits the signal; at 1 e/ADU the converter's 14 bits
    // limit it first.
    EXPECT_NEAR(Of(TakeFrame(h, region, 1000)).Mean, 100.0 + 30000.0 / gain, 2.0);
    ASSERT_TRUE(Set<int16_t>(h, PARAM_GAIN_INDEX, 3));
    std::vector<uint16_t> bright = TakeFrame(h, region, 1000);
    // The minimum speaks for the whole frame: if the darkest pixel reads 2^14 - 1, every pixel is
    // clipped.
    EXPECT_EQ(*std::min_element(bright.begin(), bright.end()), 16383);
}

TEST_F(ImageModelTest, PhotonTransferRecoversTheConfiguredGain)
{
    Start("time_scale = 0; camera0.scene = flat; camera0.flux = 200000; camera0.motion = 0;"
          "camera0.gains = 3.5, 1.7, 0.8");
    int16_t h = Open(kMono);
    TCCDRegion region{0, 511, 1, 0, 511, 1};
    const double configured[] = {3.5, 1.7, 0.8};
    for (int16_t index = 1; index <= 3; ++index) {
        SCOPED_TRACE(index);
        ASSERT_TRUE(Set<int16_t>(h, PARAM_GAIN_INDEX, index));
        // The parameter holds whole numbers, so 3.5, 1.7 and 0.8 read back as 4, 2 and 1. The
        // measurement below checks the fraction too.
        EXPECT_EQ(Get<uint16_t>(h, PARAM_ACTUAL_GAIN), uint16_t(std::lround(configured[index - 1])));
        std::vector<uint16_t> bias1 = TakeFrame(h, region, 0), bias2 = TakeFrame(h, region, 0);
        std::vector<uint16_t> flat1 = TakeFrame(h, region, 40), flat2 = TakeFrame(h, region, 40);
        double biasMean = (Of(bias1).Mean + Of(bias2).Mean) / 2.0;
        double signal = (Of(flat1).Mean + Of(flat2).Mean) / 2.0 - biasMean;
        // Taking off the bias noise leaves the shot noise. For S electrons at gain g the signal is
        // S / g and this variance S / g², so their ratio is g: 40 ms give 8000 e, and at 3.5 that
        // is 2286 / 653 = 3.5.
        double shotVariance = NoiseOf(flat1, flat2) - NoiseOf(bias1, bias2);
        EXPECT_NEAR(signal / shotVariance, configured[index - 1], 0.03 * configured[index - 1]);
    }
}

TEST_F(ImageModelTest, ColourSensorGivesABayerMosaicOfTheScene)
{
    // Each array lists the 2 x 2 tile row by row; its numbers index expected below: 0 red, 1
    // green, 2 blue.
    const std::pair<int, std::array<int, 4>> layouts[] = {
        {2, {0, 1, 1, 2}}, // RGGB
        {5, {2, 1, 1, 0}}, // BGGR
    };
    for (const auto& [mode, cells] : layouts) {
        SCOPED_TRACE(mode);
        // The colour camera's first gain (2 e/ADU), offset 50.
        Start("time_scale = 0; camera1.scene = flat; camera1.flux = 100000; camera1.rgb = 1, 0.5, 0.25;"
              "camera1.motion = 0; camera1.color_mode = " +
              std::to_string(mode));
        int16_t h = Open(kColor);
        EXPECT_EQ(Get<uint32_t>(h, PARAM_COLOR_MODE), uint32_t(mode));
        ASSERT_TRUE(Set<int16_t>(h, PARAM_GAIN_INDEX, 1)); // 2 e/ADU
        TCCDRegion region{0, 255, 1, 0, 255, 1};
        std::vector<uint16_t> frame = TakeFrame(h, region, 20);
        // 20 ms of 100000 e/s: 2000 e for red, 1000 for green, 500 for blue.
        const double expected[3] = {50.0 + 1000.0, 50.0 + 500.0, 50.0 + 250.0};
        for (int cell = 0; cell < 4; ++cell) {
            size_t dx = size_t(cell % 2), dy = size_t(cell / 2);
            // Visits one position of every tile in the 256 x 256 frame. For cell 3, i = 129 is the
            // tile at column 1, row 1, so x = 3, y = 3 and the pixel is 3 * 256 + 3 = 771.
            Moments m = MomentsOf(128 * 128, [&](size_t i) {
                size_t x = 2 * (i % 128) + dx, y = 2 * (i / 128) + dy;
                return double(frame[y * 256 + x]);
            });
            EXPECT_NEAR(m.Mean, expected[cells[size_t(cell)]], 1.0) << "cell " << cell;
        }
        // Ends this layout's session so that the next pass can configure and initialise again.
        ASSERT_TRUE(lib->zorvik_uninit());
    }
}

TEST_F(ImageModelTest, SceneMovesWithTime)
{
    Start("time_scale = 0; camera0.motion = 4000");
    int16_t h = Open(kMono);
    TCCDRegion region{0, 1023, 2, 0, 1023, 2};
    std::vector<uint16_t> a = TakeFrame(h, region, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::vector<uint16_t> b = TakeFrame(h, region, 5);
    // With a moving scene the difference no longer cancels the structure, so this holds the noise
    // plus the change of the scene. The second run measures the noise alone for comparison.
    double moving = NoiseOf(a, b);
    ASSERT_TRUE(lib->zorvik_uninit());

    Start("camera0.motion = 0");
    h = Open(kMono);
    a = TakeFrame(h, region, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    b = TakeFrame(h, region, 5);
    double still = NoiseOf(a, b);
    EXPECT_GT(moving, 3.0 * still) << "the structure moved between the frames";
}

TEST_F(ImageModelTest, AutoExposureConverges)
{
    // The program's method: from 500 ms halve the time while the 99th percentile
    // saturates, then scale linearly to the target.
    Start("time_scale = 0.001");
    int16_t h = Open(kMono);
    ASSERT_TRUE(Set<int16_t>(h, PARAM_SPDTAB_INDEX, 0)); // 12 bits
    const int bits = Get<int16_t>(h, PARAM_BIT_DEPTH);
    ASSERT_EQ(bits, 12);
    const int64_t offset = Get<int16_t>(h, PARAM_ADC_OFFSET);
    const int64_t ceiling = (int64_t(1) << bits) * 95 / 100, target = (int64_t(1) << bits) * 50 / 100;
    TCCDRegion region = FullRegion(2048, 2048, 2);
    // Returns the lowest value at which the running count reaches 99 % of the pixels. Binning
    // leaves 1024 x 1024 pixels, so the limit is 1038090.
    auto percentile99 = [&](const std::vector<uint16_t>& frame) {
        std::vector<size_t> histogram(size_t(1) << bits);
        for (uint16_t v : frame)
            ++histogram[std::min<size_t>(v, histogram.size() - 1)];
        size_t below = 0, limit = frame.size() * 99 / 100;
        for (size_t v = 0; v < histogram.size(); ++v)
            if ((below += histogram[v]) >= limit)
                return int64_t(v);
        return int64_t(histogram.size() - 1);
    };
    uint32_t exposure = 500;
    int64_t measured = 0;
    int trials = 0;
    while (true) {
        // Bounds the search: halving 500 in whole numbers reaches 0 after nine steps, and a frame
        // that still saturated then would keep the loop going for ever.
        ASSERT_LT(++trials, 20);
        measured = percentile99(TakeFrame(h, region, exposure));
        if (measured < ceiling)
            break;
        exposure /= 2;
    }
    EXPECT_GT(trials, 1) << "the first frame saturates";
    // Only the part above the offset grows with exposure, so the offset comes off both sides. With
    // an offset of 100, 3000 measured at 125 ms and a target of 2048, this gives 1948 * 125 / 2900
    // = 83 ms.
    exposure = uint32_t((target - offset) * exposure / (measured - offset));
    int64_t result = percentile99(TakeFrame(h, region, exposure));
    EXPECT_NEAR(double(result), double(target), 0.1 * double(target));
}

} // namespace
}  // namespace imagemodeltest
