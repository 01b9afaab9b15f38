/*
 * Test doubles for the services a monitoring session depends on: camera, pose analysis,
 * calibration, recording store, analytics and the sleep monitor. The camera, calibration, store
 * and analytics fakes share one CallLog and append a string for each call whose order matters, so
 * a test reads one sequence across services and narrows it with filtered(). Tests set public
 * fields on each fake beforehand to choose its answers, such as authorization status, start
 * errors, queued analysis outcomes or failing store calls. Afterwards they read counts, last
 * arguments and requested cadences from the same fakes. Public subjects let a test push frames,
 * permission changes, stalls, calibration states and sleep transitions into the service under
 * test, while FakeAnalysis and FakeSleepMonitor write nothing to the log.
 */
#pragma once

// Fakes of the services around the monitoring session. Each writes what is
// done to it into one shared call log, so that tests can check the order of
// steps across services ("camera.stop", "store.flushSamples", "event
// monitoring_session_ended", ...).
#include "RecordingStore.h"
#include "engine/CalibrationService.h"
#include "engine/CameraService.h"
#include "engine/PostureAnalysisService.h"
#include "online/Analytics.h"
#include "platform/Subjects.h"
#include "platform/SystemSleepMonitor.h"

#include <QStringList>

#include <deque>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace alignetta::test {

// A list of call strings that grows only through add() and empties only through clear(); every
// access to calls_ holds mutex_, so fakes called from an analysis thread and the main thread can
// log at the same time.
class CallLog {
public:
    void add(const QString& call) {
        std::lock_guard lock(mutex_);
        calls_.append(call);
    }
    // Returns a copy taken under the lock, so callers iterate without holding the mutex while
    // other threads keep logging.
    QStringList calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // The calls that start with one of the prefixes, in order.
    QStringList filtered(const QStringList& prefixes) const {
        QStringList result;
        // Takes one snapshot through calls() and matches without the lock; for example, prefixes
        // {"camera."} over ["store.saveSession", "camera.start"] give ["camera.start"].
        for (const QString& call : calls()) {
            for (const QString& prefix : prefixes) {
                if (call.startsWith(prefix)) {
                    result.append(call);
                    // Stops at the first matching prefix, so a call that matches both "store." and
                    // "store.flushSamples" is appended once, not twice.
                    break;
                }
            }
        }
        return result;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

private:
    // Mutable so that the const readers calls() and filtered() can still lock it.
    mutable std::mutex mutex_;
    QStringList calls_;
};

class FakeCamera final : public CameraServiceProtocol {
public:
    explicit FakeCamera(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}

    // What authorizationStatus() answers and what refreshPermissionStatus() sends on
    // `permissions`; change it before a refresh to act out a grant or a denial.
    CameraAuthorizationStatus status = CameraAuthorizationStatus::authorized;
    // When set, start() still logs "camera.start" but leaves `running` false and returns this
    // error; when empty, start succeeds.
    std::optional<CameraServiceError> startError;
    // Work that afterPendingRequests was given, run by settle().
    std::vector<std::function<void()>> pendingAfterRequests;

    Publisher<PixelBuffer> framePublisher() const override { return frames; }
    // Records the cadence asked for; the frames in between are never decoded by a real camera.
    Publisher<PixelBuffer> framesAtCadence(std::chrono::milliseconds cadence,
                                           std::shared_ptr<Scheduler> scheduler) const override {
        // The method is const, hence the mutable vector; each resubscription appends, so a test
        // sees the sequence, e.g. 500, 200, 500 ms.
        requestedCadences.push_back(cadence);
        // The frames themselves come from the base class's own framesAtCadence, so only the
        // recording is fake here.
        return CameraServiceProtocol::framesAtCadence(cadence, std::move(scheduler));
    }
    CameraAuthorizationStatus authorizationStatus() const override { return status; }
    Publisher<CameraAuthorizationStatus> permissionPublisher() const override { return permissions; }
    bool isRunning() const override { return running; }
    std::optional<CameraServiceError> start() override {
        log_->add(QStringLiteral("camera.start"));
        // `running` becomes true only when no start error is configured.
        if (!startError) running = true;
        return startError;
    }
    void stop() override {
        log_->add(QStringLiteral("camera.stop"));
        running = false;
    }
    void pause() override {
        log_->add(QStringLiteral("camera.pause"));
        running = false;
    }
    void resume() override {
        log_->add(QStringLiteral("camera.resume"));
        running = true;
    }
    void refreshPermissionStatus() override {
        log_->add(QStringLiteral("camera.refreshPermissionStatus"));
        // Sends the current `status` to permissionPublisher() subscribers, which is how a recheck
        // learns the new status.
        permissions.send(status);
    }
    Publisher<std::chrono::milliseconds> frameStallPublisher() const override { return stalls; }
    // Only queues the work; nothing runs until a test calls settle().
    void afterPendingRequests(std::function<void()> fn) override { pendingAfterRequests.push_back(std::move(fn)); }
    void settle() {
        // std::exchange empties the queue before running it, so work that queues more work lands
        // in the fresh vector for the next settle() instead of growing the one being iterated.
        auto work = std::exchange(pendingAfterRequests, {});
        for (auto& fn : work) fn();
    }

