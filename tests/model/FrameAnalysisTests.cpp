/*
 * Checks how a confidence value maps to a signal-quality band, and how a debug snapshot pairs the
 * raw frame metrics with their deltas. withDeltas subtracts each profile average from the matching
 * metric when both a profile and the metric are present. It ignores the profile's availability
 * flags and keeps the raw values even when no delta can be formed.
 */
#include "model/FrameAnalysis.h"

#include <gtest/gtest.h>

#include <limits>

using namespace alignetta;

TEST(SignalQuality, ConfidenceBands) {
    // Confidence of at least 0.5 is good, at least 0.25 is degraded, and anything below that is
    // poor. NaN is poor.
    const std::vector<std::pair<double, SignalQuality>> cases{
        {0.5, SignalQuality::good},       {1.0, SignalQuality::good},   {0.4999, SignalQuality::degraded},
        {0.25, SignalQuality::degraded},  {0.2499, SignalQuality::poor}, {0.0, SignalQuality::poor},
        {std::numeric_limits<double>::quiet_NaN(), SignalQuality::poor}};
    for (const auto& [confidence, quality] : cases) {
        EXPECT_EQ(signalQualityForConfidence(confidence), quality) << confidence;
    }
}

TEST(DebugMetricSnapshot, DeltasAgainstProfile) {
    DebugFrameMetrics metrics;
    metrics.verticalCompression = 0.3;
    metrics.faceArea = 0.02;
    metrics.shoulderSlope = 4.0;
    metrics.noseToCentroidX = 0.05;
    metrics.noseToLeftEarX = 0.1;
    metrics.asymmetricRoll = 0.02;
    metrics.headPitchProxy = 0.4;

    CalibrationMetricProfile profile;
    profile.verticalCompressionAvg = 0.25;
    profile.shoulderSlopeAvg = 1.0;
    // The flag is false here, yet the asymmetricRoll delta below is still computed.
    profile.asymmetricRollAvailable = false;  // flags are not consulted
    profile.asymmetricRollAvg = 0.0;

    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto snapshot = DebugMetricSnapshot::withDeltas(now, 0.8, metrics, profile);
    EXPECT_EQ(snapshot.timestamp, now);
    EXPECT_DOUBLE_EQ(snapshot.frameConfidence, 0.8);
    EXPECT_DOUBLE_EQ(*snapshot.verticalCompressionDelta, 0.3 - 0.25);
    EXPECT_DOUBLE_EQ(*snapshot.shoulderSlopeDelta, 3.0);
    // The profile sets no noseToCentroidX average, so it stays at 0 and the delta equals the raw
    // 0.05.
    EXPECT_DOUBLE_EQ(*snapshot.noseToCentroidXDelta, 0.05);
    EXPECT_FALSE(snapshot.noseToCentroidYDelta.has_value());  // metric absent
    EXPECT_DOUBLE_EQ(*snapshot.asymmetricRollDelta, 0.02);
    // faceArea, headPitchProxy and noseToLeftEarX get no delta even though the frame has them;
    // only the raw value is carried.
    EXPECT_FALSE(snapshot.faceAreaDelta.has_value());
    EXPECT_FALSE(snapshot.headPitchProxyDelta.has_value());
    EXPECT_FALSE(snapshot.noseToLeftEarXDelta.has_value());
    EXPECT_DOUBLE_EQ(*snapshot.noseToLeftEarX, 0.1);

    // Without a profile, every delta is absent but the raw metrics are still copied.
    const auto withoutProfile = DebugMetricSnapshot::withDeltas(now, 0.8, metrics, std::nullopt);
    EXPECT_DOUBLE_EQ(*withoutProfile.verticalCompression, 0.3);
    for (const auto& delta : {withoutProfile.verticalCompressionDelta, withoutProfile.shoulderSlopeDelta,
                              withoutProfile.noseToCentroidXDelta, withoutProfile.asymmetricRollDelta}) {
        EXPECT_FALSE(delta.has_value());
    }
}
