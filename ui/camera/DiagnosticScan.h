#pragma once
// The driver diagnostic scan: it calls the bound driver functions directly
// (camera/driver/ZorvikLibrary.h), outside the camera objects: initialise,
// version, camera count, and per camera its name, opening, the availability
// and type of 74 parameters (and, for an available parameter of a known type,
// its access, range, values and their consistency), closing; then
// uninitialise. Every failed call is kept with the driver's code and message,
// and WriteResults writes the whole as a report into a TDiagnosticReportSink.
//
// A scan object serves one scan: Scan once, then WriteResults. It leaves no
// camera open and the driver uninitialised, unless the initialisation failed
// (then it touched nothing, as when another user holds the driver).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "camera/driver/ZorvikAPI.h"
#include "ui/camera/DiagnosticReport.h"

class TZorvikSystemInterface;

// The outcome of one driver call.
class TZorvikError {
public:
    TZorvikError() = default;
    // The outcome with the driver's code: 0 is success; otherwise the message
    // is asked of the driver.
    TZorvikError(std::int16_t ACode, const std::string& AFnName);
    // The outcome of a call that returned AResult: on failure the driver's
    // last error code and its message. A failure for which the driver reports
    // code 0 stays a failure.
    static TZorvikError FromResult(bool AResult, const std::string& AFnName);

    bool HasError() const { return fFailed; }
    const std::string& FnName() const { return fFnName; }
    std::int16_t ErrorCode() const { return fErrorCode; }
    const std::string& ErrorMsg() const { return fErrorMsg; }

private:
    std::string fFnName;
    std::int16_t fErrorCode = 0;
    std::string fErrorMsg;
    bool fFailed = false;
};

extern const char* const ZorvikNoErrorMessageText;  // "Could not retrieve error message. ..."
extern const char* const ZorvikNoErrorCodeText;     // the message of a failure without code

enum TParamIssue {
    piAccessInvalid,
    piTypeAndEmbeddedTypeDisagree,
    piDefaultAndCurrentDisagree,
    piMinAndMaxOutOfOrder,
    piDefaultOutOfRange,
    piCurrentOutOfRange,
    piRangeAndIncrementDisagree,
    piReadOnlyIsWriteable,
    piWriteOnlyIsReadable,
    piCanWriteOutOfRange,
    piInvalidEnumName,
    piDuplicateEnumNames,
};

class TZorvikDiagnosticSystem;
class TZorvikDiagnosticCamera;

// One scanned parameter of one camera.
class TZorvikDiagnosticParam {
public:
    enum class TOrigin { Kind, NotAvail, AvailError, TypeError, UnsupportedType };

    virtual ~TZorvikDiagnosticParam() = default;

    static std::unique_ptr<TZorvikDiagnosticParam> CreateNotAvail(TZorvikDiagnosticCamera* ACamera,
                                                                 std::uint32_t ANativeID);
    static std::unique_ptr<TZorvikDiagnosticParam> CreateAvailError(TZorvikDiagnosticCamera* ACamera,
                                                                   std::uint32_t ANativeID,
                                                                   const TZorvikError& AAvailError);
    static std::unique_ptr<TZorvikDiagnosticParam> CreateTypeError(TZorvikDiagnosticCamera* ACamera,
                                                                  std::uint32_t ANativeID,
                                                                  const TZorvikError& ATypeError);
    static std::unique_ptr<TZorvikDiagnosticParam> CreateUnsupportedType(TZorvikDiagnosticCamera* ACamera,
                                                                        std::uint32_t ANativeID,
                                                                        std::uint16_t AType);
    // The record of the kind for a type code; nullptr for a code without kind.
    static std::unique_ptr<TZorvikDiagnosticParam> CreateKind(TZorvikDiagnosticCamera* ACamera,
                                                             std::uint32_t ANativeID, std::uint16_t AType);

    TZorvikDiagnosticCamera* DiagnosticCamera() const { return fDiagnosticCamera; }
    // Reads and checks the parameter on its open camera (the base: access and
    // the type against the identifier's type byte).
    virtual void Scan();
    // Writes the record's lines.
    virtual void WriteResults();

