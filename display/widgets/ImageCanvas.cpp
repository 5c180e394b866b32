#include "display/widgets/ImageCanvas.h"

#include <QRegion>
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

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

// The bitmap that attachments are burned into: a 32-bit image of the
// picture's size that is filled from the picture only where something is
// drawn. The canvases of the attachments record what they draw and the
// pixels it may touch; BurnBack fills those parts from the picture, replays
// the drawing there (clipped to them, so the rest of the bitmap is never
// read) and writes them back. Burning a few marks into a large picture thus
// converts only the marks' surroundings, never the whole frame.
class TBurnBitmap : public QImage {
public:
    explicit TBurnBitmap(const TArray& Image) : QImage(Image.XSize(), Image.YSize(), QImage::Format_RGB32), Source(Image) {}

    TArray Source;  // the picture (not owned)
    std::vector<std::function<void(TCanvas&)>> Drawing;
    QRegion Dirty;
};

// Records the drawing on a burn bitmap; measures text like the painter canvas.
class TRecordingCanvas : public TPainterCanvas {
public:
    explicit TRecordingCanvas(TBurnBitmap& Target) : FTarget(Target) {}

    void Line(TPoint A, TPoint B) override {
        if (A == B) return;
        Segment(A, B);
        Record([A, B](TCanvas& C) { C.Line(A, B); });
    }
    void Polyline(const TPoint* Points, std::int32_t Count) override {
        if (!Points || Count < 2) return;
        std::vector<TPoint> points(Points, Points + Count);
        for (std::size_t i = 1; i < points.size(); ++i) Segment(points[i - 1], points[i]);
        Record([points = std::move(points)](TCanvas& C) {
            C.Polyline(points.data(), static_cast<std::int32_t>(points.size()));
        });
    }
    void FillRect(const TRect& R) override {
        Touch(R);
        Record([R](TCanvas& C) { C.FillRect(R); });
    }
    void Rectangle(const TRect& R) override {
        if (Brush.Style == bsSolid) {
            Touch(R);
        } else {  // only the outline
            Segment({R.Left, R.Top}, {R.Right, R.Top});
            Segment({R.Left, R.Bottom - 1}, {R.Right, R.Bottom - 1});
            Segment({R.Left, R.Top}, {R.Left, R.Bottom});
            Segment({R.Right - 1, R.Top}, {R.Right - 1, R.Bottom});
        }
        Record([R](TCanvas& C) { C.Rectangle(R); });
    }
    void Ellipse(const TRect& R) override {
        Touch(R);
        Record([R](TCanvas& C) { C.Ellipse(R); });
    }
    void TextOut(TPoint Pt, const std::string& Text) override {
        if (Text.empty()) return;
        const TSize e = TextExtent(Text);
        // glyphs may reach a little past their advance
        const std::int32_t reach = std::max(4, e.cy / 2);
        Touch(TRect{Pt.x - reach, Pt.y - reach, Pt.x + e.cx + reach, Pt.y + e.cy + reach});
        Record([Pt, Text](TCanvas& C) { C.TextOut(Pt, Text); });
    }

private:
    // The drawing with the pen, brush and font of now.
    void Record(std::function<void(TCanvas&)> Draw) {
        FTarget.Drawing.push_back([pen = Pen, brush = Brush, font = Font, Draw = std::move(Draw)](TCanvas& C) {
            C.Pen = pen;
            C.Brush = brush;
            C.Font = font;
            Draw(C);
        });
    }
    // R and the pen's reach around it.
    void Touch(const TRect& R) {
        if (Pen.Mode == pmNop) return;
        const std::int32_t grow = std::max(1, Pen.Width) + 2;
        const QRect r = QRect(QPoint(R.Left, R.Top), QPoint(R.Right, R.Bottom)).normalized();
        FTarget.Dirty += r.adjusted(-grow, -grow, grow, grow) & FTarget.rect();
    }
    // A line as short pieces, so that a long slanted line marks its own
    // surroundings rather than its whole bounding box.
    void Segment(TPoint A, TPoint B) {
        constexpr double Piece = 64;
        const double dx = double(B.x) - A.x, dy = double(B.y) - A.y;
        const auto n = static_cast<std::int64_t>(std::ceil(std::max(std::abs(dx), std::abs(dy)) / Piece));
        if (n <= 1 || n > 4096) {
            Touch(TRect{A.x, A.y, B.x, B.y});
            return;
        }
        TPoint from = A;
        for (std::int64_t i = 1; i <= n; ++i) {
            const TPoint to{static_cast<std::int32_t>(std::lround(A.x + dx * double(i) / double(n))),
                            static_cast<std::int32_t>(std::lround(A.y + dy * double(i) / double(n)))};
            Touch(TRect{from.x, from.y, to.x, to.y});
            from = to;
        }
    }

