#pragma once

#include "views/settings/SettingsSectionContract.h"

#include <QString>

#include <cstdint>

namespace alignetta::settings {

// The threshold slider keeps a Double of its own next to the draft's integer
// threshold; each change of that Double writes the threshold back and saves,
// also when the integer stays the same (so showing a stored threshold other
// than 25 stores the draft once).
class ReminderThresholdSliderModel {
public:
    explicit ReminderThresholdSliderModel(SettingsSectionContract contract) : contract_(std::move(contract)) {}

    double doubleValue() const { return doubleValue_; }
    // The row appeared: take up the draft's threshold.
    void appear();
    // The page replaced the draft while the slider is shown.
    void thresholdChangedFromOutside();
    // A drag to `value`; snapped to the 5-point grid within 5...50.
    void drag(double value);
    // The text above the slider shows the draft's threshold, not the Double.
    QString valueText() const;

private:
    void setDoubleValue(double value);

    SettingsSectionContract contract_;
    double doubleValue_ = 25.0;
};

// The Reminders section's pickers; each saves only on a real change.
class ReminderSettingsModel {
public:
    explicit ReminderSettingsModel(SettingsSectionContract contract) : contract_(std::move(contract)) {}

    void chooseSustainedDuration(std::int64_t seconds);
    void chooseCooldown(std::int64_t seconds);
    void chooseAutoDismiss(std::int64_t seconds);
    // Follows the threshold and the duration as they change.
    QString durationCaption() const;

private:
    SettingsSectionContract contract_;
};

}  // namespace alignetta::settings
