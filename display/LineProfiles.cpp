/*
 * Samples the pixels of one frame along a line by copying raw pixel bytes, so LineProfile needs no
 * case per data type. The walk goes one pixel at a time along the longer axis, in rising
 * coordinates, and works out the other coordinate as an exact fraction. End points swapped for
 * that walk are made good by ReverseProfile at the end. The integer and colour functions build on
 * an unsplit profile, convert it to vectors and free it.
 */
#include "display/LineProfiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/Interleave.h"

std::int64_t ProfileLength(TPoint PtA, TPoint PtB) {
    const std::int64_t dx = std::int64_t(PtB.x) - PtA.x, dy = std::int64_t(PtB.y) - PtA.y;
    return std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy) + 1;
}

// From (0, 3) to (4, 1) the walk takes x = 0 to 4 and y = 12/4, 10/4, 8/4, 6/4, 4/4, truncated to
// 3, 2, 2, 1, 1.
TArray LineProfile(const TArray& Image, TPoint PtA, TPoint PtB, std::int32_t z, std::int32_t t, bool Split) {
    if (Image.IsNullOrFree() || !Image.Contains(PtA) || !Image.Contains(PtB) || PtA == PtB) return TArray::Null();
    if (z < 0 || z >= Image.ZSize() || t < 0 || t >= Image.TSize()) return TArray::Null();
    // The narrowing holds because both points were checked to lie in the frame, so the length
    // cannot exceed its longer side.
    const auto n = static_cast<std::int32_t>(ProfileLength(PtA, PtB));
    TArray profile = TArray::Create(Image.DataType(), Image.ChannelCount(), n);
    const std::int32_t pixel = Image.PixelSize();
    auto* out = static_cast<std::uint8_t*>(profile.Data());
    std::int32_t k = 0;
    // the next sample: pixel (x, y)
    auto take = [&](std::int64_t x, std::int64_t y) {
        const auto cx = static_cast<std::int32_t>(std::clamp<std::int64_t>(x, 0, Image.XMax()));
        const auto cy = static_cast<std::int32_t>(std::clamp<std::int64_t>(y, 0, Image.YMax()));
        if (k < n) std::memcpy(out + std::int64_t(k++) * pixel, Image.Address(cx, cy, z, t), std::size_t(pixel));
    };
    // The line's coordinate across the walk at step i of d steps: trunc(from +
    // i × span / d), the value the slope gives, worked out exactly as a
    // fraction. In floating point the quotient could fall just short of a
    // whole number, so that a line ended one pixel before its end point. The
    // value is never negative (it lies between two coordinates of the frame),
    // so truncating is flooring.
    auto across = [](std::int64_t from, std::int64_t span, std::int64_t i, std::int64_t d) {
        const std::int64_t num = from * d + i * span;  // |.| < 2^62: coordinates and steps below 2^31
        return num / d;
    };
    TPoint a = PtA, b = PtB;
    bool reversed = false;
    if (a.x == b.x) {
        if (a.y > b.y) std::swap(a, b), reversed = true;
        for (std::int32_t y = a.y; y <= b.y; ++y) take(a.x, y);
    } else {
        // After this swap dx is above 0, since equal x values were handled before; it can
        // therefore serve as the divisor.
        if (b.x < a.x) std::swap(a, b), reversed = true;
        const std::int64_t dx = std::int64_t(b.x) - a.x, dy = std::int64_t(b.y) - a.y;
        if ((dy < 0 ? -dy : dy) <= dx) {
            for (std::int64_t i = 0; i <= dx; ++i) take(a.x + i, across(a.y, dy, i, dx));
        } else {
            // A steep line walks in y, so the order may have to change a second time. From A (5,
            // 2) to B (3, 9) both swaps happen, the walk again starts at A, and the toggled flag
            // is back to false.
            if (b.y < a.y) std::swap(a, b), reversed = !reversed;
            const std::int64_t sx = std::int64_t(b.x) - a.x, sy = std::int64_t(b.y) - a.y;
            for (std::int64_t i = 0; i <= sy; ++i) take(across(a.x, sx, i, sy), a.y + i);
        }
    }
    // This must come before the split, because ReverseProfile leaves an array with more than one
    // row as it is.
    if (reversed) ReverseProfile(profile);
    if (Split && Image.ChannelCount() == 1 && Image.IsComposite()) {
        const std::int32_t parts = Image.IsComplex() ? 2 : 3;
        TArray split = TArray::Create(Image.ValueType(), 1, n, parts);
        SplitComponents(profile, split);
        profile.FreeData();
        return split;
    }
    return profile;
}

