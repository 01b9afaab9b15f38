// Runs the prepared MoveNet models (scripts/prepare-models.sh) on real photos
// shipped with python3-imageio, and checks the detector's failure paths.
#include "engine/MoveNetDetector.h"

#include "PhotoFrames.h"

#include "platform/Paths.h"
#include "support/TemporaryDirectory.h"

#include <QFile>
#include <gtest/gtest.h>

#include <filesystem>

using namespace alignetta;
using Kind = TrackedJoint::Kind;

namespace {

// Model file from the test data folder, used below at dimension 16 and at dimension 8; loading it
// reports that it has none of the four output maps "heatmaps", "centers", "regression" and
// "offsets".
const std::string kHeadlessModel = std::string(ALIGNETTA_TEST_DATA_DIR) + "/headless_model.onnx";

// Builds "<models folder>/<resource>.onnx", the same place the detectors look in; the folder
// follows ALIGNETTA_MODELS_DIR when it is set, as DetectorsLookInTheModelsFolder shows.
std::string modelPath(const char* resource) {
    return (paths::modelsDirectory() + "/" + resource + ".onnx").toStdString();
}

// The tests read a null result as "this kind was not detected".
const TrackedJoint* find(const std::vector<TrackedJoint>& joints, Kind kind) { return firstJoint(joints, kind); }

// Every test of this fixture needs both prepared models and the astronaut photo. A fatal assertion
// in SetUp skips the test body, so a missing file fails with a hint instead of a puzzling
// detection result.
class PreparedMoveNet : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* resource : {MoveNetThunderDetector::resourceName, MoveNetLightningDetector::resourceName}) {
            ASSERT_TRUE(std::filesystem::exists(modelPath(resource)))
                << "prepared model missing: " << modelPath(resource)
                << " (run scripts/prepare-models.sh, or set ALIGNETTA_MODELS_DIR)";
        }
        // photoFrame returns a null buffer when imread cannot read the file, so a null frame here
        // means the photo is not installed.
        ASSERT_FALSE(test::photoFrame("astronaut.png").isNull())
            << "astronaut.png not found in '" << test::kImagesDirectory << "' (install python3-imageio)";
    }
};

}  // namespace

// Thunder must find all seven head and shoulder kinds with confidence of at least 0.5, and each
// coordinate must be normalized to the range 0 to 1.
TEST_F(PreparedMoveNet, ThunderFindsHeadAndShouldersOnTheAstronaut) {
    MoveNetThunderDetector detector;
    ASSERT_TRUE(detector.isAvailable());
    const auto joints = detector.detect(test::photoFrame("astronaut.png"));
    for (Kind kind : {Kind::nose, Kind::leftEye, Kind::rightEye, Kind::leftEar, Kind::rightEar, Kind::leftShoulder,
                      Kind::rightShoulder}) {
        const TrackedJoint* j = find(joints, kind);
        ASSERT_NE(j, nullptr) << TrackedJoint::rawValue(kind);
        EXPECT_GE(j->confidence, 0.5) << TrackedJoint::rawValue(kind);
        EXPECT_GE(j->x, 0.0);
        EXPECT_LE(j->x, 1.0);
        EXPECT_GE(j->y, 0.0);
        EXPECT_LE(j->y, 1.0);
    }
    const TrackedJoint* nose = find(joints, Kind::nose);
    const TrackedJoint* left = find(joints, Kind::leftShoulder);
    const TrackedJoint* right = find(joints, Kind::rightShoulder);
    // Origin at the bottom left: the nose lies above the shoulder line.
    EXPECT_GT(nose->y, std::max(left->y, right->y));
    // A person facing the camera has their left shoulder on the image's right.
    EXPECT_GT(left->x, nose->x);
    // Together with the check above, this puts the nose between the two shoulders horizontally.
    EXPECT_LT(right->x, nose->x);
}

// Lightning gets a lower confidence bar of 0.3 and fewer kinds, but the same vertical and
// left/right order as Thunder.
TEST_F(PreparedMoveNet, LightningFindsTheAstronautToo) {
    MoveNetLightningDetector detector;
    ASSERT_TRUE(detector.isAvailable());
    const auto joints = detector.detect(test::photoFrame("astronaut.png"));
    for (Kind kind : {Kind::nose, Kind::leftShoulder, Kind::rightShoulder}) {
        const TrackedJoint* j = find(joints, kind);
        ASSERT_NE(j, nullptr) << TrackedJoint::rawValue(kind);
        EXPECT_GE(j->confidence, 0.3) << TrackedJoint::rawValue(kind);
    }
    // With the origin at the bottom, a higher point has the larger y.
    EXPECT_GT(find(joints, Kind::nose)->y, find(joints, Kind::leftShoulder)->y);
    EXPECT_GT(find(joints, Kind::leftShoulder)->x, find(joints, Kind::rightShoulder)->x);
}

