/*
 * Maps a frame's confidence to a quality band and builds the debug snapshot of one frame's
 * metrics. The snapshot copies all twelve metrics and pairs six of them with their difference from
 * a calibration profile's averages. A small delta helper takes a pointer to the profile member, so
 * each metric names its average once. An absent profile or an absent metric leaves that delta
 * empty.
 */
#include "model/FrameAnalysis.h"

namespace alignetta {

SignalQuality signalQualityForConfidence(double confidence) {
    // The checks run from the highest threshold down, so 0.6 is good and 0.3 is degraded. NaN
    // fails both comparisons and falls through to poor.
    if (confidence >= 0.5) return SignalQuality::good;
    if (confidence >= 0.25) return SignalQuality::degraded;
    return SignalQuality::poor;
}

DebugMetricSnapshot DebugMetricSnapshot::withDeltas(const QDateTime& timestamp, double frameConfidence,
                                                    const DebugFrameMetrics& metrics,
                                                    const std::optional<CalibrationMetricProfile>& profile) {
    // The pointer-to-member lets one lambda read any average of the profile. For example, a metric
    // of 0.42 against an average of 0.40 gives a delta of about 0.02.
    auto delta = [&profile](const std::optional<double>& metric, double CalibrationMetricProfile::*average) {
        std::optional<double> result;
        if (profile && metric) result = *metric - (*profile).*average;
        return result;
    };
    DebugMetricSnapshot snapshot;
    snapshot.timestamp = timestamp;
    snapshot.frameConfidence = frameConfidence;
    snapshot.verticalCompression = metrics.verticalCompression;
    snapshot.faceArea = metrics.faceArea;
    snapshot.shoulderSlope = metrics.shoulderSlope;
    snapshot.noseToCentroidX = metrics.noseToCentroidX;
    snapshot.noseToCentroidY = metrics.noseToCentroidY;
    snapshot.noseToLeftEarX = metrics.noseToLeftEarX;
    snapshot.noseToLeftEarY = metrics.noseToLeftEarY;
    snapshot.noseToRightEarX = metrics.noseToRightEarX;
    snapshot.noseToRightEarY = metrics.noseToRightEarY;
    snapshot.interOcularShoulderRatio = metrics.interOcularShoulderRatio;
    snapshot.asymmetricRoll = metrics.asymmetricRoll;
    snapshot.headPitchProxy = metrics.headPitchProxy;

    // Only these six deltas are set here. The other six stay empty whatever the profile holds.
    snapshot.verticalCompressionDelta =
        delta(metrics.verticalCompression, &CalibrationMetricProfile::verticalCompressionAvg);
    snapshot.shoulderSlopeDelta = delta(metrics.shoulderSlope, &CalibrationMetricProfile::shoulderSlopeAvg);
    snapshot.noseToCentroidXDelta = delta(metrics.noseToCentroidX, &CalibrationMetricProfile::noseToCentroidXAvg);
    snapshot.noseToCentroidYDelta = delta(metrics.noseToCentroidY, &CalibrationMetricProfile::noseToCentroidYAvg);
    snapshot.interOcularShoulderRatioDelta =
        delta(metrics.interOcularShoulderRatio, &CalibrationMetricProfile::interOcularShoulderRatioAvg);
    snapshot.asymmetricRollDelta = delta(metrics.asymmetricRoll, &CalibrationMetricProfile::asymmetricRollAvg);
    return snapshot;
}

}  // namespace alignetta
