#pragma once
// TZorvikParams: the parameter collection of one camera. When the camera
// opens, Initialise finds out which driver parameters the camera offers,
// makes the four standard profiles ("Camera", "Live View", "Image", "Movie"),
// one parameter per offered driver parameter and the program's own parameters,
// and sorts them by name. The collection relays every parameter's events as its
// own (it subscribes first, so it hears each change before anyone else),
// applies profiles, gathers metadata, finds parameters and profiles, stores the
// values below the camera's "Parameters" key, and frees the parameters when
// the camera closes (Clear).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/LazyEvents.h"
#include "camera/driver/ZorvikInterfaces.h"

class TZorvikParam;

class TZorvikParams : public TZorvikParamsInterface {
public:
    // The identities of the parameters that the collection itself looks up.
    static constexpr TGUID ExposureTimeID = GuidConstant("{3553EC14-5789-432B-8FCF-D1CAAA3A8DBC}");
    static constexpr TGUID BinningID = GuidConstant("{919F79E1-098F-402A-A55F-D7B3B8121DB5}");
    static constexpr TGUID ReadoutID = GuidConstant("{EC1871FC-CFE7-494E-AB9A-FDD15080A426}");
    static constexpr TGUID ClearingModeID = GuidConstant("{2976E5C3-6839-4935-8BCD-9BCF37ECD496}");
    static constexpr TGUID ColorOutputID = GuidConstant("{2C6DEB50-0CC4-44D4-99B9-482DD3BA8190}");
    static constexpr TGUID ColorCalibrationID = GuidConstant("{BECA24B2-462D-41DA-A6D1-ED531F8C7A96}");

    explicit TZorvikParams(TZorvikCameraInterface* ACamera);
    ~TZorvikParams() override;
    TZorvikParams(const TZorvikParams&) = delete;
    TZorvikParams& operator=(const TZorvikParams&) = delete;

    std::int32_t ProfileCount() const override { return static_cast<std::int32_t>(fProfileNames.size()); }
    std::string GetProfileName(std::int32_t iProfile) const override;
    // the trimmed name; OnProfileNameChange when it differs
    void SetProfileName(std::int32_t iProfile, const std::string& Value) override;
    std::string GetProfileDescription(std::int32_t iProfile) const override;
    void SetProfileDescription(std::int32_t iProfile, const std::string& Value) override;
    TZorvikNativeParams NativeParams() const override { return fNativeParams; }
    const TZorvikParamList& Items() const override { return fParams; }
    // the camera system's setting
    TLiveLinkAction LiveLinkAction() const override;
    // llaTwoWayEdit links profiles 2 and up of exposure time, binning, readout,
    // clearing mode, colour output and colour calibration
    void SetLiveLinkAction(TLiveLinkAction AValue) override;
    TZorvikCameraInterface* Camera() const override { return fCamera; }
    bool WritePending() const override;

    TZorvikParamsProfileEvents* OnProfileAdd() override { return fOnProfileAdd.Get(); }
    TZorvikParamsProfileEvents* OnProfileDelete() override { return fOnProfileDelete.Get(); }
    TZorvikParamsProfileEvents* OnProfileNameChange() override { return fOnProfileNameChange.Get(); }
    TZorvikParamsProfileEvents* OnProfileDescriptionChange() override { return fOnProfileDescriptionChange.Get(); }
    TZorvikParamEvents* OnParamAdd() override { return fOnParamAdd.Get(); }
    TZorvikParamEvents* OnParamDelete() override { return fOnParamDelete.Get(); }
    TZorvikParamProfileEvents* OnParamChange() override { return fOnParamChange.Get(); }
    TZorvikParamSourceEvents* OnParamSourceChange() override { return fOnParamSourceChange.Get(); }
    TZorvikParamEvents* OnParamUnitsChange() override { return fOnParamUnitsChange.Get(); }
    TZorvikParamEvents* OnParamAttributeChange() override { return fOnParamAttributeChange.Get(); }

