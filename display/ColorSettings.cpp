/*
 * Holds five process-wide settings, each in an atomic of its own behind a getter and a setter.
 * Relaxed ordering keeps each single access whole but gives no order between settings, so a reader
 * may see one already changed and another still old.
 */
#include "display/ColorSettings.h"

#include <atomic>

namespace {
std::atomic<bool> GMergeEqualize{false};
std::atomic<bool> GMergeFixBlackLevel{false};
// The setter stores the number as given, negative ones included, so a limit read from here has not
// been range-checked.
std::atomic<std::int32_t> GMergeMaxWhiteAdjust{DefaultMergeMaxWhiteAdjust};
std::atomic<bool> GMergeCollapseToMean{false};
std::atomic<bool> GExtractAllWhite{false};
}  // namespace

bool MergeEqualize() { return GMergeEqualize.load(std::memory_order_relaxed); }
void SetMergeEqualize(bool Value) { GMergeEqualize.store(Value, std::memory_order_relaxed); }
bool MergeFixBlackLevel() { return GMergeFixBlackLevel.load(std::memory_order_relaxed); }
void SetMergeFixBlackLevel(bool Value) { GMergeFixBlackLevel.store(Value, std::memory_order_relaxed); }
std::int32_t MergeMaxWhiteAdjust() { return GMergeMaxWhiteAdjust.load(std::memory_order_relaxed); }
void SetMergeMaxWhiteAdjust(std::int32_t Value) { GMergeMaxWhiteAdjust.store(Value, std::memory_order_relaxed); }
bool MergeCollapseToMean() { return GMergeCollapseToMean.load(std::memory_order_relaxed); }
void SetMergeCollapseToMean(bool Value) { GMergeCollapseToMean.store(Value, std::memory_order_relaxed); }
bool ExtractAllWhite() { return GExtractAllWhite.load(std::memory_order_relaxed); }
void SetExtractAllWhite(bool Value) { GExtractAllWhite.store(Value, std::memory_order_relaxed); }
