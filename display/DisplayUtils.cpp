/*
 * Converts display modes and settings to and from text: short names for the XML elements, long
 * names from resource strings for lists, and the XML elements themselves. DisplaySettingsToXml
 * nests the element made by DisplayModeToXml, and DisplaySettingsFromXml hands that element back
 * to DisplayModeFromXml. Reading starts from default values and leaves a field alone when its
 * number does not parse, while an unknown name selects a fallback value. Writing gives null when a
 * required entry cannot be added, but drops optional groups such as the region or the range and
 * carries on. The short names and the scalar text forms are a format shared by both directions, so
 * a change on one side needs the same change on the other.
 */
#include "display/DisplayUtils.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/TypeUtils.h"
#include "core/XmlUtils.h"
#include "platform/text/Ansi.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

namespace {

RESOURCE_STRING(SScanModeAbsolute, "Absolute");
RESOURCE_STRING(SScanModeHistogram, "Histogram");
RESOURCE_STRING(SScanModeRandom, "Random samples");
RESOURCE_STRING(SScanModeFixed, "Fixed range");
RESOURCE_STRING(SScanModeFull, "Full range");
RESOURCE_STRING(SScanTypeComplete, "Entire image");
RESOURCE_STRING(SScanTypeRegion, "Region of interest");

// One shared instance, built on first use. The reals formatted here take it explicitly, so that
// stored text does not follow the regional settings.
const TFormatSettings& PointSettings() {
    static const TFormatSettings s{'.', ','};
    return s;
}

// ---- numbers in element texts --------------------------------------------------------

bool ReadInt64(PXmlNode node, std::int64_t& value) { return TryStrToInt64(XmlGetText(node), value); }

// An integer that a 32-bit field can hold.
bool ReadInt32(PXmlNode node, std::int32_t& value) {
    std::int64_t v;
    // A number outside 32 bits is refused and value stays as it was: 3000000000 fails here, while
    // ReadClampedInt32 turns it into 2147483647.
    if (!ReadInt64(node, v) || v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<std::int32_t>(v);
    return true;
}

// An integer clamped into the 32-bit range (frame indices and intervals, which
// Validate and the viewer bring into range).
bool ReadClampedInt32(PXmlNode node, std::int32_t& value) {
    std::int64_t v;
    if (!ReadInt64(node, v)) return false;
    value = static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
    return true;
}

bool ReadFiniteFloat(std::string_view text, double& value) {
    double v;
    // Infinities and NaN count as failures. Parsing goes into a local first, so value keeps its
    // old content when the result is false.
    if (!XmlTextToFloat(text, v) || !std::isfinite(v)) return false;
    value = v;
    return true;
}

// The shortest of 8, 15 or 17 significant digits that reads back as the value.
std::string RealText(double v) {
    // 0.1 already survives 8 digits, 0.1234567891 needs 15, and 1/3 needs the final 17, which is
    // enough for any finite double.
    for (int digits : {8, 15}) {
        std::string s = FloatToStrGeneral(v, digits, PointSettings());
        double back;
        if (XmlTextToFloat(s, back) && back == v) return s;
    }
    return FloatToStrGeneral(v, 17, PointSettings());
}

// The text forms of the scalar kinds ("%d", a real, "re + iim" / "re - iim",
// "(r, g, b)"), reals with a decimal point.
std::string ScalarText(const TScalar& s) {
    switch (s.DataType()) {
        case stInteger: return std::to_string(s.GetAsInteger());
        case stReal: return RealText(s.GetAsReal());
        case stComplex: {
            const complex64 c = s.GetAsComplex();
            // The sign is taken from the sign bit and written as the operator, so the number after
            // the i carries none: (1.5, -2) becomes "1.5 - i2". Testing the bit instead of
            // comparing with 0 also keeps a negative zero.
            return std::signbit(c.im) ? RealText(c.re) + " - i" + RealText(-c.im) : RealText(c.re) + " + i" + RealText(c.im);
        }
        case stColor: {
            const color16 c = s.GetAsColor();
            return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
        }
        default: return {};
    }
}

// The result is a view into the caller's text, which must outlive it. The casts to unsigned char
// keep bytes above 127 from comparing as negative and being cut as blanks.
std::string_view Trim(std::string_view t) {
    while (!t.empty() && static_cast<unsigned char>(t.front()) <= ' ') t.remove_prefix(1);
    while (!t.empty() && static_cast<unsigned char>(t.back()) <= ' ') t.remove_suffix(1);
    return t;
}

// Text that is no integer counts as 0, and numbers are clamped to 16 bits before the cast, which
// would otherwise wrap: 70000 gives 65535, -5 gives 0.
std::uint16_t ColorComponent(std::string_view t) {
    std::int64_t v = 0;
    if (!TryStrToInt64(Trim(t), v)) v = 0;
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(v, 0, 65535));
}

// A one-channel scalar of `kind` from its text form; text that does not parse
// gives 0 of that kind.
TScalar ScalarFromText(TScalarType kind, std::string_view text) {
    // The scalar exists with its kind before any parsing, so a failed parse below simply leaves it
    // untouched.
    TScalar s = TScalar::Create(kind, 1);
    text = Trim(text);
    switch (kind) {
        case stInteger: {
            std::int64_t v;
            if (TryStrToInt64(text, v)) s.SetInteger(0, v);
            break;
        }
        case stReal: {
            double v;
            if (ReadFiniteFloat(text, v)) s.SetReal(0, v);
            break;
        }
        case stComplex: {
            // "re + iim", "re - iim" or a real part alone
            complex64 c{0, 0};
            const std::size_t i = text.find('i');
            std::string_view rePart = text, imPart;
            double sign = 1;
            if (i != std::string_view::npos) {
                // Takes the last sign before the i, so the sign of an exponent is not mistaken for
                // the operator: "1e+05 - i2" splits into "1e+05 " and "2" with a negative sign.
                // Signs after the i, as in "1 + i2e-05", lie outside the search. A sign at
                // position 0 belongs to the real part and does not split the text.
                std::size_t op = text.find_last_of("+-", i);
                if (op != std::string_view::npos && op > 0) {
                    sign = text[op] == '-' ? -1 : 1;
                    rePart = text.substr(0, op);
                    imPart = text.substr(i + 1);
                }
            }
            double v;
            // The two parts are read independently, so one that does not parse stays 0 without
            // spoiling the other.
            if (ReadFiniteFloat(Trim(rePart), v)) c.re = v;
            if (!imPart.empty() && ReadFiniteFloat(Trim(imPart), v)) c.im = sign * v;
            s.SetComplex(0, c);
            break;
        }
        case stColor: {
            // "(r, g, b)" or one integer for all three
            if (!text.empty() && text.front() == '(') text.remove_prefix(1);
            if (!text.empty() && text.back() == ')') text.remove_suffix(1);
            // Two commas are needed for three components. For "10, 20, 30" they are at 2 and 6,
            // and the middle piece is the 3 characters from position 3, trimmed later. With fewer
            // commas the whole text is read as one number: "300" gives 300 three times, but "1, 2"
            // does not parse and gives 0.
            const std::size_t a = text.find(','), b = a == std::string_view::npos ? a : text.find(',', a + 1);
            if (b == std::string_view::npos) {
                const std::uint16_t v = ColorComponent(text);
                s.SetColor(0, color16{v, v, v});
            } else {
                s.SetColor(0, color16{ColorComponent(text.substr(0, a)), ColorComponent(text.substr(a + 1, b - a - 1)),
                                      ColorComponent(text.substr(b + 1))});
            }
            break;
        }
        default: break;
    }
    return s;
}

// "scalartype", "min", "max" and the channel ranges of a "range" element.
void ReadRange(PXmlNode range, TDisplayMode& mode) {
    PXmlNode kindNode = XmlFindNode(range, "scalartype");
    // Without the kind the limits cannot be interpreted, so the mode keeps the range it had.
    if (!kindNode) return;
    const TScalarType kind = StrToScalarType(Trim(XmlGetText(kindNode)));
    struct TPair {
        const char* Lo;
        const char* Hi;
        TColorChannel Ch;
    };
    // ccWhite stands for the overall range. One kind applies to all four pairs, matching
    // DisplayModeToXml, which writes the kind of FMin alone.
    for (const TPair& p : {TPair{"min", "max", ccWhite}, TPair{"rmin", "rmax", ccRed}, TPair{"gmin", "gmax", ccGreen},
                           TPair{"bmin", "bmax", ccBlue}}) {
        PXmlNode lo = XmlFindNode(range, p.Lo), hi = XmlFindNode(range, p.Hi);
        // Limits are set in pairs: a minimum without its maximum is ignored, and the remaining
        // pairs are still read.
        if (!lo || !hi) continue;
        mode.SetExtrema(ScalarFromText(kind, XmlGetText(lo)), ScalarFromText(kind, XmlGetText(hi)), p.Ch);
    }
}

void ReadRegion(PXmlNode region, TDisplayMode& mode) {
    // The corners are collected first and stored together, so one unreadable number leaves FRegion
    // unchanged. A missing corner counts as 0, and the order of the corners is not checked here.
    std::int32_t c[4] = {0, 0, 0, 0};
    const char* names[4] = {"x1", "y1", "x2", "y2"};
    for (PXmlNode child : region->Nodes)
        for (int i = 0; i < 4; ++i)
            if (XmlIsNode(child, names[i]) && !ReadInt32(child, c[i])) return;
    mode.FRegion = TRect{c[0], c[1], c[2], c[3]};
}

// Builds an element; any failure (an exception of the allocator) frees it and
// gives null.
template <typename Fill>
PXmlNode BuildElement(std::string_view name, Fill fill) {
    // Declared outside the try block so that the handler can reach a half-built element. On
    // success the caller receives the node and has to free it or attach it to a tree.
    PXmlNode node = nullptr;
    try {
        node = XmlNewNode(name);
        if (node && !fill(node)) {
            XmlFreeNode(node);
            node = nullptr;
        }
    } catch (...) {
        XmlFreeNode(node);
        node = nullptr;
    }
    return node;
}

// Two decimals are kept, so finer steps are lost on the way through XML: 0.456 is stored as
// "0.46".
std::string GammaText(float g) { return Format("%.2f", {double(g)}, PointSettings()); }

}  // namespace

