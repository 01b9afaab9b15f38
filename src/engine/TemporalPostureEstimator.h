#pragma once

#include "engine/TemporalPostureModel.h"
#include "model/CalibrationBaseline.h"
#include "model/TrackedJoint.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace alignetta {

// What the frame analysis needs of the temporal posture model, so that tests
// can stand in for it. The analysis service creates one through
// makeTemporalPostureModel() on first use and calls it from one frame at a
// time; reset() may come from another thread, so an implementation guards
// its window with a lock of its own (TemporalPostureModel does).
class TemporalPostureEstimator {
public:
    virtual ~TemporalPostureEstimator() = default;

    // Whether a model was loaded; fixed after construction.
    virtual bool isAvailable() const = 0;
    // Present exactly when isAvailable(); fixed after construction.
    virtual std::optional<TemporalPostureModelInfo> modelInfo() const = 0;
    // Empties the window, so that the next frame starts a new one.
    virtual void reset() = 0;
    // The estimates after adding one frame (joints of the whole frame, the
    // frame's size in pixels, the time of the analysis), or nothing when the
    // model gave no output for it.
    virtual std::optional<TemporalPostureScores> predict(const std::vector<TrackedJoint>& joints,
                                                         const CalibrationBaseline& baseline, int frameWidth,
                                                         int frameHeight, const QDateTime& timestamp) = 0;
};

// The TemporalPostureModel "posture_model_v6" behind this interface. It is
// unavailable when its file is missing; the analysis then scores every
// backend with the geometric formulas.
std::unique_ptr<TemporalPostureEstimator> makeTemporalPostureModel();
// The same for the model <modelFolder>/<resourceName>.onnx, tracing to tracePath.
std::unique_ptr<TemporalPostureEstimator> makeTemporalPostureModel(const QString& resourceName,
                                                                   const QString& modelFolder,
                                                                   const QString& tracePath);

}  // namespace alignetta
