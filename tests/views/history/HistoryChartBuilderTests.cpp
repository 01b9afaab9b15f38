/*
 * Checks how the history builders turn hourly buckets and day and month summaries into bars,
 * colours, axis labels and whole charts, including their empty state. Hours are coloured by their
 * stored dominant severity, while days and months take the band of their average. Every build
 * makes new bar ids. The fixed calendar is UTC and US English, with weeks starting on Monday.
 */
#include "views/history/HistoryChartBuilders.h"
#include "views/kit/Theme.h"

#include <gtest/gtest.h>

using namespace alignetta;

namespace {

// Only the sample count, average and severity are set; every other field keeps its default.
IntradayBucket bucket(std::int64_t samples, double average, std::optional<SeverityLevel> severity) {
    IntradayBucket b;
    b.sampleCount = samples;
    b.avgPostureStrain = average;
    b.dominantSeverity = severity;
    return b;
}

DaySummary daySummary(QDate day, double average, std::int64_t minutes) {
    DaySummary d;
    // Midnight in UTC matches the UTC calendar; one case later swaps in a New York midnight.
    d.date = QDateTime(day, QTime(0, 0), Qt::UTC);
    d.avgPostureStrain = average;
    d.totalActiveMinutes = minutes;
    return d;
}

MonthSummary monthSummary(int month, double average, std::int64_t minutes) {
    MonthSummary m;
    m.month = QDateTime(QDate(2026, month, 1), QTime(0, 0), Qt::UTC);
    m.avgPostureStrain = average;
    m.totalActiveMinutes = minutes;
    return m;
}

const CalendarContext kCalendar{QTimeZone("UTC"), QLocale(QLocale::English, QLocale::UnitedStates), Qt::Monday};

}  // namespace

// A bucket with zero or negative samples gets no value. A bucket with samples shows its average,
// coloured by its dominant severity if it has one and in the no-data colour otherwise. That is why
// the hour averaging 60 is yellow, even though a day averaging 60 is red.
TEST(HistoryChartBuilders, HourTakesItsDominantSeverityNotItsAverage) {
    const auto bars = intradayBars({bucket(0, 0, std::nullopt), bucket(10, 60, SeverityLevel::yellow),
                                    bucket(3, 12, std::nullopt), bucket(-1, 40, SeverityLevel::red),
                                    bucket(5, 20, SeverityLevel::green)});
    ASSERT_EQ(bars.size(), 5u);
    EXPECT_FALSE(bars[0].value);
    EXPECT_EQ(bars[0].color, noDataBarColor());
    EXPECT_EQ(bars[1].value, 60.0);
    EXPECT_EQ(bars[1].color, kit::colors::systemYellow);
    EXPECT_EQ(bars[2].value, 12.0);  // samples but no band: a bar in the no-data colour
    EXPECT_EQ(bars[2].color, noDataBarColor());
    EXPECT_FALSE(bars[3].value);
    EXPECT_EQ(bars[4].color, kit::colors::systemGreen);
}

// A day or month has a value when it has active minutes or a positive average. Bands are green up
// to 25, yellow above 25 up to 50 and red above 50, as 25, 25.5, 50 and 50.5 show.
TEST(HistoryChartBuilders, DayAndMonthTakeTheBandOfTheirAverage) {
    struct Case {
        double average;
        std::int64_t minutes;
        std::optional<double> value;
        QColor color;
    } cases[] = {
        {0, 0, std::nullopt, noDataBarColor()},
        {-3, 0, std::nullopt, noDataBarColor()},
        {0, 12, 0.0, kit::colors::systemGreen},  // active minutes with an average of 0
        {25, 30, 25.0, kit::colors::systemGreen},
        {25.5, 30, 25.5, kit::colors::systemYellow},
        {50, 30, 50.0, kit::colors::systemYellow},
        {50.5, 30, 50.5, kit::colors::systemRed},
        {60, 0, 60.0, kit::colors::systemRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.average);
        const auto days = daySummaryBars({daySummary(QDate(2026, 5, 4), c.average, c.minutes)});
        const auto months = monthSummaryBars({monthSummary(5, c.average, c.minutes)});
        for (const auto& bars : {days, months}) {
            ASSERT_EQ(bars.size(), 1u);
            EXPECT_EQ(bars[0].value, c.value);
            EXPECT_EQ(bars[0].color, c.color);
        }
    }
}

// Ids depend on neither position nor date: two bars in one build differ, and so do two builds of
// the same days.
TEST(HistoryChartBuilders, EveryBuildGivesNewIdentities) {
    const std::vector<DaySummary> days{daySummary(QDate(2026, 5, 4), 30, 10), daySummary(QDate(2026, 5, 5), 30, 10)};
    const auto first = daySummaryBars(days);
    const auto second = daySummaryBars(days);
    EXPECT_NE(first[0].id, first[1].id);
    EXPECT_NE(first[0].id, second[0].id);
}

