// The rules of the still-image histogram and profile windows on real image
// documents of the server: the histogram a frame gets and its display
// binning, combined statistics and their texts, the limit lines and what a
// dragged pair does, the profile along a scale-bar marker, the profile axis
// options and the clipboard texts.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "AppFixture.h"
#include "app/StillImageRules.h"
#include "core/ImageDocumentInterfaces.h"
#include "core/ServerDefs.h"
#include "documents/ImageAgent.h"
#include "documents/ScaleBar.h"
#include "documents/ZorvikAttachment.h"
#include "core/XmlUtils.h"
#include "platform/text/Format.h"
#include "support/CountedMetadata.h"

namespace apptest {
namespace {

// Bin settings and number format are shared by the whole process. The fixture saves the bins,
// fixes the format and restores both, so a test may change them freely. Documents made by Doc
// belong to the server, while histograms and profiles are released by the tests themselves.
class StillRulesTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        FDefBins = HistogramDefBins();
        FMinBins = HistogramMinBins();
        // The first character is the decimal sign. Fixing it keeps the expected texts independent
        // of the machine's regional settings.
        SetFormatSettings({'.', ','});
    }
    // The settings are put back before the base class takes its own set-up down.
    void TearDown() override {
        SetHistogramDefBins(FDefBins);
        SetHistogramMinBins(FMinBins);
        SetFormatSettings({'.', ','});
        AppTest::TearDown();
    }
    // An image document of the server holding a zeroed image.
    TImageAgent* Doc(TDataType Type, std::int32_t xs, std::int32_t ys, std::int32_t zs = 1, std::int32_t ts = 1) {
        auto* doc = dynamic_cast<TImageAgent*>(Server->CreateImageAgent());
        TArray a = TArray::Create(Type, 1, xs, ys, zs, ts);
        // The image is cleared explicitly because many expectations rest on it, such as a count of
        // 32 in the first bin for an untouched 8 by 4 image.
        std::memset(a.Data(), 0, std::size_t(a.DataSize()));
        doc->SetImage(a);
        return doc;
    }
    // A camera state of 12 ADC bits stored in the document.
    void AddTwelveBitState(TAgentInterface* Agent) {
        auto* meta = dynamic_cast<TZorvikAttachment*>(Agent->Attachments()->CreateAttachment(ZorvikAttachmentClassId, false));
        // A failed ASSERT returns from this helper but not from the calling test, and it needs a
        // function that returns void.
        ASSERT_NE(meta, nullptr);
        // The metadata gets the address of a fixture member and not of a local, because it lives
        // on in the document after this helper has returned.
        meta->SetMetadata("Settings", new TCountedMetadata(&FFreedStates));
    }
    static TScaleBar* BarOf(TAgentInterface* Agent) {
        return dynamic_cast<TScaleBar*>(Agent->Attachments()->GetReference(ScaleBarClassId));
    }

    int FFreedStates = 0;

private:
    // These starting values are replaced in SetUp before a test can run.
    std::int32_t FDefBins = 1024;
    std::int32_t FMinBins = 256;
};

// ---- Histogram choice and display binning --------------------------------------------

