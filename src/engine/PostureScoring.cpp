/*
 * Turns a frame's joints into four posture scores from 0 to 100, a weighted strain, a severity and
 * a neck-load estimate, all measured against a calibration baseline. PostureGeometry::measure
 * derives midpoints, widths and ratios, with fixed fallbacks when ears, nose or shoulders are
 * missing. scoreFrame compares these against the baseline with sensitivity-scaled ratio formulas,
 * or, for a temporal backend with a model, uses the model's scores. The caller's
 * PostureScoringState carries the v1/v2 hysteresis flags and the per-baseline shoulder anchors
 * from frame to frame, so frames must be scored in order against the same state. Values that are
 * not finite become 0 or are dropped.
 */
#include "engine/PostureScoring.h"

#include "engine/JointGeometry.h"

#include <algorithm>
#include <cmath>

namespace alignetta {

namespace {

using Kind = TrackedJoint::Kind;

// The lowest sensitivity factor any formula divides by. A setting of -100% gives a factor of 0,
// floored to 0.2, so the span needed to reach 100 is at most five times k.
constexpr double minimumSensitivityFactor = 0.2;
constexpr double forwardHeadK = 0.15;
constexpr double bodyLeanV1K = 0.23076923076923075;  // 3/13
constexpr double bodyLeanV2K = 0.16;
constexpr double shoulderHunchK = 0.2916666666666667;  // 7/24
// Angle differences within ±10 degrees of the calibration score 0.
constexpr double headTiltDeadZoneDegrees = 10;

double clampScore(double value) {
    // Infinities are caught here too, not only NaN.
    if (!std::isfinite(value)) return 0;  // a score that is not a number is no score
    return std::clamp(value, 0.0, 100.0);
}

// A missing joint or a missing z counts as depth 0, so depth midpoints stay finite even without
// depth data.
double depth(const TrackedJoint* joint) { return joint && joint->z ? *joint->z : 0.0; }

double flooredFactor(double f) { return std::max(f, minimumSensitivityFactor); }

std::optional<double> finite(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

std::vector<TrackedJoint> PostureScoring::usableJoints(std::vector<TrackedJoint> joints) {
    // Only non-finite position or confidence removes a joint; a non-finite z merely drops the
    // depth and keeps the joint.
    std::erase_if(joints, [](const TrackedJoint& joint) {
        return !std::isfinite(joint.x) || !std::isfinite(joint.y) || !std::isfinite(joint.confidence);
    });
    for (TrackedJoint& joint : joints) {
        if (joint.z && !std::isfinite(*joint.z)) joint.z.reset();
    }
    return joints;
}

PostureGeometry PostureGeometry::measure(const std::vector<TrackedJoint>& joints) {
    PostureGeometry g;
    const TrackedJoint* nose = firstJoint(joints, Kind::nose);
    const TrackedJoint* leftEar = firstJoint(joints, Kind::leftEar);
    const TrackedJoint* rightEar = firstJoint(joints, Kind::rightEar);
    const TrackedJoint* leftShoulder = firstJoint(joints, Kind::leftShoulder);
    const TrackedJoint* rightShoulder = firstJoint(joints, Kind::rightShoulder);

    g.landmarkConfidence = meanConfidenceAboveFloor(joints);

    // Ears count here whatever their confidence.
    if (leftEar && rightEar) {
        g.earMidpointX = (leftEar->x + rightEar->x) / 2;
        g.earMidpointY = (leftEar->y + rightEar->y) / 2;
        g.earMidpointZ = (depth(leftEar) + depth(rightEar)) / 2;
    } else if (const TrackedJoint* ear = leftEar ? leftEar : rightEar) {
        g.earMidpointX = ear->x;
        g.earMidpointY = ear->y;
        g.earMidpointZ = depth(ear);
    } else {
        // With no ear at all, the midpoint takes the frame's horizontal centre and the nose's y
        // minus 0.03, or the frame centre without a nose.
        g.earMidpointX = 0.5;
        g.earMidpointY = nose ? nose->y - 0.03 : 0.5;
        g.earMidpointZ = depth(nose);
    }

    const bool directShoulders = bothShouldersSeen(leftShoulder, rightShoulder);
    g.detectionMode = directShoulders ? DetectionMode::directShoulders : DetectionMode::fallbackEstimate;
    if (directShoulders) {
        g.shoulderMidpointX = (leftShoulder->x + rightShoulder->x) / 2;
        g.shoulderMidpointY = (leftShoulder->y + rightShoulder->y) / 2;
        g.shoulderMidpointZ = (depth(leftShoulder) + depth(rightShoulder)) / 2;
        g.shoulderWidth = std::abs(leftShoulder->x - rightShoulder->x);
        const double lower = std::min(leftShoulder->y, rightShoulder->y);
        const double upper = std::max(leftShoulder->y, rightShoulder->y);
        // Both shoulders on the bottom edge would divide 0 by 0: count them as even.
        g.shoulderEvenness = g.shoulderWidth > 0 && upper > 0 ? lower / upper : 1;
    } else {
        // Without both shoulders, they are assumed 0.15 below the ear midpoint. Their width is the
        // ear separation divided by 0.6, so ears 0.12 apart give 0.2, or 0.25 without both ears.
        g.shoulderMidpointX = g.earMidpointX;
        g.shoulderMidpointY = g.earMidpointY - 0.15;
        g.shoulderMidpointZ = g.earMidpointZ;
        g.shoulderWidth = leftEar && rightEar ? std::abs(leftEar->x - rightEar->x) / 0.6 : 0.25;
        g.shoulderEvenness = 1;
    }

    g.neckAngleDegrees = neckLeanDegrees(g.earMidpointX, g.earMidpointY, g.shoulderMidpointX, g.shoulderMidpointY);

    // Without both ears, a fixed separation of 0.15 is used, so the ratio formulas still get a
    // value.
    g.earSeparation = leftEar && rightEar ? std::abs(leftEar->x - rightEar->x) : 0.15;
    g.earToShoulderRatio = g.shoulderWidth > 0.001 ? g.earSeparation / g.shoulderWidth : 0;
    // A missing nose is placed 0.1 above the ear midpoint.
    g.noseY = nose ? nose->y : g.earMidpointY + 0.1;
    g.noseZ = nose ? depth(nose) : g.earMidpointZ;
    // Ears at y 0.6, nose at 0.55 and a separation of 0.1 give 0.5; the 0.001 guard keeps the
    // division finite.
    g.noseToEarRatio = g.earSeparation > 0.001 ? (g.earMidpointY - g.noseY) / g.earSeparation : 0;
    return g;
}

// Percent to factor: 0% gives 1, 50% gives 1.5, -100% gives 0, which the formulas later floor.
double PostureScoring::sensitivityFactor(double sensitivityPercentWithOffset) {
    return sensitivityPercentWithOffset / 100 + 1;
}

// Only growth above 1 counts. A ratio of 1.06 with k 0.15 and factor 1.5 gives 0.06 / 0.1 * 100 =
// 60.
double PostureScoring::ratioScore(double ratio, double k, double sensitivityFactor) {
    return clampScore(std::max(ratio - 1, 0.0) / (k / flooredFactor(sensitivityFactor)) * 100);
}

double PostureScoring::bodyLeanV2Score(double earSeparationRatio, double shoulderWidthRatio,
                                       double sensitivityPercentWithOffset) {
    // Both ratios must grow, by 5% and 3%; a NaN fails the test and gives 0. The smaller ratio is
    // scored: 1.08 and 1.04 at factor 1 give 0.04 / 0.16 * 100 = 25.
    if (!(earSeparationRatio >= 1.05 && shoulderWidthRatio >= 1.03)) return 0;
    return ratioScore(std::min(earSeparationRatio, shoulderWidthRatio), bodyLeanV2K,
                      sensitivityFactor(sensitivityPercentWithOffset));
}

std::int64_t PostureScoring::postureStrain(const PostureMetricValues& scores, const PostureMetricValues& weights) {
    const double weighted = scores.forwardHead * weights.forwardHead + scores.bodyLean * weights.bodyLean +
                            scores.shoulderHunch * weights.shoulderHunch + scores.headTilt * weights.headTilt;
    const double weightSum = weights.forwardHead + weights.bodyLean + weights.shoulderHunch + weights.headTilt;
    // The floor turns all-zero weights into 0 / 0.0001 = 0. Scores of 40, 20, 0 and 60 at equal
    // weights give 30.
    const double mean = weighted / std::max(weightSum, 0.0001);
    // A weight that is not a number makes the mean none: no strain then.
    if (!std::isfinite(mean)) return 0;
    return static_cast<std::int64_t>(std::clamp(std::round(mean), 0.0, 100.0));
}

double PostureScoring::estimatedNeckLoad(double forwardHeadScore) {
    if (!std::isfinite(forwardHeadScore)) forwardHeadScore = 0;
    double angle = 0;
    // The score maps to an angle at 0.45 degrees per point, capped at 45; negative scores stay at
    // 0 degrees.
    if (forwardHeadScore >= 100) {
        angle = 45;
    } else if (forwardHeadScore >= 0) {
        angle = 0.45 * forwardHeadScore;
    }
    struct Point {
        double degrees, pounds;
    };
    static constexpr Point points[] = {{0, 12}, {15, 27}, {30, 40}, {45, 49}, {60, 60}};
    double pounds = points[0].pounds;
    if (angle >= points[4].degrees) {
        pounds = points[4].pounds;
    } else if (angle > points[0].degrees) {
        // Linear interpolation between neighbouring table points. A score of 50 gives 22.5
        // degrees, between 15 and 30, so 27 + 0.5 * 13 = 33.5 lb, rounded to one decimal below.
        for (std::size_t i = 1; i < std::size(points); ++i) {
            if (angle <= points[i].degrees) {
                const Point& a = points[i - 1];
                const Point& b = points[i];
                pounds = a.pounds + (angle - a.degrees) / (b.degrees - a.degrees) * (b.pounds - a.pounds);
                break;
            }
        }
    }
    pounds = std::clamp(pounds, 0.0, 60.0);
    return std::round(pounds * 10) / 10;
}

PostureScoring::HeadTilt PostureScoring::temporalHeadTilt(double d, double sensitivityFactor) {
    // A default HeadTilt, which carries a score of 0, for NaN or for any angle inside the dead
    // zone.
    if (!std::isfinite(d) || std::abs(d) <= headTiltDeadZoneDegrees) return {};
    // At factor 1, 20 degrees beyond the dead zone reaches 100. d = 18 gives 40, raised to 52
    // downward; d = -18 stays 40 upward.
    const double scaled = (std::abs(d) - headTiltDeadZoneDegrees) / (20 / flooredFactor(sensitivityFactor)) * 100;
    // Looking down strains the neck more than looking up.
    const double score = scaled >= 100 ? 100 : d > 0 ? std::min(scaled * 1.3, 100.0) : scaled;
    return {clampScore(score), d > 0 ? HeadTiltDirection::downward : HeadTiltDirection::upward};
}

PostureScoring::HeadTilt PostureScoring::standardHeadTilt(double difference, double sensitivityFactor) {
    // The first 15 points are subtracted and the remaining 85 rescaled to 100. At factor 1, a
    // difference of 0.18 gives 50 - 15 = 35, then about 41.2. A ratio change within ±0.01 is
    // neutral.
    const double scaled = std::abs(difference) / (0.36 / flooredFactor(sensitivityFactor)) * 100 - 15;
    const HeadTiltDirection direction = difference > 0.01    ? HeadTiltDirection::downward
                                        : difference < -0.01 ? HeadTiltDirection::upward
                                                             : HeadTiltDirection::neutral;
    return {scaled >= 0 ? clampScore(scaled / 85 * 100) : 0, direction};
}

PostureScores PostureScoring::scoreFrame(const std::vector<TrackedJoint>& joints, const CalibrationBaseline& baseline,
                                         const std::optional<CalibrationMetricProfile>& metricProfile,
                                         const UserSettings& settings, DetectionBackend backend,
                                         const TemporalScoringInput& temporal, PostureScoringState& state) {
    PostureScores s;
    s.geometry = PostureGeometry::measure(joints);
    const PostureGeometry& g = s.geometry;
    s.signalQuality = signalQualityForConfidence(g.landmarkConfidence);

    // The preset offset adds to each metric's own setting: 20% plus 10% gives a factor of 1.3.
    const double offset = settings.presetSensitivityOffsetPercent();
    const double forwardHeadF = sensitivityFactor(settings.forwardHeadSensitivityPercent + offset);
    const double bodyLeanF = sensitivityFactor(settings.bodyLeanSensitivityPercent + offset);
    const double shoulderHunchF = sensitivityFactor(settings.shoulderHunchSensitivityPercent + offset);
    const double headTiltF = sensitivityFactor(settings.headTiltSensitivityPercent + offset);

    // Geometric family, computed for every backend (the live snapshot shows it).
    const double earSepN = baseline.earSeparationNormalized;
    const double widthN = baseline.shoulderWidthNormalized;
    // A baseline of 0, a negative one or NaN gives a ratio of 1, meaning no change.
    s.earSeparationRatio = earSepN > 0 ? g.earSeparation / earSepN : 1;
    s.shoulderWidthRatio = widthN > 0 ? g.shoulderWidth / widthN : 1;
    const double esR = s.earSeparationRatio;
    const double swR = s.shoulderWidthRatio;

    s.forwardHeadV1Score = earSepN > 0.01 ? ratioScore(g.earSeparation / earSepN, forwardHeadK, forwardHeadF) : 0;
    // v2 divides the ear ratio by the shoulder ratio, so growth shared by both cancels: 1.2 and
    // 1.2 give 0, while 1.2 and 1.0 give 133, clamped to 100.
    s.forwardHeadV2Score = esR > 0.001 && swR > 0.001 ? ratioScore(esR / swR, forwardHeadK, forwardHeadF) : 0;
    const double baseRatio = widthN > 0.001 ? earSepN / widthN : 0;
    // v1 compares the current ear-to-shoulder ratio with the calibrated one.
    s.bodyLeanV1Score = baseRatio > 0.001 ? ratioScore(g.earToShoulderRatio / baseRatio, bodyLeanV1K, bodyLeanF) : 0;
    s.bodyLeanV2Score = bodyLeanV2Score(esR, swR, settings.bodyLeanSensitivityPercent + offset);

    // Hysteresis before the scores are chosen, so the crossing frame already
    // uses the new formula. A ratio that is not a number switches nothing.
    auto applyHysteresis = [&state, swR](bool& useV2) {
        // Between the two thresholds a flag keeps its value, so a ratio hovering near one
        // threshold does not flip formulas on every frame. Both flags use the same ratio but are
        // stored separately.
        if (useV2 && swR < state.shoulderCollapseThreshold) {
            useV2 = false;
        } else if (!useV2 && swR >= state.shoulderRecoveryThreshold) {
            useV2 = true;
        }
    };
    applyHysteresis(state.useForwardHeadV2);
    applyHysteresis(state.useBodyLeanV2);
    s.forwardHeadUsingV2 = state.useForwardHeadV2;
    s.bodyLeanUsingV2 = state.useBodyLeanV2;

    const bool temporalBackend = backend != DetectionBackend::standard;
    // A temporal backend without a model scores like `standard` instead of
    // leaving three scores at 0.
    const bool temporalFamily = temporalBackend && temporal.modelAvailable;

    std::optional<double> temporalForwardHead, temporalBodyLean, temporalShoulderHunch;
    if (temporalFamily && temporal.scores) {
        // A non-finite model score becomes empty and then scores 0.
        temporalForwardHead = finite(temporal.scores->forwardHead);
        temporalBodyLean = finite(temporal.scores->bodyLean);
        temporalShoulderHunch = finite(temporal.scores->shoulderHunch);
    }

    // The standard backend drops every anchor. On a temporal backend, the first frame with a
    // finite shoulder value sets the anchor for its baseline, and later frames keep it.
    if (!temporalBackend) {
        state.temporalDisplayBaselineAnchors.clear();
    } else if (temporalShoulderHunch && !state.temporalDisplayBaselineAnchors.contains(baseline.id)) {
        state.temporalDisplayBaselineAnchors[baseline.id] = TemporalDisplayBaselineAnchor{*temporalShoulderHunch};
    }

    auto temporalScore = [](const std::optional<double>& value, double f) {
        // The model value is scaled by the factor: 0.4 at factor 1.3 gives 52.
        return value ? clampScore(flooredFactor(f) * *value * 100) : 0.0;
    };

    if (temporalFamily) {
        s.forwardHeadScore = temporalScore(temporalForwardHead, forwardHeadF);
        s.bodyLeanScore = temporalScore(temporalBodyLean, bodyLeanF);
        const auto anchor = state.temporalDisplayBaselineAnchors.find(baseline.id);
        const double anchorValue =
            anchor != state.temporalDisplayBaselineAnchors.end() ? anchor->second.shoulderHunch : 0;
        const double t = temporalScore(temporalShoulderHunch, shoulderHunchF);
        const double a = temporalScore(anchorValue, shoulderHunchF);
        // The score is measured from the anchor: 60 against an anchor of 45 gives 15, and anything
        // below the anchor gives 0.
        s.shoulderRoundingScore = std::max(t - a, 0.0);
    } else {
        s.forwardHeadScore = state.useForwardHeadV2 ? s.forwardHeadV2Score : s.forwardHeadV1Score;
        s.bodyLeanScore = state.useBodyLeanV2 ? s.bodyLeanV2Score : s.bodyLeanV1Score;
        const double gap = std::max(g.earMidpointY - g.shoulderMidpointY, 0.0);
        const double reference = metricProfile ? metricProfile->verticalCompressionAvg
                                               : std::abs(baseline.earShoulderYOffsetNormalized);
        // The ear-to-shoulder gap is compared with the profile average, or else with the baseline
        // offset. A reference of 0.2 and a gap of 0.17 give a compression of 0.15, which scores
        // about 51.4 at factor 1.
        const double compression = 1 - gap / std::max(0.001, reference);
        s.shoulderRoundingScore =
            clampScore(std::max(compression, 0.0) / (shoulderHunchK / flooredFactor(shoulderHunchF)) * 100);
    }

    const PostureScoring::HeadTilt tilt =
        temporalBackend
            ? temporalHeadTilt(std::atan(g.noseToEarRatio) * degreesPerRadian -
                                   std::atan(baseline.noseToEarRatio) * degreesPerRadian,
                               headTiltF)
            : standardHeadTilt(g.noseToEarRatio - baseline.noseToEarRatio, headTiltF);
    s.neckAngleScore = tilt.score;
    s.headTiltDirection = tilt.direction;

    // The ratio formulas guard their divisions, but a calibration value that
    // is not finite can still carry NaN this far: no score then.
    s.forwardHeadScore = clampScore(s.forwardHeadScore);
    s.bodyLeanScore = clampScore(s.bodyLeanScore);
    s.shoulderRoundingScore = clampScore(s.shoulderRoundingScore);
    s.neckAngleScore = clampScore(s.neckAngleScore);

    // Strain is computed from the clamped scores, with the weights taken from the settings.
    s.postureStrain = postureStrain(
        {s.forwardHeadScore, s.bodyLeanScore, s.shoulderRoundingScore, s.neckAngleScore},
        {settings.forwardHeadWeight, settings.bodyLeanWeight, settings.shoulderRoundingWeight, settings.neckAngleWeight});
    s.severity = SeverityLevel::forStrain(s.postureStrain);
    // The load is estimated from the final forward head score, whichever family produced it.
    s.estimatedNeckLoadLbs = estimatedNeckLoad(s.forwardHeadScore);
    return s;
}

}  // namespace alignetta
