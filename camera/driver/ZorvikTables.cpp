/*
 * Discovers a camera's readout choices by stepping the camera through them. Initialise selects one
 * port after another and the constructors nest from there: a port builds its speed table, a speed
 * its gain table, and the values read depend on what is selected at that moment. Construction
 * order is therefore part of the logic. The speed and gain walks set back the index they found
 * before the level above moves on, and a failed restore is recorded in the shared port table.
 * Tables own their entries; the selected and default pointers merely refer into those lists.
 */
#include "camera/driver/ZorvikTables.h"

#include <algorithm>
#include <vector>

#include "camera/driver/ZorvikDiagnostics.h"
#include "camera/driver/ZorvikLibrary.h"
#include "platform/text/Ansi.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

namespace {

RESOURCE_STRING(SZorvikRateKHz, "%d kHz");
RESOURCE_STRING(SZorvikRateMHzFraction, "%0.3f MHz");
RESOURCE_STRING(SZorvikRateMHz, "%d MHz");
RESOURCE_STRING(SZorvikPixelTime, "%d ns");
RESOURCE_STRING(SZorvikBits, "%d bits");
RESOURCE_STRING(SZorvikSpeedName, "%s, %s");
RESOURCE_STRING(SZorvikGain, "%d e/ADU");
RESOURCE_STRING(SZorvikSystemGain, "System Gain %d");

// "Chip Name", whose default text selects the fixed offset of a few sensors.
constexpr TGUID ChipNameID = GuidConstant("{A7D2B0FC-E397-45E4-A09C-9C2B14B62F54}");
// Also bounds the port names read in Initialise, not just gain names.
constexpr std::uint32_t MaxGainNameLength = 4096;

// A null camera becomes handle -1, so the helpers below need no null check of their own.
std::int16_t HandleOf(TZorvikCameraInterface* camera) { return camera ? camera->Handle() : std::int16_t(-1); }

// A 16-bit signed attribute; false when the call fails.
bool GetInt16(TZorvikCameraInterface* camera, std::uint32_t id, TZorvikParamAttribute attribute, std::int16_t& out) {
    // The buffer is zeroed and wider than the value, so a driver that writes more than two bytes
    // stays inside it. The cast keeps the low 16 bits, which are the first two bytes on a
    // little-endian machine.
    std::uint64_t buffer = 0;
    if (!qv_get_param(HandleOf(camera), id, attribute, &buffer)) return false;
    out = static_cast<std::int16_t>(buffer);
    return true;
}

bool SetInt16(TZorvikCameraInterface* camera, std::uint32_t id, std::int32_t value) {
    // The driver takes the value by address, so it has to be a real 16-bit variable. Callers pass
    // indices that came from 16-bit limits, so nothing is lost in the narrowing.
    const std::int16_t v = static_cast<std::int16_t>(value);
    return qv_set_param(HandleOf(camera), id, &v) != 0;
}

// Walks the indices of a 16-bit index parameter from its minimum to its
// maximum (at most MaxZorvikReadoutEntries of them), calling Make for each
// index the camera accepts, then sets the current index back. Returns the
// current index, or false when the range cannot be read.
template <class F>
bool WalkIndices(TZorvikCameraInterface* camera, std::uint32_t id, TZorvikPortTable* root, std::int16_t& current,
                 F Make) {
    std::int16_t lo = 0, hi = 0;
    if (!GetInt16(camera, id, TZorvikParamAttribute::Min, lo) || !GetInt16(camera, id, TZorvikParamAttribute::Max, hi) ||
        !GetInt16(camera, id, TZorvikParamAttribute::Current, current))
        return false;
    // Worked out in 32 bits so that neither the sum nor the loop counter can wrap at 32767. With
    // lo 0 and hi 1000 the walk ends at 255; with lo 1 and hi 3 it ends at 3; with hi below lo it
    // makes no step.
    const std::int32_t last = std::min<std::int32_t>(hi, std::int32_t(lo) + MaxZorvikReadoutEntries - 1);
    // Make has to run while index i is still selected, because the objects it builds read driver
    // values for the current selection.
    for (std::int32_t i = lo; i <= last; ++i)
        if (SetInt16(camera, id, i))
            Make(i);
        else
            qv_error_code();
    // Reached even when some or all indices were refused. A failed restore is noted in the root
    // but does not fail the walk, so the entries already built are kept.
    if (!SetInt16(camera, id, current)) {
        qv_error_code();
        if (root) root->NoteRestoreFailure();
    }
    return true;
}

template <class TList, class TEntry>
bool IsEntryOf(const TList& list, const TEntry* entry) {
    // Compares addresses, not contents. Null or an entry of another table matches nothing, so the
    // setters that use this leave their selection unchanged for such a pointer.
    return std::any_of(list.begin(), list.end(), [&](const auto& e) { return e.get() == entry; });
}

}  // namespace

