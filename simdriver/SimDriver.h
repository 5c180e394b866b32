// The state of the simulated driver library as a whole: its configuration, the
// injected faults, whether it is initialised, its cameras and the open handles.
// There is one instance per loaded library; it ends the cameras' threads when the
// library is unloaded.
#pragma once

#include "simdriver/Faults.h"
#include "simdriver/SimCamera.h"
#include "simdriver/SimConfig.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace simdriver {

// The last error of the calling thread; reading it clears it.
void SetLastError(int16_t Code);
int16_t TakeLastError();

class Driver {
public:
    static Driver& Instance();
    ~Driver();

    FaultState& Faults() { return fFaults; }

    int16_t Init();
    int16_t Uninit();
    int16_t Version(uint16_t* Version);
    int16_t CameraCount(int16_t* Count);
    int16_t CameraName(int16_t Index, char* Name);
    int16_t Open(const char* Name, int16_t* Handle, uint16_t Mode);
    int16_t Close(int16_t Handle);
    // The open camera of Handle, or null with Error set.
    std::shared_ptr<Camera> Find(int16_t Handle, int16_t& Error);

    // Control
    bool Configure(const std::string& Text, std::string& Error);
    void Reset();
    // Applies Action to the named camera (every camera for null); false when none matched.
    bool ForCamera(const char* Name, void (*Action)(Camera&, void*), void* Arg);

private:
    Driver();
    std::vector<std::shared_ptr<Camera>> TakeCameras();

    std::mutex fMutex;
    SystemConfig fConfig;
    FaultState fFaults;
    bool fInitialised = false;
    std::vector<std::shared_ptr<Camera>> fCameras;
    std::map<int16_t, std::shared_ptr<Camera>> fHandles;
    int16_t fNextHandle = 0;
};

} // namespace simdriver
