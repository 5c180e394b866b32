#pragma once
// An owned, movable block of bytes handed to the clipboard or another owner
// (the counterpart of a global memory handle).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class TGlobalMemory {
public:
    explicit TGlobalMemory(std::size_t size) : FBytes(size) {}
    std::uint8_t* Data() { return FBytes.data(); }
    const std::uint8_t* Data() const { return FBytes.data(); }
    std::size_t Size() const { return FBytes.size(); }
    void Resize(std::size_t size) { FBytes.resize(size); }

private:
    std::vector<std::uint8_t> FBytes;
};

using TGlobalHandle = std::unique_ptr<TGlobalMemory>;
