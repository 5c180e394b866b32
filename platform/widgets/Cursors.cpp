/*
 * Maps cursor ids to Qt cursors and draws the program's own cursors and its icon in code.
 * LoadCursors renders each entry of the Cursors table to a 32 by 32 image and registers it with
 * its hot spot; ScreenCursor looks in that registry first and falls back to a standard Qt shape.
 * An own cursor therefore shows as an arrow until LoadCursors has run. Pixmaps need a running
 * QGuiApplication, so both Load functions must be called after it is created.
 */
#include "platform/widgets/Cursors.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <map>

namespace {

// A local static is built at the first call, so the registry is ready however early another static
// object asks for it.
std::map<TCursor, QCursor>& Table() {
    static std::map<TCursor, QCursor> table;
    return table;
}

Qt::CursorShape StandardShape(TCursor id) {
    switch (id) {
    case crNone: return Qt::BlankCursor;
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crSizeNESW: return Qt::SizeBDiagCursor;
    case crSizeNS: return Qt::SizeVerCursor;
    case crSizeNWSE: return Qt::SizeFDiagCursor;
    case crSizeWE: return Qt::SizeHorCursor;
    case crUpArrow: return Qt::UpArrowCursor;
    case crHourGlass:
    case crSQLWait: return Qt::WaitCursor;
    case crDrag:
    case crMultiDrag: return Qt::DragCopyCursor;
    case crNoDrop:
    case crNo: return Qt::ForbiddenCursor;
    case crHSplit: return Qt::SplitHCursor;
    case crVSplit: return Qt::SplitVCursor;
    case crAppStart: return Qt::BusyCursor;
    case crHelp: return Qt::WhatsThisCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
    }
}

// ---- drawing: white shapes with a black outline, readable on any image

const QColor Outline(0, 0, 0);
const QColor Fill(255, 255, 255);

// The black stroke is 2 wider than the white one over it, which leaves an outline of 1 on each
// side: width 1.4 gives 3.4 black under 1.4 white.
void Stroke(QPainter& p, const QPainterPath& path, qreal width) {
    p.strokePath(path, QPen(Outline, width + 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.strokePath(path, QPen(Fill, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

void FillShape(QPainter& p, const QPainterPath& path, const QColor& fill = Fill) {
    p.setPen(QPen(Outline, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
    p.drawPath(path);
}

// The usual pointer with its tip at (1, 1).
void Pointer(QPainter& p) {
    QPainterPath a;
    a.moveTo(1, 1);
    a.lineTo(1, 17);
    a.lineTo(5, 13);
    a.lineTo(8, 20);
    a.lineTo(11, 19);
    a.lineTo(8, 12);
    a.lineTo(13, 12);
    a.closeSubpath();
    FillShape(p, a);
}

// A thin cross with a gap in the middle, centred on (cx, cy).
void Crosshair(QPainter& p, qreal cx, qreal cy) {
    QPainterPath c;
    // Each arm runs from 2 to 8 units off the centre, so the pixel under the hot spot stays
    // uncovered. Centred on 9, the right arm spans x 11 to 17.
    for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        c.moveTo(cx + 2 * dx, cy + 2 * dy);
        c.lineTo(cx + 8 * dx, cy + 8 * dy);
    }
    Stroke(p, c, 1.4);
}

// A magnifying glass whose lens is centred on (12, 12).
void Magnifier(QPainter& p, const QString& sign) {
    QPainterPath handle;
    handle.moveTo(18, 18);
    handle.lineTo(28, 28);
    // Drawn before the lens, whose rim reaches about (18.4, 18.4) on the diagonal and so covers
    // the handle's start.
    Stroke(p, handle, 3.5);
    QPainterPath lens;
    lens.addEllipse(QPointF(12, 12), 9, 9);
    FillShape(p, lens);
    QPainterPath mark;
    if (sign == "+" || sign == "-") {
        mark.moveTo(8, 12);
        mark.lineTo(16, 12);
        if (sign == "+") {
            mark.moveTo(12, 8);
            mark.lineTo(12, 16);
        }
    } else {  // "1"
        mark.moveTo(10, 9.5);
        mark.lineTo(12.5, 7.5);
        mark.lineTo(12.5, 16.5);
        mark.moveTo(10, 16.5);
        mark.lineTo(15, 16.5);
    }
    p.strokePath(mark, QPen(Outline, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
}

void DrawDragRoi(QPainter& p) {
    QPainterPath frame;
    frame.addRect(QRectF(3, 3, 16, 12));
    // Solid black under dashed white leaves black in the gaps, so the frame shows on light and
    // dark images.
    p.strokePath(frame, QPen(Outline, 3));
    p.strokePath(frame, QPen(Fill, 1, Qt::DashLine));
    // four arrows for moving
    QPainterPath m;
    const qreal cx = 22, cy = 22;
    m.moveTo(cx - 8, cy);
    m.lineTo(cx + 8, cy);
    m.moveTo(cx, cy - 8);
    m.lineTo(cx, cy + 8);
    for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        const qreal tx = cx + 8 * dx, ty = cy + 8 * dy;
        // Each arrowhead goes from one barb over the tip to the other. For direction (1, 0) the
        // tip is (30, 22) and the barbs are (27, 19) and (27, 25).
        m.moveTo(tx - 3 * dx - 3 * dy, ty - 3 * dy - 3 * dx);
        m.lineTo(tx, ty);
        m.lineTo(tx - 3 * dx + 3 * dy, ty - 3 * dy + 3 * dx);
    }
    Stroke(p, m, 1.2);
}

void DrawRecording(QPainter& p) {
    Pointer(p);
    QPainterPath dot;
    dot.addEllipse(QPointF(22, 22), 7, 7);
    FillShape(p, dot, QColor(220, 30, 30));
}

void DrawPolygon(QPainter& p) {
    Crosshair(p, 9, 9);
    QPainterPath poly;
    poly.moveTo(17, 29);
    poly.lineTo(16, 20);
    poly.lineTo(23, 16);
    poly.lineTo(30, 21);
    poly.lineTo(27, 29);
    poly.closeSubpath();
    Stroke(p, poly, 1.2);
}

void DrawExcel(QPainter& p) {
    Pointer(p);
    const QRectF sheet(15, 16, 15, 13);
    QPainterPath body;
    body.addRect(sheet);
    FillShape(p, body);
    QPainterPath grid;
    // The limit of 1 short of the edge keeps a grid line off the border: x takes 20 and 25, y
    // takes 20.3 and 24.6, which makes three by three cells.
    for (qreal x = sheet.left() + 5; x < sheet.right() - 1; x += 5) {
        grid.moveTo(x, sheet.top());
        grid.lineTo(x, sheet.bottom());
    }
    for (qreal y = sheet.top() + 4.3; y < sheet.bottom() - 1; y += 4.3) {
        grid.moveTo(sheet.left(), y);
        grid.lineTo(sheet.right(), y);
    }
    p.strokePath(grid, QPen(QColor(30, 120, 60), 1));
}

void DrawScale(QPainter& p) {
    Crosshair(p, 9, 9);
    QPainterPath bar;
    bar.moveTo(14, 27);
    bar.lineTo(30, 27);
    for (qreal x : {14.0, 22.0, 30.0}) {
        bar.moveTo(x, 27);
        // The end ticks are 6 high and the middle one 3.
        bar.lineTo(x, x == 22.0 ? 24 : 21);
    }
    Stroke(p, bar, 1.2);
}

void DrawMarker(QPainter& p) {
    Crosshair(p, 9, 9);
    QPainterPath pole;
    pole.moveTo(19, 30);
    pole.lineTo(19, 15);
    Stroke(p, pole, 1.2);
    QPainterPath flag;
    flag.moveTo(19.5, 15);
    flag.lineTo(29, 18.5);
    flag.lineTo(19.5, 22);
    flag.closeSubpath();
    FillShape(p, flag, QColor(30, 90, 220));
}

void DrawProfile(QPainter& p) {
    Crosshair(p, 9, 9);
    QPainterPath axes;
    axes.moveTo(15, 16);
    axes.lineTo(15, 30);
    axes.lineTo(30, 30);
    Stroke(p, axes, 1);
    QPainterPath curve;
    curve.moveTo(16, 28);
    curve.lineTo(19, 26);
    curve.lineTo(22, 19);
    curve.lineTo(25, 25);
    curve.lineTo(29, 23);
    p.strokePath(curve, QPen(QColor(220, 30, 30), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

void DrawEyeDropper(QPainter& p) {
    // a pipette from the bulb at the top right to the tip at (2, 29)
    QPainterPath glass;
    glass.moveTo(2, 29);
    glass.lineTo(4, 24);
    glass.lineTo(17, 11);
    glass.lineTo(20, 14);
    glass.lineTo(7, 27);
    glass.closeSubpath();
    FillShape(p, glass);
    QPainterPath collar;
    // Crosses the upper end of the glass at its middle, (18.5, 12.5); the bulb is painted after it
    // and lies on top.
    collar.moveTo(15, 9);
    collar.lineTo(22, 16);
    Stroke(p, collar, 2.5);
    QPainterPath bulb;
    bulb.addEllipse(QPointF(24, 7), 5, 5);
    FillShape(p, bulb, QColor(60, 60, 60));
}

// One own cursor. HotSpot is in the coordinates of the 32 by 32 image and has to match what Draw
// paints: moving a crosshair or pointer tip means changing both. Draw is a plain function pointer,
// so a lambda in the table cannot capture.
struct TCursorEntry {
    TCursor Id;
    const char* Name;
    QPoint HotSpot;
    void (*Draw)(QPainter&);
};

const TCursorEntry Cursors[] = {
    {crDragRoi, "DRAGROI", {22, 22}, DrawDragRoi},
    {crZoomIn, "ZOOMIN", {12, 12}, [](QPainter& p) { Magnifier(p, "+"); }},
    {crZoomOut, "ZOOMOUT", {12, 12}, [](QPainter& p) { Magnifier(p, "-"); }},
    {crZoom1, "ZOOM1", {12, 12}, [](QPainter& p) { Magnifier(p, "1"); }},
    {crRecording, "RECORDING", {1, 1}, DrawRecording},
    {crPolygon, "POLYGON", {9, 9}, DrawPolygon},
    {crExcel, "EXCEL", {1, 1}, DrawExcel},
    {crScale, "SCALE", {9, 9}, DrawScale},
    {crMarker, "MARKER", {9, 9}, DrawMarker},
    {crProfile, "PROFILE", {9, 9}, DrawProfile},
    {crEyeDropper, "EYEDROPPER", {2, 29}, DrawEyeDropper},
};

const TCursorEntry* FindEntry(TCursor id) {
    for (const TCursorEntry& e : Cursors)
        if (e.Id == id) return &e;
    return nullptr;
}

}  // namespace

QCursor ScreenCursor(TCursor id) {
    // The registry comes first, so a cursor registered under a standard id replaces Qt's shape for
    // it.
    auto it = Table().find(id);
    if (it != Table().end()) return it->second;
    return QCursor(StandardShape(id));
}

// A second call for an id replaces its cursor; QCursor values handed out before keep the old one.
void SetScreenCursor(TCursor id, const QCursor& cursor) { Table()[id] = cursor; }

// True only for registered cursors, not for ids that ScreenCursor serves with a standard shape.
bool HasScreenCursor(TCursor id) { return Table().count(id) != 0; }

const char* CursorResourceName(TCursor id) {
    const TCursorEntry* e = FindEntry(id);
    return e ? e->Name : "";
}

QImage DrawProgramCursor(TCursor id, QPoint* hotSpot) {
    const TCursorEntry* e = FindEntry(id);
    // An id outside the table gives a null image and leaves hotSpot unwritten.
    if (!e) return {};
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before anything is painted.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    e->Draw(p);
    // The painter has to let go of the image before it is returned.
    p.end();
    if (hotSpot) *hotSpot = e->HotSpot;
    return image;
}

void LoadCursors() {
    for (const TCursorEntry& e : Cursors) {
        QPoint hot;
        const QImage image = DrawProgramCursor(e.Id, &hot);
        SetScreenCursor(e.Id, QCursor(QPixmap::fromImage(image), hot.x(), hot.y()));
    }
}

QImage DrawApplicationIcon(int size) {
    // A camera aperture: a dark ring with six blades around a bright centre.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The drawing below is laid out on a 64 by 64 grid and scaled to the wanted size: at size 16
    // the factor is 0.25 and the ring's radius of 30 becomes 7.5.
    p.scale(size / 64.0, size / 64.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(32, 44, 64));
    p.drawEllipse(QPointF(32, 32), 30, 30);
    const QColor blades[] = {QColor(64, 140, 220), QColor(48, 116, 196)};
    for (int i = 0; i < 6; ++i) {
        // Without save and restore, the translations and rotations of the blades would add up.
        p.save();
        p.translate(32, 32);
        p.rotate(60.0 * i);
        QPainterPath blade;
        blade.moveTo(0, -25);
        // This point is the first one turned by 60 degrees, at the same distance of 25 from the
        // centre, so each blade ends where the next begins.
        blade.lineTo(21.6, -12.5);
        blade.lineTo(4, -6);
        blade.closeSubpath();
        // With six blades the two tones alternate all the way round, the last and the first
        // included.
        p.setBrush(blades[i % 2]);
        p.drawPath(blade);
        p.restore();
    }
    p.setBrush(QColor(235, 245, 255));
    p.drawEllipse(QPointF(32, 32), 7, 7);
    p.end();
    return image;
}

void LoadApplicationIcon() {
    QIcon icon;
    // Each size is drawn anew rather than scaled from one bitmap, so the system can pick a fitting
    // one.
    for (int size : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(QPixmap::fromImage(DrawApplicationIcon(size)));
    QGuiApplication::setWindowIcon(icon);
}
