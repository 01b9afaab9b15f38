#pragma once

#include "appstate/AppState.h"
#include "views/menu/MenuPopoverEnvironment.h"

namespace alignetta {

// The popover's view of the application state: its values, its session
// service and its requests. Emits `changed` after the session state, the
// latest sample or today's summary changed.
class AppStatePopoverEnvironment final : public menu::MenuPopoverEnvironment {
    Q_OBJECT
public:
    explicit AppStatePopoverEnvironment(AppState& appState);

    SessionState::Kind sessionState() const override;
    std::optional<PostureSample> latestSample() const override;
    std::optional<DaySummary> todaySummary() const override;
    MonitoringSuspensionReason lastSuspensionReason() const override;
    UserSettings settings() const override;

    void startSession() override;
    void stopSession() override;
    void resumeSession() override;
    void recheckCameraPermission() override;

    void setPendingSessionStartAfterCalibration(bool pending) override;
    void requestLiveRecalibration() override;
    void requestLiveView() override;
    void requestHistory() override;
    void requestSettings() override;
    void refreshTodaySummary() override;
    void quitWithoutConfirmation() override;

private:
    AppState& appState_;
};

}  // namespace alignetta
