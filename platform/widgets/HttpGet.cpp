/*
 * Runs one GET as a chain of Qt callbacks: Start checks the address, sends the request and
 * connects the reply's signals, and the body then goes to the sink as its pieces arrive. Once the
 * request is out, failures pass through Fail, while success goes straight to Finish; both are
 * ignored once FDone is set. Signals and nested calls can end the transfer in the middle of a
 * method, so FDone is tested again after such steps. An object serves for one transfer: a second
 * Start does nothing.
 */
#include "platform/widgets/HttpGet.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"
#include "platform/widgets/ResourceText.h"

RESOURCE_STRING(SHttpConnecting, "Connecting to %s...");
RESOURCE_STRING(SHttpConnected, "Connected.");
RESOURCE_STRING(SHttpBadAddress, "The address cannot be fetched: %s");
RESOURCE_STRING(SHttpTooLarge, "The answer is larger than %d bytes.");
RESOURCE_STRING(SHttpShort, "The answer ended before its announced length.");
RESOURCE_STRING(SHttpStatus, "The server answered %d %s.");
RESOURCE_STRING(SHttpWriteFailed, "The data could not be stored.");
RESOURCE_STRING(SHttpCancelled, "Cancelled.");
RESOURCE_STRING(SHttpBadRedirect, "A redirect leads to an address that cannot be fetched.");
RESOURCE_STRING(SHttpDeadline, "The server did not send the answer within %d seconds.");
RESOURCE_STRING(SHttpTooSlow, "The server sends too slowly: fewer than %d bytes came in %d seconds.");

namespace {

// Whole seconds for a message, at least 1.
std::int64_t Seconds(int Ms) { return Ms < 1000 ? 1 : Ms / 1000; }

bool Fetchable(const QUrl& url) {
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
           !url.host().isEmpty();
}

}  // namespace

THttpGet::THttpGet(std::string url, THttpGetOptions options, TSink sink, QObject* parent)
    : QObject(parent), FUrl(std::move(url)), FOptions(options), FSink(std::move(sink)) {}

THttpGet::~THttpGet() {
    if (FReply) {
        // abort() emits finished at once, which would call ReplyFinished on an object being
        // destroyed, so the signals are cut first. No Finished is emitted from here.
        FReply->disconnect(this);
        FReply->abort();
        FReply = nullptr;
    }
}

void THttpGet::Start() {
    if (FRunning || FDone) return;
    FRunning = true;
    const QUrl url(QString::fromStdString(FUrl), QUrl::StrictMode);
    if (!Fetchable(url)) {
        FError = QString::fromStdString(Format(LoadResString(SHttpBadAddress), {FUrl}));
        // The zero timer puts Finished off until the event loop runs again. If Abort comes first,
        // the late Finish returns on FDone.
        QTimer::singleShot(0, this, [this] { Finish(false); });
        return;
    }
    FManager = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(FOptions.MaxRedirects);
    if (FOptions.TimeoutMs > 0) request.setTransferTimeout(FOptions.TimeoutMs);
    // The bytes as the server keeps them: the announced length then counts
    // what arrives, and a file is stored as it is.
    request.setRawHeader("Accept-Encoding", "identity");
    emit StatusText(QString::fromStdString(Format(LoadResString(SHttpConnecting), {url.host().toStdString()})));
    FReply = FManager->get(request);
    if (FOptions.DeadlineMs > 0) {
        auto* deadline = new QTimer(this);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, this, [this] {
            Fail(QString::fromStdString(
                Format(LoadResString(SHttpDeadline), {Seconds(FOptions.DeadlineMs)})));
        });
        deadline->start(FOptions.DeadlineMs);
    }
    // The rate is measured per period of TimeoutMs, so without a timeout there is no floor either.
    // Unlike the deadline, this timer repeats.
    if (FOptions.MinBytesPerTimeout > 0 && FOptions.TimeoutMs > 0) {
        auto* rate = new QTimer(this);
        connect(rate, &QTimer::timeout, this, &THttpGet::CheckRate);
        rate->start(FOptions.TimeoutMs);
    }
    connect(FReply, &QNetworkReply::metaDataChanged, this, &THttpGet::MetaDataChanged);
    connect(FReply, &QNetworkReply::readyRead, this, &THttpGet::ReadyRead);
    connect(FReply, &QNetworkReply::finished, this, &THttpGet::ReplyFinished);
    connect(FReply, &QNetworkReply::redirected, this, [this](const QUrl& to) {
        if (!Fetchable(to)) Fail(ResourceText(SHttpBadRedirect));
    });
}

void THttpGet::Abort() {
    if (FRunning && !FDone) Fail(ResourceText(SHttpCancelled));
}

