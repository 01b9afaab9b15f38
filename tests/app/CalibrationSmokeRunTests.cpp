/*
 * Drives CalibrationSmokeRun against a scripted calibration and a fake session service, then reads
 * back the status file it writes. It checks the phase written at each step, how each failure names
 * its step and error, and that nothing changes once the run has finished. The fixture's phase()
 * joins the file's status and phase fields as "status/phase". Each wait pumps the event loop until
 * that text appears. The last test plants a link at the status path to check that it is replaced,
 * not written through.
 */
#include "app/CalibrationSmokeRun.h"

#include "engine/PoseModelNotice.h"
#include "support/TemporaryFolderScope.h"
#include "platform/PrivateFile.h"
#include "support/FakeSessionService.h"
#include "support/TestMain.h"
#include "../views/calibration/CalibrationFakes.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace alignetta;
using test::FakeSessionService;
using test::processEventsUntil;

namespace {

class CalibrationSmokeRunTest : public ::testing::Test {
protected:
    // The status file's object; empty while it is missing or not JSON.
    QJsonObject status() const {
        // When the file can't be read, status() is an empty object and phase() gives just "/".
        const auto bytes = privatefile::readOwnFile(CalibrationSmokeRun::statusFilePath());
        return bytes ? QJsonDocument::fromJson(*bytes).object() : QJsonObject();
    }
    QString phase() const { return status().value("status").toString() + "/" + status().value("phase").toString(); }
    bool waitForPhase(const QString& expected) {
        return processEventsUntil([&] { return phase() == expected; });
    }
    // Lets queued deliveries and timers run.
    void settle() { processEventsUntil([] { return false; }, 200); }

