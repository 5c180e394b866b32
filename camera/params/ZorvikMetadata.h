#pragma once
// The camera-state record: a snapshot of every parameter of a camera's profile
// at a capture (identity, type, value and display text) with the driver's
// version. It travels with the capture, is stored inside the image document as
// a "camera-state" element and is read back from one when the document opens.
// Reading never raises: a bad entry is dropped and the rest kept.

#include <cstdint>
#include <string>

#include "core/XmlDefs.h"
#include "camera/driver/ZorvikInterfaces.h"

// One entry of the record.
class TZorvikMetadataParam : public TZorvikMetadataParamInterface {
public:
    TGUID ID() const override { return fID; }
    std::uint32_t NativeID() const override { return fNativeID; }
    std::string Name() const override { return fName; }
    TParamType Type() const override { return fType; }
    std::string Display() const override { return fDisplay; }

    // Appends the "param" element with "id", "type", "name" and "zorvik";
    // ZorvikNode is that "zorvik" child or null.
    virtual void EncodeCommonXML(PXmlNode Root, PXmlNode& ParamNode, PXmlNode& ZorvikNode) const;
    // Reads "id", "name" and "zorvik"; raises on a bad identifier.
    virtual void DecodeCommonXML(PXmlNode ParamNode);
    // Appends the entry: the common part and "value" with its text and "display".
    virtual void EncodeXML(PXmlNode Root) const;
    // Reads the entry back; raises when the element does not hold a valid one.
    virtual void DecodeXML(PXmlNode ParamNode);
    // The value as a whole number, for the record's size, binning and bit depth.
    virtual bool IntegerValue(std::int64_t& AValue) const { return false; }

protected:
    // The common part taken from a parameter; a missing parameter is a silent abort.
    TZorvikMetadataParam(TZorvikParamInterface* AParam, std::int32_t iProfile);
    explicit TZorvikMetadataParam(TParamType AType) : fType(AType) {}
    // The kind's value as the text of "value", and back (raising on bad text).
    virtual std::string ValueText() const { return {}; }
    virtual void ParseValue(const std::string& AText) {}
    // The display of a "value" without "display": its text.
    virtual std::string DisplayOf(const std::string& AText) const { return AText; }

    TGUID fID;
    std::uint32_t fNativeID = 0;
    std::string fName;
    TParamType fType;
    std::string fDisplay;
};

class TZorvikMetadataParamBoolean : public TZorvikMetadataParam {
public:
    TZorvikMetadataParamBoolean(TZorvikParamInterface* AParam, std::int32_t iProfile, bool AValue);
    explicit TZorvikMetadataParamBoolean(PXmlNode ANode);
    bool Value() const { return fBoolean; }
    bool IntegerValue(std::int64_t& AValue) const override;

protected:
    std::string ValueText() const override;
    void ParseValue(const std::string& AText) override;
    std::string DisplayOf(const std::string& AText) const override { return fBoolean ? "-1" : "0"; }

private:
    bool fBoolean = false;
};

class TZorvikMetadataParamEnum : public TZorvikMetadataParam {
public:
    TZorvikMetadataParamEnum(TZorvikParamInterface* AParam, std::int32_t iProfile, std::uint32_t AValue);
    explicit TZorvikMetadataParamEnum(PXmlNode ANode);
    std::uint32_t Value() const { return fEnum; }
    bool IntegerValue(std::int64_t& AValue) const override;

protected:
    std::string ValueText() const override;
    void ParseValue(const std::string& AText) override;

private:
    std::uint32_t fEnum = 0;
};

class TZorvikMetadataParamInteger : public TZorvikMetadataParam {
public:
    TZorvikMetadataParamInteger(TZorvikParamInterface* AParam, std::int32_t iProfile, std::int64_t AValue);
    explicit TZorvikMetadataParamInteger(PXmlNode ANode);
    std::int64_t Value() const { return fInteger; }
    bool IntegerValue(std::int64_t& AValue) const override;

protected:
    std::string ValueText() const override;
    void ParseValue(const std::string& AText) override;

private:
    std::int64_t fInteger = 0;
};

