/*
 * Drives the sign-in service through the shared fixture. The fake backend records every request
 * and keeps its own clock. `seedStoredSession` and `storedSessionJson` give access to the client's
 * stored session, `sticky()` reads the sticky authenticated record in `defaults`, and `changes`
 * collects each state the service reports. A test seeds stores, then calls `makeService` so the
 * new service sees them, then `startService`. `run` and `awaitValue` wait on the event loop until
 * the completion callback fires, and `settle` drains the remaining queued events before checking
 * what followed.
 */
#include "ServiceTestSupport.h"

#include "support/LogCapture.h"

#include <QLoggingCategory>

#include <thread>

using namespace alignetta;
using namespace alignetta::authflow;
using namespace alignetta::test;

namespace {

using ServiceTest = ServiceFixture;

// With no stored session, a leftover sticky record must be removed at start, and no request may
// reach the server.
TEST_F(ServiceTest, StartWithoutStoredSessionSignsOutTwiceAndRemovesTheStickyState) {
    // Seeds a sticky record for a random user so its removal can be observed.
    StickyAuthenticatedStateStore(defaults).save(AuthUser(QUuid::createUuid(), QString("old@example.com")));
    EXPECT_EQ(service->state(), AuthState::loading());
    startService();
    EXPECT_EQ(service->state(), AuthState::signedOut());
    // Start reports signed-out twice; the test pins that exact count, so dropping either report
    // fails it.
    EXPECT_EQ(changes, (std::vector<AuthState>{AuthState::signedOut(), AuthState::signedOut()}));
    EXPECT_FALSE(sticky());
    // This count covers the whole server, so zero proves that start made no request of any kind.
    EXPECT_EQ(h.backend.server().requestCount(), 0);
}

// A stored session that is not yet expired is used as it is, with no request, and is reported
// twice with identical states.
TEST_F(ServiceTest, StartWithValidStoredSessionSignsInWithoutARequest) {
    const QUuid id = h.backend.addUser(QStringLiteral("Person@Example.com"));
    const QJsonObject session = h.backend.issueSession(QStringLiteral("person@example.com"));
    h.seedStoredSession(session);
    // The service is rebuilt after seeding so the new one reads the seeded session at start.
    service = makeService();
    startService();
    ASSERT_TRUE(service->state().isAuthenticated());
    EXPECT_EQ(service->state().user()->id, id);
    EXPECT_EQ(service->state().session()->accessToken, session.value("access_token").toString());
    EXPECT_EQ(service->state().session()->refreshToken, session.value("refresh_token").toString());
    // `expires_at` holds whole seconds since the epoch, so the snapshot must equal that count read
    // as UTC.
    EXPECT_EQ(service->state().session()->expiresAt,
              QDateTime::fromSecsSinceEpoch(session.value("expires_at").toInteger(), Qt::UTC));
    EXPECT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0], changes[1]);
    ASSERT_TRUE(sticky());
    // The sticky record keeps the id as lower-case text without braces, while the e-mail keeps the
    // capitals it was registered with.
    EXPECT_EQ(sticky()->user.id, id.toString(QUuid::WithoutBraces).toLower());
    EXPECT_EQ(sticky()->user.email, QStringLiteral("Person@Example.com"));
    EXPECT_EQ(h.backend.server().requestCount(), 0);
}

// An expired stored session is refreshed through exactly one call to the token endpoint.
TEST_F(ServiceTest, StartWithExpiredStoredSessionRefreshesIt) {
    h.backend.addUser(QStringLiteral("person@example.com"));
    const QJsonObject old = h.backend.issueSession(QStringLiteral("person@example.com"));
    h.seedStoredSession(old);
    // Moves the fake backend's clock 7200 seconds forward, which this test relies on to put the
    // seeded session past its expiry.
    h.backend.advance(2 * 3600);
    service = makeService();
    startService();
    // The refresh finishes asynchronously, so events are processed until a token different from
    // the seeded one is reported.
    ASSERT_TRUE(processEventsUntil([&] {
        return service->state().isAuthenticated() &&
               service->state().session()->accessToken != old.value("access_token").toString();
    }));
    EXPECT_TRUE(h.backend.isAccessTokenValid(service->state().session()->accessToken));
    EXPECT_FALSE(service->state().session()->isExpired(h.backend.now()));
    EXPECT_EQ(h.backend.requestCount(QStringLiteral("/auth/v1/token")), 1);
}

