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

void StandInShellHooks::applyDynamicAppIcon(const UserSettings&) {
    QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, 128);
    fill.setColorAt(0, QColor(0xFF, 0x9D, 0x70));
    fill.setColorAt(1, QColor(0xDB, 0x6F, 0x8E));
    QPainterPath square;
    square.addRoundedRect(QRectF(6, 6, 116, 116), 26, 26);
    painter.fillPath(square, fill);
    painter.setBrush(QColor(0xFB, 0xF9, 0xF1));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(64, 40), 14, 14);
    painter.drawRoundedRect(QRectF(44, 60, 40, 46), 16, 16);
    painter.end();
    QGuiApplication::setWindowIcon(QIcon(QPixmap::fromImage(image)));
}

}  // namespace alignetta
