#pragma once
// The set-up records of acquisitions, built from the values a camera's
// parameters hold for a profile, and the few parameter values other camera
// objects read. Each takes the camera's parameter collection (nullptr allowed)
// and gives the documented fallback where a parameter is missing.

#include <cstdint>

#include "camera/acquisition/CaptureRecords.h"
#include "camera/driver/ZorvikInterfaces.h"

// What GetFrameSettings sets up.
enum TFrameKind : std::int32_t { fkImage = 0, fkMovie = 1 };

// Whether the camera has a colour mosaic ("Color Capable" holds true).
bool IsColorCapable(const TZorvikParamsInterface* Params);
// The bit depth of the profile's readout speed, kept within 1 .. 16; 16 without
// a readout parameter (as the frame records count such frames).
std::int32_t ReadoutBits(const TZorvikParamsInterface* Params, std::int32_t iProfile);
// 2 to the power of the bit depth of the profile's readout speed, minus 1, as a
// 16-bit number; 65535 without a readout parameter.
std::uint16_t ReadoutFullScale(const TZorvikParamsInterface* Params, std::int32_t iProfile);
// The converter offset of the profile's readout; false without a readout parameter.
bool ReadoutOffset(const TZorvikParamsInterface* Params, std::int32_t iProfile, std::int32_t& Offset);
// The profile's data destination (0 none, 1 the default folder); false
// without that parameter.
bool DataDestination(const TZorvikParamsInterface* Params, std::int32_t iProfile, std::int32_t& Destination);

// Zero when the camera has no colour mosaic; the converter offset is 0 without
// a readout parameter.
TColorOptions GetColorOptions(const TZorvikParamsInterface* Params, std::int32_t iProfile);
// The movie parameters of a profile; an elapsed-time time lapse counts
// Duration / Interval + 1 frames, an interval below 1 ms counting as 1 ms.
TMovieOptions GetMovieOptions(const TZorvikParamsInterface* Params, std::int32_t iProfile);
// Camera bits of the profile's readout (16 without one), 10 display bits, the
// application's percentiles, logarithmic bins as the live view's histogram says.
TOutputHistogramOptions GetHistogramOptions(const TZorvikParamsInterface* Params, TZorvikLiveViewInterface* LiveView,
                                            std::int32_t iProfile);
// The live view's saturation marking; the mask itself is empty.
TPixelMask GetPixelMask(TZorvikLiveViewInterface* LiveView);
// Clips Region (unbinned sensor pixels) to Sensor: false, Region left as it
// was, when no part of it lies on the sensor (nothing to stream there).
bool SensorPartOf(TROI& Region, const TROI& Sensor);
// The settings of a profile; a stream region wholly off the sensor gives the
// whole sensor, one partly on it the part on it.
TFrameSettings GetFrameSettings(const TZorvikParamsInterface* Params, std::int32_t iProfile, TFrameKind Kind);
TMovieSettings GetMovieSettings(const TZorvikParamsInterface* Params, std::int32_t iProfile);
