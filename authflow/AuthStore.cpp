/*
 * Implements AuthStore by handing each request to the shared service with a completion built here,
 * which reads the service's state (or turns a failure into failed) and assigns it. Every
 * completion and the service's state-change callback capture a QPointer to the store, so work that
 * finishes after the store is destroyed is dropped instead of touching freed memory; the
 * destructor also clears the callback on the service.
 */
#include "authflow/AuthStore.h"

#include <QPointer>

namespace alignetta::authflow {

AuthStore::AuthStore(std::shared_ptr<SupabaseAuthService> service, QObject* parent)
    : QObject(parent), service_(std::move(service)) {
    QPointer<AuthStore> self(this);
    // Assignment replaces any earlier callback, so a second store on the same service would take
    // over this one's updates.
    service_->onStateChange = [self](const AuthState& state) {
        if (self) self->assign(state);
    };
}

AuthStore::~AuthStore() {
    // The service may outlive the store; its later changes go nowhere.
    if (service_) service_->onStateChange = nullptr;
}

void AuthStore::assign(const AuthState& state) {
    // With a direct connection, stateWillChange handlers run before send is called, ahead of the
    // subject's subscribers.
    emit stateWillChange();
    state_.send(state);
}

SupabaseAuthService::Done AuthStore::forward(std::function<void()> done) {
    QPointer<AuthStore> self(this);
    return [self, done = std::move(done)](const Result<Void, AuthFailure>& result) {
        if (!self) return;
        // On success the state is read back from the service, since the result carries only Void;
        // on failure the failure's description becomes the failed message.
        self->assign(result.ok() ? self->service_->state() : AuthState::failed(result.error().description()));
        if (done) done();
    };
}

std::function<void()> AuthStore::assignServiceState(std::function<void()> done) {
    QPointer<AuthStore> self(this);
    return [self, done = std::move(done)] {
        if (!self) return;
        self->assign(self->service_->state());
        if (done) done();
    };
}

// start and restoreSession complete without a result, so they always assign whatever state the
// service holds afterwards.
void AuthStore::start(std::function<void()> done) { service_->start(assignServiceState(std::move(done))); }

void AuthStore::restoreSession(std::function<void()> done) {
    service_->restoreSession(assignServiceState(std::move(done)));
}

void AuthStore::requestEmailCode(const QString& email, std::function<void()> done) {
    service_->requestEmailCode(email, forward(std::move(done)));
}

void AuthStore::verifyEmailCode(const QString& email, const QString& code, std::function<void()> done) {
    service_->verifyEmailCode(email, code, forward(std::move(done)));
}

void AuthStore::handleCallback(const QUrl& url, std::function<void(bool)> done) {
    QPointer<AuthStore> self(this);
    service_->handleCallback(url, [self, done = std::move(done)](const Result<bool, AuthFailure>& result) {
        if (!self) return;
        self->assign(result.ok() ? self->service_->state() : AuthState::failed(result.error().description()));
        // The caller gets true only when the service succeeded and reported the URL as handled; a
        // failed result gives false.
        if (done) done(result.ok() && result.value());
    });
}

void AuthStore::signOut(std::function<void()> done) { service_->signOut(forward(std::move(done))); }

void AuthStore::signIn(const QString& email, const QString& password, std::function<void()> done) {
    service_->signIn(email, password, forward(std::move(done)));
}

void AuthStore::signUp(const QString& email, const QString& password, std::function<void()> done) {
    service_->signUp(email, password, forward(std::move(done)));
}

void AuthStore::resetPassword(const QString& email, std::function<void()> done) {
    service_->resetPassword(email, forward(std::move(done)));
}

void AuthStore::changeEmail(const QString& newEmail, std::function<void()> done) {
    service_->changeEmail(newEmail, forward(std::move(done)));
}

void AuthStore::changePassword(const QString& newPassword, std::function<void()> done) {
    service_->changePassword(newPassword, forward(std::move(done)));
}

void AuthStore::signInWithOAuth(AuthProvider provider, std::function<void()> done) {
    service_->signInWithOAuth(provider, forward(std::move(done)));
}

}  // namespace alignetta::authflow