    bool running = false;
    PassthroughSubject<PixelBuffer> frames;
    mutable std::vector<std::chrono::milliseconds> requestedCadences;
    PassthroughSubject<CameraAuthorizationStatus> permissions;
    PassthroughSubject<std::chrono::milliseconds> stalls;

private:
    std::shared_ptr<CallLog> log_;
};

// Analyses answer from a queue of outcomes (thread-safe); an empty queue
// gives `defaultOutcome`.
class FakeAnalysis final : public PostureAnalysisServiceProtocol {
public:
    // Guarded by mutex_ inside currentBackend and setCurrentBackend, although tests also write it
    // directly as a plain field.
    DetectionBackend backend = DetectionBackend::best;
    // Every listed backend starts available; isBackendAvailable uses std::map's operator[], so a
    // backend missing from the map is inserted and answers false.
    std::map<DetectionBackend::Value, bool> available{
        {DetectionBackend::standard, true}, {DetectionBackend::best, true}, {DetectionBackend::mediaPipePose, true}};

    DetectionBackend currentBackend() const override {
        std::lock_guard lock(mutex_);
        return backend;
    }
    void setCurrentBackend(DetectionBackend value) override {
        std::lock_guard lock(mutex_);
        backend = value;
        // Records every write made through the protocol, which lets tests tell the service's
        // writes from direct sets of `backend`.
        backendWrites.push_back(value);
    }
    bool isBackendAvailable(DetectionBackend value) override { return available[value]; }

    FrameAnalysisOutcome analyzeFrame(const PixelBuffer&, const CalibrationBaseline& baseline, const UserSettings&,
                                      bool debugModeActive,
                                      const std::optional<CalibrationMetricProfile>&) override {
        std::lock_guard lock(mutex_);
        // The count, baseline id and debug flag are recorded before an outcome is chosen, so they
        // update even when the default outcome answers.
        ++analysisCount;
        lastBaselineId = baseline.id;
        lastDebugFlag = debugModeActive;
        // An empty queue is left empty and answers `defaultOutcome`; queued outcomes are handed
        // out first in, first out.
        if (outcomes.empty()) return defaultOutcome;
        auto outcome = outcomes.front();
        outcomes.pop_front();
        return outcome;
    }

    void push(FrameAnalysisOutcome outcome) {
        std::lock_guard lock(mutex_);
        outcomes.push_back(std::move(outcome));
    }

    // A vision-request failure unless a test replaces it, so a frame with no scripted outcome
    // counts as a failed analysis.
    FrameAnalysisOutcome defaultOutcome = PostureAnalysisError::visionRequestFailed(QStringLiteral("no outcome"));
    std::vector<DetectionBackend> backendWrites;
    int analysisCount = 0;
    QUuid lastBaselineId;
    bool lastDebugFlag = false;

private:
    mutable std::mutex mutex_;
    std::deque<FrameAnalysisOutcome> outcomes;
};

class FakeCalibration final : public CalibrationServiceProtocol {
public:
    explicit FakeCalibration(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}

    // Set only by an accepted startAutoRecalibration; the fake itself never clears it.
    bool autoRecalibrating = false;
    // What startAutoRecalibration answers; when false with `failToStart`, the
    // completion is called with a failure first (the camera cannot start).
    bool acceptAutoRecalibration = true;
    // Checked before acceptAutoRecalibration: the completion runs at once with a cameraUnavailable
    // failure and the call answers false, whatever acceptAutoRecalibration holds.
    bool failToStart = false;
    // The completions of accepted requests, kept so a test can call one later to finish the
    // recalibration with a result of its choice.
    std::vector<AutoRecalibrationCompletion> completions;
    int resetCount = 0;
    DetectionBackend backend = DetectionBackend::standard;

    // Reads the subject's current value, so sending on `states` also changes what state() answers.
    CalibrationState state() const override { return states.value(); }
    Publisher<CalibrationState> statePublisher() const override { return states; }
    std::optional<CalibrationMetricProfile> activeMetricProfile() const override { return std::nullopt; }
    DetectionBackend detectionBackend() const override { return backend; }
    void setDetectionBackend(DetectionBackend value) override { backend = value; }
    bool isAutoRecalibrating() const override { return autoRecalibrating; }
    std::optional<CalibrationError> startCalibration() override { return std::nullopt; }
    bool startAutoRecalibration(AutoRecalibrationCompletion completion) override {
        log_->add(QStringLiteral("calibration.startAutoRecalibration"));
        if (failToStart) {
            completion(CalibrationResult(CalibrationFailure(CalibrationError::cameraUnavailable())));
            return false;
        }
        if (!acceptAutoRecalibration) return false;
        autoRecalibrating = true;
        completions.push_back(std::move(completion));
        return true;
    }
    // Always fails with cameraUnavailable.
    CalibrationResult saveCalibration() override {
        return CalibrationResult(CalibrationFailure(CalibrationError::cameraUnavailable()));
    }
    void cancelCalibration() override {}
    void resetCalibration() override {
        log_->add(QStringLiteral("calibration.reset"));
        ++resetCount;
    }

