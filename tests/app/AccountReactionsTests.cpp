// The application state's reactions to sign-in changes and the triggers of
// the history sync, against the real store and a backend on loopback.

#include "app/CompactionScheduler.h"
#include "app/NetworkPathMonitor.h"
#include "appstate/AdministratorFlag.h"
#include "appstate/AppState.h"
#include "appstate/QuietShellHooks.h"
#include "support/TemporaryFolderScope.h"
#include "authflow/AppReviewAccount.h"
#include "authflow/AuthLocalStorage.h"
#include "authflow/AuthStore.h"
#include "online/CloudHistorySyncService.h"
#include "online/FeatureRequestCollectionService.h"
#include "online/StoredFeatureRequestCompletions.h"
#include "platform/HttpClient.h"
#include "platform/UserDefaults.h"
#include "storage/HistoryService.h"
#include "storage/SettingsService.h"
#include "storage/StorageService.h"
#include "storage/StoreIdentity.h"
#include "support/FakeSessionService.h"
#include "support/LogCapture.h"
#include "support/MemoryAuthStorage.h"
#include "support/PostgrestLoopbackServer.h"
#include "support/TestMain.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <sqlite3.h>

#include <map>

using namespace alignetta;
using test::FakeSessionService;
using test::MemoryAuthStorage;
using test::NoLoginItem;
using test::PostgrestLoopbackServer;
using test::processEventsUntil;

namespace {

// The scope the store switches to once kUserID signs in: the same ID, lower-case and without
// braces.
const QUuid kUserID("{7D6C5B4A-3928-4716-A5B4-C3D2E1F0A9B8}");
const QString kUserScope = "7d6c5b4a-3928-4716-a5b4-c3d2e1f0a9b8";
// Stored in the defaults as the app-review account's ID. That account's scope is this ID without
// braces.
const QUuid kReviewID("{11111111-2222-3333-4444-555555555555}");
const QString kDevice = "device-1";
// Backend paths whose GET requests the tests count. Each sync run begins with a read of the
// summaries path.
const QString kSummariesPath = "/rest/v1/alignetta_hourly_summaries";
const QString kCampaignsPath = "/rest/v1/alignetta_feedback_campaigns";
const QString kCollectionsPath = "/rest/v1/alignetta_feature_request_collections";

// Wires a real AppState to storage in a temporary folder, a sign-in store over a loopback
// PostgREST server, and a feature-request service on the same server. `reactions` counts every
// authStateChanged, which is how the helpers tell that the state has reacted.
class AccountReactionsTest : public ::testing::Test {
protected:
    AccountReactionsTest() {
        // token-1, the token every test session carries, belongs to kUserID on this server.
        server.addTable(PostgrestLoopbackServer::hourlySummariesTable());
        server.addTable(PostgrestLoopbackServer::hourlySummaryDeletionsTable());
        server.addUser("token-1", kUserID);
        // A fixed device ID makes the signed-out scope "local:device-1".
        defaults.setString(storeidentity::deviceIDKey, kDevice);
        defaults.setString(authflow::kAppReviewUserIDKey, kReviewID.toString(QUuid::WithoutBraces));
        defaults.setString(authflow::kAppReviewEmailAddressKey, "review@example.com");
        storage = std::make_shared<StorageService>(tmp.filePath("posture.db"), defaults);
        settings = std::make_shared<SettingsService>(storage);

        authflow::SupabaseAuthServiceEnvironment environment;
        // Sessions are kept in memory only, so each fixture starts with no stored sign-in.
        environment.clientOptions.storage = std::make_shared<MemoryAuthStorage>();
        environment.clientOptions.autoRefreshToken = false;
        environment.defaults = &defaults;
        authflow::AuthFlowConfiguration configuration{server.baseUrl(), server.projectKey(),
                                                      QUrl("alignetta://auth/callback"), "Alignetta"};
        authStore = std::make_shared<authflow::AuthStore>(
            std::make_shared<authflow::SupabaseAuthService>(configuration, nullptr, environment));

        FeatureRequestCollectionService::Dependencies featureDependencies;
        featureDependencies.deviceID = [] { return kDevice; };
        featureRequests = std::make_shared<FeatureRequestCollectionService>(
            std::make_shared<StoredFeatureRequestCompletions>(storage),
            AuthProjectConfiguration{server.baseUrl(), server.projectKey()}, featureDependencies);
        // One campaign and no stored answers, so a campaign refresh finds something and an answer
        // lookup finds nothing.
        server.http().respond("GET", kCampaignsPath, test::LoopbackResponse::json(200, R"([{"collection_key":"2026-q1",
            "title":"What next?","prompt_text":"Pick ideas","helper_text":null,"options_json":[{"id":"a","title":"A"}]}])"));
        server.http().respond("GET", kCollectionsPath, test::LoopbackResponse::json(200, "[]"));

