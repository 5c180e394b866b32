/*
 * Opens files for reading and saving, picks the reader or writer class for a format id, and keeps
 * the program responsive during a long save. A save stream writes through a proxy into an atomic
 * file; the proxy counts bytes and remembers the first failed write, from which DescribeFailure
 * builds its message, and Commit cuts the proxy off before the file takes its place.
 * TSaveProgress::Run puts the writing on a worker thread while the calling thread turns the events
 * through Step.
 */
#include "files/FormatUtils.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>

#include "files/BitmapFiles.h"
#include "files/FileErrors.h"
#include "files/FileSettings.h"
#include "files/JpegFiles.h"
#include "files/PngFiles.h"
#include "files/RawFiles.h"
#include "files/TextFiles.h"
#include "files/TiffFiles.h"
#include "files/XmlFiles.h"
#include "core/ServerInterfaces.h"
#include "platform/desktop/BusyState.h"
#include "platform/io/AtomicFile.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

namespace {

RESOURCE_STRING(SReadOpenError, "Cannot open file \"%s\". %s");
RESOURCE_STRING(SSaving, "Saving: %d%%");
RESOURCE_STRING(SWriteFailure, "Cannot write file \"%s\". %s");
RESOURCE_STRING(STooLarge, "%s: the file would have at least %d bytes");
RESOURCE_STRING(STooLargeLimit, "%s: the file would have at least %d bytes; the largest file this program may write "
                                "(ulimit -f) has %d bytes");

std::atomic<std::int32_t> GSaveProgressDelay{500};

[[noreturn]] void RaiseOpen(const std::string& name, int err) {
    throw EFOpenError(Format(LoadResString(SReadOpenError), {name, SysErrorMessage(err)}));
}

}  // namespace

// Forwards to the atomic file's stream until the file is committed.
class TSaveFileStream::TProxy : public TStream {
public:
    // Null before the file is attached and again from Commit on. Reads and writes then transfer 0
    // bytes, which a caller that checks its counts sees as a short transfer.
    TStream* Target = nullptr;
    std::atomic<std::int64_t> Written{0};
    // the first failed write: its error number and the end it aimed at
    std::atomic<int> Error{0};
    std::atomic<std::int64_t> ErrorEnd{0};
    std::int32_t Read(void* buffer, std::int32_t count) override { return Target ? Target->Read(buffer, count) : 0; }
    std::int32_t Write(const void* buffer, std::int32_t count) override {
        const std::int32_t n = Target ? Target->Write(buffer, count) : 0;
        if (n > 0) Written.fetch_add(n, std::memory_order_relaxed);
        if (n < count && Target && count > 0) {
            // errno is taken before the Seek below, which may change it.
            const int err = errno;
            if (Error.load() == 0) {
                // The position has already moved by the n bytes that went through, so taking n off
                // gives the start of the write and adding count the end it aimed at. With 96 of
                // 4096 bytes written at 1000, the position is 1096 and the end 1096 - 96 + 4096 =
                // 5096.
                ErrorEnd = Target->Seek(0, soCurrent) - n + count;
                // Stored after ErrorEnd, so a thread that sees an error number also sees the end
                // that belongs to it. EIO stands in when the system gave no number, because 0
                // means that nothing failed.
                Error = err != 0 ? err : EIO;
            }
        }
        return n;
    }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
        return Target ? Target->Seek(offset, origin) : 0;
    }
    std::int64_t Size() override { return Target ? Target->Size() : 0; }
    void SetSize(std::int64_t newSize) override {
        if (!Target) throw EFileError(2);
        Target->SetSize(newSize);
    }
};

// The base takes ownership of the proxy and FProxy only borrows it. The proxy gets its target
// last, once the atomic file exists; if making that file raises, nothing has been attached.
TSaveFileStream::TSaveFileStream(const std::string& Target) : TFileExStream(std::make_unique<TProxy>()) {
    FProxy = static_cast<TProxy*>(&Inner());
    FFile = std::make_unique<TAtomicFile>(Target);
    FProxy->Target = &FFile->Stream();
}

TSaveFileStream::~TSaveFileStream() = default;  // the atomic file removes an uncommitted file

const std::string& TSaveFileStream::FileName() const { return FFile->TargetName(); }

