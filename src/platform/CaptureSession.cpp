/*
 * Runs one camera device on its own thread and sends its frames to the preview publisher and to
 * video outputs. A frame is decoded only when some consumer registered with FrameDemand is due for
 * one. Inputs, outputs and frame size are kept under mutex_ and copied when startRunning starts
 * the thread, so changes take effect on the next run. stopRunning sets stopRequested_ under
 * stopMutex_, wakes the loop's timed wait and joins; a failed run calls the run-ended handler from
 * the capture thread.
 */
#include "platform/CaptureSession.h"

#include "platform/Log.h"

#include <opencv2/core/utility.hpp>

ALIGNETTA_LOGGING_CATEGORY(lcCaptureSession, "CaptureSession")

namespace alignetta {

// Opens once to check that the device works at that size, then closes it; the session reopens it
// on its capture thread. A null device or a failed open gives null.
std::shared_ptr<CaptureDeviceInput> CaptureDeviceInput::create(std::shared_ptr<CameraDevice> device, int width,
                                                               int height) {
    if (!device || !device->open(width, height)) return nullptr;
    device->close();
    return std::shared_ptr<CaptureDeviceInput>(new CaptureDeviceInput(std::move(device)));
}

// Each call adds a consumer under a new id, negative cadences clamped to zero (every frame). The
// Cancellable holds only a weak pointer, so cancelling after the demand is gone does nothing.
Cancellable FrameDemand::request(std::chrono::milliseconds cadence) {
    std::uint64_t id = 0;
    {
        std::lock_guard lock(mutex_);
        id = nextId_++;
        consumers_.emplace(id, Consumer{std::max(cadence, std::chrono::milliseconds(0)), std::nullopt});
    }
    std::weak_ptr<FrameDemand> weak = shared_from_this();
    return Cancellable([weak, id] {
        if (auto self = weak.lock()) {
            std::lock_guard lock(self->mutex_);
            self->consumers_.erase(id);
        }
    });
}

bool FrameDemand::claim(Clock::time_point now, Clock::duration frameGap) {
    std::lock_guard lock(mutex_);
    bool claimed = false;
    for (auto& [id, consumer] : consumers_) {
        // Due when the next frame would come after its interval has ended:
        // this one is then the newest it can have at that moment.
        const bool due = consumer.cadence.count() == 0 || !consumer.lastFrameAt ||
                         now + frameGap >= *consumer.lastFrameAt + consumer.cadence;
        if (!due) continue;
        // Example: cadence 100 ms, last frame at 0, gap 33 ms; at 60 ms, 93 < 100, not due; at 67
        // ms, 100 >= 100, due and stamped.
        consumer.lastFrameAt = now;
        claimed = true;
    }
    // True when at least one consumer was due; the frame is then decoded once for all of them. No
    // consumers: false, so nothing is decoded.
    return claimed;
}

bool FrameDemand::isEmpty() const {
    std::lock_guard lock(mutex_);
    return consumers_.empty();
}

// Each subscription to the result also registers a demand at the cadence, and its Cancellable ends
// both. With the demand gone, the subscription still forms but adds no demand.
Publisher<PixelBuffer> withFrameDemand(Publisher<PixelBuffer> frames, const std::shared_ptr<FrameDemand>& demand,
                                       std::chrono::milliseconds cadence) {
    std::weak_ptr<FrameDemand> weakDemand = demand;
    return Publisher<PixelBuffer>([frames, weakDemand, cadence](Publisher<PixelBuffer>::Subscriber fn) {
        auto subscription = std::make_shared<Cancellable>(frames.subscribe(std::move(fn)));
        auto request = std::make_shared<Cancellable>();
        if (auto owner = weakDemand.lock()) *request = owner->request(cadence);
        return Cancellable([subscription, request] {
            // The demand ends before the subscription, so no frame is decoded for it after this.
            request->cancel();
            subscription->cancel();
        });
    });
}

void VideoDataOutput::setFrameGrabbedHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    frameGrabbed_ = std::move(handler);
}

void VideoDataOutput::frameGrabbed() {
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        // The handler is copied under the lock and called outside it, so it may replace itself
        // without deadlocking.
        handler = frameGrabbed_;
    }
    if (handler) handler();
}

void VideoDataOutput::setSampleBufferDelegate(Delegate delegate, std::shared_ptr<DispatchQueue> queue) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
    queue_ = std::move(queue);
}

