#pragma once
// A small HTTP server on 127.0.0.1 (a port the system chooses) for the tests of
// the transfers: each path has an answer written by the test, and the server
// counts the requests per path. It runs on the test's own event loop, so a
// test waits for a transfer with QTest::qWaitFor.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <string>

#include "support/QtApplication.h"

// The fixtures of these tests hold widgets and a main-thread pump as members,
// so the application is made before any test (one registration per program).
class THttpTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override { TestApplication(); }
};
inline ::testing::Environment* const HttpTestEnvironment =
    ::testing::AddGlobalTestEnvironment(new THttpTestEnvironment);

// Every request of a test goes straight to 127.0.0.1, never through a proxy
// that the environment names.
inline void LoopbackOnly() {
    TestApplication();
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
}

class THttpTestServer : public QObject {
public:
    // Answers one request on its socket (the whole request has been read).
    using THandler = std::function<void(QTcpSocket& socket)>;

    THttpTestServer() {
        QObject::connect(&FServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = FServer.nextPendingConnection()) {
                s->setParent(this);
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { Read(*s); });
            }
        });
        FServer.listen(QHostAddress::LocalHost, 0);
    }

    bool Listening() const { return FServer.isListening(); }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(FServer.serverPort()) + path;
    }
    void On(const QByteArray& path, THandler handler) { FHandlers[path] = std::move(handler); }
    int Requests(const QByteArray& path) const { return FCount.value(path); }
    // The request line and headers of the last request.
    const QByteArray& LastRequest() const { return FLast; }
    int AllRequests() const {
        int n = 0;
        for (int c : FCount) n += c;
        return n;
    }

    // Common answers.
    static QByteArray Answer(int status, const QByteArray& body, bool withLength = true,
                             const QByteArray& extra = QByteArray()) {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Status") + "\r\n";
        if (withLength) out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        out += extra + "Connection: close\r\n\r\n" + body;
        return out;
    }
    void Serve(const QByteArray& path, int status, const QByteArray& body, bool withLength = true,
               const QByteArray& extra = QByteArray()) {
        On(path, [=](QTcpSocket& s) {
            s.write(Answer(status, body, withLength, extra));
            s.disconnectFromHost();
        });
    }
    void Redirect(const QByteArray& path, const std::string& to) {
        Serve(path, 302, "", true, "Location: " + QByteArray::fromStdString(to) + "\r\n");
    }

private:
    void Read(QTcpSocket& s) {
        QByteArray& buffer = FBuffers[&s];
        buffer += s.readAll();
        if (!buffer.contains("\r\n\r\n") || buffer.isEmpty()) return;
        FLast = buffer.left(buffer.indexOf("\r\n\r\n"));
        const QList<QByteArray> first = buffer.left(buffer.indexOf("\r\n")).split(' ');
        const QByteArray path = first.size() > 1 ? first[1] : QByteArray();
        buffer.clear();
        ++FCount[path];
        const auto it = FHandlers.find(path);
        if (it != FHandlers.end())
            (*it)(s);
        else {
            s.write(Answer(404, "no such file"));
            s.disconnectFromHost();
        }
    }

    QTcpServer FServer;
    QMap<QByteArray, THandler> FHandlers;
    QMap<QByteArray, int> FCount;
    QMap<QTcpSocket*, QByteArray> FBuffers;
    QByteArray FLast;
};
