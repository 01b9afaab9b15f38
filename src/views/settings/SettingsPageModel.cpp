/*
 * Holds the Settings page's draft and carries out its actions through the environment. loadState,
 * restoreDefaults and resetAllData each end by copying the service's settings into the draft and
 * emitting draftReplaced, so the sections can refresh their controls. save pushes the draft
 * exactly as it is. Store and service calls that throw std::exception are swallowed by dropping,
 * so the steps that follow still run.
 */
#include "views/settings/SettingsPageModel.h"

#include "storage/SettingsService.h"
#include "storage/StorageServiceProtocol.h"

#include <QUuid>

#include <exception>

namespace alignetta::settings {

namespace {

// The page's actions go on whatever the store says; its errors are not shown.
template <typename Action>
void dropping(Action&& action) {
    try {
        // Only exceptions derived from std::exception are caught; anything else propagates to the
        // caller.
        action();
    } catch (const std::exception&) {
    }
}

}  // namespace

SettingsPageModel::SettingsPageModel(SettingsPageEnvironment& environment, QObject* parent)
    : QObject(parent),
      environment_(environment),
      draft_(UserSettings::makeDefault(QUuid::createUuid())),
      analyticsOptedOut_(environment.analyticsOptedOut()) {}

void SettingsPageModel::selectSection(SettingsSection section) {
    // Choosing the already selected tab emits nothing.
    if (section == selectedSection_) return;
    selectedSection_ = section;
    emit selectedSectionChanged();
}

void SettingsPageModel::loadState() {
    replaceDraftFromService();
    analyticsOptedOut_ = environment_.analyticsOptedOut();
    const std::optional<QString> email = environment_.currentUserEmail();
    // An absent or empty address leaves draftAuthEmail_ as it was, which keeps anything already
    // typed.
    if (email && !email->isEmpty()) draftAuthEmail_ = *email;
}

void SettingsPageModel::save() {
    dropping([&] { environment_.settingsService().update(draft_); });
}

void SettingsPageModel::restoreDefaults() {
    dropping([&] { environment_.settingsService().resetToDefaults(); });
    // Runs even when the reset threw, so the draft shows whatever the service now holds.
    replaceDraftFromService();
}

void SettingsPageModel::setShowClearHistoryAlert(bool show) {
    if (show == showClearHistoryAlert_) return;
    showClearHistoryAlert_ = show;
    emit showClearHistoryAlertChanged();
}

void SettingsPageModel::confirmResetAllData() {
    setShowClearHistoryAlert(false);
    resetAllData();
}

void SettingsPageModel::cancelResetAllData() { setShowClearHistoryAlert(false); }

void SettingsPageModel::resetAllData() {
    // The order is: flush samples, delete all stored data, reset the settings, reload the draft,
    // then clear the displayed history and request the sync. Each store step is wrapped on its
    // own, so one failure does not skip the next.
    dropping([&] { environment_.storage().flushSamples(); });
    dropping([&] { environment_.storage().deleteAllData(); });
    dropping([&] { environment_.settingsService().resetToDefaults(); });
    replaceDraftFromService();
    // These two environment calls are not wrapped, so an exception from either propagates.
    environment_.resetDisplayedHistory();
    environment_.requestCloudHistorySync();
}

void SettingsPageModel::replaceDraftFromService() {
    draft_ = environment_.settingsService().settings();
    emit draftReplaced();
}

}  // namespace alignetta::settings
