#include "core/Streams.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <vector>

#include "support/TempFolder.h"
#include "core/MemoryUtils.h"
#include "platform/base/MemoryStatus.h"

namespace {

std::string StreamBytes(TCustomStream& s) { return std::string(static_cast<const char*>(s.Memory()), s.Size()); }

std::string ExceptionText(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "(no exception)";
}

// The memory streams share all their rules; each test runs on both.
template <typename T>
class MemoryStreamTest : public ::testing::Test {
protected:
    ~MemoryStreamTest() override { Stream.FreeMemory(); }
    T Stream;
};
using MemoryStreamTypes = ::testing::Types<TBufferStream, TGlobalStream>;
TYPED_TEST_SUITE(MemoryStreamTest, MemoryStreamTypes);

TYPED_TEST(MemoryStreamTest, SizesGrowInPagesUntilTrimmed) {
    auto& s = this->Stream;
    EXPECT_EQ(s.Write("0123456789", 10), 10);
    EXPECT_EQ(s.Size(), 4096);
    EXPECT_EQ(s.Position(), 10);
    for (int i = 10; i < 4096; ++i) ASSERT_EQ(static_cast<char*>(s.Memory())[i], 0) << i;
    s.TrimMemory(0);
    EXPECT_EQ(s.Size(), 10);
    s.AlignSize(8);  // 16, then SetSize's own rounding
    EXPECT_EQ(s.Size(), 4096);
    s.SetPosition(10);
    s.TrimMemory(0);

    EXPECT_EQ(s.Seek(-5, soEnd), 5);
    char buf[10] = {};
    EXPECT_EQ(s.ReadEx(buf, 10), 5);
    EXPECT_EQ(std::string(buf, 5), "56789");
    EXPECT_EQ(s.ReadEx(buf, 10), 0);  // at the end
    s.Seek(-1, soBeginning);
    EXPECT_EQ(s.ReadEx(buf, 1), 0);  // negative position
    EXPECT_EQ(s.WriteEx(buf, 1), 0);
    s.SetPosition(0);
    EXPECT_EQ(s.ReadEx(buf, -1), 0);

    // a write past the end leaves a zero gap; SetSize pulls the position back
    s.SetPosition(20);
    s.WriteText(std::string_view("x"));
    s.TrimMemory(0);
    EXPECT_EQ(StreamBytes(s), std::string("0123456789") + std::string(10, '\0') + "x");
    s.SetSize(3);
    EXPECT_EQ(s.Size(), 4096);
    s.SetPosition(5000);
    s.SetSize(0);
    EXPECT_EQ(s.Position(), 0);
    EXPECT_EQ(s.Memory(), nullptr);
}

TYPED_TEST(MemoryStreamTest, WriteTextWritesBytesOrUtf16) {
    auto& s = this->Stream;
    EXPECT_EQ(s.WriteText(std::u16string_view(u"ab")), 4);
    EXPECT_EQ(s.WriteWideText("\xC2\xB5"), 2);  // µ
    EXPECT_EQ(s.WriteText(std::string_view("cd")), 2);
    s.TrimMemory(0);
    EXPECT_EQ(StreamBytes(s), std::string("a\0b\0\xB5\0cd", 8));
}

TYPED_TEST(MemoryStreamTest, LoadKeepsTheTrueSizeAndSavesTheSameBytes) {
    TTempFolder dir;
    std::string data(5000, 'q');
    data[4999] = 'z';
    dir.Write("in.bin", data);
    auto& s = this->Stream;
    s.LoadFromFile(dir.File("in.bin"));
    EXPECT_EQ(s.Size(), 5000);
    s.SaveToFile(dir.File("out.bin"));
    EXPECT_EQ(dir.Read("out.bin"), data);

    TBufferStream other;
    other.LoadFromStreamEx(s);
    EXPECT_EQ(other.Size(), 5000);
    EXPECT_EQ(StreamBytes(other), data);
    TBufferStream copy;
    other.SaveToStreamEx(copy);
    copy.TrimMemory(0);
    EXPECT_EQ(StreamBytes(copy), data);
    other.FreeMemory();
    copy.FreeMemory();
}

TEST(Streams, SaveToFileReplacesAFileOnlyWhenComplete) {
    TTempFolder dir;
    dir.Write("keep.bin", "old contents");
    TBufferStream s;
    s.WriteText(std::string_view("new"));
    s.TrimMemory(0);
    // a save into a folder that does not exist fails and leaves nothing behind
    EXPECT_THROW(s.SaveToFile(dir.File("missing/keep.bin")), EStreamError);
    s.SaveToFile(dir.File("keep.bin"));
    EXPECT_EQ(dir.Read("keep.bin"), "new");
    int files = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.Path())) ++files;
    EXPECT_EQ(files, 1);  // no temporary file left
    s.FreeMemory();
}

