/*
 * Runs a posture-monitoring session: it starts and stops the session, pauses and resumes it, and
 * drives camera frames through pose analysis into stored samples and reminders. Frames arrive on
 * the frame scheduler. handleFrame() copies the session, baseline and settings under gateMutex_
 * and hands one job at a time to the analysis scheduler. Results come back to the main thread
 * through onMain(), where handleSample() counts good and bad samples, suspends monitoring after
 * repeated failures and recovers after a run of good ones. State changes go out through
 * stateSubject_, and an analytics event is sent at each transition. create() binds the
 * calibration, settings, permission, stall and sleep publishers through weak pointers, so the
 * service must be owned by a shared_ptr.
 */
#include "monitoring/SessionService.h"

#include "platform/DispatchQueue.h"
#include "platform/MainQueue.h"

#include <QDate>
#include <QTime>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>
#include <variant>

namespace alignetta {

// Posted by handleSystemDidWake() only when a wake brought a paused session back to active.
const QString sessionAutoResumedFromSleepNotification = QStringLiteral("Alignetta.SessionAutoResumedFromSleep");

// Analytics spellings of the enums. An unhandled value gives an empty string, except camera
// status, which gives "unknown".
QString eventText(MonitoringSuspensionReason reason) {
    switch (reason) {
    case MonitoringSuspensionReason::notInFrame: return QStringLiteral("not_in_frame");
    case MonitoringSuspensionReason::lowVisibility: return QStringLiteral("low_visibility");
    case MonitoringSuspensionReason::shouldersNotVisible: return QStringLiteral("shoulders_not_visible");
    }
    return {};
}

QString eventText(SessionServiceError error) {
    switch (error) {
    case SessionServiceError::noActiveCalibration: return QStringLiteral("no_active_calibration");
    case SessionServiceError::cameraUnavailable: return QStringLiteral("camera_unavailable");
    case SessionServiceError::sessionAlreadyActive: return QStringLiteral("session_already_active");
    case SessionServiceError::cameraPermissionDenied: return QStringLiteral("camera_permission_denied");
    case SessionServiceError::poseModelUnavailable: return QStringLiteral("pose_model_unavailable");
    }
    return {};
}

QString eventText(CameraAuthorizationStatus status) {
    switch (status) {
    case CameraAuthorizationStatus::notDetermined: return QStringLiteral("not_determined");
    case CameraAuthorizationStatus::restricted: return QStringLiteral("restricted");
    case CameraAuthorizationStatus::denied: return QStringLiteral("denied");
    case CameraAuthorizationStatus::authorized: return QStringLiteral("authorized");
    }
    return QStringLiteral("unknown");
}

// The same codes as eventText(SessionServiceError), but as string literals, so the returned
// pointer stays valid after the exception is gone.
const char* SessionServiceFailure::what() const noexcept {
    switch (error_) {
    case SessionServiceError::noActiveCalibration: return "no_active_calibration";
    case SessionServiceError::cameraUnavailable: return "camera_unavailable";
    case SessionServiceError::sessionAlreadyActive: return "session_already_active";
    case SessionServiceError::cameraPermissionDenied: return "camera_permission_denied";
    case SessionServiceError::poseModelUnavailable: return "pose_model_unavailable";
    }
    return "session_service_error";
}

namespace {

// Upper-case UUID without braces, the form every analytics event here uses for the session id.
QString sessionIdText(const Session& session) { return session.id.toString(QUuid::WithoutBraces).toUpper(); }

// notDetermined does not count as missing: only restricted or denied access blocks a start.
bool isAccessMissing(CameraAuthorizationStatus status) {
    return status == CameraAuthorizationStatus::restricted || status == CameraAuthorizationStatus::denied;
}

// Millisecond precision: 1500 ms apart gives 1.5, and a later `from` gives a negative value.
double secondsBetween(const QDateTime& from, const QDateTime& to) { return from.msecsTo(to) / 1000.0; }

// Starting value for the grace end; a resume, a recovery or a backend change later moves it to now
// plus graceSeconds.
QDateTime distantPast() { return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC); }

// The monitoring always runs the one effective backend, whatever is asked.
DetectionBackend effectiveBackend(DetectionBackend) { return DetectionBackend::best; }

// What a failed analysis shows on the live page.
LiveAnalysisSnapshot placeholderSnapshot(const QUuid& sessionId, const Clock& clock) {
    // A fresh id and green severity, marked fallbackEstimate with poor signal quality; this sample
    // is only sent to the live snapshot stream and never stored.
    PostureSample sample;
    sample.id = QUuid::createUuid();
    sample.sessionId = sessionId;
    sample.timestamp = clock.now();
    sample.severity = SeverityLevel::green;
    LiveAnalysisSnapshot snapshot;
    snapshot.timestamp = clock.now();
    snapshot.sample = sample;
    snapshot.detectionMode = DetectionMode::fallbackEstimate;
    snapshot.signalQuality = SignalQuality::poor;
    snapshot.forwardHeadUsingV2 = true;
    snapshot.bodyLeanUsingV2 = true;
    snapshot.headTiltDirection = HeadTiltDirection::neutral;
    return snapshot;
}

}  // namespace

// ---- construction ----

