#pragma once

#include "storage/HistoryService.h"

#include <QString>

namespace alignetta {

// The texts of the summary block under a period chart. The average is
// written with "%.0f" (halves to even: 42.5 reads 42) while the legend's
// shares round halves away from zero (42.5 % reads 43 %).
struct PeriodSummaryTexts {
    QString averageStrain;       // "42"
    QString lowLegend;           // "Low 43%"
    QString moderateLegend;      // "Moderate 0%"
    QString highLegend;          // "High 57%"
    QString dominantStrainType;  // "Forward Head Lean"

    static PeriodSummaryTexts of(const PeriodHistoryStats& stats);
};

// A share in percent as a whole number, halves away from zero; 0 for a value
// that is not a number or too large to count.
long long roundedPercent(double percent);

// The widths of the three coloured segments of the distribution bar in a
// track `width` wide. A negative or unusable share draws nothing; the bar
// cuts off what lies past the track's end.
struct StrainDistributionSegments {
    double low = 0;
    double moderate = 0;
    double high = 0;

    static StrainDistributionSegments of(double width, double lowPercent, double moderatePercent,
                                         double highPercent);
};

}  // namespace alignetta
