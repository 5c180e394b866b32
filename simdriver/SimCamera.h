// One simulated camera: its parameters with their dependencies, and its
// acquisition engine.
//
// Every open camera has one engine thread (started when it is first opened, ended
// when the camera object goes at uninitialisation). The engine paces exposures,
// renders frames into the caller's buffer and calls the registered callbacks, one
// after the other, so that the callbacks of a camera never overlap and come in
// frame order. Every call on a handle is refused (bad handle) once a close of
// that handle has begun, except the reads and ends of the callback the close
// waits for. A call that ends an acquisition or a registration (stop, abort,
// finish, deregister, close) returns only when no frame is being written and no
// affected callback is running, unless it is made from inside a callback, on the
// engine thread itself.
#pragma once

#include "camera/driver/ZorvikAPI.h"
#include "simdriver/Faults.h"
#include "simdriver/ImageModel.h"
#include "simdriver/SimConfig.h"
#include "simdriver/SimParams.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct QvSimStats;

namespace simdriver {

// The record identifier written into every frame information.
const TZorvikGuid& FrameInfoGuid();
// True on the engine thread of any camera, that is inside a callback.
bool OnAnyEngineThread();

class Camera {
public:
    using Clock = std::chrono::steady_clock;

    Camera(const CameraConfig& Config, double TimeScale, uint64_t Seed, FaultState& Faults);
    ~Camera();
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    const std::string& Name() const { return fConfig.Name; }

    // Test aid: what the engine holds back until released (kHold... bits).
    static constexpr uint32_t kHoldReadout = 1, kHoldCallbacks = 2, kHoldDeregistrations = 4,
                              kHoldSequenceEnds = 8;
    void Hold(uint32_t What, bool On);

    // Control plane. Each returns 0 or an error code.
    int16_t Open(int16_t Handle);
    int16_t Close(int16_t Handle);

    int16_t GetParam(int16_t Handle, uint32_t Id, uint16_t Attr, void* Out);
    int16_t SetParam(int16_t Handle, uint32_t Id, const void* In);
    int16_t EnumStrLength(int16_t Handle, uint32_t Id, uint32_t Index, uint32_t* Length);
    int16_t GetEnumParam(int16_t Handle, uint32_t Id, uint32_t Index, uint32_t* Value, char* Text, uint32_t TextLength);
    int16_t ResetPostProcessing(int16_t Handle);

    enum class CallbackKind : uint8_t { Plain, Ex, Ex2, Ex3 };
    int16_t RegisterCallback(int16_t Handle, uint32_t Event, CallbackKind Kind, void* Fn, void* Context);
    int16_t DeregisterCallback(int16_t Handle, uint32_t Event);

    // Acquisition plane.
    int16_t SetupSequence(int16_t Handle, uint16_t ExpCount, uint16_t RgnCount, const TCCDRegion* Regions, int16_t ExpMode,
                          uint32_t ExpTime, uint32_t* StreamSize);
    int16_t StartSequence(int16_t Handle, void* Stream);
    int16_t CheckStatus(int16_t Handle, uint16_t* Status, uint32_t* ByteCount);
    int16_t FinishSequence(int16_t Handle);
    int16_t SetupContinuous(int16_t Handle, uint16_t RgnCount, const TCCDRegion* Regions, int16_t ExpMode, uint32_t ExpTime,
                            uint32_t* FrameSize, uint16_t CircMode);
    int16_t StartContinuous(int16_t Handle, void* Stream, uint32_t Size);
    int16_t CheckContinuousStatus(int16_t Handle, uint16_t* Status, uint32_t* ByteCount, uint32_t* BufferCount,
                                  TZorvikFrameInfo* Info);
    int16_t StopContinuous(int16_t Handle);
    int16_t Abort(int16_t Handle);
    int16_t GetLatestFrame(int16_t Handle, void** Frame, TZorvikFrameInfo* Info);
    int16_t GetOldestFrame(int16_t Handle, void** Frame, TZorvikFrameInfo* Info);
    int16_t UnlockOldestFrame(int16_t Handle);

    // Simulation control.
    void SetRemoved(bool Removed);
    void Statistics(QvSimStats& Out);
    // Ends any acquisition and the engine thread; the object stays usable for calls
    // that need no thread. Must not be called from a callback.
    void Shutdown();

private:
    enum class Mode : uint8_t { None, Sequence, Continuous };
    enum class Phase : uint8_t { Begin, End };

    struct Registration {
        CallbackKind Kind = CallbackKind::Plain;
        void* Fn = nullptr;
        void* Context = nullptr;
    };

    struct SetupState {
        Mode Kind = Mode::None;
        TCCDRegion Region{};
        uint32_t BinnedWidth = 0, BinnedHeight = 0;
        uint32_t FrameBytes = 0;
        uint32_t ExpCount = 1;
        uint16_t CircMode = 0;
        uint64_t ExposureNs = 0;
        uint64_t ReadoutNs = 0;
        ExposureSpec Model;
    };

