#pragma once

#include "debug/LabeledCapture.h"
#include "model/FrameAnalysis.h"
#include "model/PostureSample.h"
#include "platform/PixelBuffer.h"
#include "platform/Scheduler.h"

#include <QString>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

namespace alignetta {

// The store of labelled captures. Every operation runs synchronously on the
// caller's thread and either completes or throws one DebugLabError.
class DebugLabServiceProtocol {
public:
    virtual ~DebugLabServiceProtocol() = default;

    // Stores the frame as a JPEG and its metrics, sample scores, label and
    // tags as a capture record, then rebuilds the calibration's aggregates.
    virtual void saveCapture(const DebugMetricSnapshot& metrics, const std::optional<PostureSample>& sample,
                             PostureLabel label, const std::optional<QString>& note,
                             const std::optional<QString>& sessionTag,
                             std::optional<CameraAzimuthTag> cameraAzimuthTag,
                             std::optional<DistanceBandTag> distanceBandTag, const QUuid& calibrationId,
                             const PixelBuffer& pixelBuffer) = 0;
    // The calibration's captures (of one label, when given), newest first.
    virtual std::vector<LabeledCapture> captures(std::optional<PostureLabel> label, const QUuid& calibrationId) = 0;
    // The stored aggregates of the calibration; computed first when missing.
    virtual LabelAggregates loadAggregates(const QUuid& calibrationId) = 0;
    virtual void recomputeAggregates(const QUuid& calibrationId) = 0;
};

// Keeps the captures flat in one folder (by default "labelling_data" in the
// application's data folder, created owner-only on first use):
//   <stem>.jpg, <stem>.json          one capture; the stem is the local save
//                                    time "yyyyMMdd_HHmmss", "_" and 8 random
//                                    lower-case hex digits
//   label_aggregates_<UUID>.json     the statistics of one calibration
// Files are written owner-only to a temporary file beside the target and
// renamed into place, so a crash never leaves a partial file under a real
// name. A capture record is any "*.json" that is not an aggregates file; one
// that cannot be read is left out of every listing without a message.
// Aggregates are rebuilt from the whole folder on every save.
class DebugLabService final : public DebugLabServiceProtocol {
public:
    static constexpr const char* aggregatesPrefix = "label_aggregates_";

    // The nine aggregated metric keys, in order of computation.
    static const std::vector<QString>& metricKeys();

    // Without a folder, the default one. The folder is not created here.
    explicit DebugLabService(std::optional<QString> folder = std::nullopt,
                             std::shared_ptr<const Clock> clock = SystemClock::shared());

    void saveCapture(const DebugMetricSnapshot& metrics, const std::optional<PostureSample>& sample,
                     PostureLabel label, const std::optional<QString>& note, const std::optional<QString>& sessionTag,
                     std::optional<CameraAzimuthTag> cameraAzimuthTag, std::optional<DistanceBandTag> distanceBandTag,
                     const QUuid& calibrationId, const PixelBuffer& pixelBuffer) override;
    std::vector<LabeledCapture> captures(std::optional<PostureLabel> label, const QUuid& calibrationId) override;
    LabelAggregates loadAggregates(const QUuid& calibrationId) override;
    void recomputeAggregates(const QUuid& calibrationId) override;

    const QString& folder() const { return folder_; }
    QString aggregatesPath(const QUuid& calibrationId) const;
    // Creates the folder (owner-only) unless something exists at its path.
    void ensureDirectory() const;
    // Statistics of every metric key over the captures; all nine keys always.
    static MetricStatsByKey classStatistics(const std::vector<LabeledCapture>& captures);

private:
    std::vector<LabeledCapture> readCaptures(const QUuid& calibrationId) const;
    QString newStem() const;
    void writeFile(const QString& path, const QByteArray& data) const;

    QString folder_;
    std::shared_ptr<const Clock> clock_;
};

}  // namespace alignetta
