#pragma once

#include "monitoring/SessionService.h"

#include <atomic>
#include <functional>
#include <vector>

namespace alignetta::test {

// A session service for the application state and view tests: the test sends
// states, samples and snapshots through the public subjects, and reads which
// operations were called. Header-only; include it from tests that link the
// monitoring library.
class FakeSessionService final : public SessionServiceProtocol {
public:
    explicit FakeSessionService(SessionState initial = SessionState::uncalibrated()) : state(std::move(initial)) {}

    std::optional<Session> currentSession() const override { return state.value().session; }
    DetectionBackend currentBackend() const override { return backend; }
    SessionState sessionState() const override { return state.value(); }
    Publisher<SessionState> sessionStatePublisher() const override { return state; }
    Publisher<PostureSample> latestSamplePublisher() const override { return samples; }
    Publisher<LiveAnalysisSnapshot> liveSnapshotPublisher() const override { return snapshots; }
    bool debugModeActive() const override { return debugMode; }
    void setDebugModeActive(bool active) override { debugMode = active; }
    Publisher<DebugMetricSnapshot> debugMetricsPublisher() const override { return debugMetrics; }
    PixelBuffer latestPixelBuffer() const override { return latestFrame; }
    // Throws `startFailure` when set, else runs `onStart` (which may throw too).
    void startSession() override {
        ++starts;
        if (startFailure) throw SessionServiceFailure(*startFailure);
        if (onStart) onStart();
    }
    void stopSession() override { ++stops; }
    void pauseSession() override { ++pauses; }
    void resumeSession() override { ++resumes; }
    void recheckCameraPermission() override {}
    void applyDetectionBackendSetting(DetectionBackend backend) override { appliedBackends.push_back(backend); }
    // Asked off the main thread by AppState's pose model check.
    bool isBackendAvailable(DetectionBackend) override {
        ++availabilityChecks;
        return backendsAvailable;
    }
    void setLiveViewVisible(bool visible) override { liveViewVisible = visible; }
    MonitoringSuspensionReason lastSuspensionReason() const override { return suspensionReason; }

    CurrentValueSubject<SessionState> state;
    PassthroughSubject<PostureSample> samples;
    PassthroughSubject<LiveAnalysisSnapshot> snapshots;
    PassthroughSubject<DebugMetricSnapshot> debugMetrics;
    PixelBuffer latestFrame;
    DetectionBackend backend = DetectionBackend::best;
    std::function<void()> onStart;
    std::vector<DetectionBackend> appliedBackends;
    std::optional<SessionServiceError> startFailure;  // thrown by startSession
    MonitoringSuspensionReason suspensionReason = MonitoringSuspensionReason::notInFrame;
    bool debugMode = false;
    bool liveViewVisible = false;
    int starts = 0;
    int stops = 0;
    int pauses = 0;
    int resumes = 0;
    std::atomic<bool> backendsAvailable{true};
    std::atomic<int> availabilityChecks{0};
};

}  // namespace alignetta::test
