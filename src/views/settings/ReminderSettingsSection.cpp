/*
 * Builds the Reminders tab and keeps its controls in step with the shared draft. Each control's
 * signal goes to one of two models, both writing the same draft and saving through the same
 * callback. refresh() then copies the draft's values back into every control. appear() and
 * draftReplaced() let the slider model take up the draft's threshold before that same refresh.
 */
#include "views/settings/ReminderSettingsSection.h"

#include "views/kit/PopUpPicker.h"
#include "views/kit/StepSlider.h"
#include "views/kit/Theme.h"
#include "views/settings/SettingsOptions.h"
#include "views/settings/SettingsRows.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace alignetta::settings {

namespace {

// Each option becomes its title in order, so picker row i matches option i of the same list.
QStringList labels(const std::vector<std::int64_t>& options, QString (*label)(std::int64_t)) {
    QStringList titles;
    for (const std::int64_t option : options) titles.append(label(option));
    return titles;
}

// The row tagged with `value`; -1 when none is.
int indexOf(const std::vector<std::int64_t>& options, std::int64_t value) {
    const auto found = std::find(options.begin(), options.end(), value);
    return found == options.end() ? -1 : int(found - options.begin());
}

}  // namespace

// Each model gets its own contract copy over the same draft and callback. duration_'s titles read
// durationOptions_, not the moved-from parameter; this works because that member is declared, and
// so initialized, before duration_.
ReminderSettingsSection::ReminderSettingsSection(UserSettings& draft, std::function<void()> onSave,
                                                 std::vector<std::int64_t> durationOptions, QWidget* parent)
    : SettingsSectionView(parent),
      draft_(draft),
      durationOptions_(std::move(durationOptions)),
      sliderModel_(SettingsSectionContract{draft, onSave}),
      model_(SettingsSectionContract{draft, onSave}),
      slider_(new kit::StepSlider(thresholdMinimum, thresholdMaximum, thresholdStep)),
      value_(new QLabel),
      caption_(nullptr),
      duration_(new kit::PopUpPicker(labels(durationOptions_, durationLabel))),
      cooldown_(new kit::PopUpPicker(labels(cooldownOptions(), cooldownLabel))),
      autoDismiss_(new kit::PopUpPicker(labels(autoDismissOptions(), autoDismissLabel))) {
    // The value text above the slider: secondary colour, steady digits.
    value_->setTextFormat(Qt::PlainText);
    value_->setFont(kit::font(kit::TextStyle::body));
    QPalette palette = value_->palette();
    palette.setColor(QPalette::WindowText, kit::colors::secondaryLabel);
    value_->setPalette(palette);
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    slider_->setFixedWidth(kSliderWidth);

    // The value text sits 4 apart above the slider, and both are right-aligned.
    auto* sliderStack = makeBlock();
    auto* sliderLayout = makeStack(sliderStack, 4);
    sliderLayout->addWidget(value_, 0, Qt::AlignRight);
    sliderLayout->addWidget(slider_, 0, Qt::AlignRight);

    auto* layout = makeSectionLayout(this);
    auto* when = new SettingsFormGroup(QStringLiteral("When I get reminders"));
    when->addRow(makeControlRow(QStringLiteral("Remind me when posture strain reaches"), QString(), sliderStack, 8));
    // caption_ starts null and is handed over by address. refresh() dereferences it, so refresh
    // may run only after this row is built.
    when->addRow(makeControlRow(QStringLiteral("Only remind me after"), QStringLiteral(""),
                                fixedWidth(duration_, kDurationPickerWidth), 12, &caption_));
    auto* often = new SettingsFormGroup(QStringLiteral("How often I get reminders"));
    often->addRow(makeControlRow(QStringLiteral("Wait before reminding again"), QString(),
                                 fixedWidth(cooldown_, kCooldownPickerWidth), 12));
    often->addRow(makeControlRow(QStringLiteral("Reminder Auto Dismiss"),
                                 QStringLiteral("How long the popup stays open before closing itself"),
                                 fixedWidth(autoDismiss_, kAutoDismissPickerWidth), 12));
    layout->addWidget(when);
    layout->addWidget(often);

    // Every handler writes through a model and then refreshes, so the value text and the duration
    // caption follow at once and the slider is set to the snapped double.
    connect(slider_, &kit::StepSlider::valueDragged, this, [this](double value) {
        sliderModel_.drag(value);
        refresh();
    });
    connect(duration_, &kit::PopUpPicker::activated, this, [this](int index) {
        // The picker index maps back into the same list its titles came from.
        model_.chooseSustainedDuration(durationOptions_.at(std::size_t(index)));
        refresh();
    });
    connect(cooldown_, &kit::PopUpPicker::activated, this, [this](int index) {
        model_.chooseCooldown(cooldownOptions().at(std::size_t(index)));
        refresh();
    });
    connect(autoDismiss_, &kit::PopUpPicker::activated, this, [this](int index) {
        model_.chooseAutoDismiss(autoDismissOptions().at(std::size_t(index)));
        refresh();
    });
    // Until appear(), the slider sits at the slider model's starting 25, while the value text
    // already shows the draft's threshold.
    refresh();
}

void ReminderSettingsSection::appear() {
    // The slider row appears: it takes up the stored threshold.
    sliderModel_.appear();
    refresh();
}

// Only the slider model needs telling, and it re-reads the threshold only when it differs from the
// truncated slider value; the pickers read the draft directly on refresh.
void ReminderSettingsSection::draftReplaced() {
    sliderModel_.thresholdChangedFromOutside();
    refresh();
}

void ReminderSettingsSection::refresh() {
    slider_->setValue(sliderModel_.doubleValue());
    value_->setText(sliderModel_.valueText());
    caption_->setText(model_.durationCaption());
    // A stored value that is missing from the list gives index -1.
    duration_->setCurrentIndex(indexOf(durationOptions_, draft_.reminderSustainedDurationSeconds));
    cooldown_->setCurrentIndex(indexOf(cooldownOptions(), draft_.reminderCooldownSeconds));
    autoDismiss_->setCurrentIndex(indexOf(autoDismissOptions(), draft_.reminderAutoDismissSeconds));
}

}  // namespace alignetta::settings
