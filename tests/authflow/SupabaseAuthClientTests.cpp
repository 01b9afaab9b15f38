/*
 * End-to-end tests of SupabaseAuthClient against FakeAuthBackend on loopback. Each test gets an
 * AuthClientHarness whose storage and backend outlive any client made with makeClient, so a new
 * client stands in for the next app run. Asynchronous calls are driven through awaitValue or
 * processEventsUntil. Most tests check three things together: the requests the backend recorded,
 * the events delivered through authStateChanges, and what sits in storage. The clock-skew tests
 * shift the backend's clock to show expiry is measured from the lifetime given, not from the
 * server's absolute time.
 */
#include "AuthTestSupport.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QTimeZone>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace alignetta;
using namespace alignetta::authflow;
using namespace alignetta::test;

namespace {

using SessionResult = AuthClientResult<AuthClientSession>;
using ResponseResult = AuthClientResult<AuthClientResponse>;
using VoidResult = AuthClientResult<Void>;

class AuthClientTest : public ::testing::Test {
protected:
    AuthClientHarness h;
    std::unique_ptr<SupabaseAuthClient> client = h.makeClient();
    std::vector<AuthStateChange> changes;
    Cancellable subscription;

    // Replaces any earlier subscription; subscribing delivers the stored session at once as
    // initialSession, which is why changes[0] is that event in these tests.
    void record(SupabaseAuthClient& c) {
        subscription = c.authStateChanges().subscribe([this](const AuthStateChange& change) { changes.push_back(change); });
    }

