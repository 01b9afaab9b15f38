#pragma once

#include <QString>

#include <optional>

namespace alignetta {
class SettingsService;
class StorageServiceProtocol;
}  // namespace alignetta

namespace alignetta::settings {

// What the Settings page needs of the application: the settings service, the
// store, and the few application actions of a full reset.
class SettingsPageEnvironment {
public:
    virtual ~SettingsPageEnvironment() = default;

    virtual SettingsService& settingsService() = 0;
    virtual StorageServiceProtocol& storage() = 0;
    // Clears the latest sample and today's summary and reloads the history pages.
    virtual void resetDisplayedHistory() = 0;
    // Uploads the deletion records of a reset for a signed-in user.
    virtual void requestCloudHistorySync() = 0;
    virtual bool analyticsOptedOut() const = 0;
    virtual void setAnalyticsOptedOut(bool optedOut) = 0;
    // The signed-in user's address, when there is one.
    virtual std::optional<QString> currentUserEmail() const = 0;
};

}  // namespace alignetta::settings
