/*
 * Builds the live-view window and carries traffic both ways between its widgets and fRules, which
 * decides what a click means. Clicks, menu choices, viewer events and chart drags go into fRules;
 * the Show..., View... and Serve... methods are the way back, setting buttons, panels, image,
 * histogram and status texts, or turning a frame into a document. Setting a button from code does
 * not send triggered, so showing a state does not feed back as a click. The view borrows arrays
 * and attachments from fRules, so the window takes them back before the rules go. Panels and
 * ribbon checks are kept in step in both directions, with fShowing marking changes the window
 * makes itself.
 */
#include "ui/liveview/widgets/LiveViewForm.h"

#include <QAreaSeries>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QGraphicsSimpleTextItem>
#include <QLogValueAxis>
#include <QPainter>
#include <QSvgGenerator>
#include <QCheckBox>
#include <QLineSeries>
#include <QValueAxis>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <tuple>
#include <vector>

#include "camera/acquisition/CaptureDocument.h"
#include "camera/acquisition/ZorvikApplicationUtils.h"
#include "camera/acquisition/ZorvikForms.h"
#include "camera/params/ZorvikMetadata.h"
#include "core/ImageDocumentInterfaces.h"
#include "core/ServerDefs.h"
#include "core/ServerInterfaces.h"
#include "display/ViewerSettingsInterface.h"
#include "documents/widgets/DisplayCommands.h"
#include "files/FileCommands.h"
#include "display/widgets/GraphicsUtils.h"
#include "platform/thread/Thread.h"
#include "platform/clipboard/ClipboardText.h"
#include "platform/clipboard/SystemClipboard.h"
#include "ui/camera/widgets/ColorMerge.h"
#include "display/Tints.h"
#include "display/widgets/ArrayViewer.h"
#include "documents/Attachments.h"
#include "platform/text/ResourceStrings.h"
#include "platform/widgets/BarItems.h"
#include "platform/widgets/ChartLineTool.h"
#include "platform/widgets/ColorGallery.h"
#include "platform/widgets/LanguageEvents.h"
#include "platform/widgets/ResourceText.h"
#include "platform/widgets/RibbonFrame.h"
#include "platform/widgets/VerticalGrid.h"
#include "ui/camera/widgets/ChartControls.h"
#include "ui/camera/widgets/MoviePreviewControls.h"
#include "ui/camera/widgets/SettingsGrids.h"
#include "ui/liveview/LiveViewTexts.h"
#include "ui/liveview/MoviePreviewRules.h"
#include "ui/liveview/widgets/CaptureButtons.h"
#include "ui/liveview/widgets/ContextMenus.h"
#include "ui/liveview/widgets/InstrumentCharts.h"
#include "ui/liveview/widgets/InstrumentMenus.h"
#include "ui/liveview/widgets/LiveViewIcons.h"
#include "ui/liveview/widgets/LiveViewTips.h"
#include "ui/liveview/widgets/StatisticsGrid.h"

namespace {

// Captions are kept as resource strings and resolved through ResourceText when a control is built
// and again in ApplyTexts. A caption added here for a new control needs an entry in ApplyTexts as
// well, or the control keeps its old text after a language change. Some strings serve several
// controls: SROI labels the field-of-view button, the automatic scaling choice and the region
// tool.
RESOURCE_STRING(STabLive, "LIVE");
RESOURCE_STRING(STabTools, "TOOLS");
RESOURCE_STRING(STabLayout, "LAYOUT");
RESOURCE_STRING(SGroupAction, "Action");
RESOURCE_STRING(SGroupFieldOfView, "Field of View");
RESOURCE_STRING(SGroupFieldOfViewShort, "FoV");
RESOURCE_STRING(SGroupIntensity, "Intensity");
RESOURCE_STRING(SGroupOverlays, "Overlays");
RESOURCE_STRING(SGroupSnapMerge, "Snap and Merge");
RESOURCE_STRING(SGroupLayout, "Layout");
RESOURCE_STRING(SGroupLiveData, "Live Data");
RESOURCE_STRING(SGroupHistory, "History");
RESOURCE_STRING(SGroupOptions, "Options");
RESOURCE_STRING(SSnapToDesktop, "Snap to Desktop");
RESOURCE_STRING(SSnapToFolder, "Snap to Folder");
RESOURCE_STRING(SSnapToDefault, "Snap to Default");
RESOURCE_STRING(SPublishToDesktop, "Publish to Desktop");
RESOURCE_STRING(SPublishToFolder, "Publish to Folder");
RESOURCE_STRING(SPublishToDefault, "Publish to Default");
RESOURCE_STRING(SAcquireMovie, "Acquire Movie");
RESOURCE_STRING(SAutoExpose, "Auto Expose");
RESOURCE_STRING(SBalance, "Balance");
RESOURCE_STRING(SColorBalance, "Color Balance");
RESOURCE_STRING(SViewFullFrame, "Full Frame");
RESOURCE_STRING(SROI, "ROI");
RESOURCE_STRING(SStream, "Stream");
RESOURCE_STRING(SAutomatic, "Automatic");
RESOURCE_STRING(SManual, "Manual");
RESOURCE_STRING(SSaturatedPixels, "Saturated Pixels");
RESOURCE_STRING(STintImage, "Tint Image");
RESOURCE_STRING(SAlignmentReticle, "Alignment Reticle");
RESOURCE_STRING(SSelect, "Select");
RESOURCE_STRING(SZoom, "Zoom");
RESOURCE_STRING(SLine, "Line");
RESOURCE_STRING(SRed, "Red");
RESOURCE_STRING(SGreen, "Green");
RESOURCE_STRING(SBlue, "Blue");
RESOURCE_STRING(SWhite, "White");
RESOURCE_STRING(SFinishMerge, "Finish Merge");
RESOURCE_STRING(SStatusBar, "Status Bar");
RESOURCE_STRING(SStatusBarCameraFrameRate, "Camera Frame Rate");
RESOURCE_STRING(SStatusBarDisplayFrameRate, "Display Frame Rate");
RESOURCE_STRING(SStatusBarFieldOfView, "Field of View");
RESOURCE_STRING(SStatusIntensityScaling, "Intensity Scaling");
RESOURCE_STRING(SStatusROISize, "ROI Size");
RESOURCE_STRING(SStatusPixelIntensity, "Pixel Intensity");
RESOURCE_STRING(SPanelExposureSettings, "Exposure Settings");
RESOURCE_STRING(SPanelPostProcessing, "Post Processing");
RESOURCE_STRING(SPanelHistogram, "Histogram");
RESOURCE_STRING(SPanelStatistics, "Statistics");
RESOURCE_STRING(SPanelLineProfile, "Line Profile");
RESOURCE_STRING(SPanelPixelInspector, "Pixel Inspector");
RESOURCE_STRING(SHistoryStatistics, "Statistics");
RESOURCE_STRING(SHistoryFrameRate, "Frame Rate");
RESOURCE_STRING(SParameters, "Parameters");
RESOURCE_STRING(SLiveViewTools, "Live View Tools");

// The check items of the instrument bits, in bit order (none for the image).
struct TCheckDesign {
    // Object name given to the check item; null for the image, which has no check item.
    const char* Name;
    // A pointer to the resource rather than a finished text, so ApplyTexts can resolve it again in
    // the current language.
    const TResourceString* Caption;
};
// The position in the table is the instrument bit: BuildInstrumentChecks and ApplyTexts index it
// directly with that number. An entry put in the wrong place would give a check the caption of one
// panel and the effect of another. Entry 0 holds null pointers, so loops over the captions start
// at 1.
const std::array<TCheckDesign, TLiveViewDockForm::PanelCount> CheckDesign = {{
    {nullptr, nullptr},
    {"LiveDataExposureSettingsCheck", &SPanelExposureSettings},
    {"LiveDataPostProcessingCheck", &SPanelPostProcessing},
    {"LiveDataHistogramCheck", &SPanelHistogram},
    {"LiveDataStatisticsCheck", &SPanelStatistics},
    {"LiveDataLineProfileCheck", &SPanelLineProfile},
    {"LiveDataPixelInspectorCheck", &SPanelPixelInspector},
    {"HistoryStatisticsCheck", &SHistoryStatistics},
    {"HistoryFrameRateCheck", &SHistoryFrameRate},
}};

// Name and caption of one entry in the "Status Bar" menu, laid out like TCheckDesign but without
// an empty entry.
struct TStatusButtonDesign {
    const char* Name;
    const TResourceString* Caption;
};
// Indexed by TLiveViewStatusBarOption: BuildStatusBarOptions casts the position to the option it
// sends to the rules, so the order here must follow that enumeration.
const std::array<TStatusButtonDesign, TLiveViewDockForm::StatusPanelCount> StatusButtonDesign = {{
    {"StatusBarCameraFrameRateBtn", &SStatusBarCameraFrameRate},
    {"StatusBarDisplayFrameRateBtn", &SStatusBarDisplayFrameRate},
    {"StatusBarFieldOfViewBtn", &SStatusBarFieldOfView},
    {"StatusBarIntensityStatusBtn", &SStatusIntensityScaling},
    {"StatusBarROIBtn", &SStatusROISize},
    {"StatusBarPixelIntensityBtn", &SStatusPixelIntensity},
}};

// Reads the bytes as UTF-8, as QString::fromStdString does. Methods with a parameter named Text
// hide this helper and call fromStdString themselves.
QString Text(const std::string& S) { return QString::fromStdString(S); }

// Supplies the custom colours of the overlay galleries, converted from TColor to QColor.
QList<QColor> TintColorSet() {
    std::array<TColor, 15> colors{};
    const std::int32_t n = GetTintColorSet(colors);
    QList<QColor> out;
    // Bounded by both the reported count and the array: a count of 20 would still read 15 entries,
    // and a count of 0 gives an empty list.
    for (std::int32_t i = 0; i < n && i < std::int32_t(colors.size()); ++i) out.push_back(ColorFromTColor(colors[i]));
    return out;
}

// The window listens to its items' triggered only, which setChecked does not
// send; the item's widgets follow its other signals, which must not be blocked.
void SetDown(QAction* Item, bool Down) {
    // A null item is passed over, so callers can hand in the result of a lookup without testing
    // it.
    if (Item) Item->setChecked(Down);
}

}  // namespace

