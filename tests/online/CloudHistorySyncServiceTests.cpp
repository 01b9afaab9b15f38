/*
 * Unit-tests CloudHistorySyncService against a loopback PostgREST-style server, using the
 * in-memory FakeHistoryStore and a manual clock. The asserted order of a run is: download
 * summaries, then deletions; one applyRemoteHistory merge; then passes. Each pass reads up to 168
 * pending aggregates and tombstones for this device and scope, POSTs each non-empty batch, and
 * marks the uploaded rows synced. Passes end when a read finds nothing, or when uploaded rows are
 * still pending. A failed download, merge, encoding or upload ends the run with a failure kind,
 * and cancelling ends it between requests. requestLines and the store's call log are the two
 * traces the tests compare.
 */
#include "online/CloudHistorySyncService.h"
#include "platform/Scheduler.h"
#include "storage/StorageError.h"
#include "storage/StorageServiceProtocol.h"
#include "support/PostgrestLoopbackServer.h"
#include "support/TestMain.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <algorithm>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace alignetta;
using test::LoopbackResponse;
using test::PostgrestLoopbackServer;
using test::RecordedRequest;

namespace {

// The scope is the user's UUID in lowercase; requests must carry the uppercase form in user_id.
const QUuid userID("{3c2d1e0f-9a8b-4c7d-8e6f-5a4b3c2d1e0f}");
const QString scope = "3c2d1e0f-9a8b-4c7d-8e6f-5a4b3c2d1e0f";
const QString upperUserID = "3C2D1E0F-9A8B-4C7D-8E6F-5A4B3C2D1E0F";
const QString summaries = "/rest/v1/alignetta_hourly_summaries";
const QString deletions = "/rest/v1/alignetta_hourly_summary_deletions";
// Base for hour offsets: hour n is firstHour plus n hours.
const QDateTime firstHour(QDate(2025, 1, 1), QTime(0, 0), QTimeZone::utc());

// The history half of the store, in memory: pending means lastSyncedAt absent
// or before sourceUpdatedAt, read oldest hour first. Every call is recorded.
class FakeHistoryStore final : public StorageServiceProtocol {
public:
    // Guards every field, since the service may call the store from a thread other than the
    // test's.
    std::mutex mutex;
    std::vector<HourlyAggregate> aggregates;
    std::vector<HourlyAggregateDeletionTombstone> tombstones;
    // The arguments of each applyRemoteHistory call, in call order. It stays empty when the merge
    // throws.
    std::vector<std::pair<std::vector<HourlyAggregate>, std::vector<HourlyAggregateDeletionTombstone>>> merges;
    // Method names in call order; mark calls also record how many IDs they got.
    QStringList calls;
    bool failMerge = false;
    bool marksStick = true;  // false: a mark leaves the rows pending

    template <typename Row>
    static bool pending(const Row& row) {
        // A row is pending when it was never synced or was synced before its last change. With
        // sourceUpdatedAt 08:59, a mark at 09:00 clears it, and an equal stamp also counts as
        // synced.
        return !row.lastSyncedAt || *row.lastSyncedAt < row.sourceUpdatedAt;
    }

    template <typename Row>
    static std::vector<Row> pendingOf(const std::vector<Row>& rows, const QString& scopeID, const QString& deviceID, int limit) {
        std::vector<Row> result;
        for (const Row& row : rows) {
            if (row.accountScopeID == scopeID && row.sourceDeviceID == deviceID && pending(row)) result.push_back(row);
        }
        std::sort(result.begin(), result.end(), [](const Row& a, const Row& b) { return a.hourBucket < b.hourBucket; });
        if (static_cast<int>(result.size()) > limit) result.resize(static_cast<std::size_t>(limit));
        return result;
    }

    template <typename Row>
    void mark(std::vector<Row>& rows, const std::vector<QUuid>& ids, const QDateTime& date) {
        // With marksStick off, a mark changes nothing, so the marked rows stay pending.
        if (!marksStick) return;
        for (Row& row : rows) {
            // Rows are matched by id and stamped with the date the service passes in.
            if (std::find(ids.begin(), ids.end(), row.id) != ids.end()) row.lastSyncedAt = date;
        }
    }

