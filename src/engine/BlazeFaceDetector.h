#pragma once

#include "platform/FaceLandmarkProvider.h"
#include "platform/InferenceModel.h"
#include "platform/SharedModel.h"
#include "platform/PixelBuffer.h"

#include <QPointF>
#include <QRectF>

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace alignetta {

// One face BlazeFace found. Box and points are fractions of the frame with
// the origin at the top left (image rows downwards).
struct DetectedFace {
    enum Keypoint { rightEye, leftEye, nose, mouth, rightEar, leftEar };  // the subject's right and left
    static constexpr int keypointCount = 6;

    QRectF box;
    double score = 0;  // 0..1
    std::array<QPointF, keypointCount> keypoints;
};

// Finds faces with BlazeFace, the 256-pixel face detector prepared at setup as
// <models folder>/blazeface.onnx (scripts/convert_blazeface.py). The whole
// frame is fitted into the model's square without distortion; boxes and the
// six keypoints are decoded from the 512 + 384 anchors of its 16 x 16 and
// 8 x 8 grids, and overlapping finds are merged into the best one.
//
// A missing or unfit model prints one line on standard output and leaves the
// detector unavailable (detect then finds nothing). detect is not reentrant:
// call it from one serial queue.
class BlazeFaceDetector {
public:
    static constexpr const char* resourceName = "blazeface";
    static constexpr int inputSide = 256;
    static constexpr int anchorValues = 16;  // box (centre x, y, width, height), then six (x, y) points
    // Finds below this score are not faces (an empty frame stays far below).
    static constexpr double minimumScore = 0.6;
    // Finds that overlap the best one more than this are the same face.
    static constexpr double overlapThreshold = 0.3;

    // Loads <models folder>/blazeface.onnx.
    BlazeFaceDetector();
    explicit BlazeFaceDetector(std::string modelPath);

    bool isAvailable() const { return model_ != nullptr; }
    const std::string& modelPath() const { return modelPath_; }

    // The faces of the frame, best first. Throws InferenceModelError when the
    // model fails while running; an unavailable model or a null frame finds none.
    std::vector<DetectedFace> detect(const PixelBuffer& frame);

    // The raw outputs -> faces in the model's square, in input pixels
    // (top-left origin), best first, overlaps merged.
    static std::vector<DetectedFace> decode(const float* scores16, const float* regressors16, const float* scores8,
                                            const float* regressors8, double threshold = minimumScore);

private:
    std::string modelPath_;
    std::unique_ptr<InferenceModel> model_;
    cv::Mat square_;  // BGRA, the frame fitted into the model's square
    cv::Mat input_;   // [1, 256, 256, 3] RGB floats 0..255
    std::vector<cv::Mat> outputs_;
};

// The platform's face landmarks from BlazeFace: the best face of a frame with
// its eye and nose points and the detector's score as its confidence. Loads
// the model on first use; without a model it finds no face. Safe to call from
// any thread (calls are serialised).
class BlazeFaceLandmarkProvider final : public FaceLandmarkProvider {
public:
    BlazeFaceLandmarkProvider();
    explicit BlazeFaceLandmarkProvider(std::string modelPath);

    std::optional<FaceObservation> firstFace(const PixelBuffer& frame) override;

    // A detected face (top-left fractions of the frame) in the platform's
    // form: box from the bottom left, points as fractions of the box.
    static FaceObservation observation(const DetectedFace& face);

private:
    std::string modelPath_;
    std::mutex mutex_;
    // The process's one detector for the model, loaded on first use.
    std::shared_ptr<SharedModel<BlazeFaceDetector>> detector_;
};

}  // namespace alignetta
