#pragma once

#include "platform/Scheduler.h"
#include "storage/HistoryService.h"
#include "views/history/CalendarContext.h"
#include "views/history/HistoryChartBuilders.h"
#include "views/history/HistoryPeriod.h"

#include <QDate>
#include <QString>

#include <memory>
#include <vector>

namespace alignetta {

// The state of one history period page (day, week, month or year): the shown
// period, the data loaded for it and the summary. It starts on the current
// period with no data and the empty summary; the page calls loadPeriod when
// it appears and whenever the shown history may have changed.
//
// Main thread only. The queries run synchronously in the call that needs
// them. A failing query leaves its own part empty (no bars, or the empty
// summary) without a message, and the other query of the same load still
// runs; the next trigger tries again. The calendar (zone, language, first
// weekday) is fetched anew for every computation.
class HistoryPeriodPageModel {
public:
    // `history` must outlive the model.
    HistoryPeriodPageModel(HistoryPeriodKind kind, const HistoryServiceProtocol& history,
                           std::shared_ptr<const Clock> clock, CalendarProvider calendar = CalendarContext::current);

    HistoryPeriodKind kind() const { return period_.kind(); }
    // The first day of the shown period.
    QDate periodStart() const { return start_; }

    const std::vector<IntradayBucket>& buckets() const { return buckets_; }
    const std::vector<DaySummary>& days() const { return days_; }
    const std::vector<MonthSummary>& months() const { return months_; }
    const PeriodHistoryStats& stats() const { return stats_; }

    QString title() const { return period_.title(); }
    QString subtitle() const;
    // Whether a later period than the shown one has begun; asked anew at
    // every repaint.
    bool canGoForward() const;
    // The chart of the shown period, built from the loaded data.
    HistoryChartContent chart() const;

    void loadPeriod();
    // One period back, with no lower bound, and load (also when the calendar
    // could not step).
    void showPreviousPeriod();
    // One period forward and load, only while canGoForward holds now.
    void showNextPeriod();
    // Back to the period that holds today, and load.
    void resetToCurrentPeriod();

private:
    QDate today(const CalendarContext& calendar) const;

    HistoryPeriod period_;
    const HistoryServiceProtocol& history_;
    std::shared_ptr<const Clock> clock_;
    CalendarProvider calendar_;

    QDate start_;
    std::vector<IntradayBucket> buckets_;
    std::vector<DaySummary> days_;
    std::vector<MonthSummary> months_;
    PeriodHistoryStats stats_;
};

}  // namespace alignetta
