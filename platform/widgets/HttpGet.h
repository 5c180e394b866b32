#pragma once
// One HTTP GET on the main thread's event loop (Qt Network), its body handed
// to a sink piece by piece. Only "http" and "https" addresses are fetched.
// Redirects are followed up to a limit, never from https to http. The timeout
// bounds every silence of the transfer: connecting, waiting for the answer
// and waiting for more of the body; a deadline or a floor on the rate (both
// optional) bound a server that keeps sending a byte now and then. A body larger than the size limit (as
// announced or as it arrives), a body shorter than its announced length, an
// answer that is not HTTP and any status but 2xx end as a failure; the body of
// a failed answer never reaches the sink.

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QNetworkAccessManager;
class QNetworkReply;

struct THttpGetOptions {
    int TimeoutMs = 60000;        // 0: none
    std::int64_t MaxSize = -1;    // bytes; below 0: no limit
    int MaxRedirects = 5;
    // The whole transfer, however the bytes come (a server that trickles
    // never falls silent); 0: no limit.
    int DeadlineMs = 0;
    // Bytes of the body that every period of TimeoutMs must bring (counted
    // from the start, headers included in the wait); fewer end the transfer
    // as too slow. 0: no such floor.
    std::int64_t MinBytesPerTimeout = 0;
};

class THttpGet : public QObject {
    Q_OBJECT
public:
    // Takes the next piece of the body; false when it cannot (the transfer
    // then fails).
    using TSink = std::function<bool(const char* data, std::int64_t size)>;

    THttpGet(std::string url, THttpGetOptions options, TSink sink, QObject* parent = nullptr);
    ~THttpGet() override;

    // Starts the transfer. Every outcome, an address that cannot be fetched
    // included, ends in exactly one Finished, never before Start returns.
    void Start();
    // Ends a running transfer at once as a failure (Finished comes from here).
    void Abort();
    bool Running() const { return FRunning; }
    // Why the transfer failed ("" after success).
    const QString& ErrorText() const { return FError; }
    // The HTTP status of the server's answer when the transfer failed after
    // it came (an error status, or a 2xx answer too large, too short or too
    // slow); 0 when no answer came (the network layer counts one that is no
    // HTTP as none), and after success.
    int HttpStatus() const { return FHttpStatus; }
    const std::string& Url() const { return FUrl; }

signals:
    // The answer's headers are in: its length, 0 when not announced.
    void Started(qint64 total);
    void Progress(qint64 bytes, qint64 total);
    void StatusText(const QString& text);
    void Finished(bool success);

private:
    void MetaDataChanged();
    void ReadyRead();
    void ReplyFinished();
    void Fail(const QString& error);
    void Finish(bool success);
    bool StatusOk() const;
    void CheckRate();

    std::string FUrl;
    THttpGetOptions FOptions;
    TSink FSink;
    QNetworkAccessManager* FManager = nullptr;
    QNetworkReply* FReply = nullptr;
    QString FError;
    int FHttpStatus = 0;
    qint64 FTotal = 0;
    qint64 FBytes = 0;
    qint64 FWindowBytes = 0;  // FBytes when the current rate period began
    bool FStarted = false;
    bool FRunning = false;
    bool FDone = false;
};
