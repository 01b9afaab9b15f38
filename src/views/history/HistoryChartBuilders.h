#pragma once

#include "model/Enumerations.h"
#include "storage/HistoryService.h"
#include "views/history/CalendarContext.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <vector>

namespace alignetta {

// One bar of a history chart. A datum without a value leaves its slot empty.
struct HistoryBarDatum {
    QUuid id;
    std::optional<double> value;  // on the 0-100 strain scale, not clamped
    QColor color;
};

// What a chart view of a period page shows: the bars with their settings
// and labels, or, when `emptyText` is set, that text in place of the chart.
struct HistoryChartContent {
    std::optional<QString> emptyText;
    std::vector<HistoryBarDatum> bars;
    std::optional<double> barWidth;  // absent: automatic
    double spacing = 0;
    QStringList xAxisLabels;
};

// The bar colour of a severity band, and of an hour with samples but no
// reported band.
QColor severityColor(SeverityLevel level);
QColor noDataBarColor();

// One datum per summary, in order, each with a new random id. An hour
// without samples, and a day or month without strain and without active
// minutes, has no value. An hour takes the colour of its dominant severity,
// a day or month the band of its average.
std::vector<HistoryBarDatum> intradayBars(const std::vector<IntradayBucket>& buckets);
std::vector<HistoryBarDatum> daySummaryBars(const std::vector<DaySummary>& days);
std::vector<HistoryBarDatum> monthSummaryBars(const std::vector<MonthSummary>& months);

// The 24 hour labels of the day chart: "12am" at 0 and again at 23, "6am",
// "12pm" and "6pm" at 6, 12 and 18, empty elsewhere.
QStringList intradayAxisLabels();
// Each day's date with the fixed pattern ("ddd" on the week page, "d" on the
// month page), and each month's with "MMM", in the calendar's zone and
// language.
QStringList dayAxisLabels(const std::vector<DaySummary>& days, const QString& pattern,
                          const CalendarContext& calendar);
QStringList monthAxisLabels(const std::vector<MonthSummary>& months, const CalendarContext& calendar);

// The three chart views of the period pages. The day chart always shows;
// the day-summary chart needs at least one day; the month chart needs a
// month with strain or active minutes.
HistoryChartContent intradayChart(const std::vector<IntradayBucket>& buckets, const QStringList& xAxisLabels);
HistoryChartContent daySummaryChart(const std::vector<DaySummary>& days, const QStringList& xAxisLabels);
HistoryChartContent monthSummaryChart(const std::vector<MonthSummary>& months, const CalendarContext& calendar);

// Shown in place of a chart without data.
inline const QString kNoHistoryDataText = QStringLiteral("No history data.");
inline const QString kNoDayDataText = QStringLiteral("No data for this day.");

}  // namespace alignetta