    VoidResult requestCode(const QString& email) {
        return awaitValue<VoidResult>([&](auto done) { client->signInWithOTP(email, h.callback, true, done); });
    }
    ResponseResult verify(const QString& email, const QString& code, EmailOTPType type) {
        return awaitValue<ResponseResult>([&](auto done) { client->verifyOTP(email, code, type, h.callback, done); });
    }
    SessionResult currentSession() {
        return awaitValue<SessionResult>([&](auto done) { client->session(done); });
    }
    // Uses the signup type because the address is new to the backend; a missing code becomes an
    // empty string, so verification fails rather than the optional throwing.
    AuthClientSession signIn(const QString& email) {
        EXPECT_TRUE(requestCode(email).ok());
        auto response = verify(email, h.backend.lastCode(email).value_or(QString()), EmailOTPType::signup);
        EXPECT_TRUE(response.ok() && response.value().session);
        return *response.value().session;
    }
};

TEST_F(AuthClientTest, CodeFlowSendsTheCodeVerifiesItAndKeepsTheSessionForTheNextRun) {
    ASSERT_TRUE(requestCode(QStringLiteral("new@example.com")).ok());
    // back() is the most recent recorded request, here the /otp call just made.
    const RecordedRequest otp = h.backend.server().requests().back();
    EXPECT_EQ(otp.method, "POST");
    EXPECT_EQ(otp.path, "/auth/v1/otp");
    EXPECT_EQ(otp.header("apikey"), FakeAuthBackend::kAnonKey);
    EXPECT_EQ(otp.queryValue(QStringLiteral("redirect_to")), QStringLiteral("alignetta://auth/callback"));
    const QJsonObject otpBody = QJsonDocument::fromJson(otp.body).object();
    EXPECT_EQ(otpBody.value("email").toString(), "new@example.com");
    EXPECT_TRUE(otpBody.value("create_user").toBool());
    EXPECT_EQ(otpBody.value("code_challenge_method").toString(), "s256");
    // Requesting a code alone stores no session.
    EXPECT_FALSE(h.storedSessionJson().has_value());

    record(*client);
    const QString code = *h.backend.lastCode(QStringLiteral("new@example.com"));
    const ResponseResult response = verify(QStringLiteral("new@example.com"), code, EmailOTPType::signup);
    ASSERT_TRUE(response.ok()) << response.error().description().toStdString();
    ASSERT_TRUE(response.value().session);
    const AuthClientSession session = *response.value().session;
    EXPECT_EQ(session.user.id, *h.backend.userID(QStringLiteral("new@example.com")));
    EXPECT_EQ(session.user.email, QStringLiteral("new@example.com"));
    EXPECT_TRUE(h.backend.isAccessTokenValid(session.accessToken));
    const QJsonObject verifyBody = QJsonDocument::fromJson(h.backend.server().requests().back().body).object();
    EXPECT_EQ(verifyBody.value("type").toString(), "signup");
    EXPECT_EQ(verifyBody.value("token").toString(), code);

    // The change stream starts with the (then empty) store, then reports the sign-in.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].event, AuthChangeEvent::initialSession);
    EXPECT_FALSE(changes[0].session);
    EXPECT_EQ(changes[1].event, AuthChangeEvent::signedIn);
    EXPECT_EQ(changes[1].session->accessToken, session.accessToken);

    ASSERT_TRUE(h.storedSessionJson().has_value());
    EXPECT_EQ(h.storedSessionJson()->value("access_token").toString(), session.accessToken);
    EXPECT_EQ(h.storedSessionJson()->value("user").toObject().value("email").toString(), "new@example.com");

    // A later run starts from the stored session.
    auto next = h.makeClient();
    // The new client has the stored session straight after construction, and its expiry matches
    // the one issued.
    ASSERT_TRUE(next->storedSession());
    EXPECT_EQ(next->storedSession()->accessToken, session.accessToken);
    EXPECT_EQ(next->storedSession()->expiresAt, session.expiresAt);
    std::vector<AuthStateChange> nextChanges;
    Cancellable nextSubscription =
        next->authStateChanges().subscribe([&](const AuthStateChange& c) { nextChanges.push_back(c); });
    ASSERT_EQ(nextChanges.size(), 1u);
    EXPECT_EQ(nextChanges[0].event, AuthChangeEvent::initialSession);
    EXPECT_EQ(nextChanges[0].session->user.id, session.user.id);
}

// The fake refuses a wrong code with 403 and "otp_expired", and the client passes the service's
// own description through unchanged.
TEST_F(AuthClientTest, WrongCodeIsRefusedWithTheServicesTextAndStoresNothing) {
    ASSERT_TRUE(requestCode(QStringLiteral("new@example.com")).ok());
    const ResponseResult response = verify(QStringLiteral("new@example.com"), QStringLiteral("000000"), EmailOTPType::signup);
    ASSERT_FALSE(response.ok());
    EXPECT_EQ(response.error().kind(), AuthClientError::Kind::refused);
    EXPECT_EQ(response.error().status(), 403);
    EXPECT_EQ(response.error().errorCode(), "otp_expired");
    EXPECT_EQ(response.error().description(), "Token has expired or is invalid");
    EXPECT_FALSE(client->storedSession());
    EXPECT_FALSE(h.storedSessionJson());
}

TEST_F(AuthClientTest, ExpiredSessionIsRefreshedOnceAndTheNewOneStored) {
    const AuthClientSession first = signIn(QStringLiteral("person@example.com"));
    record(*client);
    // Two hours exceeds the default 3600 s token lifetime, so the first access token is no longer
    // accepted.
    h.backend.advance(2 * 3600);
    EXPECT_FALSE(h.backend.isAccessTokenValid(first.accessToken));

    // Two callers at once share one refresh: a refresh token works only once.
    std::optional<SessionResult> a, b;
    // Both calls are made before the event loop runs, so the second must wait for the refresh
    // already under way; a /token count of 1 below shows only one request went out, since sign-in
    // used the verify path.
    client->session([&](SessionResult r) { a.emplace(r); });
    client->session([&](SessionResult r) { b.emplace(r); });
    ASSERT_TRUE(processEventsUntil([&] { return a && b; }));
    ASSERT_TRUE(a->ok()) << a->error().description().toStdString();
    ASSERT_TRUE(b->ok());
    EXPECT_EQ(a->value().accessToken, b->value().accessToken);
    EXPECT_NE(a->value().accessToken, first.accessToken);
    EXPECT_TRUE(h.backend.isAccessTokenValid(a->value().accessToken));
    EXPECT_EQ(h.backend.requestCount(QStringLiteral("/auth/v1/token")), 1);
    EXPECT_EQ(h.backend.server().requests().back().queryValue(QStringLiteral("grant_type")), "refresh_token");
    EXPECT_EQ(h.storedSessionJson()->value("access_token").toString(), a->value().accessToken);
    ASSERT_EQ(changes.size(), 2u);
    // changes[0] is the initialSession delivered on subscribing; changes[1] is the refresh.
    EXPECT_EQ(changes[1].event, AuthChangeEvent::tokenRefreshed);

    // A session that is still good is handed out without a request.
    ASSERT_TRUE(currentSession().ok());
    EXPECT_EQ(h.backend.requestCount(QStringLiteral("/auth/v1/token")), 1);
}

TEST_F(AuthClientTest, RevokedRefreshTokenSignsOutLocally) {
    signIn(QStringLiteral("person@example.com"));
    // Another device signed out everywhere.
    auto other = h.makeClient();
    ASSERT_TRUE(awaitValue<VoidResult>([&](auto done) { other->signOut(SignOutScope::global, done); }).ok());
    // The other client shares the harness storage and its sign-out cleared the stored session.
    // Seeding puts this client's session back, so the refresh is tried with the now-revoked token.
    h.seedStoredSession(client->storedSession()->toJson());
    record(*client);
    h.backend.advance(2 * 3600);

    const SessionResult result = currentSession();
    ASSERT_FALSE(result.ok());
    // The backend answers the revoked token with 400, and the client then clears the session and
    // emits signedOut. Compare the 502 in RefreshWhileOffline, which keeps the session.
    EXPECT_EQ(result.error().status(), 400);
    EXPECT_EQ(result.error().description(), "Invalid Refresh Token: Refresh Token Not Found");
    EXPECT_FALSE(client->storedSession());
    EXPECT_FALSE(h.storedSessionJson());
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1].event, AuthChangeEvent::signedOut);
    EXPECT_FALSE(changes[1].session);
}

