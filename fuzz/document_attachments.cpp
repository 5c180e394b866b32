// A document tree from arbitrary bytes, with the attachments of an image
// document reading it: syncing, reading every stored value, painting on a
// recording canvas, hit tests, clipping to the image and writing back must
// never crash, leak or hang; only the documented conversion error of a
// damaged marker or region coordinate may reach the caller of Marker, Region
// and TextData. A region is also drawn, moved and deleted with the ROI tool.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/ImageDocumentInterfaces.h"
#include "core/XmlParser.h"
#include "core/XmlUtils.h"
#include "documents/Agents.h"
#include "documents/Attachments.h"
#include "documents/ProfileAttachments.h"
#include "documents/ROIList.h"
#include "documents/ScaleBar.h"
#include "documents/ViewerSettings.h"
#include "documents/ZorvikAttachment.h"
#include "platform/base/Exceptions.h"
#include "support/FakeViewer.h"

namespace {

// An image document shown on a fake viewer.
class TDocument : public TAgent, public TImageAgentInterface {
public:
    TDocument() : TAgent(nullptr) {}
    TArray Image() const override { return View.ShownImage; }
    void SetImage(const TArray&) override {}
    TArray ColorTable() const override { return {}; }
    void SetColorTable(const TArray&) override {}
    TArrayViewerInterface* Viewer() const override { return const_cast<TFakeViewer*>(&View); }
    TAgentEvents* OnImageUpdate() override { return FOnImageUpdate.Get(); }
    void ImageUpdated() { FOnImageUpdate.Send(this); }
    TFakeViewer View;

private:
    TLazyEvents<TAgentEvents> FOnImageUpdate;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PXmlNode root = nullptr;
    try {
        TXmlParser parser(reinterpret_cast<const char*>(data), size);
        root = XmlParseDocument(parser, 0, false);
    } catch (const Exception&) {
        return 0;
    }
    if (!root) return 0;
    TDocument doc;
    doc.View.ShownImage = TArray::Create(dtUInt8, 1, 64, 48);
    doc.View.ZoomValue = 1 + size % 400;
    doc.SetForm(reinterpret_cast<TForm*>(&doc));  // shown; the form is never touched
    doc.SetXmlData(root);
    auto* list = new TAttachmentList(&doc);
    doc.SetAttachments(list);
    auto* settings = new TViewerSettings(false);
    auto* profile = new TLineProfile(false);
    auto* bar = new TScaleBar(false);
    auto* meta = new TZorvikAttachment(false);
    auto* cross = new TCrosshair(false);
    auto* rois = new TROIList(false);
    for (TAttachmentInterface* a : {(TAttachmentInterface*)settings, (TAttachmentInterface*)profile,
                                    (TAttachmentInterface*)bar, (TAttachmentInterface*)meta,
                                    (TAttachmentInterface*)cross, (TAttachmentInterface*)rois})
        a->SetOwner(list);
    cross->SetEnabled(true);
    doc.SyncAttachments();

    settings->Settings();
    TPoint p1, p2;
    profile->GetEndpoints(p1, p2);
    bar->Info();
    for (std::int32_t i = 0; i < bar->Count() && i < 64; ++i) {
        try {
            bar->Marker(i);
            bar->MarkerText(i);
        } catch (const EConvertError&) {
        }
        bar->MarkerLabelVisible(i);
    }
    bar->Selected();
    for (std::int32_t i = 0; i < rois->Count() && i < 64; ++i) {
        try {
            rois->Region(i);
        } catch (const EConvertError&) {
        }
    }
    try {
        rois->TextData();
    } catch (const EConvertError&) {
    }
    rois->Caption();
    rois->HitCursor(20, 20, 0, 0, {}, ROIListClassId);
    const TPoint drag[] = {{20, 20}, {30, 25}, {70, 60}};
    rois->MouseDownEx(drag[0].x, drag[0].y, 0, 0, {}, ROIListClassId);
    rois->MouseMoveEx(drag[1].x, drag[1].y, 0, 0, {}, ROIListClassId);
    rois->MouseUpEx(drag[2].x, drag[2].y, 0, 0, {}, ROIListClassId);
    std::uint16_t key = 0x2E;  // Delete
    rois->KeyDownEx(key, {}, ROIListClassId);
    meta->ADCBits();
    list->Paint();
    list->HitTest(10, 10, 0, 0, {}, TGUID());
    list->HitTest(10, 10, 0, 0, {}, MarkerToolId);
    doc.ImageUpdated();  // clips to the image
    meta->Encode();
    settings->SetSettings(settings->Settings());
    bar->SetInfo(bar->Info());
    XmlWriteToString(doc.XmlData(), false);

    doc.SetForm(nullptr);
    doc.View.ShownImage.FreeData();
    return 0;
}
