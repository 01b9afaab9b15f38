/*
 * Converts history summaries into chart content: one bar datum per bucket, day or month, each with
 * a fresh id, an optional value and a colour. Each chart function adds a spacing, the x-axis
 * labels and, when nothing is to be shown, the no-data message in place of bars. A datum without a
 * value is later drawn as a gap that keeps its slot.
 */
#include "views/history/HistoryChartBuilders.h"

#include "views/kit/Theme.h"

#include <algorithm>

namespace alignetta {

namespace {

// Both must be non-positive, so an average of 0 with 30 active minutes still gets a bar of value
// 0.
bool hasNoData(double average, std::int64_t activeMinutes) { return average <= 0 && activeMinutes <= 0; }

// Each call makes a new id, so no two placeholder bars share one.
HistoryBarDatum emptyBar() { return {QUuid::createUuid(), std::nullopt, noDataBarColor()}; }

// Shared by days and months; a summary type only needs avgPostureStrain and totalActiveMinutes.
template <typename Summary>
std::vector<HistoryBarDatum> averageBars(const std::vector<Summary>& summaries) {
    std::vector<HistoryBarDatum> bars;
    bars.reserve(summaries.size());
    for (const Summary& summary : summaries) {
        if (hasNoData(summary.avgPostureStrain, summary.totalActiveMinutes)) {
            bars.push_back(emptyBar());
            continue;
        }
        // The colour comes from the severity band that the average falls into.
        bars.push_back({QUuid::createUuid(), summary.avgPostureStrain,
                        severityColor(SeverityLevel::forAverageStrain(summary.avgPostureStrain))});
    }
    return bars;
}

}  // namespace

QColor severityColor(SeverityLevel level) {
    switch (level) {
    case SeverityLevel::green:
        return kit::colors::systemGreen;
    case SeverityLevel::yellow:
        return kit::colors::systemYellow;
    case SeverityLevel::red:
        return kit::colors::systemRed;
    }
    // Reached only for a value outside the three enumerators.
    return kit::colors::systemRed;
}

QColor noDataBarColor() { return kit::withOpacity(kit::colors::secondaryLabel, 0.15); }

std::vector<HistoryBarDatum> intradayBars(const std::vector<IntradayBucket>& buckets) {
    std::vector<HistoryBarDatum> bars;
    bars.reserve(buckets.size());
    for (const IntradayBucket& bucket : buckets) {
        // A bucket with zero or fewer samples becomes a placeholder whatever its average.
        if (bucket.sampleCount <= 0) {
            bars.push_back(emptyBar());
            continue;
        }
        // A bucket with samples but no dominant severity keeps its value but takes the faded
        // no-data colour.
        const QColor color = bucket.dominantSeverity ? severityColor(*bucket.dominantSeverity) : noDataBarColor();
        bars.push_back({QUuid::createUuid(), bucket.avgPostureStrain, color});
    }
    return bars;
}

std::vector<HistoryBarDatum> daySummaryBars(const std::vector<DaySummary>& days) { return averageBars(days); }

std::vector<HistoryBarDatum> monthSummaryBars(const std::vector<MonthSummary>& months) {
    return averageBars(months);
}

QStringList intradayAxisLabels() {
    // 24 hourly slots, all empty strings except the five set below.
    QStringList labels(24);
    labels[0] = QStringLiteral("12am");
    labels[6] = QStringLiteral("6am");
    labels[12] = QStringLiteral("12pm");
    labels[18] = QStringLiteral("6pm");
    // The last slot is 11pm, labelled as the day's closing midnight.
    labels[23] = QStringLiteral("12am");
    return labels;
}

QStringList dayAxisLabels(const std::vector<DaySummary>& days, const QString& pattern,
                          const CalendarContext& calendar) {
    QStringList labels;
    labels.reserve(qsizetype(days.size()));
    // Each date is first turned into a calendar day in the context's zone, so an instant near
    // midnight is labelled with that zone's day.
    for (const DaySummary& day : days) labels.append(calendar.format(calendar.dayOf(day.date), pattern));
    return labels;
}

QStringList monthAxisLabels(const std::vector<MonthSummary>& months, const CalendarContext& calendar) {
    QStringList labels;
    labels.reserve(qsizetype(months.size()));
    for (const MonthSummary& month : months) {
        labels.append(calendar.format(calendar.dayOf(month.month), QStringLiteral("MMM")));
    }
    return labels;
}

HistoryChartContent intradayChart(const std::vector<IntradayBucket>& buckets, const QStringList& xAxisLabels) {
    // Unlike the day and month charts, this passes 14.0 where they pass std::nullopt, and 6.0
    // where they pass 2.0 and 4.0. It never gives the no-data message, even for an empty bucket
    // list.
    return {std::nullopt, intradayBars(buckets), 14.0, 6.0, xAxisLabels};
}

HistoryChartContent daySummaryChart(const std::vector<DaySummary>& days, const QStringList& xAxisLabels) {
    // Only an empty list gives the message. Days that all lack data still give a row of faded
    // placeholder bars.
    if (days.empty()) return {kNoHistoryDataText, {}, std::nullopt, 2.0, {}};
    return {std::nullopt, daySummaryBars(days), std::nullopt, 2.0, xAxisLabels};
}

HistoryChartContent monthSummaryChart(const std::vector<MonthSummary>& months, const CalendarContext& calendar) {
    // Here any non-zero average or minute count counts as data. Once one month has data, the
    // months without any become placeholder bars.
    const bool anyData = std::any_of(months.begin(), months.end(), [](const MonthSummary& month) {
        return month.avgPostureStrain != 0 || month.totalActiveMinutes != 0;
    });
    if (!anyData) return {kNoHistoryDataText, {}, std::nullopt, 4.0, {}};
    // Month labels are built here from the calendar, while the day chart takes its labels from the
    // caller.
    return {std::nullopt, monthSummaryBars(months), std::nullopt, 4.0, monthAxisLabels(months, calendar)};
}

}  // namespace alignetta
