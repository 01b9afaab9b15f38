// Frame geometry, the metric profile, weak landmarks and the baseline of a
// capture, from fixed joint lists.
#include "engine/CalibrationComputation.h"

#include "engine/TemporalPostureModel.h"

#include "PostureFixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <cmath>

using namespace alignetta;
using Kind = TrackedJoint::Kind;

namespace {

using fixtures::joint;

// A person facing the camera, everything well seen.
std::vector<TrackedJoint> upright(double shift = 0) {
    // The nose is at y 0.6, the ears at y 0.62 and 0.2 apart in x, and the shoulders at y 0.3 and
    // 0.4 apart. shift moves every x, so horizontal positions change while heights stay. The mean
    // confidence is (0.9+0.8+0.8+0.9+0.9)/5 = 0.86.
    return {joint(Kind::nose, 0.5 + shift, 0.6, 0.9), joint(Kind::leftEar, 0.6 + shift, 0.62, 0.8),
            joint(Kind::rightEar, 0.4 + shift, 0.62, 0.8), joint(Kind::leftShoulder, 0.7 + shift, 0.3, 0.9),
            joint(Kind::rightShoulder, 0.3 + shift, 0.3, 0.9)};
}

// The list is taken by value and the changed copy is returned, so calls can nest and the list from
// upright() is never altered.
std::vector<TrackedJoint> with(std::vector<TrackedJoint> joints, Kind kind, double confidence) {
    for (auto& j : joints) {
        if (j.kind == kind) j.confidence = confidence;
    }
    return joints;
}

// A missing geometry fails the current test, but a default geometry is still returned so the
// caller can go on checking.
FrameGeometry geometry(const std::vector<TrackedJoint>& joints) {
    auto g = FrameGeometry::fromJoints(joints);
    EXPECT_TRUE(g.has_value());
    return g.value_or(FrameGeometry{});
}

// A fixed instant keeps the comparisons of createdAt and capturedAt exact.
const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);

}  // namespace

TEST(FrameGeometry, UprightPersonGivesEveryMetric) {
    const FrameGeometry g = geometry(upright());
    struct Case {
        const char* name;
        double actual, expected;
    };
    // The expected values match differences of upright()'s joints. Shoulder width is 0.7 - 0.3 =
    // 0.4 and ear separation is 0.6 - 0.4 = 0.2. Vertical compression is 0.62 - 0.3 = 0.32, and
    // the inter-ocular to shoulder ratio is 0.2 / 0.4 = 0.5. The ear midpoint lies at the nose's
    // x, so the x offsets and the neck angle are 0.
    for (const Case& c : {Case{"noseY", g.noseY, 0.6}, Case{"earMidpointY", g.earMidpointY, 0.62},
                          Case{"shoulderMidpointY", g.shoulderMidpointY, 0.3},
                          Case{"earMidpointXOffset", g.earMidpointXOffset, 0}, Case{"shoulderWidth", g.shoulderWidth, 0.4},
                          Case{"earSeparation", g.earSeparation, 0.2}, Case{"noseToEarRatio", g.noseToEarRatio, 0.1},
                          Case{"neckAngleDegrees", g.neckAngleDegrees, 0},
                          Case{"shoulderEvenessRatio", g.shoulderEvenessRatio, 1},
                          Case{"confidenceAverage", g.confidenceAverage, 0.86},
                          Case{"leftShoulderY", g.leftShoulderY, 0.3}, Case{"noseZ", g.noseZ, 0},
                          Case{"verticalCompression", g.verticalCompression.value_or(-1), 0.32},
                          Case{"faceArea", g.faceArea.value_or(-1), 0.004},
                          Case{"shoulderSlope", g.shoulderSlope.value_or(-1), 180},
                          Case{"noseToCentroidX", g.noseToCentroidX.value_or(-1), 0},
                          Case{"noseToCentroidY", g.noseToCentroidY.value_or(-1), 0.3},
                          Case{"interOcularShoulderRatio", g.interOcularShoulderRatio.value_or(-1), 0.5},
                          Case{"asymmetricRoll", g.asymmetricRoll.value_or(-1), 0},
                          Case{"headPitchProxy", g.headPitchProxy.value_or(-1), -0.1}}) {
        // A tolerance of 1e-9 absorbs rounding in differences such as 0.62 - 0.3.
        EXPECT_NEAR(c.actual, c.expected, 1e-9) << c.name;
    }
    EXPECT_TRUE(g.shouldersPresent && g.eyesPresent && g.nosePresent && g.leftEarPresent && g.rightEarPresent &&
                g.leftShoulderPresent && g.rightShoulderPresent);
}