// ---- short names -------------------------------------------------------------------

std::string ScanModeShortName(TScanMode Mode) {
    switch (Mode) {
        case dmAuto: return "Auto";
        case dmAbsolute: return "Absolute";
        case dmHistogram: return "Histogram";
        case dmFixed: return "Fixed";
        case dmFull: return "Full";
        // Covers dmRandom and any value outside the enumeration.
        default: return "Random";
    }
}

std::string ScanTypeShortName(TScanType ScanType) { return ScanType == stRegion ? "Region" : "Complete"; }
std::string FrameModeShortName(TFrameMode FrameMode) { return FrameMode == fmFixed ? "Fixed" : "Active"; }
std::string ComplexModeShortName(TComplexMode ComplexMode) {
    return ComplexMode == cxmMagnitude ? "Magnitude" : "Normal";
}
std::string ComplexPartShortName(TComplexPart ComplexPart) { return ComplexPart == cxpImag ? "Imag" : "Real"; }

std::string ColorModeShortName(TColorMode ColorMode) {
    switch (ColorMode) {
        case clmNormal: return "Normal";
        case clmPalette: return "Palette";
        case clmOverlay: return "Overlay";
        // An unknown value gives empty text, which ShortNameToColorMode reads as clmNormal.
        default: return {};
    }
}

