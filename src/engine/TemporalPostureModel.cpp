/*
 * Loads an optional ONNX sequence model at construction and then turns each frame into posture
 * estimates. The frame's joints become a slot row, and the rows form a sliding window. The window
 * and the calibration's neutral feature become the model input, and the six outputs are smoothed
 * for display. predict and reset share the window, joint memory, smoothed scores, active
 * calibration and last frame time under one mutex. A failed load leaves the object unavailable,
 * and each successful prediction appends one JSON line to the trace file.
 */
#include "engine/TemporalPostureModel.h"

#include "engine/DiagnosticLine.h"
#include "engine/TemporalModelTrace.h"
#include "platform/Paths.h"

#include <QFile>
#include <opencv2/core.hpp>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace alignetta {

namespace {

using temporal::JointSlot;
using temporal::SlotRow;

constexpr double kRisingDisplayAlphas[TemporalPostureModel::estimateCount] = {0.76, 0.74, 0.74, 0.70, 0.78, 0.78};
constexpr double kFallingDisplayAlphas[TemporalPostureModel::estimateCount] = {0.48, 0.44, 0.44, 0.40, 0.52, 0.50};
constexpr qint64 kWindowGapMs = 1000;  // a longer gap between frames starts a new window

// The key under which the model conversion tool records its own version in a
// compiled model's metadata.
constexpr const char* kConverterVersionKey = "com.github.apple.coremltools.version";
constexpr const char* kModelLabelKey = "alignetta.model_label";

QString modelPath(const QString& folder, const QString& resourceName) {
    return folder + QLatin1Char('/') + resourceName + QStringLiteral(".onnx");
}

// metadata.json: a JSON array whose first object may hold a
// "userDefinedMetadata" object and a "shortDescription".
std::optional<QString> labelFromMetadataFile(const QString& folder, bool& fileExists) {
    QFile file(folder + QStringLiteral("/metadata.json"));
    // Set before opening, so the caller can tell a missing file from one that exists but yields
    // nothing.
    fileExists = file.exists();
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isArray() || document.array().isEmpty()) return std::nullopt;
    const QJsonArray array = document.array();
    for (const QJsonValue& entry : array) {
        if (!entry.isObject()) return std::nullopt;
    }
    const QJsonObject first = array.first().toObject();
    const QJsonObject user = first.value(QStringLiteral("userDefinedMetadata")).toObject();
    // A key whose value is not a string is passed over, not treated as an error.
    for (const char* key : {kModelLabelKey, kConverterVersionKey}) {
        const QJsonValue value = user.value(QLatin1String(key));
        if (value.isString()) return value.toString();
    }
    const QJsonValue description = first.value(QStringLiteral("shortDescription"));
    if (description.isString()) return description.toString();
    return std::nullopt;
}

// The same entries in an ONNX file: metadata_props, the producer's version,
// the doc string.
std::optional<QString> labelFromOnnxMetadata(const InferenceModel& model) {
    // A present metadata entry is returned even when it is empty, while an empty producer version
    // or doc string counts as absent.
    const auto label = model.metadata().find(kModelLabelKey);
    if (label != model.metadata().end()) return QString::fromStdString(label->second);
    const auto version = model.metadata().find(kConverterVersionKey);
    if (version != model.metadata().end()) return QString::fromStdString(version->second);
    if (!model.producerVersion().empty()) return QString::fromStdString(model.producerVersion());
    if (!model.docString().empty()) return QString::fromStdString(model.docString());
    return std::nullopt;
}

QJsonArray numbers(const std::vector<double>& values) {
    QJsonArray array;
    for (double v : values) array.append(v);
    return array;
}

bool allFinite(const std::vector<double>& values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

}  // namespace

TemporalPostureModel::TemporalPostureModel(const QString& resourceName)
    : TemporalPostureModel(resourceName, paths::modelPath(resourceName)) {}

