/*
 * Tests the posture analysis service with a fake pose detector, a fake temporal model and a fake
 * face provider, each driven through a shared script object the test keeps after the service takes
 * ownership. The fixture's makeService wires factory lambdas that count how often a detector or a
 * model is created, so the tests can check when the service builds them. analyzeFrame returns
 * either a FrameAnalysisResult or a PostureAnalysisError, and the analyze helper turns an error
 * into a test failure. The backend decides whether the temporal model is asked for scores;
 * changing it resets the model and clears the per-calibration display anchors. Later tests run the
 * real temporal model on a synthetic model and the real MoveNet Thunder on a photo.
 */
#include "engine/PostureAnalysisService.h"

#include "engine/MoveNetDetector.h"
#include "platform/Paths.h"
#include "support/TemporaryDirectory.h"

#include "PostureFixtures.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

using namespace alignetta;
using Kind = TrackedJoint::Kind;
using namespace alignetta::fixtures;

namespace {

// Shared with the test after the service takes ownership of the fakes.
struct DetectorScript {
    // Returned by isAvailable; when false, the service must not call detect.
    bool available = true;
    // Returned as-is by every detect call, so a test can change it between frames.
    std::vector<TrackedJoint> joints;
    // When set, detect throws resizeFailed instead of returning joints.
    bool fail = false;
    int runs = 0;
    // Starts true and is ANDed with every call, so a single call made off the analysis queue
    // leaves it false.
    bool ranOnAnalysisQueue = true;
};

class FakeDetector : public PoseDetector {
public:
    explicit FakeDetector(std::shared_ptr<DetectorScript> script) : script_(std::move(script)) {}
    bool isAvailable() const override { return script_->available; }
    std::vector<TrackedJoint> detect(const PixelBuffer&) override {
        ++script_->runs;
        // Checks that the service calls detect on its own analysis queue rather than on the
        // caller's thread.
        script_->ranOnAnalysisQueue =
            script_->ranOnAnalysisQueue && PostureAnalysisService::analysisQueue()->isCurrent();
        // The service reports this code's name, "resizeFailed", as the underlying error.
        if (script_->fail) throw MoveNetError(MoveNetError::Code::resizeFailed);
        return script_->joints;
    }

private:
    std::shared_ptr<DetectorScript> script_;
};

struct ModelScript {
    bool available = true;
    // Returned as-is by predict; left empty, the model gives no scores.
    std::optional<TemporalPostureScores> output;
    std::atomic<int> predictions = 0;  // reset may come from another thread
    std::atomic<int> resets = 0;
    // Width passed to the most recent predict call.
    int frameWidth = 0;
    // Number of joints passed to the most recent predict call.
    std::size_t jointCount = 0;
};

class FakeTemporalModel : public TemporalPostureEstimator {
public:
    explicit FakeTemporalModel(std::shared_ptr<ModelScript> script) : script_(std::move(script)) {}
    bool isAvailable() const override { return script_->available; }
    // The label "synthetic v6" is what the tests expect to see as the snapshot's
    // experimentalModelLabel.
    std::optional<TemporalPostureModelInfo> modelInfo() const override {
        if (!script_->available) return std::nullopt;
        return TemporalPostureModelInfo{"posture_model_v6", "synthetic v6"};
    }
    // Counted so that tests can see which backend changes reset the model.
    void reset() override { ++script_->resets; }
    std::optional<TemporalPostureScores> predict(const std::vector<TrackedJoint>& joints, const CalibrationBaseline&,
                                                 int frameWidth, int, const QDateTime&) override {
        ++script_->predictions;
        script_->frameWidth = frameWidth;
        script_->jointCount = joints.size();
        return script_->output;
    }

private:
    std::shared_ptr<ModelScript> script_;
};

// Its fields are public so the test can set the face and read the request count. The service gets
// it as a shared pointer, so the test keeps access to it.
class FakeFaces : public FaceLandmarkProvider {
public:
    std::optional<FaceObservation> face;
    int requests = 0;
    std::optional<FaceObservation> firstFace(const PixelBuffer&) override {
        ++requests;
        return face;
    }
};

TemporalPostureScores temporalScores(double forwardHead, double bodyLean, double shoulderHunch) {
    TemporalPostureScores s;
    s.forwardHead = forwardHead;
    s.bodyLean = bodyLean;
    s.shoulderHunch = shoulderHunch;
    return s;
}

class PostureAnalysisServiceTest : public ::testing::Test {
protected:
    std::shared_ptr<DetectorScript> detector = std::make_shared<DetectorScript>();
    std::shared_ptr<ModelScript> model = std::make_shared<ModelScript>();
    std::shared_ptr<FakeFaces> faces = std::make_shared<FakeFaces>();
    // When false, the model factory returns null, as if no temporal model exists.
    bool withModel = true;
    // Counts factory calls, showing whether and when the service builds a model.
    int modelsMade = 0;
    int detectorsMade = 0;
    PixelBuffer frame = PixelBuffer::create(640, 480);
    UserSettings settings;

    // The lambdas capture this, and every detector made shares one script, so changes to
    // detector->joints reach a service that is already built.
    std::unique_ptr<PostureAnalysisService> makeService() {
        PostureAnalysisService::Dependencies deps;
        deps.makeDetector = [this] {
            ++detectorsMade;
            return std::make_unique<FakeDetector>(detector);
        };
        deps.makeTemporalModel = [this]() -> std::unique_ptr<TemporalPostureEstimator> {
            ++modelsMade;
            if (!withModel) return nullptr;
            return std::make_unique<FakeTemporalModel>(model);
        };
        deps.faceLandmarks = faces;
        return std::make_unique<PostureAnalysisService>(std::move(deps));
    }

