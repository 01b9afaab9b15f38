/*
 * Wraps one camera capture session: it requests and polls camera permission, configures the
 * session once, republishes decoded frames, and watches for a device that stops delivering.
 * create() attaches two repeating timers on the poll scheduler (permission poll and stall check)
 * and a run-ended handler that queues reopen attempts. Session changes run on a serial session
 * queue, frames arrive on the output queue, and permission reads run on a queue of their own.
 * Queued work and timers hold the service only weakly, so it has to be made through create() for
 * weak_from_this() to work.
 */
#include "engine/CameraService.h"

#include "platform/Log.h"
#include "platform/MainQueue.h"

#include <future>

ALIGNETTA_LOGGING_CATEGORY(lcCameraService, "Camera")

namespace alignetta {

// The final return covers a value outside the listed enumerators, which would otherwise leave the
// switch without returning.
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
    // Both timers capture a weak pointer, so they never keep the service alive; the destructor
    // also cancels them.
    service->permissionPollTimer_ = service->pollScheduler_->scheduleRepeating(permissionPollInterval, [weak] {
        if (auto self = weak.lock()) self->pollPermissionStatus();
    });
    service->stallCheckTimer_ = service->pollScheduler_->scheduleRepeating(frameStallCheckInterval, [weak] {
        if (auto self = weak.lock()) self->checkFrameStall();
    });
    // The capture thread only hops onto the session queue, which outlives
    // the capture thread (the destructor stops capture first).
    std::weak_ptr<DispatchQueue> weakQueue = service->sessionQueue_;
    service->captureSession_->setRunEndedHandler([weakQueue, weak] {
        if (auto queue = weakQueue.lock()) {
            queue->async([weak] {
                if (auto self = weak.lock()) self->scheduleReopen();
            });
        }
    });
    return service;
}

CameraService::CameraService(Dependencies dependencies)
    : system_(dependencies.system ? std::move(dependencies.system) : CameraSystem::shared()),
      pollScheduler_(dependencies.pollScheduler ? std::move(dependencies.pollScheduler) : MainQueue::scheduler()),
      sessionQueue_(std::make_shared<DispatchQueue>(QStringLiteral("Alignetta.CameraService.session"))),
      outputQueue_(std::make_shared<DispatchQueue>(QStringLiteral("Alignetta.CameraService.output"))),
      permissionQueue_(std::make_shared<DispatchQueue>(QStringLiteral("Alignetta.CameraService.permission"))),
      lastKnownPermissionStatus_(system_->authorizationStatus()) {
    // Without an explicit clock, the poll scheduler is used as the clock if it is one, so
    // timestamps and timers share a time source; otherwise the system clock.
    clock_ = dependencies.clock ? std::move(dependencies.clock) : std::dynamic_pointer_cast<Clock>(pollScheduler_);
    if (!clock_) clock_ = SystemClock::shared();
}

CameraService::~CameraService() {
    permissionPollTimer_.cancel();
    stallCheckTimer_.cancel();
    captureSession_->stopRunning();
}

CameraAuthorizationStatus CameraService::authorizationStatus() const { return system_->authorizationStatus(); }

// A paused service reports not running even while the session itself still runs.
bool CameraService::isRunning() const { return captureSession_->isRunning() && !isPaused_; }

std::optional<CameraServiceError> CameraService::start() {
    switch (system_->authorizationStatus()) {
    case CameraAuthorizationStatus::authorized: return configureSession();
    // Blocks the calling thread until the system answers. The promise is fulfilled even when the
    // service is already gone, so the wait always ends; the answer is published only while the
    // service lives.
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
    // Both refusals end in the same permissionDenied as any status not listed.
    case CameraAuthorizationStatus::restricted:
    case CameraAuthorizationStatus::denied: break;
    }
    return CameraServiceError::permissionDenied;
}

