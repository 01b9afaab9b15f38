/*
 * Tests the rebuild of hourly aggregates: writing samples recomputes one row per scope, device and
 * local hour from that hour's stored samples and reminders. Two pure helpers, dominantStrainMetric
 * and mostFrequentSeverity, are checked against case tables. The HourlyRebuild fixture writes
 * through writeSamples, optionally passing a HourSeverityMemo kept between batches, or calls
 * rebuildHourlyAggregates directly inside a write with the fixture clock. The tests cover counts,
 * minute bands, averages, half-open hour windows, id and sync state on rewrite, failures that undo
 * the whole write, and that batched writes with or without the memo match one computation over all
 * samples.
 */
#include "StoreTestSupport.h"

#include "storage/HourTally.h"
#include "storage/HourlyAggregateRebuild.h"

#include <gtest/gtest.h>

#include <map>
#include <unordered_map>

using namespace alignetta;
using namespace alignetta::test;

namespace {

const QString kScope = QStringLiteral("local:device-a");
const QString kDevice = QStringLiteral("device-a");
// localHour gives a local-time hour start, because buckets follow the local clock.
const QDateTime kHour = localHour(2026, 3, 2, 10);

// The cases show the arguments map in order to forwardHeadLean, bodyLean, shoulderHunch and
// headTilt, and a later one wins only when strictly larger, so every tie, including all zeros,
// goes to the earliest.
TEST(DominantStrainMetric, StrictComparisonsInTheFixedOrder) {
    struct Case {
        double f, b, s, a;
        StrainMetricType expected;
    } cases[] = {
        {10, 5, 5, 10, StrainMetricType::forwardHeadLean},  // neck angle equal to forward head does not win
        {1, 2, 3, 4, StrainMetricType::headTilt},
        {5, 5, 5, 5, StrainMetricType::forwardHeadLean},
        {3, 5, 5, 1, StrainMetricType::bodyLean},  // shoulder rounding equal to the largest does not win
        {3, 2, 5, 4, StrainMetricType::shoulderHunch},
        {0, 0, 0, 0, StrainMetricType::forwardHeadLean},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hourly::dominantStrainMetric(c.f, c.b, c.s, c.a), c.expected)
            << c.f << " " << c.b << " " << c.s << " " << c.a;
    }
}

// An empty map gives no severity; a higher count beats severity (green 3 over red 1), and equal
// counts go to the more severe level (green 2 and yellow 2 give yellow).
TEST(MostFrequentSeverity, LargestCountWithTiesToTheMoreSevereLevel) {
    using Map = std::map<SeverityLevel::Value, int>;
    struct Case {
        Map counts;
        std::optional<SeverityLevel> expected;
    } cases[] = {
        {{}, std::nullopt},
        {{{SeverityLevel::green, 1}}, SeverityLevel::green},
        {{{SeverityLevel::green, 3}, {SeverityLevel::red, 1}}, SeverityLevel::green},
        {{{SeverityLevel::green, 2}, {SeverityLevel::yellow, 2}}, SeverityLevel::yellow},
        {{{SeverityLevel::green, 2}, {SeverityLevel::yellow, 2}, {SeverityLevel::red, 2}}, SeverityLevel::red},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hourly::mostFrequentSeverity(c.counts), c.expected);
        // The answer does not depend on the container's order.
        std::unordered_map<SeverityLevel::Value, int> unordered(c.counts.begin(), c.counts.end());
        EXPECT_EQ(hourly::mostFrequentSeverity(unordered), c.expected);
    }
}

class HourlyRebuild : public ::testing::Test {
protected:
    // Writes as the store does, with or without the memo it keeps between
    // batches.
    void write(const std::vector<PostureSample>& samples, const QString& scope = kScope,
               hourly::HourSeverityMemo* memo = nullptr) {
        // Passing no memo makes each write recount the hour from storage.
        store.writeSamples(samples, scope, kDevice, memo);
    }
    // Rebuilds exactly the given hour starts, stamping rows from the fixture clock.
    void rebuild(const std::set<QDateTime>& hours) {
        store.queue().write(
            [&](Database& db) { hourly::rebuildHourlyAggregates(db, kScope, kDevice, hours, store.clock()); });
    }

    StoreFixture store;
};