    // A new 640 x 480 frame is used on each call by default. On an error it records a failure and
    // returns an empty result, so the test still runs to its end.
    static FrameAnalysisResult analyze(PostureAnalysisService& service, const CalibrationBaseline& b,
                                       const UserSettings& s, bool debug = false,
                                       std::optional<CalibrationMetricProfile> profile = std::nullopt,
                                       const PixelBuffer& frame = PixelBuffer::create(640, 480)) {
        auto outcome = service.analyzeFrame(frame, b, s, debug, profile);
        if (auto* error = std::get_if<PostureAnalysisError>(&outcome)) {
            ADD_FAILURE() << error->description().toStdString();
            return {};
        }
        return std::get<FrameAnalysisResult>(outcome);
    }
};

}  // namespace

// The exact numbers come from the fixture's upright() joints and baseline().
TEST_F(PostureAnalysisServiceTest, StandardFrameBuildsSampleAndSnapshot) {
    detector->joints = upright();
    auto service = makeService();
    service->setCurrentBackend(DetectionBackend::standard);
    const FrameAnalysisResult r = analyze(*service, baseline(), settings);

    EXPECT_EQ(r.sample.postureStrain, 44);
    EXPECT_EQ(r.sample.severity, SeverityLevel::yellow);
    EXPECT_DOUBLE_EQ(r.sample.forwardHeadScore, 100);
    EXPECT_DOUBLE_EQ(r.sample.estimatedNeckLoadLbs, 49.0);
    EXPECT_NEAR(r.sample.landmarkConfidence, 0.78, 1e-12);
    EXPECT_TRUE(r.sample.accountScopeID.isEmpty());
    // Each sample gets its own id and a separate session id.
    EXPECT_FALSE(r.sample.id.isNull());
    EXPECT_FALSE(r.sample.sessionId.isNull());
    EXPECT_NE(r.sample.id, r.sample.sessionId);

    const LiveAnalysisSnapshot& s = r.snapshot;
    EXPECT_EQ(s.timestamp, r.sample.timestamp);
    EXPECT_EQ(s.sample.id, r.sample.id);
    EXPECT_FALSE(s.experimentalModelLabel.has_value());
    // The five joints of upright(): the nose, two ears and two shoulders.
    EXPECT_EQ(s.landmarks.size(), 5u);
    EXPECT_EQ(s.detectionMode, DetectionMode::directShoulders);
    EXPECT_EQ(s.signalQuality, SignalQuality::good);
    EXPECT_DOUBLE_EQ(s.activeForwardHeadScore, 100);
    EXPECT_DOUBLE_EQ(s.activeBodyLeanScore, 0);
    EXPECT_TRUE(s.forwardHeadUsingV2);
    EXPECT_TRUE(s.bodyLeanUsingV2);
    EXPECT_EQ(s.headTiltDirection, HeadTiltDirection::neutral);
    EXPECT_DOUBLE_EQ(s.rawForwardHeadV2Score, 100);
    EXPECT_DOUBLE_EQ(s.rawBodyLeanV2Score, 0);
    // The separation of 0.12 against the ratio of 1.2 implies a baseline separation of 0.10.
    EXPECT_NEAR(s.rawEarSeparation, 0.12, 1e-12);
    EXPECT_NEAR(s.rawEarSeparationRatio, 1.2, 1e-12);
    EXPECT_DOUBLE_EQ(s.rawEarMidpointY, 0.60);
    EXPECT_DOUBLE_EQ(s.rawNoseY, 0.62);
    EXPECT_NEAR(s.rawEarMidpointXOffset, 0, 1e-12);
    // Matches (ear midpoint y − nose y) / ear separation = (0.60 − 0.62) / 0.12 = −1/6.
    EXPECT_NEAR(s.rawNoseToEarRatio, -1.0 / 6, 1e-12);
    EXPECT_DOUBLE_EQ(s.rawShoulderMidpointY, 0.35);
    // 0.60 − 0.35: the ear midpoint y minus the shoulder midpoint y.
    EXPECT_NEAR(s.rawEarToShoulderYGap, 0.25, 1e-12);
    EXPECT_NEAR(s.rawShoulderWidthRatio, 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(s.rawShoulderEvenness, 1);
    EXPECT_DOUBLE_EQ(s.rawNeckAngleDegrees, 0);
    // Depths are always filled; absent z counts as 0.
    EXPECT_EQ(s.rawEarMidpointZ, 0.0);
    EXPECT_EQ(s.rawShoulderMidpointZ, 0.0);
    EXPECT_EQ(s.rawEarShoulderZOffset, 0.0);
    EXPECT_EQ(s.rawBodyShiftZ, 0.0);
    EXPECT_EQ(s.rawHeadRelativeShiftZ, 0.0);

    EXPECT_EQ(model->predictions.load(), 0);  // no temporal call on standard
    // Anchors are made only by temporal frames, so the standard backend leaves them empty.
    EXPECT_TRUE(service->temporalDisplayBaselineAnchors().empty());
    EXPECT_TRUE(detector->ranOnAnalysisQueue);
}

// Indices follow upright(): 0 is the nose, 1 and 2 the ears, 3 and 4 the shoulders.
TEST_F(PostureAnalysisServiceTest, DepthFieldsOfTheSnapshot) {
    detector->joints = upright();
    detector->joints[0].z = 0.30;  // nose
    detector->joints[1].z = 0.20;  // ears
    detector->joints[2].z = 0.10;
    detector->joints[3].z = 0.05;  // shoulders
    detector->joints[4].z = 0.15;
    CalibrationBaseline b = baseline();
    b.shoulderMidpointZNormalized = 0.5;
    b.noseShoulderZOffsetNormalized = 0.4;
    auto service = makeService();
    const LiveAnalysisSnapshot s = analyze(*service, b, settings).snapshot;
    // The ear midpoint depth is (0.20 + 0.10) / 2 = 0.15, and the shoulder midpoint is (0.05 +
    // 0.15) / 2 = 0.10.
    EXPECT_NEAR(*s.rawEarMidpointZ, 0.15, 1e-12);
    EXPECT_NEAR(*s.rawShoulderMidpointZ, 0.10, 1e-12);
    EXPECT_NEAR(*s.rawEarShoulderZOffset, 0.05, 1e-12);
    // The body shift is the baseline shoulder depth of 0.5 minus the current 0.10, which is 0.4.
    EXPECT_NEAR(*s.rawBodyShiftZ, 0.4, 1e-12);
    // The baseline nose-to-shoulder offset of 0.4 minus the current nose − shoulder of 0.30 − 0.10
    // gives 0.2.
    EXPECT_NEAR(*s.rawHeadRelativeShiftZ, 0.4 - (0.30 - 0.10), 1e-12);
}

TEST_F(PostureAnalysisServiceTest, DebugSnapshotOnlyInDebugMode) {
    auto service = makeService();
    detector->joints = upright();
    EXPECT_FALSE(analyze(*service, baseline(), settings, false).debugMetrics.has_value());
    // Vertical compression here equals the ear-to-shoulder gap of 0.25.
    const auto withJoints = analyze(*service, baseline(), settings, true).debugMetrics;
    ASSERT_TRUE(withJoints.has_value());
    EXPECT_NEAR(withJoints->frameConfidence, 0.78, 1e-12);
    EXPECT_NEAR(*withJoints->verticalCompression, 0.25, 1e-12);
    detector->joints.clear();
    // In debug mode, a frame without joints still gets metrics, with a confidence of 0.
    const auto empty = analyze(*service, baseline(), settings, true).debugMetrics;
    ASSERT_TRUE(empty.has_value());
    EXPECT_DOUBLE_EQ(empty->frameConfidence, 0);
}

TEST_F(PostureAnalysisServiceTest, FrameWithoutJointsShowsTheFaceJoints) {
    // Face points are relative to the rectangle. The nose is the rectangle's origin plus the mean
    // of the first point list times the rectangle's size: x = 0.4 + 0.5 × 0.2 = 0.5 and y = 0.5 +
    // 0.4 × 0.3 = 0.62.
    faces->face = FaceObservation{QRectF(0.4, 0.5, 0.2, 0.3), 0.5, {QPointF(0.5, 0.4)}, {QPointF(0.7, 0.6)}, {}};
    auto service = makeService();
    const FrameAnalysisResult r = analyze(*service, baseline(), settings);
    EXPECT_DOUBLE_EQ(r.sample.landmarkConfidence, 0);
    ASSERT_EQ(r.snapshot.landmarks.size(), 2u);  // the right eye has no points
    EXPECT_EQ(r.snapshot.landmarks[0].kind, Kind::nose);
    EXPECT_NEAR(r.snapshot.landmarks[0].x, 0.5, 1e-12);
    EXPECT_NEAR(r.snapshot.landmarks[0].y, 0.62, 1e-12);
    // The nose confidence is 0.9 times the face's 0.5; the ear gets 0.8 × 0.5 = 0.4.
    EXPECT_NEAR(r.snapshot.landmarks[0].confidence, 0.45, 1e-12);
    EXPECT_EQ(r.snapshot.landmarks[1].kind, Kind::leftEar);
    EXPECT_NEAR(r.snapshot.landmarks[1].confidence, 0.4, 1e-12);
    EXPECT_EQ(r.snapshot.detectionMode, DetectionMode::fallbackEstimate);
    EXPECT_EQ(r.snapshot.signalQuality, SignalQuality::poor);
    // The provider is asked only because the detector found no joints.
    EXPECT_EQ(faces->requests, 1);

    // A single detected joint is shown instead; no face request.
    detector->joints = {joint(Kind::leftShoulder, 0.7, 0.3, 0.2)};
    const FrameAnalysisResult one = analyze(*service, baseline(), settings);
    ASSERT_EQ(one.snapshot.landmarks.size(), 1u);
    EXPECT_EQ(one.snapshot.landmarks[0].kind, Kind::leftShoulder);
    // The count has not changed: any detected joint skips the face lookup.
    EXPECT_EQ(faces->requests, 1);

    // No face found, or no provider at all: nothing to show.
    faces->face.reset();
    detector->joints.clear();
    EXPECT_TRUE(analyze(*service, baseline(), settings).snapshot.landmarks.empty());
    // A service built without a faceLandmarks provider.
    PostureAnalysisService::Dependencies deps;
    deps.makeDetector = [this] { return std::make_unique<FakeDetector>(detector); };
    PostureAnalysisService withoutFaces(deps);
    EXPECT_TRUE(analyze(withoutFaces, baseline(), settings).snapshot.landmarks.empty());
}

TEST_F(PostureAnalysisServiceTest, FaceJointsFromTheRegions) {
    const FaceObservation face{QRectF(0.2, 0.4, 0.4, 0.2), 1.0,
                               {QPointF(0.4, 0.2), QPointF(0.6, 0.4)},
                               {QPointF(0.75, 0.75)},
                               {QPointF(0.25, 0.75)}};
    // faceJoints is static, so no service is needed. Nose: the mean point (0.5, 0.3) gives 0.2 +
    // 0.5 × 0.4 = 0.4 and 0.4 + 0.3 × 0.2 = 0.46.
    const auto joints = PostureAnalysisService::faceJoints(face);
    ASSERT_EQ(joints.size(), 3u);
    EXPECT_EQ(joints[0].kind, Kind::nose);
    EXPECT_NEAR(joints[0].x, 0.2 + 0.5 * 0.4, 1e-12);
    EXPECT_NEAR(joints[0].y, 0.4 + 0.3 * 0.2, 1e-12);
    EXPECT_DOUBLE_EQ(joints[0].confidence, 0.9);
    EXPECT_EQ(joints[1].kind, Kind::leftEar);
    // The left ear comes from the second list: 0.2 + 0.75 × 0.4 = 0.5. The right ear comes from
    // the third: 0.2 + 0.25 × 0.4 = 0.3.
    EXPECT_NEAR(joints[1].x, 0.5, 1e-12);
    EXPECT_EQ(joints[2].kind, Kind::rightEar);
    EXPECT_NEAR(joints[2].x, 0.3, 1e-12);
    EXPECT_DOUBLE_EQ(joints[2].confidence, 0.8);
    // Face joints carry no depth.
    EXPECT_FALSE(joints[2].z.has_value());
}

TEST_F(PostureAnalysisServiceTest, SampleIdentifiersAreFreshOnEveryCall) {
    auto service = makeService();
    std::set<QUuid> ids;
    for (int i = 0; i < 3; ++i) {
        const FrameAnalysisResult r = analyze(*service, baseline(), settings);
        ids.insert(r.sample.id);
        ids.insert(r.sample.sessionId);
        EXPECT_TRUE(r.sample.accountScopeID.isEmpty());
    }
    // Three calls give six distinct UUIDs, so both the id and the session id are new on each call.
    EXPECT_EQ(ids.size(), 6u);
}

TEST_F(PostureAnalysisServiceTest, DetectorFailureIsReportedAndChangesNothing) {
    auto service = makeService();
    service->setCurrentBackend(DetectionBackend::standard);
    detector->fail = true;
    CalibrationBaseline b = baseline();
    // Debug mode is on here as well; a failure still returns the error rather than a result.
    const auto outcome = service->analyzeFrame(frame, b, settings, true, std::nullopt);
    const auto* error = std::get_if<PostureAnalysisError>(&outcome);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind(), PostureAnalysisError::Kind::visionRequestFailed);
    // The underlying error is the detector's code name, and the description puts it after a fixed
    // prefix.
    EXPECT_EQ(error->underlyingError(), "resizeFailed");
    EXPECT_EQ(error->description(), "Pose detection failed: resizeFailed");
    // The V2 flag still reads true after the failure.
    EXPECT_TRUE(service->useForwardHeadV2());

    // The next frame starts afresh.
    detector->fail = false;
    detector->joints = upright();
    EXPECT_TRUE(std::holds_alternative<FrameAnalysisResult>(service->analyzeFrame(frame, b, settings, false, {})));
}

