#include "platform/CaptureSession.h"

#include "platform/Log.h"

ALIGNETTA_LOGGING_CATEGORY(lcCaptureSession, "CaptureSession")

namespace alignetta {

std::shared_ptr<CaptureDeviceInput> CaptureDeviceInput::create(std::shared_ptr<CameraDevice> device, int width,
                                                               int height) {
    if (!device || !device->open(width, height)) return nullptr;
    device->close();
    return std::shared_ptr<CaptureDeviceInput>(new CaptureDeviceInput(std::move(device)));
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
        if (!inFlight_->compare_exchange_strong(expected, true)) return;  // the previous one is still busy
    }
    auto inFlight = inFlight_;
    queue->async([delegate = std::move(delegate), frame, inFlight] {
        delegate(frame);
        *inFlight = false;
    });
}

CaptureSession::CaptureSession() = default;

CaptureSession::~CaptureSession() { stopRunning(); }

void CaptureSession::beginConfiguration() {
    std::lock_guard lock(mutex_);
    ++configurationDepth_;
}

void CaptureSession::commitConfiguration() {
    std::lock_guard lock(mutex_);
    if (configurationDepth_ > 0) --configurationDepth_;
}

void CaptureSession::setFrameSize(int width, int height) {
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
    if (input && inputs_.empty()) inputs_.push_back(std::move(input));
}

void CaptureSession::replaceInput(std::shared_ptr<CaptureDeviceInput> input) {
    if (!input) return;
    std::lock_guard lock(mutex_);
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
    if (thread_.joinable()) thread_.join();  // a run that ended on its own
    std::shared_ptr<CameraDevice> device;
    std::vector<std::shared_ptr<VideoDataOutput>> outputs;
    int width = 0;
    int height = 0;
    {
        std::lock_guard lock(mutex_);
        if (inputs_.empty()) return;
        device = inputs_.front()->device();
        outputs = outputs_;
        width = width_;
        height = height_;
    }
    {
        std::lock_guard lock(stopMutex_);
        stopRequested_ = false;
    }
    running_ = true;
    thread_ = std::thread(&CaptureSession::captureLoop, this, std::move(device), std::move(outputs), width, height);
}

void CaptureSession::stopRunning() {
    {
        std::lock_guard lock(stopMutex_);
        stopRequested_ = true;
    }
    stopSignal_.notify_all();
    if (thread_.joinable()) thread_.join();
    running_ = false;
}

void CaptureSession::captureLoop(std::shared_ptr<CameraDevice> device,
                                 std::vector<std::shared_ptr<VideoDataOutput>> outputs, int width, int height) {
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
    // A few buffers more than the consumers hold at once; more are made when
    // they hold on to frames (a calibration keeps its frames).
    PixelBufferPool pool(width, height, 4);
    const auto interval = device->frameInterval();
    auto nextFrameAt = std::chrono::steady_clock::now();
    bool failed = false;
    while (true) {
        {
            std::lock_guard lock(stopMutex_);
            if (stopRequested_) break;
        }
        PixelBuffer frame = pool.take();
        if (!device->readFrame(frame)) {
            qCWarning(lcCaptureSession) << "capture stopped: no frame from" << device->uniqueID();
            failed = true;
            break;
        }
        preview_.send(frame);
        for (const auto& output : outputs) output->deliver(frame);
        frame = {};
        if (interval.count() > 0) {
            nextFrameAt += interval;
            const auto now = std::chrono::steady_clock::now();
            if (nextFrameAt < now) nextFrameAt = now;  // fell behind: do not burst
            std::unique_lock lock(stopMutex_);
            stopSignal_.wait_until(lock, nextFrameAt, [this] { return stopRequested_; });
        }
    }
    device->close();
    if (failed) {
        endedOnItsOwn();
    } else {
        running_ = false;
    }
}

}  // namespace alignetta
