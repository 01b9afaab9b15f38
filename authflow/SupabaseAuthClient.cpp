/*
 * Talks to the auth service over HTTP and keeps the signed-in session. Requests are built by
 * endpoint and sent by send, whose answers are turned on the main queue into a JSON object or an
 * AuthClientError. Answers that carry a session flow through handleSessionResponse or
 * handleAuthResponse into setSession, which stores the session, schedules its refresh and
 * publishes a change. The session and the PKCE code verifier are loaded from storage at
 * construction and written back when they change; storage failures are logged and swallowed.
 * Refreshes share one request through pendingRefresh_, and results only apply to the session that
 * was actually refreshed.
 */
#include "authflow/SupabaseAuthClient.h"

#include "platform/Log.h"
#include "platform/MainQueue.h"

#include <QCryptographicHash>
#include <QTimeZone>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <algorithm>
#include <climits>
#include <cmath>

ALIGNETTA_LOGGING_CATEGORY(lcAuthClient, "AuthClient")

namespace alignetta::authflow {

namespace {

// Missing, null and non-string values all count as absent.
std::optional<QString> stringValue(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isString()) return std::nullopt;
    return value.toString();
}

QString firstString(const QJsonObject& object, std::initializer_list<const char*> keys) {
    for (const char* key : keys)
        if (auto value = stringValue(object, QLatin1String(key)); value && !value->isEmpty()) return *value;
    return {};
}

QString base64Url(const QByteArray& bytes) {
    // URL-safe Base64 without "=" padding, so 32 random bytes give 43 characters.
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString otpTypeText(EmailOTPType type) {
    switch (type) {
    case EmailOTPType::email: return QStringLiteral("email");
    case EmailOTPType::signup: return QStringLiteral("signup");
    }
    return {};
}

QString scopeText(SignOutScope scope) {
    switch (scope) {
    case SignOutScope::global: return QStringLiteral("global");
    case SignOutScope::local: return QStringLiteral("local");
    case SignOutScope::others: return QStringLiteral("others");
    }
    return {};
}

// The "redirect_to" item of a request, when there is an address.
QList<QPair<QString, QString>> redirectQuery(const std::optional<QUrl>& redirectTo) {
    QList<QPair<QString, QString>> query;
    if (redirectTo) query.append({QStringLiteral("redirect_to"), redirectTo->toString(QUrl::FullyEncoded)});
    return query;
}

// For requests whose answer carries nothing we read.
std::function<void(AuthClientResult<QJsonObject>)> ignoringAnswer(AuthClientCompletion<Void> completion) {
    // A successful answer's body is discarded and the completion receives Void.
    return [completion = std::move(completion)](AuthClientResult<QJsonObject> result) {
        if (result.ok())
            completion(Void{});
        else
            completion(result.error());
    };
}

// Refusals that say the session or refresh token is no longer valid, as
// opposed to the service being unavailable or busy.
bool isDefinitiveRefusal(const AuthClientError& error) {
    // Counts a refused 4xx as final, except 408 (request timeout) and 429 (too many requests),
    // which can pass on retry. For example, 400 and 401 count, while 429 and 503 do not.
    return error.kind() == AuthClientError::Kind::refused && error.status() >= 400 && error.status() < 500 &&
           error.status() != 408 && error.status() != 429;
}

}  // namespace

// ---- values ----

std::optional<AuthClientUser> AuthClientUser::fromJson(const QJsonObject& object) {
    // A user needs an "id" string that parses as a non-null UUID. "email" is optional, and raw
    // keeps the whole object so toJson can write it back as received.
    const std::optional<QString> idText = stringValue(object, QStringLiteral("id"));
    if (!idText) return std::nullopt;
    const QUuid id = QUuid::fromString(*idText);
    if (id.isNull()) return std::nullopt;
    AuthClientUser user;
    user.id = id;
    user.email = stringValue(object, QStringLiteral("email"));
    user.raw = object;
    return user;
}

QJsonObject AuthClientSession::toJson() const {
    return QJsonObject{
        {QStringLiteral("access_token"), accessToken},
        {QStringLiteral("token_type"), tokenType},
        {QStringLiteral("expires_in"), expiresIn},
        {QStringLiteral("expires_at"), expiresAt},
        {QStringLiteral("refresh_token"), refreshToken},
        {QStringLiteral("user"), user.raw},
    };
}

// Requires a non-empty access token, a refresh token string (which may be empty) and a numeric
// expires_in. When expires_at is absent or null it is derived: with now at 1000 and expires_in
// 3600 it becomes 4600. A non-finite result rejects the session.
std::optional<AuthClientSession> AuthClientSession::fromJson(const QJsonObject& object, double nowSeconds) {
    const auto accessToken = stringValue(object, QStringLiteral("access_token"));
    const auto refreshToken = stringValue(object, QStringLiteral("refresh_token"));
    const QJsonValue expiresIn = object.value(QStringLiteral("expires_in"));
    const QJsonValue expiresAt = object.value(QStringLiteral("expires_at"));
    if (!accessToken || accessToken->isEmpty() || !refreshToken || !expiresIn.isDouble()) return std::nullopt;
    if (!expiresAt.isUndefined() && !expiresAt.isNull() && !expiresAt.isDouble()) return std::nullopt;
    const auto user = AuthClientUser::fromJson(object.value(QStringLiteral("user")).toObject());
    if (!user) return std::nullopt;
    AuthClientSession session;
    session.accessToken = *accessToken;
    session.refreshToken = *refreshToken;
    session.tokenType = stringValue(object, QStringLiteral("token_type")).value_or(QStringLiteral("bearer"));
    session.expiresIn = expiresIn.toDouble();
    session.expiresAt = expiresAt.isDouble() ? expiresAt.toDouble() : nowSeconds + session.expiresIn;
    session.user = *user;
    if (!std::isfinite(session.expiresAt)) return std::nullopt;
    return session;
}

std::optional<AuthClientSession> AuthClientSession::fromAnswer(const QJsonObject& object, double receivedAtSeconds) {
    auto session = fromJson(object, receivedAtSeconds);
    if (!session) return std::nullopt;
    // The server's expires_at is discarded in favour of receipt time plus expires_in. Expiry is
    // then measured on the same local clock that expiresSoon compares against.
    session->expiresAt = receivedAtSeconds + session->expiresIn;
    if (!std::isfinite(session->expiresAt)) return std::nullopt;
    return session;
}

QDateTime AuthClientSession::expiryDate() const {
    // Converts seconds to milliseconds with rounding, so 4600.5 becomes 4600500 ms since the
    // epoch.
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(expiresAt * 1000.0)), Qt::UTC);
}