std::shared_ptr<SessionService> SessionService::create(
    std::shared_ptr<CameraServiceProtocol> cameraService, std::shared_ptr<PostureAnalysisServiceProtocol> analysisService,
    std::shared_ptr<AlertService> alertService, std::shared_ptr<StorageServiceProtocol> storage,
    std::shared_ptr<SettingsService> settingsService, std::shared_ptr<CalibrationServiceProtocol> calibrationService,
    std::shared_ptr<AnalyticsTracking> analyticsService, Dependencies dependencies) {
    // The shared_ptr must own the object before bindPublishers() runs, because that method and the
    // later handlers take weak_from_this().
    std::shared_ptr<SessionService> service(
        new SessionService(std::move(cameraService), std::move(analysisService), std::move(alertService),
                           std::move(storage), std::move(settingsService), std::move(calibrationService),
                           std::move(analyticsService), std::move(dependencies)));
    std::weak_ptr<SessionService> weak = service;
    // The callback holds only a weak pointer, so the alert service does not keep this service
    // alive through it.
    service->alertService_->onReminderOverlayVisibilityChanged = [weak](bool visible) {
        if (auto self = weak.lock()) self->handleReminderOverlayVisibilityChange(visible);
    };
    service->bindPublishers();
    return service;
}

SessionService::SessionService(std::shared_ptr<CameraServiceProtocol> cameraService,
                               std::shared_ptr<PostureAnalysisServiceProtocol> analysisService,
                               std::shared_ptr<AlertService> alertService,
                               std::shared_ptr<StorageServiceProtocol> storage,
                               std::shared_ptr<SettingsService> settingsService,
                               std::shared_ptr<CalibrationServiceProtocol> calibrationService,
                               std::shared_ptr<AnalyticsTracking> analyticsService, Dependencies dependencies)
    : cameraService_(std::move(cameraService)),
      analysisService_(std::move(analysisService)),
      alertService_(std::move(alertService)),
      storage_(std::move(storage)),
      settingsService_(std::move(settingsService)),
      calibrationService_(std::move(calibrationService)),
      analyticsService_(std::move(analyticsService)),
      clock_(dependencies.clock ? std::move(dependencies.clock) : SystemClock::shared()),
      mainScheduler_(dependencies.mainScheduler ? std::move(dependencies.mainScheduler) : MainQueue::scheduler()),
      frameScheduler_(dependencies.frameScheduler
                          ? std::move(dependencies.frameScheduler)
                          : std::make_shared<DispatchQueue>(QStringLiteral("Alignetta.SessionService.frames"))),
      analysisScheduler_(dependencies.analysisScheduler
                             ? std::move(dependencies.analysisScheduler)
                             : std::make_shared<DispatchQueue>(QStringLiteral("Alignetta.SessionService.analysis"))),
      sleepMonitor_(dependencies.sleepMonitor ? std::move(dependencies.sleepMonitor)
                                              : std::make_shared<LogindSleepMonitor>()),
      notificationCenter_(dependencies.notificationCenter ? dependencies.notificationCenter
                                                          : &NotificationCenter::defaultCenter()),
      suspensionGraceEndsAt_(distantPast()) {
    // The analysis and the calibration service are given the same backend before any baseline is
    // read.
    DetectionBackend backend = effectiveBackend(settingsService_->settings().detectionModelQuality);
    if (!analysisService_->isBackendAvailable(backend)) backend = DetectionBackend::best;
    analysisService_->setCurrentBackend(backend);
    calibrationService_->setDetectionBackend(backend);

    // The first state is sent here, synchronously: idle with a stored baseline, uncalibrated
    // without one. A store error reads as no baseline.
    const auto baseline = reloadActiveBaseline();
    // The baseline's creation time starts the automatic recalibration interval.
    if (baseline) lastSuccessfulCalibrationAt_ = baseline->createdAt;
    stateSubject_.send(baseline ? SessionState::idle() : SessionState::uncalibrated());
}

SessionService::~SessionService() {
    // Stops frame delivery and any scheduled delayed recovery.
    frameSubscription_.cancel();
    if (pendingMonitoringRecoveryWorkItem_) pendingMonitoringRecoveryWorkItem_->cancel();
}

void SessionService::bindPublishers() {
    std::weak_ptr<SessionService> weak = weak_from_this();

    // The calibration state arrives once at once, and is handled on a later
    // main-thread turn like every later state.
    calibrationService_->statePublisher()
        .subscribe([weak](const CalibrationState& state) {
            if (auto self = weak.lock()) {
                self->onMain([weak, state] {
                    if (auto self = weak.lock()) self->handleCalibrationStateChange(state);
                });
            }
        })
        .store(cancellables_);

    // Shared across calls of the subscriber, so that settings updates with an unchanged cadence
    // are dropped. The first value always passes, because the optional starts empty. Unlike the
    // other handlers, this one is not moved to the main thread.
    auto lastCadence = std::make_shared<std::optional<std::int64_t>>();
    settingsService_->settingsPublisher()
        .map([](const UserSettings& settings) { return settings.inferenceCadenceMs; })
        .subscribe([weak, lastCadence](std::int64_t cadence) {
            if (*lastCadence == cadence) return;
            *lastCadence = cadence;
            if (auto self = weak.lock()) self->handleInferenceCadenceChange(cadence);
        })
        .store(cancellables_);

    cameraService_->permissionPublisher()
        .subscribe([weak](CameraAuthorizationStatus status) {
            if (auto self = weak.lock()) {
                self->onMain([weak, status] {
                    if (auto self = weak.lock()) self->handleCameraPermissionChange(status);
                });
            }
        })
        .store(cancellables_);

    // A stall ends the session (see handleCameraFrameStall); the stall length is ignored.
    cameraService_->frameStallPublisher()
        .subscribe([weak](std::chrono::milliseconds) {
            if (auto self = weak.lock()) {
                self->onMain([weak] {
                    if (auto self = weak.lock()) self->handleCameraFrameStall();
                });
            }
        })
        .store(cancellables_);

    // The system waits for the sleep delay until the camera has really
    // stopped: the delay rides along with the camera's queued requests.
    sleepMonitor_->transitions()
        .subscribe([weak](const SleepTransition& transition) {
            auto self = weak.lock();
            if (!self) return;
            // Both sleep and wake are handled directly on the delivering thread, without onMain.
            if (transition.kind == SleepTransition::Kind::willSleep) {
                self->handleSystemWillSleep();
                self->cameraService_->afterPendingRequests([delay = transition.delay] {});
            } else {
                self->handleSystemDidWake();
            }
        })
        .store(cancellables_);
}

