// The main window's camera controllers on the simulated driver, with the real
// application server and its document windows: made in the Part's order by
// CreateAssists, following the active camera, recording a movie from the
// MOVIE tab, and freed by FreeAssists so that no later event reaches them.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <memory>
#include <string>
#include <vector>

#include "app/widgets/MainForm.h"
#include "camera/acquisition/ZorvikSystem.h"
#include "camera/driver/ZorvikDiagnostics.h"
#include "camera/params/ZorvikParamsNative.h"
#include "camera/params/ZorvikParamsSynthetic.h"
#include "core/AppSettings.h"
#include "display/BitmapServices.h"
#include "display/widgets/ImageCanvas.h"
#include "documents/ImageAgent.h"
#include "files/FileCommands.h"
#include "platform/widgets/BarItems.h"
#include "platform/widgets/RibbonFrame.h"
#include "support/CameraFixture.h"
#include "support/QtApplication.h"
#include "support/ScriptedDialogs.h"
#include "support/ShownExceptions.h"
#include "support/SimDriverLibrary.h"
#include "MainFormOnDriver.h"
#include "ui/camera/widgets/BackstageCamera.h"
#include "ui/camera/widgets/ColorMerge.h"
#include "ui/camera/widgets/LiveLinkControls.h"
#include "ui/camera/widgets/RibbonControls.h"
#include "ui/liveview/widgets/CaptureButtons.h"

#ifdef SIMDRIVER_LIBRARY

