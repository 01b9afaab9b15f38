/*
 * Maps each calibration service state to one of four screens, keeps the introduction's start error
 * and carries out the flow's button actions through the service and the environment. appear()
 * reads the current state and subscribes to the service's stream. Every state passes through
 * setState, which emits changed() for the view. The exits clear the pending session flag, then
 * call the caller's callbacks or fall back to closeHost_ and the environment's flags.
 */
#include "views/calibration/CalibrationFlowModel.h"

#include "views/calibration/CalibrationFlowTexts.h"

#include <QPointer>

namespace alignetta {

CalibrationFlowModel::CalibrationFlowModel(CalibrationFlowEnvironment& environment, Presentation presentation,
                                           Callbacks callbacks, QObject* parent)
    : QObject(parent), environment_(environment), presentation_(presentation), callbacks_(std::move(callbacks)) {}

CalibrationFlowModel::~CalibrationFlowModel() { subscription_.cancel(); }

CalibrationFlowModel::Screen CalibrationFlowModel::screenFor(const CalibrationState& state) {
    switch (state.kind) {
    case CalibrationState::Kind::idle: return Screen::intro;
    case CalibrationState::Kind::capturing: return Screen::capture;
    case CalibrationState::Kind::ready: return Screen::success;
    case CalibrationState::Kind::failed: return Screen::failure;
    }
    return Screen::intro;
}

void CalibrationFlowModel::appear() {
    setState(environment_.calibrationService().state());
    // A second appear() without disappear() only refreshes the state and keeps the single existing
    // subscription.
    if (subscription_.isActive()) return;
    QPointer<CalibrationFlowModel> self(this);
    // The stream holds its latest value and delivers it at once, then every
    // change, on the main thread.
    subscription_ = environment_.calibrationService().statePublisher().subscribe([self](const CalibrationState& state) {
        if (self) self->setState(state);
    });
}

void CalibrationFlowModel::disappear() { subscription_.cancel(); }

void CalibrationFlowModel::setState(const CalibrationState& state) {
    // Compared before calState_ is overwritten: idle to capturing changes the screen, while two
    // capturing updates with different elapsed times do not, so their start error stays.
    const bool screenChanged = screenFor(state) != screenFor(calState_);
    calState_ = state;
    // A fresh introduction starts without the error of an earlier start.
    if (screenChanged && screenFor(state) == Screen::intro) startError_.reset();
    emit changed();
}

void CalibrationFlowModel::startCalibration() {
    const std::optional<CalibrationError> error = environment_.calibrationService().startCalibration();
    if (error) {
        startError_ = CalibrationFlowTexts::startErrorText(*error);
    } else {
        startError_.reset();
    }
    emit changed();
}

void CalibrationFlowModel::cancelCapture() {
    environment_.setPendingSessionStartAfterCalibration(false);
    environment_.calibrationService().cancelCalibration();
    if (callbacks_.onCancel) callbacks_.onCancel();
}

void CalibrationFlowModel::finish() {
    const bool startSessionAfterSave = environment_.pendingSessionStartAfterCalibration();
    const CalibrationResult saved = environment_.calibrationService().saveCalibration();
    // A failed save or a refused session start returns at once: the pending flag stays set, no
    // callback runs and the success screen remains.
    if (!saved.isSuccess()) return;
    if (startSessionAfterSave && !environment_.startSession()) return;
    environment_.setPendingSessionStartAfterCalibration(false);
    if (callbacks_.onDone) {
        callbacks_.onDone();
        return;
    }
    if (closeHost_) closeHost_();
    environment_.setShowingMenuPopover(true);
}

void CalibrationFlowModel::retry() {
    // Cancels before starting again; the returned error is discarded, so unlike startCalibration
    // this never sets startError_.
    environment_.calibrationService().cancelCalibration();
    (void)environment_.calibrationService().startCalibration();
}

void CalibrationFlowModel::cancelAfterFailure() {
    environment_.setPendingSessionStartAfterCalibration(false);
    if (callbacks_.onCancel) {
        callbacks_.onCancel();
        return;
    }
    environment_.setShowingCalibration(false);
    if (closeHost_) closeHost_();
}

}  // namespace alignetta