// If the refresh fails, the service stays authenticated with the old token and keeps the sticky
// record instead of signing out.
TEST_F(ServiceTest, StartWithExpiredSessionWhileOfflineStaysSignedInWithTheOldSnapshot) {
    h.backend.addUser(QStringLiteral("person@example.com"));
    const QJsonObject old = h.backend.issueSession(QStringLiteral("person@example.com"));
    h.seedStoredSession(old);
    h.backend.advance(2 * 3600);
    h.backend.setMode(FakeAuthBackend::Mode::serverError);
    service = makeService();
    startService();
    ASSERT_TRUE(service->state().isAuthenticated());
    EXPECT_EQ(service->state().session()->accessToken, old.value("access_token").toString());
    EXPECT_TRUE(sticky());
}

// The address is trimmed and lower-cased before the OTP request, and verification tries the
// `email` type first, then `signup`.
TEST_F(ServiceTest, CodeFlowNormalisesTheAddressAndFallsBackToTheSignUpCode) {
    startService();
    // Clears the start-up reports so only the states caused by the code request are compared.
    changes.clear();
    ASSERT_TRUE(run([&](auto done) { service->requestEmailCode(QStringLiteral("  New.Person@Example.COM \n"), done); }).ok());
    EXPECT_EQ(service->state(), AuthState::awaitingEmailCode(QStringLiteral("new.person@example.com")));
    EXPECT_EQ(changes, std::vector<AuthState>{AuthState::awaitingEmailCode(QStringLiteral("new.person@example.com"))});
    const RecordedRequest otp = h.backend.server().requests().back();
    EXPECT_EQ(QJsonDocument::fromJson(otp.body).object().value("email").toString(), "new.person@example.com");
    // The OTP request carries the harness callback URL as its `redirect_to` query value.
    EXPECT_EQ(otp.queryValue(QStringLiteral("redirect_to")), h.callback.toString());

    // A new account's code is a sign-up code: the e-mail kind fails first.
    const QString code = *h.backend.lastCode(QStringLiteral("new.person@example.com"));
    // Both the address, in different case, and the code, padded with whitespace, must be
    // normalised to verify.
    const DoneResult verified =
        run([&](auto done) { service->verifyEmailCode(QStringLiteral("NEW.person@example.com"), QStringLiteral(" ") + code + "\n", done); });
    ASSERT_TRUE(verified.ok());
    ASSERT_TRUE(service->state().isAuthenticated());
    const QUuid id = *h.backend.userID(QStringLiteral("new.person@example.com"));
    EXPECT_EQ(*service->state().user(), AuthUser(id, QString("new.person@example.com")));
    EXPECT_TRUE(h.backend.isAccessTokenValid(service->state().session()->accessToken));

    // Collects the `type` of each verify request in the order it was sent; each one must carry the
    // normalised address and the same code.
    std::vector<QString> verifyTypes;
    for (const auto& request : h.backend.server().requests()) {
        if (request.path != "/auth/v1/verify") continue;
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        EXPECT_EQ(body.value("email").toString(), "new.person@example.com");
        EXPECT_EQ(body.value("token").toString(), code);
        verifyTypes.push_back(body.value("type").toString());
    }
    EXPECT_EQ(verifyTypes, (std::vector<QString>{"email", "signup"}));
    ASSERT_TRUE(sticky());
    EXPECT_EQ(sticky()->user.id, id.toString(QUuid::WithoutBraces).toLower());

    // The sticky state is written before the state is reported.
    service->onStateChange = [this](const AuthState&) { EXPECT_TRUE(sticky()); };
    settle();
}

