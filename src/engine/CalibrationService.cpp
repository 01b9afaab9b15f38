/*
 * Runs calibration captures: a manual one started by the user, which counts only time in which
 * qualifying frames arrive, and an automatic one that ends on a fixed timer and reports through a
 * completion callback. Camera frames arrive at a set cadence on a capture scheduler, pose
 * detection runs on one process-wide inference queue, and results return to the main queue.
 * finishCapture waits for that queue to drain, runs BaselineComputation on an analysis queue and
 * settles the outcome on the main queue. A generation counter under capturedFramesLock_ drops
 * detections from cleared captures, and AnalysisTask's flag drops analyses of stopped captures.
 */
#include "engine/CalibrationService.h"

#include "engine/FeatureVisibilityPolicy.h"
#include "engine/MoveNetDetector.h"
#include "platform/MainQueue.h"

#include <algorithm>
#include <utility>

namespace alignetta {

// Shared by the service and the analysis closure. stopCapture and the destructor set the flag; the
// closure checks it before computing and again before delivering.
struct CalibrationService::AnalysisTask {
    std::atomic<bool> cancelled{false};
};

CalibrationState CalibrationState::capturing(double elapsedSeconds, double totalSeconds, int framesCollected) {
    CalibrationState state;
    state.kind = Kind::capturing;
    state.elapsedSeconds = elapsedSeconds;
    state.totalSeconds = totalSeconds;
    state.framesCollected = framesCollected;
    return state;
}

CalibrationState CalibrationState::ready(CalibrationBaseline baseline, CalibrationMetricProfile profile) {
    CalibrationState state;
    state.kind = Kind::ready;
    state.baseline = std::move(baseline);
    state.profile = std::move(profile);
    return state;
}

CalibrationState CalibrationState::failed(CalibrationFailure error) {
    CalibrationState state;
    state.kind = Kind::failed;
    state.error = std::move(error);
    return state;
}

// Builds the service inside a shared_ptr; the capture callbacks rely on weak_from_this, which
// gives an empty pointer for an object not owned that way.
std::shared_ptr<CalibrationService> CalibrationService::create(std::shared_ptr<CameraServiceProtocol> cameraService,
                                                               std::shared_ptr<StorageServiceProtocol> storage,
                                                               Dependencies dependencies) {
    return std::shared_ptr<CalibrationService>(
        new CalibrationService(std::move(cameraService), std::move(storage), std::move(dependencies)));
}

// A missing clock or main scheduler falls back to the shared ones. A missing capture scheduler
// makes startCapture create its own queue, and a missing detector is loaded on first use.
CalibrationService::CalibrationService(std::shared_ptr<CameraServiceProtocol> cameraService,
                                       std::shared_ptr<StorageServiceProtocol> storage, Dependencies dependencies)
    : cameraService_(std::move(cameraService)),
      storage_(std::move(storage)),
      detector_(std::move(dependencies.detector)),
      clock_(dependencies.clock ? std::move(dependencies.clock) : SystemClock::shared()),
      mainScheduler_(dependencies.mainScheduler ? std::move(dependencies.mainScheduler) : MainQueue::scheduler()),
      captureScheduler_(std::move(dependencies.captureScheduler)),
      analysisQueue_(std::make_shared<DispatchQueue>(QStringLiteral("Alignetta.CalibrationService.analysis"))) {}

// Pending analysis, timers and the frame subscription are cancelled so that none of them reaches
// the service after it is gone.
CalibrationService::~CalibrationService() {
    if (analysisTask_) analysisTask_->cancelled = true;
    if (completionWorkItem_) completionWorkItem_->cancel();
    progressTimer_.cancel();
    frameSubscription_.cancel();
}

// One static queue for the whole process, created on first call. Every instance detects serially
// on it, and finishCapture can drain it with an empty sync.
std::shared_ptr<DispatchQueue> CalibrationService::inferenceQueue() {
    static const auto queue = std::make_shared<DispatchQueue>(QStringLiteral("Alignetta.CalibrationService.inference"));
    return queue;
}

QStringList CalibrationService::missingFeatureNames(const std::vector<TrackedJoint>& joints) {
    return FeatureVisibilityPolicy::missingFeatureNames(joints);
}

CalibrationState CalibrationService::state() const { return state_; }

// The state is stored first, so that subscribers reading state() see the value just sent.
void CalibrationService::setState(CalibrationState state) {
    state_ = state;
    stateSubject_.send(std::move(state));
}

// Lazy and guarded by a mutex, because the inference and main queues both call it.
std::shared_ptr<PoseDetector> CalibrationService::detector() {
    std::lock_guard lock(detectorMutex_);
    if (!detector_) detector_ = std::make_shared<MoveNetThunderDetector>();
    return detector_;
}

int CalibrationService::capturedFrameCount() const {
    std::lock_guard lock(capturedFramesLock_);
    return int(capturedPoses_.size());
}

// Raising the generation makes detections still in flight for the old capture drop their result.
void CalibrationService::clearCapturedPoses() {
    std::lock_guard lock(capturedFramesLock_);
    capturedPoses_.clear();
    nextAutomaticFrame_.reset();
    ++captureGeneration_;
}

// The camera is kept running only while a session-active check exists and reports true.
bool CalibrationService::shouldStopCamera() const { return !(isSessionActive_ && isSessionActive_()); }

std::optional<CalibrationError> CalibrationService::startCalibration() {
    // Without the model every frame comes back empty and the capture, which
    // counts only time in which someone is seen, would wait for ever.
    if (!detector()->isAvailable()) return CalibrationError::poseModelUnavailable();
    // startCapture returns an error value on failure, so a set optional means the camera could not
    // start.
    if (startCapture(CaptureMode::manual)) {
        setState(CalibrationState::failed(CalibrationError::cameraUnavailable()));
        return CalibrationError::cameraUnavailable();
    }
    return std::nullopt;
}

bool CalibrationService::startAutoRecalibration(AutoRecalibrationCompletion completion) {
    // Refused while any capture is set up or an analysis is pending.
    if (captureMode_ || analysisTask_) return false;
    autoRecalibrationCompletion_ = std::move(completion);
    if (startCapture(CaptureMode::automatic)) {
        // The completion is taken out before clearAutoState and called afterwards, so the caller
        // hears of the failure through it as well as through the false result.
        auto pending = std::exchange(autoRecalibrationCompletion_, {});
        clearAutoState();
        if (pending) pending(CalibrationError::cameraUnavailable());
        return false;
    }
    return true;
}

void CalibrationService::clearAutoState() {
    captureMode_.reset();
    isAutoRecalibrating_ = false;
    autoRecalibrationCompletion_ = {};
}

std::optional<CameraServiceError> CalibrationService::startCapture(CaptureMode mode) {
    // A capture still set up (an automatic one, when the user starts a manual
    // one) ends here, so that its timers cannot finish the new one.
    if (captureMode_) stopCapture(false, mode == CaptureMode::manual);
    // Poses are cleared before the new mode is set, so that late detections of the previous
    // capture are discarded.
    clearCapturedPoses();
    captureStartTime_ = clock_->now();
    manualQualityElapsedSeconds_ = 0;
    manualQualityElapsedMs_ = 0;
    lastManualQualifiedFrameAt_.reset();
    isFinishingCapture_ = false;
    captureMode_ = mode;
    if (mode == CaptureMode::automatic) {
        isAutoRecalibrating_ = true;
    } else {
        isAutoRecalibrating_ = false;
        // Only a manual capture publishes capturing state; an automatic one runs without changing
        // the visible state.
        setState(CalibrationState::capturing(0, calibrationDurationSeconds, 0));
    }

    // On a camera error the mode and state set above stay in place; callers handle the error.
    if (!cameraService_->isRunning()) {
        if (auto error = cameraService_->start()) return error;
    }

    std::shared_ptr<Scheduler> scheduler = captureScheduler_;
    if (!scheduler) {
        captureQueue_ = std::make_shared<DispatchQueue>(QStringLiteral("Alignetta.CalibrationService.capture"));
        scheduler = captureQueue_;
    }
    // Automatic captures use their own interval. Manual ones use the temporal interval for the
    // best backend and the plain manual interval otherwise.
    const int intervalMs = mode == CaptureMode::automatic                 ? autoCaptureIntervalMs
                           : detectionBackend() == DetectionBackend::best ? temporalManualCaptureIntervalMs
                                                                          : manualCaptureIntervalMs;
    // Callbacks hold weak pointers, so that any which fire after the service is gone do nothing.
    std::weak_ptr<CalibrationService> weak = weak_from_this();
    auto throttled = cameraService_->framesAtCadence(std::chrono::milliseconds(intervalMs), scheduler);
    if (mode == CaptureMode::automatic) {
        frameSubscription_ = throttled.subscribe([weak](const PixelBuffer& frame) {
            if (auto self = weak.lock()) self->collectAutomaticFrame(frame);
        });
        // An automatic capture ends on wall time: a 2.5 s duration schedules 2500 ms.
        completionWorkItem_ = mainScheduler_->schedule(
            std::chrono::milliseconds(std::lround(autoCalibrationDurationSeconds * 1000)), [weak] {
                if (auto self = weak.lock()) self->finishCapture(true);
            });
    } else {
        frameSubscription_ = throttled.subscribe([weak](const PixelBuffer& frame) {
            if (auto self = weak.lock()) self->evaluateManualFrame(frame);
        });
        // Manual progress is republished every 250 ms. The capture ends from acceptManualFrame,
        // not from a timer.
        progressTimer_ = mainScheduler_->scheduleRepeating(std::chrono::milliseconds(250), [weak] {
            if (auto self = weak.lock()) self->updateCaptureProgress();
        });
    }
    return std::nullopt;
}

void CalibrationService::collectAutomaticFrame(const PixelBuffer& frame) {
    {
        std::lock_guard lock(capturedFramesLock_);
        // While a frame is being detected only the newest one waits, so that
        // a slow detection never piles up frames (each is over a megabyte).
        nextAutomaticFrame_ = frame;
        if (isDetectingAutomaticFrame_) return;
        isDetectingAutomaticFrame_ = true;
    }
    std::weak_ptr<CalibrationService> weak = weak_from_this();
    // Drains the waiting frame until none is left. The busy flag is cleared under the lock in the
    // same step that finds none, so a frame stored after that step starts a new drain.
    inferenceQueue()->async([weak] {
        while (true) {
            PixelBuffer next;
            std::uint64_t generation = 0;
            std::shared_ptr<PoseDetector> detector;
            if (auto self = weak.lock()) {
                detector = self->detector();
                std::lock_guard lock(self->capturedFramesLock_);
                if (!self->nextAutomaticFrame_) {
                    self->isDetectingAutomaticFrame_ = false;
                    return;
                }
                next = std::move(*self->nextAutomaticFrame_);
                self->nextAutomaticFrame_.reset();
                generation = self->captureGeneration_;
            }
            // No detector means the service is gone.
            if (!detector) return;
            CapturedPose pose{{}, next.width(), next.height()};
            try {
                pose.joints = detector->detect(next);
            } catch (const std::exception&) {
                // A failed detection drops that frame and moves on to the next waiting one.
                continue;  // skipped
            }
            if (auto self = weak.lock()) {
                std::lock_guard lock(self->capturedFramesLock_);
                // A capture cleared or restarted meanwhile has a new generation, so this result is
                // dropped.
                if (self->captureGeneration_ == generation) self->capturedPoses_.push_back(std::move(pose));
            }
        }
    });
}

// Every frame is detected, unlike the automatic path. Acceptance runs on the main queue, where the
// capture state is kept.
void CalibrationService::evaluateManualFrame(const PixelBuffer& frame) {
    std::weak_ptr<CalibrationService> weak = weak_from_this();
    // Frames queue up here while detection is slower than the throttle.
    inferenceQueue()->async([weak, frame] {
        std::shared_ptr<PoseDetector> detector;
        if (auto self = weak.lock()) detector = self->detector();
        if (!detector) return;
        CapturedPose pose{{}, frame.width(), frame.height()};
        bool qualified = false;
        try {
            pose.joints = detector->detect(frame);
            qualified = FeatureVisibilityPolicy::hasRequiredFeatures(pose.joints);
        } catch (const std::exception&) {
            qualified = false;
        }
        MainQueue::async([weak, pose = std::move(pose), qualified]() mutable {
            if (auto self = weak.lock()) self->acceptManualFrame(std::move(pose), qualified);
        });
    });
}

void CalibrationService::acceptManualFrame(CapturedPose pose, bool qualified) {
    // Results that arrive after the mode changed or finishing began are ignored.
    if (captureMode_ != CaptureMode::manual || isFinishingCapture_) return;
    if (qualified) {
        const QDateTime now = clock_->now();
        if (lastManualQualifiedFrameAt_) {
            // Whole milliseconds, so that a hundred 0.1 s gaps make exactly 10 s.
            const qint64 gapMs = std::max<qint64>(0, lastManualQualifiedFrameAt_->msecsTo(now));
            // Example: qualified frames 120 ms apart add 120 ms. The total is capped at the full
            // duration, and a clock going backwards adds nothing.
            manualQualityElapsedMs_ = std::min<qint64>(manualQualityElapsedMs_ + gapMs,
                                                       qint64(calibrationDurationSeconds * 1000));
            manualQualityElapsedSeconds_ = double(manualQualityElapsedMs_) / 1000.0;
        }
        lastManualQualifiedFrameAt_ = now;
        // Poses are kept only after the first manualCalibrationDataCaptureSeconds of qualified
        // time; before that, frames only count time.
        if (manualQualityElapsedSeconds_ >= manualCalibrationDataCaptureSeconds) {
            std::lock_guard lock(capturedFramesLock_);
            capturedPoses_.push_back(std::move(pose));
        }
    } else {
        // Only gaps between consecutive qualified frames count.
        lastManualQualifiedFrameAt_.reset();
    }
    setState(CalibrationState::capturing(manualQualityElapsedSeconds_, calibrationDurationSeconds,
                                         capturedFrameCount()));
    // The state is published before finishing, so the final progress is seen.
    if (manualQualityElapsedSeconds_ >= calibrationDurationSeconds) finishCapture(false);
}

void CalibrationService::updateCaptureProgress() {
    double elapsed = 0;
    double total = calibrationDurationSeconds;
    // Manual progress is qualified time. Other modes use wall time since the start, capped at the
    // total.
    if (captureMode_ == CaptureMode::manual) {
        elapsed = manualQualityElapsedSeconds_;
    } else {
        total = captureMode_ == CaptureMode::automatic ? autoCalibrationDurationSeconds : calibrationDurationSeconds;
        if (captureStartTime_) {
            elapsed = std::min(total, double(captureStartTime_->msecsTo(clock_->now())) / 1000.0);
        }
    }
    setState(CalibrationState::capturing(elapsed, total, capturedFrameCount()));
}

void CalibrationService::finishCapture(bool automatic) {
    // The flag stops a second finish; startCapture clears it. stopCapture halts timers and frames
    // but keeps the camera and the auto state.
    if (isFinishingCapture_) return;
    isFinishingCapture_ = true;
    stopCapture(false, false);

    std::uint64_t generation = 0;
    {
        std::lock_guard lock(capturedFramesLock_);
        // If a new capture starts before the analysis takes the poses, the generations differ and
        // the poses stay behind.
        generation = captureGeneration_;
    }
    auto task = std::make_shared<AnalysisTask>();
    analysisTask_ = task;
    const double duration = automatic ? autoCalibrationDurationSeconds : calibrationDurationSeconds;
    std::weak_ptr<CalibrationService> weak = weak_from_this();
    auto clock = clock_;
    analysisQueue_->async([weak, task, generation, duration, automatic, clock] {
        // The detections of frames that came before the end finish first.
        inferenceQueue()->sync([] {});
        std::vector<CapturedPose> poses;
        DetectionBackend backend = DetectionBackend::best;
        if (auto self = weak.lock()) {
            backend = self->detectionBackend();
            std::lock_guard lock(self->capturedFramesLock_);
            if (self->captureGeneration_ == generation) poses = std::exchange(self->capturedPoses_, {});
        }
        std::optional<BaselineComputation::Result> outcome;
        // Computation is skipped when nothing was captured or the capture was stopped.
        if (!poses.empty() && !task->cancelled) {
            BaselineComputation computation;
            for (const CapturedPose& pose : poses) computation.add(pose.joints, pose.width, pose.height, backend);
            outcome = computation.finish(backend, duration, clock->now());
        }
        // No frames reports insufficientFrames. Frames without a usable geometry report
        // noLandmarksDetected.
        MainQueue::async([weak, task, outcome = std::move(outcome), noFrames = poses.empty(), automatic] {
            auto self = weak.lock();
            if (!self || task->cancelled) return;
            self->analysisTask_.reset();
            if (noFrames) {
                self->failCapture(CalibrationError::insufficientFrames(), automatic);
            } else if (outcome) {
                self->completeCapture(*outcome, automatic);
            } else {
                self->failCapture(CalibrationError::noLandmarksDetected(), automatic);
            }
        });
    });
}

void CalibrationService::failCapture(const CalibrationFailure& error, bool automatic) {
    if (automatic) {
        // The completion is taken out before clearAutoState and called after it, so a completion
        // that starts another recalibration is not refused, and its new completion is not erased.
        auto completion = std::exchange(autoRecalibrationCompletion_, {});
        clearAutoState();
        if (completion) completion(error);
    } else {
        // The mode stays manual until the next start or a cancel.
        setState(CalibrationState::failed(error));
    }
}

void CalibrationService::completeCapture(const BaselineComputation::Result& result, bool automatic) {
    analysisTask_.reset();
    // A low average confidence fails the capture and names the weakest landmarks.
    if (result.baseline.confidenceAverage < minimumConfidenceAverage) {
        failCapture(CalibrationError::lowConfidence(result.baseline.confidenceAverage, result.weakLandmarkNames),
                    automatic);
        return;
    }
    // An automatic capture stores its result at once. A manual one waits in ready state for
    // saveCalibration.
    if (automatic) {
        std::optional<CalibrationResult> outcome;
        try {
            persistCalibration(result.baseline, result.profile);
            outcome = CalibrationResult(CalibrationPair{result.baseline, result.profile});
        } catch (...) {
            // A storage failure reaches the completion as a failure value instead of an exception.
            outcome = CalibrationResult(CalibrationFailure::storage(std::current_exception()));
        }
        auto completion = std::exchange(autoRecalibrationCompletion_, {});
        clearAutoState();
        if (completion) completion(*outcome);
        return;
    }
    captureMode_.reset();
    isAutoRecalibrating_ = false;
    setState(CalibrationState::ready(result.baseline, result.profile));
}

CalibrationResult CalibrationService::saveCalibration() {
    // Only a ready state holding both a baseline and a profile can be saved.
    if (state_.kind != CalibrationState::Kind::ready || !state_.baseline || !state_.profile) {
        return CalibrationError::insufficientFrames();
    }
    const CalibrationBaseline baseline = *state_.baseline;
    const CalibrationMetricProfile profile = *state_.profile;
    if (baseline.confidenceAverage < minimumConfidenceAverage) {
        return CalibrationError::lowConfidence(baseline.confidenceAverage, {});
    }
    try {
        persistCalibration(baseline, profile);
    } catch (...) {
        const auto failure = CalibrationFailure::storage(std::current_exception());
        // A storage failure moves the state to failed and is also returned.
        setState(CalibrationState::failed(failure));
        return failure;
    }
    if (shouldStopCamera()) cameraService_->stop();
    setState(CalibrationState::idle());
    return CalibrationPair{baseline, profile};
}

void CalibrationService::cancelCalibration() {
    // The camera stops only when no monitoring session uses it.
    stopCapture(shouldStopCamera(), true);
    clearCapturedPoses();
    setState(CalibrationState::idle());
}

void CalibrationService::resetCalibration() {
    {
        // The active profile is dropped in every case, before any capture handling.
        std::lock_guard lock(activeMetricProfileMutex_);
        activeMetricProfile_.reset();
    }
    if (state_.kind == CalibrationState::Kind::capturing) {
        cancelCalibration();
    } else if (captureMode_ == CaptureMode::automatic) {
        // An automatic capture stops without changing the visible state or calling its completion.
        stopCapture(false, true);
        clearCapturedPoses();
    } else {
        setState(CalibrationState::idle());
    }
}

void CalibrationService::stopCapture(bool stopCamera, bool clearAutoState) {
    progressTimer_.cancel();
    // The work item is taken out before it is cancelled, so a later stop does not cancel it again.
    if (auto item = std::exchange(completionWorkItem_, nullptr)) item->cancel();
    frameSubscription_.cancel();
    // Cancels the pending analysis; its result is then dropped on delivery.
    if (auto task = std::exchange(analysisTask_, nullptr)) task->cancelled = true;
    captureStartTime_.reset();
    manualQualityElapsedSeconds_ = 0;
    manualQualityElapsedMs_ = 0;
    lastManualQualifiedFrameAt_.reset();
    if (stopCamera) cameraService_->stop();
    if (clearAutoState) this->clearAutoState();
}

// Order: read the previous active baseline (a read error counts as none), deactivate all
// baselines, then save the new one. A failed save reactivates the previous baseline and rethrows.
// After that the profile is saved and the previous baseline's profiles are deleted, ignoring
// errors. The in-memory active profile changes only after everything else succeeds.
void CalibrationService::persistCalibration(const CalibrationBaseline& baseline,
                                            const CalibrationMetricProfile& profile) {
    std::optional<CalibrationBaseline> previous;
    try {
        previous = storage_->activeCalibrationBaseline();
    } catch (const std::exception&) {
        previous.reset();
    }
    storage_->deactivateCalibrationBaselines();
    try {
        storage_->saveCalibrationBaseline(baseline);
    } catch (...) {
        // Never leave the store without an active baseline: the previous
        // one stays in force when the new one cannot be stored.
        if (previous) {
            try {
                storage_->activateCalibrationBaseline(previous->id);
            } catch (const std::exception&) {
            }
        }
        throw;
    }
    // A failure here propagates after the new baseline is already stored and active.
    storage_->saveCalibrationMetricProfile(profile);
    if (previous) {
        try {
            storage_->deleteCalibrationMetricProfiles(previous->id);
        } catch (const std::exception&) {
        }
    }
    {
        std::lock_guard lock(activeMetricProfileMutex_);
        activeMetricProfile_ = profile;
    }
}

}  // namespace alignetta
