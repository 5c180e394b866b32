// The Live Links drop-down and the unlink alert on the camera system and the
// simulated driver, offscreen: the drop-down's images by source, its clicks
// and all-buttons, the ribbon items of the profile following at once, and one
// notice per parameter that stops being linked, with the notice's buttons.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <vector>

#include "camera/acquisition/ZorvikForms.h"
#include "camera/params/ZorvikParamsNative.h"
#include "camera/params/ZorvikParamsSynthetic.h"
#include "platform/widgets/AlertWindows.h"
#include "platform/widgets/BarItems.h"
#include "support/ControlFixture.h"
#include "support/RibbonClicks.h"
#include "ui/camera/widgets/CameraWindows.h"
#include "ui/camera/widgets/ExplorerForm.h"
#include "ui/camera/widgets/LiveLinkControls.h"
#include "ui/camera/widgets/RibbonControls.h"

namespace {

// The order is a contract: the buttons made from these names, the enum below, the arguments of the
// drop-down's assist and LiveLinkParamID are all used with the same index. A change in one has to
// be made in all.
const char* const LinkNames[LiveLinkParamCount] = {"Binning",      "Capture Region", "Clearing Mode", "Color Calibration",
                                                   "Color Output", "Exposure Time",  "Readout"};

// SetUp builds only the widgets. The assists that connect them to the cameras come with Start,
// which a test calls first, naming the camera to make active.
class LiveLinkControls : public CameraControlTest {
protected:
    void SetUp() override {
        CameraControlTest::SetUp();
        // The tests expect image indexes up to 175, so the list has to reach past that. Steps of
        // 37 degrees give every index its own hue: 172 * 37 = 6364, which is 244 modulo 360, while
        // 175 gives 355.
        for (int i = 0; i < 180; ++i) {
            QPixmap p(16, 16);
            p.fill(QColor::fromHsv((i * 37) % 360, 200, 220));
            images.append(QIcon(p));
        }
        window = std::make_unique<QWidget>();
        window->resize(700, 500);
        new QVBoxLayout(window.get());
        bar = new QToolBar(window.get());
        window->layout()->addWidget(bar);
        sub = new TBarSubItem(QStringLiteral("Live Links"), bar);
        for (const char* name : LinkNames) {
            buttons.push_back(new TBarButton(QString::fromUtf8(name), bar));
            sub->AddItem(buttons.back());
        }
        linkAll = new TBarButton(QStringLiteral("Link All to Live View"), bar);
        linkNone = new TBarButton(QStringLiteral("Remove All Links"), bar);
        sub->AddItem(linkAll);
        sub->AddItem(linkNone);
        bar->addAction(sub);
        exposure = new TBarEdit(bar);
        bar->addAction(exposure);
        alerts = std::make_unique<TAlertWindowManager>(window.get());
        alerts->SetDisplayTime(0);
        // The position in this list is the button's index in the notices: 0 opens the explorer, 1
        // switches the notices off.
        alerts->SetButtons({{QIcon(), QStringLiteral("Configure Live Links")},
                            {QIcon(), QStringLiteral("Stop showing these notifications")}});
    }
    // The assists go first, since they work on the bar items and the alert manager; then the
    // manager, which was given the window; then the window with the bar and its items.
    void TearDown() override {
        alert.reset();
        links.reset();
        exposureEdit.reset();
        alerts.reset();
        window.reset();
        // the windows made through the factories go before the camera system
        auto* forms = static_cast<TZorvikForms*>(system->Forms());
        for (int k = 0; k < ZorvikFormKindCount; ++k) {
            // An empty factory replaces the registered one before the form is looked up, so the
            // old factory cannot make another window during the teardown.
            RegisterZorvikFormFactory(TZorvikFormKind(k), {});
            if (QWidget* form = forms->Form(TZorvikFormKind(k))) {
                // Taken out of the registry before the delete, which would otherwise leave it
                // holding a pointer to a dead widget.
                forms->Forget(form);
                delete form;
            }
        }
        CameraControlTest::TearDown();
    }
    // Loads the system, opens the camera and makes it active before the assists are made, so they
    // start with a camera in place. A failed assertion in here ends only this helper, not the test
    // that called it.
    void Start(int Camera) {
        system->Load(false);
        ASSERT_EQ(system->Cameras().size(), 3u);
        Cam(Camera)->Open();
        system->SetActiveCamera(Cam(Camera));
        // The buttons are passed in LinkNames order. The null pointer stands where a
        // snap-and-merge button would go, and the final 2 is the profile whose sources the
        // drop-down shows and writes.
        links = MakeAssist<TAssistLiveLinksDropDown>(sub, buttons[0], buttons[1], buttons[2], buttons[3], buttons[4],
                                                     buttons[5], buttons[6], nullptr, linkAll, linkNone, 2);
        // Passed by address, so the list has to outlive the assist; it is a fixture member, and
        // TearDown resets the assist before members are destroyed.
        links->SetImages(&images);
        links->OnSnapAndMerge = [this](TObject*) { ++snapAndMergeCalls; };
        exposureEdit = MakeAssist<TAssistExposureTimeEdit>(exposure, 2);
        alert = MakeAssist<TAssistAlertLiveLinkAutoUnlink>(alerts.get());
        window->show();
    }
    // Clicks Item in the tool bar's drop-down, opened below its button.
    void Click(QAction* Item) { ribbonclicks::ClickIn(window.get(), Item); }
    // Opens the drop-down as the user does: its images are read again.
    void Open() {
        QWidget* button = bar->widgetForAction(sub);
        // popup returns at once, unlike exec, so the test can go on, let the opening be processed
        // and hide the menu without choosing anything.
        sub->Menu()->popup(button->mapToGlobal(button->rect().bottomLeft()));
        QApplication::processEvents();
        sub->Menu()->hide();
    }
    std::vector<int> Images() const {
        std::vector<int> r;
        // -99 marks a hidden button, which keeps it apart from -1, a visible button without an
        // image.
        for (TBarButton* b : buttons) r.push_back(b->isVisible() ? BarItemImageIndex(b) : -99);
        return r;
    }
    // Gives null when the camera lacks the parameter, as the monochrome camera does for colour
    // output. The overload below takes an index in LinkNames order.
    TZorvikParamInterface* P(int Camera, const TGUID& Id) const { return Cam(Camera)->Params()->FindParam(Id); }
    TZorvikParamInterface* P(int Camera, int Index) const { return P(Camera, LiveLinkParamID(Index)); }
    std::vector<std::string> Captions() const {
        std::vector<std::string> r;
        for (TAlertWindow* w : alerts->Windows()) r.push_back(w->Caption().toStdString());
        return r;
    }