// An unavailable detector is never run, and the frame is scored as empty. With no face set either,
// the score rests on no joints.
TEST_F(PostureAnalysisServiceTest, UnavailableDetectorScoresAnEmptyFrame) {
    detector->available = false;
    detector->joints = upright();
    auto service = makeService();
    service->setCurrentBackend(DetectionBackend::standard);
    const FrameAnalysisResult r = analyze(*service, baseline(), settings);
    EXPECT_EQ(detector->runs, 0);
    EXPECT_DOUBLE_EQ(r.sample.landmarkConfidence, 0);
    EXPECT_EQ(r.snapshot.detectionMode, DetectionMode::fallbackEstimate);
}

// Each block builds a new service. The fixture's shared state is set back at the end of a block so
// that later blocks start as before.
TEST_F(PostureAnalysisServiceTest, BackendAvailability) {
    {
        auto service = makeService();
        EXPECT_EQ(service->currentBackend(), DetectionBackend::best);
        EXPECT_TRUE(service->isBackendAvailable(DetectionBackend::standard));
        // The model factory is lazy: asking about standard does not call it.
        EXPECT_EQ(modelsMade, 0);  // standard does not need the model
        EXPECT_TRUE(service->isBackendAvailable(DetectionBackend::best));
        EXPECT_TRUE(service->isBackendAvailable(DetectionBackend::mediaPipePose));
        // Asking about best and then mediaPipePose builds the model only once.
        EXPECT_EQ(modelsMade, 1);  // made once, on first use
    }
    {
        withModel = false;
        detectorsMade = 0;
        auto service = makeService();
        EXPECT_FALSE(service->isBackendAvailable(DetectionBackend::best));
        // Best needs the model first, so its absence answers the question before any detector is
        // built.
        EXPECT_EQ(detectorsMade, 0);  // no temporal model: the detector is not loaded to answer
        EXPECT_TRUE(service->isBackendAvailable(DetectionBackend::standard));
        withModel = true;
    }
    {
        model->available = false;
        auto service = makeService();
        // A model that exists but reports itself unavailable also rules out mediaPipePose.
        EXPECT_FALSE(service->isBackendAvailable(DetectionBackend::mediaPipePose));
        model->available = true;
    }
    {
        detector->available = false;
        modelsMade = 0;
        auto service = makeService();
        // Standard depends only on the detector.
        EXPECT_FALSE(service->isBackendAvailable(DetectionBackend::standard));
        EXPECT_EQ(modelsMade, 0);  // standard does not need the model
        EXPECT_FALSE(service->isBackendAvailable(DetectionBackend::best));
    }
}

