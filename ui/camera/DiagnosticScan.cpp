/*
 * Runs a diagnostic pass over the camera driver and turns the findings into a report. The system
 * object initialises the driver, asks for its version and camera count, and has each camera open
 * itself and build one record per listed parameter, so the calls nest as init, open, readings,
 * close, uninit. Outcomes stay in the system, camera and record objects, and a separate writing
 * pass later turns them into text. Records reach their camera, and through it the system and the
 * sink, by plain back pointers, so these objects must stay at the same address while records are
 * in use.
 */
#include "ui/camera/DiagnosticScan.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <type_traits>

#include "camera/driver/ZorvikAPIUtilities.h"
#include "camera/driver/ZorvikLibrary.h"
#include "camera/driver/ZorvikSystemInterfaces.h"
#include "platform/text/Ansi.h"
#include "platform/text/DateFormat.h"
#include "platform/text/Format.h"

const char* const ZorvikNoErrorMessageText =
    "Could not retrieve error message. Call to qv_error_message() failed.";
const char* const ZorvikNoErrorCodeText = "The call failed, but the driver reported no error code.";

namespace {

// Text of a driver buffer of Size bytes, terminated or not, as UTF-8.
std::string BufferText(const char* Buffer, std::size_t Size) {
    return AnsiToUtf8(std::string_view(Buffer, strnlen(Buffer, Size)));
}

const TReportStyle Plain{};
const TReportStyle ErrorStyle = TReportStyle::Colored(ReportRed);

}  // namespace

// ---- TZorvikError ---------------------------------------------------------------------------

TZorvikError::TZorvikError(std::int16_t ACode, const std::string& AFnName)
    : fFnName(AFnName), fErrorCode(ACode), fFailed(ACode != 0) {
    // Success needs no message, so the driver is not asked for one and the text stays empty.
    if (ACode == 0) return;
    // Zero-filled, so the text ends at the first byte the driver leaves unwritten.
    char buffer[ZORVIK_ERROR_MSG_LEN] = {};
    if (qv_error_message(ACode, buffer))
        fErrorMsg = BufferText(buffer, sizeof buffer);
    else
        fErrorMsg = ZorvikNoErrorMessageText;
}

TZorvikError TZorvikError::FromResult(bool AResult, const std::string& AFnName) {
    if (AResult) return TZorvikError(0, AFnName);
    // The error code is the driver's last one, so this has to run before another driver call can
    // replace it. The constructor then fetches the message for a nonzero code.
    TZorvikError e(qv_error_code(), AFnName);
    // The constructor takes code 0 for success. Without this step a call that returned false with
    // code 0 would look as if it had worked, and callers would go on to use its result.
    if (!e.fFailed) {
        e.fFailed = true;
        e.fErrorMsg = ZorvikNoErrorCodeText;
    }
    return e;
}

// ---- the parameter list ---------------------------------------------------------------------

