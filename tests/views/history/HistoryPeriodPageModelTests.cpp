// The period pages over a real store with a year of generated history. The
// tests whose names contain NewYork run again under TZ=America/New_York.
#include "GeneratedHistoryTest.h"

#include "storage/StorageError.h"
#include "views/history/HistoryPeriodPageModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

using namespace alignetta;
using test::GeneratedHistory;

namespace {

// The real service, with one query made to fail on demand.
class FailingHistory final : public HistoryServiceProtocol {
public:
    // Wraps the generated store's real service; each call is forwarded to it unless a fail flag
    // below turns the call into a thrown StorageError.
    explicit FailingHistory(std::shared_ptr<HistoryService> real) : real_(std::move(real)) {}

    // Set by a test between loads and read again on every call; failCharts covers intradayBuckets,
    // daySummaries and yearMonthSummaries, while failStats covers periodStats.
    bool failCharts = false;
    bool failStats = false;
    // Counts chart and stats queries, including the ones that throw; mutable because the
    // overridden query methods are const. daySummary and the last-N summaries are not counted.
    mutable int queries = 0;

    // Counts the call, then throws before the query runs when failCharts is set, so a failing call
    // never reaches the real store; otherwise returns whatever the lambda returns, which lets one
    // helper serve all three chart queries.
    template <typename Query>
    auto chartQuery(Query&& query) const {
        ++queries;
        if (failCharts) throw StorageError::databaseUnavailable();
        return query();
    }

    DaySummary daySummary(const QDateTime& date) const override { return real_->daySummary(date); }
    std::vector<IntradayBucket> intradayBuckets(const QDateTime& date) const override {
        return chartQuery([&] { return real_->intradayBuckets(date); });
    }
    std::vector<DaySummary> lastSevenDaySummaries() const override { return real_->lastSevenDaySummaries(); }
    std::vector<DaySummary> lastThirtyDaySummaries() const override { return real_->lastThirtyDaySummaries(); }
    std::vector<MonthSummary> lastTwelveMonthSummaries() const override { return real_->lastTwelveMonthSummaries(); }
    std::vector<DaySummary> daySummaries(const QDateTime& from, const QDateTime& to) const override {
        return chartQuery([&] { return real_->daySummaries(from, to); });
    }
    std::vector<MonthSummary> yearMonthSummaries(const QDateTime& date) const override {
        return chartQuery([&] { return real_->yearMonthSummaries(date); });
    }
    // Kept apart from chartQuery so the summary can fail while the charts still load, and the
    // reverse.
    PeriodHistoryStats periodStats(const QDateTime& first, const QDateTime& second) const override {
        ++queries;
        if (failStats) throw StorageError::databaseUnavailable();
        return real_->periodStats(first, second);
    }

private:
    std::shared_ptr<HistoryService> real_;
};

// The zone comes from stored::currentTimeZone, so the NewYork reruns see New York days; the US
// English locale keeps subtitles and axis labels as fixed English strings.
CalendarContext englishCalendar(Qt::DayOfWeek firstDay = Qt::Sunday) {
    return {stored::currentTimeZone(), QLocale(QLocale::English, QLocale::UnitedStates), firstDay};
}

class HistoryPeriodPageTest : public test::GeneratedHistoryTest {
protected:
    void SetUp() override {
        // An ASSERT in SetUp ends the test before any page is built over an unavailable store.
        ASSERT_TRUE(generated->store->isDatabaseAvailable());
        // A fresh wrapper for each test, so both fail flags start false and the query count starts
        // at zero.
        history = std::make_shared<FailingHistory>(generated->history);
    }

    HistoryPeriodPageModel page(HistoryPeriodKind kind, Qt::DayOfWeek firstDay = Qt::Sunday) {
        // The calendar is passed in as a function; firstDay is captured by value because the
        // lambda outlives this call.
        return HistoryPeriodPageModel(kind, *history, generated->clock, [firstDay] { return englishCalendar(firstDay); });
    }

