/*
 * Checks how typed values survive a trip through the registry wrapper, using a settings store held
 * in memory so that no real registry is touched. The fixture opens one writable key before each
 * test body; the bodies write through one accessor and read back through another, which pins both
 * the fallback rules and the stored bytes. Helpers built on the same store see the same keys, and
 * the last two tests depend on that.
 */
#include "core/RegistryHelper.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class RegistryHelperTest : public ::testing::Test {
protected:
    RegistryHelperTest() : Reg(&Store) { EXPECT_TRUE(Reg.OpenRootKey("\\Software\\Brantwell\\Kelvra\\2.0", "Test", true)); }
    // Must stay declared before Reg: members are built in declaration order, and Reg receives this
    // object's address.
    TSettingsStore Store{""};  // in memory
    TRegistryHelper Reg;
};

TEST_F(RegistryHelperTest, ReadsGiveTheDefaultWhenMissingOrOfAnotherType) {
    Reg.PutString("Empty", "");
    Reg.PutInteger("Dword", 7);
    Reg.PutFloat("Float", 2.5);
    Reg.PutString("Text", "x");
    Reg.WriteValue("Short", TRegValue::Binary("\x01\x02", 2));

    EXPECT_EQ(Reg.GetString("Empty", "def"), "def");  // an empty text reads as the default
    EXPECT_EQ(Reg.GetString("Missing", "def"), "def");
    EXPECT_EQ(Reg.GetString("Dword", "def"), "def");
    // No conversion between numeric types takes place: a stored DWORD 7 read as a float gives the
    // default, not 7.0.
    EXPECT_EQ(Reg.GetFloat("Dword", -1.0), -1.0);
    EXPECT_EQ(Reg.GetInteger("Float", -1), -1);
    EXPECT_EQ(Reg.GetInteger("Text", -1), -1);
    EXPECT_EQ(Reg.GetFloat("Short", -1.0), -1.0);  // not 8 bytes
    EXPECT_EQ(Reg.GetBool("Missing", true), true);
    EXPECT_EQ(Reg.GetInt64("Dword", 99), 99);

    EXPECT_EQ(Reg.GetFloat("Float", 0), 2.5);
    EXPECT_EQ(Reg.GetInteger("Dword", 0), 7);
}

TEST_F(RegistryHelperTest, ValuesKeepTheirFixedRepresentation) {
    Reg.WriteInteger("Five", 5);
    EXPECT_TRUE(Reg.GetBool("Five", false));  // any non-zero DWORD is true
    Reg.PutBool("Flag", true);
    EXPECT_EQ(Reg.GetDataType("Flag"), rdInteger);
    EXPECT_EQ(Reg.ReadInteger("Flag"), 1);

    Reg.PutInt64("Big", -2);
    EXPECT_EQ(Reg.GetInt64("Big", 0), -2);
    unsigned char raw[8];
    EXPECT_EQ(Reg.ReadBinaryData("Big", raw, 8), 8);
    // Little-endian two's complement: -2 is FE followed by seven FF bytes.
    EXPECT_EQ(std::memcmp(raw, "\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8), 0);

    Reg.PutFloat("Half", 0.5);
    EXPECT_EQ(Reg.GetDataType("Half"), rdBinary);
    EXPECT_EQ(Reg.ReadBinaryData("Half", raw, 8), 8);
    // 0.5 is the double 0x3FE0000000000000, stored low byte first. The zero bytes are why memcmp
    // gets an explicit length.
    EXPECT_EQ(std::memcmp(raw, "\x00\x00\x00\x00\x00\x00\xE0\x3F", 8), 0);

    Reg.PutInteger("Negative", -3);
    EXPECT_EQ(Reg.GetInteger("Negative", 0), -3);

    // a short binary value reads zero-extended, not with undefined high bytes
    Reg.PutBinaryData("Three", "\x01\x02\x03", 3);
    EXPECT_EQ(Reg.GetInt64("Three", 0), 0x030201);
    // a binary value larger than the buffer gives 0 bytes
    char small[4];
    EXPECT_EQ(Reg.GetBinaryData("Big", small, 4), 0);
    EXPECT_EQ(Reg.GetBinaryData("Five", small, 4), 0);  // not binary
}

TEST_F(RegistryHelperTest, TextsAreUtf8AndAnsiTextIsConverted) {
    Reg.PutAnsiString("Unit", "\xB5m");  // µm in the ANSI code page
    EXPECT_EQ(Reg.ReadString("Unit"), "\xC2\xB5m");
    EXPECT_EQ(Reg.GetAnsiString("Unit", ""), "\xB5m");
    EXPECT_EQ(Reg.GetAnsiString("Missing", "\xB5m"), "\xB5m");
    Reg.WriteExpandString("Path", "$HOME/x");
    EXPECT_EQ(Reg.GetString("Path", ""), "$HOME/x");  // expandable text is text too
}

TEST_F(RegistryHelperTest, WritesNeverRaise) {
    TRegistryHelper closed(&Store);  // no key open
    closed.PutInteger("x", 1);
    closed.PutString("x", "y");
    EXPECT_EQ(closed.GetInteger("x", 4), 4);
    TRegistryHelper readOnly(&Store);
    ASSERT_TRUE(readOnly.OpenKeyReadOnly("\\Software\\Brantwell\\Kelvra\\2.0\\Test"));
    readOnly.PutInteger("x", 1);
    // Reg has the same key open as readOnly, so a write that slipped through there would show up
    // here.
    EXPECT_FALSE(Reg.ValueExists("x"));
}

TEST_F(RegistryHelperTest, OpenRootKeyOpensTheKeyBelowTheRoot) {
    EXPECT_EQ(Reg.CurrentPath(), "Software\\Brantwell\\Kelvra\\2.0\\Test");
    EXPECT_TRUE(Reg.OpenRootKey("\\Software\\Brantwell\\Kelvra\\2.0", "Devices\\Zorvik", true));
    EXPECT_EQ(Reg.CurrentPath(), "Software\\Brantwell\\Kelvra\\2.0\\Devices\\Zorvik");
    // With false as the last argument an absent key is not created, so opening fails.
    EXPECT_FALSE(Reg.OpenRootKey("\\Software\\Nowhere", "Sub", false));
    EXPECT_FALSE(Store.KeyExists("Software\\Brantwell\\Kelvra\\2.0\\Devices\\Zorvik\\Sub"));
}

}  // namespace