std::optional<CameraServiceError> CameraService::configureSession() {
    std::weak_ptr<CameraService> weak = weak_from_this();
    // Runs synchronously so the caller gets the configuration error back. Once configured, later
    // calls only re-arm frame expectations and restart the session, without adding a second input
    // or output.
    return sessionQueue_->sync([weak]() -> std::optional<CameraServiceError> {
        auto self = weak.lock();
        if (!self) return std::nullopt;
        CaptureSession& session = *self->captureSession_;
        if (self->isConfigured_) {
            self->expectFrames();
            if (!session.isRunning()) session.startRunning();
            return std::nullopt;
        }
        session.beginConfiguration();
        session.setFrameSize(frameWidth, frameHeight);

        // Commits the configuration opened above so the session is not left mid-configuration.
        // isConfigured_ stays false, so the next start() configures again.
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
        // Late frames are dropped rather than queued, keeping delivered frames recent.
        output->setAlwaysDiscardsLateVideoFrames(true);
        output->setSampleBufferDelegate(
            [weak](const PixelBuffer& frame) {
                if (auto service = weak.lock()) service->captureOutput(frame);
            },
            self->outputQueue_);
        if (!session.canAddOutput(output)) return std::optional(fail());
        session.addOutput(output);
        // Frames that are grabbed but not decoded still show the device is alive.
        output->setFrameGrabbedHandler([clock = self->clock_, lastFrameAt = self->lastFrameAtMs_] {
            *lastFrameAt = clock->now().toMSecsSinceEpoch();
        });
        self->videoOutput_ = output;

        session.commitConfiguration();
        self->isConfigured_ = true;
        self->expectFrames();
        session.startRunning();
        return std::nullopt;
    });
}

// Takes a plain function pointer: only captureless lambdas convert, so queued work reaches the
// service solely through the weak lock.
void CameraService::onSessionQueue(void (*work)(CameraService&)) {
    sessionQueue_->async([weak = weak_from_this(), work] {
        if (auto self = weak.lock()) work(*self);
    });
}

void CameraService::stop() {
    // Clears the pause flag, so a later resume() does nothing; only start() brings frames back.
    // Clearing wantsFrames_ stands down reopening and stall checks.
    onSessionQueue([](CameraService& self) {
        self.isPaused_ = false;
        self.wantsFrames_ = false;
        if (self.captureSession_->isRunning()) self.captureSession_->stopRunning();
    });
}

void CameraService::pause() {
    // Unlike stop(), leaves the pause flag set so resume() can restart the same session.
    onSessionQueue([](CameraService& self) {
        self.isPaused_ = true;
        self.wantsFrames_ = false;
        if (self.captureSession_->isRunning()) self.captureSession_->stopRunning();
    });
}

void CameraService::resume() {
    onSessionQueue([](CameraService& self) {
        if (!self.isPaused_) return;
        self.isPaused_ = false;
        // Before the first configuration there is no session to run; start() must configure it.
        if (!self.isConfigured_) return;
        self.expectFrames();
        // A device that went away while paused fails to open here, and the
        // run-ended handler then looks for it again.
        if (!self.captureSession_->isRunning()) self.captureSession_->startRunning();
    });
}

void CameraService::refreshPermissionStatus() { publishIfChanged(system_->authorizationStatus()); }

void CameraService::pollPermissionStatus() {
    // The device the session holds open proves access; nothing to look at.
    if (captureSession_->isRunning()) {
        publishIfChanged(CameraAuthorizationStatus::authorized);
        return;
    }
    // Reading the status looks at device nodes, which can be slow: do it
    // away from the main thread, one read at a time, and publish back on the
    // poll's own thread.
    if (permissionReadPending_.exchange(true)) return;
    std::weak_ptr<CameraService> weak = weak_from_this();
    // The queue holds no strong reference: the service ends on the poll's thread.
    permissionQueue_->async([weak, system = system_, scheduler = pollScheduler_] {
        const CameraAuthorizationStatus status = system->authorizationStatus();
        scheduler->schedule(std::chrono::milliseconds(0), [weak, status] {
            if (auto owner = weak.lock()) {
                owner->permissionReadPending_ = false;
                owner->publishIfChanged(status);
            }
        });
    });
}

// Only real changes are published. The send happens after the lock is released, so a subscriber
// that reads the status again does not deadlock on permissionMutex_.
void CameraService::publishIfChanged(CameraAuthorizationStatus status) {
    {
        std::lock_guard lock(permissionMutex_);
        if (status == lastKnownPermissionStatus_) return;
        lastKnownPermissionStatus_ = status;
    }
    permissionSubject_.send(status);
}

