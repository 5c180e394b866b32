/*
 * Builds the main window and joins its ribbon, document area, backstage view, status bar and
 * notices to the objects that do the work. The constructor makes the widgets first, then the
 * helpers that hold pointers to them, then the signal connections; the camera controllers come
 * later through CreateAssists and are kept by field name. User actions arrive mostly as Qt
 * signals, pass through Guarded and end in a method of the form or of a helper, often acting on
 * the application server's active document. The destructor lets go of controllers, helpers,
 * document windows and the registration as main window, in that order.
 */
#include "app/widgets/MainForm.h"

#include <QApplication>
#include <algorithm>
#include <QSystemTrayIcon>
#include <array>
#include <functional>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QShowEvent>
#include <QEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/RecentList.h"
#include "app/ShellSettings.h"
#include "app/widgets/AboutPage.h"
#include "app/widgets/DownloadForm.h"
#include "app/widgets/LanguageHelper.h"
#include "app/widgets/MainBackstage.h"
#include "app/widgets/MainImages.h"
#include "app/widgets/OptionsForm.h"
#include "app/widgets/RecentGallery.h"
#include "app/widgets/RibbonHelper.h"
#include "app/widgets/RibbonTips.h"
#include "app/widgets/ScaleBarsForm.h"
#include "app/widgets/StaticProfileForm.h"
#include "app/widgets/StatusHelper.h"
#include "app/widgets/ToolsHelper.h"
#include "app/widgets/UpdateNotice.h"
#include "core/GuidDefs.h"
#include "core/ServerInterfaces.h"
#include "display/Tints.h"
#include "core/ScaleDefs.h"
#include "display/widgets/ArrayViewer.h"
#include "display/widgets/PainterCanvas.h"
#include "platform/text/Format.h"
#include "platform/widgets/ColorGallery.h"
#include "platform/widgets/QtText.h"
#include "platform/widgets/ResourceText.h"
#include "core/ShellUtils.h"
#include "documents/widgets/DocumentWindows.h"
#include "files/FileCommands.h"
#include "platform/text/ResourceStrings.h"
#include "platform/thread/Thread.h"
#include "platform/widgets/AlertWindows.h"
#include "platform/widgets/DesktopDialogs.h"
#include "platform/widgets/RibbonFrame.h"
#include "ui/camera/widgets/AutoNameControls.h"
#include "ui/camera/widgets/CameraWindows.h"
#include "ui/camera/widgets/ColorMerge.h"
#include "ui/camera/widgets/ElectronControls.h"
#include "ui/camera/widgets/ExplorerForm.h"
#include "ui/camera/widgets/LiveLinkControls.h"
#include "ui/camera/widgets/MoviePreviewControls.h"
#include "ui/camera/widgets/MovieProgress.h"
#include "ui/camera/widgets/RibbonControls.h"
#include "ui/camera/widgets/RibbonDropDowns.h"
#include "ui/liveview/widgets/CaptureButtons.h"
#include "ui/liveview/widgets/LiveViewForm.h"
#include "ui/liveview/widgets/MoviePreviewForm.h"

// The %s in this text and the next is filled by TintScreenTip and ScaleBarScreenTip, so a
// translation has to keep it.
RESOURCE_STRING(SMainTintHint, "Tint Image [%s]");
RESOURCE_STRING(SMainScaleBarHint, "Apply Saved Scale Bar [%s]");
RESOURCE_STRING(SMainUndoTip, "Undo");
RESOURCE_STRING(SMainRedoTip, "Redo");
RESOURCE_STRING(SMainCloseDocument, "Close");
RESOURCE_STRING(SMainZoomIn, "Zoom In");
RESOURCE_STRING(SMainZoomOut, "Zoom Out");

namespace {

// Set late in the constructor, once the widgets exist, and cleared by the destructor if it still
// names the form that goes. A second form would take it over, which is why the destructor compares
// before it clears.
TMainForm* TheMainForm = nullptr;

// Runs a handler so that no exception leaves it: the exception goes to the
// main thread's handler and the window stays usable.
template <class F>
void Guarded(F&& Work) {
    // Qt does not support an exception that passes out of a slot through its event loop, so the
    // connections below wrap their work in this.
    try {
        Work();
    } catch (...) {
        // current_exception has to be taken inside the catch block; after it the exception is no
        // longer the one being handled.
        HandleMainThreadException(std::current_exception());
    }
}

// Null without an application server, and whatever the server's list names as active otherwise, so
// the save handlers test the result before they use it.
TAgentInterface* ActiveDocument() {
    if (!TheApplicationServer) return nullptr;
    return TheApplicationServer->Agents()->ActiveAgent();
}

}  // namespace

// Null until the constructor has made the widgets and again after the destructor, so code that may
// run early or late has to test it.
TMainForm* MainForm() { return TheMainForm; }

// Gives an empty text while there is no server or no undo object. BindHandlers hands this over
// inside a function, so the hint is read when the tip's title is asked for and not fixed at start.
std::string UndoScreenTip() {
    if (!TheApplicationServer || !TheApplicationServer->Undo()) return {};
    return TheApplicationServer->Undo()->UndoHint();
}

std::string RedoScreenTip() {
    if (!TheApplicationServer || !TheApplicationServer->Undo()) return {};
    return TheApplicationServer->Undo()->RedoHint();
}

// Puts the tint's name into the brackets: a colour that TintColorName calls Green gives "Tint
// Image [Green]" in the English text.
std::string TintScreenTip(TColor Color) { return Format(LoadResString(SMainTintHint), {TintColorName(Color)}); }

// Tests the server and its scale bars but not the name: an empty active name would give "Apply
// Saved Scale Bar []". The tip function in BindHandlers therefore checks the name before it calls
// this.
std::string ScaleBarScreenTip() {
    if (!TheApplicationServer || !TheApplicationServer->ScaleBars()) return {};
    return Format(LoadResString(SMainScaleBarHint), {TheApplicationServer->ScaleBars()->ActiveName()});
}

// Reads the tint set into a fixed buffer of 15 and converts it for the colour galleries. The loop
// is bounded by both the returned count and the buffer: a count of 3 gives three colours, a count
// of 20 would give 15, and zero or less gives an empty list.
QList<QColor> CustomTintColors() {
    std::array<TColor, 15> colors{};
    const std::int32_t n = GetTintColorSet(colors);
    QList<QColor> out;
    for (std::int32_t k = 0; k < n && k < std::int32_t(colors.size()); ++k) out << ColorFromTColor(colors[k]);
    return out;
}

// ---------------------------------------------------------------------------
// The controllers of the deferred start

struct TMainAssists {
    // by field name, in the order they were made
    std::vector<std::pair<std::string, TAssistPtr<TAssistObject>>> Made;
    // A borrowed pointer to one entry of Made, kept with its full type so that HandleSnapAndMerge
    // can ask for the profile without a search and a cast. FreeAssists clears it before it
    // releases that entry.
    TAssistLiveLinksDropDown* ImageLiveLinks = nullptr;

    // Takes ownership of a controller under its field name and returns it with its own type, so
    // that CreateAssists can go on setting it up.
    template <class T>
    T* Add(const char* Field, TAssistPtr<T> Assist) {
        // Read before release empties Assist. The list may move its entries as it grows, but the
        // controller itself stays where it is, so this pointer holds until the entry is reset.
        T* raw = Assist.get();
        // The owner changes from a pointer of the controller's own class to one of the common
        // base, which lets one list hold them all.
        Made.emplace_back(Field, TAssistPtr<TAssistObject>(Assist.release()));
        return raw;
    }
    // Searches from the front and returns the first match. The result is null for an unknown name,
    // and also for an entry whose controller has already been released.
    TAssistObject* Find(std::string_view Field) const {
        for (const auto& entry : Made)
            if (entry.first == Field) return entry.second.get();
        return nullptr;
    }
};

