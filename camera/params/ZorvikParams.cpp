/*
 * Builds and owns the parameters of one camera, together with the names and descriptions of the
 * profiles they hold values for. Initialise clears the collection, asks the driver which native
 * parameters it offers, makes table-driven and then hand-listed parameters from that answer, and
 * sorts them by name. Both makers pass through Add, which keeps a parameter only if it initialises
 * and ties its events to the collection. Later calls on profiles, settings and metadata walk the
 * same list, so a profile index must mean the same in the names and in each parameter.
 */
#include "camera/params/ZorvikParams.h"

#include <algorithm>

#include "camera/driver/ZorvikDiagnostics.h"
#include "camera/driver/ZorvikExceptions.h"
#include "camera/driver/ZorvikLibrary.h"
#include "camera/params/ZorvikParamReadout.h"
#include "camera/params/ZorvikParamsColor.h"
#include "camera/params/ZorvikParamsNative.h"
#include "camera/params/ZorvikParamsSynthetic.h"
#include "core/RegistryHelper.h"
#include "platform/registry/SettingsStore.h"
#include "platform/text/Ansi.h"
#include "platform/text/ResourceStrings.h"

namespace {

// These four pairs become profiles 0 to 3 in this order. The driver table counts on it: its
// special cases address Live View as 1, Image as 2 and Movie as 3.
RESOURCE_STRING(SProfileCamera, "Camera");
RESOURCE_STRING(SProfileCameraDescription, "Current camera settings");
RESOURCE_STRING(SProfileLiveView, "Live View");
RESOURCE_STRING(SProfileLiveViewDescription, "Parameter values used when camera Live View is active");
RESOURCE_STRING(SProfileImage, "Image");
RESOURCE_STRING(SProfileImageDescription, "Parameter values used when capturing a single image");
RESOURCE_STRING(SProfileMovie, "Movie");
RESOURCE_STRING(SProfileMovieDescription, "Parameter values used when capturing a movie");

using N = TZorvikNativeParam;

// One driver parameter the collection makes when the camera offers it.
struct TDriverParamRow {
    // Serves both as the display name and as the key of the name sort and of the lookup by name.
    const char* Name;
    TZorvikNativeParam Member;
    TGUID ID;
    // An empty text leaves the units as the parameter itself set them.
    const char* Units;
    TParamAccess FixedAccess;  // paAuto: as the driver reports it
    bool StandardLinks;        // profile 1 its own, profiles 2 and 3 linked to it
    // Handed to the parameter's Initialise; the frame buffer size is the one row that asks for its
    // values not to be read.
    TParamInitOption InitOption;
    bool Temperature;          // the temperature kind over an integer type
    bool ClearingMode;         // profile 1 takes "pre-sequence" when offered
};

// clang-format off
const TDriverParamRow DriverParams[] = {
    {"Accumulation Capable", N::AccumulateCapable, GuidConstant("{3F372EAF-0F5C-441E-AF95-909869647029}"), "", paAuto, false, pioReadValues, false, false},
    {"Clear BoF EoF", N::BoFEoFClear, GuidConstant("{1BC64A64-2CDF-47B2-934A-31B94865C626}"), "", paAuto, false, pioReadValues, false, false},
    {"BoF EoF Count", N::BoFEoFCount, GuidConstant("{623A28F4-64CB-403F-812F-6E3E9D050426}"), "", paAuto, false, pioReadValues, false, false},
    {"BoF EoF Enabled", N::BoFEoFEnable, GuidConstant("{ECE0A697-1D39-405A-AF8A-FBF653216854}"), "", paAuto, false, pioReadValues, false, false},
    {"Camera Part Number", N::CameraPartNumber, GuidConstant("{1A7F9834-6296-457D-8C4E-798F59545BDC}"), "", paAuto, false, pioReadValues, false, false},
    {"Camera Interface Mode", N::CameraInterfaceMode, GuidConstant("{0B702C5E-34FA-4BD5-91FF-E29D6838F68F}"), "", paAuto, false, pioReadValues, false, false},
    {"Camera Interface Type", N::CameraInterfaceType, GuidConstant("{25308113-9305-4080-8E80-35356E2285EA}"), "", paAuto, false, pioReadValues, false, false},
    {"Chip Name", N::ChipName, GuidConstant("{A7D2B0FC-E397-45E4-A09C-9C2B14B62F54}"), "", paAuto, false, pioReadValues, false, false},
    {"Circular Buffer Capable", N::CircularBuffer, GuidConstant("{24404EF4-F8A9-4E98-8E4D-254BE018953D}"), "", paAuto, false, pioReadValues, false, false},
    {"Clear Cycles", N::ClearCycles, GuidConstant("{9B4043FE-A103-4D7A-9199-CCC2D8A50E00}"), "", paAuto, false, pioReadValues, false, false},
    {"Clearing Time", N::ClearingTime, GuidConstant("{22361944-4ED0-421A-AD4B-6B0E18623DA9}"), "ns", paAuto, false, pioReadValues, false, false},
    {"Clearing Mode", N::ClearMode, GuidConstant("{2976E5C3-6839-4935-8BCD-9BCF37ECD496}"), "", paAuto, true, pioReadValues, false, true},
    {"Cooling Mode", N::CoolingMode, GuidConstant("{612AF244-44E4-4FB7-A653-A32D6844E4FA}"), "", paAuto, false, pioReadValues, false, false},
    {"Device Driver Retries", N::DDRetries, GuidConstant("{35DDCF78-ECE6-4423-B39C-1AADF4D9FAEF}"), "", paAuto, false, pioReadValues, false, false},
    {"Device Driver Timeout", N::DDTimeout, GuidConstant("{5CCEE863-8AD7-4CEB-AB54-8490D463E10F}"), "ms", paAuto, false, pioReadValues, false, false},
    {"Expose Out Mode", N::ExposeOutMode, GuidConstant("{3E0201AC-BBBC-4EB0-93E7-62B604A8BF7A}"), "", paSelectable, true, pioReadValues, false, false},
    {"Fan Speed Setpoint", N::FanSpeedSetpoint, GuidConstant("{C9976DE4-0CEC-4AF6-A981-AF15F5ECCF60}"), "", paAuto, false, pioReadValues, false, false},
    {"Flash Download Capable", N::FlashDownloadCapable, GuidConstant("{A6B2147D-0620-41AC-99D8-BE053DDF5C39}"), "", paAuto, false, pioReadValues, false, false},
    {"Frame Buffer Size", N::FrameBufferSize, GuidConstant("{1639ADC7-231B-49EF-8845-48F419C20FA8}"), "", paAuto, false, pioDoNotReadValues, false, false},
    {"Frame Capable", N::FrameTransferCapable, GuidConstant("{F444FD8B-3A99-4EC2-A3B6-0F20990E9734}"), "", paAuto, false, pioReadValues, false, false},
    {"Full Well Capacity", N::FullWellCapacity, GuidConstant("{46A64A9C-79A9-410B-8058-3C63832916FC}"), "e", paAuto, false, pioReadValues, false, false},
    {"EM Gain Enabled", N::GainMultiplierEnable, GuidConstant("{46004E31-9026-4D89-BF00-BD9482961EF4}"), "", paAuto, true, pioReadValues, false, false},
    {"EM Gain Factor", N::GainMultiplierFactor, GuidConstant("{6688E8FA-7BDE-44E9-906B-76FD5AFCB19E}"), "", paAuto, true, pioReadValues, false, false},
    {"Camera Head Serial Number", N::HeadSerialNumberAlpha, GuidConstant("{B8E62301-537B-4C2E-B204-3881ED4D4145}"), "", paAuto, false, pioReadValues, false, false},
    {"IO Address", N::IOAddr, GuidConstant("{3ADBA079-0310-4B3D-A3A6-06B3FC586045}"), "", paAuto, false, pioReadValues, false, false},
    {"IO Bit Depth", N::IOBitdepth, GuidConstant("{693B7266-7DCC-4023-BB13-4CD18A458A3E}"), "bits", paAuto, false, pioReadValues, false, false},
    {"IO Direction", N::IODirection, GuidConstant("{D1525B48-06E9-4F47-B62E-76D098AB0CD9}"), "", paAuto, false, pioReadValues, false, false},
    {"IO State", N::IOState, GuidConstant("{1515B2DE-2C13-4752-9878-0153DBAFB094}"), "", paAuto, false, pioReadValues, false, false},
    {"IO Type", N::IOType, GuidConstant("{C87E57B3-3D67-4909-ADA6-5070873C3BB1}"), "", paAuto, false, pioReadValues, false, false},
    {"MPP Capable", N::MPPCapable, GuidConstant("{770E8E5F-4275-41E3-905E-16FA187C5F4B}"), "", paAuto, false, pioReadValues, false, false},
    {"Parallel Size", N::ParallelSize, GuidConstant("{7ADBD063-F3FF-4A4F-9F65-5DD4E4231E94}"), "", paReadOnly, false, pioReadValues, false, false},
    {"PCI Firmware Version", N::PCIFirmwareVersion, GuidConstant("{49781E0C-98AE-4F8C-9D52-BD075D2233C0}"), "", paAuto, false, pioReadValues, false, false},
    {"Parallel Pixel Distance", N::PixelParallelDistance, GuidConstant("{F0EC3EEF-F7E8-43FC-9903-003CB899AB87}"), "nm", paAuto, false, pioReadValues, false, false},
    {"Parallel Pixel Size", N::PixelParallelSize, GuidConstant("{7FE0022D-4C94-4E62-B567-E6A71EA56262}"), "nm", paAuto, false, pioReadValues, false, false},
    {"Serial Pixel Distance", N::PixelSerialDistance, GuidConstant("{BFC82B86-A1F3-409B-BE6B-23ACB2BA7811}"), "nm", paAuto, false, pioReadValues, false, false},
    {"Serial Pixel Size", N::PixelSerialSize, GuidConstant("{BD4CAEB9-A9C3-41D6-A378-1F751D7A6337}"), "nm", paAuto, false, pioReadValues, false, false},
    {"Parallel Clocking Mode", N::ParallelClockingMode, GuidConstant("{1397CD59-127B-4940-A768-3979B01430FD}"), "", paAuto, false, pioReadValues, false, false},
    {"Parallel Post-mask", N::Postmask, GuidConstant("{28B5C590-317D-4DF0-9871-D5C4A88C1424}"), "", paReadOnly, false, pioReadValues, false, false},
    {"Serial Post-scan", N::Postscan, GuidConstant("{24B0F4C2-0D31-43F3-AB60-B11CF077A606}"), "", paReadOnly, false, pioReadValues, false, false},
    {"Post-trigger Delay", N::PostTriggerDelay, GuidConstant("{001B167A-6B02-498C-96BB-403CCC3B413B}"), "ns", paAuto, false, pioReadValues, false, false},
    {"Preamplifier Delay", N::PreampDelay, GuidConstant("{B3684F3E-CD9F-44C5-A88D-353975D6ACF8}"), "ms", paAuto, false, pioReadValues, false, false},
    {"Preamplifier Off Control", N::PreampOffControl, GuidConstant("{1878D9B2-AACB-43FF-8044-86DC87CEC3B4}"), "ms", paAuto, false, pioReadValues, false, false},
    {"Parallel Pre-mask", N::Premask, GuidConstant("{F597E245-0142-4A51-B51A-FAD1CFCD8C39}"), "", paReadOnly, false, pioReadValues, false, false},
    {"Serial Pre-scan", N::Prescan, GuidConstant("{7550EFED-E3BA-4017-8BF8-4D28B7F6CE6A}"), "", paReadOnly, false, pioReadValues, false, false},
    {"Pre-trigger Delay", N::PreTriggerDelay, GuidConstant("{B3DABD26-DCA4-4806-918D-3AA65DAF1DDA}"), "ns", paAuto, false, pioReadValues, false, false},
    {"Product Name", N::ProductName, GuidConstant("{879479F0-15E9-4169-874A-3DEEAB376FAB}"), "", paAuto, false, pioReadValues, false, false},
    {"Serial Size", N::SerialSize, GuidConstant("{E8014C1F-07FA-47D3-8249-0F38FC2AA769}"), "", paReadOnly, false, pioReadValues, false, false},
    {"Shutter Close Delay", N::ShutterCloseDelay, GuidConstant("{3401AA32-205F-49A4-9BAB-9DA1BBF3A6E5}"), "ms", paAuto, false, pioReadValues, false, false},
    {"Shutter Open Delay", N::ShutterOpenDelay, GuidConstant("{16E9180E-BE2B-497C-B3CE-989640C2D52B}"), "ms", paAuto, false, pioReadValues, false, false},
    {"Shutter Open Mode", N::ShutterOpenMode, GuidConstant("{B4469E1F-FAE9-48EF-A56D-61AAD95FC8AA}"), "", paAuto, false, pioReadValues, false, false},
    {"Shutter Status", N::ShutterStatus, GuidConstant("{15F4C0DC-2426-4629-9E51-6AA4F218DBDE}"), "", paAuto, false, pioReadValues, false, false},
    {"Summing Well", N::SummingWell, GuidConstant("{8644205C-133D-4931-92F3-F15969ADC587}"), "", paAuto, false, pioReadValues, false, false},
    {"System Name", N::SystemName, GuidConstant("{30447CCE-5BFE-472F-AC45-A02A435897CC}"), "", paAuto, false, pioReadValues, false, false},
    {"Temperature", N::Temperature, GuidConstant("{ED583961-9257-418C-A04A-10E799EFBB0B}"), "", paAuto, false, pioReadValues, true, false},
    {"Temperature Setpoint", N::TemperatureSetpoint, GuidConstant("{3FD8E3B3-303C-45A7-98A9-4D67FF76BC7F}"), "", paAuto, false, pioReadValues, true, false},
    {"Vendor Name", N::VendorName, GuidConstant("{1700821A-9F4F-49D4-859F-4DDB7511785A}"), "", paAuto, false, pioReadValues, false, false},
};
// clang-format on

// Members never probed: they serve nothing the collection makes.
bool Probed(TZorvikNativeParam p) {
    // Being left out here means Offered stays false for these members, so a parameter that depends
    // on one of them would also need it removed from this list.
    return p != N::ExposureResolutionIndex && p != N::ReadNoise && p != N::ReadoutTime && p != N::VariableExposureTime;
}

// Strips spaces and tabs from both ends and leaves other white space alone. For a text of blanks
// only, b runs up to e and the result is empty.
std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

// Enum and Boolean fall to the default although they carry numbers, because MakeDriverParams gives
// them parameter kinds of their own.
bool IsIntegerType(TZorvikParamType t) {
    switch (t) {
    case TZorvikParamType::Int8:
    case TZorvikParamType::Int16:
    case TZorvikParamType::Int32:
    case TZorvikParamType::Int64:
    case TZorvikParamType::UInt8:
    case TZorvikParamType::UInt16:
    case TZorvikParamType::UInt32:
    case TZorvikParamType::UInt64: return true;
    default: return false;
    }
}

}  // namespace

