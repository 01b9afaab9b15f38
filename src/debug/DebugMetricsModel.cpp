/*
 * Keeps the debug lab window's state, fed by three main-thread subscriptions, and turns a Snapshot
 * press into either a frozen capture context or a refusal message. startObservers hooks up the
 * debug-metrics notification, the session's latest sample and its live snapshot. Each callback
 * stores its value and emits changed, which the view answers with a full refresh. captureSnapshot
 * and the two dismiss methods set and clear the sheet and alert state, emitting their own signals
 * so the view can open or close the matching dialog.
 */
#include "debug/DebugMetricsModel.h"

#include "engine/CalibrationService.h"
#include "monitoring/SessionService.h"
#include "platform/NotificationCenter.h"

#include <QLocale>
#include <QPointer>

namespace alignetta {

const QString& DebugMetricsModel::noMetricsMessage() {
    static const QString text = QStringLiteral(
        "No live debug metrics are available yet. Start a session and wait for the metrics table to populate.");
    return text;
}

const QString& DebugMetricsModel::noScopeMessage() {
    static const QString text = QStringLiteral(
        "No active calibration scope is available for this snapshot. Recalibrate, then start a session and try again.");
    return text;
}

const QString& DebugMetricsModel::noFrameMessage() {
    static const QString text = QStringLiteral(
        "No camera frame is available for this snapshot yet. Wait for the live feed to update and try again.");
    return text;
}

DebugMetricsModel::DebugMetricsModel(const DebugWindowContext& windowContext, QObject* parent)
    : QObject(parent), windowContext_(windowContext) {}

void DebugMetricsModel::startObservers() {
    // The callbacks hold a QPointer, not this, so a callback that runs after the model is
    // destroyed returns at its guard.
    QPointer<DebugMetricsModel> self(this);
    // Debug metrics are posted on the main thread.
    metricsObserver_ = windowContext_.notificationCenter.addObserver(
        debugMetricsUpdatedNotification(), [self](const std::any& object) {
            if (!self) return;
            // A notification whose object is not a DebugMetricSnapshot clears the live metrics,
            // which disables the Snapshot button through canCaptureSnapshot, yet still marks the
            // session active.
            const auto* snapshot = std::any_cast<DebugMetricSnapshot>(&object);
            self->liveMetrics_ = snapshot ? std::optional(*snapshot) : std::nullopt;
            self->sessionActive_ = true;
            emit self->changed();
        });
    sampleObserver_ = windowContext_.sessionService.latestSamplePublisher().receiveOnMain().subscribe(
        [self](const PostureSample& sample) {
            if (!self) return;
            self->latestSample_ = sample;
            emit self->changed();
        });
    snapshotObserver_ = windowContext_.sessionService.liveSnapshotPublisher().receiveOnMain().subscribe(
        [self](const LiveAnalysisSnapshot& snapshot) {
            if (!self) return;
            self->latestSnapshot_ = snapshot;
            emit self->changed();
        });
}

void DebugMetricsModel::setSelectedTab(DebugTab tab) {
    // Re-selecting the current tab emits nothing, so an echo of the tab from the view's tab bar
    // cannot start another refresh.
    if (tab == selectedTab_) return;
    selectedTab_ = tab;
    emit changed();
}

void DebugMetricsModel::captureSnapshot() {
    std::optional<QString> refusal;
    std::optional<QUuid> scope;
    std::optional<PixelBuffer> frame;
    // The checks run in this order and stop at the first failure: with metrics but no calibration
    // scope, the scope message is set and the frame is never asked for.
    if (!liveMetrics_) {
        refusal = noMetricsMessage();
    } else if (!(scope = windowContext_.currentCalibrationScopeID())) {
        refusal = noScopeMessage();
    } else if (!(frame = windowContext_.latestPixelBuffer())) {
        refusal = noFrameMessage();
    }
    if (refusal) {
        // Any earlier message is replaced and the signal is emitted even for the same text, so the
        // view shows a fresh alert each time.
        snapshotUnavailableMessage_ = refusal;
        emit snapshotUnavailableMessageChanged();
        return;
    }
    // A new id per press keeps each context distinct even when the metrics have not changed since
    // the last press.
    snapshotContext_ = SnapshotCaptureContext{QUuid::createUuid(), *liveMetrics_, latestSample_, *scope, *frame};
    emit snapshotContextChanged();
}

void DebugMetricsModel::dismissSnapshotSheet() {
    // Both dismiss methods emit only when something was set, so a second dismissal is a no-op.
    if (!snapshotContext_) return;
    snapshotContext_.reset();
    emit snapshotContextChanged();
}

void DebugMetricsModel::dismissSnapshotUnavailableAlert() {
    if (!snapshotUnavailableMessage_) return;
    snapshotUnavailableMessage_.reset();
    emit snapshotUnavailableMessageChanged();
}

std::vector<DebugMetricRow> DebugMetricsModel::derivedRows() const {
    // The profile may be empty; the rows are built with whatever state has arrived so far.
    return derivedMetricRows(windowContext_.calibrationService.activeMetricProfile(), liveMetrics_, latestSample_,
                             latestSnapshot_);
}

DetectionBackend DebugMetricsModel::detectionModelQuality() const { return windowContext_.sessionService.currentBackend(); }

QString DebugMetricsModel::profileLabel() const {
    const auto profile = windowContext_.calibrationService.activeMetricProfile();
    if (!profile) return QStringLiteral("No calibration profile");
    // Hours and minutes as the user's locale writes them (the C locale's
    // short form would add seconds).
    QString format = QLocale().timeFormat(QLocale::ShortFormat);
    // A format such as "HH:mm:ss" becomes "HH:mm"; a format without ":ss" is left unchanged.
    format.remove(QStringLiteral(":ss"));
    // capturedAt is converted to local time first, so a profile captured at 14:05 local time reads
    // "Calibrated 14:05" in a 24-hour locale.
    return QStringLiteral("Calibrated ") + QLocale().toString(profile->capturedAt.toLocalTime().time(), format);
}

void DebugMetricsModel::openLabellingMode() { windowContext_.showComparisonWindow(); }

}  // namespace alignetta
