#pragma once
// Contracts of a camera's live-view and movie-preview objects, which hold the
// options of the two camera windows and deliver the live frames, and of the
// histogram object behind the live-view instruments. The common rules are those
// in ZorvikSystemInterfaces.h.
//
// Option setters store the value and, when it differs from the stored one, send
// the change list named after the option; every change list of the two option
// contracts carries the camera as Sender.

#include <cstdint>
#include <string>
#include <vector>

#include "camera/driver/ZorvikInterfacesFwd.h"

// ---------------------------------------------------------------------------
// The live-view options and frame delivery of one camera; implemented by
// TZorvikLiveView.
class TZorvikLiveViewInterface : public TObject {
public:
    // whether live view is wanted: setting false while live view runs stops it,
    // setting true while it does not run starts it, both sending
    // OnEnabledChange; otherwise the value is only stored
    virtual bool Enabled() const = 0;
    virtual void SetEnabled(bool AValue) = 0;
    // names of the saved window layouts
    virtual const std::vector<std::string>& Layouts() const = 0;
    // the layout in use; the setter trims blanks, compares without regard to
    // case and sends OnLayoutChange on a change
    virtual std::string ActiveLayout() const = 0;
    virtual void SetActiveLayout(const std::string& AValue) = 0;
    virtual TLiveViewInstruments Instruments() const = 0;
    virtual void SetInstruments(TLiveViewInstruments AValue) = 0;
    virtual TLiveViewStatusBarOptions StatusBarOptions() const = 0;
    virtual void SetStatusBarOptions(TLiveViewStatusBarOptions AValue) = 0;
    virtual TLiveViewHistogramOptions HistogramOptions() const = 0;
    virtual void SetHistogramOptions(TLiveViewHistogramOptions AValue) = 0;
    virtual TLiveViewStatisticsOptions StatisticsOptions() const = 0;
    virtual void SetStatisticsOptions(TLiveViewStatisticsOptions AValue) = 0;
    virtual TLiveViewLineProfileOptions LineProfileOptions() const = 0;
    virtual void SetLineProfileOptions(TLiveViewLineProfileOptions AValue) = 0;
    virtual TLiveViewStatisticsHistoryOptions StatisticsHistoryOptions() const = 0;
    virtual void SetStatisticsHistoryOptions(TLiveViewStatisticsHistoryOptions AValue) = 0;
    virtual TLiveViewFrameRateHistoryOptions FrameRateHistoryOptions() const = 0;
    virtual void SetFrameRateHistoryOptions(TLiveViewFrameRateHistoryOptions AValue) = 0;
    // how the frame is fitted into the view
    virtual TLiveViewFieldOfView FieldOfView() const = 0;
    virtual void SetFieldOfView(TLiveViewFieldOfView AValue) = 0;
    // how intensities are scaled for display
    virtual TLiveViewIntensityScaling IntensityScaling() const = 0;
    virtual void SetIntensityScaling(TLiveViewIntensityScaling AValue) = 0;
    virtual TLiveViewAutoScalingOption AutoScalingOption() const = 0;
    virtual void SetAutoScalingOption(TLiveViewAutoScalingOption AValue) = 0;
    // whether saturated pixels are marked
    virtual bool SaturationEnabled() const = 0;
    virtual void SetSaturationEnabled(bool AValue) = 0;
    // the level from which a pixel counts as saturated; a change through the
    // setter while marking is on also sets WritePending
    virtual std::uint16_t SaturationThreshold() const = 0;
    virtual void SetSaturationThreshold(std::uint16_t AValue) = 0;
    virtual TColor SaturationColor() const = 0;
    virtual void SetSaturationColor(TColor AValue) = 0;
    // whether monochrome frames are tinted
    virtual bool TintEnabled() const = 0;
    virtual void SetTintEnabled(bool AValue) = 0;
    virtual TColor TintColor() const = 0;
    virtual void SetTintColor(TColor AValue) = 0;
    virtual bool ReticleEnabled() const = 0;
    virtual void SetReticleEnabled(bool AValue) = 0;
    virtual TColor ReticleColor() const = 0;
    virtual void SetReticleColor(TColor AValue) = 0;
    // the active tool of the live-view window
    virtual TLiveViewToolSelection ToolSelection() const = 0;
    virtual void SetToolSelection(TLiveViewToolSelection AValue) = 0;
    // display limits; the setters only store the value
    virtual std::int32_t DisplayMin() const = 0;
    virtual void SetDisplayMin(std::int32_t AValue) = 0;
    virtual std::int32_t DisplayMax() const = 0;
    virtual void SetDisplayMax(std::int32_t AValue) = 0;
    // true when the camera is open and its live view is enabled
    virtual bool UseDisplayLimits() const = 0;
    // sent when setting Enabled started or stopped live view
    virtual TZorvikCameraEvents* OnEnabledChange() = 0;
    // true when an option change must still reach the running acquisition
    virtual bool WritePending() const = 0;
    // a finished live-view frame with its payload (Handled protocol)
    virtual TZorvikLiveViewPayloadEvents* OnFrame() = 0;
    // asked before each frame whether its histograms will be read; a frame
    // nobody asked for is handed on uncounted (TLiveViewPayload::Histograms
    // false). An OnFrame subscriber whose object does not answer here is
    // taken to read the histograms of every frame.
    virtual TZorvikLiveViewDemandEvents* OnFrameDemand() = 0;
    virtual TZorvikCameraEvents* OnLayoutChange() = 0;
    virtual TZorvikCameraEvents* OnInstrumentChange() = 0;
    virtual TZorvikCameraEvents* OnHistogramOptionChange() = 0;
    virtual TZorvikCameraEvents* OnStatisticsOptionChange() = 0;
    virtual TZorvikCameraEvents* OnLineProfileOptionChange() = 0;
    virtual TZorvikCameraEvents* OnStatisticsHistoryOptionChange() = 0;
    virtual TZorvikCameraEvents* OnFrameRateHistoryOptionChange() = 0;
    virtual TZorvikCameraEvents* OnStatusBarOptionChange() = 0;
    virtual TZorvikCameraEvents* OnFieldOfViewChange() = 0;
    virtual TZorvikCameraEvents* OnIntensityScalingChange() = 0;
    virtual TZorvikCameraEvents* OnAutoScalingOptionChange() = 0;
    virtual TZorvikCameraEvents* OnSaturationEnabledChange() = 0;
    virtual TZorvikCameraEvents* OnSaturationThresholdChange() = 0;
    virtual TZorvikCameraEvents* OnSaturationColorChange() = 0;
    virtual TZorvikCameraEvents* OnTintEnabledChange() = 0;
    virtual TZorvikCameraEvents* OnTintColorChange() = 0;
    virtual TZorvikCameraEvents* OnReticleEnabledChange() = 0;
    virtual TZorvikCameraEvents* OnReticleColorChange() = 0;
    virtual TZorvikCameraEvents* OnToolSelectionChange() = 0;
    // called after the camera has opened
    virtual void Initialise() = 0;
    // read and write the options under the camera's registry key
    virtual void ReadOptions() = 0;
    virtual void WriteOptions() = 0;
    // start and stop the camera's live view
    virtual void Start() = 0;
    virtual void Stop() = 0;
    // stores the current window layout under a name ("Default" when
    // SaveAsDefault) and returns its index
    virtual std::int32_t SaveLayout(const std::string& ALayoutName, bool SaveAsDefault) = 0;
    // deletes the saved layout of that name; when it was the active layout,
    // ActiveLayout becomes empty
    virtual void DeleteLayout(const std::string& ALayoutName) = 0;
};

