// Calibration from a file source through the real camera layer, the prepared
// MoveNet Thunder model and a store on a temporary file. Time comes from an
// injected clock; frames are real.
#include "engine/CalibrationService.h"

#include "platform/Paths.h"
#include "storage/StoreFileFixture.h"
#include "support/TestMain.h"

#include <QCoreApplication>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

using namespace alignetta;
using StateKind = CalibrationState::Kind;
using namespace std::chrono_literals;

namespace {

// Directory of the test images, fixed at build time; the astronaut and cat photos and the MJPEG
// source video are all built from files in it.
const QString kImages = QStringLiteral(ALIGNETTA_IMAGEIO_IMAGES);

// Each test gets a fresh temporary store file and a manual clock; the camera and service exist
// only after open() (or the last test's own setup), so TearDown checks them for null.
class CalibrationFromFile : public ::testing::Test {
protected:
    void SetUp() override {
        const auto model = paths::modelsDirectory() + "/movenet_thunder.onnx";
        // An ASSERT in SetUp ends the test before its body runs, so a missing model shows up as
        // this one message rather than a later detection failure.
        ASSERT_TRUE(std::filesystem::exists(model.toStdString())) << "run scripts/prepare-models.sh";
    }

    void open(const QString& source) {
        // The camera reads the given file through the Linux camera layer and shares the manual
        // clock; the service receives nullptr in the slot where the scripted tests pass their own
        // detector.
        camera = CameraService::create({std::make_shared<LinuxCameraSystem>(source), clock});
        service = CalibrationService::create(camera, store, {nullptr, clock, clock, clock});
        // Counting delivered frames lets step() wait for a new one; the subscription is held in
        // frameCounter for the fixture's lifetime.
        frameCounter = camera->framePublisher().subscribe([this](const PixelBuffer&) { ++framesSeen; });
    }

    // One throttle interval with a fresh camera frame in it; the frame is
    // then checked, as it would be on the main thread.
    void step(std::chrono::milliseconds interval) {
        // The count is taken before waiting, so only a frame that arrives after this call ends the
        // wait.
        const int seen = framesSeen;
        ASSERT_TRUE(test::processEventsUntil([&] { return framesSeen > seen; }));
        // The clock moves only once a frame is known to exist; advancing first would let the
        // throttle window pass with no frame in it.
        clock->advance(interval);
        // An empty task synced on the inference queue runs after any detection already queued, so
        // that detection has finished here.
        CalibrationService::inferenceQueue()->sync([] {});
        // Results the detection posted to the main thread are delivered now rather than on a later
        // event loop pass.
        QCoreApplication::sendPostedEvents();
    }

    void TearDown() override {
        // Cancelling first releases the camera if no session needs it; the sync then waits for the
        // queued stop before the members are destroyed.
        if (service) service->cancelCalibration();
        if (camera) camera->sessionQueue()->sync([] {});
    }

    test::StoreFileFixture storeFiles;
    // Members are built in declaration order, so storeFiles exists before open() is called on it
    // here.
    std::shared_ptr<StorageService> store = storeFiles.open();
    std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>();
    std::shared_ptr<CameraService> camera;
    std::shared_ptr<CalibrationService> service;
    // Atomic because step() reads it while the frame callback updates it.
    std::atomic<int> framesSeen{0};
    Cancellable frameCounter;
};

}  // namespace

TEST_F(CalibrationFromFile, AstronautGivesAnActiveBaselineAndProfile) {
    open(kImages + "/astronaut.png");
    ASSERT_EQ(service->startCalibration(), std::nullopt);
    // At most 200 steps of 200 ms, which is 40 s of clock time; the loop ends early once the
    // service leaves capturing.
    for (int i = 0; i < 200 && service->state().kind == StateKind::capturing; ++i) step(200ms);
    // The analysis after capture runs the real model, so it gets up to 60000 ms of real time.
    ASSERT_TRUE(test::processEventsUntil([&] { return service->state().kind != StateKind::capturing; }, 60000));
    ASSERT_EQ(service->state().kind, StateKind::ready)
        << (service->state().error ? service->state().error->description().toStdString() : "");

    const CalibrationResult saved = service->saveCalibration();
    ASSERT_TRUE(saved.isSuccess());
    // Saving alone moves the state back to idle.
    EXPECT_EQ(service->state().kind, StateKind::idle);
    // Stopping is queued on the camera's session queue.
    EXPECT_TRUE(test::processEventsUntil([&] { return !camera->isRunning(); }));

    const auto active = store->activeCalibrationBaseline();
    ASSERT_TRUE(active.has_value());
    EXPECT_EQ(active->id, saved.value()->baseline.id);
    EXPECT_GT(active->noseYNormalized, active->shoulderMidpointYNormalized);  // y grows upward
    EXPECT_GT(active->earSeparationNormalized, 0);
    // Shoulders are expected to lie wider apart than the ears.
    EXPECT_GT(active->shoulderWidthNormalized, active->earSeparationNormalized);
    EXPECT_GE(active->confidenceAverage, 0.3);
    EXPECT_TRUE(active->temporalNeutralFeatureJSON.has_value());  // the default backend is best

    const auto profile = store->calibrationMetricProfile(active->id);
    ASSERT_TRUE(profile.has_value());
    EXPECT_GE(profile->framesCaptures, 1);
    // Every captured frame is expected to carry the full set of landmarks.
    EXPECT_EQ(profile->framesWithFullLandmarks, profile->framesCaptures);
    EXPECT_TRUE(profile->verticalCompressionAvailable);
    EXPECT_GT(profile->verticalCompressionAvg, 0);
    EXPECT_EQ(service->activeMetricProfile()->id, profile->id);
}