    std::shared_ptr<FailingHistory> history;
};

// A slot without data holds no value rather than zero, so counting the engaged values counts the
// slots that have data.
int filledSlots(const HistoryChartContent& chart) {
    return int(std::count_if(chart.bars.begin(), chart.bars.end(), [](const auto& bar) { return bool(bar.value); }));
}

}  // namespace

TEST_F(HistoryPeriodPageTest, DayPageStartsTodayAndStepsNewYork) {
    HistoryPeriodPageModel day = page(HistoryPeriodKind::day);
    // The generated clock stands on Dec 15, 2026, and a new page starts on the period holding that
    // day.
    EXPECT_EQ(day.periodStart(), QDate(2026, 12, 15));
    EXPECT_EQ(day.subtitle(), "Dec 15, 2026");
    EXPECT_FALSE(day.canGoForward());
    EXPECT_TRUE(day.buckets().empty());  // nothing before the first load
    EXPECT_EQ(day.chart().emptyText, "No data for this day.");

    day.loadPeriod();  // today: no samples, 24 empty hours, still a chart
    EXPECT_EQ(day.buckets().size(), 24u);
    EXPECT_FALSE(day.chart().emptyText);
    EXPECT_EQ(filledSlots(day.chart()), 0);

    day.showNextPeriod();  // refused: today is the latest day
    EXPECT_EQ(day.periodStart(), QDate(2026, 12, 15));

    // Stepping loads the new period by itself: the chart and stats below are read without a
    // loadPeriod call.
    day.showPreviousPeriod();
    EXPECT_EQ(day.periodStart(), QDate(2026, 12, 14));
    EXPECT_TRUE(day.canGoForward());
    const HistoryChartContent chart = day.chart();
    ASSERT_EQ(chart.bars.size(), 24u);
    // The generated history has samples only in hours 9 through 16, so exactly those eight slots
    // hold values.
    for (int hour = 0; hour < 24; ++hour) {
        const bool working = hour >= 9 && hour < 17;
        EXPECT_EQ(bool(chart.bars[hour].value), working) << hour;
        if (working) EXPECT_EQ(*chart.bars[hour].value, GeneratedHistory::strainAt(QDate(2026, 12, 14), hour));
    }
    EXPECT_DOUBLE_EQ(day.stats().avgPostureStrain, GeneratedHistory::dayAverage(QDate(2026, 12, 14)));

    day.showNextPeriod();
    EXPECT_EQ(day.periodStart(), QDate(2026, 12, 15));
    EXPECT_FALSE(day.canGoForward());
}

// The two clock-change days of 2026: the hours keep their local positions
// and the summary covers exactly the day's working hours.
TEST_F(HistoryPeriodPageTest, DaylightSavingDaysNewYork) {
    for (const QDate date : {QDate(2026, 3, 8), QDate(2026, 11, 1)}) {
        SCOPED_TRACE(date.toString(Qt::ISODate).toStdString());
        HistoryPeriodPageModel day = page(HistoryPeriodKind::day);
        while (day.periodStart() > date) day.showPreviousPeriod();
        ASSERT_EQ(day.periodStart(), date);
        ASSERT_TRUE(GeneratedHistory::hasData(date));
        const HistoryChartContent chart = day.chart();
        ASSERT_EQ(chart.bars.size(), 24u);
        // Hours 8 and 17 border the working hours; if the skipped or repeated hour shifted the
        // slots, data would show up here or go missing from 9 or 16.
        EXPECT_FALSE(chart.bars[8].value);
        EXPECT_EQ(chart.bars[9].value, GeneratedHistory::strainAt(date, 9));
        EXPECT_EQ(chart.bars[16].value, GeneratedHistory::strainAt(date, 16));
        EXPECT_FALSE(chart.bars[17].value);
        EXPECT_DOUBLE_EQ(day.stats().avgPostureStrain, GeneratedHistory::dayAverage(date));

        HistoryPeriodPageModel week = page(HistoryPeriodKind::week);
        while (week.periodStart() > date) week.showPreviousPeriod();
        ASSERT_EQ(week.periodStart(), date);  // both days are Sundays
        ASSERT_EQ(week.days().size(), 7u);
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(englishCalendar().dayOf(week.days()[i].date), date.addDays(i));
            // Each of the seven days begins at local midnight, including the day that lasts 23 or
            // 25 hours.
            EXPECT_EQ(week.days()[i].date.toTimeZone(stored::currentTimeZone()).time(), QTime(0, 0));
        }
        EXPECT_EQ(week.chart().xAxisLabels, (QStringList{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}));
    }
}

