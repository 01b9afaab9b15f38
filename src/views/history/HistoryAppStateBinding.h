#pragma once

#include "appstate/AppState.h"
#include "views/history/HistoryView.h"
#include "views/history/LockedHistoryTrendCard.h"

namespace alignetta {

// The History page over the application state's history service, reloading
// its shown period page whenever the displayed history is replaced (a new
// historyRefreshToken) or the sign-in state becomes a different one (the
// same state published again does not reload).
HistoryView* makeBoundHistoryView(AppState& appState, std::shared_ptr<const Clock> clock = SystemClock::shared(),
                                  QWidget* parent = nullptr);

// Wires an existing History page the same way.
void bindToAppState(HistoryView& view, AppState& appState);

// The locked card's "Sign In": the detail window comes forward on the
// Settings page, then the sign-in overlay is asked for.
void bindToAppState(LockedHistoryTrendCard& card, AppState& appState);

}  // namespace alignetta
