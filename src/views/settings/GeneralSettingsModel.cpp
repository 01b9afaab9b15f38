/*
 * Turns General section edits into changes of the settings draft and saves them through the
 * contract. Style and switches go through writeIfChanged, while swatch clicks and colour picks
 * assign and call save() outright. The two custom colours live both as hex text in the draft and
 * as QColor wells here; syncColorsFromDraft copies the text into the wells and pick writes a
 * picked colour back as text.
 */
#include "views/settings/GeneralSettingsModel.h"

#include "views/reminders/ReminderColors.h"

#include <cmath>

namespace alignetta::settings {

namespace {
const QString defaultCustomHex = QStringLiteral("#FF9D70");
const QString defaultCustomHexSecondary = QStringLiteral("#DB6F8E");
}  // namespace

GeneralSettingsModel::GeneralSettingsModel(SettingsSectionContract contract)
    : contract_(std::move(contract)),
      customColor_(colorFromHex(defaultCustomHex)),
      customColorSecondary_(colorFromHex(defaultCustomHexSecondary)) {
    // The wells were seeded with the defaults; this replaces them at once with the draft's stored
    // colours.
    syncColorsFromDraft();
}

void GeneralSettingsModel::chooseStyle(ReminderPresentationStyle style) {
    contract_.writeIfChanged(contract_.draft.reminderPresentationStyle, style);
}

void GeneralSettingsModel::setShowPostureStrainInTaskBar(bool on) {
    contract_.writeIfChanged(contract_.draft.showPostureStrainInTaskBar, on);
}

void GeneralSettingsModel::setLaunchAtLogin(bool on) { contract_.writeIfChanged(contract_.draft.launchAtLogin, on); }

void GeneralSettingsModel::setShowInTaskbar(bool on) { contract_.writeIfChanged(contract_.draft.showInDock, on); }

void GeneralSettingsModel::clickSwatch(ReminderColorPalette palette) {
    // Saves even when the already chosen palette is clicked again.
    contract_.draft.reminderColorPalette = palette;
    contract_.save();
}

bool GeneralSettingsModel::customSwatchIsPlaceholder() const {
    // Plain string equality: a stored text that differs only in letter case does not count as the
    // default.
    return contract_.draft.reminderCustomHex == defaultCustomHex &&
           contract_.draft.reminderCustomHexSecondary == defaultCustomHexSecondary;
}

void GeneralSettingsModel::syncColorsFromDraft() {
    customColor_ = colorFromHex(contract_.draft.reminderCustomHex);
    customColorSecondary_ = colorFromHex(contract_.draft.reminderCustomHexSecondary);
}

void GeneralSettingsModel::pickCustomColor(const QColor& color) {
    pick(color, customColor_, contract_.draft.reminderCustomHex);
}

void GeneralSettingsModel::pickCustomColorSecondary(const QColor& color) {
    pick(color, customColorSecondary_, contract_.draft.reminderCustomHexSecondary);
}

void GeneralSettingsModel::pick(const QColor& color, QColor& well, QString& text) {
    // The well takes the picked colour even when the text stays as it was, so the two can differ
    // until the next syncColorsFromDraft.
    well = color;
    // A colour without an RGB form leaves the stored text as it was; the save still happens.
    if (const std::optional<QString> hex = hexString(color)) text = *hex;
    contract_.save();
}

std::optional<QString> GeneralSettingsModel::hexString(const QColor& color) {
    if (!color.isValid()) return std::nullopt;
    const QColor rgb = color.toRgb();
    // A channel of 0.5 gives 127.5, which rounds to 128 and is written as 80.
    auto channel = [](float value) { return static_cast<int>(std::round(value * 255.0f)); };
    return QString::asprintf("#%02X%02X%02X", channel(rgb.redF()), channel(rgb.greenF()), channel(rgb.blueF()));
}

}  // namespace alignetta::settings