    TBurnBitmap& FTarget;
};

TBitmap* BurnBitmap(const TArray& Image) {
    if (!Burnable(Image)) return nullptr;
    auto bitmap = std::make_unique<TBurnBitmap>(Image);
    if (bitmap->isNull()) return nullptr;
    return bitmap.release();
}

// Rows of the part R of Image into the bitmap, and back.
void FillPart(const TArray& Image, QImage& Bitmap, const QRect& R) {
    const bool grey = Image.DataType() == dtUInt8;
    for (int y = R.top(); y <= R.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(Bitmap.scanLine(y)) + R.left();
        const std::uint8_t* row = Image.Address(R.left(), y);
        if (grey)
            GreyToRgb32(row, line, R.width());
        else
            ColorToRgb32(row, line, R.width());
    }
}

void ReturnPart(const QImage& Bitmap, const TArray& Image, const QRect& R) {
    const bool grey = Image.DataType() == dtUInt8;
    for (int y = R.top(); y <= R.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(Bitmap.constScanLine(y)) + R.left();
        std::uint8_t* row = Image.Address(R.left(), y);
        if (grey)
            Rgb32ToGrey(line, row, R.width());
        else
            Rgb32ToColor(line, row, R.width());
    }
}

// Back into the image; grey pixels take the mean of the three colours.
void BurnBack(const TBitmap& Bitmap, const TArray& Image) {
    auto* burn = dynamic_cast<TBurnBitmap*>(const_cast<TBitmap*>(&Bitmap));
    if (!burn) {
        BitmapToArray(Bitmap, Image);
        return;
    }
    std::vector<std::function<void(TCanvas&)>> drawing;
    drawing.swap(burn->Drawing);
    const QRegion dirty = std::exchange(burn->Dirty, QRegion());
    if (!Burnable(Image) || !Burnable(burn->Source) || drawing.empty()) return;
    const QRect picture = burn->rect() & QRect(0, 0, Image.XSize(), Image.YSize()) &
                          QRect(0, 0, burn->Source.XSize(), burn->Source.YSize());
    const QRegion parts = dirty & picture;
    for (const QRect& r : parts) FillPart(burn->Source, *burn, r);
    {
        TImageCanvas canvas(*burn);
        if (QPainter* painter = canvas.Bound()) painter->setClipRegion(parts);
        for (const auto& draw : drawing) draw(canvas);
    }
    for (const QRect& r : parts) ReturnPart(*burn, Image, r);
}

std::unique_ptr<TCanvas> CanvasOf(TBitmap& Bitmap) {
    if (auto* burn = dynamic_cast<TBurnBitmap*>(&Bitmap)) return std::make_unique<TRecordingCanvas>(*burn);
    return std::make_unique<TImageCanvas>(Bitmap);
}

const TBitmapServices Services{
    BurnBitmap,
    BurnBack,
    [](TBitmap* Bitmap) { delete Bitmap; },
    [](const TBitmap& Bitmap) { return TSize{Bitmap.width(), Bitmap.height()}; },
    CanvasOf,
};

}  // namespace

const TBitmapServices& QtBitmapServices() { return Services; }
