// CameraService over a scripted camera system (permission answers, a frame
// source) and over the real Linux layer with a file source.
#include "engine/CameraService.h"

#include "support/TemporaryDirectory.h"
#include "support/TestMain.h"

#include <QFile>
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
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
    bool grabFrame() override {
        ++grabs;
        return true;
    }
    // The grab's number in the blue and green channels of the second pixel.
    bool retrieveFrame(PixelBuffer& frame) override {
        const int n = grabs;
        frame.mat().setTo(cv::Scalar(1, 2, 3, 255));
        frame.mat().at<cv::Vec4b>(0, 1) = cv::Vec4b(n % 256, n / 256 % 256, 3, 255);
        ++retrieves;
        return true;
    }
    void close() override {}
    std::chrono::milliseconds frameInterval() const override { return std::chrono::milliseconds(2); }

    std::atomic<int> grabs{0};
    std::atomic<int> retrieves{0};
    cv::Size size;

private:
    bool opens_;
};

class FakeCameraSystem final : public CameraSystem {
public:
    Status authorizationStatus() const override {
        std::lock_guard lock(mutex);
        statusReaders.push_back(std::this_thread::get_id());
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
    mutable std::vector<std::thread::id> statusReaders;  // who read the status, in order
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
    // Moves the poll's clock on and lets the status reads it started finish
    // and publish (they run on the permission queue, the answer on the clock).
    void advancePoll(int ms) {
        clock->advance(std::chrono::milliseconds(ms));
        service->permissionQueue()->sync([] {});
        clock->runDue();
    }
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
    f.advancePoll(2000);
    EXPECT_EQ(f.permissions(), (std::vector<Status>{Status::denied, Status::denied}));
    f.advancePoll(2000);
    EXPECT_EQ(f.permissions().size(), 2u);
}

TEST(CameraService, PermissionChangesArePolledEveryTwoSeconds) {
    Fixture f;
    f.advancePoll(2000);
    EXPECT_TRUE(f.permissions().empty());  // unchanged: nothing sent
    f.system->setStatus(Status::denied);
    f.advancePoll(1999);
    EXPECT_TRUE(f.permissions().empty());
    f.advancePoll(1);
    EXPECT_EQ(f.permissions(), std::vector<Status>{Status::denied});
    f.system->setStatus(Status::authorized);
    f.service->refreshPermissionStatus();  // on the caller's thread, at once
    EXPECT_EQ(f.permissions(), (std::vector<Status>{Status::denied, Status::authorized}));
    f.advancePoll(2000);
    EXPECT_EQ(f.permissions().size(), 2u);

    // The poll holds the service weakly and ends with it.
    f.service.reset();
    f.clock->advance(std::chrono::milliseconds(4000));
    EXPECT_EQ(f.clock->pendingCount(), 0u);
}

// Reading the status can be slow on some drivers: the poll reads it on its
// own queue, never on the poll's (main) thread, and not at all while the
// session holds the device open, which proves access by itself.
TEST(CameraService, ThePollReadsTheStatusAwayFromItsThreadAndNotWhileCapturing) {
    Fixture f;
    f.system->setStatus(Status::denied);
    f.advancePoll(2000);
    EXPECT_EQ(f.permissions(), std::vector<Status>{Status::denied});
    {
        std::lock_guard lock(f.system->mutex);
        ASSERT_FALSE(f.system->statusReaders.empty());
        EXPECT_NE(f.system->statusReaders.back(), std::this_thread::get_id());
    }

    f.system->setStatus(Status::authorized);
    ASSERT_EQ(f.service->start(), std::nullopt);
    f.settle();
    ASSERT_TRUE(f.service->captureSession()->isRunning());
    f.system->setStatus(Status::denied);
    const std::size_t reads = [&] {
        std::lock_guard lock(f.system->mutex);
        return f.system->statusReaders.size();
    }();
    f.advancePoll(2000);
    EXPECT_EQ(f.permissions(), (std::vector<Status>{Status::denied, Status::authorized}));
    {
        std::lock_guard lock(f.system->mutex);
        EXPECT_EQ(f.system->statusReaders.size(), reads);
    }
    f.service->stop();
}

namespace {

// The names of the files in a folder that were opened since the last call.
class OpenWatch {
public:
    explicit OpenWatch(const QString& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0) inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_OPEN);
    }
    ~OpenWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool isWatching() const { return fd_ >= 0; }
    QStringList opened() {
        QStringList names;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t length = ::read(fd_, buffer, sizeof buffer);
            if (length <= 0) break;
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0) names.append(QString::fromUtf8(event->name));
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return names;
    }

