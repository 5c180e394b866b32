/*
 * Checks file streams on real files in a temporary folder, and the atomic file built on a stream.
 * Plain reads and writes report how much they moved, while the Buffer variants and the
 * constructors raise. An atomic file keeps its new content apart from the target until Commit.
 */
#include "platform/io/Stream.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TempFolder.h"
#include "platform/io/AtomicFile.h"

namespace {

TEST(FileStream, OpensByModeAndRaisesWithTheReason) {
    TTempFolder dir;
    {
        TFileStream f(dir.File("a.bin"), fmCreate);
        f.WriteBuffer("hello world", 11);
        EXPECT_EQ(f.Size(), 11);
        // Cutting the file to 5 bytes also brings the position back from 11 to the new end.
        f.SetSize(5);
        EXPECT_EQ(f.Position(), 5);
    }
    TFileStream r(dir.File("a.bin"), fmOpenRead);
    char buf[16];
    EXPECT_EQ(r.Read(buf, 16), 5);
    EXPECT_EQ(std::string(buf, 5), "hello");
    EXPECT_EQ(r.Write("x", 1), 0);  // opened for reading only
    r.SetPosition(0);
    // Only 5 bytes are left, so a demand for 6 raises where Read would return a short count.
    EXPECT_THROW(r.ReadBuffer(buf, 6), EReadError);
    try {
        TFileStream missing(dir.File("none.bin"), fmOpenRead);
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_NE(e.Message().find("none.bin"), std::string::npos);
        EXPECT_NE(e.Message().find("No such file"), std::string::npos);
    }
    EXPECT_THROW(TFileStream(dir.File("no/such/folder.bin"), fmCreate), EFCreateError);
}

TEST(AtomicFile, TheTargetChangesOnlyOnCommit) {
    TTempFolder dir;
    dir.Write("t.txt", "old");
    {
        TAtomicFile f(dir.File("t.txt"));
        f.Stream().WriteBuffer("new", 3);
        EXPECT_EQ(dir.Read("t.txt"), "old");
    }  // dropped without Commit
    EXPECT_EQ(dir.Read("t.txt"), "old");
    TAtomicFile f(dir.File("t.txt"));
    f.Stream().WriteBuffer("new", 3);
    f.Commit();
    EXPECT_EQ(dir.Read("t.txt"), "new");
    int n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.Path())) ++n;
    // Only t.txt remains: neither the dropped nor the committed file leaves a temporary one
    // behind.
    EXPECT_EQ(n, 1);
}

}  // namespace