namespace {

// The parameters that the ribbon's lists and the EM-gain items show.
constexpr TGUID BinningParamId = GuidConstant("{919F79E1-098F-402A-A55F-D7B3B8121DB5}");
constexpr TGUID ClearingModeParamId = GuidConstant("{2976E5C3-6839-4935-8BCD-9BCF37ECD496}");
constexpr TGUID EMGainParamId = GuidConstant("{6688E8FA-7BDE-44E9-906B-76FD5AFCB19E}");

// The profile number tells a controller whose settings it works on: the image tab's controllers
// get 2, the movie tab's get 3. The configure handlers pass the same numbers to ShowProfile, so
// they have to change together.
constexpr std::int32_t ImageProfile = 2;
constexpr std::int32_t MovieProfile = 3;

}  // namespace

// The order in which FreeAssists releases the controllers. The names must be spelled as in the Add
// calls of CreateAssists, since they are matched as text. A controller whose name is left out here
// is still destroyed, but after all the listed ones, when the list itself goes.
std::vector<std::string> TMainForm::FreeAssistsOrder() {
    // the backstage's three and the home live view first, then the others in field order
    return {"fAssistBackstageCameraGallery",
            "fAssistBackstageCameraProperties",
            "fAssistBackstageZorvik",
            "fAssistHomeLiveView",
            "fAssistAlertLiveLinkAutoUnlink",
            "fAssistImageAcquire",
            "fAssistImageCaptureRegionDropDown",
            "fAssistImageLiveView",
            "fAssistImageLiveLinks",
            "fAssistImageAbort",
            "fAssistImageAutoName",
            "fAssistImageDestination",
            "fAssistImageColor",
            "fAssistImageColorBalances",
            "fAssistImageAutoExpose",
            "fAssistImageExpTime",
            "fAssistImageBinning",
            "fAssistImageReadout",
            "fAssistImageClearing",
            "fAssistImageTrigger",
            "fAssistImageEMGain",
            "fAssistImageEMGainLabel",
            "fAssistMovieAcquire",
            "fAssistMovieCaptureRegionDropDown",
            "fAssistMovieLiveView",
            "fAssistMovieLiveLinks",
            "fAssistMovieAbort",
            "fAssistMovieAutoName",
            "fAssistMovieColor",
            "fAssistMovieColorBalances",
            "fAssistMovieMovieLength",
            "fAssistMovieMovieDuration",
            "fAssistMovieMovieFrameCount",
            "fAssistMovieMovieTrigger",
            "fAssistMovieTimeLapseInterval",
            "fAssistMovieAutoExpose",
            "fAssistMovieExpTime",
            "fAssistMovieBinning",
            "fAssistMovieReadout",
            "fAssistMovieClearing",
            "fAssistMovieEMGain",
            "fAssistMovieEMGainLabel",
            "fAssistMovieProgressStopRecord",
            "fAssistMovieProgressAbort",
            "fAssistMovieProgressPreviewMovie",
            "fAssistMovieProgressStatus",
            "fAssistMovieProgressFrameCount",
            "fAssistMovieProgressElapsedTime",
            "fAssistMovieProgressInstruments",
            "fAssistMovieProgressTools",
            "fAssistMovieProgressSaturation",
            "fAssistMovieProgressTinting",
            "fAssistConvertToElectrons"};
}

// ---------------------------------------------------------------------------

TMainForm::TMainForm(QWidget* Parent) : QMainWindow(Parent) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(Q(ShellSettings().AppTitle));
    resize(1280, 820);

    fRibbon = new TRibbonFrame(this);
    fRibbon->setObjectName(QStringLiteral("dxRibbon"));
    // The ribbon takes the place of a menu bar, above the central area, and the window owns it
    // from here on.
    setMenuWidget(fRibbon);
    // Fills fItems, which CreateHelpers, BindMonoButtons, BindHandlers and CreateAssists all read,
    // so it has to come before them.
    BuildRibbon();

    fArea = new QMdiArea(this);
    fArea->setObjectName(QStringLiteral("DocumentArea"));
    fArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    fArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    fArea->setBackground(QColor(0xE8, 0xE8, 0xE8));
    setCentralWidget(fArea);
    // the backstage view lies over the whole window while it shows; the
    // documents stay as they are under it (the active one stays active)
    fBackstage = new TMainBackstage(this, this);
    // A child that was never hidden would appear together with the window when that is first
    // shown.
    fBackstage->hide();
    // Lets eventFilter see the view being shown and hidden. The filter reads fBackstage for each
    // event it gets, so the pointer is set before the filter is installed.
    fBackstage->installEventFilter(this);
    BuildStatusBar();

    // Separate managers keep the kinds of notice apart: fLiveLinkAlerts gets buttons of its own in
    // ApplyTexts, while fSystemAlerts serves the merges, the ribbon helper and the save to the
    // default folder.
    fSystemAlerts = new TAlertWindowManager(this, this);
    fSystemAlerts->setObjectName(QStringLiteral("SystemAlerts"));
    fSystemAlerts->SetImages(AlertImages());
    fLiveLinkAlerts = new TAlertWindowManager(this, this);
    fLiveLinkAlerts->setObjectName(QStringLiteral("LiveLinkAlerts"));
    fLiveLinkAlerts->SetImages(AlertImages());
    fMovieAlerts = new TAlertWindowManager(this, this);
    fMovieAlerts->setObjectName(QStringLiteral("MovieAlerts"));
    fMovieAlerts->SetImages(AlertImages());
    fTrayIcon = new TUpdateNotice(this, true, this);
    fTrayIcon->setObjectName(QStringLiteral("TrayIcon"));

    // From here MainForm and MainWindowHost give this form, so that what the helpers and the
    // Install calls below reach can already find it.
    TheMainForm = this;
    SetMainWindowHost(this);
    InstallDocumentWindows();

    if (auto* acquire = fItems.Get(RibbonItem::AcquireTab)) acquire->SetActive(true);
    fBackstage->SetSupportAddress(Q(ShellSettings().Service));
    // Needs the widgets made above, and has to run before the next statement, which asks
    // fRecentHelper for its count.
    CreateHelpers();
    // The recent list was read from the registry in CreateHelpers: with at least one entry the
    // view starts on Recent, with none on About. This does not set fLastBackstage, so it does not
    // count as a page the user chose.
    fBackstage->SetActiveTab(fRecentHelper && fRecentHelper->Count() > 0 ? TBackstageTab::Recent
                                                                           : TBackstageTab::About);
    BindMonoButtons();
    BindHandlers();

    // the program's one snap-and-merge object exists before the live-view window
    InstallLiveViewWindow();
    InstallMoviePreviewWindow();
    InstallRibbonDialogs(this);
    InstallStillImageWindows(this);
    // Runs last because it writes to the ribbon, the three key commands and the live-link notices,
    // which all have to exist by now.
    ApplyTexts();
}

// Controllers and helpers are released by hand here because they work on ribbon items, the
// backstage and other widgets that are the form's children. Qt deletes those children only after
// this body, in the base class destructor.
TMainForm::~TMainForm() {
    FreeAssists();
    // Comes while the backstage still exists, since FreeHelpers looks for the recent gallery
    // inside it.
    FreeHelpers();
    // the documents' windows go with the area: their documents go first
    if (TheApplicationServer) {
        // Set before the windows get their close events, so that it already holds while they
        // close.
        fClosing = true;
        fArea->closeAllSubWindows();
    }
    // Undone only while this form is the registered host; if another has registered since, its
    // registration stays.
    if (MainWindowHost() == this) {
        UninstallDocumentWindows();
        SetMainWindowHost(nullptr);
    }
    if (TheMainForm == this) TheMainForm = nullptr;
}

