#pragma once

#include "debug/DebugWindowContext.h"
#include "debug/DerivedMetricRows.h"
#include "model/Enumerations.h"
#include "model/FrameAnalysis.h"
#include "model/PostureSample.h"
#include "platform/Cancellable.h"
#include "platform/PixelBuffer.h"

#include <QObject>
#include <QUuid>

#include <optional>

namespace alignetta {

// One frozen snapshot for the label sheet: the metrics shown when "Snapshot"
// was pressed, the latest sample, the calibration scope and the camera
// frame. Each press makes a new one (new id), so each sheet starts fresh.
struct SnapshotCaptureContext {
    QUuid id;
    DebugMetricSnapshot metrics;
    std::optional<PostureSample> sample;
    QUuid calibrationId;
    PixelBuffer pixelBuffer;
};

// The debug lab window's state: the selected tab, the latest debug
// snapshot, sample and live snapshot that reached it, the frozen snapshot
// while the label sheet is up and the refusal message while its alert is up.
// A new window gets a new model, so it starts on "Input Metrics" with
// nothing received. Main thread only.
class DebugMetricsModel : public QObject {
    Q_OBJECT
public:
    enum class DebugTab { inputMetrics, derivedMetrics };

    static const QString& noMetricsMessage();
    static const QString& noScopeMessage();
    static const QString& noFrameMessage();

    explicit DebugMetricsModel(const DebugWindowContext& windowContext, QObject* parent = nullptr);

    // Run each time the view comes on screen; each run replaces the previous
    // subscriptions.
    void startObservers();

    DebugTab selectedTab() const { return selectedTab_; }
    void setSelectedTab(DebugTab tab);

    const std::optional<DebugMetricSnapshot>& liveMetrics() const { return liveMetrics_; }
    const std::optional<PostureSample>& latestSample() const { return latestSample_; }
    const std::optional<LiveAnalysisSnapshot>& latestSnapshot() const { return latestSnapshot_; }
    // True from the first relayed debug snapshot on, never reset.
    bool sessionActive() const { return sessionActive_; }

    bool canCaptureSnapshot() const { return liveMetrics_.has_value(); }
    // Freezes the snapshot, or sets the refusal message (first failing check).
    void captureSnapshot();
    const std::optional<SnapshotCaptureContext>& snapshotContext() const { return snapshotContext_; }
    void dismissSnapshotSheet();
    const std::optional<QString>& snapshotUnavailableMessage() const { return snapshotUnavailableMessage_; }
    void dismissSnapshotUnavailableAlert();

    // The derived table's rows from the current state and the active profile.
    std::vector<DebugMetricRow> derivedRows() const;
    DetectionBackend detectionModelQuality() const;
    // "No calibration profile", or "Calibrated " and the profile's local time
    // of day in the user's short time format.
    QString profileLabel() const;
    void openLabellingMode();

    const DebugWindowContext& windowContext() const { return windowContext_; }

signals:
    void changed();
    void snapshotContextChanged();
    void snapshotUnavailableMessageChanged();

private:
    const DebugWindowContext& windowContext_;
    DebugTab selectedTab_ = DebugTab::inputMetrics;
    std::optional<DebugMetricSnapshot> liveMetrics_;
    std::optional<PostureSample> latestSample_;
    std::optional<LiveAnalysisSnapshot> latestSnapshot_;
    std::optional<SnapshotCaptureContext> snapshotContext_;
    std::optional<QString> snapshotUnavailableMessage_;
    bool sessionActive_ = false;
    Cancellable metricsObserver_;
    Cancellable sampleObserver_;
    Cancellable snapshotObserver_;
};

}  // namespace alignetta
