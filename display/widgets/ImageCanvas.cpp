#include "display/widgets/ImageCanvas.h"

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

const TBitmapServices Services{
    [](const TArray& Image) -> TBitmap* {
        if (Image.DataType() != dtUInt8 && Image.DataType() != dtColor8) return nullptr;
        return ArrayToBitmap(Image).release();
    },
    [](const TBitmap& Bitmap, const TArray& Image) { BitmapToArray(Bitmap, Image); },
    [](TBitmap* Bitmap) { delete Bitmap; },
    [](const TBitmap& Bitmap) { return TSize{Bitmap.width(), Bitmap.height()}; },
    [](TBitmap& Bitmap) -> std::unique_ptr<TCanvas> { return std::make_unique<TImageCanvas>(Bitmap); },
};

}  // namespace

const TBitmapServices& QtBitmapServices() { return Services; }