TZorvikParams::TZorvikParams(TZorvikCameraInterface* ACamera) : fCamera(ACamera) {}

// Clear detaches the handlers while the parameters still exist; leaving it to the members'
// destructors would skip that step.
TZorvikParams::~TZorvikParams() { Clear(); }

std::string TZorvikParams::GetProfileName(std::int32_t iProfile) const {
    // The check must come before the cast to size_t, which would turn -1 into a huge index.
    if (iProfile < 0 || iProfile >= ProfileCount()) RaiseProfileIndexError(iProfile);
    return fProfileNames[std::size_t(iProfile)];
}

void TZorvikParams::SetProfileName(std::int32_t iProfile, const std::string& Value) {
    if (iProfile < 0 || iProfile >= ProfileCount()) RaiseProfileIndexError(iProfile);
    // Trimming comes before the comparison, so setting "Movie " on a profile called "Movie"
    // changes nothing and signals nothing.
    const std::string v = Trim(Value);
    if (v == fProfileNames[std::size_t(iProfile)]) return;
    fProfileNames[std::size_t(iProfile)] = v;
    SignalProfileNameChange(iProfile);
}

std::string TZorvikParams::GetProfileDescription(std::int32_t iProfile) const {
    // The bound is the description list's own size, which is the list being indexed here.
    if (iProfile < 0 || iProfile >= static_cast<std::int32_t>(fProfileDescriptions.size()))
        RaiseProfileIndexError(iProfile);
    return fProfileDescriptions[std::size_t(iProfile)];
}

