/*
 * Tests the range reads and the hour merge of historyreads against a StoreFixture store, every
 * read going through the store's queue. Hourly rows are read over a half-open range, while
 * reminder and session reads keep a row that lies exactly on the end. todaySamples has only a
 * lower bound and filters by scope. Rows of one hour from several devices come back as one merged
 * row, ordered by hour, whose severity comes from the summed band minutes.
 */
#include "StoreTestSupport.h"

#include "storage/HistoryRangeReads.h"

#include <gtest/gtest.h>

using namespace alignetta;
using namespace alignetta::test;

namespace {

const QString kScope = QStringLiteral("user-1");
// 10:00 UTC; every row and event in these tests is placed relative to this hour.
const QDateTime kHour = utc(2026, 3, 2, 10);

class HistoryRangeReads : public ::testing::Test {
protected:
    // Reads kScope's hourly rows between from and to through the store's queue, the same path each
    // read below takes.
    std::vector<HourlyAggregate> read(const QDateTime& from, const QDateTime& to) {
        return store.queue().read([&](Database& db) { return historyreads::hourlyAggregates(db, kScope, from, to); });
    }
    StoreFixture store;
};

TEST_F(HistoryRangeReads, BoundsOfEachRead) {
    for (int h = 0; h < 3; ++h) store.insert(aggregateRow(kScope, "d", kHour.addSecs(3600 * h), kHour));
    // Rows exist at 10, 11 and 12; reading up to 12:00 returns two, so the end of the range is
    // excluded.
    const auto rows = read(kHour, kHour.addSecs(7200));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].hourBucket, kHour);
    EXPECT_EQ(rows[1].hourBucket, kHour.addSecs(3600));

    store.insert(reminderAt(kHour, kScope));
    store.insert(reminderAt(kHour.addSecs(60), kScope));
    store.insert(reminderAt(kHour.addSecs(61), kScope));
    store.insert(reminderAt(kHour.addSecs(30), QStringLiteral("other")));
    // The end is included here: the reminders at +0 s and +60 s come back, +61 s does not, and the
    // other scope's reminder at +30 s is filtered out.
    const auto events = store.queue().read(
        [&](Database& db) { return historyreads::reminderEvents(db, kScope, kHour, kHour.addSecs(60)); });
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].timestamp, kHour);
    EXPECT_EQ(events[1].timestamp, kHour.addSecs(60));

    for (int i : {0, 1, 2}) {
        Session session;
        session.id = QUuid::createUuid();
        session.startedAt = kHour.addSecs(60 * i);
        session.calibrationId = QUuid::createUuid();
        store.insert(session);
    }
    // Sessions take no scope and also keep the one exactly at the end, leaving out the one at +120
    // s.
    const auto sessions = store.queue().read(
        [&](Database& db) { return historyreads::sessions(db, kHour, kHour.addSecs(60)); });
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[1].startedAt, kHour.addSecs(60));
}

// Only a lower bound applies: the sample 1 ms before midnight stays out, the one 30 hours later
// comes back, and the result is ordered by timestamp, not by insertion.
TEST_F(HistoryRangeReads, TodaySamplesOfTheScopeFromTheStartOfTodayOn) {
    const QDateTime midnight = utc(2026, 3, 2, 0);
    for (const auto& [time, scope] : std::vector<std::pair<QDateTime, QString>>{
             {midnight.addMSecs(-1), kScope},
             {midnight.addSecs(3600 * 30), kScope},  // in the future
             {midnight, kScope},
             {midnight.addSecs(10), QStringLiteral("other")}}) {
        store.insert(sampleAt(time, 20, scope));
    }
    const auto samples =
        store.queue().read([&](Database& db) { return historyreads::todaySamples(db, kScope, midnight); });
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0].timestamp, midnight);
    EXPECT_EQ(samples[1].timestamp, midnight.addSecs(3600 * 30));
}

TEST_F(HistoryRangeReads, SingleRowComesBackAsStoredAndOtherScopesStayOut) {
    const HourlyAggregate row = aggregateRow(kScope, "device-a", kHour, kHour);
    store.insert(row);
    store.insert(aggregateRow(QStringLiteral("other"), "device-a", kHour, kHour));
    const auto rows = read(kHour, kHour.addDays(1));
    ASSERT_EQ(rows.size(), 1u);
    // rowValues compares every stored column, so the row must round-trip unchanged.
    EXPECT_EQ(rows[0].rowValues(), row.rowValues());
}