// An account that already exists verifies with the `email` type, so only one verify request is
// made.
TEST_F(ServiceTest, ExistingAccountSignsInWithTheEmailCodeAtTheFirstAttempt) {
    h.backend.addUser(QStringLiteral("person@example.com"));
    startService();
    signInWithCode(QStringLiteral("person@example.com"));
    EXPECT_EQ(h.backend.requestCount(QStringLiteral("/auth/v1/verify")), 1);
}

// A wrong code fails on both verify types, giving two requests. The result is a verification error
// with a fixed message, the state still awaits the code, and nothing is stored.
TEST_F(ServiceTest, WrongCodeFailsAfterBothAttemptsAndKeepsWaitingForTheCode) {
    startService();
    ASSERT_TRUE(run([&](auto done) { service->requestEmailCode(QStringLiteral("person@example.com"), done); }).ok());
    const DoneResult result = run([&](auto done) { service->verifyEmailCode(QStringLiteral("person@example.com"), "999999", done); });
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().flowError(), AuthFlowError::emailCodeVerificationFailed);
    EXPECT_EQ(result.error().description(), "That code did not work or has expired.");
    EXPECT_EQ(service->state(), AuthState::awaitingEmailCode(QStringLiteral("person@example.com")));
    EXPECT_EQ(h.backend.requestCount(QStringLiteral("/auth/v1/verify")), 2);
    EXPECT_FALSE(sticky());
    EXPECT_FALSE(h.storedSessionJson());
}

// For each broken mode, a first code request succeeds normally. A second request then fails as a
// client error without changing the awaited address, and verifying the real code fails without
// storing anything.
TEST_F(ServiceTest, BackendDownOrGarbageLeavesTheStateAndStoresNothing) {
    for (auto mode : {FakeAuthBackend::Mode::garbage, FakeAuthBackend::Mode::serverError}) {
        SCOPED_TRACE(static_cast<int>(mode));
        // Resets the mode and rebuilds the service on each pass, so the previous mode does not
        // affect start-up.
        h.backend.setMode(FakeAuthBackend::Mode::normal);
        service = makeService();
        startService();
        ASSERT_TRUE(run([&](auto done) { service->requestEmailCode(QStringLiteral("person@example.com"), done); }).ok());
        const QString code = *h.backend.lastCode(QStringLiteral("person@example.com"));
        h.backend.setMode(mode);
        const DoneResult request = run([&](auto done) { service->requestEmailCode(QStringLiteral("other@example.com"), done); });
        ASSERT_FALSE(request.ok());
        ASSERT_TRUE(request.error().clientError());
        EXPECT_EQ(service->state(), AuthState::awaitingEmailCode(QStringLiteral("person@example.com")));
        const DoneResult verify = run([&](auto done) { service->verifyEmailCode(QStringLiteral("person@example.com"), code, done); });
        EXPECT_EQ(verify.error().flowError(), AuthFlowError::emailCodeVerificationFailed);
        EXPECT_FALSE(service->state().isAuthenticated());
        EXPECT_FALSE(sticky());
        EXPECT_FALSE(h.storedSessionJson());
    }
    // Nothing listening at all.
    config.supabaseURL = QUrl(QStringLiteral("http://127.0.0.1:1"));
    // The service is rebuilt so it picks up the changed URL; the failed connection maps to the
    // fixed "could not be reached" message.
    service = makeService();
    const DoneResult request = run([&](auto done) { service->requestEmailCode(QStringLiteral("person@example.com"), done); });
    ASSERT_FALSE(request.ok());
    EXPECT_EQ(request.error().description(), "The sign-in service could not be reached.");
}