// Joins the names in fixed order, for example "Red+Blue"; an empty set gives empty text.
std::string ColorPartsShortName(TColorParts Parts) {
    std::string text;
    for (auto [part, name] : {std::pair{clpRed, "Red"}, std::pair{clpGreen, "Green"}, std::pair{clpBlue, "Blue"}}) {
        if (!Parts.Contains(part)) continue;
        if (!text.empty()) text += '+';
        text += name;
    }
    return text;
}

TScanMode ShortNameToScanMode(std::string_view Text) {
    // Compares with the output of ScanModeShortName, so the two directions cannot drift apart.
    // "Auto" needs no entry because it is also the result for unknown text.
    for (TScanMode m : {dmAbsolute, dmHistogram, dmRandom, dmFixed, dmFull})
        if (SameTextAscii(Text, ScanModeShortName(m))) return m;
    return dmAuto;
}

// For these two-valued settings one name is tested and any other text, empty text included,
// selects the other value.
TScanType ShortNameToScanType(std::string_view Text) { return SameTextAscii(Text, "Region") ? stRegion : stComplete; }
TFrameMode ShortNameToFrameMode(std::string_view Text) { return SameTextAscii(Text, "Fixed") ? fmFixed : fmActive; }
TComplexMode ShortNameToComplexMode(std::string_view Text) {
    return SameTextAscii(Text, "Magnitude") ? cxmMagnitude : cxmNormal;
}
TComplexPart ShortNameToComplexPart(std::string_view Text) { return SameTextAscii(Text, "Imag") ? cxpImag : cxpReal; }