void TMainForm::BuildRibbon() {
    // Get may return null for an id, so the users of fItems in this form test the result or pass
    // it on as it is.
    fItems = BuildRibbonItems(*fRibbon, &RibbonImages());
    ApplyCommandIcons(*fRibbon);
    fRibbon->SetApplicationCaption(ApplicationButtonCaption());
    // the capture buttons wait for a camera: their controllers enable them
    using namespace RibbonItem;
    for (auto id : {HomeLiveViewBtn, ImageAcquireBtn, ImageAbortBtn, ImageAutoExposeBtn, ImageLiveViewBtn,
                    MovieAcquireBtn, MovieAbortBtn, MovieAutoExposeBtn, MovieLiveViewBtn, MovieProgressStopRecordBtn,
                    MovieProgressAbortBtn, MovieProgressPreviewMovieBtn})
        if (QAction* item = fItems.Get(id)) item->setEnabled(false);
    connect(fRibbon, &TRibbonFrame::ApplicationButtonClicked, this, [this] { Guarded([this] { ApplicationMenuClick(); }); });
    // the window's commands that have keys but no button
    auto command = [this](const char* Name, const TResourceString& Caption) {
        // These actions are children of the form, which deletes them. Their keys and tips come
        // later, when BindHandlers passes them to ApplyRibbonTips.
        auto* item = new QAction(ResourceText(Caption), this);
        item->setObjectName(QString::fromLatin1(Name));
        return item;
    };
    // The three commands are made with the ribbon so that they exist before BindHandlers connects
    // them and ApplyTexts sets their captions again.
    fCloseDocumentCmd = command("CloseDocumentCmd", SMainCloseDocument);
    fZoomInCmd = command("ZoomInCmd", SMainZoomIn);
    fZoomOutCmd = command("ZoomOutCmd", SMainZoomOut);
}

void TMainForm::BuildStatusBar() {
    fStatusBar = new TStatusPanelBar(5, this);
    fStatusBar->setObjectName(QStringLiteral("StatusBar"));
    fZoomTrack = new TZoomTrackBar(fStatusBar);
    fZoomTrack->setObjectName(QStringLiteral("ZoomTrack"));
    // A permanent widget stands at the right end of a Qt status bar and is not covered by
    // temporary messages, so the zoom track stays usable while one shows.
    fStatusBar->addPermanentWidget(fZoomTrack);
    setStatusBar(fStatusBar);
}

// Returns the document's own widget and not the frame that the area puts around it; null while no
// document window is active.
QWidget* TMainForm::ActiveChild() const {
    QMdiSubWindow* sub = fArea->activeSubWindow();
    return sub ? sub->widget() : nullptr;
}

