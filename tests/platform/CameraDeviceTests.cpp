// The camera layer: frame fitting, the file source that stands in for a
// camera, the Linux permission mapping and the capture session's frame loop.
#include "platform/CameraDevice.h"
#include "platform/CaptureSession.h"

#include "support/TemporaryDirectory.h"
#include "support/TestMain.h"

#include <QFile>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <unistd.h>

using namespace alignetta;

namespace {

// Folder of sample pictures and videos, set at build time by the ALIGNETTA_IMAGEIO_IMAGES
// definition.
const QString kImages = QStringLiteral(ALIGNETTA_IMAGEIO_IMAGES);

// Reads one BGRA pixel; cv::Mat::at takes the row first, so x and y are swapped here to let
// callers pass x, y.
cv::Vec4b pixel(const PixelBuffer& frame, int x, int y) { return frame.mat().at<cv::Vec4b>(y, x); }

// A source that makes numbered frames as fast as it is asked (every 1 ms).
class CountingDevice final : public CameraDevice {
public:
    // openable: how many opens succeed (-1: all); failAfter: grabs that succeed (-1: all).
    explicit CountingDevice(int openable = -1, int failAfter = -1) : openable_(openable), failAfter_(failAfter) {}
    QString uniqueID() const override { return QStringLiteral("counting"); }
    // Every call is counted, including the probe open made by CaptureDeviceInput::create; with
    // openable 1 that probe succeeds and every later open fails.
    bool open(int width, int height) override {
        const int n = ++opens;
        openedSize = {width, height};
        return openable_ < 0 || n <= openable_;
    }
    // Grab number n fails once n exceeds failAfter, and since the count is never reset, every
    // later grab fails too, even in a new run.
    bool grabFrame() override {
        const int n = ++grabs;
        return failAfter_ < 0 || n <= failAfter_;
    }
    // The frame's number in its blue channel.
    bool retrieveFrame(PixelBuffer& frame) override {
        ++retrieves;
        // The value is read from grabs at retrieve time, so it is the number of the latest grab,
        // wrapped into 0..255.
        frame.mat().setTo(cv::Scalar(grabs % 256, 0, 0, 255));
        return true;
    }
    void close() override { ++closes; }
    std::chrono::milliseconds frameInterval() const override { return std::chrono::milliseconds(1); }

    // Atomic because the capture thread updates them while the test thread polls them.
    std::atomic<int> opens{0};
    std::atomic<int> grabs{0};
    std::atomic<int> retrieves{0};
    std::atomic<int> closes{0};
    // Size passed to the most recent open.
    cv::Size openedSize;

private:
    int openable_;
    int failAfter_;
};

// A 640 x 480 MJPEG video of `count` frames that all differ (a moving bar
// over a gradient), as webcams send.
QString writeMjpegVideo(const test::TemporaryDirectory& dir, int count) {
    // Each frame is the same vertical gradient with a red bar whose left edge is at x = 20 * i, so
    // no two frames match; the writer finishes the file when it is destroyed at return.
    const QString path = dir.filePath("camera.avi");
    cv::VideoWriter writer(path.toStdString(), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 30, cv::Size(640, 480));
    for (int i = 0; i < count; ++i) {
        cv::Mat frame(480, 640, CV_8UC3);
        for (int y = 0; y < 480; ++y) frame.row(y).setTo(cv::Scalar(y / 2, 255 - y / 2, (y * 7) % 256));
        cv::rectangle(frame, cv::Rect(20 * i, 100, 40, 200), cv::Scalar(0, 0, 255), cv::FILLED);
        writer.write(frame);
    }
    return path;
}

}  // namespace

