// Start, stop, pause, resume and the permission recheck of the monitoring
// session, with their product events.
#include "SessionFixture.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace alignetta;
using namespace alignetta::test;
using Kind = SessionState::Kind;

namespace {

// Runs startSession and answers the SessionServiceError it threw (none when
// it started).
std::optional<SessionServiceError> tryStart(SessionService& service) {
    // Turns a thrown SessionServiceFailure into its error so tables can compare with EXPECT_EQ;
    // any other exception type, such as StorageError, propagates.
    try {
        service.startSession();
    } catch (const SessionServiceFailure& failure) {
        return failure.error();
    }
    return std::nullopt;
}

// Uppercase hex in 8-4-4-4-12 groups without braces, the form the events use for session ids.
const QRegularExpression kUpperUuid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));

}  // namespace

TEST(SessionLifecycle, ConstructionSetsTheStateByTheStoredBaselineAndTheBackendToBest) {
    for (const bool withBaseline : {true, false}) {
        SessionFixture f;
        // Cleared before make(), so construction reads no baseline and starts uncalibrated.
        if (!withBaseline) f.store->baseline.reset();
        // The session must overwrite this: the expectations below require best on both the
        // analysis and the calibration service.
        f.analysis->backend = DetectionBackend::standard;
        f.make();
        EXPECT_EQ(f.state(), withBaseline ? Kind::idle : Kind::uncalibrated);
        EXPECT_EQ(f.analysis->currentBackend(), DetectionBackend::best);
        EXPECT_EQ(f.calibration->detectionBackend(), DetectionBackend::best);
        EXPECT_EQ(f.service->lastSuccessfulCalibrationAt().has_value(), withBaseline);
    }
}

