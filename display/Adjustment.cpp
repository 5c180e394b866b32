/*
 * Turns brightness, contrast and gamma into 256-entry byte tables and runs pixel bytes through
 * them. ComputeBcgLimits reduces brightness and contrast to four percent limits; BuildLookUpTable
 * scales these to 0..255 and fills the gamma ramp between them, and BuildBalanceTable repeats that
 * for three rows. Composing rewrites the balance table in place, so a second call on the same
 * table applies the look-up table twice unless the rows are rebuilt first.
 */
#include "display/Adjustment.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/LookUpTables.h"

TArray CreateLookUpTable() { return TArray::Create(dtUInt8, 1, 256); }
TArray CreateBalanceTable() { return TArray::Create(dtUInt8, 1, 256, 3); }

bool IsLookUpTable(const TArray& Table) {
    return Table.IsAllocated() && Table.DataType() == dtUInt8 && Table.ChannelCount() == 1 && Table.XSize() == 256 &&
           Table.YSize() == 1 && Table.ZSize() == 1 && Table.TSize() == 1;
}

bool IsBalanceTable(const TArray& Table) {
    return Table.IsAllocated() && Table.DataType() == dtUInt8 && Table.ChannelCount() == 1 && Table.XSize() == 256 &&
           Table.YSize() == 3 && Table.ZSize() == 1 && Table.TSize() == 1;
}

void ComputeBcgLimits(std::int32_t Brightness, std::int32_t Contrast, std::int32_t& InLo, std::int32_t& InHi,
                      std::int32_t& OutLo, std::int32_t& OutHi) {
    const std::int32_t b = std::clamp(Brightness, -100, 100), c = std::clamp(Contrast, -100, 100);
    InLo = 0, InHi = 100, OutLo = 0, OutHi = 100;
    // Integer halving drops the odd percent, so contrast 1 or -1 changes nothing.
    std::int32_t h = std::abs(c) / 2;
    if (c >= 0) {
        InLo += h;
        InHi -= h;
    } else {
        OutLo += h;
        OutHi -= h;
    }
    h = std::abs(b) / 2;
    // A limit pushed past 0 or 100 is held there and its excess moves to the other axis: contrast
    // 50 with brightness 100 goes from input 25..75 to input 0..25 on output 25..100.
    if (b > 0) {
        InLo -= h;
        if (InLo < 0) OutLo -= InLo, InLo = 0;
        OutHi += h;
        if (OutHi > 100) InHi -= OutHi - 100, OutHi = 100;
    } else if (b < 0) {
        OutLo -= h;
        if (OutLo < 0) InLo -= OutLo, OutLo = 0;
        InHi += h;
        if (InHi > 100) OutHi -= InHi - 100, InHi = 100;
    }
}

void BuildLookUpTable(const TArray& Table, std::int32_t Brightness, std::int32_t Contrast, float Gamma) {
    if (!IsLookUpTable(Table)) return;
    std::int32_t limits[4];
    ComputeBcgLimits(Brightness, Contrast, limits[0], limits[1], limits[2], limits[3]);
    float g = std::fabs(Gamma);
    // NaN has to be caught here because it would pass both range checks below; 0 counts as 1, not
    // as 0.1.
    if (g == 0 || std::isnan(g)) g = 1;
    if (g < 0.1f) g = 0.1f;
    if (g > 10) g = 10;
    const float e = 1 / g;
    for (std::int32_t& l : limits) l = static_cast<std::int32_t>(std::nearbyint(l / 100.0 * 255));
    const auto [inLo, inHi, outLo, outHi] = limits;
    auto* t = Table.DataAs<std::uint8_t>();
    auto clampByte = [](double v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0)); };
    // Contrast -100 at brightness 0 gives output 50..50, so every entry becomes 128.
    if (outLo == outHi) {
        std::fill(t, t + 256, clampByte(outLo));
        return;
    }
    // The ramp branch runs only for inLo < i < inHi, so its divisor is never 0. With full limits
    // and gamma 2, entry 64 is trunc(sqrt(64 / 255) * 255) = 127.
    for (std::int32_t i = 0; i < 256; ++i) {
        // the upper limit wins where the two input limits meet
        if (i >= inHi) t[i] = clampByte(outHi);
        else if (i <= inLo) t[i] = clampByte(outLo);
        else
            t[i] = clampByte(std::trunc(std::pow(double(i - inLo) / double(inHi - inLo), double(e)) * (outHi - outLo)) +
                             outLo);
    }
}

void BuildBalanceTable(const TArray& Table, const TIBalance& Brightness, const TIBalance& Contrast,
                       const TRBalance& Gamma) {
    if (!IsBalanceTable(Table)) return;
    for (std::int32_t row = 0; row < 3; ++row)
        BuildLookUpTable(Table.RowArray(row), Brightness[row], Contrast[row], Gamma[row]);
}

void ComposeBalanceTable(const TArray& Table, const TArray& LookUp) {
    if (!IsBalanceTable(Table) || !IsLookUpTable(LookUp)) return;
    ApplyLut8(Table.Data(), 768, LookUp.DataAs<std::uint8_t>());
}

void ApplyBalanceTable(void* Buffer, std::int64_t PixelCount, const std::uint8_t* Table) {
    // The rows follow one another without gaps, so green starts at 256 and blue at 512.
    ApplyLut8Rgb(Buffer, PixelCount, Table, Table + 256, Table + 512);
}