TEST(FrameGeometry, MissingJointsFallBackToEstimates) {
    // No ear above 0.1 and the nose at exactly 0.1: nothing to measure.
    EXPECT_FALSE(FrameGeometry::fromJoints(with(with(with(upright(), Kind::leftEar, 0.1), Kind::rightEar, 0.05),
                                                Kind::nose, 0.1))
                     .has_value());
    // An empty joint list also gives no geometry, so the estimates below need at least one usable
    // joint.
    EXPECT_FALSE(FrameGeometry::fromJoints({}).has_value());

    // One ear at 0.05: the other ear is the midpoint, the separation still uses both.
    const FrameGeometry oneEar = geometry(with(upright(), Kind::rightEar, 0.05));
    EXPECT_DOUBLE_EQ(oneEar.earMidpointY, 0.62);
    // The ear midpoint's x falls on the left ear at 0.6, which is 0.1 right of the nose at 0.5.
    EXPECT_DOUBLE_EQ(oneEar.earMidpointXOffset, 0.6 - 0.5);
    EXPECT_NEAR(oneEar.earSeparation, 0.2, 1e-12);
    EXPECT_FALSE(oneEar.eyesPresent);
    EXPECT_TRUE(oneEar.leftEarPresent);
    EXPECT_FALSE(oneEar.rightEarPresent);
    // With one ear too weak, the face area, the inter-ocular ratio and the pitch proxy are absent.
    // Vertical compression and the nose-to-centroid offset remain.
    EXPECT_FALSE(oneEar.faceArea || oneEar.interOcularShoulderRatio || oneEar.headPitchProxy);
    EXPECT_TRUE(oneEar.verticalCompression && oneEar.noseToCentroidX);

    // Shoulders at 0.09: estimated from the ears, shoulder metrics absent.
    const FrameGeometry lowShoulders = geometry(with(with(upright(), Kind::leftShoulder, 0.09), Kind::rightShoulder, 0.09));
    EXPECT_FALSE(lowShoulders.shouldersPresent);
    // Without shoulders, the width comes from the ear separation, 0.2 / 0.6 ≈ 0.333. The midpoint
    // sits 0.15 below the ear midpoint, at 0.62 - 0.15 = 0.47, and both shoulder heights are set
    // equal.
    EXPECT_NEAR(lowShoulders.shoulderWidth, 0.2 / 0.6, 1e-12);
    EXPECT_NEAR(lowShoulders.shoulderMidpointY, 0.62 - 0.15, 1e-12);
    EXPECT_DOUBLE_EQ(lowShoulders.leftShoulderY, lowShoulders.rightShoulderY);
    EXPECT_DOUBLE_EQ(lowShoulders.shoulderEvenessRatio, 1);
    EXPECT_FALSE(lowShoulders.verticalCompression || lowShoulders.shoulderSlope || lowShoulders.noseToCentroidX ||
                 lowShoulders.interOcularShoulderRatio || lowShoulders.asymmetricRoll);
    EXPECT_TRUE(lowShoulders.headPitchProxy.has_value());  // needs no shoulders

    // Only the nose: the ears sit 0.03 below it, default separation and width.
    const FrameGeometry noseOnly = geometry({joint(Kind::nose, 0.5, 0.6, 0.9)});
    // The ear midpoint is 0.6 - 0.03 = 0.57. With no pair of joints, separation and width take
    // fixed defaults, and the confidence average is the nose's alone.
    EXPECT_NEAR(noseOnly.earMidpointY, 0.57, 1e-12);
    EXPECT_DOUBLE_EQ(noseOnly.earSeparation, 0.15);
    EXPECT_DOUBLE_EQ(noseOnly.shoulderWidth, 0.25);
    EXPECT_DOUBLE_EQ(noseOnly.confidenceAverage, 0.9);

    // No nose seen: it is placed 0.1 above the ears.
    const FrameGeometry noNose = geometry(with(upright(), Kind::nose, 0.1));
    // The ears are at 0.62, so the nose goes to 0.62 + 0.1 = 0.72.
    EXPECT_NEAR(noNose.noseY, 0.72, 1e-12);
    EXPECT_FALSE(noNose.nosePresent || noNose.noseToCentroidX || noNose.faceArea);

    // Uneven shoulders; depth, when measured, feeds the offsets.
    auto tilted = upright();
    // Index 3 is the left shoulder, now at y 0.4 while the right stays at 0.3. That gives evenness
    // 0.3 / 0.4 = 0.75 and moves the shoulder midpoint up to 0.35.
    tilted[3].y = 0.4;
    tilted[1].x += 0.2;  // ear midpoint 0.1 right of the shoulder midpoint
    // The nose has depth 0.2 and the right shoulder 0.1, with no depth on the left shoulder. The
    // expected offset 0.2 - 0.05 matches a shoulder mean of (0 + 0.1) / 2.
    tilted[0].z = 0.2;
    tilted[4].z = 0.1;
    const FrameGeometry t = geometry(tilted);
    EXPECT_NEAR(t.shoulderEvenessRatio, 0.3 / 0.4, 1e-12);
    EXPECT_NEAR(t.asymmetricRoll.value_or(0), 0.1, 1e-12);
    EXPECT_NEAR(t.noseShoulderZOffset, 0.2 - 0.05, 1e-12);
    EXPECT_NEAR(t.earMidpointXOffset, 0.1, 1e-12);
    // This is atan2 of the 0.1 horizontal ear offset over the 0.27 gap from the 0.35 shoulder
    // midpoint to the 0.62 ear midpoint, turned into degrees by 180 / pi.
    EXPECT_NEAR(t.neckAngleDegrees, std::atan2(0.1, 0.62 - 0.35) * 57.29577951308232, 1e-9);
}

