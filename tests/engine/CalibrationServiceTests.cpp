// CalibrationService with a scripted camera and detector, an injected clock
// and a real store on a temporary file. Frames carry a marker that tells the
// detector what it "sees".
#include "engine/CalibrationService.h"
#include "engine/PoseModelNotice.h"

#include "PostureFixtures.h"

#include "storage/StoreFileFixture.h"
#include "support/TestMain.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <condition_variable>
#include <set>

using namespace alignetta;
using Kind = TrackedJoint::Kind;
using StateKind = CalibrationState::Kind;
using namespace std::chrono_literals;

namespace {

// The value written into a frame's first byte; ScriptedDetector switches on it to decide what it
// "sees".
enum Marker : std::uint8_t { person = 1, nobody = 2, failing = 3, faintPerson = 4 };

PixelBuffer frame(Marker marker) {
    // Only byte 0 is set; the detector reads nothing else, so the frame size does not matter.
    PixelBuffer buffer = PixelBuffer::create(64, 48);
    buffer.data()[0] = marker;
    return buffer;
}

using fixtures::joint;

// Gives five fixed joints for a person (confidence 0.9) or a faint person (0.26), throws for a
// failing frame and returns no joints for anything else.
class ScriptedDetector final : public PoseDetector {
public:
    bool isAvailable() const override { return available; }
    std::vector<TrackedJoint> detect(const PixelBuffer& frame) override {
        {
            std::unique_lock lock(mutex);
            // Blocks while close() is in effect; the count is taken under the same lock.
            opened.wait(lock, [this] { return !closed; });
            ++detections;
        }
        switch (frame.data()[0]) {
        case person:
        case faintPerson: {
            // FaintPersonFailsWithLowConfidence expects this 0.26 back as the average confidence
            // in its lowConfidence error.
            const double c = frame.data()[0] == person ? 0.9 : 0.26;
            // The nose sits above the ears and the ears above the shoulders in y; the ears are 0.2
            // apart and the shoulders 0.4.
            return {joint(Kind::nose, 0.5, 0.6, c), joint(Kind::leftEar, 0.6, 0.62, c),
                    joint(Kind::rightEar, 0.4, 0.62, c), joint(Kind::leftShoulder, 0.7, 0.3, c),
                    joint(Kind::rightShoulder, 0.3, 0.3, c)};
        }
        case failing: throw std::runtime_error("detection failed");
        default: return {};
        }
    }
    // While closed, detection waits (an analysis that is still running).
    void close() {
        std::lock_guard lock(mutex);
        closed = true;
    }
    void open() {
        {
            std::lock_guard lock(mutex);
            closed = false;
        }
        // Waiters are woken after the lock is released, so they can take it at once.
        opened.notify_all();
    }

    std::mutex mutex;
    std::condition_variable opened;
    bool closed = false;
    int detections = 0;
    // Setting this false makes startCalibration fail with poseModelUnavailable before the camera
    // starts.
    bool available = true;
};

// Permission is always authorized; start() counts each call and, when startError is set, returns
// it without marking the camera running.
class FakeCamera final : public CameraServiceProtocol {
public:
    Publisher<PixelBuffer> framePublisher() const override { return frames; }
    CameraAuthorizationStatus authorizationStatus() const override { return CameraAuthorizationStatus::authorized; }
    Publisher<CameraAuthorizationStatus> permissionPublisher() const override { return permissions; }
    bool isRunning() const override { return running; }
    std::optional<CameraServiceError> start() override {
        ++starts;
        if (startError) return startError;
        running = true;
        return std::nullopt;
    }
    void stop() override {
        ++stops;
        running = false;
    }
    void pause() override {}
    void resume() override {}
    void refreshPermissionStatus() override {}

    // Tests push frames into the service through send() on this subject.
    PassthroughSubject<PixelBuffer> frames;
    PassthroughSubject<CameraAuthorizationStatus> permissions;
    bool running = false;
    int starts = 0;
    int stops = 0;
    std::optional<CameraServiceError> startError;
};

// The real store, with calibration writes that can be made to fail and a
// record of the calibration calls in order.
class RecordingStore final : public StorageService {
public:
    using StorageService::StorageService;

