#pragma once
// A camera-state record that counts its frees, for tests of code that takes
// over, hands on or frees the records that travel with captures.

#include <cstdint>
#include <string>

#include "camera/driver/ZorvikInterfaces.h"
#include "core/XmlUtils.h"

class TCountedMetadata : public TZorvikMetadataInterface {
public:
    explicit TCountedMetadata(int* Freed) : FFreed(Freed) {}
    ~TCountedMetadata() override { ++*FFreed; }
    std::string Component() const override { return FComponent; }
    void SetComponent(const std::string& AValue) override { FComponent = AValue; }
    const TZorvikMetadataParamList& Params() const override { return FParams; }
    std::int32_t PixelDimension() const override { return 0; }
    std::int32_t Binning() const override { return 1; }
    std::int32_t ADCBits() const override { return 12; }
    void EncodeXML(TXmlNode* Root) const override { XmlAddNode(Root, "camera-state"); }
    void DecodeXML(TXmlNode*) override {}

private:
    int* FFreed;
    std::string FComponent;
    TZorvikMetadataParamList FParams;
};
