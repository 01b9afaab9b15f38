/*
 * Tests for the settings page model and its section models, built on a real SettingsService over
 * the recording store. The page keeps a draft copy of the stored row. Each section receives a
 * contract made of that draft and a callback to the page's save, and it saves only when a value
 * actually changes. The tests check when saves reach the store, what the draft shows after a save,
 * restore or reset that the store refused, the order of the reset steps, and how the sign-in
 * address and analytics flag are read on appear.
 */
#include "SettingsFakes.h"
#include "views/settings/AdvancedSettingsModel.h"
#include "views/settings/GeneralSettingsModel.h"
#include "views/settings/ReminderSettingsModel.h"
#include "views/settings/SettingsPageModel.h"

#include <gtest/gtest.h>

using namespace alignetta;
using namespace alignetta::settings;

namespace {

// Starts from the default singleton row and applies one change to it, giving the row the store is
// seeded with.
UserSettings storedWith(const std::function<void(UserSettings&)>& change) {
    UserSettings settings = UserSettings::makeDefault(UserSettings::singletonID());
    change(settings);
    return settings;
}

// An opened page over a store holding `stored`, with the section contract the
// page hands to its sections.
struct OpenPage {
    // loadState runs straight away, so the draft already holds the stored row when a test begins.
    explicit OpenPage(const UserSettings& stored = UserSettings::makeDefault(UserSettings::singletonID()))
        : environment(stored), page(environment) {
        page.loadState();
    }
    // The save callback captures this, so section models built from the contract must not outlive
    // this OpenPage.
    SettingsSectionContract contract() { return {page.draft(), [this] { page.save(); }}; }
    std::size_t saveCount() const { return environment.store->saves.size(); }

    test::FakeSettingsEnvironment environment;
    SettingsPageModel page;
};

}  // namespace

TEST(SettingsPage, NothingIsStoredUntilASectionReportsAChange) {
    test::FakeSettingsEnvironment environment(storedWith([](UserSettings& s) { s.reminderCooldownSeconds = 600; }));
    SettingsPageModel page(environment);
    // Before it appears the page holds a placeholder with its own random id.
    EXPECT_NE(page.draft().id, UserSettings::singletonID());
    EXPECT_EQ(page.selectedSection(), SettingsSection::general);

    page.loadState();
    EXPECT_EQ(page.draft().rowValues(), environment.service->settings().rowValues());
    page.selectSection(SettingsSection::advanced);
    page.selectSection(SettingsSection::general);
    // Loading and switching sections never write to the store.
    EXPECT_TRUE(environment.store->calls.isEmpty());

    // A draft change no section reports is not stored until the next save stores it along.
    page.draft().launchAtLogin = true;
    EXPECT_FALSE(environment.service->settings().launchAtLogin);
    page.draft().showInDock = false;
    // The save stores the whole draft. It therefore carries the unreported launchAtLogin edit,
    // keeps the singleton id, and keeps the stored cooldown of 600.
    page.save();
    ASSERT_EQ(environment.store->saves.size(), 1u);
    EXPECT_EQ(environment.store->saves[0].id, UserSettings::singletonID());
    EXPECT_TRUE(environment.store->saves[0].launchAtLogin);
    EXPECT_FALSE(environment.store->saves[0].showInDock);
    EXPECT_EQ(environment.store->saves[0].reminderCooldownSeconds, 600);
}

TEST(SettingsPage, ARefusedSaveKeepsTheEditUntilThePageReopens) {
    OpenPage open;
    open.environment.store->failWrites = true;
    ReminderSettingsModel reminders(open.contract());
    reminders.chooseCooldown(60);
    EXPECT_EQ(open.page.draft().reminderCooldownSeconds, 60);
    // The draft keeps the refused value of 60 while the service still holds 300.
    EXPECT_EQ(open.environment.service->settings().reminderCooldownSeconds, 300);

    // Reloading reads from the service again, so the refused edit is dropped.
    open.page.loadState();
    EXPECT_EQ(open.page.draft().reminderCooldownSeconds, 300);
}

TEST(SettingsPage, RestoreDefaultsShowsWhatTheServiceHolds) {
    const UserSettings custom = storedWith([](UserSettings& s) {
        s.reminderThresholdStrain = 40;
        s.inferenceCadenceMs = 2000;
    });
    {
        OpenPage open(custom);
        // The defaults are written and the draft shows them: a threshold of 25 and a cadence of
        // 500.
        open.page.restoreDefaults();
        EXPECT_EQ(open.page.draft().reminderThresholdStrain, 25);
        EXPECT_EQ(open.page.draft().inferenceCadenceMs, 500);
        EXPECT_EQ(open.environment.store->stored.reminderThresholdStrain, 25);
    }
    {
        OpenPage open(custom);
        open.page.draft().reminderThresholdStrain = 10;  // an unsaved edit
        open.environment.store->failWrites = true;
        open.page.restoreDefaults();
        // When the store refuses, the draft is replaced by what the service still holds. That
        // drops the unsaved edit of 10 as well.
        EXPECT_EQ(open.page.draft().rowValues(), custom.rowValues());
    }
}

