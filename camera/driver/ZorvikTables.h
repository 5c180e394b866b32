#pragma once
// The readout tree of an open camera: its ports, each port's speeds, each
// speed's gains (with their converter offsets). The port table builds the tree
// by selecting every port, speed and gain on the camera in turn and reading
// what belongs to it, then gives the camera its own selection back. A level
// the driver cannot describe stays empty; an entry the camera refuses to
// select is left out; nothing here raises.
//
// The selections (Port, Speed, ADC) are the program's choice and send nothing
// to the camera.

#include <cstdint>
#include <memory>
#include <string>

#include "camera/driver/ZorvikInterfaces.h"

// Counts the driver reports for one level are taken up to this many entries.
inline constexpr std::int32_t MaxZorvikReadoutEntries = 256;

class TZorvikADCTable;
class TZorvikSpeedTable;
class TZorvikPortTable;

class TZorvikADC : public TZorvikADCInterface {
public:
    // Reads the gain, its name and its offset; the gain is selected on the camera.
    TZorvikADC(TZorvikCameraInterface* ACamera, TZorvikADCTable* ATable, std::int32_t AGainIndex);

    TZorvikSpeedInterface* Speed() const override;
    std::int32_t GainIndex() const override { return fGainIndex; }
    std::int32_t Gain() const override { return fGain; }
    // the driver's name; else "System Gain %d" without a gain, else GainAsString
    std::string GainName() const override;
    std::int32_t Offset() const override { return fOffset; }
    void SetOffset(std::int32_t AValue) override { fOffset = AValue; }
    std::int32_t DefaultOffset() const override { return fDefaultOffset; }
    // "%d e/ADU"
    std::string GainAsString() const override;

private:
    TZorvikCameraInterface* fCamera;
    TZorvikADCTable* fADCTable;
    std::int32_t fGainIndex;
    std::int32_t fGain = 0;
    std::string fGainName;
    std::int32_t fOffset = 0;
    std::int32_t fDefaultOffset = 0;
};

class TZorvikADCTable : public TZorvikADCTableInterface {
public:
    // Walks the gain indices of the speed selected on the camera.
    TZorvikADCTable(TZorvikCameraInterface* ACamera, TZorvikSpeedInterface* ASpeed, TZorvikPortTable* ARoot);

    TZorvikSpeedInterface* Speed() const override { return fSpeed; }
    const TZorvikOwningList<TZorvikADCInterface>& List() const override { return fList; }
    TZorvikADCInterface* ADC() const override { return fADC; }
    void SetADC(TZorvikADCInterface* AValue) override;
    TZorvikADCInterface* DefaultADC() const override { return fDefaultADC; }
    TZorvikADCInterface* FindADC(std::int32_t GainIndex) const override;
    TZorvikPortTable* Root() const { return fRoot; }

private:
    TZorvikCameraInterface* fCamera;
    TZorvikSpeedInterface* fSpeed;
    TZorvikPortTable* fRoot;
    TZorvikOwningList<TZorvikADCInterface> fList;
    TZorvikADCInterface* fADC = nullptr;
    TZorvikADCInterface* fDefaultADC = nullptr;
};

class TZorvikSpeed : public TZorvikSpeedInterface {
public:
    // Reads the bit depth and pixel time and builds the gain table; the speed
    // is selected on the camera.
    TZorvikSpeed(TZorvikCameraInterface* ACamera, TZorvikSpeedTable* ATable, std::int32_t ASpeedIndex,
                 TZorvikPortTable* ARoot);