void VideoDataOutput::deliver(const PixelBuffer& frame) {
    Delegate delegate;
    std::shared_ptr<DispatchQueue> queue;
    {
        std::lock_guard lock(mutex_);
        delegate = delegate_;
        queue = queue_;
    }
    if (!delegate || !queue) return;
    if (discardsLateFrames_) {
        bool expected = false;
        // Only one frame is in flight at a time: a frame arriving while the delegate still runs is
        // dropped.
        if (!inFlight_->compare_exchange_strong(expected, true)) return;  // the previous one is still busy
    }
    auto inFlight = inFlight_;
    // The frame is captured by value, so the delegate sees it after deliver returns; the flag is
    // cleared once the delegate returns.
    queue->async([delegate = std::move(delegate), frame, inFlight] {
        delegate(frame);
        *inFlight = false;
    });
}

CaptureSession::CaptureSession() = default;

// The capture thread runs captureLoop on this object, so it is stopped and joined before the
// members go.
CaptureSession::~CaptureSession() { stopRunning(); }

Publisher<PixelBuffer> CaptureSession::previewPublisher() const {
    // Cadence zero makes each preview subscriber due on every grabbed frame.
    return withFrameDemand(preview_, demand_, std::chrono::milliseconds(0));
}

void CaptureSession::beginConfiguration() {
    std::lock_guard lock(mutex_);
    ++configurationDepth_;
}

void CaptureSession::commitConfiguration() {
    std::lock_guard lock(mutex_);
    // Unmatched commits are ignored, so the depth never goes below zero.
    if (configurationDepth_ > 0) --configurationDepth_;
}

void CaptureSession::setFrameSize(int width, int height) {
    // Zero or negative sizes are ignored, keeping the previous size.
    if (width < 1 || height < 1) return;
    std::lock_guard lock(mutex_);
    width_ = width;
    height_ = height;
}

int CaptureSession::frameWidth() const {
    std::lock_guard lock(mutex_);
    return width_;
}

int CaptureSession::frameHeight() const {
    std::lock_guard lock(mutex_);
    return height_;
}

bool CaptureSession::canAddInput(const std::shared_ptr<CaptureDeviceInput>& input) const {
    std::lock_guard lock(mutex_);
    return input && inputs_.empty();
}

void CaptureSession::addInput(std::shared_ptr<CaptureDeviceInput> input) {
    std::lock_guard lock(mutex_);
    // One input at most; a second is ignored here, and replaceInput is the way to switch.
    if (input && inputs_.empty()) inputs_.push_back(std::move(input));
}

void CaptureSession::replaceInput(std::shared_ptr<CaptureDeviceInput> input) {
    if (!input) return;
    std::lock_guard lock(mutex_);
    // The new input applies from the next startRunning; a running loop keeps its copied device.
    inputs_.assign(1, std::move(input));
}

void CaptureSession::setRunEndedHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    runEndedHandler_ = std::move(handler);
}

bool CaptureSession::canAddOutput(const std::shared_ptr<VideoDataOutput>& output) const {
    std::lock_guard lock(mutex_);
    return output && outputs_.empty();
}

void CaptureSession::addOutput(std::shared_ptr<VideoDataOutput> output) {
    std::lock_guard lock(mutex_);
    if (output && outputs_.empty()) outputs_.push_back(std::move(output));
}

std::vector<std::shared_ptr<CaptureDeviceInput>> CaptureSession::inputs() const {
    std::lock_guard lock(mutex_);
    return inputs_;
}

std::vector<std::shared_ptr<VideoDataOutput>> CaptureSession::outputs() const {
    std::lock_guard lock(mutex_);
    return outputs_;
}

void CaptureSession::startRunning() {
    if (running_) return;
    // Assigning to a joinable std::thread calls std::terminate, so a finished run is joined first.
    if (thread_.joinable()) thread_.join();  // a run that ended on its own
    std::shared_ptr<CameraDevice> device;
    std::vector<std::shared_ptr<VideoDataOutput>> outputs;
    int width = 0;
    int height = 0;
    {
        std::lock_guard lock(mutex_);
        // No input: nothing starts and running_ stays false.
        if (inputs_.empty()) return;
        device = inputs_.front()->device();
        outputs = outputs_;
        width = width_;
        height = height_;
    }
    {
        std::lock_guard lock(stopMutex_);
        // Reset before the thread starts, so an earlier stop does not end the new run at once.
        stopRequested_ = false;
    }
    running_ = true;
    // The loop gets copies, so configuration changes do not reach a running run.
    thread_ = std::thread(&CaptureSession::captureLoop, this, std::move(device), std::move(outputs), width, height);
}

