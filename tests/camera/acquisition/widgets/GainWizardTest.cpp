// The gain wizard on the camera system and the simulated driver, walked by its
// buttons: a flat, still scene of known gain and offset, captures handed to
// documents of the application server, the camera's profiles kept as they were,
// and the ways a pass ends early. Screenshots of every page are saved.

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QChartView>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <cmath>
#include <memory>
#include <string>

#include "support/SystemFixture.h"
#include "support/RibbonClicks.h"
#include "camera/acquisition/ZorvikCamera.h"
#include "camera/acquisition/ZorvikForms.h"
#include "camera/acquisition/widgets/GainWizard.h"
#include "camera/params/ZorvikParams.h"
#include "camera/params/ZorvikParamsNative.h"
#include "camera/params/ZorvikParamsSynthetic.h"
#include "core/ImageDocumentInterfaces.h"
#include "documents/ApplicationServer.h"
#include "documents/ImageAgent.h"
#include "platform/clipboard/ClipboardText.h"
#include "platform/clipboard/SystemClipboard.h"
#include "platform/text/ResourceStrings.h"
#include "platform/widgets/LanguageEvents.h"
#include "support/QtApplication.h"

namespace {

using W = TZorvikGainWizardForm;

// A flat scene that does not move, 2.5 e/ADU, offset 100, little read noise;
// 10 ms of exposure collect 25000 electrons, 10000 ADU above the offset.
constexpr const char* FlatScene =
    "camera0.scene = flat\ncamera0.motion = 0\ncamera0.gains = 2.5\ncamera0.offset = 100\n"
    "camera0.read_noise = 2\ncamera0.flux = 2500000\n";
constexpr std::int64_t TenMilliseconds = 10000000;

class GainWizard : public SystemTest {
protected:
    void SetUp() override {
        TestApplication();
        SystemTest::SetUp();
        static_cast<const TAgentClass*>(TImageAgent::Class())->ResetClassIndex();
        // The server makes a system of its own; the wizard runs on the test's.
        server = std::make_unique<TApplicationServer>();
        TheApplicationServer = server.get();
        TheZorvikSystem = system.get();
    }
    void TearDown() override {
        SetResourceStringTable({});
        wizard.reset();
        // The test's system goes before the server's: the server's system, going
        // while the driver is loaded, ends the driver under the test's cameras,
        // which then cannot stop their streams and must keep the buffers.
        if (log) log.reset();
        system.reset();
        server.reset();
        TheZorvikSystem = nullptr;
        SystemTest::TearDown();
    }

    void Start(const std::string& Config = FlatScene) {
        ASSERT_EQ(sim->Configure(Config), "");
        system->Startup();
        ASSERT_TRUE(system->ActiveCamera() && system->ActiveCamera()->IsOpen());
        camera = system->ActiveCamera();
        Exposure()->SetValue(1, TenMilliseconds);  // profile 2 follows profile 1
        wizard = std::make_unique<W>(system.get());
        wizard->show();
    }

    TZorvikParamExposureTime* Exposure() const {
        return dynamic_cast<TZorvikParamExposureTime*>(camera->Params()->FindParam(TZorvikParamExposureTime::Identity));
    }
    TZorvikParamEnum* Clearing() const {
        return dynamic_cast<TZorvikParamEnum*>(camera->Params()->FindParam(TZorvikParams::ClearingModeID));
    }

    void Click(W::TWizardButton B) {
        QPushButton* button = wizard->Button(B);
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << "button " << B << " in state " << wizard->State();
        ribbonclicks::MouseClick(button);
    }
    bool WaitState(W::TWizardState S) {
        return PumpUntil([&] { return wizard->State() == S && !camera->IsAcquiring(); });
    }
    void Shot(const char* Name) { EXPECT_FALSE(SaveScreenshot(*wizard, QString("gainwizard_") + Name).isEmpty()); }

