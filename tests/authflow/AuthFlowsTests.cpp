/*
 * Tests SupabaseAuthService's flows against a fake backend through ServiceFixture. Each test calls
 * a service method with a completion, and run turns that call into its DoneResult. The fake
 * server's recorded requests show what was sent. Sign-in, sign-up, reset and account changes are
 * checked for path, query and body, for the AuthState they leave, and for how refusals map to
 * AuthFlowError values with fixed texts. OAuth tests drive the coordinator from the opened
 * provider page through the callback URL to the token exchange.
 */
#include "ServiceTestSupport.h"

using namespace alignetta;
using namespace alignetta::authflow;
using namespace alignetta::test;

namespace {

class AuthFlowsTest : public ServiceFixture {
protected:
    // Every test here begins with a started service. A test that builds a new service, as the last
    // one does, gets one that was never started and is still loading.
    void SetUp() override {
        ServiceFixture::SetUp();
        startService();
    }

    // back() on an empty list is undefined, so call this only after the test has made a request.
    RecordedRequest lastRequest() { return h.backend.server().requests().back(); }
    // A body that is not a JSON object parses to an empty object. value() then returns undefined,
    // so the comparison fails instead of the parse.
    QJsonObject lastBody() { return QJsonDocument::fromJson(lastRequest().body).object(); }
};

// The address is sent with its typed case. A wrong password and one with a leading space are both
// refused. Every refusal maps to invalidCredentials with one fixed text, so the cause stays
// hidden.
TEST_F(AuthFlowsTest, PasswordSignInSendsTheAddressAsTypedAndHidesTheReason) {
    const QUuid id = h.backend.addUser(QStringLiteral("Person@Example.com"), QStringLiteral("correct horse"));
    ASSERT_TRUE(run([&](auto done) { service->signIn(QStringLiteral("Person@Example.com"), QStringLiteral("correct horse"), done); }).ok());
    EXPECT_EQ(lastRequest().queryValue("grant_type"), "password");
    EXPECT_EQ(lastBody().value("email").toString(), "Person@Example.com");
    ASSERT_TRUE(service->state().isAuthenticated());
    EXPECT_EQ(service->state().user()->id, id);
    EXPECT_TRUE(sticky());

    for (const QString& password : {QStringLiteral("wrong"), QStringLiteral(" correct horse")}) {
        const DoneResult result = run([&](auto done) { service->signIn(QStringLiteral("Person@Example.com"), password, done); });
        EXPECT_EQ(result.error().flowError(), AuthFlowError::invalidCredentials);
        EXPECT_EQ(result.error().description(), "The email or password is incorrect.");
    }
    // Even a server error during sign-in is reported as invalidCredentials rather than as a
    // service fault.
    h.backend.setMode(FakeAuthBackend::Mode::serverError);
    EXPECT_EQ(run([&](auto done) { service->signIn("Person@Example.com", "correct horse", done); }).error().flowError(),
              AuthFlowError::invalidCredentials);
}

// When the answer holds a session, sign-up authenticates at once and sends no redirect_to, in
// either a header or the query. When the backend demands confirmation, the state becomes
// awaitingExternalCallback and nothing is stored.
TEST_F(AuthFlowsTest, SignUpWithASessionSignsInAndOneThatNeedsConfirmationWaits) {
    ASSERT_TRUE(run([&](auto done) { service->signUp(QStringLiteral("first@example.com"), QStringLiteral("long enough"), done); }).ok());
    EXPECT_EQ(lastRequest().path, "/auth/v1/signup");
    EXPECT_FALSE(lastRequest().hasHeader("redirect_to"));
    EXPECT_TRUE(lastRequest().queryValue("redirect_to").isEmpty());
    ASSERT_TRUE(service->state().isAuthenticated());
    EXPECT_EQ(service->state().user()->email, QStringLiteral("first@example.com"));

    // Signs out first so the second sign-up starts without a session.
    ASSERT_TRUE(run([&](auto done) { service->signOut(done); }).ok());
    h.backend.setSignUpNeedsConfirmation(true);
    ASSERT_TRUE(run([&](auto done) { service->signUp(QStringLiteral("second@example.com"), QStringLiteral("long enough"), done); }).ok());
    EXPECT_EQ(service->state(), AuthState::awaitingExternalCallback());
    EXPECT_FALSE(sticky());
    EXPECT_FALSE(h.storedSessionJson());
}

// Refusals are classified by message text without regard to case. "Already exists" wins over
// weak-password wording in the same text. An unknown text gives no flow error and keeps the
// server's wording as the description.
TEST_F(AuthFlowsTest, SignUpRefusalsAreMappedByTheirText) {
    h.backend.addUser(QStringLiteral("taken@example.com"));
    const DoneResult taken = run([&](auto done) { service->signUp("taken@example.com", "long enough", done); });
    EXPECT_EQ(taken.error().flowError(), AuthFlowError::emailAlreadyInUse);
    const DoneResult weak = run([&](auto done) { service->signUp("new@example.com", "short", done); });
    EXPECT_EQ(weak.error().flowError(), AuthFlowError::weakPassword);
    EXPECT_EQ(weak.error().description(), "The password does not meet the minimum strength requirements.");
    // Garbage mode makes the answer unreadable. This becomes a client error with a fixed text and
    // leaves the state signedOut.
    h.backend.setMode(FakeAuthBackend::Mode::garbage);
    const DoneResult garbled = run([&](auto done) { service->signUp("new@example.com", "long enough", done); });
    ASSERT_TRUE(garbled.error().clientError());
    EXPECT_EQ(garbled.error().description(), "The sign-in service sent an answer that could not be read.");
    EXPECT_EQ(service->state(), AuthState::signedOut());

    struct Case {
        const char* text;
        std::optional<AuthFlowError> expected;
    };
    for (const Case& c : std::vector<Case>{
             {"User already registered", AuthFlowError::emailAlreadyInUse},
             {"A user with this email ALREADY EXISTS", AuthFlowError::emailAlreadyInUse},
             {"Already exists; also the password is weak", AuthFlowError::emailAlreadyInUse},
             {"Password should be at least 6 characters.", AuthFlowError::weakPassword},
             {"Signups not allowed for this instance", std::nullopt},
         }) {
        SCOPED_TRACE(c.text);
        const AuthFailure mapped =
            SupabaseAuthService::mapSignUpError(AuthClientError(AuthClientError::Kind::refused, 422, c.text));
        EXPECT_EQ(mapped.flowError(), c.expected);
        if (!c.expected) {
            EXPECT_EQ(mapped.description(), c.text);
        }
    }
    // An AuthFlowError passed to the mapper comes back unchanged.
    EXPECT_EQ(SupabaseAuthService::mapSignUpError(AuthFlowError::notAuthenticated).flowError(), AuthFlowError::notAuthenticated);
}

// Reset sends the configured callback URL as redirect_to in the query, then waits for the external
// callback. A backend failure maps to passwordResetFailed.
TEST_F(AuthFlowsTest, PasswordResetSendsTheCallbackAndWaitsForIt) {
    ASSERT_TRUE(run([&](auto done) { service->resetPassword(QStringLiteral("Person@Example.com"), done); }).ok());
    EXPECT_EQ(lastRequest().path, "/auth/v1/recover");
    EXPECT_EQ(lastRequest().queryValue("redirect_to"), h.callback.toString());
    EXPECT_EQ(lastBody().value("email").toString(), "Person@Example.com");
    EXPECT_EQ(service->state(), AuthState::awaitingExternalCallback());

    h.backend.setMode(FakeAuthBackend::Mode::serverError);
    const DoneResult failed = run([&](auto done) { service->resetPassword(QStringLiteral("person@example.com"), done); });
    EXPECT_EQ(failed.error().flowError(), AuthFlowError::passwordResetFailed);
}

// Without a session both changes fail with notAuthenticated before any request is sent, as the
// unchanged request count shows.
TEST_F(AuthFlowsTest, AccountChangesNeedASessionAndMapTheirRefusals) {
    const int before = h.backend.server().requestCount();
    EXPECT_EQ(run([&](auto done) { service->changeEmail("new@example.com", done); }).error().flowError(), AuthFlowError::notAuthenticated);
    EXPECT_EQ(run([&](auto done) { service->changePassword("long enough", done); }).error().flowError(), AuthFlowError::notAuthenticated);
    EXPECT_EQ(h.backend.server().requestCount(), before);

    h.backend.addUser(QStringLiteral("taken@example.com"));
    signInWithCode(QStringLiteral("person@example.com"));
    const AuthState signedIn = service->state();

    ASSERT_TRUE(run([&](auto done) { service->changeEmail(QStringLiteral("renamed@example.com"), done); }).ok());
    EXPECT_EQ(lastRequest().method, "PUT");
    // The signed-in session's access token goes out as a Bearer token.
    EXPECT_EQ(lastRequest().header("Authorization"), "Bearer " + signedIn.session()->accessToken.toUtf8());
    EXPECT_EQ(lastBody().value("email").toString(), "renamed@example.com");
    // An email change sends the new address with no password field.
    EXPECT_FALSE(lastBody().contains("password"));
    EXPECT_EQ(service->state(), signedIn);  // the old address until the change is confirmed

    EXPECT_EQ(run([&](auto done) { service->changeEmail("taken@example.com", done); }).error().flowError(),
              AuthFlowError::emailChangeFailed);
    ASSERT_TRUE(run([&](auto done) { service->changePassword(QStringLiteral("long enough"), done); }).ok());
    // A password change sends exactly one key, password. A password the backend finds too short
    // maps to weakPassword.
    EXPECT_EQ(lastBody().keys(), QStringList{"password"});
    EXPECT_EQ(run([&](auto done) { service->changePassword("short", done); }).error().flowError(), AuthFlowError::weakPassword);
}

// Sign-in sets the state to awaitingExternalCallback and opens exactly one page,
// /auth/v1/authorize, with the provider and the callback URL as redirect_to.
TEST_F(AuthFlowsTest, OAuthSignInOpensTheProviderPageAndFinishesWithTheCallback) {
    h.backend.addUser(QStringLiteral("octo@example.com"));
    std::optional<DoneResult> result;
    service->signInWithOAuth(AuthProvider::github, [&](DoneResult r) { result.emplace(r); });
    EXPECT_EQ(service->state(), AuthState::awaitingExternalCallback());
    ASSERT_EQ(openedPages.size(), 1u);
    const QUrl page = openedPages[0];
    EXPECT_EQ(page.path(), "/auth/v1/authorize");
    EXPECT_EQ(queryValue(page, "provider"), "github");
    EXPECT_EQ(queryValue(page, "redirect_to"), h.callback.toString());

    // The provider's page redirects to the callback; the desktop hands it to the app.
    const QString code = h.backend.issueAuthCode(QStringLiteral("octo@example.com"), queryValue(page, "code_challenge"));
    // handleCallback reports true for a callback it recognises. The sign-in's own completion
    // arrives separately, so the test pumps events until it has a value.
    const auto handled = awaitValue<Result<bool, AuthFailure>>([&](auto done) {
        service->handleCallback(QUrl(QStringLiteral("alignetta://auth/callback?code=") + code), done);
    });
    ASSERT_TRUE(handled.ok());
    EXPECT_TRUE(handled.value());
    ASSERT_TRUE(processEventsUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->ok()) << result->error().description().toStdString();
    ASSERT_TRUE(service->state().isAuthenticated());
    EXPECT_EQ(service->state().user()->email, QStringLiteral("octo@example.com"));
    EXPECT_TRUE(sticky());
    // Exactly one token request, so the code is exchanged once.
    EXPECT_EQ(h.backend.requestCount(QStringLiteral("/auth/v1/token")), 1);
}

// Neither a cancelled page nor a callback on the wrong route resets the state. The service keeps
// awaiting the callback and makes no token request.
TEST_F(AuthFlowsTest, OAuthSignInFailuresLeaveItWaiting) {
    // Closing the page.
    std::optional<DoneResult> cancelled;
    service->signInWithOAuth(AuthProvider::google, [&](DoneResult r) { cancelled.emplace(r); });
    coordinator.cancel();
    ASSERT_TRUE(processEventsUntil([&] { return cancelled.has_value(); }));
    ASSERT_TRUE(cancelled->error().oauthError());
    EXPECT_EQ(cancelled->error().oauthError()->code(), OAuthSessionError::Code::canceledLogin);
    EXPECT_EQ(service->state(), AuthState::awaitingExternalCallback());

    // A URL of the callback scheme that is not the callback route.
    std::optional<DoneResult> wrongRoute;
    service->signInWithOAuth(AuthProvider::apple, [&](DoneResult r) { wrongRoute.emplace(r); });
    // The coordinator accepts the URL because of its scheme despite the wrong route. The pending
    // sign-in then fails with invalidCallbackURL.
    EXPECT_TRUE(coordinator.handleOpenURL(QUrl(QStringLiteral("alignetta://auth/elsewhere?code=x"))));
    ASSERT_TRUE(processEventsUntil([&] { return wrongRoute.has_value(); }));
    EXPECT_EQ(wrongRoute->error().flowError(), AuthFlowError::invalidCallbackURL);
    EXPECT_EQ(service->state(), AuthState::awaitingExternalCallback());
    EXPECT_EQ(h.backend.requestCount(QStringLiteral("/auth/v1/token")), 0);
}

// Without a scheme the OAuth call fails before any page opens. The rebuilt service was never
// started, so its state is still loading.
TEST_F(AuthFlowsTest, OAuthSignInWithoutACallbackSchemeFailsBeforeAnything) {
    config.callbackURL = QUrl(QStringLiteral("//auth/callback"));
    service = makeService();
    const DoneResult result = run([&](auto done) { service->signInWithOAuth(AuthProvider::github, done); });
    EXPECT_EQ(result.error().flowError(), AuthFlowError::invalidCallbackScheme);
    EXPECT_EQ(result.error().description(), "The callback URL must include a URL scheme.");
    EXPECT_TRUE(openedPages.empty());
    EXPECT_EQ(service->state(), AuthState::loading());
}

}  // namespace
