/*
 * Turns tracked joints into head and shoulder geometry for single frames, then averages a
 * capture's frames into a calibration baseline and its metric profile. FrameGeometry::fromJoints
 * picks ear, nose and shoulder points, with fixed fallbacks when joints are not seen.
 * BaselineComputation::add keeps every frame that has geometry and the required features; with the
 * best backend it also keeps the temporal feature frame and, when isStable allows, adds it to a
 * steady set. finish averages the steady set when there is one, otherwise every usable frame. The
 * error and failure types map their kinds to user-facing text.
 */
#include "engine/CalibrationComputation.h"

#include "engine/FeatureVisibilityPolicy.h"
#include "engine/JointGeometry.h"
#include "engine/PoseModelNotice.h"
#include "engine/TemporalPostureModel.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace alignetta {

namespace {

// "Seen" for the ears and the nose means strictly above the joint floor.
constexpr double seen = minimumLandmarkConfidence;

using Kind = TrackedJoint::Kind;

// Absent depth reads as 0, so a backend without z gives zero depths and zero depth offsets rather
// than no value.
double depth(const TrackedJoint& joint) { return joint.z.value_or(0.0); }

struct Point {
    double x = 0, y = 0, z = 0;
};

}  // namespace

// Each kind maps to fixed text; the pose model case shares its text with poseModelMissingText. The
// text after the switch is reached only for a kind outside the listed cases.
QString CalibrationError::description() const {
    switch (kind_) {
    case Kind::lowConfidence: return QStringLiteral("The landmarks were seen with too little confidence.");
    case Kind::sessionActive: return QStringLiteral("A monitoring session is running.");
    case Kind::cameraUnavailable: return QStringLiteral("The camera is unavailable.");
    case Kind::insufficientFrames: return QStringLiteral("Too few frames were captured.");
    case Kind::noLandmarksDetected: return QStringLiteral("No landmarks were detected.");
    case Kind::poseModelUnavailable: return poseModelMissingText();
    }
    return QStringLiteral("Calibration failed.");
}

// Keeps the exception and reads its message once by rethrowing it inside try: a std::exception
// gives its what() text and anything else a fixed text. A null pointer throws nothing and leaves
// the description empty.
CalibrationFailure CalibrationFailure::storage(std::exception_ptr error) {
    CalibrationFailure failure;
    failure.storageError_ = error;
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        failure.storageDescription_ = QString::fromUtf8(e.what());
    } catch (...) {
        failure.storageDescription_ = QStringLiteral("Unknown storage error.");
    }
    return failure;
}

// A calibration error, when set, takes precedence over the storage text.
QString CalibrationFailure::description() const {
    return calibrationError_ ? calibrationError_->description() : storageDescription_;
}