QString AuthClientError::description() const {
    switch (kind_) {
    case Kind::unreachable: return QStringLiteral("The sign-in service could not be reached.");
    case Kind::timedOut: return QStringLiteral("The sign-in service did not answer in time.");
    case Kind::refused:
        // For refused and callbackError, a message sent by the service takes precedence over the
        // generic text.
        if (!message_.isEmpty()) return message_;
        return QStringLiteral("The sign-in service refused the request (HTTP status %1).").arg(status_);
    case Kind::invalidResponse: return QStringLiteral("The sign-in service sent an answer that could not be read.");
    case Kind::sessionMissing: return QStringLiteral("No signed-in session is stored.");
    case Kind::callbackError:
        if (!message_.isEmpty()) return message_;
        return QStringLiteral("The sign-in callback reported an error.");
    case Kind::callbackCodeMissing: return QStringLiteral("The sign-in callback did not carry an authorisation code.");
    case Kind::codeVerifierMissing:
        return QStringLiteral("The sign-in was not started in this app, so its code cannot be exchanged.");
    case Kind::invalidRequest: return QStringLiteral("The sign-in request could not be formed.");
    case Kind::cancelled: return QStringLiteral("The sign-in request was cancelled.");
    }
    return {};
}

AuthClientError AuthClientError::fromHttpError(const HttpError& error) {
    switch (error.kind()) {
    case HttpError::Kind::invalidRequest: return AuthClientError(Kind::invalidRequest);
    case HttpError::Kind::timedOut: return AuthClientError(Kind::timedOut);
    case HttpError::Kind::cancelled: return AuthClientError(Kind::cancelled);
    case HttpError::Kind::network: return AuthClientError(Kind::unreachable);
    }
    // Network failures and any kind not listed here map to unreachable.
    return AuthClientError(Kind::unreachable);
}

// ---- client ----

SupabaseAuthClient::SupabaseAuthClient(QUrl supabaseURL, QString supabaseKey, SupabaseAuthClientOptions options,
                                       QObject* parent)
    : QObject(parent),
      supabaseURL_(std::move(supabaseURL)),
      supabaseKey_(std::move(supabaseKey)),
      options_(std::move(options)),
      changes_(std::make_unique<PassthroughSubject<AuthStateChange>>()) {
    if (!options_.http) options_.http = sharedHttpClient();
    // Without an explicit key, the name comes from the first dot-separated label of the host. A
    // host whose first label is "abc" gives "sb-abc-auth-token".
    storageKey_ = options_.storageKey.value_or(
        QStringLiteral("sb-%1-auth-token").arg(supabaseURL_.host().section(QLatin1Char('.'), 0, 0)));
    // The timer is single-shot. Each setSession, and each failed refresh, arms it again.
    refreshTimer_.setSingleShot(true);
    connect(&refreshTimer_, &QTimer::timeout, this, &SupabaseAuthClient::refreshFromTimer);
    // The stored session is loaded during construction, so session() and authStateChanges() can
    // report it from the first call.
    loadStoredSession();
}

