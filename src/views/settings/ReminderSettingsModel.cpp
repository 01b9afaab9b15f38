/*
 * Keeps the Reminders settings in the shared draft. The slider model mirrors the integer threshold
 * in a double and saves through the contract on every change of that double. The picker model
 * writes each chosen value through writeIfChanged.
 */
#include "views/settings/ReminderSettingsModel.h"

#include "views/settings/SettingsOptions.h"

#include <algorithm>
#include <cmath>

namespace alignetta::settings {

void ReminderThresholdSliderModel::appear() {
    setDoubleValue(static_cast<double>(contract_.draft.reminderThresholdStrain));
}

void ReminderThresholdSliderModel::thresholdChangedFromOutside() {
    // The double is truncated before the comparison, so a slider at 30.0 and a draft at 30 count
    // as equal and nothing is saved.
    const auto shown = static_cast<std::int64_t>(std::trunc(doubleValue_));
    if (contract_.draft.reminderThresholdStrain != shown) {
        setDoubleValue(static_cast<double>(contract_.draft.reminderThresholdStrain));
    }
}

void ReminderThresholdSliderModel::drag(double value) {
    const double clamped = std::clamp(value, double(thresholdMinimum), double(thresholdMaximum));
    // This clamps, then rounds to the nearest grid step counted from the minimum. With a minimum
    // of 5 and a step of 5, a drag to 17.4 gives (17.4 - 5) / 5 = 2.48, which rounds to 2, so 15.
    const double steps = std::round((clamped - thresholdMinimum) / thresholdStep);
    setDoubleValue(thresholdMinimum + steps * thresholdStep);
}

QString ReminderThresholdSliderModel::valueText() const {
    return thresholdValueText(contract_.draft.reminderThresholdStrain);
}

void ReminderThresholdSliderModel::setDoubleValue(double value) {
    // An equal double returns early. Any other double saves, even when truncation leaves the
    // draft's integer unchanged.
    if (value == doubleValue_) return;
    doubleValue_ = value;
    contract_.draft.reminderThresholdStrain = static_cast<std::int64_t>(std::trunc(value));
    contract_.save();
}

void ReminderSettingsModel::chooseSustainedDuration(std::int64_t seconds) {
    contract_.writeIfChanged(contract_.draft.reminderSustainedDurationSeconds, seconds);
}

void ReminderSettingsModel::chooseCooldown(std::int64_t seconds) {
    contract_.writeIfChanged(contract_.draft.reminderCooldownSeconds, seconds);
}

void ReminderSettingsModel::chooseAutoDismiss(std::int64_t seconds) {
    contract_.writeIfChanged(contract_.draft.reminderAutoDismissSeconds, seconds);
}

QString ReminderSettingsModel::durationCaption() const {
    // The name is qualified to reach the namespace function; unqualified, it would find this
    // member.
    return settings::durationCaption(contract_.draft.reminderThresholdStrain,
                                     contract_.draft.reminderSustainedDurationSeconds);
}

}  // namespace alignetta::settings
