#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace alignetta {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// First value of a header, matched case-insensitively; empty when absent.
QByteArray httpHeaderValue(const HttpHeaders& headers, const QByteArray& name);

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
    // Whole-exchange limit, from sending to the last byte of the answer.
    std::chrono::milliseconds timeout{std::chrono::seconds(30)};

    HttpRequest& setHeader(const QByteArray& name, const QByteArray& value);
};

// Any answer the server gave, whatever its status.
struct HttpResponse {
    int status = 0;
    HttpHeaders headers;
    QByteArray body;

    QByteArray header(const QByteArray& name) const { return httpHeaderValue(headers, name); }
    bool isSuccess() const { return status >= 200 && status < 300; }
};

// The exchange did not produce an answer.
class HttpError {
public:
    enum class Kind {
        invalidRequest,  // URL missing, relative, or not http(s)
        timedOut,
        cancelled,       // the client shut down before the answer came
        network,         // connection, TLS, DNS or protocol failure
    };

    HttpError(Kind kind, QString detail = {}) : kind_(kind), detail_(std::move(detail)) {}

    Kind kind() const { return kind_; }
    // Fixed English text for the kind.
    QString description() const;
    // What the network layer said, for logs; may name the host.
    const QString& detail() const { return detail_; }

private:
    Kind kind_;
    QString detail_;
};

// Either a response or an error.
class HttpResult {
public:
    HttpResult(HttpResponse response) : response_(std::move(response)) {}
    HttpResult(HttpError error) : error_(std::move(error)) {}

    bool hasResponse() const { return response_.has_value(); }
    const HttpResponse& response() const { return *response_; }
    const std::optional<HttpResponse>& optionalResponse() const { return response_; }
    const std::optional<HttpError>& error() const { return error_; }

private:
    std::optional<HttpResponse> response_;
    std::optional<HttpError> error_;
};

// Asynchronous HTTP. Callable from any thread.
class HttpClient {
public:
    using Completion = std::function<void(HttpResult)>;

    virtual ~HttpClient() = default;

    // Starts the exchange and returns at once. The completion runs exactly
    // once, on the client's own network thread (never the caller's): keep it
    // short and hand further work to a queue of your own.
    virtual void send(HttpRequest request, Completion completion) = 0;

    // Blocks the calling thread until the exchange ends. For worker threads;
    // never call it from a completion (it would wait on itself and therefore
    // returns a cancelled error instead).
    HttpResult sendAndWait(HttpRequest request);

protected:
    // True on the thread that runs completions.
    virtual bool isCompletionThread() const = 0;
};

// HttpClient over Qt Network. Owns a thread with its own
// QNetworkAccessManager; cookies are neither stored nor sent, redirects are
// followed only when they do not leave https. Destroying the client cancels
// what is still running (those completions get `cancelled`).
class QtHttpClient final : public HttpClient {
public:
    QtHttpClient();
    ~QtHttpClient() override;
    QtHttpClient(const QtHttpClient&) = delete;
    QtHttpClient& operator=(const QtHttpClient&) = delete;

    void send(HttpRequest request, Completion completion) override;

protected:
    bool isCompletionThread() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The process-wide client (like a shared URL session): created on first use
// and kept until the process ends.
std::shared_ptr<HttpClient> sharedHttpClient();

}  // namespace alignetta