// Gives the visible document area less a margin of 2 on each side. QRect's right and bottom name
// the last pixel inside, while TRect's lie one past it, hence the + 1. A viewport of 800 by 600
// becomes 2..797 by 2..597 and leaves as {2, 2, 798, 598}, which is 796 wide and 596 high.
TRect TMainForm::ActiveRect() const {
    const QRect r = fArea->viewport()->rect().adjusted(2, 2, -2, -2);
    return TRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

// The value call gives an empty icon for an index that is not there instead of failing.
QIcon TMainForm::AltImage(int Index) const { return AltImages().value(Index); }

// Points to the shared list of large images; the caller does not own it.
const TImageList* TMainForm::LargeImages() const { return &LargeImageList(); }

// Hiding is enough to return to the documents: the view merely lay over them. The Hide event it
// causes makes eventFilter bring the kept-above windows forward again.
void TMainForm::CloseBackstage() { fBackstage->hide(); }

// Makes the helpers in an order that their links require: the language helper is given the status
// and ribbon helpers, so it comes after both. A helper here gets its widgets before AddEvents, so
// that no event finds it without them.
void TMainForm::CreateHelpers() {
    // 1. the status bar
    fStatusHelper = std::make_unique<TStatusHelper>();
    fStatusHelper->SetStatusBar(fStatusBar);
    fStatusHelper->SetZoomBar(fZoomTrack);
    fStatusBar->SetImages(StatusImages());
    fStatusHelper->ClearPanels();
    fStatusHelper->AddEvents();
    // 2. the ribbon's document items
    fRibbonHelper = std::make_unique<TRibbonHelper>();
    fRibbonHelper->Items() = RibbonHelperItems(fItems, &RibbonImages());
    // Set after the line above, which replaces the whole set of items; the other way round the
    // alert manager would be lost.
    fRibbonHelper->Items().Alert = fSystemAlerts;
    fRibbonHelper->AddEvents();
    // 3. the merges of camera frames and of open images
    using namespace RibbonItem;
    fSnapMerge = MakeAssist<TSnapMerge>(fItems.Get(SnapMergeRedBtn), fItems.Get(SnapMergeGreenBtn),
                                        fItems.Get(SnapMergeBlueBtn), fItems.Get(SnapMergeWhiteBtn),
                                        fItems.Get(SnapMergeFinishBtn), 2);
    fSnapMerge->SetAlert(fSystemAlerts);
    fStaticMerge = std::make_unique<TStaticMerge>(fItems.Get(MergeRedCmd), fItems.Get(MergeGreenCmd),
                                                  fItems.Get(MergeBlueCmd), fItems.Get(MergeWhiteCmd),
                                                  fItems.Get(MergeFinishCmd));
    fStaticMerge->SetAlert(fSystemAlerts);
    // 4. the About page and the update checks
    fAboutHelper = std::make_unique<TAboutHelper>();
    fAboutHelper->SetPage(*fBackstage->AboutPage());
    fAboutHelper->SetTrayControls(fTrayIcon);
    fAboutHelper->AddEvents();
    // 5. the recent documents
    fRecentHelper = std::make_unique<TRecentList>();
    // A failed read is reported and the start goes on, with whatever entries the list has by then.
    Guarded([this] { fRecentHelper->ReadFromRegistry(); });
    // The gallery works on the list that fRecentHelper owns, so FreeHelpers deletes the gallery
    // before it lets the list go.
    auto* gallery = new TRecentGallery(*fRecentHelper);
    gallery->setObjectName(QStringLiteral("RecentCtrl"));
    // Takes the view away first, so that the document to be opened is not hidden beneath it.
    gallery->OnBeforeOpen = [this] { CloseBackstage(); };
    fBackstage->SetRecentWidget(gallery);
    if (TheApplicationServer) fRecentHelper->AddEvents(TheApplicationServer);
    // 6. the languages
    fLanguageHelper = std::make_unique<TMainLanguageHelper>();
    fLanguageHelper->SetRibbon(fRibbon);
    fLanguageHelper->SetStatusHelper(fStatusHelper.get());
    fLanguageHelper->SetRibbonHelper(fRibbonHelper.get());
    fLanguageHelper->AddEvents();
    // 7. the image tools
    fToolsHelper = std::make_unique<TToolsHelper>();
    fToolsHelper->Buttons() = ToolButtons(fItems);
    fToolsHelper->AddEvents();
}

// The counterpart of CreateHelpers. Each block tests its pointer first or moves a pointer that may
// be null, so a second call does nothing.
void TMainForm::FreeHelpers() {
    // each helper lets go of its events, its variable is cleared, then it goes
    if (fStatusHelper) {
        fStatusHelper->RemoveEvents();
        // The local dies at the end of the block, when the member is already null. Whatever its
        // destructor sets off finds no helper through the form.
        auto gone = std::move(fStatusHelper);
    }
    if (fRibbonHelper) {
        fRibbonHelper->RemoveEvents();
        auto gone = std::move(fRibbonHelper);
    }
    { auto gone = std::move(fSnapMerge); }
    { auto gone = std::move(fStaticMerge); }
    if (fAboutHelper) {
        fAboutHelper->RemoveEvents();
        auto gone = std::move(fAboutHelper);
    }
    if (fRecentHelper) {
        // the list is saved while it still holds every entry, then unhooked
        Guarded([this] { fRecentHelper->SaveToRegistry(); });
        fRecentHelper->RemoveEvents();
        // SetRecentWidget put the gallery somewhere under the backstage, so it is found by the
        // object name that CreateHelpers gave it; the two names have to stay equal. It goes here
        // and not with the backstage, because the list it shows is destroyed on the next line.
        if (auto* gallery = fBackstage->findChild<TRecentGallery*>(QStringLiteral("RecentCtrl"))) delete gallery;
        auto gone = std::move(fRecentHelper);
    }
    if (fLanguageHelper) {
        fLanguageHelper->RemoveEvents();
        auto gone = std::move(fLanguageHelper);
    }
    if (fToolsHelper) {
        fToolsHelper->RemoveEvents();
        auto gone = std::move(fToolsHelper);
    }
}

// Null before CreateHelpers and after FreeHelpers; the form keeps the ownership.
TSnapMerge* TMainForm::SnapMerge() const { return fSnapMerge.get(); }

void TMainForm::BindMonoButtons() {
    // Ties a ribbon item to a method of the ribbon helper. The item itself is passed on as the
    // sender, and an item that does not exist is skipped.
    auto bind = [this](auto Id, void (TRibbonHelper::*Handler)(QObject*)) {
        QAction* item = fItems.Get(Id);
        if (!item) return;
        // The helper is looked up at the moment of the click and not captured, because FreeHelpers
        // clears it while the ribbon's items are still there.
        connect(item, &QAction::triggered, this, [this, item, Handler] {
            Guarded([this, item, Handler] {
                if (fRibbonHelper) (fRibbonHelper.get()->*Handler)(item);
            });
        });
    };
    // The button that opens the choice and the CIE entry share one handler, so a plain click
    // converts by luminance.
    bind(RibbonItem::ColorToMonoBtn, &TRibbonHelper::ColorToLuminanceClick);
    bind(RibbonItem::MonoCieBtn, &TRibbonHelper::ColorToLuminanceClick);
    bind(RibbonItem::MonoHsiBtn, &TRibbonHelper::ColorToIntensityClick);
    bind(RibbonItem::MonoHlsBtn, &TRibbonHelper::ColorToLightnessClick);
}

// Connects the ribbon, the backstage, the tray icon and the form's own commands to their handlers.
// The constructor calls it once; a second call would connect the signals again and run the
// handlers twice for a click.
void TMainForm::BindHandlers() {
    // Skips an id without an item, so a button missing from the ribbon leaves its handler unused
    // and does no other harm.
    auto on = [this](auto Id, void (TMainForm::*Handler)()) {
        if (QAction* item = fItems.Get(Id))
            connect(item, &QAction::triggered, this, [this, Handler] { Guarded([this, Handler] { (this->*Handler)(); }); });
    };
    on(RibbonItem::QuickOpenBtn, &TMainForm::QuickOpenBtnClick);
    on(RibbonItem::QuickSaveBtn, &TMainForm::QuickSaveBtnClick);
    on(RibbonItem::QuickSaveDefaultBtn, &TMainForm::QuickSaveDefaultBtnClick);
    on(RibbonItem::ImageConfigureProfileBtn, &TMainForm::ImageConfigureProfileClick);
    on(RibbonItem::MovieConfigureProfileBtn, &TMainForm::MovieConfigureProfileClick);
    on(RibbonItem::ImageLiveLinksConfigureBtn, &TMainForm::ConfigureLiveLinksClick);
    on(RibbonItem::MovieLiveLinksConfigureBtn, &TMainForm::ConfigureLiveLinksClick);
    on(RibbonItem::ImageDestinationConfigureBtn, &TMainForm::ConfigureDefaultFolderClick);
    // Needs no test for null, since it is used for the three actions that BuildRibbon makes
    // itself.
    auto command = [this](QAction* Item, void (TMainForm::*Handler)()) {
        connect(Item, &QAction::triggered, this, [this, Handler] { Guarded([this, Handler] { (this->*Handler)(); }); });
    };
    command(fCloseDocumentCmd, &TMainForm::CloseDocumentClick);
    // a document window's own menu would share the close keys, and Qt runs no shared key
    connect(fArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* Sub) {
        // Qt also sends this signal with a null window when no document window is active any more,
        // and a window may have no system menu.
        if (!Sub || !Sub->systemMenu()) return;
        // Read at each activation and not once, because the close command gets its keys from
        // ApplyRibbonTips further down, after this connection is made.
        const QList<QKeySequence> taken = fCloseDocumentCmd->shortcuts();
        for (QAction* item : Sub->systemMenu()->actions()) {
            QList<QKeySequence> keys = item->shortcuts();
            // Takes away just the keys that clash and writes the list back only if one was
            // removed. If both the command and the menu's Close have Ctrl+F4, Close is left
            // without that key but still works by click, and its other keys stay.
            if (keys.removeIf([&](const QKeySequence& K) { return taken.contains(K); }) > 0) item->setShortcuts(keys);
        }
    });
    command(fZoomInCmd, &TMainForm::ZoomInClick);
    command(fZoomOutCmd, &TMainForm::ZoomOutClick);

    // screen tips and keys; the first band of four shows their state
    ApplyRibbonTips(fItems, this, {fCloseDocumentCmd, fZoomInCmd, fZoomOutCmd});
    ApplyBackstageTips(*fBackstage);
    // The title is given as a function, because the undo hint changes with the work done and a
    // fixed text would soon be out of date.
    SetScreenTipTitle(fItems.Get(RibbonItem::QuickUndoBtn), [] { return QString::fromStdString(UndoScreenTip()); });
    SetScreenTipTitle(fItems.Get(RibbonItem::QuickRedoBtn), [] { return QString::fromStdString(RedoScreenTip()); });
    // The chosen colour is held by the gallery, not by the button, so the tip reads it there;
    // without a gallery the text is empty.
    SetScreenTipTitle(fItems.Get(RibbonItem::TintBtn), [this] {
        auto* g = fItems.Get(RibbonItem::TintGallery);
        return g ? QString::fromStdString(TintScreenTip(QColorToColor(g->SelectedColor()))) : QString();
    });
    // without a saved scale bar the caption stands
    SetScreenTipTitle(fItems.Get(RibbonItem::ManualScaleBarBtn), [] {
        // Tests the name here because ScaleBarScreenTip would otherwise put empty brackets into
        // the tip.
        const bool saved = TheApplicationServer && TheApplicationServer->ScaleBars() &&
                           !TheApplicationServer->ScaleBars()->ActiveName().empty();
        return saved ? QString::fromStdString(ScaleBarScreenTip()) : QString();
    });

    // the colour galleries' custom colours
    for (auto id :
         {RibbonItem::TintGallery, RibbonItem::MovieProgressSaturationGallery, RibbonItem::MovieProgressTintGallery})
        if (auto* g = fItems.Get(id)) g->SetCustomColorSetProvider(CustomTintColors);

    // Both a command tab and a page tab arrive here; BackstageTabClick tells them apart.
    connect(fBackstage, &TMainBackstage::TabClick, this,
            [this](TBackstageTab Tab) { Guarded([this, Tab] { BackstageTabClick(Tab); }); });
    connect(fBackstage, &TMainBackstage::BackClick, this, [this] { CloseBackstage(); });
    connect(fBackstage, &TMainBackstage::WebLinkClick, this,
            [](TWebLabel* Label) { Guarded([Label] { WebLogoClick(Label); }); });
    // This is a plain QLabel, which has no signal for a click, so eventFilter watches it for a
    // released mouse button. The label may be absent.
    if (QLabel* more = fBackstage->CameraPage()->MoreLabel()) {
        more->setCursor(Qt::PointingHandCursor);
        more->installEventFilter(this);
    }
    // There may be no tray icon to connect to; the rest of the form works without it.
    if (QSystemTrayIcon* tray = fTrayIcon->TrayIcon())
        connect(tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason Reason) {
            // Other ways of activating the icon, such as a single click or the context menu, are
            // left alone here.
            if (Reason == QSystemTrayIcon::DoubleClick) Guarded([this] { TrayIconDblClick(); });
        });
}