// The order of the steps matters. The view comes first because the rules are built on it; the
// ribbon comes before the activity panel, which places it in its column; the panels and charts
// come before the assists and menus that are bound to them; the capture commands look up ribbon
// items and their menus, so they follow the ribbon.
TZorvikLiveViewForm::TZorvikLiveViewForm(QWidget* Parent, const TZorvikClock& UpdateClock) : TLiveViewDockForm(Parent) {
    BuildImageView();
    // The rules receive this window while it is still being built. They are made before the ribbon
    // because the handlers connected there call fRules, but they are started only near the end,
    // when the controls that the Show... methods write to exist.
    fRules = std::make_unique<TLiveViewRules>(*this, fImageView, fImageView, UpdateClock);
    // The view refers to the rules' attachments from here on; the destructor sets them back to
    // null before it releases the rules.
    fImageView->SetAttachments(fRules->Attachments());
    fRules->OnLayoutChange = [this](TZorvikCameraInterface* Sender) { HandleLayoutChange(Sender); };
    BuildRibbon();
    BuildActivityPanel();
    BuildPanels();
    BuildCharts();
    // A starting title. ShowIntensityScaling replaces it as soon as it is given a caption that is
    // not empty.
    InstrumentPanel(instHistogram)->setWindowTitle(ResourceText(SHistogramFullFrame));
    BindCharts();
    BuildHistogramMenu();
    BuildInstruments();
    BuildCaptureCommands();
    fImageView->OnCursor()->Add(this, &TZorvikLiveViewForm::HandleViewerCursor);
    fAssistAutoExpose = MakeAssist<TAssistAutoExpose>(Item(LiveViewItem::AutoExposeBtn), TLiveViewRules::LiveProfile);
    fAssistExposureSettings = MakeAssist<TAssistCameraSettingsLiveViewGrid>(CameraSettingsGrid());
    fAssistPostProcessing = MakeAssist<TAssistPostProcessingGrid>(PostProcessingGrid());
    SetPlacement(TPlacement::MainWindowCentre);
    // The "Default" layout is stored from the design before the last layout is applied, so the
    // arrangement of the previous session does not flow into it.
    CreateDefaultLayout();
    LoadWindowLayout(prkFormsLiveViewLastLayout, "");
    // Started after the layout is loaded and the controls, charts and assists are in place, since
    // the rules answer through methods that use them without testing for null.
    fRules->Start();
    // The callback walks the ribbon, the check arrays and the rules without null tests, so it may
    // be registered only after these have been built.
    LanguageTexts(this)->Add([this] { ApplyTexts(); });
    ApplyLiveViewTips(this);
}

// Tears down in reverse dependency: stop the rules, drop the subscriptions, save the layout,
// release the assists, empty the view, and release the rules last. Moving fRules.reset() up would
// leave the view and the layout code without what they still use.
TZorvikLiveViewForm::~TZorvikLiveViewForm() {
    fRules->Stop();
    // The snap merge can have gone or been replaced since the subscription was made. The
    // remembered pointer is dereferenced only when it is still the current instance; otherwise
    // there is nothing to unsubscribe from.
    if (fSnapMergeSubscribed && TSnapMerge::Instance() == fSnapMergeSubscribed)
        fSnapMergeSubscribed->OnUpdate()->Remove(this, &TZorvikLiveViewForm::UpdateSnapMergeControls);
    fImageView->OnCursor()->Remove(this, &TZorvikLiveViewForm::HandleViewerCursor);
    fImageView->OnZoom()->Remove(this, &TZorvikLiveViewForm::HandleViewerZoom);
    // Must run while fRules exists: the layout code finds its camera through LayoutCamera, which
    // answers nil once the rules are released.
    CallGuarded([this] { SaveWindowLayout(prkFormsLiveViewLastLayout, ""); });
    // Reset by hand because members left to their own destruction would go after the destructor
    // body, and by then fRules has been released.
    fAssistPostProcessing.reset();
    fAssistExposureSettings.reset();
    fAssistAutoExpose.reset();
    fAssistLineProfile.reset();
    fAssistStatisticsHistory.reset();
    fAssistFrameRateHistory.reset();
    fAssistHistogram.reset();
    // The view is a child widget and outlives this destructor body, so everything it borrows from
    // the rules is taken away here: first the attachments, then the image and the mask.
    fImageView->SetAttachments(nullptr);
    // the shown image and mask are the rules'
    fImageView->SetImage(TArray());
    fImageView->SetHotMap(TArray());
    // From here fRules is null, which LayoutCamera, eventFilter, LayoutLoaded and
    // PanelVisibilityChanged test for before they use it.
    fRules.reset();
}

// Nil until the constructor has made the rules and again after the destructor has released them,
// so layout calls at either end of the window's life find no camera instead of a dangling one.
TZorvikCameraInterface* TZorvikLiveViewForm::LayoutCamera() const { return fRules ? fRules->Camera() : nullptr; }

// Answers null while the ribbon has not been built yet.
QAction* TZorvikLiveViewForm::FindRibbonItem(const QString& Name) const {
    return fRibbon ? fRibbon->FindItem(Name) : nullptr;
}

// Bit 0 is the image and has no check, so the valid range is 1 to PanelCount - 1: with nine
// panels, 0, -1 and 9 give null, and 8 gives the frame rate history.
QAction* TZorvikLiveViewForm::InstrumentCheck(int Instrument) const {
    return Instrument > 0 && Instrument < PanelCount ? fInstrumentChecks[std::size_t(Instrument)] : nullptr;
}

// Unlike the instruments, option 0 is a real button here; with six status panels, 0 to 5 are
// answered and 6 gives null.
QAction* TZorvikLiveViewForm::StatusBarButton(int Option) const {
    return Option >= 0 && Option < StatusPanelCount ? fStatusButtons[std::size_t(Option)] : nullptr;
}

// ---- Building ------------------------------------------------------------------------

void TZorvikLiveViewForm::BuildImageView() {
    // Created without a parent. BuildPanels puts it into the image dock panel, which then owns it.
    fImageView = new TArrayViewer();
    fImageView->setObjectName(QStringLiteral("ImageView"));
    fImageView->SetAutoZoom(true);
    fImageView->SetSmoothing(smOff);
    fImageView->SetLiveView(true);
    // the tool is often chosen in another window (the main window's ribbon):
    // the press that activates this window already starts the tool's drag
    fImageView->SetClickThroughActivation(true);
    // Paired with the Remove in the destructor; the viewer's cursor event is subscribed in the
    // constructor instead, after the rules exist.
    fImageView->OnZoom()->Add(this, &TZorvikLiveViewForm::HandleViewerZoom);
    // Lets eventFilter see the view's resizing and loss of focus. Events can arrive before the
    // rules have been made, which is why the filter tests fRules.
    fImageView->installEventFilter(this);
}

// Routes a click to Handler inside CallGuarded. The handler is copied into the connection and runs
// long after the caller has returned, so it must capture by value whatever is local there. Passing
// this as the context ends the connection together with the window.
template <class Fn>
void TZorvikLiveViewForm::OnTriggered(QAction* Item, Fn Handler) {
    connect(Item, &QAction::triggered, this, [Handler](bool Down) { CallGuarded([&] { Handler(Down); }); });
}

// Creates a button named after its Id and places it in Group. With a null Group the button is only
// created, for callers that place it themselves as a split button or need the tool button that
// AddButton returns.
TBarButton* TZorvikLiveViewForm::AddItem(TRibbonGroup* Group, TRibbonItemId<TBarButton> Id, const QString& Caption,
                                         bool Checkable, bool Large) {
    auto* item = new TBarButton(Caption, this, Checkable);
    item->setObjectName(Id.Text());
    if (Group) Group->AddButton(item, Large ? TRibbonItemSize::Large : TRibbonItemSize::Small);
    return item;
}

// Builds an overlay's switch with a colour gallery behind its arrow. The switch and the gallery
// are separate paths into the rules: a press on the button sends OverlayClick with the new state,
// and a chosen colour sends OverlayColorClick.
void TZorvikLiveViewForm::AddOverlay(TRibbonGroup* Group, TLiveViewRules::TOverlay Overlay,
                                     TRibbonItemId<TBarButton> Id, const QString& Caption) {
    // Both name tables are indexed by Overlay, so they must keep the order saturation, tint,
    // reticle of TOverlay; the three member arrays filled below use the same index.
    static const char* const menuNames[] = {"SaturationMenu", "TintMenu", "ReticleMenu"};
    static const char* const galleryNames[] = {"SaturationColorGallery", "TintColorGallery", "ReticleColorGallery"};
    // Made without a group because the menu has to hang on the QToolButton, which only the
    // explicit AddButton call returns.
    QAction* button = AddItem(nullptr, Id, Caption, true, false);
    QToolButton* tool = Group->AddButton(button, TRibbonItemSize::Small);
    auto* menu = new QMenu(this);
    menu->setObjectName(QString::fromLatin1(menuNames[Overlay]));
    auto* gallery = new TColorGallery(menu, 5);
    gallery->setObjectName(QString::fromLatin1(galleryNames[Overlay]));
    gallery->SetCustomColorSetProvider(TintColorSet);
    menu->addAction(gallery);
    tool->setMenu(menu);
    // With MenuButtonPopup the button face toggles the overlay and only the arrow opens the
    // gallery; other popup modes would open the menu or hide the distinction.
    tool->setPopupMode(QToolButton::MenuButtonPopup);
    fOverlayButtons[Overlay] = button;
    fOverlayMenus[Overlay] = menu;
    fGalleries[Overlay] = gallery;
    connect(button, &QAction::triggered, this,
            [this, Overlay](bool Down) { CallGuarded([&] { fRules->OverlayClick(Overlay, Down); }); });
    // The gallery is brought up to date on each opening, because the overlay's colour belongs to
    // the rules and can have changed since the menu was last shown. The selection is set after
    // Refresh, on the refreshed gallery.
    connect(menu, &QMenu::aboutToShow, this, [this, Overlay, gallery] {
        CallGuarded([&] {
            gallery->Refresh();
            gallery->SetSelectedColor(ColorFromTColor(fRules->OverlayColor(Overlay)));
        });
    });
    // The menus are closed before the rules act, so the change of colour is carried out with no
    // popup left open over the view.
    connect(gallery, &TColorGallery::ItemClicked, this, [this, Overlay](const QColor& Color) {
        CallGuarded([&] {
            TRibbonFrame::CloseMenus();
            fRules->OverlayColorClick(Overlay, TColorFromColor(Color));
        });
    });
}

