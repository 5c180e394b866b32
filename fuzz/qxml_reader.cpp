// QXML files and chord-table documents from arbitrary bytes: the reader either
// reads or raises EFileError, never crashes, reads past the bytes it was given
// or leaks; an image it reads is written and read again unchanged, and so is a
// chord table, and a metadata tree comes back as a tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/MemoryUtils.h"
#include "core/Streams.h"
#include "core/XmlUtils.h"
#include "files/FileErrors.h"
#include "files/XmlFiles.h"
#include "files/XmlMeta.h"
#include "platform/base/MemoryStatus.h"

namespace {

// A stream over the fuzzer's bytes, exactly as long as they are.
class TExactStream : public TBufferStream {
public:
    TExactStream(const void* data, std::size_t size) {
        FMemory = const_cast<void*>(data);
        FSize = static_cast<std::int64_t>(size);
    }
    ~TExactStream() override { FMemory = nullptr; }
};

struct TImage {
    TArray image, palette;
    PXmlNode tree = nullptr;
    void Free() {
        image.FreeData();
        palette.FreeData();
        XmlFreeNode(tree);
    }
};

bool Read(TStream& stream, TImage& out) {
    TReadXmlImage reader(&stream);
    try {
        reader.Identify();
        reader.FormatClass();
        reader.ReadInfo();
        reader.ReadData();
    } catch (const EFileError&) {
        return false;
    }
    out.image = reader.Image();
    out.palette = reader.Palette();
    out.tree = reader.XmlData();
    return true;
}

bool SameArray(const TArray& a, const TArray& b) {
    if (!a.IdenticalTo(b)) return false;
    if (a.IsNull()) return true;
    return std::memcmp(a.Data(), b.Data(), static_cast<std::size_t>(a.DataSize())) == 0;
}

void CheckImageRoundTrip(const TImage& first) {
    TBufferStream text;
    {
        TWriteXmlImage writer(&text);
        writer.SetImage(first.image);
        writer.SetPalette(first.palette);
        writer.SetXmlData(first.tree);
        writer.WriteAll();
    }
    text.TrimMemory(0);
    TImage second;
    if (!Read(text, second)) std::abort();
    if (!SameArray(first.image, second.image) || !SameArray(first.palette, second.palette)) std::abort();
    if ((first.tree == nullptr) != (second.tree == nullptr)) std::abort();
    second.Free();
    text.FreeMemory();
}

void CheckChordRoundTrip(const TChordTable& first) {
    TBufferStream text;
    {
        TWriteXml writer(&text);
        writer.BeginWrite();
        writer.BeginChordTable();
        writer.WriteChordTable(first);
        writer.EndChordTable();
        writer.EndWrite();
    }
    TChordTable second;
    if (!ReadChordTableXml(text.Memory(), text.Position(), second)) std::abort();
    if (second.ChordCount() != first.ChordCount() ||
        std::memcmp(second.Chords(), first.Chords(), static_cast<std::size_t>(first.DataSize())) != 0 ||
        second.PixelCount() != first.PixelCount() || second.HasRleData() != first.HasRleData() ||
        second.RleDataSize() != first.RleDataSize())
        std::abort();
    if (first.HasRleData() &&
        std::memcmp(second.RleData(), first.RleData(), static_cast<std::size_t>(first.RleDataSize())) != 0)
        std::abort();
    second.FreeAndNull();
    text.FreeMemory();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // a machine with 256 MiB free: nothing large is ever worth trying
    static const bool limited = [] {
        SetMemoryStatusSource([] { return TMemoryStatus{std::int64_t(1) << 30, std::int64_t(1) << 28}; });
        return true;
    }();
    (void)limited;

    TExactStream stream(data, size);
    TImage image;
    if (Read(stream, image)) {
        CheckImageRoundTrip(image);
        image.Free();
    }

    TChordTable table;
    if (ReadChordTableXml(data, static_cast<std::int64_t>(size), table)) CheckChordRoundTrip(table);
    table.FreeAndNull();
    return 0;
}
