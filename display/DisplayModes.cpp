#include "display/DisplayModes.h"

#include <algorithm>
#include <cmath>

TDisplayMode TDisplayMode::Create(TScanMode SMode, TScanType SType, TFrameMode SFrame) {
    TDisplayMode m;
    m.SetBaseMode();
    if (SMode != dmAuto) {
        m.FScanMode = SMode;
        m.FScanType = SType;
        m.FFrameMode = SFrame;
    }
    return m;
}

void TDisplayMode::SetBaseMode() {
    FScanMode = dmHistogram;
    FScanType = stComplete;
    FFrameMode = fmActive;
    FComplexMode = cxmNormal;
    FComplexPart = cxpReal;
    FColorMode = clmNormal;
    FColorParts = TColorParts{clpRed, clpGreen, clpBlue};
    FRegion = TRect{};
    FZFrame = 0;
    FTFrame = 0;
    for (TScalar* s : {&FMin, &FMax, &RMin, &RMax, &GMin, &GMax, &BMin, &BMax}) *s = TScalar::Zero();
}

void TDisplayMode::SetMode(TScanMode SMode, TScanType SType) {
    FScanMode = SMode;
    FScanType = SType;
}

void TDisplayMode::SetFixedRange(const TScalar& sMin, const TScalar& sMax) {
    SetMode(dmFixed, stComplete);
    FMin.Assign(sMin);
    FMax.Assign(sMax);
}

TDisplaySettings TDisplaySettings::Create(TScanMode AScanMode) {
    TDisplaySettings s;
    s.SetNormal();
    s.FMode.FScanMode = AScanMode;
    return s;
}

void TDisplaySettings::SetNormal() {
    FBrightness = 0;
    FContrast = 0;
    FGamma = 1.0f;
    FChBrightness = {0, 0, 0};
    FChContrast = {0, 0, 0};
    FChGamma = {1.0f, 1.0f, 1.0f};
    FInterval = 0;
    FMode = TDisplayMode::Create(dmHistogram, stComplete, fmActive);
}

float TDisplaySettings::GetChannelGamma(TColorChannel Ch) const {
    return Ch == ccWhite ? FGamma : FChGamma[Ch - ccRed];
}

void TDisplaySettings::SetChannelGamma(TColorChannel Ch, float Value) {
    const double v = Value;
    if (!(v >= 0.1 && v <= 10.0)) return;
    if (Ch == ccWhite)
        FGamma = Value;
    else
        FChGamma[Ch - ccRed] = Value;
}

void TDisplaySettings::SetChannelGammaPercent(TColorChannel Ch, std::int32_t Value) {
    SetChannelGamma(Ch, PercentToGamma(Value));
}

float PercentToGamma(std::int32_t Value) {
    const std::int32_t v = std::clamp(Value, -100, 100);
    return static_cast<float>(std::pow(10.0, v / 100.0));
}