// Creates the tabs in their display order and fills them. The groups connected here shorten and
// restore the field-of-view caption, so the connections are made before that group exists and
// compare against fFieldOfViewGroup when they fire.
void TZorvikLiveViewForm::BuildRibbon() {
    // Has no parent yet; BuildActivityPanel puts it into the column above the dock panels.
    fRibbon = new TRibbonFrame();
    fRibbon->setObjectName(QStringLiteral("LiveViewRibbon"));
    connect(fRibbon, &TRibbonFrame::GroupCollapsed, this, &TZorvikLiveViewForm::RibbonGroupCollapsed);
    connect(fRibbon, &TRibbonFrame::GroupExpanded, this, [this](TRibbonGroup* Group) {
        if (Group && Group == fFieldOfViewGroup) Group->SetCaption(ResourceText(SGroupFieldOfView));
    });
    TRibbonTab* live = fRibbon->AddTab(ResourceText(STabLive), QStringLiteral("LiveTab"));
    BuildActionGroups(live);
    BuildFieldOfViewGroup(live);
    BuildIntensityGroup(live);
    BuildOverlaysGroup(live);
    BuildToolsTab();
    BuildLayoutTab();
    BuildToolRow();
    // Applied once the tabs and the tool row hold their items, so items added later than this line
    // would not be covered by the call.
    ApplyLiveViewIcons(*fRibbon);
    fRibbon->SetActiveTab(live);
}

// Snap, publish and acquire a movie; auto-expose and the colour balance.
void TZorvikLiveViewForm::BuildActionGroups(TRibbonTab* Live) {
    TRibbonGroup* action = Live->AddGroup(ResourceText(SGroupAction), QStringLiteral("ActionBar"));
    // Makes a large split button whose menu offers the given commands. The button itself starts
    // with Caption, which must equal the text of one of the entries: ApplyTexts finds the chosen
    // command by comparing the two.
    auto addMenuButton = [&](TRibbonItemId<TBarButton> Id, const TResourceString& Caption, const char* MenuName,
                             std::initializer_list<const TResourceString*> Entries) {
        QAction* item = AddItem(nullptr, Id, ResourceText(Caption), false, true);
        auto* menu = new QMenu(this);
        menu->setObjectName(QString::fromLatin1(MenuName));
        // The tags start at 1 and are read back in BuildCaptureCommands as TCaptureCommand values:
        // desktop is 1, folder 2 and default 3. Changing the order of the entries changes what
        // they do.
        int tag = 1;
        for (const TResourceString* entry : Entries) menu->addAction(ResourceText(*entry))->setData(tag++);
        item->setMenu(menu);
        action->AddSplitButton(item, TRibbonItemSize::Large);
    };
    addMenuButton(LiveViewItem::SnapFrameBtn, SSnapToDesktop, "SnapFrameMenu",
                  {&SSnapToDesktop, &SSnapToFolder, &SSnapToDefault});
    addMenuButton(LiveViewItem::SnapPublishBtn, SPublishToDesktop, "PublishMenu",
                  {&SPublishToDesktop, &SPublishToFolder, &SPublishToDefault});
    AddItem(action, LiveViewItem::AcquireMovieBtn, ResourceText(SAcquireMovie), false, true);
    TRibbonGroup* action2 = Live->AddGroup(QString(), QStringLiteral("ActionBar2"));
    AddItem(action2, LiveViewItem::AutoExposeBtn, ResourceText(SAutoExpose), false, true);
    // A second button for the same tool as BalanceTool in the tab row. Both send tsColorBalance,
    // and ShowToolSelection and ShowBalanceTools set them together.
    QAction* balance2 = AddItem(action2, LiveViewItem::BalanceTool2, ResourceText(SColorBalance), true, true);
    OnTriggered(balance2, [this](bool Down) { fRules->ToolClick(tsColorBalance, Down); });
    // shown while the stream is a colour stream
    balance2->setVisible(false);
}

// Three exclusive choices of what the view shows. The handler ignores the new check state, since a
// click on one of them means that choice whichever way the button went; ShowFieldOfView then sets
// the state.
void TZorvikLiveViewForm::BuildFieldOfViewGroup(TRibbonTab* Live) {
    fFieldOfViewGroup = Live->AddGroup(ResourceText(SGroupFieldOfView), QStringLiteral("FieldOfViewBar"));
    auto* fovGroup = new TBarToggleGroup(this);
    const std::array<std::pair<TRibbonItemId<TBarButton>, const TResourceString*>, 3> fovItems = {
        {{LiveViewItem::ViewFullFrameBtn, &SViewFullFrame},
         {LiveViewItem::ViewROIBtn, &SROI},
         {LiveViewItem::ViewStreamBtn, &SStream}}};
    // The index is cast to TLiveViewFieldOfView, so the table must keep the order full frame, ROI,
    // stream.
    for (std::size_t i = 0; i < fovItems.size(); ++i) {
        QAction* item = AddItem(fFieldOfViewGroup, fovItems[i].first, ResourceText(*fovItems[i].second), true, true);
        fovGroup->AddItem(item);
        const auto fov = TLiveViewFieldOfView(i);
        OnTriggered(item, [this, fov](bool) { fRules->FieldOfViewClick(fov); });
    }
    // Hidden rather than left out, so ShowFieldOfView and ApplyTexts can treat it like its
    // neighbours.
    Item(LiveViewItem::ViewStreamBtn)->setVisible(false);
}

// Automatic or manual scaling, and what the automatic scaling looks at.
void TZorvikLiveViewForm::BuildIntensityGroup(TRibbonTab* Live) {
    TRibbonGroup* intensity = Live->AddGroup(ResourceText(SGroupIntensity), QStringLiteral("IntensityBar"));
    auto* scaleGroup = new TBarToggleGroup(this);
    // Exclusive means that clicking the mode already chosen leaves it down, so one of automatic
    // and manual stays selected under the user's clicks. The group of automatic options below
    // keeps its own policy, because under manual scaling none of its three buttons is down.
    scaleGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    QAction* automatic = AddItem(intensity, LiveViewItem::ScaleAutomaticBtn, ResourceText(SAutomatic), true, true);
    QAction* manual = AddItem(intensity, LiveViewItem::ScaleManualBtn, ResourceText(SManual), true, true);
    scaleGroup->AddItem(automatic);
    scaleGroup->AddItem(manual);
    OnTriggered(automatic, [this](bool) { fRules->IntensityScalingClick(isAutomatic); });
    OnTriggered(manual, [this](bool) { fRules->IntensityScalingClick(isManual); });
    // The small option buttons start a new column next to the two large mode buttons.
    intensity->BeginColumn();
    auto* autoGroup = new TBarToggleGroup(this);
    const std::array<std::pair<TRibbonItemId<TBarButton>, const TResourceString*>, 3> autoItems = {
        {{LiveViewItem::ScaleFullFrameBtn, &SViewFullFrame},
         {LiveViewItem::ScaleROIBtn, &SROI},
         {LiveViewItem::ScaleStreamBtn, &SStream}}};
    // As with the field of view, the position becomes the enumeration value: index 1 is the ROI
    // choice. ShowIntensityScaling relies on the same order in its own list.
    for (std::size_t i = 0; i < autoItems.size(); ++i) {
        QAction* item = AddItem(intensity, autoItems[i].first, ResourceText(*autoItems[i].second), true, false);
        autoGroup->AddItem(item);
        const auto option = TLiveViewAutoScalingOption(i);
        OnTriggered(item, [this, option](bool) { fRules->AutoScalingClick(option); });
    }
    Item(LiveViewItem::ScaleStreamBtn)->setVisible(false);
}

void TZorvikLiveViewForm::BuildOverlaysGroup(TRibbonTab* Live) {
    TRibbonGroup* overlays = Live->AddGroup(ResourceText(SGroupOverlays), QStringLiteral("OverlaysBar"));
    AddOverlay(overlays, TLiveViewRules::ovSaturation, LiveViewItem::SaturationBtn, ResourceText(SSaturatedPixels));
    AddOverlay(overlays, TLiveViewRules::ovTint, LiveViewItem::TintBtn, ResourceText(STintImage));
    AddOverlay(overlays, TLiveViewRules::ovReticle, LiveViewItem::ReticleBtn, ResourceText(SAlignmentReticle));
}

// The snap merge.
void TZorvikLiveViewForm::BuildToolsTab() {
    TRibbonTab* tools = fRibbon->AddTab(ResourceText(STabTools), QStringLiteral("ToolsTab"));
    TRibbonGroup* merge = tools->AddGroup(ResourceText(SGroupSnapMerge), QStringLiteral("SnapMergeBar"));
    AddItem(merge, LiveViewItem::SnapMergeRedBtn, ResourceText(SRed), false, true);
    AddItem(merge, LiveViewItem::SnapMergeGreenBtn, ResourceText(SGreen), false, true);
    AddItem(merge, LiveViewItem::SnapMergeBlueBtn, ResourceText(SBlue), false, true);
    AddItem(merge, LiveViewItem::SnapMergeWhiteBtn, ResourceText(SWhite), false, true);
    TRibbonGroup* finish = tools->AddGroup(QString(), QStringLiteral("SnapMergeBar2"));
    // Disabled from the start; UpdateSnapMergeControls hands this button and the four colour
    // buttons to the snap merge, which sets their state.
    AddItem(finish, LiveViewItem::SnapMergeFinishBtn, ResourceText(SFinishMerge), false, true)->setEnabled(false);
}

// The window layouts, the instruments shown and the status bar's panels.
void TZorvikLiveViewForm::BuildLayoutTab() {
    TRibbonTab* layout = fRibbon->AddTab(ResourceText(STabLayout), QStringLiteral("LayoutTab"));
    TRibbonGroup* layouts = layout->AddGroup(ResourceText(SGroupLayout), QStringLiteral("LayoutBar"));
    // Both sub-items were created by the base class, which also handles their menus; this tab only
    // gives them a place.
    layouts->AddButton(LayoutSelectBtn(), TRibbonItemSize::Large);
    layouts->AddButton(LayoutSaveBtn(), TRibbonItemSize::Large);
    BuildInstrumentChecks(layout);
    BuildStatusBarOptions(layout);
}

