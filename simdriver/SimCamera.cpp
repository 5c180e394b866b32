/*
 * Runs one simulated camera: it answers parameter calls, checks acquisition settings and writes
 * frames into the caller's buffer from an engine thread of its own. Open builds the parameter
 * table and starts that thread; a set-up call must succeed before the matching start call, which
 * copies the settings into fRun for EngineLoop to work through, begin and end of frame in turn.
 * Callers and engine share their state under fMutex and signal through fCv. The engine gives the
 * lock up while it renders, builds a model late or runs a callback, and fWriting, fBuilding and
 * fInCallback tell the others what to wait for.
 */
#include "simdriver/SimCamera.h"

#include "simdriver/Errors.h"
#include "simdriver/SimControl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace simdriver {

namespace {

// TZorvikParamType values.
enum : uint16_t {
    tInt16 = 1, tInt32 = 2, tFlt64 = 4, tUns8 = 5, tUns16 = 6, tUns32 = 7, tUns64 = 8, tEnum = 9,
    tBoolean = 11, tInt8 = 12, tCharPtr = 13, tInt64 = 16,
};
// TZorvikParamAccess values.
enum : uint16_t { RO = 1, RW = 2, WO = 4 };
// ATTR_AVAIL.
constexpr uint16_t kAttrAvail = 8;
// Callback events.
enum : uint32_t { evBoF = 0, evEoF = 1, evCameraRemoved = 3, evCameraResumed = 4, kEventCount = 5 };
// Exposure statuses.
enum : uint16_t {
    stNotActive = 0, stExposing = 1, stReadout = 2, stComplete = 3, stFailed = 4, stAcquiring = 5,
};
// Circular modes.
enum : uint16_t { circOverwrite = 1, circNoOverwrite = 2 };

// The record identifier of the frame information the library fills.
constexpr TZorvikGuid kFrameInfoGuid = {0x5F3A2C71, 0x8B4E, 0x4D1A, {0x9C, 0x6E, 0x21, 0x7B, 0x44, 0xD0, 0x3A, 0x95}};

// The shortest time between two continuous frames: 20000 frames per second.
constexpr std::chrono::microseconds kMinimumPeriod{50};

// The engine threads of all cameras, so that calls which must not come from a
// callback can tell (no thread-local storage: see SetLastError).
std::mutex gEngineMutex;
std::vector<std::thread::id> gEngines;

void AddEngine(std::thread::id Id)
{
    std::lock_guard lock(gEngineMutex);
    gEngines.push_back(Id);
}

// Called once the thread has been joined. The system may give a finished thread's identifier to a
// new one, which OnAnyEngineThread would take for an engine if the entry stayed.
void RemoveEngine(std::thread::id Id)
{
    std::lock_guard lock(gEngineMutex);
    std::erase(gEngines, Id);
}

// The order of Values becomes the index of the enumeration that callers step through. A value the
// text function does not know stays selectable and is named "Unknown".
std::vector<EnumChoice> ChoicesFrom(const std::vector<uint32_t>& Values, const char* (*Text)(uint32_t))
{
    std::vector<EnumChoice> choices;
    for (uint32_t v : Values)
        choices.push_back({v, Text(v)});
    return choices;
}

const char* ExposureResolutionText(uint32_t V)
{
    switch (V) {
    case 0: return "One Millisecond";
    case 1: return "One Microsecond";
    case 2: return "One Second";
    default: return "Unknown";
    }
}

const char* ExposureModeText(uint32_t V)
{
    switch (V) {
    case 0: return "Timed";
    case 1: return "Strobed";
    case 2: return "Bulb";
    case 3: return "Trigger First";
    case 4: return "Flash";
    case 5: return "Variable Timed";
    case 6: return "Internal Strobe";
    case 1792: return "Internal Trigger";
    case 2048: return "Trigger First (External)";
    case 2304: return "Edge Trigger";
    default: return "Unknown";
    }
}

const char* ExposeOutText(uint32_t V)
{
    switch (V) {
    case 0: return "First Row";
    case 1: return "All Rows";
    case 2: return "Any Row";
    case 3: return "Rolling Shutter";
    default: return "Unknown";
    }
}

const char* ClearModeText(uint32_t V)
{
    switch (V) {
    case 0: return "Never";
    case 1: return "Pre-Exposure";
    case 2: return "Pre-Sequence";
    case 3: return "Post-Sequence";
    case 4: return "Pre- and Post-Sequence";
    case 5: return "Pre-Exposure and Post-Sequence";
    default: return "Unknown";
    }
}

const std::vector<EnumChoice>& InterfaceTypeChoices()
{
    static const std::vector<EnumChoice> choices = {
        {0, "Unknown"}, {256, "FireWire"}, {257, "FireWire A"}, {258, "FireWire B"}, {512, "USB"},
        {513, "USB 1.1"}, {514, "USB 2.0"}, {515, "USB 3.0"}, {516, "USB 3.1"}, {1024, "PCI"},
        {1025, "PCI LVDS"}, {2048, "PCIe"}, {2049, "PCIe LVDS"}, {2050, "PCIe x1"}, {2051, "PCIe x4"},
        {4096, "Virtual"}, {8192, "Ethernet"},
    };
    return choices;
}

// Nanoseconds in one unit of the exposure resolution. Any value other than 1 and 2 counts as
// milliseconds, the same fallback that UpdateExposureLimit and CheckExposure use, so limit and
// duration stay in the same unit.
uint64_t UnitNs(int64_t Resolution)
{
    switch (Resolution) {
    case 1: return 1000ull;
    case 2: return 1000000000ull;
    default: return 1000000ull;
    }
}

} // namespace

const TZorvikGuid& FrameInfoGuid()
{
    return kFrameInfoGuid;
}

bool OnAnyEngineThread()
{
    std::lock_guard lock(gEngineMutex);
    return std::find(gEngines.begin(), gEngines.end(), std::this_thread::get_id()) != gEngines.end();
}

// The noise table has 65536 start positions and a padding of one sensor row, the longest run a
// render can read, since a binned row is never wider than the sensor. The fault state holds a
// mutex and cannot be copied, so the camera refers to the caller's object, which must outlive it.
Camera::Camera(const CameraConfig& Config, double TimeScale, uint64_t Seed, FaultState& Faults)
    : fConfig(Config),
      fTimeScale(TimeScale),
      fFaults(Faults),
      fCreated(Clock::now()),
      fTemperatureStart(Config.Temperature),
      fTemperatureSince(fCreated),
      fNoise(Seed * 0x9E3779B97F4A7C15ull + 1, 65536, Config.Width),
      fRandom(Seed * 0xD1B54A32D192ED03ull + 7)
{
    // A scene seed of 0 means that the camera's own seed decides the scene, so cameras with
    // different seeds show different patterns. Cameras with equal size, colour mode and scene
    // settings share one map through SharedScene.
    if (fConfig.Scene.Seed == 0)
        fConfig.Scene.Seed = Seed;
}

Camera::~Camera()
{
    Shutdown();
}

// Ends the engine for good. Raising fQuit also releases calls that wait on a hold, since their
// conditions test it. A second call finds no joinable thread and does nothing more.
void Camera::Shutdown()
{
    bool join;
    {
        std::lock_guard lock(fMutex);
        fQuit = true;
        StopRunning(stNotActive);
        fCv.notify_all();
        // Decided under the lock but carried out after it: the engine needs fMutex to see fQuit
        // and leave its loop, so joining with the lock held would never return. A thread cannot
        // join itself either, hence the test for the engine thread.
        join = fThread.joinable() && !OnEngineThread();
    }
    if (join) {
        // The identifier is taken before the join, because a joined thread object no longer has
        // one.
        std::thread::id id = fThread.get_id();
        fThread.join();
        RemoveEngine(id);
    }
}

// ---------------------------------------------------------------------------
// Parameters

const SpeedConfig& Camera::CurrentSpeed() const
{
    // No range is checked here: the configuration needs at least one port with one speed, and
    // fPortIndex and fPortSpeed are changed only after SelectPort and SelectSpeed have checked
    // their argument.
    const PortConfig& port = fConfig.Ports[fPortIndex];
    return port.Speeds[size_t(fPortSpeed[fPortIndex])];
}

const GainConfig& Camera::CurrentGain() const
{
    // Speeds count from 0 but gains from 1, so gain index 1 is Gains[0]. Each port remembers its
    // speed and each speed its gain, which is why the lookup goes through both tables.
    int16_t speed = fPortSpeed[fPortIndex];
    int16_t gain = fSpeedGain[fPortIndex][size_t(speed)];
    return CurrentSpeed().Gains[size_t(gain - 1)];
}