// ---------------------------------------------------------------------------
// The options of the movie-preview window of one camera; implemented by
// TZorvikMoviePreview.
class TZorvikMoviePreviewInterface : public TObject {
public:
    // whether the movie preview is shown during movie capture
    virtual bool Enabled() const = 0;
    virtual void SetEnabled(bool AValue) = 0;
    virtual TMoviePreviewInstruments Instruments() const = 0;
    virtual void SetInstruments(TMoviePreviewInstruments AValue) = 0;
    virtual TMoviePreviewHistogramOptions HistogramOptions() const = 0;
    virtual void SetHistogramOptions(TMoviePreviewHistogramOptions AValue) = 0;
    virtual TMoviePreviewStatisticsOptions StatisticsOptions() const = 0;
    virtual void SetStatisticsOptions(TMoviePreviewStatisticsOptions AValue) = 0;
    virtual TMoviePreviewLineProfileOptions LineProfileOptions() const = 0;
    virtual void SetLineProfileOptions(TMoviePreviewLineProfileOptions AValue) = 0;
    virtual bool SaturationEnabled() const = 0;
    virtual void SetSaturationEnabled(bool AValue) = 0;
    virtual std::uint16_t SaturationThreshold() const = 0;
    virtual void SetSaturationThreshold(std::uint16_t AValue) = 0;
    virtual TColor SaturationColor() const = 0;
    virtual void SetSaturationColor(TColor AValue) = 0;
    virtual bool TintEnabled() const = 0;
    virtual void SetTintEnabled(bool AValue) = 0;
    virtual TColor TintColor() const = 0;
    virtual void SetTintColor(TColor AValue) = 0;
    virtual TMoviePreviewToolSelection ToolSelection() const = 0;
    virtual void SetToolSelection(TMoviePreviewToolSelection AValue) = 0;
    virtual TZorvikCameraEvents* OnEnabledChange() = 0;
    virtual TZorvikCameraEvents* OnInstrumentChange() = 0;
    virtual TZorvikCameraEvents* OnHistogramOptionChange() = 0;
    virtual TZorvikCameraEvents* OnStatisticsOptionChange() = 0;
    virtual TZorvikCameraEvents* OnLineProfileOptionChange() = 0;
    virtual TZorvikCameraEvents* OnSaturationEnabledChange() = 0;
    virtual TZorvikCameraEvents* OnSaturationThresholdChange() = 0;
    virtual TZorvikCameraEvents* OnSaturationColorChange() = 0;
    virtual TZorvikCameraEvents* OnTintEnabledChange() = 0;
    virtual TZorvikCameraEvents* OnTintColorChange() = 0;
    virtual TZorvikCameraEvents* OnToolSelectionChange() = 0;
    // called after the camera has opened
    virtual void Initialise() = 0;
    virtual void ReadOptions() = 0;
    virtual void WriteOptions() = 0;
};

