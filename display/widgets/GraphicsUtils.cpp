#include "display/widgets/GraphicsUtils.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QString>
#include <algorithm>

bool GetTextExtent(const std::string& Text, std::int32_t& Width, std::int32_t& Height, const std::string& FontName,
                   std::int32_t FontSize, TFontStyles FontStyle) {
    QFont font(QString::fromStdString(FontName));
    if (FontSize > 0) font.setPointSize(FontSize);
    font.setBold(FontStyle.Contains(fsBold));
    font.setItalic(FontStyle.Contains(fsItalic));
    font.setUnderline(FontStyle.Contains(fsUnderline));
    font.setStrikeOut(FontStyle.Contains(fsStrikeOut));
    const QFontMetrics metrics(font);
    Width = metrics.horizontalAdvance(QString::fromStdString(Text));
    Height = metrics.height();
    return true;
}

std::unique_ptr<TBitmap> ArrayToBitmap(const TArray& Image) {
    if (Image.XSize() <= 0 || Image.YSize() <= 0) return nullptr;
    auto bitmap = std::make_unique<QImage>(Image.XSize(), Image.YSize(), QImage::Format_BGR888);
    if (bitmap->isNull()) return nullptr;
    bitmap->fill(Qt::black);
    CopyArrayToBitmap(Image, *bitmap);
    return bitmap;
}

namespace {

bool Fits(const TArray& image, const TBitmap& bitmap) {
    return image.IsAllocated() && (image.DataType() == dtUInt8 || image.DataType() == dtColor8) &&
           image.ChannelCount() == 1 && bitmap.format() == QImage::Format_BGR888 && !bitmap.isNull();
}

}  // namespace

void CopyArrayToBitmap(const TArray& Image, TBitmap& Bitmap) {
    if (!Fits(Image, Bitmap)) return;
    const int w = std::min(Bitmap.width(), Image.XSize()), h = std::min(Bitmap.height(), Image.YSize());
    for (int y = 0; y < h; ++y) {
        uchar* line = Bitmap.scanLine(y);
        const std::uint8_t* row = Image.Address(0, y);
        if (Image.DataType() == dtUInt8) {
            for (int x = 0; x < w; ++x) line[3 * x] = line[3 * x + 1] = line[3 * x + 2] = row[x];
        } else {
            for (int x = 0; x < w; ++x) {
                line[3 * x] = row[3 * x + 2];
                line[3 * x + 1] = row[3 * x + 1];
                line[3 * x + 2] = row[3 * x];
            }
        }
    }
}

void BitmapToArray(const TBitmap& Bitmap, const TArray& Image) {
    if (!Fits(Image, Bitmap)) return;
    const int w = std::min(Bitmap.width(), Image.XSize()), h = std::min(Bitmap.height(), Image.YSize());
    for (int y = 0; y < h; ++y) {
        const uchar* line = Bitmap.constScanLine(y);
        std::uint8_t* row = Image.Address(0, y);
        if (Image.DataType() == dtUInt8) {
            for (int x = 0; x < w; ++x) row[x] = std::uint8_t((line[3 * x] + line[3 * x + 1] + line[3 * x + 2]) / 3);
        } else {
            for (int x = 0; x < w; ++x) {
                row[3 * x] = line[3 * x + 2];
                row[3 * x + 1] = line[3 * x + 1];
                row[3 * x + 2] = line[3 * x];
            }
        }
    }
}
