#pragma once

#include "authflow/SupabaseAuthService.h"

#include "platform/Subjects.h"

#include <QObject>

#include <functional>
#include <memory>

namespace alignetta::authflow {

// The application's handle on sign-in: publishes the current AuthState,
// forwards every request to the sign-in service and turns each failure into
// `failed` with the failure's sentence, so that no operation fails towards
// the caller. A state reached by an operation is assigned twice (once as the
// service reports it, once when the operation completes), and subscribers see
// every assignment, equal or not. Main thread only.
class AuthStore : public QObject {
    Q_OBJECT
public:
    explicit AuthStore(std::shared_ptr<SupabaseAuthService> service, QObject* parent = nullptr);
    ~AuthStore() override;

    AuthState state() const { return state_.value(); }
    // The current value at once, then every assigned value in order.
    Publisher<AuthState> statePublisher() const { return state_; }

    SupabaseAuthService& authService() { return *service_; }

    // Each completion runs once the service's operation has completed.
    void start(std::function<void()> done = {});
    void restoreSession(std::function<void()> done = {});
    void requestEmailCode(const QString& email, std::function<void()> done = {});
    void verifyEmailCode(const QString& email, const QString& code, std::function<void()> done = {});
    void handleCallback(const QUrl& url, std::function<void(bool)> done = {});
    void signOut(std::function<void()> done = {});
    void signIn(const QString& email, const QString& password, std::function<void()> done = {});
    void signUp(const QString& email, const QString& password, std::function<void()> done = {});
    void resetPassword(const QString& email, std::function<void()> done = {});
    void changeEmail(const QString& newEmail, std::function<void()> done = {});
    void changePassword(const QString& newPassword, std::function<void()> done = {});
    void signInWithOAuth(AuthProvider provider, std::function<void()> done = {});

signals:
    // Announced before each assignment of the state.
    void stateWillChange();

private:
    void assign(const AuthState& state);
    SupabaseAuthService::Done forward(std::function<void()> done);
    std::function<void()> assignServiceState(std::function<void()> done);

    std::shared_ptr<SupabaseAuthService> service_;
    CurrentValueSubject<AuthState> state_{AuthState::loading()};
};

}  // namespace alignetta::authflow