// Can be called when not running. It must not run on the capture thread itself (e.g. in the
// run-ended handler), as a thread cannot join itself.
void CaptureSession::stopRunning() {
    {
        std::lock_guard lock(stopMutex_);
        stopRequested_ = true;
    }
    // The notify wakes the paced wait at once; a camera blocked in grabFrame is noticed only when
    // that grab returns.
    stopSignal_.notify_all();
    if (thread_.joinable()) thread_.join();
    running_ = false;
}

void CaptureSession::captureLoop(std::shared_ptr<CameraDevice> device,
                                 std::vector<std::shared_ptr<VideoDataOutput>> outputs, int width, int height) {
    // Called only on the capture thread when the run fails; running_ is cleared before the handler
    // runs.
    const auto endedOnItsOwn = [this] {
        std::function<void()> handler;
        {
            std::lock_guard lock(mutex_);
            handler = runEndedHandler_;
        }
        running_ = false;
        if (handler) handler();
    };
    if (!device->open(width, height)) {
        qCWarning(lcCaptureSession) << "cannot open" << device->uniqueID();
        endedOnItsOwn();
        return;
    }
    // Per-frame conversions are small: on one thread they cost less than
    // waking OpenCV's worker pool for each (its thread count is process-wide).
    cv::setNumThreads(0);
    // A few buffers more than the consumers hold at once; more are made when
    // they hold on to frames (a calibration keeps its frames).
    PixelBufferPool pool(width, height, 4);
    // Zero for a live camera, which paces the loop by blocking in grabFrame.
    const auto interval = device->frameInterval();
    auto nextFrameAt = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> lastGrabAt;
    // Starts at the interval (zero for a camera) until two grabs give a measured gap.
    std::chrono::steady_clock::duration frameGap = interval;
    bool failed = false;
    while (true) {
        {
            std::lock_guard lock(stopMutex_);
            if (stopRequested_) break;
        }
        // Every frame is taken off the device so that it never lags; only
        // the ones a consumer is due for are decoded.
        if (!device->grabFrame()) {
            qCWarning(lcCaptureSession) << "capture stopped: no frame from" << device->uniqueID();
            failed = true;
            break;
        }
        const auto grabbedAt = std::chrono::steady_clock::now();
        // The gap to the next frame is taken to be the last one (capped, so
        // that a stall does not make every consumer due early).
        if (lastGrabAt) {
            // Example: grabs 33 ms apart give a 33 ms gap; a 2 s stall gives 100 ms.
            frameGap = std::min<std::chrono::steady_clock::duration>(grabbedAt - *lastGrabAt,
                                                                     std::chrono::milliseconds(100));
        }
        lastGrabAt = grabbedAt;
        // Called for every grabbed frame, decoded or not.
        for (const auto& output : outputs) output->frameGrabbed();
        if (demand_->claim(grabbedAt, frameGap)) {
            PixelBuffer frame = pool.take();
            if (!device->retrieveFrame(frame)) {
                qCWarning(lcCaptureSession) << "capture stopped: a frame of" << device->uniqueID()
                                            << "could not be decoded";
                failed = true;
                break;
            }
            // The preview and every output get the same buffer from the pool.
            preview_.send(frame);
            for (const auto& output : outputs) output->deliver(frame);
        }
        if (interval.count() > 0) {
            // Example at 33 ms: frames are due at 0, 33, 66; a loop reaching 66 at 80 waits for
            // nothing and aims next at 113.
            nextFrameAt += interval;
            const auto now = std::chrono::steady_clock::now();
            if (nextFrameAt < now) nextFrameAt = now;  // fell behind: do not burst
            std::unique_lock lock(stopMutex_);
            stopSignal_.wait_until(lock, nextFrameAt, [this] { return stopRequested_; });
        }
    }
    device->close();
    // A requested stop only clears running_; the run-ended handler is called only after a failure.
    if (failed) {
        endedOnItsOwn();
    } else {
        running_ = false;
    }
}

}  // namespace alignetta