    void saveCalibrationBaseline(const CalibrationBaseline& baseline) override {
        step("saveCalibrationBaseline");
        StorageService::saveCalibrationBaseline(baseline);
    }
    void deactivateCalibrationBaselines() override {
        step("deactivateCalibrationBaselines");
        StorageService::deactivateCalibrationBaselines();
    }
    std::optional<CalibrationBaseline> activeCalibrationBaseline() override {
        step("activeCalibrationBaseline");
        return StorageService::activeCalibrationBaseline();
    }
    void activateCalibrationBaseline(const QUuid& id) override {
        step("activateCalibrationBaseline");
        StorageService::activateCalibrationBaseline(id);
    }
    void saveCalibrationMetricProfile(const CalibrationMetricProfile& profile) override {
        step("saveCalibrationMetricProfile");
        StorageService::saveCalibrationMetricProfile(profile);
    }
    void deleteCalibrationMetricProfiles(const QUuid& calibrationId) override {
        step("deleteCalibrationMetricProfiles");
        StorageService::deleteCalibrationMetricProfiles(calibrationId);
    }

    // Each overridden call is appended in order, including calls that then fail.
    std::vector<std::string> calls;
    std::set<std::string> failing;

private:
    // The name is recorded before the throw, so a failing step still appears in calls.
    void step(const std::string& name) {
        calls.push_back(name);
        if (failing.count(name)) throw DatabaseError::sqlite(13, QStringLiteral("database or disk is full"));
    }
};

struct Fixture {
    // The state subscription collects every published state; CameraThatCannotStartFailsTheCapture
    // expects an idle state first.
    explicit Fixture(DetectionBackend backend = DetectionBackend::standard) {
        service = CalibrationService::create(camera, store, {detector, clock, clock, clock});
        service->setDetectionBackend(backend);
        subscription = service->statePublisher().subscribe([this](const CalibrationState& state) {
            states.push_back(state);
        });
    }

    // Shows the camera one frame, lets the throttle pass it and waits until
    // the manual check of it is done.
    void show(Marker marker, std::chrono::milliseconds step) {
        // Same order as step() in the end-to-end tests: frame, clock past the throttle, inference
        // queue drained, posted results delivered.
        camera->frames.send(frame(marker));
        clock->advance(step);
        CalibrationService::inferenceQueue()->sync([] {});
        QCoreApplication::sendPostedEvents();
    }
    bool waitFor(StateKind kind) {
        // Polls the service state with a real-time limit of 20000 ms.
        return test::processEventsUntil([&] { return service->state().kind == kind; }, 20000);
    }

    test::StoreFileFixture storeFiles;
    // The store opens the fixture's temporary database, which storeFiles, declared earlier, has
    // already set up.
    std::shared_ptr<RecordingStore> store = std::make_shared<RecordingStore>(storeFiles.databasePath, storeFiles.defaults);
    std::shared_ptr<FakeCamera> camera = std::make_shared<FakeCamera>();
    std::shared_ptr<ScriptedDetector> detector = std::make_shared<ScriptedDetector>();
    std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>();
    std::shared_ptr<CalibrationService> service;
    std::vector<CalibrationState> states;
    Cancellable subscription;
};

// A stored baseline and profile to stand for an earlier calibration.
CalibrationPair storeEarlierCalibration(StorageServiceProtocol& store) {
    // Written straight to the store without the service; the failing-deactivation case later
    // expects this baseline to be the active one.
    CalibrationBaseline baseline;
    baseline.id = QUuid::createUuid();
    baseline.createdAt = QDateTime::fromMSecsSinceEpoch(1'600'000'000'000, Qt::UTC);
    baseline.setupName = QStringLiteral("Default");
    baseline.confidenceAverage = 0.8;
    store.saveCalibrationBaseline(baseline);
    CalibrationMetricProfile profile;
    profile.id = QUuid::createUuid();
    profile.calibrationId = baseline.id;
    profile.capturedAt = baseline.createdAt;
    store.saveCalibrationMetricProfile(profile);
    return {baseline, profile};
}

}  // namespace

