/*
 * Converts scale-bar lengths between pixels and physical units, looks up named calibrations and
 * lenses, and turns a calibration into an XML element and back. The conversions rest on the ratio
 * of unit length to pixel length, which falls back to 1 when the divisor is not positive. Both
 * lists search through one helper and share the active index of their base class, which is tested
 * before each use because removals can leave it past the end. The default appearance is one
 * process-wide record that callers read and change by reference.
 */
#include "core/ScaleDefs.h"

#include <cmath>

#include "core/XmlUtils.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

RESOURCE_STRING(SScalePixels, "pixels");
RESOURCE_STRING(SNewScaleBarName, "ScaleBar");

namespace {

// Nearest integer, ties to even.
double RoundEven(double v) { return std::nearbyint(v); }

// The first match wins, so a later entry with the same name is not found by name.
template <typename List, typename Same>
std::int32_t IndexWhere(const List& list, Same same) {
    for (NativeInt i = 0; i < list.Count(); ++i)
        if (same(list.Items(i))) return static_cast<std::int32_t>(i);
    return -1;
}

}  // namespace

// TScaleInfo

TScaleInfo TScaleInfo::Create(double pixels, double units, double bar, std::string_view unit, std::string_view name) {
    TScaleInfo s;
    s.FPixelLength = pixels;
    s.FUnitLength = units;
    s.FBarUnits = bar;
    s.FUnitName = unit;
    s.FName = name;
    return s;
}

TScaleInfo TScaleInfo::CreateAuto(double magnify, double pixelSize, double bar, std::int32_t binning,
                                  std::string_view unit) {
    // Written as a negated test so that NaN is rejected along with zero and negative values. With
    // pixelSize 6.5, binning 2 and magnify 10, one pixel spans 1.3 units.
    if (!(magnify > 0)) return Null();
    return Create(1, pixelSize * binning / magnify, bar, unit, {});
}

// The zero bar makes IsNull true although both lengths are set, so such a calibration is never
// painted.
TScaleInfo TScaleInfo::Pixels() { return Create(1, 1, 0, LoadResString(SScalePixels), {}); }

bool TScaleInfo::IsDefault() const {
    // Compares with the settings in force, so changing them can change the answer for an unchanged
    // calibration. The lengths, name and FShowBar play no part.
    const TScaleDefaults& d = ScaleDefaults();
    return FBarUnits == d.DefaultScale && FBarPosition == d.DefaultPosition && FShowText == d.DefaultShowText &&
           SameTextAscii(FUnitName, d.DefaultUnit);
}

TScaleDefaults& ScaleDefaults() {
    static TScaleDefaults defaults;
    return defaults;
}

std::int64_t TScaleInfo::GetBarPixels() const {
    double p = RoundEven(UnitsToPixels(FBarUnits));
    // Keeps the cast within the Int64 range, outside which it is undefined; NaN fails the test too
    // and gives 0.
    if (!(p > -9.2e18 && p < 9.2e18)) return 0;
    return static_cast<std::int64_t>(p);
}

double TScaleInfo::SetBarPixels(double p) {
    FBarUnits = PixelsToUnits(p);
    return FBarUnits;
}

std::string TScaleInfo::GetBarText() const {
    // A scale of exactly one unit per pixel counts as uncalibrated and gets no text, whatever its
    // unit.
    if (!IsCalibrated()) return {};
    return Format("%s %s", {FloatToStr(FBarUnits), FUnitName});
}

// With r = 5, a bar of 12 becomes 10 and one of 7.5 also becomes 10, since the tie 1.5 goes to the
// even 2. A bar of 0.37 is below the step, so 0.1 is used and the result is 0.4.
void TScaleInfo::RoundBarUnits(double r) {
    const double u = FBarUnits;
    // This lower limit equals the smallest step in the table, so the search below always finds
    // one.
    if (!(u >= 0.0001) || !std::isfinite(u)) return;
    double step = r;
    // A bar shorter than one step, or no usable step at all (0 would divide by
    // zero): the largest tidy step that fits the bar.
    if (!(step > 0) || !std::isfinite(step) || u / step < 1) {
        static constexpr double kSteps[] = {5, 2, 1, 0.1, 0.01, 0.001, 0.0001};
        for (double s : kSteps) {
            if (s <= u) {
                step = s;
                break;
            }
        }
    }
    FBarUnits = step * RoundEven(u / step);
}

// TScaleBars

std::string TScaleBars::ActiveName() const { return HasActive() ? Items(FActive).FName : std::string(); }

