/*
 * Tests the two history moves on the store. Adoption moves this device's rows, tombstones, samples
 * and reminders from the local scope into a signed-in scope, merging hours and tombstones the
 * target already holds. Deletion removes history and, for a signed-in scope, leaves tombstones for
 * this device's hours. Each operation runs inside one write transaction from the fixture's queue.
 * Triggers added by the tests force a failure partway through to show that every table is rolled
 * back together.
 */
#include "StoreTestSupport.h"

#include "model/CalibrationBaseline.h"
#include "model/CalibrationMetricProfile.h"
#include "storage/HistoryAdoption.h"
#include "storage/HistoryDeletion.h"

#include <gtest/gtest.h>

using namespace alignetta;
using namespace alignetta::test;

namespace {

const QString kDevice = QStringLiteral("device-a");
const QString kLocal = QStringLiteral("local:device-a");
const QString kUser = QStringLiteral("user-1");
const QDateTime kHour = utc(2026, 3, 2, 10);
// A stamp one hour after kHour; tests offset it in seconds to tell which row's value won a merge.
const QDateTime kT = utc(2026, 3, 2, 11);

class Adoption : public ::testing::Test {
protected:
    // Wraps adoptLocalHistory in one write transaction, moving kDevice's data from kLocal into the
    // given scope.
    void adopt(const QString& scope = kUser) {
        store.queue().write([&](Database& db) { history::adoptLocalHistory(db, scope, kDevice); });
    }
    StoreFixture store;
};

TEST_F(Adoption, MergesAnHourTheTargetAlreadyHolds) {
    HourlyAggregate target = aggregateRow(kUser, kDevice, kHour, kT, kT);
    target.sampleCount = 30;
    target.avgPostureStrain = 40;
    HourlyAggregate source = aggregateRow(kLocal, kDevice, kHour, kT.addSecs(60), kT.addSecs(60));
    source.sampleCount = 10;
    source.avgPostureStrain = 20;
    store.insert(target);
    store.insert(source);
    adopt();
    const auto rows = store.aggregates();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, target.id);
    EXPECT_EQ(rows[0].accountScopeID, kUser);
    EXPECT_EQ(rows[0].sampleCount, 40);
    // The merged average is weighted by sample counts: (30 * 40 + 10 * 20) / 40 = 35. The merged
    // row keeps the target's id and the later sourceUpdatedAt, and is marked not yet uploaded.
    EXPECT_DOUBLE_EQ(rows[0].avgPostureStrain, 35);
    EXPECT_EQ(rows[0].activeMinutes, 20);
    EXPECT_EQ(rows[0].sourceUpdatedAt, kT.addSecs(60));
    EXPECT_FALSE(rows[0].lastSyncedAt);
}

// The source row adds zero minutes, so each case's merged minutes are the target's. Ties go to the
// more severe level: 10/10/10 gives red, 10/10/5 gives yellow, only a low count strictly above the
// others gives green, and all zeros give red.
TEST_F(Adoption, SeverityOfAMergedHourFromItsSummedMinutes) {
    struct Case {
        int low, moderate, high;
        SeverityLevel expected;
    } cases[] = {{10, 10, 10, SeverityLevel::red},
                 {10, 10, 5, SeverityLevel::yellow},
                 {11, 10, 5, SeverityLevel::green},
                 {0, 0, 0, SeverityLevel::red}};
    for (const Case& c : cases) {
        StoreFixture fixture;
        HourlyAggregate target = aggregateRow(kUser, kDevice, kHour, kT);
        HourlyAggregate source = aggregateRow(kLocal, kDevice, kHour, kT);
        target.sampleCount = source.sampleCount = 0;
        target.lowStrainMinutes = c.low;
        target.moderateStrainMinutes = c.moderate;
        target.highStrainMinutes = c.high;
        source.lowStrainMinutes = source.moderateStrainMinutes = source.highStrainMinutes = 0;
        fixture.insert(target);
        fixture.insert(source);
        fixture.queue().write([&](Database& db) { history::adoptLocalHistory(db, kUser, kDevice); });
        const HourlyAggregate merged = fixture.aggregates().at(0);
        EXPECT_EQ(merged.dominantSeverity, c.expected) << c.low << " " << c.moderate << " " << c.high;
        // With zero samples on both sides the merged average is 0.
        EXPECT_EQ(merged.avgPostureStrain, 0.0);
    }
}

