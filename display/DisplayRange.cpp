/*
 * Works out the minimum and maximum that a display mode shows for one frame and writes them back
 * into that mode. CalculateDisplayRange is the entry: it corrects the frame indices and the region
 * in the mode, then hands a single frame to one strategy. Exact ranges go through GetModeExtrema,
 * histogram ranges through ApplyHistogramPercentiles and random ranges through
 * RandomSampleExtrema. The mode is both input and output, so the corrections must come before the
 * strategy reads it.
 */
#include "display/DisplayRange.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "core/AppSettings.h"

namespace {

// Magnitude mode wins over the part setting: FComplexPart counts only when the modulus is not
// asked for.
TComplexValues ModeValues(const TDisplayMode& mode) {
    if (mode.FComplexMode == cxmMagnitude) return TComplexValues::Modulus;
    return mode.FComplexPart == cxpImag ? TComplexValues::ImagPart : TComplexValues::RealPart;
}

// A colour frame as one-channel samples (3 × xs columns), so that every
// component counts as one value; other frames as they are.
TArray SampleView(const TArray& frame) {
    if (!frame.IsColor()) return frame;
    return TArray::CreatePseudo(frame.SampleType(), 1, 3 * frame.XSize(), frame.YSize(), 1, 1, frame.Data());
}

// Releases a histogram on every way out.
struct THistogramHolder {
    THistogram H;
    ~THistogramHolder() { H.FreeData(); }
};

}  // namespace

void GetModeExtrema(const void* Data, TDataType T, std::int64_t Count, std::int64_t Step, bool Update,
                    TDisplayMode& Mode) {
    TScalar mn, mx;
    GetRunExtrema(Data, T, Count, Step, 0, ModeValues(Mode), mn, mx);
    if (Update) Mode.UpdateExtrema(mn, mx);
    else Mode.SetExtrema(mn, mx, ccWhite);
}

void CalculateAbsoluteRange(const TArray& Frame, TDisplayMode& Mode) {
    GetModeExtrema(Frame.Data(), Frame.DataType(), Frame.PixelsPerFrame(), Frame.ChannelCount(), false, Mode);
}

void CalculateAbsoluteRegionRange(const TArray& Frame, TDisplayMode& Mode) {
    const TRect& r = Mode.FRegion;
    // Right and Bottom are exclusive. An empty region or one that reaches outside the frame is not
    // clipped here but replaced by the whole frame.
    if (r.Left < 0 || r.Top < 0 || r.Right > Frame.XSize() || r.Bottom > Frame.YSize() || r.Left >= r.Right ||
        r.Top >= r.Bottom)
        return CalculateAbsoluteRange(Frame, Mode);
    // Rows of full width follow one another in memory, so they form one run: 640 columns by 10
    // rows are measured as 6400 pixels.
    if (r.Width() == Frame.XSize()) {
        GetModeExtrema(Frame.Address(r.Left, r.Top), Frame.DataType(), std::int64_t(r.Width()) * r.Height(),
                       Frame.ChannelCount(), false, Mode);
        return;
    }
    // The rows below only widen the range, so the old limits must go first or they would stay part
    // of the result.
    Mode.FMin = TScalar::Null();
    Mode.FMax = TScalar::Null();
    for (std::int32_t y = r.Top; y < r.Bottom; ++y)
        GetModeExtrema(Frame.Address(r.Left, y), Frame.DataType(), r.Width(), Frame.ChannelCount(), true, Mode);
}

bool ApplyHistogramPercentiles(const THistogram& Histogram, const TArray& Template, TDisplayMode& Mode) {
    const TScalar& hmin = Histogram.fMin;
    const TScalar& hmax = Histogram.fMax;
    if (hmin.IsNull() || hmax.IsNull() || hmin == hmax || !Histogram.IsAllocated()) return false;
    const std::int64_t n = Histogram.GetBinCount();
    // The percentages refer to the pixels of Template, so it must have the size of the area that
    // was counted.
    const std::int64_t pixels = Template.PixelsPerFrame();
    const std::int32_t trace = Template.IsComplex() && Mode.FComplexPart == cxpImag ? 1 : 0;
    if (n < 2 || pixels <= 0 || trace >= Histogram.GetTraceCount()) return false;

    const auto* counts = reinterpret_cast<const std::int32_t*>(Histogram.fTraces.Address(0, trace));
    std::vector<double> cum(static_cast<std::size_t>(n));
    double running = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        running += counts[i];
        cum[i] = running / double(pixels) * 100;
    }
    // Stops at the first bin above the low cut-off and steps back one. With cumulative values 0.1,
    // 0.4, 3 and a cut-off of 0.5, lo reaches 2 and ends at 1. With black locked it stays 0, the
    // histogram's lower limit.
    std::int64_t lo = 0;
    if (!LockBlackToZero()) {
        while (lo < n - 1 && cum[lo] <= LoPercentF()) ++lo;
        if (lo > 0) --lo;
    }
    // The mirror image: hi ends at the first bin that reaches the high cut-off. With 10, 50, 98,
    // 99.7, 100 and a cut-off of 99.5 it falls to 2 and ends at 3.
    std::int64_t hi = n - 1;
    while (hi > 0 && cum[hi] >= HiPercentF()) --hi;
    if (hi < n - 1) ++hi;

    if (Template.IsFixed()) {
        // trunc(k / (n − 1) × (HMax − HMin)) + HMin, exactly
        const std::int64_t a = hmin.GetAsInteger(), b = hmax.GetAsInteger();
        // The product of bin and span can exceed 64 bits, hence the 128-bit step. For limits 10
        // and 110, 256 bins and k = 128, 12800 / 255 gives 50, so the result is 60.
        auto at = [&](std::int64_t k) {
            return static_cast<std::int64_t>(static_cast<__int128>(k) * (static_cast<__int128>(b) - a) / (n - 1) + a);
        };
        Mode.SetMin(SInteger(at(lo)));
        Mode.SetMax(SInteger(at(hi)));
    } else {
        // the fraction is kept: real limits less than one apart keep a range
        const double a = hmin.GetAsReal(), b = hmax.GetAsReal();
        Mode.SetMin(SReal(a + double(lo) / double(n - 1) * (b - a)));
        Mode.SetMax(SReal(a + double(hi) / double(n - 1) * (b - a)));
    }
    return true;
}

