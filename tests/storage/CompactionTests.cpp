/*
 * Tests hourly compaction, which folds samples and reminder events older than a cut-off into
 * hourly_aggregates rows for each scope of this device and deletes what it folded. The fixture's
 * writeSamples keeps aggregate rows current as samples arrive, so a row exists before any
 * compaction runs, and late samples keep updating it afterwards. Each compaction runs inside one
 * write transaction from the fixture's queue, with the fixture clock and the current time zone.
 * The tests cover cut-offs on and inside an hour, rows that were already uploaded, rollback on
 * failure and the secure_delete setting.
 */
#include "StoreTestSupport.h"

#include "storage/Compaction.h"

#include <gtest/gtest.h>

using namespace alignetta;
using namespace alignetta::test;

namespace {

const QString kScope = QStringLiteral("local:device-a");
const QString kDevice = QStringLiteral("device-a");
const QDateTime kMidnight = localHour(2026, 3, 2, 0);
// The hour just before kMidnight, so samples placed in it are older than a kMidnight cut-off.
const QDateTime kLastHour = localHour(2026, 3, 1, 23);

class Compaction : public ::testing::Test {
protected:
    void write(const std::vector<PostureSample>& samples, const QString& scope = kScope) {
        store.writeSamples(samples, scope, kDevice);
    }
    void compact(const QDateTime& before) {
        // Running inside queue().write puts the deletes and row writes in one transaction, which
        // the failure test relies on to see nothing change.
        store.queue().write([&](Database& db) {
            hourly::compactSamples(db, before, kDevice, stored::currentTimeZone(), store.clock());
        });
    }
    // `count` samples one second apart from `start`, strain `strain`.
    static std::vector<PostureSample> run(const QDateTime& start, int count, std::int64_t strain) {
        std::vector<PostureSample> samples;
        for (int i = 0; i < count; ++i) samples.push_back(sampleAt(start.addSecs(i), strain));
        return samples;
    }

    StoreFixture store;
};

TEST_F(Compaction, FoldsOlderSamplesAndRemindersAndLeavesTheCutOffInstant) {
    write(run(kLastHour.addSecs(600), 10, 40));
    // A sample exactly at the cut-off stays raw, because only samples before it are folded.
    write({sampleAt(kMidnight, 10)});
    store.insert(reminderAt(kLastHour.addSecs(700), kScope));
    store.insert(reminderAt(kMidnight, kScope));
    // Advancing the clock makes the compaction stamp differ from the write stamp, so
    // sourceUpdatedAt proves which of the two wrote the row last.
    store.clock().advance(std::chrono::minutes(5));

    compact(kMidnight);

    const auto samples = store.samples();
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].timestamp, kMidnight);
    const auto events = store.reminderEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].timestamp, kMidnight);

    const auto rows = store.aggregates();
    // One row for the compacted 23:00 hour and one that writeSamples made for the midnight sample.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].hourBucket, kLastHour);
    EXPECT_EQ(rows[0].sampleCount, 10);
    EXPECT_DOUBLE_EQ(rows[0].avgPostureStrain, 40);
    EXPECT_EQ(rows[0].reminderCount, 1);
    EXPECT_EQ(rows[0].sourceUpdatedAt, store.clock().now());
    EXPECT_FALSE(rows[0].lastSyncedAt);
}

TEST_F(Compaction, OverwritesAnUploadedRowUnderItsIdAndMakesItPending) {
    write(run(kLastHour, 4, 30));
    // Setting lastSyncedAt equal to sourceUpdatedAt marks the row as uploaded.
    store.queue().write([](Database& db) { db.execute("UPDATE hourly_aggregates SET lastSyncedAt = sourceUpdatedAt"); });
    const QUuid id = store.aggregates().at(0).id;
    store.clock().advance(std::chrono::hours(1));
    compact(kMidnight);
    const auto rows = store.aggregates();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, id);
    EXPECT_EQ(rows[0].sampleCount, 4);
    EXPECT_EQ(rows[0].sourceUpdatedAt, store.clock().now());
    // The rewrite keeps the row's id but clears lastSyncedAt, so the row is sent again.
    EXPECT_FALSE(rows[0].lastSyncedAt);
}

TEST_F(Compaction, GroupsByScopeUnderThisDevice) {
    store.insert(sampleAt(kLastHour.addSecs(1), 20, QStringLiteral("local:device-a")));
    store.insert(sampleAt(kLastHour.addSecs(2), 70, QStringLiteral("user-1")));
    const HourlyAggregate theirs = aggregateRow(QStringLiteral("user-1"), QStringLiteral("device-b"), kLastHour,
                                                utc(2026, 3, 1, 23, 59));
    store.insert(theirs);
    compact(kMidnight);
    const auto rows = store.aggregates();
    ASSERT_EQ(rows.size(), 3u);
    int mine = 0;
    for (const HourlyAggregate& row : rows) {
        if (row.sourceDeviceID == kDevice) {
            ++mine;
            EXPECT_EQ(row.sampleCount, 1);
        } else {
            EXPECT_EQ(row.rowValues(), theirs.rowValues());
        }
    }
    // Two rows for device-a, one for each scope, each built from its single sample.
    EXPECT_EQ(mine, 2);
}

