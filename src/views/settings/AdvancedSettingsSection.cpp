/*
 * Builds the Advanced tab's widgets and keeps them in step with the draft. Each picker's titles
 * are built from a list, and its index maps back into that same list: sensitivityPresets, the
 * stored cadence options or allPostureScoreFocuses. A user pick becomes a model call followed by
 * refresh. refresh reads every value back from the model or the draft rather than from the
 * widgets, and draftReplaced relies on this to show a restored or reset draft.
 */
#include "views/settings/AdvancedSettingsSection.h"

#include "views/kit/PopUpPicker.h"
#include "views/kit/SegmentedControl.h"
#include "views/kit/ToggleSwitch.h"
#include "views/settings/SettingsRows.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace alignetta::settings {

namespace {

QStringList sensitivityTitles() {
    QStringList titles;
    // Titles follow sensitivityPresets' order, which the activated handler and refresh rely on to
    // turn an index back into a preset.
    for (const SensitivityPreset& preset : sensitivityPresets()) titles.append(preset.title);
    return titles;
}

QStringList cadenceTitles(const std::vector<CadenceOption>& options) {
    QStringList titles;
    for (const CadenceOption& option : options) titles.append(option.label);
    return titles;
}

QStringList focusTitles() {
    QStringList titles;
    for (const PostureScoreFocus focus : allPostureScoreFocuses()) titles.append(postureScoreFocusTitle(focus));
    return titles;
}

}  // namespace

// cadenceOptions_ is declared before model_ and the widgets, so it is already filled when cadence_
// builds its titles from it. By then the incoming vector has been moved from, so only the member
// may be read.
AdvancedSettingsSection::AdvancedSettingsSection(UserSettings& draft, bool& analyticsOptedOut,
                                                 std::function<void()> onSave, std::vector<CadenceOption> cadenceOptions,
                                                 std::function<void(bool)> writeAnalyticsOptOut, QWidget* parent)
    : SettingsSectionView(parent),
      draft_(draft),
      cadenceOptions_(std::move(cadenceOptions)),
      model_(SettingsSectionContract{draft, std::move(onSave)}, analyticsOptedOut, std::move(writeAnalyticsOptOut)),
      analytics_(new kit::ToggleSwitch(QStringLiteral("Share Anonymous Product Analytics"))),
      sensitivity_(new kit::SegmentedControl(sensitivityTitles())),
      cadence_(new kit::PopUpPicker(cadenceTitles(cadenceOptions_))),
      focus_(new kit::PopUpPicker(focusTitles())) {
    auto* layout = makeSectionLayout(this);

    auto* privacy = new SettingsFormGroup(QStringLiteral("Privacy"));
    privacy->addRow(analytics_);
    privacy->addRow(new HelperHeaderRow(AdvancedSettingsModel::privacyNote()));
    layout->addWidget(privacy);

    auto* analysis = new SettingsFormGroup;
    auto* sensitivityBlock = makeBlock();
    auto* sensitivityStack = makeStack(sensitivityBlock, 6);
    sensitivityStack->addWidget(new SettingsRowLabel(QStringLiteral("Posture Sensitivity")));
    sensitivityStack->addWidget(sensitivity_);
    // The extra 2 points, added to the stack's spacing of 6, leave 8 below the control.
    sensitivityStack->addSpacing(8 - 6);
    analysis->addRow(sensitivityBlock);

    auto* cadenceBlock = makeBlock();
    auto* cadenceStack = makeStack(cadenceBlock, 6);
    auto* cadenceRow = new QHBoxLayout;
    cadenceRow->setSpacing(16);
    cadenceRow->addWidget(new SettingsRowLabel(QStringLiteral("Posture analysis frequency")), 1);
    // The picker keeps a fixed width, and the label, with stretch 1, takes the rest of the row.
    cadenceRow->addWidget(fixedWidth(cadence_, kCadencePickerWidth), 0, Qt::AlignVCenter);
    cadenceStack->addLayout(cadenceRow);
    cadenceStack->addWidget(new HelperHeaderRow(QStringLiteral("How often Alignetta analyzes your posture")));
    cadenceStack->addSpacing(8 - 6);
    analysis->addRow(cadenceBlock);

    auto* focusBlock = makeBlock();
    auto* focusStack = makeStack(focusBlock, 8);
    auto* focusRow = new QHBoxLayout;
    focusRow->setSpacing(16);
    focusRow->addWidget(new MiniSectionHeader(QStringLiteral("Posture focus")), 1);
    focusRow->addWidget(fixedWidth(focus_, kFocusPickerWidth), 0, Qt::AlignVCenter);
    focusStack->addLayout(focusRow);
    focusStack->addWidget(new HelperHeaderRow(QStringLiteral("Which posture strain to prioritize for reminders")));
    analysis->addRow(focusBlock);
    layout->addWidget(analysis);

    // Listens to clicked rather than toggled, so refresh's setChecked does not run this handler
    // again.
    connect(analytics_, &QAbstractButton::clicked, this, [this](bool on) {
        model_.setSharesAnalytics(on);
        refresh();
    });
    connect(sensitivity_, &kit::SegmentedControl::activated, this, [this](int index) {
        // The index is a position in sensitivityPresets, matching the order used by
        // sensitivityTitles.
        model_.chooseSensitivity(sensitivityPresets().at(std::size_t(index)).value);
        refresh();
    });
    connect(cadence_, &kit::PopUpPicker::activated, this, [this](int index) {
        // Indexes the stored options, the same list the picker's titles came from.
        model_.chooseCadence(cadenceOptions_.at(std::size_t(index)).ms);
        refresh();
    });
    connect(focus_, &kit::PopUpPicker::activated, this, [this](int index) {
        // A focus pick always saves, even when it repeats the focus already shown.
        model_.chooseFocus(allPostureScoreFocuses().at(std::size_t(index)));
        refresh();
    });
    // Shows the draft's current values before any user input.
    refresh();
}

void AdvancedSettingsSection::refresh() {
    analytics_->setChecked(model_.sharesAnalytics());
    const auto& presets = sensitivityPresets();
    const auto preset = std::find_if(presets.begin(), presets.end(),
                                     [this](const SensitivityPreset& p) { return p.value == draft_.postureSensitivityPreset; });
    // A draft value that matches no preset leaves the control with no selection (-1).
    sensitivity_->setCurrentIndex(preset == presets.end() ? -1 : int(preset - presets.begin()));
    const auto cadence = std::find_if(cadenceOptions_.begin(), cadenceOptions_.end(),
                                      [this](const CadenceOption& o) { return o.ms == draft_.inferenceCadenceMs; });
    // Likewise, a cadence absent from the offered options shows no choice.
    cadence_->setCurrentIndex(cadence == cadenceOptions_.end() ? -1 : int(cadence - cadenceOptions_.begin()));
    const auto& focuses = allPostureScoreFocuses();
    // The focus is derived from the draft's four weights; its position in allPostureScoreFocuses
    // is the picker index.
    focus_->setCurrentIndex(int(std::find(focuses.begin(), focuses.end(), model_.focus()) - focuses.begin()));
}

}  // namespace alignetta::settings