TColorMode ShortNameToColorMode(std::string_view Text) {
    if (SameTextAscii(Text, "Palette")) return clmPalette;
    if (SameTextAscii(Text, "Overlay")) return clmOverlay;
    return clmNormal;
}

// Looks for the names anywhere in the text, so order, separators and surrounding blanks do not
// matter: "Blue, Red" works as well as "Red+Blue".
TColorParts ShortNameToColorParts(std::string_view Text) {
    TColorParts parts;
    if (ContainsTextAscii(Text, "Red")) parts.Include(clpRed);
    if (ContainsTextAscii(Text, "Green")) parts.Include(clpGreen);
    if (ContainsTextAscii(Text, "Blue")) parts.Include(clpBlue);
    return parts;
}

// ---- long names --------------------------------------------------------------------

std::string ScanModeLongName(TScanMode Mode) {
    switch (Mode) {
        case dmAbsolute: return LoadResString(SScanModeAbsolute);
        case dmHistogram: return LoadResString(SScanModeHistogram);
        case dmFixed: return LoadResString(SScanModeFixed);
        case dmFull: return LoadResString(SScanModeFull);
        // dmAuto lands here too and shares the text of dmRandom, so StrToScanMode turns that text
        // into dmRandom and not back into dmAuto.
        default: return LoadResString(SScanModeRandom);
    }
}

std::string ScanTypeLongName(TScanType ScanType) {
    return LoadResString(ScanType == stRegion ? SScanTypeRegion : SScanTypeComplete);
}

TScanMode StrToScanMode(std::string_view Text) {
    // Works on the resource texts as they are loaded now, so it suits names taken from
    // ScanModeNames, while stored files use the short names.
    for (TScanMode m : {dmAbsolute, dmHistogram, dmRandom, dmFixed, dmFull})
        if (SameTextAscii(Text, ScanModeLongName(m))) return m;
    return dmAuto;
}

TScanType StrToScanType(std::string_view Text) {
    return SameTextAscii(Text, ScanTypeLongName(stRegion)) ? stRegion : stComplete;
}

void ScanModeNames(TStrings& List, TDataType aType) {
    List.clear();
    // With no data type known, the general choices are offered without random sampling; otherwise
    // the type decides.
    TScanModes modes = aType == dtNull ? TScanModes{dmAbsolute, dmHistogram, dmFixed, dmFull}
                                       : TDisplayMode::AllowedModes(aType);
    // Keeps the list from being empty when the type allows no mode.
    if (modes.Empty()) modes = TScanModes{dmAuto};
    // The names come out in the order of the enumeration. The loop relies on dmAuto being its
    // first value, dmFull its last and the values between them being consecutive.
    for (int m = dmAuto; m <= dmFull; ++m)
        if (modes.Contains(static_cast<TScanMode>(m))) List.push_back(ScanModeLongName(static_cast<TScanMode>(m)));
}

// The entire image comes first, so index 0 is stComplete and index 1 is stRegion.
void ScanTypeNames(TStrings& List) {
    List.clear();
    List.push_back(ScanTypeLongName(stComplete));
    List.push_back(ScanTypeLongName(stRegion));
}

TColorChannel IndexToColorChannel(std::int32_t Index) {
    switch (Index) {
        case 1: return ccRed;
        case 2: return ccGreen;
        case 3: return ccBlue;
        // Index 0 and anything out of range mean the overall channel.
        default: return ccWhite;
    }
}

// ---- XML ---------------------------------------------------------------------------