TEST_F(StillRulesTest, HistogramBinsFollowTheCameraBitsAndShowReBinned) {
    // The expected display bins below depend on this value, so it is set here and not taken from
    // the settings.
    SetHistogramDefBins(1024);
    struct Case {
        const char* Name;
        TDataType Type;
        int Metadata;  // 0 none, 1 attachment without state, 2 a 12-bit state
        // A Last of -1 skips the check of the final bin's value. DisplayBins of 0 means that no
        // re-binned histogram is made and the original is shown.
        std::int64_t Bins, Last, Traces, DisplayBins;
    };
    // With a 12-bit state the range is 2^12 = 4096 bins, so the last one stands for 4095. Without
    // a state a 16-bit image gets 65536. Both exceed the 1024 default and are shown re-binned,
    // while the 256 bins of an 8-bit image are fewer and stay as they are.
    const Case cases[] = {
        {"12-bit camera image", dtUInt16, 2, 4096, 4095, 1, 1024},
        {"16-bit without camera state", dtUInt16, 0, 65536, 65535, 1, 1024},
        {"attachment without a state", dtUInt16, 1, 65536, 65535, 1, 1024},
        {"8-bit", dtUInt8, 0, 256, 255, 1, 0},
        {"colour 12-bit", dtColor16, 2, 4096, 4095, 3, 1024},
        {"complex always whole", dtComplex32, 0, 1024, -1, 2, 0},
        {"real, as many bins as shown", dtReal32, 0, 1024, -1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TImageAgent* doc = Doc(c.Type, 8, 4);
        if (c.Metadata == 1) doc->Attachments()->CreateAttachment(ZorvikAttachmentClassId, false);
        if (c.Metadata == 2) AddTwelveBitState(doc);
        // An attachment without a state must lead to the same bins as no attachment at all, so
        // having the attachment is not enough to change the range.
        THistogram h = StillImageHistogram(doc->Image(), 0, 0, DocumentHistogramBits(doc));
        EXPECT_EQ(h.GetBinCount(), c.Bins);
        EXPECT_EQ(h.GetTraceCount(), c.Traces);
        EXPECT_EQ(StillChartCount(h), c.Traces);
        if (c.Last >= 0) {
            EXPECT_EQ(h.GetBinValue(h.GetBinCount() - 1).GetAsInteger(), c.Last);
        }
        // The result is unallocated when the histogram already fits the display, so it has to be
        // tested before its bins are read.
        THistogram shown = StillDisplayHistogram(h, HistogramDefBins());
        EXPECT_EQ(shown.IsAllocated() ? shown.GetBinCount() : 0, c.DisplayBins);
        if (shown.IsAllocated()) {
            EXPECT_EQ(shown.GetTraceCount(), c.Traces);
            // every pixel is 0: all counts in the first display bin
            EXPECT_EQ(StillHistogramPoints(shown, 0)[0].second, 32.0);
        }
        // The re-binned histogram has its own data, so both are released. The call is made for an
        // unallocated one too.
        shown.FreeData();
        h.FreeData();
    }
}

TEST_F(StillRulesTest, DisplayBinsSumTheirNeighbours) {
    TImageAgent* doc = Doc(dtUInt16, 8, 1);
    AddTwelveBitState(doc);
    auto* p = doc->Image().DataAs<std::uint16_t>();
    // With 4096 bins shown as 1024, each display bin sums 4 neighbours, so a value v lands in bin
    // v / 4: 7 goes to bin 1 and 4094 to bin 1023. The counts 4, 2 and 2 account for all eight
    // pixels.
    const std::uint16_t values[8] = {0, 1, 2, 3, 4, 4095, 4094, 7};
    std::memcpy(p, values, sizeof values);
    THistogram h = StillImageHistogram(doc->Image(), 0, 0, DocumentHistogramBits(doc));
    THistogram shown = StillDisplayHistogram(h, 1024);
    const TChartPoints pts = StillHistogramPoints(shown, 0);
    ASSERT_EQ(pts.size(), 1024u);
    EXPECT_EQ(pts[0].second, 4.0);     // 0..3
    EXPECT_EQ(pts[1].second, 2.0);     // 4, 7
    EXPECT_EQ(pts[1023].second, 2.0);  // 4092..4095
    EXPECT_EQ(pts[0].first, 0.0);
    // The last point is labelled with the top of the range, 4095, and not with 4092, where its
    // group of four begins.
    EXPECT_EQ(pts[1023].first, 4095.0);
    shown.FreeData();
    h.FreeData();
}

TEST_F(StillRulesTest, BadBinSettingsAndFramesGiveBoundedOrEmptyHistograms) {
    // Two settings that make no sense as a bin count, a very small one, and one that would ask for
    // an enormous table.
    for (std::int32_t setting : {0, -5, 3, std::numeric_limits<std::int32_t>::max()}) {
        SCOPED_TRACE(setting);
        SetHistogramDefBins(setting);
        const std::int64_t bins = StillHistogramBins();
        EXPECT_GE(bins, 1);
        EXPECT_LE(bins, 65536);
        // The loop walks the data types by number, so a type placed between dtUInt1 and dtColor16
        // is covered without a change here.
        for (int t = int(dtUInt1); t <= int(dtColor16); ++t) {
            SCOPED_TRACE(DataTypeToStr(TDataType(t)));
            TImageAgent* doc = Doc(TDataType(t), 5, 3);
            THistogram h = StillImageHistogram(doc->Image(), 0, 0, DocumentHistogramBits(doc));
            ASSERT_TRUE(h.IsAllocated());
            EXPECT_LE(h.GetBinCount(), 65536);
            THistogram shown = StillDisplayHistogram(h, HistogramDefBins());
            // For zero, negative and huge settings the histogram is shown as it is. For 3 the test
            // makes no claim, since types with more bins are re-binned then.
            if (setting <= 0 || setting == std::numeric_limits<std::int32_t>::max()) {
                EXPECT_FALSE(shown.IsAllocated());
            }
            for (std::int32_t c = 0; c < StillChartCount(h); ++c)
                EXPECT_LE(StillHistogramPoints(shown.IsAllocated() ? shown : h, c).size(), 65536u);
            TStillStatistics s;
            EXPECT_TRUE(StillStatistics(h, s));
            shown.FreeData();
            h.FreeData();
            // Frees the documents of this pass, so they don't pile up over the loops. The doc
            // pointer must not be used after this.
            Server->Agents()->FreeAgents();
        }
    }
    // no frame there, no data, no image
    TImageAgent* doc = Doc(dtUInt16, 4, 4, 2, 1);
    // The image has frames 0 and 1 in z and just 0 in t, so index 2, index 1 and a negative index
    // each miss. None of them may read outside the data.
    EXPECT_FALSE(StillImageHistogram(doc->Image(), 2, 0, 16).IsAllocated());
    EXPECT_FALSE(StillImageHistogram(doc->Image(), 0, 1, 16).IsAllocated());
    EXPECT_FALSE(StillImageHistogram(doc->Image(), -1, 0, 16).IsAllocated());
    EXPECT_FALSE(StillImageHistogram(TArray(), 0, 0, 16).IsAllocated());
    THistogram none;
    TStillStatistics s;
    // A marker value: a refused calculation must leave the caller's structure untouched.
    s.Channels = 7;
    EXPECT_FALSE(StillStatistics(none, s));
    EXPECT_EQ(s.Channels, 7) << "nothing set";
    // One chart remains even without data, so a window always has something to lay out.
    EXPECT_EQ(StillChartCount(none), 1);
    EXPECT_TRUE(StillHistogramPoints(none, 0).empty());
}

// The least bins from the settings file: never above the default bins, never
// an absurd table, and an 8-bit frame keeps one bin per value.
TEST_F(StillRulesTest, LeastBinsSettingIsBoundedByTheDefaultBins) {
    struct Case {
        // Both numbers are raw settings. The functions ending in InForce give the bounded values
        // that are really used.
        std::int32_t DefBins, MinBins;
        std::int64_t RealBins;  // a real frame's bins
    };
    // The least bins give way to the default: 100 with a least of 256 stays 100. A default of 0
    // falls back to 1024, and the largest integer is cut to 65536.
    const Case cases[] = {
        {1024, 256, 1024},
        {1024, 0, 1024},
        {1024, -7, 1024},
        {1024, 4096, 1024},
        {1024, std::numeric_limits<std::int32_t>::max(), 1024},
        {100, 256, 100},
        {0, 2000, 1024},
        {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max(), 65536},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.DefBins << " / " << c.MinBins);
        SetHistogramDefBins(c.DefBins);
        SetHistogramMinBins(c.MinBins);
        EXPECT_GE(HistogramMinBinsInForce(), 1);
        EXPECT_LE(HistogramMinBinsInForce(), HistogramDefBinsInForce());
        EXPECT_LE(HistogramDefBinsInForce(), 65536);

        TImageAgent* real = Doc(dtReal32, 4, 2);
        // One pixel of 8 among zeros gives the frame a real span, so it is not the flat case
        // tested elsewhere.
        real->Image().DataAs<float>()[1] = 8;
        THistogram h = StillImageHistogram(real->Image(), 0, 0, 0);
        EXPECT_EQ(h.GetBinCount(), c.RealBins);
        h.FreeData();

        // an 8-bit frame of 0 and 255: 256 bins, each labelled with its value
        TImageAgent* bytes = Doc(dtUInt8, 4, 2);
        bytes->Image().DataAs<std::uint8_t>()[3] = 255;
        h = StillImageHistogram(bytes->Image(), 0, 0, 0);
        // This holds for the default of 100 as well: an 8-bit frame is not squeezed into fewer
        // bins than it has values.
        EXPECT_EQ(h.GetBinCount(), 256);
        TStillStatistics s;
        ASSERT_TRUE(StillStatistics(h, s));
        // The value 255 comes back exactly, which shows that the last bin is labelled with its own
        // value and not with the edge of a wider bin.
        EXPECT_EQ(s.CombinedMax, 255);
        h.FreeData();

        // a 16-bit frame of few values (bins limited to the range, then raised to the least)
        TImageAgent* words = Doc(dtUInt16, 4, 2);
        words->Image().DataAs<std::uint16_t>()[0] = 100;
        words->Image().DataAs<std::uint16_t>()[1] = 300;
        // Calculates directly, without the fixed 65536 bins that StillImageHistogram gives a
        // 16-bit frame, so the limits on range and least bins come into play.
        h = THistogram::Calculate(words->Image(), TRect{}, 0);
        EXPECT_LE(h.GetBinCount(), HistogramDefBinsInForce());
        ASSERT_TRUE(StillStatistics(h, s));
        // With a default of 100 the values 0 to 300 share bins, yet the maximum must still be 300
        // and not a bin's lower edge.
        EXPECT_EQ(s.CombinedMax, 300);
        h.FreeData();
        Server->Agents()->FreeAgents();
    }
}

