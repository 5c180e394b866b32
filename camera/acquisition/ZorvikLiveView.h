#pragma once
// The live-view options of one camera: the camera's live-view switch, the
// options of the live-view window and its instruments, the saved window
// layouts, and the OnFrame notification through which finished live-view
// frames reach their subscribers. Every notification carries the owning camera
// as Sender. Main thread only.
//
// The options are kept in the settings store under "Forms\Live View" of the
// camera layer, shared by all cameras; the camera reads them when it opens and
// writes them when it closes.

#include <cstdint>
#include <string>
#include <vector>

#include "camera/acquisition/CaptureRecords.h"
#include "camera/driver/ZorvikInterfaces.h"
#include "core/LazyEvents.h"

// The camera's own start and stop of live view, which the camera contract does
// not carry. The camera object implements it; the live-view and gain-wizard
// objects find it on their camera with dynamic_cast.
class TZorvikLiveViewControl {
public:
    virtual void StartLiveView() = 0;
    virtual void StopLiveView() = 0;

protected:
    ~TZorvikLiveViewControl() = default;
};

// The saturation level the live view and movie preview use: a level the user
// set (1 up to the readout's full scale) takes effect; 0, the value at
// creation, or a level above full scale gives the full scale.
std::uint16_t EffectiveSaturationThreshold(std::uint16_t Stored, std::uint16_t FullScale);

class TZorvikLiveView : public TZorvikLiveViewInterface {
public:
    explicit TZorvikLiveView(TZorvikCameraInterface* ACamera);
    ~TZorvikLiveView() override;
    TZorvikLiveView(const TZorvikLiveView&) = delete;
    TZorvikLiveView& operator=(const TZorvikLiveView&) = delete;

    bool Enabled() const override { return fEnabled; }
    void SetEnabled(bool AValue) override;
    const std::vector<std::string>& Layouts() const override { return fLayouts; }
    std::string ActiveLayout() const override { return fActiveLayout; }
    void SetActiveLayout(const std::string& AValue) override;
    TLiveViewInstruments Instruments() const override { return fInstruments; }
    void SetInstruments(TLiveViewInstruments AValue) override;
    TLiveViewStatusBarOptions StatusBarOptions() const override { return fStatusBarOptions; }
    void SetStatusBarOptions(TLiveViewStatusBarOptions AValue) override;
    TLiveViewHistogramOptions HistogramOptions() const override { return fHistogramOptions; }
    void SetHistogramOptions(TLiveViewHistogramOptions AValue) override;
    TLiveViewStatisticsOptions StatisticsOptions() const override { return fStatisticsOptions; }
    void SetStatisticsOptions(TLiveViewStatisticsOptions AValue) override;
    TLiveViewLineProfileOptions LineProfileOptions() const override { return fLineProfileOptions; }
    void SetLineProfileOptions(TLiveViewLineProfileOptions AValue) override;
    TLiveViewStatisticsHistoryOptions StatisticsHistoryOptions() const override { return fStatisticsHistoryOptions; }
    void SetStatisticsHistoryOptions(TLiveViewStatisticsHistoryOptions AValue) override;
    TLiveViewFrameRateHistoryOptions FrameRateHistoryOptions() const override { return fFrameRateHistoryOptions; }
    void SetFrameRateHistoryOptions(TLiveViewFrameRateHistoryOptions AValue) override;
    TLiveViewFieldOfView FieldOfView() const override { return fFieldOfView; }
    void SetFieldOfView(TLiveViewFieldOfView AValue) override;
    TLiveViewIntensityScaling IntensityScaling() const override { return fIntensityScaling; }
    void SetIntensityScaling(TLiveViewIntensityScaling AValue) override;
    TLiveViewAutoScalingOption AutoScalingOption() const override { return fAutoScalingOption; }
    void SetAutoScalingOption(TLiveViewAutoScalingOption AValue) override;
    bool SaturationEnabled() const override { return fSaturationEnabled; }
    void SetSaturationEnabled(bool AValue) override;
    // The level that takes effect (EffectiveSaturationThreshold over the
    // live-view profile's readout); the stored level is StoredSaturationThreshold.
    std::uint16_t SaturationThreshold() const override;
    void SetSaturationThreshold(std::uint16_t AValue) override;
    std::uint16_t StoredSaturationThreshold() const { return fSaturationThreshold; }
    TColor SaturationColor() const override { return fSaturationColor; }
    void SetSaturationColor(TColor AValue) override;
    bool TintEnabled() const override { return fTintEnabled; }
    void SetTintEnabled(bool AValue) override;
    TColor TintColor() const override { return fTintColor; }
    void SetTintColor(TColor AValue) override;
    bool ReticleEnabled() const override { return fReticleEnabled; }
    void SetReticleEnabled(bool AValue) override;
    TColor ReticleColor() const override { return fReticleColor; }
    void SetReticleColor(TColor AValue) override;
    TLiveViewToolSelection ToolSelection() const override { return fToolSelection; }
    void SetToolSelection(TLiveViewToolSelection AValue) override;
    std::int32_t DisplayMin() const override { return fDisplayMin; }
    void SetDisplayMin(std::int32_t AValue) override { fDisplayMin = AValue; }
    std::int32_t DisplayMax() const override { return fDisplayMax; }
    void SetDisplayMax(std::int32_t AValue) override { fDisplayMax = AValue; }
    bool UseDisplayLimits() const override;
    bool WritePending() const override { return fWritePending; }

