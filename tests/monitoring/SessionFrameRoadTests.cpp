// The road of a camera frame: cadence and its caps, the frame gate, one
// analysis in flight, live snapshots, debug metrics and the failure
// placeholder.
#include "SessionFixture.h"

#include <gtest/gtest.h>

using namespace alignetta;
using namespace alignetta::test;
using Kind = SessionState::Kind;

// Each row gives the stored cadence, the reminder overlay and live page visibility, the analysis
// backend and the expected frame cadence. A visible reminder caps it at 200 ms for either backend
// (500 → 200, 1000 → 200), and a visible live page caps it at 250 ms only with the best backend
// (1000 → 250, while standard stays 1000). Both visible give the lower cap, 200, and a cadence
// already below a cap stays as it is (100, 240).
TEST(SessionFrameRoad, CadenceCapsForTheReminderAndTheLivePage) {
    struct Case {
        std::int64_t cadence;
        bool reminder;
        bool livePage;
        DetectionBackend backend;
        std::int64_t expected;
    };
    const std::vector<Case> cases{
        {500, false, false, DetectionBackend::best, 500},   {500, true, false, DetectionBackend::best, 200},
        {100, true, true, DetectionBackend::best, 100},     {1000, false, true, DetectionBackend::best, 250},
        {1000, true, true, DetectionBackend::best, 200},    {1000, false, true, DetectionBackend::standard, 1000},
        {1000, true, false, DetectionBackend::standard, 200}, {240, false, true, DetectionBackend::best, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cadence << " reminder " << c.reminder << " live " << c.livePage);
        // A fresh fixture per row, so no visibility or cadence carries over from the previous
        // case.
        SessionFixture f;
        f.make();
        f.start();
        // Written to the field directly, so backendWrites does not record it; the session reads
        // the backend when it computes the cap.
        f.analysis->backend = c.backend;  // the analysis service's own, not through the session
        f.setCadence(c.cadence);
        f.service->handleReminderOverlayVisibilityChange(c.reminder);
        f.service->setLiveViewVisible(c.livePage);
        EXPECT_EQ(f.service->frameCadenceMs(), c.expected);
    }
}

TEST(SessionFrameRoad, TheReminderOverlayRenewsTheSubscriptionBothWays) {
    SessionFixture f;
    f.make();
    f.start();
    // Each visibility change through the alert service resubscribes at the new cadence, 500 → 200
    // → 500.
    f.alerts->onReminderOverlayVisibilityChanged(true);  // as the alert service calls it
    EXPECT_EQ(f.service->frameCadenceMs(), 200);
    f.alerts->onReminderOverlayVisibilityChanged(false);
    EXPECT_EQ(f.service->frameCadenceMs(), 500);
}

TEST(SessionFrameRoad, ChangesWhileSuspendedAreStoredButNotApplied) {
    SessionFixture f;
    f.make();
    f.start();
    // Fifteen frames with zero landmark confidence bring the session to monitoringSuspended.
    f.frames(15, analysed(0.0));
    ASSERT_EQ(f.state(), Kind::monitoringSuspended);

    f.service->setLiveViewVisible(true);
    f.service->handleReminderOverlayVisibilityChange(true);
    f.setCadence(1000);
    EXPECT_EQ(f.service->frameCadenceMs(), 500);  // the old subscription stays

    // The stored visibilities apply at the next subscription.
    f.service->pauseSession();
    // Pause and resume subscribe again with what was stored: the reminder cap gives 200; hiding
    // the reminder leaves the live page cap, so the stored 1000 becomes 250.
    f.service->resumeSession();
    EXPECT_EQ(f.service->frameCadenceMs(), 200);
    f.service->handleReminderOverlayVisibilityChange(false);
    EXPECT_EQ(f.service->frameCadenceMs(), 250);
}

TEST(SessionFrameRoad, NoSubscriptionWithoutAnActiveSession) {
    SessionFixture f;
    f.make();
    // Nothing is subscribed before start, so the cadence and the live view are only stored.
    f.setCadence(300);
    f.service->setLiveViewVisible(true);
    EXPECT_FALSE(f.service->frameCadenceMs().has_value());
    f.start();
    // The stored 300 is capped to 250 by the live page, since construction sets the backend to
    // best.
    EXPECT_EQ(f.service->frameCadenceMs(), 250);
    f.service->pauseSession();
    f.setCadence(1000);
    EXPECT_FALSE(f.service->frameCadenceMs().has_value());
    f.service->resumeSession();
    // The 1000 set while paused applies on resume and is capped to 250 again.
    EXPECT_EQ(f.service->frameCadenceMs(), 250);
}

