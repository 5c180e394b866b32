#pragma once
// TMainForm: the program's one top-level window. A ribbon (seven tabs, the
// "Movie Tools" context with PROGRESS, the quick-access row and the
// application button "FILE"), the document area in which the image documents'
// windows live, the status bar with its zoom track, and the backstage view
// (TMainBackstage), a page over the whole window that the application button
// opens.
//
// The window is the documents' TMainWindowHost while it exists: the
// constructor installs it (SetMainWindowHost, InstallDocumentWindows), makes
// the helper objects (status, ribbon, snap merge, static merge, about, recent,
// language, tools), binds the colour-to-mono items, registers the live-view
// window and the ribbon's dialogs. The camera controllers of the ribbon and
// the backstage are made by CreateAssists (the deferred start) and freed by
// FreeAssists (the close); FreeHelpers frees the helpers. Both leave their
// fields cleared, so that nothing reaches an object that went.
//
// Start-up and the close sequence (placement, the deferred start's message,
// the close question) drive the window from outside through the public
// operations below. Main thread only.

#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/widgets/MainBackstage.h"
#include "app/widgets/RibbonItems.h"
#include "core/ControlDefs.h"
#include "core/TypeDefs.h"
#include "documents/widgets/MainWindowHost.h"
#include "platform/thread/MessageTarget.h"
#include "ui/camera/AssistControls.h"
#include "ui/camera/widgets/BackstageCamera.h"

class QMdiArea;
class QMimeData;
class TAboutHelper;
class TAlertWindowManager;
class TMainBackstage;
class TMainLanguageHelper;
class TRecentList;
class TRecentGallery;
class TRibbonHelper;
class TSnapMerge;
class TStaticMerge;
class TStatusHelper;
class TStatusPanelBar;
class TToolsHelper;
class TUpdateNotice;
class TZoomTrackBar;
struct TMainAssists;

class TMainForm : public QMainWindow, public TMainWindowHost, public TBackstageHost {
    Q_OBJECT

public:
    explicit TMainForm(QWidget* Parent = nullptr);
    ~TMainForm() override;

    // ---- TMainWindowHost
    QMdiArea* MdiArea() const override { return fArea; }
    QWidget* ActiveChild() const override;
    // The document area less 2 pixels on every side, in the area's
    // coordinates: the client rectangle inset by 2 with its bottom raised by
    // the ribbon's and the status bar's heights, seen from the area.
    TRect ActiveRect() const override;
    bool Closing() const override { return fClosing; }
    QIcon AltImage(int Index) const override;
    // The application closes: true from the accepted close on.
    void SetClosing(bool Value) { fClosing = Value; }

    // ---- TBackstageHost
    void CloseBackstage() override;
    const TImageList* LargeImages() const override;

    // ---- the camera controllers (deferred start, close)
    void CreateAssists();
    void FreeAssists();
    bool AssistsCreated() const { return fAssists != nullptr; }
    // The controllers' class names in the order they were made (empty
    // without controllers).
    std::vector<std::string> AssistOrder() const;
    // The controller of a field ("fAssistImageAcquire"); nil when there is none.
    TAssistObject* Assist(std::string_view Field) const;
    // The fields in the order FreeAssists frees them.
    static std::vector<std::string> FreeAssistsOrder();
    // The image live-links controller's snap-and-merge profile reaches the
    // program's snap-and-merge object.
    void HandleSnapAndMerge(TObject* Sender);

    // ---- the helper objects (made by the constructor)
    void FreeHelpers();
    TStatusHelper* StatusHelper() const { return fStatusHelper.get(); }
    TRibbonHelper* RibbonHelper() const { return fRibbonHelper.get(); }
    TSnapMerge* SnapMerge() const;
    TRecentList* RecentHelper() const { return fRecentHelper.get(); }
    TMainLanguageHelper* LanguageHelper() const { return fLanguageHelper.get(); }
    TToolsHelper* ToolsHelper() const { return fToolsHelper.get(); }

    // ---- parts of the window
    TRibbonFrame* Ribbon() const { return fRibbon; }
    const TRibbonItems& Items() const { return fItems; }
    TMainBackstage* Backstage() const { return fBackstage; }
    TStatusPanelBar* StatusBar() const { return fStatusBar; }
    TZoomTrackBar* ZoomTrack() const { return fZoomTrack; }
    TAlertWindowManager* SystemAlerts() const { return fSystemAlerts; }
    TAlertWindowManager* LiveLinkAlerts() const { return fLiveLinkAlerts; }
    TAlertWindowManager* MovieAlerts() const { return fMovieAlerts; }
    TUpdateNotice* TrayIcon() const { return fTrayIcon; }

