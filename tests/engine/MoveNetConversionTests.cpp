// The converted ONNX models plus our head decoding must reproduce the original
// TensorFlow.js graphs' keypoints (data/make_reference_keypoints.py) on the
// same inputs.
#include "engine/MoveNetDetector.h"

#include "platform/Paths.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace alignetta;

namespace {

// One reference row: y, x and score as listed in the reference file.
struct Reference {
    float y, x, score;
};

// Reads lines of model name, keypoint index, y, x and score, skipping blank lines and # comments.
// The index is read but unused; rows are appended in file order, so position in each vector must
// match the keypoint index. A missing file yields an empty table.
std::map<std::string, std::vector<Reference>> readReference() {
    std::map<std::string, std::vector<Reference>> table;
    std::ifstream file(std::string(ALIGNETTA_TEST_DATA_DIR) + "/movenet_reference_keypoints.txt");
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string model;
        int k = 0;
        Reference r{};
        fields >> model >> k >> r.y >> r.x >> r.score;
        table[model].push_back(r);
    }
    return table;
}

// RGB floats of photo[top:top+2n:2, left:left+2n:2], as [1, n, n, 3].
cv::Mat subsampledInput(const cv::Mat& bgr, int top, int left, int n) {
    // NHWC tensor of unnormalised 0-255 values. OpenCV loads pixels as BGR, so the channels are
    // reversed into RGB. Taking every second pixel covers a 2n-by-2n region from (top, left), e.g.
    // 384 pixels for the 192 input.
    const int shape[] = {1, n, n, 3};
    cv::Mat tensor(4, shape, CV_32F);
    float* out = tensor.ptr<float>();
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x, out += 3) {
            const cv::Vec3b pixel = bgr.at<cv::Vec3b>(top + 2 * y, left + 2 * x);
            out[0] = pixel[2];
            out[1] = pixel[1];
            out[2] = pixel[0];
        }
    }
    return tensor;
}

}  // namespace

TEST(MoveNetConversion, MatchesTheOriginalGraphOnTheAstronaut) {
    const auto reference = readReference();
    const cv::Mat photo = cv::imread(std::string(ALIGNETTA_IMAGEIO_IMAGES) + "/astronaut.png", cv::IMREAD_COLOR);
    ASSERT_FALSE(photo.empty()) << "astronaut.png from python3-imageio is missing";

    struct Case {
        const char* model;
        int side, top, left;
    };
    // Thunder reads the top-left 512 pixels at half resolution; lightning reads 384 pixels
    // starting 64 in from the top and left.
    for (const Case& c : {Case{"movenet_thunder", 256, 0, 0}, Case{"movenet_lightning", 192, 64, 64}}) {
        const std::string path = (paths::modelsDirectory() + "/" + c.model + ".onnx").toStdString();
        ASSERT_TRUE(std::filesystem::exists(path)) << "prepared model missing: " << path
                                                   << " (run scripts/prepare-models.sh)";
        ASSERT_EQ(reference.at(c.model).size(), 17u);

        auto model = InferenceModel::load(path);
        const cv::Mat input = subsampledInput(photo, c.top, c.left, c.side);
        model->setInput("input", input);
        std::vector<cv::Mat> heads;
        model->run({"heatmaps", "centers", "regression", "offsets"}, heads);
        std::array<float, 51> identity{};
        // The heads form a grid a quarter of the input side: 64 cells for thunder and 48 for
        // lightning. The layout flag tells the decoder whether the heads are channels-last.
        // decodeHeads fills y, x and score for all 17 keypoints.
        MoveNetDetectorCore::decodeHeads(
            {heads[0].ptr<float>(), heads[1].ptr<float>(), heads[2].ptr<float>(), heads[3].ptr<float>(), c.side / 4,
             model->outputIsChannelsLast("heatmaps")},
            identity.data());

        for (int k = 0; k < 17; ++k) {
            const Reference& r = reference.at(c.model)[k];
            // The original scales by a half-precision 1 / H, hence the position tolerance.
            EXPECT_NEAR(identity[k * 3 + 0], r.y, 1e-3) << c.model << " keypoint " << k;
            EXPECT_NEAR(identity[k * 3 + 1], r.x, 1e-3) << c.model << " keypoint " << k;
            EXPECT_NEAR(identity[k * 3 + 2], r.score, 1e-4) << c.model << " keypoint " << k;
        }
    }
}