void CalculateHistogramRange(const TArray& Frame, TDisplayMode& Mode) {
    try {
        const TArray source = SampleView(Frame);
        THistogramHolder h{THistogram::Calculate(source, TRect{}, 0)};
        if (ApplyHistogramPercentiles(h.H, source, Mode)) return;
    } catch (...) {
    }
    CalculateAbsoluteRange(Frame, Mode);
}

void CalculateHistogramRegionRange(const TArray& Frame, TDisplayMode& Mode) {
    try {
        const TArray source = SampleView(Frame);
        const std::int32_t k = Frame.IsColor() ? 3 : 1;
        const TRect& r = Mode.FRegion;
        // The sample view is three times as wide for colour, so columns 10 .. 20 become 30 .. 60
        // while the rows stay as they are.
        const TRect region{k * r.Left, r.Top, k * r.Right, r.Bottom};
        THistogramHolder h{THistogram::Calculate(source, region, 0)};
        const TArray templ = TArray::CreateTemplate(source.DataType(), source.ChannelCount(), k * r.Width(), r.Height());
        if (ApplyHistogramPercentiles(h.H, templ, Mode)) return;
    } catch (...) {
    }
    CalculateAbsoluteRange(Frame, Mode);
}

std::int64_t RandomSampleCount(std::int64_t n) {
    if (n <= 0) return 0;
    // The square root takes over from the floor of 2048 at 2048 × 2048 pixels: 16384 pixels give
    // 2048 draws, 4096 × 4096 pixels give 4096.
    const auto k = static_cast<std::int64_t>(std::floor(std::sqrt(double(n))));
    return k >= 2048 ? k : std::min<std::int64_t>(2048, n);
}

void CalculateRandomRange(const TArray& Frame, TDisplayMode& Mode, TExtremaRandom& Random) {
    if (Frame.DataType() == dtUInt1) return;
    const std::int64_t n = Frame.PixelsPerFrame();
    if (n < 16384) return CalculateAbsoluteRange(Frame, Mode);
    // Linear index of the middle pixel; for 640 × 480 it is 240 × 640 + 320 = 153920.
    const std::int64_t centre = std::int64_t(Frame.YSize() / 2) * Frame.XSize() + Frame.XSize() / 2;
    TScalar mn, mx;
    RandomSampleExtrema(Frame.Data(), Frame.DataType(), n, Frame.ChannelCount(), 0, RandomSampleCount(n),
                        ModeValues(Mode), centre, Random, mn, mx);
    Mode.SetExtrema(mn, mx, ccWhite);
}

void CalculateRandomRange(const TArray& Frame, TDisplayMode& Mode) {
    TExtremaRandom random(static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    CalculateRandomRange(Frame, Mode, random);
}

void CalculateDisplayRange(const TArray& Image, TDisplayMode& Mode) {
    if (Mode.FScanMode == dmFixed || Mode.FScanMode == dmFull) return;
    if (Image.DataType() == dtUInt1) {
        Mode.SetFullRange(dtUInt1);  // 0 .. 255 in the base mode, no palette
        return;
    }
    if (Image.IsNullOrFree() || !Image.IsValid()) return;
    // The corrected indices are stored in the mode, so the caller sees which frame was measured.
    // ZMax and TMax are the last valid indices, not counts.
    Mode.FZFrame = std::clamp(Mode.FZFrame, 0, Image.ZMax());
    Mode.FTFrame = std::clamp(Mode.FTFrame, 0, Image.TMax());
    const TArray frame = Image.FrameArray(Mode.FZFrame, Mode.FTFrame);
    if (Mode.FScanType == stRegion) {
        const TRect& r = Mode.FRegion;
        // Clips to the frame: columns -10 .. 50 of a 40-column frame become 0 .. 40. If nothing is
        // left, the scan type changes to the whole frame and FRegion keeps its values.
        const TRect clipped{std::max(r.Left, 0), std::max(r.Top, 0), std::min(r.Right, frame.XSize()),
                            std::min(r.Bottom, frame.YSize())};
        if (clipped.Left < clipped.Right && clipped.Top < clipped.Bottom) Mode.FRegion = clipped;
        else Mode.FScanType = stComplete;
    }
    const bool region = Mode.FScanType == stRegion;
    switch (Mode.FScanMode) {
        case dmAbsolute:
            region ? CalculateAbsoluteRegionRange(frame, Mode) : CalculateAbsoluteRange(frame, Mode);
            break;
        case dmHistogram:
            region ? CalculateHistogramRegionRange(frame, Mode) : CalculateHistogramRange(frame, Mode);
            break;
        case dmRandom: CalculateRandomRange(frame, Mode); break;
        default: break;
    }
}
