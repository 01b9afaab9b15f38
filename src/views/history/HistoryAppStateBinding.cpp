/*
 * Connects History views and the locked trend card to AppState. makeBoundHistoryView builds a
 * HistoryView over the state's history service and a clock, then wires it with bindToAppState.
 * That binding reloads the view on a new refresh token, or when the sign-in state differs from the
 * last one seen.
 */
#include "views/history/HistoryAppStateBinding.h"

#include <memory>

namespace alignetta {

HistoryView* makeBoundHistoryView(AppState& appState, std::shared_ptr<const Clock> clock, QWidget* parent) {
    HistoryPageEnvironment environment;
    environment.history = &appState.historyService();
    environment.clock = std::move(clock);
    auto* view = new HistoryView(std::move(environment), parent);
    bindToAppState(*view, appState);
    return view;
}

void bindToAppState(HistoryView& view, AppState& appState) {
    // The view is the connection's receiver, so the connection ends when the view is destroyed.
    QObject::connect(&appState, &AppState::historyRefreshTokenChanged, &view, &HistoryView::reload);
    // Compared with the state seen last, so a repeated publication of the
    // same state leaves the page alone.
    auto lastAuthState = std::make_shared<authflow::AuthState>(appState.authState());
    // The lambda holds its own copy of the shared pointer, so it can keep and update the last
    // state between calls. That state starts at the binding-time value, so only a later, different
    // state reloads.
    QObject::connect(&appState, &AppState::authStateChanged, &view, [&view, &appState, lastAuthState] {
        if (appState.authState() == *lastAuthState) return;
        *lastAuthState = appState.authState();
        view.reload();
    });
}

void bindToAppState(LockedHistoryTrendCard& card, AppState& appState) {
    QObject::connect(&card, &LockedHistoryTrendCard::signInRequested, &card, [&appState] {
        // The window is asked for first, then the overlay, so the overlay request arrives with
        // Settings already chosen.
        appState.requestDetailWindow(DetailWindowDestination::settings);
        appState.setShowingAuthSheet(true);
    });
}

}  // namespace alignetta