void TZorvikParams::SetProfileDescription(std::int32_t iProfile, const std::string& Value) {
    if (iProfile < 0 || iProfile >= static_cast<std::int32_t>(fProfileDescriptions.size()))
        RaiseProfileIndexError(iProfile);
    const std::string v = Trim(Value);
    if (v == fProfileDescriptions[std::size_t(iProfile)]) return;
    fProfileDescriptions[std::size_t(iProfile)] = v;
    // Signalled after the new text is stored, so a listener that reads the description back gets
    // the new one.
    SignalProfileDescriptionChange(iProfile);
}

TLiveLinkAction TZorvikParams::LiveLinkAction() const {
    TZorvikSystemInterface* system = fCamera ? fCamera->ZorvikSystem() : nullptr;
    // Without a camera, or a camera without a system, linking counts as disabled.
    return system ? system->LiveLinkAction() : llaDisable;
}

void TZorvikParams::SetLiveLinkAction(TLiveLinkAction AValue) {
    // Other actions leave the profiles as they are, and the value is not stored here:
    // LiveLinkAction reads it from the camera's system.
    if (AValue != llaTwoWayEdit) return;
    for (const TGUID& id : {ExposureTimeID, BinningID, ReadoutID, ClearingModeID, ColorOutputID, ColorCalibrationID})
        if (TZorvikParamInterface* p = FindParam(id)) p->LinkAllProfiles();
}

