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

// The font of the scale bar's caption and of the marker labels.
inline constexpr const char* ScaleTextFontName = "DejaVu Sans";

// The scale bar and its markers ("Calibration"). Three value names end in
// blanks, as the settings store has always named them.
struct TCalibrationSettings {
    static constexpr const char* ScaleTextSizeName = "ScaleTextSize  ";
    static constexpr const char* ScaleBarRatioName = "ScaleBarRatio  ";
    static constexpr const char* ScaleTextRatioName = "ScaleTextRatio ";

    double ScalePosition = 0.05;      // the bar box's distance from the image edges, of width and height
    std::int32_t ScaleBarHeight = 12;  // bar thickness in pixels (on screen; least when burning)
    std::int32_t ScaleTextMargin = 4;  // between bar and caption
    std::int32_t ScaleTextSize = 8;    // caption and label points (on screen; least when burning)
    bool ScaleAdjustBurn = true;       // burned bar and caption grow with the image
    std::int32_t ScaleBarRatio = 40;   // burned thickness = image height div this
    std::int32_t ScaleTextRatio = 80;  // burned caption size = image height div this
    bool MarkerPersistence = true;     // a new marker keeps the others also without Shift
    std::int32_t MarkerHitDelta = 2;   // hit tolerance, device pixels
    bool MarkerGrabHandles = true;     // squares at the ends of the selected marker
    std::int32_t MarkerGrabDelta = 4;  // their half size; the handle size of hit tests
    bool MarkerNibs = true;            // circles at the ends of other markers
    std::int32_t MarkerNibDelta = 3;   // their half size; the margin of burned labels
    bool MarkerTextEnabled = true;     // labels on screen
    bool MarkerBurnAdjust = true;      // burned as thick inverted lines (else dotted)
    std::int32_t MarkerBurnWidth = 2;
    std::int32_t MarkerBurnDelta = 6;
};
TCalibrationSettings& CalibrationSettings();

struct TROISettings {
    std::int32_t HitDelta = 2;   // hit tolerance, device pixels
    std::int32_t GrabDelta = 4;  // half size of the grab squares, device pixels
    bool GrabHandles = true;     // grab squares on the selected region
    bool Persistent = false;     // a new region drawn without Shift keeps the others
};

// The regions' settings ("ROI" under "Attachments").
TROISettings& ROISettings();
