/*
 * Test doubles for the calibration flow: a scripted calibration service whose state subject tests
 * drive, a flow environment that logs every call into one list shared with the service's own
 * entries, and a camera fed by hand. Tests assert on the order of log entries across the
 * environment and the service.
 */
#pragma once

#include "engine/CalibrationService.h"
#include "views/calibration/CalibrationFlowModel.h"

#include <QAbstractButton>
#include <QWidget>

#include <QStringList>

#include <optional>

namespace alignetta::testing {

// A calibration service that records its calls and does what a test sets.
class ScriptedCalibration final : public CalibrationServiceProtocol {
public:
    explicit ScriptedCalibration(QStringList& log) : log_(log) {}

    std::optional<CalibrationError> startError;  // published as failed, then returned
    std::optional<CalibrationResult> saveResult;  // default: success, publishing idle

    CalibrationState state() const override { return states.value(); }
    Publisher<CalibrationState> statePublisher() const override { return states; }
    std::optional<CalibrationMetricProfile> activeMetricProfile() const override { return std::nullopt; }
    DetectionBackend detectionBackend() const override { return DetectionBackend::best; }
    void setDetectionBackend(DetectionBackend) override {}
    bool isAutoRecalibrating() const override { return false; }
    // When startError is set, this publishes a failed state carrying cameraUnavailable whatever
    // error is set, and returns the set error. Otherwise capture begins.
    std::optional<CalibrationError> startCalibration() override {
        log_ << QStringLiteral("calibration.start");
        if (startError) {
            states.send(CalibrationState::failed(CalibrationError::cameraUnavailable()));
            return startError;
        }
        states.send(CalibrationState::capturing(0, 10, 0));
        return std::nullopt;
    }
    bool startAutoRecalibration(AutoRecalibrationCompletion) override { return false; }
    // A set saveResult is returned with the state untouched. Otherwise only a ready state saves:
    // it hands back its baseline and profile and then publishes idle.
    CalibrationResult saveCalibration() override {
        log_ << QStringLiteral("calibration.save");
        if (saveResult) return *saveResult;
        if (states.value().kind != CalibrationState::Kind::ready) return CalibrationError::insufficientFrames();
        CalibrationPair pair{*states.value().baseline, *states.value().profile};
        states.send(CalibrationState::idle());
        return pair;
    }
    // Publishes idle in every case, even from a failed or ready state.
    void cancelCalibration() override {
        log_ << QStringLiteral("calibration.cancel");
        states.send(CalibrationState::idle());
    }
    void resetCalibration() override {}

    // Both parts are default-constructed, so a later saveCalibration returns empty ones.
    void becomeReady() { states.send(CalibrationState::ready(CalibrationBaseline{}, CalibrationMetricProfile{})); }

    // Public so that tests can publish any state directly. statePublisher and state read this same
    // subject.
    CurrentValueSubject<CalibrationState> states{CalibrationState::idle()};

private:
    QStringList& log_;
};

class FakeFlowEnvironment final : public CalibrationFlowEnvironment {
public:
    // log is declared before calibration, so it is built before the service that keeps a reference
    // to it.
    FakeFlowEnvironment() : calibration(log) {}

    CalibrationServiceProtocol& calibrationService() override { return calibration; }
    // Logs the attempt even when sessionStarts makes it fail.
    bool startSession() override {
        log << QStringLiteral("session.start");
        return sessionStarts;
    }
    bool pendingSessionStartAfterCalibration() const override { return pending; }
    void setPendingSessionStartAfterCalibration(bool value) override {
        log << QStringLiteral("pending=%1").arg(value);
        pending = value;
    }
    void setShowingCalibration(bool value) override { log << QStringLiteral("showingCalibration=%1").arg(value); }
    void setShowingMenuPopover(bool value) override { log << QStringLiteral("showingMenuPopover=%1").arg(value); }
    bool poseModelMissing() override { return modelMissing; }

    QStringList log;
    ScriptedCalibration calibration;
    bool pending = false;
    bool sessionStarts = true;
    bool modelMissing = false;
};

// A camera whose frames a test sends; it counts subscriptions to its frames.
class FrameCamera : public CameraServiceProtocol {
public:
    // The count rises on each subscription, not when the publisher is made. The lambda captures
    // this, so the camera must outlive its subscribers.
    Publisher<PixelBuffer> framePublisher() const override {
        return Publisher<PixelBuffer>([this](Publisher<PixelBuffer>::Subscriber subscriber) {
            ++subscriptions;
            return Publisher<PixelBuffer>(frames).subscribe(std::move(subscriber));
        });
    }
    CameraAuthorizationStatus authorizationStatus() const override { return CameraAuthorizationStatus::authorized; }
    Publisher<CameraAuthorizationStatus> permissionPublisher() const override { return permissions; }
    bool isRunning() const override { return true; }
    std::optional<CameraServiceError> start() override { return std::nullopt; }
    void stop() override {}
    void pause() override {}
    void resume() override {}
    void refreshPermissionStatus() override {}

    mutable int subscriptions = 0;
    PassthroughSubject<PixelBuffer> frames;
    PassthroughSubject<CameraAuthorizationStatus> permissions;
};

// The visible button with that title below `root`, if any.
inline QAbstractButton* buttonTitled(QWidget* root, const QString& title) {
    // Returns the first match in findChildren order. isVisible also needs every ancestor shown, so
    // buttons of hidden screens or of an unshown window are skipped.
    for (auto* button : root->findChildren<QAbstractButton*>()) {
        if (button->text() == title && button->isVisible()) return button;
    }
    return nullptr;
}

}  // namespace alignetta::testing