TEST(Streams, BufferStreamFallsBackToTheExactSizeNearTheMemoryLimit) {
    // limit 13000 bytes: doubling 8192 to 16384 is refused, 12288 is not
    SetMemoryStatusSource([] { return TMemoryStatus{30000, 14445}; });
    TBufferStream s;
    std::vector<char> page(4096, 'p');
    s.WriteBuffer(page.data(), 4096);
    s.WriteBuffer(page.data(), 4096);
    s.WriteBuffer(page.data(), 4096);
    EXPECT_EQ(s.Size(), 12288);
    EXPECT_THROW(s.WriteBuffer(page.data(), 4096), EOutOfMemory);
    EXPECT_EQ(s.Size(), 12288);  // unchanged after the failure
    SetMemoryStatusSource(nullptr);
    s.FreeMemory();
}

TEST(Streams, BufferStreamKeepsAGeometricCapacityBehindItsSize) {
    TBufferStream s;
    std::vector<char> page(4096, 'p');
    std::int64_t grown = 0;  // how often the block had to grow
    std::int64_t capacity = 0;
    for (int i = 0; i < 1000; ++i) {
        s.WriteBuffer(page.data(), 4096);
        if (BlockSize(s.Memory()) != capacity) ++grown;
        capacity = BlockSize(s.Memory());
        ASSERT_GE(capacity, s.Size());
    }
    EXPECT_EQ(s.Size(), 1000 * 4096);
    EXPECT_LE(grown, 11);  // doubling from one page: 1, 2, 4, ... 1024 pages
    s.SetPosition(10);
    s.TrimMemory(0);
    EXPECT_EQ(BlockSize(s.Memory()), 10);  // trimming gives the rest back
    s.FreeMemory();
}

TEST(Streams, GlobalStreamHandsOverAnExactBlock) {
    TGlobalStream s;
    EXPECT_EQ(s.Flags(), GMEM_MOVEABLE);
    s.WriteText(std::string_view("clip"));
    TGlobalHandle block = s.ReleaseHandle();
    ASSERT_TRUE(block);
    EXPECT_EQ(block->Size(), 4096u);  // what the stream's size was
    EXPECT_EQ(s.Memory(), nullptr);

    // memory adopted with SetMemory stays its owner's: growing copies it
    char foreign[4] = {'a', 'b', 'c', 'd'};
    s.SetMemory(foreign, 4);
    s.SetPosition(4);
    s.WriteText(std::string_view("e"));
    EXPECT_NE(s.Memory(), static_cast<void*>(foreign));
    EXPECT_EQ(std::string(static_cast<char*>(s.Memory()), 5), "abcde");
    EXPECT_EQ(std::string(foreign, 4), "abcd");
    s.FreeMemory();
}

// Mapped streams

TEST(MappedStream, ReadsAFileAndRefusesWrites) {
    TTempFolder dir;
    dir.Write("a.bin", "hello");
    dir.Write("empty.bin", "");
    auto s = TMappedStream::CreateRead(dir.File("a.bin"));
    EXPECT_TRUE(s->ReadOnly());
    EXPECT_EQ(s->Size(), 5);
    EXPECT_EQ(std::string(static_cast<char*>(s->Memory()), 5), "hello");
    EXPECT_EQ(s->Write("x", 1), 0);
    EXPECT_EQ(s->WriteEx("x", 1), 0);
    TBufferStream other;
    other.WriteText(std::string_view("zz"));
    s->LoadFromStream(other);
    EXPECT_EQ(s->Size(), 5);
    s.reset();
    other.FreeMemory();
    EXPECT_EQ(dir.Read("a.bin"), "hello");

    EXPECT_EQ(ExceptionText([&] { TMappedStream::CreateRead(dir.File("empty.bin")); }), "Could not open mapped file");
    EXPECT_THROW(TMappedStream::CreateRead(dir.File("none.bin")), EInOutError);
    // a write-protected file can be read
    ::chmod(dir.File("a.bin").c_str(), 0444);
    EXPECT_EQ(TMappedStream::CreateRead(dir.File("a.bin"))->Size(), 5);
    EXPECT_TRUE(IsFileBackedStream(TMappedStream::CreateRead(dir.File("a.bin")).get()));
}