// Best is the default backend, so the model is asked for scores.
TEST_F(PostureAnalysisServiceTest, TemporalBackendUsesTheModel) {
    detector->joints = upright();
    model->output = temporalScores(0.5, 0.25, 0.3);
    auto service = makeService();
    const CalibrationBaseline b = baseline();
    FrameAnalysisResult r = analyze(*service, b, settings);
    EXPECT_EQ(model->predictions.load(), 1);
    EXPECT_EQ(model->frameWidth, 640);
    EXPECT_EQ(model->jointCount, 5u);
    EXPECT_DOUBLE_EQ(r.sample.forwardHeadScore, 50);
    EXPECT_DOUBLE_EQ(r.sample.bodyLeanScore, 25);
    // The first temporal frame of a calibration becomes its anchor, so the hunch score relative to
    // it is 0.
    EXPECT_DOUBLE_EQ(r.sample.shoulderRoundingScore, 0);  // the anchor frame
    EXPECT_EQ(r.snapshot.experimentalModelLabel, QString("synthetic v6"));
    EXPECT_DOUBLE_EQ(r.snapshot.activeForwardHeadScore, 50);
    EXPECT_DOUBLE_EQ(r.snapshot.rawForwardHeadV2Score, 100);  // geometric, shown anyway
    ASSERT_EQ(service->temporalDisplayBaselineAnchors().size(), 1u);

    model->output = temporalScores(0.5, 0.25, 0.5);
    r = analyze(*service, b, settings);
    // Matches (0.5 − 0.3) × 100 against the anchor frame's 0.3.
    EXPECT_NEAR(r.sample.shoulderRoundingScore, 20, 1e-9);
}

