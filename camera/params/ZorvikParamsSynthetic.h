#pragma once
// The program's own parameters on top of the driver: the two version numbers
// in the program's text form, the capture region, where captures go, the
// circular-buffer depth, the exposure time, the image and movie settings
// (triggers, method, frame count, duration, time-lapse interval), the binning
// choices and the sensor and pixel geometry as text. Except for the two
// versions they have native identifier 0: their initialisation sets the access
// and the values itself and nothing of them goes to the driver.

#include <array>
#include <cstdint>
#include <vector>

#include "camera/params/ZorvikParamsNative.h"

// "Camera Firmware Version": "major.minor" of the driver's value.
class TZorvikParamCameraFirmwareVersion : public TZorvikParamInteger {
public:
    static constexpr TGUID Identity = GuidConstant("{6B5439CE-7369-4A27-A398-1A6F3D66A13A}");
    explicit TZorvikParamCameraFirmwareVersion(TZorvikParamsInterface* AParams);
    std::string ValueToText(std::int64_t AValue) const override;
};

// "Device Driver Version": "major.minor.build" of the driver's value.
class TZorvikParamDeviceDriverVersion : public TZorvikParamInteger {
public:
    static constexpr TGUID Identity = GuidConstant("{A885ECFE-CB47-4334-BE3C-384E62EA3279}");
    explicit TZorvikParamDeviceDriverVersion(TZorvikParamsInterface* AParams);
    std::string ValueToText(std::int64_t AValue) const override;
};

// "Capture Region": per profile the full frame (0) or the user's region (1);
// the region itself is one for all profiles.
class TZorvikParamCaptureRegion : public TZorvikParamEnum {
public:
    static constexpr TGUID Identity = GuidConstant("{6A4A3695-15B4-45B5-B8AA-7793D8FFC982}");
    explicit TZorvikParamCaptureRegion(TZorvikParamsInterface* AParams);

    // the whole sensor at binning 1 x 1; the null region when the camera has
    // no "Serial Size" or "Parallel Size"
    virtual TROI Sensor() const;
    virtual TROI ROI() const { return fROI; }
    // a different region sends a change for every profile and waits as a
    // pending write while the camera is busy
    virtual void SetROI(const TROI& AValue);
    virtual TROI GetProfileROI(std::int32_t iProfile) const;

    // writes sources, visibility and the region; reads nothing back
    void ReadOptions(const std::string& Root) override {}
    void WriteOptions(const std::string& Root) override;
    void Initialise(TParamInitOption InitOption) override;

private:
    TROI fROI = TROI::Null();
};

// "Data Destination": memory (0) or the default folder (1).
class TZorvikParamDataDestination : public TZorvikParamEnum {
public:
    static constexpr TGUID Identity = GuidConstant("{95E7045B-32C7-445C-BD0A-87E1C49476EE}");
    explicit TZorvikParamDataDestination(TZorvikParamsInterface* AParams);
    void Initialise(TParamInitOption InitOption) override;
};

// "Minimum Circular Buffer Frames": left out when the camera cannot buffer circularly.
class TZorvikParamMinCircularBufferFrames : public TZorvikParamInteger {
public:
    static constexpr TGUID Identity = GuidConstant("{0BBECAE9-D15C-4544-81E1-C8D507D820ED}");
    explicit TZorvikParamMinCircularBufferFrames(TZorvikParamsInterface* AParams);
    void Initialise(TParamInitOption InitOption) override;
};

