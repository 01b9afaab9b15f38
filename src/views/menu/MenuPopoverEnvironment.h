#pragma once

#include "model/PostureSample.h"
#include "model/UserSettings.h"
#include "monitoring/SessionService.h"
#include "storage/HistoryService.h"

#include <QObject>

#include <optional>

namespace alignetta::menu {

// What the popover pages read and do. The application state implements it
// for the real popover (AppStatePopoverEnvironment); tests hand in a fake.
// `changed` is emitted after any value the pages show has changed.
// Main thread only.
class MenuPopoverEnvironment : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual SessionState::Kind sessionState() const = 0;
    virtual std::optional<PostureSample> latestSample() const = 0;
    virtual std::optional<DaySummary> todaySummary() const = 0;
    virtual MonitoringSuspensionReason lastSuspensionReason() const = 0;
    virtual UserSettings settings() const = 0;

    // The session service's operations. startSession throws what the service
    // throws: SessionServiceFailure for its own refusals, the store's error
    // when the session row cannot be written.
    virtual void startSession() = 0;
    virtual void stopSession() = 0;
    virtual void resumeSession() = 0;
    virtual void recheckCameraPermission() = 0;

    // The application state's requests.
    virtual void setPendingSessionStartAfterCalibration(bool pending) = 0;
    virtual void requestLiveRecalibration() = 0;
    virtual void requestLiveView() = 0;
    virtual void requestHistory() = 0;
    virtual void requestSettings() = 0;
    virtual void refreshTodaySummary() = 0;
    // Quits at once, without the quit question.
    virtual void quitWithoutConfirmation() = 0;

signals:
    void changed();
};

}  // namespace alignetta::menu