TEST_F(PostureAnalysisServiceTest, BackendChangeResetsModelAndAnchors) {
    detector->joints = upright();
    model->output = temporalScores(0, 0, 0.3);
    auto service = makeService();
    const CalibrationBaseline b = baseline();
    analyze(*service, b, settings);
    // Anchors are keyed by the calibration's id.
    EXPECT_DOUBLE_EQ(service->temporalDisplayBaselineAnchors().at(b.id).shoulderHunch, 0.3);

    // Same value: nothing happens.
    service->setCurrentBackend(DetectionBackend::best);
    EXPECT_EQ(model->resets.load(), 0);
    EXPECT_EQ(service->temporalDisplayBaselineAnchors().size(), 1u);

    // A real change resets the model once and clears every anchor.
    service->setCurrentBackend(DetectionBackend::standard);
    EXPECT_EQ(model->resets.load(), 1);
    EXPECT_TRUE(service->temporalDisplayBaselineAnchors().empty());
    service->setCurrentBackend(DetectionBackend::best);
    EXPECT_EQ(model->resets.load(), 2);

    // The next temporal frame of the same calibration anchors anew.
    model->output = temporalScores(0, 0, 0.6);
    const FrameAnalysisResult r = analyze(*service, b, settings);
    // With the anchors cleared, this frame's 0.6 becomes the new anchor, so the score is 0 again.
    EXPECT_DOUBLE_EQ(r.sample.shoulderRoundingScore, 0);
    EXPECT_DOUBLE_EQ(service->temporalDisplayBaselineAnchors().at(b.id).shoulderHunch, 0.6);
}

TEST_F(PostureAnalysisServiceTest, BackendChangesFromAnotherThreadDuringFrames) {
    detector->joints = upright();
    model->output = temporalScores(0.2, 0.1, 0.3);
    auto service = makeService();
    const CalibrationBaseline b = baseline();
    std::atomic<bool> done = false;
    // Keeps flipping between standard and best, and asking about best, until the main loop ends.
    // This exercises backend changes that race with frames.
    std::thread switcher([&] {
        for (int i = 0; !done; ++i) {
            service->setCurrentBackend(i % 2 ? DetectionBackend::best : DetectionBackend::standard);
            service->isBackendAvailable(DetectionBackend::best);
        }
    });
    for (int i = 0; i < 200; ++i) {
        // Debug mode alternates between frames. Every frame must succeed, whatever backend it
        // meets.
        const auto outcome = service->analyzeFrame(frame, b, settings, i % 2 == 0, std::nullopt);
        ASSERT_TRUE(std::holds_alternative<FrameAnalysisResult>(outcome));
        const FrameAnalysisResult& r = std::get<FrameAnalysisResult>(outcome);
        EXPECT_GE(r.sample.postureStrain, 0);
        EXPECT_LE(r.sample.postureStrain, 100);
    }
    done = true;
    switcher.join();
    // However the calls interleave, the model is built only once.
    EXPECT_EQ(modelsMade, 1);
}

// Switching the backend does not build a model that does not exist yet.
TEST_F(PostureAnalysisServiceTest, BackendChangeBeforeTheModelExistsCreatesNothing) {
    auto service = makeService();
    service->setCurrentBackend(DetectionBackend::standard);
    EXPECT_EQ(modelsMade, 0);
}

