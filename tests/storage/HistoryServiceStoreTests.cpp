#include "platform/StoredForms.h"
#include "platform/UserDefaults.h"
#include "storage/HistoryService.h"
#include "storage/StorageError.h"
#include "storage/StorageService.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <memory>

using namespace alignetta;

namespace {

PostureSample scoredSample(const QDateTime& at, std::int64_t strain, double neckAngle) {
    return PostureSample{QUuid::createUuid(), QUuid::createUuid(), at, {}, strain, 1, 0, 0, neckAngle, 20,
                         SeverityLevel::forStrain(strain), 0.9};
}

ReminderEvent reminderAt(const QDateTime& at) {
    return ReminderEvent{QUuid::createUuid(), QUuid::createUuid(), at, {}, 60, 30, std::nullopt};
}

// A real store in a fresh folder, its scope and device kept in the folder too.
class HistoryServiceStoreTest : public ::testing::Test {
protected:
    test::TemporaryDirectory dir;
    UserDefaults defaults{dir.filePath("defaults.conf")};
    std::shared_ptr<StorageService> store = std::make_shared<StorageService>(dir.filePath("posture.db"), defaults);
    HistoryService history{store};
};

}  // namespace

// The same three samples, raw today and folded into an hour yesterday: today
// truncates the mean, the hour keeps the fraction. Disabled until the store's
// sample, compaction and range-read operations are built.
TEST_F(HistoryServiceStoreTest, TodayFromSamplesAndYesterdayFromCompactedHours) {
    ASSERT_TRUE(store->isDatabaseAvailable());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime todayStart = stored::startOfDay(now);
    const QDateTime yesterdayStart = stored::startOfDay(stored::localDate(now).addDays(-1));

    std::vector<PostureSample> samples;
    for (const QDateTime& dayStart : {yesterdayStart, todayStart}) {
        // Shortly after the day's start, so that today's are already past
        // whenever the test runs (a later sample would still count as today's).
        samples.push_back(scoredSample(dayStart.addSecs(10), 30, 5));
        samples.push_back(scoredSample(dayStart.addSecs(20), 30, 5));
        samples.push_back(scoredSample(dayStart.addSecs(70), 31, 5));
    }
    store->insertSamples(samples);
    store->saveReminderEvent(reminderAt(yesterdayStart.addSecs(30)));
    store->saveReminderEvent(reminderAt(todayStart.addSecs(30)));
    store->compact(todayStart);

    const DaySummary today = history.daySummary(now);
    EXPECT_EQ(today, (DaySummary{todayStart, 30.0, 20, 2, 1, SeverityLevel::yellow, StrainMetricType::headTilt}));

    const DaySummary yesterday = history.daySummary(yesterdayStart.addSecs(3600 * 12));
    EXPECT_EQ(yesterday.date, yesterdayStart);
    EXPECT_DOUBLE_EQ(yesterday.avgPostureStrain, 91.0 / 3);
    EXPECT_DOUBLE_EQ(yesterday.avgNeckLoadLbs, 20);
    EXPECT_EQ(yesterday.totalActiveMinutes, 2);
    EXPECT_EQ(yesterday.reminderCount, 1);
    EXPECT_EQ(yesterday.dominantSeverity, SeverityLevel::yellow);
    EXPECT_EQ(yesterday.dominantStrainMetric, StrainMetricType::headTilt);

    const std::vector<IntradayBucket> hours = history.intradayBuckets(yesterdayStart);
    ASSERT_EQ(hours.size(), 24u);
    EXPECT_EQ(hours[0].sampleCount, 3);
    EXPECT_EQ(hours[0].reminderCount, 1);
    EXPECT_EQ(hours[0].dominantSeverity, SeverityLevel::yellow);

    const PeriodHistoryStats twoDays = history.periodStats(yesterdayStart, stored::startOfNextDay(now));
    EXPECT_DOUBLE_EQ(twoDays.avgPostureStrain, 182.0 / 6);
    EXPECT_DOUBLE_EQ(twoDays.moderatePercent, 100.0);  // 2 minutes yesterday, 60 for today's hour

    const std::vector<DaySummary> week = history.lastSevenDaySummaries();
    ASSERT_EQ(week.size(), 7u);
    EXPECT_EQ(week[5], yesterday);
    EXPECT_EQ(week[6], today);

    // Today's stored hour counts in the twelve months, today's samples in the
    // year.
    std::int64_t twelveMonthMinutes = 0;
    for (const MonthSummary& month : history.lastTwelveMonthSummaries()) {
        twelveMonthMinutes += month.totalActiveMinutes;
    }
    EXPECT_EQ(twelveMonthMinutes, 4);
    std::int64_t yearReminders = 0;
    for (const MonthSummary& month : history.yearMonthSummaries(now)) yearReminders += month.reminderCount;
    EXPECT_EQ(yearReminders, stored::localDate(yesterdayStart).year() == stored::localDate(now).year() ? 2 : 1);
}

TEST_F(HistoryServiceStoreTest, WithoutADatabaseEveryCallFails) {
    auto missing = std::make_shared<StorageService>(dir.filePath("no/such/folder/posture.db"), defaults);
    ASSERT_FALSE(missing->isDatabaseAvailable());
    const HistoryService broken(missing);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    EXPECT_THROW(broken.daySummary(now), StorageError);
    EXPECT_THROW(broken.intradayBuckets(now.addDays(-2)), StorageError);
    EXPECT_THROW(broken.lastSevenDaySummaries(), StorageError);
    EXPECT_THROW(broken.lastTwelveMonthSummaries(), StorageError);
    EXPECT_THROW(broken.yearMonthSummaries(now), StorageError);
    EXPECT_THROW(broken.periodStats(now.addDays(-7), now), StorageError);
}