// Queues fn on the main scheduler with zero delay instead of calling it inline.
void SessionService::onMain(std::function<void()> fn) { mainScheduler_->schedule(std::chrono::milliseconds(0), std::move(fn)); }

// ---- state and session basics ----

std::optional<Session> SessionService::currentSession() const {
    // gateMutex_ guards the fields that handleFrame() reads from the frame thread: the session,
    // the debug flag, the latest frame and the cached baseline.
    std::lock_guard lock(gateMutex_);
    return currentSession_;
}

void SessionService::setCurrentSession(std::optional<Session> session) {
    std::lock_guard lock(gateMutex_);
    currentSession_ = std::move(session);
}

bool SessionService::debugModeActive() const {
    std::lock_guard lock(gateMutex_);
    return debugModeActive_;
}

void SessionService::setDebugModeActive(bool active) {
    std::lock_guard lock(gateMutex_);
    debugModeActive_ = active;
}

PixelBuffer SessionService::latestPixelBuffer() const {
    std::lock_guard lock(gateMutex_);
    return latestPixelBuffer_;
}

std::optional<CalibrationBaseline> SessionService::cachedBaseline() const {
    std::lock_guard lock(gateMutex_);
    return cachedBaseline_;
}

// The store is read outside the lock, so the lock is held only for the assignment that refreshes
// the cache used by the frame path.
std::optional<CalibrationBaseline> SessionService::reloadActiveBaseline() {
    std::optional<CalibrationBaseline> baseline;
    try {
        baseline = storage_->activeCalibrationBaseline();
    } catch (const std::exception&) {
        // A store that cannot answer has no baseline for us.
    }
    std::lock_guard lock(gateMutex_);
    cachedBaseline_ = baseline;
    return baseline;
}

void SessionService::setState(SessionState state) { stateSubject_.send(std::move(state)); }

// Idle with a baseline, uncalibrated without one; used after a stop, after regained camera access
// and after a permission recheck.
void SessionService::setStateByBaseline() {
    setState(reloadActiveBaseline() ? SessionState::idle() : SessionState::uncalibrated());
}

// Common analytics properties: the current backend's raw value and the cadence from settings,
// which is not the capped cadence actually in use.
QVariantMap SessionService::backendAndCadence() const {
    return {{QStringLiteral("detection_backend"), analysisService_->currentBackend().rawValue()},
            {QStringLiteral("inference_cadence_ms"), qint64(settingsService_->settings().inferenceCadenceMs)}};
}

void SessionService::trackSessionEvent(const QString& event, const Session& session) {
    QVariantMap properties = backendAndCadence();
    properties.insert(QStringLiteral("monitoring_session_id"), sessionIdText(session));
    analyticsService_->track(event, properties);
}

// Always throws, and startSession() relies on this to leave at each refusal.
void SessionService::refuseStart(SessionServiceError error, QVariantMap properties) {
    properties.insert(QStringLiteral("reason"), eventText(error));
    properties.insert(backendAndCadence());
    analyticsService_->track(QStringLiteral("monitoring_session_start_failed"), properties);
    // Missing camera access is also a state of its own, set after the events.
    if (error == SessionServiceError::cameraPermissionDenied) setState(SessionState::cameraPermissionDenied());
    throw SessionServiceFailure(error);
}

// ---- the four session operations ----