TEST_F(AuthClientTest, AutomaticRefreshReplacesTheSessionBeforeItExpires) {
    h.backend.setAccessTokenLifetime(31);  // refresh is due 30 s before expiry: at once
    client = h.makeClient(/*autoRefresh=*/true);
    const AuthClientSession first = signIn(QStringLiteral("person@example.com"));
    // Only the first session is short; the refreshed one lasts an hour, so exactly one refresh
    // should follow.
    h.backend.setAccessTokenLifetime(3600);
    record(*client);
    client->startAutoRefresh();
    ASSERT_TRUE(processEventsUntil([&] { return changes.size() >= 2; }));
    EXPECT_EQ(changes[1].event, AuthChangeEvent::tokenRefreshed);
    EXPECT_NE(client->storedSession()->accessToken, first.accessToken);
    // After 100 ms more of event processing, no second refresh has fired.
    settle(100);
    EXPECT_EQ(changes.size(), 2u);  // the new session is not due for an hour
}

TEST_F(AuthClientTest, RefreshWhileOfflineKeepsTheSession) {
    const AuthClientSession first = signIn(QStringLiteral("person@example.com"));
    h.backend.advance(2 * 3600);
    // A 502 during refresh is reported as an error, but the stale session stays both in memory and
    // in storage.
    h.backend.setMode(FakeAuthBackend::Mode::serverError);
    const SessionResult result = currentSession();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().status(), 502);
    ASSERT_TRUE(client->storedSession());
    EXPECT_EQ(client->storedSession()->accessToken, first.accessToken);
    EXPECT_EQ(h.storedSessionJson()->value("access_token").toString(), first.accessToken);
}

// A backend that cannot be reached or answers with something else than its
// JSON: a clear error, and nothing is stored.
TEST_F(AuthClientTest, UnreachableOrGarbageBackendFailsClearlyAndStoresNothing) {
    // unreachable swaps the backend URL for loopback port 1; setUp configures how each case's own
    // backend answers.
    struct Case {
        const char* name;
        std::function<void(AuthClientHarness&)> setUp;
        bool unreachable;
        AuthClientError::Kind kind;
        QString description;
    };
    const std::vector<Case> cases{
        {"down", [](AuthClientHarness&) {}, true, AuthClientError::Kind::unreachable,
         "The sign-in service could not be reached."},
        {"garbage", [](AuthClientHarness& x) { x.backend.setMode(FakeAuthBackend::Mode::garbage); }, false,
         AuthClientError::Kind::invalidResponse, "The sign-in service sent an answer that could not be read."},
        {"bad gateway", [](AuthClientHarness& x) { x.backend.setMode(FakeAuthBackend::Mode::serverError); }, false,
         AuthClientError::Kind::refused, "The sign-in service refused the request (HTTP status 502)."},
    };
    // Each case gets a fresh harness, so a mode set by one case cannot leak into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AuthClientHarness x;
        c.setUp(x);
        SupabaseAuthClient subject(c.unreachable ? QUrl(QStringLiteral("http://127.0.0.1:1")) : x.backend.baseUrl(),
                                   QString::fromLatin1(FakeAuthBackend::kAnonKey), x.options());
        const ResponseResult response = awaitValue<ResponseResult>([&](auto done) {
            subject.verifyOTP(QStringLiteral("a@example.com"), QStringLiteral("123456"), EmailOTPType::email, x.callback, done);
        });
        ASSERT_FALSE(response.ok());
        EXPECT_EQ(response.error().kind(), c.kind);
        EXPECT_EQ(response.error().description(), c.description);
        // Password sign-in must also fail against the same backend, and still nothing is stored.
        const SessionResult password = awaitValue<SessionResult>([&](auto done) {
            subject.signInWithPassword(QStringLiteral("a@example.com"), QStringLiteral("secret"), done);
        });
        EXPECT_FALSE(password.ok());
        EXPECT_FALSE(subject.storedSession());
        EXPECT_FALSE(x.storedSessionJson());
    }
}

