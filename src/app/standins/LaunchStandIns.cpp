#include "app/standins/LaunchStandIns.h"

#include "engine/PostureAnalysisService.h"
#include "platform/MainQueue.h"
#include "storage/StorageServiceProtocol.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <exception>

namespace alignetta {

StandInSessionService::StandInSessionService(std::shared_ptr<PostureAnalysisServiceProtocol> analysis,
                                             std::shared_ptr<StorageServiceProtocol> storage)
    : analysis_(std::move(analysis)) {
    bool hasBaseline = false;
    try {
        hasBaseline = storage->activeCalibrationBaseline().has_value();
    } catch (const std::exception&) {
    }
    state_.send(hasBaseline ? SessionState::idle() : SessionState::uncalibrated());
}

DetectionBackend StandInSessionService::currentBackend() const { return analysis_->currentBackend(); }

void StandInSessionService::applyDetectionBackendSetting(DetectionBackend) {
    // Every setting normalises to `best`.
    analysis_->setCurrentBackend(DetectionBackend::best);
}

bool StandInSessionService::isBackendAvailable(DetectionBackend backend) { return analysis_->isBackendAvailable(backend); }

StandInMenuBarController::StandInMenuBarController(AppState& appState) : appState_(appState) {
    QPointer<AppState> state(&appState_);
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