TEST_F(StillRulesTest, AZFrameGetsItsOwnHistogram) {
    TImageAgent* doc = Doc(dtUInt8, 4, 4, 3, 2);
    const TArray image = doc->Image();
    // Fills the 4 by 4 bytes of the frame at z 2, t 1 and leaves the other frames at 0.
    std::memset(image.Address(0, 0, 2, 1), 200, 16);
    THistogram a = StillImageHistogram(image, 0, 0, 0), b = StillImageHistogram(image, 2, 1, 0);
    TStillStatistics sa, sb;
    ASSERT_TRUE(StillStatistics(a, sa));
    ASSERT_TRUE(StillStatistics(b, sb));
    EXPECT_EQ(sa.CombinedMax, 0);
    // If another frame were counted as well, its zeros would pull this minimum down from 200.
    EXPECT_EQ(sb.CombinedMin, 200);
    a.FreeData();
    b.FreeData();
}

// ---- Statistics ----------------------------------------------------------------------

// Frames whose pixels are all one value, and frames with pixels that are not
// numbers or infinite: the statistics describe the numbers that are there.
TEST_F(StillRulesTest, StatisticsOfFlatAndNonFiniteFrames) {
    struct Case {
        const char* Name;
        TDataType Type;
        std::int32_t Xs, Ys;
        double Value;
    };
    // A flat frame has a range of width 0, and a single pixel leaves nothing to divide by in a
    // sample deviation. The frames of 1e308 add the problem that four such pixels sum to 4e308,
    // beyond the largest double, so the mean can't come from a plain sum.
    const Case flat[] = {
        {"real 5", dtReal32, 4, 3, 5.0},        {"double -2.5", dtReal64, 7, 1, -2.5},
        {"one real pixel", dtReal32, 1, 1, 3.25}, {"int16 -3", dtInt16, 1, 9, -3},
        {"int32 large", dtInt32, 3, 3, 1e6},    {"uint16 7", dtUInt16, 2, 2, 7},
        {"uint8 9", dtUInt8, 5, 1, 9},        {"double near the largest", dtReal64, 2, 2, 1e308},
        {"double near the lowest", dtReal64, 2, 1, -1e308},
    };
    for (const Case& c : flat) {
        SCOPED_TRACE(c.Name);
        TImageAgent* doc = Doc(c.Type, c.Xs, c.Ys);
        TArray image = doc->Image();
        for (std::int32_t y = 0; y < c.Ys; ++y)
            for (std::int32_t x = 0; x < c.Xs; ++x) image.PutChannel(0, x, y, 0, 0, SReal(c.Value));
        THistogram h = StillImageHistogram(image, 0, 0, DocumentHistogramBits(doc));
        TStillStatistics s;
        ASSERT_TRUE(StillStatistics(h, s));
        // The comparison is exact: a bin of some width around the value must not shift the
        // minimum, maximum or mean.
        EXPECT_EQ(s.CombinedMin, c.Value);
        EXPECT_EQ(s.CombinedMax, c.Value);
        EXPECT_EQ(s.CombinedMean, c.Value);
        EXPECT_EQ(s.CombinedSD, 0);
        h.FreeData();
        Server->Agents()->FreeAgents();
    }

    // 1..9 with a NaN in place of 1 and an infinity in place of 2
    TImageAgent* doc = Doc(dtReal32, 3, 3);
    auto* p = doc->Image().DataAs<float>();
    for (int i = 0; i < 9; ++i) p[i] = float(i + 1);
    p[0] = std::numeric_limits<float>::quiet_NaN();
    p[1] = std::numeric_limits<float>::infinity();
    THistogram h = StillImageHistogram(doc->Image(), 0, 0, 0);
    TStillStatistics s;
    ASSERT_TRUE(StillStatistics(h, s));
    // The 1 and 2 were replaced, so 3 is the least number left. For the maximum, mean and
    // deviation the test asks just for finite values, because it is the infinity's bin that
    // affects them.
    EXPECT_EQ(s.CombinedMin, 3);
    EXPECT_TRUE(std::isfinite(s.CombinedMax));
    EXPECT_TRUE(std::isfinite(s.CombinedMean));
    EXPECT_TRUE(std::isfinite(s.CombinedSD));
    for (const TStillStatisticsTexts& row : StillStatisticsRows(s, dtReal32)) {
        EXPECT_EQ(row.Combined.find("nan"), std::string::npos) << row.Combined;
        EXPECT_EQ(row.Combined.find("inf"), std::string::npos) << row.Combined;
    }
    h.FreeData();

    // every pixel not a number: nothing to describe
    p = doc->Image().DataAs<float>();
    for (int i = 0; i < 9; ++i) p[i] = std::numeric_limits<float>::quiet_NaN();
    h = StillImageHistogram(doc->Image(), 0, 0, 0);
    for (const TStillStatisticsTexts& row : StillStatisticsRows(s, dtReal32))
        EXPECT_EQ(row.Combined.find("nan"), std::string::npos);
    // Either outcome is accepted for a frame without numbers, refusal or statistics, as long as no
    // NaN gets out.
    if (StillStatistics(h, s)) {
        EXPECT_TRUE(std::isfinite(s.CombinedMin));
        EXPECT_TRUE(std::isfinite(s.CombinedMean));
    }
    h.FreeData();

    // doubles whose span is beyond the largest double (the infinity counts
    // into the last bin): values where they are
    TImageAgent* wide = Doc(dtReal64, 5, 1);
    auto* d = wide->Image().DataAs<double>();
    // The span from -1e308 to 1e308 is 2e308, which overflows to infinity, so a bin width can't be
    // found by simply subtracting the ends.
    d[0] = -1e308;
    d[1] = 1e308;
    d[2] = 1e308;
    d[3] = std::numeric_limits<double>::infinity();
    d[4] = -1e308;
    h = StillImageHistogram(wide->Image(), 0, 0, 0);
    ASSERT_TRUE(StillStatistics(h, s));
    EXPECT_EQ(s.CombinedMin, -1e308);
    EXPECT_EQ(s.CombinedMax, 1e308);
    // The infinity counts as 1e308 in the last bin, which gives three pixels at the top and two at
    // the bottom: (3 - 2) * 1e308 / 5.
    EXPECT_DOUBLE_EQ(s.CombinedMean, 1e308 / 5);
    // In units of 1e308 the mean is 0.2, and the squared distances are 3 * 0.64 + 2 * 1.44 = 4.8.
    // Divided by 5 - 1 this is 1.2. The scaling keeps the comparison itself from overflowing.
    EXPECT_NEAR(s.CombinedSD / 1e308, std::sqrt(1.2), 1e-9);
    // a value inside a range wider than a double can multiply
    d[0] = 0;
    d[1] = 5e307;
    d[2] = 1e308;
    d[3] = 1e308;
    d[4] = 0;
    // The old histogram is released before h is overwritten, since nothing else refers to its
    // data.
    h.FreeData();
    h = StillImageHistogram(wide->Image(), 0, 0, 0);
    ASSERT_TRUE(StillStatistics(h, s));
    // The five values add up to 2.5e308, so the mean is 0.5e308. The tolerance is there because
    // 5e307 is known just by its bin and not exactly.
    EXPECT_NEAR(s.CombinedMean / 1e308, 0.5, 1e-3) << "5e307 in its middle bin";
    for (const auto& [x, count] : StillHistogramPoints(h, 0)) EXPECT_TRUE(std::isfinite(x)) << x;
    for (const TStillStatisticsTexts& row : StillStatisticsRows(s, dtReal64)) {
        std::string text = row.Combined;
        // Lower case lets one search catch "NaN" and "INF" too. The cast is needed because tolower
        // must not be given a negative char.
        for (char& ch : text) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(text.find("nan"), std::string::npos) << row.Combined;
        EXPECT_EQ(text.find("inf"), std::string::npos) << row.Combined;
    }
    h.FreeData();
}


