#pragma once

#include "views/settings/SettingsSectionContract.h"

#include <QColor>
#include <QString>

#include <optional>

namespace alignetta::settings {

// The General section: the style picker and the three switches save only on a
// real change; a swatch click and a colour picked in a well always save.
class GeneralSettingsModel {
public:
    explicit GeneralSettingsModel(SettingsSectionContract contract);

    void chooseStyle(ReminderPresentationStyle style);
    void setShowPostureStrainInTaskBar(bool on);
    void setLaunchAtLogin(bool on);
    void setShowInTaskbar(bool on);

    bool isSwatchSelected(ReminderColorPalette palette) const { return contract_.draft.reminderColorPalette == palette; }
    void clickSwatch(ReminderColorPalette palette);
    // The colour wells exist only while the custom palette is chosen.
    bool showsColorWells() const { return contract_.draft.reminderColorPalette == ReminderColorPalette::custom; }
    // The custom swatch is a faint white tile while both colours are the defaults.
    bool customSwatchIsPlaceholder() const;

    // The wells' own colours, taken from the stored texts when the picker
    // appears and whenever a text changes.
    QColor customColor() const { return customColor_; }
    QColor customColorSecondary() const { return customColorSecondary_; }
    void syncColorsFromDraft();
    void pickCustomColor(const QColor& color);
    void pickCustomColorSecondary(const QColor& color);

    // "#RRGGBB" in upper case, each channel rounded half away from zero;
    // nothing for a colour that has no RGB form.
    static std::optional<QString> hexString(const QColor& color);

private:
    void pick(const QColor& color, QColor& well, QString& text);

    SettingsSectionContract contract_;
    QColor customColor_;
    QColor customColorSecondary_;
};

}  // namespace alignetta::settings
