// Automatic recalibration, calibration and permission changes, the detection
// backend, sleep and wake (with a fake monitor) and a camera that stops
// delivering frames.
#include "SessionFixture.h"

#include <gtest/gtest.h>

using namespace alignetta;
using namespace alignetta::test;
using Kind = SessionState::Kind;

namespace {

// Log entry name that the fixture's log records each time the service asks the calibration for an
// automatic recalibration.
const QString kStartAuto = QStringLiteral("calibration.startAutoRecalibration");

// Counts every automatic recalibration request logged so far, including ones the calibration
// refused or could not start, so the tests below compare it with 0 or 1.
int autoStarts(const SessionFixture& f) { return int(f.log->filtered({kStartAuto}).size()); }

}  // namespace

// A recalibration is due in a first session only once the baseline is at least one hour old (59
// minutes is not enough, 60 is), and in any session that follows a stop, even with a
// one-minute-old baseline.
TEST(SessionRecalibration, DueRules) {
    struct Case {
        const char* name;
        std::chrono::minutes baselineAge;
        bool afterAStop;
        bool due;
    };
    const std::vector<Case> cases{
        {"first session, baseline 30 min old", std::chrono::minutes(30), false, false},
        {"first session, baseline 59 min old", std::chrono::minutes(59), false, false},
        {"first session, baseline one hour old", std::chrono::minutes(60), false, true},
        {"session after a stop", std::chrono::minutes(1), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own fixture, so the log and the prompt requests start empty.
        SessionFixture f;
        // Set before make(), so the service is built with a baseline of this age.
        f.store->baseline = f.baselineAged(c.baselineAge);
        f.make();
        // A start followed by a stop makes the measured start below a session after a stop.
        if (c.afterAStop) {
            f.start();
            f.service->stopSession();
        }
        f.start();
        // The counts are taken after one analysed frame at confidence 0.9.
        f.frame(analysed(0.9));
        EXPECT_EQ(autoStarts(f), c.due ? 1 : 0);
        // Each started recalibration also asks for exactly one prompt panel.
        EXPECT_EQ(f.panels->promptRequests.size(), c.due ? 1u : 0u);
    }
}

// The second argument to frame is the time that passes after that frame, so the three frames
// arrive at baseline ages 30, 59 and 60 minutes, and only the third is due.
TEST(SessionRecalibration, TheBaselineBecomesDueDuringTheSession) {
    SessionFixture f;
    f.store->baseline = f.baselineAged(std::chrono::minutes(30));
    f.make();
    f.start();
    f.frame(analysed(0.9), std::chrono::minutes(29));
    f.frame(analysed(0.9), std::chrono::minutes(1));
    EXPECT_EQ(autoStarts(f), 0);
    f.frame(analysed(0.9));  // now one hour old
    EXPECT_EQ(autoStarts(f), 1);
}

// Ten seconds into a session after a stop, the first frame starts a recalibration, which restarts
// the warm-up and shows the prompt while the session keeps running; the completion is applied only
// once the main queue runs.
TEST(SessionRecalibration, AStartedRecalibrationWarmsUpShowsThePromptAndFinishes) {
    SessionFixture f;
    f.make();
    f.start();
    f.service->stopSession();
    f.start();
    f.clock->advance(10s);
    f.frame(analysed(0.9));
    ASSERT_EQ(autoStarts(f), 1);
    // The frame arrived 500 ms before now because the fixture moved the clock on after it, so the
    // warm-up ends 3 s after that frame.
    EXPECT_EQ(f.warmupEndsAt(), f.clock->now().addMSecs(-500).addSecs(3));
    ASSERT_EQ(f.panels->promptRequests.size(), 1u);
    EXPECT_EQ(f.state(), Kind::active);  // the session goes on during the capture

    // The calibration still reports autoRecalibrating, so these three frames raise no further
    // request.
    f.frames(3, analysed(0.9));  // while it runs, no second one
    EXPECT_EQ(autoStarts(f), 1);

    // The calibration stores a new baseline and calls back on the main thread.
    const auto fresh = f.baselineAged(std::chrono::minutes(0));
    f.store->setBaseline(fresh);
    // Cleared before the callback, as when a real capture has ended.
    f.calibration->autoRecalibrating = false;
    // completions.front() is the callback the service handed over with its request, called here
    // with a successful result.
    f.calibration->completions.front()(CalibrationResult(CalibrationPair{fresh, {}}));
    EXPECT_FALSE(f.service->lastSuccessfulCalibrationAt().has_value());  // on a later main-queue turn
    // Runs the main-queue work that is due, which applies the completion.
    f.clock->runDue();
    EXPECT_EQ(f.service->lastSuccessfulCalibrationAt(), fresh.createdAt);
    EXPECT_EQ(f.service->cachedBaseline()->id, fresh.id);
    // Finishing the recalibration dismisses the prompt it opened.
    EXPECT_TRUE(f.panels->log.contains(QStringLiteral("prompt#1 dismiss")));
}

// With failToStart set, the request is still made, but the warm-up is not restarted and no prompt
// appears.
TEST(SessionRecalibration, ARecalibrationThatCannotStartShowsNothing) {
    SessionFixture f;
    f.calibration->failToStart = true;
    f.make();
    f.start();
    f.service->stopSession();
    f.start();
    const QDateTime warmupAtStart = f.warmupEndsAt();
    f.frame(analysed(0.9));
    EXPECT_EQ(autoStarts(f), 1);
    // Compared with the value read at start, so any restart of the warm-up would show.
    EXPECT_EQ(f.warmupEndsAt(), warmupAtStart);
    EXPECT_TRUE(f.panels->promptRequests.empty());
    // The completion ran with the failure: the time comes from the stored baseline.
    EXPECT_EQ(f.service->lastSuccessfulCalibrationAt(), f.store->baseline->createdAt);
}

// When the calibration refuses an automatic request, the request is counted, but no prompt is
// shown and no calibration time is recorded.
TEST(SessionRecalibration, ARefusedRequestChangesNothing) {
    SessionFixture f;
    f.calibration->acceptAutoRecalibration = false;  // a manual capture runs
    f.make();
    f.start();
    f.service->stopSession();
    f.start();
    f.frame(analysed(0.9));
    EXPECT_EQ(autoStarts(f), 1);
    EXPECT_TRUE(f.panels->promptRequests.empty());
    EXPECT_FALSE(f.service->lastSuccessfulCalibrationAt().has_value());
}

// An idle calibration state moves the service from uncalibrated to idle only when the store holds
// a baseline by then; a capture that ends without one leaves it uncalibrated.
TEST(SessionCalibrationState, ASavedCalibrationMovesUncalibratedToIdle) {
    SessionFixture f;
    f.store->baseline.reset();
    f.make();
    ASSERT_EQ(f.state(), Kind::uncalibrated);

    // Each state is delivered on the main queue, hence runDue after each send.
    f.calibration->states.send(CalibrationState::capturing(1, 10, 5));
    f.clock->runDue();
    f.calibration->states.send(CalibrationState::idle());  // ended without a baseline
    f.clock->runDue();
    EXPECT_EQ(f.state(), Kind::uncalibrated);

    const auto saved = f.baselineAged(std::chrono::minutes(0));
    f.store->setBaseline(saved);
    f.calibration->states.send(CalibrationState::idle());
    EXPECT_EQ(f.state(), Kind::uncalibrated);  // delivered on the main queue
    f.clock->runDue();
    EXPECT_EQ(f.state(), Kind::idle);
    EXPECT_EQ(f.service->lastSuccessfulCalibrationAt(), saved.createdAt);
}

// When an idle calibration state arrives mid-session, the service reloads the baseline from the
// store and stays active; the next frame is analysed against the new baseline id.
TEST(SessionCalibrationState, DuringASessionTheBaselineIsReloadedAndTheStateKept) {
    SessionFixture f;
    f.make();
    f.start();
    const auto fresh = f.baselineAged(std::chrono::minutes(0));
    f.store->setBaseline(fresh);
    f.calibration->states.send(CalibrationState::idle());
    f.clock->runDue();
    EXPECT_EQ(f.state(), Kind::active);
    EXPECT_EQ(f.service->cachedBaseline()->id, fresh.id);
    EXPECT_EQ(f.service->lastSuccessfulCalibrationAt(), fresh.createdAt);
    f.frame(analysed(0.9));
    EXPECT_EQ(f.analysis->lastBaselineId, fresh.id);
}

// Camera access moves the state between idle and cameraPermissionDenied; notDetermined leaves a
// denial in place, and regaining access returns to idle or to uncalibrated, depending on whether
// the store holds a baseline.
TEST(SessionCameraPermission, LosingAndRegainingAccess) {
    SessionFixture f;
    f.make();
    f.camera->permissions.send(CameraAuthorizationStatus::authorized);  // in idle: nothing
    f.clock->runDue();
    EXPECT_EQ(f.state(), Kind::idle);

    f.camera->permissions.send(CameraAuthorizationStatus::denied);
    f.clock->runDue();
    EXPECT_EQ(f.state(), Kind::cameraPermissionDenied);
    EXPECT_EQ(f.log->filtered({"camera.stop"}), QStringList{});  // no session: no stop

    f.camera->permissions.send(CameraAuthorizationStatus::notDetermined);
    f.clock->runDue();
    EXPECT_EQ(f.state(), Kind::cameraPermissionDenied);
    f.camera->permissions.send(CameraAuthorizationStatus::authorized);
    f.clock->runDue();
    EXPECT_EQ(f.state(), Kind::idle);

    // The baseline is removed while access is lost, so regaining access must reread the store and
    // land in uncalibrated.
    f.store->setBaseline(std::nullopt);
    f.camera->permissions.send(CameraAuthorizationStatus::restricted);
    f.clock->runDue();
    f.camera->permissions.send(CameraAuthorizationStatus::authorized);
    f.clock->runDue();
    EXPECT_EQ(f.state(), Kind::uncalibrated);
}

// Losing access during a session ends it in a fixed order: the session row is updated, the ended
// event is sent, samples are flushed, and only then is the camera stopped.
TEST(SessionCameraPermission, LosingAccessDuringASessionStopsItFirst) {
    SessionFixture f;
    f.make();
    f.start();
    const QUuid id = f.service->currentSession()->id;
    f.frame(analysed(0.9));
    // Clears what the start and the frame logged, so only the reaction to the denial is compared.
    f.log->clear();
    f.camera->permissions.send(CameraAuthorizationStatus::denied);
    f.clock->runDue();
    // Keeps only entries with these prefixes, so any other logging cannot break the order check.
    EXPECT_EQ(f.log->filtered({"store.", "event ", "camera."}),
              (QStringList{"store.updateSession", "event monitoring_session_ended", "store.flushSamples",
                           "camera.stop"}));
    EXPECT_TRUE(f.store->sessions[id].endedAt.has_value());
    // states holds every state published so far; the last one must be the denial.
    EXPECT_EQ(f.states.back(), Kind::cameraPermissionDenied);
    EXPECT_FALSE(f.service->currentSession().has_value());
}

// Run once with and once without camera access: changing the backend while a baseline is stored
// ends the session, deletes that baseline's profile, resets the calibration once and clears the
// cached baseline.
TEST(SessionBackend, ABackendChangeWithAStoredBaselineDiscardsTheCalibration) {
    for (const auto access : {CameraAuthorizationStatus::authorized, CameraAuthorizationStatus::denied}) {
        SessionFixture f;
        f.make();
        f.start();
        const QUuid baselineId = f.store->baseline->id;
        const QUuid sessionId = f.service->currentSession()->id;
        f.analysis->backend = DetectionBackend::standard;  // changed behind the session's back
        f.camera->status = access;
        f.analytics->clear();
        // Standard is requested, yet both analysis and calibration end up on best.
        f.service->applyDetectionBackendSetting(DetectionBackend::standard);  // normalised to best

        EXPECT_EQ(f.analysis->currentBackend(), DetectionBackend::best);
        EXPECT_EQ(f.calibration->detectionBackend(), DetectionBackend::best);
        EXPECT_EQ(f.analytics->names(), QStringList{"monitoring_session_ended"});
        EXPECT_TRUE(f.store->sessions[sessionId].endedAt.has_value());
        EXPECT_FALSE(f.store->baseline.has_value());
        EXPECT_EQ(f.store->deletedProfiles, std::vector<QUuid>{baselineId});
        EXPECT_EQ(f.calibration->resetCount, 1);
        EXPECT_FALSE(f.service->cachedBaseline().has_value());
        // Without a baseline the service is uncalibrated, unless access is denied, in which case
        // the denial wins.
        EXPECT_EQ(f.state(), access == CameraAuthorizationStatus::authorized ? Kind::uncalibrated
                                                                             : Kind::cameraPermissionDenied);
        // A fresh 8 s grace against suspension starts at the change.
        EXPECT_EQ(f.service->suspensionGraceEndsAt(), f.clock->now().addSecs(8));
    }
}

// With no stored baseline, a backend change only switches the analysis to best and restarts the 3
// s warm-up; nothing is reset and the state stays uncalibrated.
TEST(SessionBackend, WithoutABaselineOnlyTheCountersAndTheWarmup) {
    SessionFixture f;
    f.store->baseline.reset();
    f.make();
    f.analysis->backend = DetectionBackend::mediaPipePose;
    f.service->applyDetectionBackendSetting(DetectionBackend::best);
    EXPECT_EQ(f.analysis->currentBackend(), DetectionBackend::best);
    EXPECT_EQ(f.warmupEndsAt(), f.clock->now().addSecs(3));
    EXPECT_EQ(f.calibration->resetCount, 0);
    EXPECT_EQ(f.state(), Kind::uncalibrated);
}

// Once best already runs, or best is unavailable and standard runs, no requested backend writes to
// the analysis, sends an event or disturbs the active session.
TEST(SessionBackend, NothingHappensWhenBestRunsOrIsUnavailable) {
    for (const bool available : {true, false}) {
        SessionFixture f;
        f.make();
        f.start();
        if (!available) {
            f.analysis->available[DetectionBackend::best] = false;
            f.analysis->backend = DetectionBackend::standard;
        }
        // The writes made during setup are recorded so only later writes are compared.
        const auto writes = f.analysis->backendWrites.size();
        f.analytics->clear();
        for (const auto requested : DetectionBackend::allCases()) f.service->applyDetectionBackendSetting(requested);
        EXPECT_EQ(f.analysis->backendWrites.size(), writes);
        EXPECT_TRUE(f.analytics->events().empty());
        EXPECT_EQ(f.state(), Kind::active);
    }
}

// Sleep pauses an active or suspended session and wake brings it back to active with one pause
// event and one resume notice; a session the user paused stays paused, and with no session both
// transitions leave idle.
TEST(SessionSleep, SleepPausesAndWakeResumesWhatSleepPaused) {
    struct Case {
        const char* name;
        std::function<void(SessionFixture&)> before;
        Kind afterSleep;
        Kind afterWake;
        int notices;
    };
    const std::vector<Case> cases{
        {"active", [](SessionFixture& f) { f.start(); }, Kind::paused, Kind::active, 1},
        {"suspended",
         [](SessionFixture& f) {
             f.start();
             // Fifteen low-confidence frames suspend the session.
             f.frames(15, analysed(0.1));
         },
         Kind::paused, Kind::active, 1},
        {"paused by the user",
         [](SessionFixture& f) {
             f.start();
             f.service->pauseSession();
         },
         Kind::paused, Kind::paused, 0},
        {"no session", [](SessionFixture&) {}, Kind::idle, Kind::idle, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionFixture f;
        f.make();
        c.before(f);
        // Pause events sent before sleep, such as the user's own pause, are counted first, so only
        // those caused by sleep are compared.
        const auto pausesBefore = f.analytics->names().count(QStringLiteral("monitoring_session_paused"));
        f.sleep->subject.send({SleepTransition::Kind::willSleep, {}});
        EXPECT_EQ(f.state(), c.afterSleep);
        // pausedBySleep is set only when sleep did the pausing, and wake clears it in every case.
        EXPECT_EQ(f.service->pausedBySleep(), c.notices == 1);
        EXPECT_EQ(f.analytics->names().count(QStringLiteral("monitoring_session_paused")) - pausesBefore,
                  c.notices);
        f.clock->advance(60s);
        f.sleep->subject.send({SleepTransition::Kind::didWake, {}});
        EXPECT_EQ(f.state(), c.afterWake);
        EXPECT_EQ(f.resumedNoticeCount, c.notices);
        EXPECT_FALSE(f.service->pausedBySleep());
    }
}

// When the camera denial ends the session during sleep, wake has nothing to resume, so no notice
// is shown and the denial state remains.
TEST(SessionSleep, NoResumeNoticeWhenTheSessionEndedDuringSleep) {
    SessionFixture f;
    f.make();
    f.start();
    f.sleep->subject.send({SleepTransition::Kind::willSleep, {}});
    f.camera->permissions.send(CameraAuthorizationStatus::denied);
    f.clock->runDue();
    ASSERT_EQ(f.state(), Kind::cameraPermissionDenied);
    f.sleep->subject.send({SleepTransition::Kind::didWake, {}});
    EXPECT_EQ(f.resumedNoticeCount, 0);  // nothing was resumed
    EXPECT_EQ(f.state(), Kind::cameraPermissionDenied);
}

// The delay handed over with willSleep stays held until the camera has settled into its pause, not
// just until the state reads paused.
TEST(SessionSleep, TheSleepDelayIsHeldUntilTheCameraHasPaused) {
    SessionFixture f;
    f.make();
    f.start();
    auto released = std::make_shared<bool>(false);
    {
        // The deleter marks the hold released when its last owner lets go of it.
        SleepDelay delay(std::shared_ptr<int>(new int(0), [released](int* hold) {
            *released = true;
            delete hold;
        }));
        f.sleep->subject.send({SleepTransition::Kind::willSleep, std::move(delay)});
    }
    EXPECT_EQ(f.state(), Kind::paused);
    EXPECT_FALSE(*released);
    // Completes the camera's pause, after which the service gives up the delay.
    f.camera->settle();
    EXPECT_TRUE(*released);
}

// A camera that stalls for 10 s ends an active or a suspended session on the main queue; the
// average strain is 40 because the low-confidence frames were never stored.
TEST(SessionCameraLoss, AStalledCameraStopsAnActiveOrSuspendedSession) {
    for (const bool suspended : {false, true}) {
        SessionFixture f;
        f.make();
        f.start();
        const QUuid id = f.service->currentSession()->id;
        // The second argument is the posture strain of the sample.
        f.frame(analysed(0.9, 40));
        if (suspended) f.frames(15, analysed(0.1));
        f.camera->stalls.send(std::chrono::milliseconds(10000));
        EXPECT_NE(f.state(), Kind::idle);  // on the main queue
        f.clock->runDue();
        EXPECT_EQ(f.state(), Kind::idle);
        EXPECT_TRUE(f.store->sessions[id].endedAt.has_value());
        EXPECT_EQ(f.store->sessions[id].avgPostureStrain, 40.0);
        EXPECT_TRUE(f.analytics->names().contains(QStringLiteral("monitoring_session_ended")));
    }
    // A paused session keeps waiting for its resume.
    SessionFixture f;
    f.make();
    f.start();
    f.service->pauseSession();
    f.camera->stalls.send(std::chrono::milliseconds(10000));
    f.clock->runDue();
    EXPECT_EQ(f.state(), Kind::paused);
}
