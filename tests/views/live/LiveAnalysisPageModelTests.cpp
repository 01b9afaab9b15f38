// The Live View page without widgets: the recalibration requests (one sheet
// per identifier, the deferred clear, a newer identifier while one is
// pending), Start without a calibration, the start caption for the other
// refusals, Stop, Recalibrate and the debug lab.
#include "views/live/LiveAnalysisPageModel.h"

#include "LiveFakes.h"

#include "support/FakeSessionService.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <stdexcept>

namespace alignetta {
namespace {


using testing::FakeLiveEnvironment;
using testing::runMainQueue;

// Each test gets a fresh page over its own fake environment; env is declared before page, so it is
// built first and destroyed last, and the page never outlives it.
struct PageModelTest : ::testing::Test {
    FakeLiveEnvironment env;
    LiveAnalysisPageModel page{env};
    // Counts showingLiveCalibrationChanged emissions that carry true, so a sheet opened twice
    // counts two and a close adds nothing.
    int sheetOpenings = 0;

    void SetUp() override {
        // Connected after the page is built, so nothing the constructor emits is counted and every
        // test starts at zero.
        QObject::connect(&page, &LiveAnalysisPageModel::showingLiveCalibrationChanged, [this](bool showing) {
            if (showing) ++sheetOpenings;
        });
    }
    // Each request the page acts on cancels the calibration once, so this log count tells how many
    // requests were acted on.
    int cancels() const { return int(env.flow.log.count(QStringLiteral("calibration.cancel"))); }
    // Stands in for the user dismissing the sheet, by resetting the page's flag through its
    // setter.
    void closeSheet() { page.setShowingLiveCalibration(false); }
};

TEST_F(PageModelTest, AppearingTellsTheSessionAndActsOnAWaitingRequestOnce) {
    const QUuid id = QUuid::createUuid();
    env.requestID = id;
    page.handleAppear();
    EXPECT_TRUE(env.session.liveViewVisible);
    EXPECT_TRUE(page.showingLiveCalibration());
    EXPECT_EQ(cancels(), 1);  // the sheet starts from an idle calibration
    EXPECT_EQ(env.requestID, id);  // cleared only on the next main-queue turn

    // Hidden and shown again before the clear ran: the same id opens nothing.
    closeSheet();
    page.handleDisappear();
    EXPECT_FALSE(env.session.liveViewVisible);
    // The page compares the waiting id with the one it already handled, so appearing again while
    // the same id is still published opens no second sheet.
    page.handleAppear();
    EXPECT_FALSE(page.showingLiveCalibration());
    EXPECT_EQ(sheetOpenings, 1);

    // Draining the queue runs the clear that the first appear posted.
    runMainQueue();
    EXPECT_FALSE(env.requestID);
    EXPECT_EQ(page.handledRecalibrationRequestID(), id);  // remembered while the page lives
}

TEST_F(PageModelTest, ANewRequestWhileOneIsPendingIsHandledOnItsOwnAndNotCleared) {
    page.handleAppear();
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    // After handleAppear the page reacts to the changed signal at once, without a queue turn: the
    // sheet is open and one cancel is logged before any clear has run.
    env.setLiveRecalibrationRequestID(a);
    EXPECT_EQ(sheetOpenings, 1);
    EXPECT_EQ(cancels(), 1);
    env.setLiveRecalibrationRequestID(b);  // before A's clear has run
    EXPECT_EQ(page.handledRecalibrationRequestID(), b);
    EXPECT_EQ(cancels(), 2);  // B cancels the calibration again
    EXPECT_TRUE(page.showingLiveCalibration());

    // A's clear finds B and leaves it; B's own clear empties it.
    page.clearHandledRecalibrationRequest(a);
    EXPECT_EQ(env.requestID, b);
    runMainQueue();
    EXPECT_FALSE(env.requestID);
    // Re-publishing the same identifier later opens nothing.
    closeSheet();
    // The handled id is still b, so the repeat is ignored even though the published id was emptied
    // in between.
    env.setLiveRecalibrationRequestID(b);
    EXPECT_FALSE(page.showingLiveCalibration());
}

// A start refused for lack of a calibration becomes a recalibration request with a pending start,
// not a caption.
TEST_F(PageModelTest, StartWithoutACalibrationMarksThePendingStartAndOpensTheSheetOnce) {
    page.handleAppear();
    // onStart scripts what the fake session's start throws.
    env.session.onStart = [] { throw SessionServiceFailure(SessionServiceError::noActiveCalibration); };
    page.startSession();
    EXPECT_TRUE(env.flow.pending);
    EXPECT_EQ(env.recalibrationRequests, 1);
    EXPECT_EQ(sheetOpenings, 1);
    EXPECT_TRUE(page.startMessage().isEmpty());
    // The page acts on its own request at once; the queue turn only clears it, and the sheet does
    // not open a second time.
    runMainQueue();
    EXPECT_FALSE(env.requestID);
    EXPECT_EQ(sheetOpenings, 1);
}

// Refusals other than a missing calibration map to a fixed sentence, or to none for an already
// active session, and in none of these cases is a start left pending or the sheet opened.
TEST_F(PageModelTest, OtherRefusalsLeaveTheirSentenceUnderTheCameraCard) {
    struct Case {
        std::function<void()> refusal;
        QString message;
    };
    const Case cases[] = {
        {[] { throw SessionServiceFailure(SessionServiceError::cameraUnavailable); },
         "The camera could not be started. Check that it is connected and not in use by another app."},
        {[] { throw SessionServiceFailure(SessionServiceError::cameraPermissionDenied); },
         "Alignetta may not use the camera, so monitoring cannot start."},
        {[] { throw SessionServiceFailure(SessionServiceError::sessionAlreadyActive); }, ""},
        {[] { throw std::runtime_error("disk I/O error"); },
         "The session could not be saved, so monitoring did not start. Please try again."},
    };
    // The same page is pressed for every case, so each press replaces the sentence the previous
    // one left.
    for (const Case& c : cases) {
        env.session.onStart = c.refusal;
        page.startSession();
        EXPECT_EQ(page.startMessage(), c.message);
        EXPECT_FALSE(env.flow.pending);
        EXPECT_EQ(sheetOpenings, 0);
    }
    // A sentence goes with the next press, or once a session runs.
    env.session.onStart = cases[0].refusal;
    page.startSession();
    // With no onStart script the start succeeds, and the sentence from the press before goes.
    env.session.onStart = nullptr;
    page.startSession();
    EXPECT_TRUE(page.startMessage().isEmpty());
    env.session.onStart = cases[0].refusal;
    page.startSession();
    // No second press here: moving the session to active is enough to drop the sentence.
    env.setState(SessionState::active(Session{}));
    EXPECT_TRUE(page.startMessage().isEmpty());
}

// Running covers every state that holds a session, paused and suspended included; only
// uncalibrated asks for the initial calibration, so idle and a denied camera get neither flag.
TEST_F(PageModelTest, DerivedFlagsFollowTheSessionState) {
    struct Case {
        SessionState state;
        bool running;
        bool needsCalibration;
    };
    const Case cases[] = {
        {SessionState::active(Session{}), true, false},
        {SessionState::paused(Session{}), true, false},
        {SessionState::monitoringSuspended(Session{}), true, false},
        {SessionState::uncalibrated(), false, true},
        {SessionState::idle(), false, false},
        {SessionState::cameraPermissionDenied(), false, false},
    };
    for (const Case& c : cases) {
        env.setState(c.state);
        // The kind's integer names the failing row.
        SCOPED_TRACE(int(c.state.kind));
        EXPECT_EQ(page.isSessionRunning(), c.running);
        EXPECT_EQ(page.needsInitialCalibration(), c.needsCalibration);
    }
}

// Stop ends the session and refreshes today's summary; Recalibrate opens the sheet over a
// cancelled calibration but keeps the paused session; the lab goes through showDebugWindow.
TEST_F(PageModelTest, StopRecalibrateAndTheDebugLab) {
    env.setState(SessionState::paused(Session{}));
    page.stopSession();
    EXPECT_EQ(env.session.stops, 1);
    EXPECT_TRUE(env.flow.log.contains(QStringLiteral("refreshTodaySummary")));

    page.recalibrate();
    EXPECT_EQ(cancels(), 1);
    EXPECT_TRUE(page.showingLiveCalibration());
    EXPECT_EQ(env.session.stops, 1);  // the session is left alone

    page.openDebugLab();
    EXPECT_EQ(env.debugWindowOpens, 1);
}

// Before any snapshot every value is empty and the direction neutral, while the compact flag
// simply echoes the argument.
TEST_F(PageModelTest, ScoreCardsGetTheSnapshotsValuesOrNone) {
    ScoreCardStripInput empty = page.scoreCardInput(true);
    EXPECT_FALSE(empty.sample);
    EXPECT_FALSE(empty.neckLoad);
    EXPECT_FALSE(empty.activeForwardHead);
    EXPECT_EQ(empty.headTiltDirection, HeadTiltDirection::neutral);
    EXPECT_TRUE(empty.isCompactLayout);

    env.setState(SessionState::active(Session{}));
    page.handleAppear();
    runMainQueue();
    // Fields arrive under the card names: neckAngleScore as headTilt and rawForwardHeadV2Score as
    // forwardHeadLeanV2. One snapshot adds one strain history entry. The queue is drained after
    // sending, before the input is read.
    LiveAnalysisSnapshot snap;
    snap.timestamp = QDateTime::fromMSecsSinceEpoch(1'780'000'000'000, Qt::UTC);
    snap.sample.postureStrain = 55;
    snap.sample.estimatedNeckLoadLbs = 31.5;
    snap.sample.neckAngleScore = 12;
    snap.activeForwardHeadScore = 48;
    snap.activeBodyLeanScore = 22;
    snap.rawForwardHeadV2Score = 47;
    snap.headTiltDirection = HeadTiltDirection::downward;
    env.session.snapshots.send(snap);
    runMainQueue();
    const ScoreCardStripInput input = page.scoreCardInput(false);
    ASSERT_TRUE(input.sample);
    EXPECT_EQ(input.neckLoad, 31.5);
    EXPECT_EQ(input.activeForwardHead, 48);
    EXPECT_EQ(input.activeBodyLean, 22);
    EXPECT_EQ(input.forwardHeadLeanV2, 47);
    EXPECT_EQ(input.headTilt, 12);
    EXPECT_EQ(input.headTiltDirection, HeadTiltDirection::downward);
    EXPECT_EQ(input.postureStrainHistory.size(), 1u);
    EXPECT_TRUE(page.hasLiveSnapshot());
}

}  // namespace
}  // namespace alignetta
