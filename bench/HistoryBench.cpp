// The history pages' summaries over a year of hours, held in memory: the
// service's own cost (calendar arithmetic and sums), without the store's read.
#include "../tests/storage/FakeHistoryStore.h"

#include "platform/Scheduler.h"
#include "platform/StoredForms.h"
#include "storage/HistoryService.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace alignetta;

namespace {

// Fills the fake store with one row per hour, from the start of the local day 366 days before the
// clock's time up to that time; the clock is a ManualScheduler fixed at construction, so each run
// sees the same window.
struct YearOfHours {
    YearOfHours() {
        const QDateTime now = clock->now();
        const QDateTime first = stored::startOfDay(stored::localDate(now).addDays(-366));
        for (QDateTime hour = first; hour < now; hour = hour.addSecs(3600)) {
            HourlyAggregate row;
            row.id = QUuid::createUuid();
            row.accountScopeID = QStringLiteral("local:bench");
            row.sourceDeviceID = QStringLiteral("bench");
            row.hourBucket = hour;
            row.bucketTimeZoneID = QString::fromUtf8(stored::currentTimeZone().id());
            // Strain cycles through 0..89 by hour since the epoch, so the sums vary: hour number
            // 100 gives 100 % 90 = 10.
            row.avgPostureStrain = double(hour.toSecsSinceEpoch() / 3600 % 90);
            row.avgForwardHeadScore = 20;
            row.avgBodyLeanScore = 10;
            row.avgShoulderRoundingScore = 30;
            row.avgNeckAngleScore = 5;
            row.avgNeckLoadLbs = 25;
            row.sampleCount = 1800;
            row.sessionCount = 1;
            row.activeMinutes = 60;
            row.moderateStrainMinutes = 60;
            row.dominantSeverity = SeverityLevel::yellow;
            row.dominantStrainMetric = StrainMetricType::shoulderHunch;
            row.reminderCount = 2;
            row.sourceUpdatedAt = hour.addSecs(3600);
            store->hours.push_back(row);
        }
    }

    // The members are built in declaration order: clock, then the store that takes it, then the
    // service over both, all before the constructor body fills the store.
    std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>(QDateTime::currentDateTimeUtc());
    std::shared_ptr<test::FakeHistoryStore> store = std::make_shared<test::FakeHistoryStore>(clock);
    HistoryService history{store, clock};
};

void BM_LastTwelveMonthSummaries(benchmark::State& state) {
    YearOfHours year;
    for (auto _ : state) {
        // Empties the fake store's reads before each call, so what gathers there does not pile up
        // over the iterations.
        year.store->reads.clear();
        benchmark::DoNotOptimize(year.history.lastTwelveMonthSummaries());
    }
    // About 367 days of hours, roughly 8,800 rows, depending on the time of day the run starts.
    state.counters["hours"] = double(year.store->hours.size());
}
BENCHMARK(BM_LastTwelveMonthSummaries)->Unit(benchmark::kMillisecond);

// What the year page asks for: its twelve months and its statistics block.
void BM_YearPage(benchmark::State& state) {
    YearOfHours year;
    const QDateTime now = year.clock->now();
    // January 1 of the clock's local year; the statistics span from its start to the start of the
    // same date a year later.
    const QDate firstDay(stored::localDate(now).year(), 1, 1);
    for (auto _ : state) {
        year.store->reads.clear();
        benchmark::DoNotOptimize(year.history.yearMonthSummaries(now));
        benchmark::DoNotOptimize(
            year.history.periodStats(stored::startOfDay(firstDay), stored::startOfDay(firstDay.addYears(1))));
    }
}
BENCHMARK(BM_YearPage)->Unit(benchmark::kMillisecond);

}  // namespace