SupabaseAuthClient::~SupabaseAuthClient() = default;

double SupabaseAuthClient::nowSeconds() const {
    // options_.now replaces the system clock, which lets tests fix the time.
    const QDateTime now = options_.now ? options_.now() : QDateTime::currentDateTimeUtc();
    return static_cast<double>(now.toMSecsSinceEpoch()) / 1000.0;
}

bool SupabaseAuthClient::expiresSoon(const AuthClientSession& session) const {
    // The margin's count is taken as seconds. With expiresAt 4600 and margin 60, a session counts
    // as expiring soon from second 4540 on.
    return session.expiresAt - static_cast<double>(options_.refreshMargin.count()) <= nowSeconds();
}

void SupabaseAuthClient::loadStoredSession() {
    if (!options_.storage) return;
    try {
        // The verifier is loaded even when no session is stored, so a sign-in started before a
        // restart can still be exchanged through sessionFromURL.
        if (auto verifier = options_.storage->retrieve(codeVerifierStorageKey()); verifier && !verifier->isEmpty())
            codeVerifier_ = QString::fromUtf8(*verifier);
        const std::optional<QByteArray> bytes = options_.storage->retrieve(storageKey_);
        if (!bytes) return;
        const QJsonDocument document = QJsonDocument::fromJson(*bytes);
        // A stored entry that is not a readable session is deleted. A storage exception is only
        // logged, which leaves the client without a session but keeps the entry.
        if (document.isObject()) session_ = AuthClientSession::fromJson(document.object(), nowSeconds());
        if (!session_) {
            qCWarning(lcAuthClient) << "The stored session could not be read; it is removed.";
            forget(storageKey_);
        }
    } catch (const std::exception& error) {
        qCWarning(lcAuthClient) << "The stored session could not be read:" << error.what();
    }
}

void SupabaseAuthClient::persist(const QString& key, const QByteArray& value) {
    if (!options_.storage) return;
    try {
        options_.storage->store(key, value);
    } catch (const std::exception& error) {
        // The session stays usable for this run; it just will not survive a restart.
        qCWarning(lcAuthClient) << "Could not keep" << key << "in the session storage:" << error.what();
    }
}

void SupabaseAuthClient::forget(const QString& key) {
    if (!options_.storage) return;
    try {
        options_.storage->remove(key);
    } catch (const std::exception& error) {
        qCWarning(lcAuthClient) << "Could not remove" << key << "from the session storage:" << error.what();
    }
}

void SupabaseAuthClient::setSession(const AuthClientSession& session, AuthChangeEvent event) {
    session_ = session;
    // Persists the session before scheduling the refresh and notifying subscribers, so listeners
    // never see a session the store lacks.
    persist(storageKey_, QJsonDocument(session.toJson()).toJson(QJsonDocument::Compact));
    // A session that is due at once right after a refresh must not start a
    // loop of refreshes.
    scheduleRefresh(event == AuthChangeEvent::tokenRefreshed ? options_.minimumRefreshSpacing
                                                             : std::chrono::milliseconds(0));
    changes_->send(AuthStateChange{event, session});
}

void SupabaseAuthClient::removeSession() {
    // Also drops the code verifier. signedOut is published only when a session actually existed,
    // so repeated calls stay silent.
    const bool hadSession = session_.has_value();
    session_.reset();
    codeVerifier_.reset();
    forget(storageKey_);
    forget(codeVerifierStorageKey());
    refreshTimer_.stop();
    if (hadSession) changes_->send(AuthStateChange{AuthChangeEvent::signedOut, std::nullopt});
}

