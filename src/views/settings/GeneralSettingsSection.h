#pragma once

#include "views/settings/GeneralSettingsModel.h"
#include "views/settings/SettingsSectionHelpers.h"

#include <functional>
#include <vector>

namespace alignetta::kit {
class ColorWell;
class SegmentedControl;
class ToggleSwitch;
}  // namespace alignetta::kit

namespace alignetta::settings {

class AppColorIconPreview;
class PaletteSwatchButton;
class ReminderPreviewCard;

// The "General" tab: the reminder style with its live preview, the palette
// swatches with the icon preview and (for the custom palette) two colour
// wells, the strain badge switch, launch at login and the taskbar entry.
// The switches and the style store on a real change; a swatch click and a
// colour accepted in a well always store. The previews follow the draft at
// once.
class GeneralSettingsSection : public SettingsSectionView {
    Q_OBJECT
public:
    static constexpr int kPaletteColumns = 4;
    static constexpr int kPaletteColumnMinimum = 60;
    static constexpr int kPaletteSpacing = 10;
    static constexpr int kIconPreviewFrameWidth = 92;

    GeneralSettingsSection(UserSettings& draft, std::function<void()> onSave, QWidget* parent = nullptr);

    kit::SegmentedControl* stylePicker() const { return style_; }
    ReminderPreviewCard* preview() const { return preview_; }
    const std::vector<PaletteSwatchButton*>& swatches() const { return swatches_; }
    AppColorIconPreview* iconPreview() const { return icon_; }
    kit::ColorWell* firstColorWell() const { return well_; }
    kit::ColorWell* secondColorWell() const { return wellSecondary_; }
    kit::ToggleSwitch* strainBadgeSwitch() const { return strainBadge_; }
    kit::ToggleSwitch* launchAtLoginSwitch() const { return launchAtLogin_; }
    kit::ToggleSwitch* taskbarSwitch() const { return taskbar_; }

    void draftReplaced() override;

private:
    void refresh();

    UserSettings& draft_;
    GeneralSettingsModel model_;
    kit::SegmentedControl* style_;
    ReminderPreviewCard* preview_;
    std::vector<PaletteSwatchButton*> swatches_;
    AppColorIconPreview* icon_;
    QWidget* wells_;
    kit::ColorWell* well_;
    kit::ColorWell* wellSecondary_;
    kit::ToggleSwitch* strainBadge_;
    kit::ToggleSwitch* launchAtLogin_;
    kit::ToggleSwitch* taskbar_;
};

}  // namespace alignetta::settings