const std::vector<std::uint32_t>& DiagnosticScanParams() {
    // Built on the first call and shared afterwards. Each camera walks the list front to back, so
    // the order here is also the order of its records and of their lines in the report.
    static const std::vector<std::uint32_t> params = {
        PARAM_ACCUM_CAPABLE, PARAM_ACTUAL_GAIN, PARAM_ADC_OFFSET, PARAM_BIT_DEPTH, PARAM_BOF_EOF_CLR,
        PARAM_BOF_EOF_COUNT, PARAM_BOF_EOF_ENABLE, PARAM_CAM_FW_VERSION, PARAM_CHIP_NAME, PARAM_CIRC_BUFFER,
        PARAM_CLEAR_CYCLES, PARAM_CLEAR_MODE, PARAM_COLOR_MODE, PARAM_COOLING_MODE, PARAM_DD_INFO,
        PARAM_DD_INFO_LENGTH, PARAM_DD_RETRIES, PARAM_DD_TIMEOUT, PARAM_DD_VERSION, PARAM_EXP_RES,
        PARAM_EXP_RES_INDEX, PARAM_EXP_TIME, PARAM_EXPOSE_OUT_MODE, PARAM_EXPOSURE_MODE,
        PARAM_FLASH_DWNLD_CAPABLE, PARAM_FRAME_CAPABLE, PARAM_FWELL_CAPACITY, PARAM_GAIN_INDEX,
        PARAM_GAIN_MULT_ENABLE, PARAM_GAIN_MULT_FACTOR, PARAM_HEAD_SER_NUM_ALPHA, PARAM_IO_ADDR,
        PARAM_IO_BITDEPTH, PARAM_IO_DIRECTION, PARAM_IO_STATE, PARAM_IO_TYPE, PARAM_MPP_CAPABLE, PARAM_PAR_SIZE,
        PARAM_PCI_FW_VERSION, PARAM_PIX_PAR_DIST, PARAM_PIX_PAR_SIZE, PARAM_PIX_SER_DIST, PARAM_PIX_SER_SIZE,
        PARAM_PIX_TIME, PARAM_PMODE, PARAM_POSTMASK, PARAM_POSTSCAN, PARAM_PP_FEAT_ID, PARAM_PP_FEAT_NAME,
        PARAM_PP_INDEX, PARAM_PP_PARAM, PARAM_PP_PARAM_ID, PARAM_PP_PARAM_INDEX, PARAM_PP_PARAM_NAME,
        PARAM_PREAMP_DELAY, PARAM_PREAMP_OFF_CONTROL, PARAM_PREMASK, PARAM_PRESCAN, PARAM_READ_NOISE,
        PARAM_READOUT_PORT, PARAM_READOUT_TIME, PARAM_SER_SIZE, PARAM_SHTR_CLOSE_DELAY, PARAM_SHTR_OPEN_DELAY,
        PARAM_SHTR_OPEN_MODE, PARAM_SHTR_STATUS, PARAM_SMART_STREAM_DLY_PARAMS, PARAM_SMART_STREAM_EXP_PARAMS,
        PARAM_SMART_STREAM_MODE, PARAM_SMART_STREAM_MODE_ENABLED, PARAM_SPDTAB_INDEX, PARAM_SUMMING_WELL,
        PARAM_TEMP, PARAM_TEMP_SETPOINT,
    };
    return params;
}

// ---- driver file version --------------------------------------------------------------------

std::string DriverFileVersion(const std::string& Path) {
    const std::string unknown = "?.?.?.? (Unknown)";
    std::error_code ec;
    // Resolves links to the real file, since a library is often loaded through a short link name
    // without the full version. The error code overload reports a missing file through ec instead
    // of throwing.
    const std::filesystem::path real = std::filesystem::canonical(Path, ec);
    if (ec) return unknown;
    const std::string name = real.filename().string();
    const std::size_t at = name.rfind(".so.");
    // A name that ends in plain ".so" has no dot after it, so it carries no version and gives the
    // unknown text.
    if (at == std::string::npos) return unknown;
    // Skips the four characters of ".so.", so "libcam.so.2.8.1" leaves "2.8.1".
    const std::string suffix = name.substr(at + 4);
    // numbers separated by single dots
    bool digit = false;
    // The flag tells whether the last character was a digit, so a dot is accepted only straight
    // after a number. "2.8.1" passes; "2..8" fails at its second dot, ".8" at its first, and
    // "2.8b" at the letter.
    for (char c : suffix) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c == '.' && digit)
            digit = false;
        else
            return unknown;
    }
    // Still false for an empty suffix or one that ends in a dot, such as "2.8.", and both give the
    // unknown text.
    return digit ? suffix : unknown;
}

// ---- parameter records ----------------------------------------------------------------------

TZorvikDiagnosticParam::TZorvikDiagnosticParam(TZorvikDiagnosticCamera* ACamera, std::uint32_t ANativeID,
                                               std::uint16_t AType)
    : fDiagnosticCamera(ACamera), fNativeID(ANativeID), fType(AType) {}

std::unique_ptr<TZorvikDiagnosticParam> TZorvikDiagnosticParam::CreateNotAvail(TZorvikDiagnosticCamera* ACamera,
                                                                               std::uint32_t ANativeID) {
    // The constructor is protected, so make_unique cannot reach it and the factories call new
    // themselves. Type 0 is a placeholder, as the type is not asked for when the parameter is
    // absent.
    std::unique_ptr<TZorvikDiagnosticParam> p(new TZorvikDiagnosticParam(ACamera, ANativeID, 0));
    p->fOrigin = TOrigin::NotAvail;
    p->fAvail = false;
    return p;
}

