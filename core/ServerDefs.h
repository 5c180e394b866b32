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
constexpr TGUID ImageAgentClassId = GuidConstant("{F4913400-FBEE-11D1-B611-00AA00C0D2AA}");
constexpr TGUID SpectrumAgentClassId = GuidConstant("{A321F347-0C55-4DD4-88D7-B35DA519F89A}");
constexpr TGUID TableAgentClassId = GuidConstant("{17710DD3-AEDC-4273-90AC-0F8E70109B4F}");
constexpr TGUID ModuleAgentClassId = GuidConstant("{DD7EF578-03F0-44A8-8BC7-F9B711DE0E0F}");
constexpr TGUID TextAgentClassId = GuidConstant("{BF08DA0E-2BB2-4545-A1E5-1680AA08C1FA}");
constexpr TGUID PlotAgentClassId = GuidConstant("{09128702-F991-4350-A2F3-A7206D481933}");

// Attachment classes; each GUID also names the tool the attachment implements.
// The last three have no class in this program: image documents accept their
// XML elements and keep them.
constexpr TGUID ViewerSettingsClassId = GuidConstant("{209CF0C0-802A-4B48-BB38-E1B404729E49}");
constexpr TGUID ROIListClassId = GuidConstant("{7FF2F720-F895-11D1-B611-00AA00C0D2AA}");
constexpr TGUID ScaleBarClassId = GuidConstant("{4737F153-1296-4378-AEE7-E112B2CD1EB2}");
constexpr TGUID ZorvikAttachmentClassId = GuidConstant("{CA4B5627-AE32-4E1D-AF4D-C6FD3D13CF5D}");
constexpr TGUID LineProfileClassId = GuidConstant("{6F5F6A69-491B-4489-98D0-14F3DC4A7D78}");
constexpr TGUID DropperClassId = GuidConstant("{C61D93F4-86A4-44FB-A034-647E1D872254}");
constexpr TGUID CrosshairClassId = GuidConstant("{7051DFF0-DAC8-4555-991F-040D1B6149A2}");
constexpr TGUID FlagListClassId = GuidConstant("{7E65F506-81D0-41A0-B795-A566DA9E1FA6}");
constexpr TGUID PolygonROIListClassId = GuidConstant("{FD9081B9-8D51-4488-8BD7-C4398E4B4D42}");
constexpr TGUID AuditClassId = GuidConstant("{4AF9E932-52AB-4103-A30C-159C013B1F1A}");

// The tool of the scale bar's measuring markers (the scale bar serves it
// besides its own class GUID), and the viewer's two built-in tools.
constexpr TGUID MarkerToolId = GuidConstant("{3520420D-2F99-4E53-9AE0-760A54F4B048}");
constexpr TGUID ZoomToolId = GuidConstant("{389AE3A1-F670-11D1-B611-00AA00C0D2AA}");
constexpr TGUID ScrollToolId = GuidConstant("{5B14E349-9FF6-4791-9D3F-1F8A877CE47C}");

// The XML element names of the attachments.
constexpr const char* ViewerSettingsXmlName = "displaysettings";
constexpr const char* ROIListXmlName = "roilist";
constexpr const char* ScaleBarXmlName = "scalebar";
constexpr const char* ZorvikAttachmentXmlName = "zorvik-metadata";
constexpr const char* LineProfileXmlName = "lineprofile";
constexpr const char* DropperXmlName = "dropper";
constexpr const char* CrosshairXmlName = "crosshair";

// Kinds of event-bus notification (sender; arguments).
constexpr TGUID EventNameChange = GuidConstant("{0119D120-8888-404D-B6DC-1AF89D204853}");      // document
constexpr TGUID EventFormOpen = GuidConstant("{B842279A-6885-4A75-B3CB-A713E9FDF5EE}");        // document
constexpr TGUID EventFormClosing = GuidConstant("{5AEC1D5F-7BA7-4E6B-9E2C-0A0B65C17199}");     // document
constexpr TGUID EventFormClose = GuidConstant("{598FB1D5-C227-4E2B-A9F8-88E7036ED5A1}");       // document
constexpr TGUID EventActivate = GuidConstant("{15C0D874-9FE2-4CE9-8F4F-D02AE98B1855}");        // document
constexpr TGUID EventDeactivate = GuidConstant("{0108EC30-1151-45CA-AF07-16CF669B2865}");      // document or list
constexpr TGUID EventAddAgent = GuidConstant("{73611F30-F5A4-415E-8C09-9B4E2527FF7D}");        // document list
constexpr TGUID EventRemoveAgent = GuidConstant("{C8AEA011-2548-4CE8-B28D-4BF36A3C3C0D}");     // document list
constexpr TGUID EventAttachmentUpdate = GuidConstant("{04F6F578-A938-4DC1-A728-795D8CE455D1}");  // attachment
constexpr TGUID EventImageUpdate = GuidConstant("{0B3CDF83-AA82-4EA1-A10C-33AB98B7D6D2}");     // document
constexpr TGUID EventColorUpdate = GuidConstant("{2E7EE19E-9781-4C6B-AF6F-58291F85D153}");     // document
constexpr TGUID EventCursor = GuidConstant("{290256F8-8A69-46C0-B39B-4674370B5C91}");          // viewer; x, y, z, t
constexpr TGUID EventNullClick = GuidConstant("{0E267F28-4AC4-4456-8154-4D06CA97A685}");       // viewer; X, Y, Shift
constexpr TGUID EventZoom = GuidConstant("{2A36DD0A-1F69-4138-A301-CE1E8645FAA5}");            // viewer
constexpr TGUID EventLookUpChange = GuidConstant("{123CB5AA-C652-42CF-8B23-37E332D3D48E}");    // viewer
constexpr TGUID EventBalanceChange = GuidConstant("{536E0796-F12D-4112-B073-6864FAF51E54}");   // viewer
constexpr TGUID EventModeChange = GuidConstant("{E9525CD1-A805-40A3-841B-06C8CB8589B9}");      // viewer
constexpr TGUID EventZFrameChange = GuidConstant("{04F15A7D-D531-4801-9F6C-C25F030E95BC}");    // viewer
constexpr TGUID EventTFrameChange = GuidConstant("{57563AFC-1098-4E71-BDA0-24DB08E1104C}");    // viewer
constexpr TGUID EventMovieState = GuidConstant("{3F10EB56-C59C-4D19-9191-40B1706FE6D3}");      // viewer; State
constexpr TGUID EventIntervalChange = GuidConstant("{169A7321-E90F-4B4F-BE4A-344C28DA30B3}");  // viewer
constexpr TGUID EventMarkerSelect = GuidConstant("{D04037B0-5B30-4CB6-90DC-AB5B80A2DB4A}");    // attachment; Index
constexpr TGUID EventMarkerDrag = GuidConstant("{768BF4BD-47B2-4B5B-BE5D-451BC596B252}");      // attachment; Index (-1: a new marker)
constexpr TGUID EventUndoRedo = GuidConstant("{B4BE117A-046B-40A2-8F8D-8BFEE40DBC32}");        // document
constexpr TGUID EventStatus = GuidConstant("{01F6C758-DF6F-412F-A570-A590A61ECD56}");          // sender; Msg
constexpr TGUID EventMainFormClose = GuidConstant("{7FD10C9E-C8EC-4BFF-ADBE-A17052DC50CC}");   // main window