TEST(CalibrationService, ManualCaptureCountsQualifiedTimeAndKeepsTheLastFiveSeconds) {
    Fixture f;
    // Starting a manual capture starts the camera once and publishes capturing with a 10 s total.
    ASSERT_EQ(f.service->startCalibration(), std::nullopt);
    EXPECT_EQ(f.camera->starts, 1);
    ASSERT_FALSE(f.states.empty());
    EXPECT_EQ(f.states.back().kind, StateKind::capturing);
    EXPECT_DOUBLE_EQ(f.states.back().totalSeconds, 10);

    // Every 100 ms a qualified frame: the first adds nothing, each later one 0.1 s.
    for (int i = 1; i <= 100; ++i) {
        f.show(person, 100ms);
        ASSERT_EQ(f.service->state().kind, StateKind::capturing) << i;
        // Frame i is shown after i times 100 ms; the first qualified frame only starts the run, so
        // elapsed is (i - 1) * 0.1, e.g. 9.9 s at i = 100.
        EXPECT_NEAR(f.service->state().elapsedSeconds, (i - 1) * 0.1, 1e-9) << i;
        // Frames are kept once 5 s have accumulated (from the 51st on).
        EXPECT_EQ(f.service->state().framesCollected, std::max(0, i - 50)) << i;
    }
    // The 101st frame brings elapsed to 10.0 s; frames 51 to 101 were kept, which is the 51
    // captured frames checked below.
    f.show(person, 100ms);  // 10 s reached: the capture finishes
    ASSERT_TRUE(f.waitFor(StateKind::ready));
    const CalibrationState ready = f.service->state();
    EXPECT_EQ(ready.profile->framesCaptures, 51);
    EXPECT_DOUBLE_EQ(ready.profile->durationSeconds, 10);
    EXPECT_NEAR(ready.baseline->confidenceAverage, 0.9, 1e-12);
    // Under the standard backend the neutral feature is not produced.
    EXPECT_FALSE(ready.baseline->temporalNeutralFeatureJSON.has_value());
    EXPECT_TRUE(f.store->calls.empty());  // nothing stored before the user confirms

    // Frames after the end change nothing.
    f.show(person, 100ms);
    EXPECT_EQ(f.service->state().kind, StateKind::ready);
}

// Time is added only between two qualified frames in a row; a miss or a detector exception keeps
// the total but breaks the run.
TEST(CalibrationService, OnlyConsecutiveQualifiedFramesCount) {
    Fixture f;
    ASSERT_EQ(f.service->startCalibration(), std::nullopt);
    struct Step {
        Marker marker;
        std::chrono::milliseconds after;
        double elapsed;
    };
    // Trace: 0, then +0.3 for the 300 ms gap, then +0.1 = 0.4; nobody and failing hold 0.4; the
    // next person restarts the run at 0.4; the one after adds 0.1 = 0.5.
    for (const Step& s : {Step{person, 100ms, 0}, Step{person, 300ms, 0.3}, Step{person, 100ms, 0.4},
                          Step{nobody, 100ms, 0.4}, Step{failing, 100ms, 0.4}, Step{person, 100ms, 0.4},
                          Step{person, 100ms, 0.5}}) {
        f.show(s.marker, s.after);
        EXPECT_NEAR(f.service->state().elapsedSeconds, s.elapsed, 1e-9);
    }
}

