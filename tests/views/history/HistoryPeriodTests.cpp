/*
 * Checks HistoryPeriod's calendar arithmetic for day, week, month and year periods, with no store
 * involved. For a given today it finds where the period holding that day starts, then steps a
 * start by whole calendar units, builds the span of calendar days and instants a start covers, and
 * formats the subtitle. It also decides whether a start may still move forward. Each call takes a
 * CalendarContext of time zone, locale and first weekday, so the cases vary those three to cover
 * week starts, languages and clock changes. A span's end is exclusive and falls on the midnight
 * that starts the next period.
 */
#include "views/history/HistoryPeriod.h"

#include <gtest/gtest.h>

using namespace alignetta;

namespace {

// The defaults of UTC, a Monday first day and US English keep most cases free of clock changes and
// local wording.
CalendarContext calendar(const char* zone = "UTC", Qt::DayOfWeek firstDay = Qt::Monday,
                         QLocale locale = QLocale(QLocale::English, QLocale::UnitedStates)) {
    return CalendarContext{QTimeZone(zone), locale, firstDay};
}

// Const objects shared by every test; the date and the context are passed in with each call.
const HistoryPeriod day(HistoryPeriodKind::day);
const HistoryPeriod week(HistoryPeriodKind::week);
const HistoryPeriod month(HistoryPeriodKind::month);
const HistoryPeriod year(HistoryPeriodKind::year);

}  // namespace