TEST_F(HourlyRebuild, CountsSessionsMinutesAndBandsOfOneHour) {
    const QUuid other = QUuid::createUuid();
    // Seconds 600, 610 and 620 fall in minute 10 and 660 in minute 11, giving two active minutes
    // across two sessions.
    write({sampleAt(kHour.addSecs(600), 10, SeverityLevel::green),
           sampleAt(kHour.addSecs(610), 20, SeverityLevel::green, other),
           sampleAt(kHour.addSecs(620), 30, SeverityLevel::yellow),
           sampleAt(kHour.addSecs(660), 60, SeverityLevel::red)});

    const auto rows = store.aggregates();
    ASSERT_EQ(rows.size(), 1u);
    const HourlyAggregate& row = rows.front();
    EXPECT_EQ(row.accountScopeID, kScope);
    EXPECT_EQ(row.sourceDeviceID, kDevice);
    EXPECT_EQ(row.hourBucket, kHour);
    EXPECT_EQ(row.bucketTimeZoneID, QString::fromUtf8(stored::currentTimeZone().id()));
    EXPECT_EQ(row.sampleCount, 4);
    EXPECT_EQ(row.sessionCount, 2);
    EXPECT_EQ(row.activeMinutes, 2);
    // Minute 10 holds green, green and yellow and counts as low, and minute 11 is red and counts
    // as high, consistent with a minute taking its most frequent severity.
    EXPECT_EQ(row.lowStrainMinutes, 1);
    EXPECT_EQ(row.moderateStrainMinutes, 0);
    EXPECT_EQ(row.highStrainMinutes, 1);
    EXPECT_EQ(row.dominantSeverity, SeverityLevel::green);
    // (10 + 20 + 30 + 60) / 4 = 30.
    EXPECT_DOUBLE_EQ(row.avgPostureStrain, 30.0);
    EXPECT_DOUBLE_EQ(row.avgNeckLoadLbs, 13.0);
    EXPECT_EQ(row.dominantStrainMetric, StrainMetricType::forwardHeadLean);
    EXPECT_EQ(row.reminderCount, 0);
    // A freshly built row carries the clock's now and no lastSyncedAt, so it is pending.
    EXPECT_EQ(row.sourceUpdatedAt, store.clock().now());
    EXPECT_FALSE(row.lastSyncedAt);
}

TEST_F(HourlyRebuild, AverageStrainIsNotRounded) {
    write({sampleAt(kHour, 10), sampleAt(kHour.addSecs(1), 20), sampleAt(kHour.addSecs(2), 25)});
    // (10 + 20 + 25) / 3 is kept unrounded.
    EXPECT_NEAR(store.aggregates().at(0).avgPostureStrain, 18.3333333333, 1e-9);
}

TEST_F(HourlyRebuild, HourWindowIsHalfOpen) {
    // A sample exactly 3600 seconds in belongs to the next hour, so each window includes its start
    // and excludes its end.
    write({sampleAt(kHour), sampleAt(kHour.addSecs(3600))});
    const auto rows = store.aggregates();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].hourBucket, kHour);
    EXPECT_EQ(rows[0].sampleCount, 1);
    EXPECT_EQ(rows[1].hourBucket, kHour.addSecs(3600));
    EXPECT_EQ(rows[1].sampleCount, 1);
}

// The other scope's sample gets its own row; of the reminders, only the one of kScope inside the
// hour counts, and being dismissed does not stop it from counting.
TEST_F(HourlyRebuild, CountsOnlyTheScopesSamplesAndRemindersOfTheHour) {
    const QString otherScope = QStringLiteral("someone");
    write({sampleAt(kHour.addSecs(5), 40)}, otherScope);
    ReminderEvent dismissed = reminderAt(kHour.addSecs(30), kScope);
    dismissed.dismissedAt = kHour.addSecs(40);
    store.insert(dismissed);
    store.insert(reminderAt(kHour.addSecs(3600), kScope));
    store.insert(reminderAt(kHour.addSecs(50), otherScope));

    write({sampleAt(kHour.addSecs(10), 20)});

    const auto rows = store.aggregates();
    ASSERT_EQ(rows.size(), 2u);
    // Rows are picked by scope, so their order is not assumed.
    const HourlyAggregate& mine = rows[0].accountScopeID == kScope ? rows[0] : rows[1];
    EXPECT_EQ(mine.sampleCount, 1);
    EXPECT_DOUBLE_EQ(mine.avgPostureStrain, 20.0);
    EXPECT_EQ(mine.reminderCount, 1);
}

TEST_F(HourlyRebuild, RewriteKeepsTheIdAndMakesTheRowPendingAgain) {
    write({sampleAt(kHour.addSecs(60), 50)});
    // Marks the row synced at its own change, so the rewrite must be what makes it pending again.
    store.queue().write([](Database& db) { db.execute("UPDATE hourly_aggregates SET lastSyncedAt = sourceUpdatedAt"); });
    const QUuid id = store.aggregates().at(0).id;
    // Advancing the clock lets the check below tell the new stamp from the old one.
    store.clock().advance(std::chrono::seconds(5));
    write({sampleAt(kHour.addSecs(70), 10)});

    const auto rows = store.aggregates();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, id);
    EXPECT_EQ(rows[0].sampleCount, 2);
    // (50 + 10) / 2 = 30 shows the rebuild recounts every stored sample of the hour, not just the
    // new batch.
    EXPECT_DOUBLE_EQ(rows[0].avgPostureStrain, 30);
    EXPECT_EQ(rows[0].sourceUpdatedAt, store.clock().now());
    // The rewrite clears lastSyncedAt as well as moving sourceUpdatedAt.
    EXPECT_FALSE(rows[0].lastSyncedAt);
}