// A failed availability reading is a fatal error of the record, not a
// parameter that is merely not there.
std::unique_ptr<TZorvikDiagnosticParam> TZorvikDiagnosticParam::CreateAvailError(TZorvikDiagnosticCamera* ACamera,
                                                                                 std::uint32_t ANativeID,
                                                                                 const TZorvikError& AAvailError) {
    std::unique_ptr<TZorvikDiagnosticParam> p(new TZorvikDiagnosticParam(ACamera, ANativeID, 0));
    p->fOrigin = TOrigin::AvailError;
    p->fAvail = false;
    p->fAvailError = AAvailError;
    // Set by hand because AddParam does not run Scan on this record. The header takes its count of
    // fatal errors from here.
    p->fZorvikErrorCount = 1;
    return p;
}

std::unique_ptr<TZorvikDiagnosticParam> TZorvikDiagnosticParam::CreateTypeError(TZorvikDiagnosticCamera* ACamera,
                                                                                std::uint32_t ANativeID,
                                                                                const TZorvikError& ATypeError) {
    // The parameter was reported as available, so fAvail keeps its default of true; the error
    // count of 1 is what keeps the header from showing [OK].
    std::unique_ptr<TZorvikDiagnosticParam> p(new TZorvikDiagnosticParam(ACamera, ANativeID, 0));
    p->fOrigin = TOrigin::TypeError;
    p->fTypeError = ATypeError;
    p->fZorvikErrorCount = 1;
    return p;
}

std::unique_ptr<TZorvikDiagnosticParam> TZorvikDiagnosticParam::CreateUnsupportedType(
    TZorvikDiagnosticCamera* ACamera, std::uint32_t ANativeID, std::uint16_t AType) {
    // Keeps the type code the driver gave, so Type() still tells which code had no matching kind.
    std::unique_ptr<TZorvikDiagnosticParam> p(new TZorvikDiagnosticParam(ACamera, ANativeID, AType));
    p->fOrigin = TOrigin::UnsupportedType;
    return p;
}

TDiagnosticReportSink* TZorvikDiagnosticParam::Output() const {
    return fDiagnosticCamera->DiagnosticSystem()->Output();
}

// Each issue is one bit, numbered by its place in the enum: piMinAndMaxOutOfOrder is 3 and sets
// the value 8. Adding the same issue again changes nothing, so the count in the header equals the
// number of bits set. The mask has room for 32 issues.
void TZorvikDiagnosticParam::AddIssue(TParamIssue I) {
    if (HasIssue(I)) return;
    fParamIssues |= 1u << I;
    ++fIssueCount;
}

// Size must not exceed the 16 bytes of the buffer. On failure Value is left as it was, so callers
// can put a fallback there first and must look at the returned error before relying on the value.
TZorvikError TZorvikDiagnosticParam::Read(TZorvikParamAttribute Attribute, void* Value, std::size_t Size) {
    // A driver writes as many bytes as the parameter's type holds; the
    // buffer holds the widest value, so a disagreeing type cannot overrun.
    alignas(8) unsigned char buffer[16] = {};
    const bool ok = qv_get_param(fDiagnosticCamera->Handle(), fNativeID, Attribute, buffer);
    const TZorvikError e = TZorvikError::FromResult(ok, "qv_get_param");
    if (ok) std::memcpy(Value, buffer, Size);
    return e;
}

void TZorvikDiagnosticParam::Scan() {
    // Read leaves its target alone on failure, so a parameter whose access cannot be read counts
    // as read-only.
    fAccess = static_cast<std::uint16_t>(TZorvikParamAccess::ReadOnly);
    fAccessError = Read(TZorvikParamAttribute::Access, &fAccess, sizeof fAccess);
    if (fAccessError.HasError()) ++fZorvikErrorCount;
    if (fTypeError.HasError())
        ++fZorvikErrorCount;
    else if (fType != (fNativeID >> 24))
        AddIssue(piTypeAndEmbeddedTypeDisagree);
}