void SessionService::startSession() {
    // Refusals come in this order: already active, camera access, calibration, pose model. Each
    // sends a start_failed event and throws.
    if (currentSession()) refuseStart(SessionServiceError::sessionAlreadyActive, {});

    const auto status = cameraService_->authorizationStatus();
    if (isAccessMissing(status)) {
        // For missing access two events go out: camera_permission_denied with the status, then the
        // start failure carrying the same status.
        const QVariantMap permission{{QStringLiteral("permission_status"), eventText(status)}};
        analyticsService_->track(QStringLiteral("camera_permission_denied"), permission);
        refuseStart(SessionServiceError::cameraPermissionDenied, permission);
    }

    const auto baseline = reloadActiveBaseline();
    // A stored but inactive baseline is refused like a missing one.
    if (!baseline || !baseline->isActive) refuseStart(SessionServiceError::noActiveCalibration, {});
    // Without the pose model every frame comes back empty: a session would
    // only report the user missing. The first ask loads the model.
    if (!analysisService_->isBackendAvailable(DetectionBackend::standard))
        refuseStart(SessionServiceError::poseModelUnavailable, {});

    // The session is saved before any member changes, so a store error that propagates leaves the
    // service as it was.
    Session session;
    session.id = QUuid::createUuid();
    session.startedAt = now();
    session.calibrationId = baseline->id;
    storage_->saveSession(session);  // its error goes to the caller as it is

    // Per-session bookkeeping is reset only after a successful save. The alert service gets the
    // new id and zeroed counts before the camera starts.
    setCurrentSession(session);
    accumulatedPausedSeconds_ = 0;
    pausedAt_.reset();
    resetCounters();
    clearPendingMonitoringRecovery();
    sessionSampleStrains_.clear();

    alertService_->setCurrentSessionId(session.id);
    alertService_->resetSessionReminderCount();
    alertService_->resetFailureCount();

    // If start() reports an error, the saved session is closed with an end time and dropped. A
    // permission error then refuses as cameraPermissionDenied.
    if (const auto error = cameraService_->start()) {
        session.endedAt = now();
        try {
            storage_->updateSession(session);
        } catch (const std::exception&) {
        }
        setCurrentSession(std::nullopt);
        QVariantMap properties{{QStringLiteral("monitoring_session_id"), sessionIdText(session)}};
        if (*error == CameraServiceError::permissionDenied) {
            const QString permission = eventText(cameraService_->authorizationStatus());
            analyticsService_->track(QStringLiteral("camera_permission_denied"),
                                     {{QStringLiteral("permission_status"), permission}});
            properties.insert(QStringLiteral("permission_status"), permission);
            refuseStart(SessionServiceError::cameraPermissionDenied, properties);
        }
        // Reached only for errors other than permissionDenied, because refuseStart() above throws.
        refuseStart(SessionServiceError::cameraUnavailable, properties);
    }

    setState(SessionState::active(session));
    trackSessionEvent(QStringLiteral("monitoring_session_started"), session);
    // The warmup holds back reminders for warmupSeconds. Frames start last, at the settings
    // cadence as capped by subscribeToFrames().
    alertService_->startWarmup(warmupSeconds);
    subscribeToFrames(settingsService_->settings().inferenceCadenceMs);
}

void SessionService::stopSession() {
    const auto current = currentSession();
    if (!current) return;
    // Frame delivery is cancelled and any shown reminder is closed before the totals are computed.
    cancelFrameSubscription();
    alertService_->dismissActiveReminder();
    if (pausedAt_) {
        // Example: paused at 10:00:00 and stopped at 10:00:30 adds 30 s to the paused total.
        accumulatedPausedSeconds_ += secondsBetween(*pausedAt_, now());
        pausedAt_.reset();
    }

    const QDateTime stoppedAt = now();
    Session ended = *current;
    ended.endedAt = stoppedAt;
    ended.pausedDurationSeconds = accumulatedPausedSeconds_;
    ended.reminderCount = alertService_->sessionReminderCount();
    // The average covers stored samples only: strains 20, 30 and 40 give 30.0. With no samples,
    // avgPostureStrain is not assigned. The sum is kept in 64 bits.
    if (!sessionSampleStrains_.empty()) {
        const auto sum = std::accumulate(sessionSampleStrains_.begin(), sessionSampleStrains_.end(), std::int64_t{0});
        ended.avgPostureStrain = double(sum) / double(sessionSampleStrains_.size());
    }
    // Store errors while closing are swallowed, so a store failure does not halt the teardown.
    try {
        storage_->updateSession(ended);
    } catch (const std::exception&) {
    }

    // Active seconds are wall time minus pauses, floored at 0: a 600 s session with 120 s paused
    // reports 480.
    const double duration = secondsBetween(current->startedAt, stoppedAt);
    QVariantMap properties = backendAndCadence();
    properties.insert(QStringLiteral("monitoring_session_id"), sessionIdText(*current));
    properties.insert(QStringLiteral("monitoring_session_duration_seconds"), duration);
    properties.insert(QStringLiteral("monitoring_session_active_seconds"),
                      std::max(0.0, duration - accumulatedPausedSeconds_));
    properties.insert(QStringLiteral("paused_duration_seconds"), accumulatedPausedSeconds_);
    properties.insert(QStringLiteral("reminder_count"), qint64(alertService_->sessionReminderCount()));
    properties.insert(QStringLiteral("sample_count"), qint64(sessionSampleStrains_.size()));
    analyticsService_->track(QStringLiteral("monitoring_session_ended"), properties);

    try {
        // Queued samples are flushed before the camera stops and the session is cleared.
        storage_->flushSamples();
    } catch (const std::exception&) {
    }
    cameraService_->stop();
    setCurrentSession(std::nullopt);
    alertService_->setCurrentSessionId(std::nullopt);
    alertService_->dismissMiniRecalibrationPrompt();
    // With the recalibration time cleared, the next session's first stored sample starts an
    // automatic recalibration, unless a calibration state change sets the time first.
    lastSuccessfulCalibrationAt_.reset();
    consecutiveMissingShoulderCount_ = 0;
    consecutiveRecoveryCount_ = 0;
    clearPendingMonitoringRecovery();
    setStateByBaseline();
}

void SessionService::pauseSession() {
    const auto current = currentSession();
    if (!current) return;
    // Pauses a running active session or a suspended one; any other state is left alone.
    const bool activeAndRunning = isState(SessionState::Kind::active) && !pausedAt_;
    if (activeAndRunning || isState(SessionState::Kind::monitoringSuspended)) performPause(*current);
}

