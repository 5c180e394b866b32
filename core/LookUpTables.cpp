/*
 * Turns a linear intensity ramp into a table with one output per possible input, so that mapping a
 * pixel is only an indexed read. The fill functions end in FillRamp, apart from a constant 8-bit
 * table; the array variants check type and length before passing on the raw pointer. The Apply
 * functions work on raw memory and check neither table nor buffer size, so a table must be full
 * length and filled before it is applied. No state is kept between calls.
 */
#include "core/LookUpTables.h"

#include <algorithm>
#include <cstring>

namespace {

using Byte = std::uint8_t;

// Copies through memcpy because pixel data arrives as bytes: p may be at an odd address, where
// reading through a 16-bit pointer would be undefined.
template <typename T>
T LoadAt(const Byte* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
void StoreAt(Byte* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// Fills entries for the inputs first .. last (entry 0 holds `first`).
template <typename Entry>
void FillRamp(Entry* table, std::int64_t first, std::int64_t last, std::int64_t low, std::int64_t high,
              std::int64_t outMin, std::int64_t outMax) {
    // The casts keep only the low bits of limits outside the entry's range: 300 becomes 44 in an
    // 8-bit table.
    const auto lo = static_cast<Entry>(outMin);
    const auto hi = static_cast<Entry>(outMax);
    // differences in floating point: absurd limits must not overflow 64 bits
    const double span = double(high) - double(low);
    // Negative when outMin > outMax, which gives a falling ramp by the same formula.
    const double range = double(outMax) - double(outMin);
    for (std::int64_t v = first; v <= last; ++v) {
        // The division is reached only for low < v < high, so span is positive there. With low
        // 100, high 200 and outputs 0 to 255, v = 150 gives 127.5, stored as 127. The sum is
        // unsigned so that it wraps instead of overflowing.
        Entry e;
        if (v >= high) e = hi;  // wins over the lower rule when high <= low
        else if (v <= low) e = lo;
        else
            e = static_cast<Entry>(std::uint64_t(outMin) +
                                   std::uint64_t(TruncToInt64((double(v) - double(low)) / span * range)));
        // Subtracting `first` puts the signed input -32768 in entry 0 and input 0 in entry 32768.
        table[v - first] = e;
    }
}

}  // namespace

void FillLinearLut(std::int64_t low, std::int64_t high, std::int64_t outMin, std::int64_t outMax, void* table,
                   TDataType dataType) {
    switch (SampleDataType(dataType)) {
        case dtUInt8:
            // Equal limits make every entry the same, so this matches what the ramp would give.
            if (outMin == outMax) std::memset(table, static_cast<Byte>(outMin), Lut8Size);
            else FillRamp(static_cast<Byte*>(table), 0, 255, low, high, outMin, outMax);
            break;
        case dtUInt16: FillRamp(static_cast<std::uint16_t*>(table), 0, 65535, low, high, outMin, outMax); break;
        case dtInt16: FillRamp(static_cast<std::int16_t*>(table), -32768, 32767, low, high, outMin, outMax); break;
        default: break;
    }
}

void FillLinearLut16To8(std::int64_t low, std::int64_t high, std::int64_t outMin, std::int64_t outMax,
                        std::uint8_t* table) {
    FillRamp(table, 0, 65535, low, high, outMin, outMax);
}

void FillLinearLutArray(std::int64_t low, std::int64_t high, std::int64_t outMin, std::int64_t outMax,
                        const TArray& table) {
    if (!table.IsAllocated()) return;
    // Tests the array's own type without SampleDataType, so a dtColor8 array is left alone here
    // although FillLinearLut accepts that type.
    switch (table.DataType()) {
        case dtUInt8:
            if (table.MaxDimension() >= Lut8Size) FillLinearLut(low, high, outMin, outMax, table.Data(), dtUInt8);
            break;
        case dtUInt16:
        case dtInt16:
            if (table.MaxDimension() >= Lut16Size)
                FillLinearLut(low, high, outMin, outMax, table.Data(), table.DataType());
            break;
        default: break;
    }
}

TArray CreateLutArray(TDataType dataType) {
    switch (dataType) {
        case dtUInt8: return TArray::Create(dtUInt8, 1, Lut8Size);
        case dtUInt16:
        case dtInt16: return TArray::Create(dataType, 1, Lut16Size);
        default: return TArray::Null();
    }
}

TArray CreateLinearLutArray(TDataType dataType, std::int64_t low, std::int64_t high, std::int64_t outMin,
                            std::int64_t outMax) {
    TArray a = CreateLutArray(dataType);
    if (a.IsAllocated()) FillLinearLutArray(low, high, outMin, outMax, a);
    return a;
}

// Fill this with FillLinearLut16To8: FillLinearLutArray sees dtUInt8 and would write just the
// first 256 entries.
TArray CreateLut16To8Array() { return TArray::Create(dtUInt8, 1, Lut16Size); }

void ApplyLut8(void* buffer, std::int64_t count, const std::uint8_t* table) {
    auto* p = static_cast<Byte*>(buffer);
    for (std::int64_t i = 0; i < count; ++i) p[i] = table[p[i]];
}

// The raw word is the index, so a dtInt16 table does not fit: -32768 is stored as word 32768, but
// its entry is 0.
void ApplyLut16(void* buffer, std::int64_t count, const std::uint16_t* table) {
    auto* p = static_cast<Byte*>(buffer);
    for (std::int64_t i = 0; i < count; ++i, p += 2) StoreAt<std::uint16_t>(p, table[LoadAt<std::uint16_t>(p)]);
}

void ApplyLut16To8(const void* source, void* dest, std::int64_t count, const std::uint8_t* table) {
    auto* s = static_cast<const Byte*>(source);
    auto* d = static_cast<Byte*>(dest);
    // Byte i is written after word i is read, so dest may equal source.
    for (std::int64_t i = 0; i < count; ++i, s += 2) d[i] = table[LoadAt<std::uint16_t>(s)];
}

void ApplyLut8ToChannel(void* buffer, std::int64_t count, std::int32_t channel, const std::uint8_t* table) {
    if (channel < 0 || channel > 2) return;
    auto* p = static_cast<Byte*>(buffer) + channel;
    for (std::int64_t i = 0; i < count; ++i, p += 3) *p = table[*p];
}

void ApplyLut8Rgb(void* buffer, std::int64_t count, const std::uint8_t* redTable, const std::uint8_t* greenTable,
                  const std::uint8_t* blueTable) {
    auto* p = static_cast<Byte*>(buffer);
    for (std::int64_t i = 0; i < count; ++i, p += 3) {
        p[0] = redTable[p[0]];
        p[1] = greenTable[p[1]];
        p[2] = blueTable[p[2]];
    }
}

void ApplyLut16Rgb(void* buffer, std::int64_t count, const std::uint16_t* redTable, const std::uint16_t* greenTable,
                   const std::uint16_t* blueTable) {
    auto* p = static_cast<Byte*>(buffer);
    for (std::int64_t i = 0; i < count; ++i, p += 6) {
        StoreAt<std::uint16_t>(p, redTable[LoadAt<std::uint16_t>(p)]);
        StoreAt<std::uint16_t>(p + 2, greenTable[LoadAt<std::uint16_t>(p + 2)]);
        StoreAt<std::uint16_t>(p + 4, blueTable[LoadAt<std::uint16_t>(p + 4)]);
    }
}

void ApplyLut16To8Channel(const void* source, void* dest, std::int64_t count, std::int32_t channel,
                          const std::uint8_t* table) {
    // Another channel would start the stride in a neighbouring pixel and run past the buffer at
    // the end.
    if (channel < 0 || channel > 2) return;
    auto* s = static_cast<const Byte*>(source) + 2 * channel;
    auto* d = static_cast<Byte*>(dest) + channel;
    // The other two dest bytes stay as they are, so three calls, one per channel, fill a pixel.
    // Here dest must not overlap source, or one call would overwrite words the next still needs.
    for (std::int64_t i = 0; i < count; ++i, s += 6, d += 3) *d = table[LoadAt<std::uint16_t>(s)];
}