TEST_F(AuthClientTest, OAuthURLAndCallbackExchangeUseTheSameCodeVerifier) {
    h.backend.addUser(QStringLiteral("oauth@example.com"));
    const auto url = client->getOAuthSignInURL(AuthProvider::github, h.callback);
    ASSERT_TRUE(url.ok());
    const QUrlQuery query(url.value());
    EXPECT_EQ(url.value().path(), "/auth/v1/authorize");
    EXPECT_EQ(query.queryItemValue("provider"), "github");
    EXPECT_EQ(query.queryItemValue("redirect_to", QUrl::FullyDecoded), "alignetta://auth/callback");
    EXPECT_EQ(query.queryItemValue("code_challenge_method"), "s256");
    const QString challenge = query.queryItemValue("code_challenge");
    // 43 characters is the length of a 32-byte SHA-256 digest in unpadded base64url, the form the
    // s256 method uses.
    EXPECT_EQ(challenge.size(), 43);

    // A later run (the browser took a while) still holds the verifier.
    client = h.makeClient();
    const QString code = h.backend.issueAuthCode(QStringLiteral("oauth@example.com"), challenge);
    const SessionResult session = awaitValue<SessionResult>([&](auto done) {
        client->sessionFromURL(QUrl(QStringLiteral("alignetta://auth/callback?code=") + code), done);
    });
    ASSERT_TRUE(session.ok()) << session.error().description().toStdString();
    EXPECT_EQ(session.value().user.email, QStringLiteral("oauth@example.com"));
    EXPECT_EQ(h.backend.server().requests().back().queryValue("grant_type"), "pkce");
    // After a successful exchange the verifier is removed from storage.
    EXPECT_FALSE(h.storage->retrieve(client->codeVerifierStorageKey()));
}

TEST_F(AuthClientTest, CallbackURLsWithoutAUsableCodeFailWithoutARequest) {
    struct Case {
        QString url;
        AuthClientError::Kind kind;
        QString description;
    };
    // Errors may arrive in the query or in the fragment, and both "+" and percent-encoding are
    // decoded in the description. A code with no stored verifier fails as codeVerifierMissing.
    const std::vector<Case> cases{
        {"alignetta://auth/callback?error=access_denied&error_code=otp_expired&error_description=Email+link+is+invalid+or+has+expired",
         AuthClientError::Kind::callbackError, "Email link is invalid or has expired"},
        {"alignetta://auth/callback#error=server_error&error_description=Database%20error", AuthClientError::Kind::callbackError,
         "Database error"},
        {"alignetta://auth/callback?state=1", AuthClientError::Kind::callbackCodeMissing,
         "The sign-in callback did not carry an authorisation code."},
        {"alignetta://auth/callback?code=abc", AuthClientError::Kind::codeVerifierMissing,
         "The sign-in was not started in this app, so its code cannot be exchanged."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        const SessionResult result =
            awaitValue<SessionResult>([&](auto done) { client->sessionFromURL(QUrl(c.url), done); });
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind(), c.kind);
        EXPECT_EQ(result.error().description(), c.description);
    }
    // None of the four cases reached the backend.
    EXPECT_EQ(h.backend.server().requestCount(), 0);
}

