// The exports of the simulated driver library: the forty driver functions with C
// linkage, and the control functions of SimControl.h. Everything else in the
// library is hidden.
//
// Built three times: complete (libzorvik64.so), and for the loader's tests without
// qv_set_param (SIMDRIVER_WITHOUT_SET_PARAM) or without qv_cam_get_name and
// qv_exp_abort (SIMDRIVER_WITHOUT_NAME_AND_ABORT).
#define ZORVIK_DECLARE_EXPORTS
#define QVSIM_DECLARE_EXPORTS
#include "camera/driver/ZorvikAPI.h"
#include "simdriver/Errors.h"
#include "simdriver/SimControl.h"
#include "simdriver/SimDriver.h"

#include <cstring>
#include <new>
#include <string>

using namespace simdriver;

namespace {

// The exports share this one driver object, so a fault set through a qvsim_ function acts on later
// qv_ calls.
Driver& D()
{
    return Driver::Instance();
}

// Runs one driver function: an injected failure comes first; any error code sets
// the caller's last error and gives the result 0; no exception leaves the library.
template <typename F>
qv_bool Call(TZorvikFunction Function, F&& Body)
{
    int16_t code = 0;
    // The check comes before Body, so an injected failure leaves the driver as it was: a failed
    // qv_cam_open opens nothing. The enum value is the key of the rule and has to equal the
    // position that qvsim_fail finds in its name table.
    if (D().Faults().CallFails(int(Function), code)) {
        SetLastError(code);
        return 0;
    }
    try {
        code = Body();
    } catch (const std::bad_alloc&) {
        // This handler must stand ahead of the general one, so that a failed allocation in a body,
        // as in the two create functions, is reported as a memory error.
        code = errOutOfMemory;
    } catch (...) {
        code = errNotSupported;
    }
    // Success does not clear the last error here; only a failure writes it.
    if (code != errNone) {
        SetLastError(code);
        return 0;
    }
    return 1;
}

// Runs Body on the open camera of Handle.
template <typename F>
qv_bool CameraCall(TZorvikFunction Function, int16_t Handle, F&& Body)
{
    // The handle is looked up inside Call, so an injected failure is reported even when the handle
    // is bad, and the exception handlers cover the lookup too.
    return Call(Function, [&]() -> int16_t {
        int16_t error = 0;
        // The shared pointer keeps the camera object alive until Body returns, even if the handle
        // is closed on another thread meanwhile. When Find gives null it must also set a nonzero
        // error, since Call would take 0 for success.
        std::shared_ptr<Camera> camera = D().Find(Handle, error);
        if (!camera)
            return error;
        return Body(*camera);
    });
}

// Callbacks travel as void*, which loses their signature, and the kind carries that knowledge to
// the camera. Each register function therefore has to pass its own identifier; one not listed here
// counts as Plain.
Camera::CallbackKind KindOf(TZorvikFunction Function)
{
    switch (Function) {
    case TZorvikFunction::fn_cam_register_callback_ex: return Camera::CallbackKind::Ex;
    case TZorvikFunction::fn_cam_register_callback_ex2: return Camera::CallbackKind::Ex2;
    case TZorvikFunction::fn_cam_register_callback_ex3: return Camera::CallbackKind::Ex3;
    default: return Camera::CallbackKind::Plain;
    }
}

// Common path of the four register functions. Function serves twice: it selects the injected
// failures that apply and, through KindOf, the callback kind.
qv_bool Register(TZorvikFunction Function, int16_t hCam, TZorvikCallbackEvent Event, void* Fn, void* Context)
{
    return CameraCall(Function, hCam, [&](Camera& c) {
        return c.RegisterCallback(hCam, uint32_t(Event), KindOf(Function), Fn, Context);
    });
}

} // namespace

using F = TZorvikFunction;