bool TZorvikParams::WritePending() const {
    // One pending parameter is enough, and an empty collection has nothing pending.
    return std::any_of(fParams.begin(), fParams.end(), [](TZorvikParamInterface* p) { return p->WritePending(); });
}

std::int32_t TZorvikParams::AddProfile(const std::string& NewName, std::int32_t CloneProfile) {
    // Checked before anything grows, so a bad clone index leaves names, descriptions and
    // parameters untouched.
    if (CloneProfile < 0 || CloneProfile >= ProfileCount()) RaiseProfileIndexError(CloneProfile);
    fProfileNames.push_back(NewName);
    // Pads the descriptions with an empty text, so the new profile's index is valid in both lists.
    fProfileDescriptions.resize(fProfileNames.size());
    // The new profile always goes last: with four profiles the list grows to five and added is 4.
    const std::int32_t added = ProfileCount() - 1;
    for (TZorvikParamInterface* p : fParams) p->AddProfile(CloneProfile);
    // Comes after each parameter has its new profile, so listeners can use the index at once.
    SignalProfileAdd(added);
    return added;
}

void TZorvikParams::DeleteProfile(std::int32_t iProfile) {
    if (iProfile < 0 || iProfile >= ProfileCount()) RaiseProfileIndexError(iProfile);
    // Signalled before anything is removed, while the index still names the profile that is going
    // and its values can still be read. Afterwards the later profiles move down by one: deleting 1
    // of four makes the old 2 the new 1.
    SignalProfileDelete(iProfile);
    for (TZorvikParamInterface* p : fParams) p->DeleteProfile(iProfile);
    fProfileNames.erase(fProfileNames.begin() + iProfile);
    // Erasing past the end would be undefined, so the description goes only if the list reaches
    // that far.
    if (iProfile < static_cast<std::int32_t>(fProfileDescriptions.size()))
        fProfileDescriptions.erase(fProfileDescriptions.begin() + iProfile);
}

