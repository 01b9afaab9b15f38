#pragma once

#include "views/live/LiveAnalysisDisplayState.h"

#include <QScrollArea>

namespace alignetta {

class AppState;

// A scrolling readout of the latest live snapshot's raw values, grouped in
// titled sections ("Forward Head Lean", "Body Lean", ..., "Landmarks"), each
// value with three decimals; "Start a session to see live debug data." while
// no session runs. Its own display state subscribes on the first show and
// clears the snapshot whenever the session stops running (a pause
// included). No window of the app hosts it: a host places it where a live
// readout is wanted, at least 300 × 400. Main thread only.
class LiveDebugPanelView : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 300;
    static constexpr int kMinimumHeight = 400;

    explicit LiveDebugPanelView(AppState& appState, QWidget* parent = nullptr);

    const LiveSnapshotDisplayState& displayState() const { return displayState_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    AppState& appState_;
    LiveSnapshotDisplayState displayState_;
    QWidget* content_;
};

}  // namespace alignetta
