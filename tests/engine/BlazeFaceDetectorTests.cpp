// BlazeFace (prepared by scripts/prepare-models.sh) on a real photo and on an
// empty frame, its anchor decoding on made-up outputs, and its failure paths.
#include "engine/BlazeFaceDetector.h"
#include "engine/MoveNetDetector.h"
#include "engine/PostureAnalysisService.h"

#include "PhotoFrames.h"

#include "platform/Paths.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace alignetta;
using Kind = TrackedJoint::Kind;

namespace {

const std::string kHeadlessModel = std::string(ALIGNETTA_TEST_DATA_DIR) + "/headless_model.onnx";

std::string preparedModel() { return (paths::modelsDirectory() + "/blazeface.onnx").toStdString(); }

class PreparedBlazeFace : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(preparedModel()))
            << "prepared model missing: " << preparedModel() << " (run scripts/prepare-models.sh, or set ALIGNETTA_MODELS_DIR)";
        ASSERT_FALSE(astronaut.isNull()) << "astronaut.png not found in '" << test::kImagesDirectory << "'";
    }
    PixelBuffer astronaut = test::photoFrame("astronaut.png");
};

}  // namespace

// The astronaut's face: found with a high score, the eyes and the nose inside
// the box, in their places (her left eye on the image's right, the nose below
// the eyes), and where MoveNet puts her nose and eyes.
TEST_F(PreparedBlazeFace, FindsTheAstronautsFaceWithEyesAndNoseOnIt) {
    BlazeFaceDetector detector;
    ASSERT_TRUE(detector.isAvailable());
    const std::vector<DetectedFace> faces = detector.detect(astronaut);
    ASSERT_EQ(faces.size(), 1u);
    const DetectedFace& face = faces[0];
    EXPECT_GT(face.score, 0.75);
    EXPECT_GT(face.box.width(), 0.1);
    EXPECT_LT(face.box.width(), 0.5);
    const QPointF left = face.keypoints[DetectedFace::leftEye], right = face.keypoints[DetectedFace::rightEye],
                  nose = face.keypoints[DetectedFace::nose];
    for (const QPointF& point : {left, right, nose}) EXPECT_TRUE(face.box.contains(point)) << point.x() << "," << point.y();
    EXPECT_GT(left.x(), right.x());
    EXPECT_GT(nose.y(), std::max(left.y(), right.y()));

    MoveNetThunderDetector movenet;
    ASSERT_TRUE(movenet.isAvailable());
    const auto joints = movenet.detect(astronaut);
    const struct {
        Kind kind;
        QPointF point;
    } pairs[] = {{Kind::nose, nose}, {Kind::leftEye, left}, {Kind::rightEye, right}};
    for (const auto& pair : pairs) {
        const TrackedJoint* joint = firstJoint(joints, pair.kind);
        ASSERT_NE(joint, nullptr);
        // MoveNet measures from the bottom left.
        EXPECT_NEAR(pair.point.x(), joint->x, 0.03);
        EXPECT_NEAR(pair.point.y(), 1.0 - joint->y, 0.03);
    }
}

// Frames without a face find none: black, grey, and the same photo moved to
// the side of a wide frame still finds the face at its new place.
TEST_F(PreparedBlazeFace, EmptyFramesFindNoFaceAndWideFramesMapBack) {
    BlazeFaceDetector detector;
    for (int grey : {0, 128}) {
        PixelBuffer empty = PixelBuffer::create(640, 480);
        empty.mat().setTo(cv::Scalar(grey, grey, grey, 255));
        EXPECT_TRUE(detector.detect(empty).empty()) << grey;
    }
    EXPECT_TRUE(detector.detect(PixelBuffer()).empty());

    const DetectedFace square = detector.detect(astronaut).at(0);
    const PixelBuffer wide = test::photoFrame("astronaut.png", 1024, 512);  // the photo in the middle half
    const std::vector<DetectedFace> faces = detector.detect(wide);
    ASSERT_EQ(faces.size(), 1u);
    const QPointF nose = faces[0].keypoints[DetectedFace::nose];
    EXPECT_NEAR(nose.x(), 0.25 + square.keypoints[DetectedFace::nose].x() / 2, 0.02);
    EXPECT_NEAR(nose.y(), square.keypoints[DetectedFace::nose].y(), 0.02);
}

// Through the platform's interface: the analysis turns the face into a nose
// and ear stand-ins at the detector's confidence.
TEST_F(PreparedBlazeFace, TheProviderGivesTheFaceTheAnalysisReads) {
    BlazeFaceLandmarkProvider provider;
    const auto face = provider.firstFace(astronaut);
    ASSERT_TRUE(face);
    EXPECT_GT(face->confidence, 0.75);
    ASSERT_EQ(face->nose.size(), 1u);
    ASSERT_EQ(face->leftEye.size(), 1u);
    ASSERT_EQ(face->rightEye.size(), 1u);
    const auto joints = PostureAnalysisService::faceJoints(*face);
    const TrackedJoint* nose = firstJoint(joints, Kind::nose);
    const TrackedJoint* leftEar = firstJoint(joints, Kind::leftEar);
    ASSERT_NE(nose, nullptr);
    ASSERT_NE(leftEar, nullptr);
    EXPECT_NEAR(nose->confidence, 0.9 * face->confidence, 1e-9);

    BlazeFaceDetector detector;
    const DetectedFace found = detector.detect(astronaut).at(0);
    EXPECT_NEAR(nose->x, found.keypoints[DetectedFace::nose].x(), 1e-6);
    EXPECT_NEAR(nose->y, 1.0 - found.keypoints[DetectedFace::nose].y(), 1e-6);
    EXPECT_GT(leftEar->x, nose->x);  // her left eye stands in for her left ear

    PixelBuffer empty = PixelBuffer::create(320, 240);
    empty.mat().setTo(cv::Scalar(0, 0, 0, 255));
    EXPECT_FALSE(provider.firstFace(empty));

    // The analysis has it by default, for frames without body joints.
    PostureAnalysisService service;
    EXPECT_EQ(service.detectFaceJointsForDisplay(astronaut).size(), 3u);
    EXPECT_TRUE(service.detectFaceJointsForDisplay(empty).empty());
}