TEST_F(HourlyRebuild, HourWithoutSamplesKeepsItsRowAndAnEmptySetWritesNothing) {
    const HourlyAggregate stored = aggregateRow(kScope, kDevice, kHour, utc(2026, 3, 2, 11), utc(2026, 3, 2, 11));
    store.insert(stored);
    store.insert(reminderAt(kHour.addSecs(30), kScope));
    // The hour has a reminder but no samples; its stored row is neither deleted nor rewritten.
    rebuild({kHour});
    rebuild({});
    const auto rows = store.aggregates();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].rowValues(), stored.rowValues());
}

TEST_F(HourlyRebuild, OnlyTheGivenDevicesRowIsWritten) {
    const HourlyAggregate theirs = aggregateRow(kScope, QStringLiteral("device-b"), kHour, utc(2026, 3, 1, 9));
    store.insert(theirs);
    // The other device's row for the same scope and hour must survive untouched.
    write({sampleAt(kHour.addSecs(60), 50)});
    const auto rows = store.aggregates();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].sourceDeviceID, kDevice);
    EXPECT_EQ(rows[1].rowValues(), theirs.rowValues());
}

TEST_F(HourlyRebuild, BatchAcrossAnHourBoundaryRebuildsBothHours) {
    // Second 3599 lands in the first hour, and seconds 3601 and 3602 in the next.
    write({sampleAt(kHour.addSecs(3599)), sampleAt(kHour.addSecs(3601)), sampleAt(kHour.addSecs(3602))});
    const auto rows = store.aggregates();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].sampleCount, 1);
    EXPECT_EQ(rows[1].sampleCount, 2);
}

TEST_F(HourlyRebuild, SampleWithAStoredIdFailsTheWholeWrite) {
    const PostureSample first = sampleAt(kHour);
    write({first});
    // The batch holds a new sample and one whose id is already stored; the whole write throws and
    // the new sample is not kept either.
    EXPECT_THROW(write({sampleAt(kHour.addSecs(1)), first}), DatabaseError);
    EXPECT_EQ(store.samples().size(), 1u);
    EXPECT_EQ(store.aggregates().at(0).sampleCount, 1);
}

TEST_F(HourlyRebuild, UndecodableSampleFailsTheRebuild) {
    write({sampleAt(kHour)});
    // Rewrites the stored severity to a spelling the rebuild does not accept, so decoding throws
    // instead of skipping the row.
    store.queue().write([](Database& db) { db.execute("UPDATE posture_samples SET severity = 'Green'"); });
    EXPECT_THROW(rebuild({kHour}), DatabaseError);
}

