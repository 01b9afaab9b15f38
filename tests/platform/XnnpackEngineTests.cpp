// The XNNPACK engine against OpenCV DNN on small graphs with every operator
// and layout case the builder takes (data/make_xnnpack_graphs.py), and the
// fallback to OpenCV for a graph it does not take.
#include "platform/InferenceModel.h"
#include "platform/XnnpackEngine.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <cmath>

using namespace alignetta;

namespace {

// Paths are built under the directory the build passes in as ALIGNETTA_TEST_DATA_DIR, where the
// .onnx graphs the tests name are kept.
std::string dataFile(const std::string& name) { return std::string(ALIGNETTA_TEST_DATA_DIR) + "/" + name; }

// A 1x10x12x3 channels-last float image filled uniformly in [0, 255) from a fixed seed, so both
// engines and every run see the same values.
cv::Mat randomImage() {
    const int shape[] = {1, 10, 12, 3};
    cv::Mat image(4, shape, CV_32F);
    cv::RNG rng(28);
    rng.fill(image, cv::RNG::UNIFORM, 0.0f, 255.0f);
    return image;
}

// The largest difference between an NCHW tensor and the same tensor stored
// NCHW or NHWC.
float worstDifference(const cv::Mat& nchw, const cv::Mat& other, bool otherChannelsLast) {
    const int n = nchw.size[0], c = nchw.size[1], h = nchw.size[2], w = nchw.size[3];
    const float* a = nchw.ptr<float>();
    const float* b = other.ptr<float>();
    float worst = 0;
    for (int i = 0; i < n; ++i)
        for (int ch = 0; ch < c; ++ch)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Both tensors are read as flat floats. For C = 6, H = 7 and W = 9, channel 2,
                    // row 1, column 3 sits at index (2 * 7 + 1) * 9 + 3 = 138 in NCHW and at (1 *
                    // 9 + 3) * 6 + 2 = 74 in NHWC.
                    const float expected = a[((i * c + ch) * h + y) * w + x];
                    const float actual = otherChannelsLast ? b[((i * h + y) * w + x) * c + ch]
                                                           : b[((i * c + ch) * h + y) * w + x];
                    worst = std::max(worst, std::abs(expected - actual));
                }
    return worst;
}

// Saves the global inference thread count on construction and puts it back on destruction, so a
// test that changes the count, even one stopped by a failed ASSERT, leaves later tests with the
// count it found.
class ThreadCountGuard {
public:
    ThreadCountGuard() : before_(InferenceModel::threadCount()) {}
    ~ThreadCountGuard() { InferenceModel::setThreadCount(before_); }

private:
    int before_;
};

}  // namespace

TEST(XnnpackEngine, MatchesOpenCVForEveryResizeGridAndThreadCount) {
    ASSERT_TRUE(XnnpackEngine::isSupported());
    ThreadCountGuard guard;
    const cv::Mat image = randomImage();
    for (const char* mode : {"half_pixel", "align_corners", "asymmetric"}) {
        const std::string path = dataFile(std::string("layout_") + mode + ".onnx");
        auto reference = InferenceModel::load(path, InferenceEngine::openCV);
        // The XNNPACK load is forced, so a refusal throws instead of falling back to the OpenCV
        // engine the reference uses.
        auto model = InferenceModel::load(path, InferenceEngine::xnnpack);
        ASSERT_EQ(model->engine(), InferenceEngine::xnnpack);
        // XNNPACK hands outputs back channels-last while OpenCV keeps NCHW, which is why both
        // outputs are compared with otherChannelsLast set to true.
        EXPECT_TRUE(model->outputIsChannelsLast("probabilities"));
        EXPECT_FALSE(reference->outputIsChannelsLast("probabilities"));

        const std::vector<std::string> names{"probabilities", "features"};
        std::vector<cv::Mat> expected, actual;
        reference->setInput("image", image);
        // The reference runs once, since its outputs are compared against every thread count.
        reference->run(names, expected);
        // Going back to one thread after three checks that changing the count between runs of the
        // same loaded model still matches the reference.
        for (int threads : {1, 3, 1}) {
            InferenceModel::setThreadCount(threads);
            model->setInput("image", image);
            model->run(names, actual);
            ASSERT_EQ(actual.size(), 2u);
            ASSERT_EQ(actual[0].size[1], 7);  // [1, 7, 9, 6]: NHWC
            ASSERT_EQ(actual[0].size[3], 6);
            for (std::size_t i = 0; i < names.size(); ++i) {
                EXPECT_LE(worstDifference(expected[i], actual[i], true), 1e-5f)
                    << names[i] << " with " << mode << " on " << threads << " threads";
            }
        }
    }
}

