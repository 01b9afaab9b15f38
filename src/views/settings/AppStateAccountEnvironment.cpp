/*
 * Adapts AppState to the AccountEnvironment interface. Reads and actions forward straight to
 * AppState. Sign-in changes are relayed on their own signal, while the administrator and overlay
 * flags both become the generic changed signal.
 */
#include "views/settings/AppStateAccountEnvironment.h"

namespace alignetta::settings {

AppStateAccountEnvironment::AppStateAccountEnvironment(AppState& appState, QObject* parent)
    : AccountEnvironment(parent), appState_(appState) {
    // Signal-to-signal connections re-emit AppState's notifications from this object.
    connect(&appState_, &AppState::authStateChanged, this, &AccountEnvironment::authStateChanged);
    connect(&appState_, &AppState::isAdminAccountChanged, this, &AccountEnvironment::changed);
    connect(&appState_, &AppState::showingAuthSheetChanged, this, &AccountEnvironment::changed);
}

void AppStateAccountEnvironment::requestEmailCode(const QString& email, Done done) {
    appState_.requestEmailCode(email, std::move(done));
}

void AppStateAccountEnvironment::verifyEmailCode(const QString& email, const QString& code, Done done) {
    appState_.verifyEmailCode(email, code, std::move(done));
}

void AppStateAccountEnvironment::signOut(Done done) { appState_.signOut(std::move(done)); }

}  // namespace alignetta::settings
