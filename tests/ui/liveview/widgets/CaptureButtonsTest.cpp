// The capture button controllers on the camera double (states, clicks, the
// ribbon's movie tabs, live view and preview buttons, binding and unbinding),
// and on the simulated driver with the real application server and its
// document windows (one document per capture of their own, named, shown,
// tinted, with the camera state, saved when the profile says so; nothing for
// captures of others or aborted movies).

#include <gtest/gtest.h>

#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "camera/acquisition/ZorvikApplicationUtils.h"
#include "camera/acquisition/ZorvikLiveView.h"
#include "camera/acquisition/ZorvikMoviePreview.h"
#include "platform/widgets/BarItems.h"
#include "platform/widgets/RibbonFrame.h"
#include "support/FakeZorvikSystem.h"
#include "support/EventEntries.h"
#include "support/QtApplication.h"
#include "support/RibbonClicks.h"
#include "ui/liveview/widgets/CaptureButtons.h"

namespace {

// Checks the bare rule with no buttons or camera involved. The fixture tests below expect the same
// strings from real buttons, so a rule changed here has to be changed there too.
TEST(CaptureButtonRules, EachButtonIsEnabledExactlyWhileItsActionIsPossible) {
    using A = TCaptureAction;
    // The order of this list gives each letter its meaning, and the fixture's Enabled() spells its
    // buttons in the same order. "10011010" reads as acquire, auto expose, live view and record
    // movie enabled.
    const A actions[] = {A::AcquireImage, A::AbortImage, A::AbortMovie, A::AutoExpose,
                         A::LiveView,     A::PreviewMovie, A::RecordMovie, A::StopRecordMovie};
    struct Case {
        bool open;
        TCameraStates states;
        const char* enabled;  // one letter per action above: 1 enabled, 0 not
    };
    // A closed camera disables everything, whatever states are set with it. With an open one, auto
    // exposure alone leaves just live view; a still adds its own abort; a movie adds its abort,
    // the preview and the stop button. Still and movie together give the union of both,
    // "01101101".
    const Case cases[] = {
        {false, {}, "00000000"},
        {false, {csMovie, csImage}, "00000000"},
        {true, {csOpen}, "10011010"},
        {true, {csOpen, csLive, csAcquiring}, "10011010"},  // live view and acquiring alone block nothing
        {true, {csOpen, csAutoExpose}, "00001000"},
        {true, {csOpen, csAcquiring, csImage}, "01001000"},
        {true, {csOpen, csAcquiring, csMovie}, "00101101"},
        {true, {csOpen, csAutoExpose, csImage}, "01001000"},
        {true, {csOpen, csAutoExpose, csMovie}, "00101101"},
        {true, {csOpen, csImage, csMovie, csAutoExpose}, "01101101"},
    };
    for (const Case& c : cases) {
        std::string got;
        for (A a : actions) got += CaptureActionEnabled(a, c.open, c.states) ? '1' : '0';
        // The state bits in the message tell which case failed, since the loop runs through them
        // all on one line.
        EXPECT_EQ(got, c.enabled) << "open " << c.open << " states " << c.states.Bits();
    }
}

// The main window's capture buttons and its movie tabs, over the camera and
// system doubles with the real live-view and movie-preview options.
class CaptureButtons : public ::testing::Test {
protected:
    // The camera gets its live view and preview options and becomes the active one before any
    // controller is made. It stays closed, so a test that needs enabled buttons calls Open()
    // first.
    void SetUp() override {
        TestApplication();
        camera = system.AddCamera("SimCam-2048M");
        live = std::make_unique<TZorvikLiveView>(camera);
        preview = std::make_unique<TZorvikMoviePreview>(camera);
        camera->SetLiveView(live.get());
        camera->SetMoviePreview(preview.get());
        TheZorvikSystem = &system;
        system.SetActiveCamera(camera);

        home = ribbon.AddTab(QStringLiteral("HOME"), QStringLiteral("HomeTab"));
        movieTab = ribbon.AddTab(QStringLiteral("MOVIE"), QStringLiteral("MovieTab"));
        tools = ribbon.AddContext(QStringLiteral("Movie Tools"), Qt::darkYellow, QStringLiteral("MovieTools"));
        progressTab = ribbon.AddTab(QStringLiteral("PROGRESS"), QStringLiteral("MovieProgressTab"), tools);
        liveContext = ribbon.AddContext(QStringLiteral("Live"), Qt::darkGreen);

        // The number at the end is the profile that the request carries. The first fixture test
        // reads it back from the camera: 2 for the still and for auto exposure, 3 for the movie.
        acquire = MakeAssist<TAssistAcquireImage>(&acquireBtn, 2);
        abortImage = MakeAssist<TAssistAbortImage>(&abortImageBtn);
        autoExpose = MakeAssist<TAssistAutoExpose>(&autoExposeBtn, 2);
        // The movie controllers also get the ribbon, both tabs and the tools context, because they
        // switch tabs when a movie starts and ends.
        record = MakeAssist<TAssistRecordMovie>(&recordBtn, &ribbon, movieTab, progressTab, tools, 3);
        stop = MakeAssist<TAssistStopRecordMovie>(&stopBtn, &ribbon, movieTab, progressTab, tools, 3);
        abortMovie = MakeAssist<TAssistAbortMovie>(&abortMovieBtn);
        previewMovie = MakeAssist<TAssistPreviewMovie>(&previewBtn);
        // Only the first live view button is given the ribbon context, so a single controller
        // shows and hides it. The other two get null and just follow the state.
        for (int i = 0; i < 3; ++i)
            lives.push_back(MakeAssist<TAssistLiveView>(&liveBtns[i], i == 0 ? liveContext : nullptr));
    }
    void TearDown() override {
        // The controllers go first, while the camera and the system they are bound to still exist.
        lives.clear();
        previewMovie.reset(), abortMovie.reset(), stop.reset(), record.reset();
        autoExpose.reset(), abortImage.reset(), acquire.reset();
        TheZorvikSystem = nullptr;
        // The camera holds plain pointers to these two options. They are declared after the system
        // and so destroyed before it, which is why the camera has to let go of them here.
        camera->SetLiveView(nullptr);
        camera->SetMoviePreview(nullptr);
    }

