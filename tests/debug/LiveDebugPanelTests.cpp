// The live debug panel over the application state: empty until a snapshot
// arrives, the sections for a snapshot, empty again when the session pauses;
// renders of both (ALIGNETTA_RENDER_DIR keeps them).
#include "DebugWindowFixture.h"

#include "appstate/AppState.h"
#include "debug/LiveDebugPanelView.h"

#include <gtest/gtest.h>

using namespace alignetta;
using namespace alignetta::test;

namespace {

TEST(LiveDebugPanel, ShowsTheLatestSnapshotWhileTheSessionRuns) {
    DebugWindowFixture fixture;
    Session running;
    running.id = QUuid::createUuid();
    running.calibrationId = QUuid::createUuid();
    fixture.session->state.send(SessionState::active(running));
    AppState appState(fixture.session, fixture.settings, fixture.calibration, nullptr, nullptr, nullptr, nullptr,
                      fixture.store, nullptr, nullptr, nullptr, std::nullopt, std::nullopt);
    LiveDebugPanelView panel(appState);
    panel.resize(LiveDebugPanelView::kMinimumWidth, 640);
    panel.show();
    DebugWindowFixture::drainMainQueue();
    EXPECT_FALSE(panel.displayState().snapshot());
    keepRender(panel.grab().toImage(), QStringLiteral("live_debug_panel_empty"));

    // The snapshot the session sends for a frame whose analysis failed.
    LiveAnalysisSnapshot placeholder;
    placeholder.detectionMode = DetectionMode::fallbackEstimate;
    placeholder.signalQuality = SignalQuality::poor;
    placeholder.forwardHeadUsingV2 = true;
    placeholder.bodyLeanUsingV2 = true;
    fixture.session->snapshots.send(placeholder);
    DebugWindowFixture::drainMainQueue();
    ASSERT_TRUE(panel.displayState().snapshot());
    const QImage filled = panel.grab().toImage();
    keepRender(filled, QStringLiteral("live_debug_panel_placeholder"));
    EXPECT_GT(panel.widget()->height(), 400) << "eight sections need more than the minimum height";

    fixture.session->state.send(SessionState::paused(running));
    DebugWindowFixture::drainMainQueue();
    EXPECT_FALSE(panel.displayState().snapshot()) << "a pause clears it like a stop";
}

}  // namespace
