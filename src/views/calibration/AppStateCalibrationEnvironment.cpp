/*
 * Connects the calibration flow to AppState. startSession wraps the session service's start and
 * turns any exception it throws into a logged false. previewSession returns the camera service's
 * capture session, or null when there is no camera service. A private host widget owns one
 * environment and the flow view built on it, and refreshes the flow when either of two AppState
 * signals fires. makeCalibrationFlowWindowContent hands that host to the caller.
 */
#include "views/calibration/AppStateCalibrationEnvironment.h"

#include "engine/CameraService.h"
#include "monitoring/SessionService.h"
#include "platform/Log.h"

#include <QVBoxLayout>

namespace alignetta {

namespace {
ALIGNETTA_LOGGING_CATEGORY(lcCalibrationFlow, "CalibrationFlow")
}

bool AppStateCalibrationEnvironment::startSession() {
    try {
        appState_.sessionService().startSession();
        return true;
    } catch (const SessionServiceFailure& failure) {
        qCWarning(lcCalibrationFlow) << "Session start after calibration refused:" << failure.what();
    } catch (const std::exception& error) {
        qCWarning(lcCalibrationFlow) << "Session start after calibration failed:" << error.what();
    }
    return false;
}

std::shared_ptr<CaptureSession> AppStateCalibrationEnvironment::previewSession() const {
    CameraService* camera = appState_.cameraService();
    // A missing camera service yields a null session rather than an error.
    return camera ? camera->captureSession() : nullptr;
}

namespace {

// Keeps the environment alive exactly as long as the flow.
class CalibrationFlowHost final : public QWidget {
public:
    explicit CalibrationFlowHost(AppState& appState)
        : environment_(std::make_unique<AppStateCalibrationEnvironment>(appState)) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        flow_ = new CalibrationFlowView(*environment_, environment_.get(), CalibrationFlowModel::Presentation::window, {},
                                        this);
        layout->addWidget(flow_);
        // Both AppState signals trigger the same refresh. flow_ is the receiver, so deleting the
        // flow also removes these connections.
        for (auto signal : {&AppState::pendingSessionStartAfterCalibrationChanged, &AppState::poseModelAvailableChanged})
            connect(&appState, signal, flow_, &CalibrationFlowView::refresh);
    }
    ~CalibrationFlowHost() override {
        // Member destructors run after this body but before QWidget's destructor deletes children.
        // Without this line, environment_ would be destroyed while the flow that refers to it
        // still exists.
        delete flow_;  // before the environment it refers to
    }

private:
    std::unique_ptr<AppStateCalibrationEnvironment> environment_;
    CalibrationFlowView* flow_ = nullptr;
};

}  // namespace

// The host is created without a parent, so the caller owns it and must parent or delete it.
QWidget* makeCalibrationFlowWindowContent(AppState& appState) { return new CalibrationFlowHost(appState); }

}  // namespace alignetta