    TZorvikCameraEvents* OnEnabledChange() override { return fOnEnabledChange.Get(); }
    TZorvikLiveViewPayloadEvents* OnFrame() override { return fOnFrame.Get(); }
    TZorvikLiveViewDemandEvents* OnFrameDemand() override { return fOnFrameDemand.Get(); }
    TZorvikCameraEvents* OnLayoutChange() override { return fOnLayoutChange.Get(); }
    TZorvikCameraEvents* OnInstrumentChange() override { return fOnInstrumentChange.Get(); }
    TZorvikCameraEvents* OnHistogramOptionChange() override { return fOnHistogramOptionChange.Get(); }
    TZorvikCameraEvents* OnStatisticsOptionChange() override { return fOnStatisticsOptionChange.Get(); }
    TZorvikCameraEvents* OnLineProfileOptionChange() override { return fOnLineProfileOptionChange.Get(); }
    TZorvikCameraEvents* OnStatisticsHistoryOptionChange() override { return fOnStatisticsHistoryOptionChange.Get(); }
    TZorvikCameraEvents* OnFrameRateHistoryOptionChange() override { return fOnFrameRateHistoryOptionChange.Get(); }
    TZorvikCameraEvents* OnStatusBarOptionChange() override { return fOnStatusBarOptionChange.Get(); }
    TZorvikCameraEvents* OnFieldOfViewChange() override { return fOnFieldOfViewChange.Get(); }
    TZorvikCameraEvents* OnIntensityScalingChange() override { return fOnIntensityScalingChange.Get(); }
    TZorvikCameraEvents* OnAutoScalingOptionChange() override { return fOnAutoScalingOptionChange.Get(); }
    TZorvikCameraEvents* OnSaturationEnabledChange() override { return fOnSaturationEnabledChange.Get(); }
    TZorvikCameraEvents* OnSaturationThresholdChange() override { return fOnSaturationThresholdChange.Get(); }
    TZorvikCameraEvents* OnSaturationColorChange() override { return fOnSaturationColorChange.Get(); }
    TZorvikCameraEvents* OnTintEnabledChange() override { return fOnTintEnabledChange.Get(); }
    TZorvikCameraEvents* OnTintColorChange() override { return fOnTintColorChange.Get(); }
    TZorvikCameraEvents* OnReticleEnabledChange() override { return fOnReticleEnabledChange.Get(); }
    TZorvikCameraEvents* OnReticleColorChange() override { return fOnReticleColorChange.Get(); }
    TZorvikCameraEvents* OnToolSelectionChange() override { return fOnToolSelectionChange.Get(); }