// The two trigger parameters: the driver's exposure modes as TFrameTrigger choices.
class TZorvikParamTrigger : public TZorvikParamEnum {
public:
    TFrameTriggers SupportedTriggers() const { return fSupportedTriggers; }
    // the driver's exposure mode recorded for a trigger (0 when none)
    virtual std::uint16_t GetZorvikTrigger(TFrameTrigger Trigger) const;
    // the same for the profile's trigger
    virtual std::uint16_t GetZorvikTrigger(std::int32_t iProfile) const;
    TFrameTrigger GetTrigger(std::int32_t iProfile) const { return TFrameTrigger(GetValue(iProfile)); }

protected:
    TZorvikParamTrigger(TZorvikParamsInterface* AParams, const TGUID& AID, const std::string& AName);
    // Reads the exposure modes and offers the triggers they give.
    void ReadTriggers(bool Movie);
    // A trigger the camera does not offer keeps the profile's trigger: it has
    // no exposure mode, and the driver would be asked for mode 0, which a
    // camera with only the extended modes refuses.
    std::uint32_t Constrain(std::int32_t iProfile, std::uint32_t AValue) const override;

    TFrameTriggers fSupportedTriggers;
    std::array<std::uint16_t, 7> fExposureModeMap{};
};

class TZorvikParamImageTrigger : public TZorvikParamTrigger {
public:
    static constexpr TGUID Identity = GuidConstant("{C3606684-6344-4B0E-B038-9D09C11ACA76}");
    explicit TZorvikParamImageTrigger(TZorvikParamsInterface* AParams);
    void Initialise(TParamInitOption InitOption) override;
};

class TZorvikParamMovieTrigger : public TZorvikParamTrigger {
public:
    static constexpr TGUID Identity = GuidConstant("{39500A8D-D677-4967-8FFC-2D378B8D69D2}");
    explicit TZorvikParamMovieTrigger(TZorvikParamsInterface* AParams);
    void Initialise(TParamInitOption InitOption) override;
};

// "Movie Duration" and "Movie Time-lapse Interval": times up to
// 0x3FFFFFFFFFFFFFFF ns, rounded to milliseconds, shown as entered and entered
// in seconds to start with; profiles 1 and 2 (live view, image) hold 0 and are
// hidden.
class TZorvikParamMovieTime : public TZorvikParamTime {
public:
    void Initialise(TParamInitOption InitOption) override;

protected:
    TZorvikParamMovieTime(TZorvikParamsInterface* AParams, const TGUID& AID, const std::string& AName,
                          std::int64_t AMinimum, std::int64_t ADefault);

private:
    std::int64_t fMinimum;
    std::int64_t fDefault;
};

class TZorvikParamMovieDuration : public TZorvikParamMovieTime {
public:
    static constexpr TGUID Identity = GuidConstant("{D96983F5-FAB8-4C2B-83D9-F1EE9135889D}");
    explicit TZorvikParamMovieDuration(TZorvikParamsInterface* AParams);
};

class TZorvikParamMovieTimeLapseInterval : public TZorvikParamMovieTime {
public:
    static constexpr TGUID Identity = GuidConstant("{9DF80236-88D7-4037-9462-C1BEB383C73D}");
    explicit TZorvikParamMovieTimeLapseInterval(TZorvikParamsInterface* AParams);
};

class TZorvikParamMovieFrameCount : public TZorvikParamInteger {
public:
    static constexpr TGUID Identity = GuidConstant("{60156D38-20ED-4D66-8E12-D8003C75728B}");
    explicit TZorvikParamMovieFrameCount(TZorvikParamsInterface* AParams);
    void Initialise(TParamInitOption InitOption) override;
};

// "Movie Method": a TMovieMethod per profile.
class TZorvikParamMovieMethod : public TZorvikParamEnum {
public:
    static constexpr TGUID Identity = GuidConstant("{DEAC746F-F5FE-418D-86C9-5F039E0141AF}");
    explicit TZorvikParamMovieMethod(TZorvikParamsInterface* AParams);
    void Initialise(TParamInitOption InitOption) override;
};

// "Binning": serial binning in bits 0 to 15, parallel in bits 16 to 31.
class TZorvikParamBinning : public TZorvikParamEnum {
public:
    static constexpr TGUID Identity = GuidConstant("{919F79E1-098F-402A-A55F-D7B3B8121DB5}");
    explicit TZorvikParamBinning(TZorvikParamsInterface* AParams);
    // (serial, parallel) of the profile's choice
    TSize GetBinning(std::int32_t iProfile) const;
    void Initialise(TParamInitOption InitOption) override;

private:
    // False when the camera is colour capable with firmware below 0x0E1E.
    bool ColorTestPasses() const;
};