TEST(CalibrationMetricProfile, CountsAndStatisticsOverSelectedGeometries) {
    const QUuid calibrationId = QUuid::createUuid();
    const FrameGeometry full = geometry(upright());
    // The calibration id, the 3 second duration and the capture time pass straight into the
    // profile.
    const CalibrationMetricProfile one = buildMetricProfile({full}, calibrationId, 3, kNow);
    EXPECT_EQ(one.calibrationId, calibrationId);
    EXPECT_EQ(one.capturedAt, kNow);
    EXPECT_DOUBLE_EQ(one.durationSeconds, 3);
    EXPECT_EQ(one.framesCaptures, 1);
    EXPECT_EQ(one.framesWithFullLandmarks, 1);
    // With one frame, min equals max and the standard deviation is 0.
    EXPECT_DOUBLE_EQ(one.verticalCompressionMin, one.verticalCompressionMax);
    EXPECT_NEAR(one.verticalCompressionAvg, 0.32, 1e-12);
    EXPECT_DOUBLE_EQ(one.verticalCompressionStdDev, 0);
    EXPECT_TRUE(one.verticalCompressionAvailable && one.faceAreaAvailable && one.noseToCentroidAvailable &&
                one.headPitchProxyAvailable);

    // A frame with one ear at 0.05 counts as captured but not as full.
    const FrameGeometry oneEar = geometry(with(upright(), Kind::rightEar, 0.05));
    const CalibrationMetricProfile two = buildMetricProfile({full, oneEar}, calibrationId, 10, kNow);
    EXPECT_EQ(two.framesCaptures, 2);
    EXPECT_EQ(two.framesWithFullLandmarks, 1);
    // One frame in two has a face area, and that is not counted as available. Vertical
    // compression, present in both frames, stays available.
    EXPECT_FALSE(two.faceAreaAvailable);  // one of two frames: exactly half
    EXPECT_TRUE(two.verticalCompressionAvailable);
    // Each profile gets a fresh id, even for the same calibration.
    EXPECT_NE(two.id, one.id);
}

