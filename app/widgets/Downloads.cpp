/*
 * Wraps an HTTP GET in a self-freeing object that writes the body into a stream and reports by
 * posted messages. The two Start functions choose the stream, the limits and the progress setting,
 * then go through CreateNotify, whose constructor starts the transfer at once. THttpGet's signals
 * drive the rest: data goes to the sink callback, progress becomes messages, and Finished leads to
 * Done, which hands the stream to the completion message and schedules the deletion.
 */
#include "app/widgets/Downloads.h"

#include <unistd.h>

#include <exception>

#include "app/ShellSettings.h"
#include "core/Streams.h"
#include "platform/widgets/HttpGet.h"

namespace {

// The update information's memory, freed with the stream.
class TDownloadMemoryStream : public TBufferStream {
public:
    ~TDownloadMemoryStream() override { FreeMemory(); }
};

// A plain int without a lock: objects of this class must be created and destroyed on one thread.
int& Running() {
    static int count = 0;
    return count;
}

}  // namespace

// The object deletes itself after its end, so the caller must not delete the result and should
// hold it in a QPointer.
TDownloadThread* TDownloadThread::CreateNotify(const std::string& fileURL, std::shared_ptr<TStream> stream,
                                               TMessageHandle window, std::uint32_t msg, bool progress,
                                               std::int64_t maxSize, bool whole) {
    if (fileURL.empty() || !stream) return nullptr;
    return new TDownloadThread(fileURL, std::move(stream), window, msg, progress, maxSize, whole);
}

TDownloadThread::TDownloadThread(const std::string& fileURL, std::shared_ptr<TStream> stream, TMessageHandle window,
                                 std::uint32_t msg, bool progress, std::int64_t maxSize, bool whole)
    : FFileURL(fileURL), FStream(std::move(stream)), FWindow(window), FMsg(msg), FProgress(progress) {
    ++Running();
    THttpGetOptions options;
    options.TimeoutMs = ShellSettings().HttpTimeout > 0 ? ShellSettings().HttpTimeout : 60000;
    options.MaxSize = maxSize;
    options.MaxRedirects = MaxHttpRedirects;
    // The two limits exclude each other. With the fallback of 60000 ms, a whole transfer must end
    // within a minute, while an installer may take longer as long as each minute brings at least
    // 65536 bytes, about 1.1 KB per second.
    if (whole)
        options.DeadlineMs = options.TimeoutMs;
    else
        options.MinBytesPerTimeout = MinDownloadBytes;
    // The callback borrows the stream; FStream keeps it alive until Done gives it away.
    TStream* sink = FStream.get();
    FHttp = new THttpGet(
        FFileURL, options,
        [sink](const char* data, std::int64_t size) {
            // A failed write is reported as false, so no exception leaves the callback and passes
            // through the event loop.
            try {
                sink->WriteBuffer(data, size);
                return true;
            } catch (const std::exception&) {
                return false;
            }
        },
        this);
    if (FProgress && FWindow) {
        connect(FHttp, &THttpGet::Started, this, [this](qint64 total) {
            // Kept because the later progress messages and Done send this total; the one that
            // Progress brings is ignored.
            FSize = total;
            PostMessage(FWindow, WM_DOWNLOADPROGRESS, 0, static_cast<std::intptr_t>(total));
        });
        connect(FHttp, &THttpGet::Progress, this, [this](qint64 bytes, qint64) {
            FBytes = bytes;
            PostMessage(FWindow, WM_DOWNLOADPROGRESS, static_cast<std::uintptr_t>(bytes),
                        static_cast<std::intptr_t>(FSize));
        });
        connect(FHttp, &THttpGet::StatusText, this, [this](const QString& text) {
            if (!text.isEmpty())
                PostMessage(FWindow, WM_DOWNLOADSTATUS, 0, 0, std::make_shared<std::string>(text.toStdString()));
        });
    }
    // Connected before Start so that even an immediate end reaches Done.
    connect(FHttp, &THttpGet::Finished, this, &TDownloadThread::Done);
    FHttp->Start();
}

// The count drops at the real destruction, which deleteLater delays, so RunningCount can still
// include a transfer whose completion is already posted.
TDownloadThread::~TDownloadThread() { --Running(); }

int TDownloadThread::RunningCount() { return Running(); }

void TDownloadThread::Terminate() {
    // Done clears FHttp, so a call between the end and the deletion does nothing.
    if (FHttp) FHttp->Abort();
}

void TDownloadThread::Done(bool success) {
    // The end: (total, total); without a known total the bytes that came.
    if (success && FProgress && FWindow)
        PostMessage(FWindow, WM_DOWNLOADPROGRESS, static_cast<std::uintptr_t>(FSize > 0 ? FSize : FBytes),
                    static_cast<std::intptr_t>(FSize));
    if (auto* memory = dynamic_cast<TCustomStream*>(FStream.get())) {
        // Trimming is optional; an exception here must not keep the completion from being posted,
        // or the receiver would wait for ever.
        try {
            memory->TrimMemory(0);
        } catch (const std::exception&) {
        }
    }
    FCompleted = success;
    // The message takes the stream over: freed with it when nobody receives it.
    // a failure carries the status of a server that answered with an error
    const int status = !success && FHttp ? FHttp->HttpStatus() : 0;
    if (FWindow) PostMessage(FWindow, FMsg, success ? 1 : 0, status, std::move(FStream));
    FStream.reset();
    FHttp = nullptr;  // a child: goes with this object
    // Done runs inside a signal of FHttp, a child of this object. Deleting at once would destroy
    // the sender while it is still emitting.
    deleteLater();
}

TDownloadThread* StartUpdateCheck(TMessageHandle window, std::uint32_t msg) {
    const std::string& url = ShellSettings().InfoURL;
    if (url.empty()) return nullptr;
    return TDownloadThread::CreateNotify(url, std::make_shared<TDownloadMemoryStream>(), window, msg, false,
                                         MaxUpdateInfoSize, true);
}

TDownloadThread* StartInstallerDownload(const std::string& address, const std::string& folder,
                                        const std::string& fileName, TMessageHandle window, std::uint32_t msg,
                                        std::string& path) {
    // The path is empty on each failing return and set only once the transfer exists, so a caller
    // may remove the file it names as its own.
    path.clear();
    if (address.empty() || fileName.empty()) return nullptr;
    std::string made;
    std::unique_ptr<TStream> file = CreateInstallerFile(folder, fileName, made);
    if (!file) return nullptr;
    TDownloadThread* thread =
        TDownloadThread::CreateNotify(address, std::shared_ptr<TStream>(std::move(file)), window, msg, true,
                                      MaxInstallerSize);
    if (!thread) {
        ::unlink(made.c_str());
        return nullptr;
    }
    path = made;
    return thread;
}
