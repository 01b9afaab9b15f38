#include "model/CalibrationMetricProfile.h"

#include "model/RowCoding.h"

#include <algorithm>
#include <cmath>

namespace alignetta {

MetricStatistics MetricStatistics::compute(const std::vector<std::optional<double>>& perFrameValues) {
    std::vector<double> values;
    values.reserve(perFrameValues.size());
    for (const auto& value : perFrameValues) {
        if (value) values.push_back(*value);
    }
    MetricStatistics stats;
    if (values.empty()) return stats;

    const double count = static_cast<double>(values.size());
    double sum = 0;
    for (double value : values) sum += value;
    stats.avg = sum / count;
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    stats.min = *low;
    stats.max = *high;
    double squares = 0;
    for (double value : values) squares += (value - stats.avg) * (value - stats.avg);
    stats.stdDev = std::sqrt(squares / count);
    stats.available = count / static_cast<double>(perFrameValues.size()) > 0.5;
    return stats;
}

CalibrationMetricProfile CalibrationMetricProfile::fromFrames(const QUuid& id, const QUuid& calibrationId,
                                                              const QDateTime& capturedAt, double durationSeconds,
                                                              std::int64_t framesWithFullLandmarks,
                                                              const std::vector<CalibrationFrameMetrics>& frames) {
    auto stats = [&frames](std::optional<double> CalibrationFrameMetrics::*field) {
        std::vector<std::optional<double>> values;
        values.reserve(frames.size());
        for (const auto& frame : frames) values.push_back(frame.*field);
        return MetricStatistics::compute(values);
    };
    const auto vc = stats(&CalibrationFrameMetrics::verticalCompression);
    const auto fa = stats(&CalibrationFrameMetrics::faceArea);
    const auto ss = stats(&CalibrationFrameMetrics::shoulderSlope);
    const auto nx = stats(&CalibrationFrameMetrics::noseToCentroidX);
    const auto ny = stats(&CalibrationFrameMetrics::noseToCentroidY);
    const auto io = stats(&CalibrationFrameMetrics::interOcularShoulderRatio);
    const auto ar = stats(&CalibrationFrameMetrics::asymmetricRoll);
    const auto hp = stats(&CalibrationFrameMetrics::headPitchProxy);

    return CalibrationMetricProfile{
        id, calibrationId, capturedAt, durationSeconds, static_cast<std::int64_t>(frames.size()),
        framesWithFullLandmarks,
        vc.avg, vc.min, vc.max, vc.stdDev, vc.available,
        fa.avg, fa.min, fa.max, fa.stdDev, fa.available,
        ss.avg, ss.min, ss.max, ss.stdDev, ss.available,
        nx.avg, nx.min, nx.max, nx.stdDev,
        ny.avg, ny.min, ny.max, ny.stdDev, ny.available,
        io.avg, io.min, io.max, io.stdDev, io.available,
        ar.avg, ar.min, ar.max, ar.stdDev, ar.available,
        hp.avg, hp.min, hp.max, hp.stdDev, hp.available};
}

// Row codecs: each field is the column of the same name.

RecordValues CalibrationMetricProfile::rowValues() const {
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("calibrationId"), calibrationId},
        {QStringLiteral("capturedAt"), capturedAt},
        {QStringLiteral("durationSeconds"), durationSeconds},
        {QStringLiteral("framesCaptures"), framesCaptures},
        {QStringLiteral("framesWithFullLandmarks"), framesWithFullLandmarks},
        {QStringLiteral("verticalCompressionAvg"), verticalCompressionAvg},
        {QStringLiteral("verticalCompressionMin"), verticalCompressionMin},
        {QStringLiteral("verticalCompressionMax"), verticalCompressionMax},
        {QStringLiteral("verticalCompressionStdDev"), verticalCompressionStdDev},
        {QStringLiteral("verticalCompressionAvailable"), verticalCompressionAvailable},
        {QStringLiteral("faceAreaAvg"), faceAreaAvg},
        {QStringLiteral("faceAreaMin"), faceAreaMin},
        {QStringLiteral("faceAreaMax"), faceAreaMax},
        {QStringLiteral("faceAreaStdDev"), faceAreaStdDev},
        {QStringLiteral("faceAreaAvailable"), faceAreaAvailable},
        {QStringLiteral("shoulderSlopeAvg"), shoulderSlopeAvg},
        {QStringLiteral("shoulderSlopeMin"), shoulderSlopeMin},
        {QStringLiteral("shoulderSlopeMax"), shoulderSlopeMax},
        {QStringLiteral("shoulderSlopeStdDev"), shoulderSlopeStdDev},
        {QStringLiteral("shoulderSlopeAvailable"), shoulderSlopeAvailable},
        {QStringLiteral("noseToCentroidXAvg"), noseToCentroidXAvg},
        {QStringLiteral("noseToCentroidXMin"), noseToCentroidXMin},
        {QStringLiteral("noseToCentroidXMax"), noseToCentroidXMax},
        {QStringLiteral("noseToCentroidXStdDev"), noseToCentroidXStdDev},
        {QStringLiteral("noseToCentroidYAvg"), noseToCentroidYAvg},
        {QStringLiteral("noseToCentroidYMin"), noseToCentroidYMin},
        {QStringLiteral("noseToCentroidYMax"), noseToCentroidYMax},
        {QStringLiteral("noseToCentroidYStdDev"), noseToCentroidYStdDev},
        {QStringLiteral("noseToCentroidAvailable"), noseToCentroidAvailable},
        {QStringLiteral("interOcularShoulderRatioAvg"), interOcularShoulderRatioAvg},
        {QStringLiteral("interOcularShoulderRatioMin"), interOcularShoulderRatioMin},
        {QStringLiteral("interOcularShoulderRatioMax"), interOcularShoulderRatioMax},
        {QStringLiteral("interOcularShoulderRatioStdDev"), interOcularShoulderRatioStdDev},
        {QStringLiteral("interOcularShoulderRatioAvailable"), interOcularShoulderRatioAvailable},
        {QStringLiteral("asymmetricRollAvg"), asymmetricRollAvg},
        {QStringLiteral("asymmetricRollMin"), asymmetricRollMin},
        {QStringLiteral("asymmetricRollMax"), asymmetricRollMax},
        {QStringLiteral("asymmetricRollStdDev"), asymmetricRollStdDev},
        {QStringLiteral("asymmetricRollAvailable"), asymmetricRollAvailable},
        {QStringLiteral("headPitchProxyAvg"), headPitchProxyAvg},
        {QStringLiteral("headPitchProxyMin"), headPitchProxyMin},
        {QStringLiteral("headPitchProxyMax"), headPitchProxyMax},
        {QStringLiteral("headPitchProxyStdDev"), headPitchProxyStdDev},
        {QStringLiteral("headPitchProxyAvailable"), headPitchProxyAvailable},
    };
}

