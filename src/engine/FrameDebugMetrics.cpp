// The debug geometry of one analysed frame (PostureAnalysisService::debugMetrics).
#include "engine/JointGeometry.h"
#include "engine/PostureAnalysisService.h"

#include <cmath>

namespace alignetta {

DebugFrameMetrics PostureAnalysisService::frameDebugMetrics(const std::vector<TrackedJoint>& joints) {
    using Kind = TrackedJoint::Kind;
    // Unlike the scoring, a head joint must be above the floor to count, and
    // nothing is estimated without both shoulders.
    auto counting = [&joints](Kind kind) -> const TrackedJoint* {
        const TrackedJoint* joint = firstJoint(joints, kind);
        return joint && joint->confidence > minimumLandmarkConfidence ? joint : nullptr;
    };
    const TrackedJoint* nose = counting(Kind::nose);
    const TrackedJoint* leftEar = counting(Kind::leftEar);
    const TrackedJoint* rightEar = counting(Kind::rightEar);
    // Shoulders are taken without the head joints' filter; bothShouldersSeen then admits them at
    // or above the floor, 0.1 included.
    const TrackedJoint* leftShoulder = firstJoint(joints, Kind::leftShoulder);
    const TrackedJoint* rightShoulder = firstJoint(joints, Kind::rightShoulder);
    const bool shoulders = bothShouldersSeen(leftShoulder, rightShoulder);

    DebugFrameMetrics m;
    if (shoulders) {
        // With no ear counted, earY stays 0.5, so verticalCompression becomes 0.5 minus the
        // shoulders' mid height.
        double earY = 0.5;  // the ear midpoint; only its height is used
        if (leftEar && rightEar) {
            earY = (leftEar->y + rightEar->y) / 2;
        } else if (const TrackedJoint* ear = leftEar ? leftEar : rightEar) {
            earY = ear->y;
        }
        const double midX = (leftShoulder->x + rightShoulder->x) / 2;
        const double midY = (leftShoulder->y + rightShoulder->y) / 2;
        // Example: ears at y 0.3 with shoulders at y 0.6 and 0.5 give 0.3 - 0.55 = -0.25.
        m.verticalCompression = earY - midY;
        m.shoulderSlope = shoulderSlopeDegrees(*leftShoulder, *rightShoulder);
        // Positive when the left shoulder's y is greater than the right's, zero when level.
        m.asymmetricRoll = leftShoulder->y - rightShoulder->y;
        if (nose) {
            m.noseToCentroidX = nose->x - midX;
            m.noseToCentroidY = nose->y - midY;
        }
        if (leftEar && rightEar) {
            const double earDistance = std::abs(leftEar->x - rightEar->x);
            const double shoulderDistance = std::abs(leftShoulder->x - rightShoulder->x);
            // Both spans must exceed 0.001 so the ratio never divides by a near-zero width;
            // otherwise the field keeps its default. Example: ears 0.1 apart and shoulders 0.4
            // apart give 0.25.
            if (earDistance > 0.001 && shoulderDistance > 0.001) {
                m.interOcularShoulderRatio = earDistance / shoulderDistance;
            }
        }
    }
    // The nose-to-ear offsets need no shoulders, so they are filled even when the shoulder block
    // was skipped.
    if (nose && leftEar) {
        m.noseToLeftEarX = nose->x - leftEar->x;
        m.noseToLeftEarY = nose->y - leftEar->y;
    }
    if (nose && rightEar) {
        m.noseToRightEarX = nose->x - rightEar->x;
        m.noseToRightEarY = nose->y - rightEar->y;
    }
    return m;
}

DebugMetricSnapshot PostureAnalysisService::debugMetrics(const std::vector<TrackedJoint>& joints,
                                                         const std::optional<CalibrationMetricProfile>& metricProfile,
                                                         double landmarkConfidence, const QDateTime& timestamp) {
    // The deltas against the calibration profile are left to DebugMetricSnapshot::withDeltas,
    // which receives the profile even when it is absent.
    return DebugMetricSnapshot::withDeltas(timestamp, landmarkConfidence, frameDebugMetrics(joints), metricProfile);
}

}  // namespace alignetta
