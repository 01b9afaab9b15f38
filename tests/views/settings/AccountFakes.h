#pragma once

#include "views/settings/AccountEnvironment.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace alignetta::test {

// The application side of the Account section and the sign-in overlay. Each
// sign-in operation is written down and waits until the test completes it
// with the state it produced: complete() assigns the state (announcing it as
// the application state does) and then runs the caller's completion.
class FakeAccountEnvironment final : public settings::AccountEnvironment {
public:
    struct Call {
        QString operation;  // "requestEmailCode", "verifyEmailCode", "signOut"
        QString email;
        QString code;
        Done done;
    };

    authflow::AuthState state = authflow::AuthState::signedOut();
    bool configured = true;
    std::optional<QString> configurationMessage;
    bool admin = false;
    bool sheet = false;
    std::vector<Call> calls;
    UpdaterService* updater = nullptr;
    FeatureRequestCollectionService* feedback = nullptr;

    authflow::AuthState authState() const override { return state; }
    bool isAuthConfigured() const override { return configured; }
    std::optional<QString> authConfigurationMessage() const override { return configurationMessage; }
    bool isAdminAccount() const override { return admin; }
    bool showingAuthSheet() const override { return sheet; }
    void setShowingAuthSheet(bool showing) override {
        sheet = showing;
        emit changed();
    }
    void requestEmailCode(const QString& email, Done done) override {
        calls.push_back({QStringLiteral("requestEmailCode"), email, {}, std::move(done)});
    }
    void verifyEmailCode(const QString& email, const QString& code, Done done) override {
        calls.push_back({QStringLiteral("verifyEmailCode"), email, code, std::move(done)});
    }
    void signOut(Done done) override { calls.push_back({QStringLiteral("signOut"), {}, {}, std::move(done)}); }
    UpdaterService* updaterService() const override { return updater; }
    FeatureRequestCollectionService* featureRequestCollectionService() const override { return feedback; }

    // A state published by the sign-in store on its own.
    void publish(const authflow::AuthState& next) {
        state = next;
        emit authStateChanged();
    }
    void setAdmin(bool value) {
        admin = value;
        emit changed();
    }
    // Ends the oldest waiting operation with `result`.
    void complete(const authflow::AuthState& result) {
        ASSERT_FALSE(calls.empty());
        Call call = std::move(calls.front());
        calls.erase(calls.begin());
        publish(result);
        if (call.done) call.done();
    }
};

inline authflow::AuthState signedInAs(const std::optional<QString>& email) {
    return authflow::AuthState::authenticated(
        authflow::AuthUser(QUuid::fromString(QStringLiteral("6b1e7c1a-2c55-4a3e-9b1d-0d9a3c1e5f10")), email),
        authflow::AuthSessionSnapshot(QStringLiteral("token"), std::nullopt, std::nullopt));
}

}  // namespace alignetta::test
