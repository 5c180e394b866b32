/*
 * Checks the reader and writer wrappers that turn a short transfer on a stream into a file error.
 * A growing memory stream and a small stream of fixed capacity go through the same steps: write,
 * wrap the same stream in a reader, read back, then ask for more than is left. Read failures carry
 * code 1 and write failures code 2. The last test fixes the byte layout of Unicode text.
 */
#include "files/FileStreams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/Streams.h"
#include "files/FileErrors.h"

namespace {

// A stream of a fixed capacity that moves what fits and reports the count,
// like a full disk or a truncated pipe.
class TLimitedStream : public TStream {
public:
    explicit TLimitedStream(std::size_t capacity) : FBytes(capacity) {}
    std::int32_t Read(void* buffer, std::int32_t count) override {
        // Limited by what was written, not by the capacity: with 8 bytes filled and the position
        // at 6, a request for 4 yields 2. At the end, or for a negative count, the result is 0.
        const std::int64_t n = std::min<std::int64_t>(count, std::int64_t(FFill) - FPos);
        if (n <= 0) return 0;
        std::memcpy(buffer, FBytes.data() + FPos, std::size_t(n));
        FPos += n;
        return std::int32_t(n);
    }
    std::int32_t Write(const void* buffer, std::int32_t count) override {
        // Limited by the capacity: with 6 bytes of room and the position at 4, a write of 3 stores
        // 2.
        const std::int64_t n = std::min<std::int64_t>(count, std::int64_t(FBytes.size()) - FPos);
        if (n <= 0) return 0;
        std::memcpy(FBytes.data() + FPos, buffer, std::size_t(n));
        FPos += n;
        // The fill is a high-water mark, so rewriting earlier bytes does not shorten the content.
        FFill = std::max<std::size_t>(FFill, std::size_t(FPos));
        return std::int32_t(n);
    }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
        FPos = origin == soBeginning ? offset : origin == soCurrent ? FPos + offset : std::int64_t(FFill) + offset;
        return FPos;
    }

private:
    std::vector<std::uint8_t> FBytes;
    std::size_t FFill = 0;
    std::int64_t FPos = 0;
};

template <class F>
std::int32_t FileErrorCode(F f) {
    // Yields 0 when nothing was thrown, which no expected code equals.
    try {
        f();
    } catch (const EFileError& e) {
        return e.Code();
    }
    return 0;
}

TEST(FileStreams, WrittenBytesReadBackAndAShortReadIsAnError) {
    TBufferStream memory;
    TLimitedStream limited(16);
    for (TStream* s : {static_cast<TStream*>(&memory), static_cast<TStream*>(&limited)}) {
        TWriteStream w(s);
        w.WriteAnsiTextToStream("head");
        const std::uint32_t value = 0xA1B2C3D4;
        w.WriteToStream(&value, 4);
        // Trimmed to the 8 bytes written, so that the read past the end below cannot be met from
        // spare room.
        if (s == &memory) memory.TrimMemory(0);  // a memory stream grows in steps of 4096 bytes

        TReadStream r(s);  // back at the start
        EXPECT_EQ(r.Position(), 0);
        char head[4];
        r.ReadFromStream(head, 4);
        EXPECT_EQ(std::string(head, 4), "head");
        std::uint32_t back = 0;
        r.ReadFromStream(&back, 4);
        EXPECT_EQ(back, value);
        r.ReadFromStream(&back, 0);  // nothing asked, nothing read

        // only part of what is asked is there: reported, never silently short
        r.SetPosition(6);
        // From position 6 of 8 only two of the four bytes exist. A negative count is refused with
        // the same code.
        std::uint32_t past = 0;
        EXPECT_EQ(FileErrorCode([&] { r.ReadFromStream(&past, 4); }), 1);
        EXPECT_EQ(FileErrorCode([&] { r.ReadFromStream(&past, -1); }), 1);
    }
    memory.FreeMemory();
}

TEST(FileStreams, AShortWriteIsAnError) {
    TLimitedStream limited(6);
    TWriteStream w(&limited);
    w.WriteAnsiTextToStream("1234");
    // Four of six bytes are used, so two of these three fit. That fills the stream, and the single
    // byte written next fails as well.
    EXPECT_EQ(FileErrorCode([&] { w.WriteAnsiTextToStream("567"); }), 2);
    try {
        w.WriteToStream("x", 1);
        ADD_FAILURE();
    } catch (const EFileError& e) {
        EXPECT_EQ(e.Message(), "Error writing file");
    }
}

TEST(FileStreams, UnicodeTextIsTwoBytesPerCodeUnitWithoutMark) {
    TBufferStream memory;
    TWriteStream w(&memory);
    w.WriteUnicodeTextToStream("a\xC3\xA9\xE2\x82\xAC");  // "aé€": three code units
    EXPECT_EQ(memory.Position(), 6);
    const auto* b = static_cast<const std::uint8_t*>(memory.Memory());
    // Low byte first: U+00E9 becomes E9 00 and U+20AC becomes AC 20.
    EXPECT_EQ(std::vector<std::uint8_t>(b, b + 6), (std::vector<std::uint8_t>{0x61, 0, 0xE9, 0, 0xAC, 0x20}));
    w.WriteUnicodeTextToStream("\xF0\x9F\x98\x80");  // one character outside the basic plane: a surrogate pair
    // The pair adds two units of two bytes, 6 + 4 = 10.
    EXPECT_EQ(memory.Position(), 10);
    w.WriteUnicodeTextToStream("");
    EXPECT_EQ(memory.Position(), 10);
    memory.FreeMemory();
}

}  // namespace
