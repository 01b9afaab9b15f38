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
    // output queue; none while paused. Every frame is decoded while this has
    // a subscriber: consumers that want fewer use framesAtCadence.
    virtual Publisher<PixelBuffer> framePublisher() const = 0;
    // The newest frame once per cadence, delivered on `scheduler` (as
    // framePublisher().throttleLatest); a camera that can leaves the frames
    // in between undecoded.
    virtual Publisher<PixelBuffer> framesAtCadence(std::chrono::milliseconds cadence,
                                                   std::shared_ptr<Scheduler> scheduler) const {
        return framePublisher().throttleLatest(cadence, std::move(scheduler));
    }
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

    // Sent once when the camera should be delivering (started or resumed,
    // not paused or stopped) but no frame has come for frameStallTimeout:
    // the device is gone and could not be reopened. Carries the time since
    // the last frame. Sent on the poll scheduler's thread (the main thread).
    static constexpr std::chrono::milliseconds frameStallTimeout{10000};
    virtual Publisher<std::chrono::milliseconds> frameStallPublisher() const {
        return Publisher<std::chrono::milliseconds>([](auto) { return Cancellable(); });
    }
    // Runs fn once the start, stop, pause and resume requests made before it
    // have taken effect (at once where requests take effect at once).
    virtual void afterPendingRequests(std::function<void()> fn) { fn(); }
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
    // How often the frame flow is checked, and how long to wait before each
    // attempt to reopen a device that failed.
    static constexpr std::chrono::milliseconds frameStallCheckInterval{1000};
    static constexpr std::chrono::milliseconds reopenInterval{1000};

    struct Dependencies {
        std::shared_ptr<CameraSystem> system;      // default: CameraSystem::shared()
        std::shared_ptr<Scheduler> pollScheduler;  // default: the main thread
        // Time of the frame-stall check; default: the poll scheduler when it
        // is a clock too (a test's ManualScheduler), else the system clock.
        std::shared_ptr<Clock> clock;
    };

    static std::shared_ptr<CameraService> create(Dependencies dependencies = {});
    ~CameraService() override;
    CameraService(const CameraService&) = delete;
    CameraService& operator=(const CameraService&) = delete;

    Publisher<PixelBuffer> framePublisher() const override;
    Publisher<PixelBuffer> framesAtCadence(std::chrono::milliseconds cadence,
                                           std::shared_ptr<Scheduler> scheduler) const override;
    CameraAuthorizationStatus authorizationStatus() const override;
    Publisher<CameraAuthorizationStatus> permissionPublisher() const override { return permissionSubject_; }
    bool isRunning() const override;
    std::optional<CameraServiceError> start() override;
    void stop() override;
    void pause() override;
    void resume() override;
    void refreshPermissionStatus() override;
    Publisher<std::chrono::milliseconds> frameStallPublisher() const override { return stallSubject_; }
    void afterPendingRequests(std::function<void()> fn) override;

    std::shared_ptr<CaptureSession> captureSession() const override { return captureSession_; }

    const std::shared_ptr<DispatchQueue>& sessionQueue() const { return sessionQueue_; }
    const std::shared_ptr<DispatchQueue>& outputQueue() const { return outputQueue_; }
    // Where the permission poll reads the status, away from the main thread.
    const std::shared_ptr<DispatchQueue>& permissionQueue() const { return permissionQueue_; }
    bool isPaused() const { return isPaused_; }
    bool isConfigured() const { return isConfigured_; }

private:
    explicit CameraService(Dependencies dependencies);

    std::optional<CameraServiceError> configureSession();
    // Runs work on the session queue, unless the service is gone by then.
    void onSessionQueue(void (*work)(CameraService&));
    void captureOutput(const PixelBuffer& frame);
    // frameSubject_, decoding frames for its subscriber at the cadence.
    Publisher<PixelBuffer> framesDecodedEvery(std::chrono::milliseconds cadence) const;
    void publishIfChanged(CameraAuthorizationStatus status);
    // One tick of the permission poll, on the poll scheduler.
    void pollPermissionStatus();
    // Capture is wanted from here on: frames are expected.
    void expectFrames();
    // The capture run ended on its own: try the (maybe new) default device
    // again, every reopenInterval, for as long as frames are wanted.
    void scheduleReopen();
    void reopen();
    void checkFrameStall();

    std::shared_ptr<CameraSystem> system_;
    std::shared_ptr<Scheduler> pollScheduler_;
    std::shared_ptr<CaptureSession> captureSession_ = std::make_shared<CaptureSession>();
    std::shared_ptr<DispatchQueue> sessionQueue_;
    std::shared_ptr<DispatchQueue> outputQueue_;
    std::shared_ptr<DispatchQueue> permissionQueue_;
    std::atomic<bool> permissionReadPending_{false};
    PassthroughSubject<PixelBuffer> frameSubject_;
    PassthroughSubject<CameraAuthorizationStatus> permissionSubject_;
    std::shared_ptr<VideoDataOutput> videoOutput_;  // written on sessionQueue
    // Written on sessionQueue, read for every frame on outputQueue.
    std::atomic<bool> isPaused_{false};
    std::atomic<bool> isConfigured_{false};
    Cancellable permissionPollTimer_;
    Cancellable stallCheckTimer_;
    std::shared_ptr<Clock> clock_;
    PassthroughSubject<std::chrono::milliseconds> stallSubject_;
    // Whether frames are expected (started or resumed, not paused or stopped).
    std::atomic<bool> wantsFrames_{false};
    // When the device last gave a frame, decoded or not; written on the
    // capture thread, which must not hold the service.
    std::shared_ptr<std::atomic<qint64>> lastFrameAtMs_ = std::make_shared<std::atomic<qint64>>(0);
    std::atomic<bool> stallReported_{false};
    std::atomic<bool> reopening_{false};  // a lost device is being reopened
    std::mutex permissionMutex_;
    CameraAuthorizationStatus lastKnownPermissionStatus_;
};

}  // namespace alignetta