        AppState::Dependencies dependencies;
        dependencies.loginItem = std::make_shared<NoLoginItem>();
        dependencies.administratorFlag = std::make_shared<AdministratorFlag>(defaults, QSet<QString>(), sharedHttpClient());
        dependencies.defaults = defaultsFile;
        state = std::make_unique<AppState>(session, settings, nullptr, std::make_shared<HistoryService>(storage), nullptr,
                                           nullptr, featureRequests, storage, nullptr, nullptr, authStore,
                                           AuthProjectConfiguration{server.baseUrl(), server.projectKey()}, std::nullopt,
                                           std::move(dependencies));
        // Connected before the first wait, so the store's initial loading state is the first
        // reaction counted.
        QObject::connect(state.get(), &AppState::authStateChanged, [this] { ++reactions; });
        // Tests begin only after that first state has arrived.
        processEventsUntil([&] { return reactions > 0; });  // the store's first state (loading)
    }

    authflow::AuthClientSession sessionFor(const QUuid& id) const {
        authflow::AuthClientSession session;
        session.accessToken = "token-1";
        session.tokenType = "bearer";
        session.refreshToken = "refresh-1";
        // Valid for an hour from now, so it does not expire during a test.
        session.expiresAt = QDateTime::currentSecsSinceEpoch() + 3600;
        session.user.id = id;
        session.user.email = "someone@example.com";
        return session;
    }
    void signIn() { publish([&] { authStore->authService().applySession(sessionFor(kUserID)); }); }
    void signOut() { publish([&] { authStore->authService().applyAuthEvent(std::nullopt); }); }
    // Publishes through the sign-in store and waits until the application state has reacted.
    void publish(const std::function<void()>& change) {
        // The count is taken before the change, so only a reaction to this change ends the wait.
        // The ASSERT fails the test if none arrives in time.
        const int before = reactions;
        change();
        ASSERT_TRUE(processEventsUntil([&] { return reactions > before; }));
    }

