/*
 * Supplies one shared clock object whose readings are the standard steady clock's time since its
 * epoch, converted to nanoseconds.
 */
#include "platform/thread/ZorvikClock.h"

#include <chrono>

namespace {

class TSteadyZorvikClock final : public TZorvikClock {
public:
    std::int64_t Now() const override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

}  // namespace

const TZorvikClock& SteadyZorvikClock() {
    static const TSteadyZorvikClock clock;
    return clock;
}
