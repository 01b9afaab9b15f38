#include "model/UserSettings.h"

#include "model/RowCoding.h"

namespace alignetta {

namespace {

bool isNotchedBuiltIn(const ScreenInfo& screen, const ScreenProvider& screens) {
    if (!screen.displayID) return false;
    if (!screens.isBuiltInDisplay(*screen.displayID)) return false;
    if (!screen.auxiliaryTopLeftArea || !screen.auxiliaryTopRightArea) return false;
    const double left = screen.auxiliaryTopLeftArea->width();
    const double right = screen.auxiliaryTopRightArea->width();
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

// Row codecs: each field is the column of the same name.

RecordValues UserSettings::rowValues() const {
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("inferenceCadenceMs"), inferenceCadenceMs},
        {QStringLiteral("launchAtLogin"), launchAtLogin},
        {QStringLiteral("showInDock"), showInDock},
        {QStringLiteral("showPostureStrainInTaskBar"), showPostureStrainInTaskBar},
        {QStringLiteral("showDebuggingTool"), showDebuggingTool},
        {QStringLiteral("postureSensitivityPreset"), postureSensitivityPreset},
        {QStringLiteral("reminderThresholdStrain"), reminderThresholdStrain},
        {QStringLiteral("reminderSustainedDurationSeconds"), reminderSustainedDurationSeconds},
        {QStringLiteral("reminderCooldownSeconds"), reminderCooldownSeconds},
        {QStringLiteral("reminderAutoDismissSeconds"), reminderAutoDismissSeconds},
        {QStringLiteral("reminderPresentationStyle"), DatabaseValue(reminderPresentationStyle.rawValue())},
        {QStringLiteral("reminderColorPalette"), DatabaseValue(reminderColorPalette.rawValue())},
        {QStringLiteral("reminderCustomHex"), reminderCustomHex},
        {QStringLiteral("reminderCustomHexSecondary"), reminderCustomHexSecondary},
        {QStringLiteral("detectionModelQuality"), DatabaseValue(detectionModelQuality.rawValue())},
        {QStringLiteral("forwardHeadWeight"), forwardHeadWeight},
        {QStringLiteral("bodyLeanWeight"), bodyLeanWeight},
        {QStringLiteral("shoulderRoundingWeight"), shoulderRoundingWeight},
        {QStringLiteral("neckAngleWeight"), neckAngleWeight},
        {QStringLiteral("forwardHeadThreshold"), forwardHeadThreshold},
        {QStringLiteral("bodyLeanThreshold"), bodyLeanThreshold},
        {QStringLiteral("shoulderRoundingThreshold"), shoulderRoundingThreshold},
        {QStringLiteral("neckAngleThreshold"), neckAngleThreshold},
        {QStringLiteral("forwardHeadSensitivityPercent"), forwardHeadSensitivityPercent},
        {QStringLiteral("bodyLeanSensitivityPercent"), bodyLeanSensitivityPercent},
        {QStringLiteral("shoulderHunchSensitivityPercent"), shoulderHunchSensitivityPercent},
        {QStringLiteral("headTiltSensitivityPercent"), headTiltSensitivityPercent},
    };
}

UserSettings UserSettings::fromRow(const Row& row) {
    UserSettings record;
    record.id = row.uuid(QStringLiteral("id"));
    record.inferenceCadenceMs = row.int64(QStringLiteral("inferenceCadenceMs"));
    record.launchAtLogin = row.boolean(QStringLiteral("launchAtLogin"));
    record.showInDock = row.boolean(QStringLiteral("showInDock"));
    record.showPostureStrainInTaskBar = row.boolean(QStringLiteral("showPostureStrainInTaskBar"));
    record.showDebuggingTool = row.boolean(QStringLiteral("showDebuggingTool"));
    record.postureSensitivityPreset = row.int64(QStringLiteral("postureSensitivityPreset"));
    record.reminderThresholdStrain = row.int64(QStringLiteral("reminderThresholdStrain"));
    record.reminderSustainedDurationSeconds = row.int64(QStringLiteral("reminderSustainedDurationSeconds"));
    record.reminderCooldownSeconds = row.int64(QStringLiteral("reminderCooldownSeconds"));
    record.reminderAutoDismissSeconds = row.int64(QStringLiteral("reminderAutoDismissSeconds"));
    record.reminderPresentationStyle = rowcoding::enumeration<ReminderPresentationStyle>(row, databaseTableName, QStringLiteral("reminderPresentationStyle"));
    record.reminderColorPalette = rowcoding::enumeration<ReminderColorPalette>(row, databaseTableName, QStringLiteral("reminderColorPalette"));
    record.reminderCustomHex = row.text(QStringLiteral("reminderCustomHex"));
    record.reminderCustomHexSecondary = row.text(QStringLiteral("reminderCustomHexSecondary"));
    record.detectionModelQuality = rowcoding::enumeration<DetectionBackend>(row, databaseTableName, QStringLiteral("detectionModelQuality"));
    record.forwardHeadWeight = row.real(QStringLiteral("forwardHeadWeight"));
    record.bodyLeanWeight = row.real(QStringLiteral("bodyLeanWeight"));
    record.shoulderRoundingWeight = row.real(QStringLiteral("shoulderRoundingWeight"));
    record.neckAngleWeight = row.real(QStringLiteral("neckAngleWeight"));
    record.forwardHeadThreshold = row.real(QStringLiteral("forwardHeadThreshold"));
    record.bodyLeanThreshold = row.real(QStringLiteral("bodyLeanThreshold"));
    record.shoulderRoundingThreshold = row.real(QStringLiteral("shoulderRoundingThreshold"));
    record.neckAngleThreshold = row.real(QStringLiteral("neckAngleThreshold"));
    record.forwardHeadSensitivityPercent = row.real(QStringLiteral("forwardHeadSensitivityPercent"));
    record.bodyLeanSensitivityPercent = row.real(QStringLiteral("bodyLeanSensitivityPercent"));
    record.shoulderHunchSensitivityPercent = row.real(QStringLiteral("shoulderHunchSensitivityPercent"));
    record.headTiltSensitivityPercent = row.real(QStringLiteral("headTiltSensitivityPercent"));
    return record;
}

}  // namespace alignetta
