/*
 * Unit tests for PostureScoring, written as worked examples. They rebuild the shared upright
 * fixture, nudge a joint or a calibration field, and check the exact number
 * PostureScoring::scoreFrame or one of its helpers returns. Each Scorer keeps one
 * PostureScoringState across its score calls, so the hysteresis flags and the temporal anchors
 * carry over from frame to frame. The order of calls inside a test therefore matters. Fresh
 * Scorers are made wherever a case must start from the default state.
 */
#include "engine/PostureScoring.h"

#include "PostureFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace alignetta;
using Kind = TrackedJoint::Kind;
using namespace alignetta::fixtures;

namespace {

// Non-finite inputs used to check that scoring, weights and joint filtering never let NaN or
// infinity through to a result.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Wraps a vertical-compression reference in a metric profile; the shoulder-hunch tests read it as
// the ear-to-shoulder gap that scores zero.
CalibrationMetricProfile profile(double verticalCompressionAvg) {
    CalibrationMetricProfile p;
    p.verticalCompressionAvg = verticalCompressionAvg;
    return p;
}

// Scoring harness: state and settings live across score() calls, so a second call sees the V2
// flags and anchors the first one left.
struct Scorer {
    PostureScoringState state;
    UserSettings settings;

    // The default profile of 0.25 equals the fixture baseline's ear-shoulder offset, so the
    // fixture's 0.25 gap scores no shoulder hunch.
    PostureScores score(const std::vector<TrackedJoint>& joints, const CalibrationBaseline& b,
                        DetectionBackend backend = DetectionBackend::standard, TemporalScoringInput temporal = {},
                        std::optional<CalibrationMetricProfile> p = profile(0.25)) {
        return PostureScoring::scoreFrame(joints, b, p, settings, backend, temporal, state);
    }
};

// Builds input for a temporal backend whose model is present and produced these three raw scores;
// the first field says the model is available.
TemporalScoringInput temporalOutput(double forwardHead, double bodyLean, double shoulderHunch) {
    TemporalPostureScores scores;
    scores.forwardHead = forwardHead;
    scores.bodyLean = bodyLean;
    scores.shoulderHunch = shoulderHunch;
    return {true, scores};
}

}  // namespace

