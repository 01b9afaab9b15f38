/*
 * Implements the period page's state. The constructor places the page on the current period, and
 * each navigation method moves start_ and then reloads. chart() turns whatever loadPeriod last
 * stored into chart content. loadPeriod fills only the collection that matches the period kind,
 * plus the summary stats, each through orEmpty so that one failing query cannot stop the other.
 * The calendar provider is called at each use, so a new zone or first weekday takes effect at the
 * next computation.
 */
#include "views/history/HistoryPeriodPageModel.h"

#include <utility>

namespace alignetta {

namespace {

// The value of a query, or the empty value when it throws: a failed query
// shows as no data and is asked again at the next load.
template <typename Query>
auto orEmpty(Query&& query) -> decltype(query()) {
    // Catches every exception type. The value-initialised result, an empty vector or default
    // stats, looks the same as a period without data.
    try {
        return query();
    } catch (...) {
        return {};
    }
}

}  // namespace

HistoryPeriodPageModel::HistoryPeriodPageModel(HistoryPeriodKind kind, const HistoryServiceProtocol& history,
                                               std::shared_ptr<const Clock> clock, CalendarProvider calendar)
    : period_(kind), history_(history), clock_(std::move(clock)), calendar_(std::move(calendar)) {
    const CalendarContext context = calendar_();
    // Only the start is set here; nothing loads until loadPeriod, so a new model reports empty
    // collections and default stats.
    start_ = period_.currentStart(today(context), context);
}

QDate HistoryPeriodPageModel::today(const CalendarContext& calendar) const { return calendar.dayOf(clock_->now()); }

QString HistoryPeriodPageModel::subtitle() const { return period_.subtitle(start_, calendar_()); }

bool HistoryPeriodPageModel::canGoForward() const {
    const CalendarContext context = calendar_();
    return period_.canGoForward(start_, today(context), context);
}

HistoryChartContent HistoryPeriodPageModel::chart() const {
    switch (period_.kind()) {
    case HistoryPeriodKind::day:
        // intradayChart always produces a chart, so the no-data text for a day is chosen here.
        if (buckets_.empty()) return {kNoDayDataText, {}, std::nullopt, 0, {}};
        return intradayChart(buckets_, intradayAxisLabels());
    case HistoryPeriodKind::week:
        // Week and month share the day-summary chart and differ only in the axis pattern: weekday
        // names for a week, day numbers for a month.
        return daySummaryChart(days_, dayAxisLabels(days_, QStringLiteral("ddd"), calendar_()));
    case HistoryPeriodKind::month:
        return daySummaryChart(days_, dayAxisLabels(days_, QStringLiteral("d"), calendar_()));
    case HistoryPeriodKind::year:
        return monthSummaryChart(months_, calendar_());
    }
    return {};
}

void HistoryPeriodPageModel::loadPeriod() {
    const HistoryPeriodSpan span = period_.span(start_, calendar_());
    const HistoryServiceProtocol& history = history_;
    switch (period_.kind()) {
    case HistoryPeriodKind::day:
        buckets_ = orEmpty([&] { return history.intradayBuckets(span.start); });
        break;
    case HistoryPeriodKind::week:
    case HistoryPeriodKind::month:
        // The upper bound passed is the first instant of the last listed day, not span.end.
        days_ = orEmpty([&] { return history.daySummaries(span.start, calendar_().startOf(span.lastDay)); });
        break;
    case HistoryPeriodKind::year:
        months_ = orEmpty([&] { return history.yearMonthSummaries(span.start); });
        break;
    }
    // Runs after the kind-specific query whatever that query's outcome, over the whole half-open
    // span.
    stats_ = orEmpty([&] { return history.periodStats(span.start, span.end); });
}

void HistoryPeriodPageModel::showPreviousPeriod() {
    // There is no lower bound. If the calendar cannot step, start_ stays put and the same period
    // reloads.
    start_ = period_.stepped(start_, -1);
    loadPeriod();
}

void HistoryPeriodPageModel::showNextPeriod() {
    // Rechecked against the clock now, so a chevron that is still enabled cannot move past the
    // current period.
    if (!canGoForward()) return;
    start_ = period_.stepped(start_, 1);
    loadPeriod();
}

void HistoryPeriodPageModel::resetToCurrentPeriod() {
    const CalendarContext context = calendar_();
    // Today is read afresh, so after midnight this lands on the new period.
    start_ = period_.currentStart(today(context), context);
    loadPeriod();
}

}  // namespace alignetta
