/*
 * Holds the viewer's settings in process-wide atomics, which the getters load and the setters
 * store. No call has to come first: until a setter runs, its getter returns the initial value
 * given here. Nothing in these functions touches the settings store or tells a viewer of a change,
 * so a new value takes effect when it is next read.
 */
#include "display/ViewerSettings.h"

#include <algorithm>
#include <atomic>

namespace {

// Relaxed order is enough because each setting stands alone: a reader gets a whole value, old or
// new, but may see two changes made by another thread in either order.
std::atomic<bool> gSmoothZoom{true};
std::atomic<bool> gRefreshOnTrack{false};
std::atomic<bool> gRefreshOnRelease{false};
std::atomic<std::int32_t> gDefaultFrameRate{15};
std::atomic<bool> gEnforceFrameRate{false};
std::atomic<bool> gContinuousLoop{true};
std::atomic<bool> gAllowMovieTStep{false};
std::atomic<bool> gWheelZoomEnabled{true};
std::atomic<std::int32_t> gWheelZoomDelta{1};

}  // namespace

bool SmoothZoom() { return gSmoothZoom.load(std::memory_order_relaxed); }
void SetSmoothZoom(bool Value) { gSmoothZoom.store(Value, std::memory_order_relaxed); }
bool RefreshOnTrack() { return gRefreshOnTrack.load(std::memory_order_relaxed); }
void SetRefreshOnTrack(bool Value) { gRefreshOnTrack.store(Value, std::memory_order_relaxed); }
bool RefreshOnRelease() { return gRefreshOnRelease.load(std::memory_order_relaxed); }
void SetRefreshOnRelease(bool Value) { gRefreshOnRelease.store(Value, std::memory_order_relaxed); }
std::int32_t ViewerDefaultFrameRate() { return gDefaultFrameRate.load(std::memory_order_relaxed); }
void SetViewerDefaultFrameRate(std::int32_t Value) { gDefaultFrameRate.store(Value, std::memory_order_relaxed); }
bool EnforceFrameRate() { return gEnforceFrameRate.load(std::memory_order_relaxed); }
void SetEnforceFrameRate(bool Value) { gEnforceFrameRate.store(Value, std::memory_order_relaxed); }
bool ContinuousLoop() { return gContinuousLoop.load(std::memory_order_relaxed); }
void SetContinuousLoop(bool Value) { gContinuousLoop.store(Value, std::memory_order_relaxed); }
bool AllowMovieTStep() { return gAllowMovieTStep.load(std::memory_order_relaxed); }
void SetAllowMovieTStep(bool Value) { gAllowMovieTStep.store(Value, std::memory_order_relaxed); }
bool WheelZoomEnabled() { return gWheelZoomEnabled.load(std::memory_order_relaxed); }
void SetWheelZoomEnabled(bool Value) { gWheelZoomEnabled.store(Value, std::memory_order_relaxed); }
std::int32_t WheelZoomDelta() { return gWheelZoomDelta.load(std::memory_order_relaxed); }
void SetWheelZoomDelta(std::int32_t Value) {
    // A value out of range moves to the nearer limit and is not refused: 0 becomes 1 and 5000
    // becomes 1600. As the initial 1 is in range too, the getter never returns anything outside
    // it.
    gWheelZoomDelta.store(std::clamp(Value, WheelZoomDeltaMin, WheelZoomDeltaMax), std::memory_order_relaxed);
}
