/*
 * Measures text with Qt font metrics and moves pixels between image arrays, 24-bit bitmaps and the
 * clipboard. Both copy directions pass through the same check, Fits, and return without a word
 * when it fails, so a caller cannot tell a skipped copy from a finished one. The clipboard path
 * runs from a widget grab through BitmapToDibBlock to a memory block that is handed to the
 * clipboard.
 */
#include "display/widgets/GraphicsUtils.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <cstring>

#include "platform/clipboard/SystemClipboard.h"

bool GetTextExtent(const std::string& Text, std::int32_t& Width, std::int32_t& Height, const std::string& FontName,
                   std::int32_t FontSize, TFontStyles FontStyle) {
    QFont font(QString::fromStdString(FontName));
    // A size of zero or less keeps the default point size of QFont, which rejects such values.
    if (FontSize > 0) font.setPointSize(FontSize);
    font.setBold(FontStyle.Contains(fsBold));
    font.setItalic(FontStyle.Contains(fsItalic));
    font.setUnderline(FontStyle.Contains(fsUnderline));
    font.setStrikeOut(FontStyle.Contains(fsStrikeOut));
    const QFontMetrics metrics(font);
    Width = metrics.horizontalAdvance(QString::fromStdString(Text));
    // The height comes from the font alone, so an empty text still has a full line's height, with
    // width 0.
    Height = metrics.height();
    return true;
}

std::unique_ptr<TBitmap> ArrayToBitmap(const TArray& Image) {
    if (Image.XSize() <= 0 || Image.YSize() <= 0) return nullptr;
    auto bitmap = std::make_unique<QImage>(Image.XSize(), Image.YSize(), QImage::Format_BGR888);
    if (bitmap->isNull()) return nullptr;
    // QImage leaves new pixels uninitialised, and the copy below may decline the image; the result
    // is then a black bitmap, not null.
    bitmap->fill(Qt::black);
    CopyArrayToBitmap(Image, *bitmap);
    return bitmap;
}

namespace {

// The copy loops index three bytes per bitmap pixel and one or three per array pixel, so another
// format or data type would make them run over the wrong bytes.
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
            // The sum is computed as int, so it cannot overflow a byte; 10, 20 and 40 give 70 / 3
            // = 23. Equal parts g give back g, so untouched grey pixels survive a round trip.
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

TGlobalHandle BitmapToDibBlock(const TBitmap& Picture) {
    if (Picture.isNull()) return nullptr;
    const QImage image = Picture.convertToFormat(QImage::Format_BGR888);
    const std::int32_t w = image.width(), h = image.height();
    // Rounds up to a multiple of 4: a width of 5 needs 15 bytes and gets 16.
    const std::size_t row = (std::size_t(w) * 3 + 3) & ~std::size_t(3);
    constexpr std::size_t header = 40;
    auto block = std::make_unique<TGlobalMemory>(header + row * std::size_t(h));
    std::uint8_t* p = block->Data();
    // Writes the lowest byte first whatever the host's byte order, as the header format requires.
    const auto put32 = [](std::uint8_t* at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) at[i] = std::uint8_t(v >> (8 * i));
    };
    put32(p, header);                         // biSize
    put32(p + 4, std::uint32_t(w));           // biWidth
    put32(p + 8, std::uint32_t(h));           // biHeight: bottom row first
    p[12] = 1;                                // biPlanes
    p[14] = 24;                               // biBitCount
    put32(p + 20, std::uint32_t(row * h));    // biSizeImage (biCompression 0: none)
    put32(p + 24, 3780);                      // 96 dots per inch
    put32(p + 28, 3780);
    // Row y lands in slot h - 1 - y, so with h = 3 the top row goes last. Only the w * 3 pixel
    // bytes are copied, since padding is not picture data.
    for (std::int32_t y = 0; y < h; ++y)
        std::memcpy(p + header + row * std::size_t(h - 1 - y), image.constScanLine(y), std::size_t(w) * 3);
    return block;
}

void CopyWidgetPicture(QWidget& Widget) {
    // The block is built before the clipboard is opened, so a failed grab returns before Empty can
    // discard the present contents.
    TGlobalHandle block = BitmapToDibBlock(Widget.grab().toImage());
    if (!block) return;
    TSystemClipboard& clipboard = SystemClipboard();
    if (!clipboard.Open(nullptr)) return;
    clipboard.Empty();
    clipboard.SetData(CF_DIB, std::move(block));
    clipboard.Close();
}