// Puts the name and its verdict on one line, errors before issues: one error and two issues give
// "[1 FATAL ERROR] [2 ISSUES]" after the name. The counts must be final by now, so scanning has to
// be complete before anything is written.
void TZorvikDiagnosticParam::WriteHeader() {
    TDiagnosticReportSink* out = Output();
    out->Write(ZorvikParamName(fNativeID), Plain);
    if (fZorvikErrorCount > 0)
        out->Write(fZorvikErrorCount == 1 ? std::string(" [1 FATAL ERROR]")
                                          : Format(" [%d FATAL ERRORS]", {fZorvikErrorCount}),
                   TReportStyle::Colored(ReportRed, true));
    if (fIssueCount > 0)
        out->Write(fIssueCount == 1 ? std::string(" [1 ISSUE]") : Format(" [%d ISSUES]", {fIssueCount}),
                   TReportStyle::Colored(ReportOrange, true));
    // Only a parameter that is not there reads "not available"; one whose
    // readings failed shows its fatal errors instead.
    if (fAvail) {
        // [OK] is shown only when both counts are zero, so it never stands beside an error or
        // issue tag.
        if (fZorvikErrorCount == 0 && fIssueCount == 0)
            out->Write(" [OK]", TReportStyle::Colored(ReportGreen, true));
    } else if (!fAvailError.HasError()) {
        out->Write(" [NA]", TReportStyle::Colored(ReportBlue, true));
    }
    out->EndLine();
}

void TZorvikDiagnosticParam::WriteIssue(const std::string& Text) {
    Output()->Write("Issue: " + Text, Plain);
    Output()->EndLine();
}

// The header comes first, then the details behind it. WriteError skips successful outcomes, so the
// three calls need no conditions. Numeric records call this and then add their own issue lines.
void TZorvikDiagnosticParam::WriteResults() {
    TZorvikDiagnosticSystem* system = fDiagnosticCamera->DiagnosticSystem();
    WriteHeader();
    system->WriteError(fAvailError);
    system->WriteError(fTypeError);
    system->WriteError(fAccessError);
    if (HasIssue(piTypeAndEmbeddedTypeDisagree))
        WriteIssue("Declared type and type embedded in parameter ID disagree");
}

namespace {

// The kinds without readings of their own: Boolean, Enum and text.
class TZorvikDiagnosticParamPlain : public TZorvikDiagnosticParam {
public:
    TZorvikDiagnosticParamPlain(TZorvikDiagnosticCamera* C, std::uint32_t Id, std::uint16_t T)
        : TZorvikDiagnosticParam(C, Id, T) {}
    // Replaces the base scan with nothing, so neither the access nor the embedded type is looked
    // at, and the error and issue counts stay zero.
    void Scan() override {}
};

// Integers are widened first, so the byte-sized kinds print as numbers and not as characters: a
// uint8 of 65 gives "65". Keeping the sign apart lets the largest uint64 print without turning
// negative.
template <typename T>
std::string NumberText(T V) {
    if constexpr (std::is_floating_point_v<T>)
        return Format("%g", {static_cast<double>(V)});
    else if constexpr (std::is_signed_v<T>)
        return std::to_string(static_cast<long long>(V));
    else
        return std::to_string(static_cast<unsigned long long>(V));
}

// The numeric kinds: range, current, default and increment, checked against
// each other, signed kinds as signed and unsigned kinds as unsigned numbers.
template <typename T, bool StopOnAccessError, bool StopOnTypeError>
class TZorvikDiagnosticParamNumber : public TZorvikDiagnosticParam {
public:
    TZorvikDiagnosticParamNumber(TZorvikDiagnosticCamera* C, std::uint32_t Id, std::uint16_t Type)
        : TZorvikDiagnosticParam(C, Id, Type) {}