TEST(CalibrationService, CaptureWithoutAPersonNeverEndsUntilCancelled) {
    Fixture f;
    ASSERT_EQ(f.service->startCalibration(), std::nullopt);
    // 150 empty frames and another 60 s of clock time still end nothing: the manual capture has no
    // time limit.
    for (int i = 0; i < 150; ++i) f.show(nobody, 100ms);  // 15 s, no time limit
    f.clock->advance(60s);
    const CalibrationState state = f.service->state();
    EXPECT_EQ(state.kind, StateKind::capturing);
    EXPECT_DOUBLE_EQ(state.elapsedSeconds, 0);
    EXPECT_DOUBLE_EQ(state.totalSeconds, 10);
    EXPECT_EQ(state.framesCollected, 0);
    EXPECT_EQ(f.service->captureMode(), CaptureMode::manual);

    f.service->cancelCalibration();
    EXPECT_EQ(f.service->state().kind, StateKind::idle);
    // Without a session the camera is stopped exactly once on cancel.
    EXPECT_EQ(f.camera->stops, 1);  // no session: the camera goes off
    EXPECT_FALSE(f.service->captureMode().has_value());
    const auto published = f.states.size();
    // After the cancel no further state is published, even after 10 s of clock time.
    f.clock->advance(10s);  // the progress timer is gone
    EXPECT_EQ(f.states.size(), published);
}

TEST(CalibrationService, WithoutAPoseModelNothingStarts) {
    Fixture f;
    f.detector->available = false;
    const auto error = f.service->startCalibration();
    ASSERT_EQ(error, CalibrationError::poseModelUnavailable());
    // The error text equals the pose model notice text.
    EXPECT_EQ(error->description(), poseModelMissingText());
    EXPECT_EQ(f.camera->starts, 0);
    EXPECT_FALSE(f.service->captureMode().has_value());
    EXPECT_EQ(f.service->state().kind, StateKind::idle);
    f.clock->advance(20s);  // no capture is waiting for frames
    EXPECT_EQ(f.service->state().kind, StateKind::idle);
}

TEST(CalibrationService, CameraThatCannotStartFailsTheCapture) {
    Fixture f;
    f.camera->startError = CameraServiceError::permissionDenied;
    EXPECT_EQ(f.service->startCalibration(), CalibrationError::cameraUnavailable());
    // The capturing state carries 0 elapsed, 10 total and 0 frames before failed follows it.
    ASSERT_GE(f.states.size(), 3u);  // idle, capturing (0, 10, 0), failed
    EXPECT_EQ(f.states[f.states.size() - 2].kind, StateKind::capturing);
    EXPECT_EQ(f.states.back().error->calibrationError(), CalibrationError::cameraUnavailable());

    std::optional<CalibrationResult> outcome;
    EXPECT_FALSE(f.service->startAutoRecalibration([&](const CalibrationResult& r) { outcome = r; }));
    // While the failed manual capture is still set up, an automatic start is refused without
    // calling its completion.
    EXPECT_FALSE(outcome.has_value());  // refused: the failed manual capture is still set up

    f.service->cancelCalibration();
    // Once cancelled, the automatic start is refused but reports the camera error at once through
    // its completion.
    EXPECT_FALSE(f.service->startAutoRecalibration([&](const CalibrationResult& r) { outcome = r; }));
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->calibrationError(), CalibrationError::cameraUnavailable());
    EXPECT_FALSE(f.service->isAutoRecalibrating());
    EXPECT_FALSE(f.service->captureMode().has_value());
}

