#include "ui/liveview/MoviePreviewRules.h"

#include "camera/acquisition/Histogram.h"
#include "platform/text/DateFormat.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"
#include "ui/liveview/StatisticsRows.h"

namespace {
RESOURCE_STRING(SMoviePreviewFormCaption, "Movie Preview");
RESOURCE_STRING(SMoviePreviewFormCameraCaption, "Movie Preview (%s)");
RESOURCE_STRING(SMpStatusWaiting, "Waiting");
RESOURCE_STRING(SMpStatusAcquiring, "Acquiring");
RESOURCE_STRING(SMpStatusProcessing, "Processing");
RESOURCE_STRING(SMpStatusComplete, "Complete");
}  // namespace

std::string MovieFrameText(std::int64_t FramesCollected) { return Format("%1.5d", {FramesCollected}); }

std::string MovieTimeText(TDateTime StartTime, std::int64_t FrameTime) {
    return Format("%s + %1.1f ms", {MovieClockText(StartTime), double(FrameTime) / 1000000.0});
}

std::string MovieClockText(TDateTime Time) { return FormatDateTime("hh:nn:ss", Time); }

std::string MovieStatusText(TMovieStatus Status) {
    switch (Status) {
    case msWaiting: return LoadResString(SMpStatusWaiting);
    case msAcquiring: return LoadResString(SMpStatusAcquiring);
    case msProcessing: return LoadResString(SMpStatusProcessing);
    case msComplete: return LoadResString(SMpStatusComplete);
    }
    return {};
}

TPreviewImageUpdate PreviewImageUpdate(const TArray& Shown, const TArray& Frame) {
    if (Frame.IsNullOrFree()) return TPreviewImageUpdate::Clear;
    // type, channels and every size: a frame with more channels never goes into a smaller image
    if (!Shown.IsNullOrFree() && Shown.SameMetaTypeAs(Frame) && Shown.SameSizeAs(Frame) &&
        Shown.DataSize() == Frame.DataSize())
        return TPreviewImageUpdate::Copy;
    return TPreviewImageUpdate::Take;
}

TMoviePreviewLineProfileOptions ChooseMoviePreviewProfileAuto(TMoviePreviewLineProfileOptions Options,
                                                              TProfileAutoChoice Choice) {
    Options.Exclude(mplpoAutoMinimum);
    Options.Exclude(mplpoAutoMaximum);
    if (Choice != TProfileAutoChoice::MaximumOnly) Options.Include(mplpoAutoMinimum);
    if (Choice != TProfileAutoChoice::MinimumOnly) Options.Include(mplpoAutoMaximum);
    return Options;
}

std::string MoviePreviewStatisticsText(const TZorvikMultiChannelHistogram& H, bool Colour, TDateTime StartTime,
                                       std::int64_t FramesCollected, std::int64_t FrameTime, bool Header) {
    const bool colour = Colour && H.GetChannelCount() >= 3;
    std::string out;
    if (Header)
        out = colour ? "Start\tFrame\tTime (ms)\tMin\tMin (R)\tMin (G)\tMin (B)\tMax\tMax (R)\tMax (G)\tMax (B)"
                       "\tMean\tMean (R)\tMean (G)\tMean (B)\tSD\tSD (R)\tSD (G)\tSD (B)\r\n"
                     : "Start\tFrame\tTime (ms)\tMin\tMax\tMean\tSD\r\n";
    out += Format("%s\t%1.5d\t%1.3f",
                  {MovieClockText(StartTime), FramesCollected, double(FrameTime) / 1000000.0});
    const int last = colour ? 2 : -1;
    for (TStatisticsRow row : {srMinimum, srMaximum})
        for (int c = -1; c <= last; ++c)
            out += Format("\t%d", {std::int64_t(StatisticsValue(H, row, c))});
    for (TStatisticsRow row : {srMean, srStandardDeviation})
        for (int c = -1; c <= last; ++c) out += Format("\t%1.4f", {StatisticsValue(H, row, c)});
    out += "\r\n";
    return out;
}

std::string MoviePreviewCaption(bool CameraBound, std::size_t CameraCount, const std::string& ActiveCameraName) {
    if (!CameraBound || CameraCount == 1 || ActiveCameraName.empty()) return LoadResString(SMoviePreviewFormCaption);
    return Format(LoadResString(SMoviePreviewFormCameraCaption), {ActiveCameraName});
}
