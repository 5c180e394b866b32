#pragma once
// Records and identifiers of the document side that the contracts and the
// camera side share: what an undo step covers, the operations an attachment
// offers, a document kind's current tool, and the GUIDs of the document kinds,
// the attachment classes and the kinds of event-bus notification.

#include <cstdint>

#include "core/GuidDefs.h"
#include "platform/base/Set.h"

// What an undo step covers; the set is one byte (ufAll is bit 0x01).
enum TUndoFlags : std::uint8_t {
    ufAll = 0,
    ufImage = 1,
    ufColorTable = 2,
    ufAttachment = 3,
    ufSpectrum = 4,
    ufCalibration = 5,
    ufDisplay = 6,
};
using TUndoSet = TSet<TUndoFlags, std::uint8_t>;
static_assert(sizeof(TUndoSet) == 1);

// The operations an attachment offers; one byte each, the set two bytes.
enum TAttachmentAction : std::uint8_t {
    aaList = 0,
    aaPaint = 1,
    aaBurn = 2,
    aaDuplicate = 3,
    aaClipboard = 4,
    aaReset = 5,
    aaDelete = 6,
    aaEdit = 7,
    aaRecord = 8,
};
using TAttachmentActionSet = TSet<TAttachmentAction, std::uint16_t>;
static_assert(sizeof(TAttachmentActionSet) == 2);

// A document kind and the tool current for it.
struct TToolCrossRef {
    TGUID ClassId;
    TGUID ToolId;
    bool operator==(const TToolCrossRef&) const = default;
};

// Document kinds. Only image documents are made; the others are identifiers.
constexpr TGUID ImageAgentClassId = GuidConstant("{F049FF16-43C4-4A1F-AB51-A24E0B566BC4}");
constexpr TGUID SpectrumAgentClassId = GuidConstant("{A321F347-0C55-4DD4-88D7-B35DA519F89A}");
constexpr TGUID TableAgentClassId = GuidConstant("{17710DD3-AEDC-4273-90AC-0F8E70109B4F}");
constexpr TGUID ModuleAgentClassId = GuidConstant("{DD7EF578-03F0-44A8-8BC7-F9B711DE0E0F}");
constexpr TGUID TextAgentClassId = GuidConstant("{BF08DA0E-2BB2-4545-A1E5-1680AA08C1FA}");
constexpr TGUID PlotAgentClassId = GuidConstant("{09128702-F991-4350-A2F3-A7206D481933}");

// Attachment classes; each GUID also names the tool the attachment implements.
// The last three have no class in this program: image documents accept their
// XML elements and keep them.
constexpr TGUID ViewerSettingsClassId = GuidConstant("{209CF0C0-802A-4B48-BB38-E1B404729E49}");
constexpr TGUID ROIListClassId = GuidConstant("{2008CC40-E8F0-4A23-B7D2-EEAE56BB9C16}");
constexpr TGUID ScaleBarClassId = GuidConstant("{5916935A-1E10-4CF9-B0E5-14D7502DB170}");
constexpr TGUID ZorvikAttachmentClassId = GuidConstant("{CA4B5627-AE32-4E1D-AF4D-C6FD3D13CF5D}");
constexpr TGUID LineProfileClassId = GuidConstant("{D81B59DC-B791-468B-A55A-9FAE645B65AF}");
constexpr TGUID DropperClassId = GuidConstant("{C61D93F4-86A4-44FB-A034-647E1D872254}");
constexpr TGUID CrosshairClassId = GuidConstant("{7051DFF0-DAC8-4555-991F-040D1B6149A2}");
constexpr TGUID FlagListClassId = GuidConstant("{7E65F506-81D0-41A0-B795-A566DA9E1FA6}");
constexpr TGUID PolygonROIListClassId = GuidConstant("{FD9081B9-8D51-4488-8BD7-C4398E4B4D42}");
constexpr TGUID AuditClassId = GuidConstant("{4AF9E932-52AB-4103-A30C-159C013B1F1A}");

