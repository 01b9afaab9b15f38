/*
 * Runs the test HTTP server. A QTcpServer lives on its own QThread, and each accepted socket gets
 * a Connection that splits the byte stream into requests. Every parsed request goes through
 * Impl::dispatch, which records it and picks a route under one mutex. Routes and recorded requests
 * are shared between the test thread and the server thread, so both sides touch them only under
 * that mutex. The constructor blocks until the listener is up, and the destructor blocks until the
 * server is torn down on its own thread.
 */
#include "support/LoopbackHttpServer.h"

#include "support/TestMain.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <mutex>

namespace alignetta::test {

// Scans the headers in order and returns the first match, so a repeated header yields its earliest
// value.
QByteArray RecordedRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray& name) const {
    for (const auto& entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

// Decodes the stored raw query on each call. An item named twice gives its first value.
QString RecordedRequest::queryValue(const QString& name) const {
    return queryItems().queryItemValue(name, QUrl::FullyDecoded);
}

// The header list starts empty, so Content-Type is the first header written, and later withHeader
// calls add after it.
LoopbackResponse LoopbackResponse::json(int status, const QByteArray& body) {
    LoopbackResponse response;
    response.status = status;
    response.withHeader("Content-Type", "application/json");
    response.body = body;
    return response;
}

LoopbackResponse LoopbackResponse::text(int status, const QByteArray& body) {
    LoopbackResponse response;
    response.status = status;
    response.withHeader("Content-Type", "text/plain; charset=utf-8");
    response.body = body;
    return response;
}

namespace {

struct Route {
    QByteArray method;
    QString path;
    QList<QPair<QString, QString>> queryItems;  // fully decoded
    LoopbackHttpServer::Handler handler;
};

// Supplies only the phrase after the status code. Any code not listed still gets a well-formed
// status line with the generic word.
QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// One connection: parses requests one at a time and answers in order.
class Connection : public QObject {
public:
    using Dispatch = std::function<LoopbackResponse(const RecordedRequest&)>;

    // Reparenting makes the socket owned by the Connection, so deleting the Connection deletes the
    // socket. A disconnect schedules the Connection's own deletion.
    Connection(QTcpSocket* socket, Dispatch dispatch) : socket_(socket), dispatch_(std::move(dispatch)) {
        socket_->setParent(this);
        connect(socket_, &QTcpSocket::readyRead, this, [this] { onReadable(); });
        connect(socket_, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    }

private:
    void onReadable() {
        buffer_.append(socket_->readAll());
        processBuffer();
    }

    // Handles as many complete requests as the buffer holds, one at a time. It stops while a
    // delayed answer is pending (busy_), so pipelined requests are answered in arrival order.
    // Example: with "POST /x HTTP/1.1\r\nContent-Length: 5\r\n\r\nhel" buffered, headerEnd is
    // found, but only 3 of the 5 body bytes are there, so it returns and waits.
    void processBuffer() {
        while (!busy_) {
            const qsizetype headerEnd = buffer_.indexOf("\r\n\r\n");
            if (headerEnd < 0) return;
            // Splitting on '\n' and trimming each line removes the '\r' of every CRLF.
            const QList<QByteArray> lines = buffer_.left(headerEnd).split('\n');
            RecordedRequest request;
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            // A request line without method, target and version aborts the connection at once, and
            // anything still buffered is lost.
            if (requestLine.size() < 3) {
                socket_->abort();
                return;
            }
            request.method = requestLine[0];
            const QByteArray target = requestLine[1];
            const qsizetype question = target.indexOf('?');
            // The path and query are kept as sent, still percent-encoded. Decoding happens only in
            // route matching and queryValue.
            request.path = QString::fromLatin1(question < 0 ? target : target.left(question));
            request.query = question < 0 ? QString() : QString::fromLatin1(target.mid(question + 1));
            qsizetype contentLength = 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon <= 0) continue;
                const QByteArray name = line.left(colon).trimmed();
                const QByteArray value = line.mid(colon + 1).trimmed();
                request.headers.append(qMakePair(name, value));
                // If Content-Length repeats, the last one wins. A missing or non-numeric value
                // gives 0, which means no body.
                if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) contentLength = value.toLongLong();
            }
            const qsizetype bodyStart = headerEnd + 4;
            // Nothing has been removed from the buffer yet, so the whole request is parsed again
            // from the start on the next read.
            if (buffer_.size() < bodyStart + contentLength) return;
            request.body = buffer_.mid(bodyStart, contentLength);
            buffer_.remove(0, bodyStart + contentLength);
            // HTTP/1.1 keep-alive is the default. Only an explicit "Connection: close" on this
            // request ends the connection after the answer.
            keepAlive_ = request.header("Connection").compare("close", Qt::CaseInsensitive) != 0;

            const LoopbackResponse response = dispatch_(request);
            // The timer is bound to this Connection, so if the peer disconnects and the Connection
            // is deleted first, the callback never runs. The response and method are captured by
            // value because the request goes out of scope.
            if (response.delayMs > 0) {
                busy_ = true;
                QTimer::singleShot(response.delayMs, this, [this, response, method = request.method] {
                    busy_ = false;
                    answer(response, method);
                    // Resumes with any requests that arrived during the delay.
                    processBuffer();
                });
                return;
            }
            answer(response, request.method);
        }
    }

    void answer(const LoopbackResponse& response, const QByteArray& method) {
        // A peer that left during a delay gets nothing.
        if (socket_->state() != QAbstractSocket::ConnectedState) return;
        // Aborting resets the connection without a status line. This is what a client sees as a
        // network error.
        if (response.dropConnection) {
            socket_->abort();
            return;
        }
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
        for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
        // HEAD, 204 and 304 answers carry neither a body nor a Content-Length header. All other
        // answers always get Content-Length from the body size.
        const bool noBody = method == "HEAD" || response.status == 204 || response.status == 304;
        if (!noBody) out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        out += keepAlive_ ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
        out += "\r\n";
        if (!noBody) out += response.body;
        socket_->write(out);
        // Pending bytes are written before the close. The disconnected signal then deletes this
        // Connection.
        if (!keepAlive_) socket_->disconnectFromHost();
    }

    QTcpSocket* socket_;
    Dispatch dispatch_;
    QByteArray buffer_;
    bool busy_ = false;
    bool keepAlive_ = true;
};

}  // namespace

