/*
 * Sends HTTP requests over Qt Network from a dedicated thread. send() posts each request to a
 * context object living on that thread. Impl::start builds the Qt request, records its completion
 * in `pending` keyed by reply, and arms a per-request timer. Impl::finish then turns the finished
 * reply into a response or an error. `pending` and `shuttingDown` are touched only on that thread,
 * so they need no lock. The destructor aborts whatever is pending and stops the thread before
 * deleting the context.
 */
#include "platform/HttpClient.h"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>

#include <future>
#include <unordered_map>

namespace alignetta {

QByteArray httpHeaderValue(const HttpHeaders& headers, const QByteArray& name) {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
}

// Replaces the value of the first header whose name matches case-insensitively and keeps its
// stored spelling: setting accept to b over Accept: a gives Accept: b. Only when no name matches
// is a new pair appended.
HttpRequest& HttpRequest::setHeader(const QByteArray& name, const QByteArray& value) {
    for (auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            header.second = value;
            return *this;
        }
    }
    headers.append(qMakePair(name, value));
    return *this;
}

QString HttpError::description() const {
    switch (kind_) {
    case Kind::invalidRequest: return QStringLiteral("The request is not a valid HTTP request.");
    case Kind::timedOut: return QStringLiteral("The request timed out.");
    case Kind::cancelled: return QStringLiteral("The request was cancelled.");
    case Kind::network: return QStringLiteral("The network connection failed.");
    }
    return {};
}

HttpResult HttpClient::sendAndWait(HttpRequest request) {
    // Completions run on that thread, so blocking it on the future below would wait forever for
    // itself.
    if (isCompletionThread()) {
        return HttpError(HttpError::Kind::cancelled, QStringLiteral("sendAndWait called on the network thread"));
    }
    // Held by shared_ptr because std::function needs a copyable callable, and std::promise can
    // only be moved.
    auto promise = std::make_shared<std::promise<HttpResult>>();
    auto future = promise->get_future();
    send(std::move(request), [promise](HttpResult result) { promise->set_value(std::move(result)); });
    return future.get();
}

namespace {

bool isValidTarget(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.isRelative() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

// Replies whose error only restates a non-2xx status still carry a usable
// answer; everything else is a failure of the exchange itself.
bool isTransportError(QNetworkReply::NetworkError error) {
    if (error == QNetworkReply::NoError) return false;
    // A status such as 404 arrives as a content error like ContentNotFoundError, numbered 200 or
    // above, and passes through as a response. Values below 200 mean no answer arrived.
    if (error < 200) return true;  // connection, TLS, redirect and proxy errors
    return error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::ProtocolFailure;
}

}  // namespace

struct QtHttpClient::Impl {
    QThread thread;
    QObject* context = nullptr;               // lives on `thread`
    QNetworkAccessManager* manager = nullptr;  // created and used on `thread` only
    struct Pending {
        HttpClient::Completion completion;
        bool timedOut = false;
    };
    std::unordered_map<QNetworkReply*, Pending> pending;  // `thread` only
    bool shuttingDown = false;                             // `thread` only