// Relaxed order is enough for a lone counter that orders no other data.
std::int64_t TSaveFileStream::BytesWritten() const { return FProxy->Written.load(std::memory_order_relaxed); }

int TSaveFileStream::WriteError() const { return FProxy->Error.load(); }

void TSaveFileStream::DescribeFailure(Exception& E) const {
    const int err = WriteError();
    if (err == 0) return;
    std::string reason = SysErrorMessage(err);
    if (err == EFBIG) {
        rlimit limit{};
        const std::int64_t end = FProxy->ErrorEnd.load();
        // The limit is named only when the process has a finite one. Otherwise the bound comes
        // from elsewhere, such as the file system, and the message gives just the size that was
        // aimed at.
        if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            reason = Format(LoadResString(STooLargeLimit), {reason, end, std::int64_t(limit.rlim_cur)});
        else
            reason = Format(LoadResString(STooLarge), {reason, end});
    }
    E.SetMessage(Format(LoadResString(SWriteFailure), {FFile->FileName(), reason}));
}

void TSaveFileStream::Commit() {
    if (FCommitted) return;
    // Detached before the file is committed, so a late write through this stream finds no target
    // instead of reaching a file that is being put in place.
    FProxy->Target = nullptr;
    FCommitted = true;
    FFile->Commit();
}

std::unique_ptr<TStream> OpenReadStream(TFormatId FId, const std::string& FileName) {
    struct stat st;
    // An empty name skips stat, which leaves errno unset by this call; ENOENT is therefore passed
    // explicitly.
    if (FileName.empty() || ::stat(FileName.c_str(), &st) != 0) RaiseOpen(FileName, FileName.empty() ? ENOENT : errno);
    if (S_ISDIR(st.st_mode)) RaiseOpen(FileName, EISDIR);
    // a pipe or a device would be waited on or read without end
    if (!S_ISREG(st.st_mode))
        throw EFOpenError(Format(LoadResString(SReadOpenError), {FileName, NotAFileReason(st)}));
    if (::access(FileName.c_str(), R_OK) != 0) RaiseOpen(FileName, errno);
    // Comes before the test for an empty file, so with this setting an empty file is opened as a
    // plain file stream too.
    if (UseOldFileStream() && FId != ffXml) return std::make_unique<TFileStream>(FileName, fmOpenRead);
    // nothing to map: an empty stream, which every reader refuses as too short
    if (st.st_size == 0) return std::make_unique<TBufferStream>();
    // a TIFF file's pixels are read from the file into the image (see
    // TMappedStream): only the pages of its tags need mapping
    return TMappedStream::CreateRead(FileName, FId != ffTiff && FId != ffBigTiff);
}

std::unique_ptr<TSaveFileStream> OpenWriteStream(TFormatId, const std::string& FileName) {
    return std::make_unique<TSaveFileStream>(FileName);
}

std::unique_ptr<TReadImage> CreateImageReader(TFormatId FId, TStream* Stream) {
    if (!Stream) return nullptr;
    switch (FId) {
        case ffTiff:
        case ffBigTiff: return std::make_unique<TReadTiff>(Stream);
        case ffJpeg: return std::make_unique<TReadJpeg>(Stream);
        case ffPng: return std::make_unique<TReadPng>(Stream);
        case ffBitmap: return std::make_unique<TReadBitmap>(Stream);
        case ffXml: return std::make_unique<TReadXmlImage>(Stream);
        default:
            // ffExport, ffText and ffCsv end here as well: they have writers but no reader.
            return nullptr;
    }
}

std::unique_ptr<TWriteImage> CreateImageWriter(TFormatId FId, TStream* Stream) {
    if (!Stream) return nullptr;
    switch (FId) {
        case ffBigTiff: return std::make_unique<TWriteTiff>(Stream, TiffVersionBig);
        case ffXml: return std::make_unique<TWriteXmlImage>(Stream);
        case ffExport: return std::make_unique<TWriteExport>(Stream);
        case ffText: return std::make_unique<TWriteTextImage>(Stream);
        case ffCsv: return std::make_unique<TWriteCsvImage>(Stream);
        case ffJpeg: return std::make_unique<TWriteJpeg>(Stream);
        case ffPng: return std::make_unique<TWritePng>(Stream);
        case ffBitmap: return std::make_unique<TWriteBitmap>(Stream);
        // ffTiff has no case of its own and is served here, so this branch is a regular path and
        // not just a fallback.
        default: return std::make_unique<TWriteTiff>(Stream, TiffVersionClassic);
    }
}

