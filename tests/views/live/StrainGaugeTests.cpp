/*
 * Tests the strain gauge's colour ramp and geometry. It covers the ramp over scores, colour
 * blending with a clamped fraction, the mapping from progress to a fraction of the circle, points
 * on that circle, tick spans, the gradient pieces that fill the arc up to the progress, and the
 * band label under the score. Colours are compared per channel within 2e-3 because they come from
 * floating-point blends.
 */
#include "views/kit/LivePalette.h"
#include "views/kit/Theme.h"
#include "views/live/StrainGauge.h"

#include <gtest/gtest.h>

#include <cmath>

namespace alignetta {
namespace {

// Compares each channel as a float within the tolerance and requires full opacity.
void expectColor(const QColor& actual, double r, double g, double b, const std::string& what) {
    EXPECT_NEAR(actual.redF(), r, 2e-3) << what;
    EXPECT_NEAR(actual.greenF(), g, 2e-3) << what;
    EXPECT_NEAR(actual.blueF(), b, 2e-3) << what;
    EXPECT_NEAR(actual.alphaF(), 1.0, 1e-3) << what;
}

TEST(StrainGaugeColor, RampStopsAndBlends) {
    struct Case {
        double value;
        double r, g, b;
    };
    // The ramp is flat up to 25 and flat from 85. Between them it blends linearly through stops at
    // 55 and 70, so 40, half way from 25 to 55, averages those two ends: red (0.45 + 1) / 2 =
    // 0.725.
    const Case cases[] = {
        {-10, 0.45, 0.93, 0.32}, {0, 0.45, 0.93, 0.32},   {25, 0.45, 0.93, 0.32},
        {40, 0.725, 0.895, 0.21}, {55, 1.0, 0.86, 0.10},  {70, 1.0, 0.47, 0.08},
        {85, 1.0, 0.08, 0.06},   {86, 1.0, 0.08, 0.06},   {100, 1.0, 0.08, 0.06},
    };
    for (const Case& c : cases) expectColor(strainGaugeColor(c.value), c.r, c.g, c.b, std::to_string(c.value));
    // Below 25 the colour equals the live accent green exactly.
    EXPECT_EQ(strainGaugeColor(10), kit::liveAccentGreen());
}

TEST(StrainGaugeColor, BlendClampsItsFraction) {
    const QColor a = QColor::fromRgbF(0, 0, 0, 0);
    const QColor b = QColor::fromRgbF(1, 0.5, 0.2, 1);
    // The fraction is clamped to 0 to 1, so 2 gives b exactly and -1 gives a with its zero alpha;
    // alpha blends too, and 0.5 gives 0.5.
    expectColor(blendColor(a, b, 2), 1, 0.5, 0.2, "t > 1");
    EXPECT_EQ(blendColor(a, b, -1).alphaF(), 0);
    EXPECT_NEAR(blendColor(a, b, 0.5).alphaF(), 0.5, 1e-3);
}

TEST(GaugeGeometryTests, ArcEndForProgress) {
    struct Case {
        double progress, circleFraction;
    };
    // The arc covers three quarters of a circle, so fraction = 0.125 + 0.75 * progress, with
    // progress clamped to 0 to 1; 0.5 lands on 0.5, the top.
    const Case cases[] = {{-0.2, 0.125}, {0, 0.125}, {0.5, 0.5}, {1, 0.875}, {1.3, 0.875}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(gaugeClampedCircleFraction(c.progress), c.circleFraction) << c.progress;
}

TEST(GaugeGeometryTests, CirclePointsRunClockwiseFromSixOClock) {
    const QRectF frame(0, 0, 200, 100);  // circle of diameter 100 centred at (100, 50)
    auto near = [](QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()) < 1e-9; };
    // Fraction 0 is the bottom of the circle, 0.25 the left, 0.5 the top and 0.75 the right, so
    // fractions grow clockwise on screen, where y points down.
    EXPECT_TRUE(near(gaugeCirclePoint(frame, 0), {100, 100}));
    EXPECT_TRUE(near(gaugeCirclePoint(frame, 0.25), {50, 50}));
    EXPECT_TRUE(near(gaugeCirclePoint(frame, 0.5), {100, 0}));
    EXPECT_TRUE(near(gaugeCirclePoint(frame, 0.75), {150, 50}));
    // The path from the gauge's start to its top passes the left-most point.
    const QPainterPath arc = gaugeArcPath(frame, 0.125, 0.5);
    EXPECT_TRUE(near(arc.pointAtPercent(0), gaugeCirclePoint(frame, 0.125)));
    EXPECT_TRUE(near(arc.pointAtPercent(1), {100, 0}));
    // A bounding box reaching x 50 on the left and no further than 100 on the right shows the arc
    // swept through the left side.
    EXPECT_LT(arc.boundingRect().left(), 50.01);
    EXPECT_LT(arc.boundingRect().right(), 100.01);
}

TEST(GaugeGeometryTests, TicksAreShortenedAtTheEnds) {
    struct Case {
        double progress, from, to;
    };
    // A tick at progress p spans 0.016 of the circle centred on its arc fraction, so p = 0.25
    // gives a centre of 0.3125 and runs 0.3045 to 0.3205. At the two ends it keeps only the inner
    // half, 0.008, so it stays within the arc.
    const Case cases[] = {{0, 0.125, 0.133}, {1, 0.867, 0.875}, {0.25, 0.3045, 0.3205}, {0.5, 0.492, 0.508}};
    for (const Case& c : cases) {
        const GaugeSpan span = gaugeTickSpan(c.progress);
        EXPECT_NEAR(span.from, c.from, 1e-12) << c.progress;
        EXPECT_NEAR(span.to, c.to, 1e-12) << c.progress;
    }
}

TEST(GaugeGradient, PiecesUpToTheProgressWithSampledColours) {
    // The arc is split into 72 equal pieces, and only those up to the progress are returned.
    EXPECT_TRUE(gaugeGradientPieces(0).empty()) << "progress 0 draws no piece";

    // Progress 0.5 gives 36 pieces. Full pieces take the colour at their middle, so piece 20 uses
    // 100 * 20.5 / 72, while the last piece uses the colour at the progress itself.
    const auto half = gaugeGradientPieces(0.5);
    ASSERT_EQ(half.size(), 36u);
    EXPECT_EQ(half.back().index, 35);
    EXPECT_DOUBLE_EQ(half.back().end, 0.5);
    EXPECT_EQ(half.back().color, strainGaugeColor(50)) << "the last piece takes the progress's own colour";
    EXPECT_EQ(half[20].color, strainGaugeColor(100 * (20.5 / 72))) << "full pieces take their middle's colour";
    EXPECT_EQ(half[0].color, kit::liveAccentGreen());

    // At 0.7 there are 50 full pieces plus a partial 51st running from 50/72 to 0.7.
    const auto cut = gaugeGradientPieces(0.7);
    ASSERT_EQ(cut.size(), 51u);  // 0.7 * 72 = 50.4
    EXPECT_DOUBLE_EQ(cut.back().start, 50.0 / 72);
    EXPECT_DOUBLE_EQ(cut.back().end, 0.7);
    EXPECT_EQ(cut.back().color, strainGaugeColor(70));

    const auto full = gaugeGradientPieces(1);
    ASSERT_EQ(full.size(), 72u);
    EXPECT_EQ(full.back().color, strainGaugeColor(100));
    // A second argument of 0 also yields no pieces.
    EXPECT_TRUE(gaugeGradientPieces(0.5, 0).empty());
}

TEST(GaugeScore, ProgressClampsAndAbove100FillsLike100) {
    // Progress is the score over 100, clamped to 0 to 1, so 120 fills exactly like 100. The value
    // colour also clamps, so 140 takes 100's colour, and no score gets the secondary label colour.
    EXPECT_EQ(gaugeProgress(-5), 0);
    EXPECT_EQ(gaugeProgress(0), 0);
    EXPECT_DOUBLE_EQ(gaugeProgress(42), 0.42);
    EXPECT_EQ(gaugeProgress(120), 1);
    EXPECT_EQ(gaugeGradientPieces(gaugeProgress(120)).size(), gaugeGradientPieces(gaugeProgress(100)).size());
    EXPECT_EQ(gaugeValueColor(std::nullopt), kit::colors::secondaryLabel);
    EXPECT_EQ(gaugeValueColor(140), strainGaugeColor(100));
}

TEST(GaugeScore, BandLabelsFromTheUnclampedScore) {
    struct Case {
        std::optional<double> score;
        const char* text;
        qreal size;
    };
    // Labels come from the unclamped score: 25 and below is "Lo", above 25 up to 50 is "Med" at
    // the smaller 19-pixel size, and above 50 is "Hi"; no score shows "--" at 23.
    const Case cases[] = {{std::nullopt, "--", 23}, {-3, "Lo", 23}, {0, "Lo", 23},   {25, "Lo", 23},
                          {25.01, "Med", 19},       {50, "Med", 19}, {50.01, "Hi", 23}, {140, "Hi", 23}};
    for (const Case& c : cases) {
        const GaugeBandLabel label = gaugeBandLabel(c.score);
        EXPECT_EQ(label.text, c.text) << c.score.value_or(-999);
        EXPECT_EQ(label.pixelSize, c.size) << c.score.value_or(-999);
    }
}

}  // namespace
}  // namespace alignetta
