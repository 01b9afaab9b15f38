/*
 * Builds the General tab's widgets and wires each control to GeneralSettingsModel. Every handler
 * calls one model method and then refresh(), which reads draft_ back into all controls, so the
 * widgets show the draft rather than their own click state. draftReplaced serves a draft changed
 * from outside: it first pulls the custom colours into the model's wells, which refresh otherwise
 * does only when the wells appear.
 */
#include "views/settings/GeneralSettingsSection.h"

#include "views/kit/ColorWell.h"
#include "views/kit/SegmentedControl.h"
#include "views/kit/ToggleSwitch.h"
#include "views/settings/GeneralSettingsViews.h"
#include "views/settings/SettingsRows.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace alignetta::settings {

namespace {

// Segment order is allCases order; both the activated handler (index to style) and refresh (style
// to index) rely on it.
QStringList styleTitles() {
    QStringList titles;
    for (const ReminderPresentationStyle style : ReminderPresentationStyle::allCases()) titles.append(style.displayName());
    return titles;
}

}  // namespace

GeneralSettingsSection::GeneralSettingsSection(UserSettings& draft, std::function<void()> onSave, QWidget* parent)
    : SettingsSectionView(parent),
      draft_(draft),
      model_(SettingsSectionContract{draft, std::move(onSave)}),
      style_(new kit::SegmentedControl(styleTitles())),
      preview_(new ReminderPreviewCard(draft)),
      icon_(new AppColorIconPreview),
      wells_(makeBlock()),
      well_(new kit::ColorWell(QStringLiteral("Custom Gradient Color 1"))),
      wellSecondary_(new kit::ColorWell(QStringLiteral("Custom Gradient Color 2"))),
      strainBadge_(new kit::ToggleSwitch(QStringLiteral("Show Posture Strain in Task Bar"))),
      launchAtLogin_(new kit::ToggleSwitch(QStringLiteral("Launch at Login"))),
      taskbar_(new kit::ToggleSwitch(QStringLiteral("Show in Taskbar"))) {
    auto* layout = makeSectionLayout(this);

    // Reminder style: the title, the segments, the caption, the preview.
    auto* styleBlock = makeBlock();
    auto* styleStack = makeStack(styleBlock, 6);
    styleStack->addWidget(new SettingsRowLabel(QStringLiteral("Reminder Style")));
    styleStack->addWidget(style_, 0, Qt::AlignLeft);
    styleStack->addWidget(new HelperHeaderRow(QStringLiteral(
        "Popup uses the current floating reminder. Notch uses a compact top-center pill on screens with a notch and "
        "falls back to Popup elsewhere.")));
    styleStack->addWidget(preview_);

    // App colour: the swatch grid beside the icon preview, then the wells.
    auto* paletteBlock = makeBlock();
    auto* paletteStack = makeStack(paletteBlock, 10);
    paletteStack->setContentsMargins(0, 4, 0, 0);
    paletteStack->addWidget(new SettingsRowLabel(QStringLiteral("App Color")));
    auto* paletteRow = new QHBoxLayout;
    paletteRow->setSpacing(20);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(kPaletteSpacing);
    grid->setVerticalSpacing(kPaletteSpacing);
    const auto& palettes = ReminderColorPalette::pickerCases();
    // Swatches fill the grid row by row, kPaletteColumns to a row.
    for (std::size_t i = 0; i < palettes.size(); ++i) {
        auto* swatch = new PaletteSwatchButton(palettes[i]);
        swatch->setMinimumWidth(kPaletteColumnMinimum);
        grid->addWidget(swatch, int(i) / kPaletteColumns, int(i) % kPaletteColumns);
        swatches_.push_back(swatch);
        // The palette is copied into the lambda; after saving, refresh moves the selection mark
        // and shows or hides the wells.
        connect(swatch, &QAbstractButton::clicked, this, [this, palette = palettes[i]] {
            model_.clickSwatch(palette);
            refresh();
        });
    }
    // Equal stretch on every column gives all swatches the same width.
    for (int column = 0; column < kPaletteColumns; ++column) grid->setColumnStretch(column, 1);
    paletteRow->addLayout(grid, 1);
    auto* iconFrame = new QHBoxLayout;
    iconFrame->setContentsMargins(0, 0, 0, 0);
    iconFrame->addWidget(icon_, 0, Qt::AlignCenter);
    auto* iconHolder = makeBlock();
    // A fixed width for the icon frame leaves the remaining width to the swatch grid, which has
    // stretch 1.
    iconHolder->setFixedWidth(kIconPreviewFrameWidth);
    iconHolder->setLayout(iconFrame);
    paletteRow->addWidget(iconHolder, 0, Qt::AlignVCenter);
    paletteStack->addLayout(paletteRow);
    auto* wellsStack = makeStack(wells_, 8);
    wellsStack->addWidget(well_);
    wellsStack->addWidget(wellSecondary_);
    // refresh shows or hides wells_, so this block collapses unless the custom palette is chosen.
    paletteStack->addWidget(wells_);

    auto* badgeBlock = makeBlock();
    auto* badgeStack = makeStack(badgeBlock, 4);
    badgeStack->addWidget(strainBadge_);
    badgeStack->addWidget(new HelperHeaderRow(QStringLiteral("Icon shows exact Posture Score instead of default icon")));

    auto* appearance = new SettingsFormGroup(QStringLiteral("Appearance"));
    appearance->addRow(styleBlock);
    appearance->addRow(paletteBlock);
    appearance->addRow(badgeBlock);
    auto* behavior = new SettingsFormGroup(QStringLiteral("Behavior"));
    behavior->addRow(launchAtLogin_);
    behavior->addRow(taskbar_);
    layout->addWidget(appearance);
    layout->addWidget(behavior);

    connect(style_, &kit::SegmentedControl::activated, this, [this](int index) {
        model_.chooseStyle(ReminderPresentationStyle::allCases().at(std::size_t(index)));
        refresh();
    });
    connect(well_, &kit::ColorWell::colorPicked, this, [this](const QColor& color) {
        model_.pickCustomColor(color);
        refresh();
    });
    connect(wellSecondary_, &kit::ColorWell::colorPicked, this, [this](const QColor& color) {
        model_.pickCustomColorSecondary(color);
        refresh();
    });
    // clicked carries the switch's checked state after the click, which becomes the new setting.
    connect(strainBadge_, &QAbstractButton::clicked, this, [this](bool on) {
        model_.setShowPostureStrainInTaskBar(on);
        refresh();
    });
    connect(launchAtLogin_, &QAbstractButton::clicked, this, [this](bool on) {
        model_.setLaunchAtLogin(on);
        refresh();
    });
    connect(taskbar_, &QAbstractButton::clicked, this, [this](bool on) {
        model_.setShowInTaskbar(on);
        refresh();
    });
    refresh();
}

