// The About page and the update notice as the user meets them: the version,
// driver and camera texts on the simulated driver, the verdicts of checks
// answered by a server of the test's own, the buttons, and the daily notice.

#include <gtest/gtest.h>

#include <QAction>
#include <QDate>
#include <QLabel>
#include <QMenu>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTcpSocket>
#include <QTest>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../AppFixture.h"
#include "HttpTestServer.h"
#include "app/ShellSettings.h"
#include "app/widgets/AboutPage.h"
#include "app/widgets/DownloadForm.h"
#include "app/widgets/Downloads.h"
#include "app/widgets/UpdateNotice.h"
#include "camera/acquisition/ZorvikSystem.h"
#include "core/ShellUtils.h"
#include "core/SystemUtils.h"
#include "platform/widgets/AlertWindows.h"
#include "platform/thread/Thread.h"
#include "platform/widgets/MainThreadPump.h"
#include "support/CameraFixture.h"
#include "support/QtApplication.h"
#include "support/SimDriverLibrary.h"
#include "support/RibbonClicks.h"

namespace apptest {
namespace {

// Joins a real page, notice and helper to a local server and replaces the launcher, so that
// opening an address only adds it to Opened. A test sets up an answer with Offer, runs the check
// with CheckOnPage and then reads the widgets. TearDown has to end every transfer before the
// members go.
class AboutPageTest : public AppTest {
protected:
    void SetUp() override {
        LoopbackOnly();
        AppTest::SetUp();
        ASSERT_TRUE(Server.Listening());
        // The desktop's own settings file for user folders, written to the test's configuration.
        // It makes the test folder the download folder, which is where the installer is looked for
        // later.
        Config.Write("user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"" + Files.Path() + "\"\n");
        // Returning true reports the address as opened. The function captures the fixture, so
        // TearDown has to take it out again.
        SetShellLauncher([this](const std::string& t) {
            Opened.push_back(t);
            return true;
        });
        Helper.SetPage(Page);
        Helper.SetTrayControls(&Notice);
        // Starts without a driver; tests that need one call LoadSimulatedDriver.
        Helper.SetZorvikSystem(nullptr);
        Helper.AddEvents();
        Page.resize(520, 340);
        Page.show();  // its buttons are clicked on screen
    }
    // The order matters: close the windows, wait for their threads, delete what is queued for
    // deletion, run the calls the threads left for the main thread, and only then take the
    // launcher and the driver away.
    void TearDown() override {
        Notice.Hide();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<TDownloadForm*>(w)) {
                // Cancels as a user would. A transfer whose server has stopped sending would
                // otherwise keep its thread running and use up the wait below.
                ribbonclicks::MouseClick(f->CancelBtn);
            }
        // The wait keeps processing events, so a thread that needs the main thread in order to
        // finish is not blocked by it.
        EXPECT_TRUE(QTest::qWaitFor([] { return TDownloadThread::RunningCount() == 0; }, 20000));
        // Deletes the widgets queued with deleteLater now, while the objects they refer to still
        // exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Repeats until a pass finds nothing left to run.
        while (CheckSynchronize(0)) {
        }
        SetShellLauncher(nullptr);
        // Set only by tests that loaded the simulated driver. The system goes first because it
        // uses the library; its queued calls are run next, and the library is released last.
        if (System) {
            System.reset();
            while (CheckSynchronize(0)) {
            }
            Sim->sim_reset();
            Sim.reset();
        }
        AppTest::TearDown();
    }
    void LoadSimulatedDriver() {
        Sim = std::make_unique<SimDriverLibrary>(SIMDRIVER_LIBRARY);
        ASSERT_TRUE(Sim->Loaded()) << Sim->Error();
        Sim->sim_reset();
        // An empty string means the configuration was accepted; any other text is the error and
        // shows up in the test's output.
        ASSERT_EQ(Sim->Configure(SmallSimCameras), "");
        System = std::make_unique<TZorvikSystem>();
        // The same library path as above, so the system finds the cameras that were configured
        // through Sim.
        System->SetDriverName(SIMDRIVER_LIBRARY);
        System->Load(false);
        ASSERT_TRUE(System->Loaded());
        Helper.SetZorvikSystem(System.get());
    }
    // Serves the update information and points InfoURL at it.
    void Offer(const QByteArray& ini) {
        // Offering again under the same path replaces the previous answer, which lets one test go
        // through several releases.
        Server.Serve("/kelvra.ini", 200, ini);
        ShellSettings().InfoURL = Server.Url("/kelvra.ini");
    }
    // Passing an empty installer keeps the "Installer=" line but leaves its value empty, which is
    // how a test offers an update without an installer.
    static QByteArray Ini(const char* release, const char* installer = "https://example.org/files/setup.run") {
        return QByteArray("[Kelvra]\nRelease=") + release + "\nInstaller=" + installer +
               "\nDownload=https://example.org/download\nInfo=https://example.org/news\n";
    }
    // Opens the page and waits for its check's answer.
    void CheckOnPage(const char* current = "2.0.5.120") {
        // This starts the check. No events are processed before the next four lines, so they see
        // the page in its waiting state.
        Helper.PreparePanel();
        EXPECT_EQ(Page.AvailableText->text(), "Checking...");
        EXPECT_EQ(Page.UpdateStatusText->text(), "Waiting for the update server...");
        EXPECT_FALSE(Page.RefreshBtn->isEnabled());
        EXPECT_FALSE(Page.DownloadBtn->isEnabled());
        // Has to come after PreparePanel, which writes the program's real version here, and before
        // the answer is handled. It keeps the verdicts independent of the version being built.
        Page.BuildText->setText(current);  // the version the check compares
        // Refresh is off while a check runs, so its return marks the end of the check whether it
        // succeeded or failed.
        ASSERT_TRUE(QTest::qWaitFor([this] { return Page.RefreshBtn->isEnabled(); }, 20000));
    }