// Creates the check items that show and hide the panels, and records them by instrument bit for
// ShowInstruments and StoreShownPanels.
void TZorvikLiveViewForm::BuildInstrumentChecks(TRibbonTab* Layout) {
    TRibbonGroup* liveData = Layout->AddGroup(ResourceText(SGroupLiveData), QStringLiteral("LayoutLiveDataBar"));
    TRibbonGroup* history = Layout->AddGroup(ResourceText(SGroupHistory), QStringLiteral("LayoutHistoryBar"));
    // The order here is the order on the ribbon, not the bit order. The entry -1 stands for no
    // instrument and starts a new column in the live data group.
    for (int i : {int(instSettings), int(instHistogram), int(instLineProfile), -1, int(instPostProcessing),
                  int(instStatistics), int(instPixelInspector), int(instStatisticsHistory),
                  int(instFrameRateHistory)}) {
        if (i < 0) {
            liveData->BeginColumn();
            continue;
        }
        // The instrument number picks the caption, the name and the slot in fInstrumentChecks.
        // Instruments from instStatisticsHistory upwards go to the history group and the lower
        // ones to live data, so that bit is the border between the two groups.
        auto* item = new TBarButton(ResourceText(*CheckDesign[std::size_t(i)].Caption), this, true);
        item->setObjectName(QString::fromLatin1(CheckDesign[std::size_t(i)].Name));
        (i >= instStatisticsHistory ? history : liveData)->AddCheckItem(item);
        fInstrumentChecks[std::size_t(i)] = item;
        const auto instrument = TLiveViewInstrument(i);
        // The click goes to the rules and not to the dock panel; the panel follows when the rules
        // call ShowInstruments.
        OnTriggered(item, [this, instrument](bool Checked) { fRules->InstrumentCheckChange(instrument, Checked); });
    }
    // nothing is drawn in the pixel inspector yet
    fInstrumentChecks[instPixelInspector]->setVisible(false);
}

// Fills the "Status Bar" sub-item with one check entry for each status panel. The entries report
// clicks to the rules, while their check marks are refreshed when the menu opens.
void TZorvikLiveViewForm::BuildStatusBarOptions(TRibbonTab* Layout) {
    TRibbonGroup* options = Layout->AddGroup(ResourceText(SGroupOptions), QStringLiteral("LayoutOptionsBar"));
    fStatusBarBtn = new TBarSubItem(ResourceText(SStatusBar), this);
    fStatusBarBtn->setObjectName(LiveViewItem::StatusBarBtn.Text());
    for (std::size_t i = 0; i < StatusButtonDesign.size(); ++i) {
        auto* item = new TBarButton(ResourceText(*StatusButtonDesign[i].Caption), this, true);
        item->setObjectName(QString::fromLatin1(StatusButtonDesign[i].Name));
        fStatusBarBtn->AddItem(item);
        fStatusButtons[i] = item;
        const auto option = TLiveViewStatusBarOption(i);
        OnTriggered(item, [this, option](bool Down) { fRules->StatusBarButtonClick(option, Down); });
    }
    // The entry is hidden but keeps its slot, so the positions in fStatusButtons still equal the
    // option numbers.
    fStatusButtons[sboIntensityStatus]->setVisible(false);
    // The marks are read from the rules at the moment of opening, because a loaded layout or
    // another camera can have changed the options since the last time.
    connect(fStatusBarBtn->Menu(), &QMenu::aboutToShow, this, [this] {
        CallGuarded([this] {
            const TLiveViewStatusBarOptions set = fRules->StatusBarPopup();
            for (std::size_t i = 0; i < fStatusButtons.size(); ++i)
                SetDown(fStatusButtons[i], set.Contains(TLiveViewStatusBarOption(i)));
        });
    });
    options->AddButton(fStatusBarBtn, TRibbonItemSize::Large);
}

// The tool buttons in the tab row.
void TZorvikLiveViewForm::BuildToolRow() {
    // These buttons sit beside the tabs, so they stay reachable whichever tab is active.
    QToolBar* row = fRibbon->TabRowBar();
    row->setObjectName(QStringLiteral("ToolsBar"));
    row->setToolTip(ResourceText(SLiveViewTools));
    auto* toolGroup = new TBarToggleGroup(this);
    // Not checkable and not part of toolGroup: it stands for having no tool. Its click sends
    // tsNone, after which ShowToolSelection raises the tool buttons.
    QAction* select = new TBarButton(ResourceText(SSelect), this, false);
    select->setObjectName(LiveViewItem::SelectTool.Text());
    row->addAction(select);
    OnTriggered(select, [this](bool) { fRules->ToolClick(tsNone, false); });
    const std::array<std::tuple<TRibbonItemId<TBarButton>, const TResourceString*, TLiveViewToolSelection>, 4>
        toolItems = {{{LiveViewItem::RegionTool, &SROI, tsRegion},
                      {LiveViewItem::ZoomTool, &SZoom, tsZoom},
                      {LiveViewItem::LineTool, &SLine, tsLineProfile},
                      {LiveViewItem::BalanceTool, &SBalance, tsColorBalance}}};
    // Each tool button is checkable and passes its new state on, so a second click on an active
    // tool reaches the rules as Down = false and can switch the tool off.
    for (const auto& [id, caption, tool] : toolItems) {
        auto* item = new TBarButton(ResourceText(*caption), this, true);
        item->setObjectName(id.Text());
        row->addAction(item);
        toolGroup->AddItem(item);
        // A plain copy, because C++17 does not allow a lambda to capture a structured binding.
        const TLiveViewToolSelection t = tool;
        OnTriggered(item, [this, t](bool Down) { fRules->ToolClick(t, Down); });
    }
    // the balance buttons show while the stream is a colour stream
    Item(LiveViewItem::BalanceTool)->setVisible(false);
}

// Builds the strip that tells what the camera is busy with, and stacks it under the ribbon in one
// widget. It starts hidden; ShowActivity shows it with a text and sets the indicator running.
void TZorvikLiveViewForm::BuildActivityPanel() {
    fActivityPanel = new QWidget();
    fActivityPanel->setObjectName(QStringLiteral("ActivityPanel"));
    auto* row = new QHBoxLayout(fActivityPanel);
    row->setContentsMargins(8, 2, 8, 2);
    fActivityLabel = new QLabel(ResourceText(SPausedForMovie));
    fActivityLabel->setObjectName(QStringLiteral("ActivityLabel"));
    fActivityIndicator = new QProgressBar();
    fActivityIndicator->setObjectName(QStringLiteral("ActivityIndicator"));
    fActivityIndicator->setTextVisible(false);
    fActivityIndicator->setMaximumHeight(10);
    // A range of 0 to 1 shows an idle bar; ShowActivity switches to 0 to 0 while there is
    // activity.
    fActivityIndicator->setRange(0, 1);
    row->addWidget(fActivityLabel);
    row->addWidget(fActivityIndicator, 1);
    fActivityPanel->hide();

    auto* top = new QWidget();
    auto* column = new QVBoxLayout(top);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(fRibbon);
    column->addWidget(fActivityPanel);
    // The menu area of a QMainWindow lies above the dock areas, so ribbon and strip stay on top
    // however the panels are arranged. The main window takes ownership of the widget.
    setMenuWidget(top);
}

void TZorvikLiveViewForm::BuildPanels() {
    QDockWidget* image = InstrumentPanel(instStream);
    // QDockWidget::setWidget does not delete the widget it replaces. The placeholder is therefore
    // fetched before the call, since widget() would answer the new view afterwards, and deleted by
    // hand. BuildCharts does the same for its panels.
    QWidget* placeholder = image->widget();
    image->setWidget(fImageView);
    delete placeholder;
    // Starts at 1: the image panel is not an optional instrument and its visibility is not
    // reported.
    for (int i = 1; i < PanelCount; ++i) {
        QDockWidget* panel = InstrumentPanel(i);
        // Qt reports a panel going behind another tab as a visibility change
        // too: only closing or showing it counts (PanelVisibilityChanged).
        connect(panel, &QDockWidget::visibilityChanged, this,
                [this, i](bool) { CallGuarded([&] { PanelVisibilityChanged(i); }); });
    }
    // Created empty; ParamsMenuPopup fills it each time the context menu of the exposure grid is
    // asked for.
    fParamsMenu = new QMenu(this);
    fParamsMenu->setObjectName(QStringLiteral("ParamsMenu"));
    AttachContextMenu(CameraSettingsGrid(), fParamsMenu, this, [this] { ParamsMenuPopup(); });
}

void TZorvikLiveViewForm::BuildCharts() {
    // Puts an empty chart in place of an instrument's placeholder and returns the view. The
    // QChartView owns the QChart, and the dock panel owns the view.
    auto make = [this](int Instrument, const char* Name) {
        auto* view = new QChartView(new QChart());
        view->setObjectName(QString::fromLatin1(Name));
        QDockWidget* panel = InstrumentPanel(Instrument);
        QWidget* placeholder = panel->widget();
        panel->setWidget(view);
        delete placeholder;
        KeepAxisLabelsReadable(view, true);
        return view;
    };
    fHistogramChart = make(instHistogram, "HistogramChart");
    // Two movable lines on the histogram. Neither is the lower limit by nature: after the user has
    // dragged one past the other the roles swap, and fLowerIsLimit1 tells which is which.
    fHistogramLimit1 = new TChartLineTool(fHistogramChart, this);
    fHistogramLimit1->setObjectName(QStringLiteral("HistogramLimit1"));
    fHistogramLimit2 = new TChartLineTool(fHistogramChart, this);
    fHistogramLimit2->setObjectName(QStringLiteral("HistogramLimit2"));
    fLineProfileChart = make(instLineProfile, "LineProfileChart");
    fPixelInspectorChart = make(instPixelInspector, "PixelInspectorChart");
    fStatisticsHistoryChart = make(instStatisticsHistory, "StatisticsHistoryChart");
    fFrameRateHistoryChart = make(instFrameRateHistory, "FrameRateHistoryChart");
    fCameraFrameRateSeries = new QLineSeries();
    fCameraFrameRateSeries->setName(QStringLiteral("CameraFrameRateSeries"));
    fDisplayFrameRateSeries = new QLineSeries();
    fDisplayFrameRateSeries->setName(QStringLiteral("DisplayFrameRateSeries"));
    // addSeries hands the series to the chart, so the member pointers are borrowed and valid as
    // long as the chart lives.
    fFrameRateHistoryChart->chart()->addSeries(fCameraFrameRateSeries);
    fFrameRateHistoryChart->chart()->addSeries(fDisplayFrameRateSeries);
    ApplyCommonChartStyle(fPixelInspectorChart);
}

