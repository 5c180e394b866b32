#include "ui/liveview/widgets/LiveViewIcons.h"

#include <QAction>

#include "platform/widgets/ProgramIcons.h"
#include "platform/widgets/RibbonFrame.h"

namespace {

struct TLiveViewIconRow {
    const char* Item;
    const char* ThemeName;
    const char* OwnName;
};

const TLiveViewIconRow Rows[] = {
    {"SnapFrameBtn", "camera-photo", "camera"},
    {"SnapPublishBtn", "", "publish"},
    {"AcquireMovieBtn", "camera-video", "movie-length"},
    {"AutoExposeBtn", "", "auto-expose"},
    {"BalanceTool2", "", "color-balance"},
    {"ViewFullFrameBtn", "", "full-frame"},
    {"ViewROIBtn", "", "capture-region"},
    {"ViewStreamBtn", "", "live-view"},
    {"ScaleAutomaticBtn", "", "intensity-auto"},
    {"ScaleManualBtn", "", "intensity-manual"},
    {"SaturationBtn", "", "saturated"},
    {"TintBtn", "", "tint"},
    {"ReticleBtn", "", "reticle"},
    {"SnapMergeRedBtn", "", "merge-red"},
    {"SnapMergeGreenBtn", "", "merge-green"},
    {"SnapMergeBlueBtn", "", "merge-blue"},
    {"SnapMergeWhiteBtn", "", "merge-white"},
    {"SnapMergeFinishBtn", "", "merge-finish"},
    {"LayoutSelectBtn", "", "layout"},
    {"LayoutSaveBtn", "document-save", ""},
};

}  // namespace

void ApplyLiveViewIcons(TRibbonFrame& Ribbon) {
    for (const TLiveViewIconRow& row : Rows) {
        QAction* item = Ribbon.FindItem(QLatin1String(row.Item));
        if (!item || !item->icon().isNull()) continue;
        item->setIcon(LazyIcon([&row] { return ProgramIcon(row.ThemeName, row.OwnName); }));
    }
}
