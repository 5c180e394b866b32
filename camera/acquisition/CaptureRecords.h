#pragma once
// The records that travel with camera events and the state records of the
// capture paths. All are plain value records: copying one copies its TArray
// members as views that share the pixel data, so exactly one holder frees each
// array (the Handled protocol of the event lists says which). Metadata and
// context pointers are not owned by the records. Times are nanoseconds.

#include <cstdint>

#include "camera/acquisition/Histogram.h"
#include "camera/driver/FrameRate.h"
#include "camera/driver/ZorvikDefinitions.h"
#include "core/ArrayDefs.h"
#include "core/ChordDefs.h"
#include "core/ObjectDefs.h"

class TZorvikMetadataInterface;

// A colour-balance patch taken for live view.
struct TColorPatch {
    bool Recalibrate = false;  // compute a new white balance from the patch
    TChordTable Patch;         // the patch as chords
    bool Display = false;      // the caller wants the balance shown
};

// The saturation mask of a live-view frame.
struct TPixelMask {
    bool Enabled = false;
    std::uint16_t Threshold = 0;
    TArray Mask;  // one byte per pixel: 1 where the pixel is at or above Threshold
};

// How the live-view histograms are set up.
struct TOutputHistogramOptions {
    std::int32_t CameraBits = 0;
    std::int32_t DisplayBits = 0;
    double PercentLow = 0;
    double PercentHigh = 0;
    bool LogarithmicBins = false;
};

// One live-view frame: filled by the live-view thread, read on the main thread.
struct TLiveViewPayload {
    TFrameSettings Frame;             // set-up of the running live view
    TColorPatch ColorPatch;           // the patch taken for this live view, if any
    void* Stream = nullptr;           // the driver's circular stream
    std::uint32_t StreamSize = 0;     // its size in bytes
    TArray RawImage;                  // dtUInt16, 1 channel, binned stream size: the frame from the driver
    TArray StreamImageTemplate;       // description without data of the decoded frame
    TArray StreamImage;               // the decoded frame handed to subscribers
    TArray SensorImage;               // dtColor16, binned sensor size: the frame placed on the sensor
    TSensorData SensorData = sdNone;  // what SensorImage holds
    TOutputHistogramOptions HistogramOptions;
    // The two histograms hold this frame's counts only when Histograms is set
    // (a subscriber asked for them, see TZorvikLiveViewInterface::OnFrameDemand);
    // otherwise they are empty.
    bool Histograms = false;
    TZorvikMultiChannelHistogram ROIHistogram;     // of the region of interest
    TZorvikMultiChannelHistogram SensorHistogram;  // of the whole sensor image
    TPixelMask PixelMask;                          // the saturation mask, binned sensor size
    std::int32_t CameraFrameRate = 0;              // frames per second from the driver, times 1000
    std::int32_t DisplayFrameRate = 0;             // frames per second delivered, times 1000
    std::int64_t ReadoutTime = 0;                  // ns to read one frame out at this set-up; 0: not known
};

// State of the first still-capture path.
struct TImageCaptureState {
    TFrameSettings Frame;
    TObject* Context = nullptr;  // the caller's context
    TZorvikMetadataInterface* Metadata = nullptr;
    TArray StreamImage;
    TArray OutputImage;
};

// State of the second still-capture path.
struct TImageCaptureSettings {
    TFrameSettings FrameSettings;
    std::int64_t FrameTime = 0;
    TObject* Context = nullptr;
    TZorvikMetadataInterface* Metadata = nullptr;
    TArray StreamImage;
    TArray OutputImage;
};

// Sent with OnImageCapture: a finished still capture.
struct TImageCaptureContext {
    TFrameSettings FrameSettings;
    std::int64_t FrameTime = 0;  // from the driver's frame information
    TObject* CallContext = nullptr;
    TZorvikMetadataInterface* Metadata = nullptr;
};

// State of a movie capture.
struct TMovieCaptureState {
    TMovieSettings MovieSettings;
    std::int64_t FramesCollected = 0;
    TZorvikSimpleTimer TimeStampStart{};
    TObject* Context = nullptr;
    TZorvikMetadataInterface* Metadata = nullptr;
    void* Stream = nullptr;
    std::uint32_t StreamSize = 0;
    TArray FrameTemplate;   // description without data
    TArray OutputTemplate;  // description without data
};

// Sent with OnMovieCapture: a finished movie capture.
struct TMovieCaptureContext {
    TMovieSettings MovieSettings;
    TObject* CallContext = nullptr;
    TZorvikMetadataInterface* Metadata = nullptr;
    // the mean time between the recorded frames in nanoseconds; 0 when not known
    std::int64_t FrameInterval = 0;
    // Of a time-lapse series: the interval asked for between its frames (ns),
    // which its playback rate follows; 0 for other movies.
    std::int64_t AskedInterval = 0;
};

// Sent with OnImageFrame and OnMovie.
struct TFrameContext {
    TObject* CallContext = nullptr;
    TZorvikMetadataInterface* Metadata = nullptr;
    TMovieCaptureState MovieCaptureState;
    // Of a finished movie: the mean time between its recorded frames by the
    // frames' time stamps, in nanoseconds; 0 when not known (fewer than two frames).
    std::int64_t FrameInterval = 0;
    // Of a finished time-lapse series: the interval asked for between its
    // frames (ns); 0 for other movies.
    std::int64_t AskedInterval = 0;
};
