#pragma once

#include "appstate/AppState.h"
#include "views/settings/AccountEnvironment.h"

namespace alignetta::settings {

// The Account and Feedback sections' and the sign-in overlay's view of the
// application state: its sign-in state and operations, the administrator
// flag, the overlay flag and the update and feedback services.
class AppStateAccountEnvironment final : public AccountEnvironment {
    Q_OBJECT
public:
    explicit AppStateAccountEnvironment(AppState& appState, QObject* parent = nullptr);

    authflow::AuthState authState() const override { return appState_.authState(); }
    bool isAuthConfigured() const override { return appState_.isAuthConfigured(); }
    std::optional<QString> authConfigurationMessage() const override { return appState_.authConfigurationMessage(); }
    bool isAdminAccount() const override { return appState_.isAdminAccount(); }
    bool showingAuthSheet() const override { return appState_.showingAuthSheet(); }
    void setShowingAuthSheet(bool showing) override { appState_.setShowingAuthSheet(showing); }

    void requestEmailCode(const QString& email, Done done) override;
    void verifyEmailCode(const QString& email, const QString& code, Done done) override;
    void signOut(Done done) override;

    UpdaterService* updaterService() const override { return appState_.updaterService(); }
    FeatureRequestCollectionService* featureRequestCollectionService() const override {
        return appState_.featureRequestCollectionService();
    }

private:
    AppState& appState_;
};

}  // namespace alignetta::settings