    std::vector<HourlyAggregate> unsyncedHourlyAggregates(const QString& scopeID, const QString& deviceID, int limit) override {
        std::lock_guard lock(mutex);
        calls << QStringLiteral("unsyncedHourlyAggregates");
        return pendingOf(aggregates, scopeID, deviceID, limit);
    }
    std::vector<HourlyAggregateDeletionTombstone> unsyncedDeletionTombstones(const QString& scopeID, const QString& deviceID,
                                                                             int limit) override {
        std::lock_guard lock(mutex);
        calls << QStringLiteral("unsyncedDeletionTombstones");
        return pendingOf(tombstones, scopeID, deviceID, limit);
    }
    void applyRemoteHistory(const std::vector<HourlyAggregate>& incoming,
                            const std::vector<HourlyAggregateDeletionTombstone>& incomingTombstones) override {
        std::lock_guard lock(mutex);
        calls << QStringLiteral("applyRemoteHistory");
        // Throws before recording, so a failed merge leaves merges unchanged.
        if (failMerge) throw StorageError::databaseUnavailable();
        merges.emplace_back(incoming, incomingTombstones);
    }
    void markHourlyAggregatesSynced(const std::vector<QUuid>& ids, const QDateTime& date) override {
        std::lock_guard lock(mutex);
        calls << QStringLiteral("markHourlyAggregatesSynced %1").arg(ids.size());
        mark(aggregates, ids, date);
    }
    void markDeletionTombstonesSynced(const std::vector<QUuid>& ids, const QDateTime& date) override {
        std::lock_guard lock(mutex);
        calls << QStringLiteral("markDeletionTombstonesSynced %1").arg(ids.size());
        mark(tombstones, ids, date);
    }

    // Counts pending rows across every scope and device, not just the synced ones.
    int pendingAggregates() {
        std::lock_guard lock(mutex);
        return static_cast<int>(std::count_if(aggregates.begin(), aggregates.end(), [](const auto& row) { return pending(row); }));
    }
    int pendingTombstones() {
        std::lock_guard lock(mutex);
        return static_cast<int>(std::count_if(tombstones.begin(), tombstones.end(), [](const auto& row) { return pending(row); }));
    }
    QStringList recordedCalls() {
        std::lock_guard lock(mutex);
        return calls;
    }

