#pragma once
// Texts the movie-preview rules and the movie-preview window both show.

#include "platform/text/ResourceStrings.h"

RESOURCE_STRING(SMpFrameZero, "00000");
RESOURCE_STRING(SMpTimeZero, "00:00:00 + 0.0 ms");
RESOURCE_STRING(SMpClockZero, "00:00:00");
