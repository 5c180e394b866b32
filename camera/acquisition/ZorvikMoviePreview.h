/*
 * Holds the preview options in memory and tells listeners when a setter really changes one. The
 * setters share one path, Change, which compares, stores and then sends, so a handler that reads
 * the option back gets the new value. ReadOptions and WriteOptions carry the overlay settings and
 * the three option sets to and from the store; the enabled flag, instruments and tool selection
 * are not part of that and start from their defaults in each new object. The movie recorder asks
 * for the enabled flag itself and does not wait for an event.
 */
#pragma once
// The movie-preview options of one camera: whether the preview window follows a
// movie capture, its instruments, the histogram, statistics and line-profile
// options, the saturation and tint overlays and the selected tool. Every
// notification carries the owning camera as Sender; no setter touches the
// camera. Main thread only.
//
// The options are kept in the settings store under "Forms\Movie Preview" of the
// camera layer, shared by all cameras.

#include <cstdint>

#include "camera/driver/ZorvikInterfaces.h"
#include "core/LazyEvents.h"

class TZorvikMoviePreview : public TZorvikMoviePreviewInterface {
public:
    // The camera is neither owned nor freed here. It may be null: options then stay in memory, and
    // notifications carry a null Sender.
    explicit TZorvikMoviePreview(TZorvikCameraInterface* ACamera) : fCamera(ACamera) {}

    bool Enabled() const override { return fEnabled; }
    // The recorder reads the flag again at its progress reports, so switching the preview during a
    // movie takes effect without a restart.
    void SetEnabled(bool AValue) override { Change(fEnabled, AValue, fOnEnabledChange); }
    TMoviePreviewInstruments Instruments() const override { return fInstruments; }
    void SetInstruments(TMoviePreviewInstruments AValue) override { Change(fInstruments, AValue, fOnInstrumentChange); }
    TMoviePreviewHistogramOptions HistogramOptions() const override { return fHistogramOptions; }
    void SetHistogramOptions(TMoviePreviewHistogramOptions AValue) override {
        Change(fHistogramOptions, AValue, fOnHistogramOptionChange);
    }
    TMoviePreviewStatisticsOptions StatisticsOptions() const override { return fStatisticsOptions; }
    void SetStatisticsOptions(TMoviePreviewStatisticsOptions AValue) override {
        Change(fStatisticsOptions, AValue, fOnStatisticsOptionChange);
    }
    TMoviePreviewLineProfileOptions LineProfileOptions() const override { return fLineProfileOptions; }
    void SetLineProfileOptions(TMoviePreviewLineProfileOptions AValue) override {
        Change(fLineProfileOptions, AValue, fOnLineProfileOptionChange);
    }
    bool SaturationEnabled() const override { return fSaturationEnabled; }
    void SetSaturationEnabled(bool AValue) override { Change(fSaturationEnabled, AValue, fOnSaturationEnabledChange); }
    // The level that takes effect, as for the live view; the stored level is
    // StoredSaturationThreshold.
    std::uint16_t SaturationThreshold() const override;
    // Compares and stores the level as given, without limiting it. The effective level can also
    // move when the camera's parameters change, and this class sends no event for that.
    void SetSaturationThreshold(std::uint16_t AValue) override {
        Change(fSaturationThreshold, AValue, fOnSaturationThresholdChange);
    }
    std::uint16_t StoredSaturationThreshold() const { return fSaturationThreshold; }
    TColor SaturationColor() const override { return fSaturationColor; }
    void SetSaturationColor(TColor AValue) override { Change(fSaturationColor, AValue, fOnSaturationColorChange); }
    bool TintEnabled() const override { return fTintEnabled; }
    void SetTintEnabled(bool AValue) override { Change(fTintEnabled, AValue, fOnTintEnabledChange); }
    TColor TintColor() const override { return fTintColor; }
    void SetTintColor(TColor AValue) override { Change(fTintColor, AValue, fOnTintColorChange); }
    TMoviePreviewToolSelection ToolSelection() const override { return fToolSelection; }
    void SetToolSelection(TMoviePreviewToolSelection AValue) override {
        Change(fToolSelection, AValue, fOnToolSelectionChange);
    }

    // Listeners attach to the same list that Change sends to, one list per option, so a handler
    // hears of its own option alone.
    TZorvikCameraEvents* OnEnabledChange() override { return fOnEnabledChange.Get(); }
    TZorvikCameraEvents* OnInstrumentChange() override { return fOnInstrumentChange.Get(); }
    TZorvikCameraEvents* OnHistogramOptionChange() override { return fOnHistogramOptionChange.Get(); }
    TZorvikCameraEvents* OnStatisticsOptionChange() override { return fOnStatisticsOptionChange.Get(); }
    TZorvikCameraEvents* OnLineProfileOptionChange() override { return fOnLineProfileOptionChange.Get(); }
    TZorvikCameraEvents* OnSaturationEnabledChange() override { return fOnSaturationEnabledChange.Get(); }
    TZorvikCameraEvents* OnSaturationThresholdChange() override { return fOnSaturationThresholdChange.Get(); }
    TZorvikCameraEvents* OnSaturationColorChange() override { return fOnSaturationColorChange.Get(); }
    TZorvikCameraEvents* OnTintEnabledChange() override { return fOnTintEnabledChange.Get(); }
    TZorvikCameraEvents* OnTintColorChange() override { return fOnTintColorChange.Get(); }
    TZorvikCameraEvents* OnToolSelectionChange() override { return fOnToolSelectionChange.Get(); }

    // Nothing to do: the member initialisers give the defaults, and stored values come in through
    // ReadOptions.
    void Initialise() override {}
    void ReadOptions() override;
    void WriteOptions() override;

private:
    // Field and Value must have exactly the same type, since T is deduced from both.
    template <class T>
    void Change(T& Field, T Value, TLazyEvents<TZorvikCameraEvents>& List) {
        // An equal value sends nothing, so a handler that sets the same value again cannot start
        // an endless round. With a threshold of 0, setting 0 is silent, setting 4000 sends once,
        // and a second 4000 is silent again.
        if (Field == Value) return;
        Field = Value;
        List.Send(fCamera);
    }

    TZorvikCameraInterface* fCamera;
    bool fEnabled = false;
    TMoviePreviewInstruments fInstruments;
    // These starting sets hold until a setter or ReadOptions replaces them; reading hands the
    // current set to ReadOptionSet along with the names.
    TMoviePreviewHistogramOptions fHistogramOptions{mphoXLockAtZero};
    TMoviePreviewStatisticsOptions fStatisticsOptions{mpsoMinimum, mpsoMaximum, mpsoMean, mpsoStandardDeviation};
    TMoviePreviewLineProfileOptions fLineProfileOptions{mplpoFullRange};
    bool fSaturationEnabled = false;
    // The level as set or read. SaturationThreshold() derives the effective one from it at each
    // call, so no second copy can go stale.
    std::uint16_t fSaturationThreshold = 0;
    TColor fSaturationColor = 255;
    bool fTintEnabled = false;
    TColor fTintColor = 255;
    TMoviePreviewToolSelection fToolSelection = mptsNone;

    // A new option needs its own list here, besides its field, setter and accessor.
    TLazyEvents<TZorvikCameraEvents> fOnEnabledChange, fOnInstrumentChange, fOnHistogramOptionChange,
        fOnStatisticsOptionChange, fOnLineProfileOptionChange, fOnSaturationEnabledChange,
        fOnSaturationThresholdChange, fOnSaturationColorChange, fOnTintEnabledChange, fOnTintColorChange,
        fOnToolSelectionChange;
};