    test::TemporaryFolderScope tmp;
    QStringList log;
    alignetta::testing::ScriptedCalibration calibration{log};
    FakeSessionService session;
    // Started only by the link test; the others build their own runs, with their own delays and
    // fakes.
    CalibrationSmokeRun run{calibration, session, nullptr, std::chrono::milliseconds(0)};
};

TEST_F(CalibrationSmokeRunTest, ASuccessfulRunWritesEveryStepAsStringsThenIgnoresLaterStates) {
    // A longer delay than the test's, so the idle record can be seen before the start.
    CalibrationSmokeRun delayed(calibration, session, nullptr, std::chrono::milliseconds(300));
    delayed.start();
    // start() writes this first record before returning, before any queued event runs.
    EXPECT_EQ(phase(), "started/automation_hook_entered");  // before any event is handled
    ASSERT_TRUE(waitForPhase("running/idle"));
    ASSERT_TRUE(waitForPhase("running/capturing"));
    // By the capturing phase the calibration has been started once, with nothing saved yet.
    EXPECT_EQ(log, QStringList{"calibration.start"});
    calibration.states.send(CalibrationState::capturing(2.345, 10, 17));
    ASSERT_TRUE(processEventsUntil([&] { return status().value("framesCollected") == "17"; }));
    const QJsonObject capturing = status();
    // The capturing state's 2.345 elapsed, 10 total and 17 frames come out as "2.35", "10.00" and
    // "17": two decimals for seconds, a plain integer for frames.
    EXPECT_EQ(capturing.value("elapsedSeconds"), "2.35");  // printf rounding of the binary value
    EXPECT_EQ(capturing.value("totalSeconds"), "10.00");
    // Every field, numbers included, is a JSON string.
    for (const QJsonValue& value : capturing) EXPECT_TRUE(value.isString());

    // Readiness makes the run save the calibration and then start one session, which finishes it.
    calibration.becomeReady();
    ASSERT_TRUE(waitForPhase("ok/session_started"));
    EXPECT_EQ(log, (QStringList{"calibration.start", "calibration.save"}));
    EXPECT_EQ(session.starts, 1);
    EXPECT_TRUE(delayed.isFinished());

    // States sent after the finish are ignored: the phase stays, and the file holds only its
    // status and phase fields.
    calibration.states.send(CalibrationState::failed(CalibrationError::insufficientFrames()));
    calibration.states.send(CalibrationState::capturing(1, 10, 1));
    settle();
    EXPECT_EQ(phase(), "ok/session_started");
    EXPECT_EQ(status().size(), 2);
}

TEST_F(CalibrationSmokeRunTest, EachFailureNamesItsStepWithTheErrorAndEndsTheRun) {
    struct Case {
        const char* name;
        std::optional<CalibrationError> startError;
        std::optional<CalibrationResult> saveResult;
        std::optional<SessionServiceError> sessionFailure;
        std::optional<CalibrationError> failedState;  // published once capturing
        QString expectedPhase;
        QString expectedError;
        int expectedStarts;
    };
    // One row per step that can fail: the start (camera or pose model), a failed state while
    // capturing, a failed save, and a session start refused after a good save. Only the last row
    // reaches the session service, hence its single start. The pose-model row expects the shared
    // notice text rather than an error description.
    const std::vector<Case> cases = {
        {"the calibration cannot start", CalibrationError::cameraUnavailable(), {}, {}, {}, "failed/start_calibration",
         CalibrationError::cameraUnavailable().description(), 0},
        {"the pose model is missing", CalibrationError::poseModelUnavailable(), {}, {}, {}, "failed/start_calibration",
         poseModelMissingText(), 0},
        {"the calibration fails", {}, {}, {}, CalibrationError::noLandmarksDetected(), "failed/calibration_failed",
         CalibrationError::noLandmarksDetected().description(), 0},
        {"the save fails, so no session starts", {}, CalibrationResult(CalibrationError::insufficientFrames()), {}, {},
         "failed/commit_or_start_session", CalibrationError::insufficientFrames().description(), 0},
        {"the session refuses after the save", {}, {}, SessionServiceError::cameraUnavailable, {},
         "failed/commit_or_start_session", "camera_unavailable", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList calls;
        alignetta::testing::ScriptedCalibration scripted(calls);
        scripted.startError = c.startError;
        scripted.saveResult = c.saveResult;
        FakeSessionService refusing;
        refusing.startFailure = c.sessionFailure;
        CalibrationSmokeRun smoke(scripted, refusing, nullptr, std::chrono::milliseconds(0));
        smoke.start();
        // A start error fails the run before capturing, so there is no state to drive.
        if (!c.startError) {
            ASSERT_TRUE(waitForPhase("running/capturing"));
            // Without a failed state, becomeReady goes on to the save, which fails when saveResult
            // is set.
            if (c.failedState) scripted.states.send(CalibrationState::failed(*c.failedState));
            else scripted.becomeReady();
        }
        ASSERT_TRUE(waitForPhase(c.expectedPhase));
        EXPECT_EQ(status().value("error").toString(), c.expectedError);
        EXPECT_EQ(refusing.starts, c.expectedStarts);
        // Whatever the calibration reports afterwards (the refused start also
        // publishes its failure) leaves the file as it is.
        scripted.states.send(CalibrationState::idle());
        settle();
        EXPECT_EQ(phase(), c.expectedPhase);
        EXPECT_TRUE(smoke.isFinished());
    }
}

TEST_F(CalibrationSmokeRunTest, TheStatusFileIsOwnerOnlyAndALinkPlantedThereIsReplacedNotFollowed) {
    const QString victim = tmp.filePath("victim.txt");
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    // The status path becomes a link to an outside file. The run must put its own file there
    // instead of writing through the link. The target then keeps its text, and the new file has no
    // group or other read or write bits.
    ASSERT_TRUE(QFile::link(victim, CalibrationSmokeRun::statusFilePath()));
    run.start();
    const QFileInfo written(CalibrationSmokeRun::statusFilePath());
    EXPECT_FALSE(written.isSymLink());
    EXPECT_EQ(written.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                       QFileDevice::WriteOther),
              QFileDevice::Permissions());
    EXPECT_EQ(phase(), "started/automation_hook_entered");
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "keep me");
}

}  // namespace
