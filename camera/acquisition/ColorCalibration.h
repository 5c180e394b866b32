#pragma once
// White balance of colour-camera frames: red and blue samples are scaled
// around the black level, r = Black + (v − Black) × Scale / Divisor (truncated
// toward zero, kept inside 0..65535); green samples are never changed.
//
// The routines do nothing for a divisor of 0, an unknown layout, or an image
// that is not of the expected element type or has no pixel memory.

#include <cstdint>

#include "camera/driver/ZorvikDefinitions.h"
#include "core/ArrayDefs.h"

// Scales the red and blue samples of a raw mosaic frame (dtUInt16, 1 channel,
// every z and t frame) in place; the colour of a sample is given by Layout,
// counted from the top-left pixel of each frame. Callers pass Balance.fDivisor.
void ApplyColorBalanceBayer(const TArray& Raw, const TColorBalance& Balance, std::uint16_t Divisor,
                            std::uint16_t Black, TColorLayout Layout);

// The same balance, set up once and applied one row at a time, so that a row
// can be balanced right before it is used.
class TBayerBalance {
public:
    TBayerBalance(const TColorBalance& Balance, std::uint16_t Divisor, std::uint16_t Black, TColorLayout Layout);
    // False when the balance changes nothing (a divisor of 0, an unknown layout).
    bool Active() const { return fActive; }
    // Row Y (counted from the top of its frame) of Xs samples, in place.
    void Row(std::uint16_t* Row, std::int64_t Xs, std::int64_t Y) const;
    // The same row balanced from From into To (To may be From); an inactive
    // balance copies it.
    void Row(const std::uint16_t* From, std::uint16_t* To, std::int64_t Xs, std::int64_t Y) const;

private:
    void Apply(const std::uint16_t* From, std::uint16_t* To, std::int64_t Xs, std::int64_t Y) const;

    bool fActive = false;
    bool fShift = false;  // by a shift; else through the tables
    bool fVector = false;
    std::int32_t fRedX = 0, fRedY = 0;  // red's place in the 2 × 2 tile
    std::int32_t fRedScale = 0, fBlueScale = 0, fBlack = 0, fShiftBits = 0;
    const std::uint16_t* fRedTable = nullptr;
    const std::uint16_t* fBlueTable = nullptr;
};

// Scales red and blue of every pixel of every frame of a dtColor16 image in place.
void ApplyColorBalanceRGB48(const TArray& Image, const TColorBalance& Balance, std::uint16_t Divisor,
                            std::uint16_t Black);
