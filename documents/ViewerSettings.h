#pragma once
// The display-settings attachment ("displaysettings"): the document's display
// settings kept in its element, so that they are saved with the image. While
// the document's window is open (AddFormEvents to RemoveFormEvents) every
// look-up, balance, mode and interval change of its viewer is written into the
// element at once. Paints nothing, takes no input.

#include "display/ViewerSettingsInterface.h"
#include "documents/ImageAttachments.h"

class TViewerSettings : public TImageAttachment, public TViewerSettingsInterface {
public:
    static TGUID ClassGuid() { return ViewerSettingsClassId; }
    static std::string ClassName();
    static RawByteString ClassXmlName() { return ViewerSettingsXmlName; }
    static TAttachmentInterfaceClass Class() { return ClassRefInstance<TAttachmentClassOf<TViewerSettings>>(); }

    // Actions [aaList, aaDuplicate], not visible.
    explicit TViewerSettings(bool Local);
    ~TViewerSettings() override;

    // The Normal settings overlaid with what the element holds (parts it
    // lacks or cannot read stay Normal).
    TDisplaySettings Settings() override;
    // Replaces the element by one written from Value (now the last child of
    // its parent); nothing without an element or for one without a parent.
    void SetSettings(const TDisplaySettings& Value) override;
    // Empties the element.
    void ClearData(bool Silent) override { FreeData(); }
    void AddFormEvents() override;
    void RemoveFormEvents() override;

private:
    void HandleViewerChange(TArrayViewerInterface* Sender);

    TArrayViewerInterface* FFollowed = nullptr;  // the viewer subscribed to
};
