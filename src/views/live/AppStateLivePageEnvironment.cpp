/*
 * Adapts AppState to the Live View page: five AppState signals and every settings publication are
 * forwarded as changed, while the live-recalibration request keeps its own signal. Calls and
 * queries pass straight through to AppState or to the calibration environment built from it.
 */
#include "views/live/AppStateLivePageEnvironment.h"

#include "storage/SettingsService.h"

#include <QPointer>

namespace alignetta {

AppStateLivePageEnvironment::AppStateLivePageEnvironment(AppState& appState)
    : appState_(appState), calibration_(appState) {
    for (auto signal : {&AppState::sessionStateChanged, &AppState::authStateChanged, &AppState::isAdminAccountChanged,
                        &AppState::pendingSessionStartAfterCalibrationChanged, &AppState::poseModelAvailableChanged}) {
        connect(&appState_, signal, this, &LivePageEnvironment::changed);
    }
    connect(&appState_, &AppState::liveRecalibrationRequestIDChanged, this,
            &LivePageEnvironment::liveRecalibrationRequestIDChanged);
    // The settings callback holds a QPointer, so a delivery arriving after this object is
    // destroyed does nothing.
    QPointer<AppStateLivePageEnvironment> self(this);
    settingsSubscription_ = appState_.settingsService().settingsPublisher().receiveOnMain().subscribe(
        [self](const UserSettings&) {
            if (self) emit self->changed();
        });
}

void AppStateLivePageEnvironment::showDebugWindow() {
    // Does nothing when AppState has no debug window controller.
    if (DebugWindowPresenter* controller = appState_.debugWindowController()) controller->showDebugWindow();
}

}  // namespace alignetta
