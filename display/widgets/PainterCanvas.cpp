/*
 * Carries out the canvas primitives as QPainter calls. Each one works out the rectangle it covers
 * and passes it, with a lambda for the actual drawing, to Draw, which picks the painter, sets up
 * pen, brush and raster operation, runs the lambda and restores the painter. When the painter came
 * from the detached target, Draw also hands it back with the touched area. Text follows the same
 * path, its box measured by TextExtent.
 */
#include "display/widgets/PainterCanvas.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <vector>

// The lowest byte is red, so 0x0000FF gives pure red; bits above the lower 24 are dropped and the
// result is opaque.
QColor ColorToQColor(TColor Color) { return QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF); }

TColor QColorToColor(const QColor& Color) { return TColor(Color.red() | (Color.green() << 8) | (Color.blue() << 16)); }

namespace {

QColor Inverted(const QColor& c) { return QColor(255 - c.red(), 255 - c.green(), 255 - c.blue()); }

// The pen's colour and the painter's composition for a pen mode (S: the pen,
// D: the destination).
void ApplyPenMode(QPainter& p, TPenMode mode, QColor& color) {
    // With an opaque colour SourceOver is a plain copy, so the black, white and inverted pen modes
    // need only another colour.
    QPainter::CompositionMode m = QPainter::CompositionMode_SourceOver;
    switch (mode) {
        case pmBlack: color = Qt::black; break;
        case pmWhite: color = Qt::white; break;
        case pmNot: m = QPainter::RasterOp_NotDestination; break;
        case pmNotCopy: color = Inverted(color); break;
        case pmMergePenNot: m = QPainter::RasterOp_SourceOrNotDestination; break;
        case pmMaskPenNot: m = QPainter::RasterOp_SourceAndNotDestination; break;
        case pmMergeNotPen: m = QPainter::RasterOp_NotSourceOrDestination; break;
        case pmMaskNotPen: m = QPainter::RasterOp_NotSourceAndDestination; break;
        case pmMerge: m = QPainter::RasterOp_SourceOrDestination; break;
        // The negation is spread over both operands: not (S or D) equals (not S) and (not D).
        // pmNotMask below turns "and" into "or" the same way.
        case pmNotMerge: m = QPainter::RasterOp_NotSourceAndNotDestination; break;
        case pmMask: m = QPainter::RasterOp_SourceAndDestination; break;
        case pmNotMask: m = QPainter::RasterOp_NotSourceOrNotDestination; break;
        case pmXor: m = QPainter::RasterOp_SourceXorDestination; break;
        case pmNotXor: m = QPainter::RasterOp_NotSourceXorDestination; break;
        default: break;  // pmCopy; pmNop draws nothing (checked before)
    }
    p.setCompositionMode(m);
}

Qt::PenStyle QtPenStyle(TPenStyle s) {
    switch (s) {
        case psDash: return Qt::DashLine;
        case psDot: return Qt::DotLine;
        case psDashDot: return Qt::DashDotLine;
        case psDashDotDot: return Qt::DashDotDotLine;
        case psClear: return Qt::NoPen;
        default: return Qt::SolidLine;
    }
}

QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

}  // namespace

template <class F>
void TPainterCanvas::Draw(const QRect& Bounds, bool UsePen, F&& DrawWith) {
    // Tested before a detached painter is requested, so BeginDetached and EndDetached are both
    // skipped for this mode.
    if (Pen.Mode == pmNop) return;
    QPainter* p = FPainter;
    const bool detached = !p;
    if (detached) {
        if (!FTarget) return;
        p = FTarget->BeginDetached(Pen.Mode);
        if (!p) return;
    }
    // The painter is shared with its owner, so all state set from here on, including what DrawWith
    // changes, is undone by restore().
    p->save();
    p->setRenderHint(QPainter::Antialiasing, false);
    QColor penColor = ColorToQColor(Pen.Color);
    QColor brushColor = ColorToQColor(Brush.Color);
    // The composition mode applies to the fill as well as the outline; a replaced colour affects
    // the pen alone.
    ApplyPenMode(*p, Pen.Mode, penColor);
    if (UsePen && Pen.Style != psClear) {
        // Widths up to 1, negative ones included, become Qt's cosmetic width 0, which stays one
        // device pixel wide even on a scaled painter.
        QPen pen(penColor, std::max(0, Pen.Width) <= 1 ? 0 : Pen.Width, QtPenStyle(Pen.Style), Qt::FlatCap,
                 Qt::MiterJoin);
        p->setPen(pen);
        // the gaps of a broken line show the brush colour
        p->setBackgroundMode(Qt::OpaqueMode);
        p->setBackground(brushColor);
    } else {
        p->setPen(Qt::NoPen);
    }
    p->setBrush(Brush.Style == bsSolid ? QBrush(brushColor) : QBrush(Qt::NoBrush));
    DrawWith(*p, brushColor);
    p->restore();
    if (detached) {
        // The outline spreads beyond Bounds, so the dirty area grows by the full pen width on each
        // side: 3 for a pen of 3, and at least 1.
        const int grow = std::max(1, Pen.Width);
        FTarget->EndDetached(Bounds.adjusted(-grow, -grow, grow, grow));
    }
}