void TZorvikLiveViewForm::BindCharts() {
    // The assists are given the finished charts and limit lines, so this must follow BuildCharts.
    // The rest of the method adjusts axes, which it finds on the charts after the assists have
    // been made.
    fAssistHistogram = MakeAssist<TAssistHistogramChart>(fHistogramChart, fHistogramLimit1, fHistogramLimit2);
    fAssistFrameRateHistory = MakeAssist<TAssistHistoryChart>(fFrameRateHistoryChart);
    fAssistStatisticsHistory = MakeAssist<TAssistHistoryChart>(fStatisticsHistoryChart);
    fAssistLineProfile = MakeAssist<TAssistLineProfileChart>(fLineProfileChart);
    // both histories show their last HistoryPoints display updates
    for (QChartView* view : {fFrameRateHistoryChart, fStatisticsHistoryChart})
        if (auto* axis = qobject_cast<QValueAxis*>(ChartAxis(view->chart(), Qt::AlignBottom))) {
            // The automatic ends are switched off before the range is set, so the axis is marked
            // as fixed and keeps showing 1 to HistoryPoints.
            SetAxisAutomaticMinimum(axis, false);
            SetAxisAutomaticMaximum(axis, false);
            axis->setRange(1, HistoryPoints);
        }
    // the common style may have attached them already (Qt warns of a second attach)
    for (QLineSeries* series : {fCameraFrameRateSeries, fDisplayFrameRateSeries})
        for (QAbstractAxis* axis : fFrameRateHistoryChart->chart()->axes())
            if (!series->attachedAxes().contains(axis)) series->attachAxis(axis);
}

// ---- Commands -------------------------------------------------------------------------

void TZorvikLiveViewForm::PanelVisibilityChanged(int Instrument) {
    // panels stepping aside for the maximised camera feed stay the user's
    if (fShowing || !fRules || PanelsStepping()) return;
    // Without an open live view there is no set of instruments that could be out of date, so a
    // panel may be closed or shown with no further effect.
    TZorvikLiveViewInterface* lv = fRules->OpenLiveView();
    if (!lv) return;
    const bool shown = PanelShown(InstrumentPanel(Instrument));
    // Only a real difference is passed on. If the user closes the histogram, shown is false while
    // the set still contains it, and the rules are told; if the set already agrees with the panel,
    // the signal was an echo and ends here.
    if (lv->Instruments().Contains(TLiveViewInstrument(Instrument)) == shown) return;
    fRules->InstrumentPanelShownChange(TLiveViewInstrument(Instrument), shown);
}

// Lists the camera's parameters with a mark on those in the exposure grid; choosing one adds it or
// takes it out. The old entries are cleared first, so without an open camera the menu is left
// empty instead of showing parameters of an earlier one.
void TZorvikLiveViewForm::ParamsMenuPopup() {
    fParamsMenu->clear();
    TZorvikCameraInterface* camera = fRules->CameraOpen() ? fRules->Camera() : nullptr;
    if (!camera || !camera->Params() || !fAssistExposureSettings) return;
    QMenu* sub = fParamsMenu->addMenu(ResourceText(SParameters));
    for (TZorvikParamInterface* param : camera->Params()->Items()) {
        // Only parameters visible in the live profile are offered, the profile this window works
        // with.
        if (!param || !param->GetVisible(TLiveViewRules::LiveProfile)) continue;
        QAction* item = sub->addAction(Text(param->Name()));
        item->setCheckable(true);
        item->setChecked(fAssistExposureSettings->Displayed(param));
        // The entry keeps the parameter's ID and not its pointer. The camera can close or change
        // between opening the menu and the click, so the handler looks the parameter up again and
        // does nothing when it is not found.
        const TGUID id = param->ID();
        connect(item, &QAction::triggered, this, [this, id](bool) {
            CallGuarded([this, id] {
                TZorvikCameraInterface* cam = fRules->CameraOpen() ? fRules->Camera() : nullptr;
                TZorvikParamInterface* p = cam && cam->Params() ? cam->Params()->FindParam(id) : nullptr;
                if (!p || !fAssistExposureSettings) return;
                // The current content of the grid decides between removing and adding, not the
                // check state the menu entry happened to have.
                if (fAssistExposureSettings->Displayed(p))
                    fAssistExposureSettings->RemoveParam(p);
                else
                    fAssistExposureSettings->AddParam(p);
            });
        });
    }
}

// Rewrites the captions in the current language on controls that already exist. Controls are found
// by object name or item id, so a renamed tab or group silently keeps its old caption.
void TZorvikLiveViewForm::ApplyTexts() {
    using TNamedText = std::pair<const char*, const TResourceString*>;
    // The tables can be static although the language changes: they hold pointers to the resources,
    // and ResourceText resolves them anew on each call.
    static const TNamedText tabs[] = {{"LiveTab", &STabLive}, {"ToolsTab", &STabTools}, {"LayoutTab", &STabLayout}};
    for (const auto& [name, text] : tabs)
        if (TRibbonTab* tab = fRibbon->FindTab(QString::fromLatin1(name))) tab->SetCaption(ResourceText(*text));
    // ActionBar2 and SnapMergeBar2 are left out because they have no caption, and the
    // field-of-view group because its caption depends on whether it is collapsed.
    static const TNamedText groups[] = {
        {"ActionBar", &SGroupAction},     {"IntensityBar", &SGroupIntensity},        {"OverlaysBar", &SGroupOverlays},
        {"SnapMergeBar", &SGroupSnapMerge}, {"LayoutBar", &SGroupLayout},           {"LayoutLiveDataBar", &SGroupLiveData},
        {"LayoutHistoryBar", &SGroupHistory}, {"LayoutOptionsBar", &SGroupOptions}};
    for (const auto& [name, text] : groups)
        if (auto* group = fRibbon->findChild<TRibbonGroup*>(QString::fromLatin1(name))) group->SetCaption(ResourceText(*text));
    // the field-of-view group keeps its short caption while collapsed
    const bool collapsed = fFieldOfViewGroup->Caption() == fShortFieldOfViewCaption;
    // Whether the group is collapsed has just been judged by comparing its caption with the short
    // text of the previous language, so that text may be replaced only now. Before the first
    // collapse the stored text is empty, the comparison fails and the long caption is used.
    fShortFieldOfViewCaption = ResourceText(SGroupFieldOfViewShort);
    fFieldOfViewGroup->SetCaption(collapsed ? fShortFieldOfViewCaption : ResourceText(SGroupFieldOfView));

    using namespace LiveViewItem;
    // The two capture buttons are missing here on purpose of their changing captions: they show
    // the command chosen last and are handled further down.
    static const std::pair<TRibbonItemId<TBarButton>, const TResourceString*> items[] = {
        {AcquireMovieBtn, &SAcquireMovie},  {AutoExposeBtn, &SAutoExpose},       {BalanceTool2, &SColorBalance},
        {ViewFullFrameBtn, &SViewFullFrame}, {ViewROIBtn, &SROI},                {ViewStreamBtn, &SStream},
        {ScaleAutomaticBtn, &SAutomatic},   {ScaleManualBtn, &SManual},          {ScaleFullFrameBtn, &SViewFullFrame},
        {ScaleROIBtn, &SROI},               {ScaleStreamBtn, &SStream},          {SaturationBtn, &SSaturatedPixels},
        {TintBtn, &STintImage},             {ReticleBtn, &SAlignmentReticle},    {SnapMergeRedBtn, &SRed},
        {SnapMergeGreenBtn, &SGreen},       {SnapMergeBlueBtn, &SBlue},          {SnapMergeWhiteBtn, &SWhite},
        {SnapMergeFinishBtn, &SFinishMerge}, {SelectTool, &SSelect},
        {RegionTool, &SROI},                {ZoomTool, &SZoom},                  {LineTool, &SLine},
        {BalanceTool, &SBalance}};
    for (const auto& [id, text] : items)
        if (QAction* item = Item(id)) item->setText(ResourceText(*text));
    fStatusBarBtn->setText(ResourceText(SStatusBar));
    // Entry 0 has neither a caption nor a check item, so starting there would dereference null.
    for (std::size_t i = 1; i < CheckDesign.size(); ++i)
        fInstrumentChecks[i]->setText(ResourceText(*CheckDesign[i].Caption));
    for (std::size_t i = 0; i < StatusButtonDesign.size(); ++i)
        fStatusButtons[i]->setText(ResourceText(*StatusButtonDesign[i].Caption));
    fRibbon->TabRowBar()->setToolTip(ResourceText(SLiveViewTools));

    // a capture button shows the caption of the menu command chosen last
    static const std::array<const TResourceString*, 3> snapTexts = {&SSnapToDesktop, &SSnapToFolder, &SSnapToDefault};
    // Both lists must follow the order in which BuildActionGroups adds the menu entries, since
    // they are matched by position.
    static const std::array<const TResourceString*, 3> publishTexts = {&SPublishToDesktop, &SPublishToFolder,
                                                                       &SPublishToDefault};
    for (const auto& [id, texts] :
         {std::pair{LiveViewItem::SnapFrameBtn, &snapTexts}, std::pair{LiveViewItem::SnapPublishBtn, &publishTexts}}) {
        QAction* button = Item(id);
        const QList<QAction*> commands = button->menu()->actions();
        // The chosen command is found by its old text, so this search has to finish before the
        // next loop translates the entries. With the button at "Snap to Folder", chosen becomes 1,
        // and the button later takes the new text of entry 1. If no text matches, the first
        // command is used.
        int chosen = 0;
        for (int i = 0; i < commands.size(); ++i)
            if (commands[i]->text() == button->text()) chosen = i;
        for (int i = 0; i < commands.size() && i < int(texts->size()); ++i)
            commands[i]->setText(ResourceText(*(*texts)[std::size_t(i)]));
        if (chosen < commands.size()) button->setText(commands[chosen]->text());
    }
    fActivityLabel->setText(ResourceText(SPausedForMovie));
    // The statistics rows can be absent when the language changes, unlike the ribbon and the check
    // items.
    if (fStatisticsRows) fStatisticsRows->RefreshCaptions();
    fRules->RefreshTexts();
}

void TZorvikLiveViewForm::RibbonGroupCollapsed(TRibbonGroup* Group) {
    // Stores the short caption and shows it in one step; ApplyTexts later recognises a collapsed
    // group by this stored text.
    if (Group && Group == fFieldOfViewGroup) Group->SetCaption(fShortFieldOfViewCaption = ResourceText(SGroupFieldOfViewShort));
}

