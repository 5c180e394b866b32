#pragma once
// The decisions of the movie-preview window that need no window: its label
// and status texts, what becomes of the shown image when a preview frame
// arrives, the line profile's axis, and the statistics line "Copy Data"
// puts on the clipboard. No Qt.

#include <cstdint>
#include <string>

#include "camera/driver/ZorvikDefinitions.h"
#include "core/TypeDefs.h"
#include "ui/liveview/InstrumentRules.h"

struct TZorvikMultiChannelHistogram;

// "%1.5d" of the frames collected: "00042".
std::string MovieFrameText(std::int64_t FramesCollected);
// "hh:nn:ss + %1.1f ms": the movie's start time and the frame's time stamp
// (nanoseconds) in milliseconds.
std::string MovieTimeText(TDateTime StartTime, std::int64_t FrameTime);
// "hh:nn:ss" of a time pip or a start time.
std::string MovieClockText(TDateTime Time);
// "Waiting", "Acquiring", "Processing", "Complete"; empty for a value
// outside the enumeration (the panel then keeps its text).
std::string MovieStatusText(TMovieStatus Status);

// What the shown image does with a preview frame: becomes Null (the frame
// holds no pixels), takes the frame's bytes (same type, channels and sizes),
// or takes the frame itself.
enum class TPreviewImageUpdate { Clear, Copy, Take };
TPreviewImageUpdate PreviewImageUpdate(const TArray& Shown, const TArray& Frame);

// The line profile's left axis from the movie preview's options.
inline TChartAxisRule MoviePreviewLineProfileAxis(TMoviePreviewLineProfileOptions Options, std::int32_t ReadoutBits) {
    return LineProfileAxis(Options.Contains(mplpoLogarithmic), Options.Contains(mplpoFullRange),
                           Options.Contains(mplpoAutoMinimum), Options.Contains(mplpoAutoMaximum), ReadoutBits);
}
// The options after choosing an "Automatic Options" item.
TMoviePreviewLineProfileOptions ChooseMoviePreviewProfileAuto(TMoviePreviewLineProfileOptions Options,
                                                              TProfileAutoChoice Choice);

// The statistics line of one preview: the start time, the frame number, the
// frame time in milliseconds, then minimum, maximum, mean and standard
// deviation over all channels (Colour: each followed by its red, green and
// blue value); with Header, the column names first. Every line ends in CR LF.
std::string MoviePreviewStatisticsText(const TZorvikMultiChannelHistogram& Histogram, bool Colour,
                                       TDateTime StartTime, std::int64_t FramesCollected, std::int64_t FrameTime,
                                       bool Header);

// The window's caption: "Movie Preview", or "Movie Preview (%s)" with the
// active camera's name when the system has more than one camera.
std::string MoviePreviewCaption(bool CameraBound, std::size_t CameraCount, const std::string& ActiveCameraName);