class TZorvikMetadataParamFloat : public TZorvikMetadataParam {
public:
    TZorvikMetadataParamFloat(TZorvikParamInterface* AParam, std::int32_t iProfile, double AValue);
    explicit TZorvikMetadataParamFloat(PXmlNode ANode);
    double Value() const { return fFloat; }

protected:
    std::string ValueText() const override;
    void ParseValue(const std::string& AText) override;

private:
    double fFloat = 0;
};

class TZorvikMetadataParamString : public TZorvikMetadataParam {
public:
    TZorvikMetadataParamString(TZorvikParamInterface* AParam, std::int32_t iProfile, const std::string& AValue);
    explicit TZorvikMetadataParamString(PXmlNode ANode);
    const std::string& Value() const { return fString; }

protected:
    std::string ValueText() const override;
    void ParseValue(const std::string& AText) override;

private:
    std::string fString;
};

// The readout setting: six groups of a driver identifier, a value and a display
// text (port, speed index, pixel time, bits, gain index, converter offset).
class TZorvikMetadataParamReadout : public TZorvikMetadataParam {
public:
    struct TGroup {
        std::uint32_t NativeID = 0;
        std::int64_t Value = 0;  // a Cardinal for the port, an Integer for the others
        std::string Display;
    };
    enum TGroupIndex { gPort, gSpeedIndex, gPixelTime, gBits, gGainIndex, gADCOffset, gCount };

    TZorvikMetadataParamReadout(TZorvikParamInterface* AParam, std::int32_t iProfile, const TZorvikADCInterface* AEntry);
    explicit TZorvikMetadataParamReadout(PXmlNode ANode);

    std::uint32_t Port() const { return static_cast<std::uint32_t>(fGroups[gPort].Value); }
    const std::string& PortDisplay() const { return fGroups[gPort].Display; }
    std::int32_t SpeedIndex() const { return static_cast<std::int32_t>(fGroups[gSpeedIndex].Value); }
    std::int32_t PixelTime() const { return static_cast<std::int32_t>(fGroups[gPixelTime].Value); }
    std::int32_t Bits() const { return static_cast<std::int32_t>(fGroups[gBits].Value); }
    std::int32_t GainIndex() const { return static_cast<std::int32_t>(fGroups[gGainIndex].Value); }
    std::int32_t ADCOffset() const { return static_cast<std::int32_t>(fGroups[gADCOffset].Value); }
    const TGroup& Group(TGroupIndex i) const { return fGroups[i]; }

    // Writes the entry's display as the "display" attribute of "param", then
    // the six groups.
    void EncodeXML(PXmlNode Root) const override;
    // Reads the six groups back; the display is the "display" attribute of
    // "param", or their display texts joined where the record has none.
    void DecodeXML(PXmlNode ParamNode) override;

private:
    TGroup fGroups[gCount];
};

class TZorvikMetadata : public TZorvikMetadataInterface {
public:
    // The snapshot of a camera's profile with the camera system's driver version.
    TZorvikMetadata(TZorvikCameraInterface* ACamera, std::int32_t iProfile);
    // The record of a "camera-state" element (Root is that element); an
    // element that cannot be read gives a record without entries.
    explicit TZorvikMetadata(PXmlNode Root);

    std::string Component() const override { return fComponent; }
    void SetComponent(const std::string& AValue) override { fComponent = AValue; }
    const TZorvikMetadataParamList& Params() const override { return fMetadataParams; }
    const std::string& ZorvikVersion() const { return fZorvikVersion; }
    std::int32_t PixelDimension() const override;
    std::int32_t Binning() const override;
    std::int32_t ADCBits() const override;
    void EncodeXML(TXmlNode* Root) const override;
    void DecodeXML(TXmlNode* Root) override;

private:
    // the first entry with the identity, or null
    const TZorvikMetadataParamInterface* Find(const TGUID& AID) const;

    std::string fComponent;
    std::string fZorvikVersion;
    TZorvikMetadataParamList fMetadataParams;
};
