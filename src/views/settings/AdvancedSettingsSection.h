#pragma once

#include "views/settings/AdvancedSettingsModel.h"
#include "views/settings/SettingsSectionHelpers.h"

#include <functional>
#include <vector>

namespace alignetta::kit {
class PopUpPicker;
class SegmentedControl;
class ToggleSwitch;
}  // namespace alignetta::kit

namespace alignetta::settings {

// The "Advanced" tab: the analytics switch (written at once through
// `writeAnalyticsOptOut`, never part of the draft), the sensitivity preset,
// the analysis frequency and the posture focus. The pickers store on a real
// change; choosing a focus always rewrites the four weights and stores.
class AdvancedSettingsSection : public SettingsSectionView {
    Q_OBJECT
public:
    static constexpr int kCadencePickerWidth = 180;
    static constexpr int kFocusPickerWidth = 220;

    AdvancedSettingsSection(UserSettings& draft, bool& analyticsOptedOut, std::function<void()> onSave,
                            std::vector<CadenceOption> cadenceOptions,
                            std::function<void(bool optedOut)> writeAnalyticsOptOut, QWidget* parent = nullptr);

    kit::ToggleSwitch* analyticsSwitch() const { return analytics_; }
    kit::SegmentedControl* sensitivityPicker() const { return sensitivity_; }
    kit::PopUpPicker* cadencePicker() const { return cadence_; }
    kit::PopUpPicker* focusPicker() const { return focus_; }

    void draftReplaced() override { refresh(); }

private:
    void refresh();

    UserSettings& draft_;
    std::vector<CadenceOption> cadenceOptions_;
    AdvancedSettingsModel model_;
    kit::ToggleSwitch* analytics_;
    kit::SegmentedControl* sensitivity_;
    kit::PopUpPicker* cadence_;
    kit::PopUpPicker* focus_;
};

}  // namespace alignetta::settings