TEST(CalibrationService, ManualCalibrationIsStoredOnlyWhenSaved) {
    Fixture f;
    const CalibrationPair earlier = storeEarlierCalibration(*f.store);
    // Saving with nothing captured is refused with insufficientFrames.
    EXPECT_EQ(f.service->saveCalibration().calibrationError(), CalibrationError::insufficientFrames());  // idle

    ASSERT_EQ(f.service->startCalibration(), std::nullopt);
    for (int i = 0; i <= 100; ++i) f.show(person, 100ms);
    ASSERT_TRUE(f.waitFor(StateKind::ready));
    f.store->calls.clear();
    const CalibrationResult saved = f.service->saveCalibration();
    ASSERT_TRUE(saved.isSuccess());
    // The active baseline is read, all baselines are deactivated, the new baseline and profile are
    // saved, and only then are the earlier profiles deleted.
    EXPECT_EQ(f.store->calls, (std::vector<std::string>{"activeCalibrationBaseline", "deactivateCalibrationBaselines",
                                                         "saveCalibrationBaseline", "saveCalibrationMetricProfile",
                                                         "deleteCalibrationMetricProfiles"}));
    EXPECT_EQ(f.service->state().kind, StateKind::idle);
    EXPECT_EQ(f.camera->stops, 1);
    const auto active = f.store->activeCalibrationBaseline();
    ASSERT_TRUE(active.has_value());
    EXPECT_EQ(active->id, saved.value()->baseline.id);
    EXPECT_TRUE(f.store->calibrationMetricProfile(saved.value()->baseline.id).has_value());
    // The earlier calibration's profile is gone after a successful save.
    EXPECT_FALSE(f.store->calibrationMetricProfile(earlier.baseline.id).has_value());
    EXPECT_EQ(f.service->activeMetricProfile()->id, saved.value()->profile.id);

    EXPECT_EQ(f.service->saveCalibration().calibrationError(), CalibrationError::insufficientFrames());  // idle again
}

TEST(CalibrationService, FailedSaveNeverLeavesTheStoreWithoutAnActiveBaseline) {
    struct Case {
        const char* failingStep;
        bool newBaselineActive;  // otherwise the earlier one is
        bool earlierProfileKept;
    };
    // Failing before the new baseline is stored leaves the earlier one active; failing after it
    // leaves the new one active; in every case the earlier profile survives, since its deletion is
    // the last step.
    for (const Case& c : {Case{"deactivateCalibrationBaselines", false, true},
                          Case{"saveCalibrationBaseline", false, true},
                          Case{"saveCalibrationMetricProfile", true, true},
                          Case{"deleteCalibrationMetricProfiles", true, true}}) {
        Fixture f;
        const CalibrationPair earlier = storeEarlierCalibration(*f.store);
        ASSERT_EQ(f.service->startCalibration(), std::nullopt);
        for (int i = 0; i <= 100; ++i) f.show(person, 100ms);
        ASSERT_TRUE(f.waitFor(StateKind::ready));
        const QUuid newId = f.service->state().baseline->id;
        // From here each call to the named store method records itself, then throws a storage
        // error.
        f.store->failing = {c.failingStep};

        const CalibrationResult result = f.service->saveCalibration();
        const bool deleteOnly = std::string(c.failingStep) == "deleteCalibrationMetricProfiles";
        // A failed deletion of the old profiles is ignored: the save still reports success.
        EXPECT_EQ(result.isSuccess(), deleteOnly) << c.failingStep;  // that error is ignored
        if (!deleteOnly) {
            ASSERT_NE(result.failure(), nullptr);
            EXPECT_TRUE(result.failure()->isStorageError()) << c.failingStep;
            EXPECT_EQ(f.service->state().kind, StateKind::failed) << c.failingStep;
            // A failed save moves the state to failed and leaves no active metric profile.
            EXPECT_FALSE(f.service->activeMetricProfile().has_value()) << c.failingStep;
        }
        // Cleared so the checks below read the store without any injected failure.
        f.store->failing.clear();
        const auto active = f.store->activeCalibrationBaseline();
        ASSERT_TRUE(active.has_value()) << c.failingStep;
        EXPECT_EQ(active->id, c.newBaselineActive ? newId : earlier.baseline.id) << c.failingStep;
        EXPECT_EQ(f.store->calibrationMetricProfile(earlier.baseline.id).has_value(), c.earlierProfileKept)
            << c.failingStep;
    }
}

