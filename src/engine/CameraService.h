#pragma once

#include "platform/CameraDevice.h"
#include "platform/CaptureSession.h"
#include "platform/DispatchQueue.h"
#include "platform/PixelBuffer.h"
#include "platform/Scheduler.h"
#include "platform/Subjects.h"

#include <atomic>
#include <memory>
#include <optional>

namespace alignetta {

enum class CameraServiceError { permissionDenied, deviceUnavailable };

// A fixed English text for logs; the views word these for the user.
const char* describe(CameraServiceError error);

class CameraServiceProtocol {
public:
    virtual ~CameraServiceProtocol() = default;

    // Every captured frame (640 x 480 BGRA), unthrottled, on the camera's
    // output queue; none while paused.
    virtual Publisher<PixelBuffer> framePublisher() const = 0;
    virtual CameraAuthorizationStatus authorizationStatus() const = 0;
    virtual Publisher<CameraAuthorizationStatus> permissionPublisher() const = 0;
    virtual bool isRunning() const = 0;
    // Blocks until permission is settled and the camera is configured and
    // started. No value on success.
    [[nodiscard]] virtual std::optional<CameraServiceError> start() = 0;
    virtual void stop() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void refreshPermissionStatus() = 0;
};

class CameraPreviewProvider {
public:
    virtual ~CameraPreviewProvider() = default;
    // The session that a camera preview shows.
    virtual std::shared_ptr<CaptureSession> captureSession() const = 0;
};

// Owns the front camera: one capture session for 640 x 480 BGRA frames,
// published as they come; permission changes are polled every 2 s. Create it
// with create() (its queued work and timer hold it weakly).
class CameraService final : public CameraServiceProtocol,
                            public CameraPreviewProvider,
                            public std::enable_shared_from_this<CameraService> {
public:
    static constexpr int frameWidth = 640;
    static constexpr int frameHeight = 480;
    static constexpr std::chrono::milliseconds permissionPollInterval{2000};

    struct Dependencies {
        std::shared_ptr<CameraSystem> system;      // default: CameraSystem::shared()
        std::shared_ptr<Scheduler> pollScheduler;  // default: the main thread
    };

    static std::shared_ptr<CameraService> create(Dependencies dependencies = {});
    ~CameraService() override;
    CameraService(const CameraService&) = delete;
    CameraService& operator=(const CameraService&) = delete;

    Publisher<PixelBuffer> framePublisher() const override { return frameSubject_; }
    CameraAuthorizationStatus authorizationStatus() const override;
    Publisher<CameraAuthorizationStatus> permissionPublisher() const override { return permissionSubject_; }
    bool isRunning() const override;
    std::optional<CameraServiceError> start() override;
    void stop() override;
    void pause() override;
    void resume() override;
    void refreshPermissionStatus() override;

    std::shared_ptr<CaptureSession> captureSession() const override { return captureSession_; }

    const std::shared_ptr<DispatchQueue>& sessionQueue() const { return sessionQueue_; }
    const std::shared_ptr<DispatchQueue>& outputQueue() const { return outputQueue_; }
    bool isPaused() const { return isPaused_; }
    bool isConfigured() const { return isConfigured_; }

private:
    explicit CameraService(Dependencies dependencies);

    std::optional<CameraServiceError> configureSession();
    // Runs work on the session queue, unless the service is gone by then.
    void onSessionQueue(void (*work)(CameraService&));
    void captureOutput(const PixelBuffer& frame);
    void publishIfChanged(CameraAuthorizationStatus status);

    std::shared_ptr<CameraSystem> system_;
    std::shared_ptr<Scheduler> pollScheduler_;
    std::shared_ptr<CaptureSession> captureSession_ = std::make_shared<CaptureSession>();
    std::shared_ptr<DispatchQueue> sessionQueue_;
    std::shared_ptr<DispatchQueue> outputQueue_;
    PassthroughSubject<PixelBuffer> frameSubject_;
    PassthroughSubject<CameraAuthorizationStatus> permissionSubject_;
    std::shared_ptr<VideoDataOutput> videoOutput_;  // written on sessionQueue
    // Written on sessionQueue, read for every frame on outputQueue.
    std::atomic<bool> isPaused_{false};
    std::atomic<bool> isConfigured_{false};
    Cancellable permissionPollTimer_;
    std::mutex permissionMutex_;
    CameraAuthorizationStatus lastKnownPermissionStatus_;
};

}  // namespace alignetta
