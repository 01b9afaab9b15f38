#pragma once

#include "authflow/AuthLocalStorage.h"
#include "authflow/AuthModels.h"
#include "authflow/AuthResult.h"

#include "platform/HttpClient.h"
#include "platform/Subjects.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace alignetta::authflow {

// A user as the authentication service describes it. `raw` keeps the whole
// object so that the stored session round-trips fields we do not read.
struct AuthClientUser {
    QUuid id;
    std::optional<QString> email;
    QJsonObject raw;

    // Nothing when the object has no UUID "id".
    static std::optional<AuthClientUser> fromJson(const QJsonObject& object);
};

// A signed-in session in the service's own JSON form (also the stored form).
struct AuthClientSession {
    QString accessToken;
    QString tokenType;
    QString refreshToken;
    double expiresIn = 0;
    double expiresAt = 0;  // seconds since 1970 UTC
    AuthClientUser user;

    QJsonObject toJson() const;
    // Nothing when a required field is missing or of the wrong type. A session
    // without "expires_at" expires `expires_in` seconds after `nowSeconds`.
    static std::optional<AuthClientSession> fromJson(const QJsonObject& object, double nowSeconds);
    // A session the service has just given: it expires `expires_in` seconds
    // after `receivedAtSeconds` on our clock. The service's "expires_at" is on
    // its own clock, and a computer's clock may be hours off (a hardware clock
    // kept in local time), so it is not used.
    static std::optional<AuthClientSession> fromAnswer(const QJsonObject& object, double receivedAtSeconds);

    QDateTime expiryDate() const;
};

// The answer to a code verification or a sign-up: a session, or only the user
// when the account has to be confirmed first.
struct AuthClientResponse {
    std::optional<AuthClientSession> session;
    AuthClientUser user;
};

enum class AuthChangeEvent {
    initialSession,
    signedIn,
    signedOut,
    tokenRefreshed,
    userUpdated,
    userDeleted,
    passwordRecovery,
    mfaChallengeVerified,
};

// One element of the client's stream of auth-state changes.
struct AuthStateChange {
    AuthChangeEvent event;
    std::optional<AuthClientSession> session;
};

// The kinds of e-mail code the service verifies.
enum class EmailOTPType { email, signup };

enum class SignOutScope { global, local, others };

// Attributes of PUT /user; absent ones are not sent.
struct AuthUserAttributes {
    std::optional<QString> email;
    std::optional<QString> password;
};

// Why a request of the client failed. Refusals carry the service's own text.
class AuthClientError {
public:
    enum class Kind {
        unreachable,      // no connection, DNS or TLS failure
        timedOut,
        refused,          // the service answered with an error status
        invalidResponse,  // a success status whose body is not what the service sends
        sessionMissing,   // the operation needs a session and none is stored
        callbackError,    // the callback URL carries the service's error
        callbackCodeMissing,
        codeVerifierMissing,
        invalidRequest,   // the URL could not be formed
        cancelled,
    };

    explicit AuthClientError(Kind kind, int status = 0, QString message = {}, QString errorCode = {})
        : kind_(kind), status_(status), message_(std::move(message)), errorCode_(std::move(errorCode)) {}

    Kind kind() const { return kind_; }
    int status() const { return status_; }
    // The service's "error_code" (or "error") of a refusal; may be empty.
    const QString& errorCode() const { return errorCode_; }
    // The service's message for refusals and callback errors; a fixed
    // English text otherwise.
    QString description() const;

    static AuthClientError fromHttpError(const HttpError& error);

private:
    Kind kind_;
    int status_;
    QString message_;
    QString errorCode_;
};

template <typename T>
using AuthClientResult = Result<T, AuthClientError>;
template <typename T>
using AuthClientCompletion = std::function<void(AuthClientResult<T>)>;

struct SupabaseAuthClientOptions {
    // Where the session and the PKCE code verifier are kept between runs.
    std::shared_ptr<AuthLocalStorage> storage;
    // Defaults to "sb-<first label of the host>-auth-token".
    std::optional<QString> storageKey;
    // Defaults to the shared client.
    std::shared_ptr<HttpClient> http;
    bool autoRefreshToken = true;
    // The stored session is the first element of the change stream even when
    // it has expired.
    bool emitLocalSessionAsInitialSession = true;
    // Refresh this long before the access token expires.
    std::chrono::seconds refreshMargin{30};
    // The automatic refresh never runs again sooner than this after a
    // successful one, even when the service hands out sessions that are due
    // at once.
    std::chrono::milliseconds minimumRefreshSpacing{std::chrono::seconds(5)};
    // After a refresh that failed without a refusal (offline), try again after this.
    std::chrono::milliseconds refreshRetryInterval{std::chrono::seconds(10)};
    std::chrono::milliseconds requestTimeout{std::chrono::seconds(30)};
    // The clock; the system's by default.
    std::function<QDateTime()> now;
};

