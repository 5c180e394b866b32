// The main window's camera controllers on the simulated driver, with the real
// application server and its document windows: made in the Part's order by
// CreateAssists, following the active camera, recording a movie from the
// MOVIE tab, and freed by FreeAssists so that no later event reaches them.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QAbstractButton>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <filesystem>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "app/widgets/MainBackstage.h"
#include "app/widgets/MainForm.h"
#include "camera/acquisition/ZorvikCamera.h"
#include "camera/acquisition/ZorvikForms.h"
#include "camera/acquisition/ZorvikSystem.h"
#include "camera/driver/ZorvikDiagnostics.h"
#include "camera/params/ZorvikParam.h"
#include "camera/params/ZorvikParams.h"
#include "camera/params/ZorvikParamsColor.h"
#include "camera/params/ZorvikParamsNative.h"
#include "camera/params/ZorvikParamsSynthetic.h"
#include "core/AppSettings.h"
#include "display/BitmapServices.h"
#include "display/widgets/ImageCanvas.h"
#include "documents/ImageAgent.h"
#include "documents/widgets/ChildForm.h"
#include "display/ViewerSettings.h"
#include "display/ViewerSettingsInterface.h"
#include "display/widgets/ArrayViewer.h"
#include "files/FileCommands.h"
#include "platform/widgets/AlertWindows.h"
#include "platform/widgets/BarItems.h"
#include "platform/widgets/RibbonFrame.h"
#include "support/CameraFixture.h"
#include "support/ExternalTools.h"
#include "support/MovieProbe.h"
#include "support/QtApplication.h"
#include "support/ScriptedDialogs.h"
#include "support/ShownExceptions.h"
#include "support/SimDriverLibrary.h"
#include "support/RibbonClicks.h"
#include "MainFormOnDriver.h"
#include "ui/camera/widgets/BackstageCamera.h"
#include "ui/camera/widgets/CameraWindows.h"
#include "ui/camera/widgets/ColorMerge.h"
#include "ui/camera/widgets/ExplorerForm.h"
#include "ui/camera/widgets/LiveLinkControls.h"
#include "ui/camera/widgets/RibbonControls.h"
#include "ui/camera/widgets/RibbonDropDowns.h"
#include "ui/liveview/widgets/CaptureButtons.h"

#ifdef SIMDRIVER_LIBRARY

