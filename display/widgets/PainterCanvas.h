#pragma once
// TPainterCanvas: the drawing surface of attachments (display/Canvas.h) over a
// QPainter of a raster device (a widget's backing store or a QImage), so that
// the pen modes are the raster operations they name.
//
// A canvas draws on the painter bound with Bind; while none is bound, each
// primitive asks its target (SetDetachedTarget) for a painter and hands it
// back with the pixels it touched (a viewer draws such strokes over what it
// shows at once). Without either, primitives draw nothing.

#include <QColor>
#include <QRect>
#include <string>

#include "core/ControlDefs.h"
#include "display/Canvas.h"

class QPainter;

// A TColor (red in the lowest byte) as a QColor, and back.
QColor ColorToQColor(TColor Color);
TColor QColorToColor(const QColor& Color);

class TPainterCanvas : public TCanvas {
public:
    // Where a canvas without a bound painter draws.
    class TDetachedTarget {
    public:
        // A painter for one primitive drawn in Mode; nil: nothing is drawn.
        virtual QPainter* BeginDetached(TPenMode Mode) = 0;
        // The primitive is drawn; Dirty holds the pixels it touched.
        virtual void EndDetached(const QRect& Dirty) = 0;

    protected:
        ~TDetachedTarget() = default;
    };

    // Draws on Painter from now on (nil: unbound).
    void Bind(QPainter* Painter) { FPainter = Painter; }
    QPainter* Bound() const { return FPainter; }
    void SetDetachedTarget(TDetachedTarget* Target) { FTarget = Target; }

    void Line(TPoint A, TPoint B) override;
    void Polyline(const TPoint* Points, std::int32_t Count) override;
    void FillRect(const TRect& R) override;
    void Rectangle(const TRect& R) override;
    void Ellipse(const TRect& R) override;
    void TextOut(TPoint Pt, const std::string& Text) override;
    TSize TextExtent(const std::string& Text) override;

private:
    // Runs Draw(painter) with the pen, brush and font set up; Bounds: the
    // pixels it may touch (before the pen's width).
    template <class F>
    void Draw(const QRect& Bounds, bool UsePen, F&& Draw);

    QPainter* FPainter = nullptr;
    TDetachedTarget* FTarget = nullptr;
};
