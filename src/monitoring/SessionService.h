#pragma once

#include "engine/CalibrationService.h"
#include "engine/CameraService.h"
#include "engine/PostureAnalysisService.h"
#include "model/CalibrationBaseline.h"
#include "model/Enumerations.h"
#include "model/FrameAnalysis.h"
#include "model/PostureSample.h"
#include "model/Session.h"
#include "model/UserSettings.h"
#include "monitoring/AlertService.h"
#include "online/Analytics.h"
#include "platform/NotificationCenter.h"
#include "platform/PixelBuffer.h"
#include "platform/Scheduler.h"
#include "platform/Subjects.h"
#include "platform/SystemSleepMonitor.h"
#include "storage/SettingsService.h"
#include "storage/StorageServiceProtocol.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace alignetta {

// What the monitoring is doing. `active`, `paused` and `monitoringSuspended`
// carry a copy of the running session as it was when the state was set.
struct SessionState {
    enum class Kind { active, paused, monitoringSuspended, uncalibrated, idle, cameraPermissionDenied };

    static SessionState active(Session session) { return {Kind::active, std::move(session)}; }
    static SessionState paused(Session session) { return {Kind::paused, std::move(session)}; }
    static SessionState monitoringSuspended(Session session) { return {Kind::monitoringSuspended, std::move(session)}; }
    static SessionState uncalibrated() { return {Kind::uncalibrated, std::nullopt}; }
    static SessionState idle() { return {Kind::idle, std::nullopt}; }
    static SessionState cameraPermissionDenied() { return {Kind::cameraPermissionDenied, std::nullopt}; }

    Kind kind = Kind::uncalibrated;
    std::optional<Session> session;
};

// Why monitoring is suspended: the user cannot be seen.
enum class MonitoringSuspensionReason { notInFrame, lowVisibility, shouldersNotVisible };
// "not_in_frame", "low_visibility", "shoulders_not_visible".
QString eventText(MonitoringSuspensionReason reason);

// The reasons startSession itself refuses a start. The views word them.
enum class SessionServiceError {
    noActiveCalibration,
    cameraUnavailable,
    sessionAlreadyActive,
    cameraPermissionDenied,
    poseModelUnavailable,  // the pose model could not be loaded: a session would see nobody
};
// "no_active_calibration", "camera_unavailable", "session_already_active",
// "camera_permission_denied", "pose_model_unavailable".
QString eventText(SessionServiceError error);

// Thrown by startSession for its own refusals (a failed store write throws
// the store's error instead).
class SessionServiceFailure : public std::exception {
public:
    explicit SessionServiceFailure(SessionServiceError error) : error_(error) {}
    SessionServiceError error() const { return error_; }
    const char* what() const noexcept override;

private:
    SessionServiceError error_;
};

// "permission_status" of the camera events: "not_determined", "restricted",
// "denied", "authorized".
QString eventText(CameraAuthorizationStatus status);

// Posted (no payload) after the session was resumed on wake; the panel
// controller shows its "Session resumed" notice for it.
extern const QString sessionAutoResumedFromSleepNotification;  // "Alignetta.SessionAutoResumedFromSleep"

// The session service as the application state, the views and their tests
// see it. All members are called on the main thread.
class SessionServiceProtocol {
public:
    virtual ~SessionServiceProtocol() = default;

    virtual std::optional<Session> currentSession() const = 0;
    virtual DetectionBackend currentBackend() const = 0;
    virtual SessionState sessionState() const = 0;
    // The current state at once, then every state set (also an equal one).
    virtual Publisher<SessionState> sessionStatePublisher() const = 0;
    // Every sample that reaches the sample handler, from subscription on.
    virtual Publisher<PostureSample> latestSamplePublisher() const = 0;
    // One per finished analysis, sent from the analysis queue.
    virtual Publisher<LiveAnalysisSnapshot> liveSnapshotPublisher() const = 0;
    virtual bool debugModeActive() const = 0;
    virtual void setDebugModeActive(bool active) = 0;
    virtual Publisher<DebugMetricSnapshot> debugMetricsPublisher() const = 0;
    // The last camera frame that reached the frame gate while a session ran
    // (null before the first); kept after the session stops. Any thread.
    virtual PixelBuffer latestPixelBuffer() const = 0;
    // Throws SessionServiceFailure, or the store's error.
    virtual void startSession() = 0;
    virtual void stopSession() = 0;
    virtual void pauseSession() = 0;
    virtual void resumeSession() = 0;
    virtual void recheckCameraPermission() = 0;
    virtual void applyDetectionBackendSetting(DetectionBackend requested) = 0;
    // `standard` answers whether the pose model loads at all (loading it on
    // the first ask). Any thread.
    virtual bool isBackendAvailable(DetectionBackend backend) = 0;
    virtual void setLiveViewVisible(bool visible) = 0;
    // Why monitoring was last suspended (the session notices word it).
    virtual MonitoringSuspensionReason lastSuspensionReason() const = 0;
};

