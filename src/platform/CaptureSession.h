#pragma once

#include "platform/CameraDevice.h"
#include "platform/DispatchQueue.h"
#include "platform/PixelBuffer.h"
#include "platform/Subjects.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace alignetta {

// A camera device added to a capture session. Creating one opens the device
// once to check that it can be used, and closes it again; the session opens
// it for real while it runs.
class CaptureDeviceInput {
public:
    // None when the device cannot be opened at that size.
    static std::shared_ptr<CaptureDeviceInput> create(std::shared_ptr<CameraDevice> device, int width, int height);

    const std::shared_ptr<CameraDevice>& device() const { return device_; }

private:
    explicit CaptureDeviceInput(std::shared_ptr<CameraDevice> device) : device_(std::move(device)) {}
    std::shared_ptr<CameraDevice> device_;
};

// What the consumers of a capture session want decoded. The capture thread
// grabs every frame from its device but decodes one only when a consumer is
// due: an every-frame consumer (a preview on screen) always is; a consumer
// with a cadence is due once its interval since the frame it last had has
// all but passed, so that it gets the newest frame when its interval ends.
// Thread-safe.
class FrameDemand : public std::enable_shared_from_this<FrameDemand> {
public:
    using Clock = std::chrono::steady_clock;

    // Registers a consumer until the returned Cancellable is cancelled (or
    // destroyed). cadence zero: every frame.
    Cancellable request(std::chrono::milliseconds cadence);
    // Capture thread: whether the frame grabbed at `now` is to be decoded,
    // when frames come `frameGap` apart. Counts it as delivered to every
    // consumer that is due.
    bool claim(Clock::time_point now, Clock::duration frameGap);
    // Whether any consumer is registered.
    bool isEmpty() const;

private:
    struct Consumer {
        Clock::duration cadence{};
        std::optional<Clock::time_point> lastFrameAt;
    };
    mutable std::mutex mutex_;
    std::uint64_t nextId_ = 0;
    std::map<std::uint64_t, Consumer> consumers_;
};

// `frames`, with a consumer registered on `demand` at `cadence` for as long
// as each subscription lasts.
Publisher<PixelBuffer> withFrameDemand(Publisher<PixelBuffer> frames, const std::shared_ptr<FrameDemand>& demand,
                                       std::chrono::milliseconds cadence);

// Hands every captured frame (BGRA) to a delegate on a serial queue. With
// alwaysDiscardsLateVideoFrames on, a frame that arrives while the delegate
// still works on the previous one is dropped instead of queued.
class VideoDataOutput {
public:
    using Delegate = std::function<void(const PixelBuffer&)>;

    void setSampleBufferDelegate(Delegate delegate, std::shared_ptr<DispatchQueue> queue);
    void setAlwaysDiscardsLateVideoFrames(bool discard) { discardsLateFrames_ = discard; }
    bool alwaysDiscardsLateVideoFrames() const { return discardsLateFrames_; }

    // Called by the session's capture thread for every decoded frame.
    void deliver(const PixelBuffer& frame);

    // Called on the capture thread for every frame grabbed, decoded or not
    // (a sign that the device delivers). Must return at once.
    void setFrameGrabbedHandler(std::function<void()> handler);
    void frameGrabbed();

private:
    std::mutex mutex_;
    Delegate delegate_;
    std::shared_ptr<DispatchQueue> queue_;
    std::function<void()> frameGrabbed_;
    std::atomic<bool> discardsLateFrames_{false};
    std::shared_ptr<std::atomic<bool>> inFlight_ = std::make_shared<std::atomic<bool>>(false);
};

// Reads frames from one input on a capture thread of its own while running
// and hands them to its outputs. Configure between beginConfiguration and
// commitConfiguration (inputs, outputs, frame size); the configuration takes
// effect at the next startRunning. Configuration and start/stop are meant to
// be called from one serial queue; isRunning may be read from anywhere.
class CaptureSession {
public:
    CaptureSession();
    ~CaptureSession();
    CaptureSession(const CaptureSession&) = delete;
    CaptureSession& operator=(const CaptureSession&) = delete;

    void beginConfiguration();
    void commitConfiguration();

    // The frame size of every output (the 640 x 480 preset by default).
    void setFrameSize(int width, int height);
    int frameWidth() const;
    int frameHeight() const;

    // One input and one output at most.
    bool canAddInput(const std::shared_ptr<CaptureDeviceInput>& input) const;
    void addInput(std::shared_ptr<CaptureDeviceInput> input);
    // Swaps the input for another device (a camera that came back under a
    // new node); used at the next startRunning.
    void replaceInput(std::shared_ptr<CaptureDeviceInput> input);
    bool canAddOutput(const std::shared_ptr<VideoDataOutput>& output) const;
    void addOutput(std::shared_ptr<VideoDataOutput> output);
    std::vector<std::shared_ptr<CaptureDeviceInput>> inputs() const;
    std::vector<std::shared_ptr<VideoDataOutput>> outputs() const;

    // Opens the input's device and starts capturing; does nothing when
    // already running or without an input. A device that fails to open or
    // stops delivering ends the run (logged); isRunning then turns false.
    void startRunning();
    // Stops capturing and closes the device; returns once the capture thread
    // has finished.
    void stopRunning();
    bool isRunning() const { return running_; }

    // Called on the capture thread when a run ends without stopRunning: the
    // device failed to open or stopped delivering frames. It must not call
    // startRunning or stopRunning itself (hop to another queue first).
    void setRunEndedHandler(std::function<void()> handler);

    // Every captured frame, on the capture thread; for preview views. Frames
    // are decoded for it only while it has a subscriber: subscribe while the
    // preview is on screen.
    Publisher<PixelBuffer> previewPublisher() const;

    // Which grabbed frames are decoded and handed on: consumers of the
    // outputs register here (see FrameDemand); with no consumer, none is.
    const std::shared_ptr<FrameDemand>& frameDemand() const { return demand_; }

private:
    void captureLoop(std::shared_ptr<CameraDevice> device, std::vector<std::shared_ptr<VideoDataOutput>> outputs,
                     int width, int height);

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<CaptureDeviceInput>> inputs_;
    std::vector<std::shared_ptr<VideoDataOutput>> outputs_;
    int width_ = 640;
    int height_ = 480;
    int configurationDepth_ = 0;

    std::thread thread_;
    std::atomic<bool> running_{false};
    std::mutex stopMutex_;
    std::condition_variable stopSignal_;
    bool stopRequested_ = false;
    std::function<void()> runEndedHandler_;  // guarded by mutex_
    PassthroughSubject<PixelBuffer> preview_;
    std::shared_ptr<FrameDemand> demand_ = std::make_shared<FrameDemand>();
};

}  // namespace alignetta
