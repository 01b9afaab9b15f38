#pragma once

// A session service over fakes, with one manual clock for time, the main
// thread, the frame throttle and the analysis: tests move time with advance()
// and every queued step runs inside it, in order.
#include "RecordingPanelFactory.h"
#include "SessionFakes.h"
#include "monitoring/AlertService.h"
#include "monitoring/SessionService.h"
#include "platform/NotificationCenter.h"
#include "storage/SettingsService.h"

#include <chrono>
#include <memory>

namespace alignetta::test {

using namespace std::chrono_literals;

inline TrackedJoint joint(TrackedJoint::Kind kind, double confidence) {
    TrackedJoint result;
    result.kind = kind;
    result.confidence = confidence;
    result.x = 0.5;
    result.y = 0.5;
    return result;
}

// The joints of a frame: both shoulders at `shoulderConfidence` (none at all
// when negative).
inline std::vector<TrackedJoint> jointsWithShoulders(double shoulderConfidence) {
    std::vector<TrackedJoint> joints{joint(TrackedJoint::Kind::nose, 0.9)};
    if (shoulderConfidence >= 0) {
        joints.push_back(joint(TrackedJoint::Kind::leftShoulder, shoulderConfidence));
        joints.push_back(joint(TrackedJoint::Kind::rightShoulder, shoulderConfidence));
    }
    return joints;
}

// One analysed frame: the sample's confidence and strain, and whether both
// shoulders were found.
inline FrameAnalysisResult analysed(double confidence, std::int64_t strain = 20, bool shoulders = true) {
    FrameAnalysisResult result;
    result.sample.id = QUuid::createUuid();
    result.sample.timestamp = QDateTime::currentDateTimeUtc();
    result.sample.postureStrain = strain;
    result.sample.severity = SeverityLevel::forStrain(strain);
    result.sample.landmarkConfidence = confidence;
    result.snapshot.sample = result.sample;
    result.snapshot.landmarks = jointsWithShoulders(shoulders ? 0.9 : -1);
    result.snapshot.signalQuality = signalQualityForConfidence(confidence);
    return result;
}

inline FrameAnalysisOutcome failedAnalysis() {
    return PostureAnalysisError::visionRequestFailed(QStringLiteral("detector failed"));
}

struct SessionFixture {
    SessionFixture() { store->baseline = baselineAged(30min); }

    CalibrationBaseline baselineAged(std::chrono::minutes age) const {
        CalibrationBaseline baseline;
        baseline.id = QUuid::createUuid();
        baseline.createdAt = clock->now().addSecs(-qint64(age.count()) * 60);
        baseline.setupName = QStringLiteral("Default");
        return baseline;
    }

    // Builds the service (and the alert service) and runs the first
    // main-thread turn, where the calibration state arrives.
    SessionService& make() {
        settings = std::make_shared<SettingsService>(store);
        alerts = std::make_shared<AlertService>(store, AlertService::Dependencies{clock, clock, panels});
        SessionService::Dependencies dependencies;
        dependencies.clock = clock;
        dependencies.mainScheduler = clock;
        dependencies.frameScheduler = clock;
        dependencies.analysisScheduler = analysisQueue ? analysisQueue : clock;
        dependencies.sleepMonitor = realSleepMonitor ? realSleepMonitor : std::static_pointer_cast<SystemSleepMonitor>(sleep);
        dependencies.notificationCenter = &center;
        service = SessionService::create(camera, analysis, alerts, store, settings, calibration, analytics,
                                         dependencies);
        stateSubscription = service->sessionStatePublisher().subscribe(
            [this](const SessionState& state) { states.push_back(state.kind); });
        resumedNotices = center.addObserver(sessionAutoResumedFromSleepNotification, [this] { ++resumedNoticeCount; });
        clock->runDue();
        return *service;
    }

    void start() {
        service->startSession();
        clock->runDue();
    }

    // One camera frame analysed with `outcome`, then the rest of the cadence
    // interval, so that the next frame goes straight through the throttle.
    void frame(FrameAnalysisOutcome outcome, std::chrono::milliseconds interval = 500ms) {
        analysis->push(std::move(outcome));
        camera->frames.send(PixelBuffer::create(8, 8));
        clock->runDue();
        clock->advance(interval);
    }
    void frames(int count, const FrameAnalysisOutcome& outcome, std::chrono::milliseconds interval = 500ms) {
        for (int i = 0; i < count; ++i) frame(outcome, interval);
    }

    void setCadence(std::int64_t cadenceMs) {
        UserSettings value = settings->settings();
        value.inferenceCadenceMs = cadenceMs;
        settings->update(value);
    }

    SessionState::Kind state() const { return service->sessionState().kind; }
    QDateTime warmupEndsAt() const { return alerts->warmupEndsAt(); }

    std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>();
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    std::shared_ptr<FakeCamera> camera = std::make_shared<FakeCamera>(log);
    std::shared_ptr<FakeAnalysis> analysis = std::make_shared<FakeAnalysis>();
    std::shared_ptr<SessionStore> store = std::make_shared<SessionStore>(log);
    std::shared_ptr<FakeCalibration> calibration = std::make_shared<FakeCalibration>(log);
    std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>(log);
    std::shared_ptr<RecordingPanelFactory> panels = std::make_shared<RecordingPanelFactory>(clock);
    std::shared_ptr<FakeSleepMonitor> sleep = std::make_shared<FakeSleepMonitor>();
    // Set before make() to use a real monitor instead of `sleep`.
    std::shared_ptr<SystemSleepMonitor> realSleepMonitor;
    NotificationCenter center;
    // Set before make() to hold analyses until a test runs them.
    std::shared_ptr<ManualScheduler> analysisQueue;
    std::shared_ptr<SettingsService> settings;
    std::shared_ptr<AlertService> alerts;
    std::shared_ptr<SessionService> service;
    std::vector<SessionState::Kind> states;
    Cancellable stateSubscription;
    Cancellable resumedNotices;
    int resumedNoticeCount = 0;
};

}  // namespace alignetta::test