TEST(SettingsPage, ResetRunsEveryStepInOrder) {
    // The same call sequence runs whether or not the store refuses. A failed step does not stop
    // the steps after it.
    for (bool failingStore : {false, true}) {
        SCOPED_TRACE(failingStore ? "failing store" : "working store");
        const UserSettings custom = storedWith([](UserSettings& s) { s.reminderAutoDismissSeconds = 0; });
        OpenPage open(custom);
        open.environment.store->failWrites = failingStore;
        QStringList drafts;
        QObject::connect(&open.page, &SettingsPageModel::draftReplaced, [&] { drafts << "draftReplaced"; });

        open.page.setShowClearHistoryAlert(true);
        open.page.confirmResetAllData();

        EXPECT_FALSE(open.page.showClearHistoryAlert());
        EXPECT_EQ(open.environment.store->calls,
                  QStringList({"flushSamples", "deleteAllData", "saveSettings", "resetDisplayedHistory",
                               "requestCloudHistorySync"}));
        // The draft is replaced exactly once, and at the end, because the content comes from the
        // service.
        EXPECT_EQ(drafts, QStringList({"draftReplaced"}));
        // The draft shows what the service kept: the defaults, or the old settings when the store refused.
        EXPECT_EQ(open.page.draft().rowValues(),
                  (failingStore ? custom : UserSettings::makeDefault(UserSettings::singletonID())).rowValues());
    }
}

TEST(SettingsPage, CancellingTheResetChangesNothing) {
    OpenPage open;
    open.page.setShowClearHistoryAlert(true);
    // Cancelling only hides the alert, and the store sees no calls.
    open.page.cancelResetAllData();
    EXPECT_FALSE(open.page.showClearHistoryAlert());
    EXPECT_TRUE(open.environment.store->calls.isEmpty());
}

TEST(SettingsPage, SignInAddressAndAnalyticsFlagOnAppear) {
    test::FakeSettingsEnvironment environment;
    environment.optedOut = true;
    SettingsPageModel page(environment);
    // The opt-out flag is read when the model is constructed, and loadState reads it again.
    EXPECT_TRUE(page.analyticsOptedOut());

    page.draftAuthEmail() = "typed@example.com";
    environment.optedOut = false;
    page.loadState();
    // When the current user's email is absent the typed address stays. An empty address keeps it
    // too, and only a non-empty address replaces it.
    EXPECT_EQ(page.draftAuthEmail(), "typed@example.com");  // signed out: what was typed stays
    EXPECT_FALSE(page.analyticsOptedOut());

    environment.email = QString();
    page.loadState();
    EXPECT_EQ(page.draftAuthEmail(), "typed@example.com");  // a user without an address
    environment.email = "me@example.com";
    page.loadState();
    EXPECT_EQ(page.draftAuthEmail(), "me@example.com");
}

TEST(ReminderThresholdSlider, AppearSavesOnlyAStoredThresholdOtherThan25) {
    // Each pair is a stored threshold and the number of saves expected from appear. Only the value
    // 25 needs no save.
    const std::vector<std::pair<std::int64_t, std::size_t>> cases{{25, 0}, {30, 1}, {27, 1}};
    for (const auto& [threshold, saves] : cases) {
        OpenPage open(storedWith([&](UserSettings& s) { s.reminderThresholdStrain = threshold; }));
        ReminderThresholdSliderModel slider(open.contract());
        ReminderSettingsModel reminders(open.contract());
        slider.appear();
        EXPECT_EQ(open.saveCount(), saves) << threshold;
        EXPECT_EQ(open.page.draft().reminderThresholdStrain, threshold);
        if (saves) {
            // The save writes back exactly the row that the store already holds.
            EXPECT_EQ(open.environment.store->saves[0].rowValues(), open.environment.store->loadSettings().rowValues());
        }
        EXPECT_EQ(slider.valueText(), threshold == 25 ? "25 (Recommended)" : QString::number(threshold));
        // The caption uses the default sustained duration of 30s together with the stored
        // threshold.
        EXPECT_EQ(reminders.durationCaption(),
                  QString("Remind me if posture strain has been >%1 for 30s").arg(threshold));
    }
}

