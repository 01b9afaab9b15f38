#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <vector>

namespace alignetta::test {

using LoopbackHeaders = QList<QPair<QByteArray, QByteArray>>;

// One request as the server received it.
struct RecordedRequest {
    QByteArray method;
    QString path;   // as sent, still percent-encoded
    QString query;  // as sent, without "?"; empty when none
    LoopbackHeaders headers;
    QByteArray body;

    // First value, name matched case-insensitively; empty when absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    QUrlQuery queryItems() const { return QUrlQuery(query); }
    // Fully decoded value of one query item; empty when absent.
    QString queryValue(const QString& name) const;
};

struct LoopbackResponse {
    int status = 200;
    LoopbackHeaders headers;
    QByteArray body;
    // Answer this long after the request arrived (for timeout tests).
    int delayMs = 0;
    // Close the connection without answering (for network-error tests).
    bool dropConnection = false;

    LoopbackResponse& withHeader(const QByteArray& name, const QByteArray& value) {
        headers.append(qMakePair(name, value));
        return *this;
    }

    static LoopbackResponse json(int status, const QByteArray& body);
    static LoopbackResponse text(int status, const QByteArray& body);
};

// A small HTTP/1.1 server on 127.0.0.1 with a port of its own, running on its
// own thread, for tests. Requests are matched against routes by method, path
// and, when the route names one, query items: a route "GET /rest/v1/x?a=eq.1"
// takes GET /rest/v1/x requests whose query holds a=eq.1 (other items may be
// present). Among matching routes the one naming the most query items wins,
// then the one added last. Unmatched requests get 404. Every request is
// recorded, matched or not. Handlers run on the server's thread.
class LoopbackHttpServer {
public:
    using Handler = std::function<LoopbackResponse(const RecordedRequest&)>;

    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    void route(const QByteArray& method, const QString& pathAndQuery, Handler handler);
    void respond(const QByteArray& method, const QString& pathAndQuery, LoopbackResponse response);

    quint16 port() const;
    // "http://127.0.0.1:<port>"
    QUrl baseUrl() const;
    // baseUrl() with the given "/path?query" appended.
    QUrl url(const QString& pathAndQuery) const;

    std::vector<RecordedRequest> requests() const;
    int requestCount() const;
    void clearRequests();
    // Runs the calling thread's Qt events until `count` requests have arrived.
    bool waitForRequests(int count, int timeoutMs = 5000) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace alignetta::test
