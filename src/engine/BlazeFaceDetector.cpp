/*
 * Finds faces with a two-grid anchor model. detect fits the frame into a black-padded square
 * input, converts BGRA bytes to RGB floats and runs the model. It then checks the four outputs'
 * sizes, decodes boxes and keypoints relative to each anchor, merges overlapping finds and maps
 * the results back to fractions of the frame. The constructor loads the model and checks its input
 * and outputs; any failure leaves model_ empty, so detect returns nothing.
 * BlazeFaceLandmarkProvider shares one detector per model path and turns the top face into a
 * FaceObservation with a bottom-left origin.
 */
#include "engine/BlazeFaceDetector.h"

#include "engine/DiagnosticLine.h"
#include "platform/Paths.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace alignetta {

namespace {

// This order is the contract for outputs_: indices 0–3 are checked against expected[] and passed
// to decode in exactly this order.
constexpr const char* kOutputNames[] = {"scores_16", "regressors_16", "scores_8", "regressors_8"};

// One grid of anchors: side cells a row, anchors per cell, cell size in input pixels.
struct AnchorGrid {
    // kGrid16 is 16·16 cells × 2 anchors = 512 anchors with a 16-pixel cell. kGrid8 is 8·8 × 6 =
    // 384 anchors with a 32-pixel cell. Both span 256 pixels.
    int side;
    int anchorsPerCell;
    int stride;
    int count() const { return side * side * anchorsPerCell; }
};
constexpr AnchorGrid kGrid16{16, 2, 16};
constexpr AnchorGrid kGrid8{8, 6, 32};

// Clamping the logit keeps exp finite for extreme raw scores.
double sigmoid(float raw) { return 1.0 / (1.0 + std::exp(-std::clamp(static_cast<double>(raw), -100.0, 100.0))); }

// The result is intersection over union: 0 for disjoint or merely touching boxes and 1 for
// identical ones.
double overlap(const QRectF& a, const QRectF& b) {
    const QRectF common = a.intersected(b);
    if (common.isEmpty()) return 0;
    const double shared = common.width() * common.height();
    return shared / (a.width() * a.height() + b.width() * b.height() - shared);
}

void collect(const AnchorGrid& grid, const float* scores, const float* regressors, double minimumScore,
             std::vector<DetectedFace>& found) {
    // Anchor i lies in cell i / anchorsPerCell, at column cell % side and row cell / side, and its
    // centre is (index + 0.5) · stride. For example, kGrid16 with i = 35 gives cell 17, column 1,
    // row 1, and centre (24, 24).
    for (int i = 0; i < grid.count(); ++i) {
        const double score = sigmoid(scores[i]);
        if (score < minimumScore) continue;
        const int cell = i / grid.anchorsPerCell;
        const double anchorX = (cell % grid.side + 0.5) * grid.stride;
        const double anchorY = (cell / grid.side + 0.5) * grid.stride;
        // Each anchor's regressors are a centre offset (r0, r1), a width and height (r2, r3), and
        // then an x, y offset pair for each keypoint. All are in input pixels relative to the
        // anchor centre.
        const float* r = regressors + static_cast<std::size_t>(i) * BlazeFaceDetector::anchorValues;
        DetectedFace face;
        face.score = score;
        face.box = QRectF(anchorX + r[0] - r[2] / 2.0, anchorY + r[1] - r[3] / 2.0, r[2], r[3]);
        for (int k = 0; k < DetectedFace::keypointCount; ++k)
            face.keypoints[k] = QPointF(anchorX + r[4 + 2 * k], anchorY + r[5 + 2 * k]);
        // A box with zero or negative width or height is discarded, even when its score passes.
        if (face.box.width() > 0 && face.box.height() > 0) found.push_back(face);
    }
}

}  // namespace

BlazeFaceDetector::BlazeFaceDetector()
    : BlazeFaceDetector(paths::onnxModelPath(QString::fromLatin1(resourceName))) {}

