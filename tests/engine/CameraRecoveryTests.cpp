// A camera that goes away while in use: the service reopens the system's
// current default device after a read error and on resume, and reports once
// when no frame has come for ten seconds.
#include "engine/CameraService.h"

#include "support/LogCapture.h"
#include "support/TestMain.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace alignetta;
using namespace std::chrono_literals;

namespace {

// Fills frames with its own grey level; fails to read once `unplugged`, and
// to open once `gone`.
class ScriptedDevice final : public CameraDevice {
public:
    // The level is written into every colour channel, so the fixture can tell which device a frame
    // came from.
    explicit ScriptedDevice(int level) : level_(level) {}
    QString uniqueID() const override { return QStringLiteral("/dev/video%1").arg(level_); }
    // Ignores the requested size and fails only once gone, so a reopen of this device fails after
    // that.
    bool open(int, int) override { return !gone; }
    // Once unplugged, every grab fails, which is the read error the service must recover from.
    bool grabFrame() override { return !unplugged; }
    bool retrieveFrame(PixelBuffer& frame) override {
        frame.mat().setTo(cv::Scalar(level_, level_, level_, 255));
        return true;
    }
    void close() override {}
    std::chrono::milliseconds frameInterval() const override { return 5ms; }

    // Atomic because the test thread sets these flags while the service reads them from its
    // capture work.
    std::atomic<bool> unplugged{false};
    std::atomic<bool> gone{false};

private:
    int level_;
};

class ScriptedSystem final : public CameraSystem {
public:
    CameraAuthorizationStatus authorizationStatus() const override { return CameraAuthorizationStatus::authorized; }
    void requestAccess(std::function<void(bool)> answer) override { answer(true); }
    // The lock pairs with setDevice, so a swap from the test thread never overlaps a lookup.
    std::shared_ptr<CameraDevice> defaultVideoDevice() override {
        std::lock_guard lock(mutex);
        return device;
    }
    void setDevice(std::shared_ptr<CameraDevice> value) {
        std::lock_guard lock(mutex);
        device = std::move(value);
    }

    std::mutex mutex;
    std::shared_ptr<CameraDevice> device;
};

struct CameraFixture {
    // The device is installed before create, so the service's first lookup already finds it.
    explicit CameraFixture(std::shared_ptr<ScriptedDevice> first) {
        system->setDevice(first);
        service = CameraService::create({system, clock});
        frames = service->framePublisher().subscribe([this](const PixelBuffer& frame) {
            lastLevel = frame.mat().at<cv::Vec4b>(0, 0)[0];
            ++frameCount;
        });
        stalls = service->frameStallPublisher().subscribe([this](std::chrono::milliseconds) { ++stallCount; });
    }
    ~CameraFixture() {
        // Stopping and then draining the session queue lets queued work finish before the counters
        // the subscriptions write to are destroyed.
        service->stop();
        service->sessionQueue()->sync([] {});
    }

    bool waitForLevel(int level) {
        return test::processEventsUntil([&] { return lastLevel == level; }, 5000);
    }

    std::shared_ptr<ScriptedSystem> system = std::make_shared<ScriptedSystem>();
    std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>();
    std::shared_ptr<CameraService> service;
    std::atomic<int> lastLevel{-1};
    std::atomic<int> frameCount{0};
    std::atomic<int> stallCount{0};
    Cancellable frames;
    Cancellable stalls;
};

}  // namespace