TEST(CameraFrames, FittingKeepsTheAspectAndCentresOnBlack) {
    struct Case {
        cv::Size image;
        cv::Rect expectedPicture;  // where the picture lands in 640 x 480
    };
    // Worked cases: 512 x 512 scales by 480/512 to 480 x 480 with (640 - 480) / 2 = 80 black
    // columns each side; 1280 x 480 scales by 0.5 to 640 x 240 with 120 rows above and below; 64 x
    // 48 scales up ten times to fill the frame.
    for (const Case& c : {Case{{640, 480}, {0, 0, 640, 480}},  // same size: copied
                          Case{{512, 512}, {80, 0, 480, 480}},  // square: bars left and right
                          Case{{1280, 480}, {0, 120, 640, 240}},  // wide: bars above and below
                          Case{{64, 48}, {0, 0, 640, 480}}}) {  // small: scaled up
        const cv::Mat image(c.image, CV_8UC3, cv::Scalar(200, 100, 50));
        PixelBuffer frame = PixelBuffer::create(640, 480);
        ASSERT_TRUE(drawFittedBGRA(image, frame));
        const cv::Rect r = c.expectedPicture;
        // The picture's centre and top-left corner carry the source colour with alpha 255; where a
        // bar exists, the pixel just outside the picture is opaque black.
        EXPECT_EQ(pixel(frame, r.x + r.width / 2, r.y + r.height / 2), cv::Vec4b(200, 100, 50, 255)) << c.image.width << "x" << c.image.height;
        EXPECT_EQ(pixel(frame, r.x, r.y), cv::Vec4b(200, 100, 50, 255)) << c.image.width << "x" << c.image.height;
        if (r.x > 0) {
            EXPECT_EQ(pixel(frame, r.x - 1, 240), cv::Vec4b(0, 0, 0, 255)) << c.image.width << "x" << c.image.height;
        }
        if (r.y > 0) {
            EXPECT_EQ(pixel(frame, 320, r.y - 1), cv::Vec4b(0, 0, 0, 255)) << c.image.width << "x" << c.image.height;
        }
    }
    // Rows of 640 * 4 + 64 bytes check that drawing follows the buffer's stride, the bottom-right
    // pixel being the last written; a one-channel source is spread to equal B, G and R.
    PixelBuffer frame = PixelBuffer::create(640, 480, 640 * 4 + 64);  // padded rows
    EXPECT_TRUE(drawFittedBGRA(cv::Mat(480, 640, CV_8UC1, cv::Scalar(7)), frame));
    EXPECT_EQ(pixel(frame, 639, 479), cv::Vec4b(7, 7, 7, 255));
    // An empty image and a 16-bit image are refused rather than drawn.
    EXPECT_FALSE(drawFittedBGRA(cv::Mat(), frame));
    EXPECT_FALSE(drawFittedBGRA(cv::Mat(4, 4, CV_16UC3), frame));
}

TEST(FileCameraSource, StillImageIsDeliveredWholeAtACameraPace) {
    auto device = makeFileCameraDevice(kImages + "/astronaut.png");
    // The failure message names the package that provides the sample files.
    ASSERT_TRUE(device->open(640, 480)) << "install python3-imageio";
    // A still image is paced at 33 ms per frame.
    EXPECT_EQ(device->frameInterval(), std::chrono::milliseconds(33));
    PixelBuffer first = PixelBuffer::create(640, 480);
    PixelBuffer second = PixelBuffer::create(640, 480);
    ASSERT_TRUE(device->readFrame(first));
    ASSERT_TRUE(device->readFrame(second));
    // The 512 x 512 photo scaled to 480 x 480 between black bars.
    EXPECT_EQ(pixel(first, 40, 240), cv::Vec4b(0, 0, 0, 255));
    // Column 40 lies inside the 80-column left bar while the centre lies in the picture.
    EXPECT_NE(pixel(first, 320, 240), cv::Vec4b(0, 0, 0, 255));
    // Two reads of a still image are identical to the last pixel.
    EXPECT_EQ(cv::norm(first.mat(), second.mat(), cv::NORM_INF), 0.0);
    device->close();
}

TEST(FileCameraSource, VideoLoopsAtItsFrameRate) {
    auto device = makeFileCameraDevice(kImages + "/realshort.mp4");  // 36 frames at 30 per second
    ASSERT_TRUE(device->open(640, 480));
    EXPECT_EQ(device->frameInterval(), std::chrono::milliseconds(33));
    PixelBuffer frame = PixelBuffer::create(640, 480);
    // The video has 36 frames, so 80 reads pass its end twice; each read must still succeed, which
    // needs the source to start over at the end.
    for (int i = 0; i < 80; ++i) ASSERT_TRUE(device->readFrame(frame)) << "frame " << i;
    device->close();
}

