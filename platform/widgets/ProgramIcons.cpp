#include "platform/widgets/ProgramIcons.h"

#include <algorithm>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

namespace {

qint64 GLookupNs = 0;

// Adds the time of its scope to the look-up time (main thread only).
struct TLookupClock {
    QElapsedTimer Timer;
    TLookupClock() { Timer.start(); }
    ~TLookupClock() { GLookupNs += Timer.nsecsElapsed(); }
};

QString ThemeIndex(const QString& Theme) {
    if (Theme.isEmpty()) return {};
    for (const QString& base : QIcon::themeSearchPaths()) {
        const QString index = base + QLatin1Char('/') + Theme + QStringLiteral("/index.theme");
        if (QFile::exists(index)) return index;
    }
    return {};
}

// A theme's folders of pictures, read from its index once: the folder and the
// size of its pictures, largest first.
struct TThemeFolders {
    QList<std::pair<QString, int>> Folders;
    bool Read = false;
};

TThemeFolders& FallbackFolders() {
    static TThemeFolders folders;
    if (folders.Read) return folders;
    folders.Read = true;
    const QString index = ThemeIndex(QString::fromLatin1(FallbackIconTheme));
    if (index.isEmpty()) return folders;
    const QString root = index.left(index.lastIndexOf(QLatin1Char('/')) + 1);
    QSettings theme(index, QSettings::IniFormat);
    const QStringList dirs = theme.value(QStringLiteral("Icon Theme/Directories")).toStringList();
    for (const QString& dir : dirs) {
        // the scaled copies (@2x) hold the same pictures
        if (dir.contains(QLatin1Char('@'))) continue;
        const int size = theme.value(dir + QStringLiteral("/Size")).toInt();
        if (size > 0) folders.Folders.append({root + dir + QLatin1Char('/'), size});
    }
    std::stable_sort(folders.Folders.begin(), folders.Folders.end(),
                     [](const auto& A, const auto& B) { return A.second > B.second; });
    return folders;
}

// Name from the fallback theme, for a desktop theme that lacks it (Qt looks
// only in the theme in force and the themes it inherits).
QIcon FromFallbackTheme(const QString& Name) {
    // only while it is the fallback theme in force (SetUpIconThemes makes it so when it is there)
    if (QIcon::fallbackThemeName() != QLatin1String(FallbackIconTheme)) return {};
    if (QIcon::themeName() == QLatin1String(FallbackIconTheme)) return {};
    static QHash<QString, QIcon> found;
    const auto known = found.constFind(Name);
    if (known != found.cend()) return *known;
    QIcon icon;
    for (const auto& [folder, size] : FallbackFolders().Folders)
        for (const char* suffix : {".svg", ".png"}) {
            const QString file = folder + Name + QLatin1String(suffix);
            if (QFile::exists(file)) icon.addFile(file, QSize(size, size));
        }
    found.insert(Name, icon);
    return icon;
}

}  // namespace

QString SetUpIconThemes() {
    // platforms that name no folders of themes (the offscreen one) get the desktop's usual ones
    QStringList paths = QIcon::themeSearchPaths();
    QStringList usual = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                  QStandardPaths::LocateDirectory);
    usual.prepend(QDir::homePath() + QStringLiteral("/.icons"));
    bool added = false;
    for (const QString& folder : usual)
        if (QFileInfo(folder).isDir() && !paths.contains(folder)) {
            paths.append(folder);
            added = true;
        }
    if (added) QIcon::setThemeSearchPaths(paths);
    const QString fallback = QString::fromLatin1(FallbackIconTheme);
    const bool haveFallback = !ThemeIndex(fallback).isEmpty();
    if (haveFallback) QIcon::setFallbackThemeName(fallback);
    const QString desktop = QIcon::themeName();
    // hicolor is the base every theme inherits, no theme of its own
    const bool desktopTheme = desktop != QLatin1String("hicolor") && !ThemeIndex(desktop).isEmpty();
    if (!desktopTheme && haveFallback) QIcon::setThemeName(fallback);
    return ThemeIndex(QIcon::themeName()).isEmpty() ? QString() : QIcon::themeName();
}