TEST_F(PostureAnalysisServiceTest, WithoutATemporalModelBestScoresGeometrically) {
    detector->joints = upright();
    // Raises both shoulders from 0.35 to 0.42, closer to the ear midpoint at 0.60.
    detector->joints[3].y = detector->joints[4].y = 0.42;  // some hunch
    withModel = false;
    auto best = makeService();
    auto standard = makeService();
    standard->setCurrentBackend(DetectionBackend::standard);
    const FrameAnalysisResult b = analyze(*best, baseline(), settings);
    const FrameAnalysisResult s = analyze(*standard, baseline(), settings);
    EXPECT_GT(s.sample.forwardHeadScore, 0);
    EXPECT_GT(s.sample.shoulderRoundingScore, 0);
    // With no model, best gives exactly the same geometric scores as standard.
    EXPECT_DOUBLE_EQ(b.sample.forwardHeadScore, s.sample.forwardHeadScore);
    EXPECT_DOUBLE_EQ(b.sample.bodyLeanScore, s.sample.bodyLeanScore);
    EXPECT_DOUBLE_EQ(b.sample.shoulderRoundingScore, s.sample.shoulderRoundingScore);
    EXPECT_FALSE(b.snapshot.experimentalModelLabel.has_value());

    // A model that loaded nothing counts the same.
    withModel = true;
    model->available = false;
    auto unloaded = makeService();
    const FrameAnalysisResult u = analyze(*unloaded, baseline(), settings);
    EXPECT_DOUBLE_EQ(u.sample.forwardHeadScore, s.sample.forwardHeadScore);
    // A model that reports itself unavailable is never asked to predict.
    EXPECT_EQ(model->predictions.load(), 0);
}

TEST_F(PostureAnalysisServiceTest, JointsThatAreNotNumbersAreDropped) {
    detector->joints = upright();
    // A nose with a NaN x is put ahead of the valid nose from upright().
    detector->joints.insert(detector->joints.begin(),
                            joint(Kind::nose, std::numeric_limits<double>::quiet_NaN(), 0.5));
    model->output = temporalScores(std::numeric_limits<double>::quiet_NaN(), 0.2, 0.1);
    auto service = makeService();
    const FrameAnalysisResult r = analyze(*service, baseline(), settings);
    // The NaN joint is dropped before display and before the model sees the joints, leaving five.
    EXPECT_EQ(r.snapshot.landmarks.size(), 5u);
    EXPECT_EQ(model->jointCount, 5u);
    // The NaN score from the model shows as 0, while the valid 0.2 becomes 20.
    EXPECT_DOUBLE_EQ(r.sample.forwardHeadScore, 0);
    EXPECT_DOUBLE_EQ(r.sample.bodyLeanScore, 20);
}

// The real temporal model class behind the service, on a synthetic model
// from the build: the sample carries its scaled estimates and its label.
TEST(PostureAnalysisTemporalModel, ServiceRunsTheTemporalModel) {
    test::TemporaryDirectory dir;
    const QString name = QStringLiteral("temporal_85");
    // The folder of the synthetic model built for the tests.
    const QString folder = QStringLiteral(ALIGNETTA_TEMPORAL_MODELS_DIR) + QLatin1Char('/') + name;
    // A manual clock feeds the service and the reference model the same timestamps.
    auto clock = std::make_shared<ManualScheduler>();
    PostureAnalysisService::Dependencies deps;
    auto detector = std::make_shared<DetectorScript>();
    detector->joints = upright();
    deps.makeDetector = [detector] { return std::make_unique<FakeDetector>(detector); };
    // Each model writes to its own trace file.
    deps.makeTemporalModel = [&] { return makeTemporalPostureModel(name, folder, dir.filePath("service.jsonl")); };
    deps.clock = clock;
    PostureAnalysisService service(deps);
    ASSERT_TRUE(service.isBackendAvailable(DetectionBackend::best));

    // The same frames through a model of its own give the expected estimates.
    TemporalPostureModel reference(name, folder, dir.filePath("reference.jsonl"));
    const CalibrationBaseline b = baseline();
    const PixelBuffer frame = PixelBuffer::create(640, 480);
    UserSettings settings;
    for (int i = 0; i < 3; ++i) {
        // The reference model is fed the same joints at the same times, so its window moves just
        // as the service's model does.
        const auto expected = reference.predict(upright(), b, 640, 480, clock->now());
        ASSERT_TRUE(expected.has_value());
        const auto outcome = service.analyzeFrame(frame, b, settings, false, std::nullopt);
        ASSERT_TRUE(std::holds_alternative<FrameAnalysisResult>(outcome));
        const FrameAnalysisResult& r = std::get<FrameAnalysisResult>(outcome);
        // The service scales each estimate by 100 and clamps it to the range 0 to 100.
        EXPECT_NEAR(r.sample.forwardHeadScore, std::clamp(expected->forwardHead * 100, 0.0, 100.0), 1e-9);
        EXPECT_NEAR(r.sample.bodyLeanScore, std::clamp(expected->bodyLean * 100, 0.0, 100.0), 1e-9);
        EXPECT_EQ(r.snapshot.experimentalModelLabel, reference.modelInfo()->loadedLabel);
        // 200 ms between frames.
        clock->advance(std::chrono::milliseconds(200));
    }
    // Every frame used one calibration, so there is a single anchor.
    EXPECT_EQ(service.temporalDisplayBaselineAnchors().size(), 1u);
}

