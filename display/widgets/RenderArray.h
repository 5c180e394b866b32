#pragma once
// Painting one frame of an image array on a device at an integer zoom: the
// screen bitmap of RenderToBitmap (display/Rendering.h) wrapped as a QImage
// over the same memory (8-bit with its 256-entry palette, or 24-bit
// blue-green-red, rows padded to 4 bytes) and drawn at the view rectangle's
// top-left corner by the painter, which stands for the device context.

#include <cstdint>

#include "core/ArrayDefs.h"
#include "core/ControlDefs.h"
#include "display/DisplayModes.h"
#include "display/Rendering.h"

class QImage;
class QPainter;

// True when the bitmap was painted; false, painting nothing, without a painter
// (or an inactive one), when the paint rectangle lies outside the painter's
// device, and in the cases where RenderToBitmap makes no bitmap. Only the part
// of the paint rectangle on the device is rendered.
// Zoom is a percentage; Origin the view position of image pixel (0, 0);
// HotColor and Tint 0 mean none; Smooth zooms with linear interpolation.
bool RenderArray(QPainter* DC, const TArray& Image, const TArray& ColorTable, const TRect& PaintRect,
                 std::int32_t Zoom, TPoint Origin, std::int32_t z, std::int32_t t, const TDisplayMode& Mode,
                 const TArray& LookUp, const TArray& Balance, const TArray& HotMap, TColor HotColor, TColor Tint,
                 bool Smooth);

// Draws a finished bitmap (the blit alone); false without an active painter.
bool BlitRenderedBitmap(QPainter* DC, const TRenderedBitmap& Bitmap);
// The bitmap as a QImage over its memory (valid while the buffer lives).
QImage RenderedBitmapImage(const TRenderedBitmap& Bitmap);