namespace apptest {
namespace {

// Runs the main window against simulated cameras and checks what its ribbon, its parameters and
// its documents show afterwards. Most tests call Start, choose a camera, let the event loop run so
// that the ribbon catches up, and then work the ribbon items with the mouse. Image items read and
// write parameter profile 2 and movie items profile 3, so a value set in one is not seen through
// the other. Recordings end as new documents on the server, whose viewer settings and published
// files are then compared. The constructor gives camera2 a size of 64 by 48.
class MainFormCameraTest : public MainFormOnDriver {
protected:
    MainFormCameraTest() : MainFormOnDriver("camera2.width = 64\ncamera2.height = 48\n") {}
};

TEST_F(MainFormCameraTest, CreateAssistsMakesTheControllersInOrderAndFreeAssistsClearsThem) {
    // The names in the order of creation. The vectors are compared element by element, so a
    // controller made at another place fails the test just as a missing one does.
    const std::vector<std::string> made = {
        "fAssistBackstageCameraGallery", "fAssistBackstageCameraProperties", "fAssistBackstageZorvik",
        "fAssistAlertLiveLinkAutoUnlink", "fAssistHomeLiveView", "fAssistImageAcquire",
        "fAssistImageCaptureRegionDropDown", "fAssistImageLiveView", "fAssistImageLiveLinks", "fAssistImageAbort",
        "fAssistImageAutoName", "fAssistImageDestination", "fAssistImageColor", "fAssistImageColorBalances",
        "fAssistImageAutoExpose", "fAssistImageExpTime", "fAssistImageBinning", "fAssistImageReadout",
        "fAssistImageClearing", "fAssistImageTrigger", "fAssistImageEMGain", "fAssistImageEMGainLabel",
        "fAssistMovieAcquire", "fAssistMovieCaptureRegionDropDown", "fAssistMovieLiveView", "fAssistMovieLiveLinks",
        "fAssistMovieAbort", "fAssistMovieAutoName", "fAssistMovieColor", "fAssistMovieColorBalances",
        "fAssistMovieMovieLength", "fAssistMovieMovieDuration", "fAssistMovieMovieFrameCount",
        "fAssistMovieMovieTrigger", "fAssistMovieTimeLapseInterval", "fAssistMovieAutoExpose", "fAssistMovieExpTime",
        "fAssistMovieBinning", "fAssistMovieReadout", "fAssistMovieClearing", "fAssistMovieEMGain",
        "fAssistMovieEMGainLabel", "fAssistMovieProgressStopRecord", "fAssistMovieProgressAbort",
        "fAssistMovieProgressPreviewMovie", "fAssistMovieProgressStatus", "fAssistMovieProgressFrameCount",
        "fAssistMovieProgressElapsedTime", "fAssistMovieProgressInstruments", "fAssistMovieProgressTools",
        "fAssistMovieProgressSaturation", "fAssistMovieProgressTinting", "fAssistConvertToElectrons"};
    // Checks the table itself, so that a name lost from it is reported as such before the window
    // is compared with it.
    ASSERT_EQ(made.size(), 53u);
    Start();
    EXPECT_EQ(Form->AssistOrder(), made);
    // The names alone do not show which class was made. These casts check three controllers of
    // special classes.
    EXPECT_NE(dynamic_cast<TAssistRecordMovie*>(Form->Assist("fAssistMovieAcquire")), nullptr);
    EXPECT_NE(dynamic_cast<TAssistStopRecordMovie*>(Form->Assist("fAssistMovieProgressStopRecord")), nullptr);
    EXPECT_NE(dynamic_cast<TAssistDXLabel*>(Form->Assist("fAssistImageEMGainLabel")), nullptr);
    Form->CreateAssists();
    EXPECT_EQ(Form->AssistOrder().size(), 53u) << "a second call makes none";

    // the free order: the backstage's three, the home live view, then the others in field order
    std::vector<std::string> freed = made;
    // Only entry 4 moves: fAssistHomeLiveView is taken out and put back at 3, ahead of
    // fAssistAlertLiveLinkAutoUnlink. All others keep the order of creation.
    freed.erase(freed.begin() + 4);
    freed.insert(freed.begin() + 3, "fAssistHomeLiveView");
    EXPECT_EQ(TMainForm::FreeAssistsOrder(), freed);

    // the backstage's camera page follows the system
    EXPECT_EQ(Form->Backstage()->CameraPage()->Gallery()->count(), static_cast<int>(System->Cameras().size()));
    EXPECT_FALSE(Form->Backstage()->CameraPage()->VersionLabel()->text().isEmpty());

    // From here on a lookup by name must give null, not a pointer to a freed controller.
    Form->FreeAssists();
    EXPECT_FALSE(Form->AssistsCreated());
    EXPECT_EQ(Form->Assist("fAssistImageAcquire"), nullptr);
    // what comes later reaches no controller: camera changes and the shutdown
    System->SetActiveCamera(CameraNamed("SimCam-512F"));
    // Called with null and with the controllers gone. Like the camera change and the shutdown
    // around it, this must raise no message.
    Form->HandleSnapAndMerge(nullptr);
    System->Shutdown();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Shown.Messages.empty());
}

TEST_F(MainFormCameraTest, WithoutCamerasTheControllersDoNothing) {
    // the controllers made before the driver is loaded, as when it cannot be
    Form->CreateAssists();
    // Items that need a camera. Each must be disabled, and a click on it must still have no
    // effect.
    const ribbonclicks::TItemName items[] = {RibbonItem::ImageAcquireBtn, RibbonItem::ImageAbortBtn, RibbonItem::ImageAutoExposeBtn, RibbonItem::MovieAcquireBtn,
                           RibbonItem::MovieProgressStopRecordBtn, RibbonItem::ConvertToElectronsBtn};
    // each one the ribbon shows is clicked (some are hidden without a camera)
    for (ribbonclicks::TItemName name : items) {
        EXPECT_FALSE(Act(name)->isEnabled()) << name;
        Click(name, false);
    }
    // These three are clicked without looking at their enabled state. What counts is the outcome
    // at the end: no document, no message.
    Click(RibbonItem::HomeLiveViewBtn, false);
    Click(RibbonItem::ImageConfigureProfileBtn, false);
    Click(RibbonItem::ImageLiveLinksConfigureBtn, false);
    // the Cameras page's "more" label, reached through the backstage
    ribbonclicks::MouseClick(Form->Ribbon()->ApplicationButton());
    // The clicks that follow need the backstage open, so the test stops here if it is not.
    ASSERT_TRUE(Form->BackstageVisible());
    QListWidgetItem* camerasTab = Form->Backstage()->TabItem(TBackstageTab::Cameras);
    ASSERT_NE(camerasTab, nullptr);
    ribbonclicks::ClickRow(camerasTab->listWidget(), camerasTab->listWidget()->row(camerasTab));
    ribbonclicks::MouseClick(Form->Backstage()->CameraPage()->MoreLabel());
    QCoreApplication::processEvents();
    // No click above may have produced a document.
    EXPECT_EQ(Server->Agents()->Count(), 0);
    EXPECT_TRUE(Shown.Messages.empty());
    EXPECT_EQ(Form->Backstage()->CameraPage()->Gallery()->count(), 0);
}

TEST_F(MainFormCameraTest, EMGainItemsFollowTheActiveCamera) {
    Start();
    // Two cameras that differ in EM gain: the first has none to show, the second has.
    TZorvikCameraInterface* plain = CameraNamed("SimCam-2048M");
    TZorvikCameraInterface* em = CameraNamed("SimCam-512F");
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(em, nullptr);
    // The track bar and the label of both tabs, so that the image and the movie side are checked
    // together.
    const ribbonclicks::TItemName items[] = {RibbonItem::ImageEMGainTrackBar, RibbonItem::ImageEMGainStatic, RibbonItem::MovieEMGainTrackBar, RibbonItem::MovieEMGainStatic};
    // The ribbon is read only after the event loop has run, since updates after a camera change
    // may still be queued.
    System->SetActiveCamera(plain);
    QCoreApplication::processEvents();
    for (ribbonclicks::TItemName name : items) EXPECT_FALSE(Act(name)->isVisible()) << name << " for the 2048 x 2048 camera";
    ASSERT_TRUE(em->IsOpen());
    System->SetActiveCamera(em);
    QCoreApplication::processEvents();
    for (ribbonclicks::TItemName name : items) EXPECT_TRUE(Act(name)->isVisible()) << name << " for the EM camera";
    EXPECT_TRUE(Act(RibbonItem::ImageAcquireBtn)->isEnabled());
    // the track bar has no number of its own: the label names the gain and its value
    TZorvikParamInterface* gain = em->Params()->FindParam(GuidConstant("{6688E8FA-7BDE-44E9-906B-76FD5AFCB19E}"));
    ASSERT_NE(gain, nullptr);
    // Each label must show the value of its own profile, 2 for the image tab and 3 for the movie
    // tab, written as the parameter's name, a colon, a space and the value.
    for (const auto& [name, profile] : {std::pair{ribbonclicks::TItemName(RibbonItem::ImageEMGainStatic), 2}, std::pair{ribbonclicks::TItemName(RibbonItem::MovieEMGainStatic), 3}})
        EXPECT_EQ(dynamic_cast<TBarStatic*>(Act(name))->Caption().toStdString(),
                  gain->Name() + ": " + gain->GetAsString(profile))
            << name;
}

TEST_F(MainFormCameraTest, SnapAndMergeTakesTheLiveLinksProfile) {
    Start();
    ASSERT_NE(Form->SnapMerge(), nullptr);
    EXPECT_EQ(TSnapMerge::Instance(), Form->SnapMerge()) << "the program's one merge object";
    auto* links = dynamic_cast<TAssistLiveLinksDropDown*>(Form->Assist("fAssistImageLiveLinks"));
    ASSERT_NE(links, nullptr);
    // The handler is called directly below, so it must have been assigned.
    ASSERT_TRUE(bool(links->OnSnapAndMerge));
    // Puts 9 in first, so that the value compared afterwards is not merely the one the object
    // started with.
    Form->SnapMerge()->SetSnapProfile(9);
    links->OnSnapAndMerge(links);
    EXPECT_EQ(Form->SnapMerge()->SnapProfile(), links->SnapAndMergeProfile());
}

// The parameter profile behind the ribbon's Image items. The movie tests below use 3 in the same
// calls.
constexpr std::int32_t ImageProfile = 2;

// Opens a ribbon drop-down's menu under its ribbon button, as a click on the
// button does (the menu's opening re-reads the state).
QMenu* OpenDropDown(TMainForm& Form, TBarSubItem* Item) {
    // A point inside the window, kept when no visible tool button carries the item. Otherwise the
    // menu opens at the lower left corner of that button.
    QPoint at = Form.mapToGlobal(QPoint(20, 140));
    for (QToolButton* b : Form.findChildren<QToolButton*>())
        if (b->defaultAction() == Item && b->isVisible()) at = b->mapToGlobal(b->rect().bottomLeft());
    // popup() returns at once and leaves the menu open, so the caller can look at the items, take
    // a screenshot or click. exec() would block the test here.
    Item->Menu()->popup(at);
    QCoreApplication::processEvents();
    return Item->Menu();
}

// Clicks a menu's item with the mouse.
void ClickItem(QMenu* Menu, QAction* Item) {
    // A failed ASSERT leaves only this helper, not the test that called it. The caller then goes
    // on and its own checks fail as well.
    ASSERT_TRUE(Menu->isVisible());
    ASSERT_TRUE(Item->isVisible() && Item->isEnabled()) << Item->text().toStdString();
    // actionGeometry is in the menu's coordinates, which is why the click is sent to the menu
    // itself.
    ribbonclicks::MouseClick(Menu, Menu->actionGeometry(Item).center());
    QCoreApplication::processEvents();
}

TEST_F(MainFormCameraTest, TheCameraDropDownsShowTheStateOfTheirItems) {
    Start();
    TZorvikCameraInterface* camera = CameraNamed("SimCam-1392C");
    ASSERT_TRUE(camera && camera->IsOpen());
    System->SetActiveCamera(camera);
    // Items are unlinked further down. With the notices on, each of those clicks could bring up an
    // alert window over the ribbon.
    System->SetLiveLinkNotifyAutoUnlink(false);
    QCoreApplication::processEvents();
    // Looks the parameter up in the camera chosen above. The result is used without a null check,
    // so the Id must be one this camera has.
    auto param = [camera](const TGUID& Id) { return camera->Params()->FindParam(Id); };
    auto* links = dynamic_cast<TAssistLiveLinksDropDown*>(Form->Assist("fAssistImageLiveLinks"));
    ASSERT_NE(links, nullptr);
    // each linkable item shows its source: the picture of the ribbon's images,
    // or a check mark where they have none; one set by the user shows neither
    auto linkState = [&](int i) {
        // The same index picks the button and the parameter, so ParamButton and LiveLinkParamID
        // must count in the same order.
        QAction* b = links->ParamButton(i);
        const TParamSource source = param(LiveLinkParamID(i))->GetSource(ImageProfile);
        EXPECT_EQ(BarItemImageIndex(b), LiveLinkSourceImage(source)) << b->text().toStdString();
        EXPECT_EQ(b->toolTip().toStdString(), ParamSourceAsString(source));
        const bool shown = b->isChecked() || !b->icon().isNull();
        EXPECT_EQ(shown, source != psUser) << b->text().toStdString();
        EXPECT_FALSE(b->isChecked() && !b->icon().isNull()) << "one or the other";
        // Handed back so that the caller can name the state it expects, while the lambda has
        // already checked that the button agrees with the parameter.
        return source;
    };

    // the states of the colour output and the data destination, chosen in their menus
    TBarSubItem* colour = Form->Items().Get(RibbonItem::ImageColorBtn);
    // Puts the parameter into the user state before the menu is used, whatever source the profile
    // began with.
    param(TZorvikParams::ColorOutputID)->SetSource(ImageProfile, psUser);
    QMenu* menu = OpenDropDown(*Form, colour);
    ClickItem(menu, Act(RibbonItem::ImageColorOutputMonoBtn));
    EXPECT_EQ(dynamic_cast<TZorvikParamEnum*>(param(TZorvikParams::ColorOutputID))->GetValue(ImageProfile), std::uint32_t(coMono));
    EXPECT_EQ(BarItemImageIndex(colour), ColorOutputImage(coMono));
    EXPECT_FALSE(colour->icon().isNull());
    EXPECT_EQ(colour->text().toStdString(), param(TZorvikParams::ColorOutputID)->GetAsString(ImageProfile));
    // The click closed the menu. It is opened again because the check marks are refreshed on
    // opening.
    menu = OpenDropDown(*Form, colour);
    EXPECT_TRUE(Act(RibbonItem::ImageColorOutputMonoBtn)->isChecked());
    EXPECT_FALSE(Act(RibbonItem::ImageColorOutputColorBtn)->isChecked());
    EXPECT_FALSE(SaveScreenshot(*Form, QStringLiteral("main-colour-output")).isEmpty());
    // Nothing was clicked this time, so the menu has to be closed by hand before the next one
    // opens.
    menu->hide();
    TBarSubItem* destination = Form->Items().Get(RibbonItem::ImageDestinationBtn);
    menu = OpenDropDown(*Form, destination);
    ClickItem(menu, Act(RibbonItem::ImageDestinationFolderBtn));
    EXPECT_EQ(BarItemImageIndex(destination), DataDestinationFolderImageIndex);
    EXPECT_FALSE(destination->icon().isNull());
    menu = OpenDropDown(*Form, destination);
    EXPECT_TRUE(Act(RibbonItem::ImageDestinationFolderBtn)->isChecked());
    EXPECT_FALSE(Act(RibbonItem::ImageDestinationMemoryBtn)->isChecked());
    EXPECT_FALSE(SaveScreenshot(*Form, QStringLiteral("main-data-destination")).isEmpty());
    // Puts the destination back to memory, which also checks that the button's picture changes in
    // both directions.
    ClickItem(menu, Act(RibbonItem::ImageDestinationMemoryBtn));
    EXPECT_EQ(BarItemImageIndex(destination), DataDestinationMemoryImageIndex);

    // Live Links: "Link All to Live View", then one unlinked by a click
    TBarSubItem* live = Form->Items().Get(RibbonItem::ImageLiveLinksBtn);
    menu = OpenDropDown(*Form, live);
    ClickItem(menu, Act(RibbonItem::ImageLiveLinksLinkAllBtn));
    menu = OpenDropDown(*Form, live);
    // The states are read after the menu was opened again, as opening it refreshes the pictures.
    for (int i = 0; i < LiveLinkParamCount; ++i) EXPECT_EQ(linkState(i), psLink);
    EXPECT_FALSE(SaveScreenshot(*Form, QStringLiteral("main-live-links-all")).isEmpty());
    // A click on a linked item unlinks it and leaves the others linked, as items 5 and 0 show
    // next.
    ClickItem(menu, Act(RibbonItem::ImageLiveLinksExposureBtn));
    menu = OpenDropDown(*Form, live);
    // Item 5 is the exposure just clicked. Further down, item 2 goes with the clearing mode and
    // item 0 with the binning.
    EXPECT_EQ(linkState(5), psUser);
    EXPECT_EQ(linkState(0), psLink);
    // The menu is not used for these two states. They are set on the parameters directly, and the
    // drop-down has to show them when it next opens.
    param(TZorvikParams::ClearingModeID)->SetSource(ImageProfile, psDefault);
    param(TZorvikParams::BinningID)->SetSource(ImageProfile, psNoChange);
    // The parameters changed while the menu was open, so it is closed and opened again to re-read
    // them.
    menu->hide();
    menu = OpenDropDown(*Form, live);
    EXPECT_EQ(linkState(2), psDefault);
    EXPECT_EQ(linkState(0), psNoChange);
    EXPECT_FALSE(SaveScreenshot(*Form, QStringLiteral("main-live-links-mixed")).isEmpty());
    ClickItem(menu, Act(RibbonItem::ImageLiveLinksLinkNoneBtn));
    menu = OpenDropDown(*Form, live);
    // "Link None" must also bring back the items that were on default or on no change, not just
    // the linked ones.
    for (int i = 0; i < LiveLinkParamCount; ++i) EXPECT_EQ(linkState(i), psUser);
    menu->hide();
    EXPECT_TRUE(Shown.Messages.empty());
}

TEST_F(MainFormCameraTest, UnlinkNoticesCarryTheirTwoButtonsAndEachDoesItsPart) {
    // Comes before Start. The loop at the end of the test clears the form factories again, except
    // for three kinds.
    InstallCameraWindows();
    Start();
    TZorvikCameraInterface* camera = System->ActiveCamera();
    TZorvikParamInterface* exposure = camera->Params()->FindParam(TZorvikParams::ExposureTimeID);
    ASSERT_NE(exposure, nullptr);
    System->SetLiveLinkNotifyAutoUnlink(true);
    TAlertWindowManager* alerts = Form->LiveLinkAlerts();
    // One notice is used for a screenshot and two clicks, so it must not time out in between.
    alerts->SetDisplayTime(0);
    TBarSubItem* live = Form->Items().Get(RibbonItem::ImageLiveLinksBtn);
    // linked, then unlinked by a click in the drop-down
    auto unlinkExposure = [&] {
        // Linked first, so that the click always unlinks, whatever state the previous round left.
        exposure->SetSource(ImageProfile, psLink);
        ClickItem(OpenDropDown(*Form, live), Act(RibbonItem::ImageLiveLinksExposureBtn));
        // This leaves only the lambda on failure. The checks on the notice that follow each call
        // still run.
        ASSERT_EQ(exposure->GetSource(ImageProfile), psUser);
    };
    unlinkExposure();
    // One unlink gives one notice. The test stops otherwise, since the first window is used next.
    ASSERT_EQ(alerts->Windows().size(), 1);
    TAlertWindow* notice = alerts->Windows()[0];
    ASSERT_EQ(notice->ButtonCount(), 2);
    EXPECT_EQ(notice->Button(0)->text(), QStringLiteral("Configure Live Links"));
    EXPECT_EQ(notice->Button(1)->text(), QStringLiteral("Stop showing these notifications"));
    EXPECT_FALSE(SaveScreenshot(*notice, QStringLiteral("main-live-link-notice")).isEmpty());

    // "Configure Live Links": the camera explorer on its live-links page
    ribbonclicks::MouseClick(notice->Button(0));
    QCoreApplication::processEvents();
    // Fetched after the click, which should have brought the explorer up.
    TZorvikExplorerForm* explorer = ZorvikExplorerForm();
    ASSERT_NE(explorer, nullptr);
    EXPECT_TRUE(explorer->isVisible());
    EXPECT_EQ(explorer->CurrentPage(), TExplorerPage::OptionsLiveLinks);
    // Opening the configuration must leave the notices switched on. Only the second button turns
    // them off.
    EXPECT_TRUE(System->LiveLinkNotifyAutoUnlink());
    // Hidden again so that the check after the second button can show that this one does not open
    // the explorer.
    explorer->hide();

    // "Stop showing these notifications": the option goes off, no further notice
    ribbonclicks::MouseClick(notice->Button(1));
    QCoreApplication::processEvents();
    // The button writes to the system's option, the same one the test switched on at the start.
    EXPECT_FALSE(System->LiveLinkNotifyAutoUnlink());
    EXPECT_FALSE(explorer->isVisible());
    // Clears out the old notice, so that a window found after the next unlink could only be a new
    // one.
    alerts->CloseAll();
    unlinkExposure();
    EXPECT_TRUE(alerts->Windows().isEmpty());
    EXPECT_TRUE(Shown.Messages.empty());

    // the explorer goes before the camera system
    auto* forms = static_cast<TZorvikForms*>(System->Forms());
    // Forget comes before the delete, so that the forms object no longer knows the window when it
    // is destroyed.
    forms->Forget(explorer);
    delete explorer;
    // Empties the factories one kind at a time. LiveView, MoviePreview and GainWizard are left as
    // they are.
    for (int k = 0; k < ZorvikFormKindCount; ++k)
        if (TZorvikFormKind(k) != TZorvikFormKind::LiveView && TZorvikFormKind(k) != TZorvikFormKind::MoviePreview &&
            TZorvikFormKind(k) != TZorvikFormKind::GainWizard)
            RegisterZorvikFormFactory(TZorvikFormKind(k), {});
}

TEST_F(MainFormCameraTest, RecordBringsProgressForwardAndEndsInAMovieDocument) {
    Start();
    TZorvikCameraInterface* camera = CameraNamed("SimCam-2048M");
    System->SetActiveCamera(camera);
    QCoreApplication::processEvents();
    auto param = [camera](const TGUID& Id) { return camera->Params()->FindParam(Id); };
    // Sets up profile 3, the movie's, for a short recording: it ends by frame count, waits for no
    // trigger between frames and takes three frames.
    dynamic_cast<TZorvikParamMovieMethod*>(param(TZorvikParamMovieMethod::Identity))->SetValue(3, mmFrameCount);
    dynamic_cast<TZorvikParamMovieTrigger*>(param(TZorvikParamMovieTrigger::Identity))->SetValue(3, ftNoDelay);
    dynamic_cast<TZorvikParamMovieFrameCount*>(param(TZorvikParamMovieFrameCount::Identity))->SetValue(3, 3);
    dynamic_cast<TZorvikParamExposureTime*>(param(TZorvikParamExposureTime::Identity))->SetValue(3, 1'000'000);

    TRibbonFrame* ribbon = Form->Ribbon();
    // The MOVIE tab has to be in front before its button can be clicked.
    Form->Items().Get(RibbonItem::MovieTab)->SetActive(true);
    ASSERT_TRUE(Act(RibbonItem::MovieAcquireBtn)->isEnabled());
    Click(RibbonItem::MovieAcquireBtn);
    // Messages and questions are reported before the ASSERT below, so that a recording which did
    // not start says why.
    for (const auto& m : Shown.Messages) ADD_FAILURE() << m;
    for (const auto& q : Questions.Shown) ADD_FAILURE() << q.Title << ": " << q.Text;
    ASSERT_TRUE(camera->States().Contains(csMovie));
    EXPECT_EQ(ribbon->ActiveTab(), Form->Items().Get(RibbonItem::MovieProgressTab)) << "PROGRESS in front";
    // The wait keeps running the main thread's work. A plain blocking wait would hold up whatever
    // the recording hands to that thread.
    ASSERT_TRUE(PumpMainThreadUntil([&] { return !camera->IsAcquiring(); }));
    // One more round of events, so that the document and the tab changes that follow the end of
    // the recording are in place.
    QCoreApplication::processEvents();
    ASSERT_EQ(Server->Agents()->Count(), 1);
    auto* movie = dynamic_cast<TImageAgent*>(Server->Agents()->GetAgents(0));
    ASSERT_NE(movie, nullptr);
    // The frames of a movie lie along Z, so three frames give a depth of 3.
    EXPECT_EQ(movie->Image().ZSize(), 3);
    EXPECT_FALSE(Form->Items().Get(RibbonItem::MovieProgressTab)->Shown()) << "the movie tools go";
    EXPECT_TRUE(Shown.Messages.empty());

    // it plays at the rate it was recorded at, and its published file says the
    // same rate. The frames' time stamps are the simulated camera's real
    // times: where a machine took more than a second a frame (the slowest rate
    // kept), the movie plays at the viewer's default rate.
    auto* form = qobject_cast<TImageForm*>(movie->Form());
    ASSERT_NE(form, nullptr);
    TArrayViewer* viewer = form->Viewer();
    // The playback settings travel with the document as an attachment, separate from the viewer
    // that is showing it.
    auto* display = dynamic_cast<TViewerSettingsInterface*>(movie->Attachments()->GetReference(ViewerSettingsClassId));
    ASSERT_NE(display, nullptr);
    const std::int32_t interval = display->Settings().FInterval;
    EXPECT_GE(interval, 0);
    // FInterval is in whole milliseconds and FRecordedInterval in nanoseconds. The finer value
    // wins when there is one: 80'000'000 ns is 12.5 frames a second. With an FInterval of 0 there
    // is no stored rate to compare.
    if (interval > 0 && display->Settings().FRecordedInterval > 0)
        EXPECT_EQ(viewer->FrameInterval(), display->Settings().FRecordedInterval) << "the recorded rate kept";
    else if (interval > 0)
        EXPECT_EQ(viewer->Interval(), interval) << "the stored rate kept";
    // Holds in each of the cases above: even without a stored rate the viewer has an interval to
    // play at.
    EXPECT_GT(viewer->Interval(), 0);
    // The skip leaves the test here. The checks above have already run and need no external tool.
    if (!HaveTool("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
    // Publish > Publish Movie (the movie's drop-down: frame, save as, publish)
    auto* publishMenu = Form->Items().Get(RibbonItem::PublishMovieMenu);
    ASSERT_NE(publishMenu, nullptr);
    // value(2) gives null when the menu is shorter than three entries, and the next line turns
    // that into a failure instead of a crash.
    QAction* publish = publishMenu->actions().value(2);
    ASSERT_NE(publish, nullptr);
    ASSERT_TRUE(publish->isEnabled());
    ASSERT_TRUE(ribbonclicks::ClickEntry(ribbon, Form->Items().Get(RibbonItem::PublishBtn), 2));
    for (const auto& m : Shown.Messages) ADD_FAILURE() << m;
    std::vector<std::filesystem::path> published;
    // Searches the whole folder tree of the test, so the check does not depend on the name or
    // subfolder the file was given.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Files.Path()))
        if (entry.path().extension() == ".mp4") published.push_back(entry.path());
    ASSERT_EQ(published.size(), 1u);
    const TMovieInfo info = ProbeMovie(published.front().string());
    // No frame may be lost or doubled on the way into the file.
    EXPECT_EQ(info.Frames, 3);
    // the nearest whole rate, a half to the even one (12.5 frames/s: 12)
    EXPECT_EQ(viewer->FrameRate(), std::int32_t(std::nearbyint(viewer->PlaybackRate())));
    // Zero or less means that no recorded rate was kept, and the file then has to carry the
    // viewer's whole rate.
    const std::int64_t recorded = display->Settings().FRecordedInterval;
    if (recorded > 0) {
        // published at the rate recorded, not at whole milliseconds a frame
        const auto slash = info.FrameRate.find('/');
        // The rate is text in the form of a fraction. "25/2" is split at the slash and gives 12.5.
        ASSERT_NE(slash, std::string::npos) << info.FrameRate;
        const double rate = std::stod(info.FrameRate.substr(0, slash)) / std::stod(info.FrameRate.substr(slash + 1));
        // The tolerance is relative, one part in 100,000. At 12.5 frames a second that is
        // 0.000125, far too small to let the rounded 12 pass.
        EXPECT_NEAR(rate, 1e9 / double(recorded), 1e-5 * 1e9 / double(recorded)) << info.FrameRate;
    } else {
        // A whole rate is written over 1, so 12 frames a second reads "12/1".
        EXPECT_EQ(info.FrameRate, std::to_string(viewer->FrameRate()) + "/1");
    }
}


// Time-lapse series through MOVIE > Acquire Movie on a clock the test sets:
// a series plays at the rate its asked interval gives, whatever its frames'
// time stamps say (here the simulated camera's own, a few milliseconds apart
// however far the test moves the clock): up to a second a frame it plays as
// taken, slower ones at the viewer's default rate. The Frame Rate box shows
// the rate played and the published movie carries it.
TEST_F(MainFormCameraTest, ATimeLapseSeriesPlaysAtTheRateOfItsAskedInterval) {
    // Checked first, because each of the cases below ends with a look into the published file.
    if (!HaveTool("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
    // A clock that stands still until the test stores a new time in At. SleepFor returns at once
    // whatever it is asked for, so even the case with two seconds a frame takes no such time to
    // run. At is atomic so that one thread can read it while the test stores to it.
    class TTestClock final : public TZorvikClock {
    public:
        std::int64_t Now() const override { return At.load(); }
        std::int64_t SleepFor(std::int64_t) const override { return 1'000'000; }
        // The start is 10^15 ns. The first factor is made 64 bits wide because the product would
        // not fit into 32.
        std::atomic<std::int64_t> At{std::int64_t(1'000'000) * 1'000'000'000};
    } clock;
    Start();
    TZorvikCameraInterface* camera = CameraNamed("SimCam-2048M");
    System->SetActiveCamera(camera);
    QCoreApplication::processEvents();
    // The time-lapse clock and the frame count are reached through the concrete class, not through
    // the interface.
    auto* real = dynamic_cast<TZorvikCamera*>(camera);
    ASSERT_NE(real, nullptr);
    real->SetTimeLapseClock(clock);
    auto param = [camera](const TGUID& Id) { return camera->Params()->FindParam(Id); };
    dynamic_cast<TZorvikParamMovieMethod*>(param(TZorvikParamMovieMethod::Identity))->SetValue(3, mmFrameCount);
    // The trigger is what makes this a time-lapse series. The other settings match the plain
    // recording in the test above.
    dynamic_cast<TZorvikParamMovieTrigger*>(param(TZorvikParamMovieTrigger::Identity))->SetValue(3, ftTimeLapse);
    dynamic_cast<TZorvikParamMovieFrameCount*>(param(TZorvikParamMovieFrameCount::Identity))->SetValue(3, 3);
    dynamic_cast<TZorvikParamExposureTime*>(param(TZorvikParamExposureTime::Identity))->SetValue(3, 1'000'000);
    auto* interval =
        dynamic_cast<TZorvikParamMovieTimeLapseInterval*>(param(TZorvikParamMovieTimeLapseInterval::Identity));
    ASSERT_NE(interval, nullptr);
    // Asked for rather than written as a number, so that the test follows the viewer's own
    // default.
    const double viewerDefault = ViewerDefaultFrameRate();
    struct TCase {
        std::int64_t Asked;  // ns
        std::int32_t Played; // ms kept with the document; 0: the viewer's default rate
    };
    // The limit is one second a frame: 999 and 1000 ms are kept, 1001 ms is not. The 500 ms case
    // comes after the slow ones to show that their default rate does not stick.
    const TCase cases[] = {
        {999'000'000, 999},
        {1'000'000'000, 1000},
        {1'001'000'000, 0},
        {2'000'000'000, 0},
        {500'000'000, 500},
    };
    for (const TCase& c : cases) {
        // Adds the asked interval to each failure message in this round, as the checks are the
        // same for all cases.
        SCOPED_TRACE(c.Asked);
        interval->SetValue(3, c.Asked);
        // Documents of earlier rounds stay open. The new one is therefore expected at this index,
        // and the count is compared with this number plus one.
        const NativeInt before = Server->Agents()->Count();
        // Needed in each round, since the recording before moved the ribbon to another tab.
        Form->Items().Get(RibbonItem::MovieTab)->SetActive(true);
        Click(RibbonItem::MovieAcquireBtn);
        ASSERT_TRUE(camera->States().Contains(csMovie));
        // each frame a hair after its due time, as a real clock finds it
        const std::int64_t start = clock.At.load();
        // Waits until k frames are taken, then moves the clock just past the due time of the next.
        // For 500 ms the times are start + 500'300'000 and start + 1'000'300'000. Each is counted
        // from start, so the extra 300'000 ns do not add up.
        for (std::int64_t k = 1; k < 3; ++k) {
            ASSERT_TRUE(PumpMainThreadUntil([&] { return real->TimeLapseFrames() >= k; })) << k;
            clock.At.store(start + k * c.Asked + 300'000);
        }
        ASSERT_TRUE(PumpMainThreadUntil([&] { return !camera->IsAcquiring(); }));
        QCoreApplication::processEvents();
        ASSERT_EQ(Server->Agents()->Count(), before + 1);
        auto* movie = dynamic_cast<TImageAgent*>(Server->Agents()->GetAgents(before));
        ASSERT_NE(movie, nullptr);
        ASSERT_EQ(movie->Image().ZSize(), 3);
        auto* display = dynamic_cast<TViewerSettingsInterface*>(movie->Attachments()->GetReference(ViewerSettingsClassId));
        ASSERT_NE(display, nullptr);
        // Nanoseconds become whole milliseconds: 999'000'000 is stored as 999. The slow series
        // store 0.
        EXPECT_EQ(display->Settings().FInterval, c.Played);
        auto* form = qobject_cast<TImageForm*>(movie->Form());
        ASSERT_NE(form, nullptr);
        // The expected rate comes from the asked interval: 500'000'000 ns gives 2 frames a second
        // and 999'000'000 about 1.001. Where 0 is stored, the viewer's default is expected.
        const double rate = c.Played > 0 ? 1e9 / double(c.Asked) : viewerDefault;
        EXPECT_NEAR(form->Viewer()->PlaybackRate(), rate, rate * 1e-6);
        // the box shows the movie in front
        EXPECT_NEAR(Form->Items().Get(RibbonItem::FrameRateSpin)->Value(), rate, 0.01);
        // Publish > Publish Movie
        std::set<std::filesystem::path> old;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(Files.Path())) old.insert(entry.path());
        ASSERT_TRUE(ribbonclicks::ClickEntry(Form->Ribbon(), Form->Items().Get(RibbonItem::PublishBtn), 2));
        for (const auto& m : Shown.Messages) ADD_FAILURE() << m;
        std::vector<std::filesystem::path> published;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(Files.Path()))
            if (entry.path().extension() == ".mp4" && !old.contains(entry.path())) published.push_back(entry.path());
        // Publishing once must give exactly one new file, which is the one probed next.
        ASSERT_EQ(published.size(), 1u);
        const TMovieInfo info = ProbeMovie(published.front().string());
        EXPECT_EQ(info.Frames, 3);
        const auto slash = info.FrameRate.find('/');
        ASSERT_NE(slash, std::string::npos) << info.FrameRate;
        const double fileRate = std::stod(info.FrameRate.substr(0, slash)) / std::stod(info.FrameRate.substr(slash + 1));
        EXPECT_NEAR(fileRate, rate, rate * 1e-5) << info.FrameRate;  // the codecs' 16-bit fractions
    }
    EXPECT_TRUE(Shown.Messages.empty());
}


// At the widths of common screens every tab of the ribbon keeps its captions
// whole and its edits wide enough to read, with the EM camera's extra items
// shown; a window narrower than a tab scrolls the tab's groups.
TEST_F(MainFormCameraTest, RibbonCaptionsAndEditsStayReadableOnCommonScreens) {
    Start();
    System->SetActiveCamera(CameraNamed("SimCam-512F"));
    QCoreApplication::processEvents();
    TRibbonFrame* ribbon = Form->Ribbon();
    // Room for five digits in the window's font plus 8 pixels, so the limit grows with the font in
    // use.
    const int usableEdit = Form->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 8;
    for (int width : {1280, 1024}) {
        // A maximized window would not keep the size asked for, so it goes back to normal before
        // each resize.
        Form->showNormal();
        Form->resize(width, 700);
        QCoreApplication::processEvents();
        for (int t = 0; t < ribbon->TabCount(); ++t) {
            TRibbonTab* tab = ribbon->Tab(t);
            // Tabs that are not shown at the moment have no layout worth measuring.
            if (!tab->Shown()) continue;
            tab->SetActive(true);
            // Handling one layout request can post another, so the events are run three times
            // before anything is measured.
            for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
            const std::string where = std::to_string(width) + " px, " + tab->Caption().toStdString();
            for (TRibbonGroup* group : tab->Groups()) {
                if (!group->isVisible()) continue;
                // the whole group's height shows, below it the scroll bar when there is one
                const QRect shown(group->mapTo(Form.get(), QPoint()), group->size());
                // Both sides are in window coordinates. QRect::bottom() is the top plus the height
                // minus 1, the last row of pixels the group covers.
                EXPECT_LE(shown.bottom(), ribbon->mapTo(Form.get(), QPoint()).y() + ribbon->height()) << where;
                for (QLabel* label : group->findChildren<QLabel*>())
                    if (label->isVisible()) {
                        // The size hint of a label is the width its text needs, so anything
                        // narrower would cut the caption.
                        EXPECT_GE(label->width(), label->sizeHint().width())
                            << where << ": " << label->text().toStdString();
                    }
                for (QToolButton* button : group->findChildren<QToolButton*>())
                    // (the button inside a button edit is the edit's own)
                    if (button->isVisible() && !qobject_cast<QLineEdit*>(button->parentWidget())) {
                        EXPECT_GE(button->width(), button->sizeHint().width())
                            << where << ": " << button->objectName().toStdString();
                    }
                // The size hint of an edit does not follow its text, so edits are measured against
                // usableEdit. The edit inside a combo box is left out because the box is measured
                // as a whole below.
                for (QLineEdit* edit : group->findChildren<QLineEdit*>())
                    if (edit->isVisible() && !qobject_cast<QComboBox*>(edit->parentWidget())) {
                        EXPECT_GE(edit->width(), usableEdit) << where << ": " << edit->objectName().toStdString();
                    }
                for (QComboBox* combo : group->findChildren<QComboBox*>())
                    if (combo->isVisible()) {
                        EXPECT_GE(combo->width(), combo->sizeHint().width())
                            << where << ": " << combo->objectName().toStdString();
                    }
            }
            // Qt does not make a window smaller than its minimum size. If a tab's content forced a
            // wider window, the resize above would have stopped short and this would show it.
            EXPECT_LE(Form->width(), width) << where << ": the window stays as wide as the screen allows";
            // Pictures are kept for the first three tab positions only, named after width and
            // caption. The result is not checked.
            if (t < 3)
                SaveScreenshot(*Form, QStringLiteral("ribbon-%1-%2").arg(width).arg(tab->Caption().toLower()));
        }
    }
}
}  // namespace
}  // namespace apptest

#endif  // SIMDRIVER_LIBRARY
