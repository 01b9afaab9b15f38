#pragma once

#include "model/UserSettings.h"
#include "platform/Subjects.h"
#include "storage/StorageServiceProtocol.h"

#include <QObject>
#include <QString>

#include <memory>

namespace alignetta {

// The application's one holder of the user's settings. Built, updated and
// reset on the main thread; `settings()` may be read on any thread and
// always returns a whole value, old or new, never a mixture.
class SettingsService : public QObject {
    Q_OBJECT
public:
    // Loads the stored row; a failing or unopened store gives the defaults
    // (nothing is written then). Never fails.
    explicit SettingsService(std::shared_ptr<StorageServiceProtocol> storage, QObject* parent = nullptr);

    UserSettings settings() const { return settings_.value(); }
    // The current value at once, then every new one, delivered synchronously
    // on the thread that assigns it.
    Publisher<UserSettings> settingsPublisher() const { return settings_; }

    // Replaces invalid custom colours by the defaults, forces the `best`
    // backend and saves; publishes only after the save succeeded. Throws the
    // store's error and changes nothing when it fails.
    void update(UserSettings settings);
    // Saves and publishes the defaults under the fixed id; throws like update.
    void resetToDefaults();

    // An optional "#", then 3, 6 or 8 hex digits; no trimming.
    static bool isValidHexColor(const QString& text);

signals:
    // Emitted just before a new value is assigned.
    void settingsWillChange();

private:
    void assign(const UserSettings& settings);

    CurrentValueSubject<UserSettings> settings_;
    std::shared_ptr<StorageServiceProtocol> storage_;
};

}  // namespace alignetta
