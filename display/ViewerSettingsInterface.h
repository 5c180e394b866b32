#pragma once
// What the layers below the documents use of the display-settings attachment
// of an image document (TViewerSettings implements it besides the attachment
// contract); found with dynamic_cast:
//
//   auto* settings = dynamic_cast<TViewerSettingsInterface*>(
//       agent->Attachments()->GetReference(ViewerSettingsClassId));

#include "display/DisplayModes.h"

// The display-settings attachment ("displaysettings").
class TViewerSettingsInterface {
public:
    // The settings kept in the attachment's element; the normal settings
    // when it holds none. Read and written whole.
    virtual TDisplaySettings Settings() = 0;
    virtual void SetSettings(const TDisplaySettings& Value) = 0;

protected:
    ~TViewerSettingsInterface() = default;
};