void ReverseProfile(const TArray& Profile) {
    if (Profile.IsNullOrFree() || Profile.XSize() < 2 || Profile.Dimensions() > 1) return;
    const std::int32_t pixel = Profile.PixelSize(), n = Profile.XSize();
    auto* p = static_cast<std::uint8_t*>(Profile.Data());
    // A pixel with many channels may exceed this buffer, so it is exchanged in pieces: 100 bytes
    // go as 64 and then 36.
    std::uint8_t tmp[64];
    for (std::int32_t i = 0; i <= (n - 1) / 2; ++i) {
        std::uint8_t* a = p + std::int64_t(i) * pixel;
        std::uint8_t* b = p + std::int64_t(n - 1 - i) * pixel;
        for (std::int32_t done = 0; done < pixel; done += std::int32_t(sizeof tmp)) {
            const std::size_t m = std::min<std::size_t>(sizeof tmp, std::size_t(pixel - done));
            std::memcpy(tmp, a + done, m);
            std::memcpy(a + done, b + done, m);
            std::memcpy(b + done, tmp, m);
        }
    }
}

TIntArray ProfileToIntArray(const TArray& Profile) {
    TIntArray v;
    // The range test relies on the integer types lying next to each other in the enumeration, from
    // dtUInt1 to dtInt32. The default case below then has only dtInt32 left.
    if (Profile.IsNullOrFree() || Profile.DataType() < dtUInt1 || Profile.DataType() > dtInt32) return v;
    const std::int64_t n = Profile.PixelCount();
    v.reserve(static_cast<std::size_t>(n));
    const auto* p = static_cast<const std::uint8_t*>(Profile.Data());
    const std::int32_t pixel = Profile.PixelSize();
    // The pointer moves by the whole pixel while only its first sample is read, which is how the
    // other channels are skipped.
    for (std::int64_t i = 0; i < n; ++i, p += pixel) {
        switch (Profile.DataType()) {
            case dtUInt1:
            case dtUInt8: v.push_back(*p); break;
            case dtUInt16: { std::uint16_t x; std::memcpy(&x, p, 2); v.push_back(x); break; }
            case dtInt16: { std::int16_t x; std::memcpy(&x, p, 2); v.push_back(x); break; }
            default: { std::int32_t x; std::memcpy(&x, p, 4); v.push_back(x); break; }
        }
    }
    return v;
}

void ProfileToColorIntArrays(const TArray& Profile, TIntArray& R, TIntArray& G, TIntArray& B) {
    // The outputs are cleared before the checks, so a rejected profile never leaves values of an
    // earlier call behind.
    R.clear();
    G.clear();
    B.clear();
    if (Profile.IsNullOrFree() || !Profile.IsColor()) return;
    const std::int64_t n = Profile.PixelCount();
    for (std::int64_t i = 0; i < n; ++i) {
        if (Profile.DataType() == dtColor8) {
            const color8 c = Profile.DataAs<color8>()[i];
            R.push_back(c.r), G.push_back(c.g), B.push_back(c.b);
        } else {
            color16 c;
            std::memcpy(&c, Profile.DataAs<std::uint8_t>() + 6 * i, 6);
            R.push_back(c.r), G.push_back(c.g), B.push_back(c.b);
        }
    }
}

TIntArray GetLineProfile(const TArray& Image, TPoint PtA, TPoint PtB, std::int32_t z, std::int32_t t) {
    TArray profile = LineProfile(Image, PtA, PtB, z, t, false);
    TIntArray v = ProfileToIntArray(profile);
    // The vector holds its own values, so the profile made here is released before returning. A
    // line that LineProfile refuses ends as an empty vector.
    profile.FreeData();
    return v;
}

void GetColorLineProfile(const TArray& Image, TPoint PtA, TPoint PtB, std::int32_t z, std::int32_t t, TIntArray& R,
                         TIntArray& G, TIntArray& B) {
    TArray profile = LineProfile(Image, PtA, PtB, z, t, false);
    ProfileToColorIntArrays(profile, R, G, B);
    profile.FreeData();
}