    void Initialise() override {}
    void ReadOptions() override;
    void WriteOptions() override;
    void Start() override;
    void Stop() override;
    std::int32_t SaveLayout(const std::string& ALayoutName, bool SaveAsDefault) override;
    void DeleteLayout(const std::string& ALayoutName) override;

    // For the camera: clears WritePending once the restart is done.
    void ResetWritePending() { fWritePending = false; }
    // For the camera: sends OnFrame with a finished frame (Handled protocol).
    void SignalFrame(const TLiveViewPayload& Payload, bool& Handled);
    // For the camera, before a frame: whether a subscriber will read its
    // histograms (see OnFrameDemand).
    bool HistogramsWanted();
    void SignalEnabledChange() { fOnEnabledChange.Send(fCamera); }

private:
    TZorvikLiveViewControl* Control() const;
    void PercentilesChanged(TObject* Sender, double Lo, double Hi);
    void AddLayout(const std::string& Name);
    std::int32_t IndexOfLayout(const std::string& Name) const;
    // Stores a different value, marks a pending write when asked, and notifies.
    template <class T>
    void Change(T& Field, T Value, TLazyEvents<TZorvikCameraEvents>& List, bool MarkPending = false) {
        if (Field == Value) return;
        if (MarkPending) fWritePending = true;
        Field = Value;
        List.Send(fCamera);
    }

    TZorvikCameraInterface* fCamera;
    bool fEnabled = false;
    bool fWritePending = false;
    std::vector<std::string> fLayouts;  // sorted without regard to case, no duplicates
    std::string fActiveLayout;
    TLiveViewInstruments fInstruments{instSettings, instHistogram, instStatistics};
    TLiveViewStatusBarOptions fStatusBarOptions{sboCameraFrameRate, sboRegionOfInterest, sboPixelIntensity};
    TLiveViewHistogramOptions fHistogramOptions{hoXLockAtZero};
    TLiveViewStatisticsOptions fStatisticsOptions{soMinimum, soMaximum, soMean, soStandardDeviation,
                                                  soPerChannelColor};
    TLiveViewLineProfileOptions fLineProfileOptions;
    TLiveViewStatisticsHistoryOptions fStatisticsHistoryOptions{shoFullRange, shoIntensity, shoMean, shoPercent01,
                                                                shoPercent99};
    TLiveViewFrameRateHistoryOptions fFrameRateHistoryOptions;
    TLiveViewFieldOfView fFieldOfView = fovFullFrame;
    TLiveViewIntensityScaling fIntensityScaling = isAutomatic;
    TLiveViewAutoScalingOption fAutoScalingOption = asoFullFrame;
    bool fSaturationEnabled = false;
    std::uint16_t fSaturationThreshold = 0;
    TColor fSaturationColor = 255;
    bool fTintEnabled = false;
    TColor fTintColor = 255;
    bool fReticleEnabled = false;
    TColor fReticleColor = 0xFFFF;
    TLiveViewToolSelection fToolSelection = tsNone;
    std::int32_t fDisplayMin = 0;
    std::int32_t fDisplayMax = 0;
    bool fPercentilesSubscribed = false;

    TLazyEvents<TZorvikCameraEvents> fOnEnabledChange, fOnLayoutChange, fOnInstrumentChange,
        fOnHistogramOptionChange, fOnStatisticsOptionChange, fOnLineProfileOptionChange,
        fOnStatisticsHistoryOptionChange, fOnFrameRateHistoryOptionChange, fOnStatusBarOptionChange,
        fOnFieldOfViewChange, fOnIntensityScalingChange, fOnAutoScalingOptionChange, fOnSaturationEnabledChange,
        fOnSaturationThresholdChange, fOnSaturationColorChange, fOnTintEnabledChange, fOnTintColorChange,
        fOnReticleEnabledChange, fOnReticleColorChange, fOnToolSelectionChange;
    TLazyEvents<TZorvikLiveViewPayloadEvents> fOnFrame;
    TLazyEvents<TZorvikLiveViewDemandEvents> fOnFrameDemand;
};