// Gathers what the pixel statistics depend on from the set-up and the present parameters. Two
// equal results mean that the built model can be used again, so anything that changes the
// picture's mean or noise has to enter here.
ExposureSpec Camera::ModelSpec(const SetupState& S) const
{
    const SpeedConfig& speed = CurrentSpeed();
    ExposureSpec m;
    m.ExposureSeconds = double(S.ExposureNs) * 1e-9;
    // Electron multiplication divides the gain; the read noise, added after the
    // multiplication, shrinks by the same factor when counted in input electrons.
    double multiplication = 1.0;
    // The multiplication parameters exist only on cameras configured with them, so the entry is
    // looked up first. With a gain of 2 electrons per ADU, a read noise of 50 electrons and a
    // factor of 10, the model gets 0.2 and 5.
    if (fParams.Find(PARAM_GAIN_MULT_ENABLE) && ParamValue(PARAM_GAIN_MULT_ENABLE))
        multiplication = double(std::max<int64_t>(ParamValue(PARAM_GAIN_MULT_FACTOR), 1));
    m.Gain = CurrentGain().Gain / multiplication;
    m.ReadNoise = speed.ReadNoise / multiplication;
    m.Offset = double(ParamValue(PARAM_ADC_OFFSET));
    m.FullWell = double(fConfig.FullWell);
    // Largest value of the converter: 12 bits give 4095 and 16 bits give 65535. The clamp keeps
    // the shift in range and the result within the 16-bit samples.
    m.MaxValue = (1u << std::clamp<int16_t>(speed.BitDepth, 1, 16)) - 1u;
    m.BinX = S.Region.sBin;
    m.BinY = S.Region.pBin;
    // The binned grid is moved so that the region starts on a cell border. With s1 = 5 and a
    // binning of 2 the phase is 1; RenderFrame then starts at binned column 5 / 2 = 2, which is
    // sensor column 1 + 2 * 2 = 5 again.
    m.PhaseX = uint16_t(S.Region.s1 % S.Region.sBin);
    m.PhaseY = uint16_t(S.Region.p1 % S.Region.pBin);
    return m;
}

// A parameter this camera does not have reads as 0, so that code for optional features need not
// look the entry up first. Values that change with time are only as fresh as the last
// UpdateDynamicParams.
int64_t Camera::ParamValue(uint32_t Id) const
{
    const ParamEntry* e = fParams.Find(Id);
    return e ? e->Current : 0;
}

// Makes the whole table anew with the camera's starting values. Order matters: the Select
// functions use the entries they change without testing for them, so these must have been added
// before. Clearing the table also ends the life of entry pointers taken earlier.
void Camera::BuildParams()
{
    const CameraConfig& c = fConfig;
    ParamTable& p = fParams;
    p.Clear();

    // Identity
    p.AddText(PARAM_VENDOR_NAME, RO, c.Vendor);
    p.AddText(PARAM_PRODUCT_NAME, RO, c.Product);
    p.AddText(PARAM_SYSTEM_NAME, RO, c.SystemName);
    p.AddText(PARAM_CHIP_NAME, RO, c.Chip);
    p.AddText(PARAM_HEAD_SER_NUM_ALPHA, RO, c.Serial);
    p.AddText(PARAM_CAMERA_PART_NUMBER, RO, c.PartNumber);
    p.AddInteger(PARAM_CAM_FW_VERSION, tUns16, RO, c.Firmware, 0, 65535);
    p.AddInteger(PARAM_PCI_FW_VERSION, tUns16, RO, c.PciFirmware, 0, 65535);
    p.AddInteger(PARAM_DD_VERSION, tUns16, RO, c.DeviceDriverVersion, 0, 65535);
    const std::string info = "Kelvra simulated camera driver";
    p.AddText(PARAM_DD_INFO, RO, info);
    // The length counts the terminating zero as well as the characters.
    p.AddInteger(PARAM_DD_INFO_LENGTH, tInt16, RO, int64_t(info.size() + 1), 0, 32767);
    p.AddInteger(PARAM_DD_RETRIES, tUns16, RW, 3, 0, 100);
    p.AddInteger(PARAM_DD_TIMEOUT, tUns16, RW, 10000, 0, 65535);
    p.AddEnum(PARAM_CAM_INTERFACE_MODE, RO, {{0, "Unsupported"}, {1, "Control Only"}, {2, "Imaging"}}, 2);
    p.AddEnum(PARAM_CAM_INTERFACE_TYPE, RO, InterfaceTypeChoices(), c.InterfaceType);

    // Sensor
    p.AddInteger(PARAM_SER_SIZE, tUns16, RO, c.Width, c.Width, c.Width);
    p.AddInteger(PARAM_PAR_SIZE, tUns16, RO, c.Height, c.Height, c.Height);
    p.AddInteger(PARAM_PIX_SER_SIZE, tUns16, RO, c.PixelSize, 0, 65535);
    p.AddInteger(PARAM_PIX_PAR_SIZE, tUns16, RO, c.PixelSize, 0, 65535);
    p.AddInteger(PARAM_PIX_SER_DIST, tUns16, RO, c.PixelDistance, 0, 65535);
    p.AddInteger(PARAM_PIX_PAR_DIST, tUns16, RO, c.PixelDistance, 0, 65535);
    p.AddInteger(PARAM_PRESCAN, tUns16, RO, c.Prescan, 0, 65535);
    p.AddInteger(PARAM_POSTSCAN, tUns16, RO, c.Postscan, 0, 65535);
    p.AddInteger(PARAM_PREMASK, tUns16, RO, c.Premask, 0, 65535);
    p.AddInteger(PARAM_POSTMASK, tUns16, RO, c.Postmask, 0, 65535);
    p.AddInteger(PARAM_FWELL_CAPACITY, tUns32, RO, c.FullWell, 0, 0xFFFFFFFFll);
    if (c.ColorMode != 0)
        p.AddEnum(PARAM_COLOR_MODE, RO,
                  {{0, "None"}, {1, "Reserved"}, {2, "RGGB"}, {3, "GRBG"}, {4, "GBRG"}, {5, "BGGR"}}, c.ColorMode);
    p.AddEnum(PARAM_MPP_CAPABLE, RO, {{0, "Unknown"}, {1, "Always Off"}, {2, "Always On"}, {3, "Selectable"}}, 1);
    p.AddEnum(PARAM_PMODE, RW, {{0, "Normal"}, {4, "Alternate Normal"}}, 0);
    p.AddBoolean(PARAM_ACCUM_CAPABLE, RO, false);
    p.AddBoolean(PARAM_FLASH_DWNLD_CAPABLE, RO, false);
    p.AddBoolean(PARAM_FRAME_CAPABLE, RO, false);
    p.AddBoolean(PARAM_SUMMING_WELL, RO, false);

    // Clearing, shutter, cooling
    p.AddInteger(PARAM_CLEAR_CYCLES, tUns16, RW, 2, 0, 16);
    p.AddInteger(PARAM_CLEARING_TIME, tInt64, RO, 0, 0, std::numeric_limits<int64_t>::max());
    std::vector<EnumChoice> clear = ChoicesFrom(c.ClearModes, ClearModeText);
    p.AddEnum(PARAM_CLEAR_MODE, RW, clear, 1);
    p.AddEnum(PARAM_SHTR_OPEN_MODE, RW,
              {{0, "Never"}, {1, "Pre-Exposure"}, {2, "Pre-Sequence"}, {3, "Pre-Trigger"}, {4, "No Change"}}, 1);
    p.AddEnum(PARAM_SHTR_STATUS, RO,
              {{0, "Fault"}, {1, "Opening"}, {2, "Open"}, {3, "Closing"}, {4, "Closed"}, {5, "Unknown"}}, 4);
    p.AddInteger(PARAM_SHTR_OPEN_DELAY, tUns16, RW, 10, 0, 1000);
    p.AddInteger(PARAM_SHTR_CLOSE_DELAY, tUns16, RW, 10, 0, 1000);
    p.AddEnum(PARAM_COOLING_MODE, RO, {{0, "Normal"}, {1, "Cryogenic"}}, 0);
    // The last choice has no text: the program names such a choice itself.
    p.AddEnum(PARAM_FAN_SPEED_SETPOINT, RW, {{0, "High"}, {1, "Medium"}, {2, "Low"}, {3, ""}}, 0);
    p.AddInteger(PARAM_TEMP, tInt16, RO, 0, -32768, 32767);
    // Temperatures are passed in hundredths of a degree: a set point of -15.0 is stored as -1500.
    // The limits correspond to -80 and +30 degrees.
    p.AddInteger(PARAM_TEMP_SETPOINT, tInt16, RW, std::lround(c.Setpoint * 100.0), -8000, 3000);
    p.AddInteger(PARAM_PREAMP_DELAY, tUns16, RO, 10, 0, 65535);
    p.AddInteger(PARAM_PREAMP_OFF_CONTROL, tUns32, WO, 0, 0, 1000000);
    p.AddInteger(PARAM_PRE_TRIGGER_DELAY, tInt64, RW, 0, 0, 1000000000);
    p.AddInteger(PARAM_POST_TRIGGER_DELAY, tInt64, RW, 0, 0, 1000000000);

    // Exposure
    p.AddEnum(PARAM_EXP_RES, RW, ChoicesFrom(c.ExposureResolutions, ExposureResolutionText),
              c.ExposureResolutions.empty() ? 0 : c.ExposureResolutions.front());
    p.AddEnum(PARAM_EXPOSURE_MODE, RW, ChoicesFrom(c.ExposureModes, ExposureModeText),
              c.ExposureModes.empty() ? 0 : c.ExposureModes.front());
    p.AddEnum(PARAM_EXPOSE_OUT_MODE, RW, ChoicesFrom(c.ExposeOutModes, ExposeOutText),
              c.ExposeOutModes.empty() ? 0 : c.ExposeOutModes.front());
    // Added with a maximum of 0, which the next call replaces. That call reads the exposure
    // resolution, so the resolution has to be in the table already.
    p.AddInteger(PARAM_EXPOSURE_TIME, tUns64, RO, 0, 0, 0);
    UpdateExposureLimit();
    // The serial and parallel lists are filled in step, so the same index in both names one
    // supported pair. For the pairs (1, 1) and (2, 4), index 1 reads 2 in the first list and 4 in
    // the second.
    std::vector<EnumChoice> binSer, binPar;
    for (const auto& [s, q] : c.Binnings) {
        binSer.push_back({s, std::to_string(s)});
        binPar.push_back({q, std::to_string(q)});
    }
    if (!binSer.empty()) {
        p.AddEnum(PARAM_BINNING_SER, RW, binSer, binSer.front().Value);
        p.AddEnum(PARAM_BINNING_PAR, RW, binPar, binPar.front().Value);
    }

    // Acquisition
    p.AddBoolean(PARAM_CIRC_BUFFER, RO, true);
    p.AddInteger(PARAM_FRAME_BUFFER_SIZE, tUns64, RW, int64_t(c.FrameBufferBytes), 1, int64_t(1) << 40);
    p.AddEnum(PARAM_BOF_EOF_ENABLE, RW,
              {{0, "No Frame Events"}, {1, "Begin of Frame"}, {2, "End of Frame"}, {3, "Begin and End of Frame"}}, 2);
    p.AddInteger(PARAM_BOF_EOF_COUNT, tUns32, RO, 0, 0, 0xFFFFFFFFll);
    p.AddBoolean(PARAM_BOF_EOF_CLR, RW, false);

    // Readout: port, speed, gain and what depends on them
    std::vector<EnumChoice> ports;
    for (const PortConfig& port : c.Ports)
        ports.push_back({port.Value, port.Name});
    p.AddEnum(PARAM_READOUT_PORT, RW, ports, ports.empty() ? 0 : ports.front().Value);
    // The values and ranges of this group are placeholders. SelectPort below replaces them with
    // those of the starting port, speed and gain.
    p.AddInteger(PARAM_SPDTAB_INDEX, tInt16, RW, 0, 0, 0);
    p.AddInteger(PARAM_BIT_DEPTH, tInt16, RO, 16, 1, 16);
    p.AddInteger(PARAM_PIX_TIME, tUns16, RO, 0, 0, 65535);
    p.AddInteger(PARAM_GAIN_INDEX, tInt16, RW, 1, 1, 1);
    p.AddInteger(PARAM_ACTUAL_GAIN, tUns16, RO, 1, 0, 65535);
    p.AddText(PARAM_GAIN_NAME, RO, "");
    p.AddInteger(PARAM_ADC_OFFSET, tInt16, RW, 0, 0, 4095);
    p.AddInteger(PARAM_READ_NOISE, tUns16, RO, 0, 0, 65535);
    // The readout time is an unsigned 32-bit value (microseconds), whatever its identifier's type byte says.
    if (c.ReportsReadout)
        p.AddInteger(PARAM_READOUT_TIME, tUns32, RO, 0, 0, 0xFFFFFFFFll);
    // Both tables must have their full size before SelectPort runs, as it reads the remembered
    // speed and, through SelectSpeed, the remembered gain. Speed 0 and gain 1 are the first of
    // their lists.
    fPortSpeed.assign(c.Ports.size(), 0);
    fSpeedGain.assign(c.Ports.size(), {});
    for (size_t i = 0; i < c.Ports.size(); ++i)
        fSpeedGain[i].assign(c.Ports[i].Speeds.size(), 1);
    // The configured start is taken as far as it is valid. An unknown port leaves the first port
    // selected, an unknown speed leaves speed 0 and ignores the starting gain, and an unknown gain
    // leaves gain 1.
    if (c.StartPort < c.Ports.size()) {
        PortConfig const& port = c.Ports[c.StartPort];
        if (c.StartSpeed >= 0 && size_t(c.StartSpeed) < port.Speeds.size()) {
            fPortSpeed[c.StartPort] = c.StartSpeed;
            if (c.StartGain >= 1 && size_t(c.StartGain) <= port.Speeds[size_t(c.StartSpeed)].Gains.size())
                fSpeedGain[c.StartPort][size_t(c.StartSpeed)] = c.StartGain;
        }
    }
    SelectPort(c.StartPort < c.Ports.size() ? c.StartPort : 0);
    if (c.EmGain) {
        p.AddBoolean(PARAM_GAIN_MULT_ENABLE, RW, false);
        p.AddInteger(PARAM_GAIN_MULT_FACTOR, tUns16, RW, 1, 1, 1000);
    }

    // Input and output lines: two TTL lines, then two analogue outputs.
    if (c.Io) {
        p.AddInteger(PARAM_IO_ADDR, tUns16, RW, 0, 0, 3);
        p.AddEnum(PARAM_IO_TYPE, RO, {{0, "TTL"}, {1, "DAC"}}, 0);
        p.AddEnum(PARAM_IO_DIRECTION, RO, {{0, "Input"}, {1, "Output"}, {2, "Input and Output"}}, 0);
        p.AddInteger(PARAM_IO_BITDEPTH, tUns16, RO, 1, 0, 32);
        p.AddFloat(PARAM_IO_STATE, RW, 0.0, 0.0, 1.0, 1.0);
        // Four lines, addresses 0 to 3. The states must exist before the selection, because
        // SelectIoAddress takes its valid range from their number.
        fIoState.assign(4, 0.0);
        SelectIoAddress(0);
    }

    // Post-processing: the selected feature and parameter describe themselves. The
    // two identifiers are unsigned 32-bit values, whatever their type byte says.
    fPPValues.clear();
    // fPPValues keeps one current value for each parameter of each feature, laid out like the
    // configuration. The table has only one value entry, which shows whichever parameter is
    // selected.
    if (!c.PostProcessing.empty()) {
        for (const PPFeatureConfig& f : c.PostProcessing) {
            std::vector<uint32_t> values;
            for (const PPParamConfig& q : f.Params)
                values.push_back(q.Default);
            fPPValues.push_back(std::move(values));
        }
        p.AddInteger(PARAM_PP_INDEX, tInt16, RW, 0, 0, int64_t(c.PostProcessing.size()) - 1);
        p.AddInteger(PARAM_PP_FEAT_ID, tUns32, RO, 0, 0, 0xFFFFFFFFll);
        p.AddText(PARAM_PP_FEAT_NAME, RO, "");
        p.AddInteger(PARAM_PP_PARAM_INDEX, tInt16, RW, 0, 0, 0);
        p.AddInteger(PARAM_PP_PARAM_ID, tUns32, RO, 0, 0, 0xFFFFFFFFll);
        p.AddText(PARAM_PP_PARAM_NAME, RO, "");
        p.AddInteger(PARAM_PP_PARAM, tUns32, RW, 0, 0, 0);
        SelectPostProcessingFeature(0);
    }
}

