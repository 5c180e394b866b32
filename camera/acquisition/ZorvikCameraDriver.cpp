#include "camera/acquisition/ZorvikCameraDriver.h"

#include "camera/driver/ZorvikExceptions.h"
#include "camera/driver/ZorvikLibrary.h"
#include "core/MemoryUtils.h"
#include "platform/base/Exceptions.h"
#include "platform/text/Ansi.h"

namespace {

void EmptyCallbackEntry(TZorvikFrameInfo*, void*) {}

}  // namespace

bool TZorvikCameraDriver::Open(const std::string& FactoryName) {
    std::int16_t handle = -1;
    const AnsiString name = Utf8ToAnsi(FactoryName);
    if (!qv_cam_open(name.c_str(), &handle, TZorvikCameraMode::Exclusive)) return false;
    fHandle = handle;
    return true;
}

bool TZorvikCameraDriver::Close(bool FreeKeptMemory) {
    const bool closed = qv_cam_close(fHandle);
    if (!closed)
        qv_error_code();
    else if (FreeKeptMemory)
        FreeKept();
    fHandle = -1;
    return closed;
}

bool TZorvikCameraDriver::SupportsFrameInfoCallback() {
    if (!qv_cam_register_callback_ex3(fHandle, TZorvikCallbackEvent::EoF, &EmptyCallbackEntry, this)) return false;
    if (!qv_cam_deregister_callback(fHandle, TZorvikCallbackEvent::EoF)) qv_error_code();
    if (!qv_cam_register_callback_ex3(fHandle, TZorvikCallbackEvent::BoF, &EmptyCallbackEntry, this)) {
        qv_error_code();
        return true;
    }
    if (!qv_cam_deregister_callback(fHandle, TZorvikCallbackEvent::BoF)) qv_error_code();
    return true;
}

void TZorvikCameraDriver::DeregisterFrameCallback() {
    if (!qv_cam_deregister_callback(fHandle, TZorvikCallbackEvent::EoF)) qv_error_code();
}

void TZorvikCameraDriver::RegisterPresenceCallbacks(TZorvikCallbackEx Removed, TZorvikCallbackEx Resumed,
                                                    void* Context) {
    if (!qv_cam_register_callback_ex(fHandle, TZorvikCallbackEvent::CameraRemoved, Removed, Context) ||
        !qv_cam_register_callback_ex(fHandle, TZorvikCallbackEvent::CameraResumed, Resumed, Context))
        qv_error_code();
}

void TZorvikCameraDriver::DeregisterPresenceCallbacks() {
    for (TZorvikCallbackEvent event : {TZorvikCallbackEvent::CameraRemoved, TZorvikCallbackEvent::CameraResumed})
        if (!qv_cam_deregister_callback(fHandle, event)) qv_error_code();
}

bool TZorvikCameraDriver::Abort() {
    const bool ended = qv_exp_abort(fHandle, TZorvikCCSAbortMode::HaltCloseShutter);
    if (ended)
        FreeKept();
    else
        qv_error_code();
    return ended;
}

void TZorvikCameraDriver::AbortExposure() {
    if (!qv_exp_abort(fHandle, TZorvikCCSAbortMode::HaltCloseShutter)) qv_error_code();
}

bool TZorvikCameraDriver::SetExposureResolution(const TZorvikNativeParams& Native,
                                                TZorvikExposureResolution Resolution) {
    if (!Native.Contains(TZorvikNativeParam::ExposureResolution)) return true;
    // The driver's resolution parameter is 32 bits wide: never the address of
    // the 16-bit value.
    std::uint32_t value = static_cast<std::uint32_t>(Resolution);
    return qv_set_param(fHandle, PARAM_EXP_RES, &value);
}

int TZorvikCameraDriver::ExposureStatus() {
    TZorvikExposureStatus status{};
    std::uint32_t arrived = 0;
    if (!qv_exp_check_status(fHandle, &status, &arrived)) {
        qv_error_code();
        return -1;
    }
    return static_cast<std::uint16_t>(status) & 7;
}

bool TZorvikCameraDriver::EndAcquisition(bool Ended) {
    if (Ended) return true;
    qv_error_code();
    if (qv_exp_abort(fHandle, TZorvikCCSAbortMode::HaltCloseShutter)) return true;
    qv_error_code();
    return false;
}

void* TZorvikCameraDriver::NewStream(std::uint64_t Bytes) {
    try {
        return AllocBlock(std::int64_t(Bytes));
    } catch (const EOutOfMemory&) {
        throw EZorvikStreamAllocationFail(std::int64_t(Bytes));
    }
}

void TZorvikCameraDriver::FreeStream(void*& Stream) { FreeBlock(Stream); }

void TZorvikCameraDriver::Keep(void*& Stream) {
    if (Stream) fKeptStreams.push_back(Stream);
    Stream = nullptr;
}

void TZorvikCameraDriver::Keep(TArray& Image) {
    if (Image.IsAllocated()) fKeptImages.push_back(Image);
    Image = TArray::Null();
}

bool TZorvikCameraDriver::ReleaseKept() {
    if (fKeptStreams.empty() && fKeptImages.empty()) return true;
    // The error code is left for the caller's exception to read.
    if (!qv_exp_abort(fHandle, TZorvikCCSAbortMode::HaltCloseShutter)) return false;
    FreeKept();
    return true;
}

void TZorvikCameraDriver::FreeKept() {
    for (void*& stream : fKeptStreams) FreeStream(stream);
    fKeptStreams.clear();
    for (TArray& image : fKeptImages) image.FreeAndNull();
    fKeptImages.clear();
}
