#pragma once

#include "engine/PoseDetector.h"
#include "platform/InferenceModel.h"
#include "platform/PixelBuffer.h"
#include "platform/SharedModel.h"

#include <array>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace alignetta {

class MoveNetError : public std::exception {
public:
    enum class Code { resizeFailed, pixelBufferLockFailed, inputArrayUnavailable };
    explicit MoveNetError(Code code) : code_(code) {}
    Code code() const { return code_; }
    // The case name, e.g. "resizeFailed".
    const char* what() const noexcept override;

private:
    Code code_;
};

// The four head maps of the converted MoveNet graph with side `side` (a
// quarter of the input side): heatmaps 17 channels, centers 1, regression and
// offsets 34 each (dy, dx per keypoint). NCHW as the graph declares them, or
// NHWC (channelsLast) as XNNPACK computes them.
struct MoveNetHeads {
    const float* heatmaps = nullptr;
    const float* centers = nullptr;
    const float* regression = nullptr;
    const float* offsets = nullptr;
    int side = 0;
    bool channelsLast = false;
};

// Runs a single-person MoveNet model on the centre square of a frame and keeps
// the head and shoulder keypoints. One instance per owner; detect is not
// reentrant (it reuses its buffers), so call it from one serial queue.
class MoveNetDetectorCore {
public:
    static constexpr int keypointCount = 17;
    static constexpr double scoreThreshold = 0.1;

    // Loads <resourceName>.onnx from the first models folder holding it (paths::modelPath).
    MoveNetDetectorCore(std::string resourceName, int inputDimension);
    // Loads the model at modelPath. Never throws: a missing or unloadable model,
    // or one without the input or the four output maps detection reads, prints
    // one line on standard output and leaves isAvailable() false.
    // engine picks the inference engine (comparisons and benchmarks).
    MoveNetDetectorCore(std::string resourceName, int inputDimension, std::string modelPath,
                        InferenceEngine engine = InferenceEngine::automatic);

    bool isAvailable() const { return isAvailable_; }
    int inputDimension() const { return inputDimension_; }
    const std::string& resourceName() const { return resourceName_; }
    const std::string& modelPath() const { return modelPath_; }
    // The engine the loaded model runs on (openCV when unavailable).
    InferenceEngine engine() const { return model_ ? model_->engine() : InferenceEngine::openCV; }

    // The joints of one frame in whole-frame coordinates, in keypoint-table
    // order, only those with score >= 0.1. Throws MoveNetError or
    // InferenceModelError; an unavailable model gives an empty list.
    std::vector<TrackedJoint> detect(const PixelBuffer& frame);

    // Keypoint-table rows of an output in the [1, 1, 17, 3] layout (y from the
    // top, x, score; fractions of the model's square) -> joints in crop
    // coordinates with the origin at the bottom left.
    static std::vector<TrackedJoint> decodeKeypoints(const float* identity);
    // Crop coordinates -> whole-frame coordinates for a W x H frame.
    static std::vector<TrackedJoint> mapToFrame(std::vector<TrackedJoint> joints, int frameWidth, int frameHeight);
    // The single-pose post-processing: picks the person centre, then each
    // keypoint near it, and writes the [1, 1, 17, 3] layout into identity.
    static void decodeHeads(const MoveNetHeads& heads, float* identity);
    // Renders the centre square of the frame (side min(W, H)) scaled to the
    // square buffer's size, bilinear, top row first. Both must be non-null.
    static void renderCentreSquare(const PixelBuffer& frame, PixelBuffer& square);
    // BGRA bytes of an N x N buffer (any bytes per row) -> interleaved RGB
    // floats 0..255, top row first.
    static void convertToRGBFloats(const PixelBuffer& square, float* destination);

    // The [1, 1, 17, 3] values of the last successful detect.
    const std::array<float, keypointCount * 3>& lastOutput() const { return identity_; }

private:
    void load(InferenceEngine engine);

    std::string resourceName_;
    int inputDimension_;
    std::string modelPath_;
    std::unique_ptr<InferenceModel> model_;
    PixelBufferPool pixelBufferPool_;
    cv::Mat float32Scratch_;  // [1, N, N, 3], the model input itself
    std::vector<cv::Mat> outputs_;
    std::array<float, keypointCount * 3> identity_{};
    bool isAvailable_ = false;
};

// A PoseDetector over the process's one core for its model (fixed by the
// subclass): every detector of a model shares it, and their detections take
// turns.
class MoveNetDetector : public PoseDetector {
public:
    bool isAvailable() const override { return core_->loaded().isAvailable(); }
    std::vector<TrackedJoint> detect(const PixelBuffer& frame) override {
        return core_->use([&frame](MoveNetDetectorCore& core) { return core.detect(frame); });
    }
    const MoveNetDetectorCore& core() const { return core_->loaded(); }

    // The core of the model at modelPath (empty: in the models folder),
    // shared by all its users.
    static std::shared_ptr<SharedModel<MoveNetDetectorCore>> sharedCore(const char* resourceName, int inputDimension,
                                                                        std::string modelPath = {});

protected:
    MoveNetDetector(const char* resourceName, int inputDimension)
        : core_(sharedCore(resourceName, inputDimension)) {}

private:
    std::shared_ptr<SharedModel<MoveNetDetectorCore>> core_;
};

class MoveNetThunderDetector : public MoveNetDetector {
public:
    static constexpr const char* resourceName = "movenet_thunder";
    static constexpr int inputDimension = 256;
    MoveNetThunderDetector() : MoveNetDetector(resourceName, inputDimension) {}
};

class MoveNetLightningDetector : public MoveNetDetector {
public:
    static constexpr const char* resourceName = "movenet_lightning";
    static constexpr int inputDimension = 192;
    MoveNetLightningDetector() : MoveNetDetector(resourceName, inputDimension) {}
};

}  // namespace alignetta