TemporalPostureModel::TemporalPostureModel(const QString& resourceName, const QString& modelFolder,
                                           const QString& tracePath)
    : tracePath_(tracePath) {
    std::unique_ptr<InferenceModel> model;
    try {
        model = InferenceModel::load(modelPath(modelFolder, resourceName).toStdString());
    } catch (const InferenceModelError& error) {
        // A missing model is the normal case without the optional model: no message.
        if (error.code() != InferenceModelError::Code::fileNotFound) {
            printDiagnosticLine("[TemporalPostureModel] ERROR loading " + resourceName.toStdString() + ": " +
                                error.what());
        }
        // Returning here leaves model_ null and isAvailable_ and modelInfo_ unset, so predict
        // returns nothing and modelInfo() is empty.
        return;
    }

    // The declared input shape [1, 20, W] overrides 85 only when it has a positive third
    // dimension. A dynamic or absent width, or no input of that name, keeps 85.
    int inputDim = defaultInputDim;
    if (!model->inputs().empty()) {
        const TensorInfo* input = model->input(inputName);
        if (input && input->shape.size() > 2 && input->shape[2] > 0) inputDim = static_cast<int>(input->shape[2]);
    }
    try {
        const int shape[] = {1, temporal::windowLength, inputDim};
        // The zero fill matters because a shorter sequence leaves the tail untouched. With W = 146
        // the array holds 20 × 146 = 2920 floats.
        inputArray_.create(3, shape, CV_32F);
        inputArray_.setTo(0);
    } catch (const cv::Exception& error) {
        printDiagnosticLine("[TemporalPostureModel] ERROR loading " + resourceName.toStdString() + ": " + error.msg);
        inputArray_.release();
        return;
    }
    // Stays 0 when no output of that name is declared; predict then falls back to the dimensions
    // of the returned array.
    if (const TensorInfo* output = model->output(outputName)) outputDims_ = static_cast<int>(output->shape.size());
    // Members are set only after every step has succeeded, so a failure above leaves the object
    // wholly unavailable.
    modelInfo_ = loadModelInfo(resourceName, modelFolder, model.get());
    inputDim_ = inputDim;
    model_ = std::move(model);
    isAvailable_ = true;
}

TemporalPostureModel::~TemporalPostureModel() = default;

TemporalPostureModelInfo TemporalPostureModel::loadModelInfo(const QString& resourceName, const QString& modelFolder,
                                                            const InferenceModel* model) {
    bool fileExists = false;
    std::optional<QString> label = labelFromMetadataFile(modelFolder, fileExists);
    // The ONNX metadata is read only when metadata.json does not exist. A file that exists but
    // yields no label falls straight back to the resource name.
    if (!label && !fileExists && model) label = labelFromOnnxMetadata(*model);
    return {resourceName, label.value_or(resourceName)};
}

// Callers hold lock_. The calibration and last frame time survive here; only reset() clears them.
void TemporalPostureModel::clearWindow() {
    rawWindow_.clear();
    joints_.clear();
    displayScores_.reset();
}

void TemporalPostureModel::reset() {
    std::lock_guard guard(lock_);
    clearWindow();
    activeCalibrationID_.reset();
    lastFrameAt_.reset();
}

std::vector<SlotRow> TemporalPostureModel::windowRows() const {
    std::lock_guard guard(lock_);
    return rawWindow_;
}

