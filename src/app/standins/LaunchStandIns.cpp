/*
 * Builds a menu bar controller that shows nothing: whenever the menu popover, settings, popover or
 * calibration flag of the application state turns true, it queues setting that flag back to false.
 */
#include "app/standins/LaunchStandIns.h"

#include "platform/MainQueue.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>


namespace alignetta {

StandInMenuBarController::StandInMenuBarController(AppState& appState) : appState_(appState) {
    QPointer<AppState> state(&appState_);
    // Makes a slot from a getter and setter pair; the getter check stops the reset's own change to
    // false from queuing another reset.
    auto handBack = [state](bool (AppState::*read)() const, void (AppState::*write)(bool)) {
        return [state, read, write] {
            if (state && (state.data()->*read)())
                MainQueue::async([state, write] {
                    if (state) (state.data()->*write)(false);
                });
        };
    };
    connect(&appState_, &AppState::showingMenuPopoverChanged, this,
            handBack(&AppState::showingMenuPopover, &AppState::setShowingMenuPopover));
    connect(&appState_, &AppState::showingSettingsChanged, this,
            handBack(&AppState::showingSettings, &AppState::setShowingSettings));
    connect(&appState_, &AppState::showingPopoverChanged, this,
            handBack(&AppState::showingPopover, &AppState::setShowingPopover));
    connect(&appState_, &AppState::showingCalibrationChanged, this,
            handBack(&AppState::showingCalibration, &AppState::setShowingCalibration));
}

}  // namespace alignetta
