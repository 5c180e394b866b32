#pragma once
// Names of the display modes and their XML form.
//
// Short names are identifiers written into XML ("Auto", "Histogram",
// "Red+Green+Blue", ...) and parsed back by ASCII case folding; long names are
// the texts the user sees (resource strings). A document keeps its display
// settings in the element "displaysettings" with the mode in "displaymodes";
// every value is an element's text. Numbers are written with a decimal point
// in every locale and read with a point or a comma.
//
// The readers never reject a document: unknown elements are ignored and an
// element whose text is no number (or no number the field can hold) leaves its
// field at the default. The writers return null instead of raising.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/ObjectDefs.h"
#include "core/TypeDefs.h"
#include "core/XmlDefs.h"
#include "display/DisplayModes.h"

std::string ScanModeShortName(TScanMode Mode);  // "Random" for values no mode has
std::string ScanTypeShortName(TScanType ScanType);
std::string FrameModeShortName(TFrameMode FrameMode);
std::string ComplexModeShortName(TComplexMode ComplexMode);
std::string ComplexPartShortName(TComplexPart ComplexPart);
std::string ColorModeShortName(TColorMode ColorMode);  // empty for values no mode has
std::string ColorPartsShortName(TColorParts Parts);    // "Red+Green+Blue", empty for none

// Any other text, "Auto" included, gives dmAuto.
TScanMode ShortNameToScanMode(std::string_view Text);
TScanType ShortNameToScanType(std::string_view Text);
TFrameMode ShortNameToFrameMode(std::string_view Text);
TComplexMode ShortNameToComplexMode(std::string_view Text);
TComplexPart ShortNameToComplexPart(std::string_view Text);
TColorMode ShortNameToColorMode(std::string_view Text);
// Every part whose name the text contains, ignoring case.
TColorParts ShortNameToColorParts(std::string_view Text);

// The texts the user sees, in the language in force.
std::string ScanModeLongName(TScanMode Mode);
std::string ScanTypeLongName(TScanType ScanType);
// Long name to mode (no match: dmAuto) and to scan type (no match: stComplete).
TScanMode StrToScanMode(std::string_view Text);
TScanType StrToScanType(std::string_view Text);
// The long names of the modes offered for a data type, in mode order.
void ScanModeNames(TStrings& List, TDataType aType);
void ScanTypeNames(TStrings& List);
// The ribbon's channel selector: 1 red, 2 green, 3 blue, anything else white.
TColorChannel IndexToColorChannel(std::int32_t Index);

// New elements "displaymodes" and "displaysettings" (the caller owns them);
// null when they cannot be made.
PXmlNode DisplayModeToXml(const TDisplayMode& Mode);
PXmlNode DisplaySettingsToXml(const TDisplaySettings& Settings);
// From the children of such an element; a null node gives the base mode or
// the normal settings.
TDisplayMode DisplayModeFromXml(PXmlNode Node);
TDisplaySettings DisplaySettingsFromXml(PXmlNode Node);
