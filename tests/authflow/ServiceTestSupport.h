/*
 * A shared gtest fixture for SupabaseAuthService tests. Each test gets a fresh AuthClientHarness
 * and a UserDefaults file in the harness's temporary directory. It also gets a coordinator whose
 * browser only appends URLs to openedPages and reports success. SetUp builds the service, which
 * records every state it reports into changes. The helpers startService, signInWithCode and run
 * drive its asynchronous calls by running the event loop until their callbacks fire.
 */
#pragma once

#include "AuthTestSupport.h"

#include "authflow/SupabaseAuthService.h"

#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

namespace alignetta::test {

// The fixed reviewer identity that configureAppReview writes into the settings.
inline const QString kReviewerEmail = QStringLiteral("reviewer@example.com");
inline const QUuid kReviewerID = QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-00000000a11e"));

// A sign-in service against the fake backend, with its own settings file and
// a browser that only records the pages it is asked to open.
class ServiceFixture : public ::testing::Test {
protected:
    AuthClientHarness h;
    UserDefaults defaults{h.temp.filePath(QStringLiteral("Alignetta.conf"))};
    std::vector<QUrl> openedPages;
    // Returning true tells the coordinator the page opened, so a flow goes on as if a browser had
    // taken over.
    authflow::OAuthSessionCoordinator coordinator{[this](const QUrl& url) {
        openedPages.push_back(url);
        return true;
    }};
    authflow::AuthFlowConfiguration config{h.backend.baseUrl(), QString::fromLatin1(FakeAuthBackend::kAnonKey), h.callback,
                                           QStringLiteral("Alignetta")};
    std::shared_ptr<authflow::SupabaseAuthService> service;
    std::vector<authflow::AuthState> changes;

    void configureAppReview() {
        defaults.setString(authflow::kAppReviewEmailAddressKey, kReviewerEmail);
        defaults.setString(authflow::kAppReviewUserIDKey, kReviewerID.toString(QUuid::WithoutBraces));
    }

    std::shared_ptr<authflow::SupabaseAuthService> makeService() {
        authflow::SupabaseAuthService::Environment environment;
        environment.clientOptions = h.options();
        environment.defaults = &defaults;
        // onStateChange is installed after construction, so any state reported inside the
        // constructor would not reach changes.
        auto made = std::make_shared<authflow::SupabaseAuthService>(config, &coordinator, environment);
        made->onStateChange = [this](const authflow::AuthState& state) { changes.push_back(state); };
        return made;
    }

    void SetUp() override { service = makeService(); }

    using DoneResult = authflow::Result<authflow::Void, authflow::AuthFailure>;

    template <typename Call>
    DoneResult run(Call call) {
        // awaitValue hands call a completion callback and returns the value passed to it; call
        // must forward that callback to the service.
        return awaitValue<DoneResult>([&](auto done) { call(done); });
    }

    void startService() {
        bool done = false;
        // processEventsUntil runs the event loop until the start callback sets done, and the
        // assertion fails if it never does.
        service->start([&] { done = true; });
        ASSERT_TRUE(processEventsUntil([&] { return done; }));
        settle();  // the listener's first element
    }

    // Signs a new address in through the e-mail code flow.
    void signInWithCode(const QString& email) {
        ASSERT_TRUE(run([&](auto done) { service->requestEmailCode(email, done); }).ok());
        // The fake backend keeps codes by the normalised address, so the lookup normalises the
        // same way before reading the code.
        const auto code = h.backend.lastCode(authflow::normalizedEmailAddress(email));
        ASSERT_TRUE(code);
        const DoneResult verified = run([&](auto done) { service->verifyEmailCode(email, *code, done); });
        ASSERT_TRUE(verified.ok()) << verified.error().description().toStdString();
        ASSERT_TRUE(service->state().isAuthenticated());
        settle();  // the client's report of the sign-in
    }

    std::optional<authflow::StickyAuthenticatedState> sticky() const {
        // The store's constructor takes a non-const UserDefaults, so this const helper casts the
        // constness away to build one.
        return authflow::StickyAuthenticatedStateStore(const_cast<UserDefaults&>(defaults)).load();
    }

    static QString queryValue(const QUrl& url, const QString& name) {
        return QUrlQuery(url).queryItemValue(name, QUrl::FullyDecoded);
    }
};

}  // namespace alignetta::test