    // The enabled buttons, one letter each: acquire, abort image, abort movie,
    // auto expose, live view (all three), preview, record, stop.
    std::string Enabled() const {
        std::string s;
        for (const QAction* b : {&acquireBtn, &abortImageBtn, &abortMovieBtn, &autoExposeBtn})
            s += b->isEnabled() ? '1' : '0';
        // The three live view buttons share one letter. They are compared first, as a button that
        // disagrees with the others would otherwise go unseen.
        const bool lv = liveBtns[0].isEnabled();
        EXPECT_TRUE(liveBtns[1].isEnabled() == lv && liveBtns[2].isEnabled() == lv);
        s += lv ? '1' : '0';
        for (const QAction* b : {&previewBtn, &recordBtn, &stopBtn}) s += b->isEnabled() ? '1' : '0';
        return s;
    }

    // Members are built in the order of their declaration and before SetUp runs. The ribbon and
    // the buttons below need the Qt application to exist already, so a member that creates it
    // stands ahead of them.
    struct TApplicationFirst {
        TApplicationFirst() { TestApplication(); }
    } application;  // before the ribbon
    TFakeZorvikSystem system;
    TFakeZorvikCamera* camera = nullptr;
    std::unique_ptr<TZorvikLiveView> live;
    std::unique_ptr<TZorvikMoviePreview> preview;
    TRibbonFrame ribbon;
    TRibbonTab *home = nullptr, *movieTab = nullptr, *progressTab = nullptr;
    TRibbonContext *tools = nullptr, *liveContext = nullptr;
    TBarButton acquireBtn{QStringLiteral("Acquire")}, abortImageBtn{QStringLiteral("Abort")},
        autoExposeBtn{QStringLiteral("Auto Expose")}, recordBtn{QStringLiteral("Acquire Movie")},
        stopBtn{QStringLiteral("Stop Record")}, abortMovieBtn{QStringLiteral("Abort")};
    TBarButton previewBtn{QStringLiteral("Show Preview"), nullptr, true};
    TBarButton liveBtns[3] = {TBarButton(QStringLiteral("Live View"), nullptr, true),
                              TBarButton(QStringLiteral("Live View"), nullptr, true),
                              TBarButton(QStringLiteral("Live View"), nullptr, true)};
    TAssistPtr<TAssistAcquireImage> acquire;
    TAssistPtr<TAssistAbortImage> abortImage;
    TAssistPtr<TAssistAutoExpose> autoExpose;
    TAssistPtr<TAssistRecordMovie> record;
    TAssistPtr<TAssistStopRecordMovie> stop;
    TAssistPtr<TAssistAbortMovie> abortMovie;
    TAssistPtr<TAssistPreviewMovie> previewMovie;
    std::vector<TAssistPtr<TAssistLiveView>> lives;
    // the buttons on screen, where the user clicks them
    ribbonclicks::TToolWindow bar{&acquireBtn,  &abortImageBtn, &autoExposeBtn, &recordBtn,   &stopBtn,
                                  &abortMovieBtn, &previewBtn,  &liveBtns[0],   &liveBtns[1], &liveBtns[2]};
};

// Follows one camera from closed through each kind of capture and back to closed. The state
// changes are made by the test itself, so the button strings can be compared with the rule table
// above.
TEST_F(CaptureButtons, ButtonsFollowTheCameraStatesAndClicksAskTheBoundCamera) {
    EXPECT_EQ(Enabled(), "00000000") << "a closed camera";
    bar.Click(&acquireBtn);
    EXPECT_TRUE(camera->Requests().empty()) << "a click on a closed camera does nothing";
    camera->Open();
    // An open, idle camera: acquire, auto expose, live view and record are enabled.
    EXPECT_EQ(Enabled(), "10011010");

    // each state bit reaches the buttons through its own change list
    camera->ChangeStates({csOpen, csAutoExpose});
    EXPECT_EQ(Enabled(), "00001000");
    camera->ChangeStates({csOpen, csAcquiring, csImage});
    EXPECT_EQ(Enabled(), "01001000");
    camera->ChangeStates({csOpen, csAcquiring, csMovie});
    EXPECT_EQ(Enabled(), "00101101");
    camera->ChangeStates({csOpen});
    EXPECT_EQ(Enabled(), "10011010");

    bar.Click(&acquireBtn);
    bar.Click(&autoExposeBtn);
    bar.Click(&recordBtn);
    // An assertion that stops the test, because the lines below index into the list. The requests
    // are in the order of the clicks.
    ASSERT_EQ(camera->Requests().size(), 3u);
    EXPECT_EQ(camera->Requests()[0].Kind, TFakeZorvikCamera::TRequest::Image);
    EXPECT_EQ(camera->Requests()[0].Profile, 2);
    // The request names the controller that asked as its context, for the still here and for the
    // movie below.
    EXPECT_EQ(camera->Requests()[0].Context, acquire.get());
    EXPECT_EQ(camera->Requests()[1].Kind, TFakeZorvikCamera::TRequest::AutoExpose);
    EXPECT_EQ(camera->Requests()[1].Profile, 2);
    EXPECT_EQ(camera->Requests()[2].Kind, TFakeZorvikCamera::TRequest::Movie);
    EXPECT_EQ(camera->Requests()[2].Profile, 3);
    EXPECT_EQ(camera->Requests()[2].Context, record.get());

    bar.Click(&stopBtn);  // no movie runs: nothing to stop
    EXPECT_EQ(camera->StopCount(), 0);
    // The same click counts now that a movie runs, so the zero before came from the state and not
    // from a dead button.
    camera->ChangeStates({csOpen, csAcquiring, csMovie});
    bar.Click(&stopBtn);
    EXPECT_EQ(camera->StopCount(), 1);
    bar.Click(&abortImageBtn);  // disabled: no still capture runs
    bar.Click(&abortMovieBtn);
    // Both abort buttons end in this one count. A value of 1 after two clicks shows that the
    // still's button did nothing during a movie.
    EXPECT_EQ(camera->AbortCount(), 1);
    camera->ChangeStates({csOpen, csAcquiring, csImage});
    bar.Click(&abortImageBtn);
    EXPECT_EQ(camera->AbortCount(), 2);

    // closing: disabled, and clicks do nothing
    camera->ChangeStates({csOpen});
    camera->Close();
    EXPECT_EQ(Enabled(), "00000000");
    // The requests made earlier stay in the list, so the check is that it does not grow.
    const std::size_t before = camera->Requests().size();
    bar.Click(&acquireBtn);
    EXPECT_EQ(camera->Requests().size(), before);
}

// Takes the active camera away, checks that nothing of the controllers remains on it, and gives it
// back.
TEST_F(CaptureButtons, UnboundButtonsKeepNoConnectionAndBindAgainOnce) {
    camera->Open();
    system.SetActiveCamera(nullptr);
    // Acquire, auto expose, record and live view stay enabled without a camera. Their clicks below
    // therefore do reach the button, and it is the missing binding that keeps them from asking for
    // anything.
    EXPECT_EQ(Enabled(), "10011010") << "releasing leaves Enabled as it was";
    for (QAction* b : std::initializer_list<QAction*>{&acquireBtn, &autoExposeBtn, &recordBtn, &abortImageBtn,
                                                      &abortMovieBtn, &stopBtn, &previewBtn, &liveBtns[0]})
        bar.Click(b);
    EXPECT_TRUE(camera->Requests().empty());
    EXPECT_EQ(camera->AbortCount(), 0);
    EXPECT_FALSE(live->Enabled());
    const TAssistControl* all[] = {acquire.get(), abortImage.get(), autoExpose.get(), record.get(),
                                   stop.get(),    abortMovie.get(), previewMovie.get(), lives[0].get()};
    // Looks for each controller in each of the camera's and the options' event lists. An entry
    // left behind would keep calling a controller for a camera that it no longer follows.
    for (const TAssistControl* c : all) {
        EXPECT_EQ(Entries(camera->OnImageFrame(), c), 0);
        EXPECT_EQ(Entries(camera->OnMovie(), c), 0);
        EXPECT_EQ(Entries(camera->OnMovieChange(), c), 0);
        EXPECT_EQ(Entries(camera->OnImageChange(), c), 0);
        EXPECT_EQ(Entries(camera->OnAutoExposeChange(), c), 0);
        EXPECT_EQ(Entries(live->OnEnabledChange(), c), 0);
        EXPECT_EQ(Entries(preview->OnEnabledChange(), c), 0);
    }

    // bound again: one click is one request
    system.SetActiveCamera(camera);
    // The list was still empty, so a controller bound twice would show up as two requests here.
    bar.Click(&acquireBtn);
    EXPECT_EQ(camera->Requests().size(), 1u);
    // Exactly one entry each: neither lost by the release nor doubled by the second binding.
    EXPECT_EQ(Entries(camera->OnImageFrame(), acquire.get()), 1);
    EXPECT_EQ(Entries(camera->OnMovie(), record.get()), 1);

    // a freed controller leaves its button alone
    acquire.reset();
    // The button outlives its controller and can still be clicked; the count stays at the one
    // request made before.
    bar.Click(&acquireBtn);
    EXPECT_EQ(camera->Requests().size(), 1u);
}

TEST_F(CaptureButtons, LiveViewButtonsAllFollowTheCamerasLiveView) {
    camera->Open();
    // The option and the csLive state are set in two steps here, since the test plays the part of
    // the camera.
    live->SetEnabled(true);  // switched elsewhere (another window)
    camera->SetStates({csOpen, csLive});
    for (const QAction& b : liveBtns) EXPECT_TRUE(b.isChecked());
    EXPECT_TRUE(liveContext->Visible()) << "the context of the first button follows";

    bar.Click(&liveBtns[2]);  // a click flips Down, then turns live view off
    camera->SetStates({csOpen});
    EXPECT_FALSE(live->Enabled());
    for (const QAction& b : liveBtns) EXPECT_FALSE(b.isChecked());
    EXPECT_FALSE(liveContext->Visible());
    // Another button than the one that switched it off. No state is set after this click, so the
    // three buttons follow the option itself.
    bar.Click(&liveBtns[1]);
    EXPECT_TRUE(live->Enabled());
    for (const QAction& b : liveBtns) EXPECT_TRUE(b.isChecked());
}

// The button is down when two things hold: the option is on and a movie runs. The test changes one
// of them at a time.
TEST_F(CaptureButtons, ShowPreviewIsDownOnlyWhileAMovieRunsAndWritesTheOption) {
    camera->Open();
    // The option is on before any movie, yet the button stays up and disabled. It goes down once
    // the movie starts, with no click in between.
    preview->SetEnabled(true);
    EXPECT_FALSE(previewBtn.isEnabled());
    EXPECT_FALSE(previewBtn.isChecked()) << "never down while no movie runs";
    camera->ChangeStates({csOpen, csAcquiring, csMovie});
    EXPECT_TRUE(previewBtn.isEnabled());
    EXPECT_TRUE(previewBtn.isChecked());
    bar.Click(&previewBtn);  // up
    EXPECT_FALSE(preview->Enabled());
    EXPECT_FALSE(previewBtn.isChecked());
    bar.Click(&previewBtn);  // down
    EXPECT_TRUE(preview->Enabled());
    // A change from outside must lift the button just as a click does, while the movie goes on.
    preview->SetEnabled(false);  // changed elsewhere
    EXPECT_FALSE(previewBtn.isChecked());
    camera->ChangeStates({csOpen});
    EXPECT_FALSE(previewBtn.isChecked());
}

TEST_F(CaptureButtons, ARunningMovieBringsItsToolsForwardAndTheMovieTabBack) {
    // The tabs are filled with the buttons they serve, so that the ribbon has something to lay out
    // and to show in the screenshot.
    TRibbonGroup* movieGroup = movieTab->AddGroup(QStringLiteral("Acquire"));
    movieGroup->AddButton(&recordBtn, TRibbonItemSize::Large);
    movieGroup->AddButton(&liveBtns[2]);
    TRibbonGroup* progressGroup = progressTab->AddGroup(QStringLiteral("Record"));
    progressGroup->AddButton(&stopBtn, TRibbonItemSize::Large);
    progressGroup->AddButton(&abortMovieBtn);
    progressGroup->AddCheckItem(&previewBtn);
    camera->Open();
    ribbon.resize(500, ribbon.sizeHint().height());
    ribbon.show();
    // Starts from the movie tab, the place a user records from and the one that must return when
    // the movie is over.
    movieTab->SetActive(true);
    EXPECT_FALSE(tools->Visible());

    // the progress tab in front when the movie ends: the movie tab comes back
    preview->SetEnabled(true);
    camera->ChangeStates({csOpen, csAcquiring, csMovie});
    EXPECT_TRUE(tools->Visible());
    EXPECT_EQ(ribbon.ActiveTab(), progressTab);
    // Lets the ribbon lay out and paint the new tab before its picture is taken.
    QApplication::processEvents();
    EXPECT_FALSE(SaveScreenshot(ribbon, QStringLiteral("capture_buttons_movie")).isEmpty());
    camera->ChangeStates({csOpen});
    EXPECT_FALSE(tools->Visible());
    EXPECT_EQ(ribbon.ActiveTab(), movieTab);

    // the user went to another tab meanwhile: it stays in front
    camera->ChangeStates({csOpen, csAcquiring, csMovie});
    // With another tab in front, the end of the movie must change only the visibility of the
    // tools. The movie tab is brought back just when the progress tab was the active one, as in
    // the run above.
    home->SetActive(true);
    camera->ChangeStates({csOpen});
    EXPECT_FALSE(tools->Visible());
    EXPECT_EQ(ribbon.ActiveTab(), home);
}

}  // namespace
