/*
 * Tests the throttled pose detection behind the calibration capture screen. A hand-fed camera, a
 * detector that records each frame's width and two manual schedulers for the detection and main
 * queues let each test send frames and move time exactly.
 */
#include "CalibrationFakes.h"
#include "views/calibration/CalibrationFeatureDetectionState.h"

#include "engine/MoveNetDetector.h"
#include "platform/Subjects.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace alignetta {
namespace {

using namespace std::chrono_literals;

// Frames are told apart by their width.
class FrameSource final : public testing::FrameCamera {
public:
    void send(int id) const { frames.send(PixelBuffer::create(id, 4)); }
};

// Answers one nose joint whose x is the frame's id; throws for id 13.
class RecordingDetector final : public PoseDetector {
public:
    bool isAvailable() const override { return true; }
    // The width is recorded before the throw, so failed frames still count in seen.
    std::vector<TrackedJoint> detect(const PixelBuffer& frame) override {
        seen.push_back(frame.width());
        if (frame.width() == 13) throw std::runtime_error("resize failed");
        TrackedJoint nose;
        nose.x = frame.width();
        nose.confidence = 0.9;
        return {nose};
    }
    std::vector<int> seen;
};

struct Fixture {
    Fixture()
        : detector(std::make_shared<RecordingDetector>()),
          detection(std::make_shared<ManualScheduler>()),
          main(std::make_shared<ManualScheduler>()),
          state({detector, detection, main}) {}
    // Runs the detection queue and then the main queue for `by`.
    void advance(std::chrono::milliseconds by) {
        // Detection runs first because its results are posted to the main queue. The other order
        // would leave them for the next call.
        detection->advance(by);
        main->advance(by);
    }
    // -1 marks that nothing is shown, since the sent ids are never negative.
    double shownId() const { return state.landmarks().empty() ? -1 : state.landmarks().front().x; }

    FrameSource camera;
    std::shared_ptr<RecordingDetector> detector;
    std::shared_ptr<ManualScheduler> detection;
    std::shared_ptr<ManualScheduler> main;
    CalibrationFeatureDetectionState state;
};

TEST(CalibrationFeatureDetection, StartSubscribesOnceAndAgainAfterStop) {
    Fixture f;
    EXPECT_FALSE(f.state.isRunning());
    f.state.start(f.camera);
    // A second start while running must not subscribe again.
    f.state.start(f.camera);
    EXPECT_TRUE(f.state.isRunning());
    EXPECT_EQ(f.camera.subscriptions, 1);
    f.state.stop();
    EXPECT_FALSE(f.state.isRunning());
    f.state.start(f.camera);
    EXPECT_EQ(f.camera.subscriptions, 2);
}

TEST(CalibrationFeatureDetection, AtMostOneDetectionPer200MsOnTheLatestFrame) {
    Fixture f;
    f.state.start(f.camera);
    f.camera.send(1);
    f.advance(0ms);
    EXPECT_EQ(f.detector->seen, std::vector<int>{1}) << "a frame arriving between intervals is detected at once";
    EXPECT_EQ(f.shownId(), 1);
    // A burst of 30 frames within one interval: only the newest is detected,
    // and only when the interval ends.
    for (int id = 100; id < 130; ++id) f.camera.send(id);
    // The burst arrived at 0ms, right after frame 1 was detected, so nothing runs until the
    // interval ends at 200ms.
    f.advance(199ms);
    EXPECT_EQ(f.detector->seen.size(), 1u);
    f.advance(1ms);
    EXPECT_EQ(f.detector->seen, (std::vector<int>{1, 129}));
    EXPECT_EQ(f.shownId(), 129);
    // A steady 30 frames a second for two seconds: about five detections a second.
    for (int tick = 0; tick < 60; ++tick) {
        f.camera.send(200 + tick);
        f.advance(33ms);
    }
    // 60 ticks of 33ms cover 1980ms, about 9.9 intervals of 200ms, hence 9 to 11. The two earlier
    // detections are subtracted.
    const auto detections = f.detector->seen.size() - 2;
    EXPECT_GE(detections, 9u);
    EXPECT_LE(detections, 11u);
}

TEST(CalibrationFeatureDetection, EachResultReplacesTheLastAndAFailedFrameShowsNothing) {
    Fixture f;
    int changes = 0;
    QObject::connect(&f.state, &CalibrationFeatureDetectionState::landmarksChanged, [&] { ++changes; });
    f.state.start(f.camera);
    f.camera.send(7);
    f.advance(0ms);
    EXPECT_EQ(f.state.landmarks().size(), 1u);
    // Waiting out the interval lets frame 13 be detected at once. Its throw clears the single
    // landmark, which is the second change.
    f.advance(200ms);
    f.camera.send(13);
    f.advance(0ms);
    EXPECT_TRUE(f.state.landmarks().empty());
    EXPECT_EQ(changes, 2);
    // Nothing arrives: the last value stays.
    f.advance(1000ms);
    // After an idle second, a new frame is detected without waiting.
    f.camera.send(8);
    f.advance(0ms);
    EXPECT_EQ(f.shownId(), 8);
}

TEST(CalibrationFeatureDetection, ResultsAreWrittenOnTheMainQueueAndStopEmptiesThem) {
    Fixture f;
    f.state.start(f.camera);
    f.camera.send(5);
    f.detection->runDue();
    EXPECT_TRUE(f.state.landmarks().empty()) << "not before the main queue runs";
    f.main->runDue();
    EXPECT_EQ(f.shownId(), 5);
    f.state.stop();
    // stop clears the shown landmarks at once, without going through the main queue.
    EXPECT_TRUE(f.state.landmarks().empty());
    f.camera.send(6);
    f.advance(500ms);
    EXPECT_EQ(f.detector->seen, std::vector<int>{5}) << "no frames after stop";
}

TEST(CalibrationFeatureDetection, ResultsQueuedForAGoneStateAreDropped) {
    auto detector = std::make_shared<RecordingDetector>();
    auto detection = std::make_shared<ManualScheduler>();
    auto main = std::make_shared<ManualScheduler>();
    FrameSource camera;
    {
        // The state is destroyed while its result for frame 3 still sits on the main queue.
        CalibrationFeatureDetectionState state({detector, detection, main});
        state.start(camera);
        camera.send(3);
        detection->runDue();
    }
    main->runDue();  // must not touch the destroyed object
    // A frame sent after destruction must reach no detector, so destroying the state also ends its
    // camera subscription.
    camera.send(4);
    detection->advance(500ms);
    EXPECT_EQ(detector->seen, std::vector<int>{3});
}

TEST(CalibrationFeatureDetection, UsesMoveNetThunderByDefault) {
    CalibrationFeatureDetectionState state;
    // Checked by dynamic type, since detector() returns the base.
    EXPECT_NE(dynamic_cast<const MoveNetThunderDetector*>(&state.detector()), nullptr);
}

}  // namespace
}  // namespace alignetta
