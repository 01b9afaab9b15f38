#pragma once

#include "appstate/AppState.h"
#include "views/calibration/CalibrationFlowView.h"

namespace alignetta {

// The calibration flow's view of the application: the services and request
// flags of AppState, and the camera service's frames and capture session for
// the capture screen. Main thread only.
class AppStateCalibrationEnvironment final : public CalibrationFlowEnvironment, public CalibrationCameraAccess {
public:
    explicit AppStateCalibrationEnvironment(AppState& appState) : appState_(appState) {}

    CalibrationServiceProtocol& calibrationService() override { return appState_.calibrationService(); }
    // A start that throws (a refusal or a store error) is logged and counts
    // as not started: the pending flag then stays set.
    bool startSession() override;
    bool pendingSessionStartAfterCalibration() const override {
        return appState_.pendingSessionStartAfterCalibration();
    }
    void setPendingSessionStartAfterCalibration(bool value) override {
        appState_.setPendingSessionStartAfterCalibration(value);
    }
    void setShowingCalibration(bool value) override { appState_.setShowingCalibration(value); }
    void setShowingMenuPopover(bool value) override { appState_.setShowingMenuPopover(value); }
    bool poseModelMissing() override {
        appState_.checkPoseModel();
        return appState_.poseModelAvailable() == false;
    }

    const CameraServiceProtocol* camera() const override { return appState_.cameraService(); }
    std::shared_ptr<CaptureSession> previewSession() const override;

private:
    AppState& appState_;
};

// The calibration window's content: a flow with the window presentation and
// no callbacks, owning its environment; the introduction follows the
// pending-start flag.
QWidget* makeCalibrationFlowWindowContent(AppState& appState);

}  // namespace alignetta