// Runs the monitoring sessions: start, pause, resume and stop with the
// session row in the store and the camera to match; analyses the camera's
// frames at the configured cadence, one at a time; records the usable
// samples and hands them to the alert service; suspends monitoring while the
// user cannot be seen and recovers it; recalibrates briefly at the start of a
// session and every hour; pauses over system sleep; follows camera
// permission, calibration and detection-backend changes. Every step sends a
// product event; the service writes no log lines of its own.
//
// Threads: every public operation, every state change and every counter
// update run on the main thread (mainScheduler). Camera frames are throttled
// on the frame queue, where the frame gate reads the session, the state,
// the baseline and the debug flag under one lock; analyses run one at a time
// on the analysis queue and hand their results back through mainScheduler.
// Live snapshots are sent from the analysis queue; states, samples and debug
// metrics on the main thread. Create it with create(): queued work holds it
// weakly. Destroy it on the main thread.
//
// A camera that stops delivering for CameraServiceProtocol::frameStallTimeout
// while a session is active or suspended (unplugged, source removed) stops
// the session with its normal stop steps.
class SessionService final : public SessionServiceProtocol, public std::enable_shared_from_this<SessionService> {
public:
    static constexpr double warmupSeconds = 3.0;
    static constexpr double graceSeconds = 8.0;
    static constexpr double recalibrationIntervalSeconds = 3600;
    static constexpr double miniRecalibrationSeconds = 3.0;
    static constexpr std::int64_t reminderCadenceCapMs = 200;
    static constexpr std::int64_t liveViewCadenceCapMs = 250;
    static constexpr double shoulderJointConfidence = 0.1;
    static constexpr std::int64_t missingShoulderFrames = 5;
    static constexpr double sampleConfidence = 0.25;
    static constexpr std::int64_t failuresToSuspend = 15;
    static constexpr std::int64_t goodSamplesToRecover = 5;

    struct Dependencies {
        std::shared_ptr<Clock> clock;              // default: the system clock
        std::shared_ptr<Scheduler> mainScheduler;  // default: MainQueue::scheduler()
        // Where the frame throttle and the gate run; default: a serial queue
        // "Alignetta.SessionService.frames".
        std::shared_ptr<Scheduler> frameScheduler;
        // Where analyses run; default: a serial queue "Alignetta.SessionService.analysis".
        std::shared_ptr<Scheduler> analysisScheduler;
        // Default: logind on the system bus.
        std::shared_ptr<SystemSleepMonitor> sleepMonitor;
        // Default: the process-wide centre.
        NotificationCenter* notificationCenter;
    };

    static std::shared_ptr<SessionService> create(std::shared_ptr<CameraServiceProtocol> cameraService,
                                                  std::shared_ptr<PostureAnalysisServiceProtocol> analysisService,
                                                  std::shared_ptr<AlertService> alertService,
                                                  std::shared_ptr<StorageServiceProtocol> storage,
                                                  std::shared_ptr<SettingsService> settingsService,
                                                  std::shared_ptr<CalibrationServiceProtocol> calibrationService,
                                                  std::shared_ptr<AnalyticsTracking> analyticsService,
                                                  Dependencies dependencies = {});
    ~SessionService() override;
    SessionService(const SessionService&) = delete;
    SessionService& operator=(const SessionService&) = delete;