struct LoopbackHttpServer::Impl {
    QThread thread;
    QObject* context = nullptr;   // lives on `thread`
    QTcpServer* server = nullptr;  // `thread` only
    quint16 port = 0;

    mutable std::mutex mutex;
    std::vector<Route> routes;
    std::vector<RecordedRequest> requests;

    // Records the request before matching, so unmatched requests are counted too. A route matches
    // when the method is equal ignoring case, the path is exactly equal, and each of its decoded
    // query items is among the request's values for that name. The ">=" makes a later route beat
    // an earlier one with as many items. Example: "GET /x" then "GET /x?a=1"; a request for
    // /x?a=1&b=2 picks the second (1 item beats 0), and /x?a=2 gets the first. The handler is
    // copied out and called after the lock is released, so it may call route() or requests()
    // without deadlocking.
    LoopbackResponse dispatch(const RecordedRequest& request) {
        Handler handler;
        {
            std::lock_guard lock(mutex);
            requests.push_back(request);
            const QUrlQuery query(request.query);
            const Route* best = nullptr;
            for (const Route& route : routes) {
                if (route.method.compare(request.method, Qt::CaseInsensitive) != 0 || route.path != request.path) continue;
                bool matches = true;
                for (const auto& [name, value] : route.queryItems) {
                    const QStringList values = query.allQueryItemValues(name, QUrl::FullyDecoded);
                    if (!values.contains(value)) {
                        matches = false;
                        break;
                    }
                }
                if (matches && (best == nullptr || route.queryItems.size() >= best->queryItems.size())) best = &route;
            }
            if (best != nullptr) handler = best->handler;
        }
        if (!handler) return LoopbackResponse::text(404, "no route");
        return handler(request);
    }
};