// Large reads come from the file into the buffer, populated view or not:
// the same bytes as the view, and a short read where the file was cut short
// after it was opened.
TEST(MappedStream, LargeReadsComeFromTheFile) {
    TTempFolder dir;
    std::string bytes(std::size_t(3 * TMappedStream::DirectReadBytes), '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 31 + i / 7);
    for (bool populate : {true, false}) {
        dir.Write("a.bin", bytes);
        auto s = TMappedStream::CreateRead(dir.File("a.bin"), populate);
        const std::int64_t at = 1000, n = 2 * TMappedStream::DirectReadBytes;
        std::string got(std::size_t(n), 'x');
        s->SetPosition(at);
        EXPECT_EQ(s->ReadEx(got.data(), n), n);
        EXPECT_EQ(got, bytes.substr(std::size_t(at), std::size_t(n)));
        EXPECT_EQ(s->Position(), at + n);
        // past the end: what is left
        EXPECT_EQ(s->ReadEx(got.data(), n), std::int64_t(bytes.size()) - at - n);
        EXPECT_EQ(s->ReadEx(got.data(), n), 0);
        // small reads through the view
        s->SetPosition(5);
        char small[3];
        EXPECT_EQ(s->Read(small, 3), 3);
        EXPECT_EQ(std::string(small, 3), bytes.substr(5, 3));

        ASSERT_EQ(::truncate(dir.File("a.bin").c_str(), off_t(TMappedStream::DirectReadBytes)), 0);
        s->SetPosition(0);
        EXPECT_EQ(s->ReadEx(got.data(), n), TMappedStream::DirectReadBytes);
        s->SetPosition(0);
        EXPECT_THROW(s->ReadBuffer(got.data(), n), EReadError);
    }
}

TEST(MappedStream, TheFileEndsAtTheFurthestPositionWritten) {
    TTempFolder dir;
    struct Case {
        const char* What;
        std::function<void(TMappedStream&)> Write;
        std::string Expected;
    };
    const std::vector<Case> cases = {
        {"300 bytes into a capacity of 1000", [](TMappedStream& s) { s.WriteBuffer(std::string(300, 'a').data(), 300); },
         std::string(300, 'a')},
        {"a header rewritten after the data",
         [](TMappedStream& s) {
             s.WriteBuffer("HDR0body", 8);
             s.SetPosition(0);
             s.WriteBuffer("HDR1", 4);
         },
         "HDR1body"},
        {"a gap skipped before the data",
         [](TMappedStream& s) {
             s.SetPosition(6);
             s.WriteBuffer("end", 3);
         },
         std::string(6, '\0') + "end"},
        {"nothing written", [](TMappedStream&) {}, ""},
        {"past the capacity: the file grows",
         [](TMappedStream& s) {
             std::string big(5000, 'g');
             big[4999] = '!';
             s.WriteBuffer(big.data(), 5000);
         },
         std::string(4999, 'g') + "!"},
    };
    for (const auto& c : cases) {
        {
            auto s = TMappedStream::CreateWrite(dir.File("w.bin"), 1000);
            EXPECT_FALSE(s->ReadOnly());
            c.Write(*s);
        }
        EXPECT_EQ(dir.Read("w.bin"), c.Expected) << c.What;
    }
    // a capacity of 0 maps nothing
    EXPECT_THROW(TMappedStream::CreateWrite(dir.File("z.bin"), 0), EStreamError);
}

TEST(MappedStream, AnExistingFileOpenedForWritingKeepsItsSize) {
    TTempFolder dir;
    dir.Write("rw.bin", "0123456789");
    {
        TMappedStream s(dir.File("rw.bin"), fmOpenReadWrite, 0);
        EXPECT_FALSE(s.ReadOnly());
        s.SetPosition(8);
        // only what fits inside the file is written, never past the view
        EXPECT_EQ(s.WriteEx("abcdef", 6), 2);
        EXPECT_THROW(s.WriteBuffer("xyz", 3), EWriteError);
        EXPECT_EQ(s.Size(), 10);
        s.SetPosition(0);
        s.WriteBuffer("AB", 2);
    }
    EXPECT_EQ(dir.Read("rw.bin"), "AB234567ab");
}

TEST(MappedStream, AWriteStreamReplacesTheOldFileOnlyWhenItEnds) {
    TTempFolder dir;
    const std::string file = dir.File("old.bin");
    auto files = [&] {
        int n = 0;
        for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.Path())) ++n;
        return n;
    };
    // streams that cannot be made leave the old file as it was
    for (std::int64_t capacity : {std::int64_t(0), INT64_MAX / 2}) {
        dir.Write("old.bin", "old contents");
        EXPECT_THROW(TMappedStream::CreateWrite(file, capacity), EStreamError) << capacity;
        EXPECT_EQ(dir.Read("old.bin"), "old contents") << capacity;
        EXPECT_EQ(files(), 1) << capacity;
    }
    // while the stream is written the old file is still there
    {
        auto s = TMappedStream::CreateWrite(file, 100);
        s->WriteBuffer("new", 3);
        EXPECT_EQ(dir.Read("old.bin"), "old contents");
    }
    EXPECT_EQ(dir.Read("old.bin"), "new");
    EXPECT_EQ(files(), 1);
    // a writer that fails midway (the stream goes while an exception passes)
    // keeps the old file as well
    try {
        auto s = TMappedStream::CreateWrite(file, 100);
        s->WriteBuffer("half", 4);
        throw EWriteError();
    } catch (const EWriteError&) {
    }
    EXPECT_EQ(dir.Read("old.bin"), "new");
    EXPECT_EQ(files(), 1);
}

