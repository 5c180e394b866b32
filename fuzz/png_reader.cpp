// The PNG reader on arbitrary bytes: reading must either succeed or raise a
// file error, never crash, hang, leak or allocate far beyond the data; what it
// gives must be whole.
#include <cstddef>
#include <cstdint>

#include "ReadChecks.h"
#include "core/Streams.h"
#include "files/PngFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TBufferStream stream;
    if (size) stream.WriteBuffer(data, static_cast<std::int64_t>(size));
    stream.TrimMemory(0);
    {
        TReadPng reader(&stream);
        ReadAndCheck(reader);
    }
    stream.FreeMemory();
    return 0;
}