TEST(ReminderThresholdSlider, DragsStoreMultiplesOfFiveAndFollowTheDraft) {
    OpenPage open(storedWith([](UserSettings& s) { s.reminderThresholdStrain = 27; }));
    ReminderThresholdSliderModel slider(open.contract());
    slider.appear();
    // Drags snap to multiples of 5 and are clamped to the range 5 to 50. So 31 gives 30, 80 gives
    // 50 and 1 gives 5, and each new value is saved.
    slider.drag(31.0);
    EXPECT_EQ(open.page.draft().reminderThresholdStrain, 30);
    EXPECT_EQ(open.environment.store->stored.reminderThresholdStrain, 30);
    slider.drag(80.0);
    EXPECT_EQ(open.page.draft().reminderThresholdStrain, 50);
    slider.drag(1.0);
    EXPECT_EQ(open.page.draft().reminderThresholdStrain, 5);
    const std::size_t saves = open.saveCount();
    // A drag to 6 snaps to 5, the value already held, so nothing is saved.
    slider.drag(6.0);  // the same step: nothing moves
    EXPECT_EQ(open.saveCount(), saves);

    // The page replaces its draft (restore defaults): the slider follows and saves the draft once more.
    open.page.restoreDefaults();
    const std::size_t afterRestore = open.saveCount();
    // After the restore the slider reads 25 from the replaced draft and saves once. A second
    // notice with nothing changed does not save again.
    slider.thresholdChangedFromOutside();
    EXPECT_EQ(slider.doubleValue(), 25.0);
    EXPECT_EQ(open.saveCount(), afterRestore + 1);
    slider.thresholdChangedFromOutside();
    EXPECT_EQ(open.saveCount(), afterRestore + 1);
}

TEST(ReminderPickers, SaveOnlyARealChange) {
    OpenPage open(storedWith([](UserSettings& s) {
        // 45 is stored even though it is not one of the picker options, and the caption still
        // shows it.
        s.reminderSustainedDurationSeconds = 45;  // not among the options
    }));
    ReminderSettingsModel reminders(open.contract());
    EXPECT_EQ(reminders.durationCaption(), "Remind me if posture strain has been >25 for 45s");

    // 300 for cooldown and 30 for auto-dismiss are the values already held, so choosing them saves
    // nothing.
    reminders.chooseCooldown(300);  // the selected row
    reminders.chooseAutoDismiss(30);
    EXPECT_EQ(open.saveCount(), 0u);

    reminders.chooseAutoDismiss(0);
    EXPECT_EQ(open.environment.store->stored.reminderAutoDismissSeconds, 0);
    reminders.chooseCooldown(60);
    EXPECT_EQ(open.environment.store->stored.reminderCooldownSeconds, 60);
    reminders.chooseCooldown(600);
    EXPECT_EQ(open.environment.store->stored.reminderCooldownSeconds, 600);
    reminders.chooseSustainedDuration(10);
    EXPECT_EQ(open.environment.store->stored.reminderSustainedDurationSeconds, 10);
    // Each of the four real changes saves exactly once.
    EXPECT_EQ(open.saveCount(), 4u);
}

TEST(GeneralSettings, SwitchesAndStyleSaveOnChangeSwatchesOnEveryClick) {
    OpenPage open;
    GeneralSettingsModel general(open.contract());
    // These are the values the default row already holds, so none of them saves.
    general.chooseStyle(ReminderPresentationStyle::popup);
    general.setLaunchAtLogin(false);
    general.setShowInTaskbar(true);
    general.setShowPostureStrainInTaskBar(false);
    EXPECT_EQ(open.saveCount(), 0u);

    general.chooseStyle(ReminderPresentationStyle::notch);
    general.setShowInTaskbar(false);
    EXPECT_EQ(open.saveCount(), 2u);
    EXPECT_FALSE(open.environment.store->stored.showInDock);
    EXPECT_EQ(open.environment.store->stored.reminderPresentationStyle, ReminderPresentationStyle::notch);

    EXPECT_TRUE(general.isSwatchSelected(ReminderColorPalette::pebble));
    // A swatch click saves every time, even on the palette that is already selected.
    general.clickSwatch(ReminderColorPalette::pebble);
    EXPECT_EQ(open.saveCount(), 3u);
    EXPECT_FALSE(general.showsColorWells());
    general.clickSwatch(ReminderColorPalette::custom);
    EXPECT_TRUE(general.showsColorWells());
    // Choosing custom shows the colour wells. The custom swatch stays a placeholder until a colour
    // is picked.
    EXPECT_TRUE(general.customSwatchIsPlaceholder());
}

TEST(GeneralSettings, AStoredRetiredPaletteMarksNoSwatch) {
    // lagoon is stored but is not among the picker cases, so no swatch shows as selected.
    OpenPage open(storedWith([](UserSettings& s) { s.reminderColorPalette = ReminderColorPalette::lagoon; }));
    GeneralSettingsModel general(open.contract());
    for (ReminderColorPalette palette : ReminderColorPalette::pickerCases())
        EXPECT_FALSE(general.isSwatchSelected(palette)) << palette.displayName().toStdString();
}