// Frames arrive at 0, 49, …, 441 ms and the loop ends at 490 ms; the final 10 ms reaches the 500
// ms interval end, giving one analysis for the first frame and one for the latest of the other
// nine.
TEST(SessionFrameRoad, TheThrottleTakesTheLatestFrameOfEachInterval) {
    SessionFixture f;
    f.make();
    f.start();
    f.analysis->defaultOutcome = analysed(0.9);
    // Ten frames in 500 ms: the first goes through at once, the latest of the
    // rest when the interval ends.
    for (int i = 0; i < 10; ++i) {
        f.camera->frames.send(PixelBuffer::create(8, 8));
        f.clock->advance(std::chrono::milliseconds(49));
    }
    f.clock->advance(std::chrono::milliseconds(10));
    EXPECT_EQ(f.analysis->analysisCount, 2);
}

// The session asks the camera for frames at its cadence, never for every
// frame, so that a camera decodes only the frames it analyses.
TEST(SessionFrameRoad, TheCameraIsAskedForFramesAtTheCadence) {
    using std::chrono::milliseconds;
    SessionFixture f;
    f.make();
    f.start();
    f.service->handleReminderOverlayVisibilityChange(true);
    f.service->handleReminderOverlayVisibilityChange(false);
    // One request at start (500), one when the overlay shows (200) and one when it hides (500).
    EXPECT_EQ(f.camera->requestedCadences, (std::vector<milliseconds>{milliseconds(500), milliseconds(200), milliseconds(500)}));
}

TEST(SessionFrameRoad, OneAnalysisInFlightAndDroppedFramesAreNotQueued) {
    SessionFixture f;
    // A separate scheduler for analyses, so each stays in flight until the test runs
    // analysisQueue.
    f.analysisQueue = std::make_shared<ManualScheduler>();
    f.make();
    f.start();
    f.analysis->defaultOutcome = analysed(0.9);
    std::vector<PostureSample> samples;
    auto subscription = f.service->latestSamplePublisher().subscribe([&](const PostureSample& s) { samples.push_back(s); });

    f.camera->frames.send(PixelBuffer::create(8, 8));
    // Passes the first frame through the throttle; its analysis now waits on analysisQueue.
    f.clock->advance(500ms);
    f.camera->frames.send(PixelBuffer::create(8, 8));  // dropped: the first is still analysed
    f.clock->advance(500ms);
    f.analysisQueue->runDue();
    EXPECT_EQ(f.analysis->analysisCount, 1);
    EXPECT_TRUE(samples.empty());  // handled on a later main-thread turn
    f.clock->runDue();
    EXPECT_EQ(samples.size(), 1u);

    // With the first result handled, nothing is in flight, so this frame is analysed.
    f.camera->frames.send(PixelBuffer::create(8, 8));
    f.clock->runDue();
    f.analysisQueue->runDue();
    f.clock->runDue();
    EXPECT_EQ(f.analysis->analysisCount, 2);
    EXPECT_EQ(samples.size(), 2u);
}

TEST(SessionFrameRoad, WithoutABaselineEveryFrameIsDroppedAfterOneStoreRead) {
    SessionFixture f;
    f.make();
    f.start();
    f.store->setBaseline(std::nullopt);
    f.calibration->states.send(CalibrationState::idle());  // a calibration ended: the baseline is reloaded
    f.clock->runDue();
    // The reload found no baseline, yet the session stays active rather than leaving the state.
    ASSERT_FALSE(f.service->cachedBaseline().has_value());
    ASSERT_EQ(f.state(), Kind::active);

    const int readsBefore = f.store->reads();
    f.frames(3, analysed(0.9));
    // One store read per frame, 3 frames giving 3 reads, so a missing baseline is looked up again
    // each time and is not cached as a miss.
    EXPECT_EQ(f.store->reads() - readsBefore, 3);
    EXPECT_EQ(f.analysis->analysisCount, 0);
    EXPECT_FALSE(f.service->latestPixelBuffer().isNull());  // taken before the baseline check

    auto baseline = f.baselineAged(std::chrono::minutes(1));
    // The next frame's read finds this baseline and passes its id to the analysis.
    f.store->setBaseline(baseline);
    f.frame(analysed(0.9));
    EXPECT_EQ(f.analysis->analysisCount, 1);
    EXPECT_EQ(f.analysis->lastBaselineId, baseline.id);
}