CalibrationMetricProfile CalibrationMetricProfile::fromRow(const Row& row) {
    CalibrationMetricProfile record;
    record.id = row.uuid(QStringLiteral("id"));
    record.calibrationId = row.uuid(QStringLiteral("calibrationId"));
    record.capturedAt = row.date(QStringLiteral("capturedAt"));
    record.durationSeconds = row.real(QStringLiteral("durationSeconds"));
    record.framesCaptures = row.int64(QStringLiteral("framesCaptures"));
    record.framesWithFullLandmarks = row.int64(QStringLiteral("framesWithFullLandmarks"));
    record.verticalCompressionAvg = row.real(QStringLiteral("verticalCompressionAvg"));
    record.verticalCompressionMin = row.real(QStringLiteral("verticalCompressionMin"));
    record.verticalCompressionMax = row.real(QStringLiteral("verticalCompressionMax"));
    record.verticalCompressionStdDev = row.real(QStringLiteral("verticalCompressionStdDev"));
    record.verticalCompressionAvailable = row.boolean(QStringLiteral("verticalCompressionAvailable"));
    record.faceAreaAvg = row.real(QStringLiteral("faceAreaAvg"));
    record.faceAreaMin = row.real(QStringLiteral("faceAreaMin"));
    record.faceAreaMax = row.real(QStringLiteral("faceAreaMax"));
    record.faceAreaStdDev = row.real(QStringLiteral("faceAreaStdDev"));
    record.faceAreaAvailable = row.boolean(QStringLiteral("faceAreaAvailable"));
    record.shoulderSlopeAvg = row.real(QStringLiteral("shoulderSlopeAvg"));
    record.shoulderSlopeMin = row.real(QStringLiteral("shoulderSlopeMin"));
    record.shoulderSlopeMax = row.real(QStringLiteral("shoulderSlopeMax"));
    record.shoulderSlopeStdDev = row.real(QStringLiteral("shoulderSlopeStdDev"));
    record.shoulderSlopeAvailable = row.boolean(QStringLiteral("shoulderSlopeAvailable"));
    record.noseToCentroidXAvg = row.real(QStringLiteral("noseToCentroidXAvg"));
    record.noseToCentroidXMin = row.real(QStringLiteral("noseToCentroidXMin"));
    record.noseToCentroidXMax = row.real(QStringLiteral("noseToCentroidXMax"));
    record.noseToCentroidXStdDev = row.real(QStringLiteral("noseToCentroidXStdDev"));
    record.noseToCentroidYAvg = row.real(QStringLiteral("noseToCentroidYAvg"));
    record.noseToCentroidYMin = row.real(QStringLiteral("noseToCentroidYMin"));
    record.noseToCentroidYMax = row.real(QStringLiteral("noseToCentroidYMax"));
    record.noseToCentroidYStdDev = row.real(QStringLiteral("noseToCentroidYStdDev"));
    record.noseToCentroidAvailable = row.boolean(QStringLiteral("noseToCentroidAvailable"));
    record.interOcularShoulderRatioAvg = row.real(QStringLiteral("interOcularShoulderRatioAvg"));
    record.interOcularShoulderRatioMin = row.real(QStringLiteral("interOcularShoulderRatioMin"));
    record.interOcularShoulderRatioMax = row.real(QStringLiteral("interOcularShoulderRatioMax"));
    record.interOcularShoulderRatioStdDev = row.real(QStringLiteral("interOcularShoulderRatioStdDev"));
    record.interOcularShoulderRatioAvailable = row.boolean(QStringLiteral("interOcularShoulderRatioAvailable"));
    record.asymmetricRollAvg = row.real(QStringLiteral("asymmetricRollAvg"));
    record.asymmetricRollMin = row.real(QStringLiteral("asymmetricRollMin"));
    record.asymmetricRollMax = row.real(QStringLiteral("asymmetricRollMax"));
    record.asymmetricRollStdDev = row.real(QStringLiteral("asymmetricRollStdDev"));
    record.asymmetricRollAvailable = row.boolean(QStringLiteral("asymmetricRollAvailable"));
    record.headPitchProxyAvg = row.real(QStringLiteral("headPitchProxyAvg"));
    record.headPitchProxyMin = row.real(QStringLiteral("headPitchProxyMin"));
    record.headPitchProxyMax = row.real(QStringLiteral("headPitchProxyMax"));
    record.headPitchProxyStdDev = row.real(QStringLiteral("headPitchProxyStdDev"));
    record.headPitchProxyAvailable = row.boolean(QStringLiteral("headPitchProxyAvailable"));
    return record;
}

}  // namespace alignetta
