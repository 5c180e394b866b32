/*
 * Stores display settings as XML in the document's element and keeps them in step with a viewer.
 * Reading parses the element on each call and writing swaps in a newly built node, so the object
 * itself caches no settings. Between AddFormEvents and RemoveFormEvents one handler listens to
 * four viewer events, and it marks the document modified if the stored result differs from what
 * was stored before.
 */
#include "documents/ViewerSettings.h"

#include "core/XmlUtils.h"
#include "display/ArrayViewerInterface.h"
#include "display/DisplayUtils.h"
#include "platform/text/ResourceStrings.h"

namespace {
RESOURCE_STRING(SViewerSettingsName, "Viewer Settings");
}

std::string TViewerSettings::ClassName() { return LoadResString(SViewerSettingsName); }

TViewerSettings::TViewerSettings(bool Local) : TImageAttachment(Class(), Local) {
    SetActions({aaList, aaDuplicate});
    SetVisible(false);
}

// The viewer's events hold a pointer to this object, so the subscriptions must go first.
TViewerSettings::~TViewerSettings() { RemoveFormEvents(); }

TDisplaySettings TViewerSettings::Settings() {
    PXmlNode element = XmlData();
    if (!element) return TDisplaySettings::Normal();
    try {
        return DisplaySettingsFromXml(element);
    } catch (...) {
        return TDisplaySettings::Normal();
    }
}

void TViewerSettings::SetSettings(const TDisplaySettings& Value) {
    PXmlNode element = XmlData();
    if (!element || !element->Parent) return;
    PXmlNode fresh = DisplaySettingsToXml(Value);
    if (!fresh) return;
    // The new node is built from Value alone, so the old node's Locked flag is carried over before
    // the swap.
    fresh->Locked = element->Locked;
    XmlReplaceNode(element->Parent, fresh);
}

void TViewerSettings::AddFormEvents() {
    TArrayViewerInterface* viewer = Viewer();
    // A repeated call for the same viewer stops here and does not add the handlers twice.
    if (!viewer || viewer == FFollowed) return;
    RemoveFormEvents();
    FFollowed = viewer;
    viewer->OnLookUpChange()->Add(this, &TViewerSettings::HandleViewerChange);
    viewer->OnBalanceChange()->Add(this, &TViewerSettings::HandleViewerChange);
    viewer->OnModeChange()->Add(this, &TViewerSettings::HandleViewerChange);
    viewer->OnIntervalChange()->Add(this, &TViewerSettings::HandleViewerChange);
}

void TViewerSettings::RemoveFormEvents() {
    TArrayViewerInterface* viewer = FFollowed;
    if (!viewer) return;
    // Cleared before the removals, so a further call returns at once.
    FFollowed = nullptr;
    viewer->OnLookUpChange()->Remove(this, &TViewerSettings::HandleViewerChange);
    viewer->OnBalanceChange()->Remove(this, &TViewerSettings::HandleViewerChange);
    viewer->OnModeChange()->Remove(this, &TViewerSettings::HandleViewerChange);
    viewer->OnIntervalChange()->Remove(this, &TViewerSettings::HandleViewerChange);
}

void TViewerSettings::HandleViewerChange(TArrayViewerInterface* Sender) {
    // A followed viewer that is no longer the document's viewer must not overwrite the stored
    // settings.
    if (!Sender || Sender != Viewer()) return;
    // The settings are saved with the image: a change the user made there is
    // a change of the document. Compared as stored, so that a window taking
    // over the document's own settings, or a change that stores the same
    // values, leaves it as it was.
    const TDisplaySettings before = Settings();
    SetSettings(Sender->Settings());
    if (!(Settings() == before)) MarkModified();
}
