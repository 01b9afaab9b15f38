#pragma once

#include "views/history/HistoryPeriodPageModel.h"

#include <QUuid>
#include <QWidget>

namespace alignetta {

class PeriodNavigationHeader;
class PeriodSummarySection;
class UnifiedHistoryBarChart;

// What a period page reads from: the history queries, the clock and the
// user's calendar. The queries object outlives every page (the application
// state holds it for the whole run).
struct HistoryPageEnvironment {
    const HistoryServiceProtocol* history = nullptr;
    std::shared_ptr<const Clock> clock = SystemClock::shared();
    CalendarProvider calendar = CalendarContext::current;
};

// One period page of the History page: the navigation header, the chart and
// the summary, 8 points apart, without padding of its own. It loads when it
// is shown, when the owner asks (the displayed history or the sign-in state
// changed) and when a new reset request arrives (back to the current
// period). The header's chevrons step between periods.
class HistoryPeriodPageView : public QWidget {
    Q_OBJECT
public:
    HistoryPeriodPageView(HistoryPeriodKind kind, const HistoryPageEnvironment& environment, QUuid resetRequestID,
                          QWidget* parent = nullptr);

    const HistoryPeriodPageModel& model() const { return model_; }
    PeriodNavigationHeader* header() const { return header_; }
    UnifiedHistoryBarChart* chart() const { return chart_; }
    PeriodSummarySection* summary() const { return summary_; }

    // A new identifier returns the page to the current period and loads it;
    // the same identifier again does nothing.
    void setResetRequestID(const QUuid& resetRequestID);

public slots:
    void loadPeriod();
    void showPreviousPeriod();
    void showNextPeriod();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    HistoryPeriodPageModel model_;
    QUuid resetRequestID_;
    PeriodNavigationHeader* header_;
    UnifiedHistoryBarChart* chart_;
    PeriodSummarySection* summary_;
};

// The four pages by name.
template <HistoryPeriodKind Kind>
class HistoryPeriodPage final : public HistoryPeriodPageView {
public:
    HistoryPeriodPage(const HistoryPageEnvironment& environment, QUuid resetRequestID, QWidget* parent = nullptr)
        : HistoryPeriodPageView(Kind, environment, resetRequestID, parent) {}
};

using DayHistoryChartView = HistoryPeriodPage<HistoryPeriodKind::day>;
using WeekHistoryChartView = HistoryPeriodPage<HistoryPeriodKind::week>;
using MonthHistoryChartView = HistoryPeriodPage<HistoryPeriodKind::month>;
using YearHistoryChartView = HistoryPeriodPage<HistoryPeriodKind::year>;

}  // namespace alignetta
