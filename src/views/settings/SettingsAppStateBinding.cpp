/*
 * Connects the settings page to the application state. AppStateSettingsEnvironment forwards each
 * request to AppState, and the bound view owns that environment for the page's lifetime.
 * makeBoundSettingsView keeps the sign-in overlay shown exactly while AppState's auth-sheet flag
 * is set.
 */
#include "views/settings/SettingsAppStateBinding.h"

#include "online/Analytics.h"
#include "views/settings/SettingsPageParts.h"

namespace alignetta::settings {

SettingsService& AppStateSettingsEnvironment::settingsService() { return appState_.settingsService(); }

StorageServiceProtocol& AppStateSettingsEnvironment::storage() { return appState_.storageService(); }

void AppStateSettingsEnvironment::resetDisplayedHistory() { appState_.resetDisplayedHistory(); }

void AppStateSettingsEnvironment::requestCloudHistorySync() { appState_.requestCloudHistorySync(); }

// The opt-out is read and written through static calls, so it belongs to the whole process rather
// than to this AppState.
bool AppStateSettingsEnvironment::analyticsOptedOut() const { return PostHogAnalyticsService::isOptedOut(); }

void AppStateSettingsEnvironment::setAnalyticsOptedOut(bool optedOut) {
    PostHogAnalyticsService::setIsOptedOut(optedOut);
}

std::optional<QString> AppStateSettingsEnvironment::currentUserEmail() const {
    const std::optional<authflow::AuthUser> user = appState_.currentUser();
    // Signed out gives no address; a signed-in user's email is passed as it stands, and that may
    // itself be empty.
    if (!user) return std::nullopt;
    return user->email;
}

namespace {

// Owns the environment for as long as the page lives.
class BoundSettingsView final : public SettingsView {
public:
    // The base is built from the environment while the parameter still owns it. Moving the pointer
    // into the member afterwards keeps the same object, so the reference the base holds stays
    // valid.
    BoundSettingsView(std::unique_ptr<AppStateSettingsEnvironment> environment, AppState& appState, QWidget* parent)
        : SettingsView(*environment, standardSettingsPageParts(), &appState, parent),
          environment_(std::move(environment)) {}

private:
    std::unique_ptr<AppStateSettingsEnvironment> environment_;
};

}  // namespace

SettingsView* makeBoundSettingsView(AppState& appState, QWidget* parent) {
    auto environment = std::make_unique<AppStateSettingsEnvironment>(appState);
    auto* view = new BoundSettingsView(std::move(environment), appState, parent);
    // The current flag is applied first, because the connection below reports only later changes.
    // With the view as its context, the connection ends when the view is destroyed.
    view->setSignInOverlayShown(appState.showingAuthSheet());
    QObject::connect(&appState, &AppState::showingAuthSheetChanged, view,
                     [view, &appState] { view->setSignInOverlayShown(appState.showingAuthSheet()); });
    return view;
}

}  // namespace alignetta::settings
