#include "app/widgets/MainImages.h"

#include <QAction>
#include <QPainter>
#include <QPixmap>

#include "platform/widgets/BarItems.h"
#include "platform/widgets/ProgramIcons.h"
#include "platform/widgets/RibbonFrame.h"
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

// The one table from image index to picture. Indexes the program never shows
// have no row and keep the drawn plate.
struct TImageRow {
    int Index;
    TImageSource Source;
};

const TImageRow ImageRows[] = {
    {0, {"media-skip-backward", ""}},      // first frame
    {1, {"media-skip-forward", ""}},       // last frame
    {2, {"media-seek-forward", ""}},       // next frame
    {3, {"media-seek-backward", ""}},      // previous frame
    {4, {"media-playback-pause", ""}},     // pause movie
    {5, {"media-playback-start", ""}},     // play movie
    {41, {"", "memory"}},                  // captures kept in memory
    {45, {"", "convert-type"}},            // a sample type to convert to
    {83, {"camera-photo", "camera"}},      // acquire image; an image document; the camera gallery
    {84, {"camera-video", "movie-length"}},  // acquire movie
    {85, {"", "live-view"}},               // live view
    {86, {"process-stop", ""}},            // abort
    {87, {"", "auto-expose"}},             // auto expose
    {88, {"", "capture-region"}},          // capture region
    {89, {"", "live-links"}},              // live links; an image sequence in the window list
    {90, {"", "auto-name"}},               // auto name
    {91, {"folder", "save-default"}},      // destination
    {92, {"", "color-output"}},            // colour output
    {93, {"", "movie-length"}},            // movie length
    {94, {"", "trigger"}},                 // trigger
    {95, {"document-properties", "camera-settings"}},  // set up the profile
    {96, {"", "merge-red"}},
    {97, {"", "merge-green"}},
    {98, {"", "merge-blue"}},
    {99, {"", "merge-white"}},
    {100, {"", "merge-finish"}},
    {101, {"", "electrons"}},              // convert to electrons
    {102, {"", "gain-wizard"}},
    {103, {"media-playback-stop", ""}},    // stop recording
    {104, {"", "preview"}},                // show the movie's preview
    {105, {"", "select"}},                 // select tool
    {106, {"", "line-profile"}},           // line profile tool
    {107, {"", "saturated"}},              // saturated pixels
    {108, {"", "tint"}},                   // tint image
    {109, {"document-open", ""}},
    {110, {"document-save", ""}},
    {111, {"", "save-default"}},           // save to the default folder
    {115, {"text-x-generic", ""}},         // a document other than an image
    {168, {"", "color-output"}},           // colour output: colour
    {169, {"", "color-mono"}},             // monochrome
    {170, {"", "color-raw"}},              // raw
    {171, {"folder", "save-default"}},     // captures go to the default folder
    {172, {"", "live-links"}},             // linked to the live view
    {175, {"", "live-links-default"}},     // set to the default
};

struct TCommandRow {
    const char* Item;
    TImageSource Source;
};

const TCommandRow CommandRows[] = {
    {"QuickUndoBtn", {"edit-undo", ""}},
    {"QuickRedoBtn", {"edit-redo", ""}},
    {"SaveBtn", {"document-save", ""}},
    {"SaveCmd", {"document-save", ""}},
    {"SaveAsCmd", {"document-save-as", ""}},
    {"SaveDefaultBtn", {"", "save-default"}},
    {"PublishBtn", {"", "publish"}},
    {"CutBtn", {"edit-cut", ""}},
    {"CopyBtn", {"edit-copy", ""}},
    {"CopyNormalCmd", {"edit-copy", ""}},
    {"PasteBtn", {"edit-paste", ""}},
    {"PasteNewBtn", {"document-new", ""}},
    {"CropBtn", {"", "region"}},
    {"ExtractBtn", {"", "capture-region"}},
    {"DeleteBtn", {"edit-delete", ""}},
    {"RotateLeftBtn", {"object-rotate-left", ""}},
    {"RotateRightBtn", {"object-rotate-right", ""}},
    {"FlipHorizBtn", {"object-flip-horizontal", ""}},
    {"FlipVertBtn", {"object-flip-vertical", ""}},
    {"ConvertTypeBtn", {"", "convert-type"}},
    {"RenameBtn", {"", "auto-name"}},
    {"ExtractColorBtn", {"", "color-output"}},
    {"ExtractAllCmd", {"", "color-output"}},
    {"ColorToMonoBtn", {"", "color-mono"}},
    {"TintBtn", {"", "tint"}},
    {"DeleteColorTableBtn", {"edit-clear", ""}},
    {"ToolCursorBtn", {"", "select"}},
    {"ToolMoveBtn", {"", "move"}},
    {"ToolZoomBtn", {"zoom-in", ""}},
    {"ToolScaleBtn", {"", "calibration"}},
    {"ToolMarkerBtn", {"", "line"}},
    {"ToolROIBtn", {"", "region"}},
    {"ObjectiveBtn", {"", "objective"}},
    {"AutoScaleBarBtn", {"", "scale-bar-auto"}},
    {"SelectScaleBarBtn", {"", "scale-bar-select"}},
    {"ManualScaleBarBtn", {"", "scale-bar-apply"}},
    {"AdjustScaleBtn", {"", "calibration-length"}},
    {"EditScaleBtn", {"", "calibration-edit"}},
    {"ResetScaleBtn", {"edit-clear", ""}},
    {"ToolSpScaleBtn", {"", "scale-bar"}},
    {"ToolSpMarkerBtn", {"", "line"}},
    {"HistogramBtn", {"", "histogram"}},
    {"ProfileBtn", {"", "line-profile"}},
    {"ResetBCGBtn", {"edit-clear", ""}},
    {"FitToWindowBtn", {"zoom-fit-best", ""}},
    {"FitToROIBtn", {"", "region"}},
    {"FitToImageBtn", {"zoom-original", ""}},
    {"ManualZoomBtn", {"zoom-in", ""}},
    {"AutoZoomBtn", {"zoom-fit-best", ""}},
    {"CloseAllBtn", {"window-close", ""}},
};