    // Starts at idle; the service receives this value on its first main-thread turn after
    // subscribing.
    CurrentValueSubject<CalibrationState> states{CalibrationState::idle()};

private:
    std::shared_ptr<CallLog> log_;
};

// A store that keeps sessions, samples and baselines in memory.
class SessionStore final : public RecordingStore {
public:
    explicit SessionStore(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}

    // When set, saveSession logs first and then throws databaseUnavailable, so the log shows the
    // attempt even though no row is stored.
    bool failSaveSession = false;
    // When set, each read is counted before it throws, so failed reads still show up in reads().
    bool failBaselineRead = false;
    std::optional<CalibrationBaseline> baseline;
    // Keyed by session id; saveSession and updateSession both overwrite, so the map holds the
    // latest version of each row.
    std::map<QUuid, Session> sessions;
    std::vector<PostureSample> samples;
    int baselineReads = 0;
    std::vector<QUuid> deletedProfiles;

    void saveSession(const Session& session) override {
        log_->add(QStringLiteral("store.saveSession"));
        if (failSaveSession) throw StorageError::databaseUnavailable();
        sessions[session.id] = session;
    }
    void updateSession(const Session& session) override {
        log_->add(QStringLiteral("store.updateSession"));
        sessions[session.id] = session;
    }
    // Samples are kept but not logged; only flushSamples appears in the call log.
    void appendSample(const PostureSample& sample) override { samples.push_back(sample); }
    void flushSamples() override { log_->add(QStringLiteral("store.flushSamples")); }
    std::optional<CalibrationBaseline> activeCalibrationBaseline() override {
        std::lock_guard lock(mutex_);
        ++baselineReads;
        if (failBaselineRead) throw StorageError::databaseUnavailable();
        return baseline;
    }
    // Logs first, then clears the baseline under the lock, so the next activeCalibrationBaseline()
    // answers empty.
    void deactivateCalibrationBaselines() override {
        log_->add(QStringLiteral("store.deactivateCalibrationBaselines"));
        std::lock_guard lock(mutex_);
        baseline.reset();
    }
    void deleteCalibrationMetricProfiles(const QUuid& id) override {
        log_->add(QStringLiteral("store.deleteCalibrationMetricProfiles"));
        deletedProfiles.push_back(id);
    }
    // Writes the baseline under the same lock as the reads; tests use it instead of the field once
    // the service may read from another thread.
    void setBaseline(std::optional<CalibrationBaseline> value) {
        std::lock_guard lock(mutex_);
        baseline = std::move(value);
    }
    // Locked read of the counter that activeCalibrationBaseline increments.
    int reads() {
        std::lock_guard lock(mutex_);
        return baselineReads;
    }

private:
    std::shared_ptr<CallLog> log_;
    std::mutex mutex_;
};

// Keeps every tracked event with its properties and mirrors each into the call log as "event
// <name>", so tests can check events against store and camera steps.
class RecordingAnalytics final : public AnalyticsTracking {
public:
    explicit RecordingAnalytics(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}

    void track(const QString& event, const QVariantMap& properties = {}) override {
        // Logged before storing, with the "event " prefix that filtered({"event "}) matches.
        log_->add(QStringLiteral("event ") + event);
        std::lock_guard lock(mutex_);
        events_.emplace_back(event, properties);
    }
    std::vector<std::pair<QString, QVariantMap>> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // Event names in the order they were tracked, duplicates included.
    QStringList names() const {
        QStringList result;
        for (const auto& [name, properties] : events()) result.append(name);
        return result;
    }
    // The properties of the last event of that name (empty when none).
    QVariantMap last(const QString& name) const {
        const auto all = events();
        // Scans from the newest event backwards, so repeated events answer with their latest
        // properties.
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            if (it->first == name) return it->second;
        }
        return {};
    }
    void clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }

private:
    std::shared_ptr<CallLog> log_;
    mutable std::mutex mutex_;
    std::vector<std::pair<QString, QVariantMap>> events_;
};

// Has no log; tests send sleep transitions through `subject`.
class FakeSleepMonitor final : public SystemSleepMonitor {
public:
    Publisher<SleepTransition> transitions() const override { return subject; }
    PassthroughSubject<SleepTransition> subject;
};

}  // namespace alignetta::test