TEST(CameraRecovery, AReadErrorReopensTheCurrentDefaultDevice) {
    auto first = std::make_shared<ScriptedDevice>(10);
    CameraFixture f(first);
    test::LogCapture log(QStringLiteral("Camera"));
    ASSERT_EQ(f.service->start(), std::nullopt);
    ASSERT_TRUE(f.waitForLevel(10));

    // Unplugged; it comes back under another node.
    first->gone = true;
    // gone is already set when reads start failing, so any reopen made before the swap fails and
    // the service has to try again.
    first->unplugged = true;
    auto second = std::make_shared<ScriptedDevice>(20);
    f.system->setDevice(second);
    EXPECT_TRUE(f.waitForLevel(20));
    EXPECT_TRUE(f.service->isRunning());
    // The manual clock is never advanced here, so no stall can be reported while the new device
    // takes over.
    EXPECT_EQ(f.stallCount, 0);
    int warnings = 0;
    for (const auto& [type, message] : log.lines()) warnings += type == QtWarningMsg;
    // Counts only warnings captured under the Camera category.
    EXPECT_EQ(warnings, 1);  // one line for the loss, however many attempts
}

TEST(CameraRecovery, ResumeReopensADeviceThatWentAwayWhilePaused) {
    auto first = std::make_shared<ScriptedDevice>(10);
    CameraFixture f(first);
    ASSERT_EQ(f.service->start(), std::nullopt);
    ASSERT_TRUE(f.waitForLevel(10));
    f.service->pause();
    // Draining the queue lets the pause take effect first, so the device is lost while paused.
    f.service->sessionQueue()->sync([] {});
    first->gone = true;
    f.system->setDevice(std::make_shared<ScriptedDevice>(30));
    f.service->resume();
    EXPECT_TRUE(f.waitForLevel(30));
}

TEST(CameraRecovery, TenSecondsWithoutFramesAreReportedOnce) {
    auto first = std::make_shared<ScriptedDevice>(10);
    CameraFixture f(first);
    ASSERT_EQ(f.service->start(), std::nullopt);
    ASSERT_TRUE(f.waitForLevel(10));
    // Frames flowing: no report, however long.
    for (int i = 0; i < 12; ++i) {
        // Each step waits for a fresh frame before moving the clock 1 s. Twelve steps pass the 10
        // s limit, yet no gap between frames ever reaches it.
        const int seen = f.frameCount;
        ASSERT_TRUE(test::processEventsUntil([&] { return f.frameCount > seen; }));
        f.clock->advance(1s);
    }
    EXPECT_EQ(f.stallCount, 0);
    const int before = f.frameCount;
    ASSERT_TRUE(test::processEventsUntil([&] { return f.frameCount > before; }));  // the last frame, at this time

    first->unplugged = true;
    first->gone = true;
    // With no default device, the reopen finds nothing and frames stop for good.
    f.system->setDevice(nullptr);  // nothing to reopen
    const int seen = f.frameCount;
    ASSERT_TRUE(test::processEventsUntil([&] { return !f.service->captureSession()->isRunning(); }));
    // A frame or two may already have been in flight when the error hit.
    ASSERT_LE(f.frameCount - seen, 2);
    // 9 s after the last frame is still under the limit.
    f.clock->advance(9s);
    EXPECT_EQ(f.stallCount, 0);
    f.clock->advance(1s);
    EXPECT_EQ(f.stallCount, 1);
    // Another 30 s brings no second report, so the stall is reported once.
    f.clock->advance(30s);
    EXPECT_EQ(f.stallCount, 1);
}

TEST(CameraRecovery, NoStallReportWhilePausedOrStopped) {
    auto first = std::make_shared<ScriptedDevice>(10);
    CameraFixture f(first);
    ASSERT_EQ(f.service->start(), std::nullopt);
    f.service->pause();
    // The pause must have taken effect before the clock moves, or 30 s could count as a stall.
    f.service->sessionQueue()->sync([] {});
    f.clock->advance(30s);
    EXPECT_EQ(f.stallCount, 0);
    f.service->resume();
    f.service->sessionQueue()->sync([] {});
    f.service->stop();
    // After the stop has run, another 30 s must also go unreported.
    f.service->sessionQueue()->sync([] {});
    f.clock->advance(30s);
    EXPECT_EQ(f.stallCount, 0);
}
