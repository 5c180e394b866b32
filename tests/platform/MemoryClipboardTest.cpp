/*
 * Drives an in-process clipboard through its whole cycle: open, empty, place, read, close. Blocks
 * go in as zero-terminated text and are compared as text when read back. TOwnerWindow takes the
 * part of the program that owns the contents: reading a promised format makes the clipboard call
 * it, and it answers by calling SetData on the same clipboard while the read is still running.
 * Tests call Empty right after Open, because that is what makes the opener the owner. The last
 * test swaps the process-wide clipboard and then restores it.
 */
#include "platform/clipboard/MemoryClipboard.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// The extra byte takes in the terminating zero that Text relies on, so "two" makes a block of 4
// bytes. The copy length is the block's own size, so Size() must return exactly the count asked
// for; a rounded-up size would read past the end of text.
TGlobalHandle Block(const char* text) {
    auto b = std::make_unique<TGlobalMemory>(std::strlen(text) + 1);
    std::memcpy(b->Data(), text, b->Size());
    return b;
}

std::string Text(const TGlobalMemory* b) { return b ? reinterpret_cast<const char*>(b->Data()) : "(nil)"; }

// A window that renders its delayed formats from a table and counts notices.
struct TOwnerWindow : TClipboardOwner {
    TSystemClipboard* Clip = nullptr;
    std::string Payload = "rendered";
    int Renders = 0, Destroys = 0;
    void RenderFormat(std::uint32_t Fmt) override {
        ++Renders;
        // Runs inside the reader's GetData, so the clipboard is already open and must not be
        // opened here. An empty Payload places nothing, and that GetData then returns null.
        if (!Payload.empty()) Clip->SetData(Fmt, Block(Payload.c_str()));
    }
    void DestroyClipboard() override { ++Destroys; }
};

TEST(TMemoryClipboard, RegisteredFormatsKeepTheirNumber) {
    TMemoryClipboard c;
    const std::uint32_t image = c.RegisterFormat("QXML Image");
    EXPECT_GE(image, CF_REGISTERED_FIRST);
    EXPECT_EQ(c.RegisterFormat("qxml image"), image);
    EXPECT_NE(c.RegisterFormat("LINK"), image);
    EXPECT_EQ(c.FormatName(image), "QXML Image");
    EXPECT_EQ(c.FormatName(CF_TEXT), "");
    EXPECT_EQ(c.RegisterFormat(""), 0u);
}

TEST(TMemoryClipboard, PlacingNeedsTheClipboardOpenAndEmptyTellsThePreviousOwner) {
    TMemoryClipboard c;
    TOwnerWindow a, b;
    a.Clip = b.Clip = &c;
    EXPECT_FALSE(c.SetData(CF_TEXT, Block("x")));
    EXPECT_FALSE(c.Empty());
    ASSERT_TRUE(c.Open(&a));
    EXPECT_FALSE(c.Open(&b));  // open already
    EXPECT_TRUE(c.Empty());
    EXPECT_EQ(c.Owner(), &a);
    EXPECT_TRUE(c.SetData(CF_TEXT, Block("one")));
    EXPECT_TRUE(c.SetData(CF_TEXT, Block("two")));  // replaces
    EXPECT_FALSE(c.SetData(0, Block("zero")));
    EXPECT_EQ(Text(c.GetData(CF_TEXT)), "two");
    c.Close();
    EXPECT_EQ(c.GetData(CF_TEXT), nullptr);  // reading needs it open too
    // Counting works on a closed clipboard. "one" and "two" shared a format, so they count once.
    EXPECT_EQ(c.CountFormats(), 1);

    ASSERT_TRUE(c.Open(&a));
    c.Empty();  // the same owner is told as well
    EXPECT_EQ(a.Destroys, 1);
    c.Close();
    ASSERT_TRUE(c.Open(&b));
    c.Empty();
    // The notice goes to the owner being replaced: b empties, yet a's count goes from 1 to 2.
    EXPECT_EQ(a.Destroys, 2);
    EXPECT_EQ(c.Owner(), &b);
    c.Close();
}

TEST(TMemoryClipboard, DelayedFormatsAreRenderedByTheOwnerWhenRead) {
    TMemoryClipboard c;
    TOwnerWindow owner, reader;
    owner.Clip = &c;
    const std::uint32_t xml = c.RegisterFormat("QXML Image");
    ASSERT_TRUE(c.Open(&owner));
    c.Empty();
    // A null block is a promise: the format is listed at once, but its data is asked for at the
    // first read.
    c.SetData(CF_TIFF, nullptr);
    c.SetData(xml, nullptr);
    c.Close();
    EXPECT_TRUE(c.IsFormatAvailable(CF_TIFF));
    EXPECT_TRUE(c.IsDelayed(CF_TIFF));

    ASSERT_TRUE(c.Open(&reader));
    EXPECT_EQ(Text(c.GetData(CF_TIFF)), "rendered");
    EXPECT_EQ(Text(c.GetData(CF_TIFF)), "rendered");  // rendered once
    EXPECT_EQ(owner.Renders, 1);
    owner.Payload.clear();  // the owner renders nothing
    EXPECT_EQ(c.GetData(xml), nullptr);
    EXPECT_EQ(c.GetData(CF_DIB), nullptr);  // not offered: the owner is not asked
    // The failed render of xml raised the count from 1 to 2; the read of CF_DIB left it there.
    EXPECT_EQ(owner.Renders, 2);
    c.Close();
    EXPECT_FALSE(c.IsDelayed(CF_TIFF));
}

TEST(TMemoryClipboard, PriorityFormatIsZeroWhenEmptyAndMinusOneWhenNoneMatches) {
    TMemoryClipboard c;
    const std::uint32_t image[] = {CF_TIFF, CF_DIB};
    EXPECT_EQ(c.PriorityFormat(image), 0);
    ASSERT_TRUE(c.Open(nullptr));
    c.Empty();
    c.SetData(CF_UNICODETEXT, Block("t"));
    EXPECT_EQ(c.PriorityFormat(image), -1);
    c.SetData(CF_DIB, Block("d"));
    c.SetData(CF_TIFF, Block("t"));
    // CF_DIB was placed first, but CF_TIFF comes first in image.
    EXPECT_EQ(c.PriorityFormat(image), static_cast<std::int32_t>(CF_TIFF));  // the list's order decides
    EXPECT_EQ(c.Formats(), (std::vector<std::uint32_t>{CF_UNICODETEXT, CF_DIB, CF_TIFF}));
    c.Close();
}

TEST(SystemClipboard, InProcessUntilAnotherIsInstalled) {
    TSystemClipboard& inProcess = SystemClipboard();
    TMemoryClipboard other;
    SetSystemClipboard(&other);
    EXPECT_EQ(&SystemClipboard(), &other);
    // Must happen while other is still alive, or later users of SystemClipboard() would reach a
    // destroyed object.
    SetSystemClipboard(nullptr);
    EXPECT_EQ(&SystemClipboard(), &inProcess);
}

}  // namespace