TEST(XnnpackEngine, GraphsItCannotTakeFallBackToOpenCVWithOneLogLine) {
    const std::string path = dataFile("unknown_op.onnx");
    {
        test::LogCapture log("Inference");
        // With no engine given, a graph holding an operator XNNPACK cannot take falls back to
        // OpenCV and logs exactly one line naming the file and the operator.
        auto model = InferenceModel::load(path);
        EXPECT_EQ(model->engine(), InferenceEngine::openCV);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].second, "Running unknown_op.onnx on OpenCV DNN: operator MaxPool");

        const int shape[] = {1, 8, 8, 3};
        cv::Mat image(4, shape, CV_32F, cv::Scalar(1.0f));
        model->setInput("image", image);
        std::vector<cv::Mat> outputs;
        // The fallback model still runs: a 1x8x8x3 input of ones gives a 48-element output.
        model->run({"pooled"}, outputs);
        EXPECT_EQ(outputs[0].total(), 48u);
    }
}

TEST(XnnpackEngine, ForcedXnnpackSaysWhyItRefusesAGraph) {
    struct Case {
        const char* file;
        const char* reason;
    };
    // When XNNPACK is forced there is no fallback: each refused graph throws loadFailed, and its
    // detail must contain the listed reason.
    for (const Case& c : {Case{"unknown_op.onnx", "operator MaxPool"},
                          Case{"large_kernel.onnx", "Conv kernel larger than its padded input"},
                          Case{"huge_input.onnx", "input image is too large"}}) {
        try {
            InferenceModel::load(dataFile(c.file), InferenceEngine::xnnpack);
            ADD_FAILURE() << "XNNPACK took " << c.file;
        } catch (const InferenceModelError& error) {
            EXPECT_EQ(error.code(), InferenceModelError::Code::loadFailed) << c.file;
            EXPECT_NE(error.detail().find(c.reason), std::string::npos) << error.detail();
        }
    }
}

TEST(XnnpackEngine, EnvironmentKeepsAutomaticModelsOnOpenCVWithoutALogLine) {
    // The variable steers only loads that leave the engine open, and it is cleared right after the
    // loads so it does not stay set for later tests.
    qputenv("ALIGNETTA_INFERENCE_ENGINE", "opencv");
    test::LogCapture log("Inference");
    auto automatic = InferenceModel::load(dataFile("layout_half_pixel.onnx"));
    auto forced = InferenceModel::load(dataFile("layout_half_pixel.onnx"), InferenceEngine::xnnpack);
    qunsetenv("ALIGNETTA_INFERENCE_ENGINE");
    EXPECT_EQ(automatic->engine(), InferenceEngine::openCV);
    EXPECT_EQ(forced->engine(), InferenceEngine::xnnpack);
    // Choosing OpenCV through the environment is not a fallback, so nothing is logged.
    EXPECT_TRUE(log.lines().empty());
}

TEST(XnnpackEngine, WrongInputSizesAreRefused) {
    auto model = InferenceModel::load(dataFile("layout_half_pixel.onnx"), InferenceEngine::xnnpack);
    // One column short of the 1x10x12x3 input the graph takes; the refusal comes from setInput,
    // before any run.
    const int shape[] = {1, 10, 11, 3};
    const cv::Mat small(4, shape, CV_32F, cv::Scalar(0));
    try {
        model->setInput("image", small);
        ADD_FAILURE() << "a smaller tensor was accepted";
    } catch (const InferenceModelError& error) {
        EXPECT_EQ(error.code(), InferenceModelError::Code::unknownInput);
    }
}
