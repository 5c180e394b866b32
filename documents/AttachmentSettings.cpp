/*
 * Gives all callers the same three settings objects, each built with its defaults on first use.
 */
#include "documents/AttachmentSettings.h"

TReticleSettings& ReticleSettings() {
    static TReticleSettings settings;
    return settings;
}

TCalibrationSettings& CalibrationSettings() {
    static TCalibrationSettings settings;
    return settings;
}

TROISettings& ROISettings() {
    static TROISettings settings;
    return settings;
}