// ---------------------------------------------------------------------------
// TZorvikADC

TZorvikADC::TZorvikADC(TZorvikCameraInterface* ACamera, TZorvikADCTable* ATable, std::int32_t AGainIndex)
    : fCamera(ACamera), fADCTable(ATable), fGainIndex(AGainIndex) {
    // The table is still inside its own constructor here, but its root and speed were set in the
    // initialiser list, before the walk that creates this object.
    TZorvikPortTable* root = ATable->Root();
    auto available = [&](TZorvikNativeParam p) { return root && root->Available(p); };
    if (available(TZorvikNativeParam::ActualGain)) {
        std::uint64_t buffer = 0;
        if (qv_get_param(HandleOf(fCamera), PARAM_ACTUAL_GAIN, TZorvikParamAttribute::Current, &buffer))
            fGain = static_cast<std::uint16_t>(buffer);
        else
            qv_error_code();
    }
    if (available(TZorvikNativeParam::GainName) && !ZorvikDiagnostics().DisableGainNameEnumeration) {
        std::uint64_t lengthBuffer = 0;
        if (!qv_get_param(HandleOf(fCamera), PARAM_GAIN_NAME, TZorvikParamAttribute::Count, &lengthBuffer)) {
            qv_error_code();
        } else {
            // a length of 0 is no name; an absurd one is not believed
            const std::uint32_t length = static_cast<std::uint32_t>(lengthBuffer);
            // The length counts the terminator, as the copy below takes at most length - 1
            // characters; a length of 1 is therefore an empty name.
            if (length > 1 && length <= MaxGainNameLength) {
                // Sized for the largest accepted length plus one and zero-filled, so the text is
                // terminated even if the driver does not do it.
                std::vector<char> buffer(MaxGainNameLength + 1, 0);
                if (qv_get_param(HandleOf(fCamera), PARAM_GAIN_NAME, TZorvikParamAttribute::Current, buffer.data())) {
                    std::size_t n = 0;
                    while (n < length - 1 && buffer[n] != 0) ++n;
                    fGainName = AnsiToUtf8(std::string_view(buffer.data(), n));
                } else {
                    qv_error_code();
                }
            }
        }
    }
    if (available(TZorvikNativeParam::ADCOffset)) {
        // Stays empty without a camera, a collection or the parameter; no sensor below then
        // matches and the offset is asked from the driver.
        std::string chip;
        if (TZorvikParamsInterface* params = fCamera ? fCamera->Params() : nullptr)
            if (TZorvikParamInterface* p = params->FindParam(ChipNameID)) chip = p->DefaultAsString();
        const bool fixed = SameTextAscii(chip, "ICX695") || SameTextAscii(chip, "ICX825") ||
                           SameTextAscii(chip, "ICX674");
        std::int16_t offset = 0;
        // Needs the speed's pixel time, which TZorvikSpeed reads before it builds its gain table.
        // A listed sensor at 20 ns gets 100 without a driver call; at other pixel times it is read
        // like the rest.
        if (fixed && ATable->Speed()->PixelTime() == 20) {
            fOffset = fDefaultOffset = 100;
        } else if (GetInt16(fCamera, PARAM_ADC_OFFSET, TZorvikParamAttribute::Current, offset)) {
            fOffset = fDefaultOffset = offset;
        } else {
            qv_error_code();
        }
    }
}

TZorvikSpeedInterface* TZorvikADC::Speed() const { return fADCTable->Speed(); }

std::string TZorvikADC::GainName() const {
    if (!fGainName.empty()) return fGainName;
    // The gain was read as an unsigned 16-bit number, so this means 0: not offered, not readable
    // or reported as 0. Index 2 then gives "System Gain 2", while a gain of 4 gives "4 e/ADU".
    if (fGain <= 0) return Format(LoadResString(SZorvikSystemGain), {fGainIndex});
    return GainAsString();
}

std::string TZorvikADC::GainAsString() const { return Format(LoadResString(SZorvikGain), {fGain}); }

// ---------------------------------------------------------------------------
// TZorvikADCTable