PXmlNode DisplayModeToXml(const TDisplayMode& Mode) {
    return BuildElement("displaymodes", [&](PXmlNode node) {
        // These seven entries are required: if one cannot be added, the lambda returns false and
        // BuildElement frees everything built so far.
        const std::string required[7][2] = {{"scan", ScanModeShortName(Mode.FScanMode)},
                                            {"type", ScanTypeShortName(Mode.FScanType)},
                                            {"framemode", FrameModeShortName(Mode.FFrameMode)},
                                            {"complexmode", ComplexModeShortName(Mode.FComplexMode)},
                                            {"complexpart", ComplexPartShortName(Mode.FComplexPart)},
                                            {"colormode", ColorModeShortName(Mode.FColorMode)},
                                            {"colorparts", ColorPartsShortName(Mode.FColorParts)}};
        for (const auto& [name, text] : required)
            if (!XmlAddNode(node, name, text)) return false;

        // The region is optional but complete or absent, because ReadRegion would take a missing
        // corner for 0.
        if (PXmlNode region = XmlAddNode(node, "region")) {
            const std::int32_t c[4] = {Mode.FRegion.Left, Mode.FRegion.Top, Mode.FRegion.Right, Mode.FRegion.Bottom};
            const char* names[4] = {"x1", "y1", "x2", "y2"};
            for (int i = 0; i < 4; ++i)
                if (!XmlAddNode(region, names[i], std::to_string(c[i]))) {
                    // The loop has to end here, since region must not be used once it has been
                    // deleted.
                    XmlDeleteNode(region);
                    break;
                }
        }
        // The results are ignored on purpose of leniency: without these entries the reader keeps
        // its default indices.
        XmlAddNode(node, "zframe", std::to_string(Mode.FZFrame));
        XmlAddNode(node, "tframe", std::to_string(Mode.FTFrame));

        if (PXmlNode range = XmlAddNode(node, "range")) {
            // The null pointer marks the entry that holds the kind's name instead of a limit. It
            // comes first, but ReadRange finds entries by name, so their order does not matter.
            std::vector<std::pair<const char*, const TScalar*>> values = {
                {"scalartype", nullptr}, {"min", &Mode.FMin}, {"max", &Mode.FMax}};
            // The channel ranges are written only for an overlay; in other colour modes the
            // overall range is enough.
            if (Mode.FColorMode == clmOverlay)
                values.insert(values.end(), {{"rmin", &Mode.RMin}, {"rmax", &Mode.RMax}, {"gmin", &Mode.GMin},
                                             {"gmax", &Mode.GMax}, {"bmin", &Mode.BMin}, {"bmax", &Mode.BMax}});
            for (const auto& [name, value] : values) {
                const std::string text = value ? ScalarText(*value) : ScalarTypeToStr(Mode.FMin.DataType());
                if (!XmlAddNode(range, name, text)) {
                    // As with the region, an incomplete range is removed as a whole and the
                    // element is still returned.
                    XmlDeleteNode(range);
                    break;
                }
            }
        }
        return true;
    });
}

PXmlNode DisplaySettingsToXml(const TDisplaySettings& Settings) {
    return BuildElement("displaysettings", [&](PXmlNode node) {
        if (!XmlAddNode(node, "brightness", std::to_string(Settings.FBrightness)) ||
            !XmlAddNode(node, "contrast", std::to_string(Settings.FContrast)) ||
            !XmlAddNode(node, "gamma", GammaText(Settings.FGamma)))
            return false;
        if (PXmlNode rgb = XmlAddNode(node, "rgb")) {
            // Gives red, green and blue as one comma-separated text, such as "0,10,-5", the order
            // in which DisplaySettingsFromXml assigns them.
            auto ints = [](const TIBalance& b) {
                return std::to_string(b[0]) + "," + std::to_string(b[1]) + "," + std::to_string(b[2]);
            };
            const TRBalance& g = Settings.FChGamma;
            if (!XmlAddNode(rgb, "brightness", ints(Settings.FChBrightness)) ||
                !XmlAddNode(rgb, "contrast", ints(Settings.FChContrast)) ||
                !XmlAddNode(rgb, "gamma", GammaText(g[0]) + "," + GammaText(g[1]) + "," + GammaText(g[2])))
                XmlDeleteNode(rgb);
        }
        PXmlNode mode = DisplayModeToXml(Settings.FMode);
        // The mode is required: returning false makes BuildElement free the settings element, and
        // the caller gets null.
        if (!mode) return false;
        XmlAppendNode(node, mode);
        XmlAddNode(node, "interval", std::to_string(Settings.FInterval));
        // Zero or less is left out, matching the reader, which accepts positive values only.
        if (Settings.FRecordedInterval > 0)
            XmlAddNode(node, "recordedinterval", std::to_string(Settings.FRecordedInterval));
        return true;
    });
}

