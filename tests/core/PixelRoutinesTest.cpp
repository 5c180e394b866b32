// Lookup tables, bit packing, byte order and interleaving: one table of cases per routine.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "core/BinaryUtils.h"
#include "core/ByteOrder.h"
#include "core/Interleave.h"
#include "core/LookUpTables.h"
#include "platform/base/Exceptions.h"
#include "support/OwnedArray.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// ---- lookup tables -------------------------------------------------------------

TEST(LookUpTables, FillLinearLut) {
    // Low and High bound the input, OutMin and OutMax the values written. Entries lists the points
    // worth checking: both ends, their neighbours and the middle.
    struct Row {
        const char* Name;
        std::int64_t Low, High, OutMin, OutMax;
        TDataType Type;
        std::vector<std::pair<int, int>> Entries;  // (entry index, value)
    };
    // Between the bounds the value is OutMin + (i - Low) * (OutMax - OutMin) / (High - Low), with
    // the fraction cut off: entry 11 of the first ramp is 25.5 and gives 25. Entries below Low get
    // OutMin, those from High on get OutMax. With High at or below Low there is no ramp, just a
    // step at High. Values too large for the type wrap: 300 becomes 300 - 256 = 44.
    const Row rows[] = {
        {"ramp 10..20", 10, 20, 0, 255, dtUInt8, {{0, 0}, {10, 0}, {11, 25}, {15, 127}, {19, 229}, {20, 255}, {255, 255}}},
        {"low = high", 20, 20, 0, 255, dtUInt8, {{0, 0}, {19, 0}, {20, 255}, {255, 255}}},
        {"high below low", 30, 10, 0, 255, dtUInt8, {{9, 0}, {10, 255}, {30, 255}, {31, 255}}},
        {"flat", 0, 255, 7, 7, dtUInt8, {{0, 7}, {128, 7}, {255, 7}}},
        {"falling, wrapped to 8 bits", 0, 200, 300, 100, dtUInt8, {{0, 44}, {100, 200}, {200, 100}, {255, 100}}},
        {"colour uses the 8-bit table", 10, 20, 0, 255, dtColor8, {{15, 127}, {20, 255}}},
        {"16-bit", 1000, 3000, 0, 65535, dtUInt16, {{1000, 0}, {2000, 32767}, {3000, 65535}, {65535, 65535}}},
        {"16-bit colour", 1000, 3000, 0, 65535, dtColor16, {{2000, 32767}}},
        // signed: entry 0 is input -32768, entry 32768 is input 0
        {"signed 16-bit", -100, 100, -1000, 1000, dtInt16,
         {{0, -1000}, {32768 - 100, -1000}, {32768, 0}, {32768 + 50, 500}, {65535, 1000}}},
        {"other types do nothing", 0, 10, 0, 255, dtReal32, {{0, 0xAAAA}, {65535, 0xAAAA}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Name);
        // The buffer has room for the widest table, and its pattern shows which entries were left
        // alone. A type without a table must leave 0xAAAA at both ends.
        std::vector<std::uint16_t> table(65536, 0xAAAA);
        FillLinearLut(r.Low, r.High, r.OutMin, r.OutMax, table.data(), r.Type);
        for (auto [index, value] : r.Entries) {
            // The table is read back in the width and sign of one sample, so colour types are read
            // like their single channels. Types that get no table are read as plain 16-bit words,
            // to compare with the pattern.
            int got = SampleDataType(r.Type) == dtUInt8    ? reinterpret_cast<std::uint8_t*>(table.data())[index]
                      : SampleDataType(r.Type) == dtInt16 ? reinterpret_cast<std::int16_t*>(table.data())[index]
                                                           : table[index];
            EXPECT_EQ(got, value) << "entry " << index;
        }
    }
    // the 8-bit table touches 256 bytes only
    std::vector<std::uint8_t> small(300, 9);
    // Entry 256 is the first one past an 8-bit table and must keep its 9.
    FillLinearLut(0, 1, 0, 1, small.data(), dtUInt8);
    EXPECT_EQ(small[256], 9);

    std::vector<std::uint8_t> t8(65536);
    // The index is a 16-bit value and the entry a byte: 32768 * 255 / 65535 is a little over 127.5
    // and is cut to 127.
    FillLinearLut16To8(0, 65535, 0, 255, t8.data());
    EXPECT_EQ(t8[0], 0);
    EXPECT_EQ(t8[32768], 127);
    EXPECT_EQ(t8[65535], 255);
}

TEST(LookUpTables, TableArrays) {
    struct Row {
        TDataType Type;
        int XSize, YSize;
        bool Filled;
    };
    // The number of pixels decides, not the shape: 1 x 256 is filled like 256 x 1, while 65535
    // entries are one too few for 16 bits. Real and colour arrays are not taken as tables, even
    // with a fitting size.
    const Row rows[] = {
        {dtUInt8, 100, 1, false},   {dtUInt8, 256, 1, true},   {dtUInt8, 1, 256, true},
        {dtUInt16, 65535, 1, false}, {dtUInt16, 65536, 1, true}, {dtInt16, 65536, 1, true},
        {dtReal32, 65536, 1, false}, {dtColor8, 256, 1, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(DataTypeToStr(r.Type));
        Owned o(r.Type, 1, r.XSize, r.YSize);
        // Equal output limits make every entry 5, so looking at the first byte is enough to tell
        // whether the table was filled.
        FillLinearLutArray(0, 1, 5, 5, o.a);
        EXPECT_EQ(o.a.DataAs<std::uint8_t>()[0] == 5, r.Filled);
    }
    FillLinearLutArray(0, 1, 5, 5, TArray::CreateTemplate(dtUInt8, 1, 256));  // no memory: nothing

    struct Made {
        TDataType Type;
        int Size;
    };
    // Size 0 stands for a type that has no table; a null array is expected for it, which counts as
    // zero pixels.
    for (Made m : {Made{dtUInt8, 256}, Made{dtUInt16, 65536}, Made{dtInt16, 65536}, Made{dtReal64, 0}, Made{dtColor8, 0}}) {
        Owned o(CreateLutArray(m.Type));
        EXPECT_EQ(o.a.IsNull(), m.Size == 0);
        EXPECT_EQ(o.a.PixelCount(), m.Size);
        if (m.Size) {
            EXPECT_EQ(o.a.DataType(), m.Type);
        }
    }
    Owned lin(CreateLinearLutArray(dtUInt8, 10, 20, 0, 255));
    EXPECT_EQ(lin.a.DataAs<std::uint8_t>()[15], 127);
    // A signed table is indexed by value + 32768, so entry 32768 belongs to input 0, halfway
    // between -5 and 5.
    Owned lin16(CreateLinearLutArray(dtInt16, -1, 1, -5, 5));
    EXPECT_EQ(lin16.a.DataAs<std::int16_t>()[32768], 0);
    EXPECT_TRUE(CreateLinearLutArray(dtReal32, 0, 1, 0, 1).IsNull());
    Owned t8(CreateLut16To8Array());
    EXPECT_EQ(t8.a.DataType(), dtUInt8);
    EXPECT_EQ(t8.a.XSize(), 65536);
}

TEST(LookUpTables, ApplyingTables) {
    // The three 8-bit tables differ, so that a table applied to the wrong channel shows: pixel 1,
    // 2, 3 must become 254, 3, 6. The last entry of plus8 and of plus16 wraps to 0.
    std::uint8_t inv8[256], plus8[256], times2[256];
    std::uint16_t inv16[65536], plus16[65536];
    std::uint8_t high8[65536];
    for (int i = 0; i < 256; ++i) {
        inv8[i] = std::uint8_t(255 - i);
        plus8[i] = std::uint8_t(i + 1);
        times2[i] = std::uint8_t(i * 2);
    }
    for (int i = 0; i < 65536; ++i) {
        inv16[i] = std::uint16_t(65535 - i);
        plus16[i] = std::uint16_t(i + 1);
        high8[i] = std::uint8_t(i >> 8);
    }
    // Routines that work in place change In, the others write to a second buffer; InPlace tells
    // which of the two is compared with Out.
    struct Row {
        const char* Name;
        Bytes In;
        std::function<void(std::uint8_t* in, std::uint8_t* out)> Apply;
        Bytes Out;  // the buffer after (in-place routines) or the destination
        bool InPlace;
    };
    // 16-bit samples lie low byte first: 0x34, 0x12 is 0x1234, and high8 turns it into 0x12. The
    // unaligned row starts at an odd offset in the buffer, so the routine must not rely on word
    // alignment. Bytes past the count, such as the 9 in the first row, must stay. A channel
    // routine writes to its own channel: channel 2 fills bytes 2 and 5 of the destination, and the
    // zeros around them remain.
    const Row rows[] = {
        {"8-bit", {0, 1, 200, 9}, [&](auto* p, auto*) { ApplyLut8(p, 3, inv8); }, {255, 254, 55, 9}, true},
        {"16-bit, unaligned", {0, 0x01, 0x00, 0xFF, 0xFF},
         [&](auto* p, auto*) { ApplyLut16(p + 1, 2, inv16); }, {0, 0xFE, 0xFF, 0x00, 0x00}, true},
        {"16 to 8", {0x34, 0x12, 0xFF, 0xAB}, [&](auto* p, auto* o) { ApplyLut16To8(p, o, 2, high8); }, {0x12, 0xAB}, false},
        {"8-bit channel 1", {1, 2, 3, 4, 5, 6}, [&](auto* p, auto*) { ApplyLut8ToChannel(p, 2, 1, plus8); },
         {1, 3, 3, 4, 6, 6}, true},
        {"8-bit channel 3 does nothing", {1, 2, 3}, [&](auto* p, auto*) { ApplyLut8ToChannel(p, 1, 3, plus8); },
         {1, 2, 3}, true},
        {"8-bit rgb", {1, 2, 3, 4, 5, 6}, [&](auto* p, auto*) { ApplyLut8Rgb(p, 2, inv8, plus8, times2); },
         {254, 3, 6, 251, 6, 12}, true},
        {"16-bit rgb", {1, 0, 2, 0, 3, 0}, [&](auto* p, auto*) { ApplyLut16Rgb(p, 1, inv16, plus16, inv16); },
         {0xFE, 0xFF, 3, 0, 0xFC, 0xFF}, true},
        {"16 to 8 channel 2", {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6},
         [&](auto* p, auto* o) { ApplyLut16To8Channel(p, o, 2, 2, high8); }, {0, 0, 3, 0, 0, 6}, false},
        {"count 0", {7, 7}, [&](auto* p, auto* o) { ApplyLut8(p, 0, inv8); ApplyLut16To8(p, o, 0, high8); }, {7, 7}, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Name);
        // The row's input is copied because routines working in place overwrite it, and the
        // destination starts at zero, which the expected bytes of skipped channels count on.
        Bytes in = r.In, out(r.Out.size(), 0);
        r.Apply(in.data(), out.data());
        EXPECT_EQ(r.InPlace ? in : out, r.Out);
    }
}

// ---- bits ---------------------------------------------------------------------------

TEST(BinaryUtils, UnpackBits) {
    // Width counts pixels and Channels the samples in each, so one row holds Width * Channels
    // samples of Bits bits.
    struct Row {
        const char* Name;
        Bytes Source;
        int Width, Channels, Rows, Bits;
        Bytes Expect;  // compared with the start of a 0xEE-filled destination
    };
    // Samples are taken from the high bits down: 0x1B is 00 01 10 11 and gives 0, 1, 2, 3. Every
    // row starts on a new byte, so ten 1-bit samples use two bytes and the last six bits are
    // padding. The 0xEE after the samples proves that writing stops there, and in the rows that do
    // nothing, that it did not begin.
    const Row rows[] = {
        {"1-bit row of 10", {0xA5, 0xC0}, 10, 1, 1, 1, {1, 0, 1, 0, 0, 1, 0, 1, 1, 1, 0xEE}},
        {"second row starts at byte 2", {0xA5, 0xC0, 0xFF, 0x80}, 10, 1, 2, 1,
         {1, 0, 1, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0xEE}},
        {"channels count as samples", {0xB4}, 2, 3, 1, 1, {1, 0, 1, 1, 0, 1, 0xEE}},
        {"2-bit", {0x1B, 0xC0}, 5, 1, 1, 2, {0, 1, 2, 3, 3, 0xEE}},
        {"4-bit, two rows", {0x12, 0x30, 0x45, 0x60}, 3, 1, 2, 4, {1, 2, 3, 4, 5, 6, 0xEE}},
        {"4-bit, whole bytes", {0xF0, 0x0F}, 4, 1, 1, 4, {15, 0, 0, 15, 0xEE}},
        {"3 bits do nothing", {0xFF}, 2, 1, 1, 3, {0xEE}},
        {"width 0 does nothing", {0xFF}, 0, 1, 1, 1, {0xEE}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Name);
        Bytes dest(32, 0xEE);
        UnpackBits(r.Source.data(), dest.data(), r.Width, r.Channels, r.Rows, r.Bits);
        EXPECT_EQ(Bytes(dest.begin(), dest.begin() + std::ptrdiff_t(r.Expect.size())), r.Expect);
    }
}

TEST(BinaryUtils, BytesToBitsAndBack) {
    struct Row {
        const char* Name;
        Bytes Source;
        std::uint64_t Before[2], After[2];
    };
    // Source byte i sets or clears bit i, counted from the low end, the opposite of UnpackBits. In
    // the first row bits 0 to 3 become 0, 1, 0, 1, which turns 0xF5 into 0xFA and leaves the high
    // half alone. Byte 64 of the long row lands in bit 0 of the second word, so 0xF0 becomes 0xF1.
    const Row rows[] = {
        {"bits 1 and 3 set, 0 and 2 cleared, the rest kept", {0, 7, 0, 1}, {0xF5, 0}, {0xFA, 0}},
        {"nine bytes", {1, 0, 0, 0, 0, 0, 0, 0x80, 5}, {0, 0}, {0x181, 0}},
        {"into the second word", Bytes(65, 0x10), {0, 0xF0}, {~0ull, 0xF1}},
        {"count 0", {}, {0x55, 0}, {0x55, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Name);
        std::uint64_t bits[2] = {r.Before[0], r.Before[1]};
        BytesToBits(r.Source.data(), bits, std::int64_t(r.Source.size()));
        EXPECT_EQ(bits[0], r.After[0]);
        EXPECT_EQ(bits[1], r.After[1]);
        // and back: every byte becomes 0 or 1
        Bytes back(r.Source.size() + 1, 0xEE);
        BitsToBytes(bits, back.data(), std::int64_t(r.Source.size()));
        for (std::size_t i = 0; i < r.Source.size(); ++i) EXPECT_EQ(back[i], r.Source[i] ? 1 : 0) << i;
        // The buffer is one byte longer than the count, so that a write past the end would show
        // here.
        EXPECT_EQ(back.back(), 0xEE);
    }
}

TEST(BinaryUtils, ReverseInvertAndRowBytes) {
    struct Row {
        const char* Name;
        std::function<void(std::uint8_t*, std::int64_t)> Apply;
        Bytes In, Out;
    };
    // Reversal stays inside a byte: 0x12 is 00010010 and becomes 01001000, or 0x48, while the
    // order of the bytes is kept. The inverted lengths, 9 and 3, are no multiples of eight, so a
    // routine working in larger units must also get its last bytes right.
    const Row rows[] = {
        {"reverse", ReverseBitOrder, {0x01, 0xA5, 0x0F, 0x12, 0x80}, {0x80, 0xA5, 0xF0, 0x48, 0x01}},
        {"invert 9", InvertBuffer, {0, 1, 2, 3, 4, 5, 6, 7, 0xFF}, {0xFF, 0xFE, 0xFD, 0xFC, 0xFB, 0xFA, 0xF9, 0xF8, 0}},
        {"invert 3", InvertBuffer, {0, 0x0F, 0xF0}, {0xFF, 0xF0, 0x0F}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Name);
        Bytes b = r.In;
        b.push_back(0x5A);  // beyond the count
        r.Apply(b.data(), std::int64_t(r.In.size()));
        EXPECT_EQ(Bytes(b.begin(), b.end() - 1), r.Out);
        EXPECT_EQ(b.back(), 0x5A);
    }
    // Bits are rounded up to whole bytes: 3 samples of 4 bits are 12 bits and take 2 bytes. A
    // width of 0 takes none.
    EXPECT_EQ(PackedRowBytes(10, 1), 2);
    EXPECT_EQ(PackedRowBytes(3, 4), 2);
    EXPECT_EQ(PackedRowBytes(5, 2), 2);
    EXPECT_EQ(PackedRowBytes(0, 1), 0);
}

// ---- byte order ----------------------------------------------------------------------

TEST(ByteOrder, Swaps) {
    struct Row {
        const char* Name;
        std::function<void(std::uint8_t*)> Apply;
        Bytes In, Out;
    };
    // The count is in elements, not bytes, and the spare byte in some rows must stay. A compound
    // type is swapped within its parts: complex32 reverses two groups of four bytes, so the real
    // part still comes first. Swapping red and blue in 16-bit colour exchanges whole words and
    // keeps the two bytes of each in order: 1, 2 moves to the end as 1, 2.
    const Row rows[] = {
        {"16", [](auto* p) { SwapBytes16(p, 2); }, {1, 2, 3, 4, 5}, {2, 1, 4, 3, 5}},
        {"16 unaligned", [](auto* p) { SwapBytes16(p + 1, 1); }, {1, 2, 3}, {1, 3, 2}},
        {"32", [](auto* p) { SwapBytes32(p, 1); }, {1, 2, 3, 4}, {4, 3, 2, 1}},
        {"64", [](auto* p) { SwapBytes64(p, 1); }, {1, 2, 3, 4, 5, 6, 7, 8}, {8, 7, 6, 5, 4, 3, 2, 1}},
        {"by size 4", [](auto* p) { SwapBytesBySize(4, p, 1); }, {1, 2, 3, 4}, {4, 3, 2, 1}},
        {"by size 3 does nothing", [](auto* p) { SwapBytesBySize(3, p, 1); }, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"count 0", [](auto* p) { SwapBytes64(p, 0); }, {1, 2}, {1, 2}},
        {"complex32", [](auto* p) { SwapBytesByDataType(dtComplex32, p, 1); }, {1, 2, 3, 4, 5, 6, 7, 8},
         {4, 3, 2, 1, 8, 7, 6, 5}},
        {"colour16", [](auto* p) { SwapBytesByDataType(dtColor16, p, 1); }, {1, 2, 3, 4, 5, 6}, {2, 1, 4, 3, 6, 5}},
        {"real64", [](auto* p) { SwapBytesByDataType(dtReal64, p, 1); }, {1, 2, 3, 4, 5, 6, 7, 8},
         {8, 7, 6, 5, 4, 3, 2, 1}},
        {"int16", [](auto* p) { SwapBytesByDataType(dtInt16, p, 1); }, {1, 2}, {2, 1}},
        {"colour8 unchanged", [](auto* p) { SwapBytesByDataType(dtColor8, p, 2); }, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
        {"red/blue 8", [](auto* p) { SwapRedBlue8(p, 2); }, {1, 2, 3, 4, 5, 6, 7}, {3, 2, 1, 6, 5, 4, 7}},
        {"red/blue 16", [](auto* p) { SwapRedBlue16(p, 1); }, {1, 2, 3, 4, 5, 6}, {5, 6, 3, 4, 1, 2}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Name);
        Bytes b = r.In;
        r.Apply(b.data());
        EXPECT_EQ(b, r.Out);
    }
}

TEST(ByteOrder, WholeArrays) {
    Owned words(dtUInt16, 4, 2, 2);  // 16 words
    // The high byte is 1 and the low byte is the index, so every word is different: word 5 is
    // 0x0105 and must become 0x0501, which is (5 << 8) | 1.
    for (int i = 0; i < 16; ++i) words.a.DataAs<std::uint16_t>()[i] = std::uint16_t(0x0100 + i);
    SwapArrayByteOrder(words.a);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(words.a.DataAs<std::uint16_t>()[i], (i << 8) | 1) << i;

    struct Row {
        TDataType Type;
        Bytes In, Out;
    };
    // Grey data has no red or blue and comes back unchanged, so callers may pass it without
    // checking the type first.
    const Row rows[] = {
        {dtColor8, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}},
        {dtColor16, {1, 2, 3, 4, 5, 6}, {5, 6, 3, 4, 1, 2}},
        {dtUInt8, {1, 2, 3}, {1, 2, 3}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(DataTypeToStr(r.Type));
        // The X size follows from the bytes given: six bytes are two pixels of 8-bit colour but
        // one of 16-bit colour.
        Owned o(r.Type, 1, int(r.In.size() / DataTypeSize(r.Type, 1)));
        std::memcpy(o.a.Data(), r.In.data(), r.In.size());
        SwapRedBlue(o.a);
        EXPECT_EQ(o.Bytes(), r.Out);
    }
}

// ---- interleaving ----------------------------------------------------------------------

TEST(Interleave, Blocks) {
    // Every source byte equals its own offset, so the expected bytes can be read as the positions
    // they came from.
    Bytes seq(20);
    for (int i = 0; i < 20; ++i) seq[i] = std::uint8_t(i);
    struct Row {
        const char* Name;
        std::function<void(const std::uint8_t* src, std::uint8_t* dst)> Apply;
        Bytes Dest;  // start of a 0xEE-filled destination, or the buffer itself for in-place
    };
    // The numbers after the buffers in a gather or scatter are block count, block size, step
    // between block starts, and offset of the first block. Three blocks of 2 with step 5 from
    // offset 1 are read at 1, 6 and 11. Scattering applies step and offset to the destination and
    // leaves the bytes between the blocks alone. In the gap variant a gap of 1 comes before each
    // block of 2, so reading starts at offset 1.
    const Row rows[] = {
        {"gather", [](auto* s, auto* d) { GatherBlocks(s, d, 3, 2, 5, 1); }, {1, 2, 6, 7, 11, 12, 0xEE}},
        {"gather odd block", [](auto* s, auto* d) { GatherBlocks(s, d, 2, 5, 7, 0); }, {0, 1, 2, 3, 4, 7, 8, 9, 10, 11, 0xEE}},
        {"gather none", [](auto* s, auto* d) { GatherBlocks(s, d, 0, 2, 5, 1); }, {0xEE}},
        {"scatter", [](auto* s, auto* d) { ScatterBlocks(s, d, 2, 2, 3, 1); }, {0xEE, 0, 1, 0xEE, 2, 3, 0xEE}},
        {"gather after gap", [](auto* s, auto* d) { GatherBlocksAfterGap(s, d, 2, 1, 2); }, {1, 2, 4, 5, 0xEE}},
        {"compact", [](auto*, auto* d) { Bytes b{'a', 'b', 'g', 'c', 'd', 'g', 'e', 'f', 'g'}; std::memcpy(d, b.data(), 9);
                                           // Blocks of 2 move down over the gaps of 1, so block 2
                                           // goes from offset 6 to 4. Nothing is cleared behind
                                           // them: the old e, f, g at offsets 6 to 8 remain. A
                                           // single block is already in place, so nothing moves.
                                           CompactBlocksInPlace(d, 3, 2, 1); },
         {'a', 'b', 'c', 'd', 'e', 'f', 'e', 'f', 'g', 0xEE}},
        {"compact one block", [](auto*, auto* d) { d[0] = 1; d[1] = 9; d[2] = 2; CompactBlocksInPlace(d, 1, 1, 1); },
         {1, 9, 2, 0xEE}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Name);
        Bytes dest(32, 0xEE);
        r.Apply(seq.data(), dest.data());
        EXPECT_EQ(Bytes(dest.begin(), dest.begin() + std::ptrdiff_t(r.Dest.size())), r.Dest);
    }
}

TEST(Interleave, AlignRows) {
    // Allocated four wide and then narrowed to three, so that the memory has room for the rows to
    // be spread apart in place.
    Owned o(dtUInt8, 1, 4, 3);  // 16 bytes of memory
    o.a.SetConfig(dtNull, 0, 3);  // now 3 × 3
    for (int i = 0; i < 9; ++i) o.a.DataAs<std::uint8_t>()[i] = std::uint8_t(i + 1);
    AlignRows(o.a, 3);  // not larger: nothing
    AlignRows(o.a, 2);
    EXPECT_EQ(Bytes(o.a.DataAs<std::uint8_t>(), o.a.DataAs<std::uint8_t>() + 9), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // The last row has to move first: row 1 goes from offset 3 to 4 and would otherwise overwrite
    // offset 6, where row 2 still begins. The 4 and the 8 in the gaps are leftovers of the old
    // rows.
    AlignRows(o.a, 4);
    // rows at 0, 4 and 8; the gaps keep what was there
    EXPECT_EQ(Bytes(o.a.DataAs<std::uint8_t>(), o.a.DataAs<std::uint8_t>() + 12),
              (Bytes{1, 2, 3, 4, 4, 5, 6, 8, 7, 8, 9, 0}));
}

TEST(Interleave, SplitComponents) {
    // DestX and DestY give the size of the target, which may be wider than the two pixels of the
    // source.
    struct Row {
        TDataType Source;
        Bytes Pixels;  // two pixels
        TDataType Dest;
        int DestX, DestY;
        Bytes Rows;  // dest data afterwards
    };
    auto f32 = [](float a, float b) {
        Bytes r(8);
        std::memcpy(r.data(), &a, 4);
        std::memcpy(r.data() + 4, &b, 4);
        return r;
    };
    Bytes c32 = f32(1, 2);
    Bytes c32b = f32(3, 4);
    c32.insert(c32.end(), c32b.begin(), c32b.end());
    Bytes re = f32(1, 3), im = f32(2, 4);
    Bytes planes = re;
    planes.insert(planes.end(), im.begin(), im.end());
    // Row y of the target receives component y of all pixels. The complex pixels (1, 2) and (3, 4)
    // become a row of real parts 1, 3 and a row of imaginary parts 2, 4. In the 8-bit colour case
    // the target is three wide for two pixels, and the third byte of each row stays 0.
    const Row rows[] = {
        {dtComplex32, c32, dtReal32, 2, 2, planes},
        {dtColor8, {1, 2, 3, 4, 5, 6}, dtUInt8, 3, 3, {1, 4, 0, 2, 5, 0, 3, 6, 0}},
        {dtColor16, {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0}, dtUInt16, 2, 3, {1, 0, 4, 0, 2, 0, 5, 0, 3, 0, 6, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(DataTypeToStr(r.Source));
        Owned src(r.Source, 1, 2);
        std::memcpy(src.a.Data(), r.Pixels.data(), r.Pixels.size());
        Owned dst(r.Dest, 1, r.DestX, r.DestY);
        SplitComponents(src.a, dst.a);
        EXPECT_EQ(dst.Bytes(), r.Rows);
        // One row is too few for any of these sources, which have two or three components. The
        // narrow target below has rows enough but room for one pixel instead of two.
        Owned fewRows(r.Dest, 1, 2, 1);
        EXPECT_THROW(SplitComponents(src.a, fewRows.a), EArgumentError);
        Owned narrow(r.Dest, 1, 1, 3);
        EXPECT_THROW(SplitComponents(src.a, narrow.a), EArgumentError);
    }
    // The size would fit two colour pixels, so the type alone causes the exception: 8-bit colour
    // needs an 8-bit target.
    Owned wrong(dtUInt16, 1, 2, 3);
    Owned col8(dtColor8, 1, 2);
    EXPECT_THROW(SplitComponents(col8.a, wrong.a), EArgumentError);
    // sources that are not one-channel complex or colour do nothing
    Owned two(dtComplex64, 2, 2);
    Owned grey(dtUInt8, 1, 2);
    Owned target(dtReal64, 1, 2, 2);
    // A mark that must survive both calls. An unsuitable source is passed over without an
    // exception, unlike an unsuitable target, so callers get no sign that nothing was split.
    target.a.DataAs<double>()[0] = 9;
    SplitComponents(two.a, target.a);
    SplitComponents(grey.a, target.a);
    EXPECT_EQ(target.a.DataAs<double>()[0], 9);
}

}  // namespace
