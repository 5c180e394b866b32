/*
 * Turns driver identifiers and enumeration values into text through tables expanded from the
 * ZORVIK_ list macros. Values numbered from 0 index an array, explicit values are found by
 * scanning value-name pairs, and parameter identifiers go through hash maps filled on first use.
 * Post-processing names are held as pointers to resource strings and loaded at each call. A key
 * without an entry gives empty text, never a null pointer.
 */
#include "camera/driver/ZorvikAPIUtilities.h"

#include <iterator>
#include <unordered_map>

#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

namespace {

// ---------------------------------------------------------------------------
// Functions

#define FUNCTION_NAME_(name, ret, args) "qv_" #name,
// An entry's position is its function's ordinal, so the list must keep the order of
// TZorvikFunction. Adjacent literals join: the entry cam_close becomes "qv_cam_close".
constexpr const char* FunctionNames[] = {ZORVIK_FUNCTIONS(FUNCTION_NAME_)};
#undef FUNCTION_NAME_
static_assert(std::size(FunctionNames) == ZORVIK_FUNCTION_COUNT);

// ---------------------------------------------------------------------------
// Parameters

struct ParamName {
    std::uint32_t Id;
    const char* Name;
};

// The # operator takes the spelling before expansion, so one argument supplies both the numeric
// identifier and its text, as in {PARAM_TEMP, "PARAM_TEMP"}.
#define PARAM_NAME_(member, constant, type, cls, number) {constant, #constant},
constexpr ParamName ParamNames[] = {ZORVIK_NATIVE_PARAMS(PARAM_NAME_)};
#undef PARAM_NAME_
static_assert(std::size(ParamNames) == ZORVIK_NATIVE_PARAM_COUNT);

// Identifiers the parameter-name table leaves out.
constexpr std::uint32_t UnnamedParams[] = {PARAM_CAM_INTERFACE_MODE, PARAM_CAM_INTERFACE_TYPE,
                                           PARAM_CLEARING_TIME, PARAM_POST_TRIGGER_DELAY,
                                           PARAM_PRE_TRIGGER_DELAY};

using TParamNameMap = std::unordered_map<std::uint32_t, const char*>;

// Filled during the first call, which C++ runs once even when threads arrive together. The values
// point to string literals, so they stay valid; for a repeated identifier emplace keeps the first
// name.
const TParamNameMap& AllParamNames() {
    static const TParamNameMap names = [] {
        TParamNameMap m;
        for (const ParamName& p : ParamNames) m.emplace(p.Id, p.Name);
        return m;
    }();
    return names;
}

// Copies the full map and removes the exceptions, so a new parameter is listed here unless it is
// also added to UnnamedParams. Erasing an identifier the map lacks has no effect.
const TParamNameMap& ListedParamNames() {
    static const TParamNameMap names = [] {
        TParamNameMap m = AllParamNames();
        for (std::uint32_t id : UnnamedParams) m.erase(id);
        return m;
    }();
    return names;
}

// ---------------------------------------------------------------------------
// Post-processing display names

RESOURCE_STRING(SZorvikPPFunctionRingFunction, "Ring Function");
RESOURCE_STRING(SZorvikPPFunctionNoiseSmoothing, "Noise Smoothing");
RESOURCE_STRING(SZorvikPPFunctionEdgeSharpening, "Edge Sharpening");
RESOURCE_STRING(SZorvikPPFunctionContrastEnhancement, "Contrast Enhancement");
RESOURCE_STRING(SZorvikPPFunctionBlackClipping, "Black Clipping");
RESOURCE_STRING(SZorvikPPFunctionWhiteClipping, "White Clipping");
RESOURCE_STRING(SZorvikPPFunctionBitDepthReduction, "Bit-Depth Reduction");
RESOURCE_STRING(SZorvikPPFunctionReserved7, "Reserved");
RESOURCE_STRING(SZorvikPPFunctionDarkSpeckleRemoval, "Dark Speckle Removal");
RESOURCE_STRING(SZorvikPPFunctionBrightSpeckleRemoval, "Bright Speckle Removal");
RESOURCE_STRING(SZorvikPPFunctionDefectCorrection, "Defect Correction");
RESOURCE_STRING(SZorvikPPFunctionDynamicRangeExtension, "Dynamic Range Extension");
RESOURCE_STRING(SZorvikPPFunctionBackgroundFlattening, "Background Flattening");
RESOURCE_STRING(SZorvikPPFunctionBrightClusterRemoval, "Bright Cluster Removal");
RESOURCE_STRING(SZorvikPPFunctionIterativeDenoising, "Iterative Denoising");
RESOURCE_STRING(SZorvikPPFunctionDarkClusterRemoval, "Dark Cluster Removal");
RESOURCE_STRING(SZorvikPPFunctionFrameSumming, "Frame Summing");

#define PP_FUNCTION_RS_(member, value) &SZorvikPPFunction##member,
// Indexed by function ordinal, so the order of the list counts, not that of the strings above. A
// list member without a matching resource string does not compile.
constexpr const TResourceString* PostProcessingFunctionNames[] = {
    ZORVIK_POST_PROCESSING_FUNCTIONS(PP_FUNCTION_RS_)};
#undef PP_FUNCTION_RS_
static_assert(std::size(PostProcessingFunctionNames) == ZORVIK_POST_PROCESSING_FUNCTION_COUNT);

// The parameter list is expanded twice: this pass declares a resource string per entry, and the
// later one stores its address beside the identifier, so this pass must come first.
#define PP_PARAM_RS_(member, value, name) RESOURCE_STRING(SZorvikPPParam##member, name);
ZORVIK_POST_PROCESSING_PARAMS(PP_PARAM_RS_)
#undef PP_PARAM_RS_

struct PostProcessingParamName {
    std::uint32_t Id;
    const TResourceString* Name;
};

#define PP_PARAM_NAME_(member, value, name) {value, &SZorvikPPParam##member},
constexpr PostProcessingParamName PostProcessingParamNames[] = {
    ZORVIK_POST_PROCESSING_PARAMS(PP_PARAM_NAME_)};
#undef PP_PARAM_NAME_
static_assert(std::size(PostProcessingParamNames) == ZORVIK_POST_PROCESSING_PARAM_COUNT);

// ---------------------------------------------------------------------------
// Constant names of enumeration values

template <typename E, std::size_t N>
const char* OrdinalName(E v, const char* const (&names)[N]) {
    auto i = static_cast<std::size_t>(v);
    // A negative value would have become a huge index and fails the bound test too. With three
    // names, 0 to 2 give a name and 3 gives empty text.
    return i < N ? names[i] : "";
}

struct ValueName {
    std::uint32_t Value;
    const char* Name;
};

// Serves enumerations whose values need not be positions in the table. The first match wins, so
// when two constants share a value, the earlier one in the list names it.
template <typename E, std::size_t N>
const char* ValueNameOf(E v, const ValueName (&names)[N]) {
    for (const ValueName& n : names)
        if (n.Value == static_cast<std::uint32_t>(v)) return n.Name;
    return "";
}

// The enumerations whose values are numbered from 0, and those with explicit values.
#define ORDINAL_ENUMS_(Y)                                           \
    Y(TZorvikCameraMode, ZORVIK_CAMERA_MODES)                       \
    Y(TZorvikParamAttribute, ZORVIK_PARAM_ATTRIBUTES)               \
    Y(TZorvikIRQMode, ZORVIK_IRQ_MODES)                             \
    Y(TZorvikCallbackEvent, ZORVIK_CALLBACK_EVENTS)                 \
    Y(TZorvikCameraInterfaceMode, ZORVIK_CAMERA_INTERFACE_MODES)    \
    Y(TZorvikExposeOutMode, ZORVIK_EXPOSE_OUT_MODES)                \
    Y(TZorvikFanSpeed, ZORVIK_FAN_SPEEDS)                           \
    Y(TZorvikExposureResolution, ZORVIK_EXPOSURE_RESOLUTIONS)       \
    Y(TZorvikColorMode, ZORVIK_COLOR_MODES)                         \
    Y(TZorvikMPPMode, ZORVIK_MPP_MODES)                             \
    Y(TZorvikClearMode, ZORVIK_CLEAR_MODES)                         \
    Y(TZorvikClockMode, ZORVIK_CLOCK_MODES)                         \
    Y(TZorvikIOType, ZORVIK_IO_TYPES)                               \
    Y(TZorvikIODirection, ZORVIK_IO_DIRECTIONS)                     \
    Y(TZorvikIOAccess, ZORVIK_IO_ACCESSES)                          \
    Y(TZorvikShutterOpenMode, ZORVIK_SHUTTER_OPEN_MODES)            \
    Y(TZorvikShutterStatus, ZORVIK_SHUTTER_STATUSES)                \
    Y(TZorvikReadoutPort, ZORVIK_READOUT_PORTS)                     \
    Y(TZorvikCoolMode, ZORVIK_COOL_MODES)                           \
    Y(TZorvikSmartStreamMode, ZORVIK_SMART_STREAM_MODES)            \
    Y(TZorvikCCSAbortMode, ZORVIK_CCS_ABORT_MODES)                  \
    Y(TZorvikCircularMode, ZORVIK_CIRCULAR_MODES)                   \
    Y(TZorvikScriptLocation, ZORVIK_SCRIPT_LOCATIONS)

#define VALUE_ENUMS_(Y)                                             \
    Y(TZorvikParamType, ZORVIK_PARAM_TYPES)                         \
    Y(TZorvikParamAccess, ZORVIK_PARAM_ACCESSES)                    \
    Y(TZorvikCameraInterfaceType, ZORVIK_CAMERA_INTERFACE_TYPES)    \
    Y(TZorvikExposureMode, ZORVIK_EXPOSURE_MODES)                   \
    Y(TZorvikExposureStatus, ZORVIK_EXPOSURE_STATUSES)

// The two kinds of list pass different argument counts, two here and three for explicit values, so
// an enumeration entered in the wrong group fails to compile.
#define ORDINAL_NAME_(member, constant) #constant,
#define VALUE_NAME_(member, constant, value) {value, #constant},
#define ORDINAL_ARRAY_(Type, LIST) constexpr const char* const Type##Names[] = {LIST(ORDINAL_NAME_)};
#define VALUE_ARRAY_(Type, LIST) constexpr ValueName Type##Names[] = {LIST(VALUE_NAME_)};
ORDINAL_ENUMS_(ORDINAL_ARRAY_)
VALUE_ENUMS_(VALUE_ARRAY_)

}  // namespace

