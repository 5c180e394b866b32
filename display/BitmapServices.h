#pragma once
// Bitmaps for burning attachments into images, and canvases on them. The
// bitmaps are the window system's (Qt's), so the widgets library supplies the
// services and the program installs them at start (tests that burn install
// them too, or a double). Without services nothing is burned.

#include <memory>

#include "core/ArrayDefs.h"
#include "core/ControlDefs.h"
#include "core/TypeDefs.h"

class TCanvas;

struct TBitmapServices {
    // A new bitmap of a dtUInt8 or dtColor8 image's first frame; nil
    // for any other image. Freed with FreeBitmap.
    TBitmap* (*ArrayToBitmap)(const TArray& Image);
    // Copies the bitmap back into the image (grey: the mean of the three
    // colours). What canvases drew on a bitmap of ArrayToBitmap may reach its
    // pixels only here, so a bitmap is read through this call alone.
    void (*BitmapToArray)(const TBitmap& Bitmap, const TArray& Image);
    void (*FreeBitmap)(TBitmap* Bitmap);
    // Width and height of the bitmap.
    TSize (*BitmapSize)(const TBitmap& Bitmap);
    // A canvas that draws into the bitmap until it is freed.
    std::unique_ptr<TCanvas> (*BitmapCanvas)(TBitmap& Bitmap);
};

// The services in force (nil until installed). The caller keeps Services alive.
const TBitmapServices* BitmapServices();
void SetBitmapServices(const TBitmapServices* Services);