extern "C" {

qv_bool qv_cam_close(int16_t hCam)
{
    // Close receives the handle itself, so this goes through Call and not through the camera
    // lookup of CameraCall.
    return Call(F::fn_cam_close, [&] { return D().Close(hCam); });
}

qv_bool qv_cam_deregister_callback(int16_t hCam, TZorvikCallbackEvent Event)
{
    return CameraCall(F::fn_cam_deregister_callback, hCam,
                      [&](Camera& c) { return c.DeregisterCallback(hCam, uint32_t(Event)); });
}

#ifndef SIMDRIVER_WITHOUT_NAME_AND_ABORT
qv_bool qv_cam_get_name(int16_t Cam, char* Name)
{
    // Cam is passed on as it is, without a handle lookup, so a name can be asked for before any
    // camera is open.
    return Call(F::fn_cam_get_name, [&] { return D().CameraName(Cam, Name); });
}
#endif

qv_bool qv_cam_get_total(int16_t* CameraCount)
{
    return Call(F::fn_cam_get_total, [&] { return D().CameraCount(CameraCount); });
}

qv_bool qv_cam_open(const char* Name, int16_t* hCam, TZorvikCameraMode OpenMode)
{
    return Call(F::fn_cam_open, [&] { return D().Open(Name, hCam, uint16_t(OpenMode)); });
}

qv_bool qv_cam_register_callback(int16_t hCam, TZorvikCallbackEvent Event, TZorvikCallback CallbackFn)
{
    // This signature has no context argument, so null is passed in its place.
    return Register(F::fn_cam_register_callback, hCam, Event, reinterpret_cast<void*>(CallbackFn), nullptr);
}

qv_bool qv_cam_register_callback_ex(int16_t hCam, TZorvikCallbackEvent Event, TZorvikCallbackEx CallbackFn,
                                    void* Context)
{
    return Register(F::fn_cam_register_callback_ex, hCam, Event, reinterpret_cast<void*>(CallbackFn), Context);
}

qv_bool qv_cam_register_callback_ex2(int16_t hCam, TZorvikCallbackEvent Event, TZorvikCallbackEx2 CallbackFn)
{
    return Register(F::fn_cam_register_callback_ex2, hCam, Event, reinterpret_cast<void*>(CallbackFn), nullptr);
}

qv_bool qv_cam_register_callback_ex3(int16_t hCam, TZorvikCallbackEvent Event, TZorvikCallbackEx3 CallbackFn,
                                     void* Context)
{
    return Register(F::fn_cam_register_callback_ex3, hCam, Event, reinterpret_cast<void*>(CallbackFn), Context);
}

qv_bool qv_create_frame_info_struct(TZorvikFrameInfo** NewFrame)
{
    return Call(F::fn_create_frame_info_struct, [&]() -> int16_t {
        if (!NewFrame)
            return errNullPointer;
        // The braces zero the structure before its GUID is filled in. The caller owns the result
        // and gives it back with qv_release_frame_info_struct. If the allocation throws, the
        // caller's pointer is left unchanged.
        TZorvikFrameInfo* info = new TZorvikFrameInfo{};
        info->FrameInfoGuid = FrameInfoGuid();
        *NewFrame = info;
        return errNone;
    });
}

qv_bool qv_create_smart_stream_struct(TZorvikSmartStream** SmartArray, uint16_t Entries)
{
    return Call(F::fn_create_smart_stream_struct, [&]() -> int16_t {
        if (!SmartArray)
            return errNullPointer;
        TZorvikSmartStream* stream = new TZorvikSmartStream{};
        stream->Entries = Entries;
        // Until the structure is handed over, this function owns it. If the array cannot be
        // allocated, the structure is deleted and the exception goes on to Call, which reports
        // errOutOfMemory.
        try {
            // The parentheses zero the array: 3 entries give three zeros. With 0 entries Params is
            // null, which the release function accepts.
            stream->Params = Entries ? new uint32_t[Entries]() : nullptr;
        } catch (...) {
            delete stream;
            throw;
        }
        *SmartArray = stream;
        return errNone;
    });
}

qv_bool qv_enum_str_length(int16_t hCam, uint32_t ID, uint32_t Index, uint32_t* InfoLen)
{
    return CameraCall(F::fn_enum_str_length, hCam, [&](Camera& c) { return c.EnumStrLength(hCam, ID, Index, InfoLen); });
}

// Does not use Call, because the result is the code itself rather than success or failure, and
// Call would overwrite the very error being asked for. An injected failure returns its code
// directly and leaves the stored error untaken.
int16_t qv_error_code(void)
{
    int16_t code = 0;
    if (D().Faults().CallFails(int(F::fn_error_code), code))
        return code;
    return TakeLastError();
}

qv_bool qv_error_message(int16_t ErrorCode, char* Msg)
{
    return Call(F::fn_error_message, [&]() -> int16_t {
        if (!Msg)
            return errNullPointer;
        // A code without text makes this call fail, and Call then replaces the last error with
        // errNotSupported. A caller should therefore keep the original code in a variable of its
        // own.
        const char* text = ErrorText(ErrorCode);
        if (!text)
            return errNotSupported;
        // One byte is kept for the terminator, so at most ZORVIK_ERROR_MSG_LEN bytes are written,
        // and a longer text is cut. "No error" copies 8 bytes and puts the terminator at Msg[8].
        size_t n = std::min<size_t>(std::strlen(text), ZORVIK_ERROR_MSG_LEN - 1);
        std::memcpy(Msg, text, n);
        Msg[n] = '\0';
        return errNone;
    });
}

#ifndef SIMDRIVER_WITHOUT_NAME_AND_ABORT
qv_bool qv_exp_abort(int16_t hCam, TZorvikCCSAbortMode Mode)
{
    return CameraCall(F::fn_exp_abort, hCam, [&](Camera& c) { return c.Abort(hCam); });
}
#endif

qv_bool qv_exp_check_cont_status(int16_t hCam, TZorvikExposureStatus* Status, uint32_t* ByteCount,
                                 uint32_t* BufferCount)
{
    return CameraCall(F::fn_exp_check_cont_status, hCam, [&](Camera& c) {
        // The plain and the _ex function share one camera method; null says that no frame
        // information is wanted. The cast requires the status enum to be 16 bits wide, since the
        // camera writes through a uint16_t pointer.
        return c.CheckContinuousStatus(hCam, reinterpret_cast<uint16_t*>(Status), ByteCount, BufferCount, nullptr);
    });
}

qv_bool qv_exp_check_cont_status_ex(int16_t hCam, TZorvikExposureStatus* Status, uint32_t* ByteCount,
                                    uint32_t* BufferCount, TZorvikFrameInfo* FrameInfo)
{
    return CameraCall(F::fn_exp_check_cont_status_ex, hCam, [&](Camera& c) {
        return c.CheckContinuousStatus(hCam, reinterpret_cast<uint16_t*>(Status), ByteCount, BufferCount, FrameInfo);
    });
}

qv_bool qv_exp_check_status(int16_t hCam, TZorvikExposureStatus* Status, uint32_t* ByteCount)
{
    return CameraCall(F::fn_exp_check_status, hCam, [&](Camera& c) {
        return c.CheckStatus(hCam, reinterpret_cast<uint16_t*>(Status), ByteCount);
    });
}

qv_bool qv_exp_finish_seq(int16_t hCam, void* Stream, int16_t hBuf)
{
    return CameraCall(F::fn_exp_finish_seq, hCam, [&](Camera& c) { return c.FinishSequence(hCam); });
}

qv_bool qv_exp_get_latest_frame(int16_t hCam, void** Frame)
{
    // As with the status functions, null selects the variant without frame information.
    return CameraCall(F::fn_exp_get_latest_frame, hCam, [&](Camera& c) { return c.GetLatestFrame(hCam, Frame, nullptr); });
}

qv_bool qv_exp_get_latest_frame_ex(int16_t hCam, void** Frame, TZorvikFrameInfo* FrameInfo)
{
    return CameraCall(F::fn_exp_get_latest_frame_ex, hCam,
                      [&](Camera& c) { return c.GetLatestFrame(hCam, Frame, FrameInfo); });
}

qv_bool qv_exp_get_oldest_frame(int16_t hCam, void** Frame)
{
    return CameraCall(F::fn_exp_get_oldest_frame, hCam, [&](Camera& c) { return c.GetOldestFrame(hCam, Frame, nullptr); });
}

qv_bool qv_exp_get_oldest_frame_ex(int16_t hCam, void** Frame, TZorvikFrameInfo* FrameInfo)
{
    return CameraCall(F::fn_exp_get_oldest_frame_ex, hCam,
                      [&](Camera& c) { return c.GetOldestFrame(hCam, Frame, FrameInfo); });
}

qv_bool qv_exp_setup_cont(int16_t hCam, uint16_t RgnCount, const TCCDRegion* Regions, int16_t ExpMode,
                          uint32_t ExpTime, uint32_t* StreamSize, TZorvikCircularMode CircMode)
{
    return CameraCall(F::fn_exp_setup_cont, hCam, [&](Camera& c) {
        return c.SetupContinuous(hCam, RgnCount, Regions, ExpMode, ExpTime, StreamSize, uint16_t(CircMode));
    });
}

qv_bool qv_exp_setup_seq(int16_t hCam, uint16_t ExpCount, uint16_t RgnCount, const TCCDRegion* Regions,
                         int16_t ExpMode, uint32_t ExpTime, uint32_t* StreamSize)
{
    return CameraCall(F::fn_exp_setup_seq, hCam, [&](Camera& c) {
        return c.SetupSequence(hCam, ExpCount, RgnCount, Regions, ExpMode, ExpTime, StreamSize);
    });
}

qv_bool qv_exp_start_cont(int16_t hCam, void* Stream, uint32_t StreamSize)
{
    return CameraCall(F::fn_exp_start_cont, hCam, [&](Camera& c) { return c.StartContinuous(hCam, Stream, StreamSize); });
}

qv_bool qv_exp_start_seq(int16_t hCam, void* Stream)
{
    // Unlike qv_exp_start_cont, this signature carries no buffer size, so the camera cannot learn
    // the length of Stream from this call.
    return CameraCall(F::fn_exp_start_seq, hCam, [&](Camera& c) { return c.StartSequence(hCam, Stream); });
}

qv_bool qv_exp_stop_cont(int16_t hCam, TZorvikCCSAbortMode State)
{
    return CameraCall(F::fn_exp_stop_cont, hCam, [&](Camera& c) { return c.StopContinuous(hCam); });
}

qv_bool qv_exp_unlock_oldest_frame(int16_t hCam)
{
    return CameraCall(F::fn_exp_unlock_oldest_frame, hCam, [&](Camera& c) { return c.UnlockOldestFrame(hCam); });
}

qv_bool qv_get_enum_param(int16_t hCam, uint32_t ID, uint32_t Index, uint32_t* Value, char* Info, uint32_t InfoLen)
{
    return CameraCall(F::fn_get_enum_param, hCam,
                      [&](Camera& c) { return c.GetEnumParam(hCam, ID, Index, Value, Info, InfoLen); });
}

qv_bool qv_get_param(int16_t hCam, uint32_t ID, TZorvikParamAttribute Attribute, void* Value)
{
    return CameraCall(F::fn_get_param, hCam,
                      [&](Camera& c) { return c.GetParam(hCam, ID, uint16_t(Attribute), Value); });
}

qv_bool qv_io_clear_script_control(int16_t hCam)
{
    // Has no effect on the camera, but still fails for a bad handle or an injected failure,
    // because CameraCall checks both first.
    return CameraCall(F::fn_io_clear_script_control, hCam, [](Camera&) -> int16_t { return errNone; });
}

qv_bool qv_io_script_control(int16_t hCam, uint16_t Addr, double State, TZorvikScriptLocation Location)
{
    return CameraCall(F::fn_io_script_control, hCam, [&](Camera&) -> int16_t {
        // One unsigned comparison bounds the location on both sides: -1 becomes 65535 and gives
        // errBadMode. It relies on PostCloseShutter having the highest value of the enum. Addr and
        // State are not examined.
        return uint16_t(Location) <= uint16_t(TZorvikScriptLocation::PostCloseShutter) ? errNone : errBadMode;
    });
}

qv_bool qv_pp_reset(int16_t hCam)
{
    return CameraCall(F::fn_pp_reset, hCam, [&](Camera& c) { return c.ResetPostProcessing(hCam); });
}

qv_bool qv_zorvik_get_ver(uint16_t* Version)
{
    return Call(F::fn_zorvik_get_ver, [&] { return D().Version(Version); });
}

qv_bool qv_zorvik_init(void)
{
    return Call(F::fn_zorvik_init, [] { return D().Init(); });
}

qv_bool qv_zorvik_uninit(void)
{
    return Call(F::fn_zorvik_uninit, [] { return D().Uninit(); });
}

qv_bool qv_release_frame_info_struct(TZorvikFrameInfo* FrameToDelete)
{
    return Call(F::fn_release_frame_info_struct, [&]() -> int16_t {
        if (!FrameToDelete)
            return errNullPointer;
        // The pointer must come from qv_create_frame_info_struct, so that new and delete match
        // within the library. No camera handle is needed, so the structure may outlive the camera
        // it was used with.
        delete FrameToDelete;
        return errNone;
    });
}

qv_bool qv_release_smart_stream_struct(TZorvikSmartStream** SmartArray)
{
    return Call(F::fn_release_smart_stream_struct, [&]() -> int16_t {
        // The caller's variable is set to null after the release, so a second release through the
        // same variable ends here with errNullPointer instead of freeing twice. A copy of the
        // pointer held elsewhere gets no such protection.
        if (!SmartArray || !*SmartArray)
            return errNullPointer;
        // The array goes first, because its address is stored in the structure deleted next.
        delete[] (*SmartArray)->Params;
        delete *SmartArray;
        *SmartArray = nullptr;
        return errNone;
    });
}

#ifndef SIMDRIVER_WITHOUT_SET_PARAM
qv_bool qv_set_param(int16_t hCam, uint32_t ID, const void* Value)
{
    return CameraCall(F::fn_set_param, hCam, [&](Camera& c) { return c.SetParam(hCam, ID, Value); });
}
#endif

// ---------------------------------------------------------------------------
// Control

int qvsim_configure(const char* Text, char* Error, uint32_t ErrorLength)
{
    std::string error;
    bool ok = false;
    // The control functions do not go through Call: injected failures do not apply to them, and a
    // refused configuration is described in Error rather than in the last error.
    try {
        // A null Text stops the expression before Configure is called, and ok also stays false
        // when Configure throws.
        ok = Text && D().Configure(Text, error);
        if (!Text)
            error = "no configuration text";
    } catch (...) {
        error = "out of memory";
    }
    if (!ok && Error && ErrorLength > 0) {
        // Cuts the message to fit and always terminates it: with an ErrorLength of 8, "out of
        // memory" becomes the 7 characters "out of " and a terminator. On success the buffer is
        // not written.
        size_t n = std::min<size_t>(error.size(), ErrorLength - 1);
        std::memcpy(Error, error.data(), n);
        Error[n] = '\0';
    }
    return ok ? 1 : 0;
}

void qvsim_reset(void)
{
    D().Reset();
    D().ForCamera(nullptr, [](simdriver::Camera& c, void*) { c.Hold(~0u, false); }, nullptr);
}

int qvsim_fail(const char* Function, uint32_t First, int32_t Count, int16_t Code)
{
    if (!Function)
        return 0;
    std::string name = Function;
    // Accepts the name with or without its prefix: "cam_open" and "qv_cam_open" reach the same
    // entry. The search starts and ends at position 0, so it tests only the beginning.
    if (name.rfind("qv_", 0) != 0)
        name = "qv_" + name;
#define SIMDRIVER_EXPORT_NAME_(fn, ret, args) "qv_" #fn,
    // The table is generated from the function list, so its order is the list's order. The
    // position found becomes the rule's key, which Call compares with the TZorvikFunction value.
    static const char* const names[] = {ZORVIK_FUNCTIONS(SIMDRIVER_EXPORT_NAME_)};
#undef SIMDRIVER_EXPORT_NAME_
    for (int i = 0; i < ZORVIK_FUNCTION_COUNT; ++i)
        if (name == names[i]) {
            D().Faults().AddCallFailure(i, First, Count, Code);
            return 1;
        }
    return 0;
}

int qvsim_refuse_value(const char* Camera, uint32_t Id, int64_t Value, int16_t Code)
{
    // The camera name is not checked: a rule for a name that no camera has is stored and reports
    // 1, but matches nothing. A null name makes the rule apply to every camera.
    D().Faults().AddRefusal(Camera, Id, Value, Code);
    return 1;
}

int qvsim_sequence_status(const char* Camera, uint16_t Status, int32_t Count)
{
    D().Faults().SetSequenceStatus(Camera, Status, Count);
    return 1;
}

int qvsim_drop_frames(const char* Camera, uint32_t Every, int32_t Count)
{
    D().Faults().SetFrameDropping(Camera, Every, Count);
    return 1;
}

int qvsim_remove_camera(const char* Camera)
{
    // The class is written with its namespace because the parameter named Camera hides it. The
    // result is 0 when ForCamera reports failure.
    return D().ForCamera(Camera, [](simdriver::Camera& c, void*) { c.SetRemoved(true); }, nullptr) ? 1 : 0;
}

int qvsim_resume_camera(const char* Camera)
{
    return D().ForCamera(Camera, [](simdriver::Camera& c, void*) { c.SetRemoved(false); }, nullptr) ? 1 : 0;
}

int qvsim_hold(const char* Camera, uint32_t What, int32_t On)
{
    // ForCamera passes a single pointer to its function, so both values are packed into one local
    // structure. It lives only until this function returns, so the pointer must not be kept.
    struct Arg {
        uint32_t What;
        bool On;
    } arg{What, On != 0};
    return D().ForCamera(Camera, [](simdriver::Camera& c, void* a) {
        c.Hold(static_cast<Arg*>(a)->What, static_cast<Arg*>(a)->On);
    }, &arg) ? 1 : 0;
}

void qvsim_clear_faults(void)
{
    D().Faults().Clear();
    // Holds are kept by the cameras and not by FaultState, so clearing the rules would leave them
    // on; ~0u names all hold bits at once. A camera taken away by qvsim_remove_camera is not
    // brought back here.
    D().ForCamera(nullptr, [](simdriver::Camera& c, void*) { c.Hold(~0u, false); }, nullptr);
}

int qvsim_stats(const char* Camera, QvSimStats* Out)
{
    // Out has room for one camera's figures, so a name is required here, unlike in the rule
    // functions.
    if (!Camera || !Out)
        return 0;
    return D().ForCamera(Camera, [](simdriver::Camera& c, void* out) { c.Statistics(*static_cast<QvSimStats*>(out)); },
                         Out)
               ? 1
               : 0;
}

} // extern "C"