std::int32_t TScaleBars::AddActive(const TScaleInfo& value) {
    FActive = static_cast<std::int32_t>(Add(value));
    return FActive;
}

std::int32_t TScaleBars::IndexOfScaleBar(std::string_view name) const {
    return IndexWhere(*this, [&](const TScaleInfo& s) { return SameTextAscii(s.FName, name); });
}

// Returns a copy, so changes to it do not reach the list. A stored entry can itself be null;
// ContainsScaleBar tells whether the name exists.
TScaleInfo TScaleBars::FindScaleBar(std::string_view name) const {
    std::int32_t i = IndexOfScaleBar(name);
    return i < 0 ? TScaleInfo::Null() : Items(i);
}

TScaleInfo TScaleBars::ActiveScaleBar() const { return HasActive() ? Items(FActive) : TScaleInfo::Null(); }

std::string TScaleBars::UniqueName(std::string_view baseName) const {
    if (!ContainsScaleBar(baseName)) return std::string(baseName);
    // With "Cell" and "cell (1)" in the list, "Cell" yields "Cell (2)", because the lookup ignores
    // ASCII case.
    for (std::int64_t n = 1;; ++n) {
        std::string name = Format("%s (%d)", {baseName, n});
        if (!ContainsScaleBar(name)) return name;
    }
}

std::string TScaleBars::DefaultNewName() const { return UniqueName(LoadResString(SNewScaleBarName)); }

// TObjectives

std::int32_t TObjectives::IndexOfLens(std::string_view name) const {
    return IndexWhere(*this, [&](const TObjective& o) { return SameTextAscii(o.FName, name); });
}

// A miss cannot be detected with IsNull, since the unit objective has magnifications of 1; use
// IndexOfLens for that.
TObjective TObjectives::FindLens(std::string_view name) const {
    std::int32_t i = IndexOfLens(name);
    return i < 0 ? TObjective::Null() : Items(i);
}

TObjective TObjectives::ActiveLens() const { return HasActive() ? Items(FActive) : TObjective::Null(); }

// The "scalebar" element

PXmlNode ScaleInfoToXml(const TScaleInfo& info) {
    // Only a calibration without a pixel or unit length is written as Null; a
    // calibration whose bar length is 0 keeps its lengths and unit.
    const TScaleInfo s = (info.FPixelLength == 0 || info.FUnitLength == 0) ? TScaleInfo::Null() : info;
    PXmlNode node = XmlNewNode("scalebar");
    if (!node) return nullptr;
    // The chain stops at the first failure, and the partial element is then freed, so the caller
    // gets a complete element or null. FName is not written and is therefore empty after reading
    // back.
    const bool ok = XmlAddNode(node, "pixellength", XmlFloatToText(s.FPixelLength)) &&
                    XmlAddNode(node, "unitlength", XmlFloatToText(s.FUnitLength)) &&
                    XmlAddNode(node, "unitname", s.FUnitName) &&
                    XmlAddNode(node, "barunits", XmlFloatToText(s.FBarUnits)) &&
                    XmlAddNode(node, "barposition", std::to_string(s.FBarPosition)) &&
                    XmlAddNode(node, "showtext", s.FShowText ? "1" : "0") &&
                    XmlAddNode(node, "showbar", s.FShowBar ? "1" : "0");
    if (!ok) {
        XmlFreeNode(node);
        return nullptr;
    }
    return node;
}

TScaleInfo XmlToScaleInfo(PXmlNode node) {
    TScaleInfo s = TScaleInfo::Null();
    if (!node) return s;
    // Children may come in any order; unknown ones are skipped, a repeated one overrides the
    // earlier, and a missing one leaves its default, such as position 2 and both flags true.
    for (PXmlNode child : node->Nodes) {
        if (XmlIsNode(child, "pixellength")) s.FPixelLength = XmlGetFloat(child);
        else if (XmlIsNode(child, "unitlength")) s.FUnitLength = XmlGetFloat(child);
        else if (XmlIsNode(child, "unitname")) s.FUnitName = XmlGetText(child);
        else if (XmlIsNode(child, "barunits")) s.FBarUnits = XmlGetFloat(child);
        else if (XmlIsNode(child, "barposition")) s.FBarPosition = XmlGetInteger(child);
        else if (XmlIsNode(child, "showtext")) s.FShowText = XmlGetBoolean(child);
        else if (XmlIsNode(child, "showbar")) s.FShowBar = XmlGetBoolean(child);
    }
    return s;
}