TDisplayMode DisplayModeFromXml(PXmlNode Node) {
    // The starting point for whatever the element does not mention; a null Node returns it
    // unchanged.
    TDisplayMode mode = TDisplayMode::Create(dmAuto);
    if (!Node) return mode;
    // Children may come in any order and unknown ones are skipped. If a simple entry occurs twice,
    // the later one takes effect.
    for (PXmlNode child : Node->Nodes) {
        const std::string text = XmlGetText(child);
        if (XmlIsNode(child, "scan")) mode.FScanMode = ShortNameToScanMode(Trim(text));
        else if (XmlIsNode(child, "type")) mode.FScanType = ShortNameToScanType(Trim(text));
        else if (XmlIsNode(child, "framemode")) mode.FFrameMode = ShortNameToFrameMode(Trim(text));
        else if (XmlIsNode(child, "complexmode")) mode.FComplexMode = ShortNameToComplexMode(Trim(text));
        else if (XmlIsNode(child, "complexpart")) mode.FComplexPart = ShortNameToComplexPart(Trim(text));
        else if (XmlIsNode(child, "colormode")) mode.FColorMode = ShortNameToColorMode(Trim(text));
        else if (XmlIsNode(child, "colorparts")) mode.FColorParts = ShortNameToColorParts(text);
        else if (XmlIsNode(child, "zframe")) ReadClampedInt32(child, mode.FZFrame);
        else if (XmlIsNode(child, "tframe")) ReadClampedInt32(child, mode.FTFrame);
        else if (XmlIsNode(child, "range")) ReadRange(child, mode);
        else if (XmlIsNode(child, "region")) ReadRegion(child, mode);
    }
    return mode;
}

TDisplaySettings DisplaySettingsFromXml(PXmlNode Node) {
    // Entries that are missing or do not parse leave these normal settings in place.
    TDisplaySettings s = TDisplaySettings::Normal();
    if (!Node) return s;
    for (PXmlNode child : Node->Nodes) {
        std::int32_t i;
        double f;
        if (XmlIsNode(child, "brightness")) {
            if (ReadInt32(child, i)) s.SetBrightness(i);
        } else if (XmlIsNode(child, "contrast")) {
            if (ReadInt32(child, i)) s.SetContrast(i);
        } else if (XmlIsNode(child, "gamma")) {
            if (ReadFiniteFloat(XmlGetText(child), f)) s.SetGamma(static_cast<float>(f));
        } else if (XmlIsNode(child, "rgb")) {
            for (PXmlNode item : child->Nodes) {
                const bool brightness = XmlIsNode(item, "brightness"), contrast = XmlIsNode(item, "contrast");
                if (brightness || contrast) {
                    const TXmlIntegerList list = XmlGetIntegerList(item);
                    for (std::size_t k = 0; k < list.size() && k < 3; ++k) {
                        // Values out of range are skipped, not clamped, and the others still
                        // count: "20,150,-30" sets red and blue and leaves green alone. The check
                        // also comes before the narrowing cast, so no large number can wrap into
                        // the range.
                        if (list[k] < -100 || list[k] > 100) continue;
                        // Position 0 is red. This relies on ccRed, ccGreen and ccBlue being
                        // consecutive; entries after the third are ignored by the loop.
                        const auto ch = static_cast<TColorChannel>(ccRed + k);
                        const auto v = static_cast<std::int32_t>(list[k]);
                        brightness ? s.SetChannelBrightness(ch, v) : s.SetChannelContrast(ch, v);
                    }
                } else if (XmlIsNode(item, "gamma")) {
                    const TXmlFloatList list = XmlGetFloatList(item);
                    // An infinite or NaN entry keeps the gamma of its channel, and the rest of the
                    // list is still applied.
                    for (std::size_t k = 0; k < list.size() && k < 3; ++k)
                        if (std::isfinite(list[k]))
                            s.SetChannelGamma(static_cast<TColorChannel>(ccRed + k), static_cast<float>(list[k]));
                }
            }
        } else if (XmlIsNode(child, "displaymodes")) {
            // Replaces the whole mode, so fields absent from the nested element fall back to the
            // defaults of DisplayModeFromXml.
            s.FMode = DisplayModeFromXml(child);
        } else if (XmlIsNode(child, "interval")) {
            ReadClampedInt32(child, s.FInterval);
        } else if (XmlIsNode(child, "recordedinterval")) {
            std::int64_t v = 0;
            // Read as 64 bits without clamping, unlike the interval above; zero and negative
            // numbers leave the field as it was.
            if (ReadInt64(child, v) && v > 0) s.FRecordedInterval = v;
        }
    }
    return s;
}