// Runs at the end of the constructor and again from changeEvent when the language changes. It sets
// texts that were loaded once and would otherwise stay in the old language.
void TMainForm::ApplyTexts() {
    fRibbon->SetApplicationCaption(ApplicationButtonCaption());
    fCloseDocumentCmd->setText(ResourceText(SMainCloseDocument));
    fZoomInCmd->setText(ResourceText(SMainZoomIn));
    fZoomOutCmd->setText(ResourceText(SMainZoomOut));
    // the unlink notices' buttons, in the language in force for the notices to come
    if (fLiveLinkAlerts) fLiveLinkAlerts->SetButtons(LiveLinkAlertButtons());
}

// Makes the controllers that tie ribbon items, backstage lists and notices to the camera. The
// constructor does not call it, so until it has run Assist returns null and the capture buttons
// stay disabled as BuildRibbon left them. The helpers have to exist first, since a snap and merge
// passes through fSnapMerge.
void TMainForm::CreateAssists() {
    // A second call changes nothing; a new set needs FreeAssists first.
    if (fAssists) return;
    // The set is built in a local and becomes fAssists at the very end. If one controller throws
    // while it is made, those before it are destroyed with the local and the form still counts as
    // having none.
    auto assists = std::make_unique<TMainAssists>();
    TMainAssists& a = *assists;
    const TRibbonItems& i = fItems;
    using namespace RibbonItem;
    auto autoHide = [](auto* Assist) { Assist->SetAutoHide(true); };
    // the drop-downs draw their states from the ribbon's images
    auto withImages = [](auto* Assist) {
        // Returns the controller it was given, so that calls can be nested: a colour drop-down
        // goes through Add, then withImages, then autoHide.
        Assist->SetImages(&RibbonImages());
        return Assist;
    };
    // the track bar shows no number: its label names the gain and gives its value
    auto emGainLabel = [](TAssistDXLabel* Assist) {
        Assist->SetAutoHide(true);
        Assist->SetLabelOptions(TLabelOptions{loName, loValue});
    };
    // Given to the controllers that start and stop a recording, together with the same two tabs,
    // so that both work on the same parts of the ribbon.
    TRibbonContext* movieTools = i.Get(RibbonItem::MovieToolsContext);
    TBackstageCameraPage* cameras = fBackstage->CameraPage();

    // The form itself is the host that the camera gallery talks to; the cast names which of its
    // bases is meant.
    a.Add("fAssistBackstageCameraGallery",
          MakeAssist<TAssistBackstageCameraGallery>(static_cast<TBackstageHost*>(this), cameras->Gallery()));
    a.Add("fAssistBackstageCameraProperties", MakeAssist<TAssistBackstageCameraProperties>(cameras->PropertiesList()));
    a.Add("fAssistBackstageZorvik", MakeAssist<TAssistBackstageZorvik>(cameras->VersionLabel()));
    a.Add("fAssistAlertLiveLinkAutoUnlink", MakeAssist<TAssistAlertLiveLinkAutoUnlink>(fLiveLinkAlerts));
    a.Add("fAssistHomeLiveView", MakeAssist<TAssistLiveView>(i.Get(HomeLiveViewBtn), nullptr));
    a.Add("fAssistImageAcquire", MakeAssist<TAssistAcquireImage>(i.Get(ImageAcquireBtn), ImageProfile));
    a.Add("fAssistImageCaptureRegionDropDown",
          MakeAssist<TAssistCaptureRegionDropDown>(i.Get(ImageROIMenu), i.Get(ImageROIMenuCCDBtn),
                                                   i.Get(ImageROIMenuROIBtn), ImageProfile));
    a.Add("fAssistImageLiveView", MakeAssist<TAssistLiveView>(i.Get(ImageLiveViewBtn), nullptr));
    // The one controller that is also kept by type, because the snap and merge handler below needs
    // more than the base class offers.
    a.ImageLiveLinks = withImages(a.Add(
        "fAssistImageLiveLinks",
        MakeAssist<TAssistLiveLinksDropDown>(
            i.Get(ImageLiveLinksBtn), i.Get(ImageLiveLinksBinningBtn), i.Get(ImageLiveLinksCaptureRegionBtn),
            i.Get(ImageLiveLinksClearingBtn), i.Get(ImageLiveLinksColorBalanceBtn), i.Get(ImageLiveLinksColorOutputBtn),
            i.Get(ImageLiveLinksExposureBtn), i.Get(ImageLiveLinksReadoutBtn), nullptr, i.Get(ImageLiveLinksLinkAllBtn),
            i.Get(ImageLiveLinksLinkNoneBtn), ImageProfile)));
    a.Add("fAssistImageAbort", MakeAssist<TAssistAbortImage>(i.Get(ImageAbortBtn)));
    a.Add("fAssistImageAutoName",
          MakeAssist<TAssistAutoNameButtonDropDown>(i.Get(ImageAutoNameBtn), i.Get(ImageAutoNamePrefixEdit),
                                                    i.Get(ImageAutoNameSimplifiedBtn), i.Get(ImageAutoNameAdvancedBtn),
                                                    i.Get(ImageAutoNameConfigureBtn)));
    withImages(a.Add("fAssistImageDestination",
                     MakeAssist<TAssistDataDestinationButtonDropDown>(i.Get(ImageDestinationBtn),
                                                                      i.Get(ImageDestinationMemoryBtn),
                                                                      i.Get(ImageDestinationFolderBtn), ImageProfile)));
    autoHide(withImages(a.Add("fAssistImageColor", MakeAssist<TAssistColorButtonDropDown>(
                                                       i.Get(ImageColorBtn), i.Get(ImageColorOutputColorBtn),
                                                       i.Get(ImageColorOutputMonoBtn), i.Get(ImageColorOutputRawBtn),
                                                       ImageProfile))));
    a.Add("fAssistImageColorBalances",
          MakeAssist<TAssistColorBalanceButtons>(i.Get(ImageColorBalanceHalogenBtn), i.Get(ImageColorBalanceLEDBtn),
                                                 i.Get(ImageColorBalanceDaylightBtn), i.Get(ImageColorBalanceManualBtn),
                                                 ImageProfile));
    a.Add("fAssistImageAutoExpose", MakeAssist<TAssistAutoExpose>(i.Get(ImageAutoExposeBtn), ImageProfile));
    a.Add("fAssistImageExpTime", MakeAssist<TAssistExposureTimeEdit>(i.Get(ImageExpTimeEdit), ImageProfile));
    a.Add("fAssistImageBinning", MakeAssist<TAssistDXComboBox>(i.Get(ImageBinningList), BinningParamId, ImageProfile));
    a.Add("fAssistImageReadout",
          MakeAssist<TAssistReadoutEdit>(i.Get(RibbonItem::ImageReadoutEdit), ImageProfile));
    a.Add("fAssistImageClearing",
          MakeAssist<TAssistDXComboBox>(i.Get(ImageClearList), ClearingModeParamId, ImageProfile));
    a.Add("fAssistImageTrigger",
          MakeAssist<TAssistImageTriggerButtonDropDown>(i.Get(ImageTriggerBtn), i.Get(ImageTriggerTimedExposureBtn),
                                                        i.Get(ImageTriggerTriggerImageBtn),
                                                        i.Get(ImageTriggerTriggerImageExposureBtn), ImageProfile));
    // The track bar and the label after it are given the same parameter and profile, and both hide
    // on their own, so the value shown belongs to the bar beside it.
    autoHide(a.Add("fAssistImageEMGain",
                   MakeAssist<TAssistDXTrackBarInteger>(i.Get(RibbonItem::ImageEMGainTrackBar),
                                                        EMGainParamId, ImageProfile)));
    emGainLabel(a.Add("fAssistImageEMGainLabel",
                      MakeAssist<TAssistDXLabel>(i.Get(ImageEMGainStatic), EMGainParamId, ImageProfile)));
    // Connected once the controller is stored in a.ImageLiveLinks. The handler reads it through
    // fAssists, so it does nothing until the set is handed over at the end. The movie tab's
    // drop-down gets no such handler.
    a.ImageLiveLinks->OnSnapAndMerge = [this](TObject* Sender) { HandleSnapAndMerge(Sender); };

    a.Add("fAssistMovieAcquire", MakeAssist<TAssistRecordMovie>(i.Get(MovieAcquireBtn), fRibbon, i.Get(MovieTab),
                                                                i.Get(MovieProgressTab), movieTools, MovieProfile));
    a.Add("fAssistMovieCaptureRegionDropDown",
          MakeAssist<TAssistCaptureRegionDropDown>(i.Get(MovieROIMenu), i.Get(MovieROIMenuCCDBtn),
                                                   i.Get(MovieROIMenuROIBtn), MovieProfile));
    a.Add("fAssistMovieLiveView", MakeAssist<TAssistLiveView>(i.Get(MovieLiveViewBtn), nullptr));
    withImages(a.Add(
        "fAssistMovieLiveLinks",
        MakeAssist<TAssistLiveLinksDropDown>(
            i.Get(MovieLiveLinksBtn), i.Get(MovieLiveLinksBinningBtn), i.Get(MovieLiveLinksCaptureRegionBtn),
            i.Get(MovieLiveLinksClearingBtn), i.Get(MovieLiveLinksColorBalanceBtn), i.Get(MovieLiveLinksColorOutputBtn),
            i.Get(MovieLiveLinksExposureBtn), i.Get(MovieLiveLinksReadoutBtn), nullptr, i.Get(MovieLiveLinksLinkAllBtn),
            i.Get(MovieLiveLinksLinkNoneBtn), MovieProfile)));
    a.Add("fAssistMovieAbort", MakeAssist<TAssistAbortMovie>(i.Get(MovieAbortBtn)));
    a.Add("fAssistMovieAutoName",
          MakeAssist<TAssistAutoNameButtonDropDown>(i.Get(MovieAutoNameBtn), i.Get(MovieAutoNamePrefixEdit),
                                                    i.Get(MovieAutoNameSimplifiedBtn), i.Get(MovieAutoNameAdvancedBtn),
                                                    i.Get(MovieAutoNameConfigureBtn)));
    autoHide(withImages(a.Add("fAssistMovieColor", MakeAssist<TAssistColorButtonDropDown>(
                                                       i.Get(MovieColorBtn), i.Get(MovieColorOutputColorBtn),
                                                       i.Get(MovieColorOutputMonoBtn), i.Get(MovieColorOutputRawBtn),
                                                       MovieProfile))));
    a.Add("fAssistMovieColorBalances",
          MakeAssist<TAssistColorBalanceButtons>(i.Get(MovieColorBalanceHalogenBtn), i.Get(MovieColorBalanceLEDBtn),
                                                 i.Get(MovieColorBalanceDaylightBtn), i.Get(MovieColorBalanceManualBtn),
                                                 MovieProfile));
    // This drop-down is given the duration and frame-count items that the next two controllers
    // also use, so a change to the ids has to be made in both places.
    a.Add("fAssistMovieMovieLength",
          MakeAssist<TAssistMovieLengthButtonDropDown>(
              i.Get(MovieLengthBtn), i.Get(MovieLengthElapsedTimeBtn), i.Get(MovieLengthFrameCountBtn),
              i.Get(MovieLengthUnlimitedBtn), i.Get(MovieLengthCircularBtn), i.Get(MovieDurationStatic),
              i.Get(MovieDurationEdit), i.Get(MovieFramesStatic), i.Get(MovieFramesEdit), MovieProfile));
    a.Add("fAssistMovieMovieDuration", MakeAssist<TAssistMovieDurationEdit>(i.Get(MovieDurationStatic),
                                                                            i.Get(MovieDurationEdit), MovieProfile));
    a.Add("fAssistMovieMovieFrameCount",
          MakeAssist<TAssistMovieFrameCountEdit>(i.Get(MovieFramesStatic), i.Get(MovieFramesEdit), MovieProfile));
    // Shares its interval label and edit with the time-lapse controller that follows.
    a.Add("fAssistMovieMovieTrigger",
          MakeAssist<TAssistMovieTriggerButtonDropDown>(
              i.Get(MovieTriggerBtn), i.Get(MovieTriggerTimeLapseBtn), i.Get(MovieTriggerNoDelayBtn),
              i.Get(MovieTriggerFirstFrameBtn), i.Get(MovieTriggerFirstFrameTimeLapseBtn), i.Get(MovieTriggerEachFrameBtn),
              i.Get(MovieTriggerEachFrameExposureBtn), i.Get(MovieTriggerIntervalStatic),
              i.Get(MovieTriggerIntervalEdit), MovieProfile));
    a.Add("fAssistMovieTimeLapseInterval",
          MakeAssist<TAssistMovieTimeLapseIntervalEdit>(i.Get(MovieTriggerIntervalStatic),
                                                        i.Get(MovieTriggerIntervalEdit), MovieProfile));
    a.Add("fAssistMovieAutoExpose", MakeAssist<TAssistAutoExpose>(i.Get(MovieAutoExposeBtn), MovieProfile));
    a.Add("fAssistMovieExpTime", MakeAssist<TAssistExposureTimeEdit>(i.Get(MovieExpTimeEdit), MovieProfile));
    // The same class and parameter as for the image tab; the profile number alone makes it work on
    // the movie settings.
    a.Add("fAssistMovieBinning", MakeAssist<TAssistDXComboBox>(i.Get(MovieBinningList), BinningParamId, MovieProfile));
    a.Add("fAssistMovieReadout",
          MakeAssist<TAssistReadoutEdit>(i.Get(RibbonItem::MovieReadoutEdit), MovieProfile));
    a.Add("fAssistMovieClearing",
          MakeAssist<TAssistDXComboBox>(i.Get(MovieClearList), ClearingModeParamId, MovieProfile));
    autoHide(a.Add("fAssistMovieEMGain",
                   MakeAssist<TAssistDXTrackBarInteger>(i.Get(RibbonItem::MovieEMGainTrackBar),
                                                        EMGainParamId, MovieProfile)));
    emGainLabel(a.Add("fAssistMovieEMGainLabel",
                      MakeAssist<TAssistDXLabel>(i.Get(MovieEMGainStatic), EMGainParamId, MovieProfile)));
    a.Add("fAssistMovieProgressStopRecord",
          MakeAssist<TAssistStopRecordMovie>(i.Get(MovieProgressStopRecordBtn), fRibbon, i.Get(MovieTab),
                                             i.Get(MovieProgressTab), movieTools, MovieProfile));
    // The running recording has an abort button of its own on the progress tab, with a controller
    // separate from the movie tab's.
    a.Add("fAssistMovieProgressAbort", MakeAssist<TAssistAbortMovie>(i.Get(MovieProgressAbortBtn)));
    a.Add("fAssistMovieProgressPreviewMovie", MakeAssist<TAssistPreviewMovie>(i.Get(MovieProgressPreviewMovieBtn)));
    a.Add("fAssistMovieProgressStatus", MakeAssist<TAssistMovieStatusNotify>(i.Get(MovieProgressStatusStatic),
                                                                             i.Get(MovieProgressStatusLabel)));
    a.Add("fAssistMovieProgressFrameCount",
          MakeAssist<TAssistMovieStatusFrameCount>(i.Get(MovieProgressFrameCountStatic),
                                                   i.Get(MovieProgressFrameCountLabel)));
    a.Add("fAssistMovieProgressElapsedTime",
          MakeAssist<TAssistMovieStatusElapsedTime>(i.Get(MovieProgressElapsedTimeStatic),
                                                    i.Get(MovieProgressElapsedTimeLabel)));
    a.Add("fAssistMovieProgressInstruments",
          MakeAssist<TAssistMoviePreviewInstruments>(i.Get(MovieProgressHistogramCheck), i.Get(MovieProgressStatisticsCheck),
                                                     i.Get(MovieProgressLineProfileCheck)));
    a.Add("fAssistMovieProgressTools", MakeAssist<TAssistMoviePreviewTools>(i.Get(MovieProgressSelectTool),
                                                                            i.Get(MovieProgressLineProfileTool)));
    a.Add("fAssistMovieProgressSaturation",
          MakeAssist<TAssistMoviePreviewSaturation>(i.Get(MovieProgressSaturatedPixelsBtn),
                                                    i.Get(MovieProgressSaturationGallery),
                                                    i.Get(MovieProgressSaturationMenu)));
    a.Add("fAssistMovieProgressTinting",
          MakeAssist<TAssistMoviePreviewTinting>(i.Get(MovieProgressTintImageBtn), i.Get(MovieProgressTintGallery),
                                                 i.Get(MovieProgressTintMenu)));
    a.Add("fAssistConvertToElectrons",
          MakeAssist<TAssistConvertToElectrons>(i.Get(ConvertToElectronsBtn), i.Get(ConvertToElectronsBiasEdit),
                                                i.Get(ConvertToElectronsGainEdit),
                                                i.Get(ConvertToElectronsGainWizardBtn)));
    // From here Assist, AssistOrder and HandleSnapAndMerge see the set, complete.
    fAssists = std::move(assists);
}

