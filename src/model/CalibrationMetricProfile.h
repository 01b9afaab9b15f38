#pragma once

#include "platform/Database.h"
#include <QDateTime>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <vector>

namespace alignetta {

// Avg, Min, Max, StdDev and Available of one metric over a capture.
struct MetricStatistics {
    double avg = 0;
    double min = 0;
    double max = 0;
    double stdDev = 0;  // population standard deviation (divides by k)
    bool available = false;

    // Given one entry per captured frame (absent where the frame had no
    // value): k present values give their mean, extremes and population
    // deviation; none gives all zeros. Available when strictly more than half
    // of the frames had a value.
    static MetricStatistics compute(const std::vector<std::optional<double>>& perFrameValues);
};

// The per-frame values of the eight profile metrics, as the calibration
// service measures them; absent where the frame lacks the joints.
struct CalibrationFrameMetrics {
    std::optional<double> verticalCompression;
    std::optional<double> faceArea;
    std::optional<double> shoulderSlope;
    std::optional<double> noseToCentroidX;
    std::optional<double> noseToCentroidY;
    std::optional<double> interOcularShoulderRatio;
    std::optional<double> asymmetricRoll;
    std::optional<double> headPitchProxy;
};

// Distribution of eight geometric metrics over one calibration capture; a row
// of `calibration_metric_profiles` (written once, never updated).
struct CalibrationMetricProfile {
    static constexpr const char* databaseTableName = "calibration_metric_profiles";

    QUuid id;
    QUuid calibrationId;  // the baseline of the same capture
    QDateTime capturedAt;
    double durationSeconds = 0;       // 10 manual, 3 automatic
    std::int64_t framesCaptures = 0;  // stored spelling
    std::int64_t framesWithFullLandmarks = 0;

    double verticalCompressionAvg = 0;
    double verticalCompressionMin = 0;
    double verticalCompressionMax = 0;
    double verticalCompressionStdDev = 0;
    bool verticalCompressionAvailable = false;

    double faceAreaAvg = 0;
    double faceAreaMin = 0;
    double faceAreaMax = 0;
    double faceAreaStdDev = 0;
    bool faceAreaAvailable = false;

    double shoulderSlopeAvg = 0;
    double shoulderSlopeMin = 0;
    double shoulderSlopeMax = 0;
    double shoulderSlopeStdDev = 0;
    bool shoulderSlopeAvailable = false;

    double noseToCentroidXAvg = 0;
    double noseToCentroidXMin = 0;
    double noseToCentroidXMax = 0;
    double noseToCentroidXStdDev = 0;

    double noseToCentroidYAvg = 0;
    double noseToCentroidYMin = 0;
    double noseToCentroidYMax = 0;
    double noseToCentroidYStdDev = 0;
    bool noseToCentroidAvailable = false;  // shared by X and Y

    double interOcularShoulderRatioAvg = 0;
    double interOcularShoulderRatioMin = 0;
    double interOcularShoulderRatioMax = 0;
    double interOcularShoulderRatioStdDev = 0;
    bool interOcularShoulderRatioAvailable = false;

    double asymmetricRollAvg = 0;
    double asymmetricRollMin = 0;
    double asymmetricRollMax = 0;
    double asymmetricRollStdDev = 0;
    bool asymmetricRollAvailable = false;

    double headPitchProxyAvg = 0;
    double headPitchProxyMin = 0;
    double headPitchProxyMax = 0;
    double headPitchProxyStdDev = 0;
    bool headPitchProxyAvailable = false;

    // Builds the profile of a capture: framesCaptures is the number of frames
    // given, each metric's statistics come from MetricStatistics::compute, and
    // noseToCentroidAvailable is the Y group's flag.
    static CalibrationMetricProfile fromFrames(const QUuid& id, const QUuid& calibrationId,
                                               const QDateTime& capturedAt, double durationSeconds,
                                               std::int64_t framesWithFullLandmarks,
                                               const std::vector<CalibrationFrameMetrics>& frames);

    // Row codec: every field under the column of its name, in field order.
    // Decoding is strict and throws a decoding DatabaseError.
    RecordValues rowValues() const;
    static CalibrationMetricProfile fromRow(const Row& row);
};

}  // namespace alignetta