TEST(CalibrationMetricProfile, WeakLandmarksBelowThirtyPercent) {
    const auto frames = [](int withNose, int withEars) {
        // There are ten frames, all with both shoulders. The first withNose frames have a nose and
        // the first withEars a right ear, and no frame has a left ear.
        std::vector<FrameGeometry> geometries(10, FrameGeometry{});
        for (int i = 0; i < 10; ++i) {
            geometries[i].leftShoulderPresent = geometries[i].rightShoulderPresent = true;
            geometries[i].nosePresent = i < withNose;
            geometries[i].rightEarPresent = i < withEars;
        }
        return geometries;
    };
    struct Case {
        int noses, ears;
        QStringList expected;
    };
    // A nose in 2 of 10 frames is weak, but in 3 of 10 it is not. With the right ear in all ten
    // frames no ear is listed, although no left ear is ever present. With it in only two frames,
    // both ears are listed.
    for (const Case& c : {Case{2, 10, {"Nose"}}, Case{3, 10, {}}, Case{10, 2, {"Left Ear", "Right Ear"}},
                          Case{0, 0, {"Nose", "Left Ear", "Right Ear"}}}) {
        EXPECT_EQ(weakLandmarkNames(frames(c.noses, c.ears), 10), c.expected) << c.noses << " " << c.ears;
    }
    // A single empty frame lists all five landmarks, in this fixed order.
    EXPECT_EQ(weakLandmarkNames({FrameGeometry{}}, 1),
              (QStringList{"Nose", "Left Shoulder", "Right Shoulder", "Left Ear", "Right Ear"}));
    // No frames and a count of 0 give an empty list.
    EXPECT_TRUE(weakLandmarkNames({}, 0).isEmpty());
}

TEST(BaselineComputation, StabilityLooksAtTheAcceptedValues) {
    // With no accepted frames, any candidate counts as stable.
    EXPECT_TRUE(BaselineComputation::isStable({5, 9}, {}));
    EXPECT_TRUE(BaselineComputation::isStable({0.5, 0.5}, {{0.5, 0.501}, {0.5, 0.5}}));
    // The accepted frames' own values spread: every candidate is refused.
    EXPECT_FALSE(BaselineComputation::isStable({0.5, 0.5}, {{0.1, 0.9}}));
    // Only the last three accepted frames count.
    EXPECT_TRUE(BaselineComputation::isStable({0.5}, {{0.0}, {0.5}, {0.5}, {0.5}}));
    // With only three accepted frames, the 0.0 stays in the window and its spread refuses the
    // candidate. In the case above, a fourth frame pushed it out.
    EXPECT_FALSE(BaselineComputation::isStable({0.5}, {{0.0}, {0.5}, {0.5}}));
    // One value in all: no division, so the variance is 0.
    EXPECT_TRUE(BaselineComputation::isStable({7}, {{3}}));
}

