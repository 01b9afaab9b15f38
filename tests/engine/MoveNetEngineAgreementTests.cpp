// The XNNPACK engine against OpenCV DNN on the prepared MoveNet models: the
// same photo must give the same keypoints and scores, whatever the thread
// count. A wrong resize grid (legacy or corner-aligned instead of
// half-pixel) or a wrong padding side moves keypoints far beyond the bound.
#include "engine/MoveNetDetector.h"

#include "PhotoFrames.h"

#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using namespace alignetta;

namespace {

// Largest allowed absolute difference between matching raw output values of the two engines.
constexpr float kTolerance = 2e-4f;

std::string modelPath(const char* resource) {
    return (paths::modelsDirectory() + "/" + resource + ".onnx").toStdString();
}

struct ModelCase {
    const char* resource;
    int dimension;
};

// Both prepared MoveNet variants, each with the input side its detector is built for.
constexpr ModelCase kModels[] = {
    {MoveNetThunderDetector::resourceName, MoveNetThunderDetector::inputDimension},
    {MoveNetLightningDetector::resourceName, MoveNetLightningDetector::inputDimension},
};

// Restores the process-wide thread count after each case.
class EngineAgreement : public ::testing::Test {
protected:
    void SetUp() override {
        for (const ModelCase& model : kModels) {
            ASSERT_TRUE(std::filesystem::exists(modelPath(model.resource)))
                << "prepared model missing: " << modelPath(model.resource) << " (run scripts/prepare-models.sh)";
        }
        ASSERT_FALSE(test::photoFrame("astronaut.png").isNull()) << "install python3-imageio";
        // The thread count is process-wide, so it is saved here and restored in TearDown;
        // otherwise the 4-thread runs would carry into later tests.
        threadsBefore_ = InferenceModel::threadCount();
    }
    void TearDown() override { InferenceModel::setThreadCount(threadsBefore_); }

private:
    int threadsBefore_ = 1;
};

}  // namespace

TEST_F(EngineAgreement, XnnpackKeypointsAndScoresMatchOpenCVOnBothPhotos) {
    for (const ModelCase& model : kModels) {
        MoveNetDetectorCore openCV(model.resource, model.dimension, modelPath(model.resource), InferenceEngine::openCV);
        MoveNetDetectorCore xnnpack(model.resource, model.dimension, modelPath(model.resource),
                                    InferenceEngine::xnnpack);
        ASSERT_TRUE(openCV.isAvailable());
        ASSERT_TRUE(xnnpack.isAvailable()) << model.resource << " did not build on XNNPACK";
        ASSERT_EQ(xnnpack.engine(), InferenceEngine::xnnpack);
        ASSERT_EQ(openCV.engine(), InferenceEngine::openCV);
        for (const char* photo : {"astronaut.png", "chelsea.png"}) {
            const PixelBuffer frame = test::photoFrame(photo);
            ASSERT_FALSE(frame.isNull()) << photo;
            // The OpenCV run at one thread is the reference for both XNNPACK thread counts.
            InferenceModel::setThreadCount(1);
            openCV.detect(frame);
            // A plain auto makes a copy, so the reference does not depend on any later use of the
            // OpenCV detector.
            const auto expected = openCV.lastOutput();
            for (int threads : {1, 4}) {
                InferenceModel::setThreadCount(threads);
                const auto joints = xnnpack.detect(frame);
                const auto& actual = xnnpack.lastOutput();
                // Worst absolute difference over every raw output value, not only over the kept
                // joints.
                float worst = 0;
                for (std::size_t i = 0; i < expected.size(); ++i) {
                    worst = std::max(worst, std::abs(actual[i] - expected[i]));
                }
                EXPECT_LE(worst, kTolerance) << model.resource << " on " << photo << " with " << threads << " threads";
                // The joint count must also equal the count decoded from the reference output.
                EXPECT_EQ(joints.size(), MoveNetDetectorCore::decodeKeypoints(expected.data()).size());
            }
        }
    }
}

TEST_F(EngineAgreement, DetectorsRunOnXnnpackByDefault) {
    // Default-constructed detectors must choose XNNPACK on their own.
    MoveNetThunderDetector thunder;
    MoveNetLightningDetector lightning;
    EXPECT_EQ(thunder.core().engine(), InferenceEngine::xnnpack);
    EXPECT_EQ(lightning.core().engine(), InferenceEngine::xnnpack);
}
