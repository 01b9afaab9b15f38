// The live display states over a fake session service: plain copies of the
// newest snapshot, the strain history's 60 s window and 120-point cap, and
// the reset on every state but active and suspended.
#include "views/live/LiveAnalysisDisplayState.h"

#include "support/FakeSessionService.h"
#include "support/TestMain.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace alignetta {
namespace {

using test::FakeSessionService;

// Fixed UTC origin for every snapshot timestamp, so expected times can be written as offsets from
// it.
const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(1'780'000'000'000, Qt::UTC);

// Each score is the strain plus a distinct offset from 1 to 4, so a check can tell which snapshot
// and which field a value came from. Joints get a fixed confidence of 0.9.
LiveAnalysisSnapshot snapshot(qint64 msAfterT0, int strain, std::vector<TrackedJoint::Kind> joints = {}) {
    LiveAnalysisSnapshot snap;
    snap.timestamp = t0.addMSecs(msAfterT0);
    snap.sample.postureStrain = strain;
    snap.sample.shoulderRoundingScore = strain + 1;
    snap.sample.neckAngleScore = strain + 2;
    snap.rawForwardHeadV2Score = strain + 3;
    snap.rawBodyLeanV2Score = strain + 4;
    for (auto kind : joints) {
        TrackedJoint joint;
        joint.kind = kind;
        joint.confidence = 0.9;
        snap.landmarks.push_back(joint);
    }
    return snap;
}

// Lets the main-queue deliveries run.
void deliver() {
    // Runs the event loop three times so values the fake service queued on the main thread reach
    // the display before the checks.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Starts from an active session, and SetUp delivers that initial state before any test sends
// snapshots.
struct DisplayStateTest : ::testing::Test {
    FakeSessionService session{SessionState::active(Session{})};
    LiveAnalysisDisplayState display;

    void SetUp() override {
        display.start(session);
        deliver();
    }
    // Delivering after every send means each check sees that snapshot already applied.
    void send(const LiveAnalysisSnapshot& snap) {
        session.snapshots.send(snap);
        deliver();
    }
    // Strain values of the history in stored order, oldest first.
    std::vector<double> strains() const {
        std::vector<double> values;
        for (const auto& point : display.postureStrainHistory()) values.push_back(point.value);
        return values;
    }
};

TEST_F(DisplayStateTest, KeepsExactlyTheNewestSnapshotsScoresAndJoints) {
    using Kind = TrackedJoint::Kind;
    send(snapshot(0, 10, {Kind::nose, Kind::leftEar, Kind::leftShoulder}));
    send(snapshot(500, 40, {Kind::nose, Kind::leftShoulder}));

    ASSERT_TRUE(display.latestSnapshot());
    EXPECT_EQ(display.latestSnapshot()->timestamp, t0.addMSecs(500));
    // 41 to 44 are the second snapshot's strain of 40 plus the offsets, so these scores are that
    // snapshot's values unchanged. The landmarks are replaced, not merged with the first frame's.
    EXPECT_EQ(display.smoothedShoulderRoundingScore(), 41);
    EXPECT_EQ(display.smoothedNeckAngleScore(), 42);
    EXPECT_EQ(display.smoothedForwardHeadV2Score(), 43);
    EXPECT_EQ(display.smoothedBodyLeanV2Score(), 44);
    ASSERT_EQ(display.smoothedLandmarks().size(), 2u);  // the ear of the first frame is gone
    EXPECT_EQ(display.smoothedLandmarks()[1].kind, Kind::leftShoulder);
    EXPECT_EQ(strains(), (std::vector<double>{10, 40}));
}

TEST_F(DisplayStateTest, WindowKeepsThePointExactlyAtTheCutoff) {
    send(snapshot(0, 10));
    send(snapshot(1, 20));
    // The cutoff is inclusive: a point exactly 60,000 ms older than the newest stays, and one
    // 60,001 ms older is dropped.
    send(snapshot(60'000, 30));  // the first point is exactly 60 s older: kept
    EXPECT_EQ(strains(), (std::vector<double>{10, 20, 30}));
    send(snapshot(60'001, 50));  // now the first is 60.001 s older: dropped
    EXPECT_EQ(strains(), (std::vector<double>{20, 30, 50}));
}

TEST_F(DisplayStateTest, CapBoundsTheHistoryWhenSnapshotsComeFasterThanTwiceASecond) {
    // One snapshot per 250 ms for 60 s: the newest 120 points, the last 30 s.
    for (int i = 0; i <= 240; ++i) session.snapshots.send(snapshot(i * 250, i % 101));
    deliver();
    ASSERT_EQ(display.postureStrainHistory().size(), 120u);
    EXPECT_EQ(display.postureStrainHistory().front().timestamp, t0.addMSecs(121 * 250));
    EXPECT_EQ(display.postureStrainHistory().back().timestamp, t0.addMSecs(240 * 250));
}

TEST_F(DisplayStateTest, EveryStateButActiveAndSuspendedClearsEverything) {
    struct Case {
        SessionState state;
        bool clears;
    };
    // Paused, idle, uncalibrated and camera-denied must clear everything; suspended and active
    // must keep the data.
    const Case cases[] = {
        {SessionState::paused(Session{}), true},          {SessionState::idle(), true},
        {SessionState::uncalibrated(), true},             {SessionState::cameraPermissionDenied(), true},
        {SessionState::monitoringSuspended(Session{}), false}, {SessionState::active(Session{}), false},
    };
    for (const Case& c : cases) {
        // Each case starts active with one snapshot, switches state and checks. It then sends
        // another snapshot to show intake goes on, and ends idle so the next case starts empty.
        session.state.send(SessionState::active(Session{}));
        send(snapshot(0, 30, {TrackedJoint::Kind::nose}));
        session.state.send(c.state);
        deliver();
        SCOPED_TRACE(int(c.state.kind));
        EXPECT_EQ(!display.latestSnapshot().has_value(), c.clears);
        EXPECT_EQ(display.postureStrainHistory().empty(), c.clears);
        EXPECT_EQ(display.smoothedLandmarks().empty(), c.clears);
        EXPECT_EQ(display.smoothedNeckAngleScore() == 0, c.clears);
        // Snapshots keep being taken in while suspended, and after a reset.
        send(snapshot(1000, 70));
        EXPECT_EQ(display.postureStrainHistory().back().value, 70);
        session.state.send(SessionState::idle());
        deliver();
    }
}

TEST_F(DisplayStateTest, PlaceholderSnapshotIsTakenLikeAnyOther) {
    send(snapshot(0, 60, {TrackedJoint::Kind::nose}));
    // A snapshot with only a timestamp still adds a strain point of 0, empties the landmarks and
    // zeroes the scores.
    LiveAnalysisSnapshot placeholder;
    placeholder.timestamp = t0.addMSecs(100);
    send(placeholder);
    EXPECT_EQ(strains(), (std::vector<double>{60, 0}));
    EXPECT_TRUE(display.smoothedLandmarks().empty());
    EXPECT_EQ(display.smoothedForwardHeadV2Score(), 0);
}

TEST(LiveDisplayStateStart, OnlyTheFirstStartSubscribes) {
    FakeSessionService first{SessionState::active(Session{})};
    FakeSessionService second{SessionState::active(Session{})};
    LiveAnalysisDisplayState display;
    display.start(first);
    // The later starts, with another service or again with the first one, are ignored. The second
    // service's snapshot therefore never arrives, and the first service's snapshot adds just one
    // point.
    display.start(second);
    display.start(first);
    second.snapshots.send(snapshot(0, 10));
    deliver();
    EXPECT_FALSE(display.latestSnapshot());
    first.snapshots.send(snapshot(0, 20));
    deliver();
    EXPECT_EQ(display.postureStrainHistory().size(), 1u);  // one subscription, one point
}

TEST(LiveDisplayStateStart, AValueArrivingAfterTheObjectIsGoneIsDropped) {
    FakeSessionService session{SessionState::active(Session{})};
    auto display = std::make_unique<LiveAnalysisDisplayState>();
    display->start(session);
    // The snapshot is queued while the display exists, and the display is destroyed before
    // delivery, so the queued value must find nothing to update.
    session.snapshots.send(snapshot(0, 10));  // queued on the main queue
    display.reset();
    deliver();  // nothing to crash on
    SUCCEED();
}

TEST(LiveSnapshotDisplayState, AfterAPauseHoldsNothingUntilTheNextSnapshot) {
    FakeSessionService session{SessionState::active(Session{})};
    LiveSnapshotDisplayState display;
    display.start(session);
    session.snapshots.send(snapshot(0, 10));
    deliver();
    ASSERT_TRUE(display.snapshot());
    // Pausing clears the snapshot, and going back to active does not restore it; only the next
    // snapshot fills it again.
    session.state.send(SessionState::paused(Session{}));
    deliver();
    EXPECT_FALSE(display.snapshot());
    session.state.send(SessionState::active(Session{}));
    deliver();
    EXPECT_FALSE(display.snapshot());
    session.snapshots.send(snapshot(500, 20));
    deliver();
    ASSERT_TRUE(display.snapshot());
    EXPECT_EQ(display.snapshot()->sample.postureStrain, 20);
}

}  // namespace
}  // namespace alignetta