    void Scan() override {
        TZorvikDiagnosticParam::Scan();
        // For the kinds that set this flag in CreateKind, a failed access reading ends the scan
        // here. The values then stay zero and no check on them runs, so zeros that were never read
        // raise no issues.
        if (StopOnAccessError && fAccessError.HasError()) return;
        if (StopOnTypeError && fTypeError.HasError()) return;
        fMinimumError = Read(TZorvikParamAttribute::Min, &fMinimum, sizeof(T));
        fMaximumError = Read(TZorvikParamAttribute::Max, &fMaximum, sizeof(T));
        fCurrentError = Read(TZorvikParamAttribute::Current, &fCurrent, sizeof(T));
        fDefaultError = Read(TZorvikParamAttribute::Default, &fDefault, sizeof(T));
        fIncrementError = Read(TZorvikParamAttribute::Increment, &fIncrement, sizeof(T));
        // Each check below asks for the flags of the values it compares. A failed reading
        // therefore drops only the checks that depend on it, and the zero left in its field is not
        // judged.
        const bool min = !fMinimumError.HasError(), max = !fMaximumError.HasError(),
                   cur = !fCurrentError.HasError(), def = !fDefaultError.HasError(),
                   inc = !fIncrementError.HasError();
        if constexpr (std::is_floating_point_v<T>) {
            // A NaN on either side counts as a disagreement, even when both are NaN.
            if (def && cur && (std::isnan(fDefault) || std::isnan(fCurrent) || fDefault != fCurrent))
                AddIssue(piDefaultAndCurrentDisagree);
        } else if (def && cur && fDefault != fCurrent) {
            AddIssue(piDefaultAndCurrentDisagree);
        }
        // If the limits are swapped, the next two checks fail as well for a value that was read:
        // with minimum 10 and maximum 5, a default of 7 lies below 10 and one of 12 lies above 5.
        // One swapped pair can thus show as three issues.
        if (min && max && fMaximum < fMinimum) AddIssue(piMinAndMaxOutOfOrder);
        if (def && min && max && (fDefault < fMinimum || fDefault > fMaximum)) AddIssue(piDefaultOutOfRange);
        if (cur && min && max && (fCurrent < fMinimum || fCurrent > fMaximum)) AddIssue(piCurrentOutOfRange);
        if constexpr (!std::is_floating_point_v<T>) {
            // An increment of zero is left out, because the remainder below would divide by it.
            if (min && max && inc && fIncrement != 0) {
                // the span in the widest type of the kind's sign, never overflowing
                using Wide = std::conditional_t<std::is_signed_v<T>, long long, unsigned long long>;
                using UWide = unsigned long long;
                // Sorting the limits keeps the span positive when the driver swapped them. For an
                // int16 range of -10 to 10 the span is 20: an increment of 4 divides it and
                // passes, while 3 leaves 2 and raises the issue.
                const Wide lo = std::min<Wide>(fMinimum, fMaximum), hi = std::max<Wide>(fMinimum, fMaximum);
                // Subtracting as unsigned numbers gives the true distance even from the lowest to
                // the highest int64, where a signed subtraction would overflow.
                const UWide span = static_cast<UWide>(hi) - static_cast<UWide>(lo);
                const Wide step = static_cast<Wide>(fIncrement);
                // Takes the size of a negative increment without negating it as a signed number,
                // which would overflow for the lowest int64. An increment of -4 becomes 4.
                const UWide ustep = step < 0 ? UWide(0) - static_cast<UWide>(step) : static_cast<UWide>(step);
                if (span % ustep != 0) AddIssue(piRangeAndIncrementDisagree);
            }
        }
    }