TEST(GeneralSettings, PickedColoursAreStoredAsUpperCaseHex) {
    OpenPage open(storedWith([](UserSettings& s) { s.reminderColorPalette = ReminderColorPalette::custom; }));
    GeneralSettingsModel general(open.contract());
    EXPECT_EQ(general.customColor(), QColor(0xFF, 0x9D, 0x70));

    general.pickCustomColor(QColor(0x12, 0xab, 0xEF));
    // The channels 0x12, 0xab and 0xEF are written as #12ABEF, in upper case.
    EXPECT_EQ(open.environment.store->stored.reminderCustomHex, "#12ABEF");
    EXPECT_FALSE(general.customSwatchIsPlaceholder());
    general.pickCustomColorSecondary(QColor::fromHsvF(0.5, 1.0, 0.5));
    // A value of 0.5 gives 127.5 on the 0 to 255 scale, which rounds to 128, so the result is
    // #008080.
    EXPECT_EQ(open.environment.store->stored.reminderCustomHexSecondary, "#008080");

    // A colour without an RGB form keeps the text and still saves.
    const std::size_t saves = open.saveCount();
    // An invalid colour has no hex form, so the stored text stays as it was. The save still runs.
    general.pickCustomColor(QColor());
    EXPECT_EQ(open.saveCount(), saves + 1);
    EXPECT_EQ(open.environment.store->stored.reminderCustomHex, "#12ABEF");
}

TEST(GeneralSettings, HexStringRoundsHalvesAwayFromZero) {
    EXPECT_EQ(GeneralSettingsModel::hexString(QColor::fromRgbF(0.5f, 0.0f, 1.0f)), "#8000FF");
    // 0.999 × 255 = 254.745 rounds to FF, 0.003 × 255 = 0.765 rounds to 01, and 0.25 × 255 = 63.75
    // rounds to 40.
    EXPECT_EQ(GeneralSettingsModel::hexString(QColor::fromRgbF(0.999f, 0.003f, 0.25f)), "#FF0140");
    EXPECT_FALSE(GeneralSettingsModel::hexString(QColor()).has_value());
}

TEST(AdvancedSettings, AnalyticsWritesItsFlagWithoutSaving) {
    OpenPage open;
    AdvancedSettingsModel advanced(open.contract(), open.page.analyticsOptedOut(),
                                   [&](bool out) { open.environment.setAnalyticsOptedOut(out); });
    EXPECT_TRUE(advanced.sharesAnalytics());
    // The flag passed in is updated in place, as the page's own reading shows. The callback writes
    // the opt-out without a settings save.
    advanced.setSharesAnalytics(false);
    EXPECT_TRUE(open.page.analyticsOptedOut());
    EXPECT_EQ(open.environment.analyticsWrites, QStringList({"optedOut"}));
    EXPECT_EQ(open.saveCount(), 0u);
}

TEST(AdvancedSettings, PickersSaveOnChangeAndFocusRewritesAllWeights) {
    OpenPage open;
    bool optedOut = false;
    AdvancedSettingsModel advanced(open.contract(), optedOut, nullptr);
    // Sensitivity 1 and cadence 500 are the defaults, so neither choice saves.
    advanced.chooseSensitivity(1);
    advanced.chooseCadence(500);
    EXPECT_EQ(open.saveCount(), 0u);
    advanced.chooseSensitivity(2);
    advanced.chooseCadence(5000);
    EXPECT_EQ(open.environment.store->stored.postureSensitivityPreset, 2);
    EXPECT_EQ(open.environment.store->stored.inferenceCadenceMs, 5000);
    EXPECT_EQ(open.saveCount(), 2u);

    EXPECT_EQ(advanced.focus(), PostureScoreFocus::none);
    // One choice rewrites all four weights in a single save, using the shoulderHunch weights 0.2,
    // 0.1, 0.6 and 0.1.
    advanced.chooseFocus(PostureScoreFocus::shoulderHunch);
    EXPECT_EQ(open.saveCount(), 3u);
    const UserSettings& stored = open.environment.store->stored;
    EXPECT_DOUBLE_EQ(stored.forwardHeadWeight, 0.2);
    EXPECT_DOUBLE_EQ(stored.bodyLeanWeight, 0.1);
    EXPECT_DOUBLE_EQ(stored.shoulderRoundingWeight, 0.6);
    EXPECT_DOUBLE_EQ(stored.neckAngleWeight, 0.1);
    EXPECT_EQ(advanced.focus(), PostureScoreFocus::shoulderHunch);

    // Weights nobody chose read as no focus.
    open.page.draft().neckAngleWeight = 0.3;
    EXPECT_EQ(advanced.focus(), PostureScoreFocus::none);
}
