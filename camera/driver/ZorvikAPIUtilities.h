#pragma once
// Names of the driver's vocabulary: the export names of the forty functions, the
// constant names of the parameters, attributes and enumeration values (as the
// driver's documentation spells them), and the display names of the
// post-processing functions and their parameters.
//
// The tables are constant, built before any camera exists and never changed.
// A lookup gives the text stored for a key, or empty text when the key has none.

#include <cstdint>
#include <string>

#include "camera/driver/ZorvikAPI.h"

// ZorvikFunctionNames: the export name of a function, "qv_cam_close" ... "qv_set_param".
const char* ZorvikFunctionName(TZorvikFunction f);

// ZorvikParamNames: the constant name of a parameter identifier. 84 of the 89
// identifiers have one; "PARAM_CAM_INTERFACE_MODE", "PARAM_CAM_INTERFACE_TYPE",
// "PARAM_CLEARING_TIME", "PARAM_POST_TRIGGER_DELAY" and "PARAM_PRE_TRIGGER_DELAY"
// have none, so their name reads empty here (ZorvikParamConstantName knows all).
std::string ZorvikParamName(std::uint32_t id);

// ZorvikAttributeNames: "ATTR_CURRENT" ... "ATTR_AVAIL"; empty outside the nine.
std::string ZorvikAttributeName(TZorvikParamAttribute attribute);

// ZorvikPostProcessingFunctionNames: the translated display name of one of the
// 17 post-processing function ordinals; empty outside them.
std::string ZorvikPostProcessingFunctionName(std::uint32_t ordinal);

// ZorvikPostProcessingParamNames: the translated display name of a
// post-processing parameter identifier (10 x function + number); empty for an
// identifier without entry.
std::string ZorvikPostProcessingParamName(std::uint32_t id);

// The constant name of any of the 89 parameter identifiers ("PARAM_TEMP"); empty
// for an unknown identifier.
const char* ZorvikParamConstantName(std::uint32_t id);

// The driver's constant name of an enumeration value ("CIRC_NO_OVERWRITE",
// "TYPE_UNS16"); empty for a value outside the enumeration.
const char* ZorvikConstantName(TZorvikCameraMode v);
const char* ZorvikConstantName(TZorvikParamAttribute v);
const char* ZorvikConstantName(TZorvikIRQMode v);
const char* ZorvikConstantName(TZorvikCallbackEvent v);
const char* ZorvikConstantName(TZorvikCameraInterfaceMode v);
const char* ZorvikConstantName(TZorvikExposeOutMode v);
const char* ZorvikConstantName(TZorvikFanSpeed v);
const char* ZorvikConstantName(TZorvikExposureResolution v);
const char* ZorvikConstantName(TZorvikColorMode v);
const char* ZorvikConstantName(TZorvikMPPMode v);
const char* ZorvikConstantName(TZorvikClearMode v);
const char* ZorvikConstantName(TZorvikClockMode v);
const char* ZorvikConstantName(TZorvikIOType v);
const char* ZorvikConstantName(TZorvikIODirection v);
const char* ZorvikConstantName(TZorvikIOAccess v);
const char* ZorvikConstantName(TZorvikShutterOpenMode v);
const char* ZorvikConstantName(TZorvikShutterStatus v);
const char* ZorvikConstantName(TZorvikReadoutPort v);
const char* ZorvikConstantName(TZorvikCoolMode v);
const char* ZorvikConstantName(TZorvikSmartStreamMode v);
const char* ZorvikConstantName(TZorvikCCSAbortMode v);
const char* ZorvikConstantName(TZorvikCircularMode v);
const char* ZorvikConstantName(TZorvikScriptLocation v);
const char* ZorvikConstantName(TZorvikParamType v);
const char* ZorvikConstantName(TZorvikParamAccess v);
const char* ZorvikConstantName(TZorvikCameraInterfaceType v);
const char* ZorvikConstantName(TZorvikExposureMode v);
const char* ZorvikConstantName(TZorvikExposureStatus v);

// The library version word as text, "major.minor.build" ("3.0.9" for 0x0309).
std::string ZorvikVersionText(std::uint16_t version);