    // Parameters
    void BuildParams();
    void SelectPort(uint32_t PortIndex);
    void SelectSpeed(int16_t Speed);
    void SelectGain(int16_t Gain);
    void SelectPostProcessingFeature(int16_t Index);
    void SelectPostProcessingParam(int16_t Index);
    void SelectIoAddress(int64_t Address);
    void UpdateExposureLimit();
    void UpdateDynamicParams(uint32_t Id);
    int16_t CheckRegion(uint16_t RgnCount, const TCCDRegion* Regions, SetupState& S) const;
    int16_t CheckExposure(int16_t ExpMode, uint32_t ExpTime, SetupState& S) const;
    int16_t CheckSetup(uint16_t RgnCount, const TCCDRegion* Regions, int16_t ExpMode, uint32_t ExpTime,
                       SetupState& S) const;
    const SpeedConfig& CurrentSpeed() const;
    const GainConfig& CurrentGain() const;
    ExposureSpec ModelSpec(const SetupState& S) const;
    int64_t ParamValue(uint32_t Id) const;
    int16_t FindChoice(uint32_t Id, uint32_t Index, const EnumChoice*& Choice) const;

    // Engine
    void StartEngine();
    void EngineLoop();
    void Dispatch(uint32_t Event, TZorvikFrameInfo* Info, std::unique_lock<std::mutex>& Lock);
    int16_t CheckStart(Mode Kind, const void* Stream) const;
    void Launch(void* Stream);
    int16_t HandOut(int16_t Handle, bool Newest, void** Frame, TZorvikFrameInfo* Info);
    void StopRunning(uint16_t SequenceStatus);
    // Ends the acquisition in progress when it is of Kind (any for None) and waits
    // until no frame is written and no callback runs.
    int16_t EndAcquisition(int16_t Handle, Mode Kind);
    void WaitQuiet(std::unique_lock<std::mutex>& Lock);
    bool OnEngineThread() const { return std::this_thread::get_id() == fEngineId; }
    // Whether Handle is the handle of this camera's opening (under fMutex). Every
    // call on a handle checks it under the same lock that closing takes.
    bool Holds(int16_t Handle) const { return fOpen && fHandle == Handle; }
    // Holds, or the call comes from the callback that a close of Handle waits
    // for: it may still read frames, status and parameters and end what runs,
    // but set up, start and register nothing.
    bool Serves(int16_t Handle) const
    {
        return Holds(Handle) || (fClosing && fClosingHandle == Handle && OnEngineThread());
    }
    Clock::duration Scaled(uint64_t Nanoseconds) const;
    int64_t Stamp(Clock::time_point T) const; // 100-microsecond units since the start
    // The scene of the sensor, shared by the cameras of the process.
    void PrepareScene();
    // Makes the model of the set-up acquisition's exposures unless it has it.
    void PrepareModel(std::unique_lock<std::mutex>& Lock);
    void RenderFrame(uint16_t* Target, const SetupState& S, Clock::time_point Now);
    TZorvikFrameInfo MakeInfo(int32_t FrameNr, Clock::time_point Bof, Clock::time_point Eof) const;

    CameraConfig fConfig;
    double fTimeScale;
    FaultState& fFaults;

    std::mutex fMutex;
    std::condition_variable fCv;

    // Control state
    bool fOpen = false;
    bool fClosing = false; // a close waits for a running callback
    int16_t fClosingHandle = -1;
    bool fRemoved = false;
    int16_t fHandle = -1;
    ParamTable fParams;
    uint32_t fPortIndex = 0;
    std::vector<int16_t> fPortSpeed;                // speed last selected on each port
    std::vector<std::vector<int16_t>> fSpeedGain;   // gain last selected on each speed of each port
    std::vector<std::vector<uint32_t>> fPPValues;   // post-processing values by feature and parameter
    std::vector<double> fIoState;
    uint32_t fEofCount = 0;
    Clock::time_point fCreated;
    double fTemperatureStart;
    Clock::time_point fTemperatureSince;
    Registration fCallbacks[5];

    // Acquisition state
    SetupState fSetup;
    SetupState fRun; // the setup of the acquisition in progress
    bool fRunning = false;
    uint64_t fEpoch = 0;
    uint8_t* fStream = nullptr;
    uint32_t fSlots = 0;
    uint32_t fHead = 0, fCount = 0; // ring of filled slots (continuous)
    int64_t fLatest = -1;           // slot of the newest frame
    std::vector<TZorvikFrameInfo> fSlotInfo;
    uint32_t fSeqDone = 0;
    uint16_t fSeqStatus = 0;
    uint32_t fContFramesSinceCheck = 0;
    int32_t fFrameNr = 0;
    Clock::time_point fStart, fBof, fExposureEnd;
    Phase fPhase = Phase::Begin;
    uint32_t fHold = 0; // see Hold
    Clock::time_point fDue;
    TZorvikFrameInfo fLastInfo{};

    // Engine thread
    std::thread fThread;
    std::thread::id fEngineId;
    bool fQuit = false;
    bool fWriting = false;
    bool fBuilding = false; // the engine makes a model without the lock
    bool fInCallback = false;
    uint32_t fCallbackEvent = 0;
    uint32_t fPendingNotice = 0; // bit set of removal / resume events to send

    // Image model (engine thread only)
    std::shared_ptr<const SceneMap> fScene;
    FrameModel fModel;
    NoiseTable fNoise;
    Rng fRandom;

    // Statistics
    uint64_t fProduced = 0, fDelivered = 0, fDropped = 0, fOverruns = 0, fCallbackCalls = 0, fLateModels = 0,
             fCallbacksDone = 0, fHeld = 0, fHeldDeregistrations = 0, fHeldSequenceEnds = 0;
};

} // namespace simdriver