// A client of the hosted backend's authentication REST service (GoTrue, under
// "/auth/v1"): e-mail codes, code verification, password sign-in and sign-up,
// recovery, user updates, sign-out, the OAuth authorize URL and the PKCE code
// exchange. Holds the current session, keeps it in the given storage,
// refreshes it before it expires and reports every change through
// authStateChanges(). Every request sends "apikey" with the project's key.
//
// Main thread only. Completions run on the main thread on a later turn of the
// event loop, never inside the call; they are dropped when the client is
// destroyed first. Tokens are never logged.
class SupabaseAuthClient : public QObject {
    Q_OBJECT
public:
    SupabaseAuthClient(QUrl supabaseURL, QString supabaseKey, SupabaseAuthClientOptions options,
                       QObject* parent = nullptr);
    ~SupabaseAuthClient() override;

    const QString& storageKey() const { return storageKey_; }
    QString codeVerifierStorageKey() const { return storageKey_ + QStringLiteral("-code-verifier"); }

    // Starts or stops refreshing the stored session in the background.
    void startAutoRefresh();
    void stopAutoRefresh();

    // The session held now, as stored, without refreshing it.
    const std::optional<AuthClientSession>& storedSession() const { return session_; }

    // The stored session, refreshed first when it expires within the margin.
    // Fails with sessionMissing when none is stored, or with the refresh's error.
    void session(AuthClientCompletion<AuthClientSession> completion);
    // Exchanges the stored refresh token for a new session.
    void refreshSession(AuthClientCompletion<AuthClientSession> completion);

    // The stream of changes. A subscriber receives, inside subscribe(), an
    // initialSession element carrying the stored session (or none), then every
    // later change as it happens.
    Publisher<AuthStateChange> authStateChanges() const;

    // POST /otp: e-mails a one-time code (and a sign-in link to the redirect address).
    void signInWithOTP(const QString& email, const std::optional<QUrl>& redirectTo, bool shouldCreateUser,
                       AuthClientCompletion<Void> completion);
    // POST /verify. A session in the answer is stored.
    void verifyOTP(const QString& email, const QString& token, EmailOTPType type, const std::optional<QUrl>& redirectTo,
                   AuthClientCompletion<AuthClientResponse> completion);
    // Exchanges the authorisation code of a callback URL for a session (PKCE)
    // and stores it. A URL carrying an error fails with that error's text.
    void sessionFromURL(const QUrl& url, AuthClientCompletion<AuthClientSession> completion);
    // POST /token?grant_type=password.
    void signInWithPassword(const QString& email, const QString& password,
                            AuthClientCompletion<AuthClientSession> completion);
    // POST /signup.
    void signUp(const QString& email, const QString& password, const std::optional<QUrl>& redirectTo,
                AuthClientCompletion<AuthClientResponse> completion);
    // POST /recover.
    void resetPasswordForEmail(const QString& email, const std::optional<QUrl>& redirectTo,
                               AuthClientCompletion<Void> completion);
    // PUT /user with the current session; the stored session takes the new user.
    void updateUser(const AuthUserAttributes& attributes, const std::optional<QUrl>& redirectTo,
                    AuthClientCompletion<AuthClientUser> completion);
    // POST /logout. Succeeds without a request when no session is stored; a
    // session the service no longer knows counts as signed out. The local
    // session is removed unless the scope is `others`.
    void signOut(SignOutScope scope, AuthClientCompletion<Void> completion);
    // The provider's sign-in page for the PKCE flow (GET /authorize); keeps a
    // new code verifier for the exchange.
    AuthClientResult<QUrl> getOAuthSignInURL(AuthProvider provider, const std::optional<QUrl>& redirectTo);

private:
    using JsonCompletion = std::function<void(AuthClientResult<QJsonObject>)>;

    struct PendingRefresh {
        QString refreshToken;
        std::vector<AuthClientCompletion<AuthClientSession>> waiters;
    };

    QUrl endpoint(const QString& path, const QList<QPair<QString, QString>>& query) const;
    void send(const QByteArray& method, const QUrl& url, const std::optional<QJsonObject>& body,
              const QString& bearer, JsonCompletion completion);
    template <typename T>
    void finishLater(AuthClientCompletion<T> completion, AuthClientResult<T> result);

    double nowSeconds() const;
    bool expiresSoon(const AuthClientSession& session) const;
    void setSession(const AuthClientSession& session, AuthChangeEvent event);
    void removeSession();
    void loadStoredSession();
    void persist(const QString& key, const QByteArray& value);
    void forget(const QString& key);
    // A new PKCE verifier, kept for the exchange; returns its S256 challenge.
    QString makeCodeChallenge();
    void finishRefresh(AuthClientResult<AuthClientSession> result);
    // `notBefore`: the least delay, after a successful refresh.
    void scheduleRefresh(std::chrono::milliseconds notBefore = std::chrono::milliseconds(0));
    void refreshFromTimer();
    void handleSessionResponse(AuthClientResult<QJsonObject> result, AuthChangeEvent event,
                               AuthClientCompletion<AuthClientSession> completion);
    void handleAuthResponse(AuthClientResult<QJsonObject> result, AuthClientCompletion<AuthClientResponse> completion);

    QUrl supabaseURL_;
    QString supabaseKey_;
    SupabaseAuthClientOptions options_;
    QString storageKey_;
    std::optional<AuthClientSession> session_;
    std::optional<QString> codeVerifier_;
    std::optional<PendingRefresh> pendingRefresh_;
    bool autoRefresh_ = false;
    QTimer refreshTimer_;
    std::unique_ptr<PassthroughSubject<AuthStateChange>> changes_;
};

}  // namespace alignetta::authflow
