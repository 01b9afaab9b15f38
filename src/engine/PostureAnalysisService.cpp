/*
 * Runs one camera frame through pose detection, the temporal model when the backend asks for it,
 * and scoring, then packs the outcome into a sample, a live snapshot and optional debug metrics.
 * The detector and the temporal model are created lazily under creationMutex_. The backend and the
 * scoring state that carries over between frames sit under stateMutex_. Detector runs and face
 * requests go through one static queue shared by every service instance. analyzeFrame reads the
 * backend once at its start, and a detector failure returns before any scoring state changes.
 */
#include "engine/PostureAnalysisService.h"

#include "engine/BlazeFaceDetector.h"
#include "engine/MoveNetDetector.h"
#include "platform/TimeOrderedUuid.h"

#include <QUuid>

#include <cmath>
#include <exception>

namespace alignetta {

using Kind = TrackedJoint::Kind;

QString PostureAnalysisError::description() const {
    return QStringLiteral("Pose detection failed: ") + underlyingError_;
}

// An empty Dependencies lets the other constructor fill in every default.
PostureAnalysisService::PostureAnalysisService() : PostureAnalysisService(Dependencies{}) {}

// Only empty dependencies are replaced, so a test can swap any single one and keep the defaults
// for the rest.
PostureAnalysisService::PostureAnalysisService(Dependencies dependencies) : dependencies_(std::move(dependencies)) {
    if (!dependencies_.makeDetector) {
        dependencies_.makeDetector = [] { return std::make_unique<MoveNetThunderDetector>(); };
    }
    if (!dependencies_.makeTemporalModel) {
        dependencies_.makeTemporalModel = [] { return makeTemporalPostureModel(); };
    }
    if (!dependencies_.clock) dependencies_.clock = SystemClock::shared();
    if (!dependencies_.faceLandmarks) dependencies_.faceLandmarks = std::make_shared<BlazeFaceLandmarkProvider>();
}

PostureAnalysisService::~PostureAnalysisService() = default;

// A function-local static is built once, on the first call; the language makes that initialisation
// run only once even when threads race.
std::shared_ptr<DispatchQueue> PostureAnalysisService::analysisQueue() {
    static const std::shared_ptr<DispatchQueue> queue = std::make_shared<DispatchQueue>(analysisQueueLabel);
    return queue;
}

PoseDetector& PostureAnalysisService::moveNetThunderDetector() {
    std::lock_guard lock(creationMutex_);
    // The mutex keeps two first callers from both running the factory. detector_ is never reset
    // afterwards, so the returned reference lives as long as the service.
    if (!detector_) detector_ = dependencies_.makeDetector();
    return *detector_;
}

TemporalPostureEstimator* PostureAnalysisService::temporalModel() {
    std::lock_guard lock(creationMutex_);
    // A separate flag rather than a null check, because the factory may return null; without the
    // flag, a build with no model would call the factory again on every frame.
    if (!temporalModelCreated_) {
        temporalModel_ = dependencies_.makeTemporalModel();
        temporalModelCreated_ = true;
    }
    return temporalModel_.get();
}

DetectionBackend PostureAnalysisService::currentBackend() const {
    std::lock_guard lock(stateMutex_);
    return currentBackend_;
}

void PostureAnalysisService::setCurrentBackend(DetectionBackend backend) {
    {
        std::lock_guard lock(stateMutex_);
        if (currentBackend_ == backend) return;
        currentBackend_ = backend;
        // Anchors are cleared under the same lock as the backend change, so no frame scores with
        // the new backend against anchors taken under the old one.
        scoringState_.temporalDisplayBaselineAnchors.clear();
    }
    // The two mutexes are taken one after the other, never nested, and reset runs with neither
    // held.
    TemporalPostureEstimator* model = nullptr;
    {
        std::lock_guard lock(creationMutex_);
        model = temporalModel_.get();
    }
    // A model not created yet has an empty window already.
    if (model) model->reset();
}

bool PostureAnalysisService::isBackendAvailable(DetectionBackend backend) {
    // The temporal backends need the temporal model: ask about it first, so
    // that a build without one answers at start-up without loading the pose
    // detector (the first frame loads it, off the main thread).
    if (backend != DetectionBackend::standard) {
        const TemporalPostureEstimator* model = temporalModel();
        if (!model || !model->isAvailable()) return false;
    }
    // The temporal check above comes first, so a temporal backend without a model never creates
    // the detector here.
    return moveNetThunderDetector().isAvailable();
}

bool PostureAnalysisService::useForwardHeadV2() const {
    std::lock_guard lock(stateMutex_);
    return scoringState_.useForwardHeadV2;
}

bool PostureAnalysisService::useBodyLeanV2() const {
    std::lock_guard lock(stateMutex_);
    return scoringState_.useBodyLeanV2;
}

std::map<QUuid, TemporalDisplayBaselineAnchor> PostureAnalysisService::temporalDisplayBaselineAnchors() const {
    std::lock_guard lock(stateMutex_);
    return scoringState_.temporalDisplayBaselineAnchors;
}

std::variant<std::vector<TrackedJoint>, PostureAnalysisError> PostureAnalysisService::detectLandmarks(
    const PixelBuffer& frame) {
    PoseDetector& detector = moveNetThunderDetector();
    // An unavailable detector yields an empty list, not an error, so the frame is still scored on
    // the fallback geometry.
    if (!detector.isAvailable()) return std::vector<TrackedJoint>{};
    // sync blocks until the closure has run on the queue, which is why capturing by reference
    // works. Exceptions become error values inside the closure, so none escapes through the queue.
    return analysisQueue()->sync([&]() -> std::variant<std::vector<TrackedJoint>, PostureAnalysisError> {
        try {
            return detector.detect(frame);
        } catch (const std::exception& error) {
            return PostureAnalysisError::visionRequestFailed(QString::fromUtf8(error.what()));
        } catch (...) {
            return PostureAnalysisError::visionRequestFailed(QStringLiteral("unknown error"));
        }
    });
}

std::vector<TrackedJoint> PostureAnalysisService::faceJoints(const FaceObservation& face) {
    const QRectF& box = face.boundingBox;
    // Region points are fractions of the face box. Their mean is mapped into the frame: a box at x
    // 0.4 with width 0.2 and a mean x of 0.5 gives 0.5. A non-finite centre drops that joint.
    auto centre = [&box](const std::vector<QPointF>& points) -> std::optional<QPointF> {
        if (points.empty()) return std::nullopt;
        double sumX = 0, sumY = 0;
        for (const QPointF& point : points) {
            sumX += point.x();
            sumY += point.y();
        }
        const double n = static_cast<double>(points.size());
        const QPointF c(box.x() + sumX / n * box.width(), box.y() + sumY / n * box.height());
        if (!std::isfinite(c.x()) || !std::isfinite(c.y())) return std::nullopt;
        return c;
    };
    std::vector<TrackedJoint> joints;
    auto add = [&](Kind kind, const std::vector<QPointF>& points, double share) {
        if (const auto c = centre(points)) {
            // Confidence is the share times the face's confidence: a 0.9 face gives a nose of 0.81
            // and eyes of 0.72. z stays absent.
            joints.push_back(TrackedJoint{kind, c->x(), c->y(), std::nullopt, share * face.confidence});
        }
    };
    add(Kind::nose, face.nose, 0.9);
    // The eye centres stand in for the ears.
    add(Kind::leftEar, face.leftEye, 0.8);
    add(Kind::rightEar, face.rightEye, 0.8);
    return PostureScoring::usableJoints(std::move(joints));
}

std::vector<TrackedJoint> PostureAnalysisService::detectFaceJointsForDisplay(const PixelBuffer& frame) {
    // A local copy of the shared pointer keeps the provider alive for the whole call.
    const std::shared_ptr<FaceLandmarkProvider> provider = dependencies_.faceLandmarks;
    if (!provider) return {};
    return analysisQueue()->sync([&]() -> std::vector<TrackedJoint> {
        try {
            const std::optional<FaceObservation> face = provider->firstFace(frame);
            return face ? faceJoints(*face) : std::vector<TrackedJoint>{};
        } catch (...) {
            return {};  // only a display aid: a failed request shows no face
        }
    });
}

FrameAnalysisOutcome PostureAnalysisService::analyzeFrame(const PixelBuffer& frame, const CalibrationBaseline& baseline,
                                                          const UserSettings& settings, bool debugModeActive,
                                                          const std::optional<CalibrationMetricProfile>& metricProfile) {
    // Read once, so a backend change during this frame is seen only by the next frame.
    const DetectionBackend backend = currentBackend();

    auto detected = detectLandmarks(frame);
    // A failed detection returns before scoring, so the hysteresis flags and anchors stay as they
    // were.
    if (auto* error = std::get_if<PostureAnalysisError>(&detected)) return *error;
    const std::vector<TrackedJoint> joints =
        PostureScoring::usableJoints(std::move(std::get<std::vector<TrackedJoint>>(detected)));

    // One timestamp serves the prediction, the sample id and the snapshot.
    const QDateTime now = dependencies_.clock->now();
    TemporalScoringInput temporal;
    TemporalPostureEstimator* model = nullptr;
    // The standard backend never creates the temporal model.
    if (backend != DetectionBackend::standard) {
        model = temporalModel();
        temporal.modelAvailable = model && model->isAvailable();
        if (temporal.modelAvailable) {
            temporal.scores = model->predict(joints, baseline, frame.width(), frame.height(), now);
        }
    }

    PostureScores scores;
    {
        // scoreFrame updates the hysteresis flags and anchors in scoringState_, so it runs under
        // the same lock that setCurrentBackend takes.
        std::lock_guard lock(stateMutex_);
        scores = PostureScoring::scoreFrame(joints, baseline, metricProfile, settings, backend, temporal, scoringState_);
    }
    const PostureGeometry& g = scores.geometry;

    const PostureSample sample{
        timeOrderedUuid(now),
        QUuid::createUuid(),  // placeholder: the session service sets its own session
        now,
        QString(),
        scores.postureStrain,
        scores.forwardHeadScore,
        scores.bodyLeanScore,
        scores.shoulderRoundingScore,
        scores.neckAngleScore,
        scores.estimatedNeckLoadLbs,
        scores.severity,
        g.landmarkConfidence,
    };

    LiveAnalysisSnapshot snapshot;
    snapshot.timestamp = sample.timestamp;
    snapshot.sample = sample;
    // modelAvailable is only true when model is non-null, so the dereference below is covered.
    if (temporal.modelAvailable) {
        if (const auto info = model->modelInfo()) snapshot.experimentalModelLabel = info->loadedLabel;
    }
    // Face joints are looked up only after scoring and only when no usable joint remains, so they
    // affect the display but never the scores.
    snapshot.landmarks = joints.empty() ? detectFaceJointsForDisplay(frame) : joints;
    snapshot.detectionMode = g.detectionMode;
    snapshot.signalQuality = scores.signalQuality;
    snapshot.activeForwardHeadScore = scores.forwardHeadScore;
    snapshot.activeBodyLeanScore = scores.bodyLeanScore;
    snapshot.forwardHeadUsingV2 = scores.forwardHeadUsingV2;
    snapshot.bodyLeanUsingV2 = scores.bodyLeanUsingV2;
    snapshot.headTiltDirection = scores.headTiltDirection;
    snapshot.rawForwardHeadV2Score = scores.forwardHeadV2Score;
    snapshot.rawBodyLeanV2Score = scores.bodyLeanV2Score;
    snapshot.rawEarSeparation = g.earSeparation;
    snapshot.rawEarSeparationRatio = scores.earSeparationRatio;
    snapshot.rawEarMidpointY = g.earMidpointY;
    snapshot.rawNoseY = g.noseY;
    snapshot.rawEarMidpointXOffset = g.earMidpointX - g.shoulderMidpointX;
    snapshot.rawNoseToEarRatio = g.noseToEarRatio;
    snapshot.rawShoulderMidpointY = g.shoulderMidpointY;
    // An absolute gap, so it reads the same whether the ears sit above or below the shoulders.
    snapshot.rawEarToShoulderYGap = std::abs(g.earMidpointY - g.shoulderMidpointY);
    snapshot.rawShoulderWidthRatio = scores.shoulderWidthRatio;
    snapshot.rawShoulderEvenness = g.shoulderEvenness;
    snapshot.rawNeckAngleDegrees = g.neckAngleDegrees;
    snapshot.rawEarMidpointZ = g.earMidpointZ;
    snapshot.rawShoulderMidpointZ = g.shoulderMidpointZ;
    snapshot.rawEarShoulderZOffset = g.earMidpointZ - g.shoulderMidpointZ;
    // Baseline minus current. Joints without z count as depth 0 in the geometry, so frames without
    // depth produce differences against 0.
    snapshot.rawBodyShiftZ = baseline.shoulderMidpointZNormalized - g.shoulderMidpointZ;
    snapshot.rawHeadRelativeShiftZ = baseline.noseShoulderZOffsetNormalized - (g.noseZ - g.shoulderMidpointZ);

    std::optional<DebugMetricSnapshot> debug;
    // The debug metrics are computed only in debug mode, so normal frames skip that work.
    if (debugModeActive) debug = debugMetrics(joints, metricProfile, g.landmarkConfidence, now);

    return FrameAnalysisResult{sample, std::move(snapshot), std::move(debug)};
}

}  // namespace alignetta