Publisher<AuthStateChange> SupabaseAuthClient::authStateChanges() const {
    // Copies the publisher so that a subscription made after the client is gone still gets its
    // initial event, carrying no session, through the QPointer check.
    const Publisher<AuthStateChange> changes = *changes_;
    QPointer<SupabaseAuthClient> self(const_cast<SupabaseAuthClient*>(this));
    return Publisher<AuthStateChange>([changes, self](Publisher<AuthStateChange>::Subscriber subscriber) {
        std::optional<AuthClientSession> initial;
        // The initial event carries the stored session only if the options allow an expiring local
        // session, or if it is not yet expiring soon. Otherwise subscribers get initialSession
        // with nothing.
        if (self && self->session_ &&
            (self->options_.emitLocalSessionAsInitialSession || !self->expiresSoon(*self->session_)))
            initial = self->session_;
        subscriber(AuthStateChange{AuthChangeEvent::initialSession, initial});
        return changes.subscribe(std::move(subscriber));
    });
}

template <typename T>
void SupabaseAuthClient::finishLater(AuthClientCompletion<T> completion, AuthClientResult<T> result) {
    QPointer<SupabaseAuthClient> self(this);
    // Delivers the result later on the main queue, never inside the caller's call. The result is
    // dropped if the client has been destroyed by then.
    MainQueue::async([self, completion = std::move(completion), result = std::move(result)] {
        if (self && completion) completion(result);
    });
}

QUrl SupabaseAuthClient::endpoint(const QString& path, const QList<QPair<QString, QString>>& query) const {
    QUrl url = supabaseURL_;
    // Trailing slashes are stripped first, so a base path of "" or "/" both lead to
    // "/auth/v1/token".
    QString base = url.path();
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    url.setPath(base + QStringLiteral("/auth/v1") + path);
    QStringList items;
    for (const auto& [name, value] : query)
        items.append(QString::fromLatin1(QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value)));
    if (items.isEmpty())
        url.setQuery(QString());
    else
        url.setQuery(items.join(QLatin1Char('&')), QUrl::StrictMode);
    url.setFragment(QString());
    return url;
}

void SupabaseAuthClient::send(const QByteArray& method, const QUrl& url, const std::optional<QJsonObject>& body,
                              const QString& bearer, JsonCompletion completion) {
    HttpRequest request;
    request.method = method;
    request.url = url;
    request.timeout = options_.requestTimeout;
    request.setHeader("apikey", supabaseKey_.toUtf8());
    // Uses the access token when one is given; otherwise the project key serves as bearer.
    request.setHeader("Authorization", "Bearer " + (bearer.isEmpty() ? supabaseKey_ : bearer).toUtf8());
    request.setHeader("Accept", "application/json");
    request.setHeader("X-Supabase-Api-Version", "2024-01-01");
    if (body) {
        request.setHeader("Content-Type", "application/json;charset=UTF-8");
        request.body = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    }
    const QString path = url.path();
    QPointer<SupabaseAuthClient> self(this);
    // The HTTP callback is moved onto the main queue. If the client was destroyed in between, the
    // completion is never called.
    options_.http->send(std::move(request), [self, path, completion = std::move(completion)](HttpResult result) {
        MainQueue::async([self, path, completion, result = std::move(result)] {
            if (!self) return;
            if (!result.hasResponse()) {
                const AuthClientError error = AuthClientError::fromHttpError(*result.error());
                qCWarning(lcAuthClient) << "Request to" << path << "failed:" << error.description();
                completion(error);
                return;
            }
            const HttpResponse& response = result.response();
            QJsonParseError parseError;
            const QJsonDocument document = QJsonDocument::fromJson(response.body, &parseError);
            // For a non-success status, the code is "error_code" or else "error", and the message
            // is the first non-empty of msg, error_description, message and error.
            // {"error":"invalid_grant","error_description":"Bad"} gives code invalid_grant and
            // message Bad.
            if (!response.isSuccess()) {
                const QJsonObject object = document.isObject() ? document.object() : QJsonObject();
                QString errorCode = firstString(object, {"error_code"});
                if (errorCode.isEmpty()) errorCode = firstString(object, {"error"});
                const AuthClientError error(AuthClientError::Kind::refused, response.status,
                                            firstString(object, {"msg", "error_description", "message", "error"}),
                                            errorCode);
                qCInfo(lcAuthClient) << "Request to" << path << "refused with status" << response.status
                                     << errorCode;
                completion(error);
                return;
            }
            // An empty or whitespace-only success body becomes an empty object. That satisfies
            // ignoringAnswer, but session parsing then fails with invalidResponse.
            if (response.body.trimmed().isEmpty()) {
                completion(QJsonObject());
                return;
            }
            // A success status whose body is not a JSON object is reported as invalidResponse with
            // that status.
            if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
                qCWarning(lcAuthClient) << "Answer to" << path << "with status" << response.status
                                        << "is not a JSON object";
                completion(AuthClientError(AuthClientError::Kind::invalidResponse, response.status));
                return;
            }
            completion(document.object());
        });
    });
}