    std::optional<Session> currentSession() const override;
    DetectionBackend currentBackend() const override { return analysisService_->currentBackend(); }
    SessionState sessionState() const override { return stateSubject_.value(); }
    // The current state at once, then every state set (also an equal one).
    Publisher<SessionState> sessionStatePublisher() const override { return stateSubject_; }
    // Every sample that reaches the sample handler; main thread.
    Publisher<PostureSample> latestSamplePublisher() const override { return latestSampleSubject_; }
    // One per finished analysis (a placeholder for a failed one), sent from
    // the analysis queue: receivers move it to their own thread.
    Publisher<LiveAnalysisSnapshot> liveSnapshotPublisher() const override { return *liveSnapshotSubject_; }
    // Debug geometry while debugModeActive; main thread.
    Publisher<DebugMetricSnapshot> debugMetricsPublisher() const override { return debugMetricsSubject_; }
    bool debugModeActive() const override;
    void setDebugModeActive(bool active) override;
    // The last frame that passed the frame gate (for the debug window).
    PixelBuffer latestPixelBuffer() const override;
    MonitoringSuspensionReason lastSuspensionReason() const override { return lastSuspensionReason_; }

    // Throws SessionServiceFailure, or the store's error when the new
    // session row cannot be saved. While the camera start asks for access,
    // this blocks until the answer.
    void startSession() override;
    void stopSession() override;
    void pauseSession() override;
    void resumeSession() override;
    void recheckCameraPermission() override;
    // Called with the settings' backend on every settings delivery.
    void applyDetectionBackendSetting(DetectionBackend requested) override;
    bool isBackendAvailable(DetectionBackend backend) override { return analysisService_->isBackendAvailable(backend); }
    void setLiveViewVisible(bool visible) override;

    // The reactions, public for the subscriptions made at construction and
    // for tests; all on the main thread.
    void handleReminderOverlayVisibilityChange(bool visible);
    void handleInferenceCadenceChange(std::int64_t cadenceMs);
    void handleCalibrationStateChange(const CalibrationState& state);
    void handleCameraPermissionChange(CameraAuthorizationStatus status);
    void handleSystemWillSleep();
    void handleSystemDidWake();
    void handleCameraFrameStall();

    // Read-outs for the views and tests.
    std::int64_t consecutiveFailureCount() const { return consecutiveFailureCount_; }
    std::int64_t consecutiveMissingShoulderCount() const { return consecutiveMissingShoulderCount_; }
    std::int64_t consecutiveRecoveryCount() const { return consecutiveRecoveryCount_; }
    const QDateTime& suspensionGraceEndsAt() const { return suspensionGraceEndsAt_; }
    const std::optional<QDateTime>& lastSuccessfulCalibrationAt() const { return lastSuccessfulCalibrationAt_; }
    bool pausedBySleep() const { return pausedBySleep_; }
    bool hasPendingMonitoringRecovery() const { return pendingMonitoringRecoveryWorkItem_ != nullptr; }
    // The cadence of the current frame subscription (none without one).
    std::optional<std::int64_t> frameCadenceMs() const { return frameCadenceMs_; }
    std::optional<CalibrationBaseline> cachedBaseline() const;

private:
    SessionService(std::shared_ptr<CameraServiceProtocol> cameraService,
                   std::shared_ptr<PostureAnalysisServiceProtocol> analysisService,
                   std::shared_ptr<AlertService> alertService, std::shared_ptr<StorageServiceProtocol> storage,
                   std::shared_ptr<SettingsService> settingsService,
                   std::shared_ptr<CalibrationServiceProtocol> calibrationService,
                   std::shared_ptr<AnalyticsTracking> analyticsService, Dependencies dependencies);

    // The values one analysis works with, taken by the frame gate.
    struct FrameJob {
        PixelBuffer frame;
        CalibrationBaseline baseline;
        UserSettings settings;
        bool debugModeActive = false;
        std::optional<CalibrationMetricProfile> metricProfile;
        Session session;
    };

    void bindPublishers();
    QDateTime now() const { return clock_->now(); }
    // Runs fn on a later main-thread turn while the service exists.
    void onMain(std::function<void()> fn);

    // Session basics.
    std::optional<CalibrationBaseline> reloadActiveBaseline();
    void setStateByBaseline();
    void setState(SessionState state);
    void setCurrentSession(std::optional<Session> session);
    bool isState(SessionState::Kind kind) const { return stateSubject_.value().kind == kind; }
    void performPause(const Session& session);
    void trackSessionEvent(const QString& event, const Session& session);
    QVariantMap backendAndCadence() const;
    [[noreturn]] void refuseStart(SessionServiceError error, QVariantMap properties);