// Releases the controllers in the order of FreeAssistsOrder, which is not the order they were made
// in. Without a set it does nothing, so the destructor can call it in any case.
void TMainForm::FreeAssists() {
    if (!fAssists) return;
    // the field goes first, so that nothing that arrives meanwhile reaches a controller that goes
    std::unique_ptr<TMainAssists> gone = std::move(fAssists);
    for (const std::string& field : FreeAssistsOrder()) {
        // The entries stay in the list and only their controllers go, so the loop is not disturbed
        // by what it releases.
        for (auto& entry : gone->Made)
            if (entry.first == field) {
                // Cleared before the reset, so that the borrowed pointer does not outlive its
                // controller.
                if (entry.second.get() == gone->ImageLiveLinks) gone->ImageLiveLinks = nullptr;
                entry.second.reset();
            }
    }
}

// Null before CreateAssists, from the start of FreeAssists on, and for a name that is not in the
// set.
TAssistObject* TMainForm::Assist(std::string_view Field) const { return fAssists ? fAssists->Find(Field) : nullptr; }

// The names in the order of creation. It differs from the release order:
// fAssistAlertLiveLinkAutoUnlink is fourth here and fifth in FreeAssistsOrder.
std::vector<std::string> TMainForm::AssistOrder() const {
    std::vector<std::string> out;
    if (fAssists)
        for (const auto& [name, assist] : fAssists->Made) out.push_back(name);
    return out;
}