// Uses the first joint of each kind. The ear point falls back from the two-ear midpoint to one
// ear, then to the nose; with none of these seen the frame has no geometry.
std::optional<FrameGeometry> FrameGeometry::fromJoints(const std::vector<TrackedJoint>& joints) {
    FrameGeometry g;
    const TrackedJoint* nose = firstJoint(joints, Kind::nose);
    const TrackedJoint* leftEar = firstJoint(joints, Kind::leftEar);
    const TrackedJoint* rightEar = firstJoint(joints, Kind::rightEar);
    const TrackedJoint* leftShoulder = firstJoint(joints, Kind::leftShoulder);
    const TrackedJoint* rightShoulder = firstJoint(joints, Kind::rightShoulder);
    const auto confidence = [](const TrackedJoint* joint) { return joint ? joint->confidence : 0.0; };

    // Averaged over all joints, not only the ones this function reads.
    g.confidenceAverage = meanConfidenceAboveFloor(joints);

    Point ear;
    // Example: left ear (0.40, 0.70) and right ear (0.60, 0.72), both seen, give an ear point of
    // (0.50, 0.71).
    if (leftEar && rightEar && leftEar->confidence > seen && rightEar->confidence > seen) {
        ear = {(leftEar->x + rightEar->x) / 2, (leftEar->y + rightEar->y) / 2, (depth(*leftEar) + depth(*rightEar)) / 2};
    } else if (leftEar && leftEar->confidence > seen) {
        ear = {leftEar->x, leftEar->y, depth(*leftEar)};
    } else if (rightEar && rightEar->confidence > seen) {
        ear = {rightEar->x, rightEar->y, depth(*rightEar)};
    } else if (nose && nose->confidence > seen) {
        // Only the nose is seen: its point is used with y lowered by 0.03.
        ear = {nose->x, nose->y - 0.03, depth(*nose)};
    } else {
        return std::nullopt;
    }

    const bool noseSeen = nose && nose->confidence > seen;
    // Without the nose, nose height is taken as 0.1 above the ear point and nose depth as the
    // ear's.
    g.noseY = noseSeen ? nose->y : ear.y + 0.1;
    g.noseZ = noseSeen ? depth(*nose) : ear.z;

    Point shoulder;
    g.shouldersPresent = bothShouldersSeen(leftShoulder, rightShoulder);
    if (g.shouldersPresent) {
        shoulder = {(leftShoulder->x + rightShoulder->x) / 2, (leftShoulder->y + rightShoulder->y) / 2,
                    (depth(*leftShoulder) + depth(*rightShoulder)) / 2};
        g.shoulderWidth = std::abs(leftShoulder->x - rightShoulder->x);
        g.leftShoulderY = leftShoulder->y;
        g.rightShoulderY = rightShoulder->y;
        // Example: shoulder heights 0.30 and 0.33 give 0.30 / 0.33 ≈ 0.91; equal heights give 1.
        // Shoulders at the same x also count as even.
        const double higher = std::max(leftShoulder->y, rightShoulder->y);
        // Shoulders on the bottom edge (height 0) count as even rather than
        // giving a ratio that is not a number.
        g.shoulderEvenessRatio = (leftShoulder->x - rightShoulder->x == 0 || higher == 0)
                                     ? 1.0
                                     : std::min(leftShoulder->y, rightShoulder->y) / higher;
    } else {
        // Without both shoulders the width is estimated from the two ear joints, whatever their
        // confidence: ears 0.12 apart give 0.12 / 0.6 = 0.2. The shoulder point sits 0.15 below
        // the ear at the same x and depth, so the x offset is 0.
        g.shoulderWidth = (leftEar && rightEar) ? std::abs(leftEar->x - rightEar->x) / 0.6 : 0.25;
        shoulder = {ear.x, ear.y - 0.15, ear.z};
        g.leftShoulderY = g.rightShoulderY = shoulder.y;
        g.shoulderEvenessRatio = 1;
    }

    g.earMidpointY = ear.y;
    g.shoulderMidpointY = shoulder.y;
    g.earMidpointZ = ear.z;
    g.shoulderMidpointZ = shoulder.z;
    g.earMidpointXOffset = ear.x - shoulder.x;
    g.noseShoulderZOffset = g.noseZ - shoulder.z;
    g.earShoulderZOffset = ear.z - shoulder.z;

    g.neckAngleDegrees = neckLeanDegrees(ear.x, ear.y, shoulder.x, shoulder.y);

    // Uses both ear joints whatever their confidence, and 0.15 when either is missing. Example:
    // ear y 0.71, nose y 0.65 and separation 0.2 give a ratio of 0.3. The 0.001 guard keeps the
    // division away from zero.
    g.earSeparation = (leftEar && rightEar) ? std::abs(leftEar->x - rightEar->x) : 0.15;
    g.noseToEarRatio = g.earSeparation > 0.001 ? (g.earMidpointY - g.noseY) / g.earSeparation : 0;

    // The optional metrics below are set only when their joints were seen; otherwise they keep
    // their CalibrationFrameMetrics defaults.
    const bool bothEarsSeen = confidence(leftEar) > seen && confidence(rightEar) > seen;
    if (g.shouldersPresent) {
        g.verticalCompression = g.earMidpointY - g.shoulderMidpointY;
        g.shoulderSlope = shoulderSlopeDegrees(*leftShoulder, *rightShoulder);
        if (noseSeen) {
            g.noseToCentroidX = nose->x - shoulder.x;
            g.noseToCentroidY = nose->y - shoulder.y;
        }
        if (g.shoulderWidth > 0.001 && bothEarsSeen) g.interOcularShoulderRatio = g.earSeparation / g.shoulderWidth;
        g.asymmetricRoll = leftShoulder->y - rightShoulder->y;
    }
    // The face area is the bounding box of the nose and both ears. headPitchProxy is the same
    // quotient as noseToEarRatio with the opposite sign.
    if (noseSeen && bothEarsSeen) {
        const double minX = std::min({nose->x, leftEar->x, rightEar->x});
        const double maxX = std::max({nose->x, leftEar->x, rightEar->x});
        const double minY = std::min({nose->y, leftEar->y, rightEar->y});
        const double maxY = std::max({nose->y, leftEar->y, rightEar->y});
        g.faceArea = (maxX - minX) * (maxY - minY);
        if (g.earSeparation > 0.001) g.headPitchProxy = (g.noseY - g.earMidpointY) / g.earSeparation;
    }

    g.eyesPresent = bothEarsSeen;
    g.nosePresent = noseSeen;
    g.leftEarPresent = confidence(leftEar) > seen;
    g.rightEarPresent = confidence(rightEar) > seen;
    // Shoulders count from the floor itself, while ears and nose must be strictly above it.
    g.leftShoulderPresent = confidence(leftShoulder) >= minimumLandmarkConfidence;
    g.rightShoulderPresent = confidence(rightShoulder) >= minimumLandmarkConfidence;
    return g;
}

