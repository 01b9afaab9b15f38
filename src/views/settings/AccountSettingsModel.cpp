/*
 * Builds the display values of the account card and the update row from the environment and the
 * updater as they are at the moment of the call.
 */
#include "views/settings/AccountSettingsModel.h"

#include "online/UpdaterService.h"

namespace alignetta::settings {

AccountCardModel AccountCardModel::make(const AccountEnvironment& environment) {
    AccountCardModel card;
    const auto user = environment.currentUser();
    // An address is required for the signed-in state. Otherwise a configuration message, when
    // there is one, wins over the plain signed-out state.
    if (user && user->email && !user->email->isEmpty()) {
        card.state = State::signedIn;
        card.text = QStringLiteral("Signed in as ") + *user->email;
        card.buttonTitle = QStringLiteral("Manage Sign-In");
    } else if (const auto message = environment.authConfigurationMessage()) {
        card.state = State::notConfigured;
        card.text = *message;
        card.buttonTitle = QStringLiteral("Review Sign-In");
    } else {
        card.state = State::signedOut;
        card.buttonTitle = QStringLiteral("Sign In");
        card.caption = QStringLiteral("Sign in to unlock exclusive features and share settings across devices.");
    }
    return card;
}

UpdateRowModel UpdateRowModel::make(const UpdaterService* updater) {
    UpdateRowModel row;
    // Without an updater every field keeps its default: unchecked, disabled and no status line.
    if (!updater) return row;
    row.checked = updater->automaticallyChecksForUpdates();
    // The switch is enabled only when the updater is configured and its release channel is not the
    // Mac App Store.
    row.enabled = updater->isConfigured() && !updater->releaseChannel().isMacAppStore();
    row.statusLine = updater->configurationStatusMessage();
    return row;
}

}  // namespace alignetta::settings