// Shared by the user pause and the sleep path. Frames stop, the pause start is stamped and any
// delayed recovery is dropped before the paused state goes out.
void SessionService::performPause(const Session& session) {
    cancelFrameSubscription();
    pausedAt_ = now();
    clearPendingMonitoringRecovery();
    cameraService_->pause();
    setState(SessionState::paused(session));
    trackSessionEvent(QStringLiteral("monitoring_session_paused"), session);
}

// Resuming opens a grace window of graceSeconds in which repeated failures do not suspend, and
// starts a reminder warmup; the counters restart from zero.
void SessionService::resumeSession() {
    const auto current = currentSession();
    if (!current || !isState(SessionState::Kind::paused)) return;
    if (pausedAt_) {
        accumulatedPausedSeconds_ += secondsBetween(*pausedAt_, now());
        pausedAt_.reset();
    }
    cameraService_->resume();
    setState(SessionState::active(*current));
    trackSessionEvent(QStringLiteral("monitoring_session_resumed"), *current);
    alertService_->startWarmup(warmupSeconds);
    suspensionGraceEndsAt_ = now().addMSecs(qint64(graceSeconds * 1000));
    resetCounters();
    clearPendingMonitoringRecovery();
    subscribeToFrames(settingsService_->settings().inferenceCadenceMs);
}

// Only an authorized status changes the state here; any other status leaves it as it is.
void SessionService::recheckCameraPermission() {
    cameraService_->refreshPermissionStatus();
    if (cameraService_->authorizationStatus() == CameraAuthorizationStatus::authorized) setStateByBaseline();
}

// ---- the frame road ----

void SessionService::subscribeToFrames(std::int64_t cadenceMs) {
    // The cadence is the frame interval in ms. The overlay cap wins over the live-view cap, and
    // the live-view cap applies only on the best backend. Because the lower value is taken, a cap
    // only ever shortens the interval.
    std::int64_t cadence = cadenceMs;
    if (isReminderOverlayVisible_) {
        cadence = std::min(cadence, reminderCadenceCapMs);
    } else if (analysisService_->currentBackend() == DetectionBackend::best && isLiveViewVisible_) {
        cadence = std::min(cadence, liveViewCadenceCapMs);
    }
    cancelFrameSubscription();
    std::weak_ptr<SessionService> weak = weak_from_this();
    frameSubscription_ = cameraService_
                             ->framesAtCadence(std::chrono::milliseconds(std::max<std::int64_t>(cadence, 0)),
                                               frameScheduler_)
                             .subscribe([weak](const PixelBuffer& frame) {
                                 if (auto self = weak.lock()) self->handleFrame(frame);
                             });
    // Records the cadence in use; cancelFrameSubscription() clears it.
    frameCadenceMs_ = cadence;
}

void SessionService::cancelFrameSubscription() {
    frameSubscription_.cancel();
    frameCadenceMs_.reset();
}

void SessionService::resubscribeIfActive(std::int64_t cadenceMs) {
    // Only an active session resubscribes. A suspended session keeps its current subscription, and
    // a paused one has none.
    if (currentSession() && isState(SessionState::Kind::active)) subscribeToFrames(cadenceMs);
}

void SessionService::setLiveViewVisible(bool visible) {
    // Live-view and overlay changes resubscribe only when the flag really flips.
    if (visible == isLiveViewVisible_) return;
    isLiveViewVisible_ = visible;
    resubscribeIfActive(settingsService_->settings().inferenceCadenceMs);
}

void SessionService::handleReminderOverlayVisibilityChange(bool visible) {
    if (visible == isReminderOverlayVisible_) return;
    isReminderOverlayVisible_ = visible;
    resubscribeIfActive(settingsService_->settings().inferenceCadenceMs);
}

void SessionService::handleInferenceCadenceChange(std::int64_t cadenceMs) { resubscribeIfActive(cadenceMs); }

// Runs on the frame scheduler. All shared fields are copied under gateMutex_ in one block, so the
// job sees a consistent session, baseline and debug flag.
void SessionService::handleFrame(const PixelBuffer& frame) {
    FrameJob job;
    std::optional<CalibrationBaseline> baseline;
    {
        std::lock_guard lock(gateMutex_);
        if (!currentSession_) return;
        const auto kind = stateSubject_.value().kind;
        // Frames are dropped unless the session is active or suspended. A suspended session keeps
        // analysing, which is how handleSample() sees recovery.
        if (kind != SessionState::Kind::active && kind != SessionState::Kind::monitoringSuspended) return;
        latestPixelBuffer_ = frame;
        baseline = cachedBaseline_;
        job.debugModeActive = debugModeActive_;
        job.session = *currentSession_;
    }
    // A missing cache is filled from the store; if there is still no baseline, the frame is
    // dropped.
    if (!baseline) baseline = reloadActiveBaseline();
    if (!baseline) return;
    job.frame = frame;
    job.baseline = *baseline;
    job.settings = settingsService_->settings();
    job.metricProfile = calibrationService_->activeMetricProfile();
    {
        // Only one analysis runs at a time: a frame arriving while one runs is dropped, not
        // queued. On success the flag is cleared on the main thread after the sample is handled.
        std::lock_guard lock(analysisStateLock_);
        if (isAnalyzingFrame_) return;
        isAnalyzingFrame_ = true;
    }
    std::weak_ptr<SessionService> weak = weak_from_this();
    analysisScheduler_->schedule(std::chrono::milliseconds(0), [weak, job = std::move(job)]() mutable {
        if (auto self = weak.lock()) self->runFrameAnalysis(std::move(job));
    });
}