    // The frame road.
    void subscribeToFrames(std::int64_t cadenceMs);
    void resubscribeIfActive(std::int64_t cadenceMs);
    void cancelFrameSubscription();
    void handleFrame(const PixelBuffer& frame);
    void runFrameAnalysis(FrameJob job);
    void finishAnalysis();

    // Samples, suspension and recovery.
    bool shouldSuspendForMissingShoulders(const std::vector<TrackedJoint>& joints);
    void handleSample(const PostureSample& sample, const UserSettings& settings);
    void handleAnalysisFailure();
    void suspendMonitoring(MonitoringSuspensionReason reason);
    bool attemptMonitoringRecovery(const Session& session, const UserSettings& settings);
    void recoverIfStillSuspended(const QUuid& sessionId, const UserSettings& settings);
    void recoverMonitoring(const Session& session, const UserSettings& settings);
    void clearPendingMonitoringRecovery();
    void cancelPendingRecoveryWorkItem();
    void resetCounters();
    bool isInGraceTime() const { return now() < suspensionGraceEndsAt_; }

    // Recalibration.
    void evaluateMiniRecalibration(const UserSettings& settings, bool force);
    void handleMiniRecalibrationFinished();

    std::shared_ptr<CameraServiceProtocol> cameraService_;
    std::shared_ptr<PostureAnalysisServiceProtocol> analysisService_;
    std::shared_ptr<AlertService> alertService_;
    std::shared_ptr<StorageServiceProtocol> storage_;
    std::shared_ptr<SettingsService> settingsService_;
    std::shared_ptr<CalibrationServiceProtocol> calibrationService_;
    std::shared_ptr<AnalyticsTracking> analyticsService_;
    std::shared_ptr<Clock> clock_;
    std::shared_ptr<Scheduler> mainScheduler_;
    std::shared_ptr<Scheduler> frameScheduler_;
    std::shared_ptr<Scheduler> analysisScheduler_;
    std::shared_ptr<SystemSleepMonitor> sleepMonitor_;
    NotificationCenter* notificationCenter_;

    // Read by the frame gate off the main thread: guarded by gateMutex_.
    mutable std::mutex gateMutex_;
    std::optional<Session> currentSession_;
    bool debugModeActive_ = false;
    std::optional<CalibrationBaseline> cachedBaseline_;
    PixelBuffer latestPixelBuffer_;

    CurrentValueSubject<SessionState> stateSubject_{SessionState::uncalibrated()};
    PassthroughSubject<PostureSample> latestSampleSubject_;
    std::shared_ptr<PassthroughSubject<LiveAnalysisSnapshot>> liveSnapshotSubject_ =
        std::make_shared<PassthroughSubject<LiveAnalysisSnapshot>>();
    PassthroughSubject<DebugMetricSnapshot> debugMetricsSubject_;

    // Main thread only.
    std::optional<QDateTime> pausedAt_;
    double accumulatedPausedSeconds_ = 0;
    bool pausedBySleep_ = false;
    std::int64_t consecutiveFailureCount_ = 0;
    std::int64_t consecutiveMissingShoulderCount_ = 0;
    std::int64_t consecutiveRecoveryCount_ = 0;
    QDateTime suspensionGraceEndsAt_;  // the distant past until a resume or recovery
    MonitoringSuspensionReason lastSuspensionReason_ = MonitoringSuspensionReason::notInFrame;
    std::optional<QDateTime> monitoringSuspendedAt_;
    WorkItemPtr pendingMonitoringRecoveryWorkItem_;
    double monitoringSuspensionMinimumDisplayDuration_ = 3.0;
    std::vector<std::int64_t> sessionSampleStrains_;
    std::optional<QDateTime> lastSuccessfulCalibrationAt_;
    bool isLiveViewVisible_ = false;
    bool isReminderOverlayVisible_ = false;

    std::mutex analysisStateLock_;
    bool isAnalyzingFrame_ = false;

    CancellableSet cancellables_;
    Cancellable frameSubscription_;
    std::optional<std::int64_t> frameCadenceMs_;
};

}  // namespace alignetta
