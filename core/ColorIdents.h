#pragma once
// Colours as text, in the notation that stored documents use: the name of a
// colour constant ("clRed", "clBtnFace", "clNone", ...) when the value has
// one, else "$" and the value in eight upper-case hex digits ("$00123456").
// Names compare by ASCII case folding. Every text written reads back to the
// same value.
//
// System colours are 0xFF000000 plus the index of the system element
// (clBtnFace is 0xFF00000F); clNone is 0x1FFFFFFF, clDefault 0x20000000.

#include <string>
#include <string_view>

#include "core/ControlDefs.h"

std::string ColorToString(TColor Color);
// The colour of a constant's name or of an integer text (decimal, "$" or
// "0x" hex, up to 32 bits); false, and Color untouched, for any other text.
bool TryStringToColor(std::string_view Text, TColor& Color);
