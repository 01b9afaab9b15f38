// The Settings page as widgets over a real settings service: what the
// controls store and when, the reset alert, the overlay layer, and renders of
// every section at the page's minimum size with no control cut off.

#include "SettingsFakes.h"

#include "views/kit/ColorWell.h"
#include "views/kit/PopUpPicker.h"
#include "views/kit/SegmentedControl.h"
#include "views/kit/StepSlider.h"
#include "views/kit/ToggleSwitch.h"
#include "views/settings/AdvancedSettingsSection.h"
#include "views/settings/GeneralSettingsSection.h"
#include "views/settings/GeneralSettingsViews.h"
#include "views/settings/ReminderSettingsSection.h"
#include "views/settings/SettingsResetAlert.h"
#include "views/settings/SettingsTabBar.h"
#include "views/settings/SettingsView.h"
#include "views/kit/PlateButton.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QThread>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

using namespace alignetta;
using namespace alignetta::settings;

namespace {

// A press and release of the left button at `point`.
void click(QWidget* widget, QPointF point) {
    // The press carries the left button as held and the release carries no held buttons, matching
    // a real click. sendEvent delivers both synchronously, so the widget has reacted by the time
    // this returns.
    const QPointF global = widget->mapToGlobal(point);
    QMouseEvent press(QEvent::MouseButtonPress, point, global, Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, point, global, Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(widget, &release);
}

// Renders are written as "<name>.png" only when ALIGNETTA_RENDER_DIR is set. Otherwise the image
// is dropped, so the render tests only exercise painting and assert nothing about the pixels.
void keep(const QImage& image, const QString& name) {
    const QString dir = qEnvironmentVariable("ALIGNETTA_RENDER_DIR");
    if (!dir.isEmpty()) image.save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// A page at its minimum size, shown offscreen, over a stored settings row.
class SettingsPageTest : public ::testing::Test {
protected:
    // Each call replaces both the environment and the page, so a test that loops over cases and
    // calls this per case starts every case with an empty save list. Showing at the minimum size
    // and then processing events lets layout settle before any geometry is read or any control is
    // clicked.
    void open(const UserSettings& stored = UserSettings::makeDefault(UserSettings::singletonID()),
              SettingsPageParts parts = {}) {
        environment = std::make_unique<test::FakeSettingsEnvironment>(stored);
        page = std::make_unique<SettingsView>(*environment, std::move(parts));
        page->resize(SettingsView::kMinimumWidth, SettingsView::kMinimumHeight);
        page->show();
        QCoreApplication::processEvents();
    }

    // This indexes tabRects by the enum's numeric value, so the tab bar's rectangles must follow
    // the order of the SettingsSection values. Processing events afterwards lets the page swap in
    // the new section view.
    void choose(SettingsSection section) {
        click(page->tabBar(), page->tabBar()->tabRects().at(std::size_t(section)).center());
        QCoreApplication::processEvents();
    }

    template <typename Section>
    Section* section() {
        // This is null when the section being shown is of another type. Tests that go on to
        // dereference the result check it first or have just chosen the matching tab.
        return dynamic_cast<Section*>(page->sectionView());
    }

    // Every write the fake store accepted is counted. lastSave reads back(), so call it only after
    // at least one save.
    std::size_t saves() const { return environment->store->saves.size(); }
    const UserSettings& lastSave() const { return environment->store->saves.back(); }

    std::unique_ptr<test::FakeSettingsEnvironment> environment;
    std::unique_ptr<SettingsView> page;
};

// Starts from the default row with the singleton id and applies `change`, so each test states only
// the fields it depends on.
UserSettings storedWith(const std::function<void(UserSettings&)>& change) {
    UserSettings settings = UserSettings::makeDefault(UserSettings::singletonID());
    change(settings);
    return settings;
}

}  // namespace

// One render per section, named after its lower-cased title. Nothing is asserted beyond the page
// painting without failing.
TEST_F(SettingsPageTest, RenderEachSection) {
    open();
    for (const SettingsSection s : allSettingsSections()) {
        choose(s);
        keep(page->grab().toImage(), QStringLiteral("settings-") + settingsSectionTitle(s).toLower());
    }
}

TEST_F(SettingsPageTest, RenderGeneralWithCustomColoursAndNotch) {
    open(storedWith([](UserSettings& s) {
        s.reminderColorPalette = ReminderColorPalette::custom;
        s.reminderCustomHex = QStringLiteral("#2E86FF");
        s.reminderPresentationStyle = ReminderPresentationStyle::notch;
    }));
    // The page is made taller than its minimum so that the Custom wells and the notch preview all
    // fit in one capture.
    page->resize(SettingsView::kMinimumWidth, 1000);
    QCoreApplication::processEvents();
    keep(page->grab().toImage(), QStringLiteral("settings-general-custom-notch"));
}

TEST_F(SettingsPageTest, RenderResetAlert) {
    open();
    // The alert is driven by the model's flag rather than a button. Processing events lets it
    // appear before the grab.
    page->model().setShowClearHistoryAlert(true);
    QCoreApplication::processEvents();
    keep(page->grab().toImage(), QStringLiteral("settings-reset-alert"));
}

TEST_F(SettingsPageTest, OpeningAndSwitchingTabsStoresNothing) {
    open();
    EXPECT_NE(section<GeneralSettingsSection>(), nullptr);
    for (const SettingsSection s : {SettingsSection::advanced, SettingsSection::account, SettingsSection::feedback,
                                    SettingsSection::reminders, SettingsSection::general}) {
        // The visit order starts away from General and ends back on it, so every tab is both
        // entered and left once.
        choose(s);
        EXPECT_EQ(page->tabBar()->selectedSection(), s);
    }
    EXPECT_EQ(saves(), 0u);  // the stored threshold is 25
}

TEST_F(SettingsPageTest, RemindersTabTakesUpTheStoredThreshold) {
    struct Case {
        std::int64_t stored;
        std::size_t savesOnOpen;
        QString valueText;
        QString caption;
    };
    // A stored 25 opens with no save and shows the "(Recommended)" suffix. Stored 30 and 27 each
    // cause one save when the tab opens. The caption combines the threshold with the 30 s duration
    // set below.
    for (const Case& c : {Case{25, 0, "25 (Recommended)", "Remind me if posture strain has been >25 for 30s"},
                          Case{30, 1, "30", "Remind me if posture strain has been >30 for 30s"},
                          Case{27, 1, "27", "Remind me if posture strain has been >27 for 30s"}}) {
        SCOPED_TRACE(c.stored);
        open(storedWith([&](UserSettings& s) {
            s.reminderThresholdStrain = c.stored;
            s.reminderSustainedDurationSeconds = 30;
        }));
        choose(SettingsSection::reminders);
        auto* reminders = section<ReminderSettingsSection>();
        ASSERT_NE(reminders, nullptr);
        EXPECT_EQ(saves(), c.savesOnOpen);
        if (c.savesOnOpen) {
            // The whole stored row again, never the page's placeholder.
            EXPECT_EQ(lastSave().id, UserSettings::singletonID());
            // The row written back keeps the stored threshold unchanged, so opening the tab never
            // moves the user's value.
            EXPECT_EQ(lastSave().reminderThresholdStrain, c.stored);
        }
        EXPECT_EQ(reminders->thresholdValue()->text(), c.valueText);
        EXPECT_EQ(reminders->durationCaption()->text(), c.caption);

        // Every visit takes it up again.
        choose(SettingsSection::general);
        choose(SettingsSection::reminders);
        // Leaving for General and returning repeats the save on entry, so a case that saved once
        // on opening now shows two saves.
        EXPECT_EQ(saves(), 2 * c.savesOnOpen);
    }
}

TEST_F(SettingsPageTest, DraggingTheSliderStoresEachStepOnTheGrid) {
    // 27 is the starting threshold. Dragging to the knob position for 41 stores 40, and dragging
    // to 39 lands on that same 40, which is why exactly one save follows.
    open(storedWith([](UserSettings& s) { s.reminderThresholdStrain = 27; }));
    choose(SettingsSection::reminders);
    auto* reminders = section<ReminderSettingsSection>();
    kit::StepSlider* slider = reminders->thresholdSlider();
    const std::size_t before = saves();
    slider->dragTo(slider->knobCentre(41));
    slider->dragTo(slider->knobCentre(39));  // the same step: nothing new
    ASSERT_EQ(saves(), before + 1);
    EXPECT_EQ(lastSave().reminderThresholdStrain, 40);
    EXPECT_EQ(reminders->thresholdValue()->text(), "40");
    // The caption is checked against the shared durationCaption helper, using the duration
    // actually saved, so it stays in step with the stored row.
    EXPECT_EQ(reminders->durationCaption()->text(),
              durationCaption(40, lastSave().reminderSustainedDurationSeconds));
}

TEST_F(SettingsPageTest, PickersStoreOnlyARealChange) {
    struct Case {
        SettingsSection tab;
        // Each case gives the tab, a way to reach its picker from the section view, the menu title
        // to choose, how to read the affected field from a saved row, and the value that row
        // should hold.
        std::function<kit::PopUpPicker*(SettingsSectionView*)> picker;
        QString title;
        std::function<std::int64_t(const UserSettings&)> field;
        std::int64_t expected;
    };
    const auto reminders = [](SettingsSectionView* s) { return dynamic_cast<ReminderSettingsSection*>(s); };
    const auto advanced = [](SettingsSectionView* s) { return dynamic_cast<AdvancedSettingsSection*>(s); };
    const std::vector<Case> cases{
        {SettingsSection::reminders, [&](auto* s) { return reminders(s)->durationPicker(); }, "60s",
         [](const UserSettings& s) { return s.reminderSustainedDurationSeconds; }, 60},
        {SettingsSection::reminders, [&](auto* s) { return reminders(s)->cooldownPicker(); }, "1 minute",
         [](const UserSettings& s) { return s.reminderCooldownSeconds; }, 60},
        {SettingsSection::reminders, [&](auto* s) { return reminders(s)->cooldownPicker(); }, "10 minutes",
         [](const UserSettings& s) { return s.reminderCooldownSeconds; }, 600},
        {SettingsSection::reminders, [&](auto* s) { return reminders(s)->autoDismissPicker(); }, "Never",
         [](const UserSettings& s) { return s.reminderAutoDismissSeconds; }, 0},
        {SettingsSection::advanced, [&](auto* s) { return advanced(s)->cadencePicker(); }, "Every 5 sec",
         [](const UserSettings& s) { return s.inferenceCadenceMs; }, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        // A fresh page per case makes the save count start at zero, so the first choice must be
        // exactly save one.
        open();
        choose(c.tab);
        kit::PopUpPicker* picker = c.picker(page->sectionView());
        // indexOf returns -1 for a title the picker does not offer; the ASSERT stops the case
        // there rather than choosing an invalid row.
        const int index = int(picker->titles().indexOf(c.title));
        ASSERT_GE(index, 0);
        picker->choose(index);
        ASSERT_EQ(saves(), 1u);
        EXPECT_EQ(c.field(lastSave()), c.expected);
        EXPECT_EQ(picker->currentTitle(), c.title);
        // Choosing the row that is already current must not write again. This is unlike the focus
        // picker and the swatches tested below.
        picker->choose(index);  // the row already chosen
        EXPECT_EQ(saves(), 1u);
    }
}

TEST_F(SettingsPageTest, FocusAndSwatchesStoreEveryChoice) {
    // A forward-head weight of 0.5 fits no focus preset, yet the picker still shows "None
    // (Recommended)".
    open(storedWith([](UserSettings& s) { s.forwardHeadWeight = 0.5; }));  // matches no focus
    choose(SettingsSection::advanced);
    kit::PopUpPicker* focus = section<AdvancedSettingsSection>()->focusPicker();
    EXPECT_EQ(focus->currentTitle(), "None (Recommended)");
    // Re-choosing the displayed entry still saves, because the stored weights differ from the
    // preset's. The row then carries 0.4 for forward-head.
    focus->choose(0);  // "None" again, from weights that match nothing
    ASSERT_EQ(saves(), 1u);
    EXPECT_DOUBLE_EQ(lastSave().forwardHeadWeight, 0.4);
    // Entry 2 is "Body Lean": the saved row has body lean at 0.6 and forward-head near 0.2286.
    focus->choose(2);
    ASSERT_EQ(saves(), 2u);
    EXPECT_NEAR(lastSave().forwardHeadWeight, 0.2286, 0.0001);
    EXPECT_DOUBLE_EQ(lastSave().bodyLeanWeight, 0.6);
    EXPECT_EQ(focus->currentTitle(), "Body Lean");

    choose(SettingsSection::general);
    auto* general = section<GeneralSettingsSection>();
    PaletteSwatchButton* selected = nullptr;
    for (PaletteSwatchButton* swatch : general->swatches()) {
        if (swatch->isSelected()) selected = swatch;
    }
    ASSERT_NE(selected, nullptr);
    // Clicking the swatch that is already selected still writes, making the third save.
    selected->click();
    EXPECT_EQ(saves(), 3u);
}

TEST_F(SettingsPageTest, StoredPaletteThatIsNotOfferedMarksNoSwatch) {
    // Lagoon is stored but is not among the eight swatches offered, so none of them is marked
    // selected.
    open(storedWith([](UserSettings& s) { s.reminderColorPalette = ReminderColorPalette::lagoon; }));
    auto* general = section<GeneralSettingsSection>();
    ASSERT_EQ(general->swatches().size(), 8u);
    QStringList names;
    for (PaletteSwatchButton* swatch : general->swatches()) {
        names << swatch->palette().displayName();
        EXPECT_FALSE(swatch->isSelected());
    }
    EXPECT_EQ(names, (QStringList{"Sky", "Mint", "Oahu", "Citrus", "Cocoa", "Rose", "Pebble", "Custom"}));
    // Index 1 is Mint in the order asserted above. Clicking it both stores the palette and marks
    // that swatch.
    general->swatches().at(1)->click();
    EXPECT_EQ(lastSave().reminderColorPalette, ReminderColorPalette::mint);
    EXPECT_TRUE(general->swatches().at(1)->isSelected());
}

TEST_F(SettingsPageTest, ColourWellsStoreAnAcceptedColour) {
    open();
    auto* general = section<GeneralSettingsSection>();
    // The colour wells stay hidden until the Custom palette is chosen.
    EXPECT_FALSE(general->firstColorWell()->isVisible());
    general->swatches().back()->click();  // Custom
    ASSERT_TRUE(general->firstColorWell()->isVisible());
    // With no custom colours stored, the wells open on #FF9D70 and #DB6F8E.
    EXPECT_EQ(general->firstColorWell()->color(), QColor("#FF9D70"));
    EXPECT_EQ(general->secondColorWell()->color(), QColor("#DB6F8E"));

    general->firstColorWell()->pick(QColor(0x12, 0xab, 0xef));
    // Two saves: the Custom swatch click was the first and the picked colour is the second. The
    // hex is stored upper-case, and the second colour stays at its default.
    ASSERT_EQ(saves(), 2u);
    EXPECT_EQ(lastSave().reminderCustomHex, "#12ABEF");
    EXPECT_EQ(lastSave().reminderCustomHexSecondary, "#DB6F8E");

    // After the switch to the first palette, the last saved row still carries the custom hex.
    general->swatches().front()->click();  // another palette hides the wells, keeps the colours
    EXPECT_FALSE(general->firstColorWell()->isVisible());
    EXPECT_EQ(lastSave().reminderCustomHex, "#12ABEF");
}

TEST_F(SettingsPageTest, SwitchesAndStyleStoreTheirFields) {
    open();
    auto* general = section<GeneralSettingsSection>();
    general->taskbarSwitch()->click();
    ASSERT_EQ(saves(), 1u);
    EXPECT_FALSE(lastSave().showInDock);
    general->launchAtLoginSwitch()->click();
    EXPECT_TRUE(lastSave().launchAtLogin);
    general->strainBadgeSwitch()->click();
    // The badge switch flips whatever the default is, so the expectation is derived from the
    // default rather than fixed.
    EXPECT_EQ(lastSave().showPostureStrainInTaskBar, !UserSettings::makeDefault(UserSettings::singletonID()).showPostureStrainInTaskBar);
    const std::size_t before = saves();
    const int notch = 1;
    // Segment rectangles are computed from the same titles and width the control lays out with, so
    // the click lands in the centre of "Notch".
    click(general->stylePicker(), kit::SegmentedControl::segmentRects({"Popup", "Notch"}, general->stylePicker()->width())
                                      .at(notch)
                                      .center());
    click(general->stylePicker(), kit::SegmentedControl::segmentRects({"Popup", "Notch"}, general->stylePicker()->width())
                                      .at(notch)
                                      .center());
    // The second click on the already selected segment does not save again. The preview also
    // switches to the notch style.
    ASSERT_EQ(saves(), before + 1);
    EXPECT_EQ(lastSave().reminderPresentationStyle, ReminderPresentationStyle::notch);
    EXPECT_EQ(general->preview()->shownStyle(), ReminderPresentationStyle::notch);
}

TEST_F(SettingsPageTest, AnalyticsSwitchWritesTheFlagAndNeverTheDraft) {
    open();
    choose(SettingsSection::advanced);
    kit::ToggleSwitch* analytics = section<AdvancedSettingsSection>()->analyticsSwitch();
    EXPECT_TRUE(analytics->isChecked());
    analytics->click();
    analytics->click();
    // The analytics switch goes through the environment's opt-out hooks. The fake records
    // "optedOut" then "optedIn", and the settings store sees no save.
    EXPECT_EQ(environment->analyticsWrites, (QStringList{"optedOut", "optedIn"}));
    EXPECT_EQ(saves(), 0u);
}

TEST_F(SettingsPageTest, ResetAlertConfirmRunsEveryStepAndCancelDoesNothing) {
    open(storedWith([](UserSettings& s) { s.reminderThresholdStrain = 40; }));
    choose(SettingsSection::account);  // where "Reset All Data" is
    // The calls made while opening are cleared, so only the alert's own calls are compared below.
    environment->store->calls.clear();

    page->model().setShowClearHistoryAlert(true);
    ASSERT_NE(page->resetAlert(), nullptr);
    // Cancel closes the alert, clears the model's flag and touches the store not at all.
    page->resetAlert()->cancelButton()->click();
    EXPECT_EQ(page->resetAlert(), nullptr);
    EXPECT_FALSE(page->model().showClearHistoryAlert());
    EXPECT_TRUE(environment->store->calls.isEmpty());

    page->model().setShowClearHistoryAlert(true);
    page->resetAlert()->confirmButton()->click();
    EXPECT_EQ(page->resetAlert(), nullptr);
    // Confirm runs, in this order: flush samples, delete all data, save settings, reset the shown
    // history and request a cloud sync.
    EXPECT_EQ(environment->store->calls, (QStringList{"flushSamples", "deleteAllData", "saveSettings",
                                                       "resetDisplayedHistory", "requestCloudHistorySync"}));
    choose(SettingsSection::reminders);
    // The stored threshold of 40 is gone after the reset, and the tab shows the default 25.
    EXPECT_EQ(section<ReminderSettingsSection>()->thresholdValue()->text(), "25 (Recommended)");
}

TEST_F(SettingsPageTest, ShownSectionFollowsRestoredDefaults) {
    open(storedWith([](UserSettings& s) {
        s.inferenceCadenceMs = 5000;
        s.reminderThresholdStrain = 40;
    }));
    choose(SettingsSection::advanced);
    EXPECT_EQ(section<AdvancedSettingsSection>()->cadencePicker()->currentTitle(), "Every 5 sec");
    page->model().restoreDefaults();
    // Restoring defaults updates the section already shown, without switching tabs.
    EXPECT_EQ(section<AdvancedSettingsSection>()->cadencePicker()->currentTitle(), "2x per sec");

    // The slider takes up a threshold the page replaced while it is shown.
    environment->store->stored.reminderThresholdStrain = 40;
    // A new service over the changed store, followed by loadState, makes the model read 40 back in
    // before the Reminders tab is shown.
    environment->service = std::make_shared<SettingsService>(environment->store);
    page->model().loadState();
    choose(SettingsSection::reminders);
    EXPECT_EQ(section<ReminderSettingsSection>()->thresholdValue()->text(), "40");
    page->model().restoreDefaults();
    EXPECT_EQ(section<ReminderSettingsSection>()->thresholdValue()->text(), "25 (Recommended)");
    // Restoring defaults while Reminders is shown moves both the label and the slider's value to
    // 25.
    EXPECT_EQ(section<ReminderSettingsSection>()->thresholdSlider()->value(), 25.0);
}

TEST_F(SettingsPageTest, RefusedSaveKeepsTheControlAndReopeningShowsTheStoredValue) {
    open();
    // With failWrites set the fake store refuses every write.
    environment->store->failWrites = true;
    auto* general = section<GeneralSettingsSection>();
    general->launchAtLoginSwitch()->click();
    // The switch stays on after the refused save, while the service still holds false.
    EXPECT_TRUE(general->launchAtLoginSwitch()->isChecked());
    EXPECT_FALSE(environment->service->settings().launchAtLogin);

    // A second page over the same environment reads the service and shows the stored false. It is
    // never shown on screen, and appear() is enough to build its section.
    SettingsView reopened(*environment, {});
    reopened.appear();
    auto* again = dynamic_cast<GeneralSettingsSection*>(reopened.sectionView());
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->launchAtLoginSwitch()->isChecked());
}

TEST_F(SettingsPageTest, SignInOverlayLayerFollowsTheFlag) {
    int built = 0;
    SettingsPageParts parts;
    // The factory counts its calls and checks that it is handed no app state.
    parts.signInOverlay = [&](SettingsSectionContext context) -> QWidget* {
        ++built;
        EXPECT_EQ(context.appState, nullptr);
        return new QWidget;
    };
    open(UserSettings::makeDefault(UserSettings::singletonID()), std::move(parts));
    EXPECT_EQ(page->signInOverlay(), nullptr);
    page->setSignInOverlayShown(true);
    // Showing twice builds the overlay once. It covers the whole page.
    page->setSignInOverlayShown(true);
    ASSERT_NE(page->signInOverlay(), nullptr);
    EXPECT_EQ(built, 1);
    EXPECT_EQ(page->signInOverlay()->geometry(), page->rect());
    QPointer<QWidget> overlay = page->signInOverlay();
    // Hiding clears the accessor at once, but the widget lives on while it fades. The QPointer
    // becomes null only when the widget is deleted.
    page->setSignInOverlayShown(false);
    EXPECT_EQ(page->signInOverlay(), nullptr);
    // It fades out, then goes.
    QElapsedTimer waited;
    waited.start();
    while (overlay && waited.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Deferred deletes are flushed explicitly so that a deleteLater issued after the fade is
        // carried out within this loop. The 5 s cap keeps a stuck fade from hanging the test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(5);
    }
    EXPECT_TRUE(overlay.isNull());
}

TEST_F(SettingsPageTest, ClosingTheOverlayDuringItsFadeInFadesItOutFromWhereItGot) {
    SettingsPageParts parts;
    parts.signInOverlay = [](SettingsSectionContext) -> QWidget* { return new QWidget; };
    open(UserSettings::makeDefault(UserSettings::singletonID()), std::move(parts));
    page->setSignInOverlayShown(true);
    QPointer<QWidget> overlay = page->signInOverlay();
    ASSERT_TRUE(overlay);
    // No effect left means the overlay paints at full opacity.
    auto opacity = [&] {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(overlay->graphicsEffect());
        return effect ? effect->opacity() : 1.0;
    };
    auto spin = [] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(2);
    };
    QElapsedTimer waited;
    waited.start();
    while (opacity() < 0.25 && waited.elapsed() < 5000) spin();
    const qreal atClose = opacity();
    if (atClose >= 1.0) GTEST_SKIP() << "the fade-in ended before the close (a busy machine)";

    page->setSignInOverlayShown(false);
    qreal highest = atClose;
    waited.restart();
    while (overlay && waited.elapsed() < 5000) {
        // The highest opacity seen while the overlay is still visible must never rise above the
        // level it had at the close. The 1e-9 tolerance allows for floating-point noise.
        highest = std::max(highest, opacity());
        if (!overlay->isVisible()) break;
        spin();
    }
    EXPECT_LE(highest, atClose + 1e-9) << "the leaving overlay came back to full opacity";
    // It ends hidden and goes.
    waited.restart();
    while (overlay && waited.elapsed() < 5000) spin();
    EXPECT_TRUE(overlay.isNull());
}

TEST_F(SettingsPageTest, NoControlIsCutOffAtTheMinimumSize) {
    // The Custom palette makes the colour wells visible, so they are measured too.
    open(storedWith([](UserSettings& s) { s.reminderColorPalette = ReminderColorPalette::custom; }));
    for (const SettingsSection s : {SettingsSection::general, SettingsSection::reminders, SettingsSection::advanced}) {
        SCOPED_TRACE(settingsSectionTitle(s).toStdString());
        choose(s);
        // Only the horizontal edges are compared with the viewport, because the form can scroll
        // vertically.
        QWidget* viewport = page->form()->viewport();
        const QRect visible = viewport->rect();
        int checked = 0;
        for (QWidget* control : page->sectionView()->findChildren<QWidget*>()) {
            const bool isControl = qobject_cast<kit::PopUpPicker*>(control) || qobject_cast<kit::ToggleSwitch*>(control) ||
                                   qobject_cast<kit::SegmentedControl*>(control) ||
                                   qobject_cast<kit::StepSlider*>(control) || qobject_cast<kit::ColorWell*>(control) ||
                                   qobject_cast<PaletteSwatchButton*>(control) || qobject_cast<QLabel*>(control);
            // isVisibleTo(page) skips hidden controls, for example the wells on sections where
            // they do not appear, without needing the page itself to be visible.
            if (!isControl || !control->isVisibleTo(page.get())) continue;
            ++checked;
            const QRect frame(control->mapTo(viewport, QPoint(0, 0)), control->size());
            EXPECT_GE(frame.left(), visible.left()) << control->metaObject()->className();
            EXPECT_LE(frame.right(), visible.right()) << control->metaObject()->className();
            EXPECT_GE(control->width(), control->minimumSizeHint().width()) << control->metaObject()->className();
            if (auto* label = qobject_cast<QLabel*>(control); label && !label->wordWrap()) {
                // A label that does not wrap needs its full sizeHint width, or its text would be
                // clipped. A wrapping label instead needs enough height for its wrapped text at
                // its current width.
                EXPECT_GE(control->width(), label->sizeHint().width()) << label->text().toStdString();
            }
            if (auto* label = qobject_cast<QLabel*>(control); label && label->wordWrap()) {
                EXPECT_GE(control->height(), label->heightForWidth(label->width())) << label->text().toStdString();
            }
        }
        // Requiring more than five checked widgets keeps the test from passing when the filter
        // matches nothing.
        EXPECT_GT(checked, 5);
    }
}

TEST_F(SettingsPageTest, PickerMenuChecksTheChosenEntryAndAClickChoosesOne) {
    open();
    choose(SettingsSection::reminders);
    kit::PopUpPicker* cooldown = section<ReminderSettingsSection>()->cooldownPicker();
    // A click on the picker opens its menu.
    click(cooldown, cooldown->rect().center());
    QMenu* menu = cooldown->menu();
    ASSERT_NE(menu, nullptr);
    QCoreApplication::processEvents();
    keep(menu->grab().toImage(), QStringLiteral("settings-cooldown-menu"));
    QStringList checked;
    for (QAction* action : menu->actions()) {
        if (action->isChecked()) checked << action->text();
    }
    // Exactly one entry is checked, and it is the picker's current title.
    EXPECT_EQ(checked, QStringList{cooldown->currentTitle()});
    // Entry 1 is "1 minute". Triggering it is enough for the service to hold 60 s.
    menu->actions().at(1)->trigger();  // 1 minute
    menu->close();
    EXPECT_EQ(environment->service->settings().reminderCooldownSeconds, 60);
}

TEST_F(SettingsPageTest, ArrowKeysMoveBetweenTabs) {
    open();
    struct Step {
        Qt::Key key;
        SettingsSection expected;
    };
    // Starting on General, Left stays on General with no wrap to the far end. Two Rights reach
    // Advanced, and a Left returns to Reminders.
    for (const Step& step : {Step{Qt::Key_Left, SettingsSection::general}, Step{Qt::Key_Right, SettingsSection::reminders},
                             Step{Qt::Key_Right, SettingsSection::advanced}, Step{Qt::Key_Left, SettingsSection::reminders}}) {
        QKeyEvent press(QEvent::KeyPress, step.key, Qt::NoModifier);
        QApplication::sendEvent(page->tabBar(), &press);
        // The key goes to the tab bar, and both the model and the bar must agree on the selection
        // after each press.
        EXPECT_EQ(page->model().selectedSection(), step.expected);
        EXPECT_EQ(page->tabBar()->selectedSection(), step.expected);
    }
}

TEST_F(SettingsPageTest, SensitivitySegmentsShowTheStoredPresetAndStoreAChange) {
    // Preset 5 has no segment, so none is selected and currentIndex is -1.
    open(storedWith([](UserSettings& s) { s.postureSensitivityPreset = 5; }));  // no segment stands for it
    choose(SettingsSection::advanced);
    kit::SegmentedControl* sensitivity = section<AdvancedSettingsSection>()->sensitivityPicker();
    EXPECT_EQ(sensitivity->currentIndex(), -1);
    const auto high = kit::SegmentedControl::segmentRects({"Low", "Standard (Recommended)", "High"}, sensitivity->width());
    // The second click on the now-selected High segment adds nothing: one save, with preset 2.
    click(sensitivity, high.at(2).center());
    click(sensitivity, high.at(2).center());
    ASSERT_EQ(saves(), 1u);
    EXPECT_EQ(lastSave().postureSensitivityPreset, 2);
    EXPECT_EQ(sensitivity->currentIndex(), 2);
}
