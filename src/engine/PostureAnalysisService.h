#pragma once

#include "engine/PoseDetector.h"
#include "engine/PostureScoring.h"
#include "engine/TemporalPostureEstimator.h"
#include "model/CalibrationBaseline.h"
#include "model/CalibrationMetricProfile.h"
#include "model/Enumerations.h"
#include "model/FrameAnalysis.h"
#include "model/UserSettings.h"
#include "platform/DispatchQueue.h"
#include "platform/FaceLandmarkProvider.h"
#include "platform/PixelBuffer.h"
#include "platform/Scheduler.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

namespace alignetta {

// The one way a frame analysis fails: the pose detector threw on the frame.
class PostureAnalysisError {
public:
    enum class Kind { visionRequestFailed };

    // Carries the detector's own error text (MoveNetError, InferenceModelError, ...).
    static PostureAnalysisError visionRequestFailed(QString underlyingError) {
        return PostureAnalysisError(Kind::visionRequestFailed, std::move(underlyingError));
    }

    Kind kind() const { return kind_; }
    const QString& underlyingError() const { return underlyingError_; }
    // "Pose detection failed: " followed by the underlying error.
    QString description() const;

    friend bool operator==(const PostureAnalysisError&, const PostureAnalysisError&) = default;

private:
    PostureAnalysisError(Kind kind, QString underlyingError) : kind_(kind), underlyingError_(std::move(underlyingError)) {}
    Kind kind_;
    QString underlyingError_;
};

// What analysing one frame gives: the result, or the error.
using FrameAnalysisOutcome = std::variant<FrameAnalysisResult, PostureAnalysisError>;

// The per-frame analysis as the session service sees it.
class PostureAnalysisServiceProtocol {
public:
    virtual ~PostureAnalysisServiceProtocol() = default;

    virtual DetectionBackend currentBackend() const = 0;
    virtual void setCurrentBackend(DetectionBackend backend) = 0;
    virtual bool isBackendAvailable(DetectionBackend backend) = 0;
    // Detects and scores one frame. Runs on the calling thread and blocks
    // until done (seconds at worst), so call it from a worker, never from the
    // main thread, and one frame at a time.
    virtual FrameAnalysisOutcome analyzeFrame(const PixelBuffer& frame, const CalibrationBaseline& baseline,
                                              const UserSettings& settings, bool debugModeActive,
                                              const std::optional<CalibrationMetricProfile>& metricProfile) = 0;
};

// Finds the joints of a frame with the MoveNet Thunder detector, runs the
// temporal model for the `best` and `mediaPipePose` backends, scores the
// frame against the calibration and builds the sample, the live snapshot and
// (in debug mode) the debug metrics.
//
// The temporal model comes from makeTemporalPostureModel() (or
// Dependencies::makeTemporalModel). While no model is available, the
// temporal backends score with the geometric formulas, and
// isBackendAvailable reports them unavailable.
//
// Threads: analyzeFrame is meant for one worker at a time; detector runs and
// face requests hop onto the process-wide serial queue
// "Alignetta.Vision.analysis". The backend may be changed from any thread:
// the scoring state is guarded, and a change that lands during a frame is
// seen by the next frame.
class PostureAnalysisService final : public PostureAnalysisServiceProtocol {
public:
    static constexpr const char* analysisQueueLabel = "Alignetta.Vision.analysis";

    // Everything the service creates lazily or reads, replaceable in tests.
    struct Dependencies {
        // Default: a MoveNetThunderDetector.
        std::function<std::unique_ptr<PoseDetector>()> makeDetector;
        // Default: makeTemporalPostureModel(). May return null (no model).
        std::function<std::unique_ptr<TemporalPostureEstimator>()> makeTemporalModel;
        // Face landmarks for frames without joints. Default: BlazeFace, loaded
        // on first use (no face when its model is missing).
        std::shared_ptr<FaceLandmarkProvider> faceLandmarks;
        // Default: the system clock.
        std::shared_ptr<Clock> clock;
    };

    PostureAnalysisService();
    explicit PostureAnalysisService(Dependencies dependencies);
    ~PostureAnalysisService() override;
    PostureAnalysisService(const PostureAnalysisService&) = delete;
    PostureAnalysisService& operator=(const PostureAnalysisService&) = delete;

    // Starts at `best`. Writing another value resets the temporal model's
    // window and empties the anchor table; writing the same value does nothing.
    DetectionBackend currentBackend() const override;
    void setCurrentBackend(DetectionBackend backend) override;

    // `standard`: the detector is available; the temporal backends also need
    // an available temporal model. Creates what it asks about.
    bool isBackendAvailable(DetectionBackend backend) override;

    FrameAnalysisOutcome analyzeFrame(const PixelBuffer& frame, const CalibrationBaseline& baseline,
                                      const UserSettings& settings, bool debugModeActive,
                                      const std::optional<CalibrationMetricProfile>& metricProfile) override;

    // The detector's joints for the frame (empty when the detector is not
    // available), run on the analysis queue.
    std::variant<std::vector<TrackedJoint>, PostureAnalysisError> detectLandmarks(const PixelBuffer& frame);

    // Nose and eye centres of the first face, for display when the detector
    // found nothing; the eyes come under the ear kinds. Never fails.
    std::vector<TrackedJoint> detectFaceJointsForDisplay(const PixelBuffer& frame);

    // The debug geometry of a frame and its differences from the profile's
    // averages. Pure.
    static DebugMetricSnapshot debugMetrics(const std::vector<TrackedJoint>& joints,
                                            const std::optional<CalibrationMetricProfile>& metricProfile,
                                            double landmarkConfidence,
                                            const QDateTime& timestamp = QDateTime::currentDateTimeUtc());
    // The twelve metrics alone.
    static DebugFrameMetrics frameDebugMetrics(const std::vector<TrackedJoint>& joints);

    // The face observation's regions as display joints (nose 0.9 c, eyes 0.8 c).
    static std::vector<TrackedJoint> faceJoints(const FaceObservation& face);

    // The process-wide serial queue of detector runs and face requests.
    static std::shared_ptr<DispatchQueue> analysisQueue();

    // The scoring state between frames (copies, for the views and tests).
    bool useForwardHeadV2() const;
    bool useBodyLeanV2() const;
    std::map<QUuid, TemporalDisplayBaselineAnchor> temporalDisplayBaselineAnchors() const;

private:
    PoseDetector& moveNetThunderDetector();
    // Null when this build has no temporal model.
    TemporalPostureEstimator* temporalModel();

    Dependencies dependencies_;

    std::mutex creationMutex_;  // lazy creation of the detector and the model
    std::unique_ptr<PoseDetector> detector_;
    std::unique_ptr<TemporalPostureEstimator> temporalModel_;
    bool temporalModelCreated_ = false;

    mutable std::mutex stateMutex_;  // backend and scoring state
    DetectionBackend currentBackend_ = DetectionBackend::best;
    PostureScoringState scoringState_;
};

}  // namespace alignetta
