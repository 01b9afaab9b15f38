#include "engine/CameraService.h"

#include "platform/MainQueue.h"

#include <future>

namespace alignetta {

const char* describe(CameraServiceError error) {
    switch (error) {
    case CameraServiceError::permissionDenied: return "Camera access is not permitted.";
    case CameraServiceError::deviceUnavailable: return "No camera is available.";
    }
    return "Camera error.";
}

std::shared_ptr<CameraService> CameraService::create(Dependencies dependencies) {
    std::shared_ptr<CameraService> service(new CameraService(std::move(dependencies)));
    std::weak_ptr<CameraService> weak = service;
    service->permissionPollTimer_ = service->pollScheduler_->scheduleRepeating(permissionPollInterval, [weak] {
        if (auto self = weak.lock()) self->refreshPermissionStatus();
    });
    return service;
}

CameraService::CameraService(Dependencies dependencies)
    : system_(dependencies.system ? std::move(dependencies.system) : CameraSystem::shared()),
      pollScheduler_(dependencies.pollScheduler ? std::move(dependencies.pollScheduler) : MainQueue::scheduler()),
      sessionQueue_(std::make_shared<DispatchQueue>(QStringLiteral("Alignetta.CameraService.session"))),
      outputQueue_(std::make_shared<DispatchQueue>(QStringLiteral("Alignetta.CameraService.output"))),
      lastKnownPermissionStatus_(system_->authorizationStatus()) {}

CameraService::~CameraService() {
    permissionPollTimer_.cancel();
    captureSession_->stopRunning();
}

CameraAuthorizationStatus CameraService::authorizationStatus() const { return system_->authorizationStatus(); }

bool CameraService::isRunning() const { return captureSession_->isRunning() && !isPaused_; }

std::optional<CameraServiceError> CameraService::start() {
    switch (system_->authorizationStatus()) {
    case CameraAuthorizationStatus::authorized: return configureSession();
    case CameraAuthorizationStatus::notDetermined: {
        auto answered = std::make_shared<std::promise<bool>>();
        std::future<bool> granted = answered->get_future();
        std::weak_ptr<CameraService> weak = weak_from_this();
        system_->requestAccess([weak, answered](bool isGranted) {
            if (auto self = weak.lock()) {
                self->permissionSubject_.send(isGranted ? CameraAuthorizationStatus::authorized
                                                        : CameraAuthorizationStatus::denied);
            }
            answered->set_value(isGranted);
        });
        if (!granted.get()) return CameraServiceError::permissionDenied;
        return configureSession();
    }
    case CameraAuthorizationStatus::restricted:
    case CameraAuthorizationStatus::denied: break;
    }
    return CameraServiceError::permissionDenied;
}

std::optional<CameraServiceError> CameraService::configureSession() {
    std::weak_ptr<CameraService> weak = weak_from_this();
    return sessionQueue_->sync([weak]() -> std::optional<CameraServiceError> {
        auto self = weak.lock();
        if (!self) return std::nullopt;
        CaptureSession& session = *self->captureSession_;
        if (self->isConfigured_) {
            if (!session.isRunning()) session.startRunning();
            return std::nullopt;
        }
        session.beginConfiguration();
        session.setFrameSize(frameWidth, frameHeight);

        const auto fail = [&session] {
            session.commitConfiguration();
            return CameraServiceError::deviceUnavailable;
        };
        auto device = self->system_->defaultVideoDevice();
        if (!device) return std::optional(fail());
        auto input = CaptureDeviceInput::create(device, frameWidth, frameHeight);
        if (!input || !session.canAddInput(input)) return std::optional(fail());
        session.addInput(input);

        auto output = std::make_shared<VideoDataOutput>();
        output->setAlwaysDiscardsLateVideoFrames(true);
        output->setSampleBufferDelegate(
            [weak](const PixelBuffer& frame) {
                if (auto service = weak.lock()) service->captureOutput(frame);
            },
            self->outputQueue_);
        if (!session.canAddOutput(output)) return std::optional(fail());
        session.addOutput(output);
        self->videoOutput_ = output;

        session.commitConfiguration();
        self->isConfigured_ = true;
        session.startRunning();
        return std::nullopt;
    });
}

void CameraService::onSessionQueue(void (*work)(CameraService&)) {
    sessionQueue_->async([weak = weak_from_this(), work] {
        if (auto self = weak.lock()) work(*self);
    });
}

void CameraService::stop() {
    onSessionQueue([](CameraService& self) {
        self.isPaused_ = false;
        if (self.captureSession_->isRunning()) self.captureSession_->stopRunning();
    });
}

void CameraService::pause() {
    onSessionQueue([](CameraService& self) {
        self.isPaused_ = true;
        if (self.captureSession_->isRunning()) self.captureSession_->stopRunning();
    });
}

void CameraService::resume() {
    onSessionQueue([](CameraService& self) {
        if (!self.isPaused_) return;
        self.isPaused_ = false;
        if (self.isConfigured_ && !self.captureSession_->isRunning()) self.captureSession_->startRunning();
    });
}

void CameraService::refreshPermissionStatus() { publishIfChanged(system_->authorizationStatus()); }

void CameraService::publishIfChanged(CameraAuthorizationStatus status) {
    {
        std::lock_guard lock(permissionMutex_);
        if (status == lastKnownPermissionStatus_) return;
        lastKnownPermissionStatus_ = status;
    }
    permissionSubject_.send(status);
}

void CameraService::captureOutput(const PixelBuffer& frame) {
    if (isPaused_ || frame.isNull()) return;
    frameSubject_.send(frame);
}

}  // namespace alignetta