// Selecting a port passes down to speed and gain, since each level decides the range and the
// values of the next. The port returns with the speed and gain last used on it, not with its first
// ones.
void Camera::SelectPort(uint32_t PortIndex)
{
    if (PortIndex >= fConfig.Ports.size())
        return;
    fPortIndex = PortIndex;
    const PortConfig& port = fConfig.Ports[PortIndex];
    fParams.Find(PARAM_READOUT_PORT)->Current = port.Value;
    ParamEntry* speed = fParams.Find(PARAM_SPDTAB_INDEX);
    speed->Min = 0;
    speed->Max = int64_t(port.Speeds.size()) - 1;
    speed->Default = 0;
    SelectSpeed(fPortSpeed[PortIndex]);
}

void Camera::SelectSpeed(int16_t Speed)
{
    const PortConfig& port = fConfig.Ports[fPortIndex];
    if (Speed < 0 || size_t(Speed) >= port.Speeds.size())
        return;
    fPortSpeed[fPortIndex] = Speed;
    const SpeedConfig& s = port.Speeds[size_t(Speed)];
    fParams.Find(PARAM_SPDTAB_INDEX)->Current = Speed;
    fParams.Find(PARAM_BIT_DEPTH)->Current = fParams.Find(PARAM_BIT_DEPTH)->Default = s.BitDepth;
    fParams.Find(PARAM_PIX_TIME)->Current = fParams.Find(PARAM_PIX_TIME)->Default = s.PixelTime;
    fParams.Find(PARAM_READ_NOISE)->Current = std::lround(s.ReadNoise);
    // This is the readout of the whole sensor, for the parameter only; CheckRegion works out the
    // time of the chosen region. 2000 x 1000 pixels at 10 ns on 2 channels take 10,000,000 ns,
    // reported as 10000 microseconds. The product is formed in 64 bits so that large sensors do
    // not overflow it.
    uint64_t readoutNs = fConfig.ReadoutUs ? uint64_t(fConfig.ReadoutUs) * 1000
                                           : uint64_t(fConfig.Width) * fConfig.Height * s.PixelTime / std::max<uint32_t>(fConfig.Channels, 1);
    // This entry exists only when the camera is configured to report its readout time, so unlike
    // the others it is tested before use.
    if (ParamEntry* readout = fParams.Find(PARAM_READOUT_TIME))
        readout->Current = int64_t(std::min<uint64_t>(readoutNs / 1000, 0xFFFFFFFFull));
    ParamEntry* gain = fParams.Find(PARAM_GAIN_INDEX);
    gain->Min = 1;
    gain->Max = int64_t(s.Gains.size());
    gain->Default = 1;
    SelectGain(fSpeedGain[fPortIndex][size_t(Speed)]);
}