TEST_F(HistoryRangeReads, RowsOfOneHourFromSeveralDevicesMergeIntoOne) {
    HourlyAggregate a = aggregateRow(kScope, "device-a", kHour, utc(2026, 3, 2, 11), utc(2026, 3, 2, 12));
    a.sampleCount = 10;
    a.avgPostureStrain = 20;
    a.sessionCount = 1;
    HourlyAggregate b = aggregateRow(kScope, "device-b", kHour, utc(2026, 3, 2, 11, 30));
    b.sampleCount = 30;
    b.avgPostureStrain = 40;
    b.avgNeckAngleScore = 90;
    b.sessionCount = 2;
    store.insert(a);
    store.insert(b);
    // Another device's row of the next hour, stored in between.
    store.insert(aggregateRow(kScope, "device-c", kHour.addSecs(3600), kHour));

    // The two rows of 10:00 merge; device-c's row of 11:00 stays separate and sorts after it.
    const auto rows = read(kHour, kHour.addDays(1));
    ASSERT_EQ(rows.size(), 2u);
    const HourlyAggregate& merged = rows[0];
    EXPECT_EQ(merged.sourceDeviceID, QStringLiteral("merged"));
    EXPECT_EQ(merged.accountScopeID, kScope);
    EXPECT_NE(merged.id, a.id);
    EXPECT_NE(merged.id, b.id);
    EXPECT_EQ(merged.sampleCount, 40);
    // Weighted by sample count: (10 × 20 + 30 × 40) / 40 = 35.
    EXPECT_DOUBLE_EQ(merged.avgPostureStrain, 35);
    EXPECT_EQ(merged.sessionCount, 3);
    EXPECT_EQ(merged.activeMinutes, 20);
    EXPECT_EQ(merged.reminderCount, 2);
    EXPECT_EQ(merged.dominantStrainMetric, StrainMetricType::headTilt);
    // The later source update wins, 11:30 over 11:00; only a has a sync stamp, so it is kept.
    EXPECT_EQ(merged.sourceUpdatedAt, utc(2026, 3, 2, 11, 30));
    EXPECT_EQ(merged.lastSyncedAt, utc(2026, 3, 2, 12));
    EXPECT_EQ(rows[1].sourceDeviceID, QStringLiteral("device-c"));
}

// The band with the largest summed minutes wins and a tie goes to the more severe band: 5/5/0
// gives yellow, 5/5/5 and 0/0/0 give red.
TEST(MergeHourlyAggregates, SeverityFromSummedMinutesAndSyncStamps) {
    const QDateTime hour = utc(2026, 3, 2, 10);
    struct Case {
        int low, moderate, high;
        SeverityLevel expected;
    } cases[] = {
        {5, 5, 0, SeverityLevel::yellow},
        {5, 5, 5, SeverityLevel::red},
        {7, 3, 2, SeverityLevel::green},
        {0, 0, 0, SeverityLevel::red},
    };
    for (const Case& c : cases) {
        HourlyAggregate a = aggregateRow("s", "a", hour, hour);
        HourlyAggregate b = aggregateRow("s", "b", hour, hour);
        a.lowStrainMinutes = c.low;
        a.moderateStrainMinutes = c.moderate;
        a.highStrainMinutes = c.high;
        // b adds nothing, so the sums equal a's minutes.
        b.lowStrainMinutes = b.moderateStrainMinutes = b.highStrainMinutes = 0;
        a.sampleCount = b.sampleCount = 0;
        std::map<QDateTime, std::vector<HourlyAggregate>> groups{{hour, {a, b}}};
        const auto merged = historyreads::mergeHourlyAggregates(hour, groups, "s");
        ASSERT_TRUE(merged);
        EXPECT_EQ(merged->dominantSeverity, c.expected) << c.low << " " << c.moderate << " " << c.high;
        EXPECT_EQ(merged->avgPostureStrain, 0.0);  // no samples: every average is 0
        EXPECT_FALSE(merged->lastSyncedAt);
    }
    // An hour missing from the groups yields no row.
    EXPECT_FALSE(historyreads::mergeHourlyAggregates(hour, {}, "s"));
}

}  // namespace
