#pragma once

#include "appstate/AppState.h"
#include "platform/Cancellable.h"
#include "views/calibration/AppStateCalibrationEnvironment.h"
#include "views/live/LiveAnalysisPageModel.h"

namespace alignetta {

// The Live View page's view of the application state. `changed` follows the
// session state, the sign-in and administrator state, the settings (the
// debugging-tool flag), the pending-start flag and the pose model's
// availability. Main thread only.
class AppStateLivePageEnvironment final : public LivePageEnvironment {
    Q_OBJECT
public:
    explicit AppStateLivePageEnvironment(AppState& appState);

    SessionServiceProtocol& sessionService() override { return appState_.sessionService(); }
    CalibrationServiceProtocol& calibrationService() override { return appState_.calibrationService(); }
    SessionState::Kind sessionState() const override { return appState_.sessionState().kind; }
    bool canShowDebuggingTool() const override { return appState_.canShowDebuggingTool(); }
    std::optional<QUuid> liveRecalibrationRequestID() const override {
        return appState_.liveRecalibrationRequestID();
    }
    void setLiveRecalibrationRequestID(std::optional<QUuid> id) override {
        appState_.setLiveRecalibrationRequestID(std::move(id));
    }
    void setPendingSessionStartAfterCalibration(bool pending) override {
        appState_.setPendingSessionStartAfterCalibration(pending);
    }
    void requestLiveRecalibration() override { appState_.requestLiveRecalibration(); }
    void refreshTodaySummary() override { appState_.refreshTodaySummary(); }
    void showDebugWindow() override;

    std::shared_ptr<CaptureSession> previewSession() const override { return calibration_.previewSession(); }
    CalibrationFlowEnvironment& calibrationFlowEnvironment() override { return calibration_; }
    const CalibrationCameraAccess* calibrationCameraAccess() const override { return &calibration_; }

private:
    AppState& appState_;
    AppStateCalibrationEnvironment calibration_;
    Cancellable settingsSubscription_;
};

}  // namespace alignetta
