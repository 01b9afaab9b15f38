#pragma once

#include "authflow/AuthModels.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace alignetta {
class FeatureRequestCollectionService;
class UpdaterService;
}  // namespace alignetta

namespace alignetta::settings {

// What the Account and Feedback sections and the sign-in overlay read and do:
// the sign-in state and its three operations, the administrator flag, the
// overlay's request flag and the update and feedback services. The
// application state implements it (AppStateAccountEnvironment); tests hand in
// a fake. Main thread only.
class AccountEnvironment : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    using Done = std::function<void()>;

    virtual authflow::AuthState authState() const = 0;
    // The user of an `authenticated` state, else none.
    std::optional<authflow::AuthUser> currentUser() const {
        const authflow::AuthState state = authState();
        if (const authflow::AuthUser* user = state.user()) return *user;
        return std::nullopt;
    }
    virtual bool isAuthConfigured() const = 0;
    virtual std::optional<QString> authConfigurationMessage() const = 0;
    virtual bool isAdminAccount() const = 0;

    virtual bool showingAuthSheet() const = 0;
    virtual void setShowingAuthSheet(bool showing) = 0;

    // Each runs `done` once the operation has finished, on a later turn of the
    // main loop, when authState() already holds the state it produced. None
    // of them fails towards the caller: failures end in a `failed` state.
    virtual void requestEmailCode(const QString& email, Done done) = 0;
    virtual void verifyEmailCode(const QString& email, const QString& code, Done done) = 0;
    virtual void signOut(Done done) = 0;

    // Absent only where a test does not need them.
    virtual UpdaterService* updaterService() const = 0;
    virtual FeatureRequestCollectionService* featureRequestCollectionService() const = 0;

signals:
    // After every assignment of the sign-in state, equal or not.
    void authStateChanged();
    // After the administrator flag, the overlay flag or the configuration
    // message changed.
    void changed();
};

}  // namespace alignetta::settings