    void start(HttpRequest request, Completion completion);
    void finish(QNetworkReply* reply);
};

QtHttpClient::QtHttpClient() : impl_(std::make_unique<Impl>()) {
    impl_->thread.setObjectName(QStringLiteral("com.nimbleworx.Alignetta.http"));
    impl_->context = new QObject;
    impl_->context->moveToThread(&impl_->thread);
    impl_->thread.start();
    Impl* impl = impl_.get();
    // Blocks until the manager exists. Because it is created on the network thread, it belongs to
    // that thread.
    QMetaObject::invokeMethod(
        impl->context,
        [impl] {
            impl->manager = new QNetworkAccessManager;
            // Follows redirects except those that go from https to http.
            impl->manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        },
        Qt::BlockingQueuedConnection);
}

QtHttpClient::~QtHttpClient() {
    // Must not run on the network thread itself (from a completion).
    Q_ASSERT(!isCompletionThread());
    Impl* impl = impl_.get();
    QMetaObject::invokeMethod(
        impl->context,
        [impl] {
            impl->shuttingDown = true;
            std::vector<QNetworkReply*> replies;
            // The keys are copied first because finish() erases entries from the map, which would
            // break a loop walking it.
            for (const auto& entry : impl->pending) replies.push_back(entry.first);
            for (QNetworkReply* reply : replies) reply->abort();  // finishes synchronously
            // Normally finds nothing left, since each abort above already ran finish() through the
            // reply's finished signal.
            for (QNetworkReply* reply : replies) impl->finish(reply);
            delete impl->manager;
            impl->manager = nullptr;
        },
        Qt::BlockingQueuedConnection);
    // The context is deleted only after the thread has stopped running it.
    impl->thread.quit();
    impl->thread.wait();
    delete impl->context;
}

void QtHttpClient::send(HttpRequest request, Completion completion) {
    Impl* impl = impl_.get();
    QMetaObject::invokeMethod(
        impl->context,
        [impl, request = std::move(request), completion = std::move(completion)]() mutable {
            impl->start(std::move(request), std::move(completion));
        },
        Qt::QueuedConnection);
}

bool QtHttpClient::isCompletionThread() const { return QThread::currentThread() == &impl_->thread; }

void QtHttpClient::Impl::start(HttpRequest request, Completion completion) {
    if (shuttingDown || manager == nullptr) {
        completion(HttpError(HttpError::Kind::cancelled));
        return;
    }
    if (!isValidTarget(request.url) || request.method.isEmpty()) {
        completion(HttpError(HttpError::Kind::invalidRequest, request.url.toDisplayString()));
        return;
    }
    QNetworkRequest networkRequest(request.url);
    // Manual cookie control and no cache keep each exchange independent of earlier ones.
    networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    for (const auto& [name, value] : request.headers) networkRequest.setRawHeader(name, value);

    QNetworkReply* reply = nullptr;
    const QByteArray method = request.method.toUpper();
    // A GET with a body goes through sendCustomRequest so that the body is sent.
    if (method == "GET" && request.body.isEmpty()) {
        reply = manager->get(networkRequest);
    } else if (method == "HEAD") {
        reply = manager->head(networkRequest);
    } else {
        reply = manager->sendCustomRequest(networkRequest, method, request.body);
    }
    pending.emplace(reply, Pending{std::move(completion), false});

    // Parented to the reply, so it is deleted along with it. When it fires, it marks the entry as
    // timed out before aborting, and the abort then reaches finish().
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [this, reply] {
        auto it = pending.find(reply);
        if (it == pending.end()) return;
        it->second.timedOut = true;
        reply->abort();
    });
    // A zero or negative timeout becomes 1 ms.
    timer->start(std::max<qint64>(1, request.timeout.count()));
    QObject::connect(reply, &QNetworkReply::finished, context, [this, reply] { finish(reply); });
}

void QtHttpClient::Impl::finish(QNetworkReply* reply) {
    auto it = pending.find(reply);
    if (it == pending.end()) return;
    Pending entry = std::move(it->second);
    pending.erase(it);
    // Deferred deletion keeps the reply valid for the attribute and body reads below.
    reply->deleteLater();

    // Checked before shuttingDown, so an abort from the timer reports timedOut, while one from the
    // destructor reports cancelled.
    if (entry.timedOut) {
        entry.completion(HttpError(HttpError::Kind::timedOut));
        return;
    }
    if (shuttingDown) {
        entry.completion(HttpError(HttpError::Kind::cancelled));
        return;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A missing status attribute means no HTTP answer arrived at all.
    if (!status.isValid() || isTransportError(reply->error())) {
        entry.completion(HttpError(HttpError::Kind::network, reply->errorString()));
        return;
    }
    HttpResponse response;
    response.status = status.toInt();
    response.headers = reply->rawHeaderPairs();
    response.body = reply->readAll();
    entry.completion(std::move(response));
}

std::shared_ptr<HttpClient> sharedHttpClient() {
    // Never destroyed: its thread may still be answering while statics go away.
    static auto* const client = new std::shared_ptr<HttpClient>(std::make_shared<QtHttpClient>());
    return *client;
}

}  // namespace alignetta