bool OwnIconsUsable() {
    // one picture drawn once tells whether the resources and the SVG engine are there
    static const bool usable = [] {
        const QString probe = QStringLiteral(":/icons/probe.svg");
        if (!QFile::exists(probe)) return false;
        const QPixmap pixmap = QIcon(probe).pixmap(QSize(16, 16));
        return !pixmap.isNull() && !pixmap.toImage().allGray();
    }();
    return usable;
}

QIcon OwnIcon(const char* OwnName) {
    if (!OwnName || !*OwnName || !OwnIconsUsable()) return {};
    // one icon per picture, however many commands show it
    static QHash<QByteArray, QIcon> made;
    const QByteArray name(OwnName);
    const auto found = made.constFind(name);
    if (found != made.cend()) return *found;
    const QString file = QStringLiteral(":/icons/%1.svg").arg(QLatin1String(OwnName));
    const QIcon icon = QFile::exists(file) ? QIcon(file) : QIcon();
    made.insert(name, icon);
    return icon;
}

namespace {

// Stands for an icon until it is first drawn or measured.
class TLazyIconEngine : public QIconEngine {
public:
    explicit TLazyIconEngine(std::function<QIcon()> Resolve) : fResolve(std::move(Resolve)) {}
    void paint(QPainter* Painter, const QRect& Rect, QIcon::Mode Mode, QIcon::State State) override {
        Icon().paint(Painter, Rect, Qt::AlignCenter, Mode, State);
    }
    QPixmap pixmap(const QSize& Size, QIcon::Mode Mode, QIcon::State State) override {
        return Icon().pixmap(Size, 1.0, Mode, State);
    }
    QSize actualSize(const QSize& Size, QIcon::Mode Mode, QIcon::State State) override {
        return Icon().actualSize(Size, Mode, State);
    }
    QList<QSize> availableSizes(QIcon::Mode Mode, QIcon::State State) override {
        return Icon().availableSizes(Mode, State);
    }
    QString key() const override { return QStringLiteral("TLazyIconEngine"); }
    bool isNull() override { return false; }
    QIconEngine* clone() const override {
        auto* copy = new TLazyIconEngine(fResolve);
        copy->fIcon = fIcon;
        copy->fResolved = fResolved;
        return copy;
    }

private:
    const QIcon& Icon() {
        if (!fResolved) {
            fResolved = true;
            fIcon = fResolve();
        }
        return fIcon;
    }
    std::function<QIcon()> fResolve;
    QIcon fIcon;
    bool fResolved = false;
};

}  // namespace

QIcon LazyIcon(std::function<QIcon()> Resolve) { return QIcon(new TLazyIconEngine(std::move(Resolve))); }

QIcon LazyProgramIcon(const char* ThemeName, const char* OwnName, std::function<QIcon()> Drawn) {
    return LazyIcon([ThemeName, OwnName, Drawn = std::move(Drawn)] { return ProgramIcon(ThemeName, OwnName, Drawn); });
}

double IconLookupMilliseconds() { return double(GLookupNs) / 1e6; }

QIcon ProgramIcon(const char* ThemeName, const char* OwnName, const std::function<QIcon()>& Drawn) {
    const TLookupClock clock;
    static const bool themes = (SetUpIconThemes(), true);
    Q_UNUSED(themes);
    if (ThemeName && *ThemeName) {
        const QString name = QString::fromLatin1(ThemeName);
        QIcon icon = QIcon::fromTheme(name);
        if (icon.isNull()) icon = FromFallbackTheme(name);
        if (!icon.isNull()) return icon;
    }
    QIcon own = OwnIcon(OwnName);
    if (!own.isNull()) return own;
    // our own picture drawn for the theme's name, where no theme has it
    if (ThemeName && *ThemeName) {
        own = OwnIcon(ThemeName);
        if (!own.isNull()) return own;
    }
    return Drawn ? Drawn() : QIcon();
}
