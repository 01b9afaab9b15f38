#pragma once

#include "monitoring/RecordingStore.h"
#include "storage/SettingsService.h"
#include "storage/StorageError.h"
#include "views/settings/SettingsPageEnvironment.h"

#include <QStringList>

#include <memory>

namespace alignetta::test {

// A store that keeps one settings row and writes down the calls the Settings
// page makes; with `failWrites` every write throws as a store without its
// database does.
class SettingsStore : public RecordingStore {
public:
    UserSettings stored = UserSettings::makeDefault(UserSettings::singletonID());
    QStringList calls;
    std::vector<UserSettings> saves;

    UserSettings loadSettings() override { return stored; }
    void saveSettings(const UserSettings& settings) override {
        calls << "saveSettings";
        if (failWrites) throw StorageError::databaseUnavailable();
        saves.push_back(settings);
        stored = settings;
    }
    void flushSamples() override {
        calls << "flushSamples";
        if (failWrites) throw StorageError::databaseUnavailable();
    }
    void deleteAllData() override {
        calls << "deleteAllData";
        if (failWrites) throw StorageError::databaseUnavailable();
    }
};

// The application side of the page over a real settings service and the
// store above; the application actions land in the store's call list so that
// their order with the store's own calls shows.
class FakeSettingsEnvironment final : public settings::SettingsPageEnvironment {
public:
    explicit FakeSettingsEnvironment(const UserSettings& stored = UserSettings::makeDefault(UserSettings::singletonID()))
        : store(std::make_shared<SettingsStore>()) {
        store->stored = stored;
        service = std::make_shared<SettingsService>(store);
    }

    std::shared_ptr<SettingsStore> store;
    std::shared_ptr<SettingsService> service;
    bool optedOut = false;
    QStringList analyticsWrites;
    std::optional<QString> email;

    SettingsService& settingsService() override { return *service; }
    StorageServiceProtocol& storage() override { return *store; }
    void resetDisplayedHistory() override { store->calls << "resetDisplayedHistory"; }
    void requestCloudHistorySync() override { store->calls << "requestCloudHistorySync"; }
    bool analyticsOptedOut() const override { return optedOut; }
    void setAnalyticsOptedOut(bool value) override {
        optedOut = value;
        analyticsWrites << (value ? "optedOut" : "optedIn");
    }
    std::optional<QString> currentUserEmail() const override { return email; }
};

}  // namespace alignetta::test
