// A monitoring session from end to end with real parts: the camera service on
// a generated video (a photo of a person, then empty frames, then the photo
// again), the prepared MoveNet model and a store on a temporary file. Time
// is real, except for the camera's frame-stall check, which the test moves.
#include "SessionFakes.h"
#include "engine/CalibrationComputation.h"
#include "monitoring/AlertService.h"
#include "monitoring/SessionService.h"
#include "platform/CameraDevice.h"
#include "platform/Paths.h"
#include "storage/StoreFileFixture.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <filesystem>

using namespace alignetta;
using namespace std::chrono_literals;
using Kind = SessionState::Kind;

namespace {

// The photo path is built from the ALIGNETTA_IMAGEIO_IMAGES directory set at build time.
const std::string kPhoto = std::string(ALIGNETTA_IMAGEIO_IMAGES) + "/astronaut.png";
// At 5 fps, writeVideo(video, 3, 4, 60) writes 15 photo frames, then 20 black ones, then 300 photo
// frames.
constexpr int kFps = 5;

// Seconds of photo, of black frames, then of photo again, at 5 frames a
// second, 640 x 480 (the video loops afterwards).
bool writeVideo(const QString& path, int photoSeconds, int emptySeconds, int photoAgainSeconds) {
    // Returns false if the photo cannot be read, fitting fails or the writer cannot open; the file
    // is finalized when the writer is destroyed on return.
    const cv::Mat photo = cv::imread(kPhoto, cv::IMREAD_COLOR);
    if (photo.empty()) return false;
    PixelBuffer fitted = PixelBuffer::create(640, 480);
    if (!drawFittedBGRA(photo, fitted)) return false;
    cv::Mat photoFrame;
    // The MJPG writer takes three-channel frames, so the fitted BGRA buffer is converted to BGR.
    cv::cvtColor(fitted.mat(), photoFrame, cv::COLOR_BGRA2BGR);
    // Zeros with 480 rows and 640 columns match the writer's 640 x 480 frame size.
    const cv::Mat black = cv::Mat::zeros(480, 640, CV_8UC3);
    cv::VideoWriter writer(path.toStdString(), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), kFps, cv::Size(640, 480));
    if (!writer.isOpened()) return false;
    for (int i = 0; i < photoSeconds * kFps; ++i) writer.write(photoFrame);
    for (int i = 0; i < emptySeconds * kFps; ++i) writer.write(black);
    for (int i = 0; i < photoAgainSeconds * kFps; ++i) writer.write(photoFrame);
    return true;
}

// A calibration of the photo, computed as the calibration service does it.
std::optional<BaselineComputation::Result> calibrateOnPhoto(PostureAnalysisService& analysis) {
    const cv::Mat photo = cv::imread(kPhoto, cv::IMREAD_COLOR);
    PixelBuffer frame = PixelBuffer::create(640, 480);
    if (photo.empty() || !drawFittedBGRA(photo, frame)) return std::nullopt;
    // Landmarks are detected once; with no joints found there is no calibration, and nullopt is
    // returned.
    const auto joints = analysis.detectLandmarks(frame);
    const auto* found = std::get_if<std::vector<TrackedJoint>>(&joints);
    if (!found || found->empty()) return std::nullopt;
    BaselineComputation computation;
    // The same joints are added 10 times, so every calibration frame is identical.
    for (int i = 0; i < 10; ++i) computation.add(*found, 640, 480, DetectionBackend::best);
    return computation.finish(DetectionBackend::best, 3.0, QDateTime::currentDateTimeUtc());
}

}  // namespace

