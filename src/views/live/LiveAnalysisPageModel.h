#pragma once

#include "engine/CalibrationService.h"
#include "monitoring/SessionService.h"
#include "platform/CaptureSession.h"
#include "views/live/LiveAnalysisDisplayState.h"
#include "views/live/ScoreCardStrip.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace alignetta {

class CalibrationCameraAccess;
class CalibrationFlowEnvironment;

// What the Live View page needs of the application: the two services, the
// session state, the recalibration request identifier, the pending-start
// flag and the debug lab. AppStateLivePageEnvironment is the application's;
// tests pass fakes. Main thread only.
class LivePageEnvironment : public QObject {
    Q_OBJECT
public:
    virtual SessionServiceProtocol& sessionService() = 0;
    virtual CalibrationServiceProtocol& calibrationService() = 0;
    virtual SessionState::Kind sessionState() const = 0;
    virtual bool canShowDebuggingTool() const = 0;
    virtual std::optional<QUuid> liveRecalibrationRequestID() const = 0;
    virtual void setLiveRecalibrationRequestID(std::optional<QUuid> id) = 0;
    virtual void setPendingSessionStartAfterCalibration(bool pending) = 0;
    virtual void requestLiveRecalibration() = 0;
    virtual void refreshTodaySummary() = 0;
    // Opens the debug lab window; does nothing without a debug window controller.
    virtual void showDebugWindow() = 0;

    // The camera picture of the live card; none without a camera service.
    virtual std::shared_ptr<CaptureSession> previewSession() const = 0;
    // What the calibration sheet's flow runs on.
    virtual CalibrationFlowEnvironment& calibrationFlowEnvironment() = 0;
    virtual const CalibrationCameraAccess* calibrationCameraAccess() const = 0;

signals:
    // The session state, the debugging-tool flag, the pending-start flag or
    // the pose model's availability changed.
    void changed();
    void liveRecalibrationRequestIDChanged();
};

// The Live View page without its widgets: the display state it owns, the
// calibration sheet's open state, the recalibration requests it has handled,
// and the page's five actions.
//
// Requests: each new identifier (on appearing or when it changes) cancels any
// calibration, opens the sheet once and, on the next main-queue turn, clears
// the application's identifier if it is still that one, so a newer request
// posted meanwhile is kept and handled on its own.
//
// Start: without a calibration it marks the start as pending and asks for a
// recalibration (which opens the sheet through the request). The other
// refusals and a failed store write leave a short sentence in startMessage()
// for the caption under the camera card (none for a session that already
// runs); it is cleared by the next Start or Stop and when a session runs.
// Without a loadable pose model the service refuses every start, and the
// caption says so before anyone presses Start.
class LiveAnalysisPageModel final : public QObject {
    Q_OBJECT
public:
    explicit LiveAnalysisPageModel(LivePageEnvironment& environment, QObject* parent = nullptr);

    LivePageEnvironment& environment() const { return environment_; }
    LiveAnalysisDisplayState& displayState() { return displayState_; }
    const LiveAnalysisDisplayState& displayState() const { return displayState_; }

    // Active, paused or suspended.
    bool isSessionRunning() const;
    bool needsInitialCalibration() const;
    bool hasLiveSnapshot() const { return displayState_.latestSnapshot().has_value(); }
    bool showsDebuggingTool() const { return environment_.canShowDebuggingTool(); }
    bool showingLiveCalibration() const { return showingLiveCalibration_; }
    const std::optional<QUuid>& handledRecalibrationRequestID() const { return handledRecalibrationRequestID_; }
    const QString& startMessage() const { return startMessage_; }
    // The line under the camera card: the last refused start, else, while the
    // pose model cannot be loaded, what is missing and how to prepare it.
    QString caption() const;

    // The score area's values from the display state.
    ScoreCardStripInput scoreCardInput(bool compactLayout) const;

    void handleAppear();
    void handleDisappear();
    void handleRecalibrationRequest(const std::optional<QUuid>& id);
    void clearHandledRecalibrationRequest(const QUuid& id);

    void startSession();
    void stopSession();
    void recalibrate();
    void openDebugLab();
    // The sheet's own exits (the flow's Done and Cancel) close it with false.
    void setShowingLiveCalibration(bool showing);

signals:
    // Anything the page draws changed: session state, flags, the display
    // state's values or the start message.
    void changed();
    void showingLiveCalibrationChanged(bool showing);

private:
    void setStartMessage(const QString& message);

    LivePageEnvironment& environment_;
    LiveAnalysisDisplayState displayState_;
    bool showingLiveCalibration_ = false;
    std::optional<QUuid> handledRecalibrationRequestID_;
    QString startMessage_;
};

}  // namespace alignetta
