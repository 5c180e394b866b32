#pragma once
// The geometry and type commands of image documents: converting the image to
// another pixel type, rotating it by 90 degrees and mirroring it, every z and
// t frame alike. Each records one undo step ("Convert Type", "Rotate",
// "Flip") and clears the redo steps; the ribbon calls them for the active
// image document. Each does nothing unless its argument is an image document
// with an image. Main thread only.
//
// Failures: allocating the new image of Convert Type or Rotate passes its
// EOutOfMemory on with the document unchanged; any later failure of those two
// frees the new image and ends the command without a message. Flip works in
// place and passes every failure on.

#include "core/AgentInterfaces.h"
#include "core/TypeDefs.h"

// The image converted to Target (core/TypeConversion.h: values kept where the
// target holds them, else saturated), in a step holding the old image (and
// colour table). A dtUInt8 image with a colour table becomes dtColor8 through
// the table instead. Nothing for the image's own type, for dtNull, or for a
// colour conversion of an image with several channels (a colour image has
// one). When the document is shown with a fixed display range that the target
// type cannot hold, and the target is an integer or colour type no wider than
// the image's, the viewer switches to the histogram scan over the whole
// active frame.
void ConvertImageType(TAgentInterface* Agent, TDataType Target);

// The image turned by 90 degrees counter-clockwise (left) or clockwise
// (right); the colour table is kept.
void RotateImage(TAgentInterface* Agent, bool Right);
void RotateLeft(TAgentInterface* Agent);
void RotateRight(TAgentInterface* Agent);

// The image mirrored in place, left-right or (Vertical) top-bottom; the step
// is recorded also when mirroring changes nothing (a width or height of 1).
void FlipImage(TAgentInterface* Agent, bool Vertical);
void FlipHorizontal(TAgentInterface* Agent);
void FlipVertical(TAgentInterface* Agent);
