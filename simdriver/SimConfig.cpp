/*
 * Builds the simulated camera system's configuration from built-in presets and changes it by text
 * statements. ApplyConfigText copies the configuration, cuts the text into statements and hands
 * each to ApplyStatement, which sets system values itself and passes "camera<index>.<key>"
 * statements to ApplyCameraKey. The small parsers below turn the value text into typed,
 * range-checked values and report failure by returning false. Statements take effect in text
 * order, so a later one works on the cameras and lists that earlier ones left. The caller's
 * configuration is replaced only when every statement and the final check of the names succeed.
 */
#include "simdriver/SimConfig.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace simdriver {

namespace {

// Takes the gain list by value and moves it into the result, so each speed owns its own list. The
// keys that later change gains or offsets rely on this when they edit speed by speed.
SpeedConfig Speed(uint16_t PixelTime, int16_t Bits, double ReadNoise, std::vector<GainConfig> Gains)
{
    SpeedConfig s;
    s.PixelTime = PixelTime;
    s.BitDepth = Bits;
    s.ReadNoise = ReadNoise;
    s.Gains = std::move(Gains);
    return s;
}

} // namespace

// Fills a local configuration and moves it to Out only for a known kind. An unknown kind returns
// false and leaves Out as it was. Fields that a branch does not set keep the defaults of
// CameraConfig.
bool MakePresetCamera(const std::string& Kind, CameraConfig& Out)
{
    CameraConfig c;
    c.Vendor = "Kelvra Simulated Cameras";
    c.SystemName = "Simulated Camera System";
    if (Kind == "mono") {
        c.Name = "SimCam-2048M";
        c.Product = "SimCam 2048 Mono";
        c.Chip = "SIM2048M";
        c.Serial = "SM2048-0001";
        c.PartNumber = "SC-2048-M-16";
        c.Width = c.Height = 2048;
        c.PixelSize = c.PixelDistance = 6500;
        c.FullWell = 30000;
        c.Channels = 16;
        c.Prescan = 8;
        c.Postscan = 4;
        const std::vector<GainConfig> gains = {{4.0, "Low", 100}, {2.0, "Medium", 100}, {1.0, "High", 100}};
        // Speeds need not have equally many gains: the second speed of port 1 has two, without
        // names, while the others have three. A gain number that is valid on one speed can
        // therefore be out of range on another.
        c.Ports = {
            {0, "Normal", {Speed(20, 12, 8.0, gains), Speed(30, 12, 7.0, gains), Speed(50, 14, 6.0, gains)}},
            {1, "Low Noise", {Speed(100, 16, 3.5, gains), Speed(1000, 16, 2.5, {{2.0, "", 100}, {1.0, "", 100}})}},
        };
        c.StartPort = 0;
        c.StartSpeed = 2;
        // Gain numbers start at 1, the lower bound to which the "gains" key clamps this field.
        c.StartGain = 1;
        c.Io = true;
        c.PostProcessing = {
            {1, "Noise Smoothing", {{10, "Enabled", 0, 1, 0, 2}, {11, "Level", 1, 10, 3, 2}}},
            {4, "Black Clipping", {{40, "Enabled", 0, 1, 0, 2}, {41, "Black Clip", 0, 65535, 100, 2}}},
            {201, "Hot Column Repair", {{2010, "Repair", 0, 1, 1, 2}, {2011, "Columns Repaired", 0, 100, 0, 1}}},
        };
        c.Temperature = 20.0;
        c.Setpoint = -10.0;
        c.Scene.PeakFlux = 300000.0;
    } else if (Kind == "color") {
        c.Name = "SimCam-1392C";
        c.Product = "SimCam 1392 Colour";
        c.Chip = "SIM1392C";
        c.Serial = "SC1392-0001";
        c.PartNumber = "SC-1392-C-14";
        c.Width = 1392;
        c.Height = 1040;
        c.PixelSize = c.PixelDistance = 6450;
        c.ColorMode = 2; // RGGB
        c.FullWell = 18000;
        c.Channels = 2;
        const std::vector<GainConfig> gains = {{2.0, "Low", 50}, {1.0, "High", 50}};
        c.Ports = {{0, "Normal", {Speed(50, 14, 6.0, gains), Speed(100, 14, 5.0, gains)}}};
        c.StartSpeed = 0;
        c.StartGain = 1;
        c.ExposureResolutions = {0, 1};
        c.ExposureModes = {0, 2, 3, 2048};
        c.ClearModes = {0, 1, 2};
        c.Binnings = {{1, 1}, {2, 2}, {4, 4}};
        c.Temperature = 20.0;
        c.Setpoint = 0.0;
        c.Scene.PeakFlux = 150000.0;
    } else if (Kind == "fast") {
        c.Name = "SimCam-512F";
        c.Product = "SimCam 512 Fast";
        c.Chip = "SIM512F";
        c.Serial = "SF512-0001";
        c.PartNumber = "SC-512-F-16";
        c.Width = c.Height = 512;
        c.PixelSize = c.PixelDistance = 16000;
        c.FullWell = 80000;
        c.Channels = 1;
        const std::vector<GainConfig> gains = {{4.0, "Gain 1", 200}, {2.0, "Gain 2", 200}, {1.0, "Gain 3", 200}};
        c.Ports = {
            {0, "Multiplication", {Speed(20, 16, 40.0, gains), Speed(100, 16, 20.0, gains)}},
            {1, "Normal", {Speed(100, 16, 8.0, gains)}},
        };
        c.StartSpeed = 0;
        c.StartGain = 1;
        c.EmGain = true;
        c.ExposureResolutions = {0, 1};
        c.ExposureModes = {1792, 2048, 2304};
        c.Binnings = {{1, 1}, {2, 2}, {4, 4}};
        c.Temperature = 20.0;
        c.Setpoint = -60.0;
        c.Scene.PeakFlux = 2000000.0;
        c.Motion = 60.0;
    } else {
        return false;
    }
    Out = std::move(c);
    return true;
}