TEST_F(HistoryPeriodPageTest, WeekFollowsTheFirstWeekdayNewYork) {
    HistoryPeriodPageModel sundays = page(HistoryPeriodKind::week, Qt::Sunday);
    HistoryPeriodPageModel mondays = page(HistoryPeriodKind::week, Qt::Monday);
    // Dec 15, 2026 is a Tuesday: with Sunday first its week starts Dec 13, and with Monday first
    // it starts Dec 14.
    EXPECT_EQ(sundays.periodStart(), QDate(2026, 12, 13));
    EXPECT_EQ(sundays.subtitle(), QString::fromUtf8("Dec 13 \u2013 Dec 19"));
    EXPECT_EQ(mondays.periodStart(), QDate(2026, 12, 14));
    EXPECT_EQ(mondays.subtitle(), QString::fromUtf8("Dec 14 \u2013 Dec 20"));

    mondays.showPreviousPeriod();
    EXPECT_EQ(mondays.subtitle(), QString::fromUtf8("Dec 7 \u2013 Dec 13"));
    ASSERT_EQ(mondays.days().size(), 7u);
    EXPECT_EQ(mondays.chart().xAxisLabels, (QStringList{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}));
    double sum = 0;
    int daysWithData = 0;
    // Days without data are skipped in both sums, so the slot count and the mean cover the same
    // days; the week's average is expected to be the plain mean of its day averages, e.g. six days
    // averaging 30 each give 30.
    for (int i = 0; i < 7; ++i) {
        const QDate date = QDate(2026, 12, 7).addDays(i);
        if (!GeneratedHistory::hasData(date)) continue;
        EXPECT_DOUBLE_EQ(mondays.days()[i].avgPostureStrain, GeneratedHistory::dayAverage(date));
        sum += GeneratedHistory::dayAverage(date);
        ++daysWithData;
    }
    EXPECT_EQ(filledSlots(mondays.chart()), daysWithData);
    EXPECT_NEAR(mondays.stats().avgPostureStrain, sum / daysWithData, 1e-9);
    EXPECT_TRUE(mondays.canGoForward());
}

TEST_F(HistoryPeriodPageTest, MonthListsItsDaysNewYork) {
    HistoryPeriodPageModel month = page(HistoryPeriodKind::month);
    EXPECT_EQ(month.subtitle(), "December 2026");
    // The current month is loaded explicitly, since no step has happened yet to load it.
    month.loadPeriod();
    EXPECT_EQ(month.days().size(), 31u);
    EXPECT_EQ(month.chart().xAxisLabels.first(), "1");
    EXPECT_EQ(month.chart().xAxisLabels.last(), "31");
    // Ten steps back from December 2026 land on February 2026.
    for (int back = 0; back < 10; ++back) month.showPreviousPeriod();
    EXPECT_EQ(month.subtitle(), "February 2026");
    EXPECT_EQ(month.days().size(), 28u);
    // Every tenth day of the year has no data: in February days 40 and 50,
    // the 9th and the 19th.
    const HistoryChartContent chart = month.chart();
    // 28 days minus the two without data leaves 26; slots count from zero, so the 9th and the 19th
    // are bars 8 and 18.
    EXPECT_EQ(filledSlots(chart), 26);
    EXPECT_FALSE(chart.bars[8].value);
    EXPECT_FALSE(chart.bars[18].value);
    EXPECT_TRUE(chart.bars[9].value);
    const PeriodHistoryStats& stats = month.stats();
    // The three severity shares must add up to 100, allowing for floating-point error.
    EXPECT_NEAR(stats.lowPercent + stats.moderatePercent + stats.highPercent, 100, 1e-9);
}

