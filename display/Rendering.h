#pragma once
// Turning one frame of an image array of any element type into a screen
// bitmap at an integer zoom: the display range maps values onto 256 grey
// levels (or three bytes of colour), then the brightness and colour-balance
// tables, the colour parts, the tint and the mask apply. The result is a
// top-down bitmap of 8-bit palette indices or 24-bit blue-green-red pixels
// with rows padded to 4 bytes, which the widgets layer blits
// (display/widgets/RenderArray.h). Nothing here needs Qt, so the movie writer
// and the publish command map pixels through ScalePixelsToBytes as well.
//
// Coordinates: with f = 100 / Zoom and g = Zoom / 100, a view coordinate c is
// the image coordinate trunc(f × (c − Origin)), an image coordinate c the view
// coordinate trunc(g × c) + Origin; results stop at the 32-bit limits.

#include <array>
#include <cstdint>

#include "core/ArrayDefs.h"
#include "core/ControlDefs.h"
#include "display/DisplayModes.h"

// dtNull stays dtNull; the colour types give dtColor8; every other type dtUInt8.
TDataType DibDataType(TDataType Type);
// The padded row length of a display bitmap: 3 × Width (colour) or Width,
// rounded up to a multiple of 4; 0 for dtNull.
std::int64_t DibRowBytes(TDataType Type, std::int64_t Width);
// One block for the zoomed pixels of the image's type, the display bytes made
// from them in place and the padded rows: max(w × h × element size rounded up
// to 8, h × DibRowBytes), described as Type, one channel, w × h. The caller frees it.
TArray AllocDisplayBuffer(TDataType Type, const TRect& Rect);

struct TRGBQuad {
    std::uint8_t Blue = 0, Green = 0, Red = 0, Reserved = 0;
};
// The header of a device-independent bitmap (the layout of BITMAPINFOHEADER)
// and its palette.
struct TDisplayBitmapInfo {
    std::uint32_t biSize = 40;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;  // negative: rows run top-down
    std::uint16_t biPlanes = 1;
    std::uint16_t biBitCount = 0;  // 8 or 24
    std::uint32_t biCompression = 0;  // BI_RGB
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0, biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0, biClrImportant = 0;
    std::array<TRGBQuad, 256> bmiColors{};  // 8-bit bitmaps only
};
// The bitmap information for Rect (an empty Rect: the whole image). The
// palette of an 8-bit bitmap: the colour table's entries (at most 256; the
// rest black), through the look-up table when one is given; else for dtUInt1
// black and white; else a grey ramp.
TDisplayBitmapInfo CreateDisplayBitmapInfo(const TArray& Image, const TArray& ColorTable, const TArray& LookUp,
                                           const TRect& Rect);

TRect ViewToImageRect(const TRect& R, std::int32_t Zoom, TPoint Origin);
TRect ImageToViewRect(const TRect& R, std::int32_t Zoom, TPoint Origin);
// In place; false (nothing changed) for Zoom 0.
bool ViewToImagePoints(TPoint* Points, std::int32_t Count, std::int32_t Zoom, TPoint Origin);
bool ImageToViewPoints(TPoint* Points, std::int32_t Count, std::int32_t Zoom, TPoint Origin);
// The whole image at the zoom: (round(xs × Zoom / 100), round(ys × Zoom / 100)), halves to even.
TSize ZoomedSize(const TArray& Image, std::int32_t Zoom);

// Maps Count pixels of SrcType at Src to display bytes at Dst (DstType:
// DibDataType of SrcType; one byte a pixel, three for colour) by the mode's
// range, then the balance or look-up table, the colour parts and, with
// SwapRB, blue-green-red order. Src and Dst may be the same address. The range
// mapping and the tables after it are folded into one table per call (per
// channel for colour): the integer rule (v − min) × 255 div (max − min), the
// real rule round((v − min) × 255 / (max − min)) halves to even; a flat range
// fills one value. NaN samples show as 0.
void ScalePixelsToBytes(const void* Src, void* Dst, std::int64_t Count, TDataType SrcType, TDataType DstType,
                        const TDisplayMode& Mode, const TArray& LookUp, const TArray& Balance, bool SwapRB);
// The region of Src at pixel (x, y, z, t) with Dst's size into the display
// buffer Dst (one-channel Src; the region inside Src), with the tables made
// once for all its rows.
void RenderRegion(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t t, const TArray& Src, const TArray& Dst,
                  const TDisplayMode& Mode, const TArray& LookUp, const TArray& Balance, bool SwapRB);

// Paints the binary Mask over the display buffer Out: the mask region
// ImageRect (inside the mask's first frame) brought to ViewRect's size (copied
// at 100 %, else zoomed by nearest neighbour), then OverlayMaskDirect.
void OverlayMask(const TArray& Out, const TArray& Mask, const TRect& ImageRect, const TRect& ViewRect,
                 TSize ZoomedSize, std::int32_t Zoom, TColor Color);
// Every pixel whose mask byte is not 0 takes the colour (grey buffers: its
// red byte). Nothing for a colour of 0 or a mask of another frame size.
void OverlayMaskDirect(const TArray& Out, const TArray& Mask, TColor Color);

// A finished screen bitmap: the padded rows in Buffer, to be drawn at
// ViewRect's top-left corner.
struct TRenderedBitmap {
    TArray Buffer;
    TDisplayBitmapInfo Info;
    TRect ViewRect;
    std::int64_t RowBytes = 0;
    void Free() { Buffer.FreeAndNull(); }
};

// Everything RenderArray does before the blit: the part of frame (z, t) under
// PaintRect (view coordinates) grown by one view pixel, then one image pixel,
// clipped to the image, zoomed (Smooth: linear, falling back to nearest
// neighbour should it fail), mapped, tinted (colour only), masked, swapped to
// blue-green-red and padded. False, with nothing allocated, for a Null image, a
// frame outside the image, a zoom not above 0, an image of several channels or
// nothing under PaintRect. Allocation failures raise after freeing what was
// allocated. Result's buffer is the caller's to free.
bool RenderToBitmap(const TArray& Image, const TArray& ColorTable, const TRect& PaintRect, std::int32_t Zoom,
                    TPoint Origin, std::int32_t z, std::int32_t t, const TDisplayMode& Mode, const TArray& LookUp,
                    const TArray& Balance, const TArray& HotMap, TColor HotColor, TColor Tint, bool Smooth,
                    TRenderedBitmap& Result);