    // Not used by the sync.
    [[noreturn]] static void unused() { throw std::logic_error("not used by the sync"); }
    void appendSample(const PostureSample&) override { unused(); }
    void flushSamples() override { unused(); }
    void insertSamples(const std::vector<PostureSample>&) override { unused(); }
    std::vector<PostureSample> todaySamples() override { unused(); }
    std::vector<HourlyAggregate> hourlyAggregates(const QDateTime&, const QDateTime&) override { unused(); }
    int hourlyAggregateCount(const QString&) override { unused(); }
    void applyRemoteHourlyAggregates(const std::vector<HourlyAggregate>&) override { unused(); }
    void adoptLocalHistory(const QString&, const QString&) override { unused(); }
    void compact(const QDateTime&) override { unused(); }
    void saveSession(const Session&) override { unused(); }
    void updateSession(const Session&) override { unused(); }
    std::vector<Session> sessions(const QDateTime&, const QDateTime&) override { unused(); }
    void saveReminderEvent(const ReminderEvent&) override { unused(); }
    void updateReminderEvent(const ReminderEvent&) override { unused(); }
    std::vector<ReminderEvent> reminderEvents(const QDateTime&, const QDateTime&) override { unused(); }
    void saveCalibrationBaseline(const CalibrationBaseline&) override { unused(); }
    void deactivateCalibrationBaselines() override { unused(); }
    std::optional<CalibrationBaseline> activeCalibrationBaseline() override { unused(); }
    void activateCalibrationBaseline(const QUuid&) override { unused(); }
    UserSettings loadSettings() override { unused(); }
    void saveSettings(const UserSettings&) override { unused(); }
    std::optional<FeatureRequestCollectionCompletion> featureRequestCollectionCompletion(const QString&, const QString&) override {
        unused();
    }
    void saveFeatureRequestCollectionCompletion(const FeatureRequestCollectionCompletion&) override { unused(); }
    void deleteHistory() override { unused(); }
    void deleteAllData() override { unused(); }
    void saveCalibrationMetricProfile(const CalibrationMetricProfile&) override { unused(); }
    std::optional<CalibrationMetricProfile> calibrationMetricProfile(const QUuid&) override { unused(); }
    void deleteCalibrationMetricProfiles(const QUuid&) override { unused(); }
};

// Builds an aggregate with no lastSyncedAt, so it starts pending. Hour 167 gives 2025-01-07 23:00,
// since 167 is 6 days and 23 hours. The strain stays within 10 to 59.
HourlyAggregate pendingAggregate(const QString& deviceID, int hour, const QDateTime& updated) {
    HourlyAggregate aggregate;
    aggregate.id = QUuid::createUuid();
    aggregate.accountScopeID = scope;
    aggregate.sourceDeviceID = deviceID;
    aggregate.hourBucket = firstHour.addSecs(3600LL * hour);
    aggregate.bucketTimeZoneID = "UTC";
    aggregate.avgPostureStrain = 10 + hour % 50;
    aggregate.sampleCount = 100 + hour;
    aggregate.activeMinutes = 30;
    aggregate.lowStrainMinutes = 30;
    aggregate.dominantStrainMetric = StrainMetricType::headTilt;
    aggregate.sourceUpdatedAt = updated;
    return aggregate;
}

// Builds a tombstone whose deletion and change stamps are the same instant, with no lastSyncedAt.
HourlyAggregateDeletionTombstone pendingTombstone(const QString& deviceID, int hour, const QDateTime& updated) {
    HourlyAggregateDeletionTombstone tombstone;
    tombstone.id = QUuid::createUuid();
    tombstone.accountScopeID = scope;
    tombstone.sourceDeviceID = deviceID;
    tombstone.hourBucket = firstHour.addSecs(3600LL * hour);
    tombstone.bucketTimeZoneID = "UTC";
    tombstone.deletedAt = updated;
    tombstone.sourceUpdatedAt = updated;
    return tombstone;
}

// One backend with both tables, one user, and a way to wait for a run.
class SyncFixture : public ::testing::Test {
protected:
    SyncFixture() {
        server.addTable(PostgrestLoopbackServer::hourlySummariesTable());
        server.addTable(PostgrestLoopbackServer::hourlySummaryDeletionsTable());
        server.addUser("token", userID);
    }

    // Injects the manual clock so the service's timestamps follow the fixture's fixed time.
    std::unique_ptr<CloudHistorySyncService> makeService(std::shared_ptr<StorageServiceProtocol> storage, const QString& deviceID) {
        CloudHistorySyncService::Dependencies dependencies;
        dependencies.clock = clock;
        return std::make_unique<CloudHistorySyncService>(AuthProjectConfiguration{server.baseUrl(), server.projectKey()},
                                                         std::move(storage), deviceID, dependencies);
    }

    // Runs one sync to its end; the failure, if any.
    static std::optional<CloudHistorySyncFailure> run(CloudHistorySyncService& service, const QString& token = "token") {
        std::promise<std::optional<CloudHistorySyncFailure>> done;
        auto result = done.get_future();
        service.sync(userID, token, [&done](std::optional<CloudHistorySyncFailure> failure) { done.set_value(std::move(failure)); });
        if (result.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "the run did not end";
            return CloudHistorySyncFailure(CloudHistorySyncFailure::Kind::transport, "hung");
        }
        return result.get();
    }

    // Summarises each request as "METHOD path", plus the JSON array length for POSTs, e.g. "POST
    // /rest/v1/alignetta_hourly_summaries 168".
    QStringList requestLines() {
        QStringList lines;
        for (const RecordedRequest& request : server.http().requests()) {
            QString line = QString::fromLatin1(request.method) + u' ' + request.path;
            if (request.method == "POST") line += QStringLiteral(" %1").arg(QJsonDocument::fromJson(request.body).array().size());
            lines << line;
        }
        return lines;
    }

