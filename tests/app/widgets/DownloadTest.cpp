// Transfers from a server of the test's own on 127.0.0.1: answers with and
// without a length, errors, redirects, hostile answers, parallel transfers,
// cancelling and stalls; and the download window as the user meets it.

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "../AppFixture.h"
#include "HttpTestServer.h"
#include "app/ShellSettings.h"
#include "app/widgets/DownloadForm.h"
#include "app/widgets/Downloads.h"
#include "core/ShellUtils.h"
#include "core/Streams.h"
#include "platform/thread/Thread.h"
#include "platform/widgets/MainThreadPump.h"
#include "support/FormatScope.h"
#include "support/QtApplication.h"
#include "support/RibbonClicks.h"

namespace apptest {
namespace {

// A memory stream that frees its block and says when it goes.
struct TProbeStream : TBufferStream {
    // The flag is optional. When given, it is written by the destructor, so it must outlive the
    // last owner of the stream.
    explicit TProbeStream(bool* freed = nullptr) : Freed(freed) {}
    // The block is released explicitly, and the flag is set after that, so a true flag means that
    // both the stream and its memory are gone.
    ~TProbeStream() override {
        FreeMemory();
        if (Freed) *Freed = true;
    }
    // Copies by size and not up to a terminator, and takes the block from its start whatever the
    // stream's read position is.
    std::string Text() {
        return std::string(static_cast<const char*>(Memory()), static_cast<std::size_t>(Size()));
    }
    bool* Freed;
};

// The messages one receiver got.
struct TReceiver {
    // The handler captures this, so a receiver must stay where it was built; a copy would still
    // deliver to the first object.
    TReceiver() : Target([this](TMessage& m) { Take(m); }) {}
    // Sorts messages by number. Whatever is neither progress nor status counts as a completion, so
    // a test may use any completion number, and a stray message shows up as an extra completion.
    void Take(TMessage& m) {
        if (m.Msg == WM_DOWNLOADPROGRESS)
            Progress.emplace_back(static_cast<std::int64_t>(m.WParam), static_cast<std::int64_t>(m.LParam));
        else if (m.Msg == WM_DOWNLOADSTATUS)
            Status.push_back(DownloadStatusText(m));
        else {
            // d holds a reference to the stream until the end of this branch. After that the
            // receiver no longer keeps it alive, which is what the freed flags test.
            TWMDownload d = DownloadMessage(m);
            ++Completions;
            Completed = d.Completed;
            // what the About page says of it
            TUpdateInfo info;
            // ReadUpdateInfo works on a copy, so whatever it changes in the message, d still has
            // the stream for reading the body below.
            TWMDownload copy = d;
            Said = AboutVerdict(ReadUpdateInfo(copy, info), info, "2.0.5.120", true).StatusText;
            // The cast relies on every transfer that reports here having been started with a
            // TProbeStream. A completion without a stream leaves Body empty.
            if (d.Stream) Body = static_cast<TProbeStream&>(*d.Stream).Text();
        }
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> Progress;
    std::vector<std::string> Status;
    int Completions = 0;
    // Starts at a value that is neither 0 nor 1, so a result that was never delivered cannot pass
    // for a failure or a success.
    std::uintptr_t Completed = 99;
    std::string Said;
    std::string Body;
    // Declared last, so it is built after the fields its handler writes to and destroyed before
    // them.
    TMessageTarget Target;
};

class DownloadTest : public AppTest {
protected:
    void SetUp() override {
        LoopbackOnly();
        AppTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // server.
        ASSERT_TRUE(Server.Listening());
        // Long enough that ordinary tests do not run into it. Tests about silence or slow servers
        // set their own value before they start a transfer.
        ShellSettings().HttpTimeout = 20000;
        // the Downloads folder of the test
        Config.Write("user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"" + Files.File("Downloads") + "\"\n");
        // Made in advance because List walks this folder, and directory_iterator throws when the
        // folder is missing.
        std::filesystem::create_directory(Files.File("Downloads"));
    }
    // Winds down in order: first the transfer threads end, then objects waiting for deletion go,
    // then calls queued for the main thread run, and only then is the base fixture taken down.
    // Otherwise a late thread or call could reach into the next test.
    void TearDown() override {
        EXPECT_TRUE(QTest::qWaitFor([] { return TDownloadThread::RunningCount() == 0; }, 20000));
        // Deferred deletions normally wait for an event loop. This carries them out now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Repeats until nothing was left to run, since one queued call may add another.
        while (CheckSynchronize(0)) {
        }
        AppTest::TearDown();
    }
    // Processes Qt events while it waits, so sockets, timers and windows go on working; a plain
    // sleep would stop them. Gives false if the condition is still not met after 20 seconds.
    static bool WaitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 20000); }
    // Starts a transfer into a fresh probe stream that reports to r. max limits the size of the
    // answer, and -1 sets no limit. The caller does not own the returned thread, so the pointer
    // may be used only while the transfer is known to be running. It is null when nothing was
    // started.
    TDownloadThread* Get(TReceiver& r, const std::string& path, bool progress = true, std::int64_t max = -1,
                         bool* freed = nullptr) {
        return TDownloadThread::CreateNotify(Server.Url(path), std::make_shared<TProbeStream>(freed),
                                             r.Target.Handle(), WM_DOWNLOADCOMPLETE, progress, max);
    }
    std::string Downloads(const std::string& name = "") const {
        return name.empty() ? Files.File("Downloads") : Files.File("Downloads") + "/" + name;
    }
    static std::vector<std::string> List(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
        // The order in which a folder is walked is unspecified, so the names are sorted for
        // comparison.
        std::sort(names.begin(), names.end());
        return names;
    }

