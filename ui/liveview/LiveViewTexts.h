#pragma once
// Texts the live-view rules and the live-view window both show.

#include "platform/text/ResourceStrings.h"

RESOURCE_STRING(SLiveViewCaption, "Live View");
RESOURCE_STRING(SPausedForMovie, "Paused for Movie Capture");
RESOURCE_STRING(SHistogramFullFrame, "Histogram (Full Frame)");