// The XML element names of the attachments.
constexpr const char* ViewerSettingsXmlName = "displaysettings";
constexpr const char* ROIListXmlName = "roilist";
constexpr const char* ScaleBarXmlName = "scalebar";
constexpr const char* ZorvikAttachmentXmlName = "zorvik-metadata";
constexpr const char* LineProfileXmlName = "lineprofile";
constexpr const char* DropperXmlName = "dropper";
constexpr const char* CrosshairXmlName = "crosshair";

// Kinds of event-bus notification (sender; arguments).
constexpr TGUID EventNameChange = GuidConstant("{AB1536B2-0289-4D72-A0D2-689A017ACF5D}");      // document
constexpr TGUID EventFormOpen = GuidConstant("{24D83F47-6393-44CC-B6AE-D07041766523}");        // document
constexpr TGUID EventFormClosing = GuidConstant("{5AEC1D5F-7BA7-4E6B-9E2C-0A0B65C17199}");     // document
constexpr TGUID EventFormClose = GuidConstant("{598FB1D5-C227-4E2B-A9F8-88E7036ED5A1}");       // document
constexpr TGUID EventActivate = GuidConstant("{5DFDB1A3-8BBA-46DF-B35B-690890CCCC17}");        // document
constexpr TGUID EventDeactivate = GuidConstant("{59C14881-B9A8-4B16-B7BD-134450FE7D1F}");      // document or list
constexpr TGUID EventAddAgent = GuidConstant("{73611F30-F5A4-415E-8C09-9B4E2527FF7D}");        // document list
constexpr TGUID EventRemoveAgent = GuidConstant("{C8AEA011-2548-4CE8-B28D-4BF36A3C3C0D}");     // document list
constexpr TGUID EventAttachmentUpdate = GuidConstant("{04F6F578-A938-4DC1-A728-795D8CE455D1}");  // attachment
constexpr TGUID EventImageUpdate = GuidConstant("{D0A8E7F3-7C16-4C28-87E9-2BBED94B5006}");     // document
constexpr TGUID EventColorUpdate = GuidConstant("{2E7EE19E-9781-4C6B-AF6F-58291F85D153}");     // document
constexpr TGUID EventCursor = GuidConstant("{C6A8425F-CD74-49B3-B38F-1F0FC1065A21}");          // viewer; x, y, z, t
constexpr TGUID EventNullClick = GuidConstant("{0E267F28-4AC4-4456-8154-4D06CA97A685}");       // viewer; X, Y, Shift
constexpr TGUID EventZoom = GuidConstant("{970CE415-1C5D-4798-A344-C7E13F1C0572}");            // viewer
constexpr TGUID EventLookUpChange = GuidConstant("{D6646F24-1B46-4DC0-84EE-95719FABE038}");    // viewer
constexpr TGUID EventBalanceChange = GuidConstant("{AB44C394-A4B0-4B5F-B655-1F7E0110E3EB}");   // viewer
constexpr TGUID EventModeChange = GuidConstant("{87040F79-C8A1-47B7-959B-8C6AFE9F7A85}");      // viewer
constexpr TGUID EventZFrameChange = GuidConstant("{EC9B0478-509D-4B9D-A73C-BE8B42BE60B0}");    // viewer
constexpr TGUID EventTFrameChange = GuidConstant("{5E8DF404-DB5F-4CA9-8F13-268DE7104329}");    // viewer
constexpr TGUID EventMovieState = GuidConstant("{69E9123F-81B1-43F4-A392-98105C61DDD0}");      // viewer; State
constexpr TGUID EventIntervalChange = GuidConstant("{A69CFB1B-42BB-4A6C-BAAE-BA124B030055}");  // viewer
constexpr TGUID EventMarkerSelect = GuidConstant("{9312DF12-C7BB-44C3-B953-A52007605916}");    // attachment; Index
constexpr TGUID EventUndoRedo = GuidConstant("{B4BE117A-046B-40A2-8F8D-8BFEE40DBC32}");        // document
constexpr TGUID EventStatus = GuidConstant("{01F6C758-DF6F-412F-A570-A590A61ECD56}");          // sender; Msg
constexpr TGUID EventMainFormClose = GuidConstant("{3B0E41D7-6C2A-4F0E-9E58-7D1C2B6A9F30}");   // main window