// Of the 24 hour labels only slots 0, 6, 12, 18 and 23 carry text, and the last one reads 12am for
// the midnight that ends the day.
TEST(HistoryChartBuilders, HourLabelsCloseTheDayWithMidnight) {
    const QStringList labels = intradayAxisLabels();
    ASSERT_EQ(labels.size(), 24);
    EXPECT_EQ(labels[0], "12am");
    EXPECT_EQ(labels[6], "6am");
    EXPECT_EQ(labels[12], "12pm");
    EXPECT_EQ(labels[18], "6pm");
    EXPECT_EQ(labels[23], "12am");
    EXPECT_EQ(labels.count(QString()), 19);
}

TEST(HistoryChartBuilders, DayAndMonthLabelsUseTheirPatterns) {
    std::vector<DaySummary> week;
    // 7 December 2026 is a Monday, so the week reads Mon to Sun; the pattern d gives 7 and 10
    // without padding.
    for (int i = 0; i < 7; ++i) week.push_back(daySummary(QDate(2026, 12, 7).addDays(i), 0, 0));
    EXPECT_EQ(dayAxisLabels(week, "ddd", kCalendar),
              (QStringList{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}));
    EXPECT_EQ(dayAxisLabels({week[0], week[3]}, "d", kCalendar), (QStringList{"7", "10"}));
    EXPECT_EQ(monthAxisLabels({monthSummary(1, 0, 0), monthSummary(9, 0, 0)}, kCalendar),
              (QStringList{"Jan", "Sep"}));

    // The label names the day in the calendar's zone, not in UTC.
    const CalendarContext newYork{QTimeZone("America/New_York"), kCalendar.locale, Qt::Sunday};
    DaySummary localMidnight = daySummary(QDate(2026, 12, 7), 0, 0);
    localMidnight.date = QDateTime(QDate(2026, 12, 7), QTime(0, 0), newYork.timeZone);
    EXPECT_EQ(dayAxisLabels({localMidnight}, "ddd d", newYork), QStringList{"Mon 7"});
}

// The intraday chart always draws its 24 slots, with bars 14 wide and 6 apart. The day-summary
// chart shows the empty text only when it has no days; otherwise it leaves barWidth unset for the
// automatic width, with spacing 2. The month chart shows the empty text when no month has active
// minutes; otherwise it keeps all twelve labels, with spacing 4.
TEST(HistoryChartBuilders, ChartsAndTheirEmptyStates) {
    const HistoryChartContent day = intradayChart(std::vector<IntradayBucket>(24), intradayAxisLabels());
    EXPECT_FALSE(day.emptyText);  // 24 empty hours still draw the chart
    EXPECT_EQ(day.bars.size(), 24u);
    EXPECT_EQ(day.barWidth, 14.0);
    EXPECT_EQ(day.spacing, 6.0);

    const HistoryChartContent noDays = daySummaryChart({}, {});
    EXPECT_EQ(noDays.emptyText, "No history data.");

    std::vector<DaySummary> quietWeek;
    for (int i = 0; i < 7; ++i) quietWeek.push_back(daySummary(QDate(2026, 12, 7).addDays(i), 0, 0));
    const HistoryChartContent week = daySummaryChart(quietWeek, dayAxisLabels(quietWeek, "ddd", kCalendar));
    EXPECT_FALSE(week.emptyText);  // seven empty slots with their labels
    EXPECT_EQ(week.bars.size(), 7u);
    EXPECT_FALSE(week.barWidth);
    EXPECT_EQ(week.spacing, 2.0);
    EXPECT_EQ(week.xAxisLabels.size(), 7);

    std::vector<MonthSummary> year;
    for (int m = 1; m <= 12; ++m) year.push_back(monthSummary(m, 0, 0));
    EXPECT_EQ(monthSummaryChart(year, kCalendar).emptyText, "No history data.");
    EXPECT_EQ(monthSummaryChart({}, kCalendar).emptyText, "No history data.");

    year[4].totalActiveMinutes = 3;  // one month with minutes: twelve labels, one bar
    const HistoryChartContent oneMonth = monthSummaryChart(year, kCalendar);
    EXPECT_FALSE(oneMonth.emptyText);
    EXPECT_EQ(oneMonth.xAxisLabels.size(), 12);
    EXPECT_EQ(oneMonth.spacing, 4.0);
    EXPECT_EQ(std::count_if(oneMonth.bars.begin(), oneMonth.bars.end(), [](const auto& b) { return bool(b.value); }),
              1);
}
