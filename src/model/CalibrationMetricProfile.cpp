/*
 * Reduces the per-frame metric readings of one calibration capture to a stored profile. fromFrames
 * pulls each of the eight metrics out of every frame into its own list of optional values.
 * MetricStatistics::compute turns each list into a mean, extremes, a population deviation and an
 * availability flag. The results are placed positionally into CalibrationMetricProfile, so the
 * initializer must follow the header's field order.
 */
#include "model/CalibrationMetricProfile.h"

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
    // No present value returns the defaults, all zero and unavailable; this also keeps the ratio
    // below from ever dividing by an empty input size.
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
    // Example: {1, absent, 3} gives k = 2, avg 2, min 1, max 3 and stdDev sqrt((1 + 1) / 2) = 1.
    stats.stdDev = std::sqrt(squares / count);
    // Strictly more than half: 2 of 3 frames is available, while 1 of 2 is not.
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

    // Positional aggregate initialization: a field added to the struct must go in here at the same
    // place and also in forEachField; the X group has no flag of its own in this list.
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

}  // namespace alignetta