BlazeFaceDetector::BlazeFaceDetector(std::string modelPath) : modelPath_(std::move(modelPath)) {
    try {
        // XNNPACK when it takes the graph (pads, pooling, reshapes), else OpenCV DNN.
        model_ = InferenceModel::load(modelPath_, InferenceEngine::automatic);
    } catch (const InferenceModelError& error) {
        // An absent file and any other load error get different diagnostics. Either way model_
        // stays empty.
        if (error.code() == InferenceModelError::Code::fileNotFound) {
            printDiagnosticLine("[BlazeFaceDetector] ERROR: " + modelPath_ + " not found");
        } else {
            printDiagnosticLine(std::string("[BlazeFaceDetector] ERROR loading ") + resourceName + ": " + error.what());
        }
        return;
    }
    std::string problem;
    const TensorInfo* input = model_->input("input");
    // The input must be exactly [1, side, side, 3], height by width by channels, to match the
    // float layout that detect writes.
    if (!input || input->shape != std::vector<std::int64_t>{1, inputSide, inputSide, 3})
        problem = "the model has no float input \"input\" of shape [1, 256, 256, 3]";
    for (const char* name : kOutputNames) {
        // Only the first absent output is reported.
        if (problem.empty() && !model_->output(name)) problem = std::string("the model lacks the output \"") + name + "\"";
    }
    if (!problem.empty()) {
        printDiagnosticLine(std::string("[BlazeFaceDetector] ERROR loading ") + resourceName + ": " + problem);
        // Dropping the model makes each later detect return no faces.
        model_.reset();
        return;
    }
    // Both buffers are allocated once and overwritten by every detect call, so one instance cannot
    // run two detections at the same time.
    square_.create(inputSide, inputSide, CV_8UC4);
    const int shape[] = {1, inputSide, inputSide, 3};
    input_.create(4, shape, CV_32F);
}

std::vector<DetectedFace> BlazeFaceDetector::decode(const float* scores16, const float* regressors16,
                                                    const float* scores8, const float* regressors8, double threshold) {
    std::vector<DetectedFace> candidates;
    collect(kGrid16, scores16, regressors16, threshold, candidates);
    collect(kGrid8, scores8, regressors8, threshold, candidates);
    // Sorting by descending score makes each merge keep the strongest find.
    std::sort(candidates.begin(), candidates.end(),
              [](const DetectedFace& a, const DetectedFace& b) { return a.score > b.score; });
    // Each kept face takes the finds that overlap it, as one face.
    std::vector<DetectedFace> faces;
    std::vector<bool> taken(candidates.size(), false);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (taken[i]) continue;
        faces.push_back(candidates[i]);
        for (std::size_t j = i + 1; j < candidates.size(); ++j) {
            // A candidate that has already been absorbed never absorbs others, even if it overlaps
            // later ones.
            if (!taken[j] && overlap(candidates[i].box, candidates[j].box) > overlapThreshold) taken[j] = true;
        }
    }
    return faces;
}

