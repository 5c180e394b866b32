/*
 * Builds and compares colour balances normalised to green. Floating-point scales are first reduced
 * to 1024ths and then pass through the integer overload, which does the final division and
 * saturation.
 */
#include "camera/driver/ZorvikDefinitions.h"

#include <cmath>

namespace {

// A scale as 16 bits: values beyond the range saturate instead of wrapping, so
// that a strong calibration never turns into a tiny scale.
std::uint16_t Saturate16(std::uint32_t v) { return v > 0xFFFF ? 0xFFFF : static_cast<std::uint16_t>(v); }

std::uint16_t TruncRatio(double ratio) {
    double v = std::trunc(ratio * 1024.0);
    if (!(v > 0)) return 0;  // negative or not a number
    return v >= 65535.0 ? 0xFFFF : static_cast<std::uint16_t>(v);
}

}  // namespace

TColorBalance TColorBalance::Create(std::uint16_t RedScale, std::uint16_t GreenScale, std::uint16_t BlueScale,
                                    std::uint16_t Divisor) {
    TColorBalance b;
    b.fGreenScale = Divisor;
    b.fDivisor = Divisor;
    if (GreenScale == 0) {
        b.fRedScale = b.fBlueScale = Divisor;
        return b;
    }
    // Widening to 32 bits first keeps the product exact, as 65535 x 65535 still fits. Red 300,
    // green 200 and divisor 1024 give 307200 / 200 = 1536.
    b.fRedScale = Saturate16(std::uint32_t(RedScale) * Divisor / GreenScale);
    b.fBlueScale = Saturate16(std::uint32_t(BlueScale) * Divisor / GreenScale);
    return b;
}

TColorBalance TColorBalance::Create(double RedScale, double GreenScale, double BlueScale) {
    constexpr std::uint16_t One = 1024;
    if (!(GreenScale != 0) || !std::isfinite(GreenScale)) return Create(One, One, One, One);
    // Green and divisor are both 1024 here, so the integer overload leaves the truncated ratios
    // unchanged.
    return Create(TruncRatio(RedScale / GreenScale), One, TruncRatio(BlueScale / GreenScale), One);
}

bool TColorBalance::Equals(const TColorBalance& ABalance) const {
    return fRedScale == ABalance.fRedScale && fGreenScale == ABalance.fGreenScale &&
           fBlueScale == ABalance.fBlueScale && fDivisor == ABalance.fDivisor;
}

// A default-constructed record, all zeros, also counts as unscaled.
bool TColorBalance::NoScale() const {
    return fRedScale == fDivisor && fGreenScale == fDivisor && fBlueScale == fDivisor;
}
