// The BMP reader on arbitrary bytes, in both forms: as a file (with the
// 14-byte file header) and as the clipboard's memory (without). Reading must
// either succeed or raise a file error, never crash, hang, leak or allocate
// far beyond the data; what it gives must be whole.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "ReadChecks.h"
#include "core/Streams.h"
#include "files/BitmapFiles.h"

namespace {

void ReadOnce(TStream& stream) {
    TReadBitmap reader(&stream);
    ReadAndCheck(reader);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto memory = std::make_unique<TBufferStream>();
    if (size) memory->WriteBuffer(data, static_cast<std::int64_t>(size));
    memory->TrimMemory(0);
    ReadOnce(*memory);
    // the same bytes as a file: a stream that forwards to another counts as one
    TBufferStream* inner = memory.get();
    TFileExStream file(std::move(memory));
    ReadOnce(file);
    inner->FreeMemory();
    return 0;
}