    TZorvikPortInterface* Port() const override;
    // "%s, %s" of RateAsString and BitsAsString
    std::string Name() const override;
    std::int32_t SpeedIndex() const override { return fSpeedIndex; }
    std::int32_t PixelTime() const override { return fPixelTime; }
    // pixels per second; 0 without a pixel time
    std::int32_t Rate() const override;
    std::int32_t Bits() const override { return fBits; }
    TZorvikADCInterface* ADC() const override { return fADCTable->ADC(); }
    void SetADC(TZorvikADCInterface* AValue) override { fADCTable->SetADC(AValue); }
    TZorvikADCTableInterface* ADCTable() const override { return fADCTable.get(); }
    std::string PixelTimeAsString() const override;
    // "%d kHz" up to 1 MHz, "%0.3f MHz" or "%d MHz" above
    std::string RateAsString() const override;
    std::string BitsAsString() const override;

private:
    TZorvikCameraInterface* fCamera;
    TZorvikSpeedTable* fSpeedTable;
    std::int32_t fSpeedIndex;
    std::int32_t fPixelTime = 0;
    std::int32_t fBits = 0;
    std::unique_ptr<TZorvikADCTable> fADCTable;
};

class TZorvikSpeedTable : public TZorvikSpeedTableInterface {
public:
    // Walks the speed indices of the port selected on the camera.
    TZorvikSpeedTable(TZorvikCameraInterface* ACamera, TZorvikPortInterface* APort, TZorvikPortTable* ARoot);

    TZorvikPortInterface* Port() const override { return fPort; }
    const TZorvikOwningList<TZorvikSpeedInterface>& List() const override { return fList; }
    TZorvikSpeedInterface* Speed() const override { return fSpeed; }
    void SetSpeed(TZorvikSpeedInterface* AValue) override;
    TZorvikSpeedInterface* DefaultSpeed() const override { return fDefaultSpeed; }
    TZorvikSpeedInterface* FindSpeed(std::int32_t SpeedIndex) const override;
    TZorvikPortTable* Root() const { return fRoot; }

private:
    TZorvikCameraInterface* fCamera;
    TZorvikPortInterface* fPort;
    TZorvikPortTable* fRoot;
    TZorvikOwningList<TZorvikSpeedInterface> fList;
    TZorvikSpeedInterface* fSpeed = nullptr;
    TZorvikSpeedInterface* fDefaultSpeed = nullptr;
};

class TZorvikPort : public TZorvikPortInterface {
public:
    // Builds the speed table; the port is selected on the camera.
    TZorvikPort(TZorvikCameraInterface* ACamera, TZorvikPortTable* ATable, std::uint32_t AValue,
                const std::string& AName);

    std::uint32_t Value() const override { return fValue; }
    std::string Name() const override { return fName; }
    TZorvikSpeedInterface* Speed() const override { return fSpeedTable->Speed(); }
    void SetSpeed(TZorvikSpeedInterface* AValue) override { fSpeedTable->SetSpeed(AValue); }
    TZorvikSpeedTableInterface* SpeedTable() const override { return fSpeedTable.get(); }

private:
    TZorvikCameraInterface* fCamera;
    std::uint32_t fValue;
    std::string fName;
    std::unique_ptr<TZorvikSpeedTable> fSpeedTable;
};

class TZorvikPortTable : public TZorvikPortTableInterface {
public:
    explicit TZorvikPortTable(TZorvikCameraInterface* ACamera) : fCamera(ACamera) {}

    const TZorvikOwningList<TZorvikPortInterface>& List() const override { return fList; }
    TZorvikPortInterface* Port() const override { return fPort; }
    void SetPort(TZorvikPortInterface* AValue) override;
    TZorvikPortInterface* DefaultPort() const override { return fDefaultPort; }
    TZorvikPortInterface* FindPort(std::uint32_t Value) const override;
    void Initialise() override;

    // True when giving the camera its port, speed or gain back failed during
    // the last Initialise: the camera may then be left on another selection.
    bool RestoreFailed() const { return fRestoreFailed; }
    void NoteRestoreFailure() { fRestoreFailed = true; }
    // Whether the camera's collection offers a driver parameter.
    bool Available(TZorvikNativeParam Param) const;

private:
    TZorvikCameraInterface* fCamera;
    TZorvikOwningList<TZorvikPortInterface> fList;
    TZorvikPortInterface* fPort = nullptr;
    TZorvikPortInterface* fDefaultPort = nullptr;
    bool fRestoreFailed = false;
};