void TZorvikParams::Apply(std::int32_t iProfile) {
    // Goes in list order, which after Initialise is the order of the names. An exception from one
    // parameter ends the loop, and those after it are not applied.
    for (TZorvikParamInterface* p : fParams) p->Apply(iProfile);
}

TZorvikMetadataParamList TZorvikParams::FetchMetadata(std::int32_t iProfile) {
    TZorvikMetadataParamList list;
    // Each parameter appends what it has to say to the shared list, so the entries follow the
    // order of the parameters.
    for (TZorvikParamInterface* p : fParams) p->AddMetadata(list, iProfile);
    return list;
}

// The ID does not depend on the display name or the position in the list, which makes this the
// lookup to prefer in code.
TZorvikParamInterface* TZorvikParams::FindParam(const TGUID& FromID) const {
    for (TZorvikParamInterface* p : fParams)
        if (p->ID() == FromID) return p;
    return nullptr;
}

TZorvikParamInterface* TZorvikParams::FindParam(const std::string& FromName) const {
    // The first match wins, so if two parameters shared a name, the one earlier in the sorted list
    // would be found.
    for (TZorvikParamInterface* p : fParams)
        if (SameTextAscii(p->Name(), FromName)) return p;
    return nullptr;
}

TZorvikParamInterface* TZorvikParams::FindParam(const TZorvikParamInterface* FromParam) const {
    // Matches by ID and not by address, so a parameter of another collection finds its counterpart
    // in this one. Null gives null.
    return FromParam ? FindParam(FromParam->ID()) : nullptr;
}