TEST_F(StillRulesTest, CombinedStatisticsOfAColourImage) {
    TImageAgent* doc = Doc(dtColor8, 2, 1);
    auto* p = doc->Image().DataAs<std::uint8_t>();
    // Each pixel holds its three channels side by side, so red is at index 0 and 3, green at 1 and
    // 4, blue at 2 and 5.
    const std::uint8_t rgb[6] = {10, 20, 5, 10, 40, 9};  // R 10,10  G 20,40  B 5,9
    std::memcpy(p, rgb, sizeof rgb);
    THistogram h = StillImageHistogram(doc->Image(), 0, 0, DocumentHistogramBits(doc));
    TStillStatistics s;
    ASSERT_TRUE(StillStatistics(h, s));
    EXPECT_EQ(s.Channels, 3);
    EXPECT_EQ(s.CombinedMin, 5);
    EXPECT_EQ(s.CombinedMax, 40);
    EXPECT_DOUBLE_EQ(s.CombinedMean, (10 + 30 + 7) / 3.0);
    // Two pixels, so the divisor is 2 - 1: green 20 and 40 lie 10 from their mean, 100 + 100 =
    // 200; blue 5 and 9 lie 2 away, 4 + 4 = 8.
    const double sdG = std::sqrt(200.0), sdB = std::sqrt(8.0);  // sample deviations
    EXPECT_DOUBLE_EQ(s.SD[1], sdG);
    // The variances are averaged before the root is taken: the root of 208 / 3 is about 8.33,
    // whereas the mean of the three deviations would be about 5.66.
    EXPECT_DOUBLE_EQ(s.CombinedSD, std::sqrt((0 + 200.0 + 8.0) / 3));
    EXPECT_NE(s.CombinedSD, (sdG + sdB) / 3) << "the root of the mean variance, not the mean deviation";

    const auto rows = StillStatisticsRows(s, dtColor8);
    EXPECT_EQ(rows[0].Combined, "5");
    EXPECT_EQ(rows[1].Combined, "40");
    // Mean and deviation keep two decimals even for integer types, unlike minimum and maximum: 47
    // / 3 becomes 15.67.
    EXPECT_EQ(rows[2].Combined, "15.67");
    EXPECT_TRUE(rows[0].ShowChannels);
    EXPECT_EQ(rows[0].Channel, (std::array<std::string, 3>{"10", "20", "5"}));
    EXPECT_EQ(rows[3].Channel[0], "0.00");

    const std::string header =
        "Min\tMin (R)\tMin (G)\tMin (B)\tMax\tMax (R)\tMax (G)\tMax (B)\tMean\tMean (R)\tMean (G)\tMean (B)\t"
        "SD\tSD (R)\tSD (G)\tSD (B)\r\n";
    // Within each group the combined value comes first and the channels follow, in the same order
    // as the heading. The mean and deviations go through the same Format, so the test doesn't fix
    // their digits.
    const std::string line = Format("5\t10\t20\t5\t40\t10\t40\t9\t%g\t10\t30\t7\t%g\t0\t%g\t%g\r\n",
                                    {s.CombinedMean, s.CombinedSD, sdG, sdB});
    EXPECT_EQ(StillStatisticsCopyText(s, true), header + line);
    // Without the heading the data line is the same, so it can be added below lines copied
    // earlier.
    EXPECT_EQ(StillStatisticsCopyText(s, false), line);
    h.FreeData();
}

