/*
 * Checks how HistoryService turns stored history into day, hour, month and period figures, using a
 * FakeHistoryStore that holds in-memory samples, reminder events and hourly rows and records each
 * read's operation name and range. A ManualScheduler fixes the current instant at 14:30 local on
 * 15 June 2026; startAt rebuilds clock, store and service together, so a test fills the store only
 * after choosing its instant. Today's figures come from raw samples and reminders, past days from
 * hourly rows. The tests pin down which reads each call makes, in what order, and that any failing
 * read makes the call throw StorageError.
 */
#include "FakeHistoryStore.h"

#include "platform/Scheduler.h"
#include "platform/StoredForms.h"
#include "storage/HistoryService.h"
#include "storage/StorageError.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <functional>
#include <memory>

using namespace alignetta;
using alignetta::test::FakeHistoryStore;

namespace {

// One hour in milliseconds; bucket starts are offsets in absolute time from the day's start, so on
// a clock-change day they drift from the wall-clock hours.
constexpr qint64 kHourMs = 3'600'000;

// Turns a wall-clock time of the given day in the current zone into an instant, so the
// expectations hold in whichever zone the tests run.
QDateTime local(QDate day, int hour, int minute = 0, int second = 0) {
    return stored::instantOfLocalTime(day, QTime(hour, minute, second), stored::currentTimeZone());
}

QDateTime dayStart(QDate day) { return stored::startOfDay(day); }

// Sub-scores in the sample's order; the accumulator sums them as forwardHead, bodyLean,
// shoulderHunch and headTilt.
struct Scores {
    double forwardHead = 0;
    double bodyLean = 0;
    double shoulderRounding = 0;
    double neckAngle = 0;
};

// Severity is derived from the strain with SeverityLevel::forStrain, so a test only picks the
// strain; the scope matches the one aggregate() uses.
PostureSample sample(const QDateTime& at, std::int64_t strain, Scores scores = {}, double neckLoad = 0) {
    return PostureSample{QUuid::createUuid(),   QUuid::createUuid(),     at,
                         QStringLiteral("local:test"), strain,           scores.forwardHead,
                         scores.bodyLean,       scores.shoulderRounding, scores.neckAngle,
                         neckLoad,              SeverityLevel::forStrain(strain), 0.9};
}

ReminderEvent reminder(const QDateTime& at) {
    return ReminderEvent{QUuid::createUuid(), QUuid::createUuid(), at, QStringLiteral("local:test"), 60, 30, {}};
}

// The defaults describe an empty green hour whose metric is forwardHeadLean.
struct HourRow {
    QDateTime at;
    double strain = 0;
    std::int64_t samples = 0;
    std::int64_t minutes = 0;
    std::int64_t reminders = 0;
    SeverityLevel severity = SeverityLevel::green;
    Scores scores{};
    double neckLoad = 0;
    StrainMetricType metric = StrainMetricType::forwardHeadLean;
};

// Builds a stored hourly row; band minutes keep their defaults, and sessionCount is 1 only when
// the hour has samples.
HourlyAggregate aggregate(const HourRow& row) {
    HourlyAggregate hour;
    hour.id = QUuid::createUuid();
    hour.accountScopeID = QStringLiteral("local:test");
    hour.sourceDeviceID = QStringLiteral("device");
    hour.hourBucket = row.at;
    hour.bucketTimeZoneID = QString::fromUtf8(stored::currentTimeZone().id());
    hour.avgPostureStrain = row.strain;
    hour.avgForwardHeadScore = row.scores.forwardHead;
    hour.avgBodyLeanScore = row.scores.bodyLean;
    hour.avgShoulderRoundingScore = row.scores.shoulderRounding;
    hour.avgNeckAngleScore = row.scores.neckAngle;
    hour.avgNeckLoadLbs = row.neckLoad;
    hour.sampleCount = row.samples;
    hour.sessionCount = row.samples > 0 ? 1 : 0;
    hour.activeMinutes = row.minutes;
    hour.dominantSeverity = row.severity;
    hour.dominantStrainMetric = row.metric;
    hour.reminderCount = row.reminders;
    hour.sourceUpdatedAt = row.at.addSecs(3600);
    return hour;
}

bool runsInNewYork() { return stored::currentTimeZone().id() == "America/New_York"; }

class HistoryServiceTest : public ::testing::Test {
protected:
    // Mid-afternoon of a day without a clock change; tests that need another
    // current instant call startAt.
    HistoryServiceTest() { startAt(local(today, 14, 30)); }

    // Replaces clock, store and service at once; anything put in the store before the call is
    // dropped, and the store and the service share the new clock.
    void startAt(const QDateTime& now) {
        clock = std::make_shared<ManualScheduler>(now);
        store = std::make_shared<FakeHistoryStore>(clock);
        service = std::make_unique<HistoryService>(store, clock);
    }

    // Operation names of the store's reads, in the order they were made.
    std::vector<QString> readNames() const {
        std::vector<QString> names;
        for (const auto& read : store->reads) names.push_back(read.operation);
        return names;
    }

    const QDate today{2026, 6, 15};
    const QDate yesterday = today.addDays(-1);
    std::shared_ptr<ManualScheduler> clock;
    std::shared_ptr<FakeHistoryStore> store;
    std::unique_ptr<HistoryService> service;
};

}  // namespace

// ---- Accumulator -------------------------------------------------------------