    TMainThreadPump Pump;
    THttpTestServer Server;
    // Declared ahead of the notice and the helper, which hold pointers to it: members are
    // destroyed in reverse order, so the page outlives both.
    TAboutPage Page;
    TUpdateNotice Notice{&Page, false};
    TAboutHelper Helper;
    std::vector<std::string> Opened;
    // Declared before System so that the library also outlives the system if TearDown does not get
    // to release them.
    std::unique_ptr<SimDriverLibrary> Sim;
    std::unique_ptr<TZorvikSystem> System;
};

TEST_F(AboutPageTest, ThePageShowsVersionsDriverAndCamera) {
    // Without an address PreparePanel sends no request, so this test is about the texts alone.
    ShellSettings().InfoURL.clear();
    Helper.PreparePanel();
    EXPECT_EQ(Page.CoarseVersionText->text(), "Version 2.0 (64-bit)");
    EXPECT_EQ(Page.BuildText->text().toStdString(), GetApplicationVersion());
    EXPECT_EQ(Page.ZorvikText->text(), "Not loaded");
    EXPECT_EQ(Page.CameraText->text(), "Not detected");
    EXPECT_EQ(Page.CopyrightText->text(),
              QString("Copyright \u00A9 %1 Brantwell. All rights reserved.").arg(QDate::currentDate().year()));

    LoadSimulatedDriver();
    ASSERT_FALSE(System->Cameras().empty());
    Helper.PreparePanel();
    // Cameras are present but none is active yet, and the page reports only on the active one.
    EXPECT_EQ(Page.CameraText->text(), "Not detected");
    System->SetActiveCamera(System->Cameras().front());
    TZorvikCameraInterface* camera = System->ActiveCamera();
    ASSERT_NE(camera, nullptr);
    camera->Close();
    Helper.PreparePanel();
    // The panel has been prepared three times by now; the text must not change when it is prepared
    // again.
    EXPECT_EQ(Page.CoarseVersionText->text(), "Version 2.0 (64-bit)") << "formatted once";
    EXPECT_EQ(Page.ZorvikText->text().toStdString(), System->VersionAsString());
    EXPECT_FALSE(Page.ZorvikText->text().isEmpty());
    EXPECT_EQ(Page.CameraText->text(), "Closed");
    camera->Open();
    ASSERT_TRUE(camera->IsOpen());
    Helper.PreparePanel();
    // Only an open camera shows its identity and firmware. The same camera gave "Closed" a moment
    // ago.
    EXPECT_EQ(Page.CameraText->text().toStdString(),
              camera->UniqueIdentity() + " (Firmware: " + camera->FirmwareVersion() + ")");
    ASSERT_TRUE(QTest::qWaitFor([this] { return Page.RefreshBtn->isEnabled(); }, 20000));
    SaveScreenshot(Page, "about-page-no-address");
}

// All cases run on one page, so each also shows that the look of the one before is gone: the bold
// of an update must give way to the green of an up-to-date verdict, and that to the red of a
// failure.
TEST_F(AboutPageTest, TheCheckShowsTheVerdictAndSetsTheButtons) {
    const struct {
        const char* Release;
        const char* Status;
        bool Bold;
        // Empty where only the bold type matters; the colour is then not checked.
        const char* Colour;
    } cases[] = {
        {"2.0.6.121", "A free update is available for download", true, ""},
        {"3.0.0.121", "An update is available for download", true, ""},
        {"2.0.4.119", "Your software is up to date", false, "#008000"},
        {"3.0.0.100", "Your software is up to date", false, "#008000"},
        {"2.0.6", "The update server's answer could not be read", false, "#C00000"},
    };
    ShellSettings().LastUpdate = Today(Now());  // no notice from the page
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Release);
        Offer(Ini(c.Release));
        CheckOnPage();
        // Three numbers lack the build, which alone decides, so this release cannot be compared
        // and the check fails.
        const bool failed = std::string(c.Release) == "2.0.6";
        EXPECT_EQ(Page.AvailableText->text(), failed ? "Unknown" : c.Release);
        EXPECT_EQ(Page.UpdateStatusText->text(), c.Status);
        EXPECT_EQ(Page.UpdateStatusText->styleSheet().contains("bold"), c.Bold);
        if (*c.Colour) {
            EXPECT_TRUE(Page.UpdateStatusText->styleSheet().contains(c.Colour));
        }
        EXPECT_EQ(Page.DownloadBtn->isEnabled(), !failed);
        // After a failure the tag and hint must be back at 0 and empty, so nothing from the
        // previous case's installer remains on the disabled button.
        EXPECT_EQ(ButtonTag(*Page.DownloadBtn), failed ? 0 : 1);
        EXPECT_EQ(ButtonHint(*Page.DownloadBtn), failed ? "" : "https://example.org/files/setup.run");
        if (std::string(c.Release) == "2.0.6.121") SaveScreenshot(Page, "about-page-free-update");
        if (failed) SaveScreenshot(Page, "about-page-failed");
    }
    EXPECT_FALSE(Notice.Visible());
    // Checking alone must not open anything; that takes a click.
    EXPECT_EQ(Opened.size(), 0u);
}