// The callback exchanges a sign-in link's code only when scheme, host and path all match. Other
// URLs return ok(false), and an error in the query is reported with its description.
TEST_F(ServiceTest, HandleCallbackExchangesTheCodeOfTheSignInLink) {
    startService();
    ASSERT_TRUE(run([&](auto done) { service->requestEmailCode(QStringLiteral("person@example.com"), done); }).ok());
    // The auth code is issued against the `code_challenge` sent in the OTP body, so only this
    // service's pending sign-in can redeem it.
    const QString challenge = QJsonDocument::fromJson(h.backend.server().requests().back().body).object().value("code_challenge").toString();
    const QString authCode = h.backend.issueAuthCode(QStringLiteral("person@example.com"), challenge);
    using BoolResult = Result<bool, AuthFailure>;

    struct Case {
        QString url;
        bool expected;
    };
    // Each case differs from the accepted URL in one part: the host, the path or the scheme.
    for (const Case& c : std::vector<Case>{{"alignetta://elsewhere/callback?code=" + authCode, false},
                                           {"alignetta://auth/other?code=" + authCode, false},
                                           {"https://auth/callback?code=" + authCode, false}}) {
        SCOPED_TRACE(c.url.toStdString());
        const BoolResult result = awaitValue<BoolResult>([&](auto done) { service->handleCallback(QUrl(c.url), done); });
        ASSERT_TRUE(result.ok());
        EXPECT_FALSE(result.value());
    }
    // Rejected URLs never reach the token endpoint.
    EXPECT_EQ(h.backend.requestCount(QStringLiteral("/auth/v1/token")), 0);

    // The `+` signs in `error_description` arrive as spaces in the description. The state is left
    // awaiting the code.
    const BoolResult withError = awaitValue<BoolResult>([&](auto done) {
        service->handleCallback(QUrl("alignetta://auth/callback?error=access_denied&error_description=Email+link+is+invalid+or+has+expired"), done);
    });
    ASSERT_FALSE(withError.ok());
    EXPECT_EQ(withError.error().description(), "Email link is invalid or has expired");
    EXPECT_EQ(service->state(), AuthState::awaitingEmailCode(QStringLiteral("person@example.com")));

    // Scheme and host match regardless of case, and the fragment is ignored.
    const BoolResult result = awaitValue<BoolResult>([&](auto done) {
        service->handleCallback(QUrl("ALIGNETTA://AUTH/callback?code=" + authCode + "#ignored"), done);
    });
    ASSERT_TRUE(result.ok()) << result.error().description().toStdString();
    EXPECT_TRUE(result.value());
    ASSERT_TRUE(service->state().isAuthenticated());
    EXPECT_EQ(service->state().user()->email, QStringLiteral("person@example.com"));
}

// Sign-out invalidates the token on the backend and clears both the sticky record and the stored
// session; every later report is signed-out.
TEST_F(ServiceTest, SignOutEndsTheSessionAndRemovesTheStickyState) {
    startService();
    signInWithCode(QStringLiteral("person@example.com"));
    const QString token = service->state().session()->accessToken;
    changes.clear();
    ASSERT_TRUE(run([&](auto done) { service->signOut(done); }).ok());
    EXPECT_EQ(service->state(), AuthState::signedOut());
    EXPECT_FALSE(sticky());
    EXPECT_FALSE(h.backend.isAccessTokenValid(token));
    EXPECT_FALSE(h.storedSessionJson());
    // Lets queued reports arrive so the loop below checks them too.
    settle();
    for (const auto& state : changes) EXPECT_EQ(state, AuthState::signedOut());
}

// If the backend cannot end the session, sign-out fails as a client error and leaves the state and
// both stores untouched.
TEST_F(ServiceTest, SignOutWhileTheBackendIsDownKeepsTheUserSignedIn) {
    startService();
    signInWithCode(QStringLiteral("person@example.com"));
    const AuthState before = service->state();
    h.backend.setMode(FakeAuthBackend::Mode::serverError);
    const DoneResult result = run([&](auto done) { service->signOut(done); });
    ASSERT_FALSE(result.ok());
    ASSERT_TRUE(result.error().clientError());
    EXPECT_EQ(service->state(), before);
    EXPECT_TRUE(sticky());
    EXPECT_TRUE(h.storedSessionJson());
}

