// The application settings in the store: every value of the settings tables
// with its key, value name, stored type and built-in value, a round trip
// through the file, the values that keep their default, the lens and
// scale-bar lists, a damaged file, and the modules that read what was read.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "app/ShellSettings.h"
#include "core/ScaleDefs.h"
#include "core/SystemUtils.h"
#include "display/Histogram.h"
#include "documents/HeapDefs.h"
#include "documents/ImageAgent.h"
#include "documents/UndoRedo.h"
#include "files/FileCommands.h"
#include "files/FileSettings.h"
#include "platform/text/DateFormat.h"
#include "support/OwnedArray.h"

namespace apptest {
namespace {

using T = TSettingType;
using U = TSettingUse;
// R and RW shorten the rows below. R is also what the tests compare with to decide whether a value
// may appear in the file after a write; WrittenFalse, used by one row, is spelled out.
constexpr U R = U::Read;
constexpr U RW = U::ReadWrite;

struct TRow {
    const char* Key;
    const char* Name;
    T Type;
    U Use;
    TSettingValue Default;
    TSettingValue Changed;
};

using I = std::int32_t;
using S = std::string;

// Every setting as the program has always stored it, with a value that
// differs from the built-in one.
const std::vector<TRow>& Rows() {
    // Built on the first call and kept for the whole run, so callers may hold references to its
    // rows. A setting added to the program needs a row here, as the table sizes are compared. Some
    // changed values probe the stored form: FormLeft becomes -20, a negative number in an unsigned
    // 32-bit value, and TiffBigThreshold becomes 5000000000, which does not fit in 32 bits.
    // Trailing blanks in three of the Calibration names are part of the name.
    static const std::vector<TRow> rows = {
        {"Attachments\\Reticle", "DefaultColor", T::Integer, R, I(65535), I(0x00FF0000)},
        {"Attachments\\Reticle", "DefaultMode", T::Integer, R, I(4), I(7)},
        {"Attachments\\ROI", "Persistent", T::Bool, RW, false, true},
        {"Attachments\\ROI", "HitDelta", T::Integer, RW, I(2), I(5)},
        {"Attachments\\ROI", "GrabDelta", T::Integer, RW, I(4), I(6)},
        {"Attachments\\ROI", "GrabHandles", T::Bool, RW, true, false},
        {"Calibration", "ScalePosition", T::Float, RW, 0.05, 0.125},
        {"Calibration", "ScaleBarHeight", T::Integer, RW, I(12), I(9)},
        {"Calibration", "ScaleTextMargin", T::Integer, RW, I(4), I(3)},
        {"Calibration", "ScaleTextSize  ", T::Integer, RW, I(8), I(11)},
        {"Calibration", "ScaleAdjustBurn", T::Bool, RW, true, false},
        {"Calibration", "ScaleBarRatio  ", T::Integer, RW, I(40), I(30)},
        {"Calibration", "ScaleTextRatio ", T::Integer, RW, I(80), I(60)},
        {"Calibration", "AutoBarRatio", T::Integer, RW, I(20), I(25)},
        {"Calibration", "AutoBarQuantum", T::Integer, RW, I(5), I(10)},
        {"Calibration", "UseDefaults", T::Bool, RW, true, false},
        {"Calibration", "DefaultScale", T::Float, RW, 0.0, 50.0},
        {"Calibration", "DefaultUnit", T::String, RW, S("\xC2\xB5m"), S("nm")},
        {"Calibration", "DefaultPosition", T::Integer, RW, I(2), I(0)},
        {"Calibration", "DefaultShowText", T::Bool, RW, true, false},
        {"Calibration", "MarkerPersistence", T::Bool, RW, true, false},
        {"Calibration", "MarkerHitDelta", T::Integer, R, I(2), I(3)},
        {"Calibration", "MarkerGrabHandles", T::Bool, R, true, false},
        {"Calibration", "MarkerGrabDelta", T::Integer, R, I(4), I(5)},
        {"Calibration", "MarkerNibs", T::Bool, R, true, false},
        {"Calibration", "MarkerNibDelta", T::Integer, R, I(3), I(4)},
        {"Calibration", "MarkerTextEnabled", T::Bool, R, true, false},
        {"Calibration", "MarkerBurnAdjust", T::Bool, RW, true, false},
        {"Calibration", "MarkerBurnWidth", T::Integer, RW, I(2), I(3)},
        {"Calibration", "MarkerBurnDelta", T::Integer, RW, I(6), I(8)},
        {"Color", "MergeEqualize", T::Bool, RW, false, true},
        {"Color", "MergeFixBlackLevel", T::Bool, RW, false, true},
        {"Color", "MergeMaxWhiteAdjust", T::Integer, RW, I(200), I(150)},
        {"Color", "MergeCollapseToMean", T::Bool, RW, false, true},
        {"Color", "ExtractAllWhite", T::Bool, RW, false, true},
        {"Intensity", "HistogramDefBins", T::Integer, R, I(1024), I(2048)},
        {"Intensity", "HistogramMinBins", T::Integer, R, I(256), I(128)},
        {"Intensity", "HistogramAutoBins", T::Bool, R, true, false},
        {"Interface\\Windows", "ResetRibbon", T::Bool, U::WrittenFalse, false, true},
        {"Interface\\Windows", "FormMaximized", T::Bool, RW, true, false},
        {"Interface\\Windows", "FormLeft", T::Integer, RW, I(0), I(-20)},
        {"Interface\\Windows", "FormTop", T::Integer, RW, I(0), I(30)},
        {"Interface\\Windows", "FormWidth", T::Integer, RW, I(0), I(1280)},
        {"Interface\\Windows", "FormHeight", T::Integer, RW, I(0), I(900)},
        {"Interface\\Windows", "ZoomOnShow", T::Bool, RW, true, false},
        {"Interface\\Windows", "FitOnZoom", T::Bool, RW, true, false},
        {"Interface\\Windows", "PromptOnClose", T::Bool, RW, true, false},
        {"Interface\\Windows", "IconMain", T::String, R, S(), S("main.png")},
        {"Interface\\Windows", "IconImage", T::String, R, S(), S("image.png")},
        {"Interface\\Windows", "IconModule", T::String, R, S(), S("module.png")},
        {"Interface\\Windows", "IconModuleLock", T::String, R, S(), S("lock.png")},
        {"Interface\\Language", "Enabled", T::Bool, RW, true, false},
        {"Interface\\Language", "LanguageFolder", T::String, RW, S("Languages"), S("Lang")},
        {"Interface\\Language", "ResourceFolder", T::String, RW, S("Languages"), S("Res")},
        {"Interface\\Language", "CurrentFile", T::String, RW, S(), S("deutsch.lng")},
        {"Interface\\Language", "ErrorMode", T::Integer, RW, I(2), I(1)},
        {"Interface\\Tabs", "EnableHomeTab", T::Bool, RW, false, true},
        {"Interface\\Tabs", "StartupTab", T::Integer, RW, I(-1), I(3)},
        {"Interface\\Viewer", "SmoothZoom", T::Bool, RW, true, false},
        {"Interface\\Viewer", "RefreshOnRelease", T::Bool, R, false, true},
        {"Interface\\Viewer", "RefreshOnTrack", T::Bool, R, false, true},
        {"Interface\\Viewer", "DefaultFrameRate", T::Integer, RW, I(15), I(25)},
        {"Interface\\Viewer", "EnforceFrameRate", T::Bool, RW, false, true},
        {"Interface\\Viewer", "ContinuousLoop", T::Bool, RW, true, false},
        {"Interface\\Viewer", "AllowMovieTStep", T::Bool, R, false, true},
        {"Interface\\Viewer", "WheelZoomEnabled", T::Bool, RW, true, false},
        {"Interface\\Viewer", "WheelZoomDelta", T::Integer, RW, I(1), I(4)},
        {"Interface\\Viewer\\Display Modes", "DefScanMonochrome", T::Integer, RW, I(2), I(4)},
        {"Interface\\Viewer\\Display Modes", "DefScanColor", T::Integer, RW, I(2), I(5)},
        {"Interface\\Viewer\\Display Modes", "DefScanComplex", T::Integer, RW, I(2), I(1)},
        {"Interface\\Viewer\\Display Modes", "FullRangeBytes", T::Bool, RW, true, false},
        {"Interface\\Viewer\\Display Modes", "LoPercentF", T::Float, RW, 0.5, 1.25},
        {"Interface\\Viewer\\Display Modes", "HiPercentF", T::Float, RW, 99.5, 97.5},
        {"Interface\\Viewer\\Display Modes", "LockBlackToZero", T::Bool, RW, false, true},
        {"Storage", "UseOldDialogs", T::Bool, R, false, true},
        {"Storage", "UseOldFileStream", T::Bool, R, false, true},
        {"Storage", "CopyROIChordTable", T::Bool, RW, false, true},
        {"Storage", "ExifReadData", T::Bool, RW, true, false},
        {"Storage", "ExifResolveRatios", T::Bool, RW, true, false},
        {"Storage", "ExifReadMakerNote", T::Bool, RW, false, true},
        {"Storage", "JpegQuality", T::Integer, RW, I(90), I(75)},
        {"Storage", "PngCompression", T::Integer, RW, I(6), I(9)},
        {"Storage", "PngRead2BitAs", T::Integer, RW, I(4), I(2)},
        {"Storage", "TiffDpi", T::Integer, RW, I(0), I(300)},
        {"Storage", "TiffMetaData", T::Bool, RW, true, false},
        {"Storage", "TiffCompatibility", T::Bool, RW, false, true},
        {"Storage", "TiffShiftToScale", T::Bool, RW, false, true},
        {"Storage", "TiffBigThreshold", T::Int64, RW, std::int64_t(2147483647), std::int64_t(5000000000)},
        {"Storage", "XmlIgnoreCase", T::Bool, R, false, true},
        {"Storage", "XmlBinaryCode", T::Integer, R, I(1), I(0)},
        {"Storage\\Folders", "UserFolderPath", T::String, RW, S(), S("/srv/lab/Kelvra Files")},
        {"Storage\\Folders", "AutoSubFolders", T::Bool, RW, true, false},
        {"Storage\\Folders", "LastOpenFolder", T::String, RW, S(), S("/data/in")},
        {"Storage\\Folders", "LastSaveFolder", T::String, RW, S(), S("/data/out")},
        {"Storage\\Recent", "MaxRecentDocs", T::Integer, RW, I(20), I(7)},
        {"Storage\\Video", "LibAVPath", T::String, R, S(), S("/opt/av")},
        {"Storage\\Video", "LibAVFolder", T::String, R, S("LibAV64"), S("AV")},
        {"Storage\\Video", "FFMpegInput", T::String, R, S("-f frameinput -input_type bmp -pix_fmt bgr24 -r %d -s %dx%d"),
         S("-r %d -s %dx%d")},
        {"Storage\\Video", "FFMpegOutputVBR", T::String, R, S("-c %s -q:v %d -s %dx%d"), S("-c %s -q %d -s %dx%d")},
        {"Storage\\Video", "FFMpegOutputCBR", T::String, R, S("-c %s -b:v %dk -s %dx%d"), S("-c %s -b %dk -s %dx%d")},
        {"Storage\\Video", "FFMpegThreadMode", T::Integer, R, I(0), I(2)},
        {"Storage\\Video", "DefaultCodec", T::String, R, S("mpeg4"), S("h264")},
        {"Storage\\Video", "DefaultContainer", T::String, RW, S(".mp4"), S(".avi")},
        {"Storage\\Video", "DefaultFrameRate", T::Integer, RW, I(15), I(30)},
        {"Storage\\Video", "DefaultBitrate", T::Integer, RW, I(4096), I(8000)},
        {"Storage\\Video", "DefaultQuality", T::Integer, RW, I(2), I(5)},
        {"Storage\\Video", "EncodeQuality", T::Bool, RW, true, false},
        {"Storage\\Video", "MaxResolution", T::Integer, RW, I(0), I(1080)},
        {"System", "AppTitle", T::String, R, S("KELVRA"), S("Lab")},
        {"System", "AppName", T::String, R, S("KELVRA"), S("LabName")},
        {"System", "AppTag", T::String, R, S("Advanced scientific camera control"), S("Tag")},
        {"System", "Service", T::String, R, S(), S("https://example.org/support")},
        {"System", "MemoryType", T::Integer, R, I(0), I(1)},
        {"System", "MaxBuffer", T::Integer, R, I(90), I(50)},
        {"System", "MaxTimerRes", T::Bool, RW, true, false},
        {"System", "SplashMinTime", T::Integer, R, I(2000), I(500)},
        {"System", "SplashAnnotate", T::Bool, R, true, false},
        {"System", "UndoEnable", T::Bool, RW, true, false},
        {"System", "UndoMaxLevels", T::Integer, RW, I(0), I(12)},
        {"System", "UndoMinLevels", T::Integer, RW, I(0), I(2)},
        {"System", "UndoOnDisk", T::Bool, RW, true, false},
        {"System", "UndoMemSize", T::Integer, RW, I(200), I(16)},
        {"System", "UndoDiskSize", T::Integer, RW, I(512), I(64)},
        {"System", "UndoPageFile", T::String, RW, S("ZIVIZUVUZO"), S("QRS")},
        {"System", "UndoFitWindow", T::Bool, RW, true, false},
        {"System", "UpdateChecks", T::Bool, RW, true, false},
        {"System", "LastUpdate", T::Float, RW, 0.0, 46370.5},  // 14 December 2026, noon
        {"System", "InfoURL", T::String, R, S(), S("https://example.org/info.ini")},
        {"System", "HttpTimeout", T::Integer, R, I(60000), I(1000)},
        {"System", "DownloadInstaller", T::Bool, R, true, false},
        {"System", "AllowTypeDemotion", T::Bool, RW, false, true},
        {"System", "ShowShutdownErrors", T::Bool, R, false, true},
    };
    return rows;
}

// The stored form of a value.
TRegValue Encode(T Type, const TSettingValue& V) {
    // Bool and Integer share the 32-bit form, so a stored value does not tell which of the two it
    // was. An Integer keeps its bit pattern: -20 is stored as 0xFFFFFFEC.
    switch (Type) {
        case T::Bool: return TRegValue::Dword(std::get<bool>(V) ? 1 : 0);
        case T::Integer: return TRegValue::Dword(static_cast<std::uint32_t>(std::get<std::int32_t>(V)));
        // A Float is stored as the eight raw bytes of the double, so it comes back bit for bit
        // with no rounding through text.
        case T::Float: {
            const double d = std::get<double>(V);
            return TRegValue::Binary(&d, 8);
        }
        case T::String: return TRegValue::Sz(std::get<std::string>(V));
        // There is no 64-bit number form in use here; the value goes in as eight raw bytes, just
        // as a Float does, and only the setting's type tells them apart.
        case T::Int64: {
            const std::int64_t i = std::get<std::int64_t>(V);
            return TRegValue::Binary(&i, 8);
        }
    }
    // Reached only for a type without a case above.
    return {};
}

// Looks a setting up by exact key and name, trailing blanks included. The result points into the
// program's table and is null when nothing matches, which lets a test report the missing row
// itself.
const TSetting* Find(std::string_view Key, std::string_view Name) {
    for (const TSetting& s : SettingsTable())
        if (s.Key == Key && s.Name == Name) return &s;
    return nullptr;
}
const TSetting& Setting(std::string_view Key, std::string_view Name) {
    const TSetting* s = Find(Key, Name);
    // Throws instead of returning null, so a mistyped name in a test ends that test with the name
    // in the message rather than with a null access.
    if (!s) throw std::runtime_error("no setting " + std::string(Name));
    return *s;
}

// Most tests here follow one pattern: put values into the store or set them in the program, call
// ReadSettings or WriteSettings, and look at the other side. Put and SubKeys take keys relative to
// the program's own root, which Path adds.
class SettingsTest : public AppTest {
protected:
    void Put(const std::string& Key, const std::string& Name, const TRegValue& V) {
        // The key is created first, as a test may store a value before any settings have been read
        // or written.
        ASSERT_TRUE(Store().CreateKey(Path(Key)));
        ASSERT_TRUE(Store().WriteValue(Path(Key), Name, V));
    }
    std::vector<std::string> SubKeys(const std::string& Key) { return Store().KeyNames(Path(Key)); }
};

TEST_F(SettingsTest, AFirstStartGivesEveryDefaultAndCreatesTheSectionKeys) {
    ReadSettings();
    // Equal sizes catch a setting that has no row; the loop below catches a row that has no
    // setting. Neither check is enough alone.
    EXPECT_EQ(SettingsTable().size(), Rows().size());
    for (const TRow& row : Rows()) {
        const TSetting* s = Find(row.Key, row.Name);
        // An ASSERT, because the pointer is used in the lines that follow.
        ASSERT_NE(s, nullptr) << row.Key << " " << row.Name;
        EXPECT_EQ(s->Type, row.Type) << row.Name;
        EXPECT_EQ(s->Use, row.Use) << row.Name;
        EXPECT_EQ(s->Get(), row.Default) << row.Name;
        // Reading alone must create the section keys; nothing has been written at this point.
        EXPECT_TRUE(Store().KeyExists(Path(row.Key))) << row.Key;
    }
    for (const char* key : {"Calibration\\Lenses", "Calibration\\ScaleBars", "Storage\\Recent"})
        EXPECT_TRUE(Store().KeyExists(Path(key))) << key;
    // The display modes belong under Interface\Viewer, so no key of that name may appear one level
    // higher.
    EXPECT_FALSE(Store().KeyExists(Path("Interface\\Display Modes")));
    EXPECT_TRUE(Server->Lenses()->IsEmpty());
    // -1 means that no lens is active, the only possible state of an empty list.
    EXPECT_EQ(Server->Lenses()->Active(), -1);
    // The start being made is counted already, so the first one gives 1 and not 0.
    EXPECT_EQ(ShellSettings().RunCount, 1);
}

TEST_F(SettingsTest, EveryValueGoesRoundTheFileUnderItsNameAndType) {
    // Changes every setting, since a value left at its default could not be told from one that was
    // never written or read.
    for (const TRow& row : Rows()) Setting(row.Key, row.Name).Set(row.Changed);
    WriteSettings();
    // Opens the store anew, so the checks below see what reached the file and not what was held in
    // memory.
    Restart();
    for (const TRow& row : Rows()) {
        TRegValue stored;
        const bool has = Store().ReadValue(Path(row.Key), row.Name, stored);
        // Read-only settings were changed in the program too, but a write must leave them out of
        // the file.
        if (row.Use == R) {
            EXPECT_FALSE(has) << row.Name << " is read only";
            continue;
        }
        ASSERT_TRUE(has) << row.Key << " \"" << row.Name << "\"";
        // ResetRibbon was set to true above and must still be stored as false; each other written
        // setting is stored as changed.
        EXPECT_EQ(stored, Encode(row.Type, row.Use == U::WrittenFalse ? TSettingValue(false) : row.Changed))
            << row.Name;
    }
    // the blanks belong to the names
    for (const char* trimmed : {"ScaleTextSize", "ScaleBarRatio", "ScaleTextRatio", "ScaleTextSize ", "ScaleBarRatio "})
        EXPECT_FALSE(Store().ValueExists(Path("Calibration"), trimmed)) << trimmed;
    // Ties the changed value of LastUpdate to the date encoding: the whole part counts days and
    // the half is noon.
    EXPECT_DOUBLE_EQ(EncodeDateTime(2026, 12, 14, 12), 46370.5);
    // ExeName is no row of the table; WriteSettings adds it by itself. It must be the full path of
    // the running program, which Linux gives as the target of /proc/self/exe.
    TRegValue exe;
    ASSERT_TRUE(Store().ReadValue(Path("System"), "ExeName", exe));
    EXPECT_EQ(exe.Type, TRegValueType::Sz);
    EXPECT_EQ(exe.Bytes, std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(exe.Bytes.front(), '/');

    // the read-only values as the user may have stored them
    for (const TRow& row : Rows())
        if (row.Use == R) Put(row.Key, row.Name, Encode(row.Type, row.Changed));
    // Puts each setting back to its default in memory, while the store keeps the changed values.
    // Without this the checks below would pass even if ReadSettings did nothing.
    for (const TRow& row : Rows()) Setting(row.Key, row.Name).Set(row.Default);
    ReadSettings();
    for (const TRow& row : Rows())
        EXPECT_EQ(Setting(row.Key, row.Name).Get(), row.Use == U::WrittenFalse ? TSettingValue(false) : row.Changed)
            << row.Name;
}

TEST_F(SettingsTest, AValueStoredEmptyOrAsAnotherTypeKeepsItsDefault) {
    // Only four of the eight bytes of this double are stored below, to show that a Float of the
    // wrong length is refused.
    const double three = 3;
    // Each case pairs a stored value with what reading must give. A wrong type is not converted:
    // the text "50" leaves JpegQuality at 90. An XmlBinaryCode of 7 is outside the accepted values
    // and leaves 1. Unusable scan modes do not all end at their built-in 2: 9 for colour and
    // 0xFFFFFFFF, which is -1, for complex data both read as 1, while 3 for monochrome reads as 2.
    const struct {
        const char* Key;
        const char* Name;
        TRegValue Stored;
        TSettingValue Read;
    } cases[] = {
        {"Calibration", "DefaultUnit", TRegValue::Sz(""), S("\xC2\xB5m")},
        {"Interface\\Language", "LanguageFolder", TRegValue::Sz(""), S("Languages")},
        {"Interface\\Viewer\\Display Modes", "LoPercentF", TRegValue::Dword(3), 0.5},
        {"Interface\\Viewer\\Display Modes", "HiPercentF", TRegValue::Binary(&three, 4), 99.5},
        {"Storage", "JpegQuality", TRegValue::Sz("50"), I(90)},
        {"Storage", "TiffBigThreshold", TRegValue::Dword(5), std::int64_t(2147483647)},
        {"Storage", "XmlBinaryCode", TRegValue::Dword(7), I(1)},
        {"Attachments\\ROI", "GrabHandles", TRegValue::Sz("0"), true},
        {"Attachments\\ROI", "Persistent", TRegValue::Dword(7), true},  // any non-zero value
        {"Interface\\Viewer\\Display Modes", "DefScanColor", TRegValue::Dword(9), I(1)},
        {"Interface\\Viewer\\Display Modes", "DefScanMonochrome", TRegValue::Dword(3), I(2)},
        {"Interface\\Viewer\\Display Modes", "DefScanComplex", TRegValue::Dword(0xFFFFFFFF), I(1)},
    };
    // The cases name different settings, so all can be stored first and read in one go.
    for (const auto& c : cases) Put(c.Key, c.Name, c.Stored);
    ReadSettings();
    for (const auto& c : cases) EXPECT_EQ(Setting(c.Key, c.Name).Get(), c.Read) << c.Name;
}

TEST_F(SettingsTest, OneStoredFolderServesAsBoth) {
    // Only the save folder is stored, and the open folder has to take it over. The second half of
    // the test does the same the other way round.
    Put("Storage\\Folders", "LastSaveFolder", TRegValue::Sz("/data/out"));
    ReadSettings();
    EXPECT_EQ(LastOpenFolder(), "/data/out");
    EXPECT_EQ(LastSaveFolder(), "/data/out");

    Store().DeleteValue(Path("Storage\\Folders"), "LastSaveFolder");
    Put("Storage\\Folders", "LastOpenFolder", TRegValue::Sz("/data/in"));
    // Both folders still hold "/data/out" from the first read. They are emptied so that "/data/in"
    // can come only from the store.
    SetLastOpenFolder("");
    SetLastSaveFolder("");
    ReadSettings();
    EXPECT_EQ(LastOpenFolder(), "/data/in");
    EXPECT_EQ(LastSaveFolder(), "/data/in");
}

TEST_F(SettingsTest, RunCountGrowsByOnePerStart) {
    ReadSettings();
    Restart();
    // No WriteSettings is called in this test: ReadSettings itself stores the raised count, so
    // even a run that never writes its settings is counted.
    ReadSettings();
    TRegValue v;
    ASSERT_TRUE(Store().ReadValue(Path("System"), "RunCount", v));
    EXPECT_EQ(v, TRegValue::Dword(2));
    EXPECT_EQ(ShellSettings().RunCount, 2);
}

TEST_F(SettingsTest, LensesAreRewrittenAsNumberedSubkeysAndReadInNumericOrder) {
    TObjectives& lenses = *Server->Lenses();
    // Three lenses named L0 to L2 with the values 10, 20 and 30.
    for (int i = 0; i < 3; ++i) lenses.Add(TObjective::Create("L" + std::to_string(i), 10.0 * (i + 1), 1.5));
    lenses.SetActive(1);
    WriteSettings();
    EXPECT_EQ(SubKeys("Calibration\\Lenses"), (std::vector<std::string>{"0", "1", "2"}));
    // Two lenses remain, so a write that only overwrote "0" and "1" would leave the old "2"
    // behind, and the next read would bring back a lens that is not in the list. The write has to
    // drop surplus subkeys.
    lenses.Delete(0);
    WriteSettings();
    EXPECT_EQ(SubKeys("Calibration\\Lenses"), (std::vector<std::string>{"0", "1"}));

    // past ten entries the order, the active lens and the default names hold
    lenses.Clear();
    // Twelve entries give the subkeys "0" to "11". Sorted as text they would run 0, 1, 10, 11, 2,
    // and the lens of value 11 would land at index 2.
    for (int i = 0; i < 12; ++i) lenses.Add(TObjective::Create("L" + std::to_string(i), i + 1, 2));
    lenses.SetActive(10);
    WriteSettings();
    // Takes the name from one stored lens, so that reading has to make one up from its number:
    // "Lens10".
    Store().DeleteValue(Path("Calibration\\Lenses\\10"), "Name");
    // Empties the list in memory, so that what is checked below has come from the store.
    lenses.Clear();
    ReadSettings();
    ASSERT_EQ(lenses.Count(), 12);
    EXPECT_EQ(lenses.Active(), 10);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(lenses.Items(i).FName, i == 10 ? "Lens10" : "L" + std::to_string(i));
        // Lens i was made with the value i + 1, so this fails if any entry has changed its place,
        // even where the names agree.
        EXPECT_EQ(lenses.Items(i).FLens, i + 1);
        EXPECT_EQ(lenses.Items(i).FExtra, 2);
    }
}

TEST_F(SettingsTest, AScaleBarOfNoLengthIsDroppedAndTheActiveOneStaysActive) {
    TScaleBars& bars = *Server->ScaleBars();
    const std::string um = "\xC2\xB5m";
    bars.Add(TScaleInfo::Create(100, 10, 5, um, "A"));
    // The zero makes B a bar of no length. It is accepted into the list and written like the
    // others, and is dropped only when read.
    bars.Add(TScaleInfo::Create(100, 0, 5, um, "B"));
    bars.Add(TScaleInfo::Create(200, 10, 5, um, "C"));
    bars.Add(TScaleInfo::Create(300, 10, 5, "mm", "D"));
    // Index 2 is C. Once B is dropped on reading C stands at index 1, so the active index must
    // move with it; kept at 2 it would point at D.
    bars.SetActive(2);
    WriteSettings();
    TRegValue unit;
    ASSERT_TRUE(Store().ReadValue(Path("Calibration\\ScaleBars\\0"), "UnitName", unit));
    EXPECT_EQ(unit, TRegValue::Sz(um));  // stored as held, UTF-8

    bars.Clear();
    ReadSettings();
    ASSERT_EQ(bars.Count(), 3);
    EXPECT_EQ(bars.Items(0).FName, "A");
    EXPECT_EQ(bars.Items(0).FUnitName, um);
    EXPECT_EQ(bars.Items(1).FName, "C");
    EXPECT_EQ(bars.Active(), 1);  // still "C"
    EXPECT_EQ(bars.ActiveName(), "C");

    // the active bar itself dropped: none is active
    Put("Calibration\\ScaleBars\\2", "PixelLength", TRegValue::Binary("\0\0\0\0\0\0\0\0", 8));
    // The store still holds the four bars as written, with B at "1" and C at "2", because reading
    // does not renumber the subkeys. The line above gives C eight zero bytes, a length of 0.0, and
    // this one removes D, so A alone is left to read.
    Store().DeleteKey(Path("Calibration\\ScaleBars\\3"));
    ReadSettings();
    // The list was not cleared before this read, so a count of 1 also shows that reading replaces
    // the bars instead of adding to them.
    EXPECT_EQ(bars.Count(), 1);
    // The stored active bar is C, which no longer loads. No neighbour takes its place.
    EXPECT_EQ(bars.Active(), -1);
}

// Units beyond the ANSI code page, as the default unit and as a scale bar's,
// come back from the settings file as they were held.
TEST_F(SettingsTest, ScaleUnitsOfAnyScriptComeBackFromTheFile) {
    TScaleBars& bars = *Server->ScaleBars();
    // The first and third units differ only in the bytes before the m, so a conversion that folded
    // one into the other would fail here.
    for (const std::string unit : {"\xCE\xBCm", "\xC3\x85", "\xC2\xB5m", "nm"}) {
        // Adds the unit to any failure message, as the checks inside the loop are the same for
        // each one.
        SCOPED_TRACE(unit);
        ScaleDefaults().DefaultUnit = unit;
        bars.Clear();
        bars.AddActive(TScaleInfo::Create(100, 10, 5, unit, "A"));
        WriteSettings();
        TRegValue stored;
        ASSERT_TRUE(Store().ReadValue(Path("Calibration"), "DefaultUnit", stored));
        EXPECT_EQ(stored, TRegValue::Sz(unit));

        Restart();
        // Sets a default unit that is not among those tested and empties the bars, so the values
        // checked next cannot be left over from before the restart.
        ScaleDefaults().DefaultUnit = "mm";
        bars.Clear();
        ReadSettings();
        EXPECT_EQ(ScaleDefaults().DefaultUnit, unit);
        ASSERT_EQ(bars.Count(), 1);
        EXPECT_EQ(bars.Items(0).FUnitName, unit);
    }
}

TEST_F(SettingsTest, ADamagedFileGivesTheDefaultsAndTheNextWriteIsWhole) {
    // The folder is made here because the file is written by hand, before the store has saved
    // anything, and an output stream does not create folders.
    std::filesystem::create_directories(Config.Path() + "/Kelvra");
    // A good first line followed by a key line that cannot be parsed. The stream is a temporary,
    // so it is closed and its text is on disk before Restart loads the file.
    std::ofstream(Config.Path() + "/Kelvra/settings.txt") << "kelvra-settings 1\nkey \"Software\" garbage\n";
    Restart();
    ReadSettings();
    // The damage is reported through LoadMessage and not as an error from ReadSettings, which goes
    // on with the defaults.
    EXPECT_FALSE(Store().LoadMessage().empty());
    for (const TRow& row : Rows()) EXPECT_EQ(Setting(row.Key, row.Name).Get(), row.Default) << row.Name;

    SetJpegQuality(33);
    WriteSettings();
    Restart();
    EXPECT_TRUE(Store().LoadMessage().empty());
    // After the repair by writing, the file holds each setting that is written and none of the
    // read-only ones, so nothing of the damaged file limits what is saved.
    for (const TRow& row : Rows())
        EXPECT_EQ(Store().ValueExists(Path(row.Key), row.Name), row.Use != R) << row.Name;
    TRegValue q;
    ASSERT_TRUE(Store().ReadValue(Path("Storage"), "JpegQuality", q));
    EXPECT_EQ(q, TRegValue::Dword(33));
}

// The first luminance quantiser of a JPEG file (its DC step).
int FirstQuantiser(const std::string& Bytes) {
    // Finds the marker FF DB that opens a quantisation table. Two bytes of length and one of
    // precision and table number follow it, so with the marker at 20 the first quantiser is at 25,
    // which is the offset of 5 used below.
    const std::size_t dqt = Bytes.find("\xFF\xDB");
    // No table, or a file that ends before its first value, gives -1, which no quantiser can
    // equal.
    if (dqt == std::string::npos || dqt + 5 >= Bytes.size()) return -1;
    // Without the cast a quantiser above 127 would come out negative where char is signed.
    return static_cast<unsigned char>(Bytes[dqt + 5]);
}

TEST_F(SettingsTest, TheModulesWorkWithWhatWasRead) {
    // All four values are stored before ReadSettings runs and differ from the built-in 90, 1024,
    // true and 200, so each module shows whether it took what was read.
    Put("Storage", "JpegQuality", TRegValue::Dword(20));
    Put("Intensity", "HistogramDefBins", TRegValue::Dword(2048));
    Put("System", "UndoOnDisk", TRegValue::Dword(0));
    Put("System", "UndoMemSize", TRegValue::Dword(8));
    auto* undo = dynamic_cast<TUndoManager*>(Server->Undo());
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo->Heap().HeapSize(), NativeInt(512) << 20);  // made before the settings were read
    ReadSettings();

