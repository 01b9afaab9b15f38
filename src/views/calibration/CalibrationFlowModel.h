#pragma once

#include "engine/CalibrationService.h"
#include "platform/Cancellable.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace alignetta {

// What the calibration flow needs of the application: the calibration
// service, the session start and the request flags. AppStateCalibrationEnvironment
// is the application's; tests pass fakes.
class CalibrationFlowEnvironment {
public:
    virtual ~CalibrationFlowEnvironment() = default;
    virtual CalibrationServiceProtocol& calibrationService() = 0;
    // Starts a monitoring session; false when it refused or failed.
    virtual bool startSession() = 0;
    virtual bool pendingSessionStartAfterCalibration() const = 0;
    virtual void setPendingSessionStartAfterCalibration(bool value) = 0;
    virtual void setShowingCalibration(bool value) = 0;
    virtual void setShowingMenuPopover(bool value) = 0;
    // True once a check found that the pose model cannot be loaded (the
    // capture would then wait for ever); the first call starts that check.
    virtual bool poseModelMissing() { return false; }
};

// The calibration flow without its widgets: which screen the calibration
// service's state selects, the introduction's start error, and the five
// button actions. It owns no calibration logic; the service decides every
// state. Main thread only: the service sends its states on the main thread.
//
// Presentation only sets the frame. The exits follow the callbacks: with
// onDone/onCancel set (the Live View sheet) they are called; without them
// (the calibration window) "Done" closes the window the flow is hosted in
// (closeHost) and asks for the menu-bar popover, and the failure screen's
// "Cancel" clears the request flag and closes that window as well.
class CalibrationFlowModel final : public QObject {
    Q_OBJECT
public:
    enum class Presentation { window, embedded };
    enum class Screen { intro, capture, success, failure };

    struct Callbacks {
        std::function<void()> onDone;
        std::function<void()> onCancel;
    };

    CalibrationFlowModel(CalibrationFlowEnvironment& environment, Presentation presentation, Callbacks callbacks = {},
                         QObject* parent = nullptr);
    ~CalibrationFlowModel() override;

    static Screen screenFor(const CalibrationState& state);

    // Takes the service's current state and follows its state stream until
    // disappear() (or destruction).
    void appear();
    void disappear();

    // How a flow without callbacks closes its host window.
    void setCloseHost(std::function<void()> closeHost) { closeHost_ = std::move(closeHost); }

    Presentation presentation() const { return presentation_; }
    const CalibrationState& calState() const { return calState_; }
    Screen screen() const { return screenFor(calState_); }
    const std::optional<QString>& startError() const { return startError_; }
    bool pendingSessionStart() const { return environment_.pendingSessionStartAfterCalibration(); }
    bool poseModelMissing() const { return environment_.poseModelMissing(); }

    // "Start Calibration".
    void startCalibration();
    // "Cancel" while capturing.
    void cancelCapture();
    // "Done".
    void finish();
    // "Try Again".
    void retry();
    // "Cancel" after a failure.
    void cancelAfterFailure();

signals:
    // The state or the start error changed.
    void changed();

private:
    void setState(const CalibrationState& state);

    CalibrationFlowEnvironment& environment_;
    Presentation presentation_;
    Callbacks callbacks_;
    std::function<void()> closeHost_;
    CalibrationState calState_;
    std::optional<QString> startError_;
    Cancellable subscription_;
};

}  // namespace alignetta