// The cat photo holds no person. A shoulder may still come back, but only with confidence below
// 0.3. A shoulder that is absent passes.
TEST_F(PreparedMoveNet, NoShouldersOnTheCat) {
    MoveNetThunderDetector detector;
    const PixelBuffer cat = test::photoFrame("chelsea.png");
    ASSERT_FALSE(cat.isNull());
    const auto joints = detector.detect(cat);
    for (Kind kind : {Kind::leftShoulder, Kind::rightShoulder}) {
        const TrackedJoint* j = find(joints, kind);
        if (j) {
            EXPECT_LT(j->confidence, 0.3) << TrackedJoint::rawValue(kind);
        }
    }
}

TEST_F(PreparedMoveNet, LetterboxedAndPaddedFramesMapBackToTheSamePoints) {
    // The photo (512 x 512) centred in a wider, a taller and a row-padded
    // frame: the crop sees the same pixels, so the joints must land on the
    // same photo pixels once mapped to the whole frame.
    MoveNetThunderDetector detector;
    // The plain 512 x 512 frame returns seven joints. Each padded case must return as many joints,
    // and of the same kinds, in the same order.
    const auto reference = detector.detect(test::photoFrame("astronaut.png"));
    ASSERT_EQ(reference.size(), 7u);
    struct Case {
        int width, height;
        std::size_t bytesPerRow;
    };
    // 768 x 512 adds 128 black columns on each side. 512 x 800 adds 144 rows above and 144 below.
    // The third case keeps 512 x 512 but ends each row 36 bytes after its 2048 pixel bytes, so
    // only the row stride differs.
    for (const Case& c : {Case{768, 512, 0}, Case{512, 800, 0}, Case{512, 512, 512 * 4 + 36}}) {
        const auto joints = detector.detect(test::photoFrame("astronaut.png", c.width, c.height, c.bytesPerRow));
        ASSERT_EQ(joints.size(), reference.size()) << c.width << "x" << c.height;
        for (std::size_t i = 0; i < joints.size(); ++i) {
            EXPECT_EQ(joints[i].kind, reference[i].kind);
            // Normalized coordinates are scaled to frame pixels, then the margin is taken off. For
            // example, x = 0.5 at width 768 gives 384 − 128 = 256, the photo's centre. The margins
            // above and below are equal, so the same subtraction holds whichever edge y counts
            // from.
            const double photoX = joints[i].x * c.width - (c.width - 512) / 2.0;
            const double photoY = joints[i].y * c.height - (c.height - 512) / 2.0;
            EXPECT_NEAR(photoX, reference[i].x * 512, 1e-3) << c.width << "x" << c.height;
            EXPECT_NEAR(photoY, reference[i].y * 512, 1e-3) << c.width << "x" << c.height;
            // Confidence is not rescaled, so it gets a tighter tolerance than the positions.
            EXPECT_NEAR(joints[i].confidence, reference[i].confidence, 1e-5);
        }
    }
}

// A Chelsea frame between two astronaut frames must not change the astronaut result. The values
// are compared exactly, not within a tolerance.
TEST_F(PreparedMoveNet, RepeatedCallsGiveTheSameAnswerAndNullFramesThrow) {
    MoveNetThunderDetector detector;
    const PixelBuffer frame = test::photoFrame("astronaut.png");
    const auto first = detector.detect(frame);
    detector.detect(test::photoFrame("chelsea.png"));
    const auto again = detector.detect(frame);
    ASSERT_EQ(first.size(), again.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].x, again[i].x);
        EXPECT_EQ(first[i].confidence, again[i].confidence);
    }
    // ADD_FAILURE runs only if no exception is thrown. An exception of any other type escapes the
    // catch, and gtest reports that as a failure too.
    try {
        detector.detect(PixelBuffer());
        ADD_FAILURE() << "a null frame was accepted";
    } catch (const MoveNetError& error) {
        EXPECT_EQ(error.code(), MoveNetError::Code::pixelBufferLockFailed);
    }
}