// A frame is full when both shoulders and both ears were seen. Each geometry goes to fromFrames as
// its CalibrationFrameMetrics part.
CalibrationMetricProfile buildMetricProfile(const std::vector<FrameGeometry>& geometries, const QUuid& calibrationId,
                                            double durationSeconds, const QDateTime& capturedAt,
                                            const QUuid& profileId) {
    std::vector<CalibrationFrameMetrics> frames;
    frames.reserve(geometries.size());
    std::int64_t full = 0;
    for (const FrameGeometry& g : geometries) {
        if (g.shouldersPresent && g.eyesPresent) ++full;
        frames.push_back(g);
    }
    return CalibrationMetricProfile::fromFrames(profileId, calibrationId, capturedAt, durationSeconds, full, frames);
}

// Share is frames with the landmark divided by frameCount: a nose seen in 2 of 10 frames gives
// 0.2, below 0.3, so "Nose" is listed. A non-positive count lists nothing.
QStringList weakLandmarkNames(const std::vector<FrameGeometry>& geometries, double frameCount) {
    if (frameCount <= 0) return {};
    const auto share = [&](auto predicate) {
        return double(std::count_if(geometries.begin(), geometries.end(), predicate)) / frameCount;
    };
    QStringList names;
    if (share([](const FrameGeometry& g) { return g.nosePresent; }) < 0.3) names << QStringLiteral("Nose");
    if (share([](const FrameGeometry& g) { return g.leftShoulderPresent; }) < 0.3) names << QStringLiteral("Left Shoulder");
    if (share([](const FrameGeometry& g) { return g.rightShoulderPresent; }) < 0.3) {
        names << QStringLiteral("Right Shoulder");
    }
    if (share([](const FrameGeometry& g) { return g.leftEarPresent || g.rightEarPresent; }) < 0.3) {
        names << QStringLiteral("Left Ear") << QStringLiteral("Right Ear");
    }
    return names;
}

// Every frame must hold at least last values; at() throws std::out_of_range otherwise. Empty input
// or an empty range gives an empty vector.
std::vector<double> meanFeatureVector(int first, int last, const std::vector<std::vector<double>>& featureFrames) {
    std::vector<double> mean;
    if (featureFrames.empty() || last <= first) return mean;
    mean.reserve(std::size_t(last - first));
    for (int i = first; i < last; ++i) {
        double sum = 0;
        for (const auto& frame : featureFrames) sum += frame.at(std::size_t(i));
        mean.push_back(sum / double(featureFrames.size()));
    }
    return mean;
}

// The first frame is always stable. Otherwise this is the population variance of all values of the
// last up to three accepted frames. The divisor is the candidate's length times that count, which
// equals the number of values when every frame has the candidate's length. With a divisor under 2,
// sums are used undivided.
bool BaselineComputation::isStable(const std::vector<double>& candidate,
                                   const std::vector<std::vector<double>>& accepted) {
    if (accepted.empty()) return true;
    const std::size_t recent = std::min<std::size_t>(3, accepted.size());
    std::vector<double> values;
    for (std::size_t i = accepted.size() - recent; i < accepted.size(); ++i) {
        values.insert(values.end(), accepted[i].begin(), accepted[i].end());
    }
    const double n = double(candidate.size() * recent);
    double sum = 0;
    for (double v : values) sum += v;
    const double mean = n >= 2 ? sum / n : sum;
    double squares = 0;
    for (double v : values) squares += (v - mean) * (v - mean);
    const double variance = n >= 2 ? squares / n : squares;
    return variance < temporalNeutralVarianceThreshold;
}

