/*
 * Draws its picture once in memory, lays text labels over it and goes away by timer, click or key.
 * The constructor builds the picture, the labels and a stopped one-shot timer; ShowNow puts the
 * panel up and starts the clock that HideWhenDue reads. HideWhenDue only arms the timer when time
 * is left, so that later hide needs a running event loop. The ways to hide early also stop the
 * timer.
 */
#include "app/widgets/SplashPanel.h"

#include <QDate>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include "app/ShellSettings.h"
#include "app/Startup.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"
#include "platform/widgets/ResourceText.h"

RESOURCE_STRING(SSplashCopyright, "Copyright \u00a9 %d Brantwell.");
RESOURCE_STRING(SSplashRights, "All rights reserved.");
RESOURCE_STRING(SSplashVersion, "Version %d.%d");
RESOURCE_STRING(SSplashStatus, "Initializing, please wait...");

namespace {

constexpr int SplashWidth = 450;
constexpr int SplashHeight = 278;

QLabel* MakeLabel(QWidget* Parent, const char* Name, const QRect& Place, int PointSize, bool Bold = false) {
    auto* label = new QLabel(Parent);
    label->setObjectName(QString::fromLatin1(Name));
    label->setGeometry(Place);
    QFont f = label->font();
    f.setPointSize(PointSize);
    f.setBold(Bold);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color: #30343a; background: transparent;"));
    return label;
}

}  // namespace

QImage TSplashPanel::Background() {
    QImage image(SplashWidth, SplashHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // a band across the top with the program's name
    QLinearGradient band(0, 0, SplashWidth, 0);
    band.setColorAt(0, QColor(18, 52, 92));
    band.setColorAt(1, QColor(40, 110, 160));
    p.fillRect(QRect(0, 0, SplashWidth, 120), band);
    // a lens: rings around a bright centre
    const QPointF centre(SplashWidth - 80, 60);
    // The radii run 46, 37, 28, 19, 10, 1, and the opacity 60 + r falls with them from 106 to 61.
    for (int r = 46; r > 0; r -= 9) {
        p.setPen(QPen(QColor(255, 255, 255, 60 + r), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(centre, r, r);
    }
    p.setPen(Qt::white);
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(44);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRect(24, 30, 300, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("KELVRA"));
    p.setPen(QPen(QColor(40, 110, 160), 3));
    p.drawLine(24, 236, SplashWidth - 24, 236);
    return image;
}

TSplashPanel::TSplashPanel(QWidget* Parent)
    : QWidget(Parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("SplashPanel"));
    setWindowTitle(QStringLiteral("Splash"));
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    // Without a focus policy that accepts the keyboard, keyPressEvent would not get the keys.
    setFocusPolicy(Qt::StrongFocus);
    FBackground = Background();
    // sized to its picture
    setFixedSize(FBackground.size());
    TagLineLbl = MakeLabel(this, "TagLineLbl", QRect(24, 128, 400, 24), 12, true);
    VersionLbl = MakeLabel(this, "VersionLbl", QRect(24, 156, 400, 20), 10);
    CopyrightLbl = MakeLabel(this, "CopyrightLbl", QRect(24, 244, 260, 16), 8);
    RightsLbl = MakeLabel(this, "RightsLbl", QRect(24, 258, 260, 16), 8);
    StatusText = MakeLabel(this, "StatusText", QRect(24, 206, 400, 20), 9);
    RightsLbl->setText(ResourceText(SSplashRights));
    StatusText->setText(ResourceText(SSplashStatus));
    const TShellSettings& s = ShellSettings();
    // The label places are fixed for a 450 x 278 picture, so the annotations need exactly that
    // size. Either these four labels show or the status text does, not both.
    if (s.SplashAnnotate && FBackground.width() == SplashWidth && FBackground.height() == SplashHeight) {
        TagLineLbl->setText(QString::fromStdString(s.AppTag));
        VersionLbl->setText(QString::fromStdString(Format(LoadResString(SSplashVersion), {2, 0})));
        CopyrightLbl->setText(
            QString::fromStdString(Format(LoadResString(SSplashCopyright), {QDate::currentDate().year()})));
        StatusText->hide();
    } else {
        TagLineLbl->hide();
        VersionLbl->hide();
        CopyrightLbl->hide();
        RightsLbl->hide();
    }
    FHideTimer = new QTimer(this);
    FHideTimer->setSingleShot(true);
    connect(FHideTimer, &QTimer::timeout, this, &QWidget::hide);
}

void TSplashPanel::ShowNow() {
    // There may be no screen, and then the panel keeps its place. On a free area of 1920 x 1040 at
    // the origin the centres are (959, 519) and (224, 138), so it moves to (735, 381).
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    raise();
    // Paints now instead of queuing an update, which would wait for the event loop while start-up
    // work blocks it.
    repaint();
    FStartTime.start();
}

void TSplashPanel::HideWhenDue() {
    const std::int64_t remaining = SplashRemaining(ShellSettings().SplashMinTime, Elapsed());
    // A panel already closed by click or key needs no timer.
    if (remaining <= 0 || !isVisible()) {
        FHideTimer->stop();
        hide();
        return;
    }
    // The cap keeps the value within int and the wait within a minute: 90000 left gives 60000.
    // Calling again restarts the timer.
    FHideTimer->start(int(std::min<std::int64_t>(remaining, 60000)));
}

std::int64_t TSplashPanel::Elapsed() const { return FStartTime.isValid() ? FStartTime.elapsed() : 0; }

void TSplashPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, FBackground);
}

void TSplashPanel::mousePressEvent(QMouseEvent*) {
    // A timer left running would hide the panel again if it were shown anew in the meantime.
    FHideTimer->stop();
    hide();
}

void TSplashPanel::keyPressEvent(QKeyEvent*) {
    FHideTimer->stop();
    hide();
}
