// The desktop clipboard between two processes on a real X server (Xvfb): the
// program's side and another program's side run as separate processes of
// the peer (tests/documents/widgets/peer). Skips, saying why, only when no X
// server can be started.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/Streams.h"
#include "files/FormatUtils.h"
#include "files/BitmapFiles.h"
#include "support/ImageTools.h"
#include "support/OwnedArray.h"
#include "support/TempFolder.h"

namespace {

// A started child process; ended (SIGTERM) and reaped with the object.
class TChild {
public:
    // Runs Args with Env added; its standard output is readable through Out().
    TChild(const std::vector<std::string>& Args, const std::vector<std::string>& Env) {
        int out[2];
        // O_CLOEXEC keeps both pipe ends out of every program started later; only the dup2 copy on
        // descriptor 1 survives exec. If pipe2 fails, FPid and FOut stay -1 and Started() returns
        // false.
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        FPid = ::fork();
        if (FPid == 0) {
            ::dup2(out[1], 1);
            // This runs in the child only, so the test's own environment stays unchanged. putenv
            // keeps the pointer itself, and the strings in Env last until exec replaces the
            // process.
            for (const std::string& e : Env) ::putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> argv;
            for (const std::string& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        // The parent has closed its write end by now; while it held one, ReadLine would never see
        // the end of the output. When fork failed, FOut is still set, so the destructor closes it.
        FOut = out[0];
    }
    ~TChild() {
        // Once Wait() has reaped the child, its process id may belong to another process, so FDone
        // prevents a signal to it.
        if (FPid > 0 && !FDone) {
            ::kill(FPid, SIGTERM);
            ::waitpid(FPid, nullptr, 0);
        }
        if (FOut >= 0) ::close(FOut);
    }
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;

    // True as soon as fork succeeded. A program that could not be executed shows up later, as an
    // empty ReadLine or as status 127 from Wait().
    bool Started() const { return FPid > 0; }
    // The first line it writes, waiting at most TimeoutMs; empty when none came.
    std::string ReadLine(int TimeoutMs) {
        std::string line;
        while (true) {
            pollfd p{FOut, POLLIN, 0};
            // On a timeout the part of a line read so far is dropped, while at the end of the
            // output it is returned. Reading single bytes leaves whatever follows the newline in
            // the pipe for the next call.
            if (::poll(&p, 1, TimeoutMs) <= 0) return {};
            char c;
            if (::read(FOut, &c, 1) != 1) return line;
            if (c == '\n') return line;
            line += c;
        }
    }
    // Waits for the end; its exit status, or -1 when it ended otherwise.
    int Wait() {
        int status = 0;
        // Blocks without a time limit. A child ended by a signal gives -1, and so does a second
        // call, because the process has already been reaped.
        if (FPid <= 0 || ::waitpid(FPid, &status, 0) != FPid) return -1;
        FDone = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t FPid = -1;
    int FOut = -1;
    bool FDone = false;
};

constexpr int LongWait = 120000;  // generous: CI machines may be busy

class DesktopClipboardX : public ::testing::Test {
protected:
    void SetUp() override {
        // With -displayfd 1 the server picks a free display number and writes it to its standard
        // output when it is ready. The line read below therefore serves both as the wait and as
        // the number: "99" becomes DISPLAY=:99.
        FServer = std::make_unique<TChild>(
            std::vector<std::string>{"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "320x240x24"},
            std::vector<std::string>{});
        const std::string display = FServer->Started() ? FServer->ReadLine(LongWait) : std::string();
        if (display.empty()) GTEST_SKIP() << "no X server could be started (Xvfb is installed by scripts/install-deps.sh)";
        FEnv = {"DISPLAY=:" + display, "QT_QPA_PLATFORM=xcb", "ASAN_OPTIONS=detect_leaks=0"};
    }

    // An X selection is served by the process that owns it, so a test must hold an offering peer's
    // object until the reading peer has ended.
    std::unique_ptr<TChild> Peer(const std::vector<std::string>& Args) {
        std::vector<std::string> args{CLIPBOARD_PEER};
        args.insert(args.end(), Args.begin(), Args.end());
        return std::make_unique<TChild>(args, FEnv);
    }

    TTempFolder Folder;

private:
    std::unique_ptr<TChild> FServer;
    std::vector<std::string> FEnv;
};

// The test image of the peer: 23 × 17 16-bit values.
bool IsTestImage(const TArray& a) {
    // Type and size are checked before any pixel is read. The pattern wraps at 16 bits: pixel 362
    // is 65529, pixel 363 is 65710 - 65536 = 174.
    if (a.DataType() != dtUInt16 || a.XSize() != 23 || a.YSize() != 17) return false;
    const auto* p = a.DataAs<const std::uint16_t>();
    for (std::int64_t i = 0; i < a.PixelCount(); ++i)
        if (p[i] != std::uint16_t(i * 181 + 7)) return false;
    return true;
}

// The caller frees the returned image. A reader's exception becomes a test failure and leaves the
// image empty.
TArray ReadImageFile(TFormatId Id, const std::string& File) {
    const std::vector<std::uint8_t> bytes = ReadFileBytes(File);
    TBufferStream stream;
    if (!bytes.empty()) stream.WriteBuffer(bytes.data(), std::int32_t(bytes.size()));
    // Writing left the position at the end of the data; the reader has to start at the first byte.
    stream.SetPosition(0);
    TArray image;
    try {
        std::unique_ptr<TReadImage> reader = CreateImageReader(Id, &stream);
        reader->ReadData();
        image = reader->Image();
    } catch (const Exception& e) {
        ADD_FAILURE() << e.Message();
    }
    stream.FreeMemory();
    return image;
}

TEST_F(DesktopClipboardX, AnotherProcessReadsTheTiffTheProgramOffers) {
    auto program = Peer({"offer-program"});
    // The "ready" line orders the two processes: the reader starts only once the offer stands.
    ASSERT_EQ(program->ReadLine(LongWait), "ready");
    const std::string file = Folder.File("read.tif");
    auto other = Peer({"read-other", "image/tiff", file});
    ASSERT_EQ(other->Wait(), 0);
    TArray image = ReadImageFile(ffTiff, file);
    EXPECT_TRUE(IsTestImage(image));
    image.FreeData();
    if (HaveTool("tiffinfo")) {
        EXPECT_EQ(RunTool("tiffinfo " + ShellWord(file)).Status, 0);
    }
}

TEST_F(DesktopClipboardX, TheProgramPastesTheImageAnotherProcessOffers) {
    // the other program offers a TIFF, and a bitmap file as such programs do
    Owned image(dtUInt8, 1, 23, 17);
    // The values wrap at 8 bits: byte 36 is 252, byte 37 is 259 - 256 = 3.
    for (std::int64_t i = 0; i < image.a.DataSize(); ++i) image.b()[i] = std::uint8_t(i * 7);
    for (const char* type : {"image/tiff", "image/bmp"}) {
        SCOPED_TRACE(type);
        TBufferStream stream;
        if (std::strcmp(type, "image/bmp") == 0) {
            TWriteBitmap writer(&stream);
            writer.SetForceHeader(true);
            writer.SetImage(image.a);
            writer.WriteAll();
        } else {
            std::unique_ptr<TWriteImage> writer = CreateImageWriter(ffTiff, &stream);
            writer->SetImage(image.a);
            writer->WriteAll();
        }
        stream.TrimMemory(0);
        const std::string offered = Folder.File("offered"), pasted = Folder.File("pasted.tif");
        WriteFileBytes(offered, std::vector<std::uint8_t>(static_cast<std::uint8_t*>(stream.Memory()),
                                                          static_cast<std::uint8_t*>(stream.Memory()) + stream.Size()));
        stream.FreeMemory();
        auto other = Peer({"offer-other", type, offered});
        ASSERT_EQ(other->ReadLine(LongWait), "ready");
        auto program = Peer({"paste-program", pasted});
        ASSERT_EQ(program->Wait(), 0);
        TArray back = ReadImageFile(ffTiff, pasted);
        // A size mismatch ends the test here, before memcmp could read past the shorter buffer.
        ASSERT_EQ(back.DataSize(), image.a.DataSize());
        EXPECT_EQ(std::memcmp(back.Data(), image.a.Data(), std::size_t(image.a.DataSize())), 0);
        back.FreeData();
    }
}

}  // namespace
