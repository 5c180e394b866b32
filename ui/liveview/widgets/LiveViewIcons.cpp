/*
 * Gives the live-view ribbon its pictures from two constant tables, one for the items and one for
 * the groups, each row keyed by an object name. The group pass walks the groups of each tab and
 * compares names, while the item pass asks the ribbon for each row's item. Both hand over a
 * LazyIcon whose callback looks the picture up through ProgramIcon.
 */
#include "ui/liveview/widgets/LiveViewIcons.h"

#include <QAction>

#include "platform/widgets/ProgramIcons.h"
#include "platform/widgets/RibbonFrame.h"

namespace {

// Item must equal the object name exactly, since it is the only link between a row and the ribbon.
// ThemeName and OwnName go to ProgramIcon in that order.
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

// The groups' pictures, on their buttons when they collapse.
const TLiveViewIconRow Groups[] = {
    {"ActionBar", "camera-photo", "camera"},
    {"ActionBar2", "", "auto-expose"},
    {"FieldOfViewBar", "", "full-frame"},
    {"IntensityBar", "", "intensity-auto"},
    {"OverlaysBar", "", "saturated"},
    {"SnapMergeBar", "", "merge-finish"},
    {"SnapMergeBar2", "", "merge-finish"},
    {"LayoutBar", "", "layout"},
    {"LayoutLiveDataBar", "", "statistics"},
    {"LayoutHistoryBar", "", "histogram"},
    {"LayoutOptionsBar", "preferences-system", "camera-settings"},
};

}  // namespace

// The icon callbacks hold references to table rows, which is sound because both tables live as
// long as the program. A table made local to this function would leave them dangling.
void ApplyLiveViewIcons(TRibbonFrame& Ribbon) {
    for (int t = 0; t < Ribbon.TabCount(); ++t)
        for (TRibbonGroup* group : Ribbon.Tab(t)->Groups())
            for (const TLiveViewIconRow& row : Groups)
                if (group->objectName() == QLatin1String(row.Item))
                    group->SetIcon(LazyIcon([&row] { return ProgramIcon(row.ThemeName, row.OwnName); }));
    // Unlike a group's picture, which is set again on each call, an item's is set only while its
    // icon is null.
    for (const TLiveViewIconRow& row : Rows) {
        QAction* item = Ribbon.FindItem(QLatin1String(row.Item));
        if (!item || !item->icon().isNull()) continue;
        item->setIcon(LazyIcon([&row] { return ProgramIcon(row.ThemeName, row.OwnName); }));
    }
}