void SupabaseAuthClient::handleSessionResponse(AuthClientResult<QJsonObject> result, AuthChangeEvent event,
                                               AuthClientCompletion<AuthClientSession> completion) {
    if (!result.ok()) {
        completion(result.error());
        return;
    }
    // Expiry is computed from the time the answer is handled here.
    const auto session = AuthClientSession::fromAnswer(result.value(), nowSeconds());
    if (!session) {
        qCWarning(lcAuthClient) << "An answer did not hold a readable session; nothing was stored.";
        completion(AuthClientError(AuthClientError::Kind::invalidResponse));
        return;
    }
    setSession(*session, event);
    completion(*session);
}

void SupabaseAuthClient::handleAuthResponse(AuthClientResult<QJsonObject> result,
                                            AuthClientCompletion<AuthClientResponse> completion) {
    if (!result.ok()) {
        completion(result.error());
        return;
    }
    const QJsonObject& object = result.value();
    AuthClientResponse response;
    // The presence of "access_token" decides the branch. Such an answer must then hold a complete
    // session, or the whole call fails with invalidResponse.
    if (object.contains(QStringLiteral("access_token"))) {
        response.session = AuthClientSession::fromAnswer(object, nowSeconds());
        if (!response.session) {
            completion(AuthClientError(AuthClientError::Kind::invalidResponse));
            return;
        }
        response.user = response.session->user;
        setSession(*response.session, AuthChangeEvent::signedIn);
        completion(response);
        return;
    }
    // Only a user: either the object itself or under "user".
    auto user = AuthClientUser::fromJson(object);
    if (!user) user = AuthClientUser::fromJson(object.value(QStringLiteral("user")).toObject());
    if (!user) {
        completion(AuthClientError(AuthClientError::Kind::invalidResponse));
        return;
    }
    response.user = *user;
    completion(response);
}