TEST(SessionEndToEnd, EmptyFramesSuspendThePhotoRecoversAndALostSourceEndsTheSession) {
    ASSERT_TRUE(std::filesystem::exists((paths::modelsDirectory() + "/movenet_thunder.onnx").toStdString()))
        << "run scripts/prepare-models.sh";
    test::StoreFileFixture files;
    const QString video = files.directory.filePath(QStringLiteral("camera.avi"));
    // The photo must be seen long enough to start, the black stretch must cause a suspension, and
    // the long photo tail leaves time to recover before the file is removed.
    ASSERT_TRUE(writeVideo(video, 3, 4, 60));

    std::shared_ptr<StorageService> store = files.open();
    auto analysis = std::make_shared<PostureAnalysisService>();
    const auto calibration = calibrateOnPhoto(*analysis);
    ASSERT_TRUE(calibration.has_value());
    store->saveCalibrationBaseline(calibration->baseline);
    store->saveCalibrationMetricProfile(calibration->profile);

    auto settings = std::make_shared<SettingsService>(store);
    UserSettings cadence = settings->settings();
    // 200 ms matches the video's 5 fps, one frame every 1000 / 5 ms.
    cadence.inferenceCadenceMs = 200;
    settings->update(cadence);

    // Only the camera's stall check runs on this scheduler; everything else uses real time.
    auto cameraClock = std::make_shared<ManualScheduler>();
    auto camera = CameraService::create({std::make_shared<LinuxCameraSystem>(video), cameraClock});
    auto calibrationService = CalibrationService::create(camera, store);
    auto alerts = std::make_shared<AlertService>(store);
    auto analytics = std::make_shared<test::RecordingAnalytics>(std::make_shared<test::CallLog>());
    SessionService::Dependencies dependencies;
    dependencies.sleepMonitor = std::make_shared<test::FakeSleepMonitor>();
    NotificationCenter center;
    dependencies.notificationCenter = &center;
    auto service = SessionService::create(camera, analysis, alerts, store, settings, calibrationService, analytics,
                                          dependencies);
    std::vector<Kind> states;
    auto stateSubscription =
        service->sessionStatePublisher().subscribe([&](const SessionState& state) { states.push_back(state.kind); });
    ASSERT_EQ(service->sessionState().kind, Kind::idle);

    service->startSession();
    const QUuid sessionId = service->currentSession()->id;
    ASSERT_EQ(service->sessionState().kind, Kind::active);
    // The black frames must bring a suspension within 20000 ms of event processing.
    ASSERT_TRUE(test::processEventsUntil([&] { return service->sessionState().kind == Kind::monitoringSuspended; }, 20000))
        << "never suspended";
    EXPECT_EQ(service->lastSuspensionReason(), MonitoringSuspensionReason::shouldersNotVisible);
    ASSERT_TRUE(test::processEventsUntil([&] { return service->sessionState().kind == Kind::active; }, 20000))
        << "never recovered";
    // The recovery event's previous_reason must match the text of the suspension it ended.
    EXPECT_EQ(analytics->last(QStringLiteral("monitoring_recovered")).value(QStringLiteral("previous_reason")),
              QVariant(eventText(service->lastSuspensionReason())));
    // A few recorded samples after the recovery.
    test::processEventsUntil([] { return false; }, 1500);

    // The source goes away: the camera stops delivering and cannot reopen it.
    ASSERT_TRUE(QFile::remove(video));
    // With the file gone, the camera first stops, then the stall timeout is stepped past on its
    // clock, so the session ends at idle.
    ASSERT_TRUE(test::processEventsUntil([&] { return !camera->isRunning(); }, 5000));
    cameraClock->advance(CameraServiceProtocol::frameStallTimeout);
    ASSERT_TRUE(test::processEventsUntil([&] { return service->sessionState().kind == Kind::idle; }, 5000));
    // The whole transition list, in order, with no extra suspensions or restarts.
    EXPECT_EQ(states, (std::vector<Kind>{Kind::idle, Kind::active, Kind::monitoringSuspended, Kind::active, Kind::idle}));

    // What the session left in the store.
    const QDateTime from = QDateTime::currentDateTimeUtc().addSecs(-3600);
    const QDateTime to = QDateTime::currentDateTimeUtc().addSecs(3600);
    const auto sessions = store->sessions(from, to);
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].id, sessionId);
    ASSERT_TRUE(sessions[0].endedAt.has_value());
    EXPECT_TRUE(sessions[0].avgPostureStrain.has_value());
    const auto samples = store->todaySamples();
    // At least 5 recorded samples are expected, all from this session.
    EXPECT_GE(samples.size(), 5u);
    for (const auto& sample : samples) {
        EXPECT_EQ(sample.sessionId, sessionId);
        EXPECT_GE(sample.landmarkConfidence, 0.25);  // suspended frames are not recorded
    }
    const auto hours = store->hourlyAggregates(from, to);
    ASSERT_FALSE(hours.empty());
    std::int64_t counted = 0;
    for (const auto& hour : hours) counted += hour.sampleCount;
    // The hourly sample counts must add up to the number of stored samples.
    EXPECT_EQ(counted, std::int64_t(samples.size()));
    const QStringList events = analytics->names();
    EXPECT_TRUE(events.contains(QStringLiteral("monitoring_suspended")));
    // The session-end event must be the last analytics event.
    EXPECT_EQ(events.last(), QStringLiteral("monitoring_session_ended"));

    service.reset();
    // Runs an empty task synchronously on the camera's session queue, waiting on it so work queued
    // there earlier has run before the test's locals are destroyed.
    camera->sessionQueue()->sync([] {});
}