// Builds the core directly with a name, an input size of 256 and a path inside an empty folder.
// Once unavailable, it returns no joints for both a real frame and a null frame, where the loaded
// detector throws on a null frame.
TEST(MoveNetUnavailable, MissingModelFileSaysWhereAndDetectsNothing) {
    test::TemporaryDirectory dir;
    const std::string path = dir.filePath("movenet_thunder.onnx").toStdString();
    // Capture has to start before construction, because the constructor prints the missing-file
    // line.
    testing::internal::CaptureStdout();
    MoveNetDetectorCore core("movenet_thunder", 256, path);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[MoveNetDetectorCore] ERROR: " + path + " not found\n");
    EXPECT_FALSE(core.isAvailable());
    EXPECT_TRUE(core.detect(PixelBuffer::create(640, 480)).empty());
    EXPECT_TRUE(core.detect(PixelBuffer()).empty());
}

TEST(MoveNetUnavailable, DetectorsLookInTheModelsFolder) {
    test::TemporaryDirectory dir;
    // Both the value and whether the variable is set are saved, because an empty value and an
    // unset variable are restored differently.
    const QByteArray saved = qgetenv("ALIGNETTA_MODELS_DIR");
    const bool wasSet = qEnvironmentVariableIsSet("ALIGNETTA_MODELS_DIR");
    qputenv("ALIGNETTA_MODELS_DIR", dir.path().toUtf8());
    testing::internal::CaptureStdout();
    MoveNetThunderDetector thunder;
    MoveNetLightningDetector lightning;
    const std::string printed = testing::internal::GetCapturedStdout();
    // The variable is restored before any check, so later tests in this process see the original
    // models folder. The printed paths show it is read at construction.
    if (wasSet) qputenv("ALIGNETTA_MODELS_DIR", saved);
    else qunsetenv("ALIGNETTA_MODELS_DIR");

    const std::string folder = dir.path().toStdString();
    // The lines appear in construction order: Thunder first, then Lightning.
    EXPECT_EQ(printed, "[MoveNetDetectorCore] ERROR: " + folder + "/movenet_thunder.onnx not found\n"
                       "[MoveNetDetectorCore] ERROR: " + folder + "/movenet_lightning.onnx not found\n");
    EXPECT_FALSE(thunder.isAvailable());
    EXPECT_FALSE(lightning.isAvailable());
    EXPECT_TRUE(thunder.detect(PixelBuffer::create(64, 48)).empty());
}

// Two ways loading fails: a file of plain text at dimension 256, and a model file at dimension 16.
// Only the common prefix of the error line is checked.
TEST(MoveNetUnavailable, UnloadableOrMismatchedModelsAreNotUsed) {
    test::TemporaryDirectory dir;
    QFile garbage(dir.filePath("movenet_thunder.onnx"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("not a model");
    garbage.close();

    struct Case {
        std::string path;
        int dimension;
    };
    for (const Case& c : {Case{garbage.fileName().toStdString(), 256}, Case{kHeadlessModel, 16}}) {
        testing::internal::CaptureStdout();
        MoveNetDetectorCore core("movenet_thunder", c.dimension, c.path);
        const std::string printed = testing::internal::GetCapturedStdout();
        // rfind with a start position of 0 returns 0 only when the output begins with the prefix.
        EXPECT_EQ(printed.rfind("[MoveNetDetectorCore] ERROR loading movenet_thunder: ", 0), 0u) << printed;
        EXPECT_FALSE(core.isAvailable());
        EXPECT_TRUE(core.detect(PixelBuffer::create(32, 32)).empty());
    }
}

// The right input but none of the four output maps: never detecting would go
// unnoticed, so the model is refused at load with a line saying what it lacks.
TEST(MoveNetUnavailable, ModelWithoutTheHeadOutputsIsUnavailable) {
    // The model's name, "headless", appears in the message, and the four missing outputs are
    // listed in a fixed order.
    testing::internal::CaptureStdout();
    MoveNetDetectorCore core("headless", 8, kHeadlessModel);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[MoveNetDetectorCore] ERROR loading headless: the model lacks the output maps \"heatmaps\", "
              "\"centers\", \"regression\", \"offsets\"\n");
    EXPECT_FALSE(core.isAvailable());
    EXPECT_TRUE(core.detect(PixelBuffer::create(40, 30)).empty());
}