private:
    int fd_;
};

}  // namespace

// The poll over the Linux layer, on a device folder of its own: it decides
// from the nodes' rights and opens none of them (opening a camera can switch
// its light on).
TEST(CameraService, ThePermissionPollOpensNoDevice) {
    test::TemporaryDirectory devices;
    for (const char* name : {"video0", "video1"}) {
        QFile node(devices.filePath(name));
        ASSERT_TRUE(node.open(QIODevice::WriteOnly));
    }
    OpenWatch watch(devices.path());
    ASSERT_TRUE(watch.isWatching());
    auto clock = std::make_shared<ManualScheduler>();
    auto service = CameraService::create({std::make_shared<LinuxCameraSystem>(QString(), devices.path()), clock});
    std::vector<Status> published;
    Cancellable subscription = service->permissionPublisher().subscribe([&](Status s) { published.push_back(s); });
    const auto poll = [&] {
        clock->advance(std::chrono::milliseconds(2000));
        service->permissionQueue()->sync([] {});
        clock->runDue();
    };
    for (int i = 0; i < 3; ++i) poll();
    EXPECT_EQ(service->authorizationStatus(), Status::authorized);
    EXPECT_TRUE(watch.opened().isEmpty());

    if (::geteuid() != 0) {  // root may use every node
        ASSERT_TRUE(QFile::setPermissions(devices.filePath("video0"), QFileDevice::Permissions()));
        poll();
        EXPECT_EQ(published, std::vector<Status>{Status::denied});
        EXPECT_TRUE(watch.opened().isEmpty());
    }

    // The watch does see an open.
    QFile node(devices.filePath("video1"));
    ASSERT_TRUE(node.open(QIODevice::ReadOnly));
    EXPECT_EQ(watch.opened(), QStringList{"video1"});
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
    const int grabs = f.device().grabs;
    ASSERT_TRUE(test::processEventsUntil([&] { return f.device().grabs > grabs + 10; }));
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

namespace {
int frameNumber(const PixelBuffer& frame) {
    const cv::Vec4b pixel = frame.mat().at<cv::Vec4b>(0, 1);
    return pixel[0] + 256 * pixel[1];
}
}  // namespace

// A consumer at a cadence gets about one frame per cadence, the newest one
// grabbed, and frames in between are not decoded; with no consumer none is,
// while grabbing goes on (no stall is seen).
TEST(CameraService, FramesAtACadenceAreTheNewestAndTheOthersStayUndecoded) {
    Fixture f;
    f.frameSubscription.cancel();  // no every-frame consumer
    ASSERT_EQ(f.service->start(), std::nullopt);
    ASSERT_TRUE(test::processEventsUntil([&] { return f.device().grabs > 50; }));
    EXPECT_EQ(f.device().retrieves, 0);

    auto queue = std::make_shared<DispatchQueue>(QStringLiteral("test.cadence"));
    std::mutex mutex;
    std::vector<std::pair<int, int>> taken;  // frame number, grabs at delivery
    Cancellable cadence = f.service->framesAtCadence(std::chrono::milliseconds(100), queue)
                              .subscribe([&](const PixelBuffer& frame) {
                                  std::lock_guard lock(mutex);
                                  taken.emplace_back(frameNumber(frame), f.device().grabs.load());
                              });
    ASSERT_TRUE(test::processEventsUntil([&] {
        std::lock_guard lock(mutex);
        return taken.size() >= 8;
    }));
    cadence.cancel();
    queue->sync([] {});
    const int grabs = f.device().grabs;
    const int retrieves = f.device().retrieves;
    f.service->stop();
    f.settle();
    std::lock_guard lock(mutex);
    for (const auto& [number, grabbed] : taken) {
        // Frames come 2 ms apart: the one handed on is among the newest few.
        EXPECT_LE(grabbed - number, 25) << "frame " << number;
    }
    EXPECT_LT(retrieves, grabs / 5) << "only about one frame in 50 is decoded";
}
