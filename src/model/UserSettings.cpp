/*
 * Chooses the default reminder presentation from the attached screens and maps the sensitivity
 * preset to a percentage offset. Each no-argument overload reads ScreenProvider::current() and
 * forwards to the overload that takes a provider, where the screen test is done.
 */
#include "model/UserSettings.h"

namespace alignetta {

namespace {

// True only for a screen whose display id the provider calls built in, with two top areas of
// positive width and a frame more than 20 wider than both together; e.g. a frame of 1512 with
// areas of 700 and 700 gives 1492 > 1400.
bool isNotchedBuiltIn(const ScreenInfo& screen, const ScreenProvider& screens) {
    if (!screen.displayID) return false;
    if (!screens.isBuiltInDisplay(*screen.displayID)) return false;
    if (!screen.auxiliaryTopLeftArea || !screen.auxiliaryTopRightArea) return false;
    const double left = screen.auxiliaryTopLeftArea->width();
    const double right = screen.auxiliaryTopRightArea->width();
    // Written as negations so that a NaN width is rejected too.
    if (!(left > 0) || !(right > 0)) return false;
    return screen.frame.width() - 20 > left + right;
}

}  // namespace

const QUuid& UserSettings::singletonID() {
    static const QUuid id(QStringLiteral("00000000-0000-0000-0000-000000000001"));
    return id;
}

UserSettings UserSettings::makeDefault(const QUuid& id) {
    UserSettings settings;
    settings.id = id;
    settings.reminderPresentationStyle = defaultReminderPresentationStyle();
    return settings;
}

ReminderPresentationStyle UserSettings::defaultReminderPresentationStyle() {
    return defaultReminderPresentationStyle(*ScreenProvider::current());
}

ReminderPresentationStyle UserSettings::defaultReminderPresentationStyle(const ScreenProvider& screens) {
    return notchedBuiltInScreen(screens) ? ReminderPresentationStyle::notch : ReminderPresentationStyle::popup;
}

std::optional<ScreenInfo> UserSettings::notchedBuiltInScreen() {
    return notchedBuiltInScreen(*ScreenProvider::current());
}

std::optional<ScreenInfo> UserSettings::notchedBuiltInScreen(const ScreenProvider& screens) {
    // The main screen is tested first, and the loop skips its identifier so it is not tested
    // twice.
    std::vector<ScreenInfo> candidates;
    const auto main = screens.mainScreen();
    if (main) candidates.push_back(*main);
    for (auto& screen : screens.screens()) {
        if (main && screen.identifier == main->identifier) continue;
        candidates.push_back(std::move(screen));
    }
    for (const auto& candidate : candidates) {
        if (isNotchedBuiltIn(candidate, screens)) return candidate;
    }
    return std::nullopt;
}

double UserSettings::presetSensitivityOffsetPercent() const {
    switch (postureSensitivityPreset) {
    case 0:
        return -10.0;
    case 2:
        return 10.0;
    default:
        return 0.0;
    }
}

}  // namespace alignetta
