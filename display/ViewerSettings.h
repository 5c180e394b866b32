#pragma once
// The settings of the image viewer, kept under the settings store's key
// "Viewer" (value names below). The start-up code reads them; "SmoothZoom",
// "DefaultFrameRate", "EnforceFrameRate", "ContinuousLoop", "WheelZoomEnabled"
// and "WheelZoomDelta" are written back at shutdown. The viewer's
// "DefaultFrameRate" (playback of stacks) is not the movie writer's value of
// the same name, which lives in the section "Video".
//
// Reading and writing is safe from any thread.

#include <cstdint>

inline constexpr const char* SettingsViewerKey = "Viewer";
inline constexpr const char* SettingSmoothZoom = "SmoothZoom";
inline constexpr const char* SettingRefreshOnTrack = "RefreshOnTrack";
inline constexpr const char* SettingRefreshOnRelease = "RefreshOnRelease";
inline constexpr const char* SettingViewerDefaultFrameRate = "DefaultFrameRate";
inline constexpr const char* SettingEnforceFrameRate = "EnforceFrameRate";
inline constexpr const char* SettingContinuousLoop = "ContinuousLoop";
inline constexpr const char* SettingAllowMovieTStep = "AllowMovieTStep";
inline constexpr const char* SettingWheelZoomEnabled = "WheelZoomEnabled";
inline constexpr const char* SettingWheelZoomDelta = "WheelZoomDelta";

// Viewers of default smoothing zoom with linear interpolation (initially true).
bool SmoothZoom();
void SetSmoothZoom(bool Value);
// A scroll bar's thumb drag repaints the view at every step (initially false).
bool RefreshOnTrack();
void SetRefreshOnTrack(bool Value);
// The view is repainted once when a thumb drag or hand scrolling ends
// (initially false).
bool RefreshOnRelease();
void SetRefreshOnRelease(bool Value);
// Playback rate of stacks in frames per second (initially 15).
std::int32_t ViewerDefaultFrameRate();
void SetViewerDefaultFrameRate(std::int32_t Value);
// Stacks always play at the default rate (initially false).
bool EnforceFrameRate();
void SetEnforceFrameRate(bool Value);
// Playback starts again at the first frame after the last (initially true).
bool ContinuousLoop();
void SetContinuousLoop(bool Value);
// Playback and stepping run over all z and t frames, not over z only
// (initially false).
bool AllowMovieTStep();
void SetAllowMovieTStep(bool Value);
// The mouse wheel zooms (initially true).
bool WheelZoomEnabled();
void SetWheelZoomEnabled(bool Value);
// Zoom percentage points per wheel notch (initially 1), kept within
// WheelZoomDeltaMin .. WheelZoomDeltaMax: the setter clamps, so a value read
// from the settings store goes through it. Beyond the viewer's zoom range a
// step means nothing; below 1 the wheel would zoom the wrong way or not at all.
inline constexpr std::int32_t WheelZoomDeltaMin = 1;
inline constexpr std::int32_t WheelZoomDeltaMax = 1600;
std::int32_t WheelZoomDelta();
void SetWheelZoomDelta(std::int32_t Value);
