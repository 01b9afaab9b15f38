#pragma once

#include "views/settings/ReminderSettingsModel.h"
#include "views/settings/SettingsSectionHelpers.h"

#include <functional>
#include <vector>

class QLabel;

namespace alignetta::kit {
class PopUpPicker;
class StepSlider;
}  // namespace alignetta::kit

namespace alignetta::settings {

// The "Reminders" tab: the threshold slider with its value text, and the
// duration, cooldown and auto-dismiss pickers. The slider takes up the
// draft's threshold as the section is first shown, which stores the draft
// once when that threshold is not 25; the pickers store on a real change.
class ReminderSettingsSection : public SettingsSectionView {
    Q_OBJECT
public:
    static constexpr int kSliderWidth = 160;
    static constexpr int kDurationPickerWidth = 120;
    static constexpr int kCooldownPickerWidth = 140;
    static constexpr int kAutoDismissPickerWidth = 120;

    ReminderSettingsSection(UserSettings& draft, std::function<void()> onSave, std::vector<std::int64_t> durationOptions,
                            QWidget* parent = nullptr);

    kit::StepSlider* thresholdSlider() const { return slider_; }
    QLabel* thresholdValue() const { return value_; }
    QLabel* durationCaption() const { return caption_; }
    kit::PopUpPicker* durationPicker() const { return duration_; }
    kit::PopUpPicker* cooldownPicker() const { return cooldown_; }
    kit::PopUpPicker* autoDismissPicker() const { return autoDismiss_; }
    const ReminderThresholdSliderModel& sliderModel() const { return sliderModel_; }

    void appear() override;
    void draftReplaced() override;

private:
    void refresh();

    UserSettings& draft_;
    std::vector<std::int64_t> durationOptions_;
    ReminderThresholdSliderModel sliderModel_;
    ReminderSettingsModel model_;
    kit::StepSlider* slider_;
    QLabel* value_;
    QLabel* caption_;
    kit::PopUpPicker* duration_;
    kit::PopUpPicker* cooldown_;
    kit::PopUpPicker* autoDismiss_;
};

}  // namespace alignetta::settings