std::int32_t TZorvikParams::FindProfile(const std::string& FromName) const {
    for (std::size_t i = 0; i < fProfileNames.size(); ++i)
        if (SameTextAscii(fProfileNames[i], FromName)) return static_cast<std::int32_t>(i);
    // No profile has this index, and the accessors above raise an error for it, so callers must
    // test for it first.
    return -1;
}

void TZorvikParams::Clear() {
    for (TZorvikParamInterface* p : fParams) {
        // The four removals mirror the four additions in Add; an event added there needs its
        // removal here.
        p->OnChange()->Remove(this, &TZorvikParams::HandleParamChange);
        p->OnSourceChange()->Remove(this, &TZorvikParams::HandleParamSourceChange);
        p->OnUnitsChange()->Remove(this, &TZorvikParams::HandleParamUnitsChange);
        p->OnAttributeChange()->Remove(this, &TZorvikParams::HandleParamAttributeChange);
    }
    // The plain pointers go before the objects they point to, so fParams at no time holds a
    // destroyed parameter.
    fParams.clear();
    fOwned.clear();
    fProfileNames.clear();
    fProfileDescriptions.clear();
}

void TZorvikParams::ProbeNativeParams() {
    // Starts from an empty set, so nothing offered by an earlier probe survives into this one.
    fNativeParams = TZorvikNativeParams();
    const TZorvikDiagnosticSwitches& switches = ZorvikDiagnostics();
    // Without a camera the handle is -1, and what gets offered then rests on the driver's answers
    // for it.
    const std::int16_t h = fCamera ? fCamera->Handle() : std::int16_t(-1);
    for (const TZorvikNativeParamInfo& info : ZorvikNativeParamInfo) {
        if (!Probed(info.Member)) continue;
        // Two members also depend on the diagnostic switches: actual gain must be enabled
        // explicitly, while colour mode counts unless the switch says to ignore it. Skipping
        // colour mode here also keeps out the three parameters that need it.
        if (info.Member == N::ActualGain && !switches.EnableActualGainParam) continue;
        if (info.Member == N::ColorMode && switches.IgnoreColorCapability) continue;
        // Set to zero first because the driver may fill fewer than eight bytes; only the low 16
        // bits are tested below.
        std::uint64_t avail = 0;
        // A query that fails counts as not offered, the same as an answer of zero; the loop goes
        // on with the next member.
        if (!qv_get_param(h, info.ID, TZorvikParamAttribute::Avail, &avail))
            qv_error_code();
        else if (static_cast<std::uint16_t>(avail) != 0)
            fNativeParams.Include(info.Member);
    }
}

