#pragma once
// Canvases on bitmaps, and the bitmap services (display/BitmapServices.h)
// over Qt images that the program installs for burning attachments.
//
// TImageCanvas draws on a QImage. Pen modes are raster operations, which the
// painter does exactly only on 32-bit images, so a canvas on a bitmap of
// another format (the 24-bit bitmaps of the graphics utilities) draws on a
// 32-bit copy and writes it back when it is freed.

#include <QImage>
#include <QPainter>
#include <memory>

#include "display/BitmapServices.h"
#include "display/widgets/PainterCanvas.h"

class TImageCanvas : public TPainterCanvas {
public:
    explicit TImageCanvas(QImage& Target);
    // Ends the painting; a 32-bit copy goes back into the target's format.
    ~TImageCanvas() override;

private:
    QImage& FTarget;
    QImage FWork;  // the 32-bit copy, when the target is not 32-bit
    std::unique_ptr<QPainter> FPainter;
};

// The bitmap services over Qt images for dtUInt8 and dtColor8 images. The
// canvases of their bitmaps record the drawing; BitmapToArray converts only
// the parts it may touch to 32 bits, draws there and writes them back.
const TBitmapServices& QtBitmapServices();
