#pragma once

#include "model/UserSettings.h"
#include "views/settings/SettingsOptions.h"
#include "views/settings/SettingsPageEnvironment.h"

#include <QObject>
#include <QString>

namespace alignetta::settings {

// The texts of the reset-all-data confirmation.
struct ResetAlertTexts {
    static QString title() { return QStringLiteral("Reset all app data?"); }
    static QString message() {
        return QStringLiteral(
            "This cannot be undone. This will remove saved history, reminders, calibration, and settings.");
    }
    static QString confirm() { return QStringLiteral("Reset App Data"); }
    static QString cancel() { return QStringLiteral("Cancel"); }
};

// The Settings page's state: one draft of the user's settings that the
// sections edit, stored whole each time a section asks for it. The draft is
// a placeholder with a random id until `loadState` replaces it, which the page
// does before any section can report a change.
class SettingsPageModel : public QObject {
    Q_OBJECT
public:
    explicit SettingsPageModel(SettingsPageEnvironment& environment, QObject* parent = nullptr);

    UserSettings& draft() { return draft_; }
    const UserSettings& draft() const { return draft_; }

    SettingsSection selectedSection() const { return selectedSection_; }
    // Shows another tab; saves nothing.
    void selectSection(SettingsSection section);

    bool& analyticsOptedOut() { return analyticsOptedOut_; }
    QString& draftAuthEmail() { return draftAuthEmail_; }
    SettingsPageEnvironment& environment() { return environment_; }

    // On appear: the draft, the analytics flag and the signed-in address.
    void loadState();
    // The sections' `onSave`: stores the whole draft; a refused save is dropped
    // and the draft keeps the edited values.
    void save();
    // Stores the defaults and shows what the service then holds.
    void restoreDefaults();

    bool showClearHistoryAlert() const { return showClearHistoryAlert_; }
    void setShowClearHistoryAlert(bool show);
    // The alert's buttons; both close it.
    void confirmResetAllData();
    void cancelResetAllData();
    // Every step runs, in order, whatever the previous one did.
    void resetAllData();

signals:
    // The draft was replaced from the settings service (appear, restore, reset).
    void draftReplaced();
    void selectedSectionChanged();
    void showClearHistoryAlertChanged();

private:
    void replaceDraftFromService();

    SettingsPageEnvironment& environment_;
    UserSettings draft_;
    SettingsSection selectedSection_ = SettingsSection::general;
    bool analyticsOptedOut_ = false;
    bool showClearHistoryAlert_ = false;
    QString draftAuthEmail_;
};

}  // namespace alignetta::settings
