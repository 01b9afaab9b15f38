/*
 * Checks PostureAnalysisService::debugMetrics, which turns one frame of tracked joints, an
 * optional calibration profile, a frame confidence and an optional timestamp into a
 * DebugMetricSnapshot of optional values. A shared five-joint frame and profile feed most cases,
 * so every expected number can be traced by hand from their coordinates. A metric is present only
 * when the joints it needs pass a confidence floor. A delta is the metric minus the matching
 * profile average, and is present only when both exist. Face area, head pitch and the nose-to-ear
 * deltas are expected empty wherever they are checked.
 */
#include "engine/PostureAnalysisService.h"

#include "PostureFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace alignetta;
using Kind = TrackedJoint::Kind;
using namespace alignetta::fixtures;

namespace {

// Only the shoulder confidence varies, so callers can push both shoulders below or onto the floor.
// Ears sit at y 0.60 and 0.58 and shoulders at 0.36 and 0.34, giving midpoints of 0.59 and 0.35.
std::vector<TrackedJoint> frame(double shoulderConfidence = 0.7) {
    return {joint(Kind::nose, 0.50, 0.62), joint(Kind::leftEar, 0.56, 0.60, 0.8), joint(Kind::rightEar, 0.44, 0.58, 0.8),
            joint(Kind::leftShoulder, 0.70, 0.36, shoulderConfidence),
            joint(Kind::rightShoulder, 0.30, 0.34, shoulderConfidence)};
}

// Baseline averages that the deltas subtract from; with frame() each delta comes out round, e.g.
// vertical compression 0.24 - 0.20 = 0.04.
CalibrationMetricProfile profile() {
    CalibrationMetricProfile p;
    p.verticalCompressionAvg = 0.20;
    p.shoulderSlopeAvg = 1.0;
    p.noseToCentroidXAvg = 0.01;
    p.noseToCentroidYAvg = 0.25;
    p.interOcularShoulderRatioAvg = 0.25;
    p.asymmetricRollAvg = 0.01;
    return p;
}

// Fields the snapshot is expected to leave empty for every input these tests give.
void expectAlwaysAbsent(const DebugMetricSnapshot& s) {
    EXPECT_FALSE(s.faceArea.has_value());
    EXPECT_FALSE(s.headPitchProxy.has_value());
    EXPECT_FALSE(s.faceAreaDelta.has_value());
    EXPECT_FALSE(s.headPitchProxyDelta.has_value());
    EXPECT_FALSE(s.noseToLeftEarXDelta.has_value());
    EXPECT_FALSE(s.noseToLeftEarYDelta.has_value());
    EXPECT_FALSE(s.noseToRightEarXDelta.has_value());
    EXPECT_FALSE(s.noseToRightEarYDelta.has_value());
}

}  // namespace