TEST_F(Adoption, MovesRowsTombstonesSamplesAndRemindersOfTheLocalScope) {
    // The moved row ends up with a new id but keeps its sourceUpdatedAt, while device-b's local
    // row is left in place.
    const HourlyAggregate moved = aggregateRow(kLocal, kDevice, kHour, kT, kT);
    const HourlyAggregate otherDevice = aggregateRow(kLocal, "device-b", kHour, kT);
    store.insert(moved);
    store.insert(otherDevice);
    // Tombstones: the source has the later deletion, the target the later stamp.
    HourlyAggregateDeletionTombstone sourceTombstone = tombstoneRow(kLocal, kDevice, kHour, kT, kT);
    sourceTombstone.deletedAt = kT.addSecs(500);
    HourlyAggregateDeletionTombstone targetTombstone = tombstoneRow(kUser, kDevice, kHour, kT.addSecs(900), kT);
    targetTombstone.deletedAt = kT;
    store.insert(sourceTombstone);
    store.insert(targetTombstone);
    store.insert(sampleAt(kHour, 20, kLocal));
    store.insert(sampleAt(kHour, 20, QStringLiteral("local:device-b")));
    store.insert(reminderAt(kHour, kLocal));

    adopt();

    const auto rows = store.aggregates();
    ASSERT_EQ(rows.size(), 2u);
    const HourlyAggregate& adopted = rows[0].accountScopeID == kUser ? rows[0] : rows[1];
    const HourlyAggregate& left = rows[0].accountScopeID == kUser ? rows[1] : rows[0];
    EXPECT_NE(adopted.id, moved.id);
    EXPECT_EQ(adopted.sourceUpdatedAt, moved.sourceUpdatedAt);
    EXPECT_FALSE(adopted.lastSyncedAt);
    EXPECT_EQ(adopted.sampleCount, moved.sampleCount);
    EXPECT_EQ(left.rowValues(), otherDevice.rowValues());

    const auto tombstones = store.tombstones();
    ASSERT_EQ(tombstones.size(), 1u);
    EXPECT_EQ(tombstones[0].id, targetTombstone.id);
    // The merged tombstone keeps the target's id and takes the later deletedAt from the source and
    // the later sourceUpdatedAt from the target.
    EXPECT_EQ(tombstones[0].deletedAt, kT.addSecs(500));
    EXPECT_EQ(tombstones[0].sourceUpdatedAt, kT.addSecs(900));
    EXPECT_FALSE(tombstones[0].lastSyncedAt);

    const auto samples = store.samples();
    int moveddSamples = 0;
    // Only the sample of this device's local scope moves; the sample in local:device-b stays where
    // it was.
    for (const auto& sample : samples) moveddSamples += sample.accountScopeID == kUser;
    EXPECT_EQ(moveddSamples, 1);
    EXPECT_EQ(store.reminderEvents().at(0).accountScopeID, kUser);

    // A second call finds nothing more to move.
    adopt();
    EXPECT_EQ(store.aggregates().size(), 2u);
    EXPECT_EQ(store.tombstones().size(), 1u);
}

