#pragma once

#include "engine/CalibrationComputation.h"
#include "engine/CalibrationTypes.h"
#include "engine/CameraService.h"
#include "engine/PoseDetector.h"
#include "model/CalibrationBaseline.h"
#include "model/CalibrationMetricProfile.h"
#include "model/Enumerations.h"
#include "platform/DispatchQueue.h"
#include "platform/Scheduler.h"
#include "platform/Subjects.h"
#include "storage/StorageServiceProtocol.h"

#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace alignetta {

// What the calibration is doing, as the calibration views show it.
struct CalibrationState {
    enum class Kind { capturing, ready, failed, idle };

    static CalibrationState capturing(double elapsedSeconds, double totalSeconds, int framesCollected);
    static CalibrationState ready(CalibrationBaseline baseline, CalibrationMetricProfile profile);
    static CalibrationState failed(CalibrationFailure error);
    static CalibrationState idle() { return {}; }

    Kind kind = Kind::idle;
    // capturing
    double elapsedSeconds = 0;
    double totalSeconds = 0;
    int framesCollected = 0;
    // ready
    std::optional<CalibrationBaseline> baseline;
    std::optional<CalibrationMetricProfile> profile;
    // failed
    std::optional<CalibrationFailure> error;
};

class CalibrationServiceProtocol {
public:
    using AutoRecalibrationCompletion = std::function<void(const CalibrationResult&)>;

    virtual ~CalibrationServiceProtocol() = default;

    virtual CalibrationState state() const = 0;
    virtual Publisher<CalibrationState> statePublisher() const = 0;
    virtual std::optional<CalibrationMetricProfile> activeMetricProfile() const = 0;
    virtual DetectionBackend detectionBackend() const = 0;
    virtual void setDetectionBackend(DetectionBackend backend) = 0;
    virtual bool isAutoRecalibrating() const = 0;
    // Starts a manual capture; cameraUnavailable when the camera cannot
    // start, poseModelUnavailable (nothing started) when the pose model
    // cannot be loaded.
    [[nodiscard]] virtual std::optional<CalibrationError> startCalibration() = 0;
    // Starts a short automatic capture whose result is stored at once and
    // handed to `completion` on the main thread. False (and no completion)
    // while a capture or an analysis is under way.
    virtual bool startAutoRecalibration(AutoRecalibrationCompletion completion) = 0;
    // Stores the ready manual calibration.
    virtual CalibrationResult saveCalibration() = 0;
    virtual void cancelCalibration() = 0;
    virtual void resetCalibration() = 0;
};