    std::optional<QString> scope() const { return defaults.string(storeidentity::currentHistoryScopeIDKey); }
    // Counts GETs to `path`. When a bearer is given, only requests that sent that token are
    // counted.
    int requestsTo(const QString& path, const QByteArray& bearer = {}) {
        int count = 0;
        for (const auto& request : server.http().requests())
            if (request.method == "GET" && request.path == path &&
                (bearer.isEmpty() || request.header("Authorization") == "Bearer " + bearer))
                ++count;
        return count;
    }
    // Each sync run starts by reading the account's summaries.
    int runsStarted() { return requestsTo(kSummariesPath); }
    bool waitForRuns(int count) {
        return processEventsUntil([&] { return runsStarted() >= count; }, 10000);
    }
    // Samples of the current scope, one a minute from the start of the hour two hours ago.
    void record(int minutes) {
        // Samples start at the top of the hour two hours back. At 14:37 they run 12:00, 12:01 and
        // onwards, all inside one hourly row for up to 60 minutes.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QDateTime hour(now.date(), QTime(now.time().hour(), 0), QTimeZone::utc());
        std::vector<PostureSample> samples;
        const QUuid sessionID = QUuid::createUuid();
        for (int minute = 0; minute < minutes; ++minute) {
            PostureSample sample;
            sample.id = QUuid::createUuid();
            sample.sessionId = sessionID;
            sample.timestamp = hour.addSecs(-7200 + 60LL * minute);
            // Each sample is filed under whatever scope the store is on when it is recorded.
            sample.accountScopeID = storage->currentHistoryScopeID();
            sample.postureStrain = 30;
            sample.severity = SeverityLevel::forStrain(30);
            sample.landmarkConfidence = 0.9;
            samples.push_back(sample);
        }
        storage->insertSamples(samples);
    }
    // Sample minutes filed under a scope, over every hourly row of this device.
    int sampleMinutes(const QString& scopeID) const {
        // Only unsynced rows are summed, so rows already uploaded add nothing.
        int total = 0;
        for (const HourlyAggregate& row : storage->unsyncedHourlyAggregates(scopeID, kDevice, 168)) total += row.sampleCount;
        return total;
    }

    // Declared first because the defaults file and the database path are built from it; it is also
    // destroyed last.
    test::TemporaryFolderScope tmp;
    // Shared: the fixture reads it through `defaults`, and AppState receives the same object.
    std::shared_ptr<UserDefaults> defaultsFile = std::make_shared<UserDefaults>(tmp.filePath("defaults.conf"));
    UserDefaults& defaults = *defaultsFile;
    PostgrestLoopbackServer server;
    std::shared_ptr<StorageService> storage;
    std::shared_ptr<SettingsService> settings;
    std::shared_ptr<FakeSessionService> session = std::make_shared<FakeSessionService>();
    std::shared_ptr<authflow::AuthStore> authStore;
    std::shared_ptr<FeatureRequestCollectionService> featureRequests;
    std::unique_ptr<AppState> state;
    int reactions = 0;
};

// Before the store settles, no scope is written and a sync request starts no run.
TEST_F(AccountReactionsTest, WhileLoadingNothingIsWrittenAdoptedOrSynced) {
    EXPECT_EQ(state->authState(), authflow::AuthState::loading());
    EXPECT_FALSE(scope().has_value());
    state->requestCloudHistorySync();
    // A condition that never holds just runs the event loop for 200 ms.
    processEventsUntil([&] { return false; }, 200);
    EXPECT_EQ(runsStarted(), 0);
}