// Geometry and the required features gate a frame. Only the best backend adds feature frames. A
// stable frame adds its features and its geometry together, so both accepted lists share an index
// per frame.
void BaselineComputation::add(const std::vector<TrackedJoint>& joints, int frameWidth, int frameHeight,
                              DetectionBackend backend) {
    const auto geometry = FrameGeometry::fromJoints(joints);
    if (!geometry || !FeatureVisibilityPolicy::hasRequiredFeatures(joints)) return;
    usable_.push_back(*geometry);
    if (backend != DetectionBackend::best) return;
    auto features = TemporalPostureModel::frameFeatures(joints, frameWidth, frameHeight);
    if (!features) return;
    featureFrames_.push_back(*features);
    if (isStable(*features, acceptedFeatureFrames_)) {
        acceptedFeatureFrames_.push_back(std::move(*features));
        acceptedGeometries_.push_back(*geometry);
    }
}

std::optional<BaselineComputation::Result> BaselineComputation::finish(DetectionBackend backend,
                                                                       double durationSeconds,
                                                                       const QDateTime& now) const {
    // With the best backend but no steady frame, every usable frame and every feature frame are
    // used.
    const bool steadyOnly = backend == DetectionBackend::best && !acceptedGeometries_.empty();
    const std::vector<FrameGeometry>& selected = steadyOnly ? acceptedGeometries_ : usable_;
    const auto& selectedFeatures = steadyOnly ? acceptedFeatureFrames_ : featureFrames_;
    if (selected.empty()) return std::nullopt;

    const double n = double(selected.size());
    // Reads one field through a member pointer. n is never 0 here, because an empty selection
    // returned above.
    const auto mean = [&](double FrameGeometry::*field) {
        double sum = 0;
        for (const FrameGeometry& g : selected) sum += g.*field;
        return sum / n;
    };

    Result result;
    result.weakLandmarkNames = weakLandmarkNames(selected, n);

    std::optional<QString> neutralFeature;
    // The neutral feature is the per-index mean over the length of the first feature frame, stored
    // as a compact JSON array. It is left absent when any mean is not finite.
    if (backend == DetectionBackend::best && !selectedFeatures.empty()) {
        const auto feature = meanFeatureVector(0, int(selectedFeatures.front().size()), selectedFeatures);
        if (std::all_of(feature.begin(), feature.end(), [](double v) { return std::isfinite(v); })) {
            QJsonArray array;
            for (double v : feature) array.append(v);
            neutralFeature = QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
        }
    }

    CalibrationBaseline& b = result.baseline;
    // Each baseline gets a fresh id and is marked active. The profile below links to it through
    // this id.
    b.id = QUuid::createUuid();
    b.createdAt = now;
    b.setupName = QStringLiteral("Default");
    b.isActive = true;
    b.noseYNormalized = mean(&FrameGeometry::noseY);
    b.earMidpointYNormalized = mean(&FrameGeometry::earMidpointY);
    // A difference of means, which equals the mean of the per-frame differences.
    b.earShoulderYOffsetNormalized = mean(&FrameGeometry::earMidpointY) - mean(&FrameGeometry::shoulderMidpointY);
    b.earMidpointXOffsetNormalized = mean(&FrameGeometry::earMidpointXOffset);
    b.shoulderWidthNormalized = mean(&FrameGeometry::shoulderWidth);
    b.earSeparationNormalized = mean(&FrameGeometry::earSeparation);
    b.noseToEarRatio = mean(&FrameGeometry::noseToEarRatio);
    b.noseZNormalized = mean(&FrameGeometry::noseZ);
    b.earMidpointZNormalized = mean(&FrameGeometry::earMidpointZ);
    b.shoulderMidpointZNormalized = mean(&FrameGeometry::shoulderMidpointZ);
    b.noseShoulderZOffsetNormalized = mean(&FrameGeometry::noseShoulderZOffset);
    b.earShoulderZOffsetNormalized = mean(&FrameGeometry::earShoulderZOffset);
    b.shoulderMidpointYNormalized = mean(&FrameGeometry::shoulderMidpointY);
    b.leftShoulderYNormalized = mean(&FrameGeometry::leftShoulderY);
    b.rightShoulderYNormalized = mean(&FrameGeometry::rightShoulderY);
    b.shoulderEvenessRatio = mean(&FrameGeometry::shoulderEvenessRatio);
    b.neckAngleDegrees = mean(&FrameGeometry::neckAngleDegrees);
    b.confidenceAverage = mean(&FrameGeometry::confidenceAverage);
    b.temporalNeutralFeatureJSON = neutralFeature;

    // The profile comes from the same selected frames, with a new profile id from the default
    // argument.
    result.profile = buildMetricProfile(selected, b.id, durationSeconds, now);
    return result;
}

}  // namespace alignetta