    TMainThreadPump Pump;
    THttpTestServer Server;
};

// The temporary stream is closed at the end of the statement, so the bytes are in the file when
// the function returns.
void WriteFile(const std::string& name, const std::string& bytes) { std::ofstream(name, std::ios::binary) << bytes; }
// A file that cannot be opened reads as an empty string, not as an error.
std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes `total` bytes of `piece` as the socket takes them, then ends; with
// `endless` it never ends.
void Stream(QTcpSocket& s, const QByteArray& head, qint64 total, bool endless = false) {
    s.write(head);
    // Shared, because the handler below goes on counting after this function has returned.
    auto left = std::make_shared<qint64>(total);
    auto more = [&s, left, endless] {
        // Stops adding while more than 64 KiB are queued, so an endless answer does not fill the
        // memory. The bytes still queued will raise bytesWritten again, and that resumes the
        // writing.
        if (s.bytesToWrite() > 65536) return;
        if (!endless && *left <= 0) {
            s.disconnectFromHost();
            return;
        }
        // For a total of 100,000 this gives six pieces of 16,384 bytes and a last one of 1,696. In
        // endless mode the count runs below zero, but it is not consulted there.
        const qint64 n = endless ? 16384 : std::min<qint64>(*left, 16384);
        s.write(QByteArray(n, 'x'));
        *left -= n;
    };
    // The socket is also the context object, so the handler, which refers to it, is disconnected
    // when the socket goes.
    QObject::connect(&s, &QTcpSocket::bytesWritten, &s, more);
    more();
}

TEST_F(DownloadTest, TransfersEndInOneCompletionWithTheBodyOnlyOnSuccess) {
    const QByteArray ini = "[Kelvra]\r\nRelease=2.0.6.121\r\n";
    Server.Serve("/length", 200, ini);
    Server.Serve("/nolength", 200, ini, false);
    Server.Serve("/empty", 200, "");
    // Contains two bytes that are not valid UTF-8. They must arrive unchanged, so the body may not
    // pass through a text conversion.
    const QByteArray page = "<html><body>\xff\xfe Welcome </body></html>";
    Server.Serve("/page", 200, page);
    // a server that takes the connection and closes it without a word
    Server.On("/nobody", [](QTcpSocket& s) { s.abort(); });
    Server.Serve("/missing", 404, "<html>not here</html>");
    Server.Serve("/error", 500, "<html>broken</html>", false);
    Server.Redirect("/moved", "/length");
    Server.Redirect("/absolute", Server.Url("/nolength"));
    Server.Redirect("/loop", "/loop");
    // A server must not be able to redirect a transfer to a local file. The row below expects a
    // failure and an empty body.
    Server.Redirect("/elsewhere", "file:///etc/passwd");
    Server.On("/junk", [](QTcpSocket& s) {
        s.write("HELLO THERE, THIS IS NO HTTP\r\n\r\n");
        s.disconnectFromHost();
    });
    // Promises 1000 bytes, sends 13 and closes. The missing rest has to count as a failure even
    // though the status was 200.
    Server.On("/short", [](QTcpSocket& s) {
        s.write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\nonly a little");
        s.disconnectFromHost();
    });
    // Sends four bytes and leaves the connection open. The limit must therefore be applied to the
    // announced length, since the bytes received would never reach it.
    Server.On("/huge", [](QTcpSocket& s) {
        s.write("HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\nConnection: close\r\n\r\nxxxx");
    });
    // Gives no length at all, so here the limit can only take effect on the bytes that have
    // arrived.
    Server.On("/endless", [](QTcpSocket& s) { Stream(s, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", 0, true); });

    // A null Body skips the comparison, because how much arrived before the failure is not part of
    // the contract. A Total of 0 covers both an answer without a length and the empty one, whose
    // length really is 0.
    const struct {
        const char* Path;
        bool Ok;
        const char* Body;
        std::int64_t Total;  // -1: no progress expected
        const char* Said;    // the About page's verdict
    } cases[] = {
        {"/length", true, ini.constData(), ini.size(), "A free update is available for download"},
        {"/nolength", true, ini.constData(), 0, "A free update is available for download"},
        {"/empty", true, "", 0, "The update server's answer could not be read"},
        {"/page", true, page.constData(), page.size(), "The update server's answer could not be read"},
        {"/missing", false, "", -1, "The update server answered with error 404"},
        {"/error", false, "", -1, "The update server answered with error 500"},
        {"/moved", true, ini.constData(), ini.size(), "A free update is available for download"},
        {"/absolute", true, ini.constData(), 0, "A free update is available for download"},
        {"/loop", false, "", -1, "The update server's answer could not be read"},
        {"/elsewhere", false, "", -1, "The update server's answer could not be read"},
        // the network layer reports an answer that is no HTTP as a closed connection
        {"/junk", false, "", -1, "Unable to contact update server"},
        {"/short", false, nullptr, -1, "The update server's answer could not be read"},
        {"/huge", false, "", -1, "The update server's answer could not be read"},
        {"/endless", false, nullptr, -1, "The update server's answer could not be read"},
        {"/nobody", false, "", -1, "Unable to contact update server"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        TReceiver r;
        bool freed = false;
        // Uses the same size limit as an update check, which the huge and endless answers must run
        // into.
        ASSERT_NE(Get(r, c.Path, true, MaxUpdateInfoSize, &freed), nullptr);
        ASSERT_TRUE(WaitFor([&] { return r.Completions > 0; }));
        // Checked as soon as the completion has been handled, so the thread may not hold on to a
        // reference of its own after handing the stream over.
        EXPECT_TRUE(freed) << "the receiver dropped the stream";
        EXPECT_EQ(r.Completed, c.Ok ? 1u : 0u);
        EXPECT_EQ(r.Said, c.Said);
        if (c.Body) {
            EXPECT_EQ(r.Body, c.Body);
        }
        if (c.Total >= 0) {
            // Even an empty body reports a start and an end. The 29 bytes of /length go from (0,
            // 29) to (29, 29), and those of /nolength from (0, 0) to (29, 0).
            ASSERT_GE(r.Progress.size(), 2u);
            EXPECT_EQ(r.Progress.front(), std::make_pair(std::int64_t(0), c.Total));
            // strlen gives the full size because none of the bodies contains a zero byte.
            const auto end = static_cast<std::int64_t>(std::strlen(c.Body));
            EXPECT_EQ(r.Progress.back(), std::make_pair(end, c.Total));
            for (const auto& p : r.Progress) EXPECT_EQ(p.second, c.Total);
            EXPECT_FALSE(r.Status.empty());
        }
        // Gives a second completion, if one was posted, the chance to arrive before the count is
        // checked.
        QTest::qWait(0);
        EXPECT_EQ(r.Completions, 1);
    }
    // The first request plus one for each redirect that is followed; after that the transfer gives
    // up.
    EXPECT_EQ(Server.Requests("/loop"), MaxHttpRedirects + 1);
    // Once directly and once through /moved.
    EXPECT_EQ(Server.Requests("/length"), 2);
}

// The three bodies differ in size (100,000, 200,000 and 300,000 bytes), so data or progress that
// reached the wrong receiver would show.
TEST_F(DownloadTest, ParallelTransfersReportEachToItsReceiver) {
    TReceiver r[3];
    for (int i = 0; i < 3; ++i) {
        const QByteArray path = "/file" + QByteArray::number(i);
        // i is captured by value, because the handler runs after the loop has moved on.
        Server.On(path, [i](QTcpSocket& s) {
            Stream(s, "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(100000 * (i + 1)) +
                          "\r\nConnection: close\r\n\r\n",
                   100000 * (i + 1));
        });
        ASSERT_NE(Get(r[i], path.toStdString()), nullptr);
    }
    // All three must finish before the checks, and before the receivers go out of scope.
    ASSERT_TRUE(WaitFor([&] { return r[0].Completions && r[1].Completions && r[2].Completions; }));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r[i].Completed, 1u);
        EXPECT_EQ(r[i].Body, std::string(100000 * (i + 1), 'x'));
        EXPECT_EQ(r[i].Progress.back().first, 100000 * (i + 1));
    }
}

TEST_F(DownloadTest, NoAddressStartsNothingAndPostsNothing) {
    TReceiver r;
    // Without an address or a stream there is no thread and no message. The receiver would count a
    // message with this number as a completion, so a stray one could not go unnoticed.
    EXPECT_EQ(TDownloadThread::CreateNotify("", std::make_shared<TProbeStream>(), r.Target.Handle(), 0x502, false, -1),
              nullptr);
    EXPECT_EQ(TDownloadThread::CreateNotify(Server.Url("/x"), nullptr, r.Target.Handle(), 0x502, false, -1), nullptr);
    ShellSettings().InfoURL.clear();
    EXPECT_EQ(StartUpdateCheck(r.Target.Handle(), WM_DOWNLOADTRAY), nullptr);
    std::string path;
    EXPECT_EQ(StartInstallerDownload("", Downloads(), "setup.run", r.Target.Handle(), 0x505, path), nullptr);
    // a transfer that does run is answered; the ones above never are
    TReceiver sentinel;
    Server.Serve("/sentinel", 200, "ok");
    // That nothing arrives cannot be waited for. A real transfer is started after the refused
    // ones, and once its answer is in, anything they had posted should have been delivered too.
    ASSERT_NE(Get(sentinel, "/sentinel"), nullptr);
    ASSERT_TRUE(WaitFor([&] { return sentinel.Completions > 0; }));
    EXPECT_EQ(r.Completions, 0);
    EXPECT_TRUE(r.Progress.empty());
    // The one request is the sentinel's, so none of the refused calls reached the server.
    EXPECT_EQ(Server.AllRequests(), 1);
    EXPECT_TRUE(List(Downloads()).empty());

    // a scheme that is no web address is never fetched
    TReceiver local;
    // Unlike an empty address, this one does start a thread. The refusal comes as an ordinary
    // failed completion, so the caller has to wait for it.
    ASSERT_NE(TDownloadThread::CreateNotify("file:///etc/passwd", std::make_shared<TProbeStream>(),
                                            local.Target.Handle(), WM_DOWNLOADCOMPLETE, true, -1),
              nullptr);
    ASSERT_TRUE(WaitFor([&] { return local.Completions > 0; }));
    EXPECT_EQ(local.Completed, 0u);
    EXPECT_EQ(local.Body, "");
}

TEST_F(DownloadTest, TheUpdateCheckReadsTheInformationIntoMemory) {
    // The text starts with a UTF-8 byte order mark and uses bare line feeds. Neither may keep the
    // section or its keys from being read.
    Server.Serve("/kelvra.ini", 200, "\xEF\xBB\xBF[Kelvra]\nRelease=2.0.6.121\nInstaller=https://h/setup.run\n");
    ShellSettings().InfoURL = Server.Url("/kelvra.ini");
    TUpdateInfo info;
    bool read = false;
    int answers = 0;
    // Refers to the locals above, which are declared first and so outlive it.
    TMessageTarget target([&](TMessage& m) {
        TWMDownload d = DownloadMessage(m);
        read = ReadUpdateInfo(d, info);
        ++answers;
    });
    ASSERT_NE(StartUpdateCheck(target.Handle(), WM_DOWNLOADABOUT), nullptr);
    ASSERT_TRUE(WaitFor([&] { return answers > 0; }));
    EXPECT_TRUE(read);
    EXPECT_EQ(info.Release, "2.0.6.121");
    EXPECT_EQ(info.Installer, "https://h/setup.run");
    // asked for the bytes as stored, so the announced length counts them
    EXPECT_TRUE(Server.LastRequest().toLower().contains("accept-encoding: identity")) << Server.LastRequest().data();
}

TEST_F(DownloadTest, SilenceEndsTheTransferAndTerminateEndsItAtOnce) {
    // accepts and never answers; answers the headers and stops
    Server.On("/stall", [](QTcpSocket&) {});
    Server.On("/stallbody", [](QTcpSocket& s) {
        s.write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nabc");
    });
    // Set before the transfers start. The second server has already sent headers and three bytes,
    // so the limit must cover silence in the middle of an answer as well as before it.
    ShellSettings().HttpTimeout = 150;
    for (const char* path : {"/stall", "/stallbody"}) {
        SCOPED_TRACE(path);
        TReceiver r;
        ASSERT_NE(Get(r, path), nullptr);
        ASSERT_TRUE(WaitFor([&] { return r.Completions > 0; }));
        EXPECT_EQ(r.Completed, 0u);
    }

    // Ten minutes, far beyond the 20 seconds WaitFor allows, so the completion below can only be
    // the work of Terminate.
    ShellSettings().HttpTimeout = 600000;
    TReceiver r;
    TDownloadThread* t = Get(r, "/stallbody");
    // Progress shows that the transfer has begun, and the server sends no more, so the thread is
    // still running when t is used.
    ASSERT_TRUE(WaitFor([&] { return !r.Progress.empty(); }));
    t->Terminate();
    ASSERT_TRUE(WaitFor([&] { return r.Completions > 0; }));
    EXPECT_EQ(r.Completed, 0u);
}

TEST_F(DownloadTest, AServerThatTricklesCannotHoldATransferOpen) {
    // the headers, then one byte every 20 ms: never silent for the timeout
    auto trickle = [](int length) {
        return [length](QTcpSocket& s) {
            s.write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n");
            // The timer is a child of the socket, so the writing stops when the connection object
            // goes.
            auto* timer = new QTimer(&s);
            QObject::connect(timer, &QTimer::timeout, &s, [&s] { s.write("x"); });
            timer->start(20);
        };
    };
    Server.On("/check.ini", trickle(1000));
    Server.On("/setup.run", trickle(100000));
    ShellSettings().HttpTimeout = 300;

    // the update check: within the timeout as a whole
    ShellSettings().InfoURL = Server.Url("/check.ini");
    int answers = 0;
    std::uintptr_t completed = 99;
    TMessageTarget target([&](TMessage& m) {
        completed = DownloadMessage(m).Completed;
        ++answers;
    });
    ASSERT_NE(StartUpdateCheck(target.Handle(), WM_DOWNLOADABOUT), nullptr);
    ASSERT_TRUE(WaitFor([&] { return answers > 0; }));
    EXPECT_EQ(completed, 0u);

    // a download: each period of the timeout must bring its share
    answers = 0;
    completed = 99;
    TMessageTarget download([&](TMessage& m) {
        // A download also reports progress and status; only the completion is counted here.
        if (m.Msg != WM_DOWNLOADCOMPLETE) return;
        completed = DownloadMessage(m).Completed;
        ++answers;
    });
    std::string path;
    ASSERT_NE(StartInstallerDownload(Server.Url("/setup.run"), Downloads(), "setup.run", download.Handle(),
                                     WM_DOWNLOADCOMPLETE, path),
              nullptr);
    ASSERT_TRUE(WaitFor([&] { return answers > 0; }));
    EXPECT_EQ(completed, 0u);
}

TEST_F(DownloadTest, ACompletionWhoseReceiverIsGoneFreesItsStream) {
    Server.On("/later", [](QTcpSocket& s) { s.write("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nab"); });
    // Declared outside the inner block, because the stream sets it after the receiver is gone.
    bool freed = false;
    TDownloadThread* t;
    {
        TReceiver r;
        t = Get(r, "/later", true, -1, &freed);
        // The transfer is under way and then stalls at two of its four bytes, so the receiver is
        // destroyed while the thread still runs.
        ASSERT_TRUE(WaitFor([&] { return !r.Progress.empty(); }));
    }
    t->Terminate();
    // Once the thread has ended and the queued calls have run, nothing may hold the stream any
    // more, although nobody took the completion.
    ASSERT_TRUE(WaitFor([&] { return TDownloadThread::RunningCount() == 0; }));
    while (CheckSynchronize(0)) {
    }
    EXPECT_TRUE(freed);
}

// ---- the download window

TEST_F(DownloadTest, TheWindowShowsProgressAndKeepsTheFinishedInstaller) {
    // Fixes the number format, so the byte counts checked below do not depend on the system's
    // settings.
    FormatScope english('.');
    // Both rounds ask for the same file name, and the second differs only in its query. That
    // covers a total that is not known and a name that is already taken in one test.
    for (const bool withLength : {true, false}) {
        SCOPED_TRACE(withLength);
        const QByteArray path = withLength ? "/kelvra-setup.run" : "/kelvra-setup.run?nolength";
        Server.On(path, [withLength](QTcpSocket& s) {
            Stream(s,
                   "HTTP/1.1 200 OK\r\n" + (withLength ? QByteArray("Content-Length: 1234567\r\n") : QByteArray()) +
                       "Connection: close\r\n\r\n",
                   withLength ? 1234567 : 123456);
        });
        std::vector<int> positions;
        std::vector<QString> texts;
        // The window deletes itself at the end, which sets the QPointer to null. These tests use
        // that to tell that it has closed.
        QPointer<TDownloadForm> form =
            ShowDownloadForm(Server.Url(path.toStdString()), "KELVRA", "2.0.5.120", "2.0.6.121", "Starting");
        ASSERT_TRUE(form);
        EXPECT_TRUE(form->isVisible());
        EXPECT_FALSE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) << "above the main window only";
        EXPECT_FALSE(form->isModal());
        EXPECT_EQ(form->windowTitle(), "Download Update");
        EXPECT_EQ(form->InfoText->text(),
                  "Download an installer for the latest product release. When the download is complete, close "
                  "KELVRA and run the installer.");
        EXPECT_EQ(form->CurrentText->text(), "2.0.5.120");
        EXPECT_EQ(form->AvailableText->text(), "2.0.6.121");
        QObject::connect(form.data()->ProgressBar, &QProgressBar::valueChanged, [&](int v) { positions.push_back(v); });
        // finished comes before the window is deleted, so this is the last moment at which the
        // status text can be read.
        QObject::connect(form.data(), &QDialog::finished, [&] { texts.push_back(form->StatusText->text()); });
        if (withLength) {
            // A quick transfer may already have closed the window, so the pointer is tested before
            // each use.
            ASSERT_TRUE(WaitFor([&] { return !form || form->ProgressBar->value() > 0; }));
            if (form) SaveScreenshot(*form, "download-form");
        }
        ASSERT_TRUE(WaitFor([&] { return !form; }));
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts.back(), withLength ? "1,234,567 bytes" : "123,456 bytes");
        if (withLength) {
            ASSERT_FALSE(positions.empty());
            EXPECT_EQ(positions.back(), 100);
        } else {
            EXPECT_TRUE(positions.empty()) << "no percentage without a total";
        }
    }
    // both stay; the second did not overwrite the first
    EXPECT_EQ(List(Downloads()), (std::vector<std::string>{"kelvra-setup (2).run", "kelvra-setup.run"}));
    // The sizes tell the two rounds apart and show that the numbered file is the later one.
    EXPECT_EQ(std::filesystem::file_size(Downloads("kelvra-setup.run")), 1234567u);
    EXPECT_EQ(std::filesystem::file_size(Downloads("kelvra-setup (2).run")), 123456u);
}

TEST_F(DownloadTest, NoClosingWhileDownloadingAndCancelRemovesOnlyItsOwnFile) {
    Server.On("/setup.run", [](QTcpSocket& s) {
        // Sends 100 of 1000 bytes and then nothing more, which holds the window at ten percent for
        // as long as the test needs.
        s.write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + QByteArray(100, 'x'));
    });
    // Takes the wanted name before the download starts, so the transfer must choose "setup
    // (2).run" and cancelling must leave this file alone.
    WriteFile(Downloads("setup.run"), "the user's own file");
    QPointer<TDownloadForm> form = ShowDownloadForm(Server.Url("/setup.run"), "KELVRA", "2.0.5.120", "2.0.6.121", "");
    ASSERT_TRUE(WaitFor([&] { return form->StatusText->text() == "100 bytes"; }));
    EXPECT_EQ(form->FileDst(), Downloads("setup (2).run"));
    EXPECT_TRUE(std::filesystem::exists(form->FileDst()));
    EXPECT_EQ(form->ProgressBar->value(), 10);

