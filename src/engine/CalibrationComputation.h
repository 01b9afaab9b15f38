#pragma once

#include "engine/CalibrationTypes.h"
#include "model/CalibrationBaseline.h"
#include "model/CalibrationMetricProfile.h"
#include "model/Enumerations.h"
#include "model/TrackedJoint.h"

#include <QDateTime>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <vector>

namespace alignetta {

// The head and shoulder geometry of one calibration frame, in TrackedJoint
// coordinates (origin bottom left, y up); depth counts as 0 where absent.
// The eight optional profile metrics come from CalibrationFrameMetrics.
struct FrameGeometry : CalibrationFrameMetrics {
    double noseY = 0;
    double earMidpointY = 0;
    double earMidpointXOffset = 0;  // ear midpoint x - shoulder midpoint x
    double shoulderWidth = 0;
    double earSeparation = 0;
    double noseToEarRatio = 0;
    double noseZ = 0;
    double earMidpointZ = 0;
    double shoulderMidpointZ = 0;
    double noseShoulderZOffset = 0;
    double earShoulderZOffset = 0;
    double shoulderMidpointY = 0;
    double leftShoulderY = 0;
    double rightShoulderY = 0;
    double shoulderEvenessRatio = 0;
    double neckAngleDegrees = 0;
    double confidenceAverage = 0;

    bool shouldersPresent = false;
    bool eyesPresent = false;  // both ears seen (no eye joint is read)
    bool nosePresent = false;
    bool leftEarPresent = false;
    bool rightEarPresent = false;
    bool leftShoulderPresent = false;
    bool rightShoulderPresent = false;

    // None when the frame shows neither an ear nor the nose.
    static std::optional<FrameGeometry> fromJoints(const std::vector<TrackedJoint>& joints);
};

// Metric profile statistics of the selected geometries of one capture.
CalibrationMetricProfile buildMetricProfile(const std::vector<FrameGeometry>& geometries, const QUuid& calibrationId,
                                            double durationSeconds, const QDateTime& capturedAt,
                                            const QUuid& profileId = QUuid::createUuid());
// Landmarks seen in less than 30% of n frames: "Nose", "Left Shoulder",
// "Right Shoulder", then "Left Ear" and "Right Ear" together when neither ear
// reaches that share.
QStringList weakLandmarkNames(const std::vector<FrameGeometry>& geometries, double frameCount);
// Per index in [first, last), the mean over the feature frames.
std::vector<double> meanFeatureVector(int first, int last, const std::vector<std::vector<double>>& featureFrames);

// Turns the frames of one capture into a baseline, one frame at a time:
// add() the joints of every frame (after detection), then finish(). Frames
// without geometry or without the required features are skipped. With the
// `best` backend, frames also give the temporal model's feature frame, and
// only a steady run of them is averaged.
class BaselineComputation {
public:
    static constexpr double temporalNeutralVarianceThreshold = 0.00002;

    struct Result {
        CalibrationBaseline baseline;
        CalibrationMetricProfile profile;
        QStringList weakLandmarkNames;
    };

    void add(const std::vector<TrackedJoint>& joints, int frameWidth, int frameHeight, DetectionBackend backend);
    // No value when no frame was usable (noLandmarksDetected).
    std::optional<Result> finish(DetectionBackend backend, double durationSeconds, const QDateTime& now) const;

    // The stability rule for a new feature frame against the accepted ones.
    static bool isStable(const std::vector<double>& candidate, const std::vector<std::vector<double>>& accepted);

    const std::vector<FrameGeometry>& usableGeometries() const { return usable_; }
    const std::vector<FrameGeometry>& acceptedGeometries() const { return acceptedGeometries_; }

private:
    std::vector<FrameGeometry> usable_;
    std::vector<std::vector<double>> featureFrames_;
    std::vector<std::vector<double>> acceptedFeatureFrames_;
    std::vector<FrameGeometry> acceptedGeometries_;
};

}  // namespace alignetta