    void WriteResults() override {
        TZorvikDiagnosticParam::WriteResults();
        if constexpr (std::is_floating_point_v<T>) return;
        const auto n = [](T v) { return NumberText(v); };
        // The texts are built from the values stored by Scan. An issue is raised only after the
        // readings it compares succeeded, so the numbers printed here are ones the driver
        // returned.
        if (HasIssue(piDefaultAndCurrentDisagree))
            WriteIssue("Default value (" + n(fDefault) + ") and initial current value (" + n(fCurrent) +
                       ") disagree");
        if (HasIssue(piMinAndMaxOutOfOrder))
            WriteIssue("Minimum (" + n(fMinimum) + ") and maximum (" + n(fMaximum) + ") are out of order");
        if (HasIssue(piDefaultOutOfRange))
            WriteIssue("Default value (" + n(fDefault) + ") does not fall in the range " + n(fMinimum) + ".." +
                       n(fMaximum));
        if (HasIssue(piCurrentOutOfRange))
            WriteIssue("Initial current value (" + n(fCurrent) + ") does not fall in the range " + n(fMinimum) +
                       ".." + n(fMaximum));
        if (HasIssue(piRangeAndIncrementDisagree))
            WriteIssue("Legal range " + n(fMinimum) + ".." + n(fMaximum) +
                       " should be an integer multiple of the increment (" + n(fIncrement) + ")");
        if (HasIssue(piReadOnlyIsWriteable))
            WriteIssue("Writing to this read-only parameter did not generate a Zorvik error");
        if (HasIssue(piWriteOnlyIsReadable))
            WriteIssue("Reading from this write-only variable did not generate a Zorvik error");
        if (HasIssue(piCanWriteOutOfRange)) WriteIssue("Writing an out-of-range value did not generate a Zorvik error");
    }

private:
    // Zero until a reading succeeds, so a zero here means something only when the matching error
    // field shows no failure.
    T fMinimum{}, fMaximum{}, fCurrent{}, fDefault{}, fIncrement{};
};

}  // namespace

std::unique_ptr<TZorvikDiagnosticParam> TZorvikDiagnosticParam::CreateKind(TZorvikDiagnosticCamera* C,
                                                                           std::uint32_t Id, std::uint16_t AType) {
    using P = TZorvikParamType;
    // The type code picks the C++ type that values are read, compared and printed as, so a wrong
    // pairing would misread the bytes. The first flag stops the scan on an access error and the
    // second on a type error. A code without a case gives nullptr, which AddParam turns into an
    // unsupported-type record.
    switch (static_cast<P>(AType)) {
    case P::Int16: return std::make_unique<TZorvikDiagnosticParamNumber<std::int16_t, false, false>>(C, Id, AType);
    case P::Int32: return std::make_unique<TZorvikDiagnosticParamNumber<std::int32_t, false, false>>(C, Id, AType);
    case P::Float64: return std::make_unique<TZorvikDiagnosticParamNumber<double, false, false>>(C, Id, AType);
    case P::UInt8: return std::make_unique<TZorvikDiagnosticParamNumber<std::uint8_t, true, false>>(C, Id, AType);
    case P::UInt16: return std::make_unique<TZorvikDiagnosticParamNumber<std::uint16_t, false, false>>(C, Id, AType);
    case P::UInt32: return std::make_unique<TZorvikDiagnosticParamNumber<std::uint32_t, false, false>>(C, Id, AType);
    case P::UInt64: return std::make_unique<TZorvikDiagnosticParamNumber<std::uint64_t, false, false>>(C, Id, AType);
    case P::Int8: return std::make_unique<TZorvikDiagnosticParamNumber<std::int8_t, true, true>>(C, Id, AType);
    case P::Int64: return std::make_unique<TZorvikDiagnosticParamNumber<std::int64_t, false, false>>(C, Id, AType);
    case P::Enum:
    case P::Boolean:
    case P::CharPtr: return std::make_unique<TZorvikDiagnosticParamPlain>(C, Id, AType);
    default: return nullptr;
    }
}

// ---- cameras --------------------------------------------------------------------------------

TZorvikDiagnosticCamera::TZorvikDiagnosticCamera(TZorvikDiagnosticSystem* ASystem, std::int16_t AIndex)
    : fDiagnosticSystem(ASystem), fIndex(AIndex) {}