void GeneralSettingsSection::draftReplaced() {
    // Without this the wells would keep their old colours, since refresh syncs them only when they
    // become visible.
    model_.syncColorsFromDraft();
    refresh();
}

void GeneralSettingsSection::refresh() {
    const auto& styles = ReminderPresentationStyle::allCases();
    // Selects the segment whose position in allCases matches the draft's style.
    style_->setCurrentIndex(
        int(std::find(styles.begin(), styles.end(), draft_.reminderPresentationStyle) - styles.begin()));
    preview_->setSettings(draft_);
    for (PaletteSwatchButton* swatch : swatches_) {
        swatch->setSelected(model_.isSwatchSelected(swatch->palette()));
        swatch->setCustomHexes(draft_.reminderCustomHex, draft_.reminderCustomHexSecondary);
    }
    icon_->setPalette(draft_.reminderColorPalette, draft_.reminderCustomHex, draft_.reminderCustomHexSecondary);
    const bool showWells = model_.showsColorWells();
    // The wells take up the stored colours each time they appear.
    if (showWells && wells_->isHidden()) model_.syncColorsFromDraft();
    // isHidden is read before setVisible, so the sync runs only on the change from hidden to
    // shown, not on every refresh while the wells stay open; a picked colour that produced no hex
    // text therefore stays in its well.
    wells_->setVisible(showWells);
    well_->setColor(model_.customColor());
    wellSecondary_->setColor(model_.customColorSecondary());
    // setChecked does not emit clicked, so writing the draft's values back here does not call the
    // model again.
    strainBadge_->setChecked(draft_.showPostureStrainInTaskBar);
    launchAtLogin_->setChecked(draft_.launchAtLogin);
    taskbar_->setChecked(draft_.showInDock);
}

}  // namespace alignetta::settings