std::vector<DetectedFace> BlazeFaceDetector::detect(const PixelBuffer& frame) {
    if (!model_ || frame.isNull() || frame.width() <= 0 || frame.height() <= 0) return {};

    // Fit the whole frame into the square, centred on black.
    const double scale = static_cast<double>(inputSide) / std::max(frame.width(), frame.height());
    const int fittedWidth = std::clamp(static_cast<int>(std::lround(frame.width() * scale)), 1, inputSide);
    const int fittedHeight = std::clamp(static_cast<int>(std::lround(frame.height() * scale)), 1, inputSide);
    const int left = (inputSide - fittedWidth) / 2;
    const int top = (inputSide - fittedHeight) / 2;
    // The square is cleared to opaque black before each resize, so the padding from an earlier
    // frame never remains.
    square_.setTo(cv::Scalar(0, 0, 0, 255));
    cv::resize(frame.mat(), square_(cv::Rect(left, top, fittedWidth, fittedHeight)), cv::Size(fittedWidth, fittedHeight),
               0, 0, cv::INTER_AREA);
    // BGRA bytes -> RGB floats 0..255; the graph scales them itself.
    float* destination = input_.ptr<float>();
    for (int y = 0; y < inputSide; ++y) {
        const std::uint8_t* pixel = square_.ptr<std::uint8_t>(y);
        for (int x = 0; x < inputSide; ++x, pixel += 4) {
            *destination++ = pixel[2];
            *destination++ = pixel[1];
            *destination++ = pixel[0];
        }
    }

    model_->setInput("input", input_);
    // The list of output names is built once, on the first call.
    static const std::vector<std::string> names(std::begin(kOutputNames), std::end(kOutputNames));
    model_->run(names, outputs_);
    // The expected counts are 512 and 384 scores, and the regressors are those counts times
    // anchorValues. Any wrong type or size gives no faces rather than a misread buffer.
    const std::size_t expected[] = {512, 512 * anchorValues, 384, 384 * anchorValues};
    for (std::size_t i = 0; i < outputs_.size(); ++i) {
        if (outputs_[i].depth() != CV_32F || outputs_[i].total() != expected[i]) return {};
    }
    std::vector<DetectedFace> faces = decode(outputs_[0].ptr<float>(), outputs_[1].ptr<float>(),
                                             outputs_[2].ptr<float>(), outputs_[3].ptr<float>());

    // Square pixels -> fractions of the frame.
    const double width = fittedWidth, height = fittedHeight;
    const auto toFrame = [&](const QPointF& p) { return QPointF((p.x() - left) / width, (p.y() - top) / height); };
    for (DetectedFace& face : faces) {
        // The box keeps a top-left origin here; only observation() flips it.
        face.box = QRectF(toFrame(face.box.topLeft()), toFrame(face.box.bottomRight()));
        for (QPointF& point : face.keypoints) point = toFrame(point);
    }
    return faces;
}

BlazeFaceLandmarkProvider::BlazeFaceLandmarkProvider()
    : modelPath_(paths::onnxModelPath(QString::fromLatin1(BlazeFaceDetector::resourceName))) {}

BlazeFaceLandmarkProvider::BlazeFaceLandmarkProvider(std::string modelPath) : modelPath_(std::move(modelPath)) {}

FaceObservation BlazeFaceLandmarkProvider::observation(const DetectedFace& face) {
    FaceObservation result;
    const QRectF& box = face.box;
    // Flip to the bottom-left origin: the box starts at its lower edge.
    result.boundingBox = QRectF(box.left(), 1.0 - box.bottom(), box.width(), box.height());
    result.confidence = face.score;
    // Landmarks are given as fractions of the box, with y measured upward from the box's lower
    // edge. Each landmark vector holds exactly one point.
    const auto inBox = [&](DetectedFace::Keypoint k) {
        const QPointF& p = face.keypoints[k];
        return std::vector<QPointF>{QPointF((p.x() - box.left()) / box.width(), (box.bottom() - p.y()) / box.height())};
    };
    result.nose = inBox(DetectedFace::nose);
    result.leftEye = inBox(DetectedFace::leftEye);
    result.rightEye = inBox(DetectedFace::rightEye);
    return result;
}

// The shared detector is fetched lazily under the mutex. Detection itself runs outside the lock,
// inside SharedModel::use.
std::optional<FaceObservation> BlazeFaceLandmarkProvider::firstFace(const PixelBuffer& frame) {
    std::shared_ptr<SharedModel<BlazeFaceDetector>> detector;
    {
        std::lock_guard lock(mutex_);
        if (!detector_) {
            detector_ = SharedModel<BlazeFaceDetector>::forKey(
                modelPath_, [this] { return std::make_unique<BlazeFaceDetector>(modelPath_); });
        }
        detector = detector_;
    }
    const std::vector<DetectedFace> faces = detector->use([&frame](BlazeFaceDetector& d) { return d.detect(frame); });
    if (faces.empty()) return std::nullopt;
    // Because decode sorts by score, the first face is the highest-scoring one that survived
    // merging.
    return observation(faces.front());
}

}  // namespace alignetta
