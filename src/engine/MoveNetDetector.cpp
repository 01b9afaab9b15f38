/*
 * Loads, runs and decodes single-person MoveNet models. The core loads an ONNX model and accepts
 * it only with the expected input shape and all four output heads. detect crops the frame's centre
 * square into a pooled buffer, writes RGB floats into a reused input tensor, and runs the model.
 * decodeHeads then picks the person centre, and for each keypoint the heatmap cell nearest its
 * regressed position, refined by offsets. decodeKeypoints keeps the head and shoulder rows, and
 * mapToFrame converts crop fractions into whole-frame fractions. sharedCore keys cores by path and
 * input size, so every detector of one model uses the same core and its reused buffers.
 */
#include "engine/MoveNetDetector.h"

#include "engine/DiagnosticLine.h"
#include "platform/Paths.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

namespace alignetta {

namespace {

// MoveNet keypoints 0..6 and the joints they become; 7..16 are not used.
constexpr TrackedJoint::Kind kKeypointTable[] = {
    TrackedJoint::Kind::nose,         TrackedJoint::Kind::leftEye,      TrackedJoint::Kind::rightEye,
    TrackedJoint::Kind::leftEar,      TrackedJoint::Kind::rightEar,     TrackedJoint::Kind::leftShoulder,
    TrackedJoint::Kind::rightShoulder,
};

// This order fixes the indices of outputs_ and of kHeadChannels in detect: heatmaps 0, centers 1,
// regression 2, offsets 3.
constexpr const char* kHeadNames[] = {"heatmaps", "centers", "regression", "offsets"};
// 17 heatmaps, one for each keypoint, one centre map, and a dy, dx pair for each keypoint in
// regression and offsets.
constexpr int kHeadChannels[] = {17, 1, 34, 34};

// Added to cell distances before weighting a map by their inverse, as the
// original post-processing does, so that the nearest cell does not win by
// distance alone.
constexpr float kDistanceBias = 1.8f;

// One channel of a head map, read in the map's own layout.
struct Channel {
    // For NHWC maps this points at map + channel, and for NCHW maps at the channel's whole plane.
    const float* first;  // the channel's value at cell 0
    // The channel count for channels-last maps, and 1 for planar maps.
    int stride;          // between neighbouring cells
    float operator[](int cell) const { return first[cell * stride]; }
};

// With 34 channels, channel 5 at cell 10 is map[5 + 10·34] channels-last, or map[5·cells + 10]
// planar.
Channel channel(const float* map, int channels, int index, int cells, bool channelsLast) {
    return channelsLast ? Channel{map + index, channels} : Channel{map + index * cells, 1};
}

// Index of the first maximum of map[i] / (distance of cell i to (cy, cx) + bias).
int weightedArgMax(Channel map, int side, float cy, float cx) {
    int best = 0;
    float bestValue = -std::numeric_limits<float>::infinity();
    for (int y = 0; y < side; ++y) {
        const float dy = static_cast<float>(y) - cy;
        for (int x = 0; x < side; ++x) {
            const float dx = static_cast<float>(x) - cx;
            const float value = map[y * side + x] / (std::sqrt(dy * dy + dx * dx) + kDistanceBias);
            // Strict > keeps the first of equal maxima, and a map that is all NaN yields cell 0.
            // As an example, 0.9 at distance 3 scores 0.9/4.8 ≈ 0.19, while 0.5 at distance 0
            // scores 0.5/1.8 ≈ 0.28, so the nearer weaker cell wins.
            if (value > bestValue) {
                bestValue = value;
                best = y * side + x;
            }
        }
    }
    return best;
}

}  // namespace

const char* MoveNetError::what() const noexcept {
    switch (code_) {
    case Code::resizeFailed: return "resizeFailed";
    case Code::pixelBufferLockFailed: return "pixelBufferLockFailed";
    case Code::inputArrayUnavailable: return "inputArrayUnavailable";
    }
    // Reached only for a Code value outside the three enumerators.
    return "MoveNetError";
}

namespace {
std::string modelPathOf(const std::string& resourceName) {
    return paths::onnxModelPath(QString::fromStdString(resourceName));
}
}  // namespace

MoveNetDetectorCore::MoveNetDetectorCore(std::string resourceName, int inputDimension)
    : MoveNetDetectorCore(resourceName, inputDimension, modelPathOf(resourceName)) {}

std::shared_ptr<SharedModel<MoveNetDetectorCore>> MoveNetDetector::sharedCore(const char* resourceName,
                                                                              int inputDimension,
                                                                              std::string modelPath) {
    // An empty path falls back to the models folder. Including the dimension in the key, as in
    // path#192, gives the same file at another input size a core of its own.
    const std::string path = modelPath.empty() ? modelPathOf(resourceName) : std::move(modelPath);
    return SharedModel<MoveNetDetectorCore>::forKey(path + '#' + std::to_string(inputDimension), [&] {
        return std::make_unique<MoveNetDetectorCore>(resourceName, inputDimension, path);
    });
}

MoveNetDetectorCore::MoveNetDetectorCore(std::string resourceName, int inputDimension, std::string modelPath,
                                         InferenceEngine engine)
    : resourceName_(std::move(resourceName)),
      inputDimension_(inputDimension),
      modelPath_(std::move(modelPath)),
      pixelBufferPool_(inputDimension, inputDimension, 2) {
    // With a non-positive dimension the scratch tensor stays empty, and detect reports
    // inputArrayUnavailable.
    if (inputDimension_ > 0) {
        const int shape[] = {1, inputDimension_, inputDimension_, 3};
        float32Scratch_.create(4, shape, CV_32F);
        float32Scratch_.setTo(0);
    }
    load(engine);
}

void MoveNetDetectorCore::load(InferenceEngine engine) {
    try {
        // Only InferenceModelError is caught here. Each failure prints one line and leaves
        // isAvailable_ false.
        model_ = InferenceModel::load(modelPath_, engine);
    } catch (const InferenceModelError& error) {
        if (error.code() == InferenceModelError::Code::fileNotFound) {
            printDiagnosticLine("[MoveNetDetectorCore] ERROR: " + modelPath_ + " not found");
        } else {
            printDiagnosticLine("[MoveNetDetectorCore] ERROR loading " + resourceName_ + ": " + error.what());
        }
        return;
    }
    const TensorInfo* input = model_->input("input");
    const std::vector<std::int64_t> expected = {1, inputDimension_, inputDimension_, 3};
    // The match must be exact: N = 192 requires [1, 192, 192, 3].
    if (!input || input->shape != expected) {
        printDiagnosticLine("[MoveNetDetectorCore] ERROR loading " + resourceName_ +
                  ": the model has no float input \"input\" of shape [1, N, N, 3] with N = " +
                  std::to_string(inputDimension_));
        model_.reset();
        return;
    }
    // Without all four heads the model could never detect anything: refuse
    // it here rather than run it for nothing.
    std::string missing;
    for (const char* name : kHeadNames) {
        if (model_->output(name)) continue;
        // Collects every missing head, such as "centers", "offsets", so a single line reports all
        // of them.
        missing += (missing.empty() ? "\"" : ", \"") + std::string(name) + "\"";
    }
    if (!missing.empty()) {
        printDiagnosticLine("[MoveNetDetectorCore] ERROR loading " + resourceName_ +
                            ": the model lacks the output maps " + missing);
        model_.reset();
        return;
    }
    // Set only after every check, so model_ is non-null whenever this is true.
    isAvailable_ = true;
}

std::vector<TrackedJoint> MoveNetDetectorCore::detect(const PixelBuffer& frame) {
    // An unavailable model returns before the frame is examined, so a null frame is not reported
    // in that case.
    if (!isAvailable_) return {};
    if (frame.isNull()) throw MoveNetError(MoveNetError::Code::pixelBufferLockFailed);

    const int n = inputDimension_;

    PixelBuffer square = pixelBufferPool_.take();
    if (square.isNull()) throw MoveNetError(MoveNetError::Code::resizeFailed);
    renderCentreSquare(frame, square);

    if (float32Scratch_.empty()) throw MoveNetError(MoveNetError::Code::inputArrayUnavailable);
    if (!square.data()) throw MoveNetError(MoveNetError::Code::pixelBufferLockFailed);
    convertToRGBFloats(square, float32Scratch_.ptr<float>());

    // The scratch tensor is the model input itself and is overwritten on every call, one reason
    // detect must not overlap itself.
    model_->setInput("input", float32Scratch_);
    // Built once, in kHeadNames order, so outputs_[i] lines up with kHeadChannels[i].
    static const std::vector<std::string> headNames(std::begin(kHeadNames), std::end(kHeadNames));
    model_->run(headNames, outputs_);

    // The maps have a quarter of the input side: N = 192 gives 48 × 48 = 2304 cells, so heatmaps
    // must hold 17 × 2304 floats. On a mismatch the result is empty and identity_ keeps its
    // previous values.
    const int cells = (n / 4) * (n / 4);
    for (int i = 0; i < 4; ++i) {
        if (outputs_[i].depth() != CV_32F || outputs_[i].total() != static_cast<size_t>(kHeadChannels[i] * cells)) {
            return {};
        }
    }
    MoveNetHeads heads;
    heads.heatmaps = outputs_[0].ptr<float>();
    heads.centers = outputs_[1].ptr<float>();
    heads.regression = outputs_[2].ptr<float>();
    heads.offsets = outputs_[3].ptr<float>();
    heads.side = n / 4;
    // The layout is read from the heatmaps output and used for all four heads.
    heads.channelsLast = model_->outputIsChannelsLast(kHeadNames[0]);
    decodeHeads(heads, identity_.data());
    return mapToFrame(decodeKeypoints(identity_.data()), frame.width(), frame.height());
}

// As an example, 1920×1080 into 192: side = 1080, x0 = 420, y0 = 0, 1/scale = 5.625, so
// destination column 0 samples source x = 2.8125 − 0.5 + 420 = 422.3125.
void MoveNetDetectorCore::renderCentreSquare(const PixelBuffer& frame, PixelBuffer& square) {
    const double side = std::min(frame.width(), frame.height());
    const double x0 = (frame.width() - side) * 0.5;
    const double y0 = (frame.height() - side) * 0.5;
    const double scale = square.width() / side;
    // Destination pixel centres map back into the crop:
    // src = (dst + 0.5) / scale - 0.5 + origin.
    const cv::Matx23d inverse(1.0 / scale, 0.0, 0.5 / scale - 0.5 + x0,  //
                              0.0, 1.0 / scale, 0.5 / scale - 0.5 + y0);
    cv::Mat destination = square.mat();
    // The matrix maps destination to source, which is what WARP_INVERSE_MAP expects. Samples
    // outside the frame repeat the edge pixels.
    cv::warpAffine(frame.mat(), destination, inverse, destination.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                   cv::BORDER_REPLICATE);
}

void MoveNetDetectorCore::decodeHeads(const MoveNetHeads& heads, float* identity) {
    const int side = heads.side;
    const int cells = side * side;
    // Centre choice is weighted toward the map's middle: 24 on a 48-cell side.
    const float middle = static_cast<float>(side) / 2.0f;
    const bool last = heads.channelsLast;
    const auto regression = [&](int index) { return channel(heads.regression, kHeadChannels[2], index, cells, last); };
    const auto offsets = [&](int index) { return channel(heads.offsets, kHeadChannels[3], index, cells, last); };

    const int centre = weightedArgMax(channel(heads.centers, 1, 0, cells, last), side, middle, middle);
    // The flat index becomes row and column: cell 1000 on side 48 gives row 20, column 40.
    const int centreY = centre / side;
    const int centreX = centre % side;

    for (int k = 0; k < keypointCount; ++k) {
        // The regression maps are read only at the chosen centre cell and give each keypoint's
        // displacement from it in cells.
        const float regressedY = static_cast<float>(centreY) + regression(2 * k)[centre];
        const float regressedX = static_cast<float>(centreX) + regression(2 * k + 1)[centre];
        const Channel heatmap = channel(heads.heatmaps, keypointCount, k, cells, last);
        const int cell = weightedArgMax(heatmap, side, regressedY, regressedX);
        const float offsetY = offsets(2 * k)[cell];
        const float offsetX = offsets(2 * k + 1)[cell];
        // Cell plus offset, divided by the side, gives a fraction: row 20 with offset 0.3 gives
        // 20.3/48 ≈ 0.423.
        identity[k * 3 + 0] = (static_cast<float>(cell / side) + offsetY) / static_cast<float>(side);
        identity[k * 3 + 1] = (static_cast<float>(cell % side) + offsetX) / static_cast<float>(side);
        // The raw heatmap value, not the distance-weighted value used to choose the cell.
        identity[k * 3 + 2] = heatmap[cell];
    }
}

std::vector<TrackedJoint> MoveNetDetectorCore::decodeKeypoints(const float* identity) {
    std::vector<TrackedJoint> joints;
    joints.reserve(std::size(kKeypointTable));
    // Only the first seven of the seventeen rows are read. The rest are ignored here.
    for (std::size_t k = 0; k < std::size(kKeypointTable); ++k) {
        const double y = identity[k * 3 + 0];
        const double x = identity[k * 3 + 1];
        const double score = identity[k * 3 + 2];
        // A NaN score fails the test. z keeps its default.
        if (score >= scoreThreshold) {
            TrackedJoint joint;
            joint.kind = kKeypointTable[k];
            joint.x = x;
            joint.y = 1.0 - y;
            joint.confidence = score;
            joints.push_back(joint);
        }
    }
    return joints;
}

std::vector<TrackedJoint> MoveNetDetectorCore::mapToFrame(std::vector<TrackedJoint> joints, int frameWidth,
                                                          int frameHeight) {
    const double width = frameWidth;
    const double height = frameHeight;
    // Crop fractions scale by the square's side and shift by its margin. On 1920×1080, x 0 becomes
    // 420/1920 ≈ 0.219 and x 0.5 stays 0.5. The crop is centred, so the same y0 holds for y
    // counted from the bottom.
    const double side = std::min(width, height);
    const double x0 = (width - side) * 0.5;
    const double y0 = (height - side) * 0.5;
    for (auto& joint : joints) {
        joint.x = (joint.x * side + x0) / width;
        joint.y = (joint.y * side + y0) / height;
    }
    return joints;
}

void MoveNetDetectorCore::convertToRGBFloats(const PixelBuffer& square, float* destination) {
    const int width = square.width();
    for (int y = 0; y < square.height(); ++y) {
        const std::uint8_t* pixel = square.row(y);
        // Each source pixel is 4 bytes and each destination pixel 3 floats. Reading through row(y)
        // skips any row padding, while the destination stays contiguous.
        for (int x = 0; x < width; ++x, pixel += 4, destination += 3) {
            // BGRA byte order: R is byte 2 and B is byte 0. Alpha is dropped, and values are left
            // at 0..255 with no normalising.
            destination[0] = pixel[2];
            destination[1] = pixel[1];
            destination[2] = pixel[0];
        }
    }
}

}  // namespace alignetta
