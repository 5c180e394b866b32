/*
 * Checks the tables that turn brightness, contrast and gamma into byte mappings, for one grey
 * channel and for three colour channels. ComputeBcgLimits is tested by itself in percent. The byte
 * tables are then compared with formulas worked out by hand, and the single tables in turn serve
 * as the reference for the three parts of a balance table.
 */
#include "display/Adjustment.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/OwnedArray.h"

namespace {

// Builds a fresh table for the given brightness, contrast and gamma and returns its bytes by
// value, so that whole tables can be compared with EXPECT_EQ.
std::vector<std::uint8_t> Table(std::int32_t b, std::int32_t c, float g) {
    Owned t(CreateLookUpTable());
    BuildLookUpTable(t.a, b, c, g);
    return t.Bytes();
}

TEST(Adjustment, Limits) {
    struct Case {
        std::int32_t b, c, inLo, inHi, outLo, outHi;
    };
    // Contrast 50 narrows the input to 25..75, while -50 narrows the output instead. Brightness 40
    // moves the line by half of itself, 20: input 0..80 gives output 20..100. The odd contrast 33
    // is halved to 16. The last case must still give limits within 0..100.
    for (const Case& k : {Case{0, 50, 25, 75, 0, 100}, Case{40, 0, 0, 80, 20, 100}, Case{-40, 0, 20, 100, 0, 80},
                          Case{0, -50, 0, 100, 25, 75}, Case{0, 100, 50, 50, 0, 100}, Case{0, -100, 0, 100, 50, 50},
                          Case{0, 33, 16, 84, 0, 100}, Case{100, 100, 0, 0, 0, 100}, Case{-100, -100, 0, 100, 0, 0},
                          Case{1000, INT32_MIN, 0, 100, 100, 100}}) {
        std::int32_t a, b, c, d;
        ComputeBcgLimits(k.b, k.c, a, b, c, d);
        EXPECT_EQ(a, k.inLo) << k.b << "/" << k.c;
        EXPECT_EQ(b, k.inHi) << k.b << "/" << k.c;
        EXPECT_EQ(c, k.outLo) << k.b << "/" << k.c;
        EXPECT_EQ(d, k.outHi) << k.b << "/" << k.c;
    }
}

TEST(Adjustment, LookUpTables) {
    auto identity = Table(0, 0, 1);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(identity[i], i);

    auto c50 = Table(0, 50, 1);
    EXPECT_EQ(c50[0], 0);
    EXPECT_EQ(c50[64], 0);
    // 25 % and 75 % of 255 round to bytes 64 and 191, 127 steps apart; one step in gives 2.007,
    // cut to 2.
    EXPECT_EQ(c50[65], std::uint8_t(1.0 / 127 * 255));
    EXPECT_EQ(c50[128], 128);
    EXPECT_EQ(c50[190], std::uint8_t(126.0 / 127 * 255));
    EXPECT_EQ(c50[191], 255);

    auto b40 = Table(40, 0, 1);  // bytes 0 / 204 / 51 / 255
    EXPECT_EQ(b40[0], 51);
    EXPECT_EQ(b40[102], 51 + std::uint8_t(102.0 / 204 * 204));
    EXPECT_EQ(b40[204], 255);
    auto bm40 = Table(-40, 0, 1);  // bytes 51 / 255 / 0 / 204
    EXPECT_EQ(bm40[51], 0);
    EXPECT_EQ(bm40[153], std::uint8_t(102.0 / 204 * 204));
    EXPECT_EQ(bm40[255], 204);

    auto cm50 = Table(0, -50, 1);
    EXPECT_EQ(cm50[0], 64);
    EXPECT_EQ(cm50[255], 191);
    auto c100 = Table(0, 100, 1);
    // Both input limits meet at 50 %, byte 128, so the table becomes a step with no division by a
    // zero width.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(c100[i], i < 128 ? 0 : 255) << i;
    auto cm100 = Table(0, -100, 1);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(cm100[i], 128);
    auto c33 = Table(0, 33, 1);  // half 16: bytes 41 / 214
    EXPECT_EQ(c33[41], 0);
    EXPECT_EQ(c33[42], 1);
    EXPECT_EQ(c33[214], 255);

    auto g2 = Table(0, 0, 2);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(g2[i], std::uint8_t(std::sqrt(i / 255.0) * 255)) << i;
    EXPECT_EQ(g2[64], 127);
    // Gamma 0 acts as 1, a negative gamma as its absolute value, and the rest is held to 0.1..10.
    EXPECT_EQ(Table(0, 0, 0), identity);
    EXPECT_EQ(Table(0, 0, -2), g2);
    EXPECT_EQ(Table(0, 0, 50), Table(0, 0, 10));
    EXPECT_EQ(Table(0, 0, 0.01f), Table(0, 0, 0.1f));
    EXPECT_EQ(Table(500, 0, 1), Table(100, 0, 1));

    Owned wrong(dtUInt8, 1, 255);
    BuildLookUpTable(wrong.a, 0, 0, 1);  // not a look-up table: nothing
    EXPECT_EQ(wrong.b()[200], 0);
    EXPECT_FALSE(IsLookUpTable(TArray::CreateTemplate(dtUInt8, 1, 256)));  // no memory
    EXPECT_FALSE(IsLookUpTable(wrong.a));
}

TEST(Adjustment, BalanceTables) {
    Owned t(CreateBalanceTable());
    ASSERT_TRUE(IsBalanceTable(t.a));
    EXPECT_FALSE(IsLookUpTable(t.a));
    // Each balance holds red, green and blue in that order, and the table stores them as three
    // runs of 256 bytes.
    BuildBalanceTable(t.a, TIBalance{40, 0, 0}, TIBalance{0, 50, 0}, TRBalance{1, 1, 2});
    const auto bytes = t.Bytes();
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 256), Table(40, 0, 1));
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 256, bytes.begin() + 512), Table(0, 50, 1));
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 512, bytes.end()), Table(0, 0, 2));

    ComposeBalanceTable(t.a, TArray::Null());  // nothing
    EXPECT_EQ(t.Bytes(), bytes);
    Owned inv(CreateLookUpTable());
    for (int i = 0; i < 256; ++i) inv.b()[i] = std::uint8_t(255 - i);
    ComposeBalanceTable(t.a, inv.a);
    // The second table is applied to the output of the first, so the inversion turns each stored
    // byte v into 255 - v.
    for (int i = 0; i < 768; ++i) EXPECT_EQ(t.b()[i], 255 - bytes[i]);

    std::uint8_t rows[768];
    // Each component gets a different offset, so a lookup in the wrong run would show: 20 as green
    // must give 22, not 21 or 23.
    for (int i = 0; i < 256; ++i) rows[i] = std::uint8_t(i + 1), rows[256 + i] = std::uint8_t(i + 2), rows[512 + i] = std::uint8_t(i + 3);
    std::uint8_t px[6] = {10, 20, 30, 0, 0, 0};
    ApplyBalanceTable(px, 2, rows);
    EXPECT_EQ(std::vector<std::uint8_t>(px, px + 6), (std::vector<std::uint8_t>{11, 22, 33, 1, 2, 3}));
}

}  // namespace
