#pragma once

#include "appstate/AppState.h"
#include "views/settings/SettingsPageEnvironment.h"
#include "views/settings/SettingsView.h"

namespace alignetta::settings {

// The Settings page's view of the application: AppState's settings service
// and store, its history reset and sync, the signed-in address, and the
// analytics opt-out kept in the user defaults.
class AppStateSettingsEnvironment final : public SettingsPageEnvironment {
public:
    explicit AppStateSettingsEnvironment(AppState& appState) : appState_(appState) {}

    SettingsService& settingsService() override;
    StorageServiceProtocol& storage() override;
    void resetDisplayedHistory() override;
    void requestCloudHistorySync() override;
    bool analyticsOptedOut() const override;
    void setAnalyticsOptedOut(bool optedOut) override;
    std::optional<QString> currentUserEmail() const override;

private:
    AppState& appState_;
};

// The Settings page over the application state, with the parts built
// elsewhere (standardSettingsPageParts) and its sign-in overlay following
// AppState.showingAuthSheet. The page owns its environment.
SettingsView* makeBoundSettingsView(AppState& appState, QWidget* parent = nullptr);

}  // namespace alignetta::settings
