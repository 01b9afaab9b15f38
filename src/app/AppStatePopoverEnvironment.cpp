/*
 * Adapts the application state to the menu popover's interface. Reads go to the state, its session
 * service or its settings service. Commands go to the session service or become detail-window
 * requests on the state. Three of the state's signals are forwarded to `changed` so the popover
 * can redraw. Only a reference is held, so the state must outlive this object.
 */
#include "app/AppStatePopoverEnvironment.h"

#include "app/QuitConfirmation.h"
#include "storage/SettingsService.h"

namespace alignetta {

AppStatePopoverEnvironment::AppStatePopoverEnvironment(AppState& appState) : appState_(appState) {
    // All three signals feed the same `changed`, so a listener learns that something moved but not
    // what, and must re-read through the getters. A change to the suspension reason or the
    // settings alone emits nothing here.
    connect(&appState_, &AppState::sessionStateChanged, this, &MenuPopoverEnvironment::changed);
    connect(&appState_, &AppState::latestSampleChanged, this, &MenuPopoverEnvironment::changed);
    connect(&appState_, &AppState::todaySummaryChanged, this, &MenuPopoverEnvironment::changed);
}

// Only the kind is passed on; any other data the session state carries stays out of the popover's
// view.
SessionState::Kind AppStatePopoverEnvironment::sessionState() const { return appState_.sessionState().kind; }
std::optional<PostureSample> AppStatePopoverEnvironment::latestSample() const { return appState_.latestSample(); }
std::optional<DaySummary> AppStatePopoverEnvironment::todaySummary() const { return appState_.todaySummary(); }
MonitoringSuspensionReason AppStatePopoverEnvironment::lastSuspensionReason() const {
    return appState_.sessionService().lastSuspensionReason();
}
UserSettings AppStatePopoverEnvironment::settings() const { return appState_.settingsService().settings(); }

void AppStatePopoverEnvironment::startSession() { appState_.sessionService().startSession(); }
void AppStatePopoverEnvironment::stopSession() { appState_.sessionService().stopSession(); }
void AppStatePopoverEnvironment::resumeSession() { appState_.sessionService().resumeSession(); }
void AppStatePopoverEnvironment::recheckCameraPermission() { appState_.sessionService().recheckCameraPermission(); }

void AppStatePopoverEnvironment::setPendingSessionStartAfterCalibration(bool pending) {
    appState_.setPendingSessionStartAfterCalibration(pending);
}
void AppStatePopoverEnvironment::requestLiveRecalibration() { appState_.requestLiveRecalibration(); }
// Live view, history and settings all use the same detail-window request on the state and differ
// only in the destination.
void AppStatePopoverEnvironment::requestLiveView() { appState_.requestDetailWindow(DetailWindowDestination::live); }
void AppStatePopoverEnvironment::requestHistory() { appState_.requestDetailWindow(DetailWindowDestination::history); }
void AppStatePopoverEnvironment::requestSettings() {
    appState_.requestDetailWindow(DetailWindowDestination::settings);
}
void AppStatePopoverEnvironment::refreshTodaySummary() { appState_.refreshTodaySummary(); }
// Goes around the state and quits with no question, as the popover's own Quit button needs.
void AppStatePopoverEnvironment::quitWithoutConfirmation() { QuitConfirmation::quitWithoutConfirmation(); }

}  // namespace alignetta