TEST(BaselineComputation, StandardBackendAveragesEveryUsableFrame) {
    BaselineComputation computation;
    const DetectionBackend standard = DetectionBackend::standard;
    // Each frame is added with a 640 x 480 size and a backend. The checks below show that only
    // frames yielding a geometry and the required features become usable.
    computation.add(upright(0), 640, 480, standard);
    computation.add(upright(0.1), 640, 480, standard);
    computation.add(with(upright(), Kind::nose, 0.2), 640, 480, standard);  // fails the required features
    computation.add({}, 640, 480, standard);                                 // no geometry
    ASSERT_EQ(computation.usableGeometries().size(), 2u);
    // Both usable frames have the same heights and only differ in x, so the averaged vertical
    // values equal upright()'s: nose 0.6, ear-to-shoulder 0.32, width 0.4.
    const auto result = computation.finish(standard, 10, kNow);
    ASSERT_TRUE(result.has_value());
    const CalibrationBaseline& b = result->baseline;
    EXPECT_EQ(b.setupName, "Default");
    EXPECT_TRUE(b.isActive);
    EXPECT_EQ(b.createdAt, kNow);
    EXPECT_FALSE(b.temporalNeutralFeatureJSON.has_value());
    EXPECT_NEAR(b.noseYNormalized, 0.6, 1e-12);
    EXPECT_NEAR(b.earShoulderYOffsetNormalized, 0.32, 1e-12);
    EXPECT_NEAR(b.shoulderWidthNormalized, 0.4, 1e-12);
    EXPECT_NEAR(b.confidenceAverage, 0.86, 1e-12);
    // The profile is tied to the new baseline's id.
    EXPECT_EQ(result->profile.calibrationId, b.id);
    EXPECT_EQ(result->profile.framesCaptures, 2);
    EXPECT_DOUBLE_EQ(result->profile.durationSeconds, 10);
    EXPECT_TRUE(result->weakLandmarkNames.isEmpty());

    // A computation with no frames added gives no result.
    EXPECT_FALSE(BaselineComputation().finish(standard, 3, kNow).has_value());
}

TEST(BaselineComputation, BestBackendKeepsOnlyASteadyRunAndStoresItsNeutralFeature) {
    BaselineComputation computation;
    const DetectionBackend best = DetectionBackend::best;
    const auto first = upright(0);
    // With the best backend, a frame is accepted only while the recent accepted values stay close.
    // The frames shifted by 0.05 and 0.1 move the features too far, so only this first one is
    // accepted.
    computation.add(first, 640, 480, best);
    computation.add(upright(0.05), 640, 480, best);
    computation.add(upright(0.1), 640, 480, best);
    // A feature frame's values spread far more than the threshold allows, so
    // only the first frame is kept.
    ASSERT_EQ(computation.usableGeometries().size(), 3u);
    ASSERT_EQ(computation.acceptedGeometries().size(), 1u);
    const auto result = computation.finish(best, 3, kNow);
    ASSERT_TRUE(result.has_value());
    EXPECT_NEAR(result->baseline.earMidpointXOffsetNormalized, 0, 1e-12);
    EXPECT_NEAR(result->baseline.noseYNormalized, 0.6, 1e-12);
    EXPECT_EQ(result->profile.framesCaptures, 1);

    // The stored neutral feature must equal the first frame's features at the same 640 x 480 size,
    // written as a JSON array of numbers.
    const auto expected = TemporalPostureModel::frameFeatures(first, 640, 480);
    ASSERT_TRUE(expected.has_value());
    ASSERT_TRUE(result->baseline.temporalNeutralFeatureJSON.has_value());
    const QJsonArray stored = QJsonDocument::fromJson(result->baseline.temporalNeutralFeatureJSON->toUtf8()).array();
    ASSERT_EQ(stored.size(), qsizetype(expected->size()));
    for (qsizetype i = 0; i < stored.size(); ++i) EXPECT_DOUBLE_EQ(stored[i].toDouble(), (*expected)[std::size_t(i)]);

    // Switching to standard afterwards averages all usable frames, no feature.
    const auto standard = computation.finish(DetectionBackend::standard, 3, kNow);
    EXPECT_EQ(standard->profile.framesCaptures, 3);
    EXPECT_FALSE(standard->baseline.temporalNeutralFeatureJSON.has_value());
}

TEST(BaselineComputation, MeanFeatureVectorPerIndex) {
    // Elements 0 to 2 of {1,2,3} and {3,4,5} average to {2,3,4}.
    EXPECT_EQ(meanFeatureVector(0, 3, {{1, 2, 3}, {3, 4, 5}}), (std::vector<double>{2, 3, 4}));
    // Starting at 1 drops the first element, so {1,2,3} gives {2,3}.
    EXPECT_EQ(meanFeatureVector(1, 3, {{1, 2, 3}}), (std::vector<double>{2, 3}));
    // With no vectors, the result is empty.
    EXPECT_TRUE(meanFeatureVector(0, 3, {}).empty());
}
