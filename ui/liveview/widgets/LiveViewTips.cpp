/*
 * Gives the actions of a window their screen tips by looking up a name in a fixed table.
 * ApplyLiveViewTips gathers the window's actions and drop-downs and binds the actions. Binding
 * writes the tip at once and again at each hover. For one action the path runs from
 * LiveViewTipsName to LiveViewTipsRow to LiveViewTipsUpdate, which joins caption, text and
 * shortcuts into one tool tip. An action whose name has no row keeps the tool tip it had. The
 * drop-downs' opening and a change of language lead back into the same two steps, bind and update.
 */
#include "ui/liveview/widgets/LiveViewTips.h"

#include <QAction>
#include <QActionGroup>
#include <QHash>
#include <QMenu>
#include <QTimer>
#include <QWidget>

#include <utility>

#include "platform/text/ResourceStrings.h"
#include "platform/widgets/LanguageEvents.h"
#include "platform/widgets/ResourceText.h"
#include "platform/widgets/ScreenTips.h"

namespace {

// The table below holds the addresses of these strings, not their words. The words are fetched
// with ResourceText as a tip is written, which is why a tip can follow a change of language
// without the table being touched.
RESOURCE_STRING(SLiveTipSnap, "Takes the live frame as a new document; the arrow chooses where it goes.");
RESOURCE_STRING(SLiveTipSnapDesktop, "Takes the live frame as a new document.");
RESOURCE_STRING(SLiveTipSnapFolder, "Takes the live frame and saves it under a name and folder you choose.");
RESOURCE_STRING(SLiveTipSnapDefault, "Takes the live frame and saves it in the default folder.");
RESOURCE_STRING(SLiveTipPublish, "Makes a document of the live image as it is displayed; the arrow chooses where it goes.");
RESOURCE_STRING(SLiveTipPublishDesktop, "Makes a new document of the live image as it is displayed.");
RESOURCE_STRING(SLiveTipPublishFolder, "Saves the live image as it is displayed under a name and folder you choose.");
RESOURCE_STRING(SLiveTipPublishDefault, "Saves the live image as it is displayed in the default folder.");
RESOURCE_STRING(SLiveTipAcquireMovie, "Records a movie with the camera's movie settings.");
RESOURCE_STRING(SLiveTipAutoExpose, "Sets the exposure time from the live image.");
RESOURCE_STRING(SLiveTipBalance, "Balances the colours from a white area you drag on the live image.");
RESOURCE_STRING(SLiveTipViewFullFrame, "Shows the whole sensor.");
RESOURCE_STRING(SLiveTipViewROI, "Shows only the region drawn with the ROI tool.");
RESOURCE_STRING(SLiveTipViewStream, "Shows the region the camera streams.");
RESOURCE_STRING(SLiveTipScaleAutomatic, "Scales the display to the live image's values, frame by frame.");
RESOURCE_STRING(SLiveTipScaleManual, "Keeps the display range as it is set on the histogram.");
RESOURCE_STRING(SLiveTipScaleFullFrame, "Scales the display to the values of the whole frame.");
RESOURCE_STRING(SLiveTipScaleROI, "Scales the display to the values inside the region.");
RESOURCE_STRING(SLiveTipScaleStream, "Scales the display to the values of the streamed region.");
RESOURCE_STRING(SLiveTipSaturated, "Marks saturated pixels in the chosen colour; the arrow chooses it.");
RESOURCE_STRING(SLiveTipTint, "Shows the live image in the chosen colour; the arrow chooses it.");
RESOURCE_STRING(SLiveTipReticle, "Draws an alignment reticle over the live image; the arrow chooses its colour.");
RESOURCE_STRING(SLiveTipColor, "Chooses the colour.");
RESOURCE_STRING(SLiveTipColorTitle, "Colour");
RESOURCE_STRING(SLiveTipMergeChannel, "Takes the live frame as this colour of a merged colour image.");
RESOURCE_STRING(SLiveTipMergeFinish, "Makes the colour image of the channels taken.");
RESOURCE_STRING(SLiveTipSelectLayout, "Arranges the window's panels by a saved layout.");
RESOURCE_STRING(SLiveTipLayout, "Arranges the window's panels by this saved layout.");
RESOURCE_STRING(SLiveTipEditLayouts, "Renames and deletes the saved layouts.");
RESOURCE_STRING(SLiveTipSaveLayout, "Saves the window's arrangement of panels under a name.");
RESOURCE_STRING(SLiveTipLayoutName, "Type the layout's name and press Enter to save it.");
RESOURCE_STRING(SLiveTipExposureSettings, "Shows or hides the panel of the camera's live settings.");
RESOURCE_STRING(SLiveTipPostProcessing, "Shows or hides the panel of the post-processing settings.");
RESOURCE_STRING(SLiveTipHistogram, "Shows or hides the live histogram.");
RESOURCE_STRING(SLiveTipStatistics, "Shows or hides the live image's statistics.");
RESOURCE_STRING(SLiveTipLineProfile, "Shows or hides the profile along the line drawn with the Line tool.");
RESOURCE_STRING(SLiveTipPixelInspector, "Shows or hides the values of the pixels under the pointer.");
RESOURCE_STRING(SLiveTipStatisticsHistory, "Shows or hides the chart of the statistics over time.");
RESOURCE_STRING(SLiveTipFrameRateHistory, "Shows or hides the chart of the frame rate over time.");
RESOURCE_STRING(SLiveTipStatusBar, "Chooses what the status bar shows.");
RESOURCE_STRING(SLiveTipCameraFrameRate, "Shows or hides the camera's frame rate in the status bar.");
RESOURCE_STRING(SLiveTipDisplayFrameRate, "Shows or hides how often the live image is drawn in the status bar.");
RESOURCE_STRING(SLiveTipFieldOfView, "Shows or hides the field of view in the status bar.");
RESOURCE_STRING(SLiveTipIntensityStatus, "Shows or hides the intensity scaling in the status bar.");
RESOURCE_STRING(SLiveTipROISize, "Shows or hides the region's size in the status bar.");
RESOURCE_STRING(SLiveTipPixelIntensity, "Shows or hides the value of the pixel under the pointer in the status bar.");
RESOURCE_STRING(SLiveTipSelectTool, "Lets go of the tool: clicks select regions and lines.");
RESOURCE_STRING(SLiveTipRegionTool, "Draws the region of interest on the live image.");
RESOURCE_STRING(SLiveTipZoomTool, "Clicks zoom in; Shift and a click zoom out.");
RESOURCE_STRING(SLiveTipLineTool, "Draws the line of the Line Profile panel.");
RESOURCE_STRING(SLiveTipBalanceTool, "Balances the colours from a white area you drag on the live image.");

// One row joins a lookup name to its text. It holds plain pointers, so whatever it points to must
// live as long as the program, as the literals and resource strings here do.
struct TLiveViewTipRow {
    // Read as Latin-1 and compared exactly, upper and lower case included, with what
    // LiveViewTipsName returns.
    const char* Name;
    const TResourceString* Text;
    const TResourceString* Title = nullptr;  // for an item without a caption
};

// A name with a dot and a number stands for an item without an object name of its own, by its
// place in the named drop-down. Adding, removing or moving such an item shifts the places after
// it, so the rows must be changed along with the menu. Names must differ: with two rows of one
// name the index would keep the later one.
const TLiveViewTipRow LiveViewTipRows[] = {
    {"SnapFrameBtn", &SLiveTipSnap},
    {"SnapFrameMenu.1", &SLiveTipSnapDesktop},
    {"SnapFrameMenu.2", &SLiveTipSnapFolder},
    {"SnapFrameMenu.3", &SLiveTipSnapDefault},
    {"SnapPublishBtn", &SLiveTipPublish},
    {"PublishMenu.1", &SLiveTipPublishDesktop},
    {"PublishMenu.2", &SLiveTipPublishFolder},
    {"PublishMenu.3", &SLiveTipPublishDefault},
    {"AcquireMovieBtn", &SLiveTipAcquireMovie},
    {"AutoExposeBtn", &SLiveTipAutoExpose},
    {"BalanceTool2", &SLiveTipBalance},
    {"ViewFullFrameBtn", &SLiveTipViewFullFrame},
    {"ViewROIBtn", &SLiveTipViewROI},
    {"ViewStreamBtn", &SLiveTipViewStream},
    {"ScaleAutomaticBtn", &SLiveTipScaleAutomatic},
    {"ScaleManualBtn", &SLiveTipScaleManual},
    {"ScaleFullFrameBtn", &SLiveTipScaleFullFrame},
    {"ScaleROIBtn", &SLiveTipScaleROI},
    {"ScaleStreamBtn", &SLiveTipScaleStream},
    {"SaturationBtn", &SLiveTipSaturated},
    {"TintBtn", &SLiveTipTint},
    {"ReticleBtn", &SLiveTipReticle},
    {"SaturationMenu.1", &SLiveTipColor, &SLiveTipColorTitle},
    {"TintMenu.1", &SLiveTipColor, &SLiveTipColorTitle},
    {"ReticleMenu.1", &SLiveTipColor, &SLiveTipColorTitle},
    {"SnapMergeRedBtn", &SLiveTipMergeChannel},
    {"SnapMergeGreenBtn", &SLiveTipMergeChannel},
    {"SnapMergeBlueBtn", &SLiveTipMergeChannel},
    {"SnapMergeWhiteBtn", &SLiveTipMergeChannel},
    {"SnapMergeFinishBtn", &SLiveTipMergeFinish},
    {"LayoutSelectBtn", &SLiveTipSelectLayout},
    {"LayoutList", &SLiveTipLayout},
    {"LayoutEditBtn", &SLiveTipEditLayouts},
    {"LayoutSaveBtn", &SLiveTipSaveLayout},
    {"LayoutNameEdit", &SLiveTipLayoutName},
    {"LiveDataExposureSettingsCheck", &SLiveTipExposureSettings},
    {"LiveDataPostProcessingCheck", &SLiveTipPostProcessing},
    {"LiveDataHistogramCheck", &SLiveTipHistogram},
    {"LiveDataStatisticsCheck", &SLiveTipStatistics},
    {"LiveDataLineProfileCheck", &SLiveTipLineProfile},
    {"LiveDataPixelInspectorCheck", &SLiveTipPixelInspector},
    {"HistoryStatisticsCheck", &SLiveTipStatisticsHistory},
    {"HistoryFrameRateCheck", &SLiveTipFrameRateHistory},
    {"StatusBarBtn", &SLiveTipStatusBar},
    {"StatusBarCameraFrameRateBtn", &SLiveTipCameraFrameRate},
    {"StatusBarDisplayFrameRateBtn", &SLiveTipDisplayFrameRate},
    {"StatusBarFieldOfViewBtn", &SLiveTipFieldOfView},
    {"StatusBarIntensityStatusBtn", &SLiveTipIntensityStatus},
    {"StatusBarROIBtn", &SLiveTipROISize},
    {"StatusBarPixelIntensityBtn", &SLiveTipPixelIntensity},
    {"SelectTool", &SLiveTipSelectTool},
    {"RegionTool", &SLiveTipRegionTool},
    {"ZoomTool", &SLiveTipZoomTool},
    {"LineTool", &SLiveTipLineTool},
    {"BalanceTool", &SLiveTipBalanceTool},
};

// Finds a row by name, or nullptr when there is none, an empty name included.
const TLiveViewTipRow* LiveViewTipsRow(const QString& Name) {
    // Built at the first call and kept from then on. The pointers stay good because the table is a
    // constant array that never moves.
    static const QHash<QString, const TLiveViewTipRow*> index = [] {
        QHash<QString, const TLiveViewTipRow*> h;
        // The row must be taken by reference: the address of a copy would dangle after its turn of
        // the loop.
        for (const TLiveViewTipRow& r : LiveViewTipRows) h.insert(QString::fromLatin1(r.Name), &r);
        return h;
    }();
    return index.value(Name);
}

// The name an item's tip is looked up by: its own, else its drop-down's and
// place, else (a saved layout's item) the layout list's.
QString LiveViewTipsName(const QAction* Item) {
    // An item's own name wins even when the item also sits in a named drop-down, so naming a
    // numbered item takes it away from its numbered row.
    if (!Item->objectName().isEmpty()) return Item->objectName();
    // Asked before the drop-downs are searched, so a nameless item owned by an action group gets
    // the shared row and no number, however long the list of layouts grows.
    if (qobject_cast<QActionGroup*>(Item->parent())) return QStringLiteral("LayoutList");
    // One action can sit in several widgets at once, a button and a menu for example. Anything but
    // a menu with a name is passed over here.
    for (QObject* o : Item->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(o); menu && !menu->objectName().isEmpty()) {
            int place = 0;
            for (QAction* a : menu->actions()) {
                // Separators take no number. With the actions A, separator, B in SnapFrameMenu, A
                // is SnapFrameMenu.1 and B is SnapFrameMenu.2, so a separator can come or go
                // without upsetting the table.
                if (a->isSeparator()) continue;
                ++place;
                if (a == Item) return menu->objectName() + QLatin1Char('.') + QString::number(place);
            }
        }
    return {};
}

// Turns a menu caption into a title: "&Save As..." becomes "Save As". The ending looked for is
// three full stops; a single ellipsis character would stay.
QString LiveViewTipsPlain(const QString& Caption) {
    QString text = Caption;
    text.remove(QLatin1Char('&'));
    if (text.endsWith(QLatin1String("..."))) text.chop(3);
    return text;
}

void LiveViewTipsUpdate(QAction* Item) {
    const TLiveViewTipRow* row = LiveViewTipsRow(LiveViewTipsName(Item));
    if (!row) return;
    const QString text = ResourceText(*row->Text);
    // The caption is read anew at each update, since a button's caption can change between two
    // hovers.
    QString title = LiveViewTipsPlain(Item->text());
    // The row's title stands in when the caption is empty, or held nothing but a mnemonic mark and
    // dots. A caption that says something goes first.
    if (title.isEmpty() && row->Title) title = ResourceText(*row->Title);
    const QString tip = ScreenTipText(title, text, Item->shortcuts());
    // Setting a tool tip can make the action report a change to its widgets, so an equal tip is
    // not set again at each hover.
    if (Item->toolTip() != tip) Item->setToolTip(tip);
}

void LiveViewTipsBind(QAction* Item) {
    // The mark on the action lets this be called any number of times. Without it, each opening of
    // a drop-down would add one more hover connection to the same item.
    if (Item->property("LiveViewTipBound").toBool()) return;
    Item->setProperty("LiveViewTipBound", true);
    // The item is also the connection's context, so the captured pointer cannot outlive it.
    QObject::connect(Item, &QAction::hovered, Item, [Item] { LiveViewTipsUpdate(Item); });
    LiveViewTipsUpdate(Item);
}

// The window's items and drop-downs, those of drop-downs without a parent
// (a sub-item's) too.
void LiveViewTipsCollect(QWidget* Window, QList<QAction*>& Items, QList<QMenu*>& Menus) {
    // findChildren searches the whole tree below the window, but a menu made without a parent is
    // not in that tree. The two loops below reach such menus through the actions that open them.
    Menus = Window->findChildren<QMenu*>();
    Items = Window->findChildren<QAction*>();
    for (qsizetype i = 0; i < Items.size(); ++i)
        if (QMenu* menu = Items[i]->menu(); menu && !Menus.contains(menu)) Menus.append(menu);
    // Walked by index because the list grows on the way: an item of menu 0 that opens an unknown
    // menu appends it, and the loop comes to it later, however deep the nesting. The contains
    // tests keep out duplicates and let the walk end.
    for (qsizetype m = 0; m < Menus.size(); ++m)
        for (QAction* item : Menus[m]->actions()) {
            if (!Items.contains(item)) Items.append(item);
            if (QMenu* sub = item->menu(); sub && !Menus.contains(sub)) Menus.append(sub);
        }
}

// Collects afresh at each call, so actions made since the last one are taken in as well.
void LiveViewTipsApplyAll(QWidget* Window) {
    QList<QAction*> items;
    QList<QMenu*> menus;
    LiveViewTipsCollect(Window, items, menus);
    for (QAction* item : items)
        if (!item->isSeparator()) {
            // Binding writes the tip of a new item but returns early for one already bound. The
            // update after it is what renews the latter, as a change of language needs.
            LiveViewTipsBind(item);
            LiveViewTipsUpdate(item);
        }
}

}  // namespace

