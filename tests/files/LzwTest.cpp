#include "files/Lzw.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/OwnedArray.h"

namespace {

// Packs codes most significant bit first; the width follows the decoder's
// table (it grows after codes 510, 1022 and 2046 are assigned), which the
// caller tells by the widths.
struct TCodeWriter {
    std::vector<std::uint8_t> Bytes;
    std::int64_t Bits = 0;
    void Put(std::uint32_t code, std::uint32_t width) {
        for (std::int32_t b = std::int32_t(width) - 1; b >= 0; --b) {
            if (Bits % 8 == 0) Bytes.push_back(0);
            if ((code >> b) & 1) Bytes.back() |= std::uint8_t(0x80 >> (Bits % 8));
            ++Bits;
        }
    }
};

std::vector<std::uint8_t> Decode(const TCodeWriter& w, std::int64_t outSize = 64) {
    std::vector<std::uint8_t> out(std::size_t(outSize) + 8, 0xEE);  // a guard beyond the buffer
    const std::int64_t n = LzwDecode(w.Bytes.data(), w.Bits, out.data(), outSize);
    for (std::size_t i = std::size_t(outSize); i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << "written past the end";
    out.resize(std::size_t(n));
    return out;
}

TCodeWriter Codes(std::initializer_list<std::uint32_t> codes) {
    TCodeWriter w;
    for (std::uint32_t c : codes) w.Put(c, 9);
    return w;
}

TEST(LzwDecode, CodeSequences) {
    using V = std::vector<std::uint8_t>;
    EXPECT_EQ(Decode(Codes({256, 65, 66, 258, 257})), (V{65, 66, 65, 66}));
    EXPECT_EQ(Decode(Codes({256, 65, 258, 257})), (V{65, 65, 65}));
    // no clear code first: decodes all the same
    EXPECT_EQ(Decode(Codes({65, 66, 258, 257})), (V{65, 66, 65, 66}));
    // a clear in the middle empties the table: 258 is free again
    EXPECT_EQ(Decode(Codes({256, 65, 66, 256, 67, 259, 257})), (V{65, 66, 67}));
    EXPECT_EQ(Decode(Codes({256, 65, 66, 256, 67, 258, 257})), (V{65, 66, 67, 67, 67}));
    // a code above the next free code, or a table code before any entry, ends the strip
    EXPECT_EQ(Decode(Codes({256, 65, 300, 66, 257})), (V{65}));
    EXPECT_EQ(Decode(Codes({256, 258, 65, 257})), V{});
    EXPECT_EQ(Decode(Codes({256, 259, 257})), V{});
    // no end code: the input's end ends the strip
    EXPECT_EQ(Decode(Codes({256, 65, 66})), (V{65, 66}));
    // output beyond the buffer is dropped
    EXPECT_EQ(Decode(Codes({256, 65, 66, 258, 258, 257}), 5), (V{65, 66, 65, 66, 65}));
    EXPECT_EQ(Decode(Codes({256, 65, 258, 259, 257}), 4), (V{65, 65, 65, 65}));
    EXPECT_EQ(LzwDecode(nullptr, 9, nullptr, 0), 0);
}

TEST(LzwDecode, TheWidthGrowsRightAfterCode510) {
    // 253 pairs of new strings: the literals 0..252 assign codes 258..510
    TCodeWriter w;
    w.Put(256, 9);
    std::vector<std::uint8_t> expected;
    for (std::uint32_t i = 0; i <= 253; ++i) {
        w.Put(i, 9);  // literal i; from the second on each assigns a code (258 + i - 1)
        expected.push_back(std::uint8_t(i));
    }
    // the literal 253 assigned code 510: from here on codes take 10 bits
    w.Put(258, 10);  // "0 1"
    expected.push_back(0);
    expected.push_back(1);
    w.Put(257, 10);
    EXPECT_EQ(Decode(w, 1024), expected);

    // one code later, read as 9 bits, the same stream goes wrong
    TCodeWriter late;
    late.Put(256, 9);
    for (std::uint32_t i = 0; i <= 253; ++i) late.Put(i, 9);
    late.Put(258, 9);
    late.Put(257, 9);
    EXPECT_NE(Decode(late, 1024), expected);
}

TEST(UndoPredictor, RowsWrapAroundInTheirWidth) {
    Owned bytes(dtUInt8, 1, 4, 2);
    const std::uint8_t b[] = {10, 1, 1, 1, 255, 1, 2, 3};
    std::memcpy(bytes.b(), b, 8);
    UndoPredictor(bytes.a, 2);
    EXPECT_EQ(bytes.Bytes(), (std::vector<std::uint8_t>{10, 11, 12, 13, 255, 0, 2, 5}));

    Owned words(dtUInt16, 1, 2, 1);
    words.p()[0] = 65535;
    words.p()[1] = 1;
    UndoPredictor(words.a, 2);
    EXPECT_EQ(words.p()[1], 0);
    UndoPredictor(words.a, 1);  // no predictor: unchanged
    EXPECT_EQ(words.p()[1], 0);

    // colour and multi-channel grey pixels: each sample position on its own
    Owned colour(dtColor8, 1, 3, 1);
    const std::uint8_t c[] = {1, 2, 3, 1, 1, 1, 255, 0, 1};
    std::memcpy(colour.b(), c, 9);
    UndoPredictor(colour.a, 2);
    EXPECT_EQ(colour.Bytes(), (std::vector<std::uint8_t>{1, 2, 3, 2, 3, 4, 1, 3, 5}));
    Owned grey2(dtUInt16, 2, 3, 1);
    const std::uint16_t g[] = {100, 5, 1, 1, 1, 0xFFFF};
    std::memcpy(grey2.b(), g, sizeof g);
    UndoPredictor(grey2.a, 2);
    EXPECT_EQ(std::vector<std::uint16_t>(grey2.p(), grey2.p() + 6), (std::vector<std::uint16_t>{100, 5, 101, 6, 102, 5}));

    Owned ints(dtInt32, 1, 2, 1);
    ints.a.DataAs<std::uint32_t>()[0] = 0xFFFFFFFF;
    ints.a.DataAs<std::uint32_t>()[1] = 2;
    UndoPredictor(ints.a, 2);
    EXPECT_EQ(ints.a.DataAs<std::uint32_t>()[1], 1u);
    Owned reals(dtReal32, 1, 2, 1);
    reals.a.DataAs<float>()[1] = 1.5f;
    UndoPredictor(reals.a, 2);  // not an integer type
    EXPECT_EQ(reals.a.DataAs<float>()[1], 1.5f);
}

}  // namespace
