/*
 * Keeps the current user settings in a subject, filled once at construction from the store or from
 * the defaults, and writes each change through the store before publishing it. update and
 * resetToDefaults both save first and only then call assign, so a save that throws leaves the
 * published value as it was. assign emits settingsWillChange before it sends the new value, so
 * listeners of the signal still see the old one.
 */
#include "storage/SettingsService.h"

namespace alignetta {

namespace {

// Any std::exception from the store, including StorageError when there is no database, falls back
// to the defaults without writing them.
UserSettings initialSettings(StorageServiceProtocol& storage) {
    UserSettings settings;
    try {
        settings = storage.loadSettings();
    } catch (const std::exception&) {
        settings = UserSettings::makeDefault(UserSettings::singletonID());
    }
    settings.detectionModelQuality = DetectionBackend::best;
    return settings;
}

}  // namespace

SettingsService::SettingsService(std::shared_ptr<StorageServiceProtocol> storage, QObject* parent)
    : QObject(parent), settings_(initialSettings(*storage)), storage_(std::move(storage)) {}

void SettingsService::update(UserSettings settings) {
    const UserSettings defaults = UserSettings::makeDefault(UserSettings::singletonID());
    // An invalid colour such as "#12345" (five digits) is replaced by the default colour, while
    // the other fields are kept as given.
    if (!isValidHexColor(settings.reminderCustomHex)) settings.reminderCustomHex = defaults.reminderCustomHex;
    if (!isValidHexColor(settings.reminderCustomHexSecondary))
        settings.reminderCustomHexSecondary = defaults.reminderCustomHexSecondary;
    settings.detectionModelQuality = DetectionBackend::best;
    storage_->saveSettings(settings);
    assign(settings);
}

void SettingsService::resetToDefaults() {
    const UserSettings defaults = UserSettings::makeDefault(UserSettings::singletonID());
    storage_->saveSettings(defaults);
    assign(defaults);
}

void SettingsService::assign(const UserSettings& settings) {
    emit settingsWillChange();
    settings_.send(settings);
}

bool SettingsService::isValidHexColor(const QString& text) {
    // The "#" is optional, so "#1a2" and "1a2" both leave three digits and pass; the length check
    // runs before the digits are scanned.
    const QStringView digits = text.startsWith(u'#') ? QStringView(text).mid(1) : QStringView(text);
    if (digits.size() != 3 && digits.size() != 6 && digits.size() != 8) return false;
    for (const QChar c : digits) {
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!hex) return false;
    }
    return true;
}

}  // namespace alignetta