TEST(FileCameraSource, FilesThatAreNoPictureDoNotOpen) {
    test::TemporaryDirectory dir;
    QFile text(dir.filePath("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    // A missing file, a text file and a directory all fail at open rather than when the device is
    // made.
    for (const QString& path : {dir.filePath("missing.png"), dir.filePath("notes.txt"), dir.path()}) {
        EXPECT_FALSE(makeFileCameraDevice(path)->open(640, 480)) << path.toStdString();
    }
}

TEST(LinuxCameraSystem, OpenErrorsMapToPermissionStates) {
    struct Case {
        int error;
        std::optional<CameraAuthorizationStatus> expected;
    };
    for (const Case& c : {Case{0, CameraAuthorizationStatus::authorized}, Case{EACCES, CameraAuthorizationStatus::denied},
                          Case{EPERM, CameraAuthorizationStatus::denied}, Case{ENOENT, std::nullopt},
                          Case{EBUSY, std::nullopt}}) {
        // Only 0, EACCES and EPERM give a verdict; other errors, such as a missing or busy node,
        // give none.
        EXPECT_EQ(LinuxCameraSystem::statusForOpenError(c.error), c.expected) << c.error;
    }
}

TEST(LinuxCameraSystem, SourceFileStandsInForTheCamera) {
    LinuxCameraSystem present(kImages + "/astronaut.png");
    EXPECT_EQ(present.authorizationStatus(), CameraAuthorizationStatus::authorized);
    auto device = present.defaultVideoDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->uniqueID(), kImages + "/astronaut.png");

    // A missing file is no camera at all: nothing forbids it, nothing to open.
    LinuxCameraSystem missing(QStringLiteral("/nonexistent/alignetta.png"));
    // A missing file is not forbidden, so access is authorized, yet there is no device to hand
    // out.
    EXPECT_EQ(missing.authorizationStatus(), CameraAuthorizationStatus::authorized);
    EXPECT_EQ(missing.defaultVideoDevice(), nullptr);
    bool answer = false;
    // The callback runs before requestAccess returns, as answer is checked right after the call.
    missing.requestAccess([&answer](bool granted) { answer = granted; });
    EXPECT_TRUE(answer);
}

TEST(LinuxCameraSystem, UnreadableSourceFileIsDenied) {
    // Permission bits do not stop root, so the denied state cannot be reached there.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    test::TemporaryDirectory dir;
    const QString path = dir.filePath("locked.png");
    ASSERT_TRUE(QFile::copy(kImages + "/astronaut.png", path));
    // Clearing every permission bit leaves the copy unreadable.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions()));
    LinuxCameraSystem system(path);
    EXPECT_EQ(system.authorizationStatus(), CameraAuthorizationStatus::denied);
    EXPECT_EQ(system.defaultVideoDevice(), nullptr);
    bool answer = true;
    system.requestAccess([&answer](bool granted) { answer = granted; });
    EXPECT_FALSE(answer);
}

TEST(LinuxCameraSystem, NodesThatAreNoCaptureDeviceAreNoCamera) {
    test::TemporaryDirectory dir;
    // The second argument is the folder searched for device nodes; an empty folder means no
    // camera, still authorized.
    LinuxCameraSystem empty({}, dir.path());
    EXPECT_EQ(empty.authorizationStatus(), CameraAuthorizationStatus::authorized);
    EXPECT_EQ(empty.defaultVideoDevice(), nullptr);

    for (const char* name : {"video0", "video1", "videoX"}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Regular files named like video nodes are not capture devices, so they are ignored rather
    // than reported as denied.
    LinuxCameraSystem plainFiles({}, dir.path());
    EXPECT_EQ(plainFiles.authorizationStatus(), CameraAuthorizationStatus::authorized);
    EXPECT_EQ(plainFiles.defaultVideoDevice(), nullptr);
}

TEST(CaptureSession, TakesOneInputAndOneOutputAndRunsTheDevice) {
    auto device = std::make_shared<CountingDevice>();
    // Creating the input probes the device: one open and one close before any session exists.
    auto input = CaptureDeviceInput::create(device, 640, 480);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(device->opens, 1);  // checked once, then closed again
    EXPECT_EQ(device->closes, 1);

    CaptureSession session;
    session.startRunning();  // without an input: nothing happens
    EXPECT_FALSE(session.isRunning());

    session.beginConfiguration();
    // The session's frame size overrides the size given to the input, so the run opens the device
    // at 320 x 240.
    session.setFrameSize(320, 240);
    ASSERT_TRUE(session.canAddInput(input));
    session.addInput(input);
    // This refused input still probed the device on creation, which is why three closes are
    // counted after one run.
    EXPECT_FALSE(session.canAddInput(CaptureDeviceInput::create(device, 320, 240)));
    auto output = std::make_shared<VideoDataOutput>();
    ASSERT_TRUE(session.canAddOutput(output));
    session.addOutput(output);
    EXPECT_FALSE(session.canAddOutput(std::make_shared<VideoDataOutput>()));
    session.commitConfiguration();

    auto queue = std::make_shared<DispatchQueue>(QStringLiteral("test.output"));
    // A zero interval asks for every frame; wanted holds the demand for the whole test.
    const Cancellable wanted = session.frameDemand()->request(std::chrono::milliseconds(0));
    std::atomic<int> delivered{0};
    std::atomic<int> width{0};
    output->setSampleBufferDelegate(
        [&](const PixelBuffer& frame) {
            width = frame.width();
            ++delivered;
        },
        queue);
    session.startRunning();
    EXPECT_TRUE(session.isRunning());
    ASSERT_TRUE(test::processEventsUntil([&] { return delivered >= 5; }));
    EXPECT_EQ(width, 320);
    EXPECT_EQ(device->openedSize, cv::Size(320, 240));
    session.stopRunning();
    EXPECT_FALSE(session.isRunning());
    EXPECT_EQ(device->closes, 3);  // probe twice, one run

    const int grabsWhenStopped = device->grabs;
    session.startRunning();
    ASSERT_TRUE(test::processEventsUntil([&] { return device->grabs > grabsWhenStopped + 3; }));
    session.stopRunning();
    // Waits for the delegate queue to drain so that no block still uses this test's locals.
    queue->sync([] {});
}

TEST(CaptureSession, DeviceFailuresEndTheRun) {
    struct Case {
        int openable;   // 1: opens for the check only, as if unplugged before the start
        int failAfter;  // stops delivering after that many frames
    };
    // The first case fails at the run's own open after the probe; the second fails at the fourth
    // grab. Either way the session stops by itself.
    for (const Case& c : {Case{1, -1}, Case{-1, 3}}) {
        auto device = std::make_shared<CountingDevice>(c.openable, c.failAfter);
        auto input = CaptureDeviceInput::create(device, 64, 48);
        ASSERT_NE(input, nullptr);
        CaptureSession session;
        session.addInput(input);
        session.startRunning();
        ASSERT_TRUE(test::processEventsUntil([&] { return !session.isRunning(); })) << c.openable;
        const int opens = device->opens;
        // The counters are never reset, so the retry fails again at once, but it must still make
        // exactly one new open.
        session.startRunning();  // a later start tries again
        ASSERT_TRUE(test::processEventsUntil([&] { return !session.isRunning(); }));
        EXPECT_EQ(device->opens, opens + 1);
        session.stopRunning();
    }
    // An input whose probe open fails, or that has no device, is not created.
    EXPECT_EQ(CaptureDeviceInput::create(std::make_shared<CountingDevice>(0), 64, 48), nullptr);
    EXPECT_EQ(CaptureDeviceInput::create(nullptr, 64, 48), nullptr);
}

TEST(CaptureSession, LateFramesAreDiscardedWhileTheDelegateIsBusy) {
    for (bool discard : {true, false}) {
        auto device = std::make_shared<CountingDevice>();
        CaptureSession session;
        session.addInput(CaptureDeviceInput::create(device, 64, 48));
        auto output = std::make_shared<VideoDataOutput>();
        output->setAlwaysDiscardsLateVideoFrames(discard);
        session.addOutput(output);
        auto queue = std::make_shared<DispatchQueue>(QStringLiteral("test.output"));
        const Cancellable wanted = session.frameDemand()->request(std::chrono::milliseconds(0));
        std::mutex mutex;
        std::condition_variable released;
        // The delegate blocks until open is set, so frames keep arriving while it is busy.
        bool open = false;
        std::atomic<int> delivered{0};
        output->setSampleBufferDelegate(
            [&](const PixelBuffer&) {
                std::unique_lock lock(mutex);
                released.wait(lock, [&] { return open; });
                ++delivered;
            },
            queue);
        session.startRunning();
        ASSERT_TRUE(test::processEventsUntil([&] { return device->grabs > 20; }));
        session.stopRunning();
        // Taken after stopping, so no later grab is missed.
        const int read = device->grabs;
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        released.notify_all();
        // Drains the queue so every released delivery has been counted.
        queue->sync([] {});
        if (discard) {
            EXPECT_EQ(delivered, 1);  // the first frame; the rest came while it was busy
        } else {
            // Without discarding, each grabbed frame was queued and each is delivered once
            // released.
            EXPECT_EQ(delivered, read);
        }
    }
}

// Every frame is grabbed so that the device never lags, but only the ones a
// consumer is due for are decoded: none without a consumer, all of them for
// a preview on screen.
TEST(CaptureSession, DecodesOnlyTheFramesThatAreWanted) {
    auto device = std::make_shared<CountingDevice>();
    CaptureSession session;
    session.addInput(CaptureDeviceInput::create(device, 64, 48));
    session.startRunning();
    ASSERT_TRUE(test::processEventsUntil([&] { return device->grabs > 20; }));
    // Grabs go on with no consumer, but no frame is decoded.
    EXPECT_EQ(device->retrieves, 0) << "nobody wants a frame";

    std::atomic<int> previewed{0};
    Cancellable preview = session.previewPublisher().subscribe([&](const PixelBuffer&) { ++previewed; });
    ASSERT_TRUE(test::processEventsUntil([&] { return previewed > 20; }));
    preview.cancel();
    const int grabsWithPreview = device->grabs;
    const int retrievesWithPreview = device->retrieves;
    ASSERT_TRUE(test::processEventsUntil([&] { return device->grabs > grabsWithPreview + 20; }));
    session.stopRunning();
    // At most one retrieve may already have been under way when the preview was cancelled.
    EXPECT_LE(device->retrieves - retrievesWithPreview, 1) << "none once the preview is gone";
    EXPECT_GE(retrievesWithPreview, 20);
}

// A consumer with a cadence is due when its interval will have passed by the
// next frame, so that it is handed the newest frame when its interval ends.
TEST(FrameDemand, ClaimsTheLastFrameOfEachIntervalForAConsumerWithACadence) {
    using namespace std::chrono_literals;
    using Clock = FrameDemand::Clock;
    auto demand = std::make_shared<FrameDemand>();
    const Clock::time_point start{};
    const auto at = [&](int ms) { return start + std::chrono::milliseconds(ms); };
    EXPECT_FALSE(demand->claim(at(0), 33ms)) << "no consumer";
    EXPECT_TRUE(demand->isEmpty());

    Cancellable session = demand->request(500ms);
    std::vector<int> claimed;
    // A frame at t is claimed when t + 33 reaches the last claim plus 500. After 0, 462 + 33 = 495
    // falls short and 495 + 33 = 528 does not, so 495 is claimed; then 990 (due 995) and 1485 (due
    // 1490).
    for (int ms = 0; ms <= 1500; ms += 33) {
        if (demand->claim(at(ms), 33ms)) claimed.push_back(ms);
    }
    // The first frame at once, then the last frame before each 500 ms end.
    EXPECT_EQ(claimed, (std::vector<int>{0, 495, 990, 1485}));

    Cancellable preview = demand->request(0ms);
    // A zero-interval consumer is due on every frame.
    EXPECT_TRUE(demand->claim(at(1518), 33ms));
    EXPECT_TRUE(demand->claim(at(1551), 33ms)) << "a preview wants every frame";
    preview.cancel();
    // The session's next end is 1485 + 500 = 1985, first reached by the frame at 1952 since 1952 +
    // 33 = 1985.
    EXPECT_FALSE(demand->claim(at(1584), 33ms)) << "the session is due again only from 1952";
    session.cancel();
    EXPECT_TRUE(demand->isEmpty());
}

// A webcam-like MJPEG video is read packet by packet and only the retrieved
// frames are decoded, with the very pixels that reading every frame gives.
TEST(FileCameraSource, MjpegVideoDecodesOnlyRetrievedFramesWithTheSamePixels) {
    test::TemporaryDirectory dir;
    const QString path = writeMjpegVideo(dir, 12);
    std::vector<PixelBuffer> expected;
    // The reference decodes every frame through FFmpeg and fits it the same way, so expected
    // pixels include the fitting step.
    cv::VideoCapture reference(path.toStdString(), cv::CAP_FFMPEG);
    ASSERT_TRUE(reference.isOpened());
    cv::Mat image;
    while (reference.read(image)) {
        expected.push_back(PixelBuffer::create(640, 480));
        ASSERT_TRUE(drawFittedBGRA(image, expected.back()));
    }
    ASSERT_EQ(expected.size(), 12u);

    auto device = makeFileCameraDevice(path);
    ASSERT_TRUE(device->open(640, 480));
    EXPECT_EQ(device->frameInterval(), std::chrono::milliseconds(33));
    PixelBuffer frame = PixelBuffer::create(640, 480);
    // Frames 0, 4 and 11 retrieved; the others only grabbed. Then it loops.
    for (int i = 0; i < 12 + 3; ++i) {
        ASSERT_TRUE(device->grabFrame()) << i;
        // Retrieved indices are 0, 4, 11, 12 and 14; after 12 frames the source loops, so 12 and
        // 14 compare with frames 0 and 2. Frames that are skipped are still grabbed, which keeps
        // the position in step.
        if (i % 12 != 0 && i != 4 && i != 11 && i != 14) continue;
        ASSERT_TRUE(device->retrieveFrame(frame)) << i;
        // Each MJPEG frame is a separate JPEG picture, so decoding only some of them gives the
        // same pixels as decoding all.
        EXPECT_EQ(cv::norm(frame.mat(), expected[i % 12].mat(), cv::NORM_INF), 0.0) << "frame " << i;
    }
    device->close();
}