// "Sensor Size", "Pixel Centers" and "Pixel Size": "%d x %d" of two integer
// parameters' defaults, serial first; left out when either is missing.
class TZorvikParamSizeText : public TZorvikParamString {
public:
    void Initialise(TParamInitOption InitOption) override;

protected:
    TZorvikParamSizeText(TZorvikParamsInterface* AParams, const TGUID& AID, const std::string& AName,
                         const TGUID& ASerialID, const TGUID& AParallelID, const std::string& AUnits);

private:
    TGUID fSerialID;
    TGUID fParallelID;
    std::string fUnits;
};

class TZorvikParamCCDSizes : public TZorvikParamSizeText {
public:
    static constexpr TGUID Identity = GuidConstant("{AC23D26C-51F9-48BB-B88F-96ACB16DD855}");
    explicit TZorvikParamCCDSizes(TZorvikParamsInterface* AParams);
};

class TZorvikParamPixelCenters : public TZorvikParamSizeText {
public:
    static constexpr TGUID Identity = GuidConstant("{1C0D51D1-55C7-4757-B399-89351323CFB3}");
    explicit TZorvikParamPixelCenters(TZorvikParamsInterface* AParams);
};

class TZorvikParamPixelSizes : public TZorvikParamSizeText {
public:
    static constexpr TGUID Identity = GuidConstant("{1037EB49-C4A8-4CF7-B3B1-47F16BD36E15}");
    explicit TZorvikParamPixelSizes(TZorvikParamsInterface* AParams);
};

// "Exposure Time": nanoseconds per profile; the driver takes a 32-bit count in
// one of up to three resolutions, each with its longest exposure.
class TZorvikParamExposureTime : public TZorvikParamTime {
public:
    static constexpr TGUID Identity = GuidConstant("{3553EC14-5789-432B-8FCF-D1CAAA3A8DBC}");
    explicit TZorvikParamExposureTime(TZorvikParamsInterface* AParams);

    // the units the driver takes: microseconds, milliseconds, seconds
    TZorvikTimeUnits SupportedUnits() const { return fSupportedUnits; }
    // the longest exposure the driver takes in a unit, in nanoseconds
    std::int64_t ExposureLimit(TZorvikTimeUnit Unit) const { return fExposureLimits[Unit]; }
    // The driver's value and resolution for a time: the finest supported unit
    // whose limit the time does not exceed (a limit never exceeds what the
    // unit's 32-bit count holds), else milliseconds, held at the largest
    // 32-bit count.
    virtual void GetZorvikTime(std::int64_t ATime, std::uint32_t& ZorvikTime,
                               TZorvikExposureResolution& ZorvikTimeUnit) const;
    virtual void GetZorvikTime(std::int32_t iProfile, std::uint32_t& ZorvikTime,
                               TZorvikExposureResolution& ZorvikTimeUnit) const;

    std::int64_t GetMaxValue(std::int32_t iProfile) const override;
    std::string GetMinAsString(std::int32_t iProfile) const override { return TimeToText(iProfile, 0); }
    std::string GetMaxAsString(std::int32_t iProfile) const override {
        return TimeToText(iProfile, GetMaxValue(iProfile));
    }
    void AddProfile(std::int32_t CloneProfile) override;
    void DeleteProfile(std::int32_t iProfile) override;
    // the three limit overrides, then "Value" of profiles 1 and up
    void ReadOptions(const std::string& Root) override;
    void Initialise(TParamInitOption InitOption) override;

private:
    TZorvikTimeUnits fSupportedUnits;
    std::array<std::int64_t, 7> fExposureLimits{};
    std::vector<std::int64_t> fMaxValues;
};