    // ---- the backstage view
    bool BackstageVisible() const;
    // Shows the backstage view (over the ribbon, the documents and the
    // status bar) on Tab.
    void OpenBackstage(TBackstageTab Tab);
    // The page tab the user chose last; none at first.
    std::optional<TBackstageTab> LastBackstage() const { return fLastBackstage; }
    // A click on a backstage tab: Open closes the view and runs the Open
    // command; Save, Save to Default Folder and Save As run on the active
    // document; Options closes the view and shows the options dialog; any
    // other tab is remembered.
    void BackstageTabClick(TBackstageTab Tab);

    // ---- handlers
    // The application button: prepares the About page and opens the
    // backstage view on the remembered tab (else Recent when the list has an
    // entry, else About).
    void ApplicationMenuClick();
    void QuickOpenBtnClick();
    // The keys' commands without a button: the active document window closes
    // (its save question as its own close asks), the active image's zoom
    // doubles or halves (1 .. 1600 %).
    void CloseDocumentClick();
    void ZoomInClick();
    void ZoomOutClick();
    void QuickSaveBtnClick();
    // Saves the active document into the default folder; success shows an
    // alert with the button's caption and the document's long name.
    void QuickSaveDefaultBtnClick();
    void ImageConfigureProfileClick();
    void MovieConfigureProfileClick();
    void ConfigureLiveLinksClick();
    void ConfigureDefaultFolderClick();
    void CameraTabsMoreLabelClick();
    // Opens the address in Sender's hint (tool tip) through the shell.
    static void WebLogoClick(QWidget* Sender);
    // The options dialog, modal; with SavePage on its "Save" page.
    void ShowOptions(bool SavePage);
    // A double click on the tray icon: the window comes to the front with the
    // backstage view open on About.
    void TrayIconDblClick();
    // Completions of the About page's update check (0x501) and of the daily
    // check (0x502).
    void WMDownloadAbout(TMessage& Message);
    void WMDownloadTray(TMessage& Message);
    // The daily update check of the deferred start (its completion: 0x502);
    // answers whether a check started.
    bool StartDailyUpdateCheck();
    // Opens every dropped file as a document (the open command reports the
    // ones it cannot open).
    void DropFiles(const std::vector<std::string>& FileNames);
    // Whether files dropped on the window are taken (off until the deferred start).
    bool AcceptsFileDrop() const { return acceptDrops(); }
    void SetAcceptFileDrop(bool Value) { setAcceptDrops(Value); }

protected:
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    // Each showing applies the start-up tabs: the HOME tab as "EnableHomeTab"
    // says, then the "StartupTab" (else ACQUIRE) in front.
    void showEvent(QShowEvent* Event) override;

private:
    void BuildRibbon();
    void BuildStatusBar();
    QRect BackstageRect() const;
    void CreateHelpers();
    void BindMonoButtons();
    void BindHandlers();
    void ApplyTexts();

    QMdiArea* fArea = nullptr;
    TRibbonFrame* fRibbon = nullptr;
    TRibbonItems fItems;
    TMainBackstage* fBackstage = nullptr;
    TStatusPanelBar* fStatusBar = nullptr;
    TZoomTrackBar* fZoomTrack = nullptr;
    TAlertWindowManager* fSystemAlerts = nullptr;
    TAlertWindowManager* fLiveLinkAlerts = nullptr;
    TAlertWindowManager* fMovieAlerts = nullptr;
    TUpdateNotice* fTrayIcon = nullptr;
    QAction* fCloseDocumentCmd = nullptr;
    QAction* fZoomInCmd = nullptr;
    QAction* fZoomOutCmd = nullptr;
    bool fClosing = false;
    std::optional<TBackstageTab> fLastBackstage;

    std::unique_ptr<TMainAssists> fAssists;

    std::unique_ptr<TStatusHelper> fStatusHelper;
    std::unique_ptr<TRibbonHelper> fRibbonHelper;
    TAssistPtr<TSnapMerge> fSnapMerge;
    std::unique_ptr<TStaticMerge> fStaticMerge;
    std::unique_ptr<TAboutHelper> fAboutHelper;
    std::unique_ptr<TRecentList> fRecentHelper;
    std::unique_ptr<TMainLanguageHelper> fLanguageHelper;
    std::unique_ptr<TToolsHelper> fToolsHelper;
};

// The main window in force (nil when there is none).
TMainForm* MainForm();

// The first band of the screen tips: the undo manager's hints, the tint
// item's hint with the colour's name, the saved scale bar's hint with the
// active saved scale bar's name (empty without a server).
std::string UndoScreenTip();
std::string RedoScreenTip();
std::string TintScreenTip(TColor Color);
std::string ScaleBarScreenTip();
