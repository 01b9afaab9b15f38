#pragma once

#include "engine/TemporalPostureEstimator.h"
#include "model/CalibrationBaseline.h"
#include "model/CalibrationMetricProfile.h"
#include "model/Enumerations.h"
#include "model/FrameAnalysis.h"
#include "model/TrackedJoint.h"
#include "model/UserSettings.h"

#include <QUuid>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace alignetta {

// The zero point of the temporal shoulder hunch for one calibration: the
// model's shoulder-hunch output on that calibration's first frame with output.
struct TemporalDisplayBaselineAnchor {
    double shoulderHunch = 0;
};

// What the scoring keeps between frames (owned by the analysis service).
struct PostureScoringState {
    bool useForwardHeadV2 = true;
    bool useBodyLeanV2 = true;
    double shoulderCollapseThreshold = 0.9;   // V2 goes off below this shoulder-width ratio
    double shoulderRecoveryThreshold = 0.95;  // and comes back on from this one
    std::map<QUuid, TemporalDisplayBaselineAnchor> temporalDisplayBaselineAnchors;
};

// The head and shoulder geometry of one frame in TrackedJoint coordinates.
// Missing joints are replaced by fixed estimates, so every field is set.
struct PostureGeometry {
    double landmarkConfidence = 0;
    DetectionMode detectionMode = DetectionMode::fallbackEstimate;
    double earMidpointX = 0.5;
    double earMidpointY = 0.5;
    double earMidpointZ = 0;
    double shoulderMidpointX = 0.5;
    double shoulderMidpointY = 0.35;
    double shoulderMidpointZ = 0;
    double shoulderWidth = 0.25;
    double shoulderEvenness = 1;
    double neckAngleDegrees = 0;
    double earSeparation = 0.15;
    double earToShoulderRatio = 0;
    double noseY = 0.6;   // the nose's y, or ear midpoint y + 0.1 without a nose
    double noseZ = 0;     // the nose's z, or the ear-midpoint depth without a nose
    double noseToEarRatio = 0;

    static PostureGeometry measure(const std::vector<TrackedJoint>& joints);
};

// What the temporal model contributed to a frame of a temporal backend.
struct TemporalScoringInput {
    bool modelAvailable = false;                  // false: score with the geometric formulas
    std::optional<TemporalPostureScores> scores;  // none: the model gave no output
};

// The four per-metric values that the strain weighs, in the sample's order.
struct PostureMetricValues {
    double forwardHead = 0;
    double bodyLean = 0;
    double shoulderHunch = 0;
    double headTilt = 0;
};

// Everything the scoring found for one frame.
struct PostureScores {
    PostureGeometry geometry;
    SignalQuality signalQuality = SignalQuality::poor;
    double earSeparationRatio = 1;  // ear separation / calibrated, 1 without a calibrated value
    double shoulderWidthRatio = 1;  // shoulder width / calibrated, 1 without a calibrated value
    double forwardHeadV1Score = 0;
    double forwardHeadV2Score = 0;
    double bodyLeanV1Score = 0;
    double bodyLeanV2Score = 0;
    bool forwardHeadUsingV2 = true;  // the switches after this frame
    bool bodyLeanUsingV2 = true;
    double forwardHeadScore = 0;
    double bodyLeanScore = 0;
    double shoulderRoundingScore = 0;
    double neckAngleScore = 0;
    HeadTiltDirection headTiltDirection = HeadTiltDirection::neutral;
    std::int64_t postureStrain = 0;
    SeverityLevel severity = SeverityLevel::green;
    double estimatedNeckLoadLbs = 12;
};

// The posture formulas: joints against the calibration, to scores 0..100,
// strain, severity and neck load. No value that is not finite reaches a
// rounding or an integer: such a value counts as no output.
class PostureScoring {
public:
    // The joints with finite coordinates and confidence; a depth that is not
    // finite becomes absent. Detectors are not trusted to give only numbers.
    static std::vector<TrackedJoint> usableJoints(std::vector<TrackedJoint> joints);

    // f = (percent + preset offset) / 100 + 1, not floored.
    static double sensitivityFactor(double sensitivityPercentWithOffset);
    // max(r - 1, 0) / (k / max(f, 0.2)) * 100, clamped to 0..100.
    static double ratioScore(double ratio, double k, double sensitivityFactor);
    // Body lean V2: min(esR, swR) as a ratio score with k 0.16, only when
    // esR >= 1.05 and swR >= 1.03; 0 otherwise.
    static double bodyLeanV2Score(double earSeparationRatio, double shoulderWidthRatio,
                                  double sensitivityPercentWithOffset);
    // Weighted mean of the four scores over max(sum of weights, 0.0001),
    // rounded half away from zero, clamped to 0..100.
    static std::int64_t postureStrain(const PostureMetricValues& scores, const PostureMetricValues& weights);
    // Neck load in pounds (one decimal) for a forward-head score.
    static double estimatedNeckLoad(double forwardHeadScore);

    struct HeadTilt {
        double score = 0;
        HeadTiltDirection direction = HeadTiltDirection::neutral;
    };
    // Temporal backends: d = angle of the nose-to-ear ratio minus the
    // calibrated one, in degrees; a 10 degree dead zone, looking down
    // weighted 1.3.
    static HeadTilt temporalHeadTilt(double differenceDegrees, double sensitivityFactor);
    // `standard`: the nose-to-ear ratio minus the calibrated one.
    static HeadTilt standardHeadTilt(double ratioDifference, double sensitivityFactor);

    // Scores one frame. Updates the V2 switches and the anchor table in
    // state. The backend chooses the formula family; a temporal backend
    // without an available model scores forward head, body lean and shoulder
    // hunch with the geometric formulas.
    static PostureScores scoreFrame(const std::vector<TrackedJoint>& joints, const CalibrationBaseline& baseline,
                                    const std::optional<CalibrationMetricProfile>& metricProfile,
                                    const UserSettings& settings, DetectionBackend backend,
                                    const TemporalScoringInput& temporal, PostureScoringState& state);

    PostureScoring() = delete;
};

}  // namespace alignetta