TEST_F(AccountReactionsTest, SignInMovesTheDeviceHistoryOnceSyncsItAndSignOutReturnsToTheLocalScope) {
    // Signing out sets the device's local scope. The 12 minutes land there, and nothing syncs
    // while signed out.
    signOut();
    EXPECT_EQ(scope(), "local:" + kDevice);
    record(12);
    ASSERT_EQ(sampleMinutes("local:" + kDevice), 12);
    EXPECT_EQ(runsStarted(), 0);

    const QUuid tokenBefore = state->historyRefreshToken();
    int tokens = 0;
    QObject::connect(state.get(), &AppState::historyRefreshTokenChanged, [&] { ++tokens; });
    // The sign-in reaction moves the local rows to the account and starts a sync.
    signIn();
    EXPECT_EQ(tokens, 2);  // the reaction's, then the adoption's
    EXPECT_EQ(scope(), kUserScope);
    EXPECT_NE(state->historyRefreshToken(), tokenBefore);
    ASSERT_TRUE(waitForRuns(1));
    // The adopted hour reaches the backend under the account.
    ASSERT_TRUE(processEventsUntil([&] { return server.rows("alignetta_hourly_summaries").size() == 1; }, 10000));
    EXPECT_EQ(server.rows("alignetta_hourly_summaries").at(0).toObject().value("user_id").toString(), kUserScope);
    // The local scope is now empty, because its rows moved to the account.
    EXPECT_EQ(sampleMinutes("local:" + kDevice), 0);

    // The same state again runs every step again; nothing is moved twice.
    const QUuid tokenAfterSignIn = state->historyRefreshToken();
    // A second sign-in with the same session reruns every step, with a new token and a second run.
    signIn();
    EXPECT_NE(state->historyRefreshToken(), tokenAfterSignIn);
    ASSERT_TRUE(waitForRuns(2));
    ASSERT_TRUE(processEventsUntil([&] { return storage->unsyncedHourlyAggregates(kUserScope, kDevice, 168).empty(); }, 10000));
    std::int64_t minutes = 0;
    for (const HourlyAggregate& row : storage->hourlyAggregates(QDateTime::currentDateTimeUtc().addDays(-1),
                                                                 QDateTime::currentDateTimeUtc()))
        minutes += row.sampleCount;
    // 12 and not 24, because the second adoption found nothing left to move.
    EXPECT_EQ(minutes, 12);
    EXPECT_EQ(server.rows("alignetta_hourly_summaries").at(0).toObject().value("sample_count").toInt(), 12);

    // Back to the local scope. A sync request while signed out leaves the count at two runs.
    signOut();
    EXPECT_EQ(scope(), "local:" + kDevice);
    EXPECT_FALSE(state->isAdminAccount());
    record(3);
    EXPECT_EQ(sampleMinutes("local:" + kDevice), 3);
    state->requestCloudHistorySync();
    processEventsUntil([&] { return false; }, 200);
    EXPECT_EQ(runsStarted(), 2);
}

TEST_F(AccountReactionsTest, AFailedAdoptionIsLoggedWhileTheScopeAndTheSyncMoveOn) {
    test::LogCapture log("AppState");
    int tokens = 0;
    QObject::connect(state.get(), &AppState::historyRefreshTokenChanged, [&] { ++tokens; });
    signOut();
    record(6);
    EXPECT_EQ(tokens, 1);  // the reaction's own

    // A store that cannot take the move: one of the tables it rewrites is gone.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(tmp.filePath("posture.db").toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    // With reminder_events gone, the adoption's rewrite fails.
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE reminder_events", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    signIn();
    // The count was 1 after signing out, and the sign-in reaction makes it 2. A successful
    // adoption would have made it 3.
    EXPECT_EQ(tokens, 2);  // no second token without an adoption
    // The scope still moves to the account, and a run still starts, while the device's rows stay
    // local.
    EXPECT_EQ(scope(), kUserScope);
    EXPECT_EQ(sampleMinutes("local:" + kDevice), 6);  // the device's rows stay where they were
    bool logged = false;
    for (const auto& line : log.lines())
        logged |= line.first == QtCriticalMsg && line.second.startsWith("Local history adoption failed:");
    EXPECT_TRUE(logged);
    EXPECT_TRUE(waitForRuns(1));
}

