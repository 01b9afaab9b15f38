#pragma once

#include "views/history/CalendarContext.h"

#include <QDate>
#include <QDateTime>
#include <QString>

namespace alignetta {

enum class HistoryPeriodKind { day, week, month, year };

// What one period page loads: the days it lists and the half-open span of
// instants its summary covers.
struct HistoryPeriodSpan {
    QDate firstDay;
    QDate lastDay;
    QDateTime start;  // first instant of firstDay
    QDateTime end;    // first instant of the day after lastDay (excluded)
};

// The calendar arithmetic of one kind of period. A period is named by its
// first day: the day itself, the week's first day (the calendar's first
// weekday), the first of the month, or 1 January. Steps move by whole
// calendar units (days, weeks, months, years), never by counts of seconds,
// so days of 23 or 25 hours and leap years come out right. Pure: every
// function takes the calendar it works in.
class HistoryPeriod {
public:
    explicit HistoryPeriod(HistoryPeriodKind kind) : kind_(kind) {}

    HistoryPeriodKind kind() const { return kind_; }

    // The period that holds `today`.
    QDate currentStart(QDate today, const CalendarContext& calendar) const;
    // The period `steps` units before (negative) or after (positive) the one
    // starting on `start`; `start` itself when the calendar cannot tell.
    QDate stepped(QDate start, int steps) const;
    HistoryPeriodSpan span(QDate start, const CalendarContext& calendar) const;
    // True while the next period starts no later than the current one.
    bool canGoForward(QDate start, QDate today, const CalendarContext& calendar) const;

    // "Day", "Week", "Month" or "Year".
    QString title() const;
    // The dates under the title: "Dec 13, 2026", "Dec 7 – Dec 13",
    // "December 2026", "2026".
    QString subtitle(QDate start, const CalendarContext& calendar) const;

private:
    HistoryPeriodKind kind_;
};

}  // namespace alignetta