// The context object is made here and moved to the server thread, so the QTcpServer parented to it
// lives on that thread. The blocking invoke waits until listen() has run, so the port is known
// before the constructor returns.
LoopbackHttpServer::LoopbackHttpServer() : impl_(std::make_unique<Impl>()) {
    Impl* impl = impl_.get();
    impl->thread.setObjectName(QStringLiteral("LoopbackHttpServer"));
    impl->context = new QObject;
    impl->context->moveToThread(&impl->thread);
    impl->thread.start();
    QMetaObject::invokeMethod(
        impl->context,
        [impl] {
            impl->server = new QTcpServer(impl->context);
            QObject::connect(impl->server, &QTcpServer::newConnection, impl->context, [impl] {
                while (QTcpSocket* socket = impl->server->nextPendingConnection()) {
                    new Connection(socket, [impl](const RecordedRequest& request) { return impl->dispatch(request); });
                }
            });
            // Port 0 lets the system pick a free port. On failure the port stays 0.
            if (impl->server->listen(QHostAddress::LocalHost, 0)) impl->port = impl->server->serverPort();
        },
        Qt::BlockingQueuedConnection);
    // qFatal ends the whole test process, so no test runs against a server that isn't listening.
    if (impl->port == 0) qFatal("LoopbackHttpServer could not listen on 127.0.0.1");
}

// The close and deletion run on the server thread, where those objects live, and this call waits
// for them. Only after the thread has stopped is the context deleted from this thread.
LoopbackHttpServer::~LoopbackHttpServer() {
    Impl* impl = impl_.get();
    QMetaObject::invokeMethod(
        impl->context,
        [impl] {
            impl->server->close();
            const auto children = impl->context->children();
            for (QObject* child : children) delete child;  // server and connections
            impl->server = nullptr;
        },
        Qt::BlockingQueuedConnection);
    impl->thread.quit();
    impl->thread.wait();
    delete impl->context;
}

// Splits at the first '?' only. The query items are decoded once here so they can be compared with
// the decoded request values. Routes are only ever appended, so with equal item counts the one
// added later wins.
void LoopbackHttpServer::route(const QByteArray& method, const QString& pathAndQuery, Handler handler) {
    Route route;
    route.method = method;
    const qsizetype question = pathAndQuery.indexOf(u'?');
    route.path = question < 0 ? pathAndQuery : pathAndQuery.left(question);
    if (question >= 0) route.queryItems = QUrlQuery(pathAndQuery.mid(question + 1)).queryItems(QUrl::FullyDecoded);
    route.handler = std::move(handler);
    std::lock_guard lock(impl_->mutex);
    impl_->routes.push_back(std::move(route));
}

// The response is copied into the handler, so every matching request gets the same answer,
// including any delay or drop.
void LoopbackHttpServer::respond(const QByteArray& method, const QString& pathAndQuery, LoopbackResponse response) {
    route(method, pathAndQuery, [response](const RecordedRequest&) { return response; });
}

quint16 LoopbackHttpServer::port() const { return impl_->port; }

QUrl LoopbackHttpServer::baseUrl() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(impl_->port));
}

QUrl LoopbackHttpServer::url(const QString& pathAndQuery) const {
    return QUrl(baseUrl().toString() + pathAndQuery);
}

std::vector<RecordedRequest> LoopbackHttpServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

int LoopbackHttpServer::requestCount() const {
    std::lock_guard lock(impl_->mutex);
    return static_cast<int>(impl_->requests.size());
}

// Only the recorded requests are cleared; routes stay.
void LoopbackHttpServer::clearRequests() {
    std::lock_guard lock(impl_->mutex);
    impl_->requests.clear();
}

// Requests are recorded on the server thread, so the count can grow while this thread runs its own
// events.
bool LoopbackHttpServer::waitForRequests(int count, int timeoutMs) const {
    return processEventsUntil([this, count] { return requestCount() >= count; }, timeoutMs);
}

}  // namespace alignetta::test
