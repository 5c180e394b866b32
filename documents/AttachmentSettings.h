#pragma once
// Settings of the attachments (the "Attachments" and "Calibration" groups of
// the settings store), read and written by the shell at start-up and
// shutdown; the defaults stand until then. Main thread only.

#include <cstdint>

#include "core/ControlDefs.h"

struct TReticleSettings {
    TColor DefaultColor = 0x0000FFFF;  // yellow
    std::int32_t DefaultMode = 4;      // a pen-mode ordinal: copy
};

// The crosshair's settings ("Reticle" under "Attachments").
TReticleSettings& ReticleSettings();
