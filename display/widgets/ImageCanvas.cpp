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

// One row into 32-bit pixels and back. The rows are plain arrays that do not
// overlap, so the loops run over whole vectors.
void GreyToRgb32(const std::uint8_t* __restrict Row, QRgb* __restrict Line, int Width) {
    for (int x = 0; x < Width; ++x) Line[x] = 0xFF000000u | Row[x] * 0x010101u;
}

void ColorToRgb32(const std::uint8_t* __restrict Row, QRgb* __restrict Line, int Width) {
    for (int x = 0; x < Width; ++x)
        Line[x] = 0xFF000000u | std::uint32_t(Row[3 * x]) << 16 | std::uint32_t(Row[3 * x + 1]) << 8 | Row[3 * x + 2];
}

// Grey pixels take the mean of the three colours.
void Rgb32ToGrey(const QRgb* __restrict Line, std::uint8_t* __restrict Row, int Width) {
    for (int x = 0; x < Width; ++x) {
        const std::uint32_t p = Line[x];
        Row[x] = std::uint8_t((((p >> 16) & 0xFFu) + ((p >> 8) & 0xFFu) + (p & 0xFFu)) / 3u);
    }
}

void Rgb32ToColor(const QRgb* __restrict Line, std::uint8_t* __restrict Row, int Width) {
    for (int x = 0; x < Width; ++x) {
        const std::uint32_t p = Line[x];
        Row[3 * x] = std::uint8_t(p >> 16);
        Row[3 * x + 1] = std::uint8_t(p >> 8);
        Row[3 * x + 2] = std::uint8_t(p);
    }
}

// The bitmap that attachments are burned into is 32-bit from the start, so
// the canvas draws on it directly instead of on a converted copy.
TBitmap* BurnBitmap(const TArray& Image) {
    if (!Burnable(Image)) return nullptr;
    auto bitmap = std::make_unique<QImage>(Image.XSize(), Image.YSize(), QImage::Format_RGB32);
    if (bitmap->isNull()) return nullptr;
    const bool grey = Image.DataType() == dtUInt8;
    const int w = bitmap->width(), h = bitmap->height();
    uchar* bits = bitmap->bits();
    const qsizetype stride = bitmap->bytesPerLine();
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(bits + y * stride);
        if (grey)
            GreyToRgb32(Image.Address(0, y), line, w);
        else
            ColorToRgb32(Image.Address(0, y), line, w);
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
    const uchar* bits = Bitmap.constBits();
    const qsizetype stride = Bitmap.bytesPerLine();
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(bits + y * stride);
        if (grey)
            Rgb32ToGrey(line, Image.Address(0, y), w);
        else
            Rgb32ToColor(line, Image.Address(0, y), w);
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