// ---- TLiveViewSurface ------------------------------------------------------------------

void TZorvikLiveViewForm::ShowCaption(const std::string& Text) { setWindowTitle(QString::fromStdString(Text)); }

// Switches the panel checks and the status bar together. Slot 0 of the checks is null and is
// skipped.
void TZorvikLiveViewForm::EnableOptionItems(bool Enabled) {
    for (QAction* item : fInstrumentChecks)
        if (item) item->setEnabled(Enabled);
    statusBar()->setEnabled(Enabled);
}

// Shows or hides the activity strip and brings the movie button up to date in the same call, since
// a change of activity is also a change in what the camera can be asked to do.
void TZorvikLiveViewForm::ShowActivity(bool Visible, const std::string& Text) {
    fActivityLabel->setText(QString::fromStdString(Text));
    fActivityPanel->setVisible(Visible);
    // a range of 0 .. 0 runs the busy indicator
    fActivityIndicator->setRange(0, Visible ? 0 : 1);
    // what the camera does now (a still, a movie, auto exposure) offers or
    // refuses the capture commands as it does their twins on the main ribbon
    UpdateCaptureCommands();
}

// The movie button needs a camera, and CaptureActionEnabled then decides from its open state and
// its current states. Without a camera the button is disabled and no camera is asked.
void TZorvikLiveViewForm::UpdateCaptureCommands() {
    TZorvikCameraInterface* camera = fRules->Camera();
    if (QAction* movie = Item(LiveViewItem::AcquireMovieBtn))
        movie->setEnabled(camera && CaptureActionEnabled(TCaptureAction::RecordMovie, camera->IsOpen(), camera->States()));
}

// Makes the panels match the given set. While fShowing is true, PanelVisibilityChanged ignores the
// signals caused here; otherwise each change would go back to the rules as if the user had made
// it.
void TZorvikLiveViewForm::ShowInstruments(TLiveViewInstruments Instruments) {
    fShowing = true;
    for (int i = 1; i < PanelCount; ++i) {
        QDockWidget* panel = InstrumentPanel(i);
        const bool on = Instruments.Contains(TLiveViewInstrument(i));
        // Panels already in the wanted state are not touched, so they are not shown or hidden a
        // second time.
        if (PanelShown(panel) != on) panel->setVisible(on);
    }
    fShowing = false;
    // The check marks are taken from the panels as they now are and not from the requested set, so
    // they agree with what is on the screen.
    for (int i = 1; i < PanelCount; ++i) SetDown(fInstrumentChecks[std::size_t(i)], PanelShown(InstrumentPanel(i)));
}

// The opposite direction of ShowInstruments: the panels are the source, and the live view's
// options and the check marks follow them. Used after a layout has arranged the panels.
void TZorvikLiveViewForm::StoreShownPanels() {
    StoreInstruments();
    StoreStatusBarOptions();
    for (int i = 1; i < PanelCount; ++i) SetDown(fInstrumentChecks[std::size_t(i)], PanelShown(InstrumentPanel(i)));
}

void TZorvikLiveViewForm::ShowStatusBarOptions(TLiveViewStatusBarOptions Options) {
    for (int i = 0; i < StatusPanelCount; ++i) SetStatusPanelShown(i, Options.Contains(TLiveViewStatusBarOption(i)));
}

// Puts exactly one of the three buttons down for a known field of view: with fovROI the first and
// third are raised and the second is pressed. The size text goes to the field-of-view status
// panel.
void TZorvikLiveViewForm::ShowFieldOfView(TLiveViewFieldOfView FieldOfView, const std::string& StatusText) {
    SetDown(Item(LiveViewItem::ViewFullFrameBtn), FieldOfView == fovFullFrame);
    SetDown(Item(LiveViewItem::ViewROIBtn), FieldOfView == fovROI);
    SetDown(Item(LiveViewItem::ViewStreamBtn), FieldOfView == fovStream);
    StatusPanels()[sboFieldOfView]->setText(QString::fromStdString(StatusText));
}

// Shows the scaling mode and, under automatic scaling, which part of the image it looks at. An
// empty caption leaves the title of the histogram or statistics panel as it is.
void TZorvikLiveViewForm::ShowIntensityScaling(TLiveViewIntensityScaling Scaling, TLiveViewAutoScalingOption Option,
                                               const std::string& HistogramCaption,
                                               const std::string& StatisticsCaption) {
    SetDown(Item(LiveViewItem::ScaleAutomaticBtn), Scaling == isAutomatic);
    SetDown(Item(LiveViewItem::ScaleManualBtn), Scaling == isManual);
    const TRibbonItemId<TBarButton> ids[] = {LiveViewItem::ScaleFullFrameBtn, LiveViewItem::ScaleROIBtn,
                                             LiveViewItem::ScaleStreamBtn};
    for (int i = 0; i < 3; ++i) {
        QAction* item = Item(ids[i]);
        item->setEnabled(Scaling == isAutomatic);
        // With automatic scaling and Option 1 only the ROI button is down. Under manual scaling
        // the condition fails for all three, and they are disabled too.
        SetDown(item, Scaling == isAutomatic && int(Option) == i);
    }
    if (!HistogramCaption.empty()) InstrumentPanel(instHistogram)->setWindowTitle(Text(HistogramCaption));
    if (!StatisticsCaption.empty()) InstrumentPanel(instStatistics)->setWindowTitle(Text(StatisticsCaption));
}

// Each tool button is set by comparison, so tsNone raises them all. The two balance buttons stand
// for the same tool and change together.
void TZorvikLiveViewForm::ShowToolSelection(TLiveViewToolSelection Tool) {
    SetDown(Item(LiveViewItem::RegionTool), Tool == tsRegion);
    SetDown(Item(LiveViewItem::ZoomTool), Tool == tsZoom);
    SetDown(Item(LiveViewItem::LineTool), Tool == tsLineProfile);
    SetDown(Item(LiveViewItem::BalanceTool), Tool == tsColorBalance);
    SetDown(Item(LiveViewItem::BalanceTool2), Tool == tsColorBalance);
}

// The colour and the switch are both set before the one Repaint, so the saturated pixels are drawn
// with the final values of both.
void TZorvikLiveViewForm::ShowSaturation(bool Enabled, TColor Color) {
    SetDown(fOverlayButtons[TLiveViewRules::ovSaturation], Enabled);
    fImageView->SetHotColor(Color);
    fImageView->SetEnableHotMap(Enabled);
    fImageView->Repaint();
}

// Button state and tint are separate arguments: the view takes the tint the rules decided on, even
// when the button is unavailable.
void TZorvikLiveViewForm::ShowTint(bool Available, bool Down, TColor ViewTint) {
    QAction* tint = fOverlayButtons[TLiveViewRules::ovTint];
    tint->setEnabled(Available);
    SetDown(tint, Down);
    fImageView->SetDisplayTint(ViewTint);
}

void TZorvikLiveViewForm::ShowReticleButton(bool Down) { SetDown(fOverlayButtons[TLiveViewRules::ovReticle], Down); }

std::int32_t TZorvikLiveViewForm::ViewZoom() const { return fImageView->Zoom(); }
void TZorvikLiveViewForm::ViewAutoZoom() { fImageView->SetAutoZoom(true); }
void TZorvikLiveViewForm::ViewZoomToRect(const TRect& Rect) { fImageView->ZoomToRect(Rect); }
void TZorvikLiveViewForm::FocusView() { fImageView->setFocus(Qt::OtherFocusReason); }

// The rules are given a null sender; they can read the zoom back through ViewZoom.
void TZorvikLiveViewForm::HandleViewerZoom(TArrayViewerInterface*) { fRules->HandleViewerZoom(nullptr); }

// ---- Window events ----------------------------------------------------------------------

bool TZorvikLiveViewForm::eventFilter(QObject* Watched, QEvent* Event) {
    // Watches the image view for resizing and for losing the focus, and passes both on to the
    // rules. The test of fRules covers the time before they are made and after they are released.
    if (Watched == fImageView && fRules) {
        if (Event->type() == QEvent::Resize)
            CallGuarded([this] { fRules->HandleViewerResize(); });
        // a menu that opens takes the focus only while it is open
        else if (Event->type() == QEvent::FocusOut &&
                 static_cast<QFocusEvent*>(Event)->reason() != Qt::PopupFocusReason)
            CallGuarded([this] { fRules->HandleViewerExit(); });
    }
    // The event goes on to the base class in either case, so watching it takes nothing away from
    // the view.
    return TLiveViewDockForm::eventFilter(Watched, Event);
}

void TZorvikLiveViewForm::closeEvent(QCloseEvent* Event) {
    // the window is hidden, never freed, when the user closes it
    CallGuarded([this] { fRules->DisableLiveView(); });
    // Ignoring the event stops Qt from closing the window itself. The hide() that follows is not
    // spontaneous, so hideEvent calls DisableLiveView again: that method has to accept a second
    // call when live view is already off.
    Event->ignore();
    hide();
}

void TZorvikLiveViewForm::hideEvent(QHideEvent* Event) {
    TLiveViewDockForm::hideEvent(Event);
    // A spontaneous hide comes from the window system, for example when the window is minimised,
    // and leaves live view running. Hiding the window from the program stops it.
    if (!Event->spontaneous()) CallGuarded([this] { fRules->DisableLiveView(); });
}

void TZorvikLiveViewForm::showEvent(QShowEvent* Event) {
    TLiveViewDockForm::showEvent(Event);
    // The caption is brought up to date on showing, since the camera can have changed while the
    // window was hidden.
    CallGuarded([this] { fRules->UpdateCaption(); });
}

// Called by the layout code after a layout has been applied. With a camera bound, the new
// arrangement becomes the live view's set of shown panels; without one there is nothing to store
// it in.
void TZorvikLiveViewForm::LayoutLoaded() {
    if (!fRules || !fRules->Camera()) return;
    StoreShownPanels();
}

// Registers how a live-view window is made. The function only installs the factory; a window
// without a parent is created when the factory is called.
void InstallLiveViewWindow() {
    RegisterZorvikFormFactory(TZorvikFormKind::LiveView, []() -> QWidget* { return new TZorvikLiveViewForm(); });
}

// ---- Frames -------------------------------------------------------------------------------

namespace {

// Wraps one display limit as a single-element integer scalar, the form SetFixedMode takes.
TScalar IntegerScalar(std::int64_t Value) {
    TScalar s = TScalar::Create(stInteger, 1);
    s.SetAsInteger(Value);
    return s;
}

}  // namespace