TEST_F(StillRulesTest, StatisticsFormatsByTypeAndChannelRows) {
    TStillStatistics grey;
    grey.Channels = 1;
    grey.Min[0] = grey.CombinedMin = 1.25;
    grey.Max[0] = grey.CombinedMax = 7.5;
    grey.Mean[0] = grey.CombinedMean = 3.14159;
    grey.SD[0] = grey.CombinedSD = 0.5;
    auto rows = StillStatisticsRows(grey, dtReal32);
    // Real types show minimum and maximum with four decimals, while the mean is cut to two.
    EXPECT_EQ(rows[0].Combined, "1.2500");
    EXPECT_EQ(rows[2].Combined, "3.14");
    EXPECT_FALSE(rows[0].ShowChannels);
    EXPECT_EQ(rows[0].Channel[0], "");
    SetFormatSettings({',', '.'});
    // The same statistics read as an integer type lose the decimals of the minimum: 1.25 becomes
    // "1". The deviation keeps its two and follows the comma set above.
    rows = StillStatisticsRows(grey, dtInt16);
    EXPECT_EQ(rows[0].Combined, "1");
    EXPECT_EQ(rows[3].Combined, "0,50");
    SetFormatSettings({'.', ','});
    // The clipboard gets the values without the rounding of the rows: 3.14159 and not 3.14.
    EXPECT_EQ(StillStatisticsCopyText(grey, true), "Min\tMax\tMean\tSD\r\n1.25\t7.5\t3.14159\t0.5\r\n");

    TStillStatistics cx;
    cx.Channels = 2;
    rows = StillStatisticsRows(cx, dtComplex64);
    EXPECT_TRUE(rows[1].ShowChannels);
    EXPECT_EQ(rows[1].Channel, (std::array<std::string, 3>{"0.0000", "0.0000", ""}));
    // The first 22 characters cover exactly the minimum group, 4 + 9 + 9 with the tabs, and show
    // the names for real and imaginary parts.
    EXPECT_EQ(StillStatisticsCopyText(cx, true).substr(0, 22), "Min\tMin (Re)\tMin (Im)\t");
    // Statistics that were never filled give no text at all, not even the heading that was asked
    // for.
    EXPECT_EQ(StillStatisticsCopyText(TStillStatistics{}, true), "");
}

TEST_F(StillRulesTest, HistogramCopyTextByChannels) {
    const TChartPoints a = {{0, 1}, {4.5, 2}}, b = {{0, 3}, {4.5, 4}}, c = {{0, 5}, {4.5, 6}};
    // The number of series alone picks the headings: one is plain, two are the parts of complex
    // data, three are the colours. The bin column is taken once, since the series share their
    // positions.
    EXPECT_EQ(StillHistogramCopyText({a}), "Bin\tCount\r\n0\t1\r\n4.5\t2\r\n");
    EXPECT_EQ(StillHistogramCopyText({a, b}), "Bin\tCount (Re)\tCount (Im)\r\n0\t1\t3\r\n4.5\t2\t4\r\n");
    EXPECT_EQ(StillHistogramCopyText({a, b, c}),
              "Bin\tCount (R)\tCount (G)\tCount (B)\r\n0\t1\t3\t5\r\n4.5\t2\t4\t6\r\n");
    // No series gives an empty text instead of a heading without lines.
    EXPECT_EQ(StillHistogramCopyText({}), "");
}

