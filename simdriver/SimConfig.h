// Configuration of the simulated driver: the driver's version and timing, and the
// cameras it offers with their readout tables, post-processing features and
// image model. The configuration is text of "key = value" statements (see
// ApplyConfigText); the cameras are made from it when the driver initialises.
#pragma once

#include "simdriver/ImageModel.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace simdriver {

struct GainConfig {
    double Gain = 1.0;    // electrons per ADU; the driver reports it rounded
    std::string Name;     // gain name; may be empty
    int16_t Offset = 100; // converter offset in ADU
};

struct SpeedConfig {
    uint16_t PixelTime = 50; // nanoseconds per pixel
    int16_t BitDepth = 16;
    double ReadNoise = 5.0; // electrons
    std::vector<GainConfig> Gains; // gain indices start at 1
};

struct PortConfig {
    uint32_t Value = 0; // the port's enumeration value
    std::string Name;
    std::vector<SpeedConfig> Speeds; // speed-table indices start at 0
};

struct PPParamConfig {
    uint32_t Id = 0;
    std::string Name;
    uint32_t Min = 0;
    uint32_t Max = 1;
    uint32_t Default = 0;
    uint16_t Access = 2; // read-write
};

struct PPFeatureConfig {
    uint32_t Id = 0;
    std::string Name;
    std::vector<PPParamConfig> Params;
};

struct EnumChoice {
    uint32_t Value = 0;
    std::string Text;
};

struct CameraConfig {
    // Identity
    std::string Name;          // at most 31 characters, unique among the cameras
    std::string Product;
    std::string Chip;
    std::string Serial;        // head serial number
    std::string PartNumber;
    std::string Vendor;
    std::string SystemName;
    uint16_t Firmware = 0x0E1E;
    uint16_t PciFirmware = 0x0102;
    uint16_t DeviceDriverVersion = 0x0312;
    uint32_t InterfaceType = 515; // USB 3.0

    // Sensor
    uint16_t Width = 2048;
    uint16_t Height = 2048;
    uint16_t PixelSize = 6500;     // nm
    uint16_t PixelDistance = 6500; // nm
    uint16_t ColorMode = 0;        // 0 none, 2..5 a 2 x 2 mosaic
    uint32_t FullWell = 30000;     // electrons
    uint32_t Channels = 16;        // readout channels working in parallel (timing)
    uint16_t Prescan = 0, Postscan = 0, Premask = 0, Postmask = 0;

    // Readout table and the selection it starts with
    std::vector<PortConfig> Ports;
    uint32_t StartPort = 0;  // index into Ports
    int16_t StartSpeed = 0;
    int16_t StartGain = 1;

    // Choices offered by the enumerations
    std::vector<uint32_t> ExposureResolutions = {0, 1, 2};
    std::vector<uint32_t> ExposureModes = {0, 1, 2, 3, 1792, 2048, 2304};
    std::vector<uint32_t> ExposeOutModes = {0, 1, 2, 3};
    std::vector<uint32_t> ClearModes = {0, 1, 2, 3, 4, 5};
    std::vector<std::pair<uint16_t, uint16_t>> Binnings = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {8, 8}, {0, 1}};
    uint64_t MaxExposureMicroSec = 10000000; // 10 s
    uint64_t MaxExposureMilliSec = 3600000;  // 1 h
    uint64_t MaxExposureSec = 36000;         // 10 h

    // Optional groups of parameters
    bool EmGain = false;
    bool Io = false;
    std::vector<PPFeatureConfig> PostProcessing;

    // Temperature in degrees Celsius; the sensor approaches the set point.
    double Temperature = 20.0;
    double Setpoint = -10.0;
    double CoolingSeconds = 5.0; // time constant

    // Acquisition
    double Rate = 0.0; // continuous frames per second; 0 = exposure and readout decide
    uint64_t FrameBufferBytes = 64ull << 20;
    SceneSpec Scene;
    double Motion = 40.0; // sensor pixels per second the scene moves sideways
    // Test aids: at most this many frames per continuous start (0: no limit),
    // and the frame number written into the first two samples of every frame
    // (low 16 bits, then high 16 bits).
    uint32_t FrameLimit = 0;
    bool StampFrames = false;
    uint32_t CallbackDelayMs = 0; // the engine waits this long before each end-of-frame callback
    // The readout of every frame in microseconds, reported and taken (0: from the
    // pixel time and the frame size), and whether the driver reports it at all.
    uint32_t ReadoutUs = 0;
    bool ReportsReadout = true;
};

struct SystemConfig {
    uint16_t Version = 0x0312;
    double TimeScale = 1.0; // factor on every simulated delay; 0 = no waiting
    uint64_t Seed = 1;
    std::vector<CameraConfig> Cameras;
};

// Cameras offered by name: "mono" (2048 x 2048, 16-bit, two ports, several speeds
// and gains, post-processing), "color" (1392 x 1040 with an RGGB mosaic), "fast"
// (512 x 512, electron multiplication, high frame rate).
bool MakePresetCamera(const std::string& Kind, CameraConfig& Out);
SystemConfig DefaultSystemConfig();

// Applies "key = value" statements separated by new lines or semicolons; "#" starts
// a comment. Keys: reset; version; time_scale; seed; cameras (a comma list of
// preset names, empty for none); and cameraN.<key> for the camera at position N:
// name, product, chip, serial, part_number, vendor, system_name, firmware,
// pci_firmware, dd_version, interface, width, height, color_mode, full_well,
// channels, temperature, setpoint, cooling, rate, frame_buffer, scene (pattern or
// flat), flux, rgb, seed, motion, gains (e/ADU per gain index, for every speed),
// offset, read_noise, exp_res, exposure_modes, clear_modes, max_exposure_us,
// max_exposure_ms, max_exposure_s, post_processing (on or off), pp_feature
// ("<id>, <name>", appends a feature), pp_param ("<id>, <name>, <min>, <max>,
// <default>, <access>", appends a parameter to the last feature), em_gain, io,
// frame_limit (frames per continuous start), stamp (on: frame numbers in the pixels),
// callback_delay (ms), readout (microseconds per frame), readout_reported (off: no
// readout-time parameter).
// On failure Config is unchanged and Error names the statement.
bool ApplyConfigText(SystemConfig& Config, const std::string& Text, std::string& Error);

} // namespace simdriver