    PostgrestLoopbackServer server;
    // The clock starts at 2025-06-01 09:00 UTC. Rows stamped one minute earlier are cleared by a
    // mark made at now.
    std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>(QDateTime(QDate(2025, 6, 1), QTime(9, 0), QTimeZone::utc()));
    std::shared_ptr<FakeHistoryStore> store = std::make_shared<FakeHistoryStore>();
};

// Even with nothing remote, one merge happens with two empty lists. It is followed by one read of
// each pending kind and no POST.
TEST_F(SyncFixture, NothingRemoteAndNothingPending) {
    auto service = makeService(store, "device-a");
    EXPECT_FALSE(run(*service));
    EXPECT_EQ(requestLines(), QStringList({"GET " + summaries, "GET " + deletions}));
    ASSERT_EQ(store->merges.size(), 1u);
    EXPECT_TRUE(store->merges[0].first.empty());
    EXPECT_TRUE(store->merges[0].second.empty());
    EXPECT_EQ(store->recordedCalls(), QStringList({"applyRemoteHistory", "unsyncedHourlyAggregates", "unsyncedDeletionTombstones"}));
    const RecordedRequest download = server.http().requests().at(0);
    EXPECT_EQ(download.queryValue("user_id"), "eq." + upperUserID);
}

// Aggregates go in newest first to show the store's sort decides order. Pass one sends 168
// aggregates and 5 tombstones. Pass two sends the remaining 32 and no tombstone POST. A third read
// finds nothing and the run ends.
TEST_F(SyncFixture, UploadsInPassesOfAtMost168RowsPerTable) {
    const QDateTime updated = clock->now().addSecs(-60);
    for (int hour = 199; hour >= 0; --hour) store->aggregates.push_back(pendingAggregate("device-a", hour, updated));
    for (int hour = 0; hour < 5; ++hour) store->tombstones.push_back(pendingTombstone("device-a", 300 + hour, updated));
    // Rows of another device or scope never go up from here.
    store->aggregates.push_back(pendingAggregate("device-b", 0, updated));
    HourlyAggregate otherScope = pendingAggregate("device-a", 0, updated);
    otherScope.accountScopeID = "local:device-a";
    store->aggregates.push_back(otherScope);

    auto service = makeService(store, "device-a");
    EXPECT_FALSE(run(*service));

    EXPECT_EQ(requestLines(), QStringList({"GET " + summaries, "GET " + deletions, "POST " + summaries + " 168", "POST " + deletions + " 5",
                                           "POST " + summaries + " 32"}));
    // mid(1) skips the leading applyRemoteHistory entry.
    EXPECT_EQ(store->recordedCalls().mid(1),
              QStringList({"unsyncedHourlyAggregates", "unsyncedDeletionTombstones", "markHourlyAggregatesSynced 168",
                           "markDeletionTombstonesSynced 5", "unsyncedHourlyAggregates", "unsyncedDeletionTombstones",
                           "markHourlyAggregatesSynced 32", "unsyncedHourlyAggregates", "unsyncedDeletionTombstones"}));
    // Only the other device's row and the other scope's row are left.
    EXPECT_EQ(store->pendingAggregates(), 2);  // the other device's and the other scope's
    EXPECT_EQ(store->pendingTombstones(), 0);

    // The first batch holds the oldest hours, each row of this device and user.
    const QJsonArray first = QJsonDocument::fromJson(server.http().requests().at(2).body).array();
    EXPECT_EQ(first.first().toObject().value("hour_bucket").toString(), "2025-01-01T00:00:00.000Z");
    // Hour 167 is the last of the first batch, written in UTC with milliseconds.
    EXPECT_EQ(first.last().toObject().value("hour_bucket").toString(), "2025-01-07T23:00:00.000Z");
    for (const QJsonValue& row : first) {
        EXPECT_EQ(row.toObject().value("device_id").toString(), "device-a");
        EXPECT_EQ(row.toObject().value("user_id").toString(), upperUserID);
    }
    // The server holds exactly this device's 200 rows, so the other device's and other scope's
    // rows were never sent.
    EXPECT_EQ(server.rows("alignetta_hourly_summaries").size(), 200);
    EXPECT_EQ(server.rows("alignetta_hourly_summary_deletions").size(), 5);
}

// Exactly 168 rows give one POST, and the next read is empty, so no empty POST follows. mid(2)
// skips the two downloads.
TEST_F(SyncFixture, ExactlyOneFullBatchOrOnlyTombstones) {
    const QDateTime updated = clock->now().addSecs(-60);
    for (int hour = 0; hour < 168; ++hour) store->aggregates.push_back(pendingAggregate("device-a", hour, updated));
    auto service = makeService(store, "device-a");
    EXPECT_FALSE(run(*service));
    EXPECT_EQ(requestLines().mid(2), QStringList({"POST " + summaries + " 168"}));

    server.http().clearRequests();
    // The aggregates were marked by the first run, so the second run POSTs only the three
    // tombstones.
    for (int hour = 0; hour < 3; ++hour) store->tombstones.push_back(pendingTombstone("device-a", hour, updated));
    EXPECT_FALSE(run(*service));
    EXPECT_EQ(requestLines().mid(2), QStringList({"POST " + deletions + " 3"}));
}

TEST_F(SyncFixture, DownloadedRowsOfEveryDeviceAreMergedUnderTheScope) {
    // hour_bucket here has no milliseconds, and the merged rows show it is accepted.
    const QJsonObject mine{{"user_id", upperUserID},       {"device_id", "device-a"},           {"hour_bucket", "2025-01-01T05:00:00Z"},
                           {"bucket_time_zone_id", "UTC"}, {"avg_posture_strain", 30},          {"avg_forward_head_score", 1},
                           {"avg_body_lean_score", 2},     {"avg_shoulder_rounding_score", 3},  {"avg_neck_angle_score", 4},
                           {"avg_neck_load_lbs", 20.5},    {"sample_count", 10},                {"session_count", 1},
                           {"active_minutes", 5},          {"low_strain_minutes", 0},           {"moderate_strain_minutes", 5},
                           {"high_strain_minutes", 0},     {"dominant_strain_metric", "bodyLean"}, {"reminder_count", 0},
                           {"source_updated_at", "2025-01-01T06:00:00.000Z"}};
    QJsonObject theirs = mine;
    theirs.insert("device_id", "device-b");
    ASSERT_EQ(server.seed("alignetta_hourly_summaries", {mine, theirs}), 201);
    const QJsonObject deletion{{"user_id", upperUserID},       {"device_id", "device-b"},
                               {"hour_bucket", "2025-01-01T07:00:00Z"}, {"bucket_time_zone_id", "UTC"},
                               {"deleted_at", "2025-01-02T00:00:00Z"},   {"source_updated_at", "2025-01-02T00:00:00Z"}};
    ASSERT_EQ(server.seed("alignetta_hourly_summary_deletions", {deletion}), 201);

    auto service = makeService(store, "device-a");
    EXPECT_FALSE(run(*service));
    ASSERT_EQ(store->merges.size(), 1u);
    const auto& [aggregates, tombstones] = store->merges[0];
    ASSERT_EQ(aggregates.size(), 2u);
    QStringList devices;
    for (const HourlyAggregate& aggregate : aggregates) {
        devices << aggregate.sourceDeviceID;
        EXPECT_EQ(aggregate.accountScopeID, scope);
        // Downloaded rows arrive stamped as synced at their own change time, so the store does not
        // treat them as pending uploads.
        EXPECT_EQ(aggregate.lastSyncedAt, aggregate.sourceUpdatedAt);
        // A dominantSeverity of yellow is asserted for these rows, whose avg_posture_strain is 30.
        EXPECT_EQ(aggregate.dominantSeverity, SeverityLevel::yellow);
    }
    devices.sort();
    EXPECT_EQ(devices, QStringList({"device-a", "device-b"}));
    ASSERT_EQ(tombstones.size(), 1u);
    EXPECT_EQ(tombstones[0].hourBucket, firstHour.addSecs(7 * 3600));
    EXPECT_EQ(tombstones[0].accountScopeID, scope);
}

// Each case gets a fresh backend with one GET route overridden, but the store is shared across
// cases. A summaries failure stops after 1 request; a deletions failure stops after 2. An empty
// description always matches contains. The store must never be called in any case.
TEST_F(SyncFixture, RefusedOrMalformedDownloadMergesNothing) {
    const QDateTime updated = clock->now().addSecs(-60);
    store->aggregates.push_back(pendingAggregate("device-a", 1, updated));
    struct Case {
        const char* name;
        QString path;
        LoopbackResponse response;
        int requests;
        CloudHistorySyncFailure::Kind kind;
        QString description;
    };
    const std::vector<Case> cases = {
        {"summaries 401", summaries, LoopbackResponse::json(401, R"({"message":"JWT expired"})"), 1,
         CloudHistorySyncFailure::Kind::syncFailed, "Hourly history sync failed with status 401."},
        {"deletions 503", deletions, LoopbackResponse::text(503, "busy"), 2, CloudHistorySyncFailure::Kind::syncFailed,
         "Hourly history sync failed with status 503."},
        {"summaries not an array", summaries, LoopbackResponse::json(200, R"({"rows":[]})"), 1, CloudHistorySyncFailure::Kind::decoding,
         ""},
        {"deletion with a bad date", deletions,
         LoopbackResponse::json(200, R"([{"device_id":"b","hour_bucket":"2025-01-31 12:00:00","bucket_time_zone_id":"UTC",
             "deleted_at":"2025-01-31T12:00:00Z","source_updated_at":"2025-01-31T12:00:00Z"}])"),
         2, CloudHistorySyncFailure::Kind::decoding, "Invalid ISO8601 date: 2025-01-31 12:00:00"},
    };
    for (const Case& c : cases) {
        PostgrestLoopbackServer backend;  // fresh routes for each case
        backend.addTable(PostgrestLoopbackServer::hourlySummariesTable());
        backend.addTable(PostgrestLoopbackServer::hourlySummaryDeletionsTable());
        backend.addUser("token", userID);
        backend.http().respond("GET", c.path, c.response);
        CloudHistorySyncService::Dependencies dependencies;
        dependencies.clock = clock;
        CloudHistorySyncService caseService(AuthProjectConfiguration{backend.baseUrl(), backend.projectKey()}, store, "device-a", dependencies);
        const auto failure = run(caseService);
        ASSERT_TRUE(failure) << c.name;
        EXPECT_EQ(failure->kind(), c.kind) << c.name;
        EXPECT_TRUE(failure->localizedDescription().contains(c.description)) << c.name << ": " << failure->localizedDescription().toStdString();
        EXPECT_EQ(backend.http().requestCount(), c.requests) << c.name;
        EXPECT_TRUE(store->merges.empty()) << c.name;
        EXPECT_EQ(store->pendingAggregates(), 1) << c.name;
    }
    // An empty call log shows every case failed before the merge and before any pending read.
    EXPECT_TRUE(store->recordedCalls().isEmpty());
}