TEST(FrameDebugMetrics, ValuesAndDeltas) {
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    const DebugMetricSnapshot s = PostureAnalysisService::debugMetrics(frame(), profile(), 0.77, at);
    EXPECT_EQ(s.timestamp, at);
    EXPECT_DOUBLE_EQ(s.frameConfidence, 0.77);
    // Ear midpoint y minus shoulder midpoint y: (0.60 + 0.58) / 2 - (0.36 + 0.34) / 2 = 0.24.
    EXPECT_NEAR(*s.verticalCompression, 0.59 - 0.35, 1e-12);
    // Right shoulder minus left shoulder is (dx, dy) = (-0.40, -0.02); atan2(dy, dx) converted to
    // degrees (57.2957... is 180 / pi) is about -177.1.
    EXPECT_NEAR(*s.shoulderSlope, std::atan2(-0.02, -0.40) * 57.29577951308232, 1e-9);
    // The shoulder midpoint is (0.50, 0.35), so the nose at (0.50, 0.62) is 0 across and 0.62 -
    // 0.35 = 0.27 above it.
    EXPECT_NEAR(*s.noseToCentroidX, 0.0, 1e-12);
    EXPECT_NEAR(*s.noseToCentroidY, 0.27, 1e-12);
    // Nose minus each ear: left (0.50 - 0.56, 0.62 - 0.60), right (0.50 - 0.44, 0.62 - 0.58).
    EXPECT_NEAR(*s.noseToLeftEarX, -0.06, 1e-12);
    EXPECT_NEAR(*s.noseToLeftEarY, 0.02, 1e-12);
    EXPECT_NEAR(*s.noseToRightEarX, 0.06, 1e-12);
    EXPECT_NEAR(*s.noseToRightEarY, 0.04, 1e-12);
    // Horizontal spans only: ears 0.12 apart over shoulders 0.40 apart. Straight-line distances
    // would give about 0.304, which is outside the tolerance.
    EXPECT_NEAR(*s.interOcularShoulderRatio, 0.3, 1e-12);
    EXPECT_NEAR(*s.asymmetricRoll, 0.02, 1e-12);

    EXPECT_NEAR(*s.verticalCompressionDelta, 0.04, 1e-12);
    // Checked against the computed slope rather than a literal, with the profile average at 1.0
    // degree.
    EXPECT_NEAR(*s.shoulderSlopeDelta, *s.shoulderSlope - 1.0, 1e-12);
    EXPECT_NEAR(*s.noseToCentroidXDelta, -0.01, 1e-12);
    EXPECT_NEAR(*s.noseToCentroidYDelta, 0.02, 1e-12);
    EXPECT_NEAR(*s.interOcularShoulderRatioDelta, 0.05, 1e-12);
    EXPECT_NEAR(*s.asymmetricRollDelta, 0.01, 1e-12);
    expectAlwaysAbsent(s);
}

TEST(FrameDebugMetrics, WithoutProfileNoDeltas) {
    // With no profile every metric is still computed, but no delta is.
    const DebugMetricSnapshot s = PostureAnalysisService::debugMetrics(frame(), std::nullopt, 0.8);
    EXPECT_TRUE(s.verticalCompression.has_value());
    EXPECT_TRUE(s.interOcularShoulderRatio.has_value());
    for (const auto& delta : {s.verticalCompressionDelta, s.shoulderSlopeDelta, s.noseToCentroidXDelta,
                              s.noseToCentroidYDelta, s.interOcularShoulderRatioDelta, s.asymmetricRollDelta}) {
        EXPECT_FALSE(delta.has_value());
    }
    expectAlwaysAbsent(s);
}

TEST(FrameDebugMetrics, WeakShouldersLeaveOnlyTheHeadOffsets) {
    // Shoulder confidence 0.09 is under the floor. Every shoulder-based metric and its delta
    // vanish even though a profile is given, while the nose-to-ear offsets, which use head joints
    // only, remain.
    const DebugMetricSnapshot s = PostureAnalysisService::debugMetrics(frame(0.09), profile(), 0.8);
    for (const auto& value : {s.verticalCompression, s.shoulderSlope, s.noseToCentroidX, s.noseToCentroidY,
                              s.interOcularShoulderRatio, s.asymmetricRoll, s.verticalCompressionDelta,
                              s.shoulderSlopeDelta, s.noseToCentroidXDelta, s.noseToCentroidYDelta,
                              s.interOcularShoulderRatioDelta, s.asymmetricRollDelta}) {
        EXPECT_FALSE(value.has_value());
    }
    EXPECT_TRUE(s.noseToLeftEarX.has_value());
    EXPECT_TRUE(s.noseToRightEarY.has_value());
}

