#pragma once

#include "model/Enumerations.h"
#include "model/RowCoding.h"
#include "platform/ScreenProvider.h"

#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace alignetta {

// The user's whole configuration; the single row of `user_settings`. A plain
// value: nothing here clamps or validates a field (the settings service checks
// the custom colours, the store forces the detection backend).
struct UserSettings {
    static constexpr const char* databaseTableName = "user_settings";

    QUuid id;                                  // UserSettings::singletonID() for the stored row
    std::int64_t inferenceCadenceMs = 500;     // frame analysis interval
    bool launchAtLogin = false;
    bool showInDock = true;                    // taskbar icon
    bool showPostureStrainInTaskBar = false;   // panel item shows the strain
    bool showDebuggingTool = false;
    std::int64_t postureSensitivityPreset = 1; // 0, 1 or 2
    std::int64_t reminderThresholdStrain = 25;
    std::int64_t reminderSustainedDurationSeconds = 30;
    std::int64_t reminderCooldownSeconds = 300;
    std::int64_t reminderAutoDismissSeconds = 30;  // below 1: stays open
    ReminderPresentationStyle reminderPresentationStyle = ReminderPresentationStyle::popup;
    ReminderColorPalette reminderColorPalette = ReminderColorPalette::pebble;
    QString reminderCustomHex = QStringLiteral("#FF9D70");
    QString reminderCustomHexSecondary = QStringLiteral("#DB6F8E");
    DetectionBackend detectionModelQuality = DetectionBackend::best;
    double forwardHeadWeight = 0.40;
    double bodyLeanWeight = 0.20;
    double shoulderRoundingWeight = 0.10;
    double neckAngleWeight = 0.20;
    double forwardHeadThreshold = 25.0;
    double bodyLeanThreshold = 25.0;
    double shoulderRoundingThreshold = 25.0;
    double neckAngleThreshold = 25.0;
    double forwardHeadSensitivityPercent = 0.0;
    double bodyLeanSensitivityPercent = 0.0;
    double shoulderHunchSensitivityPercent = 0.0;
    double headTiltSensitivityPercent = 0.0;

    // "00000000-0000-0000-0000-000000000001".
    static const QUuid& singletonID();

    // The defaults with the given id; the presentation style is decided by
    // the screens attached at the time of the call.
    static UserSettings makeDefault(const QUuid& id);

    // notch when a notched built-in screen is attached, else popup.
    static ReminderPresentationStyle defaultReminderPresentationStyle();
    static ReminderPresentationStyle defaultReminderPresentationStyle(const ScreenProvider& screens);

    // The first screen, main screen first, that is built in and has a camera
    // housing wider than 20 points between its two top areas.
    static std::optional<ScreenInfo> notchedBuiltInScreen();
    static std::optional<ScreenInfo> notchedBuiltInScreen(const ScreenProvider& screens);

    // Preset 0 gives -10, preset 2 gives +10, anything else 0.
    double presetSensitivityOffsetPercent() const;

    // The columns, one per field and named like it, in field order.
    template <typename Self, typename Visit>
    static void forEachField(Self& record, Visit&& visit) {
        visit("id", record.id);
        visit("inferenceCadenceMs", record.inferenceCadenceMs);
        visit("launchAtLogin", record.launchAtLogin);
        visit("showInDock", record.showInDock);
        visit("showPostureStrainInTaskBar", record.showPostureStrainInTaskBar);
        visit("showDebuggingTool", record.showDebuggingTool);
        visit("postureSensitivityPreset", record.postureSensitivityPreset);
        visit("reminderThresholdStrain", record.reminderThresholdStrain);
        visit("reminderSustainedDurationSeconds", record.reminderSustainedDurationSeconds);
        visit("reminderCooldownSeconds", record.reminderCooldownSeconds);
        visit("reminderAutoDismissSeconds", record.reminderAutoDismissSeconds);
        visit("reminderPresentationStyle", record.reminderPresentationStyle);
        visit("reminderColorPalette", record.reminderColorPalette);
        visit("reminderCustomHex", record.reminderCustomHex);
        visit("reminderCustomHexSecondary", record.reminderCustomHexSecondary);
        visit("detectionModelQuality", record.detectionModelQuality);
        visit("forwardHeadWeight", record.forwardHeadWeight);
        visit("bodyLeanWeight", record.bodyLeanWeight);
        visit("shoulderRoundingWeight", record.shoulderRoundingWeight);
        visit("neckAngleWeight", record.neckAngleWeight);
        visit("forwardHeadThreshold", record.forwardHeadThreshold);
        visit("bodyLeanThreshold", record.bodyLeanThreshold);
        visit("shoulderRoundingThreshold", record.shoulderRoundingThreshold);
        visit("neckAngleThreshold", record.neckAngleThreshold);
        visit("forwardHeadSensitivityPercent", record.forwardHeadSensitivityPercent);
        visit("bodyLeanSensitivityPercent", record.bodyLeanSensitivityPercent);
        visit("shoulderHunchSensitivityPercent", record.shoulderHunchSensitivityPercent);
        visit("headTiltSensitivityPercent", record.headTiltSensitivityPercent);
    }

    // Row codec. Decoding is strict: a missing or NULL required column, a
    // value of the wrong form or an unknown enumeration text throws a
    // decoding DatabaseError.
    RecordValues rowValues() const { return rowcoding::encodeRecord(*this); }
    static UserSettings fromRow(const Row& row) { return rowcoding::decodeRecord<UserSettings>(row); }
};

}  // namespace alignetta