// Hands the profile chosen in the image tab's live-link drop-down to the merge object. The three
// tests cover the times when the helpers or the controllers are not there; the sender is not
// needed, since the controller is reached through the set.
void TMainForm::HandleSnapAndMerge(TObject*) {
    if (!fSnapMerge || !fAssists || !fAssists->ImageLiveLinks) return;
    fSnapMerge->SetSnapProfile(fAssists->ImageLiveLinks->SnapAndMergeProfile());
}

// ---------------------------------------------------------------------------
// The backstage view

bool TMainForm::BackstageVisible() const { return fBackstage->isVisible(); }

// An open ribbon menu is closed first, so that it does not stay in front of the view. The page is
// chosen before the view shows, so no other page appears for a moment.
void TMainForm::OpenBackstage(TBackstageTab Tab) {
    TRibbonFrame::CloseMenus();
    fBackstage->SetActiveTab(Tab);
    // A hidden view is not resized with the window, so its place is worked out afresh at each
    // opening.
    fBackstage->setGeometry(BackstageRect());
    fBackstage->show();
    // The view is a sibling of the ribbon and the document area and covers them only when it is on
    // top of the stack.
    fBackstage->raise();
    fBackstage->setFocus();
}

// Keeps an open view over the whole window; a hidden one gets its size from OpenBackstage.
void TMainForm::resizeEvent(QResizeEvent* Event) {
    QMainWindow::resizeEvent(Event);
    if (fBackstage->isVisible()) fBackstage->setGeometry(BackstageRect());
}

// The window above its status bar: a save started from the view shows its
// progress there.
QRect TMainForm::BackstageRect() const {
    QRect area = rect();
    // QRect's bottom is the last row inside, so the view has to end one row above the bar: with
    // the bar's top at 796 the bottom becomes 795, which makes 796 rows. With a hidden bar the
    // view takes the full height.
    if (fStatusBar && fStatusBar->isVisible()) area.setBottom(fStatusBar->geometry().top() - 1);
    return area;
}

void TMainForm::showEvent(QShowEvent* Event) {
    QMainWindow::showEvent(Event);
    // a restore from the task bar is no showing of the form's own
    if (Event->spontaneous() || !fRibbonHelper) return;
    // Runs for a show that the program asked for, and again if the form is hidden and shown once
    // more. Guarded keeps a failure here from leaving the event handler.
    Guarded([this] { fRibbonHelper->SetStartupTabs(fItems.Get(RibbonItem::AcquireTab)); });
}

// Opens the view on the page the user last clicked; before there is one, on Recent if the list has
// entries and on About if not. Someone who last looked at Cameras gets Cameras again, even with
// recent documents in the list.
void TMainForm::ApplicationMenuClick() {
    if (fAboutHelper) fAboutHelper->PreparePanel();
    TBackstageTab tab = TBackstageTab::About;
    if (fLastBackstage)
        tab = *fLastBackstage;
    else if (fRecentHelper && fRecentHelper->Count() > 0)
        tab = TBackstageTab::Recent;
    OpenBackstage(tab);
}