// A 500 on the summaries POST fails the run with syncFailed(500). The deletions POST never goes
// out, and nothing is marked.
TEST_F(SyncFixture, RefusedUploadMarksNothingAndStopsThePass) {
    const QDateTime updated = clock->now().addSecs(-60);
    for (int hour = 0; hour < 3; ++hour) store->aggregates.push_back(pendingAggregate("device-a", hour, updated));
    store->tombstones.push_back(pendingTombstone("device-a", 10, updated));
    server.http().respond("POST", summaries, LoopbackResponse::json(500, R"({"message":"boom"})"));
    auto service = makeService(store, "device-a");
    const auto failure = run(*service);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->syncError(), CloudHistorySyncError::syncFailed(500));
    EXPECT_EQ(requestLines().last(), "POST " + summaries + " 3");
    EXPECT_EQ(store->pendingAggregates(), 3);
    EXPECT_EQ(store->pendingTombstones(), 1);
    EXPECT_FALSE(store->recordedCalls().join(' ').contains("mark"));
}

// A throwing merge gives a storage failure after only the two downloads. A NaN in an aggregate
// then gives an encoding failure before any POST, and the row stays pending.
TEST_F(SyncFixture, StoreAndEncodingFailuresEndTheRun) {
    store->failMerge = true;
    auto service = makeService(store, "device-a");
    auto failure = run(*service);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), CloudHistorySyncFailure::Kind::storage);
    EXPECT_EQ(requestLines().size(), 2);

    store->failMerge = false;
    HourlyAggregate broken = pendingAggregate("device-a", 0, clock->now().addSecs(-60));
    broken.avgNeckLoadLbs = std::numeric_limits<double>::quiet_NaN();
    store->aggregates.push_back(broken);
    server.http().clearRequests();
    failure = run(*service);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), CloudHistorySyncFailure::Kind::encoding);
    // clearRequests runs before the second run, so these two lines are that run's downloads.
    EXPECT_EQ(requestLines().size(), 2);  // nothing was sent
    EXPECT_EQ(store->pendingAggregates(), 1);
}

