#pragma once

#include "model/CalibrationMetricProfile.h"
#include "model/PostureSample.h"
#include "model/TrackedJoint.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace alignetta {

// How the shoulder line of a frame was obtained.
enum class DetectionMode : std::uint8_t {
    directShoulders,   // both shoulders present with confidence >= 0.1
    fallbackEstimate,  // estimated from the head
};

enum class SignalQuality : std::uint8_t { good, degraded, poor };

// Head tilt against the calibrated neutral posture; `neutral` inside the
// analysis dead band.
enum class HeadTiltDirection : std::uint8_t { upward, downward, neutral };

// At least 0.5 good, at least 0.25 degraded, else (NaN included) poor.
SignalQuality signalQualityForConfidence(double confidence);

// Everything the live view needs about one analysed frame. Positions are in
// TrackedJoint coordinates.
struct LiveAnalysisSnapshot {
    QDateTime timestamp;
    PostureSample sample;
    std::optional<QString> experimentalModelLabel;
    std::vector<TrackedJoint> landmarks;
    DetectionMode detectionMode = DetectionMode::fallbackEstimate;
    SignalQuality signalQuality = SignalQuality::poor;
    double activeForwardHeadScore = 0;
    double activeBodyLeanScore = 0;
    bool forwardHeadUsingV2 = false;
    bool bodyLeanUsingV2 = false;
    HeadTiltDirection headTiltDirection = HeadTiltDirection::neutral;
    double rawForwardHeadV2Score = 0;
    double rawBodyLeanV2Score = 0;
    double rawEarSeparation = 0;
    double rawEarSeparationRatio = 0;
    double rawEarMidpointY = 0;
    double rawNoseY = 0;
    double rawEarMidpointXOffset = 0;
    double rawNoseToEarRatio = 0;
    double rawShoulderMidpointY = 0;
    double rawEarToShoulderYGap = 0;
    double rawShoulderWidthRatio = 0;
    double rawShoulderEvenness = 0;
    double rawNeckAngleDegrees = 0;
    // Filled by the analysis; absent only on the placeholder snapshot.
    std::optional<double> rawEarMidpointZ;
    std::optional<double> rawShoulderMidpointZ;
    std::optional<double> rawEarShoulderZOffset;
    std::optional<double> rawBodyShiftZ;
    std::optional<double> rawHeadRelativeShiftZ;
};

// The twelve geometric metrics of one live frame.
struct DebugFrameMetrics {
    std::optional<double> verticalCompression;
    std::optional<double> faceArea;  // never computed for a live frame
    std::optional<double> shoulderSlope;
    std::optional<double> noseToCentroidX;
    std::optional<double> noseToCentroidY;
    std::optional<double> noseToLeftEarX;
    std::optional<double> noseToLeftEarY;
    std::optional<double> noseToRightEarX;
    std::optional<double> noseToRightEarY;
    std::optional<double> interOcularShoulderRatio;
    std::optional<double> asymmetricRoll;
    std::optional<double> headPitchProxy;  // never computed for a live frame
};

// The metrics of one frame and their differences from the calibration profile.
struct DebugMetricSnapshot {
    QDateTime timestamp;
    double frameConfidence = 0;

    std::optional<double> verticalCompression;
    std::optional<double> faceArea;
    std::optional<double> shoulderSlope;
    std::optional<double> noseToCentroidX;
    std::optional<double> noseToCentroidY;
    std::optional<double> noseToLeftEarX;
    std::optional<double> noseToLeftEarY;
    std::optional<double> noseToRightEarX;
    std::optional<double> noseToRightEarY;
    std::optional<double> interOcularShoulderRatio;
    std::optional<double> asymmetricRoll;
    std::optional<double> headPitchProxy;

    std::optional<double> verticalCompressionDelta;
    std::optional<double> faceAreaDelta;
    std::optional<double> shoulderSlopeDelta;
    std::optional<double> noseToCentroidXDelta;
    std::optional<double> noseToCentroidYDelta;
    std::optional<double> noseToLeftEarXDelta;
    std::optional<double> noseToLeftEarYDelta;
    std::optional<double> noseToRightEarXDelta;
    std::optional<double> noseToRightEarYDelta;
    std::optional<double> interOcularShoulderRatioDelta;
    std::optional<double> asymmetricRollDelta;
    std::optional<double> headPitchProxyDelta;

    // The snapshot of a frame's metrics. Six metrics get a delta (metric minus
    // the profile's average of the same name) when both the metric and the
    // profile are present; the profile's availability flags are not looked
    // at. faceArea, headPitchProxy and the four nose-to-ear deltas stay absent.
    static DebugMetricSnapshot withDeltas(const QDateTime& timestamp, double frameConfidence,
                                          const DebugFrameMetrics& metrics,
                                          const std::optional<CalibrationMetricProfile>& profile);
};

// The outcome of analysing one frame. snapshot.sample is the same sample;
// debugMetrics is present exactly when the analysis ran in debug mode.
struct FrameAnalysisResult {
    PostureSample sample;
    LiveAnalysisSnapshot snapshot;
    std::optional<DebugMetricSnapshot> debugMetrics;
};

}  // namespace alignetta

template <>
struct std::hash<alignetta::DetectionMode> {
    std::size_t operator()(alignetta::DetectionMode value) const noexcept {
        return std::hash<int>{}(static_cast<int>(value));
    }
};
template <>
struct std::hash<alignetta::SignalQuality> {
    std::size_t operator()(alignetta::SignalQuality value) const noexcept {
        return std::hash<int>{}(static_cast<int>(value));
    }
};
template <>
struct std::hash<alignetta::HeadTiltDirection> {
    std::size_t operator()(alignetta::HeadTiltDirection value) const noexcept {
        return std::hash<int>{}(static_cast<int>(value));
    }
};