TEST(FrameDebugMetrics, HeadJointsMustBeAboveTheFloor) {
    // Ears at exactly 0.1 do not count: the ear midpoint falls back to
    // (0.5, 0.5), there is no ear ratio and no nose-to-ear offset. Shoulders
    // at exactly 0.1 do count.
    std::vector<TrackedJoint> joints = frame(0.1);
    // Ears and shoulders all sit exactly on 0.1, which shows the comparison differs: ears must be
    // above the floor, while shoulders may equal it.
    joints[1].confidence = joints[2].confidence = 0.1;
    const DebugMetricSnapshot s = PostureAnalysisService::debugMetrics(joints, std::nullopt, 0.5);
    // The fallback ear midpoint y 0.5 minus the shoulder midpoint 0.35 gives 0.15.
    EXPECT_NEAR(*s.verticalCompression, 0.5 - 0.35, 1e-12);
    EXPECT_FALSE(s.interOcularShoulderRatio.has_value());
    EXPECT_FALSE(s.noseToLeftEarX.has_value());
    EXPECT_FALSE(s.noseToRightEarX.has_value());
    EXPECT_TRUE(s.noseToCentroidX.has_value());

    // One ear: the midpoint is that ear.
    joints[1].confidence = 0.5;
    // The left ear at y 0.60 stands alone for the midpoint: 0.60 - 0.35 = 0.25.
    EXPECT_NEAR(*PostureAnalysisService::debugMetrics(joints, std::nullopt, 0.5).verticalCompression, 0.60 - 0.35,
                1e-12);

    // A nose at 0.1 gives no nose offsets.
    joints = frame();
    // Fresh frame, so only the nose is weak.
    joints[0].confidence = 0.1;
    const DebugMetricSnapshot noNose = PostureAnalysisService::debugMetrics(joints, std::nullopt, 0.5);
    EXPECT_FALSE(noNose.noseToCentroidX.has_value());
    EXPECT_FALSE(noNose.noseToLeftEarX.has_value());
}

TEST(FrameDebugMetrics, ShoulderSlopeOfMirroredShouldersIs180) {
    const std::vector<TrackedJoint> joints{joint(Kind::leftShoulder, 0.3, 0.4), joint(Kind::rightShoulder, 0.7, 0.4)};
    EXPECT_DOUBLE_EQ(*PostureAnalysisService::debugMetrics(joints, std::nullopt, 0.9).shoulderSlope, 0.0);
    const std::vector<TrackedJoint> mirrored{joint(Kind::leftShoulder, 0.7, 0.4), joint(Kind::rightShoulder, 0.3, 0.4)};
    // Swapping the x values points the shoulder line along -x. The y difference is +0, so atan2
    // gives +180 rather than -180.
    EXPECT_DOUBLE_EQ(*PostureAnalysisService::debugMetrics(mirrored, std::nullopt, 0.9).shoulderSlope, 180.0);
}

TEST(FrameDebugMetrics, EarRatioNeedsMeasurableDistances) {
    std::vector<TrackedJoint> joints = frame();
    joints[1].x = joints[2].x = 0.5;  // ears on top of each other
    // A zero ear span drops the ratio instead of reporting 0.
    EXPECT_FALSE(PostureAnalysisService::debugMetrics(joints, std::nullopt, 0.5).interOcularShoulderRatio.has_value());
    joints = frame();
    joints[3].x = joints[4].x = 0.5;  // shoulders on top of each other
    // A zero shoulder span would be the divisor, so the ratio is left empty.
    EXPECT_FALSE(PostureAnalysisService::debugMetrics(joints, std::nullopt, 0.5).interOcularShoulderRatio.has_value());
}

TEST(FrameDebugMetrics, FrameWithoutJoints) {
    // With no joints and a profile present, the snapshot still gets a valid timestamp although
    // none was passed. Every metric and delta stays empty, since a delta needs its metric.
    const DebugMetricSnapshot s = PostureAnalysisService::debugMetrics({}, profile(), 0.0);
    EXPECT_TRUE(s.timestamp.isValid());
    EXPECT_DOUBLE_EQ(s.frameConfidence, 0);
    for (const auto& value :
         {s.verticalCompression, s.faceArea, s.shoulderSlope, s.noseToCentroidX, s.noseToCentroidY, s.noseToLeftEarX,
          s.noseToLeftEarY, s.noseToRightEarX, s.noseToRightEarY, s.interOcularShoulderRatio, s.asymmetricRoll,
          s.headPitchProxy, s.verticalCompressionDelta, s.shoulderSlopeDelta, s.noseToCentroidXDelta,
          s.noseToCentroidYDelta, s.interOcularShoulderRatioDelta, s.asymmetricRollDelta}) {
        EXPECT_FALSE(value.has_value());
    }
}
