#pragma once

#include "engine/CalibrationService.h"
#include "platform/Cancellable.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <chrono>

namespace alignetta {

class SessionServiceProtocol;

// The calibration path without a person at the keyboard, for automation:
// starts a manual calibration one second after start(), follows its states,
// and once it is ready saves it and starts a monitoring session. Every step
// replaces the status file (one pretty-printed JSON object, all values
// strings) that an outside script polls:
//   started/automation_hook_entered -> running/idle -> running/capturing
//   (elapsedSeconds, totalSeconds, framesCollected) -> ok/session_started,
// or failed/start_calibration, failed/calibration_failed,
// failed/commit_or_start_session with "error". The run ends at the first ok
// or failed; later states change nothing. It never starts twice.
//
// The file sits in the temporary folder under a fixed name, so it is written
// owner-only and atomically and never through a link planted there; a write
// that fails leaves only the log lines. Main thread. The services must
// outlive the run (the application state, its parent, holds them).
class CalibrationSmokeRun : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultStartDelay{1000};

    CalibrationSmokeRun(CalibrationServiceProtocol& calibration, SessionServiceProtocol& session,
                        QObject* parent = nullptr, std::chrono::milliseconds startDelay = defaultStartDelay);
    ~CalibrationSmokeRun() override;

    // QDir::tempPath() + "/alignetta-calibration-smoke.json".
    static QString statusFilePath();

    void start();
    bool isFinished() const { return finished_; }

private:
    void writeStatus(const CalibrationState& state);
    void startCalibration();
    void write(const QString& status, const QString& phase, QJsonObject extra = {});
    void finish();

    CalibrationServiceProtocol& calibration_;
    SessionServiceProtocol& session_;
    std::chrono::milliseconds startDelay_;
    QString path_;
    Cancellable subscription_;
    bool started_ = false;
    bool finished_ = false;
};

}  // namespace alignetta
