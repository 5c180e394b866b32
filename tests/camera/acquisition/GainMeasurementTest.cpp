// The figures of the gain measurement on fixed images: bias, pair, gain, the
// histogram ranges of the charts, the texts copied, and what is handed over.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "camera/acquisition/GainMeasurement.h"
#include "platform/text/Format.h"
#include "support/CountedMetadata.h"

namespace gainmeasurementtest {
namespace {

using TRecord = TCountedMetadata;

// Keeps what it is handed; frees the images and records it takes.
class TRecordingUtils : public TZorvikApplicationUtilsInterface {
public:
    // The recorder owns the pixels and record of each document handed to it. It frees them when it
    // goes out of scope at the end of a test body, so a count of freed records taken before that
    // point does not include them.
    ~TRecordingUtils() override {
        for (TDocument& d : Documents) {
            d.Image.FreeAndNull();
            delete d.Metadata;
        }
    }
    double ADUGain() const override { return Gain; }
    void SetADUGain(double AValue) override { Gain = AValue; }
    double ADUBias() const override { return Bias; }
    void SetADUBias(double AValue) override { Bias = AValue; }
    bool UseFactoryBias() const override { return FactoryBias; }
    void SetUseFactoryBias(bool AValue) override { FactoryBias = AValue; }
    void CreateImageAgent(TArray, const TImageCaptureContext&, bool&) override {}
    void CreateImageAgent(TArray, const TMovieCaptureContext&, bool&) override {}
    // The one overload that records. The two capture-context overloads above do nothing, so
    // Documents holds just the images passed with metadata and a name.
    void CreateImageAgent(TArray Image, TZorvikMetadataInterface* Metadata, const std::string& ShortName) override {
        Documents.push_back({Image, Metadata, ShortName});
    }
    void CaptureImage(std::int32_t) override {}
    void CaptureMovie(std::int32_t) override {}
    void ConvertToElectrons() override {}

    struct TDocument {
        TArray Image;
        TZorvikMetadataInterface* Metadata;
        std::string Name;
    };
    std::vector<TDocument> Documents;
    double Gain = 1, Bias = 0;
    bool FactoryBias = true;
};

// With xs left at 0 the values form a single row; otherwise n / xs rows, so four values with xs =
// 2 give a 2 x 2 image. The number of values must be a non-zero multiple of xs, because the copy
// writes all of them into the array created here.
TArray Grey16(std::vector<std::uint16_t> values, std::int32_t xs = 0) {
    const auto n = static_cast<std::int32_t>(values.size());
    if (xs == 0) xs = n;
    TArray a = TArray::Create(dtUInt16, 1, xs, n / xs);
    std::copy(values.begin(), values.end(), static_cast<std::uint16_t*>(a.Data()));
    return a;
}

class GainMeasurement : public ::testing::Test {
protected:
    // One test switches to a decimal comma, so the separators are set again before each test and
    // the expected texts do not depend on test order.
    void SetUp() override { SetFormatSettings({'.', ','}); }

    // Bias 100 everywhere; image means 1100 and 1120 with a difference of
    // variance 1000 (30, 30, -70, -70 and six times -20 around the mean -20).
    void LoadReference() {
        // Each record gets a pointer to the same counter, so freeing all three images of this set
        // brings freed to 3.
        m.Bias().Take(Grey16(std::vector<std::uint16_t>(10, 100)), new TRecord(&freed));
        m.Image1().Take(Grey16({1150, 1150, 1050, 1050, 1100, 1100, 1100, 1100, 1100, 1100}), new TRecord(&freed));
        m.Image2().Take(Grey16(std::vector<std::uint16_t>(10, 1120)), new TRecord(&freed));
    }