TEST(CalibrationService, FaintPersonFailsWithLowConfidence) {
    Fixture f;
    ASSERT_EQ(f.service->startCalibration(), std::nullopt);
    // 101 frames at 100 ms reach the 10 s total, but every joint has confidence 0.26.
    for (int i = 0; i <= 100; ++i) f.show(faintPerson, 100ms);
    ASSERT_TRUE(f.waitFor(StateKind::failed));
    const auto error = f.service->state().error->calibrationError();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), CalibrationError::Kind::lowConfidence);
    EXPECT_NEAR(error->averageConfidence(), 0.26, 1e-12);
    // The error lists no weak landmark names.
    EXPECT_TRUE(error->weakLandmarkNames().isEmpty());
    // A failed capture leaves nothing to save.
    EXPECT_EQ(f.service->saveCalibration().calibrationError(), CalibrationError::insufficientFrames());
}

TEST(CalibrationService, AutomaticCaptureStoresAndReportsAfterThreeSeconds) {
    Fixture f(DetectionBackend::best);
    const CalibrationPair earlier = storeEarlierCalibration(*f.store);
    std::vector<CalibrationResult> outcomes;
    ASSERT_TRUE(f.service->startAutoRecalibration([&](const CalibrationResult& r) { outcomes.push_back(r); }));
    EXPECT_TRUE(f.service->isAutoRecalibrating());
    // A second automatic start while one runs is refused, and its completion is never called.
    EXPECT_FALSE(f.service->startAutoRecalibration([&](const CalibrationResult& r) { outcomes.push_back(r); }));
    const auto published = f.states.size();

    // 99 frames at 30 ms is 2.97 s; the extra 100 ms passes the 3 s end of the automatic capture.
    for (int i = 0; i < 99; ++i) {
        f.camera->frames.send(frame(person));
        f.clock->advance(30ms);  // the throttle keeps one frame per 30 ms
    }
    f.clock->advance(100ms);
    ASSERT_TRUE(test::processEventsUntil([&] { return !outcomes.empty(); }, 20000));
    ASSERT_EQ(outcomes.size(), 1u);
    ASSERT_TRUE(outcomes[0].isSuccess());
    const CalibrationPair& pair = *outcomes[0].value();
    // The stored duration is the fixed 3 s window, not the 3.07 s of clock time that passed.
    EXPECT_DOUBLE_EQ(pair.profile.durationSeconds, 3);
    EXPECT_TRUE(pair.baseline.temporalNeutralFeatureJSON.has_value());  // best: the neutral feature is kept
    EXPECT_EQ(f.store->activeCalibrationBaseline()->id, pair.baseline.id);
    EXPECT_EQ(f.service->activeMetricProfile()->id, pair.profile.id);
    EXPECT_FALSE(f.store->calibrationMetricProfile(earlier.baseline.id).has_value());
    EXPECT_FALSE(f.service->isAutoRecalibrating());
    // The automatic capture publishes no states and never stops the camera.
    EXPECT_EQ(f.states.size(), published);  // the state is never touched
    EXPECT_EQ(f.camera->stops, 0);          // and the camera stays on
}

TEST(CalibrationService, AutomaticCaptureWithoutFramesOrPersonFails) {
    struct Case {
        std::optional<Marker> marker;
        CalibrationError expected;
    };
    for (const Case& c : {Case{std::nullopt, CalibrationError::insufficientFrames()},
                          Case{nobody, CalibrationError::noLandmarksDetected()}}) {
        Fixture f;
        std::vector<CalibrationResult> outcomes;
        ASSERT_TRUE(f.service->startAutoRecalibration([&](const CalibrationResult& r) { outcomes.push_back(r); }));
        // With a marker, ten frames take 300 ms, and the advance below is shortened by that much,
        // so both cases reach 2999 ms.
        for (int i = 0; i < 10 && c.marker; ++i) {
            f.camera->frames.send(frame(*c.marker));
            f.clock->advance(30ms);
        }
        f.clock->advance(2999ms - (c.marker ? 300ms : 0ms));
        EXPECT_TRUE(outcomes.empty());
        // The outcome arrives at exactly 3 s from the start, whether or not any frame came.
        f.clock->advance(1ms);
        ASSERT_TRUE(test::processEventsUntil([&] { return !outcomes.empty(); }, 20000));
        ASSERT_EQ(outcomes.size(), 1u);
        // No frames give insufficientFrames; frames with no joints give noLandmarksDetected.
        EXPECT_EQ(outcomes[0].calibrationError(), c.expected);
        EXPECT_FALSE(f.service->isAutoRecalibrating());
        EXPECT_EQ(f.service->state().kind, StateKind::idle);
        EXPECT_FALSE(f.store->activeCalibrationBaseline().has_value());
    }
}