TEST_F(CalibrationFromFile, CatNeverQualifiesForAManualCapture) {
    open(kImages + "/chelsea.png");
    ASSERT_EQ(service->startCalibration(), std::nullopt);
    // The cat never qualifies, so no qualified time builds up and no frame is kept, although 12 s
    // of clock time pass.
    for (int i = 0; i < 60; ++i) step(200ms);  // 12 s of frames
    const CalibrationState state = service->state();
    EXPECT_EQ(state.kind, StateKind::capturing);
    EXPECT_DOUBLE_EQ(state.elapsedSeconds, 0);
    EXPECT_EQ(state.framesCollected, 0);
    service->cancelCalibration();
    EXPECT_EQ(service->state().kind, StateKind::idle);
    EXPECT_FALSE(store->activeCalibrationBaseline().has_value());
}

TEST_F(CalibrationFromFile, CatFailsAnAutomaticCapture) {
    open(kImages + "/chelsea.png");
    std::optional<CalibrationResult> outcome;
    ASSERT_TRUE(service->startAutoRecalibration([&](const CalibrationResult& r) { outcome = r; }));
    // 100 steps of 30 ms give 3 s of clock time to the automatic capture.
    for (int i = 0; i < 100; ++i) step(30ms);
    ASSERT_TRUE(test::processEventsUntil([&] { return outcome.has_value(); }, 60000));
    ASSERT_FALSE(outcome->isSuccess());
    const auto error = outcome->calibrationError();
    ASSERT_TRUE(error.has_value()) << outcome->failure()->description().toStdString();
    // Either error is accepted, since the model may find some weak landmarks on the cat or none at
    // all.
    EXPECT_TRUE(error->kind() == CalibrationError::Kind::noLandmarksDetected ||
                error->kind() == CalibrationError::Kind::lowConfidence)
        << error->description().toStdString();
    EXPECT_FALSE(store->activeCalibrationBaseline().has_value());
    EXPECT_EQ(service->state().kind, StateKind::idle);
}

TEST_F(CalibrationFromFile, MissingSourceMakesTheCameraUnavailable) {
    open(QStringLiteral("/nonexistent/alignetta-camera.png"));
    // The failing start is reported both as the return value and as the failed state.
    EXPECT_EQ(service->startCalibration(), CalibrationError::cameraUnavailable());
    EXPECT_EQ(service->state().kind, StateKind::failed);
    EXPECT_EQ(service->state().error->calibrationError(), CalibrationError::cameraUnavailable());
    EXPECT_FALSE(camera->isRunning());

    std::optional<CalibrationResult> outcome;
    service->cancelCalibration();
    // After the cancel, the automatic start is refused and its completion has already run with the
    // camera error, without any event processing.
    EXPECT_FALSE(service->startAutoRecalibration([&](const CalibrationResult& r) { outcome = r; }));
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->calibrationError(), CalibrationError::cameraUnavailable());
}

// With nobody wanting every frame, the camera decodes frames of a webcam-like
// MJPEG video only for the capture, at its cadence; the capture still
// collects them.
TEST_F(CalibrationFromFile, AutomaticCaptureOnAWebcamVideoCollectsItsFrames) {
    const cv::Mat photo = cv::imread((kImages + "/astronaut.png").toStdString(), cv::IMREAD_COLOR);
    // The photo is fitted into a 640x480 BGRA buffer, then converted to BGR for the video writer.
    PixelBuffer fitted = PixelBuffer::create(640, 480);
    ASSERT_TRUE(drawFittedBGRA(photo, fitted));
    cv::Mat frame;
    cv::cvtColor(fitted.mat(), frame, cv::COLOR_BGRA2BGR);
    const QString video = storeFiles.directory.filePath(QStringLiteral("camera.avi"));
    {
        // 30 frames at 30 fps make one second of MJPEG video.
        cv::VideoWriter writer(video.toStdString(), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 30, cv::Size(640, 480));
        ASSERT_TRUE(writer.isOpened());
        // The writer closes at the end of this block, so the file is complete before the camera
        // opens it.
        for (int i = 0; i < 30; ++i) writer.write(frame);
    }
    // These lines match open() but leave out the frame counter, so no subscriber asks for every
    // frame.
    camera = CameraService::create({std::make_shared<LinuxCameraSystem>(video), clock});
    service = CalibrationService::create(camera, store, {nullptr, clock, clock, clock});
    std::optional<CalibrationResult> outcome;
    ASSERT_TRUE(service->startAutoRecalibration([&](const CalibrationResult& result) { outcome = result; }));
    for (int i = 0; i < 100; ++i) {
        // The predicate is never true, so each call just runs events for 35 ms of real time; 100
        // rounds of 30 ms give 3 s of clock time.
        test::processEventsUntil([] { return false; }, 35);  // a camera frame comes
        clock->advance(30ms);
    }
    ASSERT_TRUE(test::processEventsUntil([&] { return outcome.has_value(); }, 60000));
    ASSERT_TRUE(outcome->isSuccess()) << (outcome->failure() ? outcome->failure()->description().toStdString() : "");
    EXPECT_GE(outcome->value()->profile.framesCaptures, 1);
    EXPECT_EQ(store->activeCalibrationBaseline()->id, outcome->value()->baseline.id);
}