TEST(MappedStream, TheBlockStaysPutWithinTheCapacity) {
    TTempFolder dir;
    auto s = TMappedStream::CreateWrite(dir.File("w.bin"), 5000);
    const void* block = s->Memory();
    std::string piece(700, 'p');
    for (int i = 0; i < 7; ++i) {
        s->WriteBuffer(piece.data(), 700);
        EXPECT_EQ(s->Memory(), block) << "after " << (i + 1) * 700 << " bytes";
    }
    s->WriteBuffer(piece.data(), 100);  // exactly the capacity
    EXPECT_EQ(s->Memory(), block);
    EXPECT_EQ(s->Size(), 5000);
    s->WriteBuffer("more", 4);  // past it the stream grows
    EXPECT_EQ(s->Position(), 5004);
    s.reset();
    EXPECT_EQ(std::filesystem::file_size(dir.File("w.bin")), 5004u);
}

// File streams over a large count

// Counts the pieces it is asked for and hands out zeros, up to `available`.
class CountingStream : public TStream {
public:
    explicit CountingStream(std::int64_t available) : Available(available) {}
    std::int32_t Read(void*, std::int32_t count) override {
        Pieces.push_back(count);
        std::int64_t n = count < Available ? count : Available;
        Available -= n;
        return static_cast<std::int32_t>(n);
    }
    std::int32_t Write(const void*, std::int32_t count) override {
        Pieces.push_back(count);
        return count;
    }
    std::int64_t Seek(std::int64_t, TSeekOrigin) override { return 0; }
    std::vector<std::int32_t> Pieces;
    std::int64_t Available;
};

TEST(FileExStream, LargeCountsGoInPieces) {
    const std::int64_t count = 2 * std::int64_t(2147483647) + 1;
    // the bytes are never touched by the fake, so no buffer of that size is needed
    auto* inner = new CountingStream(count);
    TFileExStream s{std::unique_ptr<TStream>(inner)};
    char dummy;
    EXPECT_EQ(s.ReadEx(&dummy, count), count);
    EXPECT_EQ(inner->Pieces, (std::vector<std::int32_t>{2147483647, 2147483647, 1}));
    inner->Pieces.clear();
    EXPECT_EQ(s.WriteEx(&dummy, count), count);
    EXPECT_EQ(inner->Pieces.size(), 3u);

    // a short piece ends the transfer and is reported, not counted as done
    auto* shortInner = new CountingStream(2147483647 + std::int64_t(10));
    TFileExStream t{std::unique_ptr<TStream>(shortInner)};
    EXPECT_EQ(t.ReadEx(&dummy, count), 2147483647 + std::int64_t(10));
    EXPECT_EQ(shortInner->Pieces.size(), 2u);
}

TEST(FileExStream, ForwardsToAFile) {
    TTempFolder dir;
    {
        auto s = TFileExStream::CreateEx(dir.File("f.bin"), fmCreate);
        EXPECT_EQ(s->WriteEx("abcdef", 6), 6);
        EXPECT_EQ(s->Size(), 6);
        s->SetSize(4);
        EXPECT_EQ(s->Seek(0, soBeginning), 0);
        char buf[8];
        EXPECT_EQ(s->ReadEx(buf, 8), 4);
        EXPECT_EQ(s->Memory(), nullptr);
        EXPECT_FALSE(IsFileBackedStream(s.get()));
        EXPECT_TRUE(IsFileBackedStream(&s->Inner()));
    }
    EXPECT_EQ(dir.Read("f.bin"), "abcd");
    TBufferStream b;
    EXPECT_FALSE(IsFileBackedStream(&b));
}

}  // namespace