TEST_F(AboutPageTest, WithoutDownloadInstallerTheButtonOpensThePageThroughTheLauncher) {
    ShellSettings().DownloadInstaller = false;
    ShellSettings().LastUpdate = Today(Now());
    Offer(Ini("2.0.6.121"));
    CheckOnPage();
    EXPECT_EQ(ButtonTag(*Page.DownloadBtn), 0);
    // With tag 0 the address in the hint goes to the launcher and no download window is made.
    ribbonclicks::MouseClick(Page.DownloadBtn);
    EXPECT_EQ(Opened, std::vector<std::string>{"https://example.org/download"});
    EXPECT_EQ(Helper.DownloadForm(), nullptr);

    // with it on, the button opens the download window for the installer
    ShellSettings().DownloadInstaller = true;
    Server.Serve("/setup.run", 200, "installer");
    // The temporary string behind c_str() lasts until the end of the statement, by which time Ini
    // has copied it into its result.
    Offer(Ini("2.0.6.121", Server.Url("/setup.run").c_str()));
    CheckOnPage();
    ribbonclicks::MouseClick(Page.DownloadBtn);
    // A QPointer turns null when the window is deleted. The wait further down relies on this to
    // see that the window closes by itself after a finished download.
    QPointer<TDownloadForm> form = Helper.DownloadForm();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->ProductNameText->text(), "KELVRA");
    // The text that CheckOnPage put on the page, not the program's real version.
    EXPECT_EQ(form->CurrentText->text(), "2.0.5.120");
    EXPECT_EQ(form->AvailableText->text(), "2.0.6.121");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form; }, 20000));
    // Proves that the transfer finished and that the file went to the folder named in SetUp.
    EXPECT_EQ(Files.Read("setup.run"), "installer");
}

