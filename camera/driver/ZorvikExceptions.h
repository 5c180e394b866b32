#pragma once
// The camera exception family. Every failure of the camera stack is raised as
// an EZorvik: it carries a title and a message for the user and shows itself
// in a task dialog. Failures of a driver call (EZorvikInternal and below) also
// record the function, the driver's error code and text, read from the driver
// the moment the exception is made, and offer them as technical details the
// user can copy. The failures met while the driver is loaded and started offer
// Resolve: a dialog of command links whose choice the camera system acts on.

#include <cstdint>
#include <string>

#include "camera/driver/ZorvikAPI.h"
#include "camera/driver/ZorvikDefinitions.h"
#include "platform/base/Exceptions.h"

class TZorvikSystemInterface;
class TZorvikCameraInterface;
class TZorvikParamInterface;

// The vendor's web site, named where the user is sent for the latest driver.
extern const char* const ZorvikVendorWebAddress;

// The choices of the Resolve dialogs; the last member is always Continue.
enum class TZorvikResolveSearchFail : std::uint8_t { Search, Install, Continue };
enum class TZorvikResolveLoadFail : std::uint8_t { Reinstall, Continue };
enum class TZorvikResolveLinkFail : std::uint8_t { Install, Continue };
enum class TZorvikResolveVersionFail : std::uint8_t { Update, Continue };
enum class TZorvikResolveCameraCountFail : std::uint8_t { Retry, Continue };
enum class TZorvikResolveCallbackSupportFail : std::uint8_t { Continue };
enum class TZorvikResolveSystemInitFail : std::uint8_t { Install, Continue };

class EZorvik : public Exception {
public:
    explicit EZorvik(std::string message, std::string title = {});
    const std::string& Title() const { return fTitle; }
    // Title, or "Zorvik Error" when there is none, and the message.
    virtual void Show() const;

protected:
    std::string fTitle;
};

// A failure with technical details behind an expand button and "Copy Details".
class EZorvikDetails : public EZorvik {
public:
    using EZorvik::EZorvik;
    void Show() const override;
    virtual std::string GetDetails() const { return {}; }
};

class EZorvikStreamAllocationFail : public EZorvikDetails {
public:
    explicit EZorvikStreamAllocationFail(std::int64_t AStreamSize);
    std::string GetDetails() const override;

private:
    std::int64_t fStreamSize;
};

class EZorvikTemporaryMemoryAllocationFail : public EZorvikDetails {
public:
    explicit EZorvikTemporaryMemoryAllocationFail(std::int64_t AMemorySize);
    std::string GetDetails() const override;

private:
    std::int64_t fMemorySize;
};

class EZorvikMovieAllocationFail : public EZorvikDetails {
public:
    explicit EZorvikMovieAllocationFail(const TMovieSettings& MovieSettings);
    std::string GetDetails() const override;

private:
    TMovieSettings fMovieSettings;
};

class EZorvikAutoExposeStatusFail : public EZorvikDetails {
public:
    EZorvikAutoExposeStatusFail(TZorvikFunction ALocation, TZorvikExposureStatus AStatus);
    std::string GetDetails() const override;

private:
    TZorvikFunction fLocation;
    TZorvikExposureStatus fStatus;
    std::string fLocationName;
    std::string fStatusName;
};

// A failed driver call.
class EZorvikInternal : public EZorvik {
public:
    explicit EZorvikInternal(TZorvikFunction ALocation);
    TZorvikFunction Location() const { return fLocation; }
    const std::string& LocationName() const { return fLocationName; }
    std::int32_t Code() const { return fCode; }
    const std::string& ErrorMsg() const { return fErrorMsg; }
    void Show() const override;
    // The driver's text for `code`: empty for 0, "<qv_error_message() failure>"
    // when the driver cannot say, tabs shown as blanks.
    virtual std::string GetErrorMessage(std::int32_t code) const;
    virtual std::string GetDetails() const;

private:
    TZorvikFunction fLocation;
    std::string fLocationName;
    std::int32_t fCode;
    std::string fErrorMsg;
};

class EZorvikInternalSystem : public EZorvikInternal {
public:
    EZorvikInternalSystem(TZorvikSystemInterface* ASystem, TZorvikFunction ALocation);
    TZorvikSystemInterface* System() const { return fSystem; }

private:
    TZorvikSystemInterface* fSystem;
};

class EZorvikSystemInitFail : public EZorvikInternalSystem {
public:
    EZorvikSystemInitFail(TZorvikSystemInterface* ASystem, TZorvikFunction ALocation);
    TZorvikResolveSystemInitFail Resolve() const;
};