TEST(AggregateMetricAccumulator, SumsSamplesAndWeightsHoursBySampleCount) {
    AggregateMetricAccumulator a;
    // Each sample adds once: strain 30 + 31 = 61, neck angle 4 + 1 = 5; samples bring no minutes
    // or reminders.
    a.addSamples({sample(QDateTime::currentDateTimeUtc(), 30, {1, 2, 3, 4}, 10),
                  sample(QDateTime::currentDateTimeUtc(), 31, {0.5, 0, 0, 1}, 12)});
    EXPECT_EQ(a.sampleCount, 2);
    EXPECT_DOUBLE_EQ(a.strainSum, 61);
    EXPECT_DOUBLE_EQ(a.forwardHeadSum, 1.5);
    EXPECT_DOUBLE_EQ(a.bodyLeanSum, 2);
    EXPECT_DOUBLE_EQ(a.shoulderHunchSum, 3);  // shoulder rounding
    EXPECT_DOUBLE_EQ(a.headTiltSum, 5);       // neck angle
    EXPECT_EQ(a.activeMinutes, 0);
    EXPECT_EQ(a.reminderCount, 0);

    // An hour adds its averages times its sample count: strain 20 × 3 = 60, shoulder rounding 2 ×
    // 3 = 6; minutes and reminders are added unweighted.
    a.addAggregate(aggregate({.at = QDateTime::currentDateTimeUtc(), .strain = 20, .samples = 3, .minutes = 5,
                              .reminders = 2, .scores = {1, 1, 2, 0}}));
    EXPECT_EQ(a.sampleCount, 5);
    EXPECT_DOUBLE_EQ(a.strainSum, 61 + 60);
    EXPECT_DOUBLE_EQ(a.forwardHeadSum, 1.5 + 3);
    EXPECT_DOUBLE_EQ(a.shoulderHunchSum, 3 + 6);
    EXPECT_EQ(a.activeMinutes, 5);
    EXPECT_EQ(a.reminderCount, 2);

    // An hour without samples weighs nothing but still brings its minutes
    // and reminders.
    const AggregateMetricAccumulator before = a;
    a.addAggregate(aggregate({.at = QDateTime::currentDateTimeUtc(), .strain = 99, .samples = 0, .minutes = 4,
                              .reminders = 1, .scores = {50, 50, 50, 50}}));
    EXPECT_EQ(a.sampleCount, before.sampleCount);
    EXPECT_DOUBLE_EQ(a.strainSum, before.strainSum);
    EXPECT_DOUBLE_EQ(a.headTiltSum, before.headTiltSum);
    EXPECT_EQ(a.activeMinutes, 9);
    EXPECT_EQ(a.reminderCount, 3);
}

TEST(AggregateMetricAccumulator, DominantMetricKeepsTheEarlierOnEqualSums) {
    struct Case {
        Scores sums;
        StrainMetricType expected;
    };
    // Sums are compared in the order forward head, body lean, shoulder hunch, head tilt, and a
    // later sum replaces the leader only when strictly larger; all zeros leave forwardHeadLean.
    const Case cases[] = {
        {{0, 0, 0, 0}, StrainMetricType::forwardHeadLean},
        {{1, 2, 2, 1}, StrainMetricType::bodyLean},       // body lean and shoulders tie
        {{1, 1, 1, 3}, StrainMetricType::headTilt},
        {{3, 1, 1, 3}, StrainMetricType::forwardHeadLean},  // forward head ties head tilt
        {{3, 1, 3, 0}, StrainMetricType::forwardHeadLean},  // shoulders only equal the largest
        {{1, 1, 2, 0}, StrainMetricType::shoulderHunch},
        {{1, 1, 2, 2}, StrainMetricType::shoulderHunch},  // the order is not the enumeration's
    };
    for (const Case& c : cases) {
        AggregateMetricAccumulator a;
        a.forwardHeadSum = c.sums.forwardHead;
        a.bodyLeanSum = c.sums.bodyLean;
        a.shoulderHunchSum = c.sums.shoulderRounding;
        a.headTiltSum = c.sums.neckAngle;
        EXPECT_EQ(a.dominantStrainMetric(), c.expected)
            << c.sums.forwardHead << " " << c.sums.bodyLean << " " << c.sums.shoulderRounding << " "
            << c.sums.neckAngle;
    }
}

// ---- Averaging rules ---------------------------------------------------------

