/*
 * Runs one unattended calibration for automation. Once started, it subscribes to calibration
 * states, starts calibration after a delay, and on the ready state saves the result and starts a
 * session. Each step rewrites a JSON status file in the temp directory, holding "status", "phase"
 * and optional details, so an outside script can poll it. finish marks the run done and cancels
 * the subscription; later states and the delayed start then do nothing. The callbacks hold a
 * QPointer, so destroying the run turns them into no-ops.
 */
#include "app/CalibrationSmokeRun.h"

#include "monitoring/SessionService.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/PrivateFile.h"

#include <QDir>
#include <QJsonDocument>
#include <QPointer>

#include <exception>

namespace alignetta {

namespace {
ALIGNETTA_LOGGING_CATEGORY(lcSmoke, "Launch")

QString seconds(double value) { return QString::number(value, 'f', 2); }
}  // namespace

CalibrationSmokeRun::CalibrationSmokeRun(CalibrationServiceProtocol& calibration, SessionServiceProtocol& session,
                                         QObject* parent, std::chrono::milliseconds startDelay)
    : QObject(parent), calibration_(calibration), session_(session), startDelay_(startDelay), path_(statusFilePath()) {}

CalibrationSmokeRun::~CalibrationSmokeRun() = default;

QString CalibrationSmokeRun::statusFilePath() {
    return QDir(QDir::tempPath()).filePath(QStringLiteral("alignetta-calibration-smoke.json"));
}

void CalibrationSmokeRun::start() {
    // A second call returns at once, without subscribing again or scheduling a second start.
    if (started_) return;
    started_ = true;
    qCInfo(lcSmoke) << "Calibration smoke automation hook entered";
    // Written before subscribing, so the file exists even if no state ever arrives.
    write(QStringLiteral("started"), QStringLiteral("automation_hook_entered"));
    QPointer<CalibrationSmokeRun> self(this);
    // The subscription is kept so that finish can cancel it; until then every published state
    // rewrites the file.
    subscription_ = calibration_.statePublisher().receiveOnMain().subscribe([self](const CalibrationState& state) {
        if (self) self->writeStatus(state);
    });
    // Deferred by startDelay_; if the run has been destroyed or already finished by then, nothing
    // is started.
    MainQueue::asyncAfter(startDelay_, [self] {
        if (self) self->startCalibration();
    });
}

void CalibrationSmokeRun::startCalibration() {
    if (finished_) return;
    qCInfo(lcSmoke) << "Calibration smoke starting calibration";
    // A returned error means calibration did not start, so the run ends here with status "failed"
    // and phase "start_calibration".
    if (const std::optional<CalibrationError> error = calibration_.startCalibration()) {
        qCCritical(lcSmoke).noquote() << "Calibration smoke failed to start calibration:" << error->description();
        write(QStringLiteral("failed"), QStringLiteral("start_calibration"), {{QStringLiteral("error"), error->description()}});
        finish();
    }
}

void CalibrationSmokeRun::writeStatus(const CalibrationState& state) {
    if (finished_) return;
    switch (state.kind) {
    case CalibrationState::Kind::capturing:
        // Example: elapsed 1.5 and total 5 are logged and stored as "1.50" and "5.00". The file
        // holds them as strings, not JSON numbers.
        qCInfo(lcSmoke).noquote() << QStringLiteral("Calibration smoke state: capturing elapsed=%1 total=%2 frames=%3")
                                         .arg(seconds(state.elapsedSeconds), seconds(state.totalSeconds))
                                         .arg(state.framesCollected);
        write(QStringLiteral("running"), QStringLiteral("capturing"),
              {{QStringLiteral("elapsedSeconds"), seconds(state.elapsedSeconds)},
               {QStringLiteral("totalSeconds"), seconds(state.totalSeconds)},
               {QStringLiteral("framesCollected"), QString::number(state.framesCollected)}});
        return;
    case CalibrationState::Kind::ready: {
        qCInfo(lcSmoke) << "Calibration smoke state: ready";
        std::optional<QString> error;
        // A failed save skips the session start. An exception from the session start is caught, so
        // either failure ends in the same "commit_or_start_session" record.
        const CalibrationResult saved = calibration_.saveCalibration();
        if (const CalibrationFailure* failure = saved.failure()) {
            error = failure->description();
        } else {
            try {
                session_.startSession();
            } catch (const std::exception& failure) {
                error = QString::fromUtf8(failure.what());
            }
        }
        if (error) {
            write(QStringLiteral("failed"), QStringLiteral("commit_or_start_session"), {{QStringLiteral("error"), *error}});
        } else {
            qCInfo(lcSmoke) << "Calibration smoke session started";
            write(QStringLiteral("ok"), QStringLiteral("session_started"));
        }
        finish();
        return;
    }
    case CalibrationState::Kind::failed: {
        // With no error attached, the description written is an empty string.
        const QString description = state.error ? state.error->description() : QString();
        qCCritical(lcSmoke).noquote() << "Calibration smoke state: failed" << description;
        write(QStringLiteral("failed"), QStringLiteral("calibration_failed"), {{QStringLiteral("error"), description}});
        finish();
        return;
    }
    // Idle leaves the run open with status "running", so the file keeps being updated.
    case CalibrationState::Kind::idle:
        qCInfo(lcSmoke) << "Calibration smoke state: idle";
        write(QStringLiteral("running"), QStringLiteral("idle"));
        return;
    }
}

void CalibrationSmokeRun::write(const QString& status, const QString& phase, QJsonObject extra) {
    // Inserted after the extras, so these two keys overwrite any same-named entries passed in.
    extra.insert(QStringLiteral("status"), status);
    extra.insert(QStringLiteral("phase"), phase);
    // A failed write is only logged; the run carries on, and the next state tries the file again.
    if (!privatefile::writeOwnFileAtomically(path_, QJsonDocument(extra).toJson(QJsonDocument::Indented)))
        qCWarning(lcSmoke) << "Calibration smoke status file not written";
}

void CalibrationSmokeRun::finish() {
    // Set before cancelling, so a state that still arrives is ignored by the finished_ checks.
    finished_ = true;
    subscription_.cancel();
}

}  // namespace alignetta
