#include "camera/acquisition/FrameOperations.h"

#include <algorithm>

#include "camera/acquisition/ColorCalibration.h"
#include "camera/acquisition/ColorDecoding.h"
#include "core/ChordData.h"

namespace {

template <typename S>
void MaskGrey(const S* p, std::uint8_t* m, std::int64_t n, std::uint16_t threshold) {
    for (std::int64_t i = 0; i < n; ++i) m[i] = p[i] >= threshold;
}

template <typename S>
void MaskColour(const S* p, std::uint8_t* m, std::int64_t n, std::uint16_t threshold) {
    for (std::int64_t i = 0; i < n; ++i, p += 3) m[i] = std::max(std::max(p[0], p[1]), p[2]) >= threshold;
}

}  // namespace

bool CreateSaturationMask(const TArray& Image, std::uint16_t Threshold, TArray& Mask) {
    if (Image.IsNullOrFree() || Image.PixelCount() == 0) return false;
    if (Mask.IsNullOrFree() || Mask.DataType() != dtUInt1 || Mask.ChannelCount() != 1 ||
        Mask.XSize() != Image.XSize() || Mask.YSize() != Image.YSize() || Mask.ZSize() != Image.ZSize() ||
        Mask.TSize() != Image.TSize()) {
        Mask.FreeData();
        Mask = Image.DupModify(dtUInt1, 1);
    }
    const std::int64_t n = Image.PixelCount();
    auto* m = Mask.DataAs<std::uint8_t>();
    const std::int32_t samples = Image.SamplesPerPixel();
    const std::int32_t size = Image.SampleSize();
    if (samples == 1 && size == 2) MaskGrey(Image.DataAs<const std::uint16_t>(), m, n, Threshold);
    else if (samples == 1 && size == 1) MaskGrey(Image.DataAs<const std::uint8_t>(), m, n, Threshold);
    else if (samples == 3 && size == 2) MaskColour(Image.DataAs<const std::uint16_t>(), m, n, Threshold);
    else if (samples == 3 && size == 1) MaskColour(Image.DataAs<const std::uint8_t>(), m, n, Threshold);
    return true;
}

void MonoToRGB48(const TArray& Mono, const TArray& RGB) {
    if (Mono.IsNullOrFree() || RGB.IsNullOrFree() || RGB.DataType() != dtColor16) return;
    const std::int64_t n = std::min(RGB.PixelCount() * RGB.ChannelCount(), Mono.DataSize() / 2);
    const auto* s = Mono.DataAs<const std::uint16_t>();
    auto* d = RGB.DataAs<std::uint16_t>();
    for (std::int64_t i = 0; i < n; ++i, d += 3) d[0] = d[1] = d[2] = s[i];
}

void MonoToRGB48At(const TArray& Mono, const TArray& RGB, std::int32_t X, std::int32_t Y) {
    if (Mono.IsNullOrFree() || RGB.IsNullOrFree() || RGB.DataType() != dtColor16 || RGB.ChannelCount() != 1) return;
    if (Mono.SampleSize() != 2 || Mono.SamplesPerPixel() != 1) return;
    // the rows and columns of Mono that land inside RGB
    const std::int64_t c0 = std::max<std::int64_t>(0, -std::int64_t(X));
    const std::int64_t c1 = std::min<std::int64_t>(Mono.XSize(), std::int64_t(RGB.XSize()) - X);
    const std::int64_t r0 = std::max<std::int64_t>(0, -std::int64_t(Y));
    const std::int64_t r1 = std::min<std::int64_t>(Mono.YSize(), std::int64_t(RGB.YSize()) - Y);
    if (c0 >= c1 || r0 >= r1) return;
    for (std::int64_t r = r0; r < r1; ++r) {
        const auto* s = Mono.DataAs<const std::uint16_t>() + r * Mono.XSize();
        auto* d = RGB.DataAs<std::uint16_t>() + ((Y + r) * RGB.XSize() + X) * 3;
        for (std::int64_t c = c0; c < c1; ++c) d[3 * c] = d[3 * c + 1] = d[3 * c + 2] = s[c];
    }
}

bool MeasureColorBalance(const TArray& Pixels, std::uint16_t ADCOffset, TColorBalance& Balance) {
    if (Pixels.DataType() != dtColor16 || Pixels.IsNullOrFree()) return false;
    const std::int64_t n = Pixels.PixelCount() * Pixels.ChannelCount();
    std::int64_t r = 0, g = 0, b = 0;
    const auto* p = Pixels.DataAs<const std::uint16_t>();
    for (std::int64_t i = 0; i < n; ++i, p += 3) {
        r += p[0];
        g += p[1];
        b += p[2];
    }
    const std::int64_t offset = n * ADCOffset;
    if (n == 0 || r <= offset || g <= offset || b <= offset) return false;
    const double green = double(g - offset);
    Balance = TColorBalance::Create(green / double(r - offset), 1.0, green / double(b - offset));
    return true;
}

void MeasurePatchBalance(const TArray& Image, TChordTable& Patch, TColorBalance& Balance, std::uint16_t ADCOffset) {
    if (Image.DataType() == dtColor16 && Image.ChannelCount() == 1) {
        try {
            GetChordData(Patch, Image);  // clipped to the image
        } catch (...) {
            Patch.FreeAndNull();
            throw;
        }
        if (Patch.HasRleData()) MeasureColorBalance(Patch.RleArray(), ADCOffset, Balance);
    }
    Patch.FreeAndNull();
}

void ProcessColorWithPatch(const TArray& Raw, const TArray& Output, TColorBalance& Balance, TColorLayout Layout,
                           std::uint16_t ADCOffset, TChordTable& Patch) {
    if (Output.DataType() == dtUInt16) {
        ProcessColor(Raw, Output, Balance, Layout, ADCOffset);
    } else if (Output.DataType() == dtColor16) {
        DecodeBayerRGB48(Raw, Output, Layout);
        MeasurePatchBalance(Output, Patch, Balance, ADCOffset);
        ApplyColorBalanceRGB48(Output, Balance, Balance.fDivisor, ADCOffset);
    }
}

void ProcessColor(const TArray& Raw, const TArray& Output, const TColorBalance& Balance, TColorLayout Layout,
                  std::uint16_t ADCOffset) {
    if (Output.DataType() == dtUInt16) {
        ApplyColorBalanceBayer(Raw, Balance, Balance.fDivisor, ADCOffset, Layout);
        DecodeBayerMono16(Raw, Output, Layout);
    } else if (Output.DataType() == dtColor16) {
        ApplyColorBalanceBayer(Raw, Balance, Balance.fDivisor, ADCOffset, Layout);
        DecodeBayerRGB48(Raw, Output, Layout);
    }
}