    TBarImageList images;
    std::unique_ptr<QWidget> window;
    QToolBar* bar = nullptr;
    TBarSubItem* sub = nullptr;
    std::vector<TBarButton*> buttons;
    TBarButton *linkAll = nullptr, *linkNone = nullptr;
    TBarEdit* exposure = nullptr;
    std::unique_ptr<TAlertWindowManager> alerts;
    TAssistPtr<TAssistLiveLinksDropDown> links;
    TAssistPtr<TAssistExposureTimeEdit> exposureEdit;
    TAssistPtr<TAssistAlertLiveLinkAutoUnlink> alert;
    int snapAndMergeCalls = 0;
};

// Plain ints on purpose of use: the same value indexes buttons and selects the parameter in P.
enum { Binning, CaptureRegion, Clearing, ColorCalibration, ColorOutput, Exposure, Readout };

TEST_F(LiveLinkControls, TheDropDownShowsEachSourceAndTogglesAndSetsAllLinks) {
    Start(0);  // SimCam-2048M: no colour
    ASSERT_EQ(Cam(0)->FactoryName(), "SimCam-2048M");
    // This test unlinks many times; with the option off, no notices come up over the window it
    // clicks in.
    system->SetLiveLinkNotifyAutoUnlink(false);
    EXPECT_TRUE(sub->isEnabled());
    // Gives the parameters different sources so that one opening shows every image: user has none
    // (-1), link 172, no-change 83 and default 175. The two colour buttons are hidden, hence -99.
    P(0, Binning)->SetSource(2, psUser);
    P(0, CaptureRegion)->SetSource(2, psLink);
    P(0, Clearing)->SetSource(2, psNoChange);
    P(0, Exposure)->SetSource(2, psDefault);
    P(0, Readout)->SetSource(2, psLink);
    EXPECT_EQ(P(0, ColorOutput), nullptr);
    Open();
    EXPECT_EQ(Images(), (std::vector<int>{-1, 172, 83, -99, -99, 175, 172}));
    // Equal cache keys show that the button carries the very icon from the list, not just the
    // right number.
    EXPECT_EQ(buttons[Exposure]->icon().cacheKey(), images[175].cacheKey());
    sub->Menu()->popup(window->mapToGlobal(QPoint(10, 40)));
    QApplication::processEvents();
    EXPECT_FALSE(SaveScreenshot(*sub->Menu(), QStringLiteral("live-links")).isEmpty());
    sub->Menu()->hide();
    EXPECT_EQ(Images(), (std::vector<int>{-1, 172, 83, -99, -99, 175, 172})) << "the opening read them again";

    // a click links a parameter set by default; the next unlinks it; the images
    // follow at the next opening
    Click(buttons[Exposure]);
    EXPECT_EQ(P(0, Exposure)->GetSource(2), psLink);
    EXPECT_EQ(BarItemImageIndex(buttons[Exposure]), 175) << "read again only when opened";
    Open();
    EXPECT_EQ(BarItemImageIndex(buttons[Exposure]), 172);
    Click(buttons[Exposure]);
    EXPECT_EQ(P(0, Exposure)->GetSource(2), psUser);
    Click(buttons[Clearing]);
    EXPECT_EQ(P(0, Clearing)->GetSource(2), psLink) << "from no-change: linked";
    // The drop-down is bound to profile 2, so profile 3 keeps its link through all these clicks.
    EXPECT_EQ(P(0, Exposure)->GetSource(3), psLink) << "the movie profile is left alone";

    // the profile's ribbon item follows at once: disabled under llaDisable while linked
    system->SetLiveLinkAction(llaDisable);
    // Exposure was left at user above, so this click links it and the next one unlinks it again.
    Click(buttons[Exposure]);
    EXPECT_FALSE(exposure->isEnabled());
    Click(buttons[Exposure]);
    EXPECT_TRUE(exposure->isEnabled());
    // under two-way editing (which links the parameters) a live-view change
    // reaches the linked value
    system->SetLiveLinkAction(llaTwoWayEdit);
    ASSERT_EQ(P(0, Exposure)->GetSource(2), psLink);
    auto* time = dynamic_cast<TZorvikParamExposureTime*>(P(0, Exposure));
    // Profile 1 is the live view. The value written there must show up in profile 2, which is
    // linked, and in the ribbon's edit, whose text is that of profile 2.
    time->SetValue(1, 25'000'000);
    EXPECT_EQ(time->GetValue(2), 25'000'000);
    EXPECT_EQ(exposure->Text().toStdString(), time->GetAsString(2));

    Click(linkNone);
    Open();
    EXPECT_EQ(Images(), (std::vector<int>{-1, -1, -1, -99, -99, -1, -1}));
    Click(linkAll);
    Open();
    EXPECT_EQ(Images(), (std::vector<int>{172, 172, 172, -99, -99, 172, 172}));
    for (int i : {Binning, CaptureRegion, Clearing, Exposure, Readout}) EXPECT_EQ(P(0, i)->GetSource(2), psLink);
    // without a snap-and-merge button the choice never moves
    EXPECT_EQ(links->SnapAndMergeProfile(), 1);
    EXPECT_EQ(snapAndMergeCalls, 0);

    // the colour camera shows the colour pair
    system->SetActiveCamera(nullptr);
    Cam(1)->Open();
    system->SetActiveCamera(Cam(1));
    Open();
    EXPECT_TRUE(buttons[ColorOutput]->isVisible());
    EXPECT_TRUE(buttons[ColorCalibration]->isVisible());
    // The starting source is read, not assumed: a linked parameter must become user, any other
    // must become linked.
    const TParamSource colour = P(1, ColorOutput)->GetSource(2);
    Click(buttons[ColorOutput]);
    EXPECT_EQ(P(1, ColorOutput)->GetSource(2), colour == psLink ? psUser : psLink);

    // a closed camera: disabled, the clicks write nothing
    const TParamSource before = P(1, Exposure)->GetSource(2);
    Cam(1)->Close();
    EXPECT_FALSE(sub->isEnabled());
    Click(buttons[Exposure]);
    Click(linkNone);
    Cam(1)->Open();
    EXPECT_TRUE(sub->isEnabled());
    EXPECT_EQ(P(1, Exposure)->GetSource(2), before);
}

TEST_F(LiveLinkControls, OneNoticePerParameterThatStopsBeingLinked) {
    Start(0);
    system->SetLiveLinkNotifyAutoUnlink(true);
    const std::string profile = Cam(0)->Params()->GetProfileName(2);
    Click(linkAll);
    EXPECT_TRUE(alerts->Windows().isEmpty()) << "linking tells nothing";

    // a click in the drop-down
    Click(buttons[Exposure]);
    // "Link All" had linked the exposure, so this click is an unlink and gives exactly one notice.
    ASSERT_EQ(alerts->Windows().size(), 1);
    TAlertWindow* w = alerts->Windows()[0];
    EXPECT_EQ(w->Caption().toStdString(), "Exposure Time Unlinked");
    EXPECT_EQ(w->Text().toStdString(),
              "Parameter Exposure Time in the " + profile + " profile has been unlinked from Live View");
    EXPECT_EQ(w->ImageIndex(), 0);
    alerts->CloseAll();

    // "Remove All Links": one for each that was linked, none for the others
    P(0, Clearing)->SetSource(2, psDefault);
    alerts->CloseAll();
    Click(linkNone);
    // Exposure was unlinked by the click and clearing by the write above, so only three links are
    // left to remove; their notices come in parameter order.
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Binning Unlinked", "Capture Region Unlinked", "Readout Unlinked"}));
    alerts->CloseAll();

    // a write under "unlink on write"
    system->SetLiveLinkAction(llaUnlinkOnWrite);
    auto* time = dynamic_cast<TZorvikParamExposureTime*>(P(0, Exposure));
    // Profile 3 is used here, not the drop-down's profile 2: the notices cover other profiles too
    // and name the one concerned.
    time->SetSource(3, psLink);
    time->SetValue(3, 12'000'000);
    ASSERT_NE(time->GetSource(3), psLink);
    ASSERT_EQ(alerts->Windows().size(), 1);
    EXPECT_EQ(alerts->Windows()[0]->Text().toStdString(),
              "Parameter Exposure Time in the " + Cam(0)->Params()->GetProfileName(3) +
                  " profile has been unlinked from Live View");
    QApplication::processEvents();
    EXPECT_FALSE(SaveScreenshot(*alerts->Windows()[0], QStringLiteral("live-link-alert")).isEmpty());

    // button 1: no further notices until the option is on again
    ribbonclicks::MouseClick(alerts->Windows()[0]->Button(1));
    EXPECT_FALSE(system->LiveLinkNotifyAutoUnlink());
    alerts->CloseAll();
    Click(linkAll);
    Click(linkNone);
    EXPECT_TRUE(alerts->Windows().isEmpty());
    system->SetLiveLinkNotifyAutoUnlink(true);
    // Linked first because only a change away from linked gives a notice; writing user over user
    // would show nothing.
    P(0, Readout)->SetSource(2, psLink);
    P(0, Readout)->SetSource(2, psUser);
    EXPECT_EQ(Captions(), std::vector<std::string>{"Readout Unlinked"});

    // button 0: the camera explorer on its live-links page, on the screen
    // (not centred on the notice at the screen's corner); other buttons nothing
    InstallCameraWindows();
    window->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    alerts->Windows()[0]->activateWindow();
    ribbonclicks::MouseClick(alerts->Windows()[0]->Button(0));
    TZorvikExplorerForm* explorer = ZorvikExplorerForm();
    ASSERT_NE(explorer, nullptr);
    EXPECT_TRUE(explorer->isVisible());
    EXPECT_EQ(explorer->CurrentPage(), TExplorerPage::OptionsLiveLinks);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect placed = explorer->frameGeometry();
    // The top left corner and the bottom edge must be on the screen; the right edge is left open.
    // QRect::bottom is the last row inside the rectangle, so an equal value still fits.
    EXPECT_TRUE(screen.contains(placed.topLeft()) && placed.bottom() <= screen.bottom())
        << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
    // "Stop showing" on a notice while the explorer shows: its box follows
    ASSERT_TRUE(explorer->LiveLinkNotifyCheck()->isChecked());
    P(0, Readout)->SetSource(2, psLink);
    P(0, Readout)->SetSource(2, psUser);
    // The "Readout" notice from before the explorer opened is still there at index 0; the new one
    // is at index 1.
    ASSERT_EQ(alerts->Windows().size(), 2);
    ribbonclicks::MouseClick(alerts->Windows()[1]->Button(1));
    EXPECT_FALSE(system->LiveLinkNotifyAutoUnlink());
    EXPECT_FALSE(explorer->LiveLinkNotifyCheck()->isChecked());
    // Switched on again for the check after the loop, which expects the option untouched. The
    // second notice is closed so that index 0 remains for the loop.
    system->SetLiveLinkNotifyAutoUnlink(true);
    alerts->Windows()[1]->Close();
    // moved off the screen and closed there: the next notice's button opens it
    // on the screen again, each time
    for (const QPoint off : {QPoint(screen.right() + 300, screen.bottom() + 300), QPoint(-2000, -1500)}) {
        explorer->move(off);
        explorer->hide();
        ribbonclicks::MouseClick(alerts->Windows()[0]->Button(0));
        ASSERT_TRUE(explorer->isVisible());
        const QRect again = explorer->frameGeometry();
        EXPECT_TRUE(screen.contains(again.topLeft()) && again.bottom() <= screen.bottom())
            << again.x() << "," << again.y() << " " << again.width() << "x" << again.height();
    }
    explorer->hide();
    // no input: the alert has no button 5; an index out of its range does nothing
    emit alerts->ButtonClick(alerts->Windows()[0], 5);
    EXPECT_FALSE(explorer->isVisible());
    EXPECT_TRUE(system->LiveLinkNotifyAutoUnlink());
    alerts->CloseAll();

    // the alert follows the active camera
    Cam(1)->Open();
    system->SetActiveCamera(Cam(1));
    // Camera 0 is still open and really loses a link here, so the silence comes from its not being
    // active. The same two writes on camera 1 then give one notice.
    P(0, Readout)->SetSource(2, psLink);
    P(0, Readout)->SetSource(2, psUser);
    EXPECT_TRUE(alerts->Windows().isEmpty()) << "the camera that is no longer active";
    P(1, Readout)->SetSource(2, psLink);
    P(1, Readout)->SetSource(2, psUser);
    EXPECT_EQ(alerts->Windows().size(), 1);
}

TEST_F(LiveLinkControls, ASnapAndMergeButtonChoosesTheProfileOfTheMergeCaptures) {
    Start(0);
    system->SetLiveLinkNotifyAutoUnlink(false);
    auto* snap = new TBarButton(QStringLiteral("Snap and Merge"), bar);
    sub->AddItem(snap);
    // Start made a drop-down without the extra button. It is released first because the assignment
    // alone would build the new one while the old one still worked on the same items.
    links.reset();
    links = MakeAssist<TAssistLiveLinksDropDown>(sub, buttons[0], buttons[1], buttons[2], buttons[3], buttons[4],
                                                 buttons[5], buttons[6], snap, linkAll, linkNone, 2);
    links->SetImages(&images);
    std::vector<std::int32_t> told;
    // The handler reads the profile inside the call, so the new choice has to be in place before
    // the event is raised.
    links->OnSnapAndMerge = [&](TObject* Sender) {
        EXPECT_EQ(Sender, links.get());
        told.push_back(links->SnapAndMergeProfile());
    };
    Open();
    EXPECT_EQ(BarItemImageIndex(snap), LiveLinkImageIndex) << "linked to live view at first";
    Click(snap);
    // User source means the merge captures use the drop-down's own profile, 2; linked means the
    // live view's, 1.
    EXPECT_EQ(links->SnapAndMergeSource(), psUser);
    EXPECT_EQ(links->SnapAndMergeProfile(), 2);
    EXPECT_EQ(BarItemImageIndex(snap), -1);
    Click(snap);
    EXPECT_EQ(links->SnapAndMergeProfile(), 1);
    EXPECT_EQ(BarItemImageIndex(snap), LiveLinkImageIndex);
    // The two all-buttons move this choice along with the parameter links.
    Click(linkNone);
    EXPECT_EQ(links->SnapAndMergeProfile(), 2);
    Click(linkAll);
    EXPECT_EQ(links->SnapAndMergeProfile(), 1);
    // One call for each of the four changes, in order; opening the drop-down reported nothing.
    EXPECT_EQ(told, (std::vector<std::int32_t>{2, 1, 2, 1}));
}

}  // namespace
