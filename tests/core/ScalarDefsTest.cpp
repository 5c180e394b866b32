/*
 * Pins the behaviour of a small tagged value that holds integers, reals, complex numbers or one
 * colour, with storage either inside the object or in a separate block. Most tests loop over a
 * table of rows, so a new case is usually one more row. The early tests cover conversion, text and
 * comparison; the later ones cover storage, copying and reading raw pixel bytes. Scalars that
 * outgrow the inline space share their block when copied and are released by hand, so the order of
 * the free calls matters.
 */
#include "core/ScalarDefs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/MemoryUtils.h"
#include "core/TypeUtils.h"
#include "platform/text/Format.h"
#include "support/FormatScope.h"

namespace {

// Comparing as text gives readable failures and needs no equality operator on the struct. %g keeps
// six significant digits, so smaller differences go unnoticed.
std::string Show(complex64 c) { return Format("(%g, %g)", {c.re, c.im}); }
std::string Show(color16 c) { return Format("(%d, %d, %d)", {int(c.r), int(c.g), int(c.b)}); }

TEST(TScalar, GettersConvertEveryKind) {
    struct Row {
        const char* Name;
        TScalar Value;
        std::int64_t Integer;
        double Real;
        complex64 Complex;
        color16 Color;
    };
    // Colour channels take the low 16 bits of the integer value: 70000 - 65536 = 4464, and -1
    // becomes 65535. Reals are cut toward zero first, so -3.9 gives -3 and then 65533. 1e300
    // saturates at INT64_MAX, whose low 16 bits are 65535. A complex value converts through its
    // real part, a colour through its first channel.
    const Row rows[] = {
        {"integer 70000", SInteger(70000), 70000, 70000.0, {70000, 0}, {4464, 4464, 4464}},
        {"integer -1", SInteger(-1), -1, -1.0, {-1, 0}, {65535, 65535, 65535}},
        {"real -3.9", SReal(-3.9), -3, -3.9, {-3.9, 0}, {65533, 65533, 65533}},
        {"real 1e300", SReal(1e300), INT64_MAX, 1e300, {1e300, 0}, {65535, 65535, 65535}},
        {"complex (7.5, 2)", SComplex(7.5, 2), 7, 7.5, {7.5, 2}, {7, 7, 7}},
        {"colour (10, 20, 30)", SColor(10, 20, 30), 10, 10.0, {10, 0}, {10, 20, 30}},
        {"null", SNull(), 0, 0.0, {0, 0}, {0, 0, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Name);
        EXPECT_EQ(r.Value.GetInteger(0), r.Integer);
        EXPECT_EQ(r.Value.GetReal(0), r.Real);
        EXPECT_EQ(Show(r.Value.GetComplex(0)), Show(r.Complex));
        EXPECT_EQ(Show(r.Value.GetColor(0)), Show(r.Color));
    }
    // NaN has no integer value, and the getter settles on 0.
    EXPECT_EQ(SReal(NAN).GetInteger(0), 0);
}

TEST(TScalar, SettersConvertIntoEveryKind) {
    // For each kind: what SetInteger(70000), SetReal(3.9), SetComplex(2.7, 5)
    // and SetColor(1, 2, 3) store, read back as complex and as colour.
    struct Row {
        TScalarType Kind;
        complex64 AfterInteger, AfterReal, AfterComplex, AfterColor;
        color16 ColorAfterInteger, ColorAfterColor;
    };
    // The colour row differs because 70000 is already reduced to 4464 when stored, so the complex
    // read gives 4464 too. The other kinds keep 70000 and reduce it when read as a colour. Setting
    // a colour on them stores just the first channel, hence (1, 1, 1).
    const Row rows[] = {
        {stInteger, {70000, 0}, {3, 0}, {2, 0}, {1, 0}, {4464, 4464, 4464}, {1, 1, 1}},
        {stReal, {70000, 0}, {3.9, 0}, {2.7, 0}, {1, 0}, {4464, 4464, 4464}, {1, 1, 1}},
        {stComplex, {70000, 0}, {3.9, 0}, {2.7, 5}, {1, 0}, {4464, 4464, 4464}, {1, 1, 1}},
        {stColor, {4464, 0}, {3, 0}, {2, 0}, {1, 0}, {4464, 4464, 4464}, {1, 2, 3}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(ScalarTypeToStr(r.Kind));
        // One scalar goes through the four setters in turn, so each must fully replace what the
        // last one left. For the complex kind, SetColor has to clear the imaginary 5.
        TScalar s = TScalar::Create(r.Kind, 1);
        s.SetInteger(0, 70000);
        EXPECT_EQ(Show(s.GetComplex(0)), Show(r.AfterInteger));
        EXPECT_EQ(Show(s.GetColor(0)), Show(r.ColorAfterInteger));
        s.SetReal(0, 3.9);
        EXPECT_EQ(Show(s.GetComplex(0)), Show(r.AfterReal));
        s.SetComplex(0, {2.7, 5});
        EXPECT_EQ(Show(s.GetComplex(0)), Show(r.AfterComplex));
        s.SetColor(0, {1, 2, 3});
        EXPECT_EQ(Show(s.GetComplex(0)), Show(r.AfterColor));
        EXPECT_EQ(Show(s.GetColor(0)), Show(r.ColorAfterColor));
    }
    // A default-constructed scalar is null, and setters do not give it a type: it stays null and
    // reads as 0.
    TScalar n;
    n.SetInteger(0, 5);
    n.SetString(0, "5");
    EXPECT_TRUE(n.IsNull());
    EXPECT_EQ(n.GetInteger(0), 0);
}

TEST(TScalar, TextForms) {
    struct Row {
        TScalar Value;
        char Decimal;
        const char* Text;
    };
    // Reals print with up to eight significant digits, so 3.14159265358979 becomes 3.1415927. For
    // complex values the sign of the imaginary part moves in front of the i.
    const Row rows[] = {
        {SInteger(-12345678901234), '.', "-12345678901234"},
        {SReal(3.14159265358979), '.', "3.1415927"},
        {SReal(2.5), ',', "2,5"},
        {SReal(1e-7), '.', "1E-7"},
        {SComplex(3, -4), '.', "3 - i4"},
        {SComplex(1.5, 2), ',', "1,5 + i2"},
        {SComplex(0, 0), '.', "0 + i0"},
        {SColor(10, 20, 30), '.', "(10, 20, 30)"},
        {SNull(), '.', ""},
    };
    for (const Row& r : rows) {
        // Sets the decimal separator for this row; both text getters follow it.
        FormatScope fs(r.Decimal);
        EXPECT_EQ(r.Value.ToString(0), r.Text);
        EXPECT_EQ(r.Value.GetAsAnsiString(), r.Text);
    }
    // The square root of 9 + 16. For the colour below, 20 is the mean of 10, 20 and 30.
    EXPECT_EQ(SComplex(3, -4).Magnitude(), 5);
    EXPECT_EQ(SColor(10, 20, 30).Magnitude(), 20);
    EXPECT_EQ(SInteger(-7).Magnitude(), 7);
    EXPECT_EQ(SNull().Magnitude(), 0);
}

TEST(TScalar, ParsingKeepsTheValueOnBadText) {
    struct Row {
        TScalar Start;
        const char* Text;
        char Decimal;
        const char* After;  // ToString after SetString
    };
    // Integers reject a fraction and anything beyond 64 bits, keeping the start value 1. A plain
    // number parsed into a complex scalar replaces both parts, so the imaginary 7 becomes 0. A
    // colour takes one number for its three channels, reduced to 16 bits as in the setters.
    const Row rows[] = {
        {SInteger(1), "9000000000", '.', "9000000000"},  // the full 64 bits, not 32
        {SInteger(1), "-9223372036854775808", '.', "-9223372036854775808"},
        {SInteger(1), "abc", '.', "1"},
        {SInteger(1), "3.5", '.', "1"},
        {SInteger(1), "99999999999999999999", '.', "1"},
        {SReal(1), "2,5", ',', "2,5"},
        {SReal(1), "1E3", '.', "1000"},
        {SReal(1), "x", '.', "1"},
        {SComplex(1, 7), "1.5", '.', "1.5 + i0"},
        {SColor(1, 2, 3), "70000", '.', "(4464, 4464, 4464)"},
        {SColor(1, 2, 3), "red", '.', "(1, 2, 3)"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Text);
        FormatScope fs(r.Decimal);
        TScalar s = r.Start;
        s.SetString(0, r.Text);
        EXPECT_EQ(s.ToString(0), r.After);
        TScalar a = r.Start;
        a.SetAsAnsiString(r.Text);
        EXPECT_EQ(a.ToString(0), r.After);
    }
}

TEST(TScalar, Operators) {
    struct Row {
        const char* Name;
        TScalar A, B;
        bool Eq, Gt, Lt, Ge, Le;
    };
    // Equality needs the same type, while ordering compares across types. Integer 5 against real
    // 5.0 is therefore neither equal, greater nor less, and >= and <= are false as well. Complex
    // values order by magnitude: 3-4i counts as 5, below 6. The large integers differ by 1 above
    // 2^53, which would vanish if they were compared as doubles.
    const Row rows[] = {
        {"int 5 vs real 5.0", SInteger(5), SReal(5.0), false, false, false, false, false},
        {"real 5 vs real 5", SReal(5.0), SReal(5.0), true, false, false, true, true},
        {"int 3 vs real 2.5", SInteger(3), SReal(2.5), false, true, false, true, false},
        {"colour vs int 19", SColor(10, 20, 30), SInteger(19), false, true, false, true, false},
        {"complex 3-4i vs real 6", SComplex(3, -4), SReal(6), false, false, true, false, true},
        {"large ints", SInteger((1LL << 53) + 1), SInteger(1LL << 53), false, true, false, true, false},
        {"null vs null", SNull(), SNull(), true, false, false, true, true},
        {"null vs int 0", SNull(), SInteger(0), false, false, false, false, false},
        {"colour equal", SColor(1, 2, 3), SColor(1, 2, 3), true, false, false, true, true},
        {"colour differs in blue", SColor(1, 2, 3), SColor(1, 2, 4), false, false, true, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Name);
        EXPECT_EQ(r.A == r.B, r.Eq);
        // Do not derive one operator from the negation of another, except this pair: for null
        // against integer 0, < and >= are both false.
        EXPECT_EQ(r.A != r.B, !r.Eq);
        EXPECT_EQ(r.A > r.B, r.Gt);
        EXPECT_EQ(r.A < r.B, r.Lt);
        EXPECT_EQ(r.A >= r.B, r.Ge);
        EXPECT_EQ(r.A <= r.B, r.Le);
    }
}

TEST(TScalar, EqualityComparesEveryChannel) {
    std::int64_t v[3] = {1, 2, 3}, w[3] = {1, 2, 4};
    TScalar a = TScalar::Create(stInteger, 3, v), b = TScalar::Create(stInteger, 3, v), c = TScalar::Create(stInteger, 3, w);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    EXPECT_FALSE(a > c);  // ordering looks at channel 0 only
    // The first two channels match, but a different channel count already makes the scalars
    // unequal.
    EXPECT_FALSE(a == TScalar::Create(stInteger, 2, v));
    // Three 8-byte integers take 24 bytes, more than fits inline, so each of these owns a block
    // that must be released.
    a.FreeData();
    b.FreeData();
    c.FreeData();
}

TEST(TScalar, StorageIsInlineUpTo16Bytes) {
    struct Row {
        TScalarType Kind;
        int Channels;
        bool Internal;
        std::int64_t DataSize, MemorySize;
        int ChannelCount;
    };
    // DataSize is the bytes in use, MemorySize the bytes reserved: one real uses 8 of the 16
    // inline bytes. Two integers fill the inline space exactly, and a third moves the data to a
    // block of 24. The colour row asks for five channels and gets one of 6 bytes.
    const Row rows[] = {
        {stInteger, 2, true, 16, 16, 2},
        {stInteger, 3, false, 24, 24, 3},
        {stReal, 1, true, 8, 16, 1},
        {stComplex, 1, true, 16, 16, 1},
        {stComplex, 2, false, 32, 32, 2},
        {stColor, 5, true, 6, 16, 1},  // colour always one channel
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Channels);
        TScalar s = TScalar::Create(r.Kind, r.Channels);
        EXPECT_EQ(s.IsInternal(), r.Internal);
        EXPECT_EQ(s.IsFree(), r.Internal);  // an inline scalar holds no block
        EXPECT_TRUE(s.IsAllocated());
        EXPECT_EQ(s.DataSize(), r.DataSize);
        EXPECT_EQ(s.MemorySize(), r.MemorySize);
        EXPECT_EQ(s.ChannelCount(), r.ChannelCount);
        if (!r.Internal) {
            EXPECT_EQ(BlockSize(s.Data()), r.MemorySize);
        }
        // New scalars start zeroed, inline or not.
        for (int c = 0; c < s.ChannelCount(); ++c) EXPECT_EQ(s.GetInteger(c), 0);
        s.FreeAndNull();
        EXPECT_TRUE(s.IsNull());
    }
    EXPECT_TRUE(TScalar::Create(stNull, 3).IsNull());
    EXPECT_TRUE(TScalar::Create(stReal, 0).IsNull());
    EXPECT_FALSE(SNull().IsValid());
    EXPECT_EQ(SNull().ChannelData(0), nullptr);
    EXPECT_TRUE(TScalar::Zero() == SInteger(0));
}

TEST(TScalar, CopiesOfInlineScalarsCarryTheirOwnValues) {
    TScalar a = SInteger(5);
    TScalar b = a;
    b.SetInteger(0, 9);
    EXPECT_EQ(a.GetInteger(0), 5);
    EXPECT_EQ(b.GetInteger(0), 9);
    // Inline data lives in the object itself, so a pointer from Data() belongs to that one copy.
    EXPECT_NE(a.Data(), b.Data());
    EXPECT_EQ(b.ChannelData(0), b.Data());

    // external scalars share their block between copies
    TScalar x = TScalar::Create(stReal, 3);
    TScalar y = x;
    y.SetReal(2, 1.5);
    EXPECT_EQ(x.GetReal(2), 1.5);
    EXPECT_TRUE(x.SameInstanceAs(y));
    // One call releases the block for both copies. y still refers to it and must be neither used
    // nor freed afterwards.
    x.FreeData();
}

TEST(TScalar, AssignAndDuplicates) {
    TScalar ext = TScalar::Create(stInteger, 4);
    for (int c = 0; c < 4; ++c) ext.SetInteger(c, c + 10);

    // assigning from a copy that shares this scalar's block keeps the values
    // (the old block, which `shared` points at, is freed after the copy)
    TScalar shared = ext;
    ext.Assign(shared);
    EXPECT_FALSE(ext.SameDataAs(shared));
    EXPECT_EQ(ext.GetInteger(3), 13);

    TScalar small = SReal(2.5);
    small.Assign(ext);
    EXPECT_TRUE(small.IdenticalTo(ext));
    EXPECT_TRUE(small == ext);
    // Same contents, separate storage: SameDataAs concerns the storage, == the values.
    EXPECT_FALSE(small.SameDataAs(ext));
    // Assigning null also gives up the block that small received from the previous Assign.
    small.Assign(SNull());
    EXPECT_TRUE(small.IsNull());
    EXPECT_TRUE(small.IsFree());

    TScalar dup = ext.DupCopy();
    EXPECT_TRUE(dup == ext);
    // Only the shape carries over: four channels of the new type, zeroed, so channel 3 reads 0 and
    // not 13.
    TScalar mod = ext.DupModify(stReal);
    EXPECT_EQ(mod.DataType(), stReal);
    EXPECT_EQ(mod.ChannelCount(), 4);
    EXPECT_EQ(mod.GetReal(3), 0);
    // stNull here means "keep the type". Two integers fit inline, so this duplicate needs no
    // release.
    TScalar two = ext.DupModify(stNull, 2);
    EXPECT_EQ(two.DataType(), stInteger);
    EXPECT_TRUE(two.IsInternal());

    // CopyDataFrom copies the smaller size
    two.CopyDataFrom(ext);
    EXPECT_EQ(two.GetInteger(1), 11);

    // ReallocData: same description keeps the values, another one drops them
    ext.ReallocData(stInteger, 4);
    EXPECT_EQ(ext.GetInteger(2), 12);
    // Going from four channels to one drops the block and moves to inline storage, and channel 0
    // reads 0 instead of its former 10.
    ext.ReallocData(stInteger, 1);
    EXPECT_TRUE(ext.IsInternal());
    EXPECT_TRUE(ext.IsFree());
    EXPECT_EQ(ext.GetInteger(0), 0);

    dup.FreeData();
    mod.FreeData();
    ext.FreeData();
}

TEST(TScalar, RangesOfElementTypes) {
    struct Row {
        TDataType Type;
        bool Null;
        std::int64_t Min, Max;
    };
    // Limits come back as integer scalars. dtUInt1 spans 0 to 255, not 0 to 1, and the colour
    // types report the range of one channel. Real and complex types have no limits here and give
    // null.
    const Row rows[] = {
        {dtUInt1, false, 0, 255},          {dtUInt8, false, 0, 255},
        {dtUInt16, false, 0, 65535},       {dtInt16, false, -32768, 32767},
        {dtInt32, false, INT32_MIN, INT32_MAX}, {dtColor8, false, 0, 255},
        {dtColor16, false, 0, 65535},      {dtReal32, true, 0, 0},
        {dtComplex64, true, 0, 0},         {dtNull, true, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(DataTypeToStr(r.Type));
        EXPECT_EQ(SMin(r.Type).IsNull(), r.Null);
        EXPECT_EQ(SMax(r.Type).IsNull(), r.Null);
        if (r.Null) continue;
        EXPECT_EQ(SMin(r.Type).DataType(), stInteger);
        EXPECT_EQ(SMin(r.Type).GetAsInteger(), r.Min);
        EXPECT_EQ(SMax(r.Type).GetAsInteger(), r.Max);
    }
}

TEST(TScalar, CreateFromPixelReadsEveryElementType) {
    struct Row {
        TDataType Type;
        std::vector<std::uint8_t> Bytes;
        int Channels;
        const char* Text0;
        const char* Text1;
    };
    const FormatScope point('.');
    // Multi-byte elements are little-endian: {0, 0x80} is 0x8000, or -32768, and {0, 0, 0xC0,
    // 0x3F} is 0x3FC00000, or 1.5. Complex pixels store the real part first. A colour pixel
    // becomes one channel whether the row passes 3 or 1 as the channel count.
    const Row rows[] = {
        {dtUInt1, {0xFF, 0x00}, 2, "255", "0"},
        {dtUInt8, {200, 7}, 2, "200", "7"},
        {dtUInt16, {0xFF, 0xFF, 1, 0}, 2, "65535", "1"},
        {dtInt16, {0xFF, 0xFF, 0, 0x80}, 2, "-1", "-32768"},
        {dtInt32, {0xFE, 0xFF, 0xFF, 0xFF}, 1, "-2", ""},
        {dtReal32, {0, 0, 0xC0, 0x3F}, 1, "1.5", ""},
        {dtReal64, {0, 0, 0, 0, 0, 0, 0x04, 0xC0}, 1, "-2.5", ""},
        {dtComplex32, {0, 0, 0x80, 0x3F, 0, 0, 0x00, 0xC0}, 1, "1 - i2", ""},
        {dtComplex64, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0, 0, 0, 0, 0, 0, 0x08, 0x40}, 1, "1 + i3", ""},
        {dtColor8, {1, 2, 250}, 3, "(1, 2, 250)", ""},
        {dtColor16, {1, 0, 2, 0, 0xFF, 0xFF}, 1, "(1, 2, 65535)", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(DataTypeToStr(r.Type));
        TScalar s = TScalar::CreateFromPixel(r.Type, r.Channels, r.Bytes.data());
        EXPECT_EQ(s.DataType(), DataTypeToScalarType(r.Type));
        EXPECT_EQ(s.ToString(0), r.Text0);
        // An empty Text1 marks a row whose scalar has a single channel, so channel 1 is not read.
        if (*r.Text1) {
            EXPECT_EQ(s.ToString(1), r.Text1);
        }
        if (r.Type == dtColor8) {
            EXPECT_EQ(s.ChannelCount(), 1);
        }
        s.FreeData();
    }
    // A null type yields a null scalar, with no pixel data needed.
    EXPECT_TRUE(TScalar::CreateFromPixel(dtNull, 1, nullptr).IsNull());
}

}  // namespace
