// CameraService over a scripted camera system (permission answers, a frame
// source) and over the real Linux layer with a file source.
#include "engine/CameraService.h"

#include "support/TestMain.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

using namespace alignetta;
using Status = CameraAuthorizationStatus;

namespace {

const QString kImages = QStringLiteral(ALIGNETTA_IMAGEIO_IMAGES);

class FakeDevice final : public CameraDevice {
public:
    explicit FakeDevice(bool opens = true) : opens_(opens) {}
    QString uniqueID() const override { return QStringLiteral("fake"); }
    bool open(int width, int height) override {
        size = {width, height};
        return opens_;
    }
    bool readFrame(PixelBuffer& frame) override {
        frame.mat().setTo(cv::Scalar(1, 2, 3, 255));
        ++reads;
        return true;
    }
    void close() override {}
    std::chrono::milliseconds frameInterval() const override { return std::chrono::milliseconds(2); }

    std::atomic<int> reads{0};
    cv::Size size;

private:
    bool opens_;
};

class FakeCameraSystem final : public CameraSystem {
public:
    Status authorizationStatus() const override {
        std::lock_guard lock(mutex);
        return status;
    }
    void requestAccess(std::function<void(bool)> answer) override {
        ++asks;
        {
            std::lock_guard lock(mutex);
            status = grantWhenAsked ? Status::authorized : Status::denied;
        }
        answer(grantWhenAsked);
    }
    std::shared_ptr<CameraDevice> defaultVideoDevice() override { return device; }

    void setStatus(Status value) {
        std::lock_guard lock(mutex);
        status = value;
    }

    mutable std::mutex mutex;
    Status status = Status::authorized;
    bool grantWhenAsked = true;
    int asks = 0;
    std::shared_ptr<CameraDevice> device = std::make_shared<FakeDevice>();
};

struct Fixture {
    // setup prepares the system before the service reads its first status.
    explicit Fixture(const std::function<void(FakeCameraSystem&)>& setup = {}) {
        if (setup) setup(*system);
        service = CameraService::create({system, clock});
        frameSubscription = service->framePublisher().subscribe([this](const PixelBuffer& frame) {
            std::lock_guard lock(mutex);
            frames.push_back(frame);
        });
        permissionSubscription = service->permissionPublisher().subscribe([this](Status status) {
            std::lock_guard lock(mutex);
            published.push_back(status);
        });
    }
    ~Fixture() {
        if (service) service->sessionQueue()->sync([] {});
    }

    int frameCount() {
        std::lock_guard lock(mutex);
        return int(frames.size());
    }
    std::vector<Status> permissions() {
        std::lock_guard lock(mutex);
        return published;
    }
    // Runs what was queued on the session queue so far.
    void settle() { service->sessionQueue()->sync([] {}); }
    FakeDevice& device() { return static_cast<FakeDevice&>(*system->device); }

    std::shared_ptr<FakeCameraSystem> system = std::make_shared<FakeCameraSystem>();
    std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>();
    std::shared_ptr<CameraService> service;
    std::mutex mutex;
    std::vector<PixelBuffer> frames;
    std::vector<Status> published;
    Cancellable frameSubscription;
    Cancellable permissionSubscription;
};

}  // namespace

TEST(CameraService, ConfiguresOnceAndPublishesFramesOf640By480) {
    Fixture f;
    EXPECT_EQ(f.service->start(), std::nullopt);
    EXPECT_TRUE(f.service->isRunning());
    EXPECT_TRUE(f.service->isConfigured());
    ASSERT_TRUE(test::processEventsUntil([&] { return f.frameCount() >= 3; }));
    {
        std::lock_guard lock(f.mutex);
        const PixelBuffer& frame = f.frames.front();
        EXPECT_EQ(frame.width(), 640);
        EXPECT_EQ(frame.height(), 480);
        EXPECT_EQ(frame.mat().at<cv::Vec4b>(0, 0), cv::Vec4b(1, 2, 3, 255));
    }
    EXPECT_EQ(f.device().size, cv::Size(640, 480));

    // A second start after a stop restarts the same session: no second input or output.
    f.service->stop();
    f.settle();
    EXPECT_FALSE(f.service->isRunning());
    EXPECT_EQ(f.service->start(), std::nullopt);
    EXPECT_TRUE(f.service->isRunning());
    EXPECT_EQ(f.service->captureSession()->inputs().size(), 1u);
    EXPECT_EQ(f.service->captureSession()->outputs().size(), 1u);
    f.service->stop();
}

TEST(CameraService, StartFailsWithoutPermissionOrDevice) {
    struct Case {
        const char* name;
        Status status;
        bool grantWhenAsked;
        std::shared_ptr<CameraDevice> device;
        std::optional<CameraServiceError> expected;
        int asks;
        std::vector<Status> published;
    };
    const std::vector<Case> cases = {
        {"denied", Status::denied, true, std::make_shared<FakeDevice>(), CameraServiceError::permissionDenied, 0, {}},
        {"restricted", Status::restricted, true, std::make_shared<FakeDevice>(), CameraServiceError::permissionDenied,
         0, {}},
        {"refused when asked", Status::notDetermined, false, std::make_shared<FakeDevice>(),
         CameraServiceError::permissionDenied, 1, {Status::denied}},
        {"granted when asked", Status::notDetermined, true, std::make_shared<FakeDevice>(), std::nullopt, 1,
         {Status::authorized}},
        {"no camera", Status::authorized, true, nullptr, CameraServiceError::deviceUnavailable, 0, {}},
        {"camera does not open", Status::authorized, true, std::make_shared<FakeDevice>(false),
         CameraServiceError::deviceUnavailable, 0, {}},
    };
    for (const Case& c : cases) {
        Fixture f([&c](FakeCameraSystem& system) {
            system.status = c.status;
            system.grantWhenAsked = c.grantWhenAsked;
            system.device = c.device;
        });
        EXPECT_EQ(f.service->start(), c.expected) << c.name;
        EXPECT_EQ(f.system->asks, c.asks) << c.name;
        EXPECT_EQ(f.permissions(), c.published) << c.name;
        EXPECT_EQ(f.service->isConfigured(), !c.expected.has_value()) << c.name;
        EXPECT_EQ(f.service->isRunning(), !c.expected.has_value()) << c.name;
        f.service->stop();
    }
}

