/*
 * Keeps the values the Live View draws in step with the session service's snapshot and state
 * streams. start() subscribes once. Each snapshot goes through update(), which copies the newest
 * scores and joints and appends the snapshot's strain to a history trimmed first by time, then by
 * count. Each state outside active and monitoring-suspended goes through reset(), which empties
 * everything. Both paths end by emitting changed. LiveSnapshotDisplayState follows the same two
 * streams but holds only the newest snapshot.
 */
#include "views/live/LiveAnalysisDisplayState.h"

#include <QPointer>

#include <algorithm>

namespace alignetta {

// Paused, idle, uncalibrated and camera-permission-denied all return false, so each of them clears
// both display states below.
bool isLiveSessionState(SessionState::Kind kind) {
    return kind == SessionState::Kind::active || kind == SessionState::Kind::monitoringSuspended;
}

// ---- LiveAnalysisDisplayState ---------------------------------------------

LiveAnalysisDisplayState::LiveAnalysisDisplayState(QObject* parent) : QObject(parent) {}

void LiveAnalysisDisplayState::start(const SessionServiceProtocol& sessionService) {
    // The flag is set before subscribing. A second call therefore cannot add a second pair of
    // subscriptions that would append every snapshot to the history twice.
    if (started_) return;
    started_ = true;
    // The subscriptions hold the object weakly: a value that arrives while it
    // is being released is dropped.
    QPointer<LiveAnalysisDisplayState> self(this);
    sessionService.liveSnapshotPublisher()
        .receiveOnMain()
        .subscribe([self](const LiveAnalysisSnapshot& snapshot) {
            if (self) self->update(snapshot);
        })
        .store(cancellables_);
    sessionService.sessionStatePublisher()
        .receiveOnMain()
        .subscribe([self](const SessionState& state) {
            // A live state changes nothing here, so after a reset the display stays empty until
            // the next snapshot arrives.
            if (self && !isLiveSessionState(state.kind)) self->reset();
        })
        .store(cancellables_);
}

void LiveAnalysisDisplayState::update(const LiveAnalysisSnapshot& snapshot) {
    latestSnapshot_ = snapshot;
    appendStrainHistory(snapshot);
    // The smoothed fields take the raw values unchanged, with no averaging, so each equals the
    // newest snapshot's value.
    smoothedForwardHeadV2Score_ = snapshot.rawForwardHeadV2Score;
    smoothedBodyLeanV2Score_ = snapshot.rawBodyLeanV2Score;
    smoothedShoulderRoundingScore_ = snapshot.sample.shoulderRoundingScore;
    smoothedNeckAngleScore_ = snapshot.sample.neckAngleScore;
    smoothedLandmarks_ = snapshot.landmarks;
    emit changed();
}

void LiveAnalysisDisplayState::appendStrainHistory(const LiveAnalysisSnapshot& snapshot) {
    // Example with the 60 s window: a snapshot at t = 100 s gives a cutoff of t = 40 s, so a point
    // at 39.9 s is erased and one at exactly 40 s stays.
    postureStrainHistory_.push_back({snapshot.timestamp, double(snapshot.sample.postureStrain)});
    // Measured against the snapshot, not the clock; the point at the cutoff stays.
    const QDateTime cutoff = snapshot.timestamp.addMSecs(-qint64(postureStrainHistoryWindow * 1000));
    std::erase_if(postureStrainHistory_,
                  [&cutoff](const LivePostureStrainPoint& point) { return point.timestamp < cutoff; });
    // The count cap runs after the time trim and cuts from the front, where the earliest-appended
    // points sit. Example: 125 points left gives an excess of 5, so the first five are erased and
    // 120 remain.
    const auto excess = qsizetype(postureStrainHistory_.size()) - postureStrainHistoryMaxSamples;
    if (excess > 0) postureStrainHistory_.erase(postureStrainHistory_.begin(), postureStrainHistory_.begin() + excess);
}

// Emits even when everything is already empty, so each non-live state delivered produces a changed
// signal.
void LiveAnalysisDisplayState::reset() {
    latestSnapshot_.reset();
    postureStrainHistory_.clear();
    smoothedForwardHeadV2Score_ = 0;
    smoothedBodyLeanV2Score_ = 0;
    smoothedShoulderRoundingScore_ = 0;
    smoothedNeckAngleScore_ = 0;
    smoothedLandmarks_.clear();
    emit changed();
}

// ---- LiveSnapshotDisplayState ---------------------------------------------

LiveSnapshotDisplayState::LiveSnapshotDisplayState(QObject* parent) : QObject(parent) {}

void LiveSnapshotDisplayState::start(const SessionServiceProtocol& sessionService) {
    if (started_) return;
    started_ = true;
    QPointer<LiveSnapshotDisplayState> self(this);
    sessionService.liveSnapshotPublisher()
        .receiveOnMain()
        .subscribe([self](const LiveAnalysisSnapshot& snapshot) {
            if (!self) return;
            // Each snapshot replaces the last. Nothing is accumulated, unlike the strain history
            // above.
            self->snapshot_ = snapshot;
            emit self->changed();
        })
        .store(cancellables_);
    sessionService.sessionStatePublisher()
        .receiveOnMain()
        .subscribe([self](const SessionState& state) {
            // Every non-live state clears and emits, even when the snapshot is already empty.
            if (!self || isLiveSessionState(state.kind)) return;
            self->snapshot_.reset();
            emit self->changed();
        })
        .store(cancellables_);
}

}  // namespace alignetta