// The document window's menu, by its image indexes: each shows the picture
// of the command it runs, its ribbon twin's where it has one (actual size has
// none: the magnifier of the zoom commands).
const TImageRow AltImageRows[] = {
    {3, {"zoom-fit-best", ""}},          // fit image to window
    {4, {"zoom-original", ""}},          // fit window to image
    {5, {"zoom-in", ""}},                // actual size
    {8, {"", "scale-bar-auto"}},         // add scale bar
    {9, {"", "publish"}},                // publish image
    {14, {"media-playback-start", ""}},  // play movie
    {15, {"media-playback-pause", ""}},  // pause movie
    {16, {"", "region"}},                // fit ROI to window
    {17, {"document-save-as", ""}},      // save as
};

// The pictures of the groups, shown on a group's button when it collapses.
const TCommandRow GroupRows[] = {
    {"HomeCameraGroup", {"", "live-view"}},
    {"HomeMergeGroup", {"", "merge-finish"}},
    {"HomeElectronsGroup", {"", "electrons"}},
    {"ImageAcquireGroup", {"camera-photo", "camera"}},
    {"ImageCaptureGroup", {"", "capture-region"}},
    {"ImageColorGroup", {"", "color-output"}},
    {"ImageSettingsGroup", {"", "exposure"}},
    {"SnapMergeBar", {"", "merge-finish"}},
    {"MovieAcquireGroup", {"camera-video", "movie-length"}},
    {"MovieCaptureGroup", {"", "capture-region"}},
    {"MovieLengthGroup", {"", "movie-length"}},
    {"MovieColorGroup", {"", "color-output"}},
    {"MovieSettingsGroup", {"", "exposure"}},
    {"MovieProgressRecordGroup", {"media-playback-stop", ""}},
    {"MovieProgressStatusGroup", {"", "movie-length"}},
    {"MovieProgressInstrumentsGroup", {"", "statistics"}},
    {"MovieProgressToolsGroup", {"", "line-profile"}},
    {"MovieProgressOverlaysGroup", {"", "saturated"}},
    {"EditSaveGroup", {"document-save", ""}},
    {"EditClipboardGroup", {"edit-paste", ""}},
    {"EditRegionsGroup", {"", "region"}},
    {"EditImageGroup", {"object-rotate-right", ""}},
    {"EditColorGroup", {"", "color-output"}},
    {"MeasureToolsGroup", {"", "select"}},
    {"MeasureCalibrationGroup", {"", "scale-bar"}},
    {"MeasureAnalysisGroup", {"", "histogram"}},
    {"ViewEnhanceGroup", {"", "color-balance"}},
    {"ViewDisplayGroup", {"", "intensity-manual"}},
    {"ViewZoomGroup", {"zoom-fit-best", ""}},
    {"ViewPlaybackGroup", {"media-playback-start", ""}},
    {"ViewWindowsGroup", {"", "layout"}},
};

QIcon IndexIcon(int Index, int DrawnSize) {
    const TImageSource source = RibbonImageSource(Index);
    return ProgramIcon(source.ThemeName, source.OwnName, [Index, DrawnSize] {
        // the camera keeps its own drawing before the plate
        return Index == BackstageCameraImageIndex ? CameraImage(DrawnSize) : DrawnImage(Index, DrawnSize);
    });
}

