#pragma once

#include "authflow/AppReviewAccount.h"
#include "authflow/AuthModels.h"
#include "authflow/AuthResult.h"
#include "authflow/OAuthSessionCoordinator.h"
#include "authflow/StickyAuthenticatedState.h"
#include "authflow/SupabaseAuthClient.h"

#include "platform/Cancellable.h"
#include "platform/UserDefaults.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace alignetta::authflow {

// The session files' folder name inside the application's data folder.
inline const QString kAuthStorageNamespace = QStringLiteral("com.nimbleworx.Alignetta.AuthFlow.v21");

// Why a sign-in operation failed: one of the module's own errors, an error of
// the authentication client, or of the browser sign-in.
class AuthFailure {
public:
    AuthFailure(AuthFlowError error) : value_(error) {}
    AuthFailure(AuthClientError error) : value_(std::move(error)) {}
    AuthFailure(OAuthSessionError error) : value_(error) {}

    // The sentence shown for it: the fixed text of an AuthFlowError, else the
    // failure's own description.
    QString description() const;

    std::optional<AuthFlowError> flowError() const;
    const AuthClientError* clientError() const { return std::get_if<AuthClientError>(&value_); }
    const OAuthSessionError* oauthError() const { return std::get_if<OAuthSessionError>(&value_); }

private:
    std::variant<AuthFlowError, AuthClientError, OAuthSessionError> value_;
};

// What a backend table request needs of the signed-in user.
struct AuthCredentials {
    QUuid userID;
    QString accessToken;
};

// What the sign-in service runs on; everything has a production default.
struct SupabaseAuthServiceEnvironment {
    // Client options; a missing storage becomes the session files
    // (kAuthStorageNamespace), a missing HTTP client the shared one.
    SupabaseAuthClientOptions clientOptions;
    // Where the sticky state, the app-review flag and the app-review account
    // settings live; the standard defaults when null.
    UserDefaults* defaults = nullptr;
};

// The sign-in service: owns the authentication client, holds the current
// AuthState and reports each change through onStateChange. Restores a stored
// sign-in, follows the client's change stream, runs the e-mail code sign-in,
// exchanges callback URLs, signs out, runs the local app-review session, and
// offers password, sign-up, account-change and OAuth flows.
//
// Main thread only (except accessCredentials*). Operations report through
// their completion, on the main thread on a later turn of the event loop;
// completions are dropped once the service is gone. The service never
// produces `failed`: the store does.
class SupabaseAuthService : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(Result<Void, AuthFailure>)>;

    using Environment = SupabaseAuthServiceEnvironment;

    // `coordinator` is used, not owned; without one the service makes its own.
    explicit SupabaseAuthService(AuthFlowConfiguration config, OAuthSessionCoordinator* coordinator = nullptr,
                                 Environment environment = Environment(), QObject* parent = nullptr);
    ~SupabaseAuthService() override;

    const AuthState& state() const { return state_; }
    std::function<void(const AuthState&)> onStateChange;

    const AuthFlowConfiguration& config() const { return config_; }
    SupabaseAuthClient& client() { return *client_; }
    OAuthSessionCoordinator& oauthCoordinator() { return *oauthCoordinator_; }
    const std::optional<AppReviewAccount>& appReviewAccount() const { return appReviewAccount_; }

    // Starts the client's refresh and the listener, then restores the sign-in.
    void start(std::function<void()> done = {});
    void restoreSession(std::function<void()> done = {});
    void requestEmailCode(const QString& email, Done done);
    void verifyEmailCode(const QString& email, const QString& code, Done done);
    // True when the URL was the callback and a session was applied (or the
    // waiting browser sign-in took it), false when it is not the callback.
    void handleCallback(const QUrl& url, std::function<void(Result<bool, AuthFailure>)> done);
    void signOut(Done done);

    // Further flows.
    void signIn(const QString& email, const QString& password, Done done);
    void signUp(const QString& email, const QString& password, Done done);
    void resetPassword(const QString& email, Done done);
    void changeEmail(const QString& newEmail, Done done);
    void changePassword(const QString& newPassword, Done done);
    void signInWithOAuth(AuthProvider provider, Done done);
    static AuthFailure mapSignUpError(const AuthFailure& failure);

    // The signed-in user's id and a current access token (refreshed first
    // when it is about to expire), for backend table requests. Fails with
    // notAuthenticated when nobody is signed in with the backend (also in the
    // app-review session, whose token is never sent).
    // Callable from any thread; the completion runs on the main thread.
    void accessCredentials(std::function<void(Result<AuthCredentials, AuthFailure>)> completion);
    // The same for worker threads: waits for the answer. Never call it on the
    // main thread (it would wait on itself and fails at once).
    Result<AuthCredentials, AuthFailure> accessCredentialsAndWait(
        std::chrono::milliseconds timeout = std::chrono::seconds(60));

    // Steps, public for the store and tests.
    void startAuthStateListener();
    bool restoreAppReviewSession();
    void startAppReviewSession();
    void applySession(const AuthClientSession& session);
    // Exchanges the code of a sign-in callback URL, then applies the session.
    void exchangeCallbackURL(const QUrl& url, std::function<void(std::optional<AuthFailure>)> done);
    void verifyOneTimeCode(const QString& email, const QString& code, EmailOTPType type,
                           AuthClientCompletion<AuthClientResponse> completion);
    void applyAuthResponse(const AuthClientResponse& response, Done done);
    void applyAuthEvent(const std::optional<AuthClientSession>& session);

private:
    void setState(AuthState state);
    bool appReviewFlagSet() const;
    void finish(Done done, Result<Void, AuthFailure> result);
    void verifyAttempt(const QString& email, const QString& code, EmailOTPType type, Done done);
    // Sends the attributes for the signed-in user; a refusal becomes `failure`.
    void updateUser(const AuthUserAttributes& attributes, AuthFlowError failure, Done done);

    AuthState state_;
    AuthFlowConfiguration config_;
    std::unique_ptr<SupabaseAuthClient> client_;
    QPointer<OAuthSessionCoordinator> oauthCoordinator_;
    Cancellable authListener_;
    UserDefaults* defaults_;
    StickyAuthenticatedStateStore stickyAuthenticatedStateStore_;
    AppReviewSessionStore appReviewSessionStore_;
    std::optional<AppReviewAccount> appReviewAccount_;
};

}  // namespace alignetta::authflow