TEST_F(AboutPageTest, AnEmptyAddressSaysSoPlainlyWithoutARequest) {
    ShellSettings().InfoURL.clear();
    Helper.PreparePanel();
    // Checked without waiting: no check was started, so the button never has to come back.
    EXPECT_TRUE(Page.RefreshBtn->isEnabled());
    EXPECT_EQ(Page.AvailableText->text(), "Not checked");
    EXPECT_EQ(Page.UpdateStatusText->text(), "No update address is set, so updates are not checked.");
    EXPECT_EQ(Page.UpdateStatusText->styleSheet(), "");  // no error colour
    EXPECT_FALSE(Page.DownloadBtn->isEnabled());
    EXPECT_EQ(Server.AllRequests(), 0);

    // Refresh asks again
    Offer(Ini("2.0.4.119"));
    // The address is read again on each click, so setting one is enough and the page need not be
    // reopened. The page shows the program's real version here, which is why the request is
    // counted and the verdict left alone.
    ribbonclicks::MouseClick(Page.RefreshBtn);
    EXPECT_FALSE(Page.RefreshBtn->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([this] { return Page.RefreshBtn->isEnabled(); }, 20000));
    EXPECT_EQ(Server.Requests("/kelvra.ini"), 1);
}

TEST_F(AboutPageTest, TheDailyCheckShowsTheNoticeAndRemembersTheDay) {
    // The daily check runs without the page being prepared, so it takes its version from here and
    // not from the page's text.
    Helper.SetApplicationVersion("2.0.5.120");
    ShellSettings().UpdateChecks = true;

    // nothing new: no notice, LastUpdate stays, so the next start checks again
    Offer(Ini("2.0.5.120"));
    ShellSettings().LastUpdate = 0;
    ASSERT_TRUE(Helper.StartDailyCheck());
    // With nothing new there is no visible sign to wait for, so the end is reached in steps: the
    // request has arrived, the thread has finished, and its last calls have been run. Testing
    // earlier could pass merely because the answer was still on its way.
    ASSERT_TRUE(QTest::qWaitFor([this] { return Server.Requests("/kelvra.ini") == 1; }, 20000));
    QTest::qWait(0);
    ASSERT_TRUE(QTest::qWaitFor([] { return TDownloadThread::RunningCount() == 0; }, 20000));
    while (CheckSynchronize(0)) {
    }
    EXPECT_FALSE(Notice.Visible());
    // The day is recorded only when a notice is shown.
    EXPECT_EQ(ShellSettings().LastUpdate, 0);

    // checked yesterday at noon: not due; two days ago: due
    ShellSettings().LastUpdate = Today(Now()) - 0.5;
    EXPECT_FALSE(Helper.StartDailyCheck());
    ShellSettings().UpdateChecks = false;
    // Two days back would be due, so the refusal can only come from the setting.
    ShellSettings().LastUpdate = Today(Now()) - 2;
    EXPECT_FALSE(Helper.StartDailyCheck());
    ShellSettings().UpdateChecks = true;

    Offer(Ini("2.0.6.121"));
    ASSERT_TRUE(Helper.StartDailyCheck());
    ASSERT_TRUE(QTest::qWaitFor([this] { return Notice.Visible(); }, 20000));
    // The day is stored without a time, which is what the due check counts from.
    EXPECT_EQ(ShellSettings().LastUpdate, Today(Now()));
    EXPECT_EQ(Notice.Texts().Title, "KELVRA update");
    EXPECT_EQ(Notice.Texts().Text, "A free update of KELVRA is available (v2.0.6.121)");
    EXPECT_EQ(Notice.Texts().Hint, "KELVRA update available");
    ASSERT_NE(Notice.Alerts(), nullptr);
    ASSERT_EQ(Notice.Alerts()->Windows().size(), 1);
    TAlertWindow* alert = Notice.Alerts()->Windows().front();
    EXPECT_EQ(alert->Caption(), "KELVRA update");
    EXPECT_EQ(alert->Text(), "A free update of KELVRA is available (v2.0.6.121)");
    SaveScreenshot(*alert, "update-notice");

    // "Learn More" opens the page through the launcher
    ribbonclicks::MouseClick(alert->Button(0));
    EXPECT_EQ(Opened, std::vector<std::string>{"https://example.org/news"});
    // "Download Update" opens the download window for the installer
    Server.Serve("/files/setup.run", 200, "x");
    // The information offered an address outside the test, so it is replaced by one on the local
    // server. The click must use the installer set now, not the one from when the notice appeared.
    Notice.SetInstaller(Server.Url("/files/setup.run"));
    ribbonclicks::MouseClick(alert->Button(1));
    QPointer<TDownloadForm> form = Helper.DownloadForm();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->CurrentText->text(), "2.0.5.120");
    EXPECT_EQ(form->AvailableText->text(), "2.0.6.121");
    // The window deletes itself when the download ends; the request count after it shows that the
    // file was fetched once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form; }, 20000));
    EXPECT_EQ(Server.Requests("/files/setup.run"), 1);
}