void TZorvikDiagnosticCamera::Scan() {
    fNameError = fOpenError = fCloseError = TZorvikError();
    char name[ZORVIK_CAM_NAME_LEN] = {};
    fNameError = TZorvikError::FromResult(qv_cam_get_name(fIndex, name), "qv_cam_get_name");
    // Without a name the camera cannot be opened, so it stays in the list with its error, handle 0
    // and no records.
    if (fNameError.HasError()) return;
    fName = BufferText(name, sizeof name);
    // the driver is given the name as it gave it, within its buffer
    const std::string driverName(name, strnlen(name, sizeof name));
    std::int16_t handle = 0;
    fOpenError =
        TZorvikError::FromResult(qv_cam_open(driverName.c_str(), &handle, TZorvikCameraMode::Exclusive), "qv_cam_open");
    if (fOpenError.HasError()) return;
    // Stored before the parameters are read, because the records and AddParam take the handle from
    // this field. It is kept after closing, so the report can still show it.
    fHandle = handle;
    try {
        AddParams();
    } catch (...) {
        // The camera is open in exclusive mode at this point and no destructor closes it, so an
        // exception has to close it here before it travels on.
        fCloseError = TZorvikError::FromResult(qv_cam_close(fHandle), "qv_cam_close");
        throw;
    }
    fCloseError = TZorvikError::FromResult(qv_cam_close(fHandle), "qv_cam_close");
}

void TZorvikDiagnosticCamera::AddParams() {
    for (std::uint32_t id : DiagnosticScanParams()) AddParam(id);
}

// The record's own scan runs for an available parameter of a known type, so
// that its findings show.
void TZorvikDiagnosticCamera::AddParam(std::uint32_t ANativeID) {
    std::unique_ptr<TZorvikDiagnosticParam> p;
    std::uint16_t avail = 0;
    TZorvikError e =
        TZorvikError::FromResult(qv_get_param(fHandle, ANativeID, TZorvikParamAttribute::Avail, &avail), "qv_get_param");
    if (e.HasError()) {
        p = TZorvikDiagnosticParam::CreateAvailError(this, ANativeID, e);
    } else if (avail == 0) {
        p = TZorvikDiagnosticParam::CreateNotAvail(this, ANativeID);
    } else {
        std::uint16_t type = 0;
        e = TZorvikError::FromResult(qv_get_param(fHandle, ANativeID, TZorvikParamAttribute::Type, &type),
                                     "qv_get_param");
        if (e.HasError()) {
            p = TZorvikDiagnosticParam::CreateTypeError(this, ANativeID, e);
        } else if ((p = TZorvikDiagnosticParam::CreateKind(this, ANativeID, type))) {
            p->Scan();
        } else {
            p = TZorvikDiagnosticParam::CreateUnsupportedType(this, ANativeID, type);
        }
    }
    fParams.push_back(std::move(p));
}

void TZorvikDiagnosticCamera::WriteResults() {
    TDiagnosticReportSink* out = fDiagnosticSystem->Output();
    // The handle goes through uint16 first, so a negative one keeps four digits: -1 prints as
    // 0xffff, where sign extension would give 0xffffffff. A handle of 3 prints as 0x0003.
    out->Write(Format("Camera: %s (Index %d, Handle 0x%.4x)",
                      {fName, static_cast<int>(fIndex), static_cast<unsigned>(static_cast<std::uint16_t>(fHandle))}),
               TReportStyle{11, true});
    out->EndLine();
    fDiagnosticSystem->WriteError(fNameError);
    // After a failed name call nothing else was tried, so there is nothing more to write.
    if (fNameError.HasError()) return;
    fDiagnosticSystem->WriteError(fOpenError);
    fDiagnosticSystem->WriteError(fCloseError);
    for (const auto& p : fParams) p->WriteResults();
}

// ---- the system -----------------------------------------------------------------------------

TZorvikDiagnosticSystem::TZorvikDiagnosticSystem(TZorvikSystemInterface* ASystem, TDiagnosticReportSink* AOutput)
    : fSystem(ASystem), fOutput(AOutput) {}

TZorvikDiagnosticSystem::~TZorvikDiagnosticSystem() = default;

std::string TZorvikDiagnosticSystem::DriverName() const { return fSystem ? fSystem->DriverName() : std::string(); }

