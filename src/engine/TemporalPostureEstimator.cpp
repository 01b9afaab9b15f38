/*
 * Puts TemporalPostureModel behind the TemporalPostureEstimator interface: a private subclass owns
 * one model and forwards each call to it unchanged, and the two factories return that subclass as
 * a unique_ptr, so callers see only the interface.
 */
#include "engine/TemporalPostureEstimator.h"

namespace alignetta {

namespace {

class TemporalPostureModelEstimator final : public TemporalPostureEstimator {
public:
    // Uses the model's one-argument constructor, so the model folder comes from paths::modelPath
    // and tracing goes to the default trace path.
    TemporalPostureModelEstimator() : model_(QString::fromLatin1(TemporalPostureModel::defaultResourceName)) {}
    TemporalPostureModelEstimator(const QString& resourceName, const QString& modelFolder, const QString& tracePath)
        : model_(resourceName, modelFolder, tracePath) {}

    bool isAvailable() const override { return model_.isAvailable(); }
    std::optional<TemporalPostureModelInfo> modelInfo() const override { return model_.modelInfo(); }
    void reset() override { model_.reset(); }
    std::optional<TemporalPostureScores> predict(const std::vector<TrackedJoint>& joints,
                                                 const CalibrationBaseline& baseline, int frameWidth, int frameHeight,
                                                 const QDateTime& timestamp) override {
        return model_.predict(joints, baseline, frameWidth, frameHeight, timestamp);
    }

private:
    // Held by value, so each estimator owns one model with its own lock, window and trace file.
    TemporalPostureModel model_;
};

}  // namespace

std::unique_ptr<TemporalPostureEstimator> makeTemporalPostureModel() {
    return std::make_unique<TemporalPostureModelEstimator>();
}

std::unique_ptr<TemporalPostureEstimator> makeTemporalPostureModel(const QString& resourceName,
                                                                   const QString& modelFolder,
                                                                   const QString& tracePath) {
    return std::make_unique<TemporalPostureModelEstimator>(resourceName, modelFolder, tracePath);
}

}  // namespace alignetta
