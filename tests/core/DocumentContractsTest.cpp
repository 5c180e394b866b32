/*
 * Checks small value contracts that the document code builds on: how a number is put into an item
 * name, how an argument record keeps its kind and value, and which bits the set types produce. The
 * tests share no state and use no fixture. Name formatting runs from a table of name, number and
 * expected text, while the other tests build their values in place. The last test also expects the
 * global server pointer to be null.
 */
#include <gtest/gtest.h>

#include "core/AgentInterfaces.h"
#include "core/ServerInterfaces.h"
#include "platform/base/Exceptions.h"

namespace {

TEST(FormatItemName, NumbersAPatternButNeverInterpretsTheRestOfTheName) {
    struct Row {
        const char* Name;
        NativeInt Number;
        const char* Expect;
    };
    const Row rows[] = {
        {"Image_%.4d", 1, "Image_0001"},
        {"Image_%.4d", 12345, "Image_12345"},
        {"Data", 7, "Data7"},
        {"cell%5d|", 42, "cell   42|"},
        {"%-3d|", 5, "5  |"},
        {"run%D", 3, "run3"},
        // a '%' that starts no integer conversion is plain text
        {"50% done", 3, "50% done3"},
        {"100%% sure", 2, "100%% sure2"},
        {"%s and %q", 2, "%s and %q2"},
        // every integer conversion takes the number: d, u and x in either case
        {"%s and %x", 2, "%s and 2"},
        {"frame_%.4x", 255, "frame_00FF"},
        {"frame_%X", 255, "frame_FF"},
        {"take %-4u|", 7, "take 7   |"},
        {"take %U", 7, "take 7"},
        {"%", 1, "%1"},
        {"%999d", 1, "%999d1"},
        // only the first conversion is a number
        {"x%dy%d", 1, "x1y%d"},
        {"%s%d", 2, "%s2"},
    };
    for (const Row& r : rows) EXPECT_EQ(FormatItemName(r.Name, r.Number), r.Expect) << r.Name;
}

struct TSender : TObject {};

TEST(TVarRec, KeepsKindAndValueOfEachArgument) {
    TSender sender;
    const std::string text = "status text";
    // The shifted value has bit 40 set, beyond 32 bits, so this element covers the 64-bit kind.
    const TVarRec args[] = {std::int32_t(-5), NativeInt(1) << 40, true, 2.5, text, "literal", &sender};
    EXPECT_EQ(args[0].VType(), vtInteger);
    EXPECT_EQ(args[0].AsInteger(), -5);
    EXPECT_EQ(args[0].AsInt64(), -5);  // a 32-bit integer also reads as 64-bit
    EXPECT_EQ(args[1].VType(), vtInt64);
    EXPECT_EQ(args[1].AsInt64(), NativeInt(1) << 40);
    EXPECT_EQ(args[2].VType(), vtBoolean);
    EXPECT_TRUE(args[2].AsBoolean());
    EXPECT_EQ(args[3].VType(), vtExtended);
    EXPECT_EQ(args[3].AsExtended(), 2.5);
    EXPECT_EQ(args[4].VType(), vtUnicodeString);
    EXPECT_EQ(args[4].AsUnicodeString(), text);
    EXPECT_EQ(args[5].AsUnicodeString(), "literal");
    EXPECT_EQ(args[6].VType(), vtObject);
    EXPECT_EQ(args[6].AsObject(), &sender);
    // Reading a value as a kind it does not hold throws instead of narrowing or converting it.
    EXPECT_THROW(args[1].AsInteger(), EConvertError);
    EXPECT_THROW(args[4].AsBoolean(), EConvertError);
    EXPECT_EQ(TVarRec(std::uint32_t(7)).VType(), vtInt64);  // does not fit a signed 32-bit integer
    EXPECT_EQ(TVarRec(std::int16_t(7)).VType(), vtInteger);

    // a copy owns its text
    std::vector<TVarRec> copy;
    {
        std::string temporary = "gone soon";
        copy.emplace_back(temporary);
    }
    // If the record kept only a reference, this would read a string already destroyed at the end
    // of the inner block.
    EXPECT_EQ(copy[0].AsUnicodeString(), "gone soon");
}

// The bit values pin the enumerator order: aaList and aaRecord together give 0x101, bits 0 and 8,
// so inserting an enumerator before aaRecord would change the stored number.
TEST(ServerDefs, SetsHaveTheStoredSizesAndBits) {
    EXPECT_EQ(TUndoSet({ufAll, ufImage}).Bits(), 0x03);
    EXPECT_EQ(TUndoSet({ufDisplay}).Bits(), 0x40);
    EXPECT_EQ(TAttachmentActionSet({aaList, aaRecord}).Bits(), 0x101);
    EXPECT_EQ(TShiftState({ssShift, ssCtrl, ssLeft}).Bits(), 0x0D);
    const TGUID all[] = {ImageAgentClassId, SpectrumAgentClassId, ViewerSettingsClassId, ZorvikAttachmentClassId,
                         EventNameChange, EventStatus, EventMainFormClose};
    // Starting j at i + 1 compares each pair once and keeps an id from being compared with itself.
    for (std::size_t i = 0; i < std::size(all); ++i)
        for (std::size_t j = i + 1; j < std::size(all); ++j) EXPECT_NE(all[i], all[j]);
    EXPECT_EQ(TheApplicationServer, nullptr);
}

}  // namespace
