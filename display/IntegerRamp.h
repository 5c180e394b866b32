#pragma once
// The integer ramp of the display mappings and the histogram bins: a value v
// becomes 0 at or below Min, Last at or above Max, and between them
// (v − Min) × Last div (Max − Min). Walked over consecutive values, the ramp
// carries quotient and remainder from one value to the next, so a table of
// every 8- or 16-bit value is made without a division per entry. Any 64-bit
// limits are safe: the arithmetic is 128 bits wide.

#include <cstdint>

class TIntegerRamp {
public:
    TIntegerRamp(std::int64_t Min, std::int64_t Max, std::int64_t Last)
        : FMin(Min), FMax(Max), FLast(Last), FDen(static_cast<__int128>(Max) - Min) {
        if (FDen > 0) {
            FStepQ = FLast / FDen;
            FStepR = FLast % FDen;
        }
    }

    // The value of any v, with one division.
    std::int64_t At(std::int64_t v) const {
        if (v <= FMin) return 0;
        if (v >= FMax) return FLast;
        return static_cast<std::int64_t>((static_cast<__int128>(v) - FMin) * FLast / FDen);
    }

    // Walking: Start at a value, then Next moves to the following one.
    void Start(std::int64_t v) {
        FValue = v;
        Place();
    }
    void Next() {
        ++FValue;
        // just past Min the carry starts afresh (compared wide: Min may be the
        // greatest 64-bit value)
        if (static_cast<__int128>(FValue) <= static_cast<__int128>(FMin) + 1 || FValue >= FMax) return Place();
        FQ += FStepQ;
        FR += FStepR;
        if (FR >= FDen) FR -= FDen, ++FQ;
    }
    std::int64_t Value() const { return FValue <= FMin ? 0 : FValue >= FMax ? FLast : static_cast<std::int64_t>(FQ); }

private:
    void Place() {
        if (FValue <= FMin || FValue >= FMax) return;
        const __int128 num = (static_cast<__int128>(FValue) - FMin) * FLast;
        FQ = num / FDen;
        FR = num % FDen;
    }

    std::int64_t FMin, FMax, FLast;
    __int128 FDen, FStepQ = 0, FStepR = 0;
    std::int64_t FValue = 0;
    __int128 FQ = 0, FR = 0;
};