// ---- writing on a thread of its own

std::int32_t SaveProgressDelay() { return GSaveProgressDelay; }
void SetSaveProgressDelay(std::int32_t Ms) { GSaveProgressDelay = Ms < 0 ? 0 : Ms; }

namespace {

// The steady clock does not follow changes of the system time, so setting the clock during a save
// neither holds back nor hurries the events.
std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// Counting FLastEvents from the start makes the first turn of the events wait a full period,
// unless the delay is 0.
TSaveProgress::TSaveProgress(TObject* Sender) : FSender(Sender), FStart(NowMs()), FLastEvents(FStart) {}

TSaveProgress::~TSaveProgress() {
    if (FShown >= 0)
        if (TApplicationServerInterface* server = TheApplicationServer) server->SignalStatus(nullptr, {});
}

// With a delay of 500 and a period of 20, a call 10 ms after the start returns false, one at 25 ms
// runs the events without a status text, and one at 520 ms also shows the percentage.
bool TSaveProgress::Step(std::int32_t Percent) {
    const std::int32_t delay = SaveProgressDelay();
    const std::int64_t now = NowMs();
    if (delay > 0 && now - FLastEvents < SaveEventPeriod) return false;
    if (!FBlock) FBlock = std::make_unique<TInputBlock>();
    if (now - FStart >= delay) {
        // Stops at 99, so the status line never claims 100% while the save is still going on.
        const std::int32_t percent = std::clamp(Percent, 0, 99);
        if (percent != FShown)
            if (TApplicationServerInterface* server = TheApplicationServer)
                server->SignalStatus(FSender, Format(LoadResString(SSaving), {percent}));
        FShown = percent;
    }
    ProcessPaints();
    // The clock is read again because the events may have taken long. The next period counts from
    // their end, which leaves the work between two turns its full share of time.
    FLastEvents = NowMs();
    return true;
}

void TSaveProgress::Run(const std::function<void()>& Write, const std::function<std::int32_t()>& Percent) {
    struct TState {
        std::mutex Lock;
        std::condition_variable Ended;
        bool Done = false;
        std::exception_ptr Error;
    } state;
    std::thread worker([&state, &Write] {
        // An exception that left the thread function would end the program, so whatever Write
        // raises is carried over in the state.
        std::exception_ptr error;
        try {
            Write();
        } catch (...) {
            error = std::current_exception();
        }
        // Error and Done change under one lock, so a waiter that sees Done finds the error already
        // in place.
        std::lock_guard lock(state.Lock);
        state.Error = error;
        state.Done = true;
        state.Ended.notify_all();
    });
    // the thread always ends before this frame goes, whatever the events raise
    struct TJoin {
        // Declared after the worker and so destroyed before it: destroying a std::thread that is
        // still joinable ends the program. The join also keeps state and Write, which the worker
        // uses by reference, alive long enough.
        std::thread& Worker;
        ~TJoin() {
            if (Worker.joinable()) Worker.join();
        }
    } join{worker};
    auto ended = [&state](std::int64_t Wait) {
        std::unique_lock lock(state.Lock);
        // The wait lasts until the next turn of the events is due: if the last one ended at 1000
        // and it is now 1005, that is 1000 + 20 - 1005 = 15 ms. An overdue turn still waits 1 ms.
        // The predicate covers a worker that ended before the wait began, as well as spurious
        // wake-ups.
        return state.Ended.wait_for(lock, std::chrono::milliseconds(std::max<std::int64_t>(Wait, 1)),
                                    [&state] { return state.Done; });
    };
    // with no delay the events run at once
    if (SaveProgressDelay() <= 0) Step(Percent ? Percent() : 0);
    while (!ended(FLastEvents + SaveEventPeriod - NowMs())) Step(Percent ? Percent() : 0);
    // After the join the worker can no longer touch the state, so Error is read without the lock.
    worker.join();
    if (state.Error) std::rethrow_exception(state.Error);
}