// The order of the kinds fixes the indices used in statements: camera0 is mono, camera1 is color
// and camera2 is fast. The result of MakePresetCamera needs no check here because all three kinds
// are known to it.
SystemConfig DefaultSystemConfig()
{
    SystemConfig s;
    for (const char* kind : {"mono", "color", "fast"}) {
        CameraConfig c;
        MakePresetCamera(kind, c);
        s.Cameras.push_back(std::move(c));
    }
    return s;
}

namespace {

// Text of white space only gives an empty string, because the first loop runs to the end and the
// second then has nothing left. The casts are needed since std::isspace is undefined for negative
// char values.
std::string Trim(const std::string& S)
{
    size_t b = 0, e = S.size();
    while (b < e && std::isspace(static_cast<unsigned char>(S[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(S[e - 1])))
        --e;
    return S.substr(b, e - b);
}

// Blank text gives no items, but empty places between commas are kept: "1,,2" gives three items
// and "1," gives two. The number parsers refuse such an empty item, so a stray comma in a number
// list is an error and is not skipped.
std::vector<std::string> SplitList(const std::string& S)
{
    std::vector<std::string> items;
    std::string t = Trim(S);
    if (t.empty())
        return items;
    size_t start = 0;
    while (true) {
        size_t comma = t.find(',', start);
        items.push_back(Trim(t.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return items;
}

// Reads a decimal or 0x number with an optional minus sign, so "-0x10" gives -16 and "010" gives
// 10. The sign is taken off first and the digits are read as unsigned, which makes "--5" fail. The
// whole text must be used up: "1.5" and a bare "0x" are refused. The magnitude may not exceed
// INT64_MAX, so the smallest int64_t cannot be entered.
bool ParseInt(const std::string& S, int64_t& Out)
{
    std::string t = Trim(S);
    bool negative = !t.empty() && t[0] == '-';
    std::string digits = negative ? t.substr(1) : t;
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits = digits.substr(2);
    }
    if (digits.empty())
        return false;
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (ec != std::errc() || end != digits.data() + digits.size() || value > uint64_t(INT64_MAX))
        return false;
    Out = negative ? -int64_t(value) : int64_t(value);
    return true;
}

// The default limits are those of T, cut to INT64_MAX for uint64_t because values pass through
// int64_t. A number outside the limits is refused rather than wrapped: 70000 fails for a uint16_t,
// and -1 fails for any unsigned type. Out is written only on success.
template <typename T>
bool ParseIntIn(const std::string& S, T& Out, int64_t Min = int64_t(std::numeric_limits<T>::min()),
                int64_t Max = int64_t(std::min<uint64_t>(std::numeric_limits<T>::max(), uint64_t(INT64_MAX))))
{
    int64_t v;
    if (!ParseInt(S, v) || v < Min || v > Max)
        return false;
    Out = T(v);
    return true;
}

// Out may already hold the parsed number when this returns false, since infinity and NaN are
// refused only after parsing. Callers that add their own range check likewise test a value already
// stored. This does no harm to the caller's configuration because ApplyConfigText works on a copy.
bool ParseDouble(const std::string& S, double& Out)
{
    std::string t = Trim(S);
    if (t.empty())
        return false;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), Out);
    return ec == std::errc() && end == t.data() + t.size() && std::isfinite(Out);
}

// Ignores case, so "ON" and "Yes" count as true. Any other word or number, such as "2", is refused
// and leaves Out unchanged.
bool ParseBool(const std::string& S, bool& Out)
{
    std::string t = Trim(S);
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (t == "on" || t == "true" || t == "yes" || t == "1") {
        Out = true;
        return true;
    }
    if (t == "off" || t == "false" || t == "no" || t == "0") {
        Out = false;
        return true;
    }
    return false;
}

// Collects into a local list so that one bad item leaves Out unchanged. An empty list is refused,
// so a key read through this function cannot clear its setting.
bool ParseUIntList(const std::string& S, std::vector<uint32_t>& Out)
{
    std::vector<uint32_t> values;
    for (const std::string& item : SplitList(S)) {
        uint32_t v;
        if (!ParseIntIn(item, v))
            return false;
        values.push_back(v);
    }
    if (values.empty())
        return false;
    Out = std::move(values);
    return true;
}

// Text that is too long is refused, not cut, and the limit counts bytes after trimming. Empty text
// is accepted; a caller that needs some text must check for it, as the "name" key does.
bool ParseText(const std::string& S, std::string& Out, size_t MaxLength = 255)
{
    std::string t = Trim(S);
    if (t.size() > MaxLength)
        return false;
    Out = t;
    return true;
}

// Changes one setting of C and returns false for an unknown key or a bad value. C can be partly
// changed on failure, so it must belong to a working copy that is then dropped. Keys are compared
// exactly, including case.
bool ApplyCameraKey(CameraConfig& C, const std::string& Key, const std::string& Value)
{
    if (Key == "name") {
        std::string name;
        // Uniqueness is not checked here but once after the last statement, so that one text can
        // swap the names of two cameras although they are equal for a moment in between.
        if (!ParseText(Value, name, 31) || name.empty())
            return false;
        C.Name = name;
        return true;
    }
    if (Key == "product")
        return ParseText(Value, C.Product);
    if (Key == "chip")
        return ParseText(Value, C.Chip);
    if (Key == "serial")
        return ParseText(Value, C.Serial);
    if (Key == "part_number")
        return ParseText(Value, C.PartNumber);
    if (Key == "vendor")
        return ParseText(Value, C.Vendor);
    if (Key == "system_name")
        return ParseText(Value, C.SystemName);
    if (Key == "firmware")
        return ParseIntIn(Value, C.Firmware);
    if (Key == "pci_firmware")
        return ParseIntIn(Value, C.PciFirmware);
    if (Key == "dd_version")
        return ParseIntIn(Value, C.DeviceDriverVersion);
    if (Key == "interface")
        return ParseIntIn(Value, C.InterfaceType);
    if (Key == "width")
        return ParseIntIn(Value, C.Width, 2);
    if (Key == "height")
        return ParseIntIn(Value, C.Height, 2);
    if (Key == "color_mode")
        return ParseIntIn(Value, C.ColorMode, 0, 5);
    if (Key == "full_well")
        return ParseIntIn(Value, C.FullWell, 1);
    if (Key == "channels")
        return ParseIntIn(Value, C.Channels, 1, 1024);
    if (Key == "temperature")
        return ParseDouble(Value, C.Temperature) && std::fabs(C.Temperature) < 300.0;
    if (Key == "setpoint")
        return ParseDouble(Value, C.Setpoint) && std::fabs(C.Setpoint) < 300.0;
    if (Key == "cooling")
        return ParseDouble(Value, C.CoolingSeconds) && C.CoolingSeconds >= 0.0;
    if (Key == "rate")
        return ParseDouble(Value, C.Rate) && C.Rate >= 0.0;
    if (Key == "frame_buffer")
        return ParseIntIn(Value, C.FrameBufferBytes, 1);
    if (Key == "scene") {
        std::string t = Trim(Value);
        if (t == "pattern")
            C.Scene.Kind = SceneKind::Pattern;
        else if (t == "flat")
            C.Scene.Kind = SceneKind::Flat;
        else
            return false;
        return true;
    }
    if (Key == "flux")
        return ParseDouble(Value, C.Scene.PeakFlux) && C.Scene.PeakFlux >= 0.0;
    if (Key == "rgb") {
        std::vector<std::string> items = SplitList(Value);
        // Parsed into a local array first, so the scene's colour changes only when there are
        // exactly three values and none is negative.
        double rgb[3];
        if (items.size() != 3)
            return false;
        for (int i = 0; i < 3; ++i)
            if (!ParseDouble(items[i], rgb[i]) || rgb[i] < 0.0)
                return false;
        std::copy(rgb, rgb + 3, C.Scene.Rgb);
        return true;
    }
    if (Key == "seed")
        return ParseIntIn(Value, C.Scene.Seed, 0);
    if (Key == "motion")
        return ParseDouble(Value, C.Motion);
    if (Key == "gains") {
        std::vector<double> gains;
        for (const std::string& item : SplitList(Value)) {
            double g;
            if (!ParseDouble(item, g) || g <= 0.0 || g > 65535.0)
                return false;
            gains.push_back(g);
        }
        if (gains.empty())
            return false;
        for (PortConfig& port : C.Ports)
            for (SpeedConfig& speed : port.Speeds) {
                // Matches old and new gains by position and replaces only the gain value, so the
                // other fields of an entry survive. With "8, 4, 2, 1" on the mono preset's first
                // port, the first three entries keep the names Low, Medium and High, and the
                // fourth starts from the GainConfig defaults. A shorter list drops the entries at
                // the end.
                std::vector<GainConfig> list;
                for (size_t i = 0; i < gains.size(); ++i) {
                    GainConfig g = i < speed.Gains.size() ? speed.Gains[i] : GainConfig{};
                    g.Gain = gains[i];
                    list.push_back(g);
                }
                speed.Gains = std::move(list);
            }
        // Keeps the starting gain within 1 to the length of the new list, which every speed now
        // shares.
        C.StartGain = std::min<int16_t>(std::max<int16_t>(C.StartGain, 1), int16_t(gains.size()));
        return true;
    }
    if (Key == "offset") {
        // Reaches only the gains that exist now. Entries that a later "gains" statement adds get
        // the default offset, so "offset" has to follow "gains" to cover them all.
        int16_t offset;
        if (!ParseIntIn(Value, offset, 0))
            return false;
        for (PortConfig& port : C.Ports)
            for (SpeedConfig& speed : port.Speeds)
                for (GainConfig& gain : speed.Gains)
                    gain.Offset = offset;
        return true;
    }
    if (Key == "read_noise") {
        double noise;
        if (!ParseDouble(Value, noise) || noise < 0.0)
            return false;
        for (PortConfig& port : C.Ports)
            for (SpeedConfig& speed : port.Speeds)
                speed.ReadNoise = noise;
        return true;
    }
    if (Key == "exp_res") {
        std::vector<uint32_t> list;
        if (!ParseUIntList(Value, list) || std::any_of(list.begin(), list.end(), [](uint32_t v) { return v > 2; }))
            return false;
        C.ExposureResolutions = list;
        return true;
    }
    if (Key == "exposure_modes")
        return ParseUIntList(Value, C.ExposureModes);
    if (Key == "clear_modes")
        return ParseUIntList(Value, C.ClearModes);
    // The upper limit of the three exposure keys is the largest uint32_t, the type in which
    // SetupSequence and SetupContinuous take the exposure time.
    if (Key == "max_exposure_us")
        return ParseIntIn(Value, C.MaxExposureMicroSec, 1, 0xFFFFFFFFll);
    if (Key == "max_exposure_ms")
        return ParseIntIn(Value, C.MaxExposureMilliSec, 1, 0xFFFFFFFFll);
    if (Key == "max_exposure_s")
        return ParseIntIn(Value, C.MaxExposureSec, 1, 0xFFFFFFFFll);
    if (Key == "post_processing") {
        bool on;
        if (!ParseBool(Value, on))
            return false;
        if (!on)
            C.PostProcessing.clear();
        else if (C.PostProcessing.empty()) {
            // Switching on fills only an empty list, with the features of the mono preset; a list
            // that has features stays as it is. Thus "off" followed by "on" replaces a camera's
            // own features by the mono ones, while "off" followed by "pp_feature" statements
            // builds a list from nothing.
            CameraConfig mono;
            MakePresetCamera("mono", mono);
            C.PostProcessing = mono.PostProcessing;
        }
        return true;
    }
    if (Key == "pp_feature") {
        // "<id>, <name>": a further post-processing feature, without parameters yet.
        std::vector<std::string> items = SplitList(Value);
        // The name cannot contain a comma, since that would make a third item and fail the count.
        PPFeatureConfig f;
        if (items.size() != 2 || !ParseIntIn(items[0], f.Id) || !ParseText(items[1], f.Name))
            return false;
        C.PostProcessing.push_back(f);
        return true;
    }
    if (Key == "pp_param") {
        // "<id>, <name>, <min>, <max>, <default>, <access>": a parameter of the last feature.
        std::vector<std::string> items = SplitList(Value);
        // Belongs to the feature added last, so a "pp_param" must come after its "pp_feature" and
        // fails when there is no feature at all. The default must lie within the minimum and
        // maximum: "41, Black Clip, 0, 65535, 100, 2" passes, while a default of 70000 would not.
        PPParamConfig q;
        if (C.PostProcessing.empty() || items.size() != 6 || !ParseIntIn(items[0], q.Id) ||
            !ParseText(items[1], q.Name) || !ParseIntIn(items[2], q.Min) || !ParseIntIn(items[3], q.Max) ||
            !ParseIntIn(items[4], q.Default) || !ParseIntIn(items[5], q.Access, 1, 4) || q.Min > q.Max ||
            q.Default < q.Min || q.Default > q.Max)
            return false;
        C.PostProcessing.back().Params.push_back(q);
        return true;
    }
    if (Key == "em_gain")
        return ParseBool(Value, C.EmGain);
    if (Key == "io")
        return ParseBool(Value, C.Io);
    if (Key == "frame_limit")
        return ParseIntIn(Value, C.FrameLimit, 0);
    if (Key == "stamp")
        return ParseBool(Value, C.StampFrames);
    if (Key == "callback_delay")
        return ParseIntIn(Value, C.CallbackDelayMs, 0, 60000);
    if (Key == "readout")
        return ParseIntIn(Value, C.ReadoutUs, 0, 60000000);
    if (Key == "readout_reported")
        return ParseBool(Value, C.ReportsReadout);
    // An unknown key is an error, so a misspelt one rejects the whole text instead of being
    // ignored.
    return false;
}

// Makes camera names and serial numbers unique by numbering repeats.
void NumberRepeats(std::vector<CameraConfig>& Cameras)
{
    // Repeats are counted on the names as they were before renaming. Three mono cameras become
    // SimCam-2048M, SimCam-2048M-2 and SimCam-2048M-3; compared with the changed names, the third
    // would find only one match and also get "-2".
    std::vector<std::string> original;
    for (const CameraConfig& c : Cameras)
        original.push_back(c.Name);
    for (size_t i = 0; i < Cameras.size(); ++i) {
        int repeats = 0;
        for (size_t j = 0; j < i; ++j)
            if (original[j] == original[i])
                ++repeats;
        if (repeats > 0) {
            std::string suffix(1, '-');
            suffix += std::to_string(repeats + 1);
            // Shortens the name so that it stays within 31 characters with its suffix, the same
            // limit as for the "name" key. A suffix of "-2" leaves room for 29. The serial number
            // gets the suffix without being cut.
            Cameras[i].Name = Cameras[i].Name.substr(0, 31 - suffix.size()) + suffix;
            Cameras[i].Serial += suffix;
        }
    }
}

// Splits at the first equals sign, so a value may itself contain one. The value is passed on
// untrimmed because the parsers trim it. Error is set only on failure.
bool ApplyStatement(SystemConfig& C, const std::string& Statement, std::string& Error)
{
    std::string key = Statement, value;
    size_t eq = Statement.find('=');
    if (eq != std::string::npos) {
        key = Trim(Statement.substr(0, eq));
        value = Statement.substr(eq + 1);
    } else {
        key = Trim(Statement);
    }
    bool ok = false;
    // Valid only as a bare word: "reset=1" matches no branch and fails. It discards everything
    // that earlier statements of the same text have set.
    if (key == "reset" && eq == std::string::npos) {
        C = DefaultSystemConfig();
        ok = true;
    } else if (eq == std::string::npos) {
        ok = false;
    } else if (key == "version") {
        ok = ParseIntIn(value, C.Version);
    } else if (key == "time_scale") {
        ok = ParseDouble(value, C.TimeScale) && C.TimeScale >= 0.0 && C.TimeScale <= 1000.0;
    } else if (key == "seed") {
        ok = ParseIntIn(value, C.Seed, 0);
    } else if (key == "cameras") {
        // Replaces the whole camera list, so settings for single cameras must come after it. One
        // unknown kind rejects the statement, whereas an empty value is valid and leaves the
        // system without cameras.
        std::vector<CameraConfig> cameras;
        ok = true;
        for (const std::string& kind : SplitList(value)) {
            CameraConfig cam;
            if (!MakePresetCamera(kind, cam)) {
                ok = false;
                break;
            }
            cameras.push_back(std::move(cam));
        }
        // At most 32 cameras, which matches the indices 0 to 31 accepted in "camera<index>." keys.
        if (ok && cameras.size() > 32)
            ok = false;
        if (ok) {
            NumberRepeats(cameras);
            C.Cameras = std::move(cameras);
        }
    } else if (key.rfind("camera", 0) == 0) {
        // In "camera2.width" the dot is at position 7, so the one character from position 6 is the
        // index 2 and the rest after the dot is the key. A dot at position 6, as in
        // "camera.width", means that there is no index. The "cameras" key has to be tested earlier
        // because it begins with the same six letters.
        size_t dot = key.find('.');
        size_t index = 0;
        if (dot != std::string::npos && dot > 6 &&
            ParseIntIn(key.substr(6, dot - 6), index, 0, 31) && index < C.Cameras.size())
            ok = ApplyCameraKey(C.Cameras[index], key.substr(dot + 1), value);
    }
    if (!ok)
        Error = "invalid statement: " + Trim(Statement);
    return ok;
}

} // namespace

// Applies all of the text or nothing: the first bad statement returns false with Error set and
// Config untouched.
bool ApplyConfigText(SystemConfig& Config, const std::string& Text, std::string& Error)
{
    SystemConfig work = Config;
    size_t start = 0;
    while (start <= Text.size()) {
        // Text that ends in a separator leads to one more pass with start equal to the size, which
        // yields an empty statement and ends the loop.
        size_t end = Text.find_first_of(";\n", start);
        std::string statement = Text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // The split comes before the comment is removed, so a comment ends at the next semicolon
        // as well as at the line end. In "seed=1 # x; time_scale=2" the second statement still
        // applies.
        size_t hash = statement.find('#');
        if (hash != std::string::npos)
            statement.resize(hash);
        if (!Trim(statement).empty() && !ApplyStatement(work, statement, Error))
            return false;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // Names must stay unique: the name identifies the camera when it is opened.
    for (size_t i = 0; i < work.Cameras.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (work.Cameras[i].Name == work.Cameras[j].Name) {
                Error = "two cameras are named " + work.Cameras[i].Name;
                return false;
            }
    Config = std::move(work);
    return true;
}

} // namespace simdriver