TEST_F(AccountReactionsTest, EveryTriggerCancelsTheRunInFlightAndStartsANewOne) {
    // Every first answer is slow, so each run is still waiting when the next trigger comes.
    test::LogCapture log("AppState");
    const auto failedRuns = [&] {
        int count = 0;
        for (const auto& line : log.lines())
            if (line.second.startsWith("Cloud hourly history sync failed:")) ++count;
        return count;
    };
    // Summaries reads answer slowly, so each run is still waiting when the next trigger arrives.
    server.http().respond("GET", kSummariesPath, test::LoopbackResponse{200, {}, "[]", 1500});
    signIn();
    ASSERT_TRUE(waitForRuns(1));
    state->requestCloudHistorySync();
    ASSERT_TRUE(waitForRuns(2));

    // Network reports: only a usable path asks for a run.
    NetworkPathMonitor monitor([&] { state->requestCloudHistorySync(); });
    // Disconnected and Local paths ask for nothing; only Online starts the third run.
    monitor.handlePathUpdate(QNetworkInformation::Reachability::Disconnected);
    monitor.handlePathUpdate(QNetworkInformation::Reachability::Local);
    processEventsUntil([&] { return false; }, 200);
    EXPECT_EQ(runsStarted(), 2);
    monitor.handlePathUpdate(QNetworkInformation::Reachability::Online);
    ASSERT_TRUE(waitForRuns(3));

    // The end of a compaction asks for one too.
    CompactionScheduler::Hooks hooks;
    // The compaction runs on the real store. Its after hook requests the fourth run.
    hooks.compact = [store = storage](const QDateTime& cutoff) { store->compact(cutoff); };
    hooks.afterCompaction = [&] { state->requestCloudHistorySync(); };
    CompactionScheduler compaction(std::move(hooks));
    compaction.start();
    ASSERT_TRUE(waitForRuns(4));
    // The three runs that were replaced end as cancelled; the last one completes.
    EXPECT_TRUE(processEventsUntil([&] { return failedRuns() == 3; }));
    // Waits up to 2500 ms for a fifth run or a fourth failure. Neither should come, which shows
    // the last run completed.
    processEventsUntil([&] { return runsStarted() > 4 || failedRuns() > 3; }, 2500);
    EXPECT_EQ(failedRuns(), 3);
    EXPECT_EQ(runsStarted(), 4);
}

TEST_F(AccountReactionsTest, EverySignInStateRefreshesTheCampaignAndThenWhetherThisUserAnsweredIt) {
    // At launch the initialiser's refresh and the one of the first (loading)
    // state: the campaign twice, but no answer to look up while nobody is signed in.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(kCampaignsPath) == 2; }));
    ASSERT_TRUE(processEventsUntil([&] { return featureRequests->activeCampaign().has_value(); }));
    EXPECT_EQ(requestsTo(kCollectionsPath), 0);

    const int campaigns = requestsTo(kCampaignsPath);
    signIn();
    // Each sign-in brings one answer lookup with the session's token and one more campaign fetch.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(kCollectionsPath, "token-1") == 1; }));
    EXPECT_EQ(requestsTo(kCampaignsPath), campaigns + 1);
    signIn();
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(kCollectionsPath, "token-1") == 2; }));
    EXPECT_EQ(requestsTo(kCampaignsPath), campaigns + 2);
}

TEST_F(AccountReactionsTest, TheAppReviewAccountGetsItsScopeAndHistoryButNeverSyncs) {
    signOut();
    record(4);
    // The local 4 minutes move to the review account's scope.
    publish([&] { authStore->authService().startAppReviewSession(); });
    ASSERT_TRUE(state->authState().isAuthenticated());
    EXPECT_EQ(scope(), kReviewID.toString(QUuid::WithoutBraces));
    EXPECT_EQ(sampleMinutes(kReviewID.toString(QUuid::WithoutBraces)), 4);
    // A sync request under the review account starts no run.
    state->requestCloudHistorySync();
    processEventsUntil([&] { return false; }, 300);
    EXPECT_EQ(runsStarted(), 0);
    EXPECT_FALSE(state->isAdminAccount());
}

TEST_F(AccountReactionsTest, InBetweenStatesKeepTheScopeAndStopTheRun) {
    signIn();
    ASSERT_TRUE(waitForRuns(1));
    const int before = runsStarted();
    // Leaves the authenticated state, whether it ends up awaiting a code or failing against this
    // backend.
    authStore->requestEmailCode("someone@example.com");  // awaiting a code, or failed against this backend
    ASSERT_TRUE(processEventsUntil([&] { return !state->authState().isAuthenticated(); }));
    // The scope stays the account's, and a sync request starts nothing.
    EXPECT_EQ(scope(), kUserScope);
    state->requestCloudHistorySync();
    processEventsUntil([&] { return false; }, 300);
    EXPECT_EQ(runsStarted(), before);
}

}  // namespace
