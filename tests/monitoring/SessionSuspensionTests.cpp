// Sample handling, suspension, delayed recovery and the grace time.
#include "SessionFixture.h"

#include <gtest/gtest.h>

using namespace alignetta;
using namespace alignetta::test;
using Kind = SessionState::Kind;

namespace {

// Counts each sample sent on the service's latest-sample publisher while this object lives;
// published is declared first, so it is initialised before the subscription exists.
struct Counted {
    explicit Counted(SessionService& service)
        : subscription(service.latestSamplePublisher().subscribe([this](const PostureSample&) { ++published; })) {}
    int published = 0;
    Cancellable subscription;
};

// An ASSERT failing here returns only from this helper, and the calling test goes on.
void suspend(SessionFixture& f, const FrameAnalysisOutcome& outcome = analysed(0.1)) {
    f.frames(15, outcome);
    ASSERT_EQ(f.state(), Kind::monitoringSuspended);
}

}  // namespace

TEST(SessionSuspension, EachReasonSuspendsAtItsCountFromTheFirstFramesOfASession) {
    struct Case {
        const char* name;
        FrameAnalysisOutcome outcome;
        int framesToSuspend;
        MonitoringSuspensionReason reason;
    };
    const std::vector<Case> cases{
        {"confidence exactly 0", analysed(0.0), 15, MonitoringSuspensionReason::notInFrame},
        {"low confidence", analysed(0.1), 15, MonitoringSuspensionReason::lowVisibility},
        {"just below 0.25", analysed(0.2499), 15, MonitoringSuspensionReason::lowVisibility},
        {"failed analyses", failedAnalysis(), 15, MonitoringSuspensionReason::notInFrame},
        {"shoulders missing, low confidence", analysed(0.1, 20, false), 5,
         MonitoringSuspensionReason::shouldersNotVisible},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionFixture f;
        f.make();
        f.start();
        // One frame short of the count, the session is still active.
        f.frames(c.framesToSuspend - 1, c.outcome);
        EXPECT_EQ(f.state(), Kind::active);
        f.frame(c.outcome);
        ASSERT_EQ(f.state(), Kind::monitoringSuspended);
        EXPECT_EQ(f.service->lastSuspensionReason(), c.reason);
        EXPECT_EQ(f.service->sessionState().session->id, f.service->currentSession()->id);
        const QVariantMap event = f.analytics->last(QStringLiteral("monitoring_suspended"));
        EXPECT_EQ(event.value(QStringLiteral("reason")).toString(), eventText(c.reason));
        EXPECT_EQ(event.value(QStringLiteral("monitoring_session_id")).toString(),
                  f.service->currentSession()->id.toString(QUuid::WithoutBraces).toUpper());
        EXPECT_EQ(event.value(QStringLiteral("detection_backend")).toString(), QStringLiteral("Best"));
        EXPECT_GT(f.warmupEndsAt(), f.clock->now());
        EXPECT_TRUE(f.store->samples.empty());
    }
}

// Fourteen low frames and then one at exactly 0.25 reset the count to 0, so a full 15 more low
// frames are needed to suspend.
TEST(SessionSuspension, AGoodSampleStartsTheCountAgain) {
    SessionFixture f;
    f.make();
    f.start();
    f.frames(14, analysed(0.1));
    f.frame(analysed(0.25));  // exactly the threshold is good
    EXPECT_EQ(f.service->consecutiveFailureCount(), 0);
    f.frames(14, analysed(0.1));
    EXPECT_EQ(f.state(), Kind::active);
    f.frame(analysed(0.1));
    EXPECT_EQ(f.state(), Kind::monitoringSuspended);
}

// Missing shoulders at confidence 0.9 neither suspend nor keep samples out of the store: all 20
// are stored.
TEST(SessionSuspension, MissingShouldersWithGoodSamplesNeverSuspend) {
    SessionFixture f;
    f.make();
    f.start();
    f.frames(20, analysed(0.9, 20, false));
    EXPECT_EQ(f.state(), Kind::active);
    EXPECT_EQ(f.store->samples.size(), 20u);
}

// The fifth frame without shoulders suspends and is not published, so the count stops at 4.
TEST(SessionSuspension, TheFifthFrameWithoutShouldersIsNotPublished) {
    SessionFixture f;
    f.make();
    f.start();
    Counted samples(*f.service);
    f.frames(5, analysed(0.1, 20, false));
    EXPECT_EQ(f.state(), Kind::monitoringSuspended);
    EXPECT_EQ(samples.published, 4);
    // Shoulders seen at confidence 0.1 count as seen.
    SessionFixture g;
    g.make();
    g.start();
    FrameAnalysisResult faint = analysed(0.1);
    faint.snapshot.landmarks = jointsWithShoulders(0.1);
    // Shoulder landmarks at 0.1 count as seen, so five of these frames fall far short of the 15
    // low-visibility frames that suspend.
    g.frames(5, faint);
    EXPECT_EQ(g.state(), Kind::active);
}