TEST_F(HistoryServiceTest, TodayTruncatesTheMeanStrainWhileHoursAndPeriodsDoNot) {
    // The same three samples, seen raw today and folded into yesterday's hour.
    for (int strain : {30, 30, 31}) store->samples.push_back(sample(local(today, 10, 5), strain));
    store->hours.push_back(aggregate({.at = local(yesterday, 10), .strain = 91.0 / 3, .samples = 3, .minutes = 1}));

    struct Case {
        const char* what;
        std::function<double()> mean;
        double expected;
    };
    // Today's samples 30, 30, 31 average 30.33, which today's summary and today's hour truncate to
    // 30; yesterday's hour holding 91/3 keeps the fraction, and so do the period and the month
    // that take today's samples.
    const Case cases[] = {
        {"today's summary", [&] { return service->daySummary(clock->now()).avgPostureStrain; }, 30.0},
        {"today's hour", [&] { return service->intradayBuckets(clock->now())[10].avgPostureStrain; }, 30.0},
        {"yesterday's summary", [&] { return service->daySummary(local(yesterday, 12)).avgPostureStrain; },
         91.0 / 3},
        {"yesterday's hour", [&] { return service->intradayBuckets(local(yesterday, 12))[10].avgPostureStrain; },
         91.0 / 3},
        {"today's period",
         [&] { return service->periodStats(dayStart(today), dayStart(today.addDays(1))).avgPostureStrain; },
         91.0 / 3},
        {"today's month", [&] { return service->yearMonthSummaries(clock->now())[5].avgPostureStrain; }, 91.0 / 3},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(c.mean(), c.expected) << c.what;
}

TEST_F(HistoryServiceTest, TodaysSummaryComesFromSamplesAndReminders) {
    store->samples = {
        sample(local(yesterday, 23, 59), 90),  // before today: never returned by the store
        sample(local(today, 10, 0, 5), 20, {1, 0, 0, 0}, 10),
        sample(local(today, 10, 0, 40), 60, {1, 3, 0, 0}, 20),
        sample(local(today, 10, 1, 0), 40, {1, 3, 0, 0}, 30),
        sample(local(today, 11, 30), 70, {1, 0, 0, 0}, 40),
        sample(local(today.addDays(1), 9), 99),  // the store returns it, the day does not hold it
    };
    store->events = {reminder(local(yesterday, 22)), reminder(local(today, 10, 2)), reminder(local(today, 18))};
    store->hours.push_back(aggregate({.at = local(today, 10), .strain = 80, .samples = 9, .minutes = 9}));

    // An instant before the current one still selects today and covers the whole day, so the 18:00
    // reminder counts.
    const DaySummary summary = service->daySummary(local(today, 8));

    EXPECT_EQ(summary.date, dayStart(today));
    EXPECT_DOUBLE_EQ(summary.avgPostureStrain, 47.0);  // 190 / 4, truncated
    // (10 + 20 + 30 + 40) / 4 = 25.
    EXPECT_DOUBLE_EQ(summary.avgNeckLoadLbs, 25.0);
    // The distinct minutes are 10:00, 10:01 and 11:30.
    EXPECT_EQ(summary.totalActiveMinutes, 3);
    // 10:02 and 18:00; yesterday's 22:00 reminder lies outside the reminder read.
    EXPECT_EQ(summary.reminderCount, 2);
    EXPECT_EQ(summary.dominantSeverity, SeverityLevel::red);
    // Body lean 3 + 3 = 6 beats forward head 1 × 4 = 4.
    EXPECT_EQ(summary.dominantStrainMetric, StrainMetricType::bodyLean);

    // Only two reads: today's stored hour with strain 80 is never read and has no effect.
    ASSERT_EQ(store->reads.size(), 2u);
    EXPECT_EQ(store->reads[0].operation, "todaySamples");
    EXPECT_EQ(store->reads[1].operation, "reminderEvents");
    EXPECT_EQ(store->reads[1].from, dayStart(today));
    EXPECT_EQ(store->reads[1].to, dayStart(today.addDays(1)));
}

TEST_F(HistoryServiceTest, ActiveMinutesCountDistinctMinutesFromTheDayStart) {
    struct Case {
        std::vector<QTime> times;
        std::int64_t minutes;
    };
    // Minutes are whole minutes counted from the day's start: 10:00:59 and 10:01:00 are two, while
    // 00:00:00 and 00:00:59.999 are one.
    const Case cases[] = {
        {{QTime(10, 0, 10), QTime(10, 0, 50)}, 1},
        {{QTime(10, 0, 59), QTime(10, 1, 0)}, 2},
        {{QTime(0, 0, 0), QTime(0, 0, 59, 999), QTime(13, 0, 0), QTime(13, 59, 59)}, 3},
    };
    for (const Case& c : cases) {
        store->samples.clear();
        for (QTime time : c.times) {
            store->samples.push_back(sample(stored::instantOfLocalTime(today, time, stored::currentTimeZone()), 10));
        }
        EXPECT_EQ(service->daySummary(clock->now()).totalActiveMinutes, c.minutes);
    }
}

TEST_F(HistoryServiceTest, PastDayWeighsHoursBySamples) {
    store->hours = {
        aggregate({.at = local(yesterday, 9), .strain = 20, .samples = 10, .minutes = 12, .reminders = 1,
                   .severity = SeverityLevel::green, .scores = {4, 1, 0, 0}, .neckLoad = 10}),
        aggregate({.at = local(yesterday, 15), .strain = 40, .samples = 30, .minutes = 20, .reminders = 2,
                   .severity = SeverityLevel::yellow, .scores = {1, 2, 0, 0}, .neckLoad = 30}),
        aggregate({.at = local(today, 9), .strain = 99, .samples = 99, .minutes = 60, .reminders = 9}),
    };

    // Any instant of yesterday selects it; a past day is summed from its hourly rows alone.
    const DaySummary summary = service->daySummary(local(yesterday, 23, 59));

    EXPECT_EQ(summary.date, dayStart(yesterday));
    // (20 × 10 + 40 × 30) / 40 = 35; the neck load (10 × 10 + 30 × 30) / 40 = 25 is weighted the
    // same way.
    EXPECT_DOUBLE_EQ(summary.avgPostureStrain, 35.0);
    EXPECT_DOUBLE_EQ(summary.avgNeckLoadLbs, 25.0);
    EXPECT_EQ(summary.totalActiveMinutes, 32);
    EXPECT_EQ(summary.reminderCount, 3);
    // Severity is decided by sample count: green has 10 samples, yellow 30.
    EXPECT_EQ(summary.dominantSeverity, SeverityLevel::yellow);
    // Forward head 40 + 30 = 70 against body lean 10 + 60 = 70: the earlier wins.
    EXPECT_EQ(summary.dominantStrainMetric, StrainMetricType::forwardHeadLean);

    // A single read that ends at today's start, so the row for today's 9:00 stays out.
    ASSERT_EQ(store->reads.size(), 1u);
    EXPECT_EQ(store->reads[0].operation, "hourlyAggregates");
    EXPECT_EQ(store->reads[0].from, dayStart(yesterday));
    EXPECT_EQ(store->reads[0].to, dayStart(today));
}

TEST_F(HistoryServiceTest, PastDaySeverityGroupsRowsBySamples) {
    struct Case {
        const char* what;
        std::vector<std::pair<SeverityLevel, std::int64_t>> rows;  // severity, sample count
        SeverityLevel expected;
    };
    // Each severity collects its rows' sample counts and the largest group wins: green 1 + 1 + 1 =
    // 3 loses to red 5, red 3 loses to yellow 2 + 2 = 4, and a tie of 2 and 2 goes to red.
    const Case cases[] = {
        {"many light hours lose to one heavy hour",
         {{SeverityLevel::green, 1}, {SeverityLevel::green, 1}, {SeverityLevel::green, 1}, {SeverityLevel::red, 5}},
         SeverityLevel::red},
        {"groups add up", {{SeverityLevel::red, 3}, {SeverityLevel::yellow, 2}, {SeverityLevel::yellow, 2}},
         SeverityLevel::yellow},
        {"the largest group", {{SeverityLevel::green, 4}, {SeverityLevel::red, 3}, {SeverityLevel::yellow, 3}},
         SeverityLevel::green},
        {"a group without samples still counts", {{SeverityLevel::yellow, 0}}, SeverityLevel::yellow},
        {"equal groups go to the more severe", {{SeverityLevel::red, 2}, {SeverityLevel::green, 2}},
         SeverityLevel::red},
    };
    for (const Case& c : cases) {
        store->hours.clear();
        // Each row gets its own hour, counting from midnight.
        int hour = 0;
        for (const auto& [severity, samples] : c.rows) {
            store->hours.push_back(aggregate({.at = local(yesterday, hour++), .strain = 30, .samples = samples,
                                              .minutes = samples, .severity = severity}));
        }
        EXPECT_EQ(service->daySummary(local(yesterday, 12)).dominantSeverity, c.expected) << c.what;
    }
}

TEST_F(HistoryServiceTest, PastDayWithoutSamplesKeepsMinutesAndReminders) {
    store->hours = {
        aggregate({.at = local(yesterday, 8), .strain = 50, .samples = 0, .minutes = 3, .reminders = 2,
                   .severity = SeverityLevel::red, .scores = {0, 0, 0, 9}, .neckLoad = 40}),
        aggregate({.at = local(yesterday, 9), .strain = 70, .samples = 0, .minutes = 4, .reminders = 1,
                   .severity = SeverityLevel::red, .neckLoad = 40}),
    };
    const DaySummary summary = service->daySummary(local(yesterday, 12));
    // Without samples the weighted averages are 0 and the neck-angle score of 9 adds nothing, so
    // the metric stays forwardHeadLean; minutes 3 + 4 and reminders 2 + 1 are still summed, and
    // red wins as the only group. Fields run date, strain, neck load, minutes, reminders,
    // severity, metric.
    EXPECT_EQ(summary,
              (DaySummary{dayStart(yesterday), 0, 0, 7, 3, SeverityLevel::red, StrainMetricType::forwardHeadLean}));
}

// ---- Empty history -------------------------------------------------------------

TEST_F(HistoryServiceTest, EmptyHistoryGivesEmptyFigures) {
    // An empty past day is green with forwardHeadLean; today's and a future day's empty summaries
    // equal a DaySummary holding only the date.
    const DaySummary emptyYesterday{dayStart(yesterday), 0, 0, 0, 0, SeverityLevel::green,
                                    StrainMetricType::forwardHeadLean};
    EXPECT_EQ(service->daySummary(local(yesterday, 7)), emptyYesterday);
    EXPECT_EQ(service->daySummary(clock->now()).date, dayStart(today));
    EXPECT_EQ(service->daySummary(clock->now()), (DaySummary{dayStart(today)}));
    // A future day reads its (absent) hours.
    EXPECT_EQ(service->daySummary(local(today.addDays(3), 9)), (DaySummary{dayStart(today.addDays(3))}));
    EXPECT_EQ(store->reads.back().operation, "hourlyAggregates");

    for (const QDateTime& day : {clock->now(), local(yesterday, 7)}) {
        const std::vector<IntradayBucket> buckets = service->intradayBuckets(day);
        ASSERT_EQ(buckets.size(), 24u);
        for (int i = 0; i < 24; ++i) {
            IntradayBucket expected;
            // Buckets start at whole hours of absolute time after the day's start; every other
            // field stays at its default.
            expected.bucketStart = stored::startOfDay(day).addMSecs(i * kHourMs);
            EXPECT_EQ(buckets[i], expected) << i;
        }
    }

    const std::vector<DaySummary> week = service->lastSevenDaySummaries();
    ASSERT_EQ(week.size(), 7u);
    // Oldest day first, ending with today.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(week[i], DaySummary{dayStart(today.addDays(i - 6))}) << i;
    EXPECT_EQ(service->lastThirtyDaySummaries().size(), 30u);

    EXPECT_EQ(service->periodStats(dayStart(today.addDays(-30)), dayStart(today.addDays(1))), PeriodHistoryStats{});
    // The twelve-month list leaves out months without rows, while the calendar year always lists
    // all twelve months.
    EXPECT_TRUE(service->lastTwelveMonthSummaries().empty());
    const std::vector<MonthSummary> year = service->yearMonthSummaries(clock->now());
    ASSERT_EQ(year.size(), 12u);
    for (int m = 0; m < 12; ++m) EXPECT_EQ(year[m], MonthSummary{dayStart(QDate(2026, m + 1, 1))}) << m;
}

// ---- Reminders and intraday buckets --------------------------------------------

TEST_F(HistoryServiceTest, TodaysRemindersWithoutSamples) {
    store->events = {reminder(local(today, 9, 15)), reminder(local(today, 9, 45)), reminder(local(today, 13)),
                     reminder(dayStart(today.addDays(1)))};

    // All four reminders count for the day, including the one exactly at the next day's start,
    // because the reminder read includes its end.
    EXPECT_EQ(service->daySummary(clock->now()), (DaySummary{dayStart(today), 0, 0, 0, 4}));

    const std::vector<IntradayBucket> buckets = service->intradayBuckets(clock->now());
    ASSERT_EQ(buckets.size(), 24u);
    std::int64_t inBuckets = 0;
    for (int i = 0; i < 24; ++i) {
        // 9:15 and 9:45 share bucket 9; 13:00 falls in bucket 13.
        const std::int64_t expected = i == 9 ? 2 : i == 13 ? 1 : 0;
        EXPECT_EQ(buckets[i].reminderCount, expected) << i;
        EXPECT_EQ(buckets[i].sampleCount, 0);
        // A bucket without samples has no severity and no metric.
        EXPECT_FALSE(buckets[i].dominantSeverity);
        EXPECT_FALSE(buckets[i].dominantStrainMetric);
        inBuckets += buckets[i].reminderCount;
    }
    // The one at the next day's start counts for the day but in no hour.
    EXPECT_EQ(inBuckets, 3);
}

TEST_F(HistoryServiceTest, TodaysBucketsSummariseTheirHoursSamples) {
    store->samples = {
        sample(local(today, 10, 0, 0), 30, {0, 2, 0, 0}, 10),
        sample(local(today, 10, 59, 59), 31, {0, 2, 0, 0}, 20),
        sample(local(today, 10, 30), 60, {0, 0, 0, 1}, 30),
        sample(local(today, 11, 0, 0), 55, {0, 0, 3, 0}, 5),
    };
    store->events = {reminder(local(today, 10, 31))};

    // Any instant of today gives today's buckets, even one earlier than the samples.
    const std::vector<IntradayBucket> buckets = service->intradayBuckets(local(today, 2));
    ASSERT_EQ(buckets.size(), 24u);
    // Bucket 10 holds 10:00:00 through 10:59:59. Its strain (30 + 31 + 60) / 3 = 40.33 is
    // truncated to 40, the neck load (10 + 20 + 30) / 3 = 20, and body lean 2 + 2 beats neck angle
    // 1; 11:00:00 opens bucket 11.
    EXPECT_EQ(buckets[10], (IntradayBucket{dayStart(today).addMSecs(10 * kHourMs), 60, 40.0, 20.0, 3,
                                           SeverityLevel::yellow, 1, StrainMetricType::bodyLean}));
    EXPECT_EQ(buckets[11], (IntradayBucket{dayStart(today).addMSecs(11 * kHourMs), 60, 55.0, 5.0, 1,
                                           SeverityLevel::red, 0, StrainMetricType::shoulderHunch}));
    EXPECT_EQ(buckets[9].sampleCount, 0);
    EXPECT_EQ(readNames(), (std::vector<QString>{"todaySamples", "reminderEvents"}));
}

TEST_F(HistoryServiceTest, PastBucketsCopyTheirHoursRow) {
    store->hours = {
        aggregate({.at = local(yesterday, 3), .strain = 12, .samples = 0, .minutes = 2, .reminders = 2,
                   .severity = SeverityLevel::red, .neckLoad = 7, .metric = StrainMetricType::headTilt}),
        aggregate({.at = local(yesterday, 8), .strain = 44, .samples = 6, .minutes = 5, .reminders = 1,
                   .severity = SeverityLevel::yellow, .neckLoad = 21, .metric = StrainMetricType::bodyLean}),
        aggregate({.at = local(yesterday, 8), .strain = 90, .samples = 60, .minutes = 60,
                   .severity = SeverityLevel::red}),  // a second row of one hour: the first one counts
    };
    const std::vector<IntradayBucket> buckets = service->intradayBuckets(local(yesterday, 20));
    ASSERT_EQ(buckets.size(), 24u);
    // No samples: the row's averages and reminders, but no severity or metric.
    EXPECT_EQ(buckets[3],
              (IntradayBucket{dayStart(yesterday).addMSecs(3 * kHourMs), 60, 12, 7, 0, std::nullopt, 2, std::nullopt}));
    EXPECT_EQ(buckets[8], (IntradayBucket{dayStart(yesterday).addMSecs(8 * kHourMs), 60, 44, 21, 6,
                                          SeverityLevel::yellow, 1, StrainMetricType::bodyLean}));
    EXPECT_EQ(buckets[4].sampleCount, 0);
    // One hour read serves all 24 buckets.
    EXPECT_EQ(readNames(), (std::vector<QString>{"hourlyAggregates"}));
}

// Runs in UTC and again under America/New_York, where 8 March 2026 has 23
// hours and 1 November 2026 has 25.
TEST_F(HistoryServiceTest, NewYorkDaylightSavingDays) {
    struct Case {
        QDate day;
        int newYorkHours;
    };
    for (const Case& c : {Case{QDate(2026, 3, 8), 23}, Case{QDate(2026, 11, 1), 25}}) {
        SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString());
        const int hours = runsInNewYork() ? c.newYorkHours : 24;
        const QDateTime start = dayStart(c.day);
        const QDateTime end = dayStart(c.day.addDays(1));
        // Confirms that the zone really changes the day's length before the buckets are tested.
        ASSERT_EQ(start.msecsTo(end), hours * kHourMs);

        // A past day: one row per local hour that exists, its strain naming
        // the hour.
        startAt(local(c.day.addDays(10), 12));
        for (int h = 0; h < 24; ++h) {
            const QDateTime at = stored::hourStart(local(c.day, h));
            // A skipped hour's start lands on a different wall-clock hour, so no row is made for
            // it, as with 02:00 on 8 March in New York.
            if (at.toTimeZone(stored::currentTimeZone()).time().hour() != h) continue;  // skipped hour
            store->hours.push_back(aggregate({.at = at, .strain = double(h), .samples = 1, .minutes = 1}));
        }
        const std::vector<IntradayBucket> past = service->intradayBuckets(local(c.day, 12));
        ASSERT_EQ(past.size(), 24u);
        for (int i = 0; i < 24; ++i) {
            // Bucket starts are absolute hours, but rows land by their wall-clock hour: after the
            // skipped hour, bucket 3 still shows strain 3 and only bucket 2 stays empty.
            EXPECT_EQ(past[i].bucketStart, start.addMSecs(i * kHourMs)) << i;
            const bool skipped = runsInNewYork() && c.newYorkHours == 23 && i == 2;
            EXPECT_EQ(past[i].avgPostureStrain, skipped ? 0.0 : double(i)) << i;
        }
        EXPECT_EQ(store->reads.back().from, start);
        EXPECT_EQ(store->reads.back().to, end);
        // Each row carries one minute: 23 on the spring day, 24 otherwise.
        EXPECT_EQ(service->daySummary(local(c.day, 12)).totalActiveMinutes, static_cast<std::int64_t>(store->hours.size()));

        // The same day as today: buckets are absolute hours from the start.
        startAt(local(c.day, 12));
        // Half an hour after the day's start and half an hour before its end.
        store->samples = {sample(start.addSecs(1800), 10), sample(end.addSecs(-1800), 80)};
        const std::vector<IntradayBucket> now = service->intradayBuckets(clock->now());
        ASSERT_EQ(now.size(), 24u);
        EXPECT_EQ(now[0].sampleCount, 1);
        // The last half hour of a 25-hour day is in no bucket; on a 23-hour
        // day the last bucket begins at the next day's start.
        EXPECT_EQ(now[hours == 25 ? 23 : hours - 1].sampleCount, hours == 25 ? 0 : 1);
        if (hours == 23) {
            EXPECT_EQ(now[23].bucketStart, end);
        }
        const DaySummary summary = service->daySummary(clock->now());
        EXPECT_EQ(summary.date, start);
        // (10 + 80) / 2 = 45.
        EXPECT_DOUBLE_EQ(summary.avgPostureStrain, 45.0);
    }
}