// A store whose marks do not clear the rows (a stamp ahead of the clock on a
// store that marks with the date) must not keep the run going for ever.
TEST_F(SyncFixture, RowsStillPendingAfterTheirUploadEndTheRun) {
    // Marks leave rows pending, and their change stamps are two days ahead of the clock. Each
    // batch must still be sent once, and the run must end without error.
    store->marksStick = false;
    const QDateTime future = clock->now().addDays(2);
    for (int hour = 0; hour < 2; ++hour) store->aggregates.push_back(pendingAggregate("device-a", hour, future));
    store->tombstones.push_back(pendingTombstone("device-a", 5, future));
    auto service = makeService(store, "device-a");
    EXPECT_FALSE(run(*service));
    EXPECT_EQ(requestLines().mid(2), QStringList({"POST " + summaries + " 2", "POST " + deletions + " 1"}));
}

// The first summaries POST is answered only after 2 seconds. Cancelling after three requests must
// finish the run at once, and later nothing may be sent or marked.
TEST_F(SyncFixture, CancellingStopsBetweenRequests) {
    const QDateTime updated = clock->now().addSecs(-60);
    for (int hour = 0; hour < 200; ++hour) store->aggregates.push_back(pendingAggregate("device-a", hour, updated));
    store->tombstones.push_back(pendingTombstone("device-a", 500, updated));
    LoopbackResponse slow;
    slow.status = 201;
    slow.delayMs = 2000;
    server.http().respond("POST", summaries, slow);

    auto service = makeService(store, "device-a");
    std::promise<std::optional<CloudHistorySyncFailure>> done;
    auto result = done.get_future();
    // sync returns a task whose cancel ends the run.
    auto task = service->sync(userID, "token", [&done](std::optional<CloudHistorySyncFailure> failure) { done.set_value(failure); });
    ASSERT_TRUE(server.http().waitForRequests(3));  // two downloads, then the first upload waits
    task->cancel();
    // A one-second limit, well under the two-second delay, shows that cancellation does not wait
    // for the pending answer.
    ASSERT_EQ(result.wait_for(std::chrono::seconds(1)), std::future_status::ready);  // long before the answer
    const auto failure = result.get();
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->isCancellation());
    EXPECT_EQ(failure->localizedDescription(), "The request was cancelled.");

    // The answer arriving later changes nothing: the batch stays pending and
    // no further request goes out.
    std::this_thread::sleep_for(std::chrono::milliseconds(2300));
    EXPECT_EQ(server.http().requestCount(), 3);
    EXPECT_EQ(store->pendingAggregates(), 200);
    EXPECT_EQ(store->pendingTombstones(), 1);
    EXPECT_FALSE(store->recordedCalls().join(' ').contains("mark"));

    // A task cancelled at once ends with the cancellation too.
    std::promise<std::optional<CloudHistorySyncFailure>> second;
    auto secondResult = second.get_future();
    auto cancelled = service->sync(userID, "token", [&second](std::optional<CloudHistorySyncFailure> failure) { second.set_value(failure); });
    // This task is cancelled right after it starts; it must still complete its callback with a
    // cancellation.
    cancelled->cancel();
    ASSERT_EQ(secondResult.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    const auto secondFailure = secondResult.get();
    ASSERT_TRUE(secondFailure);
    EXPECT_TRUE(secondFailure->isCancellation());
    EXPECT_FALSE(store->recordedCalls().join(' ').contains("mark"));
}

}  // namespace
