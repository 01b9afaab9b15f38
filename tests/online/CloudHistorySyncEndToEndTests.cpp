/*
 * Runs full history sync end to end between two installations of one account. Each Device has its
 * own temporary folder, defaults, real StorageService and CloudHistorySyncService. Both talk to
 * one loopback server that holds the summaries and deletions tables and a user whose token is
 * "token". The Device constructor writes the device ID, a stored signed-in state and the current
 * history scope into defaults before creating the store, so the store starts signed in under the
 * user's scope. Tests record samples, run syncs in a set order and compare each device's hourly
 * history.
 */
#include "model/PostureSample.h"
#include "online/CloudHistorySyncService.h"
#include "platform/UserDefaults.h"
#include "storage/StorageService.h"
#include "storage/StoreIdentity.h"
#include "support/PostgrestLoopbackServer.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <algorithm>
#include <future>
#include <tuple>

using namespace alignetta;
using test::PostgrestLoopbackServer;

namespace {

// The scope is the same UUID as the user, written in lowercase without braces.
const QUuid userID("{7d6c5b4a-3928-4716-a5b4-c3d2e1f0a9b8}");
const QString scope = "7d6c5b4a-3928-4716-a5b4-c3d2e1f0a9b8";

// One installation signed in as the user: its own database and defaults.
struct Device {
    test::TemporaryDirectory folder;
    UserDefaults defaults{folder.filePath("defaults.conf")};
    std::shared_ptr<StorageService> store;
    std::unique_ptr<CloudHistorySyncService> sync;

    Device(const QString& deviceID, PostgrestLoopbackServer& server) {
        defaults.setString(storeidentity::deviceIDKey, deviceID);
        // The stored signed-in state names the scope's ID as the user ID.
        defaults.setData(storeidentity::stickyAuthenticatedStateKey, QStringLiteral(R"({"user":{"id":"%1"}})").arg(scope).toUtf8());
        defaults.setString(storeidentity::currentHistoryScopeIDKey, scope);
        // The store is created only after defaults hold the identity keys above.
        store = std::make_shared<StorageService>(folder.filePath("posture.db"), defaults);
        sync = std::make_unique<CloudHistorySyncService>(AuthProjectConfiguration{server.baseUrl(), server.projectKey()}, store, deviceID);
    }

    // Blocks for up to 30 seconds until the sync callback fires. It returns std::nullopt when the
    // run succeeds.
    std::optional<CloudHistorySyncFailure> run() {
        std::promise<std::optional<CloudHistorySyncFailure>> done;
        auto result = done.get_future();
        // The callback captures the promise by reference, which holds because run waits on the
        // future before returning.
        sync->sync(userID, "token", [&done](std::optional<CloudHistorySyncFailure> failure) { done.set_value(std::move(failure)); });
        EXPECT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        return result.get();
    }

    // Samples of the signed-in scope, one a minute from the hour's start.
    void record(const QDateTime& hour, int minutes, std::int64_t strain) {
        std::vector<PostureSample> samples;
        // All samples from one record call share one new session ID.
        const QUuid session = QUuid::createUuid();
        for (int minute = 0; minute < minutes; ++minute) {
            PostureSample sample;
            sample.id = QUuid::createUuid();
            sample.sessionId = session;
            // Samples are one minute apart, so 20 minutes gives 09:00 to 09:19, all inside one
            // hourly bucket.
            sample.timestamp = hour.addSecs(60LL * minute);
            sample.accountScopeID = scope;
            sample.postureStrain = strain;
            sample.severity = SeverityLevel::forStrain(strain);
            sample.landmarkConfidence = 0.9;
            samples.push_back(sample);
        }
        store->insertSamples(samples);
    }

    // (device, hour, strain) of every row of the scope.
    std::vector<std::tuple<QString, QDateTime, double>> history(const QDateTime& from, const QDateTime& to) {
        std::vector<std::tuple<QString, QDateTime, double>> rows;
        for (const HourlyAggregate& row : store->hourlyAggregates(from, to)) {
            // Hours are converted to UTC so the two devices' rows compare equal whatever time spec
            // the store returns.
            rows.emplace_back(row.sourceDeviceID, row.hourBucket.toUTC(), row.avgPostureStrain);
        }
        // Rows are sorted so that comparing two devices' vectors does not depend on the order the
        // store returns them in.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
};

// Two installations of one account against one backend, each with a real
// store.
class SyncEndToEnd : public ::testing::Test {
protected:
    SyncEndToEnd() {
        server.addTable(PostgrestLoopbackServer::hourlySummariesTable());
        server.addTable(PostgrestLoopbackServer::hourlySummaryDeletionsTable());
        server.addUser("token", userID);
    }

    PostgrestLoopbackServer server;
    // The test day is 09:00 UTC three days back, and the tests query one day either side of it.
    const QDateTime day{QDate::currentDate().addDays(-3), QTime(9, 0), QTimeZone::utc()};
};

// Laptop runs, then desktop, then laptop again, so the laptop picks up the desktop's hour uploaded
// in between. That gives three rows: laptop at 09:00 and 10:00, desktop at 12:00.
TEST_F(SyncEndToEnd, TwoDevicesOfOneAccountConverge) {
    Device laptop("laptop", server);
    Device desktop("desktop", server);
    laptop.record(day, 20, 10);
    laptop.record(day.addSecs(3600), 15, 40);
    desktop.record(day.addSecs(3 * 3600), 30, 70);

    ASSERT_FALSE(laptop.run());
    ASSERT_FALSE(desktop.run());
    ASSERT_FALSE(laptop.run());

    const auto everything = laptop.history(day.addDays(-1), day.addDays(1));
    EXPECT_EQ(everything.size(), 3u);
    EXPECT_EQ(desktop.history(day.addDays(-1), day.addDays(1)), everything);
    // A limit of 168 is far above the rows recorded, so zero means nothing is left unsynced.
    EXPECT_EQ(laptop.store->unsyncedHourlyAggregates(scope, "laptop", 168).size(), 0u);
    EXPECT_EQ(desktop.store->unsyncedHourlyAggregates(scope, "desktop", 168).size(), 0u);
    EXPECT_EQ(server.rows("alignetta_hourly_summaries").size(), 3);
}

// Each device records one hour. deleteHistory on the laptop must become exactly one deletion row
// on the backend. Once synced, that row removes the laptop's hour from the desktop while the
// desktop's own hour stays.
TEST_F(SyncEndToEnd, ADeletionOnOneDeviceRemovesTheHourOnTheOther) {
    Device laptop("laptop", server);
    Device desktop("desktop", server);
    laptop.record(day, 20, 30);
    desktop.record(day.addSecs(3600), 20, 60);
    ASSERT_FALSE(laptop.run());
    ASSERT_FALSE(desktop.run());
    ASSERT_EQ(desktop.history(day.addDays(-1), day.addDays(1)).size(), 2u);

    laptop.store->deleteHistory();
    ASSERT_FALSE(laptop.run());
    ASSERT_FALSE(desktop.run());

    const auto remaining = desktop.history(day.addDays(-1), day.addDays(1));
    ASSERT_EQ(remaining.size(), 1u);
    EXPECT_EQ(std::get<0>(remaining[0]), "desktop");
    // The laptop does not take its deleted hour back from the backend.
    ASSERT_FALSE(laptop.run());
    EXPECT_EQ(laptop.history(day.addDays(-1), day.addDays(1)), remaining);
    EXPECT_EQ(server.rows("alignetta_hourly_summary_deletions").size(), 1);
}

}  // namespace
