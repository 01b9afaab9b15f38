#pragma once

#include "model/RowCoding.h"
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

    // The columns, one per field and named like it, in field order.
    template <typename Self, typename Visit>
    static void forEachField(Self& record, Visit&& visit) {
        visit("id", record.id);
        visit("calibrationId", record.calibrationId);
        visit("capturedAt", record.capturedAt);
        visit("durationSeconds", record.durationSeconds);
        visit("framesCaptures", record.framesCaptures);
        visit("framesWithFullLandmarks", record.framesWithFullLandmarks);
        visit("verticalCompressionAvg", record.verticalCompressionAvg);
        visit("verticalCompressionMin", record.verticalCompressionMin);
        visit("verticalCompressionMax", record.verticalCompressionMax);
        visit("verticalCompressionStdDev", record.verticalCompressionStdDev);
        visit("verticalCompressionAvailable", record.verticalCompressionAvailable);
        visit("faceAreaAvg", record.faceAreaAvg);
        visit("faceAreaMin", record.faceAreaMin);
        visit("faceAreaMax", record.faceAreaMax);
        visit("faceAreaStdDev", record.faceAreaStdDev);
        visit("faceAreaAvailable", record.faceAreaAvailable);
        visit("shoulderSlopeAvg", record.shoulderSlopeAvg);
        visit("shoulderSlopeMin", record.shoulderSlopeMin);
        visit("shoulderSlopeMax", record.shoulderSlopeMax);
        visit("shoulderSlopeStdDev", record.shoulderSlopeStdDev);
        visit("shoulderSlopeAvailable", record.shoulderSlopeAvailable);
        visit("noseToCentroidXAvg", record.noseToCentroidXAvg);
        visit("noseToCentroidXMin", record.noseToCentroidXMin);
        visit("noseToCentroidXMax", record.noseToCentroidXMax);
        visit("noseToCentroidXStdDev", record.noseToCentroidXStdDev);
        visit("noseToCentroidYAvg", record.noseToCentroidYAvg);
        visit("noseToCentroidYMin", record.noseToCentroidYMin);
        visit("noseToCentroidYMax", record.noseToCentroidYMax);
        visit("noseToCentroidYStdDev", record.noseToCentroidYStdDev);
        visit("noseToCentroidAvailable", record.noseToCentroidAvailable);
        visit("interOcularShoulderRatioAvg", record.interOcularShoulderRatioAvg);
        visit("interOcularShoulderRatioMin", record.interOcularShoulderRatioMin);
        visit("interOcularShoulderRatioMax", record.interOcularShoulderRatioMax);
        visit("interOcularShoulderRatioStdDev", record.interOcularShoulderRatioStdDev);
        visit("interOcularShoulderRatioAvailable", record.interOcularShoulderRatioAvailable);
        visit("asymmetricRollAvg", record.asymmetricRollAvg);
        visit("asymmetricRollMin", record.asymmetricRollMin);
        visit("asymmetricRollMax", record.asymmetricRollMax);
        visit("asymmetricRollStdDev", record.asymmetricRollStdDev);
        visit("asymmetricRollAvailable", record.asymmetricRollAvailable);
        visit("headPitchProxyAvg", record.headPitchProxyAvg);
        visit("headPitchProxyMin", record.headPitchProxyMin);
        visit("headPitchProxyMax", record.headPitchProxyMax);
        visit("headPitchProxyStdDev", record.headPitchProxyStdDev);
        visit("headPitchProxyAvailable", record.headPitchProxyAvailable);
    }

    // Row codec. Decoding is strict: a missing or NULL required column, a
    // value of the wrong form or an unknown enumeration text throws a
    // decoding DatabaseError.
    RecordValues rowValues() const { return rowcoding::encodeRecord(*this); }
    static CalibrationMetricProfile fromRow(const Row& row) { return rowcoding::decodeRecord<CalibrationMetricProfile>(row); }
};

}  // namespace alignetta