bool TZorvikLiveViewForm::FrameShown() const { return isVisible(); }

// A frame copied into the shown arrays is painted after the frame event, not
// inside it: the camera's next frame is handed on meanwhile instead of being
// dropped, and the image and mask of one update are painted once. The rules
// keep both arrays until the view has been given their successors (or cleared
// when the window goes), so a later paint always reads live memory.
void TZorvikLiveViewForm::ShowLiveImage(const TArray& Image, bool NewArray) {
    // A new array must be handed to the view. The same array with new pixels only needs
    // repainting, which keeps the cost of an ordinary frame low.
    if (NewArray) {
        // a pixel read from the last shape names a place the new one may lack
        ShowStatusText(sboPixelIntensity, std::string());
        fImageView->SetImage(Image);
    } else {
        fImageView->InvalidateEx();
    }
}

// Follows the same rule as ShowLiveImage, and must, since image and mask of one update are painted
// together: a new mask array is set, and a refilled one only asks for a repaint.
void TZorvikLiveViewForm::ShowLiveMask(const TArray& Mask, bool NewArray) {
    if (NewArray)
        fImageView->SetHotMap(Mask);
    else
        fImageView->InvalidateEx();
}

void TZorvikLiveViewForm::ShowViewGamma(std::int32_t Percent) {
    // Set only on a real change, so a repeated update with the same gamma does not disturb the
    // view.
    if (fImageView->GammaPercent() != Percent) fImageView->SetGammaPercent(Percent);
}

void TZorvikLiveViewForm::ShowDisplayRange(const TDisplayLimits& Limits) {
    // the same range again changes nothing (a new mode makes the view render anew)
    const TDisplayMode& mode = fImageView->Mode();
    // The null tests come before the values are read, because a view that has not been given
    // limits yet has none to compare. With a fixed mode of 100 to 1000 and Limits of 100 and 1000
    // the method returns; a change of either end goes on to SetFixedMode.
    if (mode.FScanMode == dmFixed && !mode.FMin.IsNull() && !mode.FMax.IsNull() &&
        mode.FMin.GetAsInteger() == Limits.Low && mode.FMax.GetAsInteger() == Limits.High)
        return;
    fImageView->SetFixedMode(IntegerScalar(Limits.Low), IntegerScalar(Limits.High));
}

// Moves the two lines to the limits given. Their present positions are passed along so that
// PlaceLimitLines can decide which line takes which end, and its answer is kept in fLowerIsLimit1
// for later drags.
void TZorvikLiveViewForm::PlaceHistogramLimits(const TDisplayLimits& Limits) {
    const TLimitLinePlaces p =
        PlaceLimitLines(fHistogramLimit1->Position(), fHistogramLimit2->Position(), Limits.Low, Limits.High);
    fHistogramLimit1->SetPosition(p.Line1);
    fHistogramLimit2->SetPosition(p.Line2);
    fLowerIsLimit1 = p.Line1Lower;
}

// Moves whichever line currently plays the lower limit, which after a crossing can be the second
// one.
void TZorvikLiveViewForm::MoveLowerHistogramLimit(double Value) { LowerHistogramLimit()->SetPosition(Value); }


void TZorvikLiveViewForm::ShowHistogramAxes(bool XLogarithmic, bool YLogarithmic) {
    QChart* chart = fHistogramChart->chart();
    // The two axes are switched in separate statements. Joining the calls with || would skip the
    // left axis whenever the bottom one had changed.
    const bool x = SetChartAxisLogarithmic(chart, Qt::AlignBottom, XLogarithmic);
    const bool y = SetChartAxisLogarithmic(chart, Qt::AlignLeft, YLogarithmic);
    if (!x && !y) return;
    // A changed axis has to be given the common style again, and the limit lines are set to their
    // own positions so that they are placed anew on the changed scale. If neither axis changed,
    // none of this is needed.
    ApplyCommonChartStyle(fHistogramChart);
    fHistogramLimit1->SetPosition(fHistogramLimit1->Position());
    fHistogramLimit2->SetPosition(fHistogramLimit2->Position());
}

// Draws one series for a monochrome image or three for colour, then fits those axis ends that are
// automatic. Ends the user has fixed stay as they are.
void TZorvikLiveViewForm::ShowHistogram(const TZorvikMultiChannelHistogram& Histogram, bool Color) {
    QChart* chart = fHistogramChart->chart();
    // no channel (no frame, a camera that is gone): the panel is emptied
    const std::size_t n = Histogram.GetChannelCount() == 0 ? 0 : Color ? 3 : 1;
    // Called with n = 0 too, since that is what empties the chart; the axes are then left alone
    // because there is no data to fit them to.
    const double top = ShowHistogramSeries(chart, fHistogramSeries, Histogram, n).Top;
    if (n == 0) return;
    const TZorvikHistogramData& bins = Histogram.GetDisplayBins();
    // automatic ends follow the data
    if (auto* bottom = qobject_cast<QValueAxis*>(ChartAxis(chart, Qt::AlignBottom)))
        if (!bins.empty() && AxisAutomaticMaximum(bottom)) {
            // from 0, the first bin (the common style starts a value axis at 1, which hid the 0 label)
            const double low = std::min(0.0, double(bins.front())), high = std::max(1.0, double(bins.back()));
            // Zero is kept in view and the range has a width of at least 1: bins from 4 to 4095
            // give 0 to 4095, and a single bin at 0 gives 0 to 1. A logarithmic axis is not a
            // QValueAxis, so the cast yields null and this step is skipped.
            PrepareAxisRange(bottom, low, high);
            bottom->setRange(low, high);
        }
    // A histogram without counts has a top of 0, which would collapse the axis, so 1 is used
    // instead. The lower end is not touched.
    if (auto* left = qobject_cast<QValueAxis*>(ChartAxis(chart, Qt::AlignLeft)))
        if (AxisAutomaticMaximum(left)) left->setMax(top > 0 ? top : 1);
    // Done last, since the labels depend on the range that has just been set.
    FitBottomAxisLabels(fHistogramChart);
}


void TZorvikLiveViewForm::ShowStatusText(TLiveViewStatusBarOption Panel, const std::string& Text) {
    // A value beyond the last status panel is ignored rather than used as an index.
    if (int(Panel) < StatusPanelCount) StatusPanels()[Panel]->setText(QString::fromStdString(Text));
}

// Shows the balance button of the tab row and its twin on the "LIVE" tab together, so neither is
// left over when the stream stops being a colour stream.
void TZorvikLiveViewForm::ShowBalanceTools(bool Visible) {
    if (QAction* a = Item(LiveViewItem::BalanceTool)) a->setVisible(Visible);
    if (QAction* a = Item(LiveViewItem::BalanceTool2)) a->setVisible(Visible);
}

void TZorvikLiveViewForm::HandleViewerCursor(TArrayViewerInterface* Sender, std::int32_t x, std::int32_t y,
                                             std::int32_t, std::int32_t) {
    // no sender: the mouse left the image (or the view), which clears the pixel
    if (!Sender) x = y = -1;
    // Leaving the image arrives as x = y = -1 with the last argument true. The cast makes the
    // comparison run on the interface pointer that the event delivers as its sender.
    fRules->HandleViewerCursor(x, y, !Sender || Sender == static_cast<TArrayViewerInterface*>(fImageView));
}

// ---- Histogram ------------------------------------------------------------------------------

void TZorvikLiveViewForm::BuildHistogramMenu() {
    // Both lines share the same handlers and pass themselves along, because which of them is the
    // lower limit is decided while dragging. The position sent with DragMove is not used; the
    // handler reads it from the line.
    for (TChartLineTool* line : {fHistogramLimit1, fHistogramLimit2}) {
        connect(line, &TChartLineTool::BeginDrag, this, [this, line] { CallGuarded([&] { HistogramLimitBeginDrag(line); }); });
        connect(line, &TChartLineTool::DragMove, this, [this, line](double) { CallGuarded([&] { HistogramLimitDrag(line); }); });
        connect(line, &TChartLineTool::EndDrag, this, [this, line] { CallGuarded([&] { HistogramLimitEndDrag(line); }); });
    }
    // designed at 100 and 1000, the lower one blue
    fHistogramLimit1->SetPosition(100);
    fHistogramLimit2->SetPosition(1000);
    fHistogramMenu = new QMenu(this);
    fHistogramMenu->setObjectName(QStringLiteral("HistogramMenu"));
    AttachContextMenu(fHistogramChart, fHistogramMenu, this, [this] { HistogramMenuPopup(); });
}

// Rebuilt on each opening so that the marks show the live view's present options. Without an open
// live view the menu stays empty.
void TZorvikLiveViewForm::HistogramMenuPopup() {
    fHistogramMenu->clear();
    TZorvikLiveViewInterface* lv = fRules->OpenLiveView();
    if (!lv) return;
    const TLiveViewHistogramOptions options = lv->HistogramOptions();
    // Makes the setter for one option. It only tells the rules; the chart itself changes when they
    // call ShowHistogramAxes, so menu and chart cannot set different states.
    auto set = [this](TLiveViewHistogramOption Option) {
        return [this, Option](bool On) { fRules->HistogramOptionClick(Option, On); };
    };
    THistogramMenu items;
    items.XLogarithmic = options.Contains(hoXLogarithmic);
    items.YLogarithmic = options.Contains(hoYLogarithmic);
    items.XLockAtZero = options.Contains(hoXLockAtZero);
    items.SetXLogarithmic = set(hoXLogarithmic);
    items.SetYLogarithmic = set(hoYLogarithmic);
    items.SetXLockAtZero = set(hoXLockAtZero);
    items.CopyData = [this] { CopyHistogramData(); };
    FillHistogramMenu(TInstrumentWindow::LiveView, fHistogramMenu, fHistogramChart, items);
}

// Tells the rules which limit is about to move and shows the line's value beside it for the length
// of the drag. Without an open camera the drag has no limits to change and is not announced.
void TZorvikLiveViewForm::HistogramLimitBeginDrag(TChartLineTool* Line) {
    if (!fRules->CameraOpen()) return;
    fRules->HistogramLimitBeginDrag(Line == LowerHistogramLimit());
    Line->SetLabelText(QString::fromStdString(LimitLabel(Line->Position())));
    Line->SetLabelVisible(true);
}