// Runs on the analysis scheduler. The live snapshot is sent from here, before the main thread
// handles the sample.
void SessionService::runFrameAnalysis(FrameJob job) {
    const auto outcome = analysisService_->analyzeFrame(job.frame, job.baseline, job.settings, job.debugModeActive,
                                                        job.metricProfile);
    std::weak_ptr<SessionService> weak = weak_from_this();
    // Any outcome other than a FrameAnalysisResult counts as a failure.
    if (const auto* result = std::get_if<FrameAnalysisResult>(&outcome)) {
        PostureSample sample = result->sample;
        sample.sessionId = job.session.id;
        LiveAnalysisSnapshot snapshot = result->snapshot;
        snapshot.sample = sample;
        liveSnapshotSubject_->send(snapshot);
        if (job.debugModeActive && result->debugMetrics) {
            onMain([weak, metrics = *result->debugMetrics] {
                if (auto self = weak.lock()) self->debugMetricsSubject_.send(metrics);
            });
        }
        // The next frame is taken only once this sample has been handled.
        onMain([weak, landmarks = std::move(snapshot.landmarks), sample, settings = std::move(job.settings)] {
            auto self = weak.lock();
            if (!self) return;
            // Missing shoulders suspend instead of handling the sample, so such a frame is neither
            // stored nor evaluated.
            if (self->shouldSuspendForMissingShoulders(landmarks)) {
                self->suspendMonitoring(MonitoringSuspensionReason::shouldersNotVisible);
            } else {
                self->handleSample(sample, settings);
            }
            self->finishAnalysis();
        });
        return;
    }
    // On failure the busy flag clears at once on this thread, while the failure count rises later
    // on the main thread.
    onMain([weak] {
        if (auto self = weak.lock()) self->handleAnalysisFailure();
    });
    liveSnapshotSubject_->send(placeholderSnapshot(job.session.id, *clock_));
    finishAnalysis();
}

void SessionService::finishAnalysis() {
    std::lock_guard lock(analysisStateLock_);
    isAnalyzingFrame_ = false;
}

// ---- samples, suspension and recovery ----

void SessionService::resetCounters() {
    consecutiveFailureCount_ = 0;
    consecutiveMissingShoulderCount_ = 0;
    consecutiveRecoveryCount_ = 0;
}

void SessionService::cancelPendingRecoveryWorkItem() {
    if (pendingMonitoringRecoveryWorkItem_) pendingMonitoringRecoveryWorkItem_->cancel();
    pendingMonitoringRecoveryWorkItem_.reset();
}

void SessionService::clearPendingMonitoringRecovery() {
    cancelPendingRecoveryWorkItem();
    monitoringSuspendedAt_.reset();
}

// A shoulder counts as seen at shoulderJointConfidence or above. Any frame with a shoulder missing
// breaks a recovery run and drops a scheduled recovery. The suspend fires after
// missingShoulderFrames such frames in a row, and only outside the grace window.
bool SessionService::shouldSuspendForMissingShoulders(const std::vector<TrackedJoint>& joints) {
    const auto seen = [&joints](TrackedJoint::Kind kind) {
        const TrackedJoint* joint = firstJoint(joints, kind);
        return joint && joint->confidence >= shoulderJointConfidence;
    };
    if (seen(TrackedJoint::Kind::leftShoulder) && seen(TrackedJoint::Kind::rightShoulder)) {
        consecutiveMissingShoulderCount_ = 0;
        return false;
    }
    ++consecutiveMissingShoulderCount_;
    consecutiveRecoveryCount_ = 0;
    cancelPendingRecoveryWorkItem();
    return consecutiveMissingShoulderCount_ >= missingShoulderFrames && !isInGraceTime();
}

void SessionService::handleSample(const PostureSample& sample, const UserSettings& settings) {
    // Every sample reaches the latest-sample stream first, whatever its confidence.
    latestSampleSubject_.send(sample);
    // A good sample while suspended counts toward recovery and is stored only once recovery
    // succeeds. A good sample while active clears all counters, is stored, triggers the
    // recalibration check and is evaluated.
    if (sample.landmarkConfidence >= sampleConfidence) {
        if (isState(SessionState::Kind::monitoringSuspended)) {
            consecutiveFailureCount_ = 0;
            consecutiveMissingShoulderCount_ = 0;
            ++consecutiveRecoveryCount_;
            // With goodSamplesToRecover at N, the first N-1 good samples while suspended are only
            // counted, never stored.
            if (consecutiveRecoveryCount_ < goodSamplesToRecover) return;
            const auto current = currentSession();
            // attemptMonitoringRecovery() returns false while the suspension must stay shown. The
            // sample is then dropped, and the scheduled work item retries later.
            if (!current || !attemptMonitoringRecovery(*current, settings)) return;
        } else {
            resetCounters();
        }
        storage_->appendSample(sample);
        sessionSampleStrains_.push_back(sample.postureStrain);
        evaluateMiniRecalibration(settings, false);
        alertService_->evaluate(sample, settings);
        return;
    }
    // A low-confidence sample is still evaluated by the alert service but never stored. Confidence
    // 0 suspends as notInFrame; any other value below the bar suspends as lowVisibility.
    ++consecutiveFailureCount_;
    consecutiveRecoveryCount_ = 0;
    cancelPendingRecoveryWorkItem();
    alertService_->evaluate(sample, settings);
    // suspendMonitoring() acts only from the active state, so further failures while suspended
    // change nothing but the counter.
    if (consecutiveFailureCount_ >= failuresToSuspend && !isInGraceTime()) {
        suspendMonitoring(sample.landmarkConfidence == 0 ? MonitoringSuspensionReason::notInFrame
                                                         : MonitoringSuspensionReason::lowVisibility);
    }
}