TEST(CalibrationService, CancellingDuringTheAnalysisDeliversNothing) {
    for (bool automatic : {false, true}) {
        Fixture f;
        bool completed = false;
        if (automatic) {
            ASSERT_TRUE(f.service->startAutoRecalibration([&](const CalibrationResult&) { completed = true; }));
            f.camera->frames.send(frame(person));
            f.clock->advance(30ms);
            // Closing the detector here means the analysis that starts when the 3 s window ends
            // blocks inside detect().
            f.detector->close();
            f.clock->advance(3s);  // finishes; the analysis waits on the detector
            // While that analysis is pending, a new automatic start is refused.
            EXPECT_FALSE(f.service->startAutoRecalibration([&](const CalibrationResult&) { completed = true; }));
            f.service->resetCalibration();
        } else {
            ASSERT_EQ(f.service->startCalibration(), std::nullopt);
            for (int i = 0; i <= 100; ++i) f.show(person, 100ms);  // the last one finishes the capture
            // Whether or not the analysis gets to the end first, its outcome
            // waits on the main thread, behind the cancel below.
            f.detector->close();
            // A manual capture that has just finished also refuses an automatic start.
            EXPECT_FALSE(f.service->startAutoRecalibration([&](const CalibrationResult&) { completed = true; }));
            f.service->cancelCalibration();
        }
        // Reopening lets the blocked analysis finish; 300 ms of event processing gives any late
        // outcome the chance to arrive.
        f.detector->open();
        // Let the abandoned analysis run out.
        test::processEventsUntil([] { return false; }, 300);
        EXPECT_EQ(f.service->state().kind, StateKind::idle);
        EXPECT_FALSE(completed);
        EXPECT_FALSE(f.service->isAutoRecalibrating());
        EXPECT_FALSE(f.store->activeCalibrationBaseline().has_value());
    }
}

TEST(CalibrationService, CameraStaysOnWhileAMonitoringSessionRuns) {
    for (bool sessionActive : {false, true}) {
        Fixture f;
        // The service asks this callback on cancel whether a monitoring session still needs the
        // camera.
        f.service->setIsSessionActive([sessionActive] { return sessionActive; });
        ASSERT_EQ(f.service->startCalibration(), std::nullopt);
        f.service->cancelCalibration();
        // The camera is stopped only when no session is active.
        EXPECT_EQ(f.camera->stops, sessionActive ? 0 : 1);
    }
}

TEST(CalibrationService, ResetClearsTheProfileAndStopsAnAutomaticCaptureQuietly) {
    Fixture f;
    bool completed = false;
    ASSERT_TRUE(f.service->startAutoRecalibration([&](const CalibrationResult&) { completed = true; }));
    // Reset ends an automatic capture at once: no completion even after 5 s, the camera stays on
    // and no metric profile remains active.
    f.service->resetCalibration();
    EXPECT_FALSE(f.service->isAutoRecalibrating());
    EXPECT_EQ(f.service->state().kind, StateKind::idle);
    f.clock->advance(5s);
    EXPECT_FALSE(completed);
    EXPECT_EQ(f.camera->stops, 0);
    EXPECT_FALSE(f.service->activeMetricProfile().has_value());

    // While capturing, reset is a cancel.
    ASSERT_EQ(f.service->startCalibration(), std::nullopt);
    // While a manual capture runs, reset acts as a cancel and stops the camera once.
    f.service->resetCalibration();
    EXPECT_EQ(f.service->state().kind, StateKind::idle);
    EXPECT_EQ(f.camera->stops, 1);
}