TEST_F(AboutPageTest, AfterAPageCheckTheNoticeCarriesTheInstallerOrHidesItsItem) {
    Offer(Ini("2.0.6.121"));
    // Makes the notice due, unlike the other page tests, which set today's date to keep it away.
    ShellSettings().LastUpdate = 0;
    CheckOnPage();
    ASSERT_TRUE(Notice.Visible()) << "a day has passed: the page's check shows the notice too";
    EXPECT_EQ(Notice.Installer(), "https://example.org/files/setup.run");
    EXPECT_EQ(Notice.DownloadCmd()->data().toString(), "https://example.org/files/setup.run");
    EXPECT_TRUE(Notice.DownloadCmd()->isVisible());
    EXPECT_EQ(Notice.LearnMoreCmd()->data().toString(), "https://example.org/news");
    EXPECT_EQ(ShellSettings().LastUpdate, 0) << "only the daily check remembers the day";

    Offer(Ini("2.0.6.121", ""));
    // The notice is already showing; the second check has to replace its installer with nothing
    // and hide the command, or the old address would stay on offer.
    CheckOnPage();
    EXPECT_EQ(Notice.Installer(), "");
    EXPECT_FALSE(Notice.DownloadCmd()->isVisible());
    EXPECT_EQ(Notice.TrayMenu()->objectName(), "TrayMenu");
    // no input: the notice's Download command is hidden without an installer
    // (above); a call from the tray's menu must still open nothing
    Helper.TrayDownloadClick();
    EXPECT_EQ(Helper.DownloadForm(), nullptr);
    EXPECT_EQ(ButtonTag(*Page.DownloadBtn), 0) << "no installer: the button opens the page";
}

// The download window asked for again while its transfer runs (the page's
// Download, as the notice's Download Update does): the open window comes onto the
// screen, restored and raised, and no second transfer starts beside it.
TEST_F(AboutPageTest, TheDownloadWindowAskedForAgainComesOntoTheScreen) {
    ShellSettings().DownloadInstaller = true;
    ShellSettings().LastUpdate = Today(Now());
    // Promises 1000 bytes and sends 100, so the transfer can neither finish nor fail while the
    // window is tested.
    Server.On("/stalls.run", [](QTcpSocket& s) {
        s.write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + QByteArray(100, 'x'));
    });
    Offer(Ini("2.0.6.121", Server.Url("/stalls.run").c_str()));
    CheckOnPage();
    ribbonclicks::MouseClick(Page.DownloadBtn);
    QPointer<TDownloadForm> form = Helper.DownloadForm();
    ASSERT_TRUE(form);
    // Waits until everything the server sends has arrived, so the transfer is certainly under way
    // before the second click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->StatusText->text() == "100 bytes"; }, 20000));
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // The part of the frame inside the work area must be as large as the frame itself, or as the
    // work area where the frame is larger. A 400 by 300 frame hanging half off the right edge
    // leaves 200 by 300 and fails.
    auto onScreen = [&] {
        const QRect frame = form->frameGeometry();
        return (frame & work).size() == frame.size().boundedTo(work.size());
    };
    EXPECT_TRUE(onScreen());
    for (int left = 0; left < 2; ++left) {
        SCOPED_TRACE(left ? "minimised off the screen" : "off the screen");
        // Past the bottom right corner by 500 pixels, so no part of the window is left on the
        // primary screen's work area.
        form->move(work.right() + 500, work.bottom() + 500);
        // Adds the flag to the current state, so the second round asks for both a restore and a
        // move.
        if (left) form->setWindowState(form->windowState() | Qt::WindowMinimized);
        QCoreApplication::processEvents();
        ribbonclicks::MouseClick(Page.DownloadBtn);
        QCoreApplication::processEvents();
        // Comparing the pointers shows that the open window was used again and not replaced by a
        // new one.
        ASSERT_EQ(Helper.DownloadForm(), form.data()) << "the same window";
        EXPECT_TRUE(form->isVisible());
        EXPECT_FALSE(form->isMinimized());
        EXPECT_TRUE(onScreen());
    }
    EXPECT_EQ(Server.Requests("/stalls.run"), 1) << "one transfer";
}

}  // namespace
}  // namespace apptest
