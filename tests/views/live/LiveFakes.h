/*
 * Fakes the page's environment with plain public fields. The session is a FakeSessionService,
 * while calibration and the flow come from a FakeFlowEnvironment, which also holds the pending
 * flag and the log that summary refreshes go to. Tests change state through setState and
 * setDebugTool, which emit changed so the page re-reads at once, then read the counters.
 * runMainQueue drains posted work such as the deferred request clears.
 */
#pragma once

#include "views/calibration/CalibrationFakes.h"
#include "views/live/LiveAnalysisPageModel.h"

#include "support/FakeSessionService.h"

#include <QCoreApplication>

namespace alignetta::testing {

// AppState's part of the Live View page, kept in fields, over a fake session
// and a scripted calibration; requestLiveRecalibration posts a new
// identifier as AppState does.
class FakeLiveEnvironment final : public LivePageEnvironment {
public:
    SessionServiceProtocol& sessionService() override { return session; }
    CalibrationServiceProtocol& calibrationService() override { return flow.calibration; }
    SessionState::Kind sessionState() const override { return session.sessionState().kind; }
    bool canShowDebuggingTool() const override { return debugTool; }
    std::optional<QUuid> liveRecalibrationRequestID() const override { return requestID; }
    void setLiveRecalibrationRequestID(std::optional<QUuid> id) override {
        requestID = id;
        emit liveRecalibrationRequestIDChanged();
    }
    // Stored in the flow, so the page and the calibration flow share one flag.
    void setPendingSessionStartAfterCalibration(bool value) override {
        flow.setPendingSessionStartAfterCalibration(value);
    }
    void requestLiveRecalibration() override {
        ++recalibrationRequests;
        setLiveRecalibrationRequestID(QUuid::createUuid());
    }
    void refreshTodaySummary() override { flow.log << QStringLiteral("refreshTodaySummary"); }
    void showDebugWindow() override { ++debugWindowOpens; }
    // No preview session and no camera, so no frames come from here.
    std::shared_ptr<CaptureSession> previewSession() const override { return nullptr; }
    CalibrationFlowEnvironment& calibrationFlowEnvironment() override { return flow; }
    const CalibrationCameraAccess* calibrationCameraAccess() const override { return nullptr; }

    // Publishes through the fake session first, so the page reads the new kind when changed
    // arrives.
    void setState(SessionState state) {
        session.state.send(std::move(state));
        emit changed();
    }
    void setDebugTool(bool value) {
        debugTool = value;
        emit changed();
    }

    test::FakeSessionService session;
    FakeFlowEnvironment flow;
    std::optional<QUuid> requestID;
    bool debugTool = false;
    int recalibrationRequests = 0;
    int debugWindowOpens = 0;
};

// Lets the main-queue work posted so far run.
inline void runMainQueue() {
    // Three passes let work posted by queued work run too, up to that depth; it does not wait for
    // the queue to empty.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

}  // namespace alignetta::testing