TEST(SessionLifecycle, StartSucceedsWithTheSessionRowEventWarmupAndFrameSubscription) {
    SessionFixture f;
    f.make();
    f.start();

    ASSERT_EQ(f.state(), Kind::active);
    const auto session = f.service->currentSession();
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(f.service->sessionState().session->id, session->id);
    ASSERT_EQ(f.store->sessions.count(session->id), 1u);
    const Session& row = f.store->sessions[session->id];
    // The manual clock does not move during start, so startedAt equals now().
    EXPECT_EQ(row.startedAt, f.clock->now());
    EXPECT_FALSE(row.endedAt.has_value());
    EXPECT_FALSE(row.avgPostureStrain.has_value());
    EXPECT_EQ(row.calibrationId, f.store->baseline->id);

    const QVariantMap started = f.analytics->last(QStringLiteral("monitoring_session_started"));
    const QString id = started.value(QStringLiteral("monitoring_session_id")).toString();
    EXPECT_TRUE(kUpperUuid.match(id).hasMatch()) << id.toStdString();
    // The event id is the session id without braces, uppercased.
    EXPECT_EQ(id, session->id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(started.value(QStringLiteral("detection_backend")).toString(), QStringLiteral("Best"));
    EXPECT_EQ(started.value(QStringLiteral("inference_cadence_ms")), QVariant(qint64(500)));

    EXPECT_EQ(f.alerts->currentSessionId(), session->id);
    // Starting also begins a 3-second alert warmup.
    EXPECT_EQ(f.warmupEndsAt(), f.clock->now().addSecs(3));
    EXPECT_EQ(f.service->frameCadenceMs(), 500);
    // The row is saved before the camera starts, and the started event follows the camera start.
    EXPECT_EQ(f.log->filtered({"store.", "camera.", "event "}),
              (QStringList{"store.saveSession", "camera.start", "event monitoring_session_started"}));
}

TEST(SessionLifecycle, EveryRefusalOfStartInOrder) {
    struct Case {
        const char* name;
        std::function<void(SessionFixture&)> arrange;
        SessionServiceError error;
        Kind stateAfter;
        QStringList events;
        QStringList failureKeys;  // properties of the start-failure event
    };
    const QStringList backendKeys{"detection_backend", "inference_cadence_ms"};
    const std::vector<Case> cases{
        {"already running (paused)",
         [](SessionFixture& f) {
             // A second start on a paused session is refused with sessionAlreadyActive and leaves
             // it paused; analytics are cleared so only the refusal events remain.
             f.start();
             f.service->pauseSession();
             f.analytics->clear();
         },
         SessionServiceError::sessionAlreadyActive, Kind::paused, {"monitoring_session_start_failed"},
         {"reason", "detection_backend", "inference_cadence_ms"}},
        {"camera denied", [](SessionFixture& f) { f.camera->status = CameraAuthorizationStatus::denied; },
         SessionServiceError::cameraPermissionDenied, Kind::cameraPermissionDenied,
         {"camera_permission_denied", "monitoring_session_start_failed"},
         {"reason", "permission_status", "detection_backend", "inference_cadence_ms"}},
        {"camera restricted", [](SessionFixture& f) { f.camera->status = CameraAuthorizationStatus::restricted; },
         SessionServiceError::cameraPermissionDenied, Kind::cameraPermissionDenied,
         {"camera_permission_denied", "monitoring_session_start_failed"},
         {"reason", "permission_status", "detection_backend", "inference_cadence_ms"}},
        {"no baseline", [](SessionFixture& f) { f.store->baseline.reset(); },
         SessionServiceError::noActiveCalibration, Kind::idle, {"monitoring_session_start_failed"},
         {"reason", "detection_backend", "inference_cadence_ms"}},
        {"inactive baseline", [](SessionFixture& f) { f.store->baseline->isActive = false; },
         SessionServiceError::noActiveCalibration, Kind::idle, {"monitoring_session_start_failed"},
         {"reason", "detection_backend", "inference_cadence_ms"}},
        {"no pose model: no session row, no camera",
         [](SessionFixture& f) { f.analysis->available[DetectionBackend::standard] = false; },
         SessionServiceError::poseModelUnavailable, Kind::idle, {"monitoring_session_start_failed"},
         {"reason", "detection_backend", "inference_cadence_ms"}},
        {"camera unavailable",
         [](SessionFixture& f) { f.camera->startError = CameraServiceError::deviceUnavailable; },
         SessionServiceError::cameraUnavailable, Kind::idle, {"monitoring_session_start_failed"},
         {"reason", "monitoring_session_id", "detection_backend", "inference_cadence_ms"}},
        {"camera refused at start",
         [](SessionFixture& f) {
             // notDetermined passes the permission check, then the camera refuses at start, so a
             // row was already saved and the failure event carries its id.
             f.camera->status = CameraAuthorizationStatus::notDetermined;
             f.camera->startError = CameraServiceError::permissionDenied;
         },
         SessionServiceError::cameraPermissionDenied, Kind::cameraPermissionDenied,
         {"camera_permission_denied", "monitoring_session_start_failed"},
         {"reason", "monitoring_session_id", "permission_status", "detection_backend", "inference_cadence_ms"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionFixture f;
        f.make();
        c.arrange(f);
        // Copied before the attempt, so cases without a row can check that none was added.
        const auto sessionsBefore = f.store->sessions;
        // True only in the paused case; a refusal must neither create nor clear the current
        // session.
        const bool hadSession = f.service->currentSession().has_value();
        EXPECT_EQ(tryStart(*f.service), c.error);
        EXPECT_EQ(f.state(), c.stateAfter);
        EXPECT_EQ(f.analytics->names(), c.events);
        const QVariantMap failure = f.analytics->last(QStringLiteral("monitoring_session_start_failed"));
        QStringList keys = failure.keys();
        QStringList expectedKeys = c.failureKeys;
        // Both lists are sorted so the keys compare as sets whatever order the table lists them
        // in.
        keys.sort();
        expectedKeys.sort();
        EXPECT_EQ(keys, expectedKeys);
        EXPECT_EQ(failure.value(QStringLiteral("reason")).toString(), eventText(c.error));
        EXPECT_EQ(f.service->currentSession().has_value(), hadSession);
        // When permission was the reason, the camera_permission_denied event carries exactly the
        // same status as the failure event.
        if (failure.contains(QStringLiteral("permission_status"))) {
            EXPECT_EQ(f.analytics->last(QStringLiteral("camera_permission_denied")),
                      (QVariantMap{{"permission_status", failure.value(QStringLiteral("permission_status"))}}));
        }
        if (failure.contains(QStringLiteral("monitoring_session_id"))) {
            // The camera could not start: the row exists and is ended.
            ASSERT_EQ(f.store->sessions.size(), 1u);
            const Session& row = f.store->sessions.begin()->second;
            EXPECT_TRUE(row.endedAt.has_value());
            EXPECT_EQ(failure.value(QStringLiteral("monitoring_session_id")).toString(),
                      row.id.toString(QUuid::WithoutBraces).toUpper());
        } else {
            EXPECT_EQ(f.store->sessions.size(), sessionsBefore.size());
        }
    }
}

TEST(SessionLifecycle, AFailedSessionSaveThrowsTheStoreErrorWithoutEventsOrCamera) {
    SessionFixture f;
    f.make();
    f.store->failSaveSession = true;
    f.log->clear();
    // The store error propagates as StorageError, not wrapped in SessionServiceFailure, and before
    // any event or camera call.
    EXPECT_THROW(f.service->startSession(), StorageError);
    EXPECT_EQ(f.state(), Kind::idle);
    EXPECT_TRUE(f.analytics->events().empty());
    EXPECT_FALSE(f.service->currentSession().has_value());
    EXPECT_EQ(f.log->filtered({"camera."}), QStringList{});
    // The baseline read for the attempt stays cached after the failure.
    EXPECT_EQ(f.service->cachedBaseline()->id, f.store->baseline->id);
}

TEST(SessionLifecycle, StopFollowsItsOrderAndStoresTheEndedRow) {
    SessionFixture f;
    f.make();
    f.start();
    const QUuid id = f.service->currentSession()->id;
    f.frame(analysed(0.9, 20));
    f.frame(analysed(0.9, 31));
    // Two frames advance 500 ms each, so 9 s more gives a 10 s session; the average of strains 20
    // and 31 is 25.5.
    f.clock->advance(9s);
    f.log->clear();
    f.service->stopSession();

    // The row is updated before the ended event, and samples are flushed before the camera stops.
    EXPECT_EQ(f.log->filtered({"store.updateSession", "store.flushSamples", "camera.", "event "}),
              (QStringList{"store.updateSession", "event monitoring_session_ended", "store.flushSamples",
                           "camera.stop"}));
    const Session& row = f.store->sessions[id];
    ASSERT_TRUE(row.endedAt.has_value());
    EXPECT_EQ(*row.endedAt, f.clock->now());
    ASSERT_TRUE(row.avgPostureStrain.has_value());
    EXPECT_DOUBLE_EQ(*row.avgPostureStrain, 25.5);
    EXPECT_EQ(row.reminderCount, 0);

    const QVariantMap ended = f.analytics->last(QStringLiteral("monitoring_session_ended"));
    EXPECT_EQ(ended.value(QStringLiteral("sample_count")), QVariant(qint64(2)));
    EXPECT_EQ(ended.value(QStringLiteral("reminder_count")), QVariant(qint64(0)));
    EXPECT_DOUBLE_EQ(ended.value(QStringLiteral("monitoring_session_duration_seconds")).toDouble(), 10.0);
    // The ended event carries exactly eight properties.
    EXPECT_EQ(ended.size(), 8);

    EXPECT_EQ(f.state(), Kind::idle);
    EXPECT_FALSE(f.service->currentSession().has_value());
    EXPECT_FALSE(f.alerts->currentSessionId().has_value());
    // Stopping also clears lastSuccessfulCalibrationAt and the alert service's session id.
    EXPECT_FALSE(f.service->lastSuccessfulCalibrationAt().has_value());
    EXPECT_FALSE(f.service->frameCadenceMs().has_value());

    // A second stop does nothing.
    f.log->clear();
    f.service->stopSession();
    // With no session left, the second stop writes nothing to the call log.
    EXPECT_TRUE(f.log->calls().isEmpty());
}

TEST(SessionLifecycle, StopWithoutSamplesAndWhilePaused) {
    SessionFixture f;
    f.make();
    f.start();
    const QUuid id = f.service->currentSession()->id;
    f.clock->advance(2s);
    f.service->pauseSession();
    f.clock->advance(5s);
    f.service->resumeSession();
    f.clock->advance(1s);
    f.service->pauseSession();
    // Paused 5 s (2 → 7) plus the open 4 s (8 → 12) gives 9 s; the session lasts 12 s, of which 3
    // s are active.
    f.clock->advance(4s);  // the open pause counts too
    f.service->stopSession();

    const Session& row = f.store->sessions[id];
    EXPECT_FALSE(row.avgPostureStrain.has_value());
    EXPECT_DOUBLE_EQ(row.pausedDurationSeconds, 9.0);
    const QVariantMap ended = f.analytics->last(QStringLiteral("monitoring_session_ended"));
    EXPECT_EQ(ended.value(QStringLiteral("sample_count")), QVariant(qint64(0)));
    EXPECT_DOUBLE_EQ(ended.value(QStringLiteral("paused_duration_seconds")).toDouble(), 9.0);
    EXPECT_DOUBLE_EQ(ended.value(QStringLiteral("monitoring_session_duration_seconds")).toDouble(), 12.0);
    EXPECT_DOUBLE_EQ(ended.value(QStringLiteral("monitoring_session_active_seconds")).toDouble(), 3.0);
}

TEST(SessionLifecycle, PauseAndResume) {
    SessionFixture f;
    f.make();
    f.start();
    f.analytics->clear();
    f.log->clear();

    f.service->pauseSession();
    EXPECT_EQ(f.state(), Kind::paused);
    EXPECT_FALSE(f.service->frameCadenceMs().has_value());
    f.service->pauseSession();  // a second pause changes nothing
    EXPECT_EQ(f.analytics->names(), QStringList{"monitoring_session_paused"});
    // The repeated pause sent no second event and no second camera call.
    EXPECT_EQ(f.log->filtered({"camera."}), QStringList{"camera.pause"});
    const QVariantMap paused = f.analytics->last(QStringLiteral("monitoring_session_paused"));
    // Exactly these three keys; QVariantMap keys come back sorted, which is the order listed.
    EXPECT_EQ(paused.keys(), (QStringList{"detection_backend", "inference_cadence_ms", "monitoring_session_id"}));

    f.clock->advance(4s);
    f.service->resumeSession();
    EXPECT_EQ(f.state(), Kind::active);
    EXPECT_EQ(f.service->frameCadenceMs(), 500);
    // Resuming opens an 8-second suspension grace and a fresh 3-second warmup.
    EXPECT_EQ(f.service->suspensionGraceEndsAt(), f.clock->now().addSecs(8));
    EXPECT_EQ(f.warmupEndsAt(), f.clock->now().addSecs(3));
    f.service->resumeSession();  // not paused: nothing
    EXPECT_EQ(f.analytics->names(), (QStringList{"monitoring_session_paused", "monitoring_session_resumed"}));
    EXPECT_EQ(f.log->filtered({"camera."}), (QStringList{"camera.pause", "camera.resume"}));
}

TEST(SessionLifecycle, PauseAndResumeDoNothingWithoutASession) {
    SessionFixture f;
    f.make();
    f.service->pauseSession();
    f.service->resumeSession();
    // Without a session both calls are ignored: the state stays idle and no event is tracked.
    EXPECT_EQ(f.state(), Kind::idle);
    EXPECT_TRUE(f.analytics->events().empty());
}

TEST(SessionLifecycle, RecheckReadingAuthorizedSetsTheStateByTheBaseline) {
    SessionFixture f;
    f.camera->status = CameraAuthorizationStatus::denied;
    f.make();
    EXPECT_THROW(f.service->startSession(), SessionServiceFailure);
    EXPECT_EQ(f.state(), Kind::cameraPermissionDenied);

    // Refreshes the camera status; still denied, the state is unchanged.
    f.service->recheckCameraPermission();  // still denied
    f.clock->runDue();
    EXPECT_EQ(f.state(), Kind::cameraPermissionDenied);

    f.camera->status = CameraAuthorizationStatus::authorized;
    f.service->recheckCameraPermission();
    // Checked without running the clock, so an authorized answer sets the state by the baseline
    // within the recheck call itself.
    EXPECT_EQ(f.state(), Kind::idle);
    EXPECT_EQ(f.log->filtered({"camera.refresh"}).size(), 2);
}

TEST(SessionLifecycle, StateSubscribersGetTheCurrentStateFirstAndEveryStateSet) {
    SessionFixture f;
    f.make();
    f.start();
    f.service->pauseSession();
    f.service->resumeSession();
    f.service->stopSession();
    // The subscriber gets the current idle state first, then one entry for every state set, in
    // order.
    EXPECT_EQ(f.states, (std::vector<Kind>{Kind::idle, Kind::active, Kind::paused, Kind::active, Kind::idle}));
}
