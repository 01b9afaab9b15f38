/*
 * Keeps the app's sign-in state in step with an authentication client, turning its results and
 * change events into AuthState values published through setState and onStateChange. Each
 * asynchronous call captures a QPointer to the service, so a reply that arrives after the service
 * is destroyed is dropped. A sticky-state store and an app-review flag in the user defaults are
 * kept alongside the state: applySession saves the user, while sign-out and a session-less event
 * clear it. A local app-review session bypasses the client entirely, and accessCredentials refuses
 * to hand out tokens while it is shown.
 */
#include "authflow/SupabaseAuthService.h"

#include "authflow/FileAuthLocalStorage.h"
#include "authflow/URLCallbackValidator.h"

#include "platform/Log.h"
#include "platform/MainQueue.h"

#include <future>

ALIGNETTA_LOGGING_CATEGORY(lcAuthService, "AuthService")

namespace alignetta::authflow {

// Tries the two named alternatives first; the final std::get is reached only when neither matched,
// so the variant then holds an OAuthSessionError.
QString AuthFailure::description() const {
    if (const auto* error = std::get_if<AuthFlowError>(&value_)) return errorDescription(*error);
    if (const auto* error = std::get_if<AuthClientError>(&value_)) return error->description();
    return std::get<OAuthSessionError>(value_).description();
}

// Empty for client and browser errors; mapSignUpError relies on this to leave the module's own
// errors untouched.
std::optional<AuthFlowError> AuthFailure::flowError() const {
    if (const auto* error = std::get_if<AuthFlowError>(&value_)) return *error;
    return std::nullopt;
}

namespace {

// Fills in the storage only when the caller left it empty, so a storage passed in the
// environment's client options wins; every other option passes through unchanged.
SupabaseAuthClientOptions withDefaults(SupabaseAuthClientOptions options) {
    if (!options.storage) options.storage = std::make_shared<FileAuthLocalStorage>(kAuthStorageNamespace);
    return options;
}

}  // namespace

// Initialisation follows declaration order: config_ is moved in before client_ reads its URL and
// key, and defaults_ is resolved before both stores and the app-review account read it. Without a
// coordinator the service creates one parented to itself, so Qt deletes it with the service. The
// app-review account is read from the defaults once, here.
SupabaseAuthService::SupabaseAuthService(AuthFlowConfiguration config, OAuthSessionCoordinator* coordinator,
                                         Environment environment, QObject* parent)
    : QObject(parent),
      config_(std::move(config)),
      client_(std::make_unique<SupabaseAuthClient>(config_.supabaseURL, config_.supabaseKey,
                                                   withDefaults(std::move(environment.clientOptions)))),
      oauthCoordinator_(coordinator ? coordinator : new OAuthSessionCoordinator({}, this)),
      defaults_(environment.defaults ? environment.defaults : &UserDefaults::standard()),
      stickyAuthenticatedStateStore_(*defaults_),
      appReviewSessionStore_(*defaults_),
      appReviewAccount_(AppReviewAccount::fromDefaults(*defaults_)) {}

// Cancelling the subscription stops further change events from reaching applyAuthEvent once the
// service is being destroyed.
SupabaseAuthService::~SupabaseAuthService() { authListener_.cancel(); }

// Every state change passes through here so that onStateChange sees each one; the callback
// receives the stored state_, not the moved-from argument.
void SupabaseAuthService::setState(AuthState state) {
    state_ = std::move(state);
    if (onStateChange) onStateChange(state_);
}

// A stored flag without a configured account counts as not set.
bool SupabaseAuthService::appReviewFlagSet() const {
    return appReviewAccount_ && appReviewSessionStore_.isActive();
}

// Always delivers on a later main-queue turn, even when the result is already known, so a caller
// never receives its completion re-entrantly from inside its own call.
void SupabaseAuthService::finish(Done done, Result<Void, AuthFailure> result) {
    QPointer<SupabaseAuthService> self(this);
    MainQueue::async([self, done = std::move(done), result = std::move(result)] {
        if (self && done) done(result);
    });
}

// ---- start and restore ----

void SupabaseAuthService::start(std::function<void()> done) {
    // The listener is subscribed before the restore runs, so a session the client emits while
    // restoring is applied through applyAuthEvent.
    client_->startAutoRefresh();
    startAuthStateListener();
    // Restoring checks for an app-review session first.
    restoreSession(std::move(done));
}

void SupabaseAuthService::restoreSession(std::function<void()> done) {
    if (restoreAppReviewSession()) {
        // finish expects a Done that takes a result; this wrapper ignores it and calls the
        // argument-less done on a later turn.
        finish([done](const auto&) { if (done) done(); }, Void{});
        return;
    }
    QPointer<SupabaseAuthService> self(this);
    client_->session([self, done = std::move(done)](AuthClientResult<AuthClientSession> result) {
        if (!self) return;
        if (result.ok()) {
            self->applySession(result.value());
        } else if (!self->state_.isAuthenticated()) {
            // A stored session whose refresh failed may have been applied by the listener meanwhile.
            self->setState(AuthState::signedOut());
        }
        // done runs whether or not restoring succeeded and carries no result, so callers read
        // state() afterwards.
        if (done) done();
    });
}

void SupabaseAuthService::startAuthStateListener() {
    // Cancelling any earlier subscription keeps a second call from applying every event twice.
    authListener_.cancel();
    QPointer<SupabaseAuthService> self(this);
    // Events are delivered on the main thread, where state_ is kept.
    authListener_ = client_->authStateChanges().receiveOnMain().subscribe([self](const AuthStateChange& change) {
        if (self) self->applyAuthEvent(change.session);
    });
}

// A session always wins. Without one, an active app-review session keeps its account state,
// because the client knows nothing of it; otherwise the sticky record is cleared along with
// signing out.
void SupabaseAuthService::applyAuthEvent(const std::optional<AuthClientSession>& session) {
    if (session) {
        applySession(*session);
    } else if (appReviewFlagSet()) {
        setState(appReviewAccount_->state());
    } else {
        stickyAuthenticatedStateStore_.clear();
        setState(AuthState::signedOut());
    }
}

// The sticky store is written before the new state is published.
void SupabaseAuthService::applySession(const AuthClientSession& session) {
    const AuthUser user(session.user.id, session.user.email);
    const AuthSessionSnapshot snapshot(session.accessToken, session.refreshToken, session.expiryDate());
    stickyAuthenticatedStateStore_.save(user);
    setState(AuthState::authenticated(user, snapshot));
}

// ---- app review ----

bool SupabaseAuthService::restoreAppReviewSession() {
    if (!appReviewSessionStore_.isActive()) return false;
    if (!appReviewAccount_) {
        // The account was taken out of the settings: the session it allowed ends too.
        qCInfo(lcAuthService) << "App-review session flag found without an app-review account; clearing it.";
        // Clearing the orphaned flag means the next restore goes straight to the client.
        appReviewSessionStore_.clear();
        return false;
    }
    setState(appReviewAccount_->state());
    return true;
}

void SupabaseAuthService::startAppReviewSession() {
    if (!appReviewAccount_) return;
    // The flag is set before the state is published, so appReviewFlagSet is already true when
    // onStateChange runs.
    appReviewSessionStore_.activate();
    stickyAuthenticatedStateStore_.save(*appReviewAccount_->state().user());
    setState(appReviewAccount_->state());
}

// ---- e-mail code ----

void SupabaseAuthService::requestEmailCode(const QString& email, Done done) {
    const QString normalized = normalizedEmailAddress(email);
    // Entering the app-review address starts the local session instead of mailing a code. Any
    // client session is signed out globally first, and that sign-out's result is ignored, so the
    // review session starts either way.
    if (appReviewAccount_ && normalized == appReviewAccount_->emailAddress) {
        QPointer<SupabaseAuthService> self(this);
        client_->signOut(SignOutScope::global, [self, done = std::move(done)](const AuthClientResult<Void>&) {
            if (!self) return;
            self->startAppReviewSession();
            if (done) done(Void{});
        });
        return;
    }
    QPointer<SupabaseAuthService> self(this);
    client_->signInWithOTP(normalized, config_.callbackURL, true,
                           [self, normalized, done = std::move(done)](AuthClientResult<Void> result) {
                               if (!self) return;
                               if (!result.ok()) {
                                   qCInfo(lcAuthService) << "E-mail code request failed:" << result.error().description();
                                   done(AuthFailure(result.error()));
                                   return;
                               }
                               // The awaiting state carries the normalized address, not the typed
                               // one.
                               self->setState(AuthState::awaitingEmailCode(normalized));
                               done(Void{});
                           });
}

void SupabaseAuthService::verifyOneTimeCode(const QString& email, const QString& code, EmailOTPType type,
                                            AuthClientCompletion<AuthClientResponse> completion) {
    // The e-mail is normalized and the code trimmed, so a pasted " 123456 " is sent as "123456".
    client_->verifyOTP(normalizedEmailAddress(email), code.trimmed(), type, config_.callbackURL, std::move(completion));
}

void SupabaseAuthService::applyAuthResponse(const AuthClientResponse& response, Done done) {
    // A response may carry no session; the client's current session is then fetched, and a failure
    // there is reported through done.
    if (response.session) {
        applySession(*response.session);
        done(Void{});
        return;
    }
    QPointer<SupabaseAuthService> self(this);
    client_->session([self, done = std::move(done)](AuthClientResult<AuthClientSession> result) {
        if (!self) return;
        if (!result.ok()) {
            done(AuthFailure(result.error()));
            return;
        }
        self->applySession(result.value());
        done(Void{});
    });
}

// Shared by both passes of verifyEmailCode; a client error is wrapped as is, and success goes on
// to applyAuthResponse.
void SupabaseAuthService::verifyAttempt(const QString& email, const QString& code, EmailOTPType type, Done done) {
    QPointer<SupabaseAuthService> self(this);
    verifyOneTimeCode(email, code, type, [self, done = std::move(done)](AuthClientResult<AuthClientResponse> result) {
        if (!self) return;
        if (!result.ok()) {
            done(AuthFailure(result.error()));
            return;
        }
        self->applyAuthResponse(result.value(), done);
    });
}

// Tries the code as a sign-in code and, only if that fails, as a sign-up code. When both fail, the
// single emailCodeVerificationFailed is reported and neither client error is passed on.
void SupabaseAuthService::verifyEmailCode(const QString& email, const QString& code, Done done) {
    QPointer<SupabaseAuthService> self(this);
    verifyAttempt(email, code, EmailOTPType::email,
                  [self, email, code, done = std::move(done)](Result<Void, AuthFailure> first) {
                      if (!self) return;
                      if (first.ok()) {
                          done(Void{});
                          return;
                      }
                      // A new account confirms with a sign-up code.
                      self->verifyAttempt(email, code, EmailOTPType::signup,
                                          [done](Result<Void, AuthFailure> second) {
                                              if (second.ok())
                                                  done(Void{});
                                              else
                                                  done(AuthFailure(AuthFlowError::emailCodeVerificationFailed));
                                          });
                  });
}

// ---- callback and sign-out ----

void SupabaseAuthService::exchangeCallbackURL(const QUrl& url, std::function<void(std::optional<AuthFailure>)> done) {
    QPointer<SupabaseAuthService> self(this);
    // After the client accepts the URL, the session is read back from the client rather than taken
    // from the exchange result, and only then applied; a failure at either step is reported as the
    // client's error.
    client_->sessionFromURL(url, [self, done](AuthClientResult<AuthClientSession> exchanged) {
        if (!self) return;
        if (!exchanged.ok()) {
            done(AuthFailure(exchanged.error()));
            return;
        }
        self->client_->session([self, done](AuthClientResult<AuthClientSession> current) {
            if (!self) return;
            if (!current.ok()) {
                done(AuthFailure(current.error()));
                return;
            }
            self->applySession(current.value());
            done(std::nullopt);
        });
    });
}

void SupabaseAuthService::handleCallback(const QUrl& url, std::function<void(Result<bool, AuthFailure>)> done) {
    QPointer<SupabaseAuthService> self(this);
    // The two outcomes that are decided synchronously below go through here, so they too arrive on
    // a later main-queue turn.
    auto later = [self, done](Result<bool, AuthFailure> result) {
        MainQueue::async([self, done, result] {
            if (self && done) done(result);
        });
    };
    if (!URLCallbackValidator::validate(url, config_.callbackURL)) {
        qCInfo(lcAuthService) << "Not the sign-in callback:" << logging::maskHash(url.toString());
        // A URL that is not the callback is not an error: the result is false.
        later(false);
        return;
    }
    // A browser sign-in waiting for its callback exchanges the code itself.
    if (oauthCoordinator_ && oauthCoordinator_->handleOpenURL(url)) {
        later(true);
        return;
    }
    // Any exchange failure becomes the error result; success is reported as true.
    exchangeCallbackURL(url, [done](std::optional<AuthFailure> failure) {
        if (failure) done(*failure);
        else done(true);
    });
}

void SupabaseAuthService::signOut(Done done) {
    // An app-review sign-out stays local: no client call, and the flag and sticky record are
    // cleared before the deferred completion.
    if (appReviewFlagSet()) {
        appReviewSessionStore_.clear();
        stickyAuthenticatedStateStore_.clear();
        setState(AuthState::signedOut());
        finish(std::move(done), Void{});
        return;
    }
    QPointer<SupabaseAuthService> self(this);
    // On a failed global sign-out, the state and the sticky record stay as they were.
    client_->signOut(SignOutScope::global, [self, done = std::move(done)](AuthClientResult<Void> result) {
        if (!self) return;
        if (!result.ok()) {
            qCInfo(lcAuthService) << "Sign-out failed:" << result.error().description();
            done(AuthFailure(result.error()));
            return;
        }
        self->stickyAuthenticatedStateStore_.clear();
        self->setState(AuthState::signedOut());
        done(Void{});
    });
}

// ---- credentials for backend table requests ----

void SupabaseAuthService::accessCredentials(std::function<void(Result<AuthCredentials, AuthFailure>)> completion) {
    QPointer<SupabaseAuthService> self(this);
    // state_ and client_ are only touched on the main thread, so a call from a worker hops there
    // before checking anything.
    MainQueue::async([self, completion = std::move(completion)] {
        if (!self) {
            // A waiting worker must not wait for a service that is gone.
            completion(AuthFailure(AuthFlowError::notAuthenticated));
            return;
        }
        // Three refusals: no authenticated state, no session stored in the client, or the
        // published state is the app-review account's while its flag is set.
        if (!self->state_.isAuthenticated() || !self->client_->storedSession() ||
            (self->appReviewFlagSet() && self->state_ == self->appReviewAccount_->state())) {
            completion(AuthFailure(AuthFlowError::notAuthenticated));
            return;
        }
        self->client_->session([completion](AuthClientResult<AuthClientSession> result) {
            if (!result.ok()) {
                completion(AuthFailure(result.error()));
                return;
            }
            completion(AuthCredentials{result.value().user.id, result.value().accessToken});
        });
    });
}

Result<AuthCredentials, AuthFailure> SupabaseAuthService::accessCredentialsAndWait(std::chrono::milliseconds timeout) {
    // accessCredentials posts its work to the main queue, which could only run after this blocking
    // call returned, so it refuses immediately instead.
    if (MainQueue::isMainThread()) {
        qCWarning(lcAuthService) << "accessCredentialsAndWait called on the main thread";
        return AuthFailure(AuthClientError(AuthClientError::Kind::cancelled));
    }
    // The promise is shared so that a completion arriving after a timeout still has a live promise
    // to set, even though nobody reads it any more.
    auto promise = std::make_shared<std::promise<Result<AuthCredentials, AuthFailure>>>();
    auto future = promise->get_future();
    accessCredentials([promise](Result<AuthCredentials, AuthFailure> result) { promise->set_value(std::move(result)); });
    // A timeout returns timedOut but leaves the posted request running.
    if (future.wait_for(timeout) != std::future_status::ready)
        return AuthFailure(AuthClientError(AuthClientError::Kind::timedOut));
    return future.get();
}

// ---- further flows ----

void SupabaseAuthService::signIn(const QString& email, const QString& password, Done done) {
    QPointer<SupabaseAuthService> self(this);
    client_->signInWithPassword(email, password, [self, done = std::move(done)](AuthClientResult<AuthClientSession> result) {
        if (!self) return;
        if (!result.ok()) {
            // Every client error, whatever its kind, is reported as invalidCredentials.
            done(AuthFailure(AuthFlowError::invalidCredentials));
            return;
        }
        self->applySession(result.value());
        done(Void{});
    });
}

// Module errors pass through unchanged. Otherwise the lowercase description is matched in order:
// "User already registered" gives emailAlreadyInUse, and any other text mentioning "password"
// gives weakPassword. A message containing both maps to emailAlreadyInUse; anything else is
// returned as is.
AuthFailure SupabaseAuthService::mapSignUpError(const AuthFailure& failure) {
    if (failure.flowError()) return failure;
    const QString text = failure.description().toLower();
    if (text.contains(QLatin1String("already registered")) || text.contains(QLatin1String("already exists")))
        return AuthFlowError::emailAlreadyInUse;
    if (text.contains(QLatin1String("password"))) return AuthFlowError::weakPassword;
    return failure;
}

void SupabaseAuthService::signUp(const QString& email, const QString& password, Done done) {
    QPointer<SupabaseAuthService> self(this);
    client_->signUp(email, password, std::nullopt,
                    [self, done = std::move(done)](AuthClientResult<AuthClientResponse> result) {
                        if (!self) return;
                        if (!result.ok()) {
                            done(mapSignUpError(AuthFailure(result.error())));
                            return;
                        }
                        // A response without a session is still a success; the state then waits
                        // for the external callback.
                        if (result.value().session)
                            self->applySession(*result.value().session);
                        else
                            self->setState(AuthState::awaitingExternalCallback());
                        done(Void{});
                    });
}

void SupabaseAuthService::resetPassword(const QString& email, Done done) {
    QPointer<SupabaseAuthService> self(this);
    client_->resetPasswordForEmail(email, config_.callbackURL, [self, done = std::move(done)](AuthClientResult<Void> result) {
        if (!self) return;
        if (!result.ok()) {
            // Every client error is reported as passwordResetFailed.
            done(AuthFailure(AuthFlowError::passwordResetFailed));
            return;
        }
        self->setState(AuthState::awaitingExternalCallback());
        done(Void{});
    });
}

void SupabaseAuthService::changeEmail(const QString& newEmail, Done done) {
    updateUser(AuthUserAttributes{newEmail, std::nullopt}, AuthFlowError::emailChangeFailed, std::move(done));
}

void SupabaseAuthService::changePassword(const QString& newPassword, Done done) {
    // Any refusal of the new password is reported as weakPassword.
    updateUser(AuthUserAttributes{std::nullopt, newPassword}, AuthFlowError::weakPassword, std::move(done));
}

void SupabaseAuthService::updateUser(const AuthUserAttributes& attributes, AuthFlowError failure, Done done) {
    // The check looks only at the published state; a refusal arrives on a later turn through
    // finish.
    if (!state_.isAuthenticated()) {
        finish(std::move(done), AuthFailure(AuthFlowError::notAuthenticated));
        return;
    }
    QPointer<SupabaseAuthService> self(this);
    client_->updateUser(attributes, std::nullopt,
                        [self, failure, done = std::move(done)](AuthClientResult<AuthClientUser> result) {
                            if (!self) return;
                            // Success leaves state_ as it is; only the completion is told.
                            if (!result.ok())
                                done(AuthFailure(failure));
                            else
                                done(Void{});
                        });
}

void SupabaseAuthService::signInWithOAuth(AuthProvider provider, Done done) {
    const QString scheme = config_.callbackURL.scheme();
    // The coordinator is given the callback's scheme, so an empty scheme fails before the client
    // is asked for a URL.
    if (scheme.isEmpty()) {
        finish(std::move(done), AuthFailure(AuthFlowError::invalidCallbackScheme));
        return;
    }
    const AuthClientResult<QUrl> signInURL = client_->getOAuthSignInURL(provider, config_.callbackURL);
    if (!signInURL.ok()) {
        finish(std::move(done), AuthFailure(signInURL.error()));
        return;
    }
    // The state moves to awaiting before the browser flow starts, and a failure later does not
    // move it back.
    setState(AuthState::awaitingExternalCallback());
    QPointer<SupabaseAuthService> self(this);
    oauthCoordinator_->authenticate(signInURL.value(), scheme, [self, done = std::move(done)](Result<QUrl, OAuthSessionError> returned) {
        if (!self) return;
        if (!returned.ok()) {
            done(AuthFailure(returned.error()));
            return;
        }
        // The URL returned by the browser must match the configured callback before its code is
        // exchanged.
        if (!URLCallbackValidator::validate(returned.value(), self->config_.callbackURL)) {
            done(AuthFailure(AuthFlowError::invalidCallbackURL));
            return;
        }
        self->exchangeCallbackURL(returned.value(), [done](std::optional<AuthFailure> failure) {
            if (failure) done(*failure);
            else done(Void{});
        });
    });
}

}  // namespace alignetta::authflow
