/*
 * Makes attachments by walking one table, Makers, and comparing each class's own id or XML name
 * with the one asked for; the first match is constructed and handed to the caller.
 */
#include "documents/AttachmentFactory.h"

#include "documents/Attachments.h"
#include "documents/ProfileAttachments.h"
#include "documents/ROIList.h"
#include "documents/ScaleBar.h"
#include "documents/ViewerSettings.h"
#include "documents/ZorvikAttachment.h"

namespace {

struct TMaker {
    TAttachmentInterfaceClass (*Class)();
    TAttachmentInterface* (*Make)(bool Local);
};

template <class T>
TAttachmentInterface* Make(bool Local) {
    return new T(Local);
}

// Both entries of a row must name the same type. The table holds the Class functions and not their
// results, so nothing is called before a lookup.
const TMaker Makers[] = {
    {&TViewerSettings::Class, &Make<TViewerSettings>}, {&TLineProfile::Class, &Make<TLineProfile>},
    {&TDropper::Class, &Make<TDropper>},               {&TCrosshair::Class, &Make<TCrosshair>},
    {&TZorvikAttachment::Class, &Make<TZorvikAttachment>}, {&TScaleBar::Class, &Make<TScaleBar>},
    {&TROIList::Class, &Make<TROIList>},
};

}  // namespace

TAttachmentInterface* MakeAttachment(const TGUID& ClassId, bool Local) {
    // An empty id is refused before any class is asked.
    if (ClassId.IsEmpty()) return nullptr;
    for (const TMaker& m : Makers)
        if (m.Class()->GetGuid() == ClassId) return m.Make(Local);
    return nullptr;
}

TAttachmentInterface* MakeAttachment(const RawByteString& XmlName, bool Local) {
    if (XmlName.empty()) return nullptr;
    for (const TMaker& m : Makers)
        if (SameAttachmentName(m.Class()->GetXmlName(), XmlName)) return m.Make(Local);
    return nullptr;
}