// Each row becomes one overload, outside the unnamed namespace so that it matches the header's
// declaration. A new enumeration needs both: without the row, a call fails at link time.
#define ORDINAL_LOOKUP_(Type, LIST) \
    const char* ZorvikConstantName(Type v) { return OrdinalName(v, Type##Names); }
#define VALUE_LOOKUP_(Type, LIST) \
    const char* ZorvikConstantName(Type v) { return ValueNameOf(v, Type##Names); }
ORDINAL_ENUMS_(ORDINAL_LOOKUP_)
VALUE_ENUMS_(VALUE_LOOKUP_)

const char* ZorvikFunctionName(TZorvikFunction f) {
    auto i = static_cast<std::size_t>(f);
    return i < std::size(FunctionNames) ? FunctionNames[i] : "";
}

std::string ZorvikParamName(std::uint32_t id) {
    const TParamNameMap& names = ListedParamNames();
    auto it = names.find(id);
    return it == names.end() ? std::string() : std::string(it->second);
}

// The returned pointer refers to static text: a caller may keep it and must not free it.
const char* ZorvikParamConstantName(std::uint32_t id) {
    const TParamNameMap& names = AllParamNames();
    auto it = names.find(id);
    return it == names.end() ? "" : it->second;
}

// The conversion to std::string needs a non-null pointer, which holds because a failed lookup
// gives "".
std::string ZorvikAttributeName(TZorvikParamAttribute attribute) { return ZorvikConstantName(attribute); }

std::string ZorvikPostProcessingFunctionName(std::uint32_t ordinal) {
    if (ordinal >= std::size(PostProcessingFunctionNames)) return {};
    return LoadResString(*PostProcessingFunctionNames[ordinal]);
}

// Searches by value because an identifier is 10 x function + number, not a position in the table:
// number 1 of function 3 is 31.
std::string ZorvikPostProcessingParamName(std::uint32_t id) {
    for (const PostProcessingParamName& p : PostProcessingParamNames)
        if (p.Id == id) return LoadResString(*p.Name);
    return {};
}

std::string ZorvikVersionText(std::uint16_t version) {
    // The casts hand %d plain int arguments, whatever integer type the version macros yield.
    return Format("%d.%d.%d", {static_cast<int>(ZORVIK_VERSION_MAJOR(version)),
                               static_cast<int>(ZORVIK_VERSION_MINOR(version)),
                               static_cast<int>(ZORVIK_VERSION_BUILD(version))});
}