    std::uint32_t NativeID() const { return fNativeID; }
    TOrigin Origin() const { return fOrigin; }
    bool Avail() const { return fAvail; }
    std::uint16_t Type() const { return fType; }
    std::uint16_t Access() const { return fAccess; }
    bool HasIssue(TParamIssue I) const { return (fParamIssues >> I) & 1u; }
    int ZorvikErrorCount() const { return fZorvikErrorCount; }
    const TZorvikError& AvailError() const { return fAvailError; }
    const TZorvikError& TypeError() const { return fTypeError; }

protected:
    TZorvikDiagnosticParam(TZorvikDiagnosticCamera* ACamera, std::uint32_t ANativeID, std::uint16_t AType);
    void AddIssue(TParamIssue I);
    void WriteHeader();
    void WriteIssue(const std::string& Text);
    // Reads one attribute of the parameter into Value (Size bytes) on the
    // camera's handle, through a buffer larger than any value.
    TZorvikError Read(TZorvikParamAttribute Attribute, void* Value, std::size_t Size);
    TDiagnosticReportSink* Output() const;

    TZorvikDiagnosticCamera* fDiagnosticCamera;
    std::uint32_t fNativeID;
    TOrigin fOrigin = TOrigin::Kind;
    std::uint32_t fParamIssues = 0;
    int fIssueCount = 0;
    int fZorvikErrorCount = 0;
    bool fAvail = true;
    TZorvikError fAvailError;
    std::uint16_t fType = 0;
    TZorvikError fTypeError;
    std::uint16_t fAccess = 0;
    TZorvikError fAccessError, fMinimumError, fMaximumError, fDefaultError, fCurrentError, fIncrementError,
        fCountError;
};

// One camera of the scan.
class TZorvikDiagnosticCamera {
public:
    TZorvikDiagnosticCamera(TZorvikDiagnosticSystem* ASystem, std::int16_t AIndex);

    TZorvikDiagnosticSystem* DiagnosticSystem() const { return fDiagnosticSystem; }
    std::int16_t Index() const { return fIndex; }
    std::int16_t Handle() const { return fHandle; }
    const std::string& Name() const { return fName; }
    const std::vector<std::unique_ptr<TZorvikDiagnosticParam>>& Params() const { return fParams; }
    const TZorvikError& OpenError() const { return fOpenError; }

    void Scan();
    void WriteResults();

private:
    void AddParams();
    void AddParam(std::uint32_t ANativeID);

    TZorvikDiagnosticSystem* fDiagnosticSystem;
    std::int16_t fIndex;
    std::int16_t fHandle = 0;
    std::string fName;
    std::vector<std::unique_ptr<TZorvikDiagnosticParam>> fParams;
    TZorvikError fOpenError, fNameError, fCloseError;
};

// The scan of the driver and its cameras.
class TZorvikDiagnosticSystem {
public:
    // ASystem (may be null) gives the driver's file name; AOutput (may be
    // null: nothing is written) receives the report.
    TZorvikDiagnosticSystem(TZorvikSystemInterface* ASystem, TDiagnosticReportSink* AOutput);
    ~TZorvikDiagnosticSystem();

    TZorvikSystemInterface* System() const { return fSystem; }
    TDiagnosticReportSink* Output() const { return fOutput; }

    void Scan();
    void WriteResults();
    // The error block of a failed call (nothing for a success).
    void WriteError(const TZorvikError& E);

    const std::vector<std::unique_ptr<TZorvikDiagnosticCamera>>& DiagnosticCameras() const {
        return fDiagnosticCameras;
    }
    std::uint16_t ZorvikVersion() const { return fZorvikVersion; }
    std::int16_t CameraCount() const { return fCameraCount; }
    const TZorvikError& InitDriverError() const { return fInitDriverError; }

private:
    std::string DriverName() const;

    TZorvikSystemInterface* fSystem;
    TDiagnosticReportSink* fOutput;
    std::vector<std::unique_ptr<TZorvikDiagnosticCamera>> fDiagnosticCameras;
    std::string fDLLVersion;
    std::uint16_t fZorvikVersion = 0;
    std::int16_t fCameraCount = 0;
    TZorvikError fInitDriverError, fUninitDriverError, fInitExposureError, fUninitExposureError,
        fZorvikVersionError, fCameraCountError;
};

// The 74 parameters of the scan, in scan order.
const std::vector<std::uint32_t>& DiagnosticScanParams();

// The version text of a driver library file: the numbers after ".so." in the
// name of the file it really is (links followed), else "?.?.?.? (Unknown)".
std::string DriverFileVersion(const std::string& Path);

// The report's colours.
constexpr std::uint32_t ReportRed = 0xFF0000, ReportOrange = 0xFFA500, ReportGreen = 0x008000,
                        ReportBlue = 0x0000FF;