void SessionService::handleAnalysisFailure() {
    // Counted on the main thread, so it never races the sample handler.
    ++consecutiveFailureCount_;
    if (consecutiveFailureCount_ >= failuresToSuspend && !isInGraceTime()) {
        suspendMonitoring(MonitoringSuspensionReason::notInFrame);
    }
}

// Only an active session suspends. The frame subscription stays open, and a warmup starts so
// reminders are held back across the change.
void SessionService::suspendMonitoring(MonitoringSuspensionReason reason) {
    const auto current = currentSession();
    if (!current || !isState(SessionState::Kind::active)) return;
    lastSuspensionReason_ = reason;
    consecutiveRecoveryCount_ = 0;
    monitoringSuspendedAt_ = now();
    cancelPendingRecoveryWorkItem();
    setState(SessionState::monitoringSuspended(*current));
    QVariantMap properties{{QStringLiteral("monitoring_session_id"), sessionIdText(*current)},
                           {QStringLiteral("reason"), eventText(reason)},
                           {QStringLiteral("detection_backend"), analysisService_->currentBackend().rawValue()}};
    analyticsService_->track(QStringLiteral("monitoring_suspended"), properties);
    alertService_->startWarmup(warmupSeconds);
}

// Keeps the suspension shown for at least monitoringSuspensionMinimumDisplayDuration_ seconds.
// Example: with a 2 s minimum and a suspension 0.5 s old, remaining is 1.5 s and one work item is
// scheduled for 1500 ms; later good samples add no more items. With no suspension time recorded,
// elapsed is 0 and the full minimum is waited.
bool SessionService::attemptMonitoringRecovery(const Session& session, const UserSettings& settings) {
    const QDateTime since = monitoringSuspendedAt_.value_or(now());
    const double remaining = monitoringSuspensionMinimumDisplayDuration_ - secondsBetween(since, now());
    if (remaining > 0) {
        if (!pendingMonitoringRecoveryWorkItem_) {
            std::weak_ptr<SessionService> weak = weak_from_this();
            // Rounded up to whole milliseconds, so the item never fires before the minimum has
            // passed.
            const auto delay = std::chrono::milliseconds(qint64(std::ceil(remaining * 1000)));
            // The work item runs on a main-queue turn and then starts the
            // recovery on a later one.
            pendingMonitoringRecoveryWorkItem_ =
                mainScheduler_->schedule(delay, [weak, id = session.id, settings] {
                    if (auto self = weak.lock()) {
                        self->onMain([weak, id, settings] {
                            if (auto self = weak.lock()) self->recoverIfStillSuspended(id, settings);
                        });
                    }
                });
        }
        return false;
    }
    recoverMonitoring(session, settings);
    return true;
}

// Rechecks everything when it runs: the same session, a recovery run still at full length and a
// still-suspended state. A bad sample or a missing shoulder in between would have reset the run.
void SessionService::recoverIfStillSuspended(const QUuid& sessionId, const UserSettings& settings) {
    pendingMonitoringRecoveryWorkItem_.reset();
    const auto current = currentSession();
    if (!current) return;
    if (current->id == sessionId && consecutiveRecoveryCount_ >= goodSamplesToRecover &&
        isState(SessionState::Kind::monitoringSuspended)) {
        recoverMonitoring(*current, settings);
    }
}

// Recovery opens a new grace window and clears the suspension time. After a notInFrame suspension
// an automatic recalibration is forced, which starts a warmup only if a recalibration actually
// begins; otherwise only a warmup starts.
void SessionService::recoverMonitoring(const Session& session, const UserSettings& settings) {
    setState(SessionState::active(session));
    QVariantMap properties{{QStringLiteral("monitoring_session_id"), sessionIdText(session)},
                           {QStringLiteral("previous_reason"), eventText(lastSuspensionReason_)},
                           {QStringLiteral("detection_backend"), analysisService_->currentBackend().rawValue()}};
    analyticsService_->track(QStringLiteral("monitoring_recovered"), properties);
    suspensionGraceEndsAt_ = now().addMSecs(qint64(graceSeconds * 1000));
    consecutiveRecoveryCount_ = 0;
    clearPendingMonitoringRecovery();
    if (lastSuspensionReason_ == MonitoringSuspensionReason::notInFrame) {
        evaluateMiniRecalibration(settings, true);
    } else {
        alertService_->startWarmup(warmupSeconds);
    }
}

// ---- recalibration, calibration, permission, backend, sleep ----

