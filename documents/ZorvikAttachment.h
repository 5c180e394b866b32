#pragma once
// The camera-metadata attachment ("zorvik-metadata"): the camera state at the
// capture, as camera-state records keyed by component name. The records and
// the element are two copies of one state: Encode writes the records into the
// element (one "camera-state" child each), Decode (Sync) reads them back. The
// attachment owns its records. Paints nothing, takes no input, raises nothing.

#include <vector>

#include "core/ImageDocumentInterfaces.h"
#include "documents/ImageAttachments.h"

class TZorvikAttachment : public TImageAttachment, public TZorvikAttachmentInterface {
public:
    static TGUID ClassGuid() { return ZorvikAttachmentClassId; }
    static std::string ClassName();
    static RawByteString ClassXmlName() { return ZorvikAttachmentXmlName; }
    static TAttachmentInterfaceClass Class() { return ClassRefInstance<TAttachmentClassOf<TZorvikAttachment>>(); }

    // Actions [aaList, aaDuplicate], not visible, no records.
    explicit TZorvikAttachment(bool Local);
    // Frees every record.
    ~TZorvikAttachment() override;

    // Index of the record of that component (both names trimmed, ASCII case
    // ignored; an empty name finds a record without component); -1 when none.
    virtual NativeInt FindMetadata(const std::string& Component) const;
    TZorvikMetadataInterface* FindComponent(const std::string& Component) const;
    const std::vector<TZorvikMetadataInterface*>& MetadataComponents() const { return FRecords; }

    TZorvikMetadataInterface* GetMetadata(const std::string& Component) override { return FindComponent(Component); }
    void SetMetadata(const std::string& Component, TZorvikMetadataInterface* Metadata) override;
    void Encode() override;
    // Frees the records and reads them from the element; a "camera-state"
    // child that cannot be read is left out, the others are still read.
    virtual void Decode();
    std::int32_t PixelDimension() override;
    std::int32_t Binning() override;
    std::int32_t ADCBits() override;

    void Sync() override { Decode(); }
    // Empties the element; the records stay (Encode writes them again).
    void ClearData(bool Silent) override { FreeData(); }

private:
    void FreeRecords();

    std::vector<TZorvikMetadataInterface*> FRecords;
};