    // the undo store takes the sizes read
    EXPECT_NE(dynamic_cast<TMemoryHeap*>(&undo->Heap()), nullptr);
    // With UndoOnDisk off the heap is a memory heap, and its size is UndoMemSize in units of 2 to
    // the power 20: 8 gives 8388608 bytes. The heap is fetched again for each check, as reading
    // the settings may have replaced the earlier one.
    EXPECT_EQ(undo->Heap().HeapSize(), NativeInt(8) << 20);

    // a written JPEG has the quality read: the DC step of quality 20 is 40 (90 gives 3)
    auto* image = dynamic_cast<TImageAgent*>(Server->CreateImageAgent());
    ASSERT_NE(image, nullptr);
    TArray a = TArray::Create(dtUInt8, 1, 32, 32);
    // Gives the image changing content; the products wrap at 256 on the cast.
    for (std::int64_t i = 0; i < a.DataSize(); ++i) a.DataAs<std::uint8_t>()[i] = static_cast<std::uint8_t>(i * 7);
    image->SetImage(a);
    const std::string jpeg = Files.File("q.jpg");
    SaveAgent(image, jpeg, ffJpeg);
    // By the usual JPEG scaling, quality 20 gives 5000 / 20 = 250 percent, and the base step 16
    // becomes (16 * 250 + 50) / 100 = 40 in whole numbers. Quality 90 gives 20 percent and so 3.
    EXPECT_EQ(FirstQuantiser(Files.Read("q.jpg")), 40);