// Made-up outputs: anchors sit at cell centres of their grid, values are
// input pixels from there, and finds overlapping a better one merge into it.
TEST(BlazeFaceDecoding, AnchorsGridsAndOverlaps) {
    std::vector<float> scores16(512, -10.0f), regressors16(512 * 16, 0.0f);
    std::vector<float> scores8(384, -10.0f), regressors8(384 * 16, 0.0f);
    const auto set = [](std::vector<float>& scores, std::vector<float>& regressors, int anchor, float score,
                        std::initializer_list<float> values) {
        scores[anchor] = score;
        std::copy(values.begin(), values.end(), regressors.begin() + anchor * 16);
    };
    // 16 x 16 grid, row 5, column 3, second anchor: centre (56, 88).
    const int a = (5 * 16 + 3) * 2 + 1;
    set(scores16, regressors16, a, 4.0f, {2, -4, 40, 50, -10, -8, 10, -8, 0, 4, 0, 14, -18, 0, 18, 0});
    // The same face a little weaker on the neighbouring anchor: merged.
    set(scores16, regressors16, a - 1, 2.0f, {3, -3, 40, 50});
    // 8 x 8 grid, row 6, column 1, sixth anchor: centre (48, 208); weak, then strong enough.
    const int b = (6 * 8 + 1) * 6 + 5;
    set(scores8, regressors8, b, 0.0f, {0, 0, 30, 30});

    std::vector<DetectedFace> faces =
        BlazeFaceDetector::decode(scores16.data(), regressors16.data(), scores8.data(), regressors8.data());
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_NEAR(faces[0].score, 1.0 / (1.0 + std::exp(-4.0)), 1e-9);
    EXPECT_EQ(faces[0].box, QRectF(58 - 20, 84 - 25, 40, 50));
    EXPECT_EQ(faces[0].keypoints[DetectedFace::rightEye], QPointF(46, 80));
    EXPECT_EQ(faces[0].keypoints[DetectedFace::leftEye], QPointF(66, 80));
    EXPECT_EQ(faces[0].keypoints[DetectedFace::nose], QPointF(56, 92));
    EXPECT_EQ(faces[0].keypoints[DetectedFace::leftEar], QPointF(74, 88));

    faces = BlazeFaceDetector::decode(scores16.data(), regressors16.data(), scores8.data(), regressors8.data(), 0.4);
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(faces[1].box, QRectF(33, 193, 30, 30));
    EXPECT_DOUBLE_EQ(faces[1].score, 0.5);
}

// The platform's form: box from the bottom left, points within the box.
TEST(BlazeFaceDecoding, ObservationsFlipToTheBottomLeft) {
    DetectedFace face;
    face.box = QRectF(0.2, 0.1, 0.4, 0.5);  // top-left origin: rows 0.1 .. 0.6
    face.score = 0.8;
    face.keypoints[DetectedFace::nose] = QPointF(0.4, 0.35);
    face.keypoints[DetectedFace::leftEye] = QPointF(0.5, 0.2);
    face.keypoints[DetectedFace::rightEye] = QPointF(0.3, 0.2);
    const FaceObservation observation = BlazeFaceLandmarkProvider::observation(face);
    EXPECT_NEAR(observation.boundingBox.x(), 0.2, 1e-12);
    EXPECT_NEAR(observation.boundingBox.y(), 0.4, 1e-12);
    EXPECT_NEAR(observation.boundingBox.width(), 0.4, 1e-12);
    EXPECT_NEAR(observation.boundingBox.height(), 0.5, 1e-12);
    EXPECT_DOUBLE_EQ(observation.confidence, 0.8);
    ASSERT_EQ(observation.nose.size(), 1u);
    EXPECT_NEAR(observation.nose[0].x(), 0.5, 1e-12);
    EXPECT_NEAR(observation.nose[0].y(), 0.5, 1e-12);
    EXPECT_NEAR(observation.leftEye[0].x(), 0.75, 1e-12);
    EXPECT_NEAR(observation.leftEye[0].y(), 0.8, 1e-12);
}

TEST(BlazeFaceUnavailable, MissingOrUnfitModelsFindNothingAndSayWhy) {
    test::TemporaryDirectory dir;
    const std::string missing = dir.filePath("blazeface.onnx").toStdString();
    testing::internal::CaptureStdout();
    BlazeFaceDetector absent(missing);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[BlazeFaceDetector] ERROR: " + missing + " not found\n");
    EXPECT_FALSE(absent.isAvailable());
    EXPECT_TRUE(absent.detect(PixelBuffer::create(64, 48)).empty());

    testing::internal::CaptureStdout();
    BlazeFaceDetector headless(kHeadlessModel);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.rfind("[BlazeFaceDetector] ERROR loading blazeface: ", 0), 0u) << printed;
    EXPECT_FALSE(headless.isAvailable());

    testing::internal::CaptureStdout();
    BlazeFaceLandmarkProvider provider(missing);
    EXPECT_FALSE(provider.firstFace(PixelBuffer::create(64, 48)));
    testing::internal::GetCapturedStdout();
}