TEST_F(HistoryPeriodPageTest, YearPageAndAYearBeforeAnyDataNewYork) {
    HistoryPeriodPageModel year = page(HistoryPeriodKind::year);
    EXPECT_EQ(year.subtitle(), "2026");
    EXPECT_FALSE(year.canGoForward());
    year.loadPeriod();
    HistoryChartContent chart = year.chart();
    EXPECT_FALSE(chart.emptyText);
    EXPECT_EQ(chart.xAxisLabels, (QStringList{"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct",
                                              "Nov", "Dec"}));
    EXPECT_EQ(filledSlots(chart), 12);
    // Only a loose check that the year's average comes from real data rather than the empty
    // default.
    EXPECT_GT(year.stats().avgPostureStrain, 10);

    year.showPreviousPeriod();  // 2025: only December has data
    EXPECT_TRUE(year.canGoForward());
    EXPECT_EQ(filledSlots(year.chart()), 1);
    year.showPreviousPeriod();  // 2024: nothing at all
    EXPECT_EQ(year.subtitle(), "2024");
    EXPECT_EQ(year.chart().emptyText, "No history data.");
    // A year without data yields stats equal to a default-constructed value.
    EXPECT_EQ(year.stats(), PeriodHistoryStats{});

    // Reset returns to the year that holds today and reloads it, so all twelve months fill again.
    year.resetToCurrentPeriod();
    EXPECT_EQ(year.subtitle(), "2026");
    EXPECT_EQ(filledSlots(year.chart()), 12);
}

// A failing query empties only its own part of the page, and the next load
// asks again.
TEST_F(HistoryPeriodPageTest, QueryFailureLeavesTheOtherPartNewYork) {
    for (const HistoryPeriodKind kind :
         {HistoryPeriodKind::day, HistoryPeriodKind::week, HistoryPeriodKind::month, HistoryPeriodKind::year}) {
        HistoryPeriodPageModel model = page(kind);
        // The previous period is used because today has no samples, and the checks below need
        // nonempty stats.
        model.showPreviousPeriod();
        const HistoryChartContent good = model.chart();
        const PeriodHistoryStats goodStats = model.stats();
        // Nonempty stats are needed so that an emptied summary can be told apart from a good one.
        ASSERT_NE(goodStats, PeriodHistoryStats{});

        history->failStats = true;
        model.loadPeriod();
        // Only the failed summary is emptied; the chart from the same load keeps its slots.
        EXPECT_EQ(model.stats(), PeriodHistoryStats{});
        EXPECT_EQ(filledSlots(model.chart()), filledSlots(good));

        history->failStats = false;
        history->failCharts = true;
        const int before = history->queries;
        model.loadPeriod();
        EXPECT_EQ(history->queries, before + 2);  // the summary is still asked
        EXPECT_EQ(model.stats(), goodStats);
        EXPECT_TRUE(model.chart().emptyText);
        // The day page has its own empty text, while the other kinds share the general one.
        EXPECT_EQ(model.chart().emptyText, kind == HistoryPeriodKind::day ? "No data for this day." : "No history data.");

        history->failCharts = false;
        // With the flag cleared, the same load queries again and the chart comes back in full, so
        // a failure is not remembered.
        model.loadPeriod();
        EXPECT_EQ(filledSlots(model.chart()), filledSlots(good));
    }
}

TEST_F(HistoryPeriodPageTest, ResetReturnsToTheCurrentPeriodAfterMidnightNewYork) {
    // A clock of its own: the page stays open past midnight.
    const auto clock = std::make_shared<ManualScheduler>(GeneratedHistory::now());
    // The page reads today from this clock, so advancing it moves the current period without
    // touching the generated clock.
    HistoryPeriodPageModel day(HistoryPeriodKind::day, *history, clock, [] { return englishCalendar(); });
    day.showPreviousPeriod();
    day.showPreviousPeriod();
    // Two steps back put the page on Dec 13; a day later today is Dec 16, so moving forward is
    // allowed.
    clock->advance(std::chrono::hours(24));
    EXPECT_TRUE(day.canGoForward());
    day.resetToCurrentPeriod();
    // Reset follows the clock to the new today, not to the day the page opened on.
    EXPECT_EQ(day.periodStart(), QDate(2026, 12, 16));
    EXPECT_FALSE(day.canGoForward());
}