// ---- Limits --------------------------------------------------------------------------

TEST_F(StillRulesTest, LimitLinesFollowTheMode) {
    TDisplayMode mode;
    mode.SetFixedRange(SInteger(100), SInteger(900));
    TStillLimitLines grey = StillLimitLines(mode, dtUInt16);
    EXPECT_EQ(grey.Charts, 1);
    EXPECT_EQ(grey.Low[0], 100);
    EXPECT_EQ(grey.High[0], 900);
    // The chart count comes from the data type and not from the mode, which is the same object in
    // these calls.
    EXPECT_EQ(StillLimitLines(mode, dtComplex32).Charts, 2);
    TStillLimitLines colour = StillLimitLines(mode, dtColor16);
    EXPECT_EQ(colour.Charts, 3);
    // Outside overlay mode the one fixed range is repeated for each colour.
    EXPECT_EQ(colour.High, (std::array<double, 3>{900, 900, 900}));
    mode.SetOverlayMode();
    // Just green gets a range of its own. Red and blue must keep showing the fixed range 100 to
    // 900.
    mode.SetOverlayRange(ccGreen, SInteger(5), SInteger(50));
    colour = StillLimitLines(mode, dtColor16);
    EXPECT_EQ(colour.Low, (std::array<double, 3>{100, 5, 100}));
    EXPECT_EQ(colour.High, (std::array<double, 3>{900, 50, 900}));
    mode.Free();
}