// Low-confidence samples still reach subscribers and the alert service, but none is stored.
TEST(SessionSuspension, SamplesBelowTheThresholdArePublishedAndEvaluatedButNotStored) {
    SessionFixture f;
    f.make();
    f.start();
    Counted samples(*f.service);
    f.frames(3, analysed(0.1));
    EXPECT_EQ(samples.published, 3);
    EXPECT_TRUE(f.store->samples.empty());
    EXPECT_EQ(f.alerts->consecutiveFailureCount(), 3);  // the alert service saw them
}

// Resuming opens an 8 s grace in which low frames are counted but cannot suspend.
TEST(SessionSuspension, NoSuspensionWithinTheGraceTimeAfterResume) {
    SessionFixture f;
    f.make();
    f.start();
    f.service->pauseSession();
    f.service->resumeSession();
    // Sixteen low samples from 0 to 7.5 s: inside the 8 s grace.
    f.frames(16, analysed(0.1));
    EXPECT_EQ(f.state(), Kind::active);
    EXPECT_EQ(f.service->consecutiveFailureCount(), 16);
    f.frame(analysed(0.1));  // at 8 s: the grace is over
    EXPECT_EQ(f.state(), Kind::monitoringSuspended);
    EXPECT_EQ(f.service->consecutiveFailureCount(), 17);
}

// With a cadence of 100 ms, five good samples 0.5 to 0.9 s after the suspension schedule a
// recovery, which runs 3 s after the suspension; until then samples are published but not stored.
TEST(SessionSuspension, FiveGoodSamplesRecoverThreeSecondsAfterTheSuspension) {
    SessionFixture f;
    f.make();
    f.setCadence(100);
    f.start();
    suspend(f);
    // The fifteenth frame arrived 500 ms before now because the clock moved on after it.
    const QDateTime suspendedAt = f.clock->now().addMSecs(-500);
    Counted samples(*f.service);
    f.frames(5, analysed(0.9), 100ms);
    EXPECT_EQ(f.state(), Kind::monitoringSuspended);
    EXPECT_TRUE(f.service->hasPendingMonitoringRecovery());
    EXPECT_EQ(samples.published, 5);
    EXPECT_TRUE(f.store->samples.empty());  // published only

    // The fifth sample came 0.9 s after the suspension: the recovery runs
    // at 3 s.
    f.clock->advance(std::chrono::milliseconds(3000 - suspendedAt.msecsTo(f.clock->now()) - 1));
    EXPECT_EQ(f.state(), Kind::monitoringSuspended);
    f.clock->advance(1ms);
    EXPECT_EQ(f.state(), Kind::active);
    EXPECT_EQ(suspendedAt.msecsTo(f.clock->now()), 3000);
    const QVariantMap event = f.analytics->last(QStringLiteral("monitoring_recovered"));
    EXPECT_EQ(event.value(QStringLiteral("previous_reason")).toString(), QStringLiteral("low_visibility"));
    EXPECT_EQ(f.service->suspensionGraceEndsAt(), f.clock->now().addSecs(8));
    // Low visibility is not notInFrame, so the recovery starts a 3 s warm-up instead of a
    // recalibration.
    EXPECT_EQ(f.warmupEndsAt(), f.clock->now().addSecs(3));  // not notInFrame: a warm-up
    EXPECT_EQ(f.log->filtered({"calibration.startAuto"}), QStringList{});

    f.frame(analysed(0.9));  // from now on samples are stored
    EXPECT_EQ(f.store->samples.size(), 1u);
}

// Once 3 s have passed since the suspension, the fifth good sample recovers at once and is itself
// stored, so no recovery is left pending.
TEST(SessionSuspension, AGoodSampleAfterTheLeastTimeRecoversAtOnceAndIsStored) {
    SessionFixture f;
    f.make();
    f.setCadence(100);
    f.start();
    suspend(f);
    f.clock->advance(3s);
    f.frames(4, analysed(0.9), 100ms);
    EXPECT_EQ(f.state(), Kind::monitoringSuspended);
    f.frame(analysed(0.9, 33), 100ms);
    EXPECT_EQ(f.state(), Kind::active);
    ASSERT_EQ(f.store->samples.size(), 1u);
    EXPECT_EQ(f.store->samples[0].postureStrain, 33);
    EXPECT_FALSE(f.service->hasPendingMonitoringRecovery());
}