TEST(CameraService, RefusalIsPublishedAgainByTheNextPoll) {
    Fixture f([](FakeCameraSystem& system) {
        system.status = Status::notDetermined;
        system.grantWhenAsked = false;
    });
    EXPECT_EQ(f.service->start(), CameraServiceError::permissionDenied);
    EXPECT_EQ(f.permissions(), std::vector<Status>{Status::denied});
    f.clock->advance(std::chrono::milliseconds(2000));
    EXPECT_EQ(f.permissions(), (std::vector<Status>{Status::denied, Status::denied}));
    f.clock->advance(std::chrono::milliseconds(2000));
    EXPECT_EQ(f.permissions().size(), 2u);
}

TEST(CameraService, PermissionChangesArePolledEveryTwoSeconds) {
    Fixture f;
    f.clock->advance(std::chrono::milliseconds(2000));
    EXPECT_TRUE(f.permissions().empty());  // unchanged: nothing sent
    f.system->setStatus(Status::denied);
    f.clock->advance(std::chrono::milliseconds(1999));
    EXPECT_TRUE(f.permissions().empty());
    f.clock->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(f.permissions(), std::vector<Status>{Status::denied});
    f.system->setStatus(Status::authorized);
    f.service->refreshPermissionStatus();  // on the caller's thread, at once
    EXPECT_EQ(f.permissions(), (std::vector<Status>{Status::denied, Status::authorized}));
    f.clock->advance(std::chrono::milliseconds(2000));
    EXPECT_EQ(f.permissions().size(), 2u);

    // The poll holds the service weakly and ends with it.
    f.service.reset();
    f.clock->advance(std::chrono::milliseconds(4000));
    EXPECT_EQ(f.clock->pendingCount(), 0u);
}

TEST(CameraService, PausedCameraPublishesNothingUntilResumed) {
    Fixture f;
    ASSERT_EQ(f.service->start(), std::nullopt);
    f.service->pause();
    f.settle();
    EXPECT_TRUE(f.service->isPaused());
    EXPECT_FALSE(f.service->captureSession()->isRunning());
    EXPECT_FALSE(f.service->isRunning());
    const int before = f.frameCount();

    // Start while paused runs the session again, but frames stay dropped.
    ASSERT_EQ(f.service->start(), std::nullopt);
    EXPECT_TRUE(f.service->captureSession()->isRunning());
    EXPECT_FALSE(f.service->isRunning());
    const int reads = f.device().reads;
    ASSERT_TRUE(test::processEventsUntil([&] { return f.device().reads > reads + 10; }));
    f.service->outputQueue()->sync([] {});
    EXPECT_EQ(f.frameCount(), before);

    f.service->resume();
    f.settle();
    EXPECT_TRUE(f.service->isRunning());
    ASSERT_TRUE(test::processEventsUntil([&] { return f.frameCount() > before + 2; }));
    f.service->stop();
}

TEST(CameraService, ResumeWithoutPauseDoesNothing) {
    Fixture f;
    ASSERT_EQ(f.service->start(), std::nullopt);
    f.service->stop();
    f.service->resume();
    f.settle();
    EXPECT_FALSE(f.service->captureSession()->isRunning());

    // Pause after a stop, then resume: restarts the configured session.
    f.service->pause();
    f.service->resume();
    f.settle();
    EXPECT_TRUE(f.service->isRunning());
    f.service->stop();
}

TEST(CameraService, FileSourceStandsInForTheCamera) {
    auto photo = std::make_shared<LinuxCameraSystem>(kImages + "/astronaut.png");
    auto service = CameraService::create({photo, std::make_shared<ManualScheduler>()});
    EXPECT_EQ(service->authorizationStatus(), Status::authorized);
    std::atomic<int> frames{0};
    Cancellable subscription = service->framePublisher().subscribe([&](const PixelBuffer& frame) {
        if (frame.width() == 640 && frame.height() == 480) ++frames;
    });
    ASSERT_EQ(service->start(), std::nullopt);
    ASSERT_TRUE(test::processEventsUntil([&] { return frames >= 3; }));
    service->stop();

    auto missing = std::make_shared<LinuxCameraSystem>(QStringLiteral("/nonexistent/alignetta-source.mp4"));
    auto unavailable = CameraService::create({missing, std::make_shared<ManualScheduler>()});
    EXPECT_EQ(unavailable->authorizationStatus(), Status::authorized);
    EXPECT_EQ(unavailable->start(), CameraServiceError::deviceUnavailable);
    EXPECT_FALSE(unavailable->isRunning());
    unavailable->stop();
    unavailable->sessionQueue()->sync([] {});
}