// Takes ownership either way: a parameter that fails to initialise is destroyed on return and null
// is given back, so one failure does not stop the others from being made.
TZorvikParam* TZorvikParams::Add(std::unique_ptr<TZorvikParam> AParam, TParamInitOption InitOption) {
    try {
        // Runs before the handlers are attached and the lists grow, so changes made while
        // initialising do not reach the collection and a failed parameter leaves no trace in it.
        AParam->Initialise(InitOption);
    } catch (const EZorvikParamFail& e) {
        // The diagnostic switch decides only whether the failure is reported; the parameter is
        // dropped in both cases.
        if (ZorvikDiagnostics().ReportCameraStartupFailures) e.Resolve();
        return nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
    // Taken before AParam is moved into fOwned below, after which AParam is null.
    TZorvikParam* p = AParam.get();
    p->OnChange()->Add(this, &TZorvikParams::HandleParamChange);
    p->OnSourceChange()->Add(this, &TZorvikParams::HandleParamSourceChange);
    p->OnUnitsChange()->Add(this, &TZorvikParams::HandleParamUnitsChange);
    p->OnAttributeChange()->Add(this, &TZorvikParams::HandleParamAttributeChange);
    // fParams is the list that is walked and sorted, while fOwned only keeps the objects alive;
    // both must receive each parameter.
    fParams.push_back(p);
    fOwned.push_back(std::move(AParam));
    return p;
}

// Picks the parameter class from the type the driver reports and not from the table, so one row
// can serve cameras that report different types for it.
void TZorvikParams::MakeDriverParams() {
    const std::int16_t h = fCamera ? fCamera->Handle() : std::int16_t(-1);
    for (const TDriverParamRow& row : DriverParams) {
        if (!Offered(row.Member)) continue;
        const std::uint32_t id = ZorvikNativeParamID(row.Member);
        std::uint64_t access = 0, type = 0;
        // If either query fails the row is skipped, and the remaining rows are still tried.
        if (!qv_get_param(h, id, TZorvikParamAttribute::Access, &access) ||
            !qv_get_param(h, id, TZorvikParamAttribute::Type, &type)) {
            qv_error_code();
            continue;
        }
        // Only the low 16 bits of the answer carry the type, as with the availability test in the
        // probe.
        const TZorvikParamType kind = static_cast<TZorvikParamType>(static_cast<std::uint16_t>(type));
        std::unique_ptr<TZorvikParam> p;
        if (row.Temperature) {
            // A temperature row of a type that is not an integer makes nothing, instead of falling
            // through to the general kinds.
            if (IsIntegerType(kind)) p = std::make_unique<TZorvikParamTemperature>(this, row.ID, row.Name, id);
        } else if (IsIntegerType(kind)) {
            p = std::make_unique<TZorvikParamInteger>(this, row.ID, row.Name, id);
        } else if (kind == TZorvikParamType::Float64) {
            p = std::make_unique<TZorvikParamFloat>(this, row.ID, row.Name, id);
        } else if (kind == TZorvikParamType::Enum) {
            p = std::make_unique<TZorvikParamEnum>(this, row.ID, row.Name, id);
        } else if (kind == TZorvikParamType::Boolean) {
            p = std::make_unique<TZorvikParamBoolean>(this, row.ID, row.Name, id);
        } else if (kind == TZorvikParamType::CharPtr) {
            p = std::make_unique<TZorvikParamString>(this, row.ID, row.Name, id);
        }
        // Still null when the type matched no kind above, so the row has no parameter.
        if (!p) continue;
        // Set before Add, so the fixed access is already in place when Initialise runs.
        if (row.FixedAccess != paAuto) p->SetAccess(row.FixedAccess);
        TZorvikParam* added = Add(std::move(p), row.InitOption);
        // Null here means that Initialise failed and the object is gone; p was moved from and must
        // not be used either.
        if (!added) continue;
        if (*row.Units) added->SetSimpleUnits(row.Units);
        // Read after Initialise, because for paAuto rows the access is the one the driver reports.
        const TParamAccess a = added->Access();
        const bool settable = a == paReadWrite || a == paSelectable || a == paWriteOnly;
        // What remains of the loop edits profiles, which makes sense only for a parameter that can
        // be set.
        if (!settable) continue;
        if (row.StandardLinks) {
            // Live View gets its own value while Image and Movie link to it, so a later change to
            // Live View carries over to them until they are unlinked.
            added->SetSource(1, psUser);
            added->SetSource(2, psLink);
            added->SetSource(3, psLink);
        }
        // The value is set only on an enum that supports it; otherwise profile 1 keeps the value
        // it has. The row using this flag has StandardLinks too, so profiles 2 and 3 are already
        // linked when profile 1 changes.
        if (row.ClearingMode)
            if (auto* e = dynamic_cast<TZorvikParamEnum*>(added);
                e && e->Supports(static_cast<std::uint32_t>(TZorvikClearMode::PreSequence)))
                e->SetValue(1, static_cast<std::uint32_t>(TZorvikClearMode::PreSequence));
    }
}

void TZorvikParams::MakeSyntheticParams() {
    // The result of Add is dropped on purpose: a parameter that fails to initialise is simply
    // absent, and lookups for it give null.
    auto add = [&](std::unique_ptr<TZorvikParam> p) { Add(std::move(p), pioReadValues); };
    if (Offered(N::CameraFirmwareVersion)) add(std::make_unique<TZorvikParamCameraFirmwareVersion>(this));
    if (Offered(N::DDVersion)) add(std::make_unique<TZorvikParamDeviceDriverVersion>(this));
    // Parameters without a condition are tried on each camera; the others need the native
    // parameters they are built on, as found by the probe.
    add(std::make_unique<TZorvikParamCaptureRegion>(this));
    add(std::make_unique<TZorvikParamDataDestination>(this));
    if (Offered(N::CircularBuffer)) add(std::make_unique<TZorvikParamMinCircularBufferFrames>(this));
    add(std::make_unique<TZorvikParamExposureTime>(this));
    add(std::make_unique<TZorvikParamImageTrigger>(this));
    add(std::make_unique<TZorvikParamMovieDuration>(this));
    add(std::make_unique<TZorvikParamMovieFrameCount>(this));
    add(std::make_unique<TZorvikParamMovieMethod>(this));
    add(std::make_unique<TZorvikParamMovieTimeLapseInterval>(this));
    add(std::make_unique<TZorvikParamMovieTrigger>(this));
    // Offering the port is only the first hurdle: the readout parameter aborts its own Initialise
    // when the camera has no current port, speed or gain.
    if (Offered(N::ReadoutPort)) add(std::make_unique<TZorvikParamReadout>(this));
    if (Offered(N::ColorMode)) {
        add(std::make_unique<TZorvikParamColorLayout>(this));
        add(std::make_unique<TZorvikParamColorCalibration>(this));
        add(std::make_unique<TZorvikParamColorOutput>(this));
    }
    // Stands outside the colour block, so it is made for cameras without a colour mode as well.
    add(std::make_unique<TZorvikParamColorCapable>(this));
    add(std::make_unique<TZorvikParamBinning>(this));
    // A size has two directions, and one alone is not enough; the same holds for the pixel
    // distances and pixel sizes below.
    if (Offered(N::ParallelSize) && Offered(N::SerialSize)) add(std::make_unique<TZorvikParamCCDSizes>(this));
    if (Offered(N::PixelParallelDistance) && Offered(N::PixelSerialDistance))
        add(std::make_unique<TZorvikParamPixelCenters>(this));
    if (Offered(N::PixelParallelSize) && Offered(N::PixelSerialSize)) add(std::make_unique<TZorvikParamPixelSizes>(this));
}

// The order matters: the probe fills the set that both makers consult through Offered, and the
// profile names stand before any parameter is made, since the makers address profiles 1 to 3.
void TZorvikParams::Initialise() {
    Clear();
    ProbeNativeParams();
    fProfileNames = {LoadResString(SProfileCamera), LoadResString(SProfileLiveView), LoadResString(SProfileImage),
                     LoadResString(SProfileMovie)};
    fProfileDescriptions = {LoadResString(SProfileCameraDescription), LoadResString(SProfileLiveViewDescription),
                            LoadResString(SProfileImageDescription), LoadResString(SProfileMovieDescription)};
    MakeDriverParams();
    MakeSyntheticParams();
    // Only fParams is sorted; fOwned keeps the order of creation. Being stable, the sort leaves
    // parameters with equal names in the order they were made.
    std::stable_sort(fParams.begin(), fParams.end(), [](TZorvikParamInterface* a, TZorvikParamInterface* b) {
        return CompareTextAscii(a->Name(), b->Name()) < 0;
    });
}

void TZorvikParams::WriteOptions(const std::string& Root) {
    TSettingsBatch batch;  // one save for every parameter's keys
    TRegistryHelper registry;
    // Each name is stored under its index, so "0" holds the first profile's name. If this key
    // cannot be opened the names are skipped, but the settings below are still tried.
    if (registry.OpenRootKey(Root, "Profiles", true))
        for (std::size_t i = 0; i < fProfileNames.size(); ++i) registry.PutString(std::to_string(i), fProfileNames[i]);
    if (!registry.OpenRootKey(Root, "Settings", true)) return;
    // The path is taken after the key is opened, and the leading backslash is added here, so each
    // parameter gets the same complete starting point.
    const std::string settings = "\\" + registry.CurrentPath();
    for (TZorvikParamInterface* p : fParams) p->WriteOptions(settings);
}

// Reads the parameters' settings only; profile names stay as they are in memory. Parameters must
// exist by now, so Initialise comes first, and on an empty collection the loop does nothing.
void TZorvikParams::ReadOptions(const std::string& Root) {
    TSettingsBatch batch;  // one save for the keys the parameters make
    TRegistryHelper registry;
    // Without the settings key the parameters keep their present values.
    if (!registry.OpenRootKey(Root, "Settings", true)) return;
    const std::string settings = "\\" + registry.CurrentPath();
    for (TZorvikParamInterface* p : fParams) p->ReadOptions(settings);
}