void Camera::SelectGain(int16_t Gain)
{
    const SpeedConfig& s = CurrentSpeed();
    if (Gain < 1 || size_t(Gain) > s.Gains.size())
        return;
    fSpeedGain[fPortIndex][size_t(fPortSpeed[fPortIndex])] = Gain;
    const GainConfig& g = s.Gains[size_t(Gain - 1)];
    fParams.Find(PARAM_GAIN_INDEX)->Current = Gain;
    ParamEntry* actual = fParams.Find(PARAM_ACTUAL_GAIN);
    // The parameter carries the gain rounded to a whole number, so 0.6 reads as 1. The image model
    // takes the exact value from the configuration through CurrentGain.
    actual->Current = actual->Default = std::lround(g.Gain);
    fParams.Find(PARAM_GAIN_NAME)->Text = g.Name;
    // The converter takes offsets up to its full scale, as far as the signed
    // 16-bit parameter can report them (a maximum of 65535 would read as -1);
    // the gain's offset is kept inside that range, so the default is a value
    // the camera accepts.
    ParamEntry* offset = fParams.Find(PARAM_ADC_OFFSET);
    offset->Max = std::min((int64_t(1) << std::clamp<int16_t>(s.BitDepth, 1, 16)) - 1, offset->TypeMax());
    // Choosing a gain puts its own offset in place, and an offset the program wrote before is
    // lost. This holds for a change of port or speed too, as both end here.
    offset->Current = offset->Default = std::clamp<int64_t>(g.Offset, offset->Min, offset->Max);
}

void Camera::SelectPostProcessingFeature(int16_t Index)
{
    if (Index < 0 || size_t(Index) >= fConfig.PostProcessing.size())
        return;
    // A change of feature goes back to its first parameter. The index range is set before
    // SelectPostProcessingParam fills in the rest, and values written earlier are still in
    // fPPValues.
    const PPFeatureConfig& f = fConfig.PostProcessing[size_t(Index)];
    fParams.Find(PARAM_PP_INDEX)->Current = Index;
    fParams.Find(PARAM_PP_FEAT_ID)->Current = f.Id;
    fParams.Find(PARAM_PP_FEAT_NAME)->Text = f.Name;
    ParamEntry* param = fParams.Find(PARAM_PP_PARAM_INDEX);
    param->Min = 0;
    param->Max = int64_t(f.Params.size()) - 1;
    param->Current = 0;
    if (!f.Params.empty()) {
        SelectPostProcessingParam(0);
    } else {
        fParams.Find(PARAM_PP_PARAM_ID)->Current = 0;
        fParams.Find(PARAM_PP_PARAM_NAME)->Text.clear();
    }
}

void Camera::SelectPostProcessingParam(int16_t Index)
{
    size_t feature = size_t(ParamValue(PARAM_PP_INDEX));
    const PPFeatureConfig& f = fConfig.PostProcessing[feature];
    if (Index < 0 || size_t(Index) >= f.Params.size())
        return;
    const PPParamConfig& q = f.Params[size_t(Index)];
    fParams.Find(PARAM_PP_PARAM_INDEX)->Current = Index;
    fParams.Find(PARAM_PP_PARAM_ID)->Current = q.Id;
    fParams.Find(PARAM_PP_PARAM_NAME)->Text = q.Name;
    ParamEntry* value = fParams.Find(PARAM_PP_PARAM);
    // The one value entry takes on the access, range and default of the selected parameter, so
    // that later writes are checked against the right limits. Its current value comes from
    // fPPValues, where SetParam and ResetPostProcessing keep it.
    value->Access = q.Access;
    value->Min = q.Min;
    value->Max = q.Max;
    value->Default = q.Default;
    value->Current = fPPValues[feature][size_t(Index)];
}

void Camera::SelectIoAddress(int64_t Address)
{
    if (Address < 0 || Address >= int64_t(fIoState.size()))
        return;
    // Addresses 0 and 1 are TTL lines with the states 0 and 1; 2 and 3 are analogue outputs from 0
    // to 10 in the 4095 steps of 12 bits. Only address 0 is an input.
    bool ttl = Address < 2;
    fParams.Find(PARAM_IO_ADDR)->Current = Address;
    fParams.Find(PARAM_IO_TYPE)->Current = ttl ? 0 : 1;
    fParams.Find(PARAM_IO_DIRECTION)->Current = Address == 0 ? 0 : 1;
    fParams.Find(PARAM_IO_BITDEPTH)->Current = ttl ? 1 : 12;
    ParamEntry* state = fParams.Find(PARAM_IO_STATE);
    state->FMax = ttl ? 1.0 : 10.0;
    state->FIncrement = ttl ? 1.0 : 10.0 / 4095.0;
    state->FCurrent = fIoState[size_t(Address)];
}

void Camera::UpdateExposureLimit()
{
    ParamEntry* limit = fParams.Find(PARAM_EXPOSURE_TIME);
    if (!limit)
        return;
    // The limit is expressed in the unit now selected, so it must be refreshed whenever the
    // resolution changes. SetParam does so after storing the new resolution.
    switch (ParamValue(PARAM_EXP_RES)) {
    case 1: limit->Max = int64_t(fConfig.MaxExposureMicroSec); break;
    case 2: limit->Max = int64_t(fConfig.MaxExposureSec); break;
    default: limit->Max = int64_t(fConfig.MaxExposureMilliSec); break;
    }
}

// Brings a parameter that follows the camera's state up to date just before it is read. Other
// identifiers pass through unchanged. The caller holds fMutex.
void Camera::UpdateDynamicParams(uint32_t Id)
{
    if (Id == PARAM_TEMP) {
        // The sensor approaches its set point exponentially.
        double seconds = std::chrono::duration<double>(Clock::now() - fTemperatureSince).count();
        double target = double(ParamValue(PARAM_TEMP_SETPOINT)) / 100.0;
        double tau = fConfig.CoolingSeconds;
        // From 20 degrees towards -20 with a time constant of 10 s, the sensor is at -20 + 40 *
        // 0.368, about -5.3 degrees, after 10 s and reads about -528. A time constant of 0 reaches
        // the set point at once and avoids the division.
        double t = tau > 0.0 ? target + (fTemperatureStart - target) * std::exp(-seconds / tau) : target;
        fParams.Find(PARAM_TEMP)->Current = std::clamp<int64_t>(std::lround(t * 100.0), -32768, 32767);
    } else if (Id == PARAM_BOF_EOF_COUNT) {
        fParams.Find(PARAM_BOF_EOF_COUNT)->Current = fEofCount;
    } else if (Id == PARAM_SHTR_STATUS) {
        fParams.Find(PARAM_SHTR_STATUS)->Current = fRunning ? 2 : 4;
    } else if (Id == PARAM_CLEARING_TIME) {
        fParams.Find(PARAM_CLEARING_TIME)->Current = ParamValue(PARAM_CLEAR_CYCLES) * int64_t(fConfig.Height) * 1000;
    } else if (Id == PARAM_EXPOSURE_TIME) {
        ParamEntry* e = fParams.Find(PARAM_EXPOSURE_TIME);
        // The set-up keeps nanoseconds, so the same exposure reads differently when the resolution
        // changes: 5 ms gives 5 in milliseconds, 5000 in microseconds and, rounded down, 0 in
        // seconds.
        e->Current = int64_t(fSetup.ExposureNs / UnitNs(ParamValue(PARAM_EXP_RES)));
    }
}

int16_t Camera::GetParam(int16_t Handle, uint32_t Id, uint16_t Attr, void* Out)
{
    if (!Out)
        return errNullPointer;
    std::lock_guard lock(fMutex);
    if (!Serves(Handle))
        return errBadHandle;
    if (fRemoved)
        return errCameraRemoved;
    ParamEntry* e = fParams.Find(Id);
    // Availability is answered before the test for a missing entry, because asking about a
    // parameter the camera lacks is a valid question with the answer 0, not an error.
    if (Attr == kAttrAvail) {
        uint16_t avail = e ? 1 : 0;
        std::memcpy(Out, &avail, 2);
        return errNone;
    }
    if (!e)
        return errParamUnavailable;
    UpdateDynamicParams(Id);
    return ParamTable::ReadAttribute(*e, Attr, Out);
}

int16_t Camera::SetParam(int16_t Handle, uint32_t Id, const void* In)
{
    if (!In)
        return errNullPointer;
    std::lock_guard lock(fMutex);
    if (!Holds(Handle))
        return errBadHandle;
    if (fRemoved)
        return errCameraRemoved;
    ParamEntry* e = fParams.Find(Id);
    if (!e)
        return errParamUnavailable;
    int64_t value = 0;
    double fvalue = 0.0;
    std::string text;
    // Decoding comes before the injected refusals and before any change, so a value that does not
    // decode returns its own error and leaves the camera as it was.
    if (int16_t error = ParamTable::DecodeValue(*e, In, value, fvalue, text))
        return error;
    int16_t code = 0;
    // Refusal rules compare whole numbers, so text and floating-point parameters are left out. A
    // refused write changes nothing.
    if (e->Kind != ValueKind::Text && e->Kind != ValueKind::Float && fFaults.Refused(Name(), Id, value, code))
        return code;
    if (Id == PARAM_TEMP_SETPOINT) {
        // Cooling starts again from where the sensor is now.
        UpdateDynamicParams(PARAM_TEMP);
        fTemperatureStart = double(ParamValue(PARAM_TEMP)) / 100.0;
        fTemperatureSince = Clock::now();
    }
    ParamTable::Store(*e, value, fvalue, text);

    // What depends on the value just written.
    if (Id == PARAM_READOUT_PORT) {
        for (size_t i = 0; i < fConfig.Ports.size(); ++i)
            if (fConfig.Ports[i].Value == uint32_t(value)) {
                SelectPort(uint32_t(i));
                break;
            }
    } else if (Id == PARAM_SPDTAB_INDEX) {
        SelectSpeed(int16_t(value));
    } else if (Id == PARAM_GAIN_INDEX) {
        SelectGain(int16_t(value));
    } else if (Id == PARAM_PP_INDEX) {
        SelectPostProcessingFeature(int16_t(value));
    } else if (Id == PARAM_PP_PARAM_INDEX) {
        SelectPostProcessingParam(int16_t(value));
    } else if (Id == PARAM_PP_PARAM) {
        // The table entry already holds the new value; the copy in fPPValues is what brings it
        // back after another feature or parameter has been selected in between.
        fPPValues[size_t(ParamValue(PARAM_PP_INDEX))][size_t(ParamValue(PARAM_PP_PARAM_INDEX))] = uint32_t(value);
    } else if (Id == PARAM_EXP_RES) {
        UpdateExposureLimit();
    } else if (Id == PARAM_BOF_EOF_CLR) {
        if (value)
            fEofCount = 0;
        // Writing true works as a command that clears the counter. The entry returns to 0, so the
        // parameter never reads back as set.
        e->Current = 0;
    } else if (Id == PARAM_IO_ADDR) {
        SelectIoAddress(value);
    } else if (Id == PARAM_IO_STATE) {
        fIoState[size_t(ParamValue(PARAM_IO_ADDR))] = fvalue;
    }
    return errNone;
}

