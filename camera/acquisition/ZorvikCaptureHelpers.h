#pragma once
// Small rules the camera's acquisition paths share.

#include <chrono>
#include <cstdint>

#include "camera/driver/ZorvikInterfaces.h"

// A movie of a fixed number of frames: counted, or an elapsed-time
// time-lapse series (whose due times give its count).
inline bool IsCountedMovie(const TMovieSettings& Settings) {
    const TMovieMethod method = Settings.MovieOptions.Method;
    return method == mmFrameCount || (method == mmElapsedTime && Settings.FrameSettings.Trigger == ftTimeLapse);
}

inline bool IsTimeLapse(const TMovieSettings& Settings) { return Settings.FrameSettings.Trigger == ftTimeLapse; }

// Whether the raw frames of a capture are colour-decoded.
inline bool DecodesColor(const TFrameSettings& Frame) {
    return Frame.Color.Capable && !Frame.StreamROI.IsBinned() &&
           (Frame.Color.Output == coColor || Frame.Color.Output == coMono);
}

inline bool SameShape(const TArray& A, const TArray& B) {
    return A.DataType() == B.DataType() && A.ChannelCount() == B.ChannelCount() && A.XSize() == B.XSize() &&
           A.YSize() == B.YSize() && A.ZSize() == B.ZSize() && A.TSize() == B.TSize();
}

inline std::int64_t NowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