TEST(HistoryPeriod, WeekStartsOnTheCalendarsFirstWeekday) {
    const QDate sunday(2026, 12, 13);
    struct Case {
        Qt::DayOfWeek firstDay;
        QDate today;
        QDate start;
        const char* subtitle;
    } cases[] = {
        {Qt::Sunday, sunday, QDate(2026, 12, 13), "Dec 13 \u2013 Dec 19"},
        {Qt::Sunday, QDate(2026, 12, 19), QDate(2026, 12, 13), "Dec 13 \u2013 Dec 19"},
        {Qt::Monday, sunday, QDate(2026, 12, 7), "Dec 7 \u2013 Dec 13"},
        {Qt::Monday, QDate(2026, 12, 14), QDate(2026, 12, 14), "Dec 14 \u2013 Dec 20"},
        {Qt::Saturday, sunday, QDate(2026, 12, 12), "Dec 12 \u2013 Dec 18"},
        // A week across the turn of the year.
        {Qt::Monday, QDate(2027, 1, 1), QDate(2026, 12, 28), "Dec 28 \u2013 Jan 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.today.toString(Qt::ISODate).toStdString() + " first day " + std::to_string(c.firstDay));
        const CalendarContext context = calendar("UTC", c.firstDay);
        // The start is the latest first weekday on or before today: from Sunday Dec 13, a Monday
        // first day goes back to Dec 7 and a Saturday first day goes back to Dec 12.
        const QDate start = week.currentStart(c.today, context);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(week.subtitle(start, context), QString::fromUtf8(c.subtitle));
        const HistoryPeriodSpan span = week.span(start, context);
        EXPECT_EQ(span.firstDay, c.start);
        // A week span covers seven calendar days, the start plus six.
        EXPECT_EQ(span.lastDay, c.start.addDays(6));
    }
}

TEST(HistoryPeriod, TitlesAndSubtitles) {
    const CalendarContext context = calendar();
    EXPECT_EQ(day.title(), "Day");
    EXPECT_EQ(week.title(), "Week");
    EXPECT_EQ(month.title(), "Month");
    EXPECT_EQ(year.title(), "Year");
    EXPECT_EQ(day.subtitle(QDate(2026, 3, 8), context), "Mar 8, 2026");
    EXPECT_EQ(month.subtitle(QDate(2026, 2, 1), context), "February 2026");
    EXPECT_EQ(year.subtitle(QDate(2026, 1, 1), context), "2026");
}

TEST(HistoryPeriod, SubtitlesFollowTheUsersLanguage) {
    const CalendarContext german = calendar("Europe/Berlin", Qt::Monday, QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(month.subtitle(QDate(2026, 3, 1), german), QString::fromUtf8("März 2026"));
    // The month names come from the German locale, while the order of the pattern and its comma
    // stay the same.
    EXPECT_EQ(day.subtitle(QDate(2026, 12, 13), german), QString::fromUtf8("Dez. 13, 2026"));
}

TEST(HistoryPeriod, MonthListsItsDaysAndEndsAtTheNextMonth) {
    const CalendarContext context = calendar();
    struct Case {
        QDate start;
        int days;
    } cases[] = {{QDate(2026, 1, 1), 31}, {QDate(2026, 2, 1), 28}, {QDate(2028, 2, 1), 29}, {QDate(2026, 4, 1), 30}};
    for (const Case& c : cases) {
        const HistoryPeriodSpan span = month.span(c.start, context);
        EXPECT_EQ(span.firstDay.daysTo(span.lastDay) + 1, c.days) << c.start.toString(Qt::ISODate).toStdString();
        // The end is exclusive: midnight on the first of the next month, in the context's zone.
        EXPECT_EQ(span.end, QDateTime(c.start.addMonths(1), QTime(0, 0), Qt::UTC));
    }
}

TEST(HistoryPeriod, StepsMoveByWholeCalendarUnits) {
    // March back to February, January, then December of the year before,
    // staying on the first of the month.
    QDate start = month.currentStart(QDate(2026, 3, 31), calendar());
    std::vector<QDate> visited;
    // The assignment inside push_back moves start each round, so every step begins from the month
    // just reached.
    for (int i = 0; i < 3; ++i) visited.push_back(start = month.stepped(start, -1));
    EXPECT_EQ(visited, (std::vector<QDate>{QDate(2026, 2, 1), QDate(2026, 1, 1), QDate(2025, 12, 1)}));

    EXPECT_EQ(day.stepped(QDate(2026, 1, 31), 1), QDate(2026, 2, 1));
    // Dec 28 plus seven days crosses into 2027 on Jan 4.
    EXPECT_EQ(week.stepped(QDate(2026, 12, 28), 1), QDate(2027, 1, 4));
    EXPECT_EQ(year.stepped(QDate(2026, 1, 1), -1), QDate(2025, 1, 1));
    EXPECT_EQ(year.currentStart(QDate(2026, 12, 13), calendar()), QDate(2026, 1, 1));
}

TEST(HistoryPeriod, ForwardOnlyUpToTheCurrentPeriod) {
    const CalendarContext context = calendar("UTC", Qt::Monday);
    const QDate today(2026, 12, 13);  // a Sunday
    struct Case {
        const HistoryPeriod& period;
        QDate start;
        bool canGoForward;
    } cases[] = {
        {day, today, false},
        {day, today.addDays(-1), true},
        {week, QDate(2026, 12, 7), false},
        {week, QDate(2026, 11, 30), true},
        {month, QDate(2026, 12, 1), false},
        {month, QDate(2026, 11, 1), true},
        {year, QDate(2026, 1, 1), false},
        {year, QDate(2025, 1, 1), true},
    };
    // Moving forward is refused only for the period that holds today: with Monday first, Sunday
    // Dec 13 lies in the week from Dec 7, so that week is the latest.
    for (const Case& c : cases) {
        EXPECT_EQ(c.period.canGoForward(c.start, today, context), c.canGoForward)
            << c.period.title().toStdString() << " " << c.start.toString(Qt::ISODate).toStdString();
    }
}

// Both 2026 clock changes in New York: the day runs 23 and 25 hours, and the
// week that holds it keeps seven whole calendar days.
TEST(HistoryPeriod, DaylightSavingDaysInNewYork) {
    const CalendarContext context = calendar("America/New_York", Qt::Sunday);
    struct Case {
        QDate date;
        qint64 hours;
    } cases[] = {{QDate(2026, 3, 8), 23}, {QDate(2026, 11, 1), 25}, {QDate(2026, 7, 1), 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString());
        const HistoryPeriodSpan span = day.span(c.date, context);
        EXPECT_EQ(span.start.toTimeZone(context.timeZone).time(), QTime(0, 0));
        EXPECT_EQ(span.end.toTimeZone(context.timeZone).time(), QTime(0, 0));
        // The span length follows the real clock: 23 hours is 82,800 seconds on the spring day and
        // 25 hours is 90,000 on the autumn day.
        EXPECT_EQ(span.start.secsTo(span.end), c.hours * 3600);
        EXPECT_EQ(day.stepped(c.date, 1), c.date.addDays(1));

        const QDate weekStart = week.currentStart(c.date, context);
        const HistoryPeriodSpan weekSpan = week.span(weekStart, context);
        EXPECT_EQ(weekStart.dayOfWeek(), Qt::Sunday);
        // The week adds six ordinary days to the changed one, e.g. 6 × 24 + 23 = 167 hours in
        // March.
        EXPECT_EQ(weekSpan.start.secsTo(weekSpan.end), (6 * 24 + c.hours) * 3600);
    }
}

// A zone that skips midnight itself: the day starts at the first instant
// after the jump.
TEST(HistoryPeriod, DayThatSkipsMidnightStartsAfterTheJump) {
    const CalendarContext context = calendar("America/Santiago");
    const HistoryPeriodSpan span = day.span(QDate(2026, 9, 6), context);
    // Both sides are compared in the context's zone, so the check holds whatever zone the test
    // machine runs in.
    EXPECT_EQ(span.start.toTimeZone(context.timeZone), QDateTime(QDate(2026, 9, 6), QTime(1, 0), context.timeZone));
}
