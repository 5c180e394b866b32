#pragma once
// A memory stream that holds exactly the given bytes, positioned at 0, and
// frees them with the object.

#include <cstdint>
#include <vector>

#include "core/Streams.h"

struct TBytesStream : TBufferStream {
    explicit TBytesStream(const std::vector<std::uint8_t>& bytes) {
        if (!bytes.empty()) WriteBuffer(bytes.data(), std::int64_t(bytes.size()));
        TrimMemory(0);
        SetPosition(0);
    }
    ~TBytesStream() override { FreeMemory(); }
};