// A low sample cancels the pending recovery and resets the run to 0; even 5 s later, five new good
// samples are needed, and the fifth then recovers at once.
TEST(SessionSuspension, ALowSampleCancelsTheScheduledRecovery) {
    SessionFixture f;
    f.make();
    f.setCadence(100);
    f.start();
    suspend(f);
    f.frames(5, analysed(0.9), 100ms);
    ASSERT_TRUE(f.service->hasPendingMonitoringRecovery());
    f.frame(analysed(0.1), 100ms);
    EXPECT_FALSE(f.service->hasPendingMonitoringRecovery());
    EXPECT_EQ(f.service->consecutiveRecoveryCount(), 0);
    f.clock->advance(5s);
    EXPECT_EQ(f.state(), Kind::monitoringSuspended);
    f.frames(4, analysed(0.9), 100ms);
    EXPECT_EQ(f.state(), Kind::monitoringSuspended);
    f.frame(analysed(0.9), 100ms);
    EXPECT_EQ(f.state(), Kind::active);
}

// A good sample without shoulders restarts the run at 1 instead of adding to it: 2 becomes 1.
TEST(SessionSuspension, AGoodSampleWithoutShouldersCountsOneTowardsRecovery) {
    SessionFixture f;
    f.make();
    f.setCadence(100);
    f.start();
    suspend(f);
    f.frames(2, analysed(0.9), 100ms);
    EXPECT_EQ(f.service->consecutiveRecoveryCount(), 2);
    f.frame(analysed(0.9, 20, false), 100ms);
    EXPECT_EQ(f.service->consecutiveRecoveryCount(), 1);
}

// Recovering from notInFrame asks for an automatic recalibration, whose prompt lasts 3.0 seconds.
TEST(SessionSuspension, RecoveryFromNotInFrameForcesARecalibration) {
    SessionFixture f;
    f.make();
    f.setCadence(100);
    f.start();
    suspend(f, analysed(0.0));
    ASSERT_EQ(f.service->lastSuspensionReason(), MonitoringSuspensionReason::notInFrame);
    f.clock->advance(3s);
    f.frames(5, analysed(0.9), 100ms);
    EXPECT_EQ(f.state(), Kind::active);
    EXPECT_EQ(f.log->filtered({"calibration.startAuto"}), QStringList{"calibration.startAutoRecalibration"});
    ASSERT_EQ(f.panels->promptRequests.size(), 1u);
    EXPECT_DOUBLE_EQ(f.panels->promptRequests[0].durationSeconds, 3.0);
}

// The recovering frame is followed by 100 ms, then 16 low frames at 500 ms spacing arrive 0.1 to
// 7.6 s after it; the next frame, at 8.1 s, suspends.
TEST(SessionSuspension, NoSuspensionForEightSecondsAfterARecovery) {
    SessionFixture f;
    f.make();
    f.setCadence(100);
    f.start();
    suspend(f);
    f.clock->advance(3s);
    f.frames(5, analysed(0.9), 100ms);
    ASSERT_EQ(f.state(), Kind::active);
    f.frames(16, analysed(0.1), 500ms);  // from 0.1 s to 7.6 s after the recovery
    EXPECT_EQ(f.state(), Kind::active);
    f.frame(analysed(0.1));
    EXPECT_EQ(f.state(), Kind::monitoringSuspended);
}

// Pausing a suspended session and resuming it goes straight to active with the failure count
// reset, sending only the pause and resume events.
TEST(SessionSuspension, PausingASuspendedSessionResumesToActive) {
    SessionFixture f;
    f.make();
    f.setCadence(100);
    f.start();
    suspend(f);
    f.analytics->clear();
    f.service->pauseSession();
    EXPECT_EQ(f.state(), Kind::paused);
    f.service->resumeSession();
    EXPECT_EQ(f.state(), Kind::active);
    EXPECT_EQ(f.service->consecutiveFailureCount(), 0);
    EXPECT_EQ(f.analytics->names(), (QStringList{"monitoring_session_paused", "monitoring_session_resumed"}));
}

// A stop while a recovery is pending leaves the session idle, and 5 s later no recovery event has
// been sent.
TEST(SessionSuspension, AStopEndsTheSuspensionWithoutARecoveryEvent) {
    SessionFixture f;
    f.make();
    f.setCadence(100);
    f.start();
    suspend(f);
    f.frames(5, analysed(0.9), 100ms);
    f.service->stopSession();
    f.clock->advance(5s);
    EXPECT_EQ(f.state(), Kind::idle);
    EXPECT_FALSE(f.analytics->names().contains(QStringLiteral("monitoring_recovered")));
}
