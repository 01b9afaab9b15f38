/*
 * Implements the calendar arithmetic of one period kind. currentStart finds the first day of the
 * period that holds a date, and stepped moves such a first day by whole units. span widens a first
 * day into the listed days and a half-open range of instants, and canGoForward checks one step
 * against the current period. Each date operation that could yield an invalid QDate falls back to
 * a known date through orUnchanged, so callers get a usable date. title and subtitle format the
 * period for the header.
 */
#include "views/history/HistoryPeriod.h"

#include <algorithm>

namespace alignetta {

namespace {

constexpr int kDaysPerWeek = 7;

// QDate arithmetic gives an invalid date when the result leaves its range. Returning the fallback
// makes a failed step read as no movement, which canGoForward detects as next == start.
QDate orUnchanged(QDate candidate, QDate fallback) { return candidate.isValid() ? candidate : fallback; }

}  // namespace

QDate HistoryPeriod::currentStart(QDate today, const CalendarContext& calendar) const {
    switch (kind_) {
    case HistoryPeriodKind::day:
        return today;
    case HistoryPeriodKind::week: {
        // Counts the days since the week's first day, kept in 0..6 by adding 7 before the modulo.
        // Example: weekday 3 with first weekday 1 gives (3 - 1 + 7) % 7 = 2, so the start is two
        // days back; weekday 1 with first weekday 3 gives (1 - 3 + 7) % 7 = 5.
        const int intoWeek = (today.dayOfWeek() - calendar.firstDayOfWeek + kDaysPerWeek) % kDaysPerWeek;
        return today.addDays(-intoWeek);
    }
    case HistoryPeriodKind::month:
        return orUnchanged(QDate(today.year(), today.month(), 1), today);
    case HistoryPeriodKind::year:
        return orUnchanged(QDate(today.year(), 1, 1), today);
    }
    return today;
}

QDate HistoryPeriod::stepped(QDate start, int steps) const {
    switch (kind_) {
    case HistoryPeriodKind::day:
        return orUnchanged(start.addDays(steps), start);
    case HistoryPeriodKind::week:
        // The step count is widened to qint64 before multiplying, so a large count cannot overflow
        // int.
        return orUnchanged(start.addDays(qint64(steps) * kDaysPerWeek), start);
    case HistoryPeriodKind::month:
        return orUnchanged(start.addMonths(steps), start);
    case HistoryPeriodKind::year:
        return orUnchanged(start.addYears(steps), start);
    }
    return start;
}

HistoryPeriodSpan HistoryPeriod::span(QDate start, const CalendarContext& calendar) const {
    HistoryPeriodSpan span;
    span.firstDay = start;
    switch (kind_) {
    case HistoryPeriodKind::day:
        span.lastDay = start;
        break;
    case HistoryPeriodKind::week:
        span.lastDay = orUnchanged(start.addDays(kDaysPerWeek - 1), start);
        break;
    case HistoryPeriodKind::month:
        // daysInMonth counts the month of start, so from the first of a month this reaches its
        // last day: 1 Feb 2024 plus 28 days is 29 Feb. The max with 1 keeps the offset from going
        // negative when daysInMonth returns 0 for an invalid start.
        span.lastDay = orUnchanged(start.addDays(std::max(start.daysInMonth(), 1) - 1), start);
        break;
    case HistoryPeriodKind::year:
        // A year span is normalised to 1 January even when start falls mid-year. Its last day is
        // one year later less a day, e.g. 1 Jan 2024 to 31 Dec 2024.
        span.firstDay = orUnchanged(QDate(start.year(), 1, 1), start);
        span.lastDay = orUnchanged(span.firstDay.addYears(1).addDays(-1), span.firstDay);
        break;
    }
    // Both instants come from the calendar's startOf. The end is therefore the next day's first
    // instant, not 24 hours on, so a 23- or 25-hour last day still ends at the right moment.
    span.start = calendar.startOf(span.firstDay);
    span.end = calendar.startOf(orUnchanged(span.lastDay.addDays(1), span.lastDay));
    return span;
}

bool HistoryPeriod::canGoForward(QDate start, QDate today, const CalendarContext& calendar) const {
    const QDate next = stepped(start, 1);
    // next != start rejects a step the calendar could not take, and next <= currentStart allows
    // reaching the current period but not passing it. Example: the week of 7 Dec is shown and
    // today is 10 Dec; the next start, 14 Dec, is after 7 Dec, so the result is false.
    return next != start && next <= currentStart(today, calendar);
}

QString HistoryPeriod::title() const {
    switch (kind_) {
    case HistoryPeriodKind::day:
        return QStringLiteral("Day");
    case HistoryPeriodKind::week:
        return QStringLiteral("Week");
    case HistoryPeriodKind::month:
        return QStringLiteral("Month");
    case HistoryPeriodKind::year:
        return QStringLiteral("Year");
    }
    return {};
}

QString HistoryPeriod::subtitle(QDate start, const CalendarContext& calendar) const {
    switch (kind_) {
    case HistoryPeriodKind::day:
        return calendar.mediumDate(start);
    case HistoryPeriodKind::week: {
        const QString pattern = QStringLiteral("MMM d");
        const QDate last = orUnchanged(start.addDays(kDaysPerWeek - 1), start);
        // Both ends use the same pattern joined by an en dash, so no year is shown, even for a
        // week that crosses into a new year.
        return calendar.format(start, pattern) + QStringLiteral(" \u2013 ") + calendar.format(last, pattern);
    }
    case HistoryPeriodKind::month:
        return calendar.format(start, QStringLiteral("MMMM yyyy"));
    case HistoryPeriodKind::year:
        return calendar.format(start, QStringLiteral("yyyy"));
    }
    return {};
}

}  // namespace alignetta