    // Declared before m, and so destroyed after it: records still held by m point to this counter.
    int freed = 0;
    TGainMeasurement m;
};

TEST_F(GainMeasurement, ThePhotonTransferFiguresOfTheReferenceImages) {
    LoadReference();
    ASSERT_TRUE(m.EvaluateBias(16));
    EXPECT_DOUBLE_EQ(m.BiasMean(), 100);
    EXPECT_DOUBLE_EQ(m.BiasVariance(), 0);
    ASSERT_EQ(m.EvaluatePair(16), TGainPairResult::Ready);
    EXPECT_DOUBLE_EQ(m.Image1Mean(), 1100);
    EXPECT_DOUBLE_EQ(m.Image2Mean(), 1120);
    EXPECT_DOUBLE_EQ(m.DiffMean(), -20);
    // The squared deviations are four times 50² and six times 0, which is 10000 over 10 pixels.
    // The divisor is n; with n - 1 the result would be about 1111.
    EXPECT_DOUBLE_EQ(m.DiffVariance(), 1000);
    // Noise of two independent frames adds up in their difference, so one image has half the
    // variance of the difference.
    EXPECT_DOUBLE_EQ(m.ImageVariance(), 500);
    ASSERT_TRUE(m.ComputeGain());
    // Bias-corrected means over the difference variance: ((1100 - 100) + (1120 - 100)) / 1000 =
    // 2.02.
    EXPECT_DOUBLE_EQ(m.SystemGain(), 2.02);
    EXPECT_EQ(m.GainText(), "2.0200");
    EXPECT_EQ(m.DiffImage().DataType(), dtInt32);
    // 1050 - 1120; the difference needs a signed type wider than the 16-bit samples.
    EXPECT_EQ(m.DiffImage().DataAs<std::int32_t>()[2], -70);

    EXPECT_EQ(m.BiasListText(), "Bias mean\t100\r\nBias variance\t0");
    EXPECT_EQ(m.PairListText(), "\tMean\tVariance\r\nDifference\t-20\t1000\r\nImage 1\t1100\r\nImage 2\t1120");
    EXPECT_EQ(m.FinalListText(),
              "System gain\t2.02\r\nBias mean\t100\r\nImage 1 mean\t1100\r\nImage 2 mean\t1120\r\n"
              "Difference variance\t1000");
    // Changing the separators after the gain was computed shows that the text is formatted when
    // asked for, not stored.
    SetFormatSettings({',', '.'});
    EXPECT_EQ(m.GainText(), "2,0200") << "the user's decimal separator";
}

TEST_F(GainMeasurement, FinishHandsOverTruncatedFiguresAndTheImagesAsDocuments) {
    LoadReference();
    ASSERT_TRUE(m.EvaluateBias(16));
    ASSERT_EQ(m.EvaluatePair(16), TGainPairResult::Ready);
    ASSERT_TRUE(m.ComputeGain());
    // Kept before the hand-over so that the document can be shown to hold the very same pixel
    // memory, not a copy.
    const void* bias = m.Bias().Image().Data();
    TRecordingUtils utils;
    // The three flags select, in order, the gain, the bias and the images as documents.
    m.HandOver(&utils, true, true, true);
    EXPECT_DOUBLE_EQ(utils.Gain, 2.02);
    EXPECT_DOUBLE_EQ(utils.Bias, 100);
    EXPECT_FALSE(utils.FactoryBias) << "the factory bias would stand in for the measured one";
    ASSERT_EQ(utils.Documents.size(), 3u);
    EXPECT_EQ(utils.Documents[0].Name, "Bias");
    EXPECT_EQ(utils.Documents[1].Name, "Image 1");
    EXPECT_EQ(utils.Documents[2].Name, "Image 2");
    EXPECT_EQ(utils.Documents[0].Image.Data(), bias);
    for (const auto& d : utils.Documents) EXPECT_NE(d.Metadata, nullptr);
    EXPECT_FALSE(m.Bias().HasPixels()) << "the images now belong to the documents";
    EXPECT_EQ(m.Bias().Metadata(), nullptr);
    // After the hand-over the measurement holds no records, so this must not delete those the
    // documents now own; a second delete would follow in the destructor of utils.
    m.FreeImages();
    EXPECT_EQ(freed, 0);
}

TEST_F(GainMeasurement, UncheckedResultsAndUnmeasuredFiguresAreNotHandedOver) {
    LoadReference();
    TRecordingUtils utils;
    m.HandOver(&utils, true, true, false);  // nothing measured yet
    EXPECT_EQ(utils.Gain, 1);
    EXPECT_TRUE(utils.FactoryBias);
    ASSERT_TRUE(m.EvaluateBias(16));
    // With the gain flag off just the bias arrives, and Gain keeps its initial 1.
    m.HandOver(&utils, false, true, false);
    EXPECT_EQ(utils.Gain, 1);
    EXPECT_DOUBLE_EQ(utils.Bias, 100);
    EXPECT_TRUE(utils.Documents.empty());
    // Nothing was handed over as a document, so all three records are still the measurement's to
    // free.
    m.FreeImages();
    EXPECT_EQ(freed, 3);
}

TEST_F(GainMeasurement, FiguresAreTruncatedToFourDecimals) {
    EXPECT_DOUBLE_EQ(TGainMeasurement::TruncTo4(1.23456), 1.2345);
    // Rounding would give 1.2346 here.
    EXPECT_DOUBLE_EQ(TGainMeasurement::TruncTo4(1.23459999), 1.2345);
    // A figure with no more than four decimals must come back unchanged, not one step lower as
    // 2.0199.
    EXPECT_DOUBLE_EQ(TGainMeasurement::TruncTo4(2.02), 2.02);
}

// 16 bits: the difference counts -65537 .. 65536 in 8192 display bins; the
// bias chart has 2^14 display bins. Fewer bits shrink both.
TEST_F(GainMeasurement, ChartBinsFollowTheReadoutBits) {
    // Bias bins are 2^(Bits - 2) and difference bins 2^(Bits - 3), neither below one; the first
    // difference value is -(2^Bits + 1). For 12 bits that gives 1024, 512 and -4097. At 1 bit the
    // samples lie far outside the range, yet the pair must still be Ready.
    struct {
        std::int32_t Bits;
        std::size_t BiasBins, DiffBins;
        std::int32_t DiffFirst;
    } const cases[] = {{16, 16384, 8192, -65537}, {12, 1024, 512, -4097}, {1, 1, 1, -3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Bits);
        LoadReference();
        ASSERT_TRUE(m.EvaluateBias(c.Bits));
        ASSERT_EQ(m.EvaluatePair(c.Bits), TGainPairResult::Ready);
        EXPECT_EQ(m.BiasChart().Starts.size(), c.BiasBins);
        EXPECT_EQ(m.DiffChart().Starts.size(), c.DiffBins);
        EXPECT_EQ(m.DiffChart().Starts.front(), c.DiffFirst);
        EXPECT_EQ(m.DiffChart().Starts.size(), m.DiffChart().Counts.size());
    }
    LoadReference();
    ASSERT_TRUE(m.EvaluateBias(16));
    ASSERT_EQ(m.EvaluatePair(16), TGainPairResult::Ready);
    const std::string text = m.DiffHistogram().ClipboardText(0);
    // The 18 characters are the 11 of the heading line, the 6 of -65537 and a tab; the count
    // itself is left out.
    EXPECT_EQ(text.substr(0, 18), "Bin\tCount\r\n-65537\t");
    EXPECT_NE(text.find("\r\n65536\t0\r\n"), std::string::npos);
    // the difference chart spans its 1 % to 99 % percentiles
    EXPECT_EQ(m.DiffChart().AxisMin, -70);
    // One percent of ten pixels is less than one pixel, so the axis ends at the smallest and
    // largest difference.
    EXPECT_EQ(m.DiffChart().AxisMax, 30);
}

TEST_F(GainMeasurement, PairsThatGiveNoGain) {
    // identical images: no variance, no division by zero
    m.Image1().Take(Grey16({5, 6, 7, 8}), nullptr);
    m.Image2().Take(Grey16({5, 6, 7, 8}), nullptr);
    // No bias was evaluated in this test: judging the pair does not depend on it.
    EXPECT_EQ(m.EvaluatePair(16), TGainPairResult::NoVariance);
    EXPECT_FALSE(m.ComputeGain());
    EXPECT_EQ(m.SystemGain(), 0);
    EXPECT_FALSE(m.GainReady());
    // images of different sizes or kinds are no pair (nothing read beyond either)
    m.Image2().Take(Grey16({5, 6}), nullptr);
    EXPECT_EQ(m.EvaluatePair(16), TGainPairResult::Mismatch);
    // The same four samples in another shape, so comparing sample counts alone would not catch it.
    m.Image2().Take(Grey16({5, 6, 7, 8}, 2), nullptr);
    EXPECT_EQ(m.EvaluatePair(16), TGainPairResult::Mismatch) << "4 x 1 against 2 x 2";
    TArray rgb = TArray::Create(dtColor16, 1, 4, 1);
    rgb.ClearMemory();
    m.Image2().Take(rgb, nullptr);
    EXPECT_EQ(m.EvaluatePair(16), TGainPairResult::Mismatch);
    m.Image2().Free();
    EXPECT_EQ(m.EvaluatePair(16), TGainPairResult::Missing);
    EXPECT_FALSE(m.EvaluateBias(16)) << "no bias image";
}

}  // namespace
}  // namespace gainmeasurementtest