// To be called once the window's drop-downs exist: a menu added later gets no connection to its
// opening. A null window is ignored.
void ApplyLiveViewTips(QWidget* Window) {
    if (!Window) return;
    QList<QAction*> items;
    QList<QMenu*> menus;
    LiveViewTipsCollect(Window, items, menus);
    for (QMenu* menu : menus) {
        // A QMenu does not show its actions' tool tips unless told to.
        menu->setToolTipsVisible(true);
        // items a drop-down makes as it opens (the saved layouts) get theirs
        // then, after the drop-down's own filling (connected earlier)
        QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
            // Binding is enough here, as items bound earlier renew their tips when hovered.
            for (QAction* item : menu->actions())
                if (!item->isSeparator()) LiveViewTipsBind(item);
        });
    }
    LiveViewTipsApplyAll(Window);
    // after the captions' own change
    auto* texts = new TLanguageTexts(Window);
    texts->setObjectName(QStringLiteral("LiveViewTipTexts"));
    bool first = true;
    texts->Add([Window, first]() mutable {
        // The first call is let pass, since the tips have just been written above; exchange hands
        // back the old value and clears the flag.
        if (std::exchange(first, false)) return;
        // A title is taken from the item's caption, so the work waits until control is back in the
        // event loop and the captions have changed. With the window as context, the call is
        // dropped if the window goes first.
        QTimer::singleShot(0, Window, [Window] { LiveViewTipsApplyAll(Window); });
    });
}