    // a histogram without a bin count has the count read
    Owned real(dtReal32, 1, 4, 4);
    // The bin count of 0 asks for the default, which is now HistogramDefBins as read, 2048 instead
    // of 1024.
    THistogram h = THistogram::Create(real.a, 0);
    EXPECT_EQ(h.GetBinCount(), 2048);
    // The histogram's data is released by hand, while the array is left to its Owned wrapper.
    h.FreeData();
}

TEST_F(SettingsTest, AnUndoStoreThatKeepsStepsKeepsItsHeap) {
    auto* undo = dynamic_cast<TUndoManager*>(Server->Undo());
    ASSERT_NE(undo, nullptr);
    auto* image = dynamic_cast<TImageAgent*>(Server->CreateImageAgent());
    image->SetImage(TArray::Create(dtUInt8, 1, 8, 8));
    // Puts one undo step into the store. Its data lies in the present heap, so changing the heap
    // now would lose it.
    ASSERT_TRUE(undo->CacheData(image, TUndoSet{ufImage}, "Step"));
    // Kept only to compare addresses; it must not be used once the heap may have been replaced.
    const THeap* heap = &undo->Heap();
    Put("System", "UndoOnDisk", TRegValue::Dword(0));
    ReadSettings();
    // The setting asks for a memory heap, but the very same heap object stays because it holds a
    // step, and the step is still counted.
    EXPECT_EQ(&undo->Heap(), heap);
    EXPECT_EQ(undo->UndoCount(), 1);
    undo->ClearUndo();
    // With the steps cleared nothing holds the old heap any more. ApplySettings now succeeds and
    // puts the setting read earlier into effect, without another ReadSettings.
    EXPECT_TRUE(undo->ApplySettings());
    EXPECT_NE(dynamic_cast<TMemoryHeap*>(&undo->Heap()), nullptr);
}

}  // namespace
}  // namespace apptest
