#pragma once
// The clipboard commands of image documents: Copy, Copy as text, Paste into a
// document (where the document chooses or at a point), Paste as a new
// document, Extract, Delete Regions and Crop. Where a document has regions,
// Copy, Copy as text, Extract, Delete Regions and Crop work on the pixels
// inside them only. They reach the clipboard service and the undo store
// through the document's server (Paste New through TheApplicationServer).
//
// Every command does nothing unless it is given an image document whose image
// is not Null. A change records its undo step ("Paste", "Delete Regions",
// "Crop") just before it writes, once everything it needs was read and
// checked: a paste whose data does not read (the reader's error passes on),
// whose channel count differs from the document's or that lands wholly
// outside the image records no step and leaves the document unchanged and
// unmodified. What the service holds decides between a chord table and an
// image. Main thread only.

#include <cstdint>

#include "core/AgentInterfaces.h"
#include "core/ArrayDefs.h"

// The regions as a chord table with their pixels (a raster chord table), or
// the whole image with its colour table.
void CopyImageToClipboard(TAgentInterface* Agent);
// The image, or the part inside the regions, as tab-separated 8-bit text.
void CopyImageAsText(TAgentInterface* Agent);
// A chord table goes back at the coordinates it was copied from, an image to
// the top left corner; at (X, Y) when both are 0 or more. Pasted data takes
// the document's type; what falls outside the image is cut off, and of a
// stack only as many frames as the document has are written.
void PasteIntoImage(TAgentInterface* Agent, std::int32_t X, std::int32_t Y);
// A new image document from the clipboard, with its window: a chord table as
// an image of the size it was copied from with zeros outside its regions
// (modified), an image with its colour table (not modified). Nil when the
// clipboard offers nothing that makes an image.
TAgentInterface* PasteNew();
// A new modified document with the part inside the regions (at its place in
// an image of the source size with Absolute) or a copy of the image, and a
// copy of the colour table; nil for no image document. Clears the redo list.
TAgentInterface* ExtractRegions(TAgentInterface* Agent, bool Absolute);
// Sets the pixels inside the regions to zero; nothing without regions.
void DeleteRegions(TAgentInterface* Agent);
// Replaces the image by the part inside the regions (zeros outside them) and
// removes the regions; the colour table stays. Nothing without regions.
void CropImage(TAgentInterface* Agent);

// The image or the regions' part as CopyImageAsText and Extract take it: a
// new array the caller frees; Null for no image document or a Null image.
TArray GetImageOrRegions(TAgentInterface* Agent, bool Absolute);

// Image documents forward Copy, Paste, PasteAt, Extract and Delete to these
// commands (ImageCommandHooks()); the server installs them.
void InstallClipboardCommands();
