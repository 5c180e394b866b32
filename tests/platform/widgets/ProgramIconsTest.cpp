// The program's icons offscreen: every own picture is a valid SVG on the one
// grid and draws at 16, 32 and 48 pixels and at twice the scale; a command
// finds a picture whatever the desktop's theme lacks (the fallback theme, our
// own picture, the drawing last).

#include "platform/widgets/ProgramIcons.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include "support/QtApplication.h"

namespace {

// The share of a picture's pixels that are not transparent.
double Covered(const QPixmap& Pixmap) {
    const QImage image = Pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) return 0;
    qint64 covered = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 32) ++covered;
    return double(covered) / double(image.width() * image.height());
}

QIcon Plate() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::magenta);
    return QIcon(pixmap);
}

TEST(ProgramIcons, OwnPicturesDrawAtEverySizeAndCrispAtTwiceTheScale) {
    TestApplication();
    ASSERT_TRUE(OwnIconsUsable());
    const QStringList files = QDir(QStringLiteral(":/icons")).entryList({QStringLiteral("*.svg")});
    EXPECT_GE(files.size(), 40);
    // a sheet of all of them at 16, 32 and 48 pixels, for a person to look at
    QImage sheet(10 * 110, int((files.size() + 9) / 10) * 60, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const QString path = QStringLiteral(":/icons/") + file;
        // one grid for all: the pictures line up in one style
        QSvgRenderer renderer(path);
        ASSERT_TRUE(renderer.isValid());
        EXPECT_EQ(renderer.viewBox(), QRect(0, 0, 32, 32));
        const QByteArray name = QFileInfo(file).completeBaseName().toLatin1();
        const QIcon icon = OwnIcon(name.constData());
        ASSERT_FALSE(icon.isNull());
        const int at = int(files.indexOf(file));
        const QPoint corner((at % 10) * 110 + 4, (at / 10) * 60 + 6);
        icon.paint(&painter, QRect(corner, QSize(16, 16)));
        icon.paint(&painter, QRect(corner + QPoint(20, 0), QSize(32, 32)));
        icon.paint(&painter, QRect(corner + QPoint(56, 0), QSize(48, 48)));
        for (int size : {16, 32, 48}) {
            const QPixmap pixmap = icon.pixmap(QSize(size, size));
            EXPECT_EQ(pixmap.size(), QSize(size, size));
            EXPECT_GT(Covered(pixmap), 0.08) << size;
            // drawn for the screen's scale, not enlarged from the smaller picture
            const QPixmap twice = icon.pixmap(QSize(size, size), 2.0);
            EXPECT_EQ(twice.size(), QSize(2 * size, 2 * size)) << size;
            EXPECT_DOUBLE_EQ(twice.devicePixelRatio(), 2.0);
        }
    }
    painter.end();
    EXPECT_FALSE(SaveScreenshot(sheet, QStringLiteral("program_icons")).isEmpty());
}

TEST(ProgramIcons, ACommandFindsAPictureWhateverTheDesktopLacks) {
    TestApplication();
    const QIcon plate = Plate();
    int drawn = 0;
    auto draw = [&] {
        ++drawn;
        return plate;
    };
    // neither a theme's nor our own: the drawing
    EXPECT_EQ(ProgramIcon("", "", draw).cacheKey(), plate.cacheKey());
    EXPECT_EQ(ProgramIcon("kelvra-no-such-name", "kelvra-no-such-picture", draw).cacheKey(), plate.cacheKey());
    EXPECT_EQ(drawn, 2);
    EXPECT_TRUE(ProgramIcon("kelvra-no-such-name", nullptr).isNull());
    // a name no theme has, and our own picture
    const QIcon own = ProgramIcon("kelvra-no-such-name", "histogram", draw);
    EXPECT_EQ(drawn, 2);
    EXPECT_GT(Covered(own.pixmap(QSize(32, 32))), 0.08);

    const QString theme = SetUpIconThemes();
    if (theme.isEmpty()) GTEST_SKIP() << "no icon theme installed (scripts/install-deps.sh installs one)";
    const QIcon open = ProgramIcon("document-open", "", draw);
    EXPECT_EQ(drawn, 2);
    EXPECT_GT(Covered(open.pixmap(QSize(32, 32))), 0.08);
    // a desktop theme that lacks the name, and one that cannot be found: the fallback theme's picture
    for (const char* desktop : {"hicolor", "kelvra-no-such-theme"}) {
        SCOPED_TRACE(desktop);
        QIcon::setThemeName(QString::fromLatin1(desktop));
        const QIcon save = ProgramIcon("document-save", "", draw);
        EXPECT_EQ(drawn, 2);
        EXPECT_GT(Covered(save.pixmap(QSize(32, 32))), 0.08);
        EXPECT_GT(Covered(save.pixmap(QSize(16, 16), 2.0)), 0.08);
    }
    QIcon::setThemeName(theme);
}

TEST(ProgramIcons, ALazyIconIsLookedUpOnceWhenFirstDrawn) {
    TestApplication();
    int lookups = 0;
    const QIcon icon = LazyIcon([&] {
        ++lookups;
        return OwnIcon("histogram");
    });
    const QIcon copy = icon;  // a copy shares the look-up
    EXPECT_FALSE(icon.isNull());
    EXPECT_EQ(lookups, 0);
    EXPECT_GT(Covered(copy.pixmap(QSize(32, 32))), 0.08);
    EXPECT_GT(Covered(icon.pixmap(QSize(16, 16), 2.0)), 0.08);
    EXPECT_EQ(icon.pixmap(QSize(16, 16), 2.0).size(), QSize(32, 32));
    EXPECT_EQ(lookups, 1);
}

}  // namespace