TZorvikADCTable::TZorvikADCTable(TZorvikCameraInterface* ACamera, TZorvikSpeedInterface* ASpeed,
                                 TZorvikPortTable* ARoot)
    : fCamera(ACamera), fSpeed(ASpeed), fRoot(ARoot) {
    if (!fRoot || !fRoot->Available(TZorvikNativeParam::GainIndex)) return;
    std::int16_t current = 0;
    if (!WalkIndices(fCamera, PARAM_GAIN_INDEX, fRoot, current,
                     [&](std::int32_t i) { fList.push_back(std::make_unique<TZorvikADC>(fCamera, this, i)); }))
        return;
    // Null when the camera refused its own current index during the walk, since that index then
    // has no entry.
    fDefaultADC = fADC = FindADC(current);
}

void TZorvikADCTable::SetADC(TZorvikADCInterface* AValue) {
    if (IsEntryOf(fList, AValue)) fADC = AValue;
}

TZorvikADCInterface* TZorvikADCTable::FindADC(std::int32_t GainIndex) const {
    for (const auto& e : fList)
        if (e->GainIndex() == GainIndex) return e.get();
    return nullptr;
}

// ---------------------------------------------------------------------------
// TZorvikSpeed

TZorvikSpeed::TZorvikSpeed(TZorvikCameraInterface* ACamera, TZorvikSpeedTable* ATable, std::int32_t ASpeedIndex,
                           TZorvikPortTable* ARoot)
    : fCamera(ACamera), fSpeedTable(ATable), fSpeedIndex(ASpeedIndex) {
    std::int16_t v = 0;
    if (ARoot && ARoot->Available(TZorvikNativeParam::BitDepth)) {
        if (GetInt16(fCamera, PARAM_BIT_DEPTH, TZorvikParamAttribute::Current, v))
            fBits = v;
        else
            qv_error_code();
    }
    if (ARoot && ARoot->Available(TZorvikNativeParam::PixelTime)) {
        // The helper delivers a signed number; the cast restores the upper half of the range. A
        // pixel time of 40000 arrives as -25536 and becomes 40000 again.
        if (GetInt16(fCamera, PARAM_PIX_TIME, TZorvikParamAttribute::Current, v))
            fPixelTime = static_cast<std::uint16_t>(v);
        else
            qv_error_code();
    }
    // Must stay last: the gain objects ask this speed for its pixel time while they are being
    // built.
    fADCTable = std::make_unique<TZorvikADCTable>(fCamera, this, ARoot);
}

TZorvikPortInterface* TZorvikSpeed::Port() const { return fSpeedTable->Port(); }

std::string TZorvikSpeed::Name() const {
    return Format(LoadResString(SZorvikSpeedName), {RateAsString(), BitsAsString()});
}

// Pixel time is in nanoseconds, so 20 gives 50000000 and 30 gives 33333333, the fraction being cut
// off. The largest result, at 1 ns, still fits 32 bits.
std::int32_t TZorvikSpeed::Rate() const { return fPixelTime > 0 ? 1000000000 / fPixelTime : 0; }

std::string TZorvikSpeed::PixelTimeAsString() const { return Format(LoadResString(SZorvikPixelTime), {fPixelTime}); }

std::string TZorvikSpeed::RateAsString() const {
    const std::int32_t rate = Rate();
    // 1000 ns is exactly 1000000 and shows as "1000 kHz"; an unknown pixel time shows as "0 kHz".
    // Above that, 30 ns gives "33.333 MHz" and 20 ns gives "50 MHz".
    if (rate <= 1000000) return Format(LoadResString(SZorvikRateKHz), {rate / 1000});
    if (rate % 1000000 != 0) return Format(LoadResString(SZorvikRateMHzFraction), {double(rate) / 1000000.0});
    return Format(LoadResString(SZorvikRateMHz), {rate / 1000000});
}

std::string TZorvikSpeed::BitsAsString() const { return Format(LoadResString(SZorvikBits), {fBits}); }

// ---------------------------------------------------------------------------
// TZorvikSpeedTable

TZorvikSpeedTable::TZorvikSpeedTable(TZorvikCameraInterface* ACamera, TZorvikPortInterface* APort,
                                     TZorvikPortTable* ARoot)
    : fCamera(ACamera), fPort(APort), fRoot(ARoot) {
    if (!fRoot || !fRoot->Available(TZorvikNativeParam::SpeedTableIndex)) return;
    std::int16_t current = 0;
    // Each step runs a complete gain walk inside the TZorvikSpeed constructor, which sets the gain
    // index back before the next speed is selected.
    if (!WalkIndices(fCamera, PARAM_SPDTAB_INDEX, fRoot, current, [&](std::int32_t i) {
            fList.push_back(std::make_unique<TZorvikSpeed>(fCamera, this, i, fRoot));
        }))
        return;
    fDefaultSpeed = fSpeed = FindSpeed(current);
}

