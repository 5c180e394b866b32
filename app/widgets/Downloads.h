#pragma once
// One download: an HTTP GET into a stream that reports to a message target.
// It runs on the main thread's event loop (the transfer itself is
// asynchronous), touches no window and only posts messages:
//   WM_DOWNLOADPROGRESS at the start (0, total), as data arrives (bytes,
//   total) and at the end (total, total; (bytes, 0) when the total is unknown)
//   and WM_DOWNLOADSTATUS with each status text, both only when asked for
//   progress; then the completion message once, WParam 1 on success and 0 on
//   failure, carrying the stream.
// The object frees itself after posting its completion. The stream is shared
// with the completion message: its receiver owns it, and a completion that no
// receiver takes (the target is gone) frees it.

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>

#include "app/UpdateInfo.h"
#include "platform/thread/MessageTarget.h"

class THttpGet;

// The least a download must bring in each period of HttpTimeout.
inline constexpr std::int64_t MinDownloadBytes = 64 * 1024;

class TDownloadThread : public QObject {
    Q_OBJECT
public:
    // Starts a transfer of `fileURL` into `stream` reporting to `window`; null
    // (nothing started, nothing posted) for an empty address or no stream.
    // `maxSize` bounds the body (below 0: no limit); the setting HttpTimeout
    // bounds every silence and, with `whole`, the transfer as a whole (the
    // update check); without, each period of HttpTimeout must bring at least
    // MinDownloadBytes (a large installer may take longer than the timeout,
    // but a server that trickles a byte now and then fails within it).
    static TDownloadThread* CreateNotify(const std::string& fileURL, std::shared_ptr<TStream> stream,
                                         TMessageHandle window, std::uint32_t msg, bool progress,
                                         std::int64_t maxSize, bool whole = false);

    // Ends the transfer at once; the completion then reports a failure.
    void Terminate();

    TStream* Stream() const { return FStream.get(); }
    TMessageHandle Window() const { return FWindow; }
    bool Completed() const { return FCompleted; }
    // The transfers running now.
    static int RunningCount();

private:
    TDownloadThread(const std::string& fileURL, std::shared_ptr<TStream> stream, TMessageHandle window,
                    std::uint32_t msg, bool progress, std::int64_t maxSize, bool whole);
    ~TDownloadThread() override;
    void Done(bool success);

    std::string FFileURL;
    std::shared_ptr<TStream> FStream;
    bool FCompleted = false;
    TMessageHandle FWindow = 0;
    std::uint32_t FMsg = 0;
    std::int64_t FSize = 0;
    std::int64_t FBytes = 0;
    bool FProgress = false;
    THttpGet* FHttp = nullptr;
};

// Starts a check of the update information at the setting InfoURL, into
// memory, completing with `msg`, ended within HttpTimeout as a whole. Null
// when InfoURL is empty: nothing is fetched and nothing posted.
TDownloadThread* StartUpdateCheck(TMessageHandle window, std::uint32_t msg);

// Starts an installer download of `address` into a new file `fileName` in
// `folder` (CreateInstallerFile), completing with `msg`, with progress. Null
// when the address or the name is empty or the file cannot be made; `path`
// receives the file made (and a failed start removes it again).
TDownloadThread* StartInstallerDownload(const std::string& address, const std::string& folder,
                                        const std::string& fileName, TMessageHandle window, std::uint32_t msg,
                                        std::string& path);