// ---------------------------------------------------------------------------
// Histograms and statistics of one image, per channel and over all channels;
// implemented by the histogram class of the acquisition layer.
//
// The statistic getters (GetMin to GetPercentileHigh) take an index i in which
// 0 is the aggregate over all channels and c + 1 is channel c; the histogram
// operations take a channel Ch from 0 to ChannelCount - 1.
class TZorvikHistogramInterface : public TObject {
public:
    // pixels counted by the last computation
    virtual std::int32_t PixelCount() const = 0;
    // channels of the last computed image
    virtual std::int32_t ChannelCount() const = 0;
    // percentages of the percentile values; setting one turns
    // TrackAppPercentiles off
    virtual double PercentLow() const = 0;
    virtual void SetPercentLow(double AValue) = 0;
    virtual double PercentHigh() const = 0;
    virtual void SetPercentHigh(double AValue) = 0;
    // whether the percentages follow the application-wide percentile values;
    // turning it on takes those values at once
    virtual bool TrackAppPercentiles() const = 0;
    virtual void SetTrackAppPercentiles(bool AValue) = 0;
    // a statistics option; changing it computes the statistics again
    virtual bool ConstrainAverages() const = 0;
    virtual void SetConstrainAverages(bool AValue) = 0;
    virtual std::int32_t GetMin(std::int32_t i) const = 0;
    virtual std::int32_t GetMax(std::int32_t i) const = 0;
    virtual double GetMean(std::int32_t i) const = 0;
    virtual double GetStdDev(std::int32_t i) const = 0;
    virtual double GetVariance(std::int32_t i) const = 0;
    virtual std::int32_t GetPercentileLow(std::int32_t i) const = 0;
    virtual std::int32_t GetPercentileHigh(std::int32_t i) const = 0;
    // computes the histograms of Image over the value range of BitDepth bits
    virtual void ComputeHistogram(const TArray& Image, std::int32_t BitDepth) = 0;
    // computes the histograms of Image over the values HistMin to HistMax
    virtual void ComputeHistogram(const TArray& Image, std::int32_t HistMin, std::int32_t HistMax) = 0;
    // fills Bins and Histogram with the bin values and counts of channel Ch
    virtual void GetDataHistogram(std::int32_t Ch, TZorvikHistogramValues& Bins,
                                  TZorvikHistogramValues& Histogram) const = 0;
    // the same restricted to the values HistMin to HistMax
    virtual void GetDataHistogram(std::int32_t Ch, TZorvikHistogramValues& Bins,
                                  TZorvikHistogramValues& Histogram, std::int32_t HistMin,
                                  std::int32_t HistMax) const = 0;
    // BinCount evenly spaced bin starts from the lowest value of the histogram
    virtual void GetDisplayBins(TZorvikHistogramValues& Bins, std::int32_t BinCount) const = 0;
    // the same spaced logarithmically; repeated starts are dropped, so Bins may
    // come back shorter; evenly spaced when the value range has a negative end
    virtual void GetLogDisplayBins(TZorvikHistogramValues& Bins, std::int32_t BinCount) const = 0;
    // the counts of channel Ch gathered into the given display bins
    virtual void GetDisplayHistogram(std::int32_t Ch, const TZorvikHistogramValues& Bins,
                                     TZorvikHistogramValues& Histogram) const = 0;
    // sets both percentages at once
    virtual void SetPercentages(double Low, double High) = 0;
    // copies the bins and counts of channel Ch to the clipboard as tab-separated text
    virtual void CopyToClipboard(std::int32_t Ch) = 0;
};
