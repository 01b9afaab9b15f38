/*
 * Builds the factories for the Account and Feedback tabs and for the sign-in overlay. Each factory
 * receives a SettingsSectionContext. When the context carries an AppState, the factory creates an
 * environment over it and parents that environment to the widget it returns, so both are deleted
 * together. Without an AppState, the factory returns an empty section or a null overlay instead.
 */
#include "views/settings/SettingsPageParts.h"

#include "views/settings/AccountSettingsSection.h"
#include "views/settings/AppStateAccountEnvironment.h"
#include "views/settings/FeedbackSettingsSection.h"
#include "views/settings/MagicLinkAuthOverlay.h"

namespace alignetta::settings {

SettingsPageParts standardSettingsPageParts() {
    SettingsPageParts parts;
    // Each part owns its view of the application state; without one (a
    // page over a test environment) the tab stays empty.
    parts.account = [](SettingsSectionContext context) -> SettingsSectionView* {
        // A plain section with no content.
        if (!context.appState) return new SettingsSectionView;
        auto* environment = new AppStateAccountEnvironment(*context.appState);
        SettingsPageModel& page = context.page;
        // The callbacks capture the page model by reference, so the section must not outlive it.
        // Saving and restoring go through the page, and the third callback only opens the
        // confirmation alert; the reset itself waits for the user to confirm.
        auto* section = new AccountSettingsSection(
            *environment, SettingsSectionContract{page.draft(), [&page] { page.save(); }},
            [&page] { page.restoreDefaults(); }, [&page] { page.setShowClearHistoryAlert(true); });
        // The Qt parent makes the section own the environment and delete it along with itself.
        environment->setParent(section);
        return section;
    };
    parts.feedback = [](SettingsSectionContext context) -> SettingsSectionView* {
        AppState* appState = context.appState;
        // The tab is also left empty when the application has no feature-request collection
        // service.
        if (!appState || !appState->featureRequestCollectionService()) return new SettingsSectionView;
        return new FeedbackSettingsSection(*appState->featureRequestCollectionService(),
                                           [appState] { return appState->authState(); });
    };
    parts.signInOverlay = [](SettingsSectionContext context) -> QWidget* {
        // Null means the page gets no sign-in overlay.
        if (!context.appState) return nullptr;
        auto* environment = new AppStateAccountEnvironment(*context.appState);
        auto* overlay = new MagicLinkAuthOverlay(*environment, context.page.draftAuthEmail());
        environment->setParent(overlay);
        return overlay;
    };
    return parts;
}

}  // namespace alignetta::settings