namespace apptest {
namespace {

class MainFormCameraTest : public MainFormOnDriver {
protected:
    MainFormCameraTest() : MainFormOnDriver("camera2.width = 64\ncamera2.height = 48\n") {}
};

TEST_F(MainFormCameraTest, CreateAssistsMakesTheControllersInOrderAndFreeAssistsClearsThem) {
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
    ASSERT_EQ(made.size(), 53u);
    Start();
    EXPECT_EQ(Form->AssistOrder(), made);
    EXPECT_NE(dynamic_cast<TAssistRecordMovie*>(Form->Assist("fAssistMovieAcquire")), nullptr);
    EXPECT_NE(dynamic_cast<TAssistStopRecordMovie*>(Form->Assist("fAssistMovieProgressStopRecord")), nullptr);
    EXPECT_NE(dynamic_cast<TAssistDXLabel*>(Form->Assist("fAssistImageEMGainLabel")), nullptr);
    Form->CreateAssists();
    EXPECT_EQ(Form->AssistOrder().size(), 53u) << "a second call makes none";

    // the free order: the backstage's three, the home live view, then the others in field order
    std::vector<std::string> freed = made;
    freed.erase(freed.begin() + 4);
    freed.insert(freed.begin() + 3, "fAssistHomeLiveView");
    EXPECT_EQ(TMainForm::FreeAssistsOrder(), freed);

    // the backstage's camera page follows the system
    EXPECT_EQ(Form->Backstage()->CameraPage()->Gallery()->count(), static_cast<int>(System->Cameras().size()));
    EXPECT_FALSE(Form->Backstage()->CameraPage()->VersionLabel()->text().isEmpty());

    Form->FreeAssists();
    EXPECT_FALSE(Form->AssistsCreated());
    EXPECT_EQ(Form->Assist("fAssistImageAcquire"), nullptr);
    // what comes later reaches no controller: camera changes and the shutdown
    System->SetActiveCamera(CameraNamed("SimCam-512F"));
    Form->HandleSnapAndMerge(nullptr);
    System->Shutdown();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Shown.Messages.empty());
}

TEST_F(MainFormCameraTest, WithoutCamerasTheControllersDoNothing) {
    // the controllers made before the driver is loaded, as when it cannot be
    Form->CreateAssists();
    const char* items[] = {"ImageAcquireBtn", "ImageAbortBtn", "ImageAutoExposeBtn", "MovieAcquireBtn",
                           "MovieProgressStopRecordBtn", "ConvertToElectronsBtn"};
    for (const char* name : items) {
        EXPECT_FALSE(Act(name)->isEnabled()) << name;
        Act(name)->trigger();
    }
    Act("HomeLiveViewBtn")->trigger();
    Act("ImageConfigureProfileBtn")->trigger();
    Act("ImageLiveLinksConfigureBtn")->trigger();
    Form->CameraTabsMoreLabelClick();
    QCoreApplication::processEvents();
    EXPECT_EQ(Server->Agents()->Count(), 0);
    EXPECT_TRUE(Shown.Messages.empty());
    EXPECT_EQ(Form->Backstage()->CameraPage()->Gallery()->count(), 0);
}

TEST_F(MainFormCameraTest, EMGainItemsFollowTheActiveCamera) {
    Start();
    TZorvikCameraInterface* plain = CameraNamed("SimCam-2048M");
    TZorvikCameraInterface* em = CameraNamed("SimCam-512F");
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(em, nullptr);
    const char* items[] = {"ImageEMGainTrackBar", "ImageEMGainStatic", "MovieEMGainTrackBar", "MovieEMGainStatic"};
    System->SetActiveCamera(plain);
    QCoreApplication::processEvents();
    for (const char* name : items) EXPECT_FALSE(Act(name)->isVisible()) << name << " for the 2048 x 2048 camera";
    ASSERT_TRUE(em->IsOpen());
    System->SetActiveCamera(em);
    QCoreApplication::processEvents();
    for (const char* name : items) EXPECT_TRUE(Act(name)->isVisible()) << name << " for the EM camera";
    EXPECT_TRUE(Act("ImageAcquireBtn")->isEnabled());
    // the track bar has no number of its own: the label names the gain and its value
    TZorvikParamInterface* gain = em->Params()->FindParam(GuidConstant("{6688E8FA-7BDE-44E9-906B-76FD5AFCB19E}"));
    ASSERT_NE(gain, nullptr);
    for (const auto& [name, profile] : {std::pair{"ImageEMGainStatic", 2}, std::pair{"MovieEMGainStatic", 3}})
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
    ASSERT_TRUE(bool(links->OnSnapAndMerge));
    Form->SnapMerge()->SetSnapProfile(9);
    links->OnSnapAndMerge(links);
    EXPECT_EQ(Form->SnapMerge()->SnapProfile(), links->SnapAndMergeProfile());
}

TEST_F(MainFormCameraTest, RecordBringsProgressForwardAndEndsInAMovieDocument) {
    Start();
    TZorvikCameraInterface* camera = CameraNamed("SimCam-2048M");
    System->SetActiveCamera(camera);
    QCoreApplication::processEvents();
    auto param = [camera](const TGUID& Id) { return camera->Params()->FindParam(Id); };
    dynamic_cast<TZorvikParamMovieMethod*>(param(TZorvikParamMovieMethod::Identity))->SetValue(3, mmFrameCount);
    dynamic_cast<TZorvikParamMovieTrigger*>(param(TZorvikParamMovieTrigger::Identity))->SetValue(3, ftNoDelay);
    dynamic_cast<TZorvikParamMovieFrameCount*>(param(TZorvikParamMovieFrameCount::Identity))->SetValue(3, 3);
    dynamic_cast<TZorvikParamExposureTime*>(param(TZorvikParamExposureTime::Identity))->SetValue(3, 1'000'000);

    TRibbonFrame* ribbon = Form->Ribbon();
    ribbon->FindTab(QStringLiteral("MovieTab"))->SetActive(true);
    ASSERT_TRUE(Act("MovieAcquireBtn")->isEnabled());
    Act("MovieAcquireBtn")->trigger();
    for (const auto& m : Shown.Messages) ADD_FAILURE() << m;
    for (const auto& q : Questions.Shown) ADD_FAILURE() << q.Title << ": " << q.Text;
    ASSERT_TRUE(camera->States().Contains(csMovie));
    EXPECT_EQ(ribbon->ActiveTab(), ribbon->FindTab(QStringLiteral("MovieProgressTab"))) << "PROGRESS in front";
    Form->grab().save(QStringLiteral("/tmp/i81/recording.png"));
    ASSERT_TRUE(PumpMainThreadUntil([&] { return !camera->IsAcquiring(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(Server->Agents()->Count(), 1);
    auto* movie = dynamic_cast<TImageAgent*>(Server->Agents()->GetAgents(0));
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->Image().ZSize(), 3);
    EXPECT_FALSE(ribbon->FindTab(QStringLiteral("MovieProgressTab"))->Shown()) << "the movie tools go";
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
    const int usableEdit = Form->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 8;
    for (int width : {1280, 1024}) {
        Form->showNormal();
        Form->resize(width, 700);
        QCoreApplication::processEvents();
        for (int t = 0; t < ribbon->TabCount(); ++t) {
            TRibbonTab* tab = ribbon->Tab(t);
            if (!tab->Shown()) continue;
            tab->SetActive(true);
            for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
            const std::string where = std::to_string(width) + " px, " + tab->Caption().toStdString();
            for (TRibbonGroup* group : tab->Groups()) {
                if (!group->isVisible()) continue;
                // the whole group's height shows, below it the scroll bar when there is one
                const QRect shown(group->mapTo(Form.get(), QPoint()), group->size());
                EXPECT_LE(shown.bottom(), ribbon->mapTo(Form.get(), QPoint()).y() + ribbon->height()) << where;
                for (QLabel* label : group->findChildren<QLabel*>())
                    if (label->isVisible())
                        EXPECT_GE(label->width(), label->sizeHint().width())
                            << where << ": " << label->text().toStdString();
                for (QToolButton* button : group->findChildren<QToolButton*>())
                    // (the button inside a button edit is the edit's own)
                    if (button->isVisible() && !qobject_cast<QLineEdit*>(button->parentWidget()))
                        EXPECT_GE(button->width(), button->sizeHint().width())
                            << where << ": " << button->objectName().toStdString();
                for (QLineEdit* edit : group->findChildren<QLineEdit*>())
                    if (edit->isVisible() && !qobject_cast<QComboBox*>(edit->parentWidget()))
                        EXPECT_GE(edit->width(), usableEdit) << where << ": " << edit->objectName().toStdString();
                for (QComboBox* combo : group->findChildren<QComboBox*>())
                    if (combo->isVisible())
                        EXPECT_GE(combo->width(), combo->sizeHint().width())
                            << where << ": " << combo->objectName().toStdString();
            }
            EXPECT_LE(Form->width(), width) << where << ": the window stays as wide as the screen allows";
            if (t < 3)
                SaveScreenshot(*Form, QStringLiteral("ribbon-%1-%2").arg(width).arg(tab->Caption().toLower()));
        }
    }
}
}  // namespace
}  // namespace apptest

#endif  // SIMDRIVER_LIBRARY