void TZorvikLiveViewForm::HistogramLimitDrag(TChartLineTool* Line) {
    Line->SetLabelText(QString::fromStdString(LimitLabel(Line->Position())));
    fLowerIsLimit1 = Line1IsLower(fHistogramLimit1->Position(), fHistogramLimit2->Position());
    TChartLineTool* lower = LowerHistogramLimit();
    TChartLineTool* upper = fLowerIsLimit1 ? fHistogramLimit2 : fHistogramLimit1;
    lower->SetPen(ChartLowerLimitPen());
    lower->SetLabelAlignment(Qt::AlignLeft);
    upper->SetPen(ChartUpperLimitPen());
    upper->SetLabelAlignment(Qt::AlignRight);
}

void TZorvikLiveViewForm::HistogramLimitEndDrag(TChartLineTool* Line) {
    if (!fRules->CameraOpen()) return;
    Line->SetLabelVisible(false);
    fLowerIsLimit1 = Line1IsLower(fHistogramLimit1->Position(), fHistogramLimit2->Position());
    // The positions are passed in line order, not sorted: after a crossing the first can be the
    // larger. The rules hear of the start and the end of a drag from here, not of the steps
    // between.
    fRules->HistogramLimitEndDrag(fHistogramLimit1->Position(), fHistogramLimit2->Position());
}

void TZorvikLiveViewForm::CopyHistogramData() {
    const std::string text = HistogramSeriesCopyText(fHistogramSeries);
    if (text.empty()) return;  // nothing to copy: the clipboard stays as it was
    SetClipboardText(text);
}

void TZorvikLiveViewForm::CopyHistogramBitmap() {
    CopyWidgetPicture(*fHistogramChart);
}

void TZorvikLiveViewForm::CopyHistogramSvg() {
    CopyChartSvg(*fHistogramChart, windowTitle());
}

// ---- Capture commands ---------------------------------------------------------------------------

void TZorvikLiveViewForm::BuildCaptureCommands() {
    // The counterpart of OnTriggered for commands that do not care about the check state.
    auto guarded = [this](QAction* Item, auto Fn) {
        connect(Item, &QAction::triggered, this, [Fn](bool) { CallGuarded([&] { Fn(); }); });
    };
    using R = TLiveViewRules;
    QAction* snap = Item(LiveViewItem::SnapFrameBtn);
    QAction* publish = Item(LiveViewItem::SnapPublishBtn);
    // The large button carries no command of its own here; the rules decide what a click on it
    // does.
    guarded(snap, [this] { fRules->SnapButtonClick(); });
    guarded(publish, [this] { fRules->PublishButtonClick(); });
    // a menu's command is remembered by its large button, which takes its caption
    for (auto [button, isSnap] : {std::pair{snap, true}, std::pair{publish, false}}) {
        for (QAction* command : button->menu()->actions()) {
            // The tag set in BuildActionGroups, 1 to 3 in menu order, is the command; the caption
            // plays no part, so translating it is harmless.
            const auto which = R::TCaptureCommand(command->data().toInt());
            // button and isSnap are captured with initialisers because structured bindings cannot
            // be captured by name in C++17.
            connect(command, &QAction::triggered, this, [this, button = button, command, which, isSnap = isSnap](bool) {
                CallGuarded([&] {
                    if (!fRules->CameraOpen()) return;
                    if (isSnap)
                        fRules->SnapCommand(which);
                    else
                        fRules->PublishCommand(which);
                    // Reached only when the command did not throw, so a failed command leaves the
                    // button's caption as it was. ApplyTexts depends on this text being equal to
                    // that of a menu entry.
                    button->setText(command->text());
                });
            });
        }
    }
    guarded(Item(LiveViewItem::AcquireMovieBtn), [this] {
        // (no Stop of this window's: none of its clicks is the rest of one)
        if (fRules->CameraOpen())
            fRules->Camera()->AcquireMovie(TMoviePreviewRules::MovieProfile, fRules->CaptureServing().Context());
    });
    const TRibbonItemId<TBarButton> merge[] = {LiveViewItem::SnapMergeRedBtn, LiveViewItem::SnapMergeGreenBtn,
                                               LiveViewItem::SnapMergeBlueBtn, LiveViewItem::SnapMergeWhiteBtn};
    // The address of fMergeContexts[i] serves as a token for the colour. It travels with the
    // request and comes back to ServeSnapMerge, which turns it into a channel, so the order red,
    // green, blue, white must be the same in both places.
    for (std::size_t i = 0; i < 4; ++i) guarded(Item(merge[i]), [this, i] { fRules->SnapMergeClick(&fMergeContexts[i]); });
    // The instance is looked up at the click and may be absent then, whatever it was when the
    // window was built.
    guarded(Item(LiveViewItem::SnapMergeFinishBtn), [] {
        if (TSnapMerge* m = TSnapMerge::Instance()) m->FinishMerge();
    });
    // The instance is remembered so that the destructor can remove the handler from the same
    // object. Without a snap merge at this point there is no subscription, and the buttons are
    // updated only by ServeSnapMerge.
    if ((fSnapMergeSubscribed = TSnapMerge::Instance()))
        fSnapMergeSubscribed->OnUpdate()->Add(this, &TZorvikLiveViewForm::UpdateSnapMergeControls);
}

// The snap merge knows which colours are taken and sets the five buttons itself. Without an
// instance they keep their state.
void TZorvikLiveViewForm::UpdateSnapMergeControls(TObject*) {
    if (TSnapMerge* m = TSnapMerge::Instance())
        m->UpdateControlSet(Item(LiveViewItem::SnapMergeRedBtn), Item(LiveViewItem::SnapMergeGreenBtn), Item(LiveViewItem::SnapMergeBlueBtn),
                            Item(LiveViewItem::SnapMergeWhiteBtn), Item(LiveViewItem::SnapMergeFinishBtn));
}

// The common first step of snapping and publishing: makes a document from the frame with the
// display limits in force now. Callers that go on to use the result test it for null.
TAgentInterface* TZorvikLiveViewForm::CreateFrameDocument(const TLiveViewPayload& Payload, bool Show) {
    // the streamed pixels, not the full-frame picture
    return fRules->CaptureServing().ServeSnap(fRules->Camera(), Payload.StreamImage, fRules->Limits().Low,
                                              fRules->Limits().High, TLiveViewRules::LiveProfile, Show);
}

void TZorvikLiveViewForm::ServeSnap(const TLiveViewPayload& Payload) {
    CreateFrameDocument(Payload, true);
}

// The document is made without being shown and exists just for the file, so SaveLater is told to
// free it afterwards.
void TZorvikLiveViewForm::ServeSnapToFolder(const TLiveViewPayload& Payload, bool ToFolder, bool ToDefaultFolder) {
    TAgentInterface* agent = CreateFrameDocument(Payload, false);
    if (agent) SaveLater(agent, ToFolder, ToDefaultFolder, true);
}

// The document is shown and stays open, so it is not freed after saving. It is published first;
// with both flags false nothing is saved.
void TZorvikLiveViewForm::ServePublish(const TLiveViewPayload& Payload, bool ToFolder, bool ToDefaultFolder) {
    TAgentInterface* agent = CreateFrameDocument(Payload, true);
    if (!agent) return;
    PublishImageInPlace(agent);
    if (ToFolder || ToDefaultFolder) SaveLater(agent, ToFolder, ToDefaultFolder, false);
}

// Puts the saving off to the event loop, so that it runs after the frame delivery that led here
// has returned.
void TZorvikLiveViewForm::SaveLater(TAgentInterface* Agent, bool ToFolder, bool ToDefaultFolder, bool FreeAfter) {
    // The serial is kept instead of the pointer, because the document can be closed before the
    // queued call runs. It is then not found and the save is dropped.
    const NativeInt serial = Agent->Serial();
    QMetaObject::invokeMethod(
        this,
        [serial, ToFolder, ToDefaultFolder, FreeAfter] {
            CallGuarded([&] {
                TAgentListInterface* agents = TheApplicationServer ? TheApplicationServer->Agents() : nullptr;
                TAgentInterface* agent = agents ? agents->FindAgentBySerial(serial) : nullptr;
                if (!agent) return;
                // Deletes the document on leaving the scope, also when saving throws. With
                // FreeAfter false it holds null, and deleting null does nothing.
                struct TFree {
                    TAgentInterface* Agent;
                    ~TFree() { delete Agent; }
                } free{FreeAfter ? agent : nullptr};
                // The two flags are tested separately, so a call with both set saves twice, first
                // with SaveAgentAs and then to the default folder.
                if (ToFolder) SaveAgentAs(agent);
                if (ToDefaultFolder) SaveToDefaultFolder(agent);
            });
        },
        Qt::QueuedConnection);
}

// Adds the delivered frame to the merge as the colour whose button was clicked. False means that
// there is no snap merge; true is returned even when the context was unknown, the image was empty
// or the merge refused the frame.
bool TZorvikLiveViewForm::ServeSnapMerge(const TLiveViewPayload& Payload, TObject* Context) {
    TSnapMerge* merge = TSnapMerge::Instance();
    if (!merge) return false;
    // Indexed like fMergeContexts, with the order used when the buttons were connected in
    // BuildCaptureCommands.
    static constexpr TColorChannel Layers[4] = {ccRed, ccGreen, ccBlue, ccWhite};
    // Finds the button by comparing addresses. A context that is not one of the four leaves i at
    // the size of the array, and the test below then skips the merge.
    std::size_t i = 0;
    while (i < fMergeContexts.size() && &fMergeContexts[i] != Context) ++i;
    if (i < fMergeContexts.size() && !Payload.StreamImage.IsNullOrFree()) {
        try {
            // The merge gets its own copy, so it does not depend on the array of the payload,
            // which belongs to the live view.
            merge->MergeNewFrame(Payload.StreamImage.DupCopy(), Layers[i]);
            // The metadata is added to the same layer after its frame. If the frame is refused,
            // the exception skips this line and no metadata is left without an image.
            merge->AddMetadata(new TZorvikMetadata(fRules->Camera(), TLiveViewRules::LiveProfile), Layers[i]);
        } catch (...) {
            // The refusal is told once the frame is handed back (no message
            // box inside the delivery); live view goes on.
            QueueMainThreadMethod(this, [error = std::current_exception()] { std::rethrow_exception(error); });
        }
    }
    // The buttons are refreshed after a refusal as well, so they show the state the merge is
    // really in.
    UpdateSnapMergeControls(nullptr);
    merge->SyncControls();
    return true;
}