TEST(SessionFrameRoad, FramesAreDroppedWhenPausedOrWithoutSession) {
    SessionFixture f;
    f.make();
    // Before start there is no frame subscription, so these frames reach neither the analysis nor
    // latestPixelBuffer.
    f.frames(2, analysed(0.9));
    f.start();
    f.service->pauseSession();
    f.camera->frames.send(PixelBuffer::create(8, 8));  // no subscription while paused
    f.clock->advance(1s);
    EXPECT_EQ(f.analysis->analysisCount, 0);
    EXPECT_TRUE(f.service->latestPixelBuffer().isNull());
}

TEST(SessionFrameRoad, SnapshotsCarryTheSessionAndFailuresSendAPlaceholder) {
    SessionFixture f;
    f.make();
    f.start();
    const QUuid sessionId = f.service->currentSession()->id;
    std::vector<LiveAnalysisSnapshot> snapshots;
    std::vector<PostureSample> samples;
    auto a = f.service->liveSnapshotPublisher().subscribe([&](const LiveAnalysisSnapshot& s) { snapshots.push_back(s); });
    auto b = f.service->latestSamplePublisher().subscribe([&](const PostureSample& s) { samples.push_back(s); });

    // analysed() leaves sessionId unset, so the matching ids below come from the session stamping
    // each sample.
    f.frame(analysed(0.9, 42));
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(snapshots[0].sample.sessionId, sessionId);
    EXPECT_EQ(snapshots[0].sample.postureStrain, 42);
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].sessionId, sessionId);

    // A failed analysis publishes a placeholder snapshot with poor quality, zero strain and
    // confidence, no landmarks and no ear depth, but nothing through the sample publisher or the
    // store.
    f.frame(failedAnalysis());
    ASSERT_EQ(snapshots.size(), 2u);
    const LiveAnalysisSnapshot& placeholder = snapshots[1];
    EXPECT_EQ(placeholder.signalQuality, SignalQuality::poor);
    EXPECT_EQ(placeholder.detectionMode, DetectionMode::fallbackEstimate);
    EXPECT_TRUE(placeholder.landmarks.empty());
    EXPECT_EQ(placeholder.sample.postureStrain, 0);
    EXPECT_EQ(placeholder.sample.landmarkConfidence, 0);
    EXPECT_EQ(placeholder.sample.sessionId, sessionId);
    EXPECT_TRUE(placeholder.forwardHeadUsingV2 && placeholder.bodyLeanUsingV2);
    EXPECT_FALSE(placeholder.rawEarMidpointZ.has_value());
    EXPECT_EQ(samples.size(), 1u);  // nothing of a failed frame is published or stored
    EXPECT_EQ(f.store->samples.size(), 1u);
    // One failure after a success counts as 1, so a success leaves the count at zero.
    EXPECT_EQ(f.service->consecutiveFailureCount(), 1);
}

TEST(SessionFrameRoad, DebugMetricsOnlyInDebugMode) {
    SessionFixture f;
    f.make();
    f.start();
    std::vector<DebugMetricSnapshot> metrics;
    auto subscription =
        f.service->debugMetricsPublisher().subscribe([&](const DebugMetricSnapshot& m) { metrics.push_back(m); });
    FrameAnalysisResult withMetrics = analysed(0.9);
    // The result carries metrics, but they are published only while debug mode is on; the same
    // flag is forwarded to analyzeFrame.
    withMetrics.debugMetrics = DebugMetricSnapshot{};
    f.frame(withMetrics);
    EXPECT_FALSE(f.analysis->lastDebugFlag);
    EXPECT_TRUE(metrics.empty());

    f.service->setDebugModeActive(true);
    f.frame(withMetrics);
    EXPECT_TRUE(f.analysis->lastDebugFlag);
    EXPECT_EQ(metrics.size(), 1u);
}
