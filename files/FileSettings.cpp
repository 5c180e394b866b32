#include "files/FileSettings.h"

#include <atomic>

namespace {
std::atomic<bool> GUseOldFileStream{false};
}

bool UseOldFileStream() { return GUseOldFileStream.load(std::memory_order_relaxed); }
void SetUseOldFileStream(bool Value) { GUseOldFileStream.store(Value, std::memory_order_relaxed); }