    // A profile added at the end takes every parameter's value, source and
    // visibility from CloneProfile; it has an empty description.
    std::int32_t AddProfile(const std::string& NewName, std::int32_t CloneProfile) override;
    // OnProfileDelete goes out while the profile still exists.
    void DeleteProfile(std::int32_t iProfile) override;
    void Apply(std::int32_t iProfile) override;
    void Apply(const std::string& sProfile) override { Apply(FindProfile(sProfile)); }
    TZorvikMetadataParamList FetchMetadata(std::int32_t iProfile) override;
    TZorvikParamInterface* FindParam(const TGUID& FromID) const override;
    TZorvikParamInterface* FindParam(const std::string& FromName) const override;
    TZorvikParamInterface* FindParam(const TZorvikParamInterface* FromParam) const override;
    std::int32_t FindProfile(const std::string& FromName) const override;
    void CopyToClipboard() override {}
    void PasteFromClipboard() override {}
    // Starts from an empty collection every time.
    void Initialise() override;
    void WriteOptions(const std::string& Root) override;
    void ReadOptions(const std::string& Root) override;

    // Frees every parameter and forgets the profiles.
    virtual void Clear();

protected:
    virtual void SignalProfileAdd(std::int32_t iProfile) { fOnProfileAdd.Send(this, iProfile); }
    virtual void SignalProfileDelete(std::int32_t iProfile) { fOnProfileDelete.Send(this, iProfile); }
    virtual void SignalProfileNameChange(std::int32_t iProfile) { fOnProfileNameChange.Send(this, iProfile); }
    virtual void SignalProfileDescriptionChange(std::int32_t iProfile) {
        fOnProfileDescriptionChange.Send(this, iProfile);
    }
    void HandleParamChange(TZorvikParamInterface* Sender, std::int32_t iProfile) {
        fOnParamChange.Send(Sender, iProfile);
    }
    void HandleParamSourceChange(TZorvikParamInterface* Sender, std::int32_t iProfile, TParamSource OldSource,
                                 TParamSource NewSource) {
        fOnParamSourceChange.Send(Sender, iProfile, OldSource, NewSource);
    }
    void HandleParamUnitsChange(TZorvikParamInterface* Sender) { fOnParamUnitsChange.Send(Sender); }
    void HandleParamAttributeChange(TZorvikParamInterface* Sender) { fOnParamAttributeChange.Send(Sender); }

    // Probes which driver parameters the camera offers.
    void ProbeNativeParams();
    // Makes the driver parameters of the fixed table.
    void MakeDriverParams();
    // Makes the program's own parameters, in their order.
    void MakeSyntheticParams();
    // Initialises a made parameter and adds it with the relays subscribed; a
    // parameter that fails is freed and left out (a driver failure is shown
    // when "ReportCameraStartupFailures" is on). Returns the added parameter or
    // nullptr.
    TZorvikParam* Add(std::unique_ptr<TZorvikParam> AParam, TParamInitOption InitOption);
    bool Offered(TZorvikNativeParam Param) const { return fNativeParams.Contains(Param); }

    std::vector<std::string> fProfileNames;
    std::vector<std::string> fProfileDescriptions;
    TZorvikNativeParams fNativeParams;
    TZorvikParamList fParams;
    std::vector<std::unique_ptr<TZorvikParamInterface>> fOwned;
    TZorvikCameraInterface* fCamera;
    TLazyEvents<TZorvikParamsProfileEvents> fOnProfileAdd;
    TLazyEvents<TZorvikParamsProfileEvents> fOnProfileDelete;
    TLazyEvents<TZorvikParamsProfileEvents> fOnProfileNameChange;
    TLazyEvents<TZorvikParamsProfileEvents> fOnProfileDescriptionChange;
    TLazyEvents<TZorvikParamEvents> fOnParamAdd;
    TLazyEvents<TZorvikParamEvents> fOnParamDelete;
    TLazyEvents<TZorvikParamProfileEvents> fOnParamChange;
    TLazyEvents<TZorvikParamSourceEvents> fOnParamSourceChange;
    TLazyEvents<TZorvikParamEvents> fOnParamUnitsChange;
    TLazyEvents<TZorvikParamEvents> fOnParamAttributeChange;
};