void SessionService::evaluateMiniRecalibration(const UserSettings& settings, bool force) {
    // Runs only in an active session with no automatic recalibration in progress. A recalibration
    // is due when forced, when no calibration time is known, or once recalibrationIntervalSeconds
    // have passed since the last one.
    if (!currentSession() || !isState(SessionState::Kind::active)) return;
    if (calibrationService_->isAutoRecalibrating()) return;
    const bool due = force || !lastSuccessfulCalibrationAt_ ||
                     secondsBetween(*lastSuccessfulCalibrationAt_, now()) >= recalibrationIntervalSeconds;
    if (!due) return;
    std::weak_ptr<SessionService> weak = weak_from_this();
    const bool started = calibrationService_->startAutoRecalibration([weak](const CalibrationResult&) {
        auto self = weak.lock();
        if (!self) return;
        self->onMain([weak] {
            if (auto self = weak.lock()) self->handleMiniRecalibrationFinished();
        });
    });
    // A refused start shows no prompt and starts no warmup; the check repeats with the next stored
    // sample.
    if (!started) return;
    alertService_->startWarmup(warmupSeconds);
    alertService_->showMiniRecalibrationPrompt(settings, miniRecalibrationSeconds);
}

void SessionService::handleMiniRecalibrationFinished() {
    const auto baseline = reloadActiveBaseline();
    // The new time is the baseline's creation time, or now if the store has none, so the interval
    // restarts either way.
    lastSuccessfulCalibrationAt_ = baseline ? baseline->createdAt : now();
    alertService_->dismissMiniRecalibrationPrompt();
}

void SessionService::handleCalibrationStateChange(const CalibrationState& state) {
    // Only the idle calibration state matters. From uncalibrated, a found baseline moves the
    // service to idle. In any other state the baseline time is only refreshed, or cleared when the
    // store has no baseline.
    if (state.kind != CalibrationState::Kind::idle) return;
    if (isState(SessionState::Kind::uncalibrated)) {
        const auto baseline = reloadActiveBaseline();
        if (!baseline) return;
        lastSuccessfulCalibrationAt_ = baseline->createdAt;
        setState(SessionState::idle());
        return;
    }
    const auto baseline = reloadActiveBaseline();
    lastSuccessfulCalibrationAt_ = baseline ? std::optional(baseline->createdAt) : std::nullopt;
}

void SessionService::handleCameraPermissionChange(CameraAuthorizationStatus status) {
    // Lost access stops a running session first, then sets the denied state. Regained access
    // leaves the denied state for idle or uncalibrated. notDetermined changes nothing.
    if (isAccessMissing(status)) {
        if (currentSession()) stopSession();
        setState(SessionState::cameraPermissionDenied());
    } else if (status == CameraAuthorizationStatus::authorized) {
        if (isState(SessionState::Kind::cameraPermissionDenied)) setStateByBaseline();
    }
}

void SessionService::applyDetectionBackendSetting(DetectionBackend requested) {
    // Nothing happens when the target is unavailable or already current. Because
    // effectiveBackend() maps every request to best, this method acts only while the current
    // backend is not best.
    const DetectionBackend target = effectiveBackend(requested);
    if (!analysisService_->isBackendAvailable(target)) return;
    if (analysisService_->currentBackend() == target) return;

    const auto baseline = reloadActiveBaseline();
    analysisService_->setCurrentBackend(target);
    calibrationService_->setDetectionBackend(target);
    resetCounters();
    clearPendingMonitoringRecovery();
    suspensionGraceEndsAt_ = now().addMSecs(qint64(graceSeconds * 1000));
    // Without a baseline there is nothing to invalidate, and monitoring goes on after a warmup.
    if (!baseline) {
        alertService_->startWarmup(warmupSeconds);
        return;
    }
    // The stored calibration was made for the other backend.
    if (currentSession()) stopSession();
    // Each cleanup step swallows its store error so the later steps still run. The service ends
    // uncalibrated, or in the camera-denied state if access is missing.
    try {
        storage_->deactivateCalibrationBaselines();
    } catch (const std::exception&) {
    }
    try {
        storage_->deleteCalibrationMetricProfiles(baseline->id);
    } catch (const std::exception&) {
    }
    calibrationService_->resetCalibration();
    {
        std::lock_guard lock(gateMutex_);
        cachedBaseline_.reset();
    }
    setState(isAccessMissing(cameraService_->authorizationStatus()) ? SessionState::cameraPermissionDenied()
                                                                    : SessionState::uncalibrated());
}

void SessionService::handleSystemWillSleep() {
    const auto current = currentSession();
    if (!current) return;
    // Sleep pauses and marks only an active or suspended session, so a session the user paused
    // stays paused after wake.
    if (isState(SessionState::Kind::active) || isState(SessionState::Kind::monitoringSuspended)) {
        performPause(*current);
        pausedBySleep_ = true;
    }
}

void SessionService::handleSystemDidWake() {
    if (!pausedBySleep_) return;
    pausedBySleep_ = false;
    // Read before resumeSession() changes the state. The notice needs a resumable session before
    // the call and an active one after it.
    const bool willResume = currentSession() && isState(SessionState::Kind::paused);
    resumeSession();
    // Announced only when the wake really brought the session back.
    if (willResume && isState(SessionState::Kind::active)) notificationCenter_->post(sessionAutoResumedFromSleepNotification);
}

void SessionService::handleCameraFrameStall() {
    if (!currentSession()) return;
    // A frame stall ends the session outright; a paused session is left alone.
    if (isState(SessionState::Kind::active) || isState(SessionState::Kind::monitoringSuspended)) stopSession();
}

}  // namespace alignetta