TEST_F(AuthClientTest, SignOutEndsTheSessionOnTheBackendAndLocally) {
    // Nothing stored: nothing to ask.
    ASSERT_TRUE(awaitValue<VoidResult>([&](auto done) { client->signOut(SignOutScope::global, done); }).ok());
    EXPECT_EQ(h.backend.server().requestCount(), 0);

    const AuthClientSession session = signIn(QStringLiteral("person@example.com"));
    record(*client);
    ASSERT_TRUE(awaitValue<VoidResult>([&](auto done) { client->signOut(SignOutScope::global, done); }).ok());
    const RecordedRequest logout = h.backend.server().requests().back();
    EXPECT_EQ(logout.path, "/auth/v1/logout");
    EXPECT_EQ(logout.queryValue("scope"), "global");
    EXPECT_EQ(logout.header("Authorization"), "Bearer " + session.accessToken.toUtf8());
    EXPECT_FALSE(h.backend.isAccessTokenValid(session.accessToken));
    EXPECT_FALSE(client->storedSession());
    EXPECT_FALSE(h.storedSessionJson());
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1].event, AuthChangeEvent::signedOut);
}

TEST_F(AuthClientTest, SignOutThatCannotReachTheBackendKeepsTheSession) {
    signIn(QStringLiteral("person@example.com"));
    // A failed logout request leaves the session in memory and in storage, so the user stays
    // signed in.
    h.backend.setMode(FakeAuthBackend::Mode::serverError);
    const VoidResult result = awaitValue<VoidResult>([&](auto done) { client->signOut(SignOutScope::global, done); });
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(client->storedSession());
    EXPECT_TRUE(h.storedSessionJson());
}

TEST_F(AuthClientTest, UnreadableStoredSessionIsDroppedAtStart) {
    // Truncated JSON under the harness's session key: a new client discards it and also deletes
    // the stored entry.
    h.storage->store(QStringLiteral("sb-test-auth-token"), "{\"access_token\":");
    client = h.makeClient();
    EXPECT_FALSE(client->storedSession());
    EXPECT_FALSE(h.storage->retrieve(QStringLiteral("sb-test-auth-token")));
}

// A signed-in client, with automatic refresh, whose backend runs on a clock
// of its own.
struct SkewedSignIn {
    AuthClientHarness h;
    std::unique_ptr<SupabaseAuthClient> client;
    Cancellable subscription;
    QElapsedTimer sinceSignIn;
    // -1 until the first tokenRefreshed event, then the milliseconds from sign-in to that refresh.
    qint64 firstRefreshMs = -1;

    SkewedSignIn(qint64 skewSeconds, int lifetimeSeconds, std::chrono::milliseconds spacing = std::chrono::seconds(5)) {
        h.backend.setClockSkew(skewSeconds);
        h.backend.setAccessTokenLifetime(lifetimeSeconds);
        auto options = h.options(/*autoRefresh=*/true);
        // The shortest time allowed between one automatic refresh and the next.
        options.minimumRefreshSpacing = spacing;
        client = std::make_unique<SupabaseAuthClient>(h.backend.baseUrl(), QString::fromLatin1(FakeAuthBackend::kAnonKey),
                                                      options);
        const QString email = QStringLiteral("person@example.com");
        EXPECT_TRUE(awaitValue<VoidResult>([&](auto done) { client->signInWithOTP(email, h.callback, true, done); }).ok());
        const QString code = h.backend.lastCode(email).value_or(QString());
        EXPECT_TRUE(awaitValue<ResponseResult>([&](auto done) {
                        client->verifyOTP(email, code, EmailOTPType::signup, h.callback, done);
                    }).ok());
        // Timing starts once sign-in completes, so firstRefreshMs is measured from when the
        // session was issued.
        sinceSignIn.start();
        subscription = client->authStateChanges().subscribe([this](const AuthStateChange& change) {
            if (change.event == AuthChangeEvent::tokenRefreshed && firstRefreshMs < 0) firstRefreshMs = sinceSignIn.elapsed();
        });
        client->startAutoRefresh();
    }
    // Sign-in goes through the verify path, so every /token request counted here is a refresh.
    int refreshes() const { return h.backend.requestCount(QStringLiteral("/auth/v1/token")); }
};