void THttpGet::CheckRate() {
    if (FDone) return;
    // With a floor of 1000 and a period begun at 5000 bytes, a count of 5800 fails, while 6000
    // passes and starts the next period.
    if (FBytes - FWindowBytes < FOptions.MinBytesPerTimeout) {
        Fail(QString::fromStdString(Format(LoadResString(SHttpTooSlow),
                                           {FOptions.MinBytesPerTimeout, Seconds(FOptions.TimeoutMs)})));
        return;
    }
    FWindowBytes = FBytes;
}

bool THttpGet::StatusOk() const {
    // A missing status attribute converts to 0, which counts as not OK.
    const int status = FReply ? FReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
    return status >= 200 && status < 300;
}

void THttpGet::MetaDataChanged() {
    // This signal may come more than once, for instance for a redirect's own headers; the status
    // test and FStarted let Started out once, for the 2xx answer.
    if (FStarted || FDone || !StatusOk()) return;
    FStarted = true;
    bool known = false;
    const qint64 length = FReply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    // An unknown length and a length of zero both become 0, which turns off the early size test
    // here and the short-body test in ReplyFinished.
    FTotal = known && length > 0 ? length : 0;
    if (FOptions.MaxSize >= 0 && FTotal > FOptions.MaxSize) {
        Fail(QString::fromStdString(Format(LoadResString(SHttpTooLarge), {FOptions.MaxSize})));
        return;
    }
    emit StatusText(ResourceText(SHttpConnected));
    emit Started(FTotal);
}

void THttpGet::ReadyRead() {
    if (FDone) return;
    // Makes sure the announced size is checked and Started is emitted before the first piece goes
    // out; this may itself end the transfer.
    if (!FStarted) MetaDataChanged();
    if (FDone) return;
    if (!StatusOk()) {
        FReply->readAll();  // an error page: not the body asked for
        return;
    }
    const QByteArray data = FReply->readAll();
    if (data.isEmpty()) return;
    // Counted before the sink is called: with a limit of 10, pieces of 6 and 5 bytes store the
    // first, and the second fails at 11.
    FBytes += data.size();
    if (FOptions.MaxSize >= 0 && FBytes > FOptions.MaxSize) {
        Fail(QString::fromStdString(Format(LoadResString(SHttpTooLarge), {FOptions.MaxSize})));
        return;
    }
    if (!FSink || !FSink(data.constData(), data.size())) {
        Fail(ResourceText(SHttpWriteFailed));
        return;
    }
    emit Progress(FBytes, FTotal);
}

void THttpGet::ReplyFinished() {
    if (FDone) return;
    // After a network error the remaining bytes are not handed to the sink.
    if (FReply->error() == QNetworkReply::NoError) ReadyRead();  // what is left
    if (FDone) return;
    if (FReply->error() != QNetworkReply::NoError) {
        Fail(FReply->errorString());
        return;
    }
    // Qt reports 4xx and 5xx answers as errors, handled above; this catches the other statuses
    // outside 2xx, such as 304.
    if (!StatusOk()) {
        const int status = FReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QString reason = FReply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        Fail(QString::fromStdString(Format(LoadResString(SHttpStatus), {status, reason.toStdString()})));
        return;
    }
    const QByteArray coding = FReply->rawHeader("Content-Encoding").trimmed().toLower();
    if (FTotal > 0 && FBytes != FTotal && (coding.isEmpty() || coding == "identity")) {
        Fail(ResourceText(SHttpShort));
        return;
    }
    if (!FStarted) MetaDataChanged();
    if (FDone) return;
    Finish(true);
}

void THttpGet::Fail(const QString& error) {
    if (FDone) return;
    FError = error;
    // Read while the reply is still there, since Finish clears FReply.
    if (FReply) FHttpStatus = FReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (FReply) {
        // FDone is not set yet, so a finished signal from abort() would enter ReplyFinished and
        // replace the error text.
        FReply->disconnect(this);
        FReply->abort();
    }
    Finish(false);
}

void THttpGet::Finish(bool success) {
    if (FDone) return;
    FDone = true;
    FRunning = false;
    for (QTimer* t : findChildren<QTimer*>(Qt::FindDirectChildrenOnly)) t->stop();
    if (success) FError.clear();
    if (FReply) {
        FReply->disconnect(this);
        // Finish may be running inside one of the reply's own signals, so the reply is deleted
        // later, from the event loop.
        FReply->deleteLater();
        FReply = nullptr;
    }
    // Emitted last, so handlers find Running, ErrorText and HttpStatus in their final state.
    emit Finished(success);
}