// Until an app-review account is configured, the reviewer address gets an ordinary OTP request and
// no app-review flag.
TEST_F(ServiceTest, ReviewerAddressIsAnOrdinaryAddressWhileNoAccountIsConfigured) {
    startService();
    ASSERT_TRUE(run([&](auto done) { service->requestEmailCode(kReviewerEmail, done); }).ok());
    EXPECT_EQ(service->state(), AuthState::awaitingEmailCode(kReviewerEmail));
    EXPECT_EQ(h.backend.requestCount(QStringLiteral("/auth/v1/otp")), 1);
    EXPECT_FALSE(AppReviewSessionStore(defaults).isActive());
    EXPECT_FALSE(isAppReviewAccount(AuthUser(kReviewerID, kReviewerEmail), defaults));
}

// With an account configured, the normalised reviewer address signs in locally. It gets a fixed
// access token with no refresh token or expiry, sends no OTP request and sets the app-review flag.
TEST_F(ServiceTest, ConfiguredReviewerAddressStartsALocalSessionThatSurvivesRestartsUntilSignOut) {
    configureAppReview();
    service = makeService();
    startService();
    ASSERT_TRUE(run([&](auto done) { service->requestEmailCode(QStringLiteral("  Reviewer@EXAMPLE.com\n"), done); }).ok());
    const AuthState reviewState = AuthState::authenticated(
        AuthUser(kReviewerID, kReviewerEmail), AuthSessionSnapshot(kAppReviewAccessToken, std::nullopt, std::nullopt));
    EXPECT_EQ(service->state(), reviewState);
    EXPECT_EQ(kAppReviewAccessToken.size(), 22);
    EXPECT_EQ(h.backend.requestCount(QStringLiteral("/auth/v1/otp")), 0);
    EXPECT_TRUE(AppReviewSessionStore(defaults).isActive());
    ASSERT_TRUE(sticky());
    EXPECT_EQ(sticky()->user.id, kReviewerID.toString(QUuid::WithoutBraces));
    EXPECT_TRUE(isAppReviewAccount(*service->state().user(), defaults));

    // No token for backend requests: the placeholder is never sent.
    const auto credentials = awaitValue<Result<AuthCredentials, AuthFailure>>([&](auto done) { service->accessCredentials(done); });
    EXPECT_EQ(credentials.error().flowError(), AuthFlowError::notAuthenticated);

    // A restart restores it at once, and an element without a session keeps it.
    service = makeService();
    changes.clear();
    startService();
    EXPECT_EQ(service->state(), reviewState);
    for (const auto& state : changes) EXPECT_EQ(state, reviewState);

    // Sign-out of the local session succeeds even with the backend failing. The server's count
    // shows no request was made at any point in the test.
    h.backend.setMode(FakeAuthBackend::Mode::serverError);
    ASSERT_TRUE(run([&](auto done) { service->signOut(done); }).ok());
    EXPECT_EQ(service->state(), AuthState::signedOut());
    EXPECT_FALSE(AppReviewSessionStore(defaults).isActive());
    EXPECT_FALSE(sticky());
    EXPECT_EQ(h.backend.server().requestCount(), 0);
}

// The flag alone, without a configured account, is cleared at start and the service signs out.
TEST_F(ServiceTest, AppReviewFlagWithoutAConfiguredAccountIsCleared) {
    AppReviewSessionStore(defaults).activate();
    startService();
    EXPECT_EQ(service->state(), AuthState::signedOut());
    EXPECT_FALSE(AppReviewSessionStore(defaults).isActive());
}