TEST_F(StillRulesTest, LimitDispatchByTypeAndChannel) {
    struct Case {
        TDataType Type;
        double Low, High;
        // The chart the pair was dragged in. For colour data -1 stands for all channels together,
        // 0 to 2 for a single one; other types ignore it.
        std::int32_t Channel;
        TStillLimitKind Kind;
        bool Real;
        // The integer limits are filled for real types too, so they are compared in each case.
        std::int64_t ILow, IHigh;
        TColorChannel Ch;
    };
    // The pair is sorted first, so 10.4 and 2.5 become 2.5 and 10.4. Halves round to the even
    // neighbour: 2.5 gives 2, 200.5 gives 200, -1.5 gives -2 and 3.5 gives 4.
    const Case cases[] = {
        {dtUInt16, 10.4, 2.5, 0, TStillLimitKind::Fixed, false, 2, 10, ccWhite},  // ascending, channel ignored
        {dtReal32, 0.25, 0.75, -1, TStillLimitKind::Fixed, true, 0, 1, ccWhite},
        {dtComplex64, -1.5, 3.5, 1, TStillLimitKind::Fixed, true, -2, 4, ccWhite},
        {dtColor8, 20, 200.5, -1, TStillLimitKind::NormalFixed, false, 20, 200, ccWhite},
        {dtColor16, 3000, 100, 0, TStillLimitKind::Overlay, false, 100, 3000, ccRed},
        {dtColor16, 1, 2, 2, TStillLimitKind::Overlay, false, 1, 2, ccBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(DataTypeToStr(c.Type) + " " + std::to_string(c.Channel));
        const TStillLimitAction a = StillLimitAction(c.Type, c.Low, c.High, c.Channel);
        EXPECT_EQ(a.Kind, c.Kind);
        EXPECT_EQ(a.Real, c.Real);
        EXPECT_LE(a.Low, a.High);
        EXPECT_EQ(a.ILow, c.ILow);
        EXPECT_EQ(a.IHigh, c.IHigh);
        EXPECT_EQ(a.Channel, c.Ch);
    }
}

TEST_F(StillRulesTest, SynchronisingAveragesTheShownChartsOnly) {
    const std::pair<double, double> three[] = {{10, 100}, {200, 20}, {30, 120}};
    // Each pair is put in order before averaging: 200 and 20 count as 20 to 200. The lows give (10
    // + 20 + 30) / 3 = 20 and the highs (100 + 200 + 120) / 3 = 140; unsorted, both would be 80.
    EXPECT_EQ(SyncedLimits(three), (std::pair<double, double>{20, 140}));
    EXPECT_EQ(SyncedLimits(std::span(three, 1)), (std::pair<double, double>{10, 100}));
    // With no chart shown the result is 0 and 0, without a division by the count.
    EXPECT_EQ(SyncedLimits({}), (std::pair<double, double>{0, 0}));
    EXPECT_TRUE(SyncCheckEnabled(Doc(dtColor16, 2, 2)->Image()));
    EXPECT_FALSE(SyncCheckEnabled(Doc(dtComplex32, 2, 2)->Image()));
    EXPECT_FALSE(SyncCheckEnabled(Doc(dtUInt16, 2, 2)->Image()));
    TArray two = TArray::Create(dtUInt16, 2, 2, 2);
    EXPECT_FALSE(SyncCheckEnabled(two)) << "two channels are no colour image";
    // This array never went into a document, so the test has to release it itself.
    two.FreeData();
}

// ---- Profile -------------------------------------------------------------------------

TEST_F(StillRulesTest, ProfileAlongTheSelectedMarker) {
    TImageAgent* doc = Doc(dtUInt16, 32, 8, 2, 1);
    auto* p = doc->Image().DataAs<std::uint16_t>();
    for (int x = 0; x < 32; ++x) {
        // The pixel value equals x, so a profile point tells directly which pixel it was read
        // from. The second frame begins after 32 * 8 pixels and adds 1000.
        p[3 * 32 + x] = std::uint16_t(x);               // row 3, frame 0
        p[32 * 8 + 3 * 32 + x] = std::uint16_t(1000 + x);  // row 3, frame 1
    }
    TScaleBar* bar = BarOf(doc);
    ASSERT_NE(bar, nullptr);
    TArray profile;
    CalculateStillProfile(profile, doc, 0, 0);
    EXPECT_TRUE(profile.IsNull()) << "no markers";
    EXPECT_EQ(StillProfileTraces(profile), 0);

    // Both ends belong to the profile: x from 10 to 19 gives 10 points, and y from 0 to 7 on the
    // second marker gives 8.
    bar->AddMarker(TLine::Create(10, 3, 19, 3));
    bar->AddMarker(TLine::Create(0, 0, 0, 7));
    bar->SetSelected(-1);
    CalculateStillProfile(profile, doc, 0, 0);
    EXPECT_EQ(StillProfileTraces(profile), 1);
    TChartPoints pts = StillProfilePoints(profile, 0);
    ASSERT_EQ(pts.size(), 10u) << "none selected: the first marker";
    // The first number is the distance from the marker's start and not the image column, so it
    // begins at 0 although the marker begins at x 10.
    EXPECT_EQ(pts.front(), (std::pair<double, double>{0, 10}));
    EXPECT_EQ(pts.back(), (std::pair<double, double>{9, 19}));
    CalculateStillProfile(profile, doc, 1, 0);
    EXPECT_EQ(StillProfilePoints(profile, 0).front().second, 1010) << "the same marker on the other frame";

    bar->SetSelected(1);
    CalculateStillProfile(profile, doc, 0, 0);
    EXPECT_EQ(StillProfilePoints(profile, 0).size(), 8u);

    // an end outside the image, or both ends on one pixel: Null
    bar->SetMarker(1, TLine::Create(0, 0, 40, 0));
    CalculateStillProfile(profile, doc, 0, 0);
    EXPECT_TRUE(profile.IsNull());
    bar->SetMarker(1, TLine::Create(-3, 2, 5, 2));
    CalculateStillProfile(profile, doc, 0, 0);
    EXPECT_TRUE(profile.IsNull());
    bar->SetMarker(1, TLine::Create(4, 4, 4, 4));
    CalculateStillProfile(profile, doc, 0, 0);
    EXPECT_TRUE(profile.IsNull());
    // No series and an empty series are told apart: nothing here means that the clipboard is left
    // alone, while the empty text further down is a result.
    EXPECT_EQ(StillProfileCopyText({}), std::nullopt) << "no series: nothing copied";
    // a marker whose coordinate is no number (a damaged file): Null, no exception
    bar->SetMarker(1, TLine::Create(1, 2, 9, 2));
    // The text is changed in the marker's XML directly, because SetMarker takes numbers and could
    // not produce such a coordinate.
    XmlSetText(XmlFindNode(XmlFindNode(bar->XmlMarkerData(), "line", 1), "x2"), "ten");
    EXPECT_NO_THROW(CalculateStillProfile(profile, doc, 0, 0));
    EXPECT_TRUE(profile.IsNull());

    // a frame that does not exist: the data goes, the shape stays
    bar->SetSelected(0);
    CalculateStillProfile(profile, doc, 0, 0);
    // The good profile calculated just before gives this call a shape to keep. The trace count
    // therefore stays 1 while the points are gone.
    CalculateStillProfile(profile, doc, 5, 0);
    EXPECT_TRUE(profile.IsNullOrFree());
    EXPECT_EQ(StillProfileTraces(profile), 1);
    EXPECT_TRUE(StillProfilePoints(profile, 0).empty());
    EXPECT_EQ(StillProfileCopyText({StillProfilePoints(profile, 0)}), std::string()) << "an empty text";
    // A missing document is accepted as well; the call must return without reading through the
    // null pointer.
    CalculateStillProfile(profile, nullptr, 0, 0);
    profile.FreeData();
}

TEST_F(StillRulesTest, ProfilesOfOnePixelAndOneColumnImages) {
    TImageAgent* dot = Doc(dtUInt16, 1, 1);
    TScaleBar* bar = BarOf(dot);
    bar->AddMarker(TLine::Create(0, 0, 0, 0));
    TArray profile;
    CalculateStillProfile(profile, dot, 0, 0);
    EXPECT_EQ(StillProfileTraces(profile), 0) << "a marker of no length";
    // The image is one pixel wide, so x 1 is the first column outside it.
    bar->AddMarker(TLine::Create(0, 0, 1, 0));
    bar->SetSelected(1);
    CalculateStillProfile(profile, dot, 0, 0);
    EXPECT_EQ(StillProfileTraces(profile), 0) << "an end outside the pixel";
    // The distance between these ends is 4294967294, too large for 32 bits. The ends must be
    // refused before a length calculated from them is used.
    bar->AddMarker(TLine::Create(-2147483647, 0, 2147483647, 0));
    bar->SetSelected(2);
    CalculateStillProfile(profile, dot, 0, 0);
    EXPECT_EQ(StillProfileTraces(profile), 0) << "ends far outside";

    TImageAgent* column = Doc(dtReal32, 1, 40);
    for (std::int32_t y = 0; y < 40; ++y) column->Image().PutChannel(0, 0, y, 0, 0, SReal(y));
    // The marker runs upwards from y 39, so the profile must begin with 39. Reading in image order
    // would turn it round.
    BarOf(column)->AddMarker(TLine::Create(0, 39, 0, 0));
    CalculateStillProfile(profile, column, 0, 0);
    ASSERT_EQ(StillProfileTraces(profile), 1);
    const TChartPoints pts = StillProfilePoints(profile, 0);
    ASSERT_EQ(pts.size(), 40u);
    EXPECT_EQ(pts.front().second, 39) << "from the first end";
    EXPECT_EQ(pts.back().second, 0);
    profile.FreeAndNull();
}

TEST_F(StillRulesTest, ColourAndComplexProfilesSplitIntoTraces) {
    TImageAgent* doc = Doc(dtColor8, 6, 2);
    auto* p = doc->Image().DataAs<std::uint8_t>();
    for (int x = 0; x < 6; ++x) {
        // Each channel has its own pattern, x, 10 * x and 100 + x, so swapped traces would show up
        // in the copied text.
        p[3 * x] = std::uint8_t(x);
        p[3 * x + 1] = std::uint8_t(10 * x);
        p[3 * x + 2] = std::uint8_t(100 + x);
    }
    BarOf(doc)->AddMarker(TLine::Create(0, 0, 2, 0));
    TArray profile;
    CalculateStillProfile(profile, doc, 0, 0);
    ASSERT_EQ(StillProfileTraces(profile), 3);
    std::vector<TChartPoints> series;
    for (int c = 0; c < 3; ++c) series.push_back(StillProfilePoints(profile, c));
    // Each line holds the position and then one column per trace, without a heading, unlike the
    // histogram text.
    EXPECT_EQ(StillProfileCopyText(series), "0\t0\t0\t100\r\n1\t1\t10\t101\r\n2\t2\t20\t102\r\n");
    profile.FreeData();

    TImageAgent* cx = Doc(dtComplex32, 4, 1);
    // Real and imaginary parts alternate, so the imaginary part of pixel 1 is at 2 * 1 + 1 = 3.
    cx->Image().DataAs<float>()[3] = -2.5f;  // imaginary part of pixel 1
    BarOf(cx)->AddMarker(TLine::Create(0, 0, 3, 0));
    CalculateStillProfile(profile, cx, 0, 0);
    ASSERT_EQ(StillProfileTraces(profile), 2);
    EXPECT_EQ(StillProfilePoints(profile, 1)[1].second, -2.5);
    EXPECT_EQ(StillProfileCopyText({StillProfilePoints(profile, 0), StillProfilePoints(profile, 1)}),
              "0\t0\t0\r\n1\t0\t-2.5\r\n2\t0\t0\r\n3\t0\t0\r\n");
    profile.FreeData();
}

TEST_F(StillRulesTest, ProfileAxisOptions) {
    using O = TStillProfileOptions;
    struct Case {
        const char* Name;
        O Options;
        bool HasImage;
        bool AutoMin, AutoMax;
        // An empty value means that the axis gets no new limit. This differs from 0, which is a
        // limit of its own.
        std::optional<double> Min, Max;
        std::optional<bool> Log;
    };
    // A fixed minimum is 0, or 1 on a logarithmic axis, where 0 has no place. The full range for
    // 12 bits ends at 2^12 = 4096. Without an image there is no depth to go by, so limits and
    // scale stay unset. Neither automatic option means the same as both.
    const Case cases[] = {
        {"automatic", O{}, true, true, true, {}, {}, false},
        {"both automatic", O{poAutoMinimum, poAutoMaximum}, true, true, true, {}, {}, false},
        {"minimum only", O{poAutoMinimum}, true, true, false, {}, {}, false},
        {"maximum only", O{poAutoMaximum}, true, false, true, 0.0, {}, false},
        {"maximum only, logarithmic", O{poAutoMaximum, poLogarithmic}, true, false, true, 1.0, {}, true},
        {"logarithmic", O{poLogarithmic}, true, true, true, {}, {}, true},
        {"full range", O{poFullRange}, true, false, false, 0.0, 4096.0, false},
        {"full range, logarithmic", O{poFullRange, poLogarithmic}, true, false, false, 1.0, 4096.0, true},
        {"full range without an image", O{poFullRange, poLogarithmic}, false, false, false, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TProfileAxis a = StillProfileAxis(c.Options, c.HasImage, 12);
        EXPECT_EQ(a.AutomaticMinimum, c.AutoMin);
        EXPECT_EQ(a.AutomaticMaximum, c.AutoMax);
        EXPECT_EQ(a.Minimum, c.Min);
        EXPECT_EQ(a.Maximum, c.Max);
        EXPECT_EQ(a.Logarithmic, c.Log);
    }
    EXPECT_EQ(StillProfileAxis(O{poFullRange}, true, 16).Maximum, 65536.0);
    // A depth of 0 is treated as 1 bit, 2^1 = 2, which keeps the maximum above the logarithmic
    // minimum of 1.
    EXPECT_EQ(StillProfileAxis(O{poFullRange}, true, 0).Maximum, 2.0) << "a corrupt depth stays finite";

    TImageAgent* doc = Doc(dtUInt16, 2, 2);
    // Without a camera state the two functions part: the full range falls back to the 16 bits of
    // the data type, while the histogram gets 0 for an unknown depth. Once the state is there,
    // both give 12.
    EXPECT_EQ(DocumentFullRangeBits(doc), 16);
    EXPECT_EQ(DocumentHistogramBits(doc), 0);
    AddTwelveBitState(doc);
    EXPECT_EQ(DocumentFullRangeBits(doc), 12);
    EXPECT_EQ(DocumentHistogramBits(doc), 12);
}

}  // namespace
}  // namespace apptest