void TZorvikSpeedTable::SetSpeed(TZorvikSpeedInterface* AValue) {
    if (IsEntryOf(fList, AValue)) fSpeed = AValue;
}

TZorvikSpeedInterface* TZorvikSpeedTable::FindSpeed(std::int32_t SpeedIndex) const {
    for (const auto& e : fList)
        if (e->SpeedIndex() == SpeedIndex) return e.get();
    return nullptr;
}

// ---------------------------------------------------------------------------
// TZorvikPort

TZorvikPort::TZorvikPort(TZorvikCameraInterface* ACamera, TZorvikPortTable* ATable, std::uint32_t AValue,
                         const std::string& AName)
    : fCamera(ACamera), fValue(AValue), fName(AName) {
    fSpeedTable = std::make_unique<TZorvikSpeedTable>(fCamera, this, ATable);
}

// ---------------------------------------------------------------------------
// TZorvikPortTable

bool TZorvikPortTable::Available(TZorvikNativeParam Param) const {
    // Without a camera or a parameter collection nothing counts as available, so the tables stay
    // empty.
    TZorvikParamsInterface* params = fCamera ? fCamera->Params() : nullptr;
    return params && params->NativeParams().Contains(Param);
}

void TZorvikPortTable::SetPort(TZorvikPortInterface* AValue) {
    if (IsEntryOf(fList, AValue)) fPort = AValue;
}

TZorvikPortInterface* TZorvikPortTable::FindPort(std::uint32_t Value) const {
    // Looks for the driver's value, not the position in the list; of several ports with one value
    // the first is returned.
    for (const auto& e : fList)
        if (e->Value() == Value) return e.get();
    return nullptr;
}

void TZorvikPortTable::Initialise() {
    if (!fCamera) return;
    // Cleared before the list, since both point at entries the list owns. Pointers to ports,
    // speeds or gains that callers kept from an earlier run are invalid from here on.
    fPort = fDefaultPort = nullptr;
    fList.clear();
    fRestoreFailed = false;
    if (!Available(TZorvikNativeParam::ReadoutPort) || !Available(TZorvikNativeParam::SpeedTableIndex) ||
        !Available(TZorvikNativeParam::GainIndex))
        return;
    const std::int16_t h = fCamera->Handle();
    std::uint64_t countBuffer = 0, currentBuffer = 0;
    if (!qv_get_param(h, PARAM_READOUT_PORT, TZorvikParamAttribute::Count, &countBuffer)) {
        qv_error_code();
        return;
    }
    // the count as a 16-bit signed number, as many entries as a level takes
    const std::int32_t count =
        std::min<std::int32_t>(static_cast<std::int16_t>(countBuffer), MaxZorvikReadoutEntries);
    // A reported count of 40000 turns negative as a 16-bit number and ends here; 70000 turns into
    // 4464 and is limited to 256.
    if (count <= 0) return;
    // Read before the loop, which changes the port. If it fails, the function leaves without
    // having touched the selection, as there would be nothing to go back to.
    if (!qv_get_param(h, PARAM_READOUT_PORT, TZorvikParamAttribute::Current, &currentBuffer)) {
        qv_error_code();
        return;
    }
    const std::uint32_t current = static_cast<std::uint32_t>(currentBuffer);
    std::vector<char> name;
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint32_t length = 0, value = 0;
        // Rejecting length 0 also keeps length - 1 below from wrapping around. A bad entry costs
        // just that port.
        if (!qv_enum_str_length(h, PARAM_READOUT_PORT, std::uint32_t(i), &length) || length == 0 ||
            length > MaxGainNameLength) {
            qv_error_code();
            continue;
        }
        name.assign(length, 0);
        // The port has to be selected before TZorvikPort is constructed, because its speed table
        // is read from the selected port.
        if (!qv_get_enum_param(h, PARAM_READOUT_PORT, std::uint32_t(i), &value, name.data(), length) ||
            !qv_set_param(h, PARAM_READOUT_PORT, &value)) {
            qv_error_code();
            continue;
        }
        std::size_t n = 0;
        while (n < length - 1 && name[n] != 0) ++n;
        fList.push_back(std::make_unique<TZorvikPort>(fCamera, this, value, AnsiToUtf8(std::string_view(name.data(), n))));
    }
    fDefaultPort = fPort = FindPort(current);
    // Runs after the whole tree is built, whether or not the current port made it into the list.
    if (!qv_set_param(h, PARAM_READOUT_PORT, &current)) {
        qv_error_code();
        fRestoreFailed = true;
    }
}