// `accessCredentialsAndWait` blocks a worker thread while the main thread processes events. It
// returns not-authenticated before sign-in, the current credentials after, and refreshed ones once
// the token has expired.
TEST_F(ServiceTest, WorkerThreadsGetTheUserAndAFreshAccessToken) {
    startService();
    auto fromWorker = [&] {
        std::optional<Result<AuthCredentials, AuthFailure>> result;
        // The worker waits up to 5 s, and the main loop polls for 6000 ms, longer than that;
        // `result` is read only after `join`.
        std::thread worker([&] { result.emplace(service->accessCredentialsAndWait(std::chrono::seconds(5))); });
        processEventsUntil([&] { return result.has_value(); }, 6000);
        worker.join();
        return *result;
    };
    EXPECT_EQ(fromWorker().error().flowError(), AuthFlowError::notAuthenticated);

    signInWithCode(QStringLiteral("person@example.com"));
    const auto first = fromWorker();
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first.value().userID, service->state().user()->id);
    EXPECT_EQ(first.value().accessToken, service->state().session()->accessToken);

    // Pushes the clock past the token's expiry so the next worker call must refresh.
    h.backend.advance(2 * 3600);
    const auto refreshed = fromWorker();
    ASSERT_TRUE(refreshed.ok());
    EXPECT_NE(refreshed.value().accessToken, first.value().accessToken);
    EXPECT_TRUE(h.backend.isAccessTokenValid(refreshed.value().accessToken));
    // The listener reports the refreshed session too.
    ASSERT_TRUE(processEventsUntil([&] { return service->state().session()->accessToken == refreshed.value().accessToken; }));

    // On the main thread it refuses instead of waiting on itself.
    EXPECT_FALSE(service->accessCredentialsAndWait().ok());
}

// When both the app-review flag and a stored session exist, the review state is reported first and
// the stored session then replaces it. The flag itself stays set.
TEST_F(ServiceTest, StoredSessionReplacesARestoredAppReviewSession) {
    configureAppReview();
    AppReviewSessionStore(defaults).activate();
    const QUuid id = h.backend.addUser(QStringLiteral("person@example.com"));
    h.seedStoredSession(h.backend.issueSession(QStringLiteral("person@example.com")));
    service = makeService();
    startService();
    // The app-review state came first; the client's stored session replaces it.
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.front().user()->id, kReviewerID);
    ASSERT_TRUE(service->state().isAuthenticated());
    EXPECT_EQ(service->state().user()->id, id);
    EXPECT_TRUE(AppReviewSessionStore(defaults).isActive());
}

// Turns on every logging category under the app's prefix, runs flows that handle codes and tokens,
// failures included, then checks that no captured line contains any of them.
TEST_F(ServiceTest, NoTokenOrCodeReachesTheLog) {
    QLoggingCategory::setFilterRules(QStringLiteral("com.nimbleworx.Alignetta.*=true"));
    LogCapture log{QString()};

    startService();
    ASSERT_TRUE(run([&](auto done) { service->requestEmailCode(QStringLiteral("person@example.com"), done); }).ok());
    const QString code = *h.backend.lastCode(QStringLiteral("person@example.com"));
    EXPECT_FALSE(run([&](auto done) { service->verifyEmailCode(QStringLiteral("person@example.com"), "000000", done); }).ok());
    ASSERT_TRUE(run([&](auto done) { service->verifyEmailCode(QStringLiteral("person@example.com"), code, done); }).ok());
    QStringList secrets{code, service->state().session()->accessToken, *service->state().session()->refreshToken};
    // Expiring the token makes `accessCredentials` refresh, and the new token pair is added to the
    // secrets.
    h.backend.advance(2 * 3600);
    using CredentialsResult = Result<AuthCredentials, AuthFailure>;
    ASSERT_TRUE(awaitValue<CredentialsResult>([&](auto done) { service->accessCredentials(done); }).ok());
    settle();
    secrets << service->state().session()->accessToken << *service->state().session()->refreshToken;
    // A failing sign-out is included so its error path is checked as well.
    h.backend.setMode(FakeAuthBackend::Mode::serverError);
    EXPECT_FALSE(run([&](auto done) { service->signOut(done); }).ok());
    h.backend.setMode(FakeAuthBackend::Mode::normal);
    ASSERT_TRUE(run([&](auto done) { service->signOut(done); }).ok());

    // Restores the filter rules so later tests log as usual.
    QLoggingCategory::setFilterRules(QString());
    const auto lines = log.lines();
    // A non-empty capture shows that logging reached `log`, so the secret checks are not empty
    // passes.
    EXPECT_FALSE(lines.empty());
    for (const auto& [type, line] : lines)
        for (const QString& secret : secrets) EXPECT_FALSE(line.contains(secret)) << line.toStdString();
}

}  // namespace