// A change of backend empties the real model's window: the synthetic model's
// output 1 is the oldest row's nose x, the first frame's until the change and
// the newest frame's right after it.
TEST(PostureAnalysisTemporalModel, BackendChangeStartsANewWindow) {
    test::TemporaryDirectory dir;
    const QString name = QStringLiteral("temporal_85");
    auto clock = std::make_shared<ManualScheduler>();
    auto detector = std::make_shared<DetectorScript>();
    detector->joints = upright();
    PostureAnalysisService::Dependencies deps;
    deps.makeDetector = [detector] { return std::make_unique<FakeDetector>(detector); };
    deps.makeTemporalModel = [&] {
        return makeTemporalPostureModel(name, QStringLiteral(ALIGNETTA_TEMPORAL_MODELS_DIR) + QLatin1Char('/') + name,
                                        dir.filePath("trace.jsonl"));
    };
    deps.clock = clock;
    PostureAnalysisService service(deps);
    const CalibrationBaseline b = baseline();
    // Each frame is followed by 200 ms on the clock.
    const auto analyzeOnce = [&] {
        ASSERT_TRUE(std::holds_alternative<FrameAnalysisResult>(
            service.analyzeFrame(PixelBuffer::create(640, 480), b, UserSettings{}, false, std::nullopt)));
        clock->advance(std::chrono::milliseconds(200));
    };
    analyzeOnce();
    detector->joints[0].x = 0.55;  // the nose moves right
    analyzeOnce();
    service.setCurrentBackend(DetectionBackend::standard);
    // Standard makes no prediction, so no trace line is written for this frame.
    analyzeOnce();  // no temporal prediction
    // Switching away from standard resets the model and empties its window.
    service.setCurrentBackend(DetectionBackend::mediaPipePose);
    analyzeOnce();

    QFile file(dir.filePath("trace.jsonl"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    // Three lines: the first, the second and the fourth frame.
    ASSERT_EQ(lines.size(), 3);
    const auto raw = [&](int line, int i) {
        return QJsonDocument::fromJson(lines[line]).object()[QStringLiteral("raw_scores")].toArray()[i].toDouble();
    };
    // The second frame's output 1 is still the first frame's nose x.
    EXPECT_NEAR(raw(1, 1), 0.5, 1e-6);
    EXPECT_GT(raw(1, 0), 0.5);
    // After the reset, output 1 equals output 0.
    EXPECT_NEAR(raw(2, 1), raw(2, 0), 1e-6);
}

namespace {

// The 512 x 512 astronaut photo scaled into a 640 x 480 camera frame, after
// an optional change of the photo itself (the posture the camera sees).
PixelBuffer astronautFrame(const std::function<cv::Mat(const cv::Mat&)>& change = {}) {
    // Reads the same astronaut photo that photoFrame uses.
    cv::Mat bgr = cv::imread(std::string(ALIGNETTA_IMAGEIO_IMAGES) + "/astronaut.png", cv::IMREAD_COLOR);
    if (bgr.empty()) return {};
    // The change is made at the photo's own 512 x 512 scale, so the points in the cases are photo
    // pixels.
    if (change) bgr = change(bgr);
    cv::Mat scaled;
    cv::resize(bgr, scaled, cv::Size(480, 480), 0, 0, cv::INTER_AREA);
    PixelBuffer frame = PixelBuffer::create(640, 480);
    cv::Mat target = frame.mat();
    target.setTo(cv::Scalar(0, 0, 0, 255));
    // (640 − 480) / 2 = 80 columns of opaque black on each side; the photo fills the full height.
    cv::cvtColor(scaled, target(cv::Rect(80, 0, 480, 480)), cv::COLOR_BGR2BGRA);
    return frame;
}

// A calibration taken from the joints MoveNet finds in the frame.
struct PhotoCalibration {
    CalibrationBaseline baseline;
    CalibrationMetricProfile profile;
};

std::optional<PhotoCalibration> calibrateOn(PostureAnalysisService& service, const PixelBuffer& frame) {
    // Runs the service's real detector on the frame, without scoring it.
    auto detected = service.detectLandmarks(frame);
    if (!std::holds_alternative<std::vector<TrackedJoint>>(detected)) return std::nullopt;
    const PostureGeometry g = PostureGeometry::measure(std::get<std::vector<TrackedJoint>>(detected));
    // A calibration is made only when both shoulders are seen directly.
    if (g.detectionMode != DetectionMode::directShoulders) return std::nullopt;
    PhotoCalibration c;
    c.baseline.id = QUuid::createUuid();
    c.baseline.earSeparationNormalized = g.earSeparation;
    c.baseline.shoulderWidthNormalized = g.shoulderWidth;
    c.baseline.noseToEarRatio = g.noseToEarRatio;
    // The same ear-to-shoulder difference fills the baseline offset and the profile's average, so
    // the same frame shows no vertical change.
    c.baseline.earShoulderYOffsetNormalized = g.earMidpointY - g.shoulderMidpointY;
    c.baseline.confidenceAverage = g.landmarkConfidence;
    c.profile.verticalCompressionAvg = g.earMidpointY - g.shoulderMidpointY;
    return c;
}

void requirePreparedThunder() {
    // The same file check as in the MoveNet tests, with a hint on how to prepare the model.
    const std::string modelPath =
        (paths::modelsDirectory() + "/" + MoveNetThunderDetector::resourceName + ".onnx").toStdString();
    ASSERT_TRUE(std::filesystem::exists(modelPath)) << "run scripts/prepare-models.sh: " << modelPath;
}

}  // namespace

// The whole path on a real photo: the MoveNet Thunder model finds the
// astronaut, and a calibration taken from the same joints scores her upright.
TEST(PostureAnalysisPhoto, AstronautAgainstHerOwnCalibrationIsGreen) {
    requirePreparedThunder();
    const PixelBuffer frame = astronautFrame();
    ASSERT_FALSE(frame.isNull()) << "astronaut.png missing (install python3-imageio)";

    // Built without fake dependencies, so the real detector is used.
    PostureAnalysisService service;
    ASSERT_TRUE(service.isBackendAvailable(DetectionBackend::standard));
    const auto calibration = calibrateOn(service, frame);
    ASSERT_TRUE(calibration);
    const CalibrationBaseline& b = calibration->baseline;
    const CalibrationMetricProfile& profile = calibration->profile;

    // Scored against her own calibration, both backends must give zero on every part.
    for (DetectionBackend backend : {DetectionBackend::standard, DetectionBackend::best}) {
        service.setCurrentBackend(backend);
        const auto outcome = service.analyzeFrame(frame, b, UserSettings{}, true, profile);
        ASSERT_TRUE(std::holds_alternative<FrameAnalysisResult>(outcome));
        const FrameAnalysisResult& r = std::get<FrameAnalysisResult>(outcome);
        SCOPED_TRACE(backend.rawValue().toStdString());
        EXPECT_NEAR(r.sample.forwardHeadScore, 0, 1e-6);
        EXPECT_NEAR(r.sample.bodyLeanScore, 0, 1e-6);
        EXPECT_NEAR(r.sample.shoulderRoundingScore, 0, 1e-6);
        EXPECT_NEAR(r.sample.neckAngleScore, 0, 1e-6);
        EXPECT_EQ(r.sample.postureStrain, 0);
        EXPECT_EQ(r.sample.severity, SeverityLevel::green);
        // At zero strain the neck load is 12.0; the fake upright frame at strain 44 gave 49.0.
        EXPECT_DOUBLE_EQ(r.sample.estimatedNeckLoadLbs, 12.0);
        EXPECT_GE(r.sample.landmarkConfidence, 0.5);
        EXPECT_EQ(r.snapshot.signalQuality, SignalQuality::good);
        EXPECT_EQ(r.snapshot.detectionMode, DetectionMode::directShoulders);
        EXPECT_EQ(r.snapshot.landmarks.size(), 7u);
        ASSERT_TRUE(r.debugMetrics.has_value());
        // Zero, because the profile's average comes from this very frame.
        EXPECT_NEAR(*r.debugMetrics->verticalCompressionDelta, 0, 1e-9);
    }
}

// Calibrated upright, then the posture changes in front of the camera: she
// sinks towards it (her head and shoulders come closer and lower) or tilts
// her head and shoulders. The strain found in the changed photo must rise
// above the upright one, which is zero.
TEST(PostureAnalysisPhoto, StrainRisesWhenThePostureChangesAfterCalibration) {
    requirePreparedThunder();
    const PixelBuffer upright = astronautFrame();
    ASSERT_FALSE(upright.isNull()) << "astronaut.png missing (install python3-imageio)";
    PostureAnalysisService service;
    const auto calibration = calibrateOn(service, upright);
    ASSERT_TRUE(calibration);

    struct Case {
        const char* name;
        std::function<cv::Mat(const cv::Mat&)> change;
        std::int64_t minimumStrain;
        // A pointer to a member selects which score of the sample must rise in each case.
        double PostureSample::*risingScore;  // the part of the strain that must show it
    };
    const std::vector<Case> cases = {
        {"sinking towards the camera",
         [](const cv::Mat& photo) {
             // 25 % closer around a point below her chin, and 40 pixels lower.
             cv::Mat moved;
             // An angle of 0 with a scale of 1.25 enlarges the photo about (256, 300) and leaves
             // that point fixed. BORDER_REPLICATE fills the uncovered edges with repeated edge
             // pixels rather than black.
             cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(256, 300), 0, 1.25);
             m.at<double>(1, 2) += 40;
             cv::warpAffine(photo, moved, m, photo.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
             return moved;
         },
         20, &PostureSample::bodyLeanScore},
        {"leaning to one side",
         [](const cv::Mat& photo) {
             cv::Mat turned;
             // Rotates the photo by 14 degrees about (256, 400), low in the photo, without scaling
             // it.
             cv::warpAffine(photo, turned, cv::getRotationMatrix2D(cv::Point2f(256, 400), 14, 1.0), photo.size(),
                            cv::INTER_LINEAR, cv::BORDER_REPLICATE);
             return turned;
         },
         5, &PostureSample::shoulderRoundingScore},
    };
    // Standard, so only the geometric scores decide the strain.
    service.setCurrentBackend(DetectionBackend::standard);
    const auto scoreOf = [&](const PixelBuffer& frame) -> std::optional<PostureSample> {
        const auto outcome = service.analyzeFrame(frame, calibration->baseline, UserSettings{}, false, calibration->profile);
        if (!std::holds_alternative<FrameAnalysisResult>(outcome)) return std::nullopt;
        return std::get<FrameAnalysisResult>(outcome).sample;
    };
    // Her upright frame must score zero before any change.
    const auto before = scoreOf(upright);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->postureStrain, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PixelBuffer changed = astronautFrame(c.change);
        const auto after = scoreOf(changed);
        ASSERT_TRUE(after);
        EXPECT_GT(after->postureStrain, before->postureStrain);
        EXPECT_GE(after->postureStrain, c.minimumStrain);
        // Reads the score the case's member pointer selects.
        EXPECT_GT((*after).*c.risingScore, 0.0);
    }
}
