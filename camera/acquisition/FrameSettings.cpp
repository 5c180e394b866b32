#include "camera/acquisition/FrameSettings.h"

#include "core/AppSettings.h"

bool IsColorCapable(const TZorvikParamsInterface* Params) { return false; }

std::uint16_t ReadoutFullScale(const TZorvikParamsInterface* Params, std::int32_t iProfile) { return 0xFFFF; }

bool ReadoutOffset(const TZorvikParamsInterface* Params, std::int32_t iProfile, std::int32_t& Offset) { return false; }

bool DataDestination(const TZorvikParamsInterface* Params, std::int32_t iProfile, std::int32_t& Destination) {
    return false;
}

TPixelMask GetPixelMask(TZorvikLiveViewInterface* LiveView) {
    TPixelMask mask;
    if (LiveView) {
        mask.Enabled = LiveView->SaturationEnabled();
        mask.Threshold = LiveView->SaturationThreshold();
    }
    return mask;
}
