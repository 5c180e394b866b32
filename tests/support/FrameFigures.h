// The figures of a live-view frame worked out directly from its samples, apart
// from the histogram code: per channel the minimum, maximum, mean, variance and
// the two percentiles as the histogram defines them, so that a test can check
// a payload's histogram against the frame it came with.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "camera/acquisition/Histogram.h"
#include "core/ArrayDefs.h"

struct TChannelFigures {
    std::uint32_t Min = 0, Max = 0, PercentileLo = 0, PercentileHi = 0;
    double Mean = 0, Variance = 0;
};

// Grey (dtUInt16) or colour (dtColor16) frames of contiguous pixels, first frame.
inline std::vector<TChannelFigures> FrameFigures(const TArray& Frame, double PercentLo, double PercentHi) {
    std::vector<TChannelFigures> figures;
    if (Frame.IsNullOrFree()) return figures;
    const int channels = Frame.DataType() == dtColor16 ? 3 : 1;
    const std::int64_t n = std::int64_t(Frame.XSize()) * Frame.YSize();
    const auto* p = Frame.DataAs<std::uint16_t>();
    for (int c = 0; c < channels; ++c) {
        std::vector<std::uint16_t> v(static_cast<std::size_t>(n));
        for (std::int64_t i = 0; i < n; ++i) v[std::size_t(i)] = p[i * channels + c];
        std::sort(v.begin(), v.end());
        TChannelFigures f;
        f.Min = v.front();
        f.Max = v.back();
        double sum = 0;
        for (std::uint16_t s : v) sum += s;
        f.Mean = sum / double(n);
        double squares = 0;
        for (std::uint16_t s : v) squares += (s - f.Mean) * (s - f.Mean);
        f.Variance = squares / double(n);
        // the lowest value with at least lo % of the samples at or below it,
        // the highest with at least (100 - hi) % at or above it (one sample at least)
        const auto lo = std::max<std::int64_t>(std::int64_t(double(n) * PercentLo / 100), 1);
        const auto hi = std::max<std::int64_t>(std::int64_t(double(n) * (100 - PercentHi) / 100), 1);
        f.PercentileLo = v[std::size_t(lo - 1)];
        f.PercentileHi = v[std::size_t(n - hi)];
        figures.push_back(f);
    }
    return figures;
}

// Compares a histogram of the whole frame with the frame's own figures; the
// display bins must reach the largest sample.
inline ::testing::AssertionResult HistogramIsOfFrame(const TZorvikMultiChannelHistogram& H, const TArray& Frame) {
    const std::vector<TChannelFigures> f = FrameFigures(Frame, H.fPercentLo, H.fPercentHi);
    if (f.empty()) return ::testing::AssertionFailure() << "no frame";
    if (H.GetChannelCount() != std::int32_t(f.size()))
        return ::testing::AssertionFailure() << H.GetChannelCount() << " channels, the frame has " << f.size();
    for (std::int32_t c = 0; c < H.GetChannelCount(); ++c) {
        const TChannelFigures& e = f[std::size_t(c)];
        auto fail = [&](const char* What, double Got, double Expected) {
            return ::testing::AssertionFailure() << "channel " << c << " " << What << ": " << Got << ", the frame's "
                                                 << Expected;
        };
        if (H.GetMin(c) != e.Min) return fail("minimum", H.GetMin(c), e.Min);
        if (H.GetMax(c) != e.Max) return fail("maximum", H.GetMax(c), e.Max);
        if (H.GetPercentileLo(c) != e.PercentileLo) return fail("low percentile", H.GetPercentileLo(c), e.PercentileLo);
        if (H.GetPercentileHi(c) != e.PercentileHi) return fail("high percentile", H.GetPercentileHi(c), e.PercentileHi);
        if (std::abs(H.GetMean(c) - e.Mean) > 1e-6 * std::max(1.0, e.Mean)) return fail("mean", H.GetMean(c), e.Mean);
        if (std::abs(H.GetVariance(c) - e.Variance) > 1e-6 * std::max(1.0, e.Variance))
            return fail("variance", H.GetVariance(c), e.Variance);
        if (H.fDataBinCount <= e.Max) return fail("data bins", H.fDataBinCount, e.Max + 1);
    }
    return ::testing::AssertionSuccess();
}