// The session queue is serial, so fn runs after every session change already queued.
void CameraService::afterPendingRequests(std::function<void()> fn) {
    sessionQueue_->async(std::move(fn));
}

// Resets the stall clock to now so the wait before the first frame is not counted, and allows one
// new stall report.
void CameraService::expectFrames() {
    *lastFrameAtMs_ = clock_->now().toMSecsSinceEpoch();
    stallReported_ = false;
    wantsFrames_ = true;
}

void CameraService::scheduleReopen() {
    // Nothing to reopen when frames are not wanted, the service is paused, or the session runs.
    if (!wantsFrames_ || isPaused_ || captureSession_->isRunning()) return;
    // The warning is logged once per outage; the first frame afterwards clears reopening_ in
    // captureOutput.
    if (!reopening_.exchange(true)) {
        const auto inputs = captureSession_->inputs();
        qCWarning(lcCameraService) << "camera"
                                   << (inputs.empty() ? QStringLiteral("?") : inputs.front()->device()->uniqueID())
                                   << "stopped delivering frames; trying to reopen it";
    }
    std::weak_ptr<CameraService> weak = weak_from_this();
    sessionQueue_->asyncAfter(reopenInterval, [weak] {
        if (auto self = weak.lock()) self->reopen();
    });
}

void CameraService::reopen() {
    // Conditions are checked again because stop, pause or a restart may have happened during the
    // delay.
    if (!wantsFrames_ || isPaused_ || captureSession_->isRunning()) return;
    // Ask the system again: a USB camera may come back under another node.
    auto input = CaptureDeviceInput::create(system_->defaultVideoDevice(), frameWidth, frameHeight);
    // No device yet: try again after another interval. Retries go on until frames are no longer
    // wanted or the session runs.
    if (!input) {
        scheduleReopen();
        return;
    }
    captureSession_->replaceInput(std::move(input));
    captureSession_->startRunning();  // a failing run comes back through the run-ended handler
}

void CameraService::checkFrameStall() {
    // One report per expectation: stallReported_ is cleared only by expectFrames(). Example: last
    // frame at 10 000 ms and now 10 000 ms plus frameStallTimeout gives since equal to the
    // timeout, which is not less, so it is reported.
    if (!wantsFrames_ || isPaused_ || stallReported_) return;
    const auto since = std::chrono::milliseconds(clock_->now().toMSecsSinceEpoch() - lastFrameAtMs_->load());
    if (since < frameStallTimeout) return;
    stallReported_ = true;
    // Seconds are logged as whole numbers by integer division.
    qCWarning(lcCameraService) << "no camera frame for" << since.count() / 1000 << "s; giving up on the camera";
    stallSubject_.send(since);
}

Publisher<PixelBuffer> CameraService::framesDecodedEvery(std::chrono::milliseconds cadence) const {
    // Every publisher shares the single frame subject, tied to the session's frame demand at the
    // requested cadence.
    return withFrameDemand(frameSubject_, captureSession_->frameDemand(), cadence);
}

// A cadence of zero asks for every decoded frame.
Publisher<PixelBuffer> CameraService::framePublisher() const { return framesDecodedEvery(std::chrono::milliseconds(0)); }

Publisher<PixelBuffer> CameraService::framesAtCadence(std::chrono::milliseconds cadence,
                                                      std::shared_ptr<Scheduler> scheduler) const {
    // The throttle keeps the newest of the frames decoded for anyone (a
    // preview on screen wants them all); on its own it gets about one a cadence.
    return framesDecodedEvery(cadence).throttleLatest(cadence, std::move(scheduler));
}

void CameraService::captureOutput(const PixelBuffer& frame) {
    // Frames still in flight after a pause, and empty buffers, are not published.
    if (isPaused_ || frame.isNull()) return;
    if (reopening_.exchange(false)) qCInfo(lcCameraService) << "camera delivers frames again";
    frameSubject_.send(frame);
}

}  // namespace alignetta