// Looked up when first shown: of the many indexes, few show at the start.
QList<QIcon> MakeList(int Count, int Size) {
    QList<QIcon> out;
    out.reserve(Count);
    for (int i = 0; i < Count; ++i) out << LazyIcon([i, Size] { return IndexIcon(i, Size); });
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

TImageSource RibbonImageSource(int Index) {
    for (const TImageRow& row : ImageRows)
        if (row.Index == Index) return row.Source;
    return {};
}

TImageSource AltImageSource(int Index) {
    for (const TImageRow& row : AltImageRows)
        if (row.Index == Index) return row.Source;
    return {};
}

TImageSource CommandImageSource(const QString& ItemName) {
    for (const TCommandRow& row : CommandRows)
        if (ItemName == QLatin1String(row.Item)) return row.Source;
    return {};
}

TImageSource GroupImageSource(const QString& GroupName) {
    for (const TCommandRow& row : GroupRows)
        if (GroupName == QLatin1String(row.Item)) return row.Source;
    return {};
}

namespace {

void ApplyGroupIcons(TRibbonFrame& Ribbon) {
    for (int t = 0; t < Ribbon.TabCount(); ++t)
        for (TRibbonGroup* group : Ribbon.Tab(t)->Groups())
            for (const TCommandRow& row : GroupRows)
                if (group->objectName() == QLatin1String(row.Item)) {
                    const TImageSource source = row.Source;
                    group->SetIcon(LazyIcon([source] {
                        return ProgramIcon(source.ThemeName, source.OwnName, [] { return DrawnImage(0, 32); });
                    }));
                }
}

}  // namespace

void ApplyCommandIcons(TRibbonFrame& Ribbon) {
    ApplyGroupIcons(Ribbon);
    // the readout boxes' button opens the readout choice
    for (const char* name : {"ImageReadoutEdit", "MovieReadoutEdit"})
        if (auto* readout = qobject_cast<TBarButtonEdit*>(Ribbon.FindItem(QLatin1String(name))))
            readout->Button()->setIcon(LazyIcon([] {
                return ProgramIcon("", "readout", [] { return DrawnImage(0, 16); });
            }));
    for (const TCommandRow& row : CommandRows) {
        QAction* item = Ribbon.FindItem(QLatin1String(row.Item));
        // an image index of the item table comes first
        if (!item || !item->icon().isNull()) continue;
        const TImageSource source = row.Source;
        // a plate of its own for each command, should neither picture load
        const int plate = int(&row - CommandRows) + RibbonImageCount;
        item->setIcon(LazyIcon([source, plate] {
            return ProgramIcon(source.ThemeName, source.OwnName, [plate] { return DrawnImage(plate, 32); });
        }));
    }
}

const QList<QIcon>& RibbonImages() {
    static const QList<QIcon> images = MakeList(RibbonImageCount, 32);
    return images;
}

const QList<QIcon>& AltImages() {
    static const QList<QIcon> images = [] {
        QList<QIcon> out;
        for (int i = 0; i < AltImageCount; ++i)
            out << LazyIcon([i] {
                const TImageSource source = AltImageSource(i);
                return ProgramIcon(source.ThemeName, source.OwnName, [i] { return DrawnImage(i, 16); });
            });
        return out;
    }();
    return images;
}

const QList<QIcon>& LargeImageList() {
    static const QList<QIcon> images = MakeList(RibbonImageCount, 48);
    return images;
}

const QList<QIcon>& StatusImages() {
    // the document panel's kinds: 1 an image, 2 an image sequence
    static const QList<QIcon> images = {QIcon(),
                                        LazyProgramIcon("image-x-generic", "", [] { return DrawnImage(1, 16); }),
                                        LazyProgramIcon("", "image-sequence", [] { return DrawnImage(2, 16); })};
    return images;
}

const QList<QIcon>& AlertImages() {
    // looked up when an alert first shows one
    static const QList<QIcon> images = {
        LazyProgramIcon("dialog-information", "", [] { return Symbol(QColor(0x2B, 0x57, 0x9A), QStringLiteral("i")); }),
        LazyProgramIcon("", "merge-finish", [] { return Symbol(QColor(0xE0, 0x9A, 0x00), QStringLiteral("!")); }),
        LazyProgramIcon("document-save", "",
                        [] { return Symbol(QColor(0x1E, 0x7B, 0x4A), QStringLiteral("\u2713")); }),
        LazyProgramIcon("", "video-done", [] { return Symbol(QColor(0xC0, 0x30, 0x30), QStringLiteral("\u00D7")); })};
    return images;
}
