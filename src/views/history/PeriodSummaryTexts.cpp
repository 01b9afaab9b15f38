/*
 * Turns a period's stats into the summary strings and into the distribution bar's segment widths.
 * The legend and segment helpers both turn non-finite input into 0 instead of passing it on.
 */
#include "views/history/PeriodSummaryTexts.h"

#include "views/history/HistoryBarChartLayout.h"

#include <cmath>

namespace alignetta {

namespace {

QString legend(const char* band, double percent) {
    // Example: legend("Low ", 42.5) gives "Low 43%", because roundedPercent rounds halves away
    // from zero.
    return QString::fromLatin1(band) + QString::number(roundedPercent(percent)) + QLatin1Char('%');
}

double segment(double width, double percent) {
    // NaN, infinity, zero and negative shares all give 0. Otherwise the share is a fraction of the
    // width: 43 on a 300-point track gives 129. Shares above 100 give more than the track's width.
    if (!std::isfinite(percent) || percent <= 0) return 0;
    return width * percent / 100.0;
}

}  // namespace

PeriodSummaryTexts PeriodSummaryTexts::of(const PeriodHistoryStats& stats) {
    PeriodSummaryTexts texts;
    texts.averageStrain = historychart::wholeNumberText(stats.avgPostureStrain);
    texts.lowLegend = legend("Low ", stats.lowPercent);
    texts.moderateLegend = legend("Moderate ", stats.moderatePercent);
    texts.highLegend = legend("High ", stats.highPercent);
    texts.dominantStrainType = stats.dominantStrainMetric.displayName();
    return texts;
}

long long roundedPercent(double percent) {
    // llround overflows outside the range of long long.
    if (!std::isfinite(percent) || std::fabs(percent) > 1e15) return 0;
    return std::llround(percent);
}

StrainDistributionSegments StrainDistributionSegments::of(double width, double lowPercent, double moderatePercent,
                                                          double highPercent) {
    return {segment(width, lowPercent), segment(width, moderatePercent), segment(width, highPercent)};
}

}  // namespace alignetta
