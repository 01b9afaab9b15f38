/*
 * Tests AuthStore, which republishes the auth service's state to subscribers. The fixture builds a
 * store over the fixture's service and records every state its publisher emits. await runs a store
 * method that signals with a plain callback, then pumps events until it fires. The store starts in
 * loading and replays the current state to each new subscriber. It turns failures into failed
 * states with fixed texts while the service keeps its own state, and it no longer publishes once
 * destroyed.
 */
#include "ServiceTestSupport.h"

#include "authflow/AuthStore.h"

using namespace alignetta;
using namespace alignetta::authflow;
using namespace alignetta::test;

namespace {

class AuthStoreTest : public ServiceFixture {
protected:
    std::unique_ptr<AuthStore> store;
    std::vector<AuthState> published;
    // Kept as a member so the subscription is held for the whole test.
    Cancellable subscription;

    void SetUp() override {
        ServiceFixture::SetUp();
        store = std::make_unique<AuthStore>(service);
        // Subscribing delivers the current state right away, so published begins with loading.
        subscription = store->statePublisher().subscribe([this](const AuthState& s) { published.push_back(s); });
    }

    // Store calls report no result, unlike run, so the test only waits for the callback and then
    // inspects state.
    template <typename Call>
    void await(Call call) {
        bool done = false;
        call([&] { done = true; });
        ASSERT_TRUE(processEventsUntil([&] { return done; }));
    }

    // Starting with no stored session takes the store from loading to signedOut.
    void startStore() {
        await([&](auto done) { store->start(done); });
        settle();
    }
};

TEST_F(AuthStoreTest, IsLoadingUntilStartedAndGivesNewSubscribersTheCurrentState) {
    EXPECT_EQ(store->state(), AuthState::loading());
    EXPECT_EQ(published, std::vector<AuthState>{AuthState::loading()});
    startStore();
    EXPECT_EQ(store->state(), AuthState::signedOut());
    std::vector<AuthState> late;
    Cancellable lateSubscription = store->statePublisher().subscribe([&](const AuthState& s) { late.push_back(s); });
    EXPECT_EQ(late, std::vector<AuthState>{AuthState::signedOut()});
}

TEST_F(AuthStoreTest, CodeFlowPublishesEachReachedStateTwice) {
    startStore();
    published.clear();
    await([&](auto done) { store->requestEmailCode(QStringLiteral("Person@Example.com "), done); });
    const AuthState awaiting = AuthState::awaitingEmailCode(QStringLiteral("person@example.com"));
    EXPECT_EQ(published, (std::vector<AuthState>{awaiting, awaiting}));

    published.clear();
    const QString code = *h.backend.lastCode(QStringLiteral("person@example.com"));
    await([&](auto done) { store->verifyEmailCode(QStringLiteral("person@example.com"), code, done); });
    settle();
    ASSERT_TRUE(store->state().isAuthenticated());
    ASSERT_GE(published.size(), 2u);
    // Every state published after verification equals the final authenticated one. Only a count of
    // at least two is required.
    for (const auto& state : published) EXPECT_EQ(state, store->state());
}

// A wrong code fails only the store, with a fixed text, while the service still awaits a code. A
// new request brings the store back to awaitingEmailCode.
TEST_F(AuthStoreTest, WrongCodeShowsTheFixedTextUntilANewCodeIsRequested) {
    startStore();
    await([&](auto done) { store->requestEmailCode(QStringLiteral("person@example.com"), done); });
    await([&](auto done) { store->verifyEmailCode(QStringLiteral("person@example.com"), QStringLiteral("000000"), done); });
    EXPECT_EQ(store->state(), AuthState::failed(QStringLiteral("That code did not work or has expired.")));
    EXPECT_EQ(service->state(), AuthState::awaitingEmailCode(QStringLiteral("person@example.com")));
    await([&](auto done) { store->requestEmailCode(QStringLiteral("person@example.com"), done); });
    EXPECT_EQ(store->state(), AuthState::awaitingEmailCode(QStringLiteral("person@example.com")));
}

// Backend failures reach the store as failed states carrying the client's text; serverError mode
// shows HTTP status 502. No session is kept in either case.
TEST_F(AuthStoreTest, FailuresOfAGarbledOrFailingBackendBecomeFailedStatesAndStoreNothing) {
    struct Case {
        FakeAuthBackend::Mode mode;
        QString message;
    };
    for (const Case& c : std::vector<Case>{
             {FakeAuthBackend::Mode::garbage, "The sign-in service sent an answer that could not be read."},
             {FakeAuthBackend::Mode::serverError, "The sign-in service refused the request (HTTP status 502)."}}) {
        h.backend.setMode(c.mode);
        await([&](auto done) { store->requestEmailCode(QStringLiteral("person@example.com"), done); });
        EXPECT_EQ(store->state(), AuthState::failed(c.message));
    }
    EXPECT_FALSE(sticky());
    EXPECT_FALSE(h.storedSessionJson());
}

// A URL outside the callback scheme yields false. The store publishes its unchanged signedOut
// state exactly once.
TEST_F(AuthStoreTest, NonCallbackURLReturnsFalseAndAssignsTheUnchangedStateOnce) {
    startStore();
    published.clear();
    bool handled = true;
    await([&](auto done) {
        store->handleCallback(QUrl(QStringLiteral("https://example.com/auth/callback")), [&, done](bool value) {
            handled = value;
            done();
        });
    });
    EXPECT_FALSE(handled);
    EXPECT_EQ(published, std::vector<AuthState>{AuthState::signedOut()});
}

// A failed sign-out puts the store in failed while the service stays authenticated, so the two
// states may differ.
TEST_F(AuthStoreTest, SignOutWithoutNetworkShowsTheClientsTextWhileTheServiceStaysSignedIn) {
    startStore();
    await([&](auto done) { store->requestEmailCode(QStringLiteral("person@example.com"), done); });
    await([&](auto done) {
        store->verifyEmailCode(QStringLiteral("person@example.com"), *h.backend.lastCode(QStringLiteral("person@example.com")), done);
    });
    ASSERT_TRUE(store->state().isAuthenticated());
    h.backend.setMode(FakeAuthBackend::Mode::serverError);
    await([&](auto done) { store->signOut(done); });
    EXPECT_EQ(store->state(), AuthState::failed(QStringLiteral("The sign-in service refused the request (HTTP status 502).")));
    EXPECT_TRUE(service->state().isAuthenticated());
}

// Once the store is destroyed, later service changes no longer reach published, and the service
// keeps working on its own.
TEST_F(AuthStoreTest, ChangesOfAServiceThatOutlivesItsStoreAreDropped) {
    startStore();
    const size_t before = published.size();
    store.reset();
    ASSERT_TRUE(run([&](auto done) { service->requestEmailCode(QStringLiteral("person@example.com"), done); }).ok());
    EXPECT_EQ(published.size(), before);
    EXPECT_EQ(service->state(), AuthState::awaitingEmailCode(QStringLiteral("person@example.com")));
}

}  // namespace
