/*
 * Checks the lookups that describe pixel data types and a few small numeric helpers. One table
 * holds the expected answers for each type, and a single loop compares sizes, related types, names
 * and descriptions with it and turns the names back into types. The other tests take the inputs
 * the table does not reach, such as unknown names, odd alignments and empty arrays. They stand
 * alone but for one point: the test that installs a string table must empty it again, because the
 * table test expects the built-in descriptions.
 */
#include "core/TypeUtils.h"

#include <gtest/gtest.h>

#include "platform/text/ResourceStrings.h"

namespace {

struct TypeRow {
    TDataType Type;
    // For one channel. Bits is 8 * Bytes except for dtUInt1, which fills a byte but counts as one
    // bit.
    int Bytes, Bits;
    // Sample splits a colour but keeps a complex type whole, while Value reduces both: dtComplex64
    // gives dtComplex64 and dtReal64, dtColor8 gives dtUInt8 for both.
    TDataType Sample, Value, Render;
    TScalarType Scalar;
    const char* Name;
    const char* Legacy;
    const char* Description;
};

const TypeRow kTypes[] = {
    {dtNull, 0, 0, dtNull, dtNull, dtUInt8, stNull, "Null", "", "No data"},
    {dtUInt1, 1, 1, dtUInt1, dtUInt1, dtUInt1, stInteger, "UInt1", "Binary", "Binary (1-bit)"},
    {dtUInt8, 1, 8, dtUInt8, dtUInt8, dtUInt8, stInteger, "UInt8", "Byte", "Byte (8-bit unsigned)"},
    {dtUInt16, 2, 16, dtUInt16, dtUInt16, dtUInt8, stInteger, "UInt16", "Word", "Integer (16-bit unsigned)"},
    {dtInt16, 2, 16, dtInt16, dtInt16, dtUInt8, stInteger, "Int16", "Shortint", "Integer (16-bit signed)"},
    {dtInt32, 4, 32, dtInt32, dtInt32, dtUInt8, stInteger, "Int32", "Longint", "Integer (32-bit signed)"},
    {dtReal32, 4, 32, dtReal32, dtReal32, dtUInt8, stReal, "Real32", "Single", "Real (32-bit)"},
    {dtReal64, 8, 64, dtReal64, dtReal64, dtUInt8, stReal, "Real64", "Double", "Real (64-bit)"},
    {dtComplex32, 8, 64, dtComplex32, dtReal32, dtUInt8, stComplex, "Complex32", "Complex", "Complex (32-bit)"},
    {dtComplex64, 16, 128, dtComplex64, dtReal64, dtUInt8, stComplex, "Complex64", "DComplex", "Complex (64-bit)"},
    {dtColor8, 3, 24, dtUInt8, dtUInt8, dtColor8, stColor, "Color8", "RGB", "Color (8-bit)"},
    {dtColor16, 6, 48, dtUInt16, dtUInt16, dtColor8, stColor, "Color16", "RGB48", "Color (16-bit)"},
};

TEST(TypeUtils, TableOfTheTwelveTypes) {
    for (const auto& r : kTypes) {
        SCOPED_TRACE(r.Name);
        EXPECT_EQ(DataTypeSize(r.Type, 1), r.Bytes);
        EXPECT_EQ(DataTypeBits(r.Type, 1), r.Bits);
        EXPECT_EQ(DataTypeBytes(r.Type, 10, 2), 20 * r.Bytes);
        EXPECT_EQ(SampleDataType(r.Type), r.Sample);
        EXPECT_EQ(ValueDataType(r.Type), r.Value);
        EXPECT_EQ(RenderDataType(r.Type), r.Render);
        EXPECT_EQ(DataTypeToScalarType(r.Type), r.Scalar);
        EXPECT_EQ(DataTypeToStr(r.Type), r.Name);
        EXPECT_EQ(DataTypeToLegacyStr(r.Type), r.Legacy);
        EXPECT_EQ(DataTypeDescription(r.Type), r.Description);
        // dtNull is left out because unknown names also give dtNull, so the way back would prove
        // nothing for it.
        if (r.Type != dtNull) {
            EXPECT_EQ(StrToDataType(r.Name), r.Type);
            EXPECT_EQ(StrToDataType(r.Legacy), r.Type);
        }
    }
}

TEST(TypeUtils, EdgeCasesOfSizesAndNames) {
    EXPECT_EQ(AlignUp(13, 8), 16);
    EXPECT_EQ(AlignUp(16, 8), 16);
    EXPECT_EQ(AlignUp(13, 0), 13);
    // Negative values, like an alignment of 0, come back unchanged; plain rounding up would turn
    // -3 into 0.
    EXPECT_EQ(AlignUp(-3, 8), -3);
    // Parts per element times channels: 2 * 2 for the complex type, 3 * 1 for the colour.
    EXPECT_EQ(SampleCount(dtComplex64, 2), 4);
    EXPECT_EQ(SampleCount(dtColor8, 1), 3);
    EXPECT_EQ(SampleCount(dtNull, 5), 0);
    EXPECT_EQ(DataTypeBits(dtColor16, 2), 96);
    // Binary elements are not packed: ten take 10 bytes, not 2.
    EXPECT_EQ(DataTypeSize(dtUInt1, 10), 10);
    EXPECT_EQ(ValueDataTypeBits(dtComplex64), 64);

    EXPECT_EQ(StrToDataType("real64"), dtReal64);
    EXPECT_EQ(StrToDataType("REAL64"), dtReal64);
    EXPECT_EQ(StrToDataType("uint1"), dtUInt1);
    EXPECT_EQ(StrToDataType("RGB48"), dtColor16);
    // A further accepted name, found in neither name column of the table.
    EXPECT_EQ(StrToDataType("RGBFloat"), dtReal32);
    EXPECT_EQ(StrToDataType("Null"), dtNull);
    EXPECT_EQ(StrToDataType(""), dtNull);
    // Names match in any case, but blanks are not trimmed. An unknown name gives dtNull, the same
    // answer as the name "Null", so a caller cannot tell the two apart.
    EXPECT_EQ(StrToDataType("UInt8 "), dtNull);

    EXPECT_EQ(ScalarTypeToStr(stComplex), "Complex");
    EXPECT_EQ(ScalarTypeToStr(static_cast<TScalarType>(9)), "Null");
    EXPECT_EQ(StrToScalarType("color"), stColor);
    EXPECT_EQ(StrToScalarType("Null"), stNull);
    EXPECT_EQ(ColorDataType(dtUInt16), dtColor16);
    // Only an unsigned component type leads to a colour type here; the signed one gives dtNull.
    EXPECT_EQ(ColorDataType(dtInt16), dtNull);
}

TEST(TypeUtils, CompareDataTypesRanksByValueType) {
    // The width of a real does not count: the value type of dtComplex64 is dtReal64, yet it ties
    // with dtReal32.
    EXPECT_EQ(CompareDataTypes(dtReal32, dtComplex64), 0);
    EXPECT_EQ(CompareDataTypes(dtUInt8, dtUInt16), -1);
    EXPECT_EQ(CompareDataTypes(dtColor16, dtUInt16), 0);
    EXPECT_EQ(CompareDataTypes(dtColor8, dtUInt8), 0);
    EXPECT_EQ(CompareDataTypes(dtInt16, dtUInt16), 1);
}

TEST(TypeUtils, DescriptionsFollowTheLanguageTable) {
    SetResourceStringTable({{"SDataTypeUInt8", "Octet"}});
    EXPECT_EQ(DataTypeDescription(dtUInt8), "Octet");
    // Without this the replaced text would stay for tests that run later in the same process.
    SetResourceStringTable({});
    EXPECT_EQ(DataTypeDescription(dtUInt8), "Byte (8-bit unsigned)");
}

TEST(TypeUtils, SmallNumericRoutines) {
    const std::int32_t v[] = {3, -7, 12};
    EXPECT_EQ(MinIntValue(v, 3), -7);
    EXPECT_EQ(MaxIntValue(v, 3), 12);
    const std::int64_t w[] = {INT64_MIN, 0, INT64_MAX};
    EXPECT_EQ(MinInt64Value(w, 3), INT64_MIN);
    // With a count of 1 only INT64_MIN is read, so a search that started from 0 would give the
    // wrong maximum.
    EXPECT_EQ(MaxInt64Value(w, 1), INT64_MIN);
    EXPECT_EQ(MinIntValue(nullptr, 0), 0);  // nothing to read
    // The fourth byte is a guard: a pixel is three bytes, and writing four would overwrite it.
    std::uint8_t bytes[4] = {0, 0, 0, 0xEE};
    // The lowest byte goes first, giving 0x56, 0x34, 0x12; the top byte 0x7F is dropped, so
    // reading back gives 0x123456.
    WriteRGB24(bytes, 0x7F123456);
    EXPECT_EQ(bytes[0], 0x56);
    EXPECT_EQ(bytes[2], 0x12);
    EXPECT_EQ(bytes[3], 0xEE);
    EXPECT_EQ(ReadRGB24(bytes), 0x123456);
    TDataTypes set{dtUInt8, dtColor16};
    EXPECT_TRUE(set.Contains(dtColor16));
    EXPECT_FALSE(set.Contains(dtUInt16));
    // Each type owns the bit of its enum value, here 2 and 11, so renumbering the types changes
    // the mask.
    EXPECT_EQ(set.Bits(), (1u << 2) | (1u << 11));
}

}  // namespace
