#pragma once

#include "views/settings/SettingsOptions.h"
#include "views/settings/SettingsSectionContract.h"

#include <QString>

#include <functional>

namespace alignetta::settings {

// The Advanced section: the analytics switch writes its flag at once and
// never saves the draft; the sensitivity and frequency pickers save on a real
// change; choosing a posture focus rewrites the four weights and saves.
class AdvancedSettingsModel {
public:
    AdvancedSettingsModel(SettingsSectionContract contract, bool& analyticsOptedOut,
                          std::function<void(bool optedOut)> writeAnalyticsOptOut)
        : contract_(std::move(contract)),
          analyticsOptedOut_(analyticsOptedOut),
          writeAnalyticsOptOut_(std::move(writeAnalyticsOptOut)) {}

    bool sharesAnalytics() const { return !analyticsOptedOut_; }
    void setSharesAnalytics(bool shares);

    void chooseSensitivity(std::int64_t preset);
    void chooseCadence(std::int64_t milliseconds);

    PostureScoreFocus focus() const;
    void chooseFocus(PostureScoreFocus focus);

    static QString privacyNote() {
        return QStringLiteral(
            "Helps improve downloads, onboarding, and app reliability. Alignetta does not send camera frames, "
            "images, landmarks, or posture scores.");
    }

private:
    SettingsSectionContract contract_;
    bool& analyticsOptedOut_;
    std::function<void(bool)> writeAnalyticsOptOut_;
};

}  // namespace alignetta::settings
