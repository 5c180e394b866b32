/*
 * Logs driver calls by swapping the library's function pointers for wrappers. InstallZorvikTrace
 * saves each qv_ pointer in its Saved_ twin and puts the Trace_ function in its place; a wrapper
 * calls the saved pointer, writes one line to the debug output and hands the result back
 * unchanged. RemoveZorvikTrace copies the saved pointers back. Values are turned into text by
 * attribute first, then by the type code in the parameter id. The pointers and the Installed flag
 * are shared without a lock, so install and remove while no other thread uses the driver.
 */
#include "camera/driver/ZorvikTrace.h"

#include <cstring>
#include <string_view>

#include "camera/driver/ZorvikAPIUtilities.h"
#include "camera/driver/ZorvikLibrary.h"
#include "platform/base/DebugOutput.h"
#include "platform/text/Ansi.h"
#include "platform/text/Format.h"

namespace {

// The library's own functions while the trace is installed.
#define ZORVIK_SAVED_(name, ret, args) Tqv_##name Saved_##name = nullptr;
// Expands to one null pointer for each function in the list. The same list drives install and
// remove, so a function added to it needs a Trace_ function of matching signature here or the
// build fails.
ZORVIK_FUNCTIONS(ZORVIK_SAVED_)
#undef ZORVIK_SAVED_

bool Installed = false;

// Longest text read from a value buffer whose size the trace does not know.
constexpr std::size_t kMaxTraceText = 4096;

// Success is five blanks, as wide as "FAIL:", which keeps the function names in one column.
std::string Result(qv_bool r) { return r ? "     " : "FAIL:"; }

std::string Export(TZorvikFunction f) { return ZorvikFunctionName(f); }

void Emit(std::string_view line) { OutputDebugString(line); }

std::string Ptr(const void* p) { return Format("0x%p", {p}); }

// A text of at most `limit` bytes from a driver buffer, which need not be terminated.
std::string Text(const char* p, std::size_t limit) {
    // Null gives an empty text. Otherwise the scan stops at the first zero byte or at the limit,
    // whichever comes first, so the limit must not exceed the size of the buffer.
    if (!p) return {};
    return AnsiToUtf8(std::string_view(p, strnlen(p, limit)));
}

// Gives the constant's name, or the number through the fallback format when the lookup yields null
// or an empty text. The fallback must take exactly one unsigned number.
template <typename E>
std::string Name(E value, const char* fallback) {
    const char* n = ZorvikConstantName(value);
    if (n && *n) return n;
    return Format(fallback, {static_cast<std::uint32_t>(value)});
}

std::string EventName(TZorvikCallbackEvent e) { return Name(e, "0x%.8x"); }
std::string ModeName(TZorvikCameraMode m) { return Name(m, "0x%.8x"); }
std::string AbortName(TZorvikCCSAbortMode m) { return Name(m, "0x%.4x"); }
std::string StatusName(TZorvikExposureStatus s) { return Name(s, "0x%.4x"); }
std::string CircularName(TZorvikCircularMode m) { return Name(m, "0x%.4x"); }
std::string LocationName(TZorvikScriptLocation l) { return Name(l, "0x%.4x"); }
std::string AttributeName(TZorvikParamAttribute a) { return Name(a, "0x%.4x"); }

std::string IdName(std::uint32_t id) {
    const char* n = ZorvikParamConstantName(id);
    if (n && *n) return n;
    // The 4 is a minimum number of digits; a longer id is printed in full.
    return Format("0x%.4x", {id});
}

template <typename E>
std::string EnumValueName(std::uint32_t v) {
    // Larger values get no name, so that 0x10001 cannot pass for 1 if the cast to the enumeration
    // cuts it down. The empty result tells the caller to print the number.
    if (v <= 0xFFFF) {
        const char* n = ZorvikConstantName(static_cast<E>(v));
        if (n && *n) return n;
    }
    return {};
}

// The enumeration that names the values of a parameter, if it has one.
std::string ParamEnumName(std::uint32_t id, std::uint32_t v) {
    // Reached for parameters of type code 9. An id without a case here is still traced, as
    // hexadecimal, so a new enumeration only needs a case to gain readable names.
    switch (id) {
        case PARAM_CAM_INTERFACE_TYPE: return EnumValueName<TZorvikCameraInterfaceType>(v);
        case PARAM_CAM_INTERFACE_MODE: return EnumValueName<TZorvikCameraInterfaceMode>(v);
        case PARAM_COOLING_MODE: return EnumValueName<TZorvikCoolMode>(v);
        case PARAM_MPP_CAPABLE: return EnumValueName<TZorvikMPPMode>(v);
        case PARAM_READOUT_PORT: return EnumValueName<TZorvikReadoutPort>(v);
        case PARAM_COLOR_MODE: return EnumValueName<TZorvikColorMode>(v);
        case PARAM_SHTR_OPEN_MODE: return EnumValueName<TZorvikShutterOpenMode>(v);
        case PARAM_SHTR_STATUS: return EnumValueName<TZorvikShutterStatus>(v);
        case PARAM_CLEAR_MODE: return EnumValueName<TZorvikClearMode>(v);
        case PARAM_PMODE: return EnumValueName<TZorvikClockMode>(v);
        case PARAM_IO_TYPE: return EnumValueName<TZorvikIOType>(v);
        case PARAM_IO_DIRECTION: return EnumValueName<TZorvikIODirection>(v);
        case PARAM_EXPOSURE_MODE: return EnumValueName<TZorvikExposureMode>(v);
        case PARAM_EXPOSE_OUT_MODE: return EnumValueName<TZorvikExposeOutMode>(v);
        case PARAM_FAN_SPEED_SETPOINT: return EnumValueName<TZorvikFanSpeed>(v);
        case PARAM_EXP_RES: return EnumValueName<TZorvikExposureResolution>(v);
        case PARAM_BOF_EOF_ENABLE: return EnumValueName<TZorvikIRQMode>(v);
        default: return {};
    }
}

// The shortest general text that reads back as the same value of type T.
template <typename T>
std::string ShortestFloat(T v) {
    // Tries 1 to 16 significant digits and takes the first text that converts back exactly: 0.25
    // fails with one digit and passes with two. The comparison is made in T, so a float 0.1 gives
    // "0.1" and not the longer digits of its double value.
    for (int precision = 1; precision < 17; ++precision) {
        std::string text = FloatToStrGeneral(v, precision, FormatSettings());
        double back;
        if (TryStrToFloat(text, back) && static_cast<T>(back) == v) return text;
    }
    // Seventeen significant digits identify any double, so no test is needed here. NaN also ends
    // here, as it never compares equal to itself.
    return FloatToStrGeneral(v, 17, FormatSettings());
}

template <typename T>
T Read(const void* p) {
    // Copies the bytes because the address comes as an untyped pointer with no promise of
    // alignment for T. The caller must be sure that sizeof(T) bytes can be read there.
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Driver booleans are read as two bytes, and any nonzero value counts as TRUE.
std::string Bool16(const void* p) { return Read<std::uint16_t>(p) ? "TRUE" : "FALSE"; }

std::string GetParamValue(std::uint32_t id, TZorvikParamAttribute attribute, const void* value) {
    // These four attributes have a fixed type of their own, whatever the parameter's type: the
    // count of a text parameter is still a 32-bit number. The remaining attributes carry a value
    // of the parameter's type and go by its id.
    switch (attribute) {
        case TZorvikParamAttribute::Count:
            return value ? Format("%u", {Read<std::uint32_t>(value)}) : "ERROR:NIL";
        case TZorvikParamAttribute::Type:
            return value ? Name(Read<TZorvikParamType>(value), "0x%.4x") : "ERROR:NIL";
        case TZorvikParamAttribute::Access:
            return value ? Name(Read<TZorvikParamAccess>(value), "0x%.4x") : "ERROR:NIL";
        case TZorvikParamAttribute::Avail:
            return value ? Bool16(value) : "ERROR:NIL";
        default:
            return ZorvikTraceParamValue(id, value);
    }
}

// ---- the tracing routines, in TZorvikFunction order ------------------------

using F = TZorvikFunction;

// The pattern of the wrappers: call the library first, so that output arguments are filled, then
// write the line, then return the result. The line therefore appears once the call is over, and a
// call that does not return leaves none.
qv_bool Trace_cam_close(int16_t hCam) {
    qv_bool r = Saved_cam_close(hCam);
    Emit(Format("%s %s( hCam: %d )", {Result(r), Export(F::fn_cam_close), hCam}));
    return r;
}

qv_bool Trace_cam_deregister_callback(int16_t hCam, TZorvikCallbackEvent Event) {
    qv_bool r = Saved_cam_deregister_callback(hCam, Event);
    Emit(Format("%s %s( hCam: %d, Event: %s )",
                {Result(r), Export(F::fn_cam_deregister_callback), hCam, EventName(Event)}));
    return r;
}

qv_bool Trace_cam_get_name(int16_t Cam, char* Name) {
    qv_bool r = Saved_cam_get_name(Cam, Name);
    // The buffer is read after success alone; following a failure its contents may never have been
    // written.
    if (r)
        Emit(Format("%s %s( iCam: %d, Name: \"%s\" )",
                    {Result(r), Export(F::fn_cam_get_name), Cam, Text(Name, ZORVIK_CAM_NAME_LEN)}));
    else
        Emit(Format("%s %s( iCam: %d, Name: ? )", {Result(r), Export(F::fn_cam_get_name), Cam}));
    return r;
}

qv_bool Trace_cam_get_total(int16_t* CameraCount) {
    qv_bool r = Saved_cam_get_total(CameraCount);
    // Output pointers are checked before they are followed, since the caller's null is passed on
    // to the library as it is.
    if (r && CameraCount)
        Emit(Format("%s %s( Count: %d )", {Result(r), Export(F::fn_cam_get_total), *CameraCount}));
    else
        Emit(Format("%s %s( Count: ? )", {Result(r), Export(F::fn_cam_get_total)}));
    return r;
}

qv_bool Trace_cam_open(const char* Name, int16_t* hCam, TZorvikCameraMode OpenMode) {
    qv_bool r = Saved_cam_open(Name, hCam, OpenMode);
    // The camera name is an input, so it is shown for a failed open as well. Its buffer size is
    // not passed in, hence the general text limit.
    std::string name = Text(Name, kMaxTraceText);
    if (r && hCam)
        Emit(Format("%s %s( Name: \"%s\", hCam: %d, Mode: %s )",
                    {Result(r), Export(F::fn_cam_open), name, *hCam, ModeName(OpenMode)}));
    else
        Emit(Format("%s %s( Name: \"%s\", hCam: ?, Mode: %s )",
                    {Result(r), Export(F::fn_cam_open), name, ModeName(OpenMode)}));
    return r;
}

qv_bool Trace_cam_register_callback(int16_t hCam, TZorvikCallbackEvent Event, TZorvikCallback CallbackFn) {
    qv_bool r = Saved_cam_register_callback(hCam, Event, CallbackFn);
    // Shows the address of the callback that was registered. The library gets the caller's
    // function itself, so later invocations of the callback are not traced.
    Emit(Format("%s %s( hCam: %d, Event: %s, Func: 0x%p )",
                {Result(r), Export(F::fn_cam_register_callback), hCam, EventName(Event),
                 reinterpret_cast<const void*>(CallbackFn)}));
    return r;
}

qv_bool Trace_cam_register_callback_ex(int16_t hCam, TZorvikCallbackEvent Event, TZorvikCallbackEx CallbackFn,
                                       void* Context) {
    qv_bool r = Saved_cam_register_callback_ex(hCam, Event, CallbackFn, Context);
    Emit(Format("%s %s( hCam: %d, Event: %s, Func: 0x%p, Context: 0x%p )",
                {Result(r), Export(F::fn_cam_register_callback_ex), hCam, EventName(Event),
                 reinterpret_cast<const void*>(CallbackFn), static_cast<const void*>(Context)}));
    return r;
}

qv_bool Trace_cam_register_callback_ex2(int16_t hCam, TZorvikCallbackEvent Event, TZorvikCallbackEx2 CallbackFn) {
    qv_bool r = Saved_cam_register_callback_ex2(hCam, Event, CallbackFn);
    Emit(Format("%s %s( hCam: %d, Event: %s, Func: 0x%p )",
                {Result(r), Export(F::fn_cam_register_callback_ex2), hCam, EventName(Event),
                 reinterpret_cast<const void*>(CallbackFn)}));
    return r;
}

qv_bool Trace_cam_register_callback_ex3(int16_t hCam, TZorvikCallbackEvent Event, TZorvikCallbackEx3 CallbackFn,
                                        void* Context) {
    qv_bool r = Saved_cam_register_callback_ex3(hCam, Event, CallbackFn, Context);
    Emit(Format("%s %s( hCam: %d, Event: %s, Func: 0x%p, Context: 0x%p )",
                {Result(r), Export(F::fn_cam_register_callback_ex3), hCam, EventName(Event),
                 reinterpret_cast<const void*>(CallbackFn), static_cast<const void*>(Context)}));
    return r;
}

qv_bool Trace_create_frame_info_struct(TZorvikFrameInfo** NewFrame) {
    qv_bool r = Saved_create_frame_info_struct(NewFrame);
    if (r)
        Emit(Format("%s %s( Frame: 0x%p )",
                    {Result(r), Export(F::fn_create_frame_info_struct), static_cast<const void*>(NewFrame)}));
    else
        Emit(Format("%s %s( Frame: ? )", {Result(r), Export(F::fn_create_frame_info_struct)}));
    return r;
}

qv_bool Trace_create_smart_stream_struct(TZorvikSmartStream** SmartArray, uint16_t Entries) {
    qv_bool r = Saved_create_smart_stream_struct(SmartArray, Entries);
    if (r)
        Emit(Format("%s %s( Array: 0x%p, Entries: %d )", {Result(r), Export(F::fn_create_smart_stream_struct),
                                                           static_cast<const void*>(SmartArray), Entries}));
    else
        Emit(Format("%s %s( Array: ?, Entries: %d )", {Result(r), Export(F::fn_create_smart_stream_struct), Entries}));
    return r;
}

qv_bool Trace_enum_str_length(int16_t hCam, uint32_t ID, uint32_t Index, uint32_t* InfoLen) {
    qv_bool r = Saved_enum_str_length(hCam, ID, Index, InfoLen);
    if (r && InfoLen)
        Emit(Format("%s %s( hCam: %d, Id: %s, Index: %u, Length: %u )",
                    {Result(r), Export(F::fn_enum_str_length), hCam, IdName(ID), Index, *InfoLen}));
    else
        Emit(Format("%s %s( hCam: %d, Id: %s, Index: %u, Length: ? )",
                    {Result(r), Export(F::fn_enum_str_length), hCam, IdName(ID), Index}));
    return r;
}

// Returns a code instead of success or failure, so the code takes the place of the result column,
// padded to its width: 45 shows as 00045.
int16_t Trace_error_code(void) {
    int16_t code = Saved_error_code();
    Emit(Format("%.5d %s()", {code, Export(F::fn_error_code)}));
    return code;
}

qv_bool Trace_error_message(int16_t ErrorCode, char* Msg) {
    qv_bool r = Saved_error_message(ErrorCode, Msg);
    // A message is read within the library's own message length, and only if the call delivered
    // one.
    if (r)
        Emit(Format("%s %s( Code: %d, Msg: \"%s\" )",
                    {Result(r), Export(F::fn_error_message), ErrorCode, Text(Msg, ZORVIK_ERROR_MSG_LEN)}));
    else
        Emit(Format("%s %s( Code: %d, Msg: ? )", {Result(r), Export(F::fn_error_message), ErrorCode}));
    return r;
}

qv_bool Trace_exp_abort(int16_t hCam, TZorvikCCSAbortMode Mode) {
    qv_bool r = Saved_exp_abort(hCam, Mode);
    Emit(Format("%s %s( hCam: %d, AbortState: %s )", {Result(r), Export(F::fn_exp_abort), hCam, AbortName(Mode)}));
    return r;
}

qv_bool Trace_exp_check_cont_status(int16_t hCam, TZorvikExposureStatus* Status, uint32_t* ByteCount,
                                    uint32_t* BufferCount) {
    qv_bool r = Saved_exp_check_cont_status(hCam, Status, ByteCount, BufferCount);
    // The three outputs are shown together or not at all: a single null pointer turns every one
    // into a question mark, even if the call succeeded.
    if (r && Status && ByteCount && BufferCount)
        Emit(Format("%s %s( hCam: %d, Status: %s, ByteCount: %u, BufferCount: %u )",
                    {Result(r), Export(F::fn_exp_check_cont_status), hCam, StatusName(*Status), *ByteCount,
                     *BufferCount}));
    else
        Emit(Format("%s %s( hCam: %d, Status: ?, ByteCount: ?, BufferCount: ? )",
                    {Result(r), Export(F::fn_exp_check_cont_status), hCam}));
    return r;
}

qv_bool Trace_exp_check_cont_status_ex(int16_t hCam, TZorvikExposureStatus* Status, uint32_t* ByteCount,
                                       uint32_t* BufferCount, TZorvikFrameInfo* FrameInfo) {
    qv_bool r = Saved_exp_check_cont_status_ex(hCam, Status, ByteCount, BufferCount, FrameInfo);
    // FrameInfo is not part of the test because just its address is printed; the structure is not
    // read, so null is harmless here.
    if (r && Status && ByteCount && BufferCount)
        Emit(Format("%s %s( hCam: %d, Status: %s, ByteCount: %u, BufferCount: %u, FrameInfo: 0x%p )",
                    {Result(r), Export(F::fn_exp_check_cont_status_ex), hCam, StatusName(*Status), *ByteCount,
                     *BufferCount, static_cast<const void*>(FrameInfo)}));
    else
        Emit(Format("%s %s( hCam: %d, Status: ?, ByteCount: ?, BufferCount: ?, FrameInfo: ? )",
                    {Result(r), Export(F::fn_exp_check_cont_status_ex), hCam}));
    return r;
}

qv_bool Trace_exp_check_status(int16_t hCam, TZorvikExposureStatus* Status, uint32_t* ByteCount) {
    qv_bool r = Saved_exp_check_status(hCam, Status, ByteCount);
    if (r && Status && ByteCount)
        Emit(Format("%s %s( hCam: %d, Status: %s, ByteCount: %u )",
                    {Result(r), Export(F::fn_exp_check_status), hCam, StatusName(*Status), *ByteCount}));
    else
        Emit(Format("%s %s( hCam: %d, Status: ?, ByteCount: ? )", {Result(r), Export(F::fn_exp_check_status), hCam}));
    return r;
}

qv_bool Trace_exp_finish_seq(int16_t hCam, void* Stream, int16_t hBuf) {
    qv_bool r = Saved_exp_finish_seq(hCam, Stream, hBuf);
    // All arguments are inputs, so the line has the same form for success and failure.
    Emit(Format("%s %s( hCam: %d, Stream: 0x%p, hBuf: %d )",
                {Result(r), Export(F::fn_exp_finish_seq), hCam, static_cast<const void*>(Stream), hBuf}));
    return r;
}

// The frame getters show the frame pointer they returned.
qv_bool TraceFrameGetter(F f, qv_bool r, int16_t hCam, void** Frame) {
    // Frame is followed here, after the library has filled it. The callers pass the address and
    // not the frame itself for this reason.
    if (r && Frame)
        Emit(Format("%s %s( hCam: %d, Frame: 0x%p )", {Result(r), Export(f), hCam, static_cast<const void*>(*Frame)}));
    else
        Emit(Format("%s %s( hCam: %d, Frame: ? )", {Result(r), Export(f), hCam}));
    return r;
}

qv_bool TraceFrameGetterEx(F f, qv_bool r, int16_t hCam, void** Frame, TZorvikFrameInfo* FrameInfo) {
    if (r && Frame)
        Emit(Format("%s %s( hCam: %d, Frame: 0x%p, FrameInfo: 0x%p )",
                    {Result(r), Export(f), hCam, static_cast<const void*>(*Frame), static_cast<const void*>(FrameInfo)}));
    else
        Emit(Format("%s %s( hCam: %d, Frame: ?, FrameInfo: ? )", {Result(r), Export(f), hCam}));
    return r;
}

qv_bool Trace_exp_get_latest_frame(int16_t hCam, void** Frame) {
    // The library call is an argument, so it has finished before the body of TraceFrameGetter
    // starts. Only its result and the unchanged inputs are passed, which makes the order in which
    // the arguments are evaluated irrelevant.
    return TraceFrameGetter(F::fn_exp_get_latest_frame, Saved_exp_get_latest_frame(hCam, Frame), hCam, Frame);
}

qv_bool Trace_exp_get_latest_frame_ex(int16_t hCam, void** Frame, TZorvikFrameInfo* FrameInfo) {
    return TraceFrameGetterEx(F::fn_exp_get_latest_frame_ex, Saved_exp_get_latest_frame_ex(hCam, Frame, FrameInfo),
                              hCam, Frame, FrameInfo);
}

qv_bool Trace_exp_get_oldest_frame(int16_t hCam, void** Frame) {
    return TraceFrameGetter(F::fn_exp_get_oldest_frame, Saved_exp_get_oldest_frame(hCam, Frame), hCam, Frame);
}

qv_bool Trace_exp_get_oldest_frame_ex(int16_t hCam, void** Frame, TZorvikFrameInfo* FrameInfo) {
    return TraceFrameGetterEx(F::fn_exp_get_oldest_frame_ex, Saved_exp_get_oldest_frame_ex(hCam, Frame, FrameInfo),
                              hCam, Frame, FrameInfo);
}

qv_bool Trace_exp_setup_cont(int16_t hCam, uint16_t RgnCount, const TCCDRegion* Regions, int16_t ExpMode,
                             uint32_t ExpTime, uint32_t* StreamSize, TZorvikCircularMode CircMode) {
    qv_bool r = Saved_exp_setup_cont(hCam, RgnCount, Regions, ExpMode, ExpTime, StreamSize, CircMode);
    // Made unsigned first, so that a mode with its top bit set is split into its two bytes and not
    // treated as a negative number.
    std::string mode = ZorvikTraceExposureMode(static_cast<std::uint16_t>(ExpMode));
    // The stream size is the one output here. Regions are shown by address, not by content.
    if (r && StreamSize)
        Emit(Format("%s %s( hCam: %d, RgnCount: %u, Regions: 0x%p, ExpMode: %s, ExpTime: %u, Size: %u, CircMode: %s )",
                    {Result(r), Export(F::fn_exp_setup_cont), hCam, RgnCount, static_cast<const void*>(Regions), mode,
                     ExpTime, *StreamSize, CircularName(CircMode)}));
    else
        Emit(Format("%s %s( hCam: %d, RgnCount: %u, Regions: 0x%p, ExpMode: %s, ExpTime: %u, Size: ?, CircMode: %s )",
                    {Result(r), Export(F::fn_exp_setup_cont), hCam, RgnCount, static_cast<const void*>(Regions), mode,
                     ExpTime, CircularName(CircMode)}));
    return r;
}

qv_bool Trace_exp_setup_seq(int16_t hCam, uint16_t ExpCount, uint16_t RgnCount, const TCCDRegion* Regions,
                            int16_t ExpMode, uint32_t ExpTime, uint32_t* StreamSize) {
    qv_bool r = Saved_exp_setup_seq(hCam, ExpCount, RgnCount, Regions, ExpMode, ExpTime, StreamSize);
    // The mode text is built before the branch because both lines show it, exactly as for the
    // continuous setup.
    std::string mode = ZorvikTraceExposureMode(static_cast<std::uint16_t>(ExpMode));
    if (r && StreamSize)
        Emit(Format("%s %s( hCam: %d, FrameCount: %u, RgnCount: %d, Regions: 0x%p, ExpMode: %s, ExpTime: %u, Size: %u )",
                    {Result(r), Export(F::fn_exp_setup_seq), hCam, ExpCount, RgnCount,
                     static_cast<const void*>(Regions), mode, ExpTime, *StreamSize}));
    else
        Emit(Format("%s %s( hCam: %d, FrameCount: %u, RgnCount: %d, Regions: 0x%p, ExpMode: %s, ExpTime: %u, Size: ? )",
                    {Result(r), Export(F::fn_exp_setup_seq), hCam, ExpCount, RgnCount,
                     static_cast<const void*>(Regions), mode, ExpTime}));
    return r;
}

qv_bool Trace_exp_start_cont(int16_t hCam, void* Stream, uint32_t StreamSize) {
    qv_bool r = Saved_exp_start_cont(hCam, Stream, StreamSize);
    Emit(Format("%s %s( hCam: %d, Stream: 0x%p, Size: %u )",
                {Result(r), Export(F::fn_exp_start_cont), hCam, static_cast<const void*>(Stream), StreamSize}));
    return r;
}

qv_bool Trace_exp_start_seq(int16_t hCam, void* Stream) {
    qv_bool r = Saved_exp_start_seq(hCam, Stream);
    Emit(Format("%s %s( hCam: %d, Stream: 0x%p )",
                {Result(r), Export(F::fn_exp_start_seq), hCam, static_cast<const void*>(Stream)}));
    return r;
}

qv_bool Trace_exp_stop_cont(int16_t hCam, TZorvikCCSAbortMode State) {
    qv_bool r = Saved_exp_stop_cont(hCam, State);
    Emit(Format("%s %s( hCam: %d, State: %s )", {Result(r), Export(F::fn_exp_stop_cont), hCam, AbortName(State)}));
    return r;
}

// Shared by the functions whose sole argument is the camera handle; as with the frame getters, the
// library call happens while the arguments are evaluated.
qv_bool TraceHandleOnly(F f, qv_bool r, int16_t hCam) {
    Emit(Format("%s %s( hCam: %d )", {Result(r), Export(f), hCam}));
    return r;
}

qv_bool Trace_exp_unlock_oldest_frame(int16_t hCam) {
    return TraceHandleOnly(F::fn_exp_unlock_oldest_frame, Saved_exp_unlock_oldest_frame(hCam), hCam);
}

qv_bool Trace_get_enum_param(int16_t hCam, uint32_t ID, uint32_t Index, uint32_t* Value, char* Info,
                             uint32_t InfoLen) {
    qv_bool r = Saved_get_enum_param(hCam, ID, Index, Value, Info, InfoLen);
    // The description is cut at the length the caller gave for its buffer, so an unterminated text
    // does not run past it. A null Info prints as an empty description.
    if (r && Value)
        Emit(Format("%s %s( hCam: %d, Id: %s, Index: %u, Value: %u, Description: \"%s\", Length: %u )",
                    {Result(r), Export(F::fn_get_enum_param), hCam, IdName(ID), Index, *Value,
                     Text(Info, InfoLen), InfoLen}));
    else
        Emit(Format("%s %s( hCam: %d, Id: %s, Index: %u, Value: ?, Description: ?, Length: %u )",
                    {Result(r), Export(F::fn_get_enum_param), hCam, IdName(ID), Index, InfoLen}));
    return r;
}

qv_bool Trace_get_param(int16_t hCam, uint32_t ID, TZorvikParamAttribute Attribute, void* Value) {
    qv_bool r = Saved_get_param(hCam, ID, Attribute, Value);
    // A failed call leaves the value unread. After success the buffer must hold as many bytes as
    // the attribute or parameter type implies, because GetParamValue copies that many.
    if (r)
        Emit(Format("%s %s( hCam: %d, Id: %s, Attribute: %s, Value: %s )",
                    {Result(r), Export(F::fn_get_param), hCam, IdName(ID), AttributeName(Attribute),
                     GetParamValue(ID, Attribute, Value)}));
    else
        Emit(Format("%s %s( hCam: %d, Id: %s, Attribute: %s, Value: ? )",
                    {Result(r), Export(F::fn_get_param), hCam, IdName(ID), AttributeName(Attribute)}));
    return r;
}

qv_bool Trace_io_clear_script_control(int16_t hCam) {
    return TraceHandleOnly(F::fn_io_clear_script_control, Saved_io_clear_script_control(hCam), hCam);
}

qv_bool Trace_io_script_control(int16_t hCam, uint16_t Addr, double State, TZorvikScriptLocation Location) {
    qv_bool r = Saved_io_script_control(hCam, Addr, State, Location);
    Emit(Format("%s %s( hCam: %d, Addr: %u, State: %g, Location: %s )",
                {Result(r), Export(F::fn_io_script_control), hCam, Addr, State, LocationName(Location)}));
    return r;
}

qv_bool Trace_pp_reset(int16_t hCam) { return TraceHandleOnly(F::fn_pp_reset, Saved_pp_reset(hCam), hCam); }

qv_bool Trace_zorvik_get_ver(uint16_t* Version) {
    qv_bool r = Saved_zorvik_get_ver(Version);
    // The raw number stands next to its readable form, so the line stays exact whatever the text
    // conversion makes of it.
    if (r && Version)
        Emit(Format("%s %s( Version: 0x%.4x[=%s] )",
                    {Result(r), Export(F::fn_zorvik_get_ver), *Version, ZorvikVersionText(*Version)}));
    else
        Emit(Format("%s %s( Version: ? )", {Result(r), Export(F::fn_zorvik_get_ver)}));
    return r;
}

qv_bool Trace_zorvik_init(void) {
    qv_bool r = Saved_zorvik_init();
    Emit(Format("%s %s()", {Result(r), Export(F::fn_zorvik_init)}));
    return r;
}

qv_bool Trace_zorvik_uninit(void) {
    // Shutting the library down does not take the trace out; that is left to RemoveZorvikTrace.
    qv_bool r = Saved_zorvik_uninit();
    Emit(Format("%s %s()", {Result(r), Export(F::fn_zorvik_uninit)}));
    return r;
}

qv_bool Trace_release_frame_info_struct(TZorvikFrameInfo* FrameToDelete) {
    qv_bool r = Saved_release_frame_info_struct(FrameToDelete);
    // The frame is gone by now on success. Printing the pointer's value is all that may be done
    // with it.
    Emit(Format("%s %s( Frame: 0x%p )",
                {Result(r), Export(F::fn_release_frame_info_struct), static_cast<const void*>(FrameToDelete)}));
    return r;
}

qv_bool Trace_release_smart_stream_struct(TZorvikSmartStream** SmartArray) {
    qv_bool r = Saved_release_smart_stream_struct(SmartArray);
    // Read after the call, so the line shows what the library left in the caller's variable, not
    // the array that was passed in.
    const void* after = SmartArray ? static_cast<const void*>(*SmartArray) : nullptr;
    Emit(Format("%s %s( Array: 0x%p )", {Result(r), Export(F::fn_release_smart_stream_struct), after}));
    return r;
}

qv_bool Trace_set_param(int16_t hCam, uint32_t ID, const void* Value) {
    qv_bool r = Saved_set_param(hCam, ID, Value);
    // The value is an input and is shown for failures too, which tells what the camera refused. A
    // null value appears as "ERROR:NIL".
    Emit(Format("%s %s( hCam: %d, Id: %s, Value: %s )",
                {Result(r), Export(F::fn_set_param), hCam, IdName(ID), ZorvikTraceParamValue(ID, Value)}));
    return r;
}

}  // namespace

std::string ZorvikTraceExposureMode(std::uint16_t mode) {
    // Below 256 the number is a single exposure mode. From 256 on it is two values in one: 0x0702
    // is split into 0x0700, named as an exposure mode, and 0x02, named as an expose-out mode,
    // joined by a plus sign. A low byte of 0 is still shown as a second part.
    if (mode < 256) return Name(static_cast<TZorvikExposureMode>(mode), "0x%.8x");
    return Format("%s+%s", {Name(static_cast<TZorvikExposureMode>(mode & 0xFF00), "0x%.8x"),
                            Name(static_cast<TZorvikExposeOutMode>(mode & 0xFF), "0x%.8x")});
}

std::string ZorvikTraceParamValue(std::uint32_t id, const void* value) {
    if (!value) return "ERROR:NIL";
    // The top byte of a parameter id is its type code: an id of 0x0B020001 gives 11 and is read as
    // a boolean. The two lines below replace the code for ids whose values are to be shown
    // differently from what that byte says.
    std::uint32_t type = id >> 24;
    // These ids are read as unsigned 32-bit numbers, so four bytes must be readable behind the
    // pointer.
    if (id == PARAM_READOUT_TIME || id == PARAM_PP_FEAT_ID || id == PARAM_PP_PARAM_ID) type = 7;
    // Sends these two to the case that prints the address without reading the contents.
    if (id == PARAM_SMART_STREAM_EXP_PARAMS || id == PARAM_SMART_STREAM_DLY_PARAMS) type = 18;
    switch (type) {
        case 1: return Format("%d", {Read<std::int16_t>(value)});
        case 2: return Format("%d", {Read<std::int32_t>(value)});
        case 4: return ShortestFloat(Read<double>(value));
        case 5: return Format("%u", {Read<std::uint8_t>(value)});
        case 6: return Format("%u", {Read<std::uint16_t>(value)});
        case 7: return Format("%u", {Read<std::uint32_t>(value)});
        case 8: return Format("%u", {Read<std::uint64_t>(value)});
        // An enumeration shows its constant's name, or eight hexadecimal digits if the id has no
        // enumeration or the value no name.
        case 9: {
            std::uint32_t v = Read<std::uint32_t>(value);
            std::string name = ParamEnumName(id, v);
            return name.empty() ? Format("0x%.8x", {v}) : name;
        }
        case 11: return Bool16(value);
        case 12: return Format("%d", {Read<std::int8_t>(value)});
        // The size of the caller's buffer is not known here, so the text must be terminated or the
        // buffer at least as long as the limit.
        case 13: return "\"" + Text(static_cast<const char*>(value), kMaxTraceText) + "\"";
        // Shown by address alone; nothing behind the pointer is read.
        case 14:
        case 15:
        case 18: return Ptr(value);
        case 16: return Format("%d", {Read<std::int64_t>(value)});
        case 17: return "smart_stream_type";
        case 19: return ShortestFloat(Read<float>(value));
        // Known codes that give an empty text, as opposed to the error text for a code not listed.
        case 3:
        case 10: return {};
        default: return "ERROR:INDETERMINATE TYPE";
    }
}

void InstallZorvikTrace() {
    if (Installed) return;  // a second install would trace the tracer
// The order matters: the library's pointer is saved before it is replaced. Were this run twice,
// Saved_ would hold the wrapper itself and the next call would recurse without end. The qv_
// pointers must already be bound to the library, since whatever they hold now is what the wrappers
// will call.
#define ZORVIK_INSTALL_(name, ret, args) \
    Saved_##name = qv_##name;            \
    qv_##name = Trace_##name;
    ZORVIK_FUNCTIONS(ZORVIK_INSTALL_)
#undef ZORVIK_INSTALL_
    Installed = true;
}

void RemoveZorvikTrace() {
    // Without this, removing a trace that was never installed would overwrite the library's
    // pointers with the initial nulls.
    if (!Installed) return;
// Whatever a qv_ pointer was set to since the install is overwritten. The Saved_ pointers keep
// their values, so a wrapper that is still running can reach the library.
#define ZORVIK_REMOVE_(name, ret, args) qv_##name = Saved_##name;
    ZORVIK_FUNCTIONS(ZORVIK_REMOVE_)
#undef ZORVIK_REMOVE_
    Installed = false;
}

bool IsZorvikTraceInstalled() { return Installed; }
