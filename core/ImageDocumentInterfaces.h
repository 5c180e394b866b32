#pragma once
// What the layers below the documents use of an image document and of its
// camera-metadata attachment, beyond the document and attachment contracts.
// They link below the document subsystem, so they reach these classes through
// the abstract views here: the image document (TImageAgent) implements
// TImageAgentInterface and the camera-metadata attachment (TZorvikAttachment)
// TZorvikAttachmentInterface, each besides its contract; the display-settings
// attachment's view is display/ViewerSettingsInterface.h. A caller holding the
// contract asks for the view with dynamic_cast:
//
//   auto* image = dynamic_cast<TImageAgentInterface*>(agent);

#include <cstdint>
#include <string>

#include "core/ArrayDefs.h"

class TAgentEvents;
class TArrayViewerInterface;
class TZorvikMetadataInterface;

// An image document: one image and its colour table, both owned by the document.
class TImageAgentInterface {
public:
    // The image, read straight from the document (the document keeps owning it).
    virtual TArray Image() const = 0;
    // The document takes Value over and frees the image it replaces; the
    // caller must not free Value afterwards.
    virtual void SetImage(const TArray& Value) = 0;
    // The colour table (a dtColor8 array of 2 to 256 entries) or Null.
    virtual TArray ColorTable() const = 0;
    // Accepted when Value is Null or a colour table (taken over); ignored otherwise.
    virtual void SetColorTable(const TArray& Value) = 0;
    // The viewer control of the document's window; nil without a window.
    virtual TArrayViewerInterface* Viewer() const = 0;
    // Sent with the document after its image changed (a new image, a crop, a
    // conversion); made on first request and owned by the document.
    virtual TAgentEvents* OnImageUpdate() = 0;

protected:
    ~TImageAgentInterface() = default;
};

// The camera-metadata attachment ("zorvik-metadata"): camera-state records
// keyed by their component name (both names compared trimmed and without
// regard to ASCII case).
class TZorvikAttachmentInterface {
public:
    // The record stored under Component, or nil.
    virtual TZorvikMetadataInterface* GetMetadata(const std::string& Component) = 0;
    // Sets Metadata's component to Component and stores it, replacing and
    // freeing a different record stored under that name; with nil, removes and
    // frees the stored record. The attachment owns what it stores; a record it
    // already holds (under any name) is neither freed nor stored twice.
    virtual void SetMetadata(const std::string& Component, TZorvikMetadataInterface* Metadata) = 0;
    // Writes the records into the attachment's element, one "camera-state" each.
    virtual void Encode() = 0;
    // Of the first record; 0, 1 and 16 without records.
    virtual std::int32_t PixelDimension() = 0;
    virtual std::int32_t Binning() = 0;
    virtual std::int32_t ADCBits() = 0;

protected:
    ~TZorvikAttachmentInterface() = default;
};
