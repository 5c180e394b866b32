#pragma once
// The one QApplication of a widget test program (offscreen platform), made on
// first use. Header only: test_support itself does not link Qt.

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdlib>
#include <string>
#include <string_view>

inline QApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "kelvra-tests";
    static char* argv[] = {name, nullptr};
#ifdef KELVRA_TEST_SCREEN_CONFIG
    // a program whose windows keep inside the screen: a screen of a desktop's size
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || std::string_view(platform) == "offscreen")
        setenv("QT_QPA_PLATFORM", (std::string("offscreen:configfile=") + KELVRA_TEST_SCREEN_CONFIG).c_str(), 1);
#endif
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Saves a picture of `w` as <build dir>/screenshots/<name>.png (or in the
// temporary folder outside CTest) for a person to
// look at; returns the file name (empty when it could not be saved).
inline QString SaveScreenshot(QWidget& w, const QString& name) {
    const char* dir = std::getenv("KELVRA_TEST_BINARY_DIR");
    QString folder = (dir ? QString::fromLocal8Bit(dir) : QDir::tempPath()) + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    QString file = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    return w.grab().toImage().save(file) ? file : QString();
}

// Saves an image as <build dir>/screenshots/<name>.png (or in the temporary
// folder outside CTest); returns the file name (empty when it could not be saved).
inline QString SaveScreenshot(const QImage& image, const QString& name) {
    const char* dir = std::getenv("KELVRA_TEST_BINARY_DIR");
    QString folder = (dir ? QString::fromLocal8Bit(dir) : QDir::tempPath()) + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    QString file = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    return image.save(file) ? file : QString();
}