TEST_F(Adoption, FailureLeavesEveryTableAsItWas) {
    for (int i = 0; i < 3; ++i) store.insert(aggregateRow(kLocal, kDevice, kHour.addSecs(3600 * i), kT));
    store.insert(sampleAt(kHour, 20, kLocal));
    // The third moved row meets a NOT NULL it cannot satisfy.
    store.queue().write([](Database& db) {
        // The trigger aborts the third insert into user-1, after two rows have already moved; the
        // checks below show that those two moves, and the sample's move, are undone as well.
        db.execute("CREATE TRIGGER fail_third BEFORE INSERT ON hourly_aggregates WHEN "
                   "(SELECT COUNT(*) FROM hourly_aggregates WHERE accountScopeID = 'user-1') = 2 "
                   "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    });
    EXPECT_THROW(adopt(), DatabaseError);
    for (const auto& row : store.aggregates()) EXPECT_EQ(row.accountScopeID, kLocal);
    EXPECT_EQ(store.samples().at(0).accountScopeID, kLocal);
}

class Deletion : public ::testing::Test {
protected:
    StoreFixture store;
};

// All six aggregate rows go, including device-b's and user-0's, but tombstones are written only
// for the three user-1 hours of device-a. They copy each row's time zone and take deletedAt and
// sourceUpdatedAt from now.
TEST_F(Deletion, SignedInScopeGetsTombstonesForThisDevicesHoursOnly) {
    for (int i = 0; i < 3; ++i) {
        HourlyAggregate row = aggregateRow(kUser, kDevice, kHour.addSecs(3600 * i), kT, kT);
        row.bucketTimeZoneID = QStringLiteral("Asia/Tokyo");
        store.insert(row);
    }
    for (int i = 0; i < 2; ++i) store.insert(aggregateRow(kUser, "device-b", kHour.addSecs(3600 * i), kT));
    store.insert(aggregateRow(QStringLiteral("user-0"), kDevice, kHour, kT));
    // An earlier, already uploaded deletion of the first hour.
    const HourlyAggregateDeletionTombstone earlier = tombstoneRow(kUser, kDevice, kHour, kT.addSecs(-60), kT);
    store.insert(earlier);
    store.insert(sampleAt(kHour, 20, kUser));
    store.insert(reminderAt(kHour, kUser));

    const QDateTime now = utc(2026, 3, 2, 12);
    store.queue().write([&](Database& db) { history::deleteHistory(db, kUser, kDevice, now); });

    EXPECT_TRUE(store.aggregates().empty());
    EXPECT_TRUE(store.samples().empty());
    EXPECT_TRUE(store.reminderEvents().empty());
    const auto tombstones = store.tombstones();
    ASSERT_EQ(tombstones.size(), 3u);
    EXPECT_EQ(tombstones[0].id, earlier.id);
    for (const auto& tombstone : tombstones) {
        EXPECT_EQ(tombstone.sourceDeviceID, kDevice);
        EXPECT_EQ(tombstone.bucketTimeZoneID, QStringLiteral("Asia/Tokyo"));
        EXPECT_EQ(tombstone.deletedAt, now);
        EXPECT_EQ(tombstone.sourceUpdatedAt, now);
        EXPECT_FALSE(tombstone.lastSyncedAt);
    }

    // Nothing left to delete: the pending tombstones stay as they are.
    store.queue().write([&](Database& db) { history::deleteHistory(db, kUser, kDevice, now.addSecs(60)); });
    // With no rows left, the second call writes nothing, so deletedAt keeps the first call's time.
    EXPECT_EQ(store.tombstones().at(1).deletedAt, now);
}

TEST_F(Deletion, LocalScopeWritesNoTombstoneAndAllDataGoes) {
    store.insert(aggregateRow(kLocal, kDevice, kHour, kT));
    CalibrationBaseline baseline;
    baseline.id = QUuid::createUuid();
    baseline.createdAt = kT;
    baseline.setupName = QStringLiteral("Default");
    store.insert(baseline);
    store.insert(CalibrationMetricProfile::fromFrames(QUuid::createUuid(), baseline.id, kT, 3.0, 0, {}));
    // In the local scope no tombstones are written; baselines and settings are removed, while the
    // metric profile row remains, as the query below checks.
    store.queue().write([&](Database& db) { history::deleteAllData(db, kLocal, kDevice, kT); });
    EXPECT_TRUE(store.aggregates().empty());
    EXPECT_TRUE(store.tombstones().empty());
    store.queue().read([](Database& db) {
        EXPECT_FALSE(db.queryOne("SELECT 1 FROM calibration_baselines"));
        EXPECT_FALSE(db.queryOne("SELECT 1 FROM user_settings"));
        EXPECT_TRUE(db.queryOne("SELECT 1 FROM calibration_metric_profiles"));
    });
}

TEST_F(Deletion, FailureLeavesTablesAndTombstonesAsTheyWere) {
    store.insert(aggregateRow(kUser, kDevice, kHour, kT));
    store.insert(reminderAt(kHour, kUser));
    store.queue().write([](Database& db) {
        // Aborting the reminder deletion must also undo the aggregate deletion and the tombstone
        // writes of the same call.
        db.execute("CREATE TRIGGER fail_delete BEFORE DELETE ON reminder_events BEGIN SELECT RAISE(ABORT, 'io'); END");
    });
    EXPECT_THROW(store.queue().write([&](Database& db) { history::deleteHistory(db, kUser, kDevice, kT); }),
                 DatabaseError);
    EXPECT_EQ(store.aggregates().size(), 1u);
    EXPECT_TRUE(store.tombstones().empty());
}

}  // namespace
