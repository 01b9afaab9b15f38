/*
 * Checks the texts and widths that the period summary shows. PeriodSummaryTexts::of turns a stats
 * value into an average, three legend lines and a strain type name. roundedPercent rounds a share
 * and reads unusable values as zero. StrainDistributionSegments splits a track width by the three
 * shares. Stats are written in the order average, low, moderate, high, dominant type.
 */
#include "views/history/PeriodSummaryTexts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace alignetta;

TEST(PeriodSummaryTexts, EmptySummary) {
    const PeriodSummaryTexts texts = PeriodSummaryTexts::of(PeriodHistoryStats{});
    EXPECT_EQ(texts.averageStrain, "0");
    EXPECT_EQ(texts.lowLegend, "Low 0%");
    EXPECT_EQ(texts.moderateLegend, "Moderate 0%");
    EXPECT_EQ(texts.highLegend, "High 0%");
    // Default stats name Forward Head Lean as the dominant type.
    EXPECT_EQ(texts.dominantStrainType, "Forward Head Lean");
}

// The average rounds like printf (halves to even), the shares away from zero.
TEST(PeriodSummaryTexts, AverageAndSharesRoundDifferently) {
    const PeriodSummaryTexts texts =
        PeriodSummaryTexts::of({42.5, 42.5, 12.5, 45, StrainMetricType::shoulderHunch});
    EXPECT_EQ(texts.averageStrain, "42");
    EXPECT_EQ(texts.lowLegend, "Low 43%");
    EXPECT_EQ(texts.moderateLegend, "Moderate 13%");
    EXPECT_EQ(texts.highLegend, "High 45%");
    EXPECT_EQ(texts.dominantStrainType, "Shoulder Hunch");
    // 43.5 rounds up to 44, its even neighbour, whereas 42.5 went down to 42.
    EXPECT_EQ(PeriodSummaryTexts::of({43.5, 0, 0, 0, StrainMetricType::bodyLean}).averageStrain, "44");
}

TEST(PeriodSummaryTexts, UnusableSharesReadZero) {
    EXPECT_EQ(roundedPercent(std::nan("")), 0);
    EXPECT_EQ(roundedPercent(std::numeric_limits<double>::infinity()), 0);
    // Negative, NaN and infinite shares read as 0, and 99.5 rounds up to 100.
    EXPECT_EQ(roundedPercent(-0.4), 0);
    EXPECT_EQ(roundedPercent(99.5), 100);
}

TEST(StrainDistributionSegments, WidthsFollowTheShares) {
    const auto under = StrainDistributionSegments::of(200, 25, 25, 0);  // right end of the track stays bare
    EXPECT_EQ(under.low, 50);
    EXPECT_EQ(under.moderate, 50);
    EXPECT_EQ(under.high, 0);
    const auto over = StrainDistributionSegments::of(200, 60, 60, 10);  // the bar cuts off past 200
    // Each width is the track width times the share over 100, with no clamping: 120 + 120 + 20 =
    // 260.
    EXPECT_EQ(over.low + over.moderate + over.high, 260);
    const auto broken = StrainDistributionSegments::of(200, -5, std::nan(""), 10);
    EXPECT_EQ(broken.low, 0);
    EXPECT_EQ(broken.moderate, 0);
    // A negative or NaN share gets zero width, while 10 % of 200 is still 20.
    EXPECT_EQ(broken.high, 20);
}
