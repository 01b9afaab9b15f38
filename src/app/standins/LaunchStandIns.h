#pragma once

// Stand-ins for pieces of the application that are still being built, each
// the least that lets the application start. Each names what it stands in
// for; the issue that builds the real piece replaces it here and in
// AppDelegate.

#include "app/state/AppState.h"
#include "app/state/SessionServiceStandIn.h"

#include <QObject>

#include <memory>

namespace alignetta {

class CalibrationServiceProtocol;
class PostureAnalysisServiceProtocol;
class StorageServiceProtocol;

// Stands in for the monitoring session service: no session ever starts; the
// state follows the stored baseline (uncalibrated or idle), and the backend
// setting goes to the analysis service.
class StandInSessionService final : public SessionServiceProtocol {
public:
    StandInSessionService(std::shared_ptr<PostureAnalysisServiceProtocol> analysis,
                          std::shared_ptr<StorageServiceProtocol> storage);

    std::optional<Session> currentSession() const override { return std::nullopt; }
    DetectionBackend currentBackend() const override;
    SessionState sessionState() const override { return state_.value(); }
    Publisher<SessionState> sessionStatePublisher() const override { return state_; }
    Publisher<PostureSample> latestSamplePublisher() const override { return samples_; }
    void applyDetectionBackendSetting(DetectionBackend backend) override;
    bool isBackendAvailable(DetectionBackend backend) override;

private:
    std::shared_ptr<PostureAnalysisServiceProtocol> analysis_;
    CurrentValueSubject<SessionState> state_{SessionState::uncalibrated()};
    PassthroughSubject<PostureSample> samples_;
};

// Stands in for the menu-bar controller (tray icon, popover, windows): holds
// the application state and hands each request flag back, so requests cycle
// as they will with the real controller.
class StandInMenuBarController final : public QObject {
    Q_OBJECT
public:
    explicit StandInMenuBarController(AppState& appState);

private:
    AppState& appState_;
};

// Stands in for the debug tooling (debug lab service and debug window
// controller): nothing is built.
struct StandInDebugTooling {};

}  // namespace alignetta