// Finds one choice of an enumeration for the two calls below. The pointer leads into the parameter
// table, which BuildParams clears, so it may be used only while the caller holds fMutex.
int16_t Camera::FindChoice(uint32_t Id, uint32_t Index, const EnumChoice*& Choice) const
{
    if (fRemoved)
        return errCameraRemoved;
    const ParamEntry* e = fParams.Find(Id);
    if (!e)
        return errParamUnavailable;
    if (e->Kind != ValueKind::Enumeration)
        return errNotSupported;
    if (Index >= e->Choices.size())
        return errBadEnumIndex;
    Choice = &e->Choices[Index];
    return errNone;
}

// The length includes the terminating zero: "Low" gives 4, and a choice without text gives 1. A
// buffer of this size receives the text from GetEnumParam uncut.
int16_t Camera::EnumStrLength(int16_t Handle, uint32_t Id, uint32_t Index, uint32_t* Length)
{
    if (!Length)
        return errNullPointer;
    std::lock_guard lock(fMutex);
    if (!Serves(Handle))
        return errBadHandle;
    const EnumChoice* choice = nullptr;
    if (int16_t error = FindChoice(Id, Index, choice))
        return error;
    *Length = uint32_t(choice->Text.size() + 1);
    return errNone;
}

int16_t Camera::GetEnumParam(int16_t Handle, uint32_t Id, uint32_t Index, uint32_t* Value, char* Text, uint32_t TextLength)
{
    if (!Value)
        return errNullPointer;
    std::lock_guard lock(fMutex);
    if (!Serves(Handle))
        return errBadHandle;
    const EnumChoice* choice = nullptr;
    if (int16_t error = FindChoice(Id, Index, choice))
        return error;
    *Value = choice->Value;
    if (Text && TextLength > 0) {
        // Text that does not fit is cut and still terminated: with a buffer of 4, "Medium" becomes
        // "Med". Without a buffer only the value is returned.
        size_t n = std::min<size_t>(choice->Text.size(), TextLength - 1);
        std::memcpy(Text, choice->Text.data(), n);
        Text[n] = '\0';
    }
    return errNone;
}

int16_t Camera::ResetPostProcessing(int16_t Handle)
{
    std::lock_guard lock(fMutex);
    if (!Holds(Handle))
        return errBadHandle;
    if (fRemoved)
        return errCameraRemoved;
    if (fConfig.PostProcessing.empty())
        return errNotSupported;
    for (size_t i = 0; i < fConfig.PostProcessing.size(); ++i)
        for (size_t j = 0; j < fConfig.PostProcessing[i].Params.size(); ++j)
            fPPValues[i][j] = fConfig.PostProcessing[i].Params[j].Default;
    // The defaults are now in fPPValues, but the table still shows the old value of the selected
    // parameter. Selecting it again refreshes that entry.
    SelectPostProcessingParam(int16_t(ParamValue(PARAM_PP_PARAM_INDEX)));
    return errNone;
}

// ---------------------------------------------------------------------------
// Opening, closing, callbacks

int16_t Camera::Open(int16_t Handle)
{
    std::lock_guard lock(fMutex);
    if (fRemoved)
        return errCameraRemoved;
    // Close gives the lock up while it waits, so a camera that is still closing has to be refused
    // as well; otherwise Close would go on to clear the state of the new opening.
    if (fOpen || fClosing)
        return errCameraOpen;
    // Every opening starts from the camera's own settings.
    BuildParams();
    fOpen = true;
    fHandle = Handle;
    fSetup = SetupState{};
    fSeqStatus = stNotActive;
    fEofCount = 0;
    for (Registration& r : fCallbacks)
        r = Registration{};
    // The engine survives Close and idles until the next opening, where this call finds it
    // running. It ends only in Shutdown.
    StartEngine();
    return errNone;
}

int16_t Camera::Close(int16_t Handle)
{
    std::unique_lock lock(fMutex);
    if (!Holds(Handle))
        return errBadHandle;
    // From here on the handle is no longer the camera's: a call on it that comes
    // while this waits for a running callback is refused, so that nothing can
    // start an acquisition on a camera that is being closed. Only the callback
    // waited for may still read and end what it was called for (Serves).
    fOpen = false;
    fHandle = -1;
    fClosing = true;
    fClosingHandle = Handle;
    StopRunning(stNotActive);
    for (Registration& r : fCallbacks)
        r = Registration{};
    // Waiting releases the lock until the engine neither writes a frame nor runs a callback. Only
    // then are the stream and the ring forgotten, as a frame under way still uses them. fClosing
    // keeps a new opening out meanwhile.
    WaitQuiet(lock);
    fClosing = false;
    fSetup = SetupState{};
    fSeqStatus = stNotActive;
    fStream = nullptr;
    fSlots = fHead = fCount = 0;
    fLatest = -1;
    return errNone;
}

// The function is stored without its type, and Dispatch uses Kind to turn it back into the right
// signature. Kind must therefore match the function that was passed.
int16_t Camera::RegisterCallback(int16_t Handle, uint32_t Event, CallbackKind Kind, void* Fn, void* Context)
{
    if (Event >= kEventCount)
        return errBadEvent;
    if (!Fn)
        return errNullPointer;
    std::lock_guard lock(fMutex);
    if (!Holds(Handle))
        return errBadHandle;
    if (fRemoved)
        return errCameraRemoved;
    // A second registration for the same event replaces the first.
    fCallbacks[Event] = Registration{Kind, Fn, Context};
    return errNone;
}

int16_t Camera::DeregisterCallback(int16_t Handle, uint32_t Event)
{
    if (Event >= kEventCount)
        return errBadEvent;
    std::unique_lock lock(fMutex);
    if (!Serves(Handle))
        return errBadHandle;
    if (!fCallbacks[Event].Fn)
        return errNotRegistered;
    // Removing the entry prevents new calls, but Dispatch works with its own copy and may already
    // be on its way into the function. That is why the wait follows. On the engine thread it is
    // left out, as a callback would be waiting for its own end.
    fCallbacks[Event] = Registration{};
    // A callback of this event that is running now must end before the caller goes on.
    if (!OnEngineThread())
        fCv.wait(lock, [&] { return !(fInCallback && fCallbackEvent == Event); });
    // A held deregistration of the end-of-frame callback returns when released.
    if (Event == evEoF && (fHold & kHoldDeregistrations) && !fQuit) {
        ++fHeldDeregistrations;
        fCv.wait(lock, [&] { return !(fHold & kHoldDeregistrations) || fQuit; });
        --fHeldDeregistrations;
    }
    return errNone;
}

// ---------------------------------------------------------------------------
// Acquisition set-up

int16_t Camera::CheckRegion(uint16_t RgnCount, const TCCDRegion* Regions, SetupState& S) const
{
    if (RgnCount == 0)
        return errBadRegion;
    if (!Regions)
        return errNullPointer;
    if (RgnCount > 1)
        return errNotSupported;
    const TCCDRegion& r = Regions[0];
    if (r.s1 > r.s2 || r.p1 > r.p2 || r.s2 >= fConfig.Width || r.p2 >= fConfig.Height || r.sBin == 0 || r.pBin == 0)
        return errBadRegion;
    // Columns and rows that do not fill a whole bin are left off: 100 columns with a binning of 8
    // give 12 pixels, and the last 4 columns are unused. A region smaller than one bin gives 0 and
    // is refused.
    uint32_t w = (uint32_t(r.s2) - r.s1 + 1) / r.sBin;
    uint32_t h = (uint32_t(r.p2) - r.p1 + 1) / r.pBin;
    if (w == 0 || h == 0)
        return errBadRegion;
    // Two bytes per pixel, computed in 64 bits because the size is handed out in 32. 65536 x 32768
    // pixels would need exactly 2^32 bytes, one too many, and are refused.
    uint64_t bytes = uint64_t(w) * h * 2;
    if (bytes > 0xFFFFFFFFull)
        return errBadRegion;
    S.Region = r;
    S.BinnedWidth = w;
    S.BinnedHeight = h;
    S.FrameBytes = uint32_t(bytes);
    // The readout time is fixed here with the speed selected now. A later change of speed reaches
    // the image model at the next start, but the readout time only at the next set-up. Computed
    // times are at least 1000 ns.
    uint64_t pixelTime = CurrentSpeed().PixelTime;
    S.ReadoutNs = fConfig.ReadoutUs ? uint64_t(fConfig.ReadoutUs) * 1000
                                    : std::max<uint64_t>(uint64_t(w) * h * pixelTime / std::max<uint32_t>(fConfig.Channels, 1), 1000);
    return errNone;
}

