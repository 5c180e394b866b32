#include "app/widgets/MainImages.h"

#include <QPainter>
#include <QPixmap>

#include "ui/camera/widgets/BackstageCamera.h"

QIcon DrawnImage(int Index, int Size) {
    QPixmap pix(Size, Size);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    // a colour per index, spread round the hue circle
    const QColor plate = QColor::fromHsv((Index * 47) % 360, 150, 190);
    const qreal m = Size / 8.0;
    p.setPen(QPen(plate.darker(140), 1));
    p.setBrush(plate);
    p.drawRoundedRect(QRectF(m, m, Size - 2 * m, Size - 2 * m), Size / 6.0, Size / 6.0);
    // a mark that tells neighbouring indexes apart: 1 to 4 dots in a row
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    const int dots = Index % 4 + 1;
    const qreal d = Size / 8.0;
    const qreal y = Size / 2.0 - d / 2;
    const qreal x0 = (Size - dots * d - (dots - 1) * d / 2) / 2;
    for (int i = 0; i < dots; ++i) p.drawEllipse(QRectF(x0 + i * d * 1.5, y, d, d));
    return QIcon(pix);
}

namespace {

QList<QIcon> MakeList(int Count, int Size) {
    QList<QIcon> out;
    out.reserve(Count);
    for (int i = 0; i < Count; ++i) out << DrawnImage(i, Size);
    return out;
}

QIcon Symbol(const QColor& Color, const QString& Mark) {
    QPixmap pix(32, 32);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Color);
    p.drawEllipse(QRectF(2, 2, 28, 28));
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(20);
    p.setFont(f);
    p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, Mark);
    return QIcon(pix);
}

}  // namespace

const QList<QIcon>& RibbonImages() {
    static const QList<QIcon> images = MakeList(RibbonImageCount, 32);
    return images;
}

const QList<QIcon>& LargeImageList() {
    static const QList<QIcon> images = [] {
        QList<QIcon> out = MakeList(RibbonImageCount, 48);
        out[BackstageCameraImageIndex] = CameraImage(48);
        return out;
    }();
    return images;
}

const QList<QIcon>& StatusImages() {
    static const QList<QIcon> images = MakeList(8, 16);
    return images;
}

const QList<QIcon>& AlertImages() {
    static const QList<QIcon> images = {Symbol(QColor(0x2B, 0x57, 0x9A), QStringLiteral("i")),
                                        Symbol(QColor(0xE0, 0x9A, 0x00), QStringLiteral("!")),
                                        Symbol(QColor(0x1E, 0x7B, 0x4A), QStringLiteral("\u2713")),
                                        Symbol(QColor(0xC0, 0x30, 0x30), QStringLiteral("\u00D7"))};
    return images;
}