QString SupabaseAuthClient::makeCodeChallenge() {
    // Each call makes and stores a new verifier that replaces the previous one, so only the most
    // recently started flow can be exchanged. The challenge is the URL-safe Base64 of the
    // verifier's SHA-256, matching method "s256".
    QByteArray random(32, '\0');
    QRandomGenerator::system()->generate(random.begin(), random.end());
    const QString verifier = base64Url(random);
    codeVerifier_ = verifier;
    persist(codeVerifierStorageKey(), verifier.toUtf8());
    return base64Url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

// ---- sessions and refresh ----

void SupabaseAuthClient::session(AuthClientCompletion<AuthClientSession> completion) {
    if (!session_) {
        finishLater<AuthClientSession>(std::move(completion), AuthClientError(AuthClientError::Kind::sessionMissing));
        return;
    }
    if (!expiresSoon(*session_)) {
        finishLater<AuthClientSession>(std::move(completion), *session_);
        return;
    }
    // A missing session fails, a fresh one is returned as is, and one expiring soon is refreshed
    // first.
    refreshSession(std::move(completion));
}

void SupabaseAuthClient::refreshSession(AuthClientCompletion<AuthClientSession> completion) {
    if (!session_) {
        finishLater<AuthClientSession>(std::move(completion), AuthClientError(AuthClientError::Kind::sessionMissing));
        return;
    }
    // Callers arriving while a refresh is in flight join its waiter list instead of sending a
    // second request.
    if (pendingRefresh_) {
        // A refresh token is good for one exchange: everybody waits for the same one.
        pendingRefresh_->waiters.push_back(std::move(completion));
        return;
    }
    // Records which refresh token is being spent, so finishRefresh can tell whether the session
    // changed meanwhile. The timer is stopped while the request runs.
    pendingRefresh_ = PendingRefresh{session_->refreshToken, {std::move(completion)}};
    refreshTimer_.stop();
    send("POST", endpoint(QStringLiteral("/token"), {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")}}),
         QJsonObject{{QStringLiteral("refresh_token"), session_->refreshToken}}, QString(),
         [this](AuthClientResult<QJsonObject> result) {
             if (!result.ok()) {
                 finishRefresh(result.error());
                 return;
             }
             const auto session = AuthClientSession::fromAnswer(result.value(), nowSeconds());
             if (!session) {
                 qCWarning(lcAuthClient) << "A refresh answer did not hold a readable session.";
                 finishRefresh(AuthClientError(AuthClientError::Kind::invalidResponse));
                 return;
             }
             finishRefresh(*session);
         });
}

void SupabaseAuthClient::finishRefresh(AuthClientResult<AuthClientSession> result) {
    // Takes the waiters out and clears the pending slot before anything else, so a waiter that
    // asks for a refresh starts a fresh request.
    PendingRefresh pending = std::move(*pendingRefresh_);
    pendingRefresh_.reset();
    // Only the session that was refreshed may be replaced or removed: a
    // sign-out or a new sign-in while the request ran wins.
    const bool stillCurrent = session_ && session_->refreshToken == pending.refreshToken;
    if (result.ok()) {
        if (stillCurrent) {
            setSession(result.value(), AuthChangeEvent::tokenRefreshed);
        } else {
            // A success for a session that was since replaced or removed is not applied. Its
            // waiters receive sessionMissing instead.
            result = AuthClientError(AuthClientError::Kind::sessionMissing);
        }
    } else if (stillCurrent && isDefinitiveRefusal(result.error())) {
        qCInfo(lcAuthClient) << "The stored session was refused on refresh; signing out locally.";
        // Only a definitive refusal of the current session signs out locally. The waiters still
        // receive the refusal itself.
        removeSession();
    } else if (session_ && autoRefresh_) {
        // Other failures retry after refreshRetryInterval, capped at INT_MAX ms, but only while a
        // session exists and auto refresh is on.
        refreshTimer_.start(static_cast<int>(std::min<qint64>(options_.refreshRetryInterval.count(), INT_MAX)));
    }
    for (auto& waiter : pending.waiters)
        if (waiter) waiter(result);
}

void SupabaseAuthClient::startAutoRefresh() {
    // autoRefresh_ follows the autoRefreshToken option, so when the option is off scheduleRefresh
    // just stops the timer.
    autoRefresh_ = options_.autoRefreshToken;
    scheduleRefresh();
}

void SupabaseAuthClient::stopAutoRefresh() {
    autoRefresh_ = false;
    refreshTimer_.stop();
}

void SupabaseAuthClient::scheduleRefresh(std::chrono::milliseconds notBefore) {
    if (!autoRefresh_ || !session_) {
        refreshTimer_.stop();
        return;
    }
    // While a request is in flight nothing is scheduled. finishRefresh arms the timer through
    // setSession or the retry interval.
    if (pendingRefresh_) return;  // its end schedules the next one
    const double dueIn = (session_->expiresAt - static_cast<double>(options_.refreshMargin.count()) - nowSeconds());
    // With expiresAt 4600, margin 60 and now 1000, the delay is 3540 s, i.e. 3540000 ms. An
    // overdue session waits notBefore, which is 0 or minimumRefreshSpacing after a refresh, and no
    // delay exceeds INT_MAX/2.
    const double ms = std::clamp(dueIn * 1000.0, static_cast<double>(notBefore.count()), static_cast<double>(INT_MAX / 2));
    refreshTimer_.start(static_cast<int>(ms));
}

void SupabaseAuthClient::refreshFromTimer() {
    if (!session_ || pendingRefresh_) return;
    // The result is ignored here, since finishRefresh already handles rescheduling and local
    // sign-out.
    refreshSession([](const AuthClientResult<AuthClientSession>&) {});
}

// ---- requests ----

void SupabaseAuthClient::signInWithOTP(const QString& email, const std::optional<QUrl>& redirectTo,
                                       bool shouldCreateUser, AuthClientCompletion<Void> completion) {
    // A verifier is created and kept, so a code later returned to sessionFromURL can be exchanged.
    const QJsonObject body{
        {QStringLiteral("email"), email},
        {QStringLiteral("create_user"), shouldCreateUser},
        {QStringLiteral("code_challenge"), makeCodeChallenge()},
        {QStringLiteral("code_challenge_method"), QStringLiteral("s256")},
    };
    send("POST", endpoint(QStringLiteral("/otp"), redirectQuery(redirectTo)), body, QString(),
         ignoringAnswer(std::move(completion)));
}

void SupabaseAuthClient::verifyOTP(const QString& email, const QString& token, EmailOTPType type,
                                   const std::optional<QUrl>& redirectTo,
                                   AuthClientCompletion<AuthClientResponse> completion) {
    const QJsonObject body{
        {QStringLiteral("email"), email},
        {QStringLiteral("token"), token},
        {QStringLiteral("type"), otpTypeText(type)},
    };
    send("POST", endpoint(QStringLiteral("/verify"), redirectQuery(redirectTo)), body, QString(),
         [this, completion = std::move(completion)](AuthClientResult<QJsonObject> result) {
             handleAuthResponse(std::move(result), completion);
         });
}

void SupabaseAuthClient::sessionFromURL(const QUrl& url, AuthClientCompletion<AuthClientSession> completion) {
    // The service puts errors in the query or, for some flows, the fragment.
    QUrlQuery parameters(url.query(QUrl::FullyEncoded));
    const QUrlQuery fragment(url.fragment(QUrl::FullyEncoded));
    for (const auto& [name, value] : fragment.queryItems(QUrl::FullyEncoded))
        if (!parameters.hasQueryItem(name)) parameters.addQueryItem(name, value);
    auto item = [&](const char* name) {
        return parameters.queryItemValue(QLatin1String(name), QUrl::FullyDecoded).replace(QLatin1Char('+'), QLatin1Char(' '));
    };
    const QString errorDescription = item("error_description");
    const QString error = item("error");
    // Either field marks an error. The message prefers error_description, and the code prefers
    // error_code, falling back to error for both.
    if (!errorDescription.isEmpty() || !error.isEmpty()) {
        const QString errorCode = item("error_code");
        finishLater<AuthClientSession>(std::move(completion),
                                       AuthClientError(AuthClientError::Kind::callbackError, 0,
                                                       errorDescription.isEmpty() ? error : errorDescription,
                                                       errorCode.isEmpty() ? error : errorCode));
        return;
    }
    const QString code = parameters.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (code.isEmpty()) {
        finishLater<AuthClientSession>(std::move(completion),
                                       AuthClientError(AuthClientError::Kind::callbackCodeMissing));
        return;
    }
    // Without a stored verifier no exchange is attempted, for instance when the flow was begun
    // elsewhere or the code was already exchanged.
    if (!codeVerifier_) {
        finishLater<AuthClientSession>(std::move(completion),
                                       AuthClientError(AuthClientError::Kind::codeVerifierMissing));
        return;
    }
    const QJsonObject body{{QStringLiteral("auth_code"), code}, {QStringLiteral("code_verifier"), *codeVerifier_}};
    // A callback with type=recovery publishes passwordRecovery instead of signedIn.
    const AuthChangeEvent event = parameters.queryItemValue(QStringLiteral("type")) == QLatin1String("recovery")
                                      ? AuthChangeEvent::passwordRecovery
                                      : AuthChangeEvent::signedIn;
    send("POST", endpoint(QStringLiteral("/token"), {{QStringLiteral("grant_type"), QStringLiteral("pkce")}}), body,
         QString(), [this, event, completion = std::move(completion)](AuthClientResult<QJsonObject> result) {
             // The verifier is dropped only after a successful exchange, so a failed one can be
             // retried with the same callback.
             if (result.ok()) {
                 codeVerifier_.reset();
                 forget(codeVerifierStorageKey());
             }
             handleSessionResponse(std::move(result), event, completion);
         });
}

void SupabaseAuthClient::signInWithPassword(const QString& email, const QString& password,
                                            AuthClientCompletion<AuthClientSession> completion) {
    const QJsonObject body{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}};
    send("POST", endpoint(QStringLiteral("/token"), {{QStringLiteral("grant_type"), QStringLiteral("password")}}),
         body, QString(), [this, completion = std::move(completion)](AuthClientResult<QJsonObject> result) {
             handleSessionResponse(std::move(result), AuthChangeEvent::signedIn, completion);
         });
}

void SupabaseAuthClient::signUp(const QString& email, const QString& password, const std::optional<QUrl>& redirectTo,
                                AuthClientCompletion<AuthClientResponse> completion) {
    const QJsonObject body{
        {QStringLiteral("email"), email},
        {QStringLiteral("password"), password},
        {QStringLiteral("code_challenge"), makeCodeChallenge()},
        {QStringLiteral("code_challenge_method"), QStringLiteral("s256")},
    };
    send("POST", endpoint(QStringLiteral("/signup"), redirectQuery(redirectTo)), body, QString(),
         [this, completion = std::move(completion)](AuthClientResult<QJsonObject> result) {
             handleAuthResponse(std::move(result), completion);
         });
}

void SupabaseAuthClient::resetPasswordForEmail(const QString& email, const std::optional<QUrl>& redirectTo,
                                               AuthClientCompletion<Void> completion) {
    const QJsonObject body{
        {QStringLiteral("email"), email},
        {QStringLiteral("code_challenge"), makeCodeChallenge()},
        {QStringLiteral("code_challenge_method"), QStringLiteral("s256")},
    };
    send("POST", endpoint(QStringLiteral("/recover"), redirectQuery(redirectTo)), body, QString(),
         ignoringAnswer(std::move(completion)));
}

void SupabaseAuthClient::updateUser(const AuthUserAttributes& attributes, const std::optional<QUrl>& redirectTo,
                                    AuthClientCompletion<AuthClientUser> completion) {
    // Going through session() refreshes an expiring access token before it is used for the update.
    session([this, attributes, redirectTo, completion = std::move(completion)](
                AuthClientResult<AuthClientSession> current) mutable {
        if (!current.ok()) {
            completion(current.error());
            return;
        }
        QJsonObject body;
        if (attributes.email) {
            body.insert(QStringLiteral("email"), *attributes.email);
            // An email change starts a new PKCE flow for its confirmation callback, replacing any
            // earlier verifier.
            body.insert(QStringLiteral("code_challenge"), makeCodeChallenge());
            body.insert(QStringLiteral("code_challenge_method"), QStringLiteral("s256"));
        }
        if (attributes.password) body.insert(QStringLiteral("password"), *attributes.password);
        const QString usedRefreshToken = current.value().refreshToken;
        send("PUT", endpoint(QStringLiteral("/user"), redirectQuery(redirectTo)), body, current.value().accessToken,
             [this, usedRefreshToken, completion = std::move(completion)](AuthClientResult<QJsonObject> result) {
                 if (!result.ok()) {
                     completion(result.error());
                     return;
                 }
                 const auto user = AuthClientUser::fromJson(result.value());
                 if (!user) {
                     completion(AuthClientError(AuthClientError::Kind::invalidResponse));
                     return;
                 }
                 // The returned user is applied only if the session still has the refresh token
                 // the request started with.
                 if (session_ && session_->refreshToken == usedRefreshToken) {
                     AuthClientSession updated = *session_;
                     updated.user = *user;
                     setSession(updated, AuthChangeEvent::userUpdated);
                 }
                 completion(*user);
             });
    });
}

void SupabaseAuthClient::signOut(SignOutScope scope, AuthClientCompletion<Void> completion) {
    // Without a session nothing is sent. Stored leftovers such as the verifier are still cleared,
    // and success is reported.
    if (!session_) {
        removeSession();
        finishLater<Void>(std::move(completion), Void{});
        return;
    }
    // A fresh access token, so that the service can end the session it belongs to.
    session([this, scope, completion = std::move(completion)](AuthClientResult<AuthClientSession> current) mutable {
        if (!current.ok()) {
            // A refused refresh has already signed out locally.
            if (!session_) {
                completion(Void{});
                return;
            }
            completion(current.error());
            return;
        }
        const QString refreshToken = current.value().refreshToken;
        send("POST", endpoint(QStringLiteral("/logout"), {{QStringLiteral("scope"), scopeText(scope)}}), std::nullopt,
             current.value().accessToken,
             [this, scope, refreshToken, completion = std::move(completion)](AuthClientResult<QJsonObject> result) {
                 // The service no longer knowing the session means it has ended.
                 const bool ended = result.ok() || (result.error().kind() == AuthClientError::Kind::refused &&
                                                    (result.error().status() == 401 || result.error().status() == 403 ||
                                                     result.error().status() == 404));
                 if (!ended) {
                     completion(result.error());
                     return;
                 }
                 // Scope "others" keeps this device's session. The local session is also kept if
                 // it changed while the request ran.
                 if (scope != SignOutScope::others && session_ && session_->refreshToken == refreshToken)
                     removeSession();
                 completion(Void{});
             });
    });
}

AuthClientResult<QUrl> SupabaseAuthClient::getOAuthSignInURL(AuthProvider provider,
                                                             const std::optional<QUrl>& redirectTo) {
    QList<QPair<QString, QString>> query{{QStringLiteral("provider"), rawValue(provider)}};
    if (redirectTo) {
        // An invalid redirect is rejected before makeCodeChallenge runs, so the earlier verifier
        // stays in place.
        if (!redirectTo->isValid()) return AuthClientError(AuthClientError::Kind::invalidRequest);
        query.append({QStringLiteral("redirect_to"), redirectTo->toString(QUrl::FullyEncoded)});
    }
    query.append({QStringLiteral("code_challenge"), makeCodeChallenge()});
    query.append({QStringLiteral("code_challenge_method"), QStringLiteral("s256")});
    const QUrl url = endpoint(QStringLiteral("/authorize"), query);
    // The finished URL must be valid and have a host, which fails when the configured base URL
    // lacks one.
    if (!url.isValid() || url.host().isEmpty()) return AuthClientError(AuthClientError::Kind::invalidRequest);
    return url;
}

}  // namespace alignetta::authflow
