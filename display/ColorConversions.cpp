/*
 * Turns colour pixels into grey, and index or grey bytes into colour, one pixel at a time. The
 * three colour-to-grey routines share the checks and loops of ToGray and differ only in the rule
 * they pass it, which gets its components widened to unsigned at either depth. The array routines
 * return without writing when their arrays do not fit, while ExpandGrayToRGB relies on its caller
 * for the buffer's size.
 */
#include "display/ColorConversions.h"

#include "display/Tints.h"

namespace {

// Calls rule(r, g, b) -> grey for every pixel when the arrays fit.
template <typename Rule>
void ToGray(const TArray& source, const TArray& dest, Rule rule) {
    if (source.IsNullOrFree() || dest.IsNullOrFree() || !source.IsColor()) return;
    if (dest.DataType() != source.SampleType() || !source.SameSizeAs(dest) || dest.ChannelCount() != 1) return;
    const std::int64_t n = source.PixelCount();
    // The colour test above leaves two types, so whatever is not dtColor8 is read as dtColor16.
    if (source.DataType() == dtColor8) {
        const auto* s = source.DataAs<color8>();
        auto* d = dest.DataAs<std::uint8_t>();
        for (std::int64_t i = 0; i < n; ++i) d[i] = static_cast<std::uint8_t>(rule(s[i].r, s[i].g, s[i].b));
    } else {
        const auto* s = source.DataAs<color16>();
        auto* d = dest.DataAs<std::uint16_t>();
        for (std::int64_t i = 0; i < n; ++i) d[i] = static_cast<std::uint16_t>(rule(s[i].r, s[i].g, s[i].b));
    }
}

}  // namespace

void ColorToGrayWeighted(const TArray& Source, const TArray& Dest) {
    constexpr float wr = 0.212671f, wg = 0.715160f, wb = 0.072169f;
    // The float weights add up to slightly more than 1, so white stays white.
    ToGray(Source, Dest, [](unsigned r, unsigned g, unsigned b) {
        return static_cast<std::uint32_t>(double(wr) * r + double(wg) * g + double(wb) * b);
    });
}

void ColorToGrayAverage(const TArray& Source, const TArray& Dest) {
    // Three 16-bit components add up to at most 196605, so the sum cannot overflow; (10, 20, 31)
    // gives 61 / 3 = 20.
    ToGray(Source, Dest, [](unsigned r, unsigned g, unsigned b) { return (r + g + b) / 3; });
}

void ColorToGrayMean(const TArray& Source, const TArray& Dest) {
    ToGray(Source, Dest, [](unsigned r, unsigned g, unsigned b) {
        return static_cast<std::uint32_t>((float(r) + float(g) + float(b)) / 3.0f);
    });
}

void ApplyColorTable(const TArray& Index, const TArray& Dest, const TArray& Table) {
    if (Index.IsNullOrFree() || Dest.IsNullOrFree() || Table.IsNullOrFree()) return;
    if (Index.DataType() != dtUInt8 || Index.ChannelCount() != 1 || !IsColorTable(Table)) return;
    if (Dest.DataType() != dtColor8 || !Index.SameSizeAs(Dest)) return;
    const auto* index = Index.DataAs<std::uint8_t>();
    auto* dest = Dest.DataAs<color8>();
    const auto* table = Table.DataAs<color8>();
    const std::int64_t entries = Table.PixelCount();
    // Pixel i fills bytes 3i to 3i + 2, never below index byte i, so in shared memory the indices
    // still to be read survive.
    for (std::int64_t i = Index.PixelCount() - 1; i >= 0; --i) {
        const std::uint8_t k = index[i];
        dest[i] = k < entries ? table[k] : color8{0, 0, 0};
    }
}

void ExpandGrayToRGB(void* Buffer, std::int64_t Count) {
    auto* p = static_cast<std::uint8_t*>(Buffer);
    // The greys 7, 9 first put 9 into bytes 3 to 5, then 7 into bytes 0 to 2; going forward, the
    // first triple would overwrite the 9.
    for (std::int64_t i = Count - 1; i >= 0; --i) {
        const std::uint8_t g = p[i];
        p[3 * i] = p[3 * i + 1] = p[3 * i + 2] = g;
    }
}
