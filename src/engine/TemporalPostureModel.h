#pragma once

#include "engine/TemporalFeatureFrame.h"
#include "engine/TemporalJointAssembly.h"
#include "model/CalibrationBaseline.h"
#include "model/TrackedJoint.h"
#include "platform/InferenceModel.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace alignetta {

// The six estimates of the temporal model after display smoothing, in the
// model's output order. Their scale is the model's own.
struct TemporalPostureScores {
    double forwardHead = 0;
    double proximity = 0;
    double bodyLean = 0;
    double shoulderHunch = 0;
    double rotationLR = 0;
    double tiltUD = 0;
};

// Which model was loaded, and the label shown with the live analysis.
struct TemporalPostureModelInfo {
    QString resourceName;
    QString loadedLabel;
};

// A sequence model over the head and shoulder joint slots of the last 20
// analysed frames. The model is <models folder>/<resource>/<resource>.onnx
// (paths::modelPath) with its metadata.json beside it; input
// "joint_sequence" float [1, 20, W] with W = 146, 90 or 85, output
// "posture_estimates" holding six values. Without the model every predict
// returns nothing and the analysis falls back to geometric scoring.
//
// predict and reset take one lock for their whole run, so one instance serves
// one frame at a time from any thread. isAvailable and modelInfo never change
// after construction.
class TemporalPostureModel {
public:
    static constexpr const char* defaultResourceName = "posture_model_v6";
    static constexpr const char* inputName = "joint_sequence";
    static constexpr const char* outputName = "posture_estimates";
    static constexpr const char* defaultTracePath = "/tmp/alignetta_app_temporal_trace.jsonl";
    static constexpr int defaultInputDim = 85;
    static constexpr int estimateCount = 6;

    // Looks for the model folder <resourceName> along the models folders (paths::modelPath).
    explicit TemporalPostureModel(const QString& resourceName = QString::fromLatin1(defaultResourceName));
    // Loads <modelFolder>/<resourceName>.onnx and traces to tracePath.
    TemporalPostureModel(const QString& resourceName, const QString& modelFolder,
                         const QString& tracePath = QString::fromLatin1(defaultTracePath));
    ~TemporalPostureModel();
    TemporalPostureModel(const TemporalPostureModel&) = delete;
    TemporalPostureModel& operator=(const TemporalPostureModel&) = delete;

    bool isAvailable() const { return isAvailable_; }
    const std::optional<TemporalPostureModelInfo>& modelInfo() const { return modelInfo_; }
    // Values per frame row of the model input (85 unless the model says otherwise).
    int inputDim() const { return inputDim_; }

    // Forgets the window, the joint memory, the shown estimates and the
    // calibration the window belonged to.
    void reset();

    // One frame: joints as detected (unfiltered, whole-frame coordinates),
    // the active baseline, the frame's size in pixels and the analysis time.
    // Nothing when the model is unavailable, nothing can be seen yet, or the
    // model fails or gives fewer than six values.
    std::optional<TemporalPostureScores> predict(const std::vector<TrackedJoint>& joints,
                                                 const CalibrationBaseline& baseline, int frameWidth, int frameHeight,
                                                 const QDateTime& timestamp);

    // The 40-value feature frame a calibration averages into its neutral feature.
    static std::optional<std::vector<double>> frameFeatures(const std::vector<TrackedJoint>& joints, int frameWidth,
                                                            int frameHeight) {
        return temporal::frameFeatures(joints, frameWidth, frameHeight);
    }

    // The label of the model in modelFolder: from its metadata.json
    // ("userDefinedMetadata" "alignetta.model_label", then the converter's
    // version, then "shortDescription"); without a metadata.json, the same
    // entries of the ONNX file's own metadata when `model` is given; else the
    // resource name.
    static TemporalPostureModelInfo loadModelInfo(const QString& resourceName, const QString& modelFolder,
                                                  const InferenceModel* model = nullptr);

    // The window rows, oldest first (a copy, for diagnostics and tests).
    std::vector<temporal::SlotRow> windowRows() const;

private:
    void clearWindow();
    void appendTrace(const QDateTime& timestamp, const CalibrationBaseline& baseline,
                     const std::vector<temporal::JointSlot>& points, const std::vector<double>& neutral,
                     const temporal::SlotRow& latestRow, const std::vector<double>& latestInputRow,
                     const std::vector<double>& rawEstimates) const;

    mutable std::mutex lock_;
    std::unique_ptr<InferenceModel> model_;
    cv::Mat inputArray_;  // [1, 20, inputDim], reused by every prediction
    std::vector<cv::Mat> outputs_;
    int inputDim_ = defaultInputDim;
    int outputDims_ = 0;  // dimensions the model declares for its output, 0 when unknown
    std::vector<temporal::SlotRow> rawWindow_;
    temporal::JointMemory joints_;
    std::optional<std::vector<double>> displayScores_;
    std::optional<QUuid> activeCalibrationID_;
    std::optional<QDateTime> lastFrameAt_;
    QString tracePath_;
    bool isAvailable_ = false;
    std::optional<TemporalPostureModelInfo> modelInfo_;
};

}  // namespace alignetta