std::optional<TemporalPostureScores> TemporalPostureModel::predict(const std::vector<TrackedJoint>& joints,
                                                                   const CalibrationBaseline& baseline, int frameWidth,
                                                                   int frameHeight, const QDateTime& timestamp) {
    std::lock_guard guard(lock_);
    if (!model_ || inputArray_.empty()) return std::nullopt;

    // A new calibration or a pause of more than a second starts a new window;
    // exactly one second, or a clock that went back, keeps it.
    if (!activeCalibrationID_ || *activeCalibrationID_ != baseline.id ||
        (lastFrameAt_ && lastFrameAt_->msecsTo(timestamp) > kWindowGapMs)) {
        // clearWindow also drops the joint memory and smoothed scores. Example: frames at 0 ms and
        // 1500 ms differ by more than 1000, so the second starts a new window.
        clearWindow();
        activeCalibrationID_ = baseline.id;
    }
    // Updated before the joints are checked, so a frame in which nothing can be seen still counts
    // for the gap test.
    lastFrameAt_ = timestamp;

    const auto points = temporal::assembleJointSlots(joints_, joints, baseline, frameWidth, frameHeight,
                                                    temporal::usesSevenSlots(inputDim_));
    // Returns before the window changes, so an unseen frame neither adds a row nor moves the
    // smoothed scores.
    if (!points) return std::nullopt;

    const SlotRow row = temporal::flatten(*points);
    if (rawWindow_.empty()) {
        // A fresh window is primed by its first frame.
        rawWindow_.assign(temporal::windowLength, row);
    } else {
        rawWindow_.push_back(row);
        // With a length of 20, the 21st pushed row erases the oldest, keeping the newest 20 rows,
        // oldest first.
        if (rawWindow_.size() > static_cast<std::size_t>(temporal::windowLength)) {
            rawWindow_.erase(rawWindow_.begin(), rawWindow_.end() - temporal::windowLength);
        }
    }

    const std::vector<double> neutral = temporal::neutralFeature(baseline, inputDim_);
    const std::vector<double> sequence = temporal::buildInputSequence(rawWindow_, neutral, inputDim_);

    // Sequences of odd-width models may not fill the array; the rest keeps its
    // previous values.
    float* input = inputArray_.ptr<float>();
    // Only min(sequence, array) values are copied, so a longer sequence is cut off. For W = 85 the
    // array takes 20 × 85 = 1700 values.
    const std::size_t count = std::min(sequence.size(), inputArray_.total());
    for (std::size_t k = 0; k < count; ++k) input[k] = static_cast<float>(sequence[k]);

    // Tested on every frame after the window has advanced, so a model without this output keeps
    // its window current but returns nothing.
    if (!model_->output(outputName)) return std::nullopt;  // no estimates to read
    try {
        model_->setInput(inputName, inputArray_);
        model_->run({outputName}, outputs_);
    } catch (const InferenceModelError& error) {
        printDiagnosticLine(std::string("[TemporalPostureModel] prediction failed: ") + error.what());
        return std::nullopt;
    }
    if (outputs_.empty() || outputs_[0].empty() || outputs_[0].depth() != CV_32F) return std::nullopt;

    // [0, i] of a two-dimensional output, else the i-th value in memory order.
    const cv::Mat& output = outputs_[0];
    // Example: a declared shape [1, 6] gives 6 columns, so six values are read. A declared [1, -1]
    // falls back to the returned array's column count. For any other number of dimensions, every
    // value counts in memory order.
    const int dims = outputDims_ > 0 ? outputDims_ : output.dims;
    std::size_t available = output.total();
    if (dims == 2) {
        const TensorInfo* declared = model_->output(outputName);
        const std::int64_t columns =
            declared && declared->shape.size() == 2 && declared->shape[1] > 0 ? declared->shape[1] : output.size[1];
        available = std::min<std::size_t>(available, static_cast<std::size_t>(std::max<std::int64_t>(columns, 0)));
    }
    // Fewer than six values return nothing and leave the smoothed scores unchanged.
    if (available < static_cast<std::size_t>(estimateCount)) return std::nullopt;
    const float* values = output.ptr<float>();
    std::vector<double> raw(estimateCount);
    for (int i = 0; i < estimateCount; ++i) raw[i] = values[i];

    if (!displayScores_) {
        displayScores_ = raw;
    } else {
        std::vector<double>& shown = *displayScores_;
        for (int i = 0; i < estimateCount; ++i) {
            const double alpha = raw[i] >= shown[i] ? kRisingDisplayAlphas[i] : kFallingDisplayAlphas[i];
            shown[i] += (raw[i] - shown[i]) * alpha;
        }
    }

    // The trace takes the final rowWidth values of the sequence as the newest input row; the min
    // keeps that slice inside a sequence shorter than one row.
    const std::size_t rowWidth = std::min(sequence.size(), static_cast<std::size_t>(inputDim_));
    appendTrace(timestamp, baseline, *points, neutral, row,
                std::vector<double>(sequence.end() - static_cast<std::ptrdiff_t>(rowWidth), sequence.end()), raw);

    const std::vector<double>& shown = *displayScores_;
    return TemporalPostureScores{shown[0], shown[1], shown[2], shown[3], shown[4], shown[5]};
}

void TemporalPostureModel::appendTrace(const QDateTime& timestamp, const CalibrationBaseline& baseline,
                                       const std::vector<JointSlot>& points, const std::vector<double>& neutral,
                                       const SlotRow& latestRow, const std::vector<double>& latestInputRow,
                                       const std::vector<double>& rawEstimates) const {
    const std::vector<double> flatSlots = temporal::flatten(points);
    const std::vector<double>& smoothed = *displayScores_;
    for (const std::vector<double>* values : {&flatSlots, &neutral, &latestRow, &latestInputRow, &rawEstimates,
                                              &smoothed}) {
        if (!allFinite(*values)) return;  // JSON has no form for them: skip the line
    }
    QJsonArray joints;
    for (const JointSlot& slot : points) joints.append(QJsonArray{slot.x, slot.y});
    // ts is UTC in ISO form, epoch_s is seconds with a millisecond fraction, and baseline_id is
    // the uppercase UUID without braces.
    const QJsonObject line{
        {QStringLiteral("ts"), timestamp.toUTC().toString(Qt::ISODate)},
        {QStringLiteral("epoch_s"), static_cast<double>(timestamp.toMSecsSinceEpoch()) / 1000.0},
        {QStringLiteral("model_label"), modelInfo_ ? modelInfo_->loadedLabel : QString()},
        {QStringLiteral("baseline_id"), baseline.id.toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("raw_window_count"), static_cast<qint64>(rawWindow_.size())},
        {QStringLiteral("joints"), joints},
        {QStringLiteral("neutral_feature"), numbers(neutral)},
        {QStringLiteral("latest_raw"), numbers(latestRow)},
        {QStringLiteral("latest_input_frame"), numbers(latestInputRow)},
        {QStringLiteral("raw_scores"), numbers(rawEstimates)},
        {QStringLiteral("smoothed_scores"), numbers(smoothed)},
    };
    // Writes one compact JSON object per line. The TraceWrite result is ignored, so a refused or
    // failed write never changes the returned estimates.
    temporal::appendTraceLine(tracePath_, QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
}

}  // namespace alignetta