// ---- Day lists -------------------------------------------------------------------

TEST_F(HistoryServiceTest, DaySummariesRunOverCalendarDays) {
    // A range inside one day gives that day; a start after the end gives no days.
    EXPECT_EQ(service->daySummaries(local(yesterday, 1), local(yesterday, 23)).size(), 1u);
    EXPECT_TRUE(service->daySummaries(local(today, 0), local(yesterday, 23, 59)).empty());

    store->hours.push_back(aggregate({.at = local(QDate(2026, 6, 3), 9), .strain = 40, .samples = 2, .minutes = 2}));
    store->samples.push_back(sample(local(today, 9), 25));
    // Drops the reads of the two calls above, so the counts cover only the June range.
    store->reads.clear();
    const std::vector<DaySummary> month = service->daySummaries(local(QDate(2026, 6, 1), 12), clock->now());
    ASSERT_EQ(month.size(), 15u);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(month[i].date, dayStart(QDate(2026, 6, 1 + i))) << i;
    EXPECT_DOUBLE_EQ(month[2].avgPostureStrain, 40);
    EXPECT_DOUBLE_EQ(month[14].avgPostureStrain, 25);  // today, from its samples
    // Each of the fourteen past days reads its hours; today reads its samples instead.
    EXPECT_EQ(store->readCount("hourlyAggregates"), 14u);
    EXPECT_EQ(store->readCount("todaySamples"), 1u);

    // Across a clock change every day keeps its own start.
    const std::vector<DaySummary> march = service->daySummaries(local(QDate(2026, 3, 7), 23), local(QDate(2026, 3, 9), 0));
    ASSERT_EQ(march.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(march[i].date, dayStart(QDate(2026, 3, 7 + i)));
}

TEST_F(HistoryServiceTest, LastDaysEndWithToday) {
    store->hours.push_back(aggregate({.at = local(today.addDays(-3), 9), .strain = 33, .samples = 1, .minutes = 1}));
    store->samples.push_back(sample(local(today, 9), 44));

    const std::vector<DaySummary> week = service->lastSevenDaySummaries();
    ASSERT_EQ(week.size(), 7u);
    EXPECT_EQ(week.front().date, dayStart(today.addDays(-6)));
    EXPECT_DOUBLE_EQ(week[3].avgPostureStrain, 33);
    EXPECT_EQ(week.back().date, dayStart(today));
    EXPECT_DOUBLE_EQ(week.back().avgPostureStrain, 44);

    const std::vector<DaySummary> thirty = service->lastThirtyDaySummaries();
    ASSERT_EQ(thirty.size(), 30u);
    EXPECT_EQ(thirty.front().date, dayStart(today.addDays(-29)));
    // Three days back is index 3 of seven and index 26 of thirty.
    EXPECT_DOUBLE_EQ(thirty[26].avgPostureStrain, 33);
    EXPECT_EQ(thirty.back().date, dayStart(today));
}

// ---- Months ------------------------------------------------------------------------

TEST_F(HistoryServiceTest, LastTwelveMonthsListOnlyMonthsWithHours) {
    store->hours = {
        aggregate({.at = local(QDate(2025, 6, 14), 8), .strain = 90, .samples = 9, .minutes = 9}),  // too early
        aggregate({.at = local(QDate(2025, 6, 15), 8), .strain = 20, .samples = 1, .minutes = 1, .reminders = 1}),
        aggregate({.at = local(QDate(2025, 9, 3), 8), .strain = 20, .samples = 10, .minutes = 10, .reminders = 2,
                   .scores = {0, 0, 0, 5}}),
        aggregate({.at = local(QDate(2025, 9, 30), 23), .strain = 50, .samples = 30, .minutes = 30,
                   .scores = {0, 0, 0, 1}}),
        aggregate({.at = local(today, 9), .strain = 60, .samples = 4, .minutes = 4}),  // stored today
    };
    // The window opens on the same date a year back and ends at the current instant, so the 14
    // June 2025 row stays out and today's stored row counts; only months with rows are listed.
    const std::vector<MonthSummary> months = service->lastTwelveMonthSummaries();
    ASSERT_EQ(months.size(), 3u);
    EXPECT_EQ(months[0], (MonthSummary{dayStart(QDate(2025, 6, 1)), 20, 1, 1, StrainMetricType::forwardHeadLean}));
    // Strain (20 × 10 + 50 × 30) / 40 = 42.5, minutes 10 + 30 = 40, head tilt 5 × 10 + 1 × 30 =
    // 80; the row of 30 September at 23:00 stays in September. Fields run month, strain, minutes,
    // reminders, metric.
    EXPECT_EQ(months[1], (MonthSummary{dayStart(QDate(2025, 9, 1)), 42.5, 40, 2, StrainMetricType::headTilt}));
    EXPECT_EQ(months[2], (MonthSummary{dayStart(QDate(2026, 6, 1)), 60, 4, 0, StrainMetricType::forwardHeadLean}));

    EXPECT_EQ(readNames(), (std::vector<QString>{"hourlyAggregates"}));
    EXPECT_EQ(store->reads[0].from, dayStart(QDate(2025, 6, 15)));
    EXPECT_EQ(store->reads[0].to, clock->now());
}

TEST_F(HistoryServiceTest, PastYearWithGaps) {
    store->hours = {
        aggregate({.at = local(QDate(2024, 12, 31), 23), .strain = 99, .samples = 9, .minutes = 9}),
        aggregate({.at = local(QDate(2025, 1, 1), 0), .strain = 10, .samples = 2, .minutes = 2, .reminders = 1}),
        aggregate({.at = local(QDate(2025, 3, 4), 9), .strain = 30, .samples = 1, .minutes = 1,
                   .scores = {0, 1, 0, 0}}),
        aggregate({.at = local(QDate(2025, 3, 20), 9), .strain = 60, .samples = 2, .minutes = 2, .reminders = 3,
                   .scores = {0, 1, 0, 0}}),
        aggregate({.at = local(QDate(2025, 12, 31), 23), .strain = 70, .samples = 1, .minutes = 1}),
        aggregate({.at = local(QDate(2026, 1, 1), 0), .strain = 99, .samples = 9, .minutes = 9}),
    };
    store->samples.push_back(sample(local(today, 9), 44));

    // Any instant of 2025 selects that calendar year; the read covers 1 January 2025 up to 1
    // January 2026, so the edge rows in 2024 and 2026 stay out and today's sample is never read.
    const std::vector<MonthSummary> year = service->yearMonthSummaries(local(QDate(2025, 7, 4), 12));
    ASSERT_EQ(year.size(), 12u);
    for (int m = 0; m < 12; ++m) EXPECT_EQ(year[m].month, dayStart(QDate(2025, m + 1, 1))) << m;
    EXPECT_EQ(year[0], (MonthSummary{dayStart(QDate(2025, 1, 1)), 10, 2, 1, StrainMetricType::forwardHeadLean}));
    EXPECT_EQ(year[1], MonthSummary{dayStart(QDate(2025, 2, 1))});
    // (30 × 1 + 60 × 2) / 3 = 50, with 3 minutes and 3 reminders.
    EXPECT_EQ(year[2], (MonthSummary{dayStart(QDate(2025, 3, 1)), 50, 3, 3, StrainMetricType::bodyLean}));
    for (int m = 3; m < 11; ++m) EXPECT_EQ(year[m], MonthSummary{dayStart(QDate(2025, m + 1, 1))}) << m;
    EXPECT_DOUBLE_EQ(year[11].avgPostureStrain, 70);

    EXPECT_EQ(readNames(), (std::vector<QString>{"hourlyAggregates"}));
    EXPECT_EQ(store->reads[0].from, dayStart(QDate(2025, 1, 1)));
    EXPECT_EQ(store->reads[0].to, dayStart(QDate(2026, 1, 1)));

    store->reads.clear();
    const std::vector<MonthSummary> future = service->yearMonthSummaries(local(QDate(2027, 2, 1), 0));
    ASSERT_EQ(future.size(), 12u);
    for (int m = 0; m < 12; ++m) EXPECT_EQ(future[m], MonthSummary{dayStart(QDate(2027, m + 1, 1))}) << m;
    // A year lying wholly in the future is answered without any read.
    EXPECT_TRUE(store->reads.empty());
}

TEST_F(HistoryServiceTest, CurrentYearTakesTodayFromItsSamples) {
    store->hours = {
        aggregate({.at = local(QDate(2026, 6, 2), 9), .strain = 20, .samples = 2, .minutes = 2, .reminders = 1}),
        aggregate({.at = local(today, 9), .strain = 99, .samples = 3, .minutes = 3, .reminders = 5}),  // not read
    };
    store->events = {reminder(local(today, 9, 10)), reminder(local(today, 13))};

    // Reminders of a day without samples are left out.
    std::vector<MonthSummary> year = service->yearMonthSummaries(clock->now());
    ASSERT_EQ(year.size(), 12u);
    EXPECT_EQ(year[5], (MonthSummary{dayStart(QDate(2026, 6, 1)), 20, 2, 1, StrainMetricType::forwardHeadLean}));
    // Today has no samples, so no reminder read is made; the hour read ends at today's start,
    // which leaves today's stored row out.
    EXPECT_EQ(readNames(), (std::vector<QString>{"hourlyAggregates", "todaySamples"}));
    EXPECT_EQ(store->reads[0].from, dayStart(QDate(2026, 1, 1)));
    EXPECT_EQ(store->reads[0].to, dayStart(today));

    store->samples = {sample(local(today, 9, 0, 5), 40, {0, 0, 0, 9}), sample(local(today, 9, 0, 50), 41, {0, 0, 0, 9}),
                      sample(local(today, 9, 2), 41, {0, 0, 0, 9})};
    store->reads.clear();
    // Any instant of 2026 selects the current year.
    year = service->yearMonthSummaries(local(QDate(2026, 1, 1), 0));
    // 40 + 122 over five samples: a real mean; two minutes and two reminders of today.
    EXPECT_EQ(year[5], (MonthSummary{dayStart(QDate(2026, 6, 1)), 162.0 / 5, 4, 3, StrainMetricType::headTilt}));
    // Once today has samples, its reminders are read as well, over the whole day.
    EXPECT_EQ(readNames(), (std::vector<QString>{"hourlyAggregates", "todaySamples", "reminderEvents"}));
    EXPECT_EQ(store->reads[2].from, dayStart(today));
    EXPECT_EQ(store->reads[2].to, dayStart(today.addDays(1)));
}

// ---- Period statistics -----------------------------------------------------------------

TEST_F(HistoryServiceTest, PastPeriodSplitsMinutesByTheHoursSeverity) {
    HourRow green{.at = local(yesterday, 9), .strain = 20, .samples = 40, .minutes = 40,
                  .severity = SeverityLevel::green, .scores = {0, 0, 1, 0}};
    HourRow red{.at = local(yesterday, 10), .strain = 80, .samples = 10, .minutes = 10,
                .severity = SeverityLevel::red, .scores = {0, 0, 1, 0}};
    store->hours = {aggregate(green), aggregate(red)};
    // The rows' own band minutes play no part.
    store->hours[0].highStrainMinutes = 40;
    store->hours[1].lowStrainMinutes = 10;

    // The average is (20 × 40 + 80 × 10) / 50 = 32. Minutes go by each row's severity: green's 40
    // of 50 to low (80%) and red's 10 to high (20%). Fields run strain, low, moderate, high,
    // metric.
    const PeriodHistoryStats expected{32, 80, 0, 20, StrainMetricType::shoulderHunch};
    EXPECT_EQ(service->periodStats(dayStart(yesterday), dayStart(today)), expected);
    // Swapped bounds give the same figures.
    EXPECT_EQ(service->periodStats(dayStart(today), dayStart(yesterday)), expected);

    // Ending at today's start: today's samples and hours are read but kept out.
    store->samples = {sample(local(today, 9), 100)};
    store->reads.clear();
    EXPECT_EQ(service->periodStats(dayStart(yesterday), dayStart(today)), expected);
    EXPECT_EQ(readNames(),
              (std::vector<QString>{"hourlyAggregates", "todaySamples", "todaySamples", "reminderEvents"}));
    EXPECT_EQ(store->reads[0].to, dayStart(today));
}

TEST_F(HistoryServiceTest, TodaysPeriodCountsWholeHours) {
    store->samples.push_back(sample(local(today, 9, 10), 10, {1, 0, 0, 0}));
    // Fifty samples, one per minute from 10:00 to 10:49.
    for (int i = 0; i < 50; ++i) store->samples.push_back(sample(local(today, 10, i), 80, {0, 1, 0, 0}));
    store->hours.push_back(aggregate({.at = local(today, 10), .strain = 80, .samples = 50, .minutes = 50,
                                      .severity = SeverityLevel::red}));

    const PeriodHistoryStats stats = service->periodStats(dayStart(today), dayStart(today.addDays(1)));
    // (10 + 50 × 80) / 51 = 4010/51; hour 9 counts as a whole 60 low minutes and hour 10 as 60
    // high ones, so 50% each.
    EXPECT_EQ(stats, (PeriodHistoryStats{4010.0 / 51, 50, 0, 50, StrainMetricType::bodyLean}));
    // A period that starts today reads no hours.
    EXPECT_EQ(store->readCount("hourlyAggregates"), 0u);

    // Hours and samples before the period's start are left out.
    const PeriodHistoryStats later = service->periodStats(local(today, 10), dayStart(today.addDays(1)));
    // From 10:00 on only hour 10 counts, and all of it is high.
    EXPECT_EQ(later, (PeriodHistoryStats{80, 0, 0, 100, StrainMetricType::bodyLean}));
}

TEST_F(HistoryServiceTest, WeekPeriodJoinsPastHoursAndToday) {
    store->hours = {
        aggregate({.at = local(today.addDays(-3), 9), .strain = 30, .samples = 3, .minutes = 30,
                   .severity = SeverityLevel::yellow}),
        aggregate({.at = local(today, 9), .strain = 99, .samples = 99, .minutes = 60,
                   .severity = SeverityLevel::red}),  // today's stored hour: not read
    };
    store->samples = {sample(local(today, 11), 20)};

    const PeriodHistoryStats stats = service->periodStats(dayStart(today.addDays(-6)), dayStart(today.addDays(1)));
    // (30 × 3 + 20) / 4 = 27.5. The minutes are yellow's 30 plus today's hour 11 counted whole as
    // 60 low ones, 90 in all.
    EXPECT_DOUBLE_EQ(stats.avgPostureStrain, 110.0 / 4);
    EXPECT_DOUBLE_EQ(stats.lowPercent, 60.0 / 90 * 100);
    EXPECT_DOUBLE_EQ(stats.moderatePercent, 30.0 / 90 * 100);
    EXPECT_DOUBLE_EQ(stats.highPercent, 0);
    EXPECT_EQ(store->reads[0].operation, "hourlyAggregates");
    EXPECT_EQ(store->reads[0].from, dayStart(today.addDays(-6)));
    EXPECT_EQ(store->reads[0].to, dayStart(today));
}

// ---- Failures ------------------------------------------------------------------------------

TEST_F(HistoryServiceTest, AFailingReadFailsTheWholeCall) {
    store->samples = {sample(local(today, 9), 44)};
    store->hours = {aggregate({.at = local(yesterday, 9), .strain = 33, .samples = 1, .minutes = 1})};

    struct Case {
        const char* what;
        std::function<void()> call;
        std::size_t reads;  // reads of a successful call
    };
    // Today reads samples and then reminders, and each past day makes one hour read, so seven days
    // make 6 + 2 reads and thirty make 29 + 2.
    const Case cases[] = {
        {"today", [&] { service->daySummary(clock->now()); }, 2},
        {"yesterday", [&] { service->daySummary(local(yesterday, 9)); }, 1},
        {"today's hours", [&] { service->intradayBuckets(clock->now()); }, 2},
        {"yesterday's hours", [&] { service->intradayBuckets(local(yesterday, 9)); }, 1},
        {"seven days", [&] { service->lastSevenDaySummaries(); }, 8},
        {"thirty days", [&] { service->lastThirtyDaySummaries(); }, 31},
        {"a range of days", [&] { service->daySummaries(local(yesterday, 9), clock->now()); }, 3},
        {"twelve months", [&] { service->lastTwelveMonthSummaries(); }, 1},
        {"this year", [&] { service->yearMonthSummaries(clock->now()); }, 3},
        {"a period", [&] { service->periodStats(dayStart(yesterday), clock->now()); }, 4},
    };
    for (const Case& c : cases) {
        // A clean run first, to confirm the number of reads.
        store->failingRead.reset();
        store->reads.clear();
        c.call();
        ASSERT_EQ(store->reads.size(), c.reads) << c.what;
        for (std::size_t failing = 0; failing < c.reads; ++failing) {
            // Then each read in turn is made to fail: the call must throw and make no read after
            // the failing one.
            store->failingRead = failing;
            store->reads.clear();
            EXPECT_THROW(c.call(), StorageError) << c.what << " read " << failing;
            EXPECT_EQ(store->reads.size(), failing + 1) << c.what << ": stops at the failing read";
        }
    }
}
