#include "display/widgets/ImageCanvas.h"

#include <algorithm>

#include "display/widgets/GraphicsUtils.h"

namespace {

bool Is32Bit(const QImage& Image) {
    return Image.format() == QImage::Format_RGB32 || Image.format() == QImage::Format_ARGB32 ||
           Image.format() == QImage::Format_ARGB32_Premultiplied;
}

}  // namespace

TImageCanvas::TImageCanvas(QImage& Target) : FTarget(Target) {
    QImage* surface = &FTarget;
    if (!Is32Bit(FTarget)) {
        FWork = FTarget.convertToFormat(QImage::Format_RGB32);
        surface = &FWork;
    }
    if (surface->isNull()) return;
    FPainter = std::make_unique<QPainter>(surface);
    Bind(FPainter.get());
}

TImageCanvas::~TImageCanvas() {
    Bind(nullptr);
    if (!FPainter) return;
    FPainter->end();
    FPainter.reset();
    if (!FWork.isNull()) FTarget = FWork.convertToFormat(FTarget.format());
}

namespace {

bool Burnable(const TArray& Image) {
    return Image.IsAllocated() && (Image.DataType() == dtUInt8 || Image.DataType() == dtColor8) &&
           Image.ChannelCount() == 1 && Image.XSize() > 0 && Image.YSize() > 0;
}

// The bitmap that attachments are burned into is 32-bit from the start, so
// the canvas draws on it directly instead of on a converted copy.
TBitmap* BurnBitmap(const TArray& Image) {
    if (!Burnable(Image)) return nullptr;
    auto bitmap = std::make_unique<QImage>(Image.XSize(), Image.YSize(), QImage::Format_RGB32);
    if (bitmap->isNull()) return nullptr;
    const bool grey = Image.DataType() == dtUInt8;
    for (int y = 0; y < bitmap->height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(bitmap->scanLine(y));
        const std::uint8_t* row = Image.Address(0, y);
        if (grey)
            for (int x = 0; x < bitmap->width(); ++x) line[x] = 0xFF000000u | row[x] * 0x010101u;
        else
            for (int x = 0; x < bitmap->width(); ++x) line[x] = qRgb(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
    }
    return bitmap.release();
}

// Back into the image; grey pixels take the mean of the three colours.
void BurnBack(const TBitmap& Bitmap, const TArray& Image) {
    if (Bitmap.format() != QImage::Format_RGB32) {
        BitmapToArray(Bitmap, Image);
        return;
    }
    if (!Burnable(Image)) return;
    const bool grey = Image.DataType() == dtUInt8;
    const int w = std::min(Bitmap.width(), Image.XSize()), h = std::min(Bitmap.height(), Image.YSize());
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(Bitmap.constScanLine(y));
        std::uint8_t* row = Image.Address(0, y);
        if (grey) {
            for (int x = 0; x < w; ++x)
                row[x] = std::uint8_t((qRed(line[x]) + qGreen(line[x]) + qBlue(line[x])) / 3);
        } else {
            for (int x = 0; x < w; ++x) {
                row[3 * x] = std::uint8_t(qRed(line[x]));
                row[3 * x + 1] = std::uint8_t(qGreen(line[x]));
                row[3 * x + 2] = std::uint8_t(qBlue(line[x]));
            }
        }
    }
}

const TBitmapServices Services{
    BurnBitmap,
    BurnBack,
    [](TBitmap* Bitmap) { delete Bitmap; },
    [](const TBitmap& Bitmap) { return TSize{Bitmap.width(), Bitmap.height()}; },
    [](TBitmap& Bitmap) -> std::unique_ptr<TCanvas> { return std::make_unique<TImageCanvas>(Bitmap); },
};

}  // namespace

const TBitmapServices& QtBitmapServices() { return Services; }