    // neither the close box nor Escape closes it
    EXPECT_FALSE(form->close());
    ribbonclicks::WindowKey(Qt::Key_Escape);
    // If Escape had closed the window after all, its deletion would still be pending; this lets
    // such events run before the pointer is checked.
    QTest::qWait(0);
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->Downloading());

    ribbonclicks::MouseClick(form->CancelBtn);
    ASSERT_TRUE(WaitFor([&] { return !form; }));
    // The listing shows that the partial file is gone, and the next check that the user's file
    // still has its contents.
    EXPECT_EQ(List(Downloads()), std::vector<std::string>{"setup.run"});
    EXPECT_EQ(ReadFile(Downloads("setup.run")), "the user's own file");
}

TEST_F(DownloadTest, AFailedOrAbandonedTransferLeavesNoPartialFile) {
    // the answer ends after 100 of its 1000 bytes: a short transfer is a failure
    Server.On("/short.run", [](QTcpSocket& s) {
        s.write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n" + QByteArray(100, 'x'));
        s.disconnectFromHost();
    });
    QPointer<TDownloadForm> form = ShowDownloadForm(Server.Url("/short.run"), "KELVRA", "1", "2", "");
    ASSERT_TRUE(form);
    // The window also closes by itself after a failure, and the partial file must be gone by then.
    ASSERT_TRUE(WaitFor([&] { return !form; }));
    EXPECT_TRUE(List(Downloads()).empty());

    // the window goes while the transfer runs (the program ends)
    Server.On("/stalls.run", [](QTcpSocket& s) {
        s.write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + QByteArray(100, 'x'));
    });
    form = ShowDownloadForm(Server.Url("/stalls.run"), "KELVRA", "1", "2", "");
    ASSERT_TRUE(WaitFor([&] { return form->StatusText->text() == "100 bytes"; }));
    // Copied, because the window cannot be asked once it has been deleted.
    const std::string partial = form->FileDst();
    EXPECT_TRUE(std::filesystem::exists(partial));
    // Deletes the window directly, without cancelling first. The next line does not wait, so the
    // file has to be gone when the destructor returns.
    delete form.data();
    EXPECT_FALSE(std::filesystem::exists(partial));
    EXPECT_TRUE(List(Downloads()).empty());
}

TEST_F(DownloadTest, ATransferThatCannotStartClosesTheWindowAsAFailure) {
    // the Downloads folder cannot be made (a file stands in its path)
    WriteFile(Files.File("plain"), "");
    Config.Write("user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"" + Files.File("plain/Downloads") + "\"\n");
    // The server could answer this request, so the count of zero below shows that the attempt
    // ended before anything was sent.
    Server.Serve("/setup.run", 200, "data");
    QPointer<TDownloadForm> form = ShowDownloadForm(Server.Url("/setup.run"), "KELVRA", "1", "2", "");
    ASSERT_TRUE(WaitFor([&] { return !form; }));
    EXPECT_EQ(Server.AllRequests(), 0);
}

}  // namespace
}  // namespace apptest
