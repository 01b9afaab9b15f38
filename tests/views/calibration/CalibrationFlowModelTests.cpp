/*
 * Checks the calibration texts and the flow model that picks which calibration screen to show,
 * using the fake environment from CalibrationFakes.h. The text tests pin fixed strings, the
 * mapping from each failure to its message, and how the ring progress and countdown behave at
 * their limits. The model tests push CalibrationState values through the fake service's states
 * subject and read back the model's screen. Side effects such as saves, session starts,
 * pending-flag writes and host closes land in env.log in call order, and tests compare that list.
 * The model follows the service only between appear() and disappear().
 */
#include "CalibrationFakes.h"
#include "views/calibration/CalibrationFlowModel.h"
#include "views/calibration/CalibrationFlowTexts.h"

#include <gtest/gtest.h>

namespace alignetta {
namespace {

using testing::FakeFlowEnvironment;
using Screen = CalibrationFlowModel::Screen;
using Presentation = CalibrationFlowModel::Presentation;
namespace Texts = CalibrationFlowTexts;

// Bundles one fake environment with one model built over it. env is declared before model, so it
// is fully constructed before the model's constructor receives it.
struct Flow {
    // In these tests the first callback runs when the flow finishes and the second when it is
    // cancelled. The defaults are no callbacks and the window presentation.
    explicit Flow(CalibrationFlowModel::Callbacks callbacks = {}, Presentation presentation = Presentation::window)
        : model(env, presentation, std::move(callbacks)) {
        // Closing the host only appends "closeHost" to the log, so tests can see where the close
        // falls in the sequence of side effects.
        model.setCloseHost([this] { env.log << QStringLiteral("closeHost"); });
    }
    FakeFlowEnvironment env;
    CalibrationFlowModel model;
};

// introTitle takes the pending-session flag: true gives the first-run title and false the
// recalibration title.
TEST(CalibrationFlowTexts, IntroductionTexts) {
    EXPECT_EQ(Texts::introTitle(true), "Initial Calibration");
    EXPECT_EQ(Texts::introTitle(false), "Calibrate Your Posture");
    QStringList steps;
    // instructions() yields number and text pairs. instructionNumber adds the trailing period, so
    // 1 and its text join as "1. Find your ideal sitting stance".
    for (const auto& [number, text] : Texts::instructions()) steps << Texts::instructionNumber(number) + " " + text;
    EXPECT_EQ(steps, (QStringList{"1. Find your ideal sitting stance", "2. Look straight ahead at your screen",
                                  "3. Keep your shoulders relaxed", "4. Hold your pose for 10 seconds"}));
    EXPECT_EQ(Texts::pendingSessionNote,
              "Your first monitoring session will begin automatically after this calibration finishes.");
    // The start-error wording for cameraUnavailable is longer than the failureMessage wording for
    // the same error checked in FailureTable.
    EXPECT_EQ(Texts::startErrorText(CalibrationError::cameraUnavailable()),
              "Camera is unavailable. Please allow access to the camera device in your system settings.");
    EXPECT_EQ(Texts::startErrorText(CalibrationError::sessionActive()),
              "Could not start calibration: A monitoring session is running.");
}

// Each failure kind maps to exactly one message. lowConfidence lists the named features joined by
// commas, and falls back to a generic face-and-shoulders sentence when the list is empty. A
// storage failure appends the exception's what() text after "Calibration failed: ".
TEST(CalibrationFlowTexts, FailureTable) {
    const QString redo = QStringLiteral("Adjust your position or camera, then redo calibration.");
    struct Row {
        CalibrationFailure failure;
        QString message;
    };
    const Row rows[] = {
        {CalibrationError::sessionActive(), "Stop your session before recalibrating."},
        {CalibrationError::cameraUnavailable(), "Camera is unavailable. Please check permissions."},
        {CalibrationError::insufficientFrames(), "Not enough frames captured. Hold still during calibration."},
        {CalibrationError::noLandmarksDetected(),
         "No body landmarks detected. Make sure your face and shoulders are in frame."},
        {CalibrationError::lowConfidence(0.2, {"Left Ear", "Right Shoulder"}),
         QString::fromUtf8("Calibration couldn\xE2\x80\x99t clearly capture: Left Ear, Right Shoulder. ") + redo},
        {CalibrationError::lowConfidence(0.2, {}),
         QString::fromUtf8("Calibration couldn\xE2\x80\x99t capture your face and shoulders clearly enough. ") + redo},
        {CalibrationFailure::storage(std::make_exception_ptr(std::runtime_error("disk I/O error"))),
         "Calibration failed: disk I/O error"},
    };
    for (const Row& row : rows) EXPECT_EQ(Texts::failureMessage(row.failure), row.message);
    EXPECT_TRUE(Texts::failureMessage(CalibrationError::lowConfidence(0.1, {"Nose"})).contains(QChar(0x2019)));
}

// The rows are consistent with progress = elapsed / total clamped to [0, 1], and 0 when total is
// 0. The countdown rounds the remaining time up and never goes below "0s". For example 2.5 of 10
// leaves 7.5, shown as "8s"; -1 of 10 leaves 11, shown as "11s" with progress clamped to 0; 12 of
// 10 shows "0s" and progress 1.
TEST(CalibrationFlowTexts, RingAndCountdownAtTheirLimits) {
    struct Case {
        double elapsed, total, progress;
        const char* remaining;
    };
    const Case cases[] = {{0, 10, 0, "10s"},  {9.2, 10, 0.92, "1s"}, {10, 10, 1, "0s"}, {12, 10, 1, "0s"},
                          {0, 0, 0, "0s"},    {5, 0, 0, "0s"},       {-1, 10, 0, "11s"}, {2.5, 10, 0.25, "8s"},
                          {9.999, 10, 0.9999, "1s"}};
    for (const Case& c : cases) {
        // Names the failing row by elapsed/total, because the loop body is shared by every row.
        SCOPED_TRACE(::testing::Message() << c.elapsed << "/" << c.total);
        // A tolerance is used because values such as 9.999 / 10 are not exact in floating point.
        EXPECT_NEAR(Texts::progress(c.elapsed, c.total), c.progress, 1e-9);
        EXPECT_EQ(Texts::remainingText(c.elapsed, c.total), c.remaining);
    }
}

// A state sent before appear() is still picked up when the model appears. Sending idle after
// disappear() leaves the success screen in place.
TEST(CalibrationFlowModel, ScreenFollowsTheServiceFromAppearance) {
    Flow flow;
    flow.env.calibration.states.send(CalibrationState::capturing(4, 10, 12));
    flow.model.appear();
    EXPECT_EQ(flow.model.screen(), Screen::capture);
    EXPECT_DOUBLE_EQ(flow.model.calState().elapsedSeconds, 4);
    // A failed state moves the model straight from capture to failure, and becomeReady then moves
    // it to success, without any call on the model.
    flow.env.calibration.states.send(CalibrationState::failed(CalibrationError::insufficientFrames()));
    EXPECT_EQ(flow.model.screen(), Screen::failure);
    flow.env.calibration.becomeReady();
    EXPECT_EQ(flow.model.screen(), Screen::success);
    flow.model.disappear();
    flow.env.calibration.states.send(CalibrationState::idle());
    EXPECT_EQ(flow.model.screen(), Screen::success) << "no updates once gone";
}

// In the failing case the fake service publishes the failed state before startCalibration reports
// its error. The model therefore shows failure and also keeps startError set. Cancelling through
// the service publishes idle, which returns to the intro and clears startError.
TEST(CalibrationFlowModel, StartSuccessAndFailure) {
    Flow flow;
    flow.model.appear();
    EXPECT_EQ(flow.model.screen(), Screen::intro);
    flow.model.startCalibration();
    EXPECT_EQ(flow.model.screen(), Screen::capture);
    EXPECT_FALSE(flow.model.startError());

    Flow failing;
    failing.env.calibration.startError = CalibrationError::cameraUnavailable();
    failing.model.appear();
    failing.model.startCalibration();
    // The service published the failure first: that screen replaces the intro.
    EXPECT_EQ(failing.model.screen(), Screen::failure);
    EXPECT_EQ(Texts::failureMessage(*failing.model.calState().error), "Camera is unavailable. Please check permissions.");
    ASSERT_TRUE(failing.model.startError());
    // Back on a fresh introduction the old error line is gone.
    failing.env.calibration.cancelCalibration();
    EXPECT_EQ(failing.model.screen(), Screen::intro);
    EXPECT_FALSE(failing.model.startError());
}

// In the window presentation, cancelling writes pending=0 before the service cancel and stays on
// the intro. In the embedded presentation the cancel callback runs instead, exactly once.
TEST(CalibrationFlowModel, CancelWhileCapturingInTheWindowReturnsToTheIntroduction) {
    Flow flow;
    flow.env.pending = true;
    flow.model.appear();
    flow.model.startCalibration();
    flow.env.log.clear();
    flow.model.cancelCapture();
    EXPECT_EQ(flow.env.log, (QStringList{"pending=0", "calibration.cancel"}));
    EXPECT_EQ(flow.model.screen(), Screen::intro);

    int cancels = 0;
    Flow sheet({{}, [&] { ++cancels; }}, Presentation::embedded);
    sheet.model.appear();
    sheet.model.startCalibration();
    sheet.model.cancelCapture();
    EXPECT_EQ(cancels, 1);
}

// finish() always saves first. A session starts only when pending, and pending is cleared only
// after that start succeeds. The host then closes and the menu popover shows. When the start
// fails, the sequence stops after session.start and pending stays true. The intro title therefore
// still reads as the first calibration.
TEST(CalibrationFlowModel, DoneStartsTheSessionOnlyWhenPending) {
    struct Case {
        const char* name;
        bool pending;
        bool sessionStarts;
        QStringList log;
        bool pendingAfter;
    };
    const Case cases[] = {
        {"not pending", false, true,
         {"calibration.save", "pending=0", "closeHost", "showingMenuPopover=1"}, false},
        {"pending", true, true,
         {"calibration.save", "session.start", "pending=0", "closeHost", "showingMenuPopover=1"}, false},
        {"pending, start fails", true, false, {"calibration.save", "session.start"}, true},
    };
    // A fresh Flow for each row, so no log or pending state carries over between rows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Flow flow;
        flow.env.pending = c.pending;
        flow.env.sessionStarts = c.sessionStarts;
        flow.model.appear();
        flow.env.calibration.becomeReady();
        flow.env.log.clear();
        flow.model.finish();
        EXPECT_EQ(flow.env.log, c.log);
        EXPECT_EQ(flow.env.pending, c.pendingAfter);
        EXPECT_EQ(flow.model.screen(), Screen::intro) << "the save published idle";
        if (!c.sessionStarts) EXPECT_EQ(Texts::introTitle(flow.model.pendingSessionStart()), "Initial Calibration");
    }
}

// In the embedded presentation finishing calls the done callback, and nothing logs closeHost or
// the popover. A save that returns an error stops everything after calibration.save: no session,
// screen still success, pending still true.
TEST(CalibrationFlowModel, DoneWithCallbacksAndFailedSaves) {
    int done = 0;
    Flow sheet({[&] { ++done; }, {}}, Presentation::embedded);
    sheet.env.pending = true;
    sheet.model.appear();
    sheet.env.calibration.becomeReady();
    sheet.env.log.clear();
    sheet.model.finish();
    EXPECT_EQ(done, 1);
    EXPECT_EQ(sheet.env.log, (QStringList{"calibration.save", "session.start", "pending=0"}));

    Flow refused;
    refused.env.pending = true;
    refused.model.appear();
    refused.env.calibration.becomeReady();
    refused.env.calibration.saveResult = CalibrationResult(CalibrationError::lowConfidence(0.2, {}));
    refused.env.log.clear();
    refused.model.finish();
    EXPECT_EQ(refused.env.log, QStringList{"calibration.save"}) << "no session, no exit";
    EXPECT_EQ(refused.model.screen(), Screen::success);
    EXPECT_TRUE(refused.env.pending);
}

// retry() cancels and then restarts the service, so the screen goes to capture and pending stays
// set. cancelAfterFailure in a window clears pending, hides the calibration and closes the host
// without calling the service, so the screen stays failure. In embedded it clears pending and
// calls the cancel callback.
TEST(CalibrationFlowModel, TryAgainAndCancelAfterFailure) {
    Flow flow;
    flow.env.pending = true;
    flow.env.calibration.states.send(CalibrationState::failed(CalibrationError::noLandmarksDetected()));
    flow.model.appear();
    EXPECT_EQ(flow.model.screen(), Screen::failure);
    flow.env.log.clear();
    flow.model.retry();
    EXPECT_EQ(flow.env.log, (QStringList{"calibration.cancel", "calibration.start"}));
    EXPECT_EQ(flow.model.screen(), Screen::capture);
    EXPECT_TRUE(flow.env.pending) << "a retry keeps the pending start";

    flow.env.calibration.states.send(CalibrationState::failed(CalibrationError::insufficientFrames()));
    flow.env.log.clear();
    flow.model.cancelAfterFailure();
    EXPECT_EQ(flow.env.log, (QStringList{"pending=0", "showingCalibration=0", "closeHost"}));
    EXPECT_EQ(flow.model.screen(), Screen::failure) << "the service is not called";

    int cancels = 0;
    Flow sheet({{}, [&] { ++cancels; }}, Presentation::embedded);
    sheet.env.calibration.states.send(CalibrationState::failed(CalibrationError::insufficientFrames()));
    sheet.model.appear();
    sheet.env.log.clear();
    sheet.model.cancelAfterFailure();
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(sheet.env.log, QStringList{"pending=0"});
}

}  // namespace
}  // namespace alignetta