    // Begin -> bias captured -> pair captured, with screenshots on the way.
    void WalkToPairResult(bool Shots = false) {
        ASSERT_EQ(wizard->State(), W::wsBegin);
        if (Shots) Shot("1_begin");
        Click(W::wbNext);
        ASSERT_EQ(wizard->State(), W::wsBiasPrep);
        if (Shots) Shot("2_bias_preparation");
        Click(W::wbNext);
        EXPECT_EQ(wizard->PageTitle(), "Acquiring bias image");
        if (Shots) Shot("3_bias_acquiring");
        ASSERT_TRUE(WaitState(W::wsBiasResult));
        EXPECT_EQ(wizard->PageTitle(), "Bias image acquired");
        if (Shots) Shot("4_bias_result");
        Click(W::wbNext);
        ASSERT_EQ(wizard->State(), W::wsFlatsPrep);
        if (Shots) Shot("5_pair_preparation");
        Click(W::wbNext);
        ASSERT_TRUE(WaitState(W::wsFlatsResult));
        EXPECT_EQ(wizard->PageTitle(), "Image-pair acquired");
        if (Shots) Shot("6_pair_result");
    }

    std::unique_ptr<TApplicationServer> server;
    TZorvikCameraInterface* camera = nullptr;
    std::unique_ptr<W> wizard;
};

TEST_F(GainWizard, AWalkMeasuresTheSimulatedGainAndBiasAndHandsThemOver) {
    Start();
    TZorvikApplicationUtilsInterface* utils = camera->ApplicationUtils();
    const TParamSource source2 = Exposure()->GetSource(2);
    WalkToPairResult(true);

    TGainMeasurement& m = wizard->Measurement();
    EXPECT_NEAR(m.BiasMean(), 100, 1);
    EXPECT_NEAR(m.Image1Mean(), 10100, 200);
    EXPECT_EQ(wizard->PairList()->topLevelItem(2)->text(1).toStdString(), Format("%1.4f", {m.Image1Mean()}));
    Click(W::wbNext);
    ASSERT_EQ(wizard->State(), W::wsFinalResult);
    EXPECT_NEAR(m.SystemGain(), 2.5, 2.5 * 0.03);
    EXPECT_EQ(wizard->ResultLabel()->text().toStdString(),
              Format("The system gain is %1.4f e / ADU", {m.SystemGain()}));
    EXPECT_FALSE(wizard->Button(W::wbNext)->isEnabled());
    ribbonclicks::SetTicked(wizard->ShowImagesBox(), true);
    Shot("7_final_result");

    // the profiles are as they were: profile 2 linked, profile 1 untouched
    EXPECT_EQ(Exposure()->GetValue(2), TenMilliseconds);
    EXPECT_EQ(Exposure()->GetValue(1), TenMilliseconds);
    EXPECT_EQ(Exposure()->GetSource(2), source2);

    const double gain = m.SystemGain(), bias = m.BiasMean();
    Click(W::wbFinish);
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_DOUBLE_EQ(utils->ADUGain(), std::trunc(gain * 10000) / 10000);
    EXPECT_FALSE(utils->UseFactoryBias());
    EXPECT_DOUBLE_EQ(utils->ADUBias(), std::trunc(bias * 10000) / 10000);

    ASSERT_EQ(server->Agents()->Count(), 3);
    const char* names[] = {"Bias.tif", "Image 1.tif", "Image 2.tif"};
    for (int i = 0; i < 3; ++i) {
        TAgentInterface* agent = server->Agents()->GetAgents(i);
        EXPECT_EQ(agent->ShortName(), names[i]);
        EXPECT_EQ(dynamic_cast<TImageAgentInterface*>(agent)->Image().XSize(), 256);
        auto* meta =
            dynamic_cast<TZorvikAttachmentInterface*>(agent->Attachments()->GetReference(ZorvikAttachmentClassId));
        ASSERT_NE(meta, nullptr);
        EXPECT_NE(meta->GetMetadata("Settings"), nullptr) << names[i];
    }
    EXPECT_FALSE(m.Bias().HasPixels());
}

// The bias and the pair change profile 2 only: neither a two-way edit
// reaches profile 1 nor an unlink on write unlinks profile 2. With live view
// on, each capture reaches the driver only once live view's stop has ended:
// the changes hold until then.
TEST_F(GainWizard, CapturesChangeAndRestoreProfileTwoAlone) {
    for (bool live : {false, true}) {
        for (TLiveLinkAction action : {llaTwoWayEdit, llaUnlinkOnWrite}) {
            SCOPED_TRACE(std::to_string(int(action)) + (live ? ", live view on" : ""));
            Start();
            camera->LiveView()->SetEnabled(live);
            ASSERT_EQ(camera->IsLive(), live);
            // live view off: its stop has ended before the first capture
            auto* zorvik = dynamic_cast<TZorvikCamera*>(camera);
            ASSERT_NE(zorvik, nullptr);
            if (!live) {
                ASSERT_TRUE(PumpUntil([&] { return !zorvik->LiveViewStopping(); }));
            }
            system->SetLiveLinkAction(action);
            const std::uint32_t clearing1 = Clearing()->GetValue(1);
            const TParamSource clearingSource = Clearing()->GetSource(2);
            ASSERT_EQ(Exposure()->GetSource(2), psLink);
            std::int64_t seen = -1;
            struct TWatch : TObject {
                std::int64_t* Seen;
                TZorvikParamExposureTime* P;
                void Change(TZorvikParamInterface*, std::int32_t Profile) {
                    if (Profile == 1) *Seen = P->GetValue(1);
                }
            } watch;
            watch.Seen = &seen;
            watch.P = Exposure();
            Exposure()->OnChange()->Add(&watch, &TWatch::Change);
            WalkToPairResult();
            Exposure()->OnChange()->Remove(&watch, &TWatch::Change);
            EXPECT_EQ(seen, -1) << "profile 1 never changed";
            EXPECT_EQ(Exposure()->GetSource(2), psLink);
            EXPECT_EQ(Exposure()->GetValue(2), TenMilliseconds);
            EXPECT_EQ(Clearing()->GetValue(1), clearing1);
            EXPECT_EQ(Clearing()->GetSource(2), clearingSource);
            EXPECT_NEAR(wizard->Measurement().BiasMean(), 100, 1) << "the bias had zero exposure";
            EXPECT_NEAR(wizard->Measurement().Image1Mean(), 10100, 200);
            EXPECT_EQ(camera->IsLive(), live);
            wizard.reset();
            system->Shutdown();
        }
    }
}

TEST_F(GainWizard, SkipRepeatAndBackWithinAPass) {
    Start();
    Click(W::wbNext);
    EXPECT_FALSE(wizard->Button(W::wbSkip)->isVisible()) << "no bias yet in this pass";
    EXPECT_FALSE(wizard->Button(W::wbRepeat)->isVisible());
    EXPECT_FALSE(wizard->Button(W::wbFinish)->isEnabled());
    Click(W::wbNext);
    ASSERT_TRUE(WaitState(W::wsBiasResult));
    const void* firstBias = wizard->Measurement().Bias().Image().Data();
    Click(W::wbRepeat);
    ASSERT_TRUE(WaitState(W::wsBiasResult));
    EXPECT_NE(wizard->Measurement().Bias().Image().Data(), firstBias) << "Repeat captured a new bias";
    Click(W::wbBack);
    ASSERT_EQ(wizard->State(), W::wsBiasPrep);
    Click(W::wbSkip);
    EXPECT_EQ(wizard->State(), W::wsBiasResult);
    Click(W::wbNext);
    EXPECT_FALSE(wizard->Button(W::wbSkip)->isVisible()) << "no pair yet in this pass";
    Click(W::wbNext);
    ASSERT_TRUE(WaitState(W::wsFlatsResult));
    const void* image1 = wizard->Measurement().Image1().Image().Data();
    const void* image2 = wizard->Measurement().Image2().Image().Data();
    Click(W::wbRepeat);
    ASSERT_TRUE(WaitState(W::wsFlatsResult));
    EXPECT_NE(wizard->Measurement().Image1().Image().Data(), image1) << "both images of the pair are new";
    EXPECT_NE(wizard->Measurement().Image2().Image().Data(), image2);
    Click(W::wbBack);
    Click(W::wbSkip);
    EXPECT_EQ(wizard->State(), W::wsFlatsResult);
    Click(W::wbNext);
    Click(W::wbBack);
    EXPECT_EQ(wizard->State(), W::wsFlatsResult);

    // a new showing starts a new pass: nothing to skip, nothing kept
    ribbonclicks::MouseClick(wizard->Button(W::wbCancel));
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_FALSE(wizard->Measurement().Bias().HasPixels());
    wizard->show();
    EXPECT_EQ(wizard->State(), W::wsBegin);
    Click(W::wbNext);
    EXPECT_FALSE(wizard->Button(W::wbSkip)->isVisible());
}

// Another requester's capture is not the wizard's, and while the camera
// acquires the wizard's navigation waits.
TEST_F(GainWizard, OtherCapturesAreIgnoredAndDisableTheButtons) {
    Start();
    Click(W::wbNext);
    camera->ApplicationUtils()->CaptureImage(2);
    ASSERT_TRUE(camera->IsAcquiring());
    EXPECT_FALSE(wizard->Button(W::wbNext)->isEnabled());
    EXPECT_FALSE(wizard->Button(W::wbBack)->isEnabled());
    ASSERT_TRUE(PumpUntil([&] { return server->Agents()->Count() == 1 && !camera->IsAcquiring(); }));
    EXPECT_FALSE(wizard->Measurement().Bias().HasPixels());
    EXPECT_EQ(wizard->State(), W::wsBiasPrep);
    EXPECT_TRUE(wizard->Button(W::wbNext)->isEnabled());
    EXPECT_TRUE(wizard->Button(W::wbBack)->isEnabled());
}

TEST_F(GainWizard, ChangingTheActiveCameraOrShuttingDownClosesAndFrees) {
    Start();
    Click(W::wbNext);
    Click(W::wbNext);
    ASSERT_TRUE(WaitState(W::wsBiasResult));
    ASSERT_TRUE(wizard->Measurement().Bias().HasPixels());
    system->SetActiveCamera(system->Cameras()[1]);
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_FALSE(wizard->Measurement().Bias().HasPixels());
    EXPECT_EQ(wizard->Camera(), system->Cameras()[1]);

    camera = system->ActiveCamera();
    wizard->show();
    Click(W::wbNext);
    Click(W::wbNext);
    ASSERT_TRUE(WaitState(W::wsBiasResult));
    system->Shutdown();
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_EQ(wizard->Camera(), nullptr);
    EXPECT_FALSE(wizard->Measurement().Bias().HasPixels());
}

// A camera that closes after the first image of a pair: the second capture
// cannot run and nothing is evaluated; the wizard is back on the preparation
// page without a pair to skip to.
TEST_F(GainWizard, ACameraClosingWithinAPairReturnsToPreparation) {
    Start();
    Click(W::wbNext);
    Click(W::wbNext);
    ASSERT_TRUE(WaitState(W::wsBiasResult));
    Click(W::wbNext);
    struct TCloser : TObject {
        TZorvikCameraInterface* C;
        TObject* Wizard;
        void Frame(TZorvikCameraInterface*, TArray, TFrameContext Context, bool&) {
            if (Context.CallContext != Wizard) return;
            C->OnImageFrame()->Remove(this, &TCloser::Frame);
            TZorvikCameraInterface* c = C;
            TThread::ForceQueue(nullptr, [c] { c->Close(); });
        }
    } closer;
    closer.C = camera;
    closer.Wizard = wizard.get();
    camera->OnImageFrame()->Add(&closer, &TCloser::Frame);
    Click(W::wbNext);
    ASSERT_TRUE(PumpUntil([&] { return !camera->IsOpen(); }));
    EXPECT_EQ(wizard->State(), W::wsFlatsPrep);
    EXPECT_FALSE(wizard->Button(W::wbSkip)->isVisible());
    EXPECT_FALSE(wizard->Measurement().Image2().HasPixels());
    // Next with the camera closed stays on the preparation page
    Click(W::wbNext);
    EXPECT_EQ(wizard->State(), W::wsFlatsPrep);
    camera->OnImageFrame()->Remove(&closer, &TCloser::Frame);
}

// No light and no read noise: both images hold the offset alone, so their
// difference has no variance and the gain is undefined.
TEST_F(GainWizard, IdenticalImagesShowTheImagePairProblem) {
    Start("camera0.scene = flat\ncamera0.motion = 0\ncamera0.flux = 0\ncamera0.read_noise = 0\n");
    Click(W::wbNext);
    Click(W::wbNext);
    ASSERT_TRUE(WaitState(W::wsBiasResult));
    Click(W::wbNext);
    Click(W::wbNext);
    ASSERT_TRUE(WaitState(W::wsFlatsProblem));
    EXPECT_EQ(wizard->PageTitle(), "There's a problem with the image-pair");
    EXPECT_EQ(wizard->Button(W::wbNext)->text(), "Ig&nore");
    EXPECT_TRUE(wizard->Button(W::wbRepeat)->isVisible());
    Shot("8_pair_problem");
    Click(W::wbNext);  // ignore: the result page, whose Next comes back here
    EXPECT_EQ(wizard->State(), W::wsFlatsResult);
    Click(W::wbNext);
    EXPECT_EQ(wizard->State(), W::wsFlatsProblem);
    EXPECT_FALSE(wizard->Measurement().GainReady());
    Click(W::wbRepeat);
    ASSERT_TRUE(WaitState(W::wsFlatsProblem));
    // the bias problem page is part of the page set
    EXPECT_FALSE(SaveScreenshot(*wizard->Page(W::wpBiasProblem), "gainwizard_9_bias_problem_page").isEmpty());
}

// A language switch (the switcher's table and broadcast) while the wizard is
// open: the texts that follow the state keep following it, the computed gain
// is written again in the new language, and English comes back.
TEST_F(GainWizard, TheOpenWizardFollowsALanguageSwitch) {
    Start();
    WalkToPairResult();
    Click(W::wbNext);
    ASSERT_EQ(wizard->State(), W::wsFinalResult);
    const QString english = wizard->ResultLabel()->text();
    const double gain = wizard->Measurement().SystemGain();
    QMenu* copy = wizard->ResultLabel()->findChild<QMenu*>();
    ASSERT_TRUE(copy);

    SetResourceStringTable({{"SGainFinalTitle", "Die Systemverst\xC3\xA4rkung ist berechnet"},
                            {"SGainResult", "Systemverst\xC3\xA4rkung: %1.4f e / ADU"},
                            {"SGainBiasMean", "Mittelwert Dunkelbild"},
                            {"SGainPairAcquired", "Bildpaar aufgenommen"},
                            {"SGainFinish", "&Fertig"},
                            {"SGainCopy", "Kopieren"},
                            {"SGainUseGain", "Gemessene Verst\xC3\xA4rkung verwenden"}});
    SendLanguageChange();
    EXPECT_EQ(wizard->PageTitle(), QString::fromUtf8("Die Systemverst\xC3\xA4rkung ist berechnet"));
    EXPECT_EQ(wizard->ResultLabel()->text().toStdString(),
              Format("Systemverst\xC3\xA4rkung: %1.4f e / ADU", {gain}));
    EXPECT_EQ(wizard->FinalList()->topLevelItem(0)->text(0), "Mittelwert Dunkelbild");
    EXPECT_EQ(wizard->FinalList()->topLevelItem(0)->text(1).toStdString(), Format("%1.4f", {wizard->Measurement().BiasMean()}));
    EXPECT_EQ(wizard->Button(W::wbFinish)->text(), "&Fertig");
    EXPECT_EQ(wizard->Button(W::wbBack)->text(), "< &Back");
    EXPECT_EQ(copy->actions().value(0)->text(), "Kopieren");
    // back on the pair's page: its title is the one of its state, in the new language
    Click(W::wbBack);
    EXPECT_EQ(wizard->PageTitle(), "Bildpaar aufgenommen");
    Shot("10_german_pair_result");

    SetResourceStringTable({});
    SendLanguageChange();
    EXPECT_EQ(wizard->PageTitle(), "Image-pair acquired");
    EXPECT_EQ(wizard->ResultLabel()->text(), english);
    EXPECT_EQ(wizard->Button(W::wbNext)->text(), "&Next");
    EXPECT_EQ(copy->actions().value(0)->text(), "Copy");
}

TEST_F(GainWizard, CopyMenusPutTheFiguresOnTheClipboard) {
    Start();
    TGainMeasurement& m = wizard->Measurement();
    // a right click on the control, on the page that shows it, opens its
    // menu there; the entry is clicked
    const auto choose = [&](QWidget* Control, int Item) {
        QMenu* menu = wizard->PopupMenu(Control);
        ASSERT_NE(menu, nullptr);
        auto* area = qobject_cast<QAbstractScrollArea*>(Control);
        QWidget* target = area ? area->viewport() : Control;
        ASSERT_TRUE(target->isVisible());
        const QPoint at = target->rect().center();
        QContextMenuEvent right(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
        QApplication::sendEvent(target, &right);
        QCoreApplication::processEvents();
        ASSERT_TRUE(menu->isVisible());
        ribbonclicks::MouseClick(menu, menu->actionGeometry(menu->actions().at(Item)).center());
        QCoreApplication::processEvents();
    };
    const auto copy = [&](QWidget* Control, int Item) {
        choose(Control, Item);
        return ClipboardText();
    };
    Click(W::wbNext);
    Click(W::wbNext);
    ASSERT_TRUE(WaitState(W::wsBiasResult));
    EXPECT_EQ(copy(wizard->BiasList(), 0), m.BiasListText());
    EXPECT_EQ(copy(wizard->BiasChart(), 0).substr(0, 11), "Bin\tCount\r\n");
    EXPECT_EQ(wizard->PopupMenu(wizard->BiasChart())->actions().at(1)->text(), "Copy Graphic");

    Click(W::wbNext);
    Click(W::wbNext);
    ASSERT_TRUE(WaitState(W::wsFlatsResult));
    EXPECT_EQ(copy(wizard->PairList(), 0), m.PairListText());
    choose(wizard->DiffChart(), 1);
    TSystemClipboard& clipboard = SystemClipboard();
    ASSERT_TRUE(clipboard.Open(nullptr));
    const TGlobalMemory* dib = clipboard.GetData(CF_DIB);
    ASSERT_NE(dib, nullptr);
    const std::uint8_t* p = dib->Data();
    const std::int32_t width = p[4] | p[5] << 8 | p[6] << 16 | p[7] << 24;
    EXPECT_EQ(width, wizard->DiffChart()->width());
    EXPECT_EQ(p[14], 24);
    clipboard.Close();

    Click(W::wbNext);
    EXPECT_EQ(copy(wizard->FinalList(), 0), m.FinalListText());
    EXPECT_EQ(copy(wizard->ResultLabel(), 0), Format("%1.4f", {m.SystemGain()}));
    EXPECT_EQ(copy(wizard->DetailsLabel(), 0), Format("%1.4f", {m.SystemGain()})) << "Details copies nothing";
}

TEST_F(GainWizard, TheFormsHolderMakesTheWizardOnce) {
    Start();
    RegisterGainWizard();
    QWidget* form = system->Forms()->GainWizard();
    ASSERT_NE(dynamic_cast<W*>(form), nullptr);
    EXPECT_EQ(system->Forms()->GainWizard(), form);
    EXPECT_EQ(dynamic_cast<W*>(form)->Camera(), camera);
    RegisterZorvikFormFactory(TZorvikFormKind::GainWizard, {});
    dynamic_cast<TZorvikForms&>(*system->Forms()).Forget(form);
    delete form;
}

}  // namespace