class EZorvikInternalCamera : public EZorvikInternalSystem {
public:
    EZorvikInternalCamera(TZorvikCameraInterface* ACamera, TZorvikFunction ALocation);
    TZorvikCameraInterface* Camera() const { return fCamera; }

private:
    TZorvikCameraInterface* fCamera;
};

class EZorvikOpen : public EZorvikInternalCamera {
public:
    EZorvikOpen(TZorvikCameraInterface* ACamera, TZorvikFunction ALocation);
};

class EZorvikStartLiveViewFail : public EZorvikInternalCamera {
public:
    EZorvikStartLiveViewFail(TZorvikCameraInterface* ACamera, TZorvikFunction ALocation);
};

class EZorvikStartAutoExposeFail : public EZorvikInternalCamera {
public:
    EZorvikStartAutoExposeFail(TZorvikCameraInterface* ACamera, TZorvikFunction ALocation);
};

class EZorvikStartImageFail : public EZorvikInternalCamera {
public:
    EZorvikStartImageFail(TZorvikCameraInterface* ACamera, TZorvikFunction ALocation);
};

class EZorvikStartMovieFail : public EZorvikInternalCamera {
public:
    EZorvikStartMovieFail(TZorvikCameraInterface* ACamera, TZorvikFunction ALocation);
};

class EZorvikInternalParam : public EZorvikInternalCamera {
public:
    EZorvikInternalParam(TZorvikParamInterface* AParam, TZorvikFunction ALocation, std::uint32_t AParamID,
                         TZorvikParamAttribute AAttribute);
    TZorvikParamInterface* Param() const { return fParam; }
    std::uint32_t ParamID() const { return fParamID; }
    const std::string& ParamIDName() const { return fParamIDName; }
    TZorvikParamAttribute Attribute() const { return fAttribute; }
    const std::string& AttributeName() const { return fAttributeName; }
    std::string GetDetails() const override;

private:
    TZorvikParamInterface* fParam;
    std::uint32_t fParamID;
    std::string fParamIDName;
    TZorvikParamAttribute fAttribute;
    std::string fAttributeName;
};

class EZorvikParamFail : public EZorvikInternalParam {
public:
    EZorvikParamFail(TZorvikParamInterface* AParam, TZorvikFunction ALocation, std::uint32_t AParamID,
                     TZorvikParamAttribute AAttribute);
    // The details dialog with the fixed title of parameter failures.
    void Resolve() const;
};

class EZorvikSearchFail : public EZorvik {
public:
    explicit EZorvikSearchFail(std::string ADriverName);
    const std::string& DriverName() const { return fDriverName; }
    TZorvikResolveSearchFail Resolve() const;

private:
    std::string fDriverName;
};

class EZorvikLoadFail : public EZorvik {
public:
    explicit EZorvikLoadFail(std::string ADriverName);
    const std::string& DriverName() const { return fDriverName; }
    TZorvikResolveLoadFail Resolve() const;

private:
    std::string fDriverName;
};

class EZorvikLinkFail : public EZorvik {
public:
    explicit EZorvikLinkFail(TZorvikFunction AFunc);
    TZorvikFunction Function() const { return fFunction; }
    // The export name of the missing function.
    const std::string& Details() const { return fDetails; }
    TZorvikResolveLinkFail Resolve() const;

private:
    TZorvikFunction fFunction;
    std::string fDetails;
};

class EZorvikVersionFail : public EZorvik {
public:
    EZorvikVersionFail(std::uint32_t AMinimumVersion, std::uint32_t AVersion);
    TZorvikResolveVersionFail Resolve() const;
};

class EZorvikCameraCountFail : public EZorvik {
public:
    EZorvikCameraCountFail();
    TZorvikResolveCameraCountFail Resolve() const;
};

class EZorvikCallbackSupportFail : public EZorvik {
public:
    EZorvikCallbackSupportFail();
    TZorvikResolveCallbackSupportFail Resolve() const;
};

// Time and temperature text that cannot be read; shown with the default title.
class EZorvikTime : public EZorvik {
public:
    using EZorvik::EZorvik;
};
class EZorvikTimeNumberFail : public EZorvikTime {
public:
    using EZorvikTime::EZorvikTime;
};
class EZorvikTimeUnitsFail : public EZorvikTime {
public:
    using EZorvikTime::EZorvikTime;
};
class EZorvikTimeOverflow : public EZorvikTime {
public:
    using EZorvikTime::EZorvikTime;
};
class EZorvikTemperature : public EZorvik {
public:
    using EZorvik::EZorvik;
};
class EZorvikTemperatureNumberFail : public EZorvikTemperature {
public:
    using EZorvikTemperature::EZorvikTemperature;
};
class EZorvikTemperatureUnitsFail : public EZorvikTemperature {
public:
    using EZorvikTemperature::EZorvikTemperature;
};
