/*
 * Tests the posture strain sparkline's geometry and the strain gauge's value text. The geometry
 * covers the plot rectangle inside a card, the vertical mapping of 0 to 100 scores, and how
 * timestamped history points are placed along a 60-second window that ends at the newest point.
 * Histories are built from a fixed UTC base, so each x position depends only on a point's age.
 */
#include "views/live/GaugeCards.h"
#include "views/live/PostureStrainSparkline.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace alignetta {
namespace {

// A fixed UTC instant keeps the tests independent of the clock and the local time zone.
const QDateTime base = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, QTimeZone::utc());

// Builds count points 250 ms apart, starting at base, all with the same value.
std::vector<LivePostureStrainPoint> everyQuarterSecond(int count, double value = 40) {
    std::vector<LivePostureStrainPoint> points;
    for (int i = 0; i < count; ++i) points.push_back({base.addMSecs(250 * i), value});
    return points;
}

TEST(SparklinePlot, RectangleAndHeights) {
    // For a 150x78 frame the plot spans x 30 to 143.5 and y 7 to 71; its height of 64 puts 50 at 7
    // + 32 = 39, with 100 at the top because larger values go up.
    const QRectF plot = sparklinePlotRect({150, 78});
    EXPECT_EQ(plot, QRectF(QPointF(30, 7), QPointF(143.5, 71)));
    EXPECT_DOUBLE_EQ(sparklineY(plot, 100), 7);
    EXPECT_DOUBLE_EQ(sparklineY(plot, 50), 39);
    EXPECT_DOUBLE_EQ(sparklineY(plot, 0), 71);
    // Too small a frame keeps a 1 x 1 plot rather than a negative one.
    const QRectF tiny = sparklinePlotRect({20, 10});
    EXPECT_EQ(tiny.size(), QSizeF(1, 1));
    EXPECT_EQ(sparklineAxisLabel(100), "100");
    // Axis labels drop the fraction rather than round it: 50.9 shows "50".
    EXPECT_EQ(sparklineAxisLabel(50.9), "50");
}

TEST(SparklinePoints, NoneOrOnePointSitsAtTheLeftEdge) {
    const QRectF plot = sparklinePlotRect({150, 78});
    // No history and no current score give no points.
    EXPECT_TRUE(sparklineChartPoints({}, std::nullopt, base, plot).empty());

    // With no history, the current score alone becomes one point on the left edge.
    const auto current = sparklineChartPoints({}, 40, base, plot);
    ASSERT_EQ(current.size(), 1u);
    EXPECT_EQ(current[0].location, QPointF(30, sparklineY(plot, 40)));

    // When history exists it is used instead of the current score; 130 is clamped to 100 and drawn
    // at the plot's top.
    const auto single = sparklineChartPoints({{base, 130}}, 10, base, plot);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].value, 100) << "the history wins over the score and is clamped";
    EXPECT_EQ(single[0].location, QPointF(30, 7));
}

TEST(SparklinePoints, ThirtySecondsReachNotQuiteHalfWay) {
    const QRectF plot = sparklinePlotRect({150, 78});
    // 120 points 250 ms apart span 29.75 seconds. The oldest sits at the left and the newest at
    // 29.75 / 60 of the width, so a short history starts at the left edge instead of filling the
    // plot.
    const auto points = sparklineChartPoints(everyQuarterSecond(120), std::nullopt, base, plot);
    ASSERT_EQ(points.size(), 120u);
    EXPECT_DOUBLE_EQ(points.front().location.x(), 30);
    EXPECT_NEAR(points.back().location.x(), 30 + plot.width() * 29.75 / 60, 1e-9);

    // Points one second apart are one sixtieth of the plot's width apart.
    const auto two = sparklineChartPoints({{base, 10}, {base.addSecs(1), 90}}, std::nullopt, base, plot);
    EXPECT_NEAR(two[1].location.x() - two[0].location.x(), plot.width() / 60, 1e-9);
}

TEST(SparklinePoints, NinetySecondsPinTheNewestRightAndOldOnesLeft) {
    const QRectF plot = sparklinePlotRect({150, 78});
    std::vector<LivePostureStrainPoint> history;
    // 19 points from 0 to 90 s: the newest is pinned to the right edge, points 60 s or older clamp
    // to the left, and a point aged 30 s lands half way.
    for (int s = 0; s <= 90; s += 5) history.push_back({base.addSecs(s), double(s)});
    const auto points = sparklineChartPoints(history, std::nullopt, base, plot);
    EXPECT_DOUBLE_EQ(points.back().location.x(), plot.right());
    for (std::size_t i = 0; i < history.size(); ++i) {
        const int age = 90 - 5 * int(i);
        if (age >= 60) {
            EXPECT_DOUBLE_EQ(points[i].location.x(), plot.left()) << age;
        } else {
            EXPECT_NEAR(points[i].location.x(), plot.left() + plot.width() * (60 - age) / 60.0, 1e-9) << age;
        }
    }
    // Values outside 0 to 100 clamp vertically: -5 sits on the bottom edge and 130 on the top.
    const auto negative = sparklineChartPoints({{base, -5}, {base.addSecs(2), 130}}, std::nullopt, base, plot);
    EXPECT_EQ(negative[0].location.y(), plot.bottom());
    EXPECT_EQ(negative[1].location.y(), plot.top());
}

TEST(StrainCard, ValueTextIsTheClampedWholeScore) {
    // No score shows "--"; other scores are clamped to 0 to 100 and shown as whole numbers, so
    // 42.4 gives "42".
    EXPECT_EQ(strainGaugeValueText(std::nullopt), "--");
    EXPECT_EQ(strainGaugeValueText(42.4), "42");
    EXPECT_EQ(strainGaugeValueText(130), "100");
    EXPECT_EQ(strainGaugeValueText(-2), "0");
}

}  // namespace
}  // namespace alignetta
