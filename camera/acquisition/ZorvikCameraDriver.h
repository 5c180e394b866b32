#pragma once
// TZorvikCameraDriver: a camera's handle in the driver and the driver calls
// every acquisition path shares: opening and closing, the abort, the end of
// an acquisition, the exposure resolution, the callback check, and the memory
// the driver may still write into after an acquisition it would not end.
// Main thread, except Handle and ExposureStatus (any thread).

#include <cstdint>
#include <string>
#include <vector>

#include "camera/driver/ZorvikInterfaces.h"

class TZorvikCameraDriver {
public:
    // Memory still kept at the end (a close the driver refused) is left to
    // the driver, which may still write into it.
    TZorvikCameraDriver() = default;
    TZorvikCameraDriver(const TZorvikCameraDriver&) = delete;
    TZorvikCameraDriver& operator=(const TZorvikCameraDriver&) = delete;

    // -1 while no camera is open.
    std::int16_t Handle() const { return fHandle; }
    // Opens the camera the driver calls FactoryName, exclusively; false when
    // the driver refuses (its error left for the caller to read).
    bool Open(const std::string& FactoryName);
    // Closes the handle. Accepted, it frees the memory kept from the driver
    // when FreeKept (a closed camera's driver writes nowhere any more); a
    // refusal's error is cleared. The handle is -1 afterwards in either case.
    bool Close(bool FreeKept);

    // Whether the driver offers the end-of-frame callback with frame
    // information (the beginning-of-frame one is probed too; its absence is
    // no failure).
    bool SupportsFrameInfoCallback();
    // Takes the end-of-frame callback off; a refusal's error is cleared.
    void DeregisterFrameCallback();
    // The driver's notices of the camera going (Removed) and coming back
    // (Resumed), both called with Context on a driver thread. A driver without
    // them leaves a removed camera's capture to Abort (the error cleared).
    void RegisterPresenceCallbacks(TZorvikCallbackEx Removed, TZorvikCallbackEx Resumed, void* Context);
    void DeregisterPresenceCallbacks();
    // Aborts the exposure (halting and closing the shutter). Accepted, the
    // kept memory is freed; refused, the error is cleared.
    bool Abort();
    // Aborts the exposure for an ending path; a refusal's error is cleared.
    // Nothing is freed.
    void AbortExposure();
    // Sets the driver's exposure resolution when it has one (Native: the
    // camera's native parameters); false when it refuses.
    bool SetExposureResolution(const TZorvikNativeParams& Native, TZorvikExposureResolution Resolution);
    // The status of the exposure as the driver's status check gives it, 0..7;
    // -1 (the error cleared) when the driver cannot tell. Any thread.
    int ExposureStatus();

    // The end of an acquisition: Ended is the result of the path's own
    // ending (a stop or finish); when that was refused, an abort is tried.
    // False when the abort is refused too: the driver may still write into
    // the acquisition's memory, which Keep then takes.
    bool EndAcquisition(bool Ended);
    // Memory for the driver's circular stream, zero-filled: a block of
    // core/MemoryUtils (a large one is a mapping of its own, whose pages are
    // made on their first write, huge pages from 2 MiB on where the system
    // has them, and go back to the system when it is freed).
    // Raises EZorvikStreamAllocationFail when there is no memory for it.
    static void* NewStream(std::uint64_t Bytes);
    // Frees a stream NewStream made and sets it to null; null is ignored.
    static void FreeStream(void*& Stream);
    // Keeps memory the driver may still write into (and takes it from its
    // owner) until an abort or the close is accepted.
    void Keep(void*& Stream);
    void Keep(TArray& Image);
    // Every start first lets go of the kept memory: true when there is none
    // or an abort was accepted; false when the abort was refused (the
    // driver's error left for the caller to read).
    bool ReleaseKept();
    void FreeKept();

private:
    std::int16_t fHandle = -1;
    std::vector<void*> fKeptStreams;
    std::vector<TArray> fKeptImages;
};