// Captures the user's neutral posture from the camera and stores it as the
// active baseline with its metric profile. Public operations run on the main
// thread; frames are throttled on a capture queue, detected one at a time on
// the process-wide inference queue, and analysed on a queue of the service's
// own. Create it with create(): queued work holds it weakly.
class CalibrationService final : public CalibrationServiceProtocol,
                                 public std::enable_shared_from_this<CalibrationService> {
public:
    static constexpr double calibrationDurationSeconds = 10;
    static constexpr double manualCalibrationDataCaptureSeconds = 5;
    static constexpr double autoCalibrationDurationSeconds = 3;
    static constexpr int manualCaptureIntervalMs = 100;
    static constexpr int temporalManualCaptureIntervalMs = 200;
    static constexpr int autoCaptureIntervalMs = 30;
    static constexpr double minimumConfidenceAverage = 0.3;

    struct Dependencies {
        // The detector of frame checks and of the analysis; default: a
        // MoveNet Thunder detector made on first use.
        std::shared_ptr<PoseDetector> detector;
        // Time and the main thread's timers; default: the system clock and
        // the main queue.
        std::shared_ptr<Clock> clock;
        std::shared_ptr<Scheduler> mainScheduler;
        // Where the frame throttle runs; default: a new capture queue for
        // every capture.
        std::shared_ptr<Scheduler> captureScheduler;
    };

    static std::shared_ptr<CalibrationService> create(std::shared_ptr<CameraServiceProtocol> cameraService,
                                                      std::shared_ptr<StorageServiceProtocol> storage,
                                                      Dependencies dependencies = {});
    ~CalibrationService() override;
    CalibrationService(const CalibrationService&) = delete;
    CalibrationService& operator=(const CalibrationService&) = delete;

    CalibrationState state() const override;
    Publisher<CalibrationState> statePublisher() const override { return stateSubject_; }
    // Any thread: the monitoring reads it for every analysed frame.
    std::optional<CalibrationMetricProfile> activeMetricProfile() const override {
        std::lock_guard lock(activeMetricProfileMutex_);
        return activeMetricProfile_;
    }
    DetectionBackend detectionBackend() const override { return detectionBackend_.load(); }
    void setDetectionBackend(DetectionBackend backend) override { detectionBackend_ = backend; }
    bool isAutoRecalibrating() const override { return isAutoRecalibrating_; }
    std::optional<CalibrationError> startCalibration() override;
    bool startAutoRecalibration(AutoRecalibrationCompletion completion) override;
    CalibrationResult saveCalibration() override;
    void cancelCalibration() override;
    void resetCalibration() override;

    // Installed by the owner once the monitoring session service exists:
    // whether a session is running (the camera is then left on).
    void setIsSessionActive(std::function<bool()> predicate) { isSessionActive_ = std::move(predicate); }

    // The names of the tracked features that the joints miss, for the
    // calibration views' live hint.
    static QStringList missingFeatureNames(const std::vector<TrackedJoint>& joints);

    std::optional<CaptureMode> captureMode() const { return captureMode_; }
    // The process-wide queue on which every calibration detection runs.
    static std::shared_ptr<DispatchQueue> inferenceQueue();

private:
    CalibrationService(std::shared_ptr<CameraServiceProtocol> cameraService,
                       std::shared_ptr<StorageServiceProtocol> storage, Dependencies dependencies);

    struct AnalysisTask;

    void setState(CalibrationState state);
    std::optional<CameraServiceError> startCapture(CaptureMode mode);
    void stopCapture(bool stopCamera, bool clearAutoState);
    // What a captured frame gave: its joints and size. Frames are detected
    // as they come and only this is kept, not their pixels.
    struct CapturedPose {
        std::vector<TrackedJoint> joints;
        int width = 0;
        int height = 0;
    };
    void collectAutomaticFrame(const PixelBuffer& frame);
    void evaluateManualFrame(const PixelBuffer& frame);
    void acceptManualFrame(CapturedPose pose, bool qualified);
    // Empties the collected poses; detections still under way for the
    // capture before are dropped.
    void clearCapturedPoses();
    void updateCaptureProgress();
    void finishCapture(bool automatic);
    void completeCapture(const BaselineComputation::Result& result, bool automatic);
    void failCapture(const CalibrationFailure& error, bool automatic);
    void persistCalibration(const CalibrationBaseline& baseline, const CalibrationMetricProfile& profile);
    void clearAutoState();
    bool shouldStopCamera() const;
    std::shared_ptr<PoseDetector> detector();
    int capturedFrameCount() const;

    std::shared_ptr<CameraServiceProtocol> cameraService_;
    std::shared_ptr<StorageServiceProtocol> storage_;
    std::shared_ptr<PoseDetector> detector_;  // made on first use, on the inference queue
    std::shared_ptr<Clock> clock_;
    std::shared_ptr<Scheduler> mainScheduler_;
    std::shared_ptr<Scheduler> captureScheduler_;
    std::shared_ptr<DispatchQueue> analysisQueue_;

    CalibrationState state_;
    CurrentValueSubject<CalibrationState> stateSubject_{CalibrationState::idle()};
    mutable std::mutex activeMetricProfileMutex_;
    std::optional<CalibrationMetricProfile> activeMetricProfile_;  // guarded by activeMetricProfileMutex_
    std::atomic<DetectionBackend> detectionBackend_{DetectionBackend::best};
    bool isAutoRecalibrating_ = false;

    Cancellable frameSubscription_;
    std::shared_ptr<DispatchQueue> captureQueue_;
    mutable std::mutex capturedFramesLock_;
    std::vector<CapturedPose> capturedPoses_;      // guarded by capturedFramesLock_
    std::uint64_t captureGeneration_ = 0;           // guarded by capturedFramesLock_
    // An automatic capture's frame waiting for detection, and whether one is
    // being detected; guarded by capturedFramesLock_.
    std::optional<PixelBuffer> nextAutomaticFrame_;
    bool isDetectingAutomaticFrame_ = false;
    std::shared_ptr<AnalysisTask> analysisTask_;
    Cancellable progressTimer_;
    WorkItemPtr completionWorkItem_;
    std::optional<QDateTime> captureStartTime_;
    double manualQualityElapsedSeconds_ = 0;
    qint64 manualQualityElapsedMs_ = 0;
    std::optional<QDateTime> lastManualQualifiedFrameAt_;
    bool isFinishingCapture_ = false;
    std::optional<CaptureMode> captureMode_;
    AutoRecalibrationCompletion autoRecalibrationCompletion_;
    std::function<bool()> isSessionActive_;
    std::mutex detectorMutex_;
};

}  // namespace alignetta