TEST(PostureScoring, WorkedStandardFrame) {
    Scorer scorer;
    const PostureScores s = scorer.score(upright(), baseline());
    const PostureGeometry& g = s.geometry;
    // The five fixture confidences 0.9, 0.8, 0.8, 0.7, 0.7 average to 3.9 / 5 = 0.78.
    EXPECT_NEAR(g.landmarkConfidence, 0.78, 1e-12);
    EXPECT_EQ(s.signalQuality, SignalQuality::good);
    EXPECT_EQ(g.detectionMode, DetectionMode::directShoulders);
    EXPECT_NEAR(g.earSeparation, 0.12, 1e-12);
    EXPECT_NEAR(g.shoulderWidth, 0.40, 1e-12);
    EXPECT_DOUBLE_EQ(g.shoulderEvenness, 1);
    EXPECT_DOUBLE_EQ(g.neckAngleDegrees, 0);
    // Measured 0.12 against the calibrated 0.10 gives 1.2; the shoulders match the calibration
    // exactly, giving 1.0.
    EXPECT_NEAR(s.earSeparationRatio, 1.2, 1e-12);
    EXPECT_NEAR(s.shoulderWidthRatio, 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(s.forwardHeadV2Score, 100);
    // V1 is (1.2 - 1) / 0.15 * 100 ≈ 133, capped at 100.
    EXPECT_DOUBLE_EQ(s.forwardHeadV1Score, 100);
    // V2 body lean needs a shoulder ratio above 1.02, and 1.0 falls short; V1 compares the
    // ear/shoulder ratio 0.30 with the calibrated 0.25, so 0.2 / (3/13) * 100 ≈ 86.67.
    EXPECT_DOUBLE_EQ(s.bodyLeanV2Score, 0);
    EXPECT_NEAR(s.bodyLeanV1Score, 86.67, 0.01);
    EXPECT_DOUBLE_EQ(s.forwardHeadScore, 100);
    EXPECT_DOUBLE_EQ(s.bodyLeanScore, 0);
    EXPECT_NEAR(s.shoulderRoundingScore, 0, 1e-9);
    EXPECT_NEAR(s.neckAngleScore, 0, 1e-9);
    // Only forward head scores, so the strain is 100 times its weight over the weight sum; with
    // the 0.40/0.20/0.10/0.20 weights of StrainWeights that is 100 * 0.4 / 0.9 ≈ 44.4, rounded to
    // 44.
    EXPECT_EQ(s.postureStrain, 44);
    EXPECT_EQ(s.severity, SeverityLevel::yellow);
    // A forward-head score of 100 reaches the top of the neck-load table (see
    // NeckLoadInterpolation).
    EXPECT_DOUBLE_EQ(s.estimatedNeckLoadLbs, 49.0);
    EXPECT_TRUE(s.forwardHeadUsingV2);
    EXPECT_TRUE(s.bodyLeanUsingV2);
}

TEST(PostureScoring, FrameWithoutJointsUsesTheFixedEstimates) {
    Scorer scorer;
    const PostureScores s = scorer.score({}, baseline());
    const PostureGeometry& g = s.geometry;
    EXPECT_DOUBLE_EQ(g.landmarkConfidence, 0);
    EXPECT_EQ(s.signalQuality, SignalQuality::poor);
    EXPECT_EQ(g.detectionMode, DetectionMode::fallbackEstimate);
    EXPECT_DOUBLE_EQ(g.earMidpointX, 0.5);
    EXPECT_DOUBLE_EQ(g.earMidpointY, 0.5);
    EXPECT_DOUBLE_EQ(g.shoulderMidpointX, 0.5);
    EXPECT_DOUBLE_EQ(g.shoulderMidpointY, 0.35);
    EXPECT_DOUBLE_EQ(g.shoulderWidth, 0.25);
    EXPECT_DOUBLE_EQ(g.earSeparation, 0.15);
    EXPECT_DOUBLE_EQ(g.noseY, 0.6);
    // The nose sits 0.1 above the ear midpoint, so (0.5 - 0.6) / 0.15 gives a negative ratio,
    // matching the sign of the baseline's -1/6.
    EXPECT_NEAR(g.noseToEarRatio, -0.1 / 0.15, 1e-12);
}

TEST(PostureScoring, GeometryFallbacksAndConfidence) {
    // One ear, nose, a weak shoulder: ear midpoint from that ear, shoulders
    // estimated from the head, width the fixed 0.25, confidence over joints
    // strictly above 0.1 (eyes included).
    const std::vector<TrackedJoint> joints{joint(Kind::nose, 0.5, 0.7, 0.6), joint(Kind::leftEye, 0.52, 0.72, 0.4),
                                           joint(Kind::leftEar, 0.56, 0.68, 0.05, 0.2),
                                           joint(Kind::leftShoulder, 0.7, 0.4, 0.1),
                                           joint(Kind::rightShoulder, 0.3, 0.4, 0.0999)};
    const PostureGeometry g = PostureGeometry::measure(joints);
    // Only the nose (0.6) and the eye (0.4) clear the strict 0.1 cut. The 0.05 ear is left out of
    // the average even though its position still sets the ear midpoint.
    EXPECT_NEAR(g.landmarkConfidence, (0.6 + 0.4) / 2, 1e-12);
    EXPECT_EQ(g.detectionMode, DetectionMode::fallbackEstimate);
    EXPECT_DOUBLE_EQ(g.earMidpointX, 0.56);
    EXPECT_DOUBLE_EQ(g.earMidpointZ, 0.2);
    // With the shoulders rejected, the shoulder line is placed 0.15 below the single ear's height
    // of 0.68.
    EXPECT_NEAR(g.shoulderMidpointY, 0.68 - 0.15, 1e-12);
    EXPECT_DOUBLE_EQ(g.shoulderMidpointZ, 0.2);
    EXPECT_DOUBLE_EQ(g.shoulderWidth, 0.25);
    EXPECT_DOUBLE_EQ(g.earSeparation, 0.15);

    // No ear: the ear midpoint sits just below the nose, depth the nose's.
    const PostureGeometry noEars = PostureGeometry::measure({joint(Kind::nose, 0.4, 0.7, 0.9, 0.3)});
    EXPECT_DOUBLE_EQ(noEars.earMidpointX, 0.5);
    // 0.03 below the nose's 0.7, while x stays at the fixed 0.5 rather than the nose's 0.4.
    EXPECT_NEAR(noEars.earMidpointY, 0.67, 1e-12);
    EXPECT_DOUBLE_EQ(noEars.earMidpointZ, 0.3);

    // Both ears without shoulders: width from the ears.
    const PostureGeometry ears =
        PostureGeometry::measure({joint(Kind::leftEar, 0.56, 0.6), joint(Kind::rightEar, 0.44, 0.6)});
    // Ears 0.12 apart estimate shoulders at 0.12 / 0.6 = 0.2 wide, and the nose is placed 0.1
    // above the ears.
    EXPECT_NEAR(ears.shoulderWidth, 0.12 / 0.6, 1e-12);
    EXPECT_NEAR(ears.noseY, 0.7, 1e-12);

    // Uneven shoulders and a head off to the side.
    const PostureGeometry leaning = PostureGeometry::measure(
        {joint(Kind::leftEar, 0.7, 0.6), joint(Kind::rightEar, 0.6, 0.6), joint(Kind::leftShoulder, 0.7, 0.4),
         joint(Kind::rightShoulder, 0.3, 0.3)});
    // Shoulder heights differ by 0.1 over a width of 0.4: 1 - 0.1 / 0.4 = 0.75.
    EXPECT_NEAR(leaning.shoulderEvenness, 0.75, 1e-12);
    // The ear midpoint (0.65, 0.6) sits 0.15 to the side of and 0.25 above the shoulder midpoint
    // (0.5, 0.35); the result is in degrees.
    EXPECT_NEAR(leaning.neckAngleDegrees, std::atan2(0.15, 0.25) * 57.29577951308232, 1e-9);
}

TEST(PostureScoring, RatioScoresAtTheirClampsAndSensitivity) {
    struct Case {
        double ratio, k, f, expected;
    };
    // These cases fit score = clamp((ratio - 1) / (k / f) * 100, 0, 100) with f floored at 0.2;
    // the last case is 0.1 / (3/13) * 100 ≈ 43.3.
    const Case cases[] = {
        {1.15, 0.15, 1.0, 100},    // full scale
        {1.075, 0.15, 1.0, 50},    // half
        {0.9, 0.15, 1.0, 0},       // below the calibration
        {3.0, 0.15, 1.0, 100},     // capped
        {1.15, 0.15, 0.0, 20},     // f floored to 0.2: 0.15 / 0.75
        {1.15, 0.15, -3.0, 20},    // any f below 0.2 likewise
        {1.075, 0.15, 2.0, 100},   // more sensitive
        {1.1, 3.0 / 13, 1.0, 0.1 * 13 / 3 * 100},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(PostureScoring::ratioScore(c.ratio, c.k, c.f), c.expected, 1e-9)
            << c.ratio << " k " << c.k << " f " << c.f;
    }
    // The factor is 1 + percent / 100, so -100 gives 0, which ratioScore then floors to 0.2.
    EXPECT_DOUBLE_EQ(PostureScoring::sensitivityFactor(0), 1.0);
    EXPECT_DOUBLE_EQ(PostureScoring::sensitivityFactor(-100), 0.0);
    EXPECT_DOUBLE_EQ(PostureScoring::sensitivityFactor(25), 1.25);
}

TEST(PostureScoring, ForwardHeadV1AgainstCalibratedEarSeparation) {
    struct Case {
        double earSeparation, sensitivity;
        std::int64_t preset;
        double expected;
    };
    // With k 0.15 and calibration 0.10, 0.1075 gives 0.075 / 0.15 * 100 = 50 before preset or
    // sensitivity scaling.
    const Case cases[] = {
        {0.115, 0, 1, 100}, {0.1075, 0, 1, 50}, {0.09, 0, 1, 0},
        {0.115, -100, 1, 20},  // f = 0 floored to 0.2
        {0.1075, 0, 0, 45},    // preset 0 takes 10 points off: f = 0.9
        {0.1075, 0, 2, 55},    // preset 2 adds 10: f = 1.1
    };
    for (const Case& c : cases) {
        Scorer scorer;
        // Turning V2 off makes forwardHeadScore take the V1 value, so both fields can be checked
        // against the same expectation.
        scorer.state.useForwardHeadV2 = false;
        scorer.settings.forwardHeadSensitivityPercent = c.sensitivity;
        scorer.settings.postureSensitivityPreset = c.preset;
        const PostureScores s = scorer.score(upright(0.40, c.earSeparation), baseline());
        EXPECT_NEAR(s.forwardHeadV1Score, c.expected, 1e-9) << c.earSeparation;
        EXPECT_NEAR(s.forwardHeadScore, c.expected, 1e-9) << c.earSeparation;
    }
    // A calibrated separation of 0.01 or less disables V1.
    CalibrationBaseline tiny = baseline();
    tiny.earSeparationNormalized = 0.01;
    Scorer scorer;
    // The upright fixture would otherwise give V1 a score of 100, so the 0 shows the guard at
    // work.
    EXPECT_DOUBLE_EQ(scorer.score(upright(), tiny).forwardHeadV1Score, 0);
}

TEST(PostureScoring, BodyLeanFormulas) {
    struct Case {
        double esR, swR, expected;
    };
    // A ratio must pass its threshold (shoulders above 1.02, ears above 1.04) before the smaller
    // excess is divided by 0.16; e.g. min(0.05, 0.10) / 0.16 = 31.25.
    const Case cases[] = {
        {1.10, 1.02, 0},      // shoulders not wide enough
        {1.10, 1.03, 18.75},  // 0.03 / 0.16
        {1.04, 1.20, 0},      // ears not wide enough
        {1.05, 1.10, 31.25},  // min is the ear ratio
        {2.0, 2.0, 100},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(PostureScoring::bodyLeanV2Score(c.esR, c.swR, 0), c.expected, 1e-9) << c.esR << " " << c.swR;
    }
    // V1 compares the ear-to-shoulder ratio with the calibrated one.
    Scorer scorer;
    scorer.state.useBodyLeanV2 = false;
    // Ratio 1.0 is at or above the 0.95 that turns V2 back on in the hysteresis test, so the
    // threshold is raised out of reach to hold V1.
    scorer.state.shoulderRecoveryThreshold = 10;  // keep V1 on
    const PostureScores s = scorer.score(upright(), baseline());
    // Measured ears/shoulders 0.30 over the calibrated 0.25 is 1.2, then (1.2 - 1) / (3/13) * 100
    // ≈ 86.67.
    EXPECT_NEAR(s.bodyLeanV1Score, 0.2 / (3.0 / 13) * 100, 1e-9);
    EXPECT_NEAR(s.bodyLeanScore, s.bodyLeanV1Score, 1e-12);
    // No calibrated shoulder width: V1 is off and the ratios count as 1.
    CalibrationBaseline noWidth = baseline();
    noWidth.shoulderWidthNormalized = 0;
    const PostureScores w = scorer.score(upright(), noWidth);
    EXPECT_DOUBLE_EQ(w.bodyLeanV1Score, 0);
    // A zero calibrated width cannot divide, so the ratio defaults to 1 instead of becoming
    // infinite.
    EXPECT_DOUBLE_EQ(w.shoulderWidthRatio, 1);
}

TEST(PostureScoring, V2HysteresisSwitchesBothWays) {
    // Shoulder-width ratio per frame (calibrated width 0.40) and the expected
    // switch after it: 0.92 keeps V2, 0.89 turns it off, 0.94 keeps it off,
    // 0.95 turns it on again.
    struct Step {
        double ratio;
        bool expectV2;
    };
    // V2 switches off only below 0.90 and back on only at 0.95 or more; the final 0.90 shows the
    // lower edge keeps V2.
    const Step steps[] = {{0.92, true}, {0.89, false}, {0.94, false}, {0.95, true}, {0.90, true}};
    // A calibrated width of 1 and a right shoulder at x 0 make the ratio
    // exactly the left shoulder's x.
    CalibrationBaseline b = baseline();
    // With width 1, the ratio is the measured width itself, so the ASSERT_EQ below can compare
    // exactly.
    b.shoulderWidthNormalized = 1.0;
    Scorer scorer;
    for (const Step& step : steps) {
        std::vector<TrackedJoint> joints = upright();
        // Index 3 is the left shoulder and 4 the right in the upright fixture's order.
        joints[3].x = step.ratio;
        joints[4].x = 0;
        const PostureScores s = scorer.score(joints, b);
        ASSERT_EQ(s.shoulderWidthRatio, step.ratio);
        EXPECT_EQ(s.forwardHeadUsingV2, step.expectV2) << step.ratio;
        EXPECT_EQ(s.bodyLeanUsingV2, step.expectV2) << step.ratio;
        EXPECT_EQ(scorer.state.useForwardHeadV2, step.expectV2);
        // The crossing frame already uses the formula it switched to.
        EXPECT_DOUBLE_EQ(s.forwardHeadScore, step.expectV2 ? s.forwardHeadV2Score : s.forwardHeadV1Score);
        EXPECT_DOUBLE_EQ(s.bodyLeanScore, step.expectV2 ? s.bodyLeanV2Score : s.bodyLeanV1Score);
    }
    // The switches run on temporal backends too.
    Scorer temporal;
    // Shoulders at 0.85 of the calibrated width fall below 0.90, so both flags drop even though
    // the model supplies the scores.
    temporal.score(upright(0.40 * 0.85), baseline(), DetectionBackend::best, temporalOutput(0, 0, 0));
    EXPECT_FALSE(temporal.state.useForwardHeadV2);
    EXPECT_FALSE(temporal.state.useBodyLeanV2);
}

TEST(PostureScoring, GeometricShoulderHunch) {
    // Ear midpoint at 0.60; the shoulder line sets the gap.
    struct Case {
        double gap;
        std::optional<double> profileReference;
        double baselineOffset;
        double expected;
    };
    // The hunch is the relative shortfall (reference - gap) / reference over 7/24: (0.20 - 0.16) /
    // 0.20 = 0.2, then 0.2 / (7/24) ≈ 68.57.
    const Case cases[] = {
        {0.16, 0.20, 0.25, 68.5714285714},  // 0.2 / (7/24)
        {0.20, 0.20, 0.25, 0},              // gap at the reference
        {0.30, 0.20, 0.25, 0},              // above it
        {0.02, 0.20, 0.25, 100},            // capped
        {0.16, std::nullopt, -0.20, 68.5714285714},  // no profile: |baseline offset|
    };
    for (const Case& c : cases) {
        Scorer scorer;
        CalibrationBaseline b = baseline();
        b.earShoulderYOffsetNormalized = c.baselineOffset;
        std::vector<TrackedJoint> joints = upright();
        // Both shoulders are moved so the vertical gap to the ears at 0.60 equals c.gap.
        joints[3].y = joints[4].y = 0.60 - c.gap;
        std::optional<CalibrationMetricProfile> p;
        if (c.profileReference) p = profile(*c.profileReference);
        const PostureScores s = scorer.score(joints, b, DetectionBackend::standard, {}, p);
        EXPECT_NEAR(s.shoulderRoundingScore, c.expected, 1e-6) << c.gap;
    }
}

TEST(PostureScoring, HeadTiltOnTemporalBackends) {
    struct Case {
        double d, f, score;
        HeadTiltDirection direction;
    };
    // Outside a ±10 degree dead zone the score is (|d| - 10) / (20 / f) * 100, multiplied by 1.3
    // when downward and capped at 100.
    const Case cases[] = {
        {15, 1, 32.5, HeadTiltDirection::downward},   // (5 / 20) * 100 * 1.3
        {-15, 1, 25, HeadTiltDirection::upward},
        {10, 1, 0, HeadTiltDirection::neutral},        // edge of the dead zone
        {-10, 1, 0, HeadTiltDirection::neutral},
        {30, 1, 100, HeadTiltDirection::downward},
        {-30, 1, 100, HeadTiltDirection::upward},
        {25, 1, 97.5, HeadTiltDirection::downward},    // 75 * 1.3
        {27, 1, 100, HeadTiltDirection::downward},     // 85 * 1.3 capped
        {15, 0, 6.5, HeadTiltDirection::downward},     // f floored to 0.2: (5 / 100) * 100 * 1.3
    };
    for (const Case& c : cases) {
        const auto tilt = PostureScoring::temporalHeadTilt(c.d, c.f);
        EXPECT_NEAR(tilt.score, c.score, 1e-9) << c.d;
        EXPECT_EQ(tilt.direction, c.direction) << c.d;
    }
    // A NaN angle yields no tilt score instead of propagating.
    EXPECT_EQ(PostureScoring::temporalHeadTilt(notANumber, 1).score, 0);
}

TEST(PostureScoring, HeadTiltOnStandard) {
    struct Case {
        double difference, score;
        HeadTiltDirection direction;
    };
    // Score = (|difference| / 0.36 * 100 - 15) / 85 * 100, clamped; small differences such as
    // ±0.01 are neutral, while 0.054 already has a direction at score 0.
    const Case cases[] = {
        {0.0, 0, HeadTiltDirection::neutral},
        {0.01, 0, HeadTiltDirection::neutral},
        {-0.01, 0, HeadTiltDirection::neutral},
        {0.054, 0, HeadTiltDirection::downward},  // exactly the 15-point offset
        {-0.2, (0.2 / 0.36 * 100 - 15) / 85 * 100, HeadTiltDirection::upward},
        {0.36, 100, HeadTiltDirection::downward},
        {1.0, 100, HeadTiltDirection::downward},
    };
    for (const Case& c : cases) {
        const auto tilt = PostureScoring::standardHeadTilt(c.difference, 1);
        EXPECT_NEAR(tilt.score, c.score, 1e-9) << c.difference;
        EXPECT_EQ(tilt.direction, c.direction) << c.difference;
    }
}

TEST(PostureScoring, HeadTiltFollowsTheBackend) {
    // Nose 0.1 * tan(15 degrees) below the ears, calibrated level with them.
    CalibrationBaseline b = baseline();
    b.noseToEarRatio = 0;
    std::vector<TrackedJoint> joints = upright(0.40, 0.10);
    // Index 0 is the nose; with ears 0.10 apart, the nose-to-ear ratio becomes -tan(15°), a 15
    // degree tilt against the level calibration.
    joints[0].y = 0.60 - 0.10 * std::tan(15 / 57.29577951308232);
    Scorer scorer;
    const PostureScores temporal = scorer.score(joints, b, DetectionBackend::best, temporalOutput(0, 0, 0));
    EXPECT_NEAR(temporal.neckAngleScore, 32.5, 1e-9);  // (5 / 20) * 100 * 1.3
    EXPECT_EQ(temporal.headTiltDirection, HeadTiltDirection::downward);
    const PostureScores standard = scorer.score(joints, b);
    // The standard path uses the raw ratio difference, tan 15° ≈ 0.268, instead of the angle.
    EXPECT_NEAR(standard.neckAngleScore, (std::tan(15 / 57.29577951308232) / 0.36 * 100 - 15) / 85 * 100, 1e-9);
    EXPECT_EQ(standard.headTiltDirection, HeadTiltDirection::downward);
}

TEST(PostureScoring, StrainWeights) {
    const PostureMetricValues defaults{0.40, 0.20, 0.10, 0.20};
    struct Case {
        PostureMetricValues scores, weights;
        std::int64_t strain;
    };
    // Strain is the weighted mean, sum(score * weight) / sum(weight), rounded half away from zero
    // and clamped to 0–100; e.g. 50 * 0.4 / 0.9 = 22.22 becomes 22.
    const Case cases[] = {
        {{50, 0, 0, 0}, defaults, 22},         // 22.22
        {{100, 100, 100, 100}, defaults, 100},
        {{0, 0, 0, 0}, defaults, 0},
        {{50, 80, 30, 10}, {0, 0, 0, 0}, 0},   // weights summing to zero
        {{45, 0, 0, 0}, {1, 1, 0, 0}, 23},     // 22.5 rounds away from zero
        {{44.9, 0, 0, 0}, {1, 1, 0, 0}, 22},
        {{100, 0, 0, 0}, {1, -0.5, 0, 0}, 100},  // clamped
        {{50, 0, 0, 0}, {notANumber, 1, 0, 0}, 0},      // no number, no strain
        {{50, 0, 0, 0}, {infinity, 1, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PostureScoring::postureStrain(c.scores, c.weights), c.strain) << c.scores.forwardHead;
    }
}

TEST(PostureScoring, NeckLoadInterpolation) {
    struct Case {
        double forwardHead, pounds;
    };
    // The score maps to an angle at 0.45 degrees per point, then piecewise-linear pounds: 12 at
    // 0°, 27 at 15°, 40 at 30°, 49 at 45°; 50 gives 22.5° and 27 + 7.5 * 13/15 = 33.5.
    const Case cases[] = {
        {0, 12.0},  {50, 33.5},  {100, 49.0}, {120, 49.0},  {-5, 12.0},
        {100.0 / 3, 27.0},   // 15 degrees
        {200.0 / 3, 40.0},   // 30 degrees
        {10, 16.5},          // 4.5 degrees: 12 + 4.5
        {notANumber, 12.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(PostureScoring::estimatedNeckLoad(c.forwardHead), c.pounds) << c.forwardHead;
    }
}

TEST(PostureScoring, SeverityFromStrain) {
    Scorer scorer;
    scorer.settings.forwardHeadWeight = 1;
    scorer.settings.bodyLeanWeight = scorer.settings.shoulderRoundingWeight = scorer.settings.neckAngleWeight = 0;
    scorer.state.useForwardHeadV2 = scorer.state.useBodyLeanV2 = false;
    // With V2 off and the recovery threshold out of reach, forward-head V1 alone sets the strain.
    scorer.state.shoulderRecoveryThreshold = 10;  // keep V1 on
    struct Case {
        double earSeparation;
        SeverityLevel severity;
    };
    // Forward head V1 = (sep / 0.10 - 1) / 0.15 * 100.
    for (const Case& c : {Case{0.1037, SeverityLevel::green}, Case{0.1039, SeverityLevel::yellow},
                          Case{0.1075, SeverityLevel::yellow}, Case{0.1077, SeverityLevel::red}}) {
        // 0.1037 gives ≈ 24.7, rounding to 25, still green, and 0.1039 gives 26, yellow; 0.1075
        // gives 50, still yellow, and 0.1077 gives 51.3, rounding to 51, red.
        EXPECT_EQ(scorer.score(upright(0.40, c.earSeparation), baseline()).severity, c.severity) << c.earSeparation;
    }
}

TEST(PostureScoring, TemporalScoresScaleAndAnchorTheShoulderHunch) {
    Scorer scorer;
    const CalibrationBaseline b = baseline();
    // First temporal frame of the calibration: its shoulder hunch is the zero.
    PostureScores s = scorer.score(upright(), b, DetectionBackend::best, temporalOutput(0.5, 0.25, 0.3));
    // Temporal forward head and body lean are the raw model values times 100.
    EXPECT_DOUBLE_EQ(s.forwardHeadScore, 50);
    EXPECT_DOUBLE_EQ(s.bodyLeanScore, 25);
    EXPECT_DOUBLE_EQ(s.shoulderRoundingScore, 0);
    ASSERT_TRUE(scorer.state.temporalDisplayBaselineAnchors.contains(b.id));
    // The anchor is stored per calibration id, so a different baseline would get its own zero.
    EXPECT_DOUBLE_EQ(scorer.state.temporalDisplayBaselineAnchors[b.id].shoulderHunch, 0.3);

    // Later frames score above the anchor; the anchor is never replaced.
    s = scorer.score(upright(), b, DetectionBackend::mediaPipePose, temporalOutput(2.0, -0.5, 0.7));
    EXPECT_DOUBLE_EQ(s.forwardHeadScore, 100);  // capped
    EXPECT_DOUBLE_EQ(s.bodyLeanScore, 0);       // negative gives 0
    // (0.7 - 0.3) * 100 = 40 above the anchor set by the first frame; mediaPipePose is scored like
    // best here.
    EXPECT_NEAR(s.shoulderRoundingScore, 40, 1e-9);
    s = scorer.score(upright(), b, DetectionBackend::best, temporalOutput(0, 0, 0.1));
    EXPECT_DOUBLE_EQ(s.shoulderRoundingScore, 0);  // below the anchor
    EXPECT_DOUBLE_EQ(scorer.state.temporalDisplayBaselineAnchors[b.id].shoulderHunch, 0.3);

    // Sensitivity scales both sides: (0.6 - 0.3) * 1.5.
    scorer.settings.shoulderHunchSensitivityPercent = 50;
    s = scorer.score(upright(), b, DetectionBackend::best, temporalOutput(0, 0, 0.6));
    // The sensitivity factor 1.5 multiplies the anchored difference: (0.6 - 0.3) * 1.5 * 100 = 45.
    EXPECT_NEAR(s.shoulderRoundingScore, 45, 1e-9);

    // A model that is there but gave nothing for the frame: zeros.
    s = scorer.score(upright(), b, DetectionBackend::best, TemporalScoringInput{true, std::nullopt});
    EXPECT_DOUBLE_EQ(s.forwardHeadScore, 0);
    EXPECT_DOUBLE_EQ(s.bodyLeanScore, 0);
    EXPECT_DOUBLE_EQ(s.shoulderRoundingScore, 0);

    // A standard frame empties the table.
    scorer.score(upright(), b);
    // Leaving the temporal path drops every anchor, so the next temporal frame anchors again.
    EXPECT_TRUE(scorer.state.temporalDisplayBaselineAnchors.empty());
}

TEST(PostureScoring, TemporalBackendWithoutModelScoresGeometrically) {
    std::vector<TrackedJoint> joints = upright(0.44, 0.12);
    // Shoulders 0.44 wide and 0.18 below the ears give a nonzero forward-head ratio and a gap
    // short of the 0.25 reference.
    joints[3].y = joints[4].y = 0.42;  // some hunch
    Scorer standard, fallback;
    const PostureScores g = standard.score(joints, baseline());
    const PostureScores f = fallback.score(joints, baseline(), DetectionBackend::best, TemporalScoringInput{false, {}});
    EXPECT_GT(g.forwardHeadScore, 0);
    EXPECT_GT(g.shoulderRoundingScore, 0);
    EXPECT_DOUBLE_EQ(f.forwardHeadScore, g.forwardHeadScore);
    EXPECT_DOUBLE_EQ(f.bodyLeanScore, g.bodyLeanScore);
    EXPECT_DOUBLE_EQ(f.shoulderRoundingScore, g.shoulderRoundingScore);
    // The geometric fallback never touches the anchor table.
    EXPECT_TRUE(fallback.state.temporalDisplayBaselineAnchors.empty());
    // Whatever scores a missing model might carry are not read.
    Scorer ignored;
    const PostureScores i =
        ignored.score(joints, baseline(), DetectionBackend::best, TemporalScoringInput{false, TemporalPostureScores{}});
    EXPECT_DOUBLE_EQ(i.forwardHeadScore, g.forwardHeadScore);
}

TEST(PostureScoring, ValuesThatAreNotNumbersNeverReachTheScores) {
    // A model output that is not finite counts as no output and sets no anchor.
    Scorer scorer;
    const CalibrationBaseline b = baseline();
    // Every model value here is non-finite, so no anchor is stored and every temporal score is
    // zero.
    PostureScores s = scorer.score(upright(), b, DetectionBackend::best, temporalOutput(notANumber, infinity, notANumber));
    EXPECT_DOUBLE_EQ(s.forwardHeadScore, 0);
    EXPECT_DOUBLE_EQ(s.bodyLeanScore, 0);
    EXPECT_DOUBLE_EQ(s.shoulderRoundingScore, 0);
    EXPECT_TRUE(scorer.state.temporalDisplayBaselineAnchors.empty());

    // Calibration and settings values that are not finite.
    CalibrationBaseline broken = baseline();
    broken.earSeparationNormalized = notANumber;
    broken.shoulderWidthNormalized = infinity;
    broken.noseToEarRatio = notANumber;
    broken.earShoulderYOffsetNormalized = notANumber;
    Scorer other;
    other.settings.forwardHeadSensitivityPercent = notANumber;
    other.settings.headTiltSensitivityPercent = infinity;
    // Both the geometric and the temporal paths must keep every score finite and within 0–100 even
    // with broken calibration and settings.
    for (DetectionBackend backend : {DetectionBackend::standard, DetectionBackend::best}) {
        s = other.score(upright(), broken, backend, {}, std::nullopt);
        for (double score : {s.forwardHeadScore, s.bodyLeanScore, s.shoulderRoundingScore, s.neckAngleScore}) {
            EXPECT_TRUE(std::isfinite(score));
            EXPECT_GE(score, 0);
            EXPECT_LE(score, 100);
        }
        EXPECT_GE(s.postureStrain, 0);
        EXPECT_LE(s.postureStrain, 100);
        EXPECT_TRUE(std::isfinite(s.estimatedNeckLoadLbs));
    }

    // Joints with coordinates that are not numbers are dropped; a bad depth
    // becomes absent.
    std::vector<TrackedJoint> joints = upright();
    // The inserted nose has a NaN x and must be dropped; the original joints shift up by one
    // index.
    joints.insert(joints.begin(), joint(Kind::nose, notANumber, 0.5));
    // The third argument is the confidence, so this eye carries an infinite confidence and is
    // expected to be dropped too.
    joints.push_back(joint(Kind::leftEye, 0.5, 0.5, infinity));
    // After the insert, index 1 is the fixture's nose, which should survive with its depth
    // cleared.
    joints[1].z = notANumber;
    const auto usable = PostureScoring::usableJoints(joints);
    // Five survivors: the upright fixture's joints without the two bad additions, with the valid
    // nose first.
    ASSERT_EQ(usable.size(), 5u);
    EXPECT_DOUBLE_EQ(usable[0].x, 0.50);
    EXPECT_FALSE(usable[0].z.has_value());
}