// Cameras are appended without clearing the list, so a second call on the same object would add
// them all again. The file version is read before the driver is initialised, so the report has it
// even when that fails.
void TZorvikDiagnosticSystem::Scan() {
    fDLLVersion = DriverFileVersion(DriverName());
    fInitDriverError = fUninitDriverError = fInitExposureError = fUninitExposureError = fZorvikVersionError =
        fCameraCountError = TZorvikError();
    fInitDriverError = TZorvikError::FromResult(qv_zorvik_init(), "qv_zorvik_init");
    if (fInitDriverError.HasError()) return;
    // Uninitialises the driver on every way out from here on: a failed count, an exception or the
    // normal end. It is created only after a successful init, so a driver that was not initialised
    // here is not shut down. Its destructor runs after the camera loop, when the cameras have been
    // closed.
    struct TUninit {
        TZorvikDiagnosticSystem* S;
        ~TUninit() { S->fUninitDriverError = TZorvikError::FromResult(qv_zorvik_uninit(), "qv_zorvik_uninit"); }
    } uninit{this};
    std::uint16_t version = 0;
    fZorvikVersionError = TZorvikError::FromResult(qv_zorvik_get_ver(&version), "qv_zorvik_get_ver");
    // A failed version call does not end the scan; the version stays 0 and the error goes into the
    // report.
    if (!fZorvikVersionError.HasError()) fZorvikVersion = version;
    std::int16_t count = 0;
    fCameraCountError = TZorvikError::FromResult(qv_cam_get_total(&count), "qv_cam_get_total");
    if (fCameraCountError.HasError()) return;
    fCameraCount = count;
    // A count of zero or less scans no cameras.
    for (std::int16_t i = 0; i < fCameraCount; ++i) {
        // Records keep a raw pointer to their camera. Holding cameras through unique_ptr keeps
        // those addresses fixed while the vector grows.
        fDiagnosticCameras.push_back(std::make_unique<TZorvikDiagnosticCamera>(this, i));
        fDiagnosticCameras.back()->Scan();
    }
}

void TZorvikDiagnosticSystem::WriteError(const TZorvikError& E) {
    if (!fOutput || !E.HasError()) return;
    // The callers here have already ended their line, so this adds an empty line that sets the
    // block apart. The heading then stands alone, and the function, code and message follow as
    // three bullets.
    fOutput->EndLine();
    fOutput->Write("Zorvik function call failure", ErrorStyle);
    fOutput->EndLine();
    fOutput->Write("Function: " + E.FnName() + "()", ErrorStyle);
    fOutput->EndLine(true);
    fOutput->Write(Format("Error code: %d", {static_cast<int>(E.ErrorCode())}), ErrorStyle);
    fOutput->EndLine(true);
    fOutput->Write("Error message: " + E.ErrorMsg(), ErrorStyle);
    fOutput->EndLine(true);
}

void TZorvikDiagnosticSystem::WriteResults() {
    // The camera and record writers use the sink without checking it, so this test covers them too
    // when the report is written from here.
    if (!fOutput) return;
    TDiagnosticReportSink* out = fOutput;
    // Has to come before any text, because TDiagnosticReportText drops the lines it holds when a
    // report starts.
    out->Start("Calibri", 10);
    out->Write("Zorvik Diagnostic Scan", TReportStyle{13, true});
    out->EndLine();
    // The time of writing, which can be later than the scan.
    out->Write(FormatDateTime("yyyy-mm-dd hh:nn:ss", Now()), Plain);
    out->EndLine();
    out->EndLine();
    out->Write("Device Driver", TReportStyle{11, true});
    out->EndLine();
    out->Write("Location: " + DriverName(), Plain);
    out->EndLine();
    out->Write("DLL Version: " + fDLLVersion, Plain);
    out->EndLine();
    WriteError(fInitDriverError);
    WriteError(fInitExposureError);
    out->Write("Zorvik Version: " + ZorvikVersionText(fZorvikVersion), Plain);
    out->EndLine();
    WriteError(fZorvikVersionError);
    out->Write(Format("Camera Count: %d", {static_cast<int>(fCameraCount)}), Plain);
    out->EndLine();
    WriteError(fCameraCountError);
    WriteError(fUninitExposureError);
    // Uninitialising happened last, but its error is listed here with the other driver calls,
    // ahead of the cameras. That works because the whole scan is over before writing begins.
    WriteError(fUninitDriverError);
    out->EndLine();
    for (const auto& c : fDiagnosticCameras) c->WriteResults();
}
