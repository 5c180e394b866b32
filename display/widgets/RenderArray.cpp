/*
 * Renders the visible part of an image frame into a temporary bitmap and draws it with a painter.
 * RenderArray clips the paint rectangle to the device, has RenderToBitmap fill the bitmap, passes
 * it to BlitRenderedBitmap and frees it whatever the outcome. The blit views the bitmap's memory
 * as a QImage, so the buffer must outlive the drawing.
 */
#include "display/widgets/RenderArray.h"

#include <QImage>
#include <QPainter>
#include <QVector>
#include <algorithm>

QImage RenderedBitmapImage(const TRenderedBitmap& Bitmap) {
    const TDisplayBitmapInfo& info = Bitmap.Info;
    // Rows stored top down have a negative biHeight: -480 means 480 rows. A positive height fails
    // the test below and gives a null image.
    const int w = info.biWidth, h = -info.biHeight;
    const auto* bits = static_cast<const uchar*>(Bitmap.Buffer.Data());
    if (!bits || w <= 0 || h <= 0) return {};
    if (info.biBitCount == 24) return QImage(bits, w, h, qsizetype(Bitmap.RowBytes), QImage::Format_BGR888);
    QImage image(bits, w, h, qsizetype(Bitmap.RowBytes), QImage::Format_Indexed8);
    QVector<QRgb> palette(256);
    for (int k = 0; k < 256; ++k) {
        const TRGBQuad& q = info.bmiColors[k];
        palette[k] = qRgb(q.Red, q.Green, q.Blue);
    }
    image.setColorTable(palette);
    return image;
}

bool BlitRenderedBitmap(QPainter* DC, const TRenderedBitmap& Bitmap) {
    if (!DC || !DC->isActive()) return false;
    const QImage image = RenderedBitmapImage(Bitmap);
    if (image.isNull()) return false;
    DC->drawImage(QPoint(Bitmap.ViewRect.Left, Bitmap.ViewRect.Top), image);
    return true;
}

bool RenderArray(QPainter* DC, const TArray& Image, const TArray& ColorTable, const TRect& PaintRect,
                 std::int32_t Zoom, TPoint Origin, std::int32_t z, std::int32_t t, const TDisplayMode& Mode,
                 const TArray& LookUp, const TArray& Balance, const TArray& HotMap, TColor HotColor, TColor Tint,
                 bool Smooth) {
    if (!DC || !DC->isActive()) return false;
    // only what the device can show: the paint rectangle within the device's area
    TRect paint = PaintRect;
    if (const QPaintDevice* device = DC->device()) {
        // The painter may be scaled, so the device area is mapped back into its coordinates: at
        // scale 0.5, a width of 100 becomes 200.
        const QRect area = DC->transform().inverted().mapRect(QRect(0, 0, device->width(), device->height()));
        // QRect's right() and bottom() are the last pixels inside, while TRect's are one past
        // them, hence the + 1.
        paint = TRect{std::max(paint.Left, area.left()), std::max(paint.Top, area.top()),
                      std::min(paint.Right, area.right() + 1), std::min(paint.Bottom, area.bottom() + 1)};
        if (paint.Left >= paint.Right || paint.Top >= paint.Bottom) return false;
    }
    TRenderedBitmap bitmap;
    if (!RenderToBitmap(Image, ColorTable, paint, Zoom, Origin, z, t, Mode, LookUp, Balance, HotMap, HotColor, Tint,
                        Smooth, bitmap))
        return false;
    bool painted = false;
    // The bitmap must be released by hand, so an exception from the drawing frees it before
    // travelling on.
    try {
        painted = BlitRenderedBitmap(DC, bitmap);
    } catch (...) {
        bitmap.Free();
        throw;
    }
    bitmap.Free();
    return painted;
}
