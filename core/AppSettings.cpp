/*
 * Keeps the settings in process-wide variables: relaxed atomics for the single values, a mutex for
 * the path string. Each value stands alone, so the two percentages are not read or changed as a
 * pair.
 */
#include "core/AppSettings.h"

#include <atomic>
#include <mutex>

namespace {

std::atomic<double> gLoPercentF{DefaultLoPercentF};
std::atomic<double> gHiPercentF{DefaultHiPercentF};
std::atomic<bool> gXmlIgnoreCase{false};

struct TUserFolder {
    std::mutex Lock;
    std::string Path;
};

// Built on first use, so it is ready even during static initialisation.
TUserFolder& UserFolder() {
    static TUserFolder folder;
    return folder;
}

}  // namespace

double LoPercentF() { return gLoPercentF.load(std::memory_order_relaxed); }
double HiPercentF() { return gHiPercentF.load(std::memory_order_relaxed); }
void SetLoPercentF(double value) { gLoPercentF.store(value, std::memory_order_relaxed); }
void SetHiPercentF(double value) { gHiPercentF.store(value, std::memory_order_relaxed); }

bool XmlIgnoreCase() { return gXmlIgnoreCase.load(std::memory_order_relaxed); }
void SetXmlIgnoreCase(bool value) { gXmlIgnoreCase.store(value, std::memory_order_relaxed); }

std::string UserFolderPath() {
    std::lock_guard lock(UserFolder().Lock);
    // The copy is made while the lock is still held.
    return UserFolder().Path;
}

void SetUserFolderPath(std::string value) {
    std::lock_guard lock(UserFolder().Lock);
    UserFolder().Path = std::move(value);
}
