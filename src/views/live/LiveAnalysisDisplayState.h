#pragma once

#include "model/FrameAnalysis.h"
#include "model/TrackedJoint.h"
#include "monitoring/SessionService.h"
#include "platform/Cancellable.h"
#include "views/live/PostureStrainSparkline.h"

#include <QObject>

#include <optional>
#include <vector>

namespace alignetta {

// Whether the live cards show a session's frames: only while it is active or
// suspended (the analysis keeps sending snapshots while suspended).
bool isLiveSessionState(SessionState::Kind kind);

// What the Live View page draws, kept from the session's live snapshots.
// The scores and joints are plain copies of the newest snapshot; the strain
// history keeps the points of the last 60 s before the newest snapshot (a
// point exactly 60 s older stays), at most the newest 120. Every state but
// active and monitoring-suspended empties it all, so a resumed session starts
// afresh.
//
// Main thread only: start() subscribes once to the snapshot and state
// streams, both delivered on the main queue; the subscriptions end with the
// object. `changed` follows every update and reset.
class LiveAnalysisDisplayState final : public QObject {
    Q_OBJECT
public:
    static constexpr double postureStrainHistoryWindow = 60.0;
    static constexpr int postureStrainHistoryMaxSamples = 120;

    explicit LiveAnalysisDisplayState(QObject* parent = nullptr);

    // The first call subscribes to `sessionService`; later calls, with any
    // service, do nothing.
    void start(const SessionServiceProtocol& sessionService);

    const std::optional<LiveAnalysisSnapshot>& latestSnapshot() const { return latestSnapshot_; }
    const std::vector<LivePostureStrainPoint>& postureStrainHistory() const { return postureStrainHistory_; }
    double smoothedForwardHeadV2Score() const { return smoothedForwardHeadV2Score_; }
    double smoothedBodyLeanV2Score() const { return smoothedBodyLeanV2Score_; }
    double smoothedShoulderRoundingScore() const { return smoothedShoulderRoundingScore_; }
    double smoothedNeckAngleScore() const { return smoothedNeckAngleScore_; }
    const std::vector<TrackedJoint>& smoothedLandmarks() const { return smoothedLandmarks_; }

signals:
    void changed();

private:
    void update(const LiveAnalysisSnapshot& snapshot);
    void appendStrainHistory(const LiveAnalysisSnapshot& snapshot);
    void reset();

    std::optional<LiveAnalysisSnapshot> latestSnapshot_;
    std::vector<LivePostureStrainPoint> postureStrainHistory_;
    double smoothedForwardHeadV2Score_ = 0;
    double smoothedBodyLeanV2Score_ = 0;
    double smoothedShoulderRoundingScore_ = 0;
    double smoothedNeckAngleScore_ = 0;
    std::vector<TrackedJoint> smoothedLandmarks_;
    bool started_ = false;
    CancellableSet cancellables_;
};

// The latest snapshot alone, for the live debug panel, cleared on the same
// session states. Main thread only; start() subscribes once.
class LiveSnapshotDisplayState final : public QObject {
    Q_OBJECT
public:
    explicit LiveSnapshotDisplayState(QObject* parent = nullptr);

    void start(const SessionServiceProtocol& sessionService);
    const std::optional<LiveAnalysisSnapshot>& snapshot() const { return snapshot_; }

signals:
    void changed();

private:
    std::optional<LiveAnalysisSnapshot> snapshot_;
    bool started_ = false;
    CancellableSet cancellables_;
};

}  // namespace alignetta