// The computer's clock may be hours off the service's (a hardware clock kept
// in local time): the expiry is measured on our clock from the lifetime the
// service gives, so the refresh comes once, near expiry, whatever the skew.
TEST(AuthClientClockSkewTest, RefreshesOnceNearExpiryWhateverTheClocksDisagreeBy) {
    std::vector<std::unique_ptr<SkewedSignIn>> clients;
    // Due 2 s after sign-in (30 s before the 32 s lifetime ends); the next
    // session lasts an hour.
    for (qint64 skew : {3600, 7200, -3600, -7200}) {
        // 32 s sessions with the 30 s margin make the first refresh due 2 s after sign-in.
        clients.push_back(std::make_unique<SkewedSignIn>(skew, 32));
        clients.back()->h.backend.setAccessTokenLifetime(3600);
    }
    // Waits up to 8 s for every client's first refresh; the loop below then checks each client on
    // its own.
    processEventsUntil([&] {
        for (const auto& c : clients)
            if (c->firstRefreshMs < 0) return false;
        return true;
    }, 8000);
    settle(300);
    const qint64 skews[] = {3600, 7200, -3600, -7200};
    for (std::size_t i = 0; i < clients.size(); ++i) {
        SCOPED_TRACE(skews[i]);
        const SkewedSignIn& c = *clients[i];
        EXPECT_EQ(c.refreshes(), 1);
        // Refreshing before 1000 ms would mean the skewed server "expires_at" was trusted: at
        // -3600 that time is already past. The single refresh counted above also shows a +3600
        // skew did not push it an hour late.
        EXPECT_GE(c.firstRefreshMs, 1000);
        ASSERT_TRUE(c.client->storedSession());
        // Stored on our clock: an hour from now, not an hour from the server's now.
        EXPECT_NEAR(c.client->storedSession()->expiresAt, c.h.backend.now().toSecsSinceEpoch() + 3600, 5);
        EXPECT_NEAR(c.h.storedSessionJson()->value("expires_at").toDouble(), c.h.backend.now().toSecsSinceEpoch() + 3600, 5);
    }
}

// A service that hands out sessions already inside the refresh margin does
// not drive the client into a loop: refreshes keep the minimum spacing.
TEST(AuthClientClockSkewTest, SessionsDueAtOnceAreRefreshedNoSoonerThanTheMinimumSpacing) {
    // Zero skew with 10 s sessions: each new session is already inside the 30 s margin, so it is
    // due at once and only the 250 ms spacing limits refreshes.
    SkewedSignIn c(0, 10, std::chrono::milliseconds(250));
    settle(900);
    EXPECT_GE(c.refreshes(), 1);
    // At 250 ms spacing, about four refreshes fit in 900 ms; the upper bound of 5 allows for
    // timing slack while still catching a tight loop.
    EXPECT_LE(c.refreshes(), 5);
}

TEST(AuthClientSessionTest, ReadsTheServicesSessionAndRejectsIncompleteOnes) {
    const QJsonObject user{{"id", "8d3f0c2a-1b2c-4d5e-8f90-a1b2c3d4e5f6"}, {"email", "p@example.com"}};
    const QJsonObject full{{"access_token", "a"}, {"token_type", "bearer"}, {"expires_in", 3600},
                           {"expires_at", 1700000000}, {"refresh_token", "r"}, {"user", user}};
    // The second argument is the client's current time in seconds; fromJson uses a present
    // "expires_at" as given.
    const auto session = AuthClientSession::fromJson(full, 1.0);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->expiryDate(), QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    EXPECT_EQ(session->user.email, QStringLiteral("p@example.com"));

    QJsonObject withoutExpiry = full;
    withoutExpiry.remove("expires_at");
    // Without "expires_at", expiry is now plus "expires_in": 1000 + 3600 = 4600.
    EXPECT_EQ(AuthClientSession::fromJson(withoutExpiry, 1000.0)->expiresAt, 4600.0);
    // Missing any one of these keys gives no session at all.
    for (const char* key : {"access_token", "refresh_token", "expires_in", "user"}) {
        QJsonObject missing = full;
        missing.remove(key);
        EXPECT_FALSE(AuthClientSession::fromJson(missing, 1.0)) << key;
    }
    // A fresh answer expires on our clock, whatever the service's clock says.
    EXPECT_EQ(AuthClientSession::fromAnswer(full, 1000.0)->expiresAt, 4600.0);
    EXPECT_EQ(AuthClientSession::fromAnswer(withoutExpiry, 1000.0)->expiresAt, 4600.0);
    QJsonObject badUser = full;
    badUser.insert("user", QJsonObject{{"id", "not-a-uuid"}});
    // A user whose id is not a UUID makes the whole session invalid.
    EXPECT_FALSE(AuthClientSession::fromJson(badUser, 1.0));
}

}  // namespace
