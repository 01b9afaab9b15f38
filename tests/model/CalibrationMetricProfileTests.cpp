/*
 * Checks how per-metric statistics are summarised over calibration frames and how a profile is
 * built from those frames. MetricStatistics::compute takes a list of optional values, skips the
 * absent ones, and reports the mean, extremes and population deviation of the rest. It also
 * reports an availability flag. CalibrationMetricProfile::fromFrames copies its header arguments
 * and applies that summary to each metric group across the frames.
 */
#include "model/CalibrationMetricProfile.h"

#include <gtest/gtest.h>

using namespace alignetta;

namespace {
// A short alias so the brace lists below can mix plain doubles with absent values.
constexpr std::nullopt_t none = std::nullopt;
}

TEST(MetricStatistics, NoValuesGiveZerosAndUnavailable) {
    const auto stats = MetricStatistics::compute({none, none, none});
    // With nothing present, every statistic falls back to zero instead of NaN; an empty list
    // behaves the same way.
    EXPECT_EQ(stats.avg, 0);
    EXPECT_EQ(stats.min, 0);
    EXPECT_EQ(stats.max, 0);
    EXPECT_EQ(stats.stdDev, 0);
    EXPECT_FALSE(stats.available);
    EXPECT_FALSE(MetricStatistics::compute({}).available);
}

TEST(MetricStatistics, PopulationDeviationAndExtremes) {
    const auto stats = MetricStatistics::compute({1.0, none, 3.0});
    EXPECT_DOUBLE_EQ(stats.avg, 2.0);
    // This is the population deviation, dividing by the count of present values: sqrt(((1-2)² +
    // (3-2)²) / 2) = 1. A sample deviation would give sqrt(2).
    EXPECT_DOUBLE_EQ(stats.stdDev, 1.0);
    EXPECT_DOUBLE_EQ(stats.min, 1.0);
    EXPECT_DOUBLE_EQ(stats.max, 3.0);

    const auto single = MetricStatistics::compute({none, -0.25});
    EXPECT_DOUBLE_EQ(single.avg, -0.25);
    EXPECT_DOUBLE_EQ(single.min, -0.25);
    EXPECT_DOUBLE_EQ(single.max, -0.25);
    EXPECT_DOUBLE_EQ(single.stdDev, 0.0);
}

TEST(MetricStatistics, AvailableOnlyWhenStrictlyMoreThanHalf) {
    // Availability needs present values to be strictly more than half of all entries, absent ones
    // included. Two of four is not enough, while three of four or two of three is.
    EXPECT_FALSE(MetricStatistics::compute({1.0, 2.0, none, none}).available);
    EXPECT_TRUE(MetricStatistics::compute({1.0, 2.0, 3.0, none}).available);
    EXPECT_TRUE(MetricStatistics::compute({1.0, 2.0, none}).available);
    EXPECT_FALSE(MetricStatistics::compute({1.0, none}).available);
}

TEST(CalibrationMetricProfile, FromFramesFillsHeaderAndEachGroup) {
    CalibrationFrameMetrics first;
    first.verticalCompression = 0.2;
    first.noseToCentroidX = 0.1;
    first.noseToCentroidY = 0.3;
    first.asymmetricRoll = 0.01;
    // Copying first means second also carries asymmetricRoll 0.01. That metric therefore has two
    // equal values and a deviation of 0.
    CalibrationFrameMetrics second = first;
    second.verticalCompression = 0.4;
    second.noseToCentroidX = 0.3;
    second.noseToCentroidY = 0.5;
    CalibrationFrameMetrics third;  // a frame with no metrics at all

    const QUuid id = QUuid::createUuid();
    const QUuid calibration = QUuid::createUuid();
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    // The arguments after the time are the duration in seconds (10) and the full-landmark frame
    // count (2). framesCaptures is not passed; it comes from the number of frames given.
    const auto profile = CalibrationMetricProfile::fromFrames(id, calibration, at, 10, 2, {first, second, third});

    EXPECT_EQ(profile.id, id);
    EXPECT_EQ(profile.calibrationId, calibration);
    EXPECT_EQ(profile.capturedAt, at);
    EXPECT_EQ(profile.durationSeconds, 10);
    EXPECT_EQ(profile.framesCaptures, 3);
    EXPECT_EQ(profile.framesWithFullLandmarks, 2);
    EXPECT_DOUBLE_EQ(profile.verticalCompressionAvg, 0.3);
    // verticalCompression is 0.2, 0.4 and absent, so the mean is 0.3 and the deviation is
    // sqrt((0.01 + 0.01) / 2) = 0.1. Two of three values are present, so it is available.
    EXPECT_DOUBLE_EQ(profile.verticalCompressionStdDev, 0.1);
    EXPECT_TRUE(profile.verticalCompressionAvailable);
    EXPECT_DOUBLE_EQ(profile.noseToCentroidXMin, 0.1);
    EXPECT_DOUBLE_EQ(profile.noseToCentroidYMax, 0.5);
    EXPECT_TRUE(profile.noseToCentroidAvailable);
    EXPECT_DOUBLE_EQ(profile.asymmetricRollAvg, 0.01);
    EXPECT_DOUBLE_EQ(profile.asymmetricRollStdDev, 0.0);
    EXPECT_FALSE(profile.faceAreaAvailable);
    // faceArea is absent in every frame, so it is unavailable with a zero average.
    EXPECT_EQ(profile.faceAreaAvg, 0);
    EXPECT_FALSE(profile.headPitchProxyAvailable);
}