// Runs the command behind a tab, or remembers the tab if it is a page. The three saves leave the
// view open, so their progress can be seen in the status bar below it, and do nothing without an
// active document.
void TMainForm::BackstageTabClick(TBackstageTab Tab) {
    switch (Tab) {
        case TBackstageTab::Open:
            // Closed before the file dialog comes, so the opened images are in sight at once. The
            // reset of the tab at the end is skipped then, since OpenBackstage selects a tab
            // anyway.
            CloseBackstage();
            OpenImageFiles(true);
            break;
        case TBackstageTab::Save:
            if (TAgentInterface* doc = ActiveDocument()) QuickSave(doc);
            break;
        case TBackstageTab::SaveDefault:
            if (TAgentInterface* doc = ActiveDocument()) SaveToDefaultFolder(doc);
            break;
        case TBackstageTab::SaveAs:
            if (TAgentInterface* doc = ActiveDocument()) SaveAgentAs(doc);
            break;
        case TBackstageTab::Options:
            CloseBackstage();
            ShowOptions(false);
            break;
        // Page tabs end here. Only they are remembered, so a command never becomes the page that
        // the application button opens.
        default: fLastBackstage = Tab; return;
    }
    // a command tab is no page: the view shows the page it showed before
    if (BackstageVisible()) fBackstage->SetActiveTab(fLastBackstage.value_or(TBackstageTab::About));
}

// Runs the options dialog until the user closes it. The helpers are passed as plain pointers and
// remain the form's.
void TMainForm::ShowOptions(bool SavePage) {
    TOptionsForm dialog(this);
    dialog.setModal(true);
    dialog.SetRibbonHelper(fRibbonHelper.get());
    dialog.SetLanguageHelper(fLanguageHelper.get());
    // Looks for the save page by object name or tab text; if none matches, the dialog stays on the
    // page it opens with.
    if (SavePage)
        for (int p = 0; p < dialog.Pages()->count(); ++p)
            if (dialog.Pages()->widget(p)->objectName() == QLatin1String("SavePage") ||
                dialog.Pages()->tabText(p) == QLatin1String("Save"))
                dialog.Pages()->setCurrentIndex(p);
    dialog.exec();
}

void TMainForm::QuickOpenBtnClick() { OpenImageFiles(true); }

void TMainForm::CloseDocumentClick() {
    // the backstage lies over the documents: the key is not theirs then
    if (BackstageVisible()) return;
    // Asks the window to close as a click on its close button would, so the window can still
    // refuse.
    if (QMdiSubWindow* sub = fArea->activeSubWindow()) sub->close();
}

void TMainForm::ZoomInClick() {
    // Doubles the zoom up to MaxZoom. The product is taken in 64 bits because a large zoom would
    // overflow before the limit applies: 1,500,000,000 doubled is beyond the 32-bit maximum of
    // 2,147,483,647.
    if (TArrayViewer* viewer = ActiveImageViewer())
        viewer->SetZoom(std::int32_t(std::min<std::int64_t>(2 * std::int64_t(viewer->Zoom()), TArrayViewer::MaxZoom)));
}

void TMainForm::ZoomOutClick() {
    // Halves in whole numbers and stops at MinZoom, so it does not always undo a zoom in reverse:
    // 5 becomes 2, and zooming in again gives 4.
    if (TArrayViewer* viewer = ActiveImageViewer()) viewer->SetZoom(std::max(viewer->Zoom() / 2, TArrayViewer::MinZoom));
}

void TMainForm::QuickSaveBtnClick() {
    if (TAgentInterface* doc = ActiveDocument()) QuickSave(doc);
}

// The notice appears only when SaveToDefaultFolder reports success; no document or a save that
// returns false ends the method without one.
void TMainForm::QuickSaveDefaultBtnClick() {
    TAgentInterface* doc = ActiveDocument();
    if (!doc || !SaveToDefaultFolder(doc)) return;
    // The button's own text serves as the notice's title, so it follows the button's language.
    QAction* button = fItems.Get(RibbonItem::QuickSaveDefaultBtn);
    fSystemAlerts->Show(button ? button->text() : QString(), Q(doc->LongName()), 2);
}

void TMainForm::ImageConfigureProfileClick() {
    // The number is that of ImageProfile above, and the movie handler below passes MovieProfile's
    // 3. Without an explorer window nothing happens.
    if (TZorvikExplorerForm* explorer = ZorvikExplorerForm()) explorer->ShowProfile(2);
}

void TMainForm::MovieConfigureProfileClick() {
    if (TZorvikExplorerForm* explorer = ZorvikExplorerForm()) explorer->ShowProfile(3);
}

void TMainForm::ConfigureLiveLinksClick() {
    if (TZorvikExplorerForm* explorer = ZorvikExplorerForm()) explorer->ShowLiveLinksPage();
}

// The default folder is set on the options dialog's save page, so the dialog opens there.
void TMainForm::ConfigureDefaultFolderClick() { ShowOptions(true); }

void TMainForm::CameraTabsMoreLabelClick() {
    ShowOnScreen(ZorvikExplorerForm());
}

// The tool tip is both what the user reads and the address that opens, so changing a label's hint
// changes where its click leads. An empty hint opens nothing.
void TMainForm::WebLogoClick(QWidget* Sender) {
    if (!Sender) return;
    const std::string address = Sender->toolTip().toStdString();
    if (!address.empty()) ShellOpenFile(address);
}

void TMainForm::TrayIconDblClick() {
    // A minimized window would stay minimized after show alone, so it is restored first; the calls
    // below then bring it to the front and give it the keyboard.
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
    // the page is filled as when the application button opens the view
    if (fAboutHelper) fAboutHelper->PreparePanel();
    // Goes to About whatever page was used last, and leaves fLastBackstage as it is, so the
    // application button still returns to the user's own page.
    OpenBackstage(TBackstageTab::About);
}

bool TMainForm::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::MouseButtonRelease && Watched == fBackstage->CameraPage()->MoreLabel())
        Guarded([this] { CameraTabsMoreLabelClick(); });
    // the backstage covers the main window: the live view and the other
    // windows kept in front of the main window step behind it meanwhile
    if (Watched == fBackstage && (Event->type() == QEvent::Show || Event->type() == QEvent::Hide))
        SetKeptAboveWindowsBehind(Event->type() == QEvent::Show);
    // The event is watched and not consumed: the base class lets it go on to the label or the
    // view.
    return QMainWindow::eventFilter(Watched, Event);
}

// This message and the tray message below are passed on to the About helper; one that arrives
// after FreeHelpers is dropped.
void TMainForm::WMDownloadAbout(TMessage& Message) {
    if (fAboutHelper) fAboutHelper->wmDownloadAbout(Message);
}

void TMainForm::WMDownloadTray(TMessage& Message) {
    if (fAboutHelper) fAboutHelper->wmDownloadTray(Message);
}

// Also false when there is no About helper, as before CreateHelpers or after FreeHelpers.
bool TMainForm::StartDailyUpdateCheck() { return fAboutHelper && fAboutHelper->StartDailyCheck(); }

void TMainForm::DropFiles(const std::vector<std::string>& FileNames) {
    // each file on its own: one that cannot be opened reports its error and
    // the others still open
    for (const std::string& name : FileNames) Guarded([&name] { OpenDroppedFiles({name}); });
}

void TMainForm::dragEnterEvent(QDragEnterEvent* Event) {
    // Qt sends a drop only to a widget that accepted the drag on entering, so drags without
    // addresses are turned away here.
    if (Event->mimeData()->hasUrls()) Event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* Event) {
    // The paths are copied out first, because the event and its data belong to Qt and last only
    // for this call.
    const std::vector<std::string> files = DroppedLocalFiles(*Event->mimeData());
    // Accepted before the files are opened, whatever becomes of them; DropFiles reports errors
    // file by file.
    Event->acceptProposedAction();
    DropFiles(files);
}

void TMainForm::changeEvent(QEvent* Event) {
    QMainWindow::changeEvent(Event);
    // The base class has handled the event by now; other kinds of change need nothing more from
    // the form.
    if (Event->type() == QEvent::LanguageChange) ApplyTexts();
}