// Batch after batch, the stored row must stay what one computation over all
// of the hour's samples gives, whether batches recount the hour or add to
// what the memo remembers of it.
TEST_F(HourlyRebuild, RowAfterManyBatchesEqualsOneComputationOverAllSamples) {
    const QUuid second = QUuid::createUuid();
    const QUuid third = QUuid::createUuid();
    struct Step {
        int second;       // seconds into the hour
        int strain;
        QUuid session;
    };
    // Six batches all in one hour, with three sessions, the third first seen in batch four.
    const std::vector<std::vector<Step>> batches = {
        {{300, 10, kSession}, {301, 12, kSession}},                  // minute 5: green
        {{302, 70, kSession}, {303, 80, second}, {304, 90, second}},  // minute 5 turns red
        {{310, 40, second}, {900, 30, kSession}},                    // a new minute, yellow
        {{905, 60, third}},                                          // a session seen for the first time
        {{906, 20, kSession}, {907, 20, kSession}, {3599, 55, second}},
        {{908, 75, third}, {909, 80, third}, {910, 85, third}},      // red becomes the hour's most frequent
    };
    std::vector<PostureSample> all;
    for (const auto& steps : batches) {
        for (const Step& step : steps) all.push_back(sampleAt(kHour.addSecs(step.second), step.strain, kScope, step.session));
    }
    // A fresh store given every sample in one call provides the reference row.
    StoreFixture fresh;
    fresh.writeSamples(all, kScope, kDevice);
    const HourlyAggregate expected = fresh.aggregates().at(0);
    EXPECT_EQ(expected.dominantSeverity, SeverityLevel::red);

    // The same batches are replayed twice, once recounting each time and once carrying the memo
    // across batches.
    for (const bool withMemo : {false, true}) {
        SCOPED_TRACE(withMemo ? "with memo" : "recounting");
        StoreFixture batched;
        hourly::HourSeverityMemo memo;
        size_t next = 0;
        for (const auto& steps : batches) {
            // Slices all in batch order, so both replays write the very samples the reference
            // used.
            const std::vector<PostureSample> batch(all.begin() + qsizetype(next),
                                                   all.begin() + qsizetype(next + steps.size()));
            next += steps.size();
            batched.writeSamples(batch, kScope, kDevice, withMemo ? &memo : nullptr);
            // Each batch gets a later stamp, as separate writes would.
            batched.clock().advance(std::chrono::seconds(5));
        }
        const HourlyAggregate built = batched.aggregates().at(0);
        EXPECT_EQ(built.sampleCount, expected.sampleCount);
        // A session first seen in a later batch must still be added to the count.
        EXPECT_EQ(built.sessionCount, 3);
        EXPECT_EQ(built.sessionCount, expected.sessionCount);
        EXPECT_EQ(built.activeMinutes, expected.activeMinutes);
        EXPECT_EQ(built.lowStrainMinutes, expected.lowStrainMinutes);
        EXPECT_EQ(built.moderateStrainMinutes, expected.moderateStrainMinutes);
        EXPECT_EQ(built.highStrainMinutes, expected.highStrainMinutes);
        EXPECT_EQ(built.highStrainMinutes, 3);  // minutes 5 and 15 turn red
        EXPECT_EQ(built.dominantSeverity, expected.dominantSeverity);
        EXPECT_EQ(built.dominantStrainMetric, expected.dominantStrainMetric);
        // Tolerances allow for sums built up batch by batch differing in the last bits.
        EXPECT_NEAR(built.avgPostureStrain, expected.avgPostureStrain, 1e-9);
        EXPECT_NEAR(built.avgBodyLeanScore, expected.avgBodyLeanScore, 1e-9);
        EXPECT_NEAR(built.avgNeckLoadLbs, expected.avgNeckLoadLbs, 1e-9);
    }
}

// Anything written between two batches may have changed the hour's samples
// under an unchanged row: the next batch counts the hour afresh.
TEST_F(HourlyRebuild, MemoIsNotTrustedAfterOtherWrites) {
    hourly::HourSeverityMemo memo;
    write({sampleAt(kHour.addSecs(60), 10, SeverityLevel::green), sampleAt(kHour.addSecs(61), 10, SeverityLevel::green),
           sampleAt(kHour.addSecs(62), 80, SeverityLevel::red)},
          kScope, &memo);
    // Another writer turns one green sample red and rewrites the row as the
    // same clock instant: same id, count and stamp.
    store.queue().write([](Database& db) {
        // Turns the earliest sample, one of the greens, red.
        db.execute("UPDATE posture_samples SET severity = 'red' WHERE timestamp = (SELECT MIN(timestamp) FROM "
                   "posture_samples)");
    });
    // At an unchanged clock the rebuilt row keeps its id, count and stamp, so the row alone cannot
    // reveal the change to the memo.
    rebuild({kHour});
    write({sampleAt(kHour.addSecs(63), 40, SeverityLevel::yellow)}, kScope, &memo);

    // green 1, yellow 1, red 2; the stale counts would say green 2, red 1.
    EXPECT_EQ(store.aggregates().at(0).dominantSeverity, SeverityLevel::red);
    // Three first-batch samples plus the yellow one.
    EXPECT_EQ(store.aggregates().at(0).sampleCount, 4);
}

// The hours of one day in New York, where the clocks go back on 2026-11-01.
TEST_F(HourlyRebuild, MinutesFollowTheLocalClockNewYork) {
    // 09:30 UTC is 04:30 or 05:30 local: the minute is 30 either way, the hour
    // start is the local full hour.
    const QDateTime at = utc(2026, 11, 2, 9, 30, 15);
    // Half past any hour gives minute 30, whichever offset applies on that day.
    write({sampleAt(at)});
    const auto rows = store.aggregates();
    ASSERT_EQ(rows.size(), 1u);
    // The bucket is the local full hour from stored::hourStart, not the UTC hour.
    EXPECT_EQ(rows[0].hourBucket, stored::hourStart(at));
    EXPECT_EQ(rows[0].activeMinutes, 1);
    // The row records the zone used to bucket it.
    EXPECT_EQ(rows[0].bucketTimeZoneID, QString::fromUtf8(stored::currentTimeZone().id()));
}

}  // namespace