int16_t Camera::CheckExposure(int16_t ExpMode, uint32_t ExpTime, SetupState& S) const
{
    uint32_t mode = uint16_t(ExpMode);
    auto listed = [](const std::vector<uint32_t>& List, uint32_t V) {
        return std::find(List.begin(), List.end(), V) != List.end();
    };
    // Below 256 the mode is a plain exposure mode. Above, the high byte is the exposure mode and
    // the low byte the expose-out mode, and both must be offered: 2306 is 2304, "Edge Trigger",
    // plus 2, "Any Row".
    bool ok = mode < 256 ? listed(fConfig.ExposureModes, mode)
                         : listed(fConfig.ExposureModes, mode & 0xFF00u) && listed(fConfig.ExposeOutModes, mode & 0xFFu);
    if (!ok)
        return errBadExposureMode;
    int64_t resolution = fParams.Find(PARAM_EXP_RES) ? ParamValue(PARAM_EXP_RES) : 0;
    uint64_t limit = resolution == 1   ? fConfig.MaxExposureMicroSec
                     : resolution == 2 ? fConfig.MaxExposureSec
                                       : fConfig.MaxExposureMilliSec;
    if (ExpTime > limit)
        return errBadExposureTime;
    S.ExposureNs = uint64_t(ExpTime) * UnitNs(resolution);
    return errNone;
}

// Checks shared by both set-up calls. They fill a SetupState local to the caller, so a refused
// set-up leaves the previous one in force. The caller holds fMutex.
int16_t Camera::CheckSetup(uint16_t RgnCount, const TCCDRegion* Regions, int16_t ExpMode, uint32_t ExpTime,
                           SetupState& S) const
{
    if (fRemoved)
        return errCameraRemoved;
    if (fRunning)
        return errBusy;
    if (int16_t error = CheckRegion(RgnCount, Regions, S))
        return error;
    return CheckExposure(ExpMode, ExpTime, S);
}

int16_t Camera::SetupSequence(int16_t Handle, uint16_t ExpCount, uint16_t RgnCount, const TCCDRegion* Regions, int16_t ExpMode,
                              uint32_t ExpTime, uint32_t* StreamSize)
{
    if (!StreamSize)
        return errNullPointer;
    if (ExpCount == 0)
        return errBadMode;
    std::unique_lock lock(fMutex);
    if (!Holds(Handle))
        return errBadHandle;
    SetupState s;
    if (int16_t error = CheckSetup(RgnCount, Regions, ExpMode, ExpTime, s))
        return error;
    // The total size is returned in 32 bits, so the product is tested in 64: 600 frames of
    // 8,000,000 bytes make 4.8e9 and are refused. StartSequence is given no size, so the caller
    // must supply a buffer of at least the size returned here.
    if (uint64_t(s.FrameBytes) * ExpCount > 0xFFFFFFFFull)
        return errBadRegion;
    s.Kind = Mode::Sequence;
    s.ExpCount = ExpCount;
    fSetup = s;
    fSeqStatus = stNotActive;
    *StreamSize = s.FrameBytes * ExpCount;
    // A sequence's status says what the camera does: its exposures' model is
    // made now, so that the first sequence after opening exposes and reads
    // out as long as its settings say, as every other does.
    PrepareModel(lock);
    return errNone;
}

int16_t Camera::SetupContinuous(int16_t Handle, uint16_t RgnCount, const TCCDRegion* Regions, int16_t ExpMode, uint32_t ExpTime,
                                uint32_t* FrameSize, uint16_t CircMode)
{
    if (!FrameSize)
        return errNullPointer;
    if (CircMode != circOverwrite && CircMode != circNoOverwrite)
        return errBadMode;
    std::lock_guard lock(fMutex);
    if (!Holds(Handle))
        return errBadHandle;
    SetupState s;
    if (int16_t error = CheckSetup(RgnCount, Regions, ExpMode, ExpTime, s))
        return error;
    // Only the size of one frame is returned. How many frames the ring holds is settled by
    // StartContinuous from the buffer it is given.
    s.Kind = Mode::Continuous;
    s.CircMode = CircMode;
    fSetup = s;
    fSeqStatus = stNotActive;
    *FrameSize = s.FrameBytes;
    return errNone;
}

// ---------------------------------------------------------------------------
// Acquisition

Camera::Clock::duration Camera::Scaled(uint64_t Nanoseconds) const
{
    double ns = double(Nanoseconds) * fTimeScale;
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::nano>(ns));
}

int64_t Camera::Stamp(Clock::time_point T) const
{
    // Stamps count tenths of a millisecond since the acquisition started: 25340 microseconds give
    // 253. They follow the clock the engine runs on, so a time scale other than 1 shows in them.
    return std::chrono::duration_cast<std::chrono::microseconds>(T - fStart).count() / 100;
}

TZorvikFrameInfo Camera::MakeInfo(int32_t FrameNr, Clock::time_point Bof, Clock::time_point Eof) const
{
    TZorvikFrameInfo info{};
    info.FrameInfoGuid = kFrameInfoGuid;
    info.hCam = fHandle;
    info.FrameNr = FrameNr;
    info.TimeStamp = Stamp(Eof);
    info.TimeStampBOF = Stamp(Bof);
    info.ReadoutTime = int32_t(std::min<uint64_t>(fRun.ReadoutNs / 1000, INT32_MAX));
    return info;
}

void Camera::StartEngine()
{
    if (fThread.joinable())
        return;
    fThread = std::thread([this] { EngineLoop(); });
    // Open holds fMutex here, and the new thread stops at that lock as its first step. The
    // engine's identifier is therefore recorded before the engine can run a callback that asks for
    // it.
    fEngineId = fThread.get_id();
    AddEngine(fEngineId);
}

// Marks the acquisition as ended without waiting for the engine; callers that need the buffer left
// alone go on to WaitQuiet. When nothing runs it returns at once, which keeps the status of a
// completed sequence. The caller holds fMutex.
void Camera::StopRunning(uint16_t SequenceStatus)
{
    if (!fRunning)
        return;
    fRunning = false;
    // The engine compares this number before and after writing a frame without the lock, and so
    // notices that the run it was working for is over.
    ++fEpoch;
    if (fRun.Kind == Mode::Sequence)
        fSeqStatus = SequenceStatus;
    fCv.notify_all();
}

void Camera::PrepareModel(std::unique_lock<std::mutex>& Lock)
{
    // The engine neither renders nor builds meanwhile (from a callback the
    // engine is this thread).
    if (!OnEngineThread())
        fCv.wait(Lock, [&] { return !fWriting && !fBuilding; });
    // Worked out after the wait, since settings may change while the lock is released. The build
    // below keeps the lock, so the engine cannot reach fModel meanwhile.
    const ExposureSpec spec = ModelSpec(fSetup);
    if (fModel.Matches(spec))
        return;
    try {
        PrepareScene();
        fModel.Build(*fScene, spec);
    } catch (...) { // out of memory: the engine tries again, and the frame's rendering fails
    }
}

// Returns once the engine has left the caller's buffer and the callbacks. A model still being
// built is not waited for, because it touches neither.
void Camera::WaitQuiet(std::unique_lock<std::mutex>& Lock)
{
    // From a callback the engine is this thread, and it writes nothing meanwhile.
    if (OnEngineThread())
        return;
    fCv.wait(Lock, [&] { return !fWriting && !fInCallback; });
}

int16_t Camera::CheckStart(Mode Kind, const void* Stream) const
{
    if (!Stream)
        return errNullPointer;
    if (fRemoved)
        return errCameraRemoved;
    if (fSetup.Kind != Kind)
        return errNotSetUp;
    // A stopped run may still be writing its last frame. Starting then would replace the stream
    // and frame number under it, so fWriting counts as busy too. The set-up itself is kept, and an
    // acquisition may be started again without a new one.
    if (fRunning || fWriting)
        return errBusy;
    return errNone;
}

void Camera::Launch(void* Stream)
{
    // The run gets its own copy, and its image model is fixed with the parameters as they are now;
    // later writes take effect at the next start. If gain or offset changed since the set-up, the
    // model prepared there no longer matches and the engine builds another.
    fRun = fSetup;
    fRun.Model = ModelSpec(fRun);
    fStream = static_cast<uint8_t*>(Stream);
    fFrameNr = 0;
    fPhase = Phase::Begin;
    // The first frame is due at once. Numbers start at 0 and are raised when a frame begins, so
    // the first frame carries 1.
    fStart = fDue = Clock::now();
    fRunning = true;
    ++fEpoch;
    fCv.notify_all();
}

int16_t Camera::StartSequence(int16_t Handle, void* Stream)
{
    std::lock_guard lock(fMutex);
    if (!Holds(Handle))
        return errBadHandle;
    if (int16_t error = CheckStart(Mode::Sequence, Stream))
        return error;
    fSeqDone = 0;
    fSeqStatus = stExposing;
    Launch(Stream);
    return errNone;
}