void TPainterCanvas::Line(TPoint A, TPoint B) {
    if (A == B) return;
    const QRect bounds = QRect(QPoint(A.x, A.y), QPoint(B.x, B.y)).normalized();
    // the raster engine leaves out B's pixel, as the canvas promises
    Draw(bounds, true, [&](QPainter& p, const QColor&) { p.drawLine(QPoint(A.x, A.y), QPoint(B.x, B.y)); });
}

void TPainterCanvas::Polyline(const TPoint* Points, std::int32_t Count) {
    if (!Points || Count < 2) return;
    QRect bounds;
    // Each point counts as a 1 by 1 rectangle, because uniting empty rectangles would add nothing.
    for (std::int32_t i = 0; i < Count; ++i) bounds |= QRect(Points[i].x, Points[i].y, 1, 1);
    Draw(bounds, true, [&](QPainter& p, const QColor&) {
        // Every segment stops short of its end point, where the next one begins, so a thin pmXor
        // pen does not cancel itself at the joints.
        for (std::int32_t i = 1; i < Count; ++i)
            if (!(Points[i - 1] == Points[i]))
                p.drawLine(QPoint(Points[i - 1].x, Points[i - 1].y), QPoint(Points[i].x, Points[i].y));
    });
}

void TPainterCanvas::FillRect(const TRect& R) {
    if (R.Width() <= 0 || R.Height() <= 0) return;
    // fillRect takes the colour directly, so the area is filled even when Brush.Style is not
    // bsSolid.
    Draw(ToQRect(R), false, [&](QPainter& p, const QColor& brush) { p.fillRect(ToQRect(R), brush); });
}

void TPainterCanvas::Rectangle(const TRect& R) {
    if (R.Width() <= 0 || R.Height() <= 0) return;
    // the outline runs on the rectangle's last row and column, inside it
    Draw(ToQRect(R), true, [&](QPainter& p, const QColor&) { p.drawRect(R.Left, R.Top, R.Width() - 1, R.Height() - 1); });
}

void TPainterCanvas::Ellipse(const TRect& R) {
    if (R.Width() <= 0 || R.Height() <= 0) return;
    // A Qt outline reaches one pixel past the given size, hence the minus one: Left 10 and width 5
    // cover columns 10 to 14.
    Draw(ToQRect(R), true,
         [&](QPainter& p, const QColor&) { p.drawEllipse(QRect(R.Left, R.Top, R.Width() - 1, R.Height() - 1)); });
}

namespace {

QFont FontOf(const TCanvasFont& f) {
    QFont font;
    if (!f.Name.empty()) font.setFamily(QString::fromStdString(f.Name));
    // Qt accepts only point sizes above zero, so 0 or a negative size becomes 1.
    font.setPointSize(std::clamp(f.Size, 1, 1000));
    return font;
}

}  // namespace

TSize TPainterCanvas::TextExtent(const std::string& Text) {
    const QFontMetrics m(FontOf(Font));
    return TSize{m.horizontalAdvance(QString::fromStdString(Text)), m.height()};
}

void TPainterCanvas::TextOut(TPoint Pt, const std::string& Text) {
    if (Text.empty()) return;
    const TSize e = TextExtent(Text);
    const QRect box(Pt.x, Pt.y, e.cx, e.cy);
    // Pen.Mode still governs text: pmNop suppresses it, and other modes combine both box and
    // letters with the destination.
    Draw(box, false, [&](QPainter& p, const QColor& brush) {
        if (Brush.Style == bsSolid) p.fillRect(box, brush);
        p.setFont(FontOf(Font));
        p.setPen(Qt::black);
        p.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QString::fromStdString(Text));
    });
}