TEST_F(Compaction, WithoutOldSamplesWritesNoRowButStillDeletesOldReminders) {
    const HourlyAggregate stored = aggregateRow(kScope, kDevice, kLastHour, utc(2026, 3, 1, 23, 59));
    store.insert(stored);
    store.insert(reminderAt(kLastHour.addSecs(10), kScope));
    compact(kMidnight);
    // Old reminders are deleted even with no samples to fold, and the stored row does not take
    // them into its counts.
    EXPECT_TRUE(store.reminderEvents().empty());
    const auto rows = store.aggregates();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].rowValues(), stored.rowValues());
}

TEST_F(Compaction, FailingRunLeavesEverythingAsItWas) {
    write(run(kLastHour, 3, 30));
    store.insert(reminderAt(kLastHour.addSecs(10), kScope));
    // Every stored aggregate row gets dominantSeverity 'amber'; the compaction that follows is
    // expected to throw DatabaseError, and samples and reminders must still be there.
    store.queue().write([](Database& db) { db.execute("UPDATE hourly_aggregates SET dominantSeverity = 'amber'"); });
    EXPECT_THROW(compact(kMidnight), DatabaseError);
    EXPECT_EQ(store.samples().size(), 3u);
    EXPECT_EQ(store.reminderEvents().size(), 1u);
}

// Compaction frees pages without zeroing them; the connection's own setting
// (zeroing, by default) must be back for every later deletion.
TEST_F(Compaction, LeavesTheConnectionsSecureDeleteSettingAsItWas) {
    // SQLite reports secure_delete as 1 for ON, 0 for OFF and 2 for FAST.
    const std::pair<const char*, qint64> settings[] = {{"ON", 1}, {"OFF", 0}, {"FAST", 2}};
    int day = 0;
    for (const auto& [setting, value] : settings) {
        store.queue().write([&](Database& db) { db.execute(QStringLiteral("PRAGMA secure_delete = ") + setting); });
        // Each round moves a day forward so the rows it compacts are new and not left over from
        // the round before.
        write(run(kLastHour.addDays(day), 3, 30));
        write(run(kMidnight.addDays(day).addSecs(60), 1, 30));  // kept: the cut-off path that keeps rows aside
        compact(kMidnight.addDays(day));
        ++day;
        const qint64 after = store.queue().read(
            [](Database& db) { return db.queryOne("PRAGMA secure_delete")->int64(QStringLiteral("secure_delete")); });
        EXPECT_EQ(after, value) << setting;
    }
}

// A sample buffered before midnight and flushed after the compaction must not
// turn the compacted hour into a figure of the late samples alone.
TEST_F(Compaction, LateSamplesAreFoldedIntoTheCompactedHour) {
    // 100 samples with strain 20, folded by the compaction that follows.
    write(run(kLastHour.addSecs(3000), 100, 20));  // 23:50:00 .. 23:51:39
    compact(kMidnight);

    // Two samples with strain 80 at 23:51:35 and 23:51:36, inside a minute the row already counts,
    // so activeMinutes stays 2 and the average becomes (2000 + 160) / 102, about 21.18.
    write(run(kLastHour.addSecs(3095), 2, 80));  // late, same session and minute as compacted ones
    auto row = store.aggregates().at(0);
    EXPECT_EQ(row.sampleCount, 102);
    EXPECT_NEAR(row.avgPostureStrain, (100 * 20.0 + 2 * 80.0) / 102, 1e-9);
    EXPECT_EQ(row.sessionCount, 1);
    EXPECT_EQ(row.activeMinutes, 2);
    EXPECT_FALSE(row.lastSyncedAt);

    // A second late batch adds only itself.
    write({sampleAt(kLastHour.addSecs(3099), 80)});
    row = store.aggregates().at(0);
    EXPECT_EQ(row.sampleCount, 103);

    // The next compaction keeps the whole hour and deletes the late samples.
    compact(kMidnight.addDays(1));
    row = store.aggregates().at(0);
    EXPECT_EQ(row.sampleCount, 103);
    EXPECT_NEAR(row.avgPostureStrain, (100 * 20.0 + 3 * 80.0) / 103, 1e-9);
    EXPECT_TRUE(store.samples().empty());
}

// A cut-off inside an hour: the samples after it stay raw, and the hour's row
// keeps describing all of them, before and after later rebuilds.
TEST_F(Compaction, CutOffInsideAnHourKeepsTheWholeHourInItsRow) {
    const QDateTime hour = localHour(2026, 3, 1, 22);
    write(run(hour.addSecs(60), 10, 20));
    write(run(hour.addSecs(2400), 10, 60));
    // The cut-off at 22:30 folds the ten 22:01 samples and keeps the ten 22:40 samples raw, yet
    // the row counts all 20.
    compact(hour.addSecs(1800));

    EXPECT_EQ(store.samples().size(), 10u);
    EXPECT_EQ(store.aggregates().at(0).sampleCount, 20);

    write(run(hour.addSecs(3000), 5, 60));
    const HourlyAggregate row = store.aggregates().at(0);
    EXPECT_EQ(row.sampleCount, 25);
    // Five more samples at 22:50 give 25, with average (10 * 20 + 15 * 60) / 25 = 44.
    EXPECT_NEAR(row.avgPostureStrain, (10 * 20.0 + 15 * 60.0) / 25, 1e-9);
}

}  // namespace
