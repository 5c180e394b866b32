#pragma once
// A stream that fails once `room` bytes have been written, like a full disk:
// Write moves nothing past the room. Seeks anywhere; reads nothing.

#include <algorithm>
#include <cstdint>

#include "platform/io/Stream.h"

class TFullStream : public TStream {
public:
    explicit TFullStream(std::int64_t room) : FRoom(room) {}
    std::int32_t Read(void*, std::int32_t) override { return 0; }
    std::int32_t Write(const void*, std::int32_t count) override {
        if (FPos + count > FRoom) return 0;
        FPos += count;
        FSize = std::max(FSize, FPos);
        return count;
    }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
        FPos = origin == soBeginning ? offset : origin == soCurrent ? FPos + offset : FSize + offset;
        return FPos;
    }

private:
    std::int64_t FRoom, FPos = 0, FSize = 0;
};