int16_t Camera::StartContinuous(int16_t Handle, void* Stream, uint32_t Size)
{
    std::lock_guard lock(fMutex);
    if (!Holds(Handle))
        return errBadHandle;
    if (int16_t error = CheckStart(Mode::Continuous, Stream))
        return error;
    // At least one whole frame must fit, which also keeps fSlots above 0 for the modulo steps of
    // the ring. A buffer of 10 MB with frames of 3 MB gives 3 slots, and the rest stays unused.
    if (Size < fSetup.FrameBytes)
        return errBufferTooSmall;
    fSlots = Size / fSetup.FrameBytes;
    fSlotInfo.assign(fSlots, TZorvikFrameInfo{});
    fHead = fCount = 0;
    fLatest = -1;
    fContFramesSinceCheck = 0;
    Launch(Stream);
    return errNone;
}

int16_t Camera::CheckStatus(int16_t Handle, uint16_t* Status, uint32_t* ByteCount)
{
    if (!Status || !ByteCount)
        return errNullPointer;
    {
        std::lock_guard lock(fMutex);
        if (!Serves(Handle))
            return errBadHandle;
        if (fRemoved)
            return errCameraRemoved;
        if (fRunning && fRun.Kind == Mode::Continuous) {
            *Status = stAcquiring;
            *ByteCount = fCount > 0 ? fRun.FrameBytes : 0;
            return errNone;
        }
        uint16_t status = fSeqStatus;
        // The engine has no step of its own at the end of an exposure, so readout is recognised by
        // the clock: the frame has begun and its exposure time is over.
        if (fRunning && status == stExposing && fPhase == Phase::End && Clock::now() >= fExposureEnd)
            status = stReadout;
        *Status = status;
        *ByteCount = status == stComplete ? fRun.FrameBytes * fRun.ExpCount : fSeqDone * fRun.FrameBytes;
    }
    // Callers poll this without pause while a frame is on its way: let the engine,
    // which needs the same lock, have its turn.
    if (*Status == stExposing || *Status == stReadout)
        std::this_thread::yield();
    return errNone;
}

// Common end of the three stopping calls. Mode::None stops whatever runs; another kind stops only
// its own, so finishing a sequence leaves a continuous run alone. The wait takes place even when
// nothing ran, as an earlier stop may have left a frame being written.
int16_t Camera::EndAcquisition(int16_t Handle, Mode Kind)
{
    std::unique_lock lock(fMutex);
    if (!Serves(Handle))
        return errBadHandle;
    if (fRemoved)
        return errCameraRemoved;
    if (fRunning && (Kind == Mode::None || fRun.Kind == Kind))
        StopRunning(stNotActive);
    WaitQuiet(lock);
    return errNone;
}

int16_t Camera::FinishSequence(int16_t Handle)
{
    // A sequence still running ends without its frame; a finished one keeps its
    // status (complete) until the next start. A held end waits first.
    {
        // The lock has its own block because EndAcquisition takes the same mutex again. The handle
        // is checked there, after the hold, so a camera closed meanwhile is refused.
        std::unique_lock lock(fMutex);
        if ((fHold & kHoldSequenceEnds) && !fQuit) {
            ++fHeldSequenceEnds;
            fCv.wait(lock, [&] { return !(fHold & kHoldSequenceEnds) || fQuit; });
            --fHeldSequenceEnds;
        }
    }
    return EndAcquisition(Handle, Mode::Sequence);
}

int16_t Camera::CheckContinuousStatus(int16_t Handle, uint16_t* Status, uint32_t* ByteCount, uint32_t* BufferCount,
                                      TZorvikFrameInfo* Info)
{
    if (!Status || !ByteCount || !BufferCount)
        return errNullPointer;
    std::lock_guard lock(fMutex);
    if (!Serves(Handle))
        return errBadHandle;
    if (fRemoved)
        return errCameraRemoved;
    bool continuous = fRun.Kind == Mode::Continuous;
    *Status = !fRunning || !continuous ? stNotActive : fContFramesSinceCheck > 0 ? stComplete : stAcquiring;
    *ByteCount = continuous && fLatest >= 0 ? fRun.FrameBytes : 0;
    *BufferCount = continuous ? fCount : 0;
    // Reading the status uses up the news of finished frames. A second call with no frame in
    // between reports acquiring again, though frames may still wait in the ring.
    fContFramesSinceCheck = 0;
    if (Info)
        *Info = fLastInfo;
    return errNone;
}

int16_t Camera::StopContinuous(int16_t Handle)
{
    return EndAcquisition(Handle, Mode::Continuous);
}

int16_t Camera::Abort(int16_t Handle)
{
    return EndAcquisition(Handle, Mode::None);
}

// Hands out an address inside the caller's own buffer; nothing is copied and the frame stays in
// the ring. Frames remain available after a stop, until Close or the next start. In overwrite mode
// a full ring may reuse the oldest slot without an unlock.
int16_t Camera::HandOut(int16_t Handle, bool Newest, void** Frame, TZorvikFrameInfo* Info)
{
    if (!Frame)
        return errNullPointer;
    std::lock_guard lock(fMutex);
    if (!Serves(Handle))
        return errBadHandle;
    if (fRemoved)
        return errCameraRemoved;
    int64_t slot = Newest ? fLatest : fCount > 0 ? int64_t(fHead) : -1;
    if (fRun.Kind != Mode::Continuous || !fStream || slot < 0)
        return errNoFrame;
    *Frame = fStream + size_t(slot) * fRun.FrameBytes;
    if (Info)
        *Info = fSlotInfo[size_t(slot)];
    return errNone;
}

int16_t Camera::GetLatestFrame(int16_t Handle, void** Frame, TZorvikFrameInfo* Info)
{
    return HandOut(Handle, true, Frame, Info);
}

int16_t Camera::GetOldestFrame(int16_t Handle, void** Frame, TZorvikFrameInfo* Info)
{
    return HandOut(Handle, false, Frame, Info);
}

int16_t Camera::UnlockOldestFrame(int16_t Handle)
{
    std::lock_guard lock(fMutex);
    if (!Serves(Handle))
        return errBadHandle;
    if (fRemoved)
        return errCameraRemoved;
    if (fRun.Kind != Mode::Continuous || fCount == 0)
        return errNoFrame;
    // When the last waiting frame is released there is no newest frame either; without this step
    // GetLatestFrame would still hand out a slot already given back.
    if (fLatest == int64_t(fHead) && fCount == 1)
        fLatest = -1;
    // Head and count change together, so their sum, the slot being filled, stays the same. The
    // engine may therefore be writing a frame while the oldest one is unlocked.
    fHead = (fHead + 1) % fSlots;
    --fCount;
    return errNone;
}

void Camera::SetRemoved(bool Removed)
{
    std::lock_guard lock(fMutex);
    // Setting the present state again does nothing, so each change gives one notice.
    if (fRemoved == Removed)
        return;
    fRemoved = Removed;
    if (Removed)
        StopRunning(stFailed);
    // The notice is left for the engine, so that the callback runs on its thread and without this
    // lock. Bit 1 stands for removal and bit 2 for return; if both are pending, the removal is
    // reported first.
    fPendingNotice |= Removed ? 1u : 2u;
    fCv.notify_all();
}

void Camera::Hold(uint32_t What, bool On)
{
    std::lock_guard lock(fMutex);
    // Several holds may be on at once, one bit each. The notification wakes the waiting calls,
    // which then test their own bit again.
    fHold = On ? fHold | What : fHold & ~What;
    fCv.notify_all();
}

void Camera::Statistics(QvSimStats& Out)
{
    std::lock_guard lock(fMutex);
    Out.Produced = fProduced;
    Out.Delivered = fDelivered;
    Out.Dropped = fDropped;
    Out.Overruns = fOverruns;
    Out.Callbacks = fCallbackCalls;
    Out.LateModels = fLateModels;
    Out.CallbacksDone = fCallbacksDone;
    Out.Held = fHeld;
    Out.HeldDeregistrations = fHeldDeregistrations;
    Out.HeldSequenceEnds = fHeldSequenceEnds;
}

// Calls the registered function with the lock released, so that it may call back into the camera.
// Lock must be held on entry and is held again on return, but the state may have changed in
// between, even to a new acquisition. Info belongs to the engine and is valid only during the
// call.
void Camera::Dispatch(uint32_t Event, TZorvikFrameInfo* Info, std::unique_lock<std::mutex>& Lock)
{
    const Registration r = fCallbacks[Event];
    if (!r.Fn)
        return;
    // Set before the lock is released, so that a thread in WaitQuiet or DeregisterCallback cannot
    // miss a callback about to start.
    fInCallback = true;
    fCallbackEvent = Event;
    ++fCallbackCalls;
    const uint32_t delayMs = Event == evEoF ? fConfig.CallbackDelayMs : 0;
    // A held callback waits here, counted as running: the frame is complete.
    if (Event == evEoF && (fHold & kHoldCallbacks) && !fQuit) {
        ++fHeld;
        fCv.wait(Lock, [&] { return !(fHold & kHoldCallbacks) || fQuit; });
        --fHeld;
    }
    Lock.unlock();
    // A slow callback thread, as on a loaded machine: the acquisition state is
    // already final and other callers may act on it meanwhile.
    if (delayMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    switch (r.Kind) {
    case CallbackKind::Plain: reinterpret_cast<TZorvikCallback>(r.Fn)(); break;
    case CallbackKind::Ex: reinterpret_cast<TZorvikCallbackEx>(r.Fn)(r.Context); break;
    case CallbackKind::Ex2: reinterpret_cast<TZorvikCallbackEx2>(r.Fn)(Info); break;
    case CallbackKind::Ex3: reinterpret_cast<TZorvikCallbackEx3>(r.Fn)(Info, r.Context); break;
    }
    Lock.lock();
    fInCallback = false;
    ++fCallbacksDone;
    fCv.notify_all();
}

// Keeps the scene until the sensor or scene settings differ. It takes no lock of its own: it runs
// either under fMutex with the engine idle, or on the engine while fWriting or fBuilding is set.
void Camera::PrepareScene()
{
    if (!fScene || !fScene->Matches(fConfig.Width, fConfig.Height, fConfig.ColorMode, fConfig.Scene))
        fScene = SharedScene(fConfig.Width, fConfig.Height, fConfig.ColorMode, fConfig.Scene);
}

// Runs without fMutex and relies on fWriting to keep other threads away from the model and the
// buffer. If the model already matches, Build returns at once.
void Camera::RenderFrame(uint16_t* Target, const SetupState& S, Clock::time_point Now)
{
    PrepareScene();
    fModel.Build(*fScene, S.Model);
    if (fModel.Width() == 0)
        return;
    // The scene drifts sideways; on a colour sensor by whole mosaic cells.
    double seconds = std::chrono::duration<double>(Now - fCreated).count();
    // At 100 pixels per second, 12.5 s move a sensor 1000 wide by 1250, which wraps to 250. Binned
    // by 2 that is 125, and a colour sensor takes 124, because an odd shift would swap the colours
    // of the mosaic. The correction below brings a negative motion into range.
    double shift = std::fmod(fConfig.Motion * seconds, double(fConfig.Width));
    if (shift < 0.0)
        shift += fConfig.Width;
    uint32_t binnedShift = uint32_t(shift) / S.Region.sBin;
    if (fConfig.ColorMode >= 2)
        binnedShift &= ~1u;
    fModel.Render(Target, S.Region.s1 / S.Region.sBin, S.Region.p1 / S.Region.pBin, S.BinnedWidth, S.BinnedHeight,
                  binnedShift % fModel.Width(), fNoise, fRandom);
}

// Each pass looks at the state afresh and takes one step, because every wait, callback and render
// releases the lock. The order is notices first, then idling, then waiting for the due time, then
// the begin or end of a frame.
void Camera::EngineLoop()
{
    std::unique_lock lock(fMutex);
    while (!fQuit) {
        if (fPendingNotice) {
            // The notices are cleared before the callbacks run, so one that arrives during a
            // callback is kept for the next pass.
            uint32_t notice = std::exchange(fPendingNotice, 0u);
            Clock::time_point now = Clock::now();
            TZorvikFrameInfo info = MakeInfo(fFrameNr, now, now);
            if (notice & 1u)
                Dispatch(evCameraRemoved, &info, lock);
            if (notice & 2u)
                Dispatch(evCameraResumed, &info, lock);
            continue;
        }
        if (!fRunning) {
            fCv.wait(lock);
            continue;
        }
        Clock::time_point now = Clock::now();
        if (now < fDue) {
            fCv.wait_until(lock, fDue);
            continue;
        }
        const uint64_t epoch = fEpoch;
        const SetupState run = fRun;
        // Continuous frames follow each other at the frame period; readout of one
        // overlaps the exposure of the next. However fast the simulation runs, the
        // engine waits a little between frames, so that a ring without room or
        // frames dropped on purpose never keep it busy with the lock held.
        uint64_t periodNs = fConfig.Rate > 0.0 ? uint64_t(1e9 / fConfig.Rate) : std::max(run.ExposureNs, run.ReadoutNs);
        Clock::duration period = std::max<Clock::duration>(Scaled(periodNs), kMinimumPeriod);

        if (fPhase == Phase::Begin) {
            if (run.Kind != Mode::Sequence && fConfig.FrameLimit && uint32_t(fFrameNr) >= fConfig.FrameLimit) {
                // The configured number of frames is out: idle until stopped.
                fCv.wait(lock);
                continue;
            }
            // Begin of frame. A schedule more than a period behind starts afresh.
            fBof = now - fDue > period ? now : fDue;
            ++fFrameNr;
            ++fProduced;
            fExposureEnd = fBof + Scaled(run.ExposureNs);
            // With an exposure of 20 ms and a readout of 10 ms, a sequence frame ends after 30 ms.
            // A continuous one ends after the 20 ms period, and the next begins at that same
            // moment, since fDue stays unchanged until then.
            fDue = run.Kind == Mode::Sequence ? fExposureEnd + Scaled(run.ReadoutNs) : fBof + period;
            fPhase = Phase::End;
            TZorvikFrameInfo info = MakeInfo(fFrameNr, fBof, fBof);
            Dispatch(evBoF, &info, lock);
            if (!fModel.Matches(run.Model)) {
                // A new exposure's scene and model are made while the frame
                // exposes, not after it; an acquisition stopped meanwhile leaves
                // them for the next.
                ++fLateModels;
                fBuilding = true;
                lock.unlock();
                try {
                    PrepareScene();
                    fModel.Build(*fScene, run.Model);
                } catch (...) { // out of memory: the frame's rendering fails
                }
                lock.lock();
                fBuilding = false;
                fCv.notify_all();
            }
            // Back to the top instead of on to the end of the frame: the callback may have stopped
            // the run or started another, so nothing read before it can be relied on.
            continue;
        }

        // End of frame; a held readout of a sequence does not end until released.
        if (run.Kind == Mode::Sequence && (fHold & kHoldReadout)) {
            fCv.wait(lock);
            continue;
        }
        // Set before the exits below, so that a dropped frame or an overrun simply leads to the
        // next begin. Such a frame has already taken its number, and the program sees a gap in the
        // numbering.
        fPhase = Phase::Begin;
        // The camera's clock stamps the frame's end when its readout ends, on
        // schedule unless held or more than a period behind; the time the
        // simulation then takes to write the frame is not the camera's.
        const Clock::time_point end = now - fDue > period ? now : fDue;
        uint8_t* target = nullptr;
        uint32_t slot = 0;
        if (run.Kind == Mode::Sequence) {
            uint16_t status;
            if (fFaults.SequenceFails(Name(), status)) {
                StopRunning(status);
                continue;
            }
            target = fStream + size_t(fSeqDone) * run.FrameBytes;
        } else {
            if (fFaults.DropFrame(Name())) {
                ++fDropped;
                continue;
            }
            if (fCount == fSlots) {
                // The ring is full and its frames are protected: this one is counted as an overrun
                // and never written.
                if (run.CircMode == circNoOverwrite) {
                    ++fOverruns;
                    continue;
                }
                // Overwrite: the oldest frame gives way.
                fHead = (fHead + 1) % fSlots;
                --fCount;
            }
            // The waiting frames fill fCount slots from fHead on, and the next free one follows
            // them. With 4 slots, head 3 and 2 frames waiting, slots 3 and 0 are taken and (3 + 2)
            // % 4 = 1 is next.
            slot = (fHead + fCount) % fSlots;
            // In a ring of one slot the newest frame lies where the new one goes. It is withdrawn
            // first, so that HandOut does not give out a frame while it is overwritten.
            if (fLatest == int64_t(slot))
                fLatest = -1;
            target = fStream + size_t(slot) * run.FrameBytes;
        }
        fWriting = true;
        lock.unlock();
        bool rendered = true;
        try {
            RenderFrame(reinterpret_cast<uint16_t*>(target), run, now);
            if (fConfig.StampFrames && run.FrameBytes >= 4) {
                auto* samples = reinterpret_cast<uint16_t*>(target);
                // The frame number goes into the first two samples, low half first: frame 70000
                // becomes 4464 and 1. No start is accepted while fWriting is set, so the number
                // cannot change here without the lock.
                samples[0] = uint16_t(uint32_t(fFrameNr) & 0xFFFF);
                samples[1] = uint16_t(uint32_t(fFrameNr) >> 16);
            }
        } catch (...) { // out of memory for the image model
            rendered = false;
        }
        lock.lock();
        fWriting = false;
        fCv.notify_all();
        // A stop may have come while the lock was released. The frame then stays out of the
        // counters, the ring and the callbacks, although its pixels are already in the buffer.
        if (epoch != fEpoch || !fRunning)
            continue; // stopped while the frame was written: it is not delivered
        if (!rendered) {
            StopRunning(stFailed);
            continue;
        }

        Clock::time_point eof = Clock::now();
        TZorvikFrameInfo info = MakeInfo(fFrameNr, fBof, end);
        ++fDelivered;
        ++fEofCount;
        fLastInfo = info;
        if (run.Kind == Mode::Sequence) {
            // The last frame ends the run by itself, and the status is complete before the
            // callback, which may therefore read it or start the next sequence straight away.
            if (++fSeqDone >= run.ExpCount) {
                fSeqStatus = stComplete;
                fRunning = false;
            } else {
                // The next exposure of a sequence starts when this frame has really been written,
                // not at its scheduled end, so exposures never overlap the writing.
                fDue = eof;
            }
        } else {
            fSlotInfo[slot] = info;
            // The frame counts as waiting only now that its pixels and information are whole, so
            // HandOut never returns an unfinished one. The callback that follows already finds it
            // as the newest.
            ++fCount;
            fLatest = slot;
            ++fContFramesSinceCheck;
        }
        Dispatch(evEoF, &info, lock);
    }
}

} // namespace simdriver
