/*
 * Tests the reminder toast once it is on screen. A recovered sample, strain 25 or less here, puts
 * the toast in a holding phase and starts a timer for what remains of 4 s of accumulated recovery.
 * Strained samples bank the time held so far and return the toast to alert. Reaching 4 s switches
 * to success, which closes the reminder 2 s later and reports a recovery; auto-dismiss or a manual
 * dismissal can end it first and cancels the other timers. Panel display, notch collapse and the
 * recalibration prompt all run on later main-queue turns driven by the fake clock.
 */
#include "AlertTestSupport.h"

using namespace alignetta;
using namespace alignetta::test;
using Kind = ReminderToastPhase::Kind;

namespace {
// Reminders shown at once (threshold 50, sustained 0, no cooldown), no auto-dismiss
// unless a test sets one.
struct AlertPresentation : AlertFixture {
    // Each overlay-visibility report in order, and the number of recovery-success callbacks.
    std::vector<bool> visibility;
    int recoverySuccesses = 0;

    AlertPresentation() {
        settings.reminderThresholdStrain = 50;
        settings.reminderSustainedDurationSeconds = 0;
        settings.reminderCooldownSeconds = 0;
        settings.reminderAutoDismissSeconds = 0;
        alerts->onReminderOverlayVisibilityChanged = [this](bool visible) { visibility.push_back(visible); };
        alerts->onReminderRecoverySuccess = [this] { ++recoverySuccesses; };
    }

    // With threshold 50 and no wait, a strain-80 sample at the given second triggers at once; the
    // assertion stops the test if no toast became active.
    void showReminder(double at = 0) {
        this->at(at, 80);
        ASSERT_TRUE(alerts->activeReminderState());
    }

    Kind phase() const { return alerts->activeReminderState()->phase().kind; }
    // Dismissed means no reminder is either active or pending.
    bool dismissed() const { return !alerts->isReminderActiveOrPending(); }
    std::shared_ptr<ReminderToastState> toast() const { return alerts->activeReminderState(); }
};
}  // namespace

TEST_F(AlertPresentation, PresentationShowsAPanelWithTheSettingsAndReportsVisibility) {
    settings.reminderColorPalette = ReminderColorPalette::mint;
    settings.reminderCustomHex = "#123456";
    settings.reminderCustomHexSecondary = "#654321";
    showReminder();
    ASSERT_EQ(panels->reminderRequests.size(), 1u);
    const ReminderPanelRequest& request = panels->reminderRequests[0];
    EXPECT_EQ(request.style, ReminderPresentationStyle::popup);
    EXPECT_EQ(request.palette, ReminderColorPalette::mint);
    EXPECT_EQ(request.customHex, "#123456");
    EXPECT_EQ(request.customHexSecondary, "#654321");
    EXPECT_EQ(request.toastState, toast());
    EXPECT_EQ(visibility, std::vector<bool>{true});
    EXPECT_EQ(phase(), Kind::alert);
    EXPECT_FALSE(alerts->hasAutoDismissTimer());
}

TEST_F(AlertPresentation, RecoveryThresholdIsInclusive) {
    struct Case {
        int strain;
        Kind phase;
    };
    // Strain 25 starts the hold and its timer while 26 stays in alert; each round first dismisses
    // any earlier reminder and shows a fresh one a second later.
    for (const Case c : {Case{25, Kind::holdingRecovery}, Case{26, Kind::alert}}) {
        SCOPED_TRACE(c.strain);
        alerts->dismissActiveReminder();
        clock->runDue();
        const double t = elapsed() + 1;
        showReminder(t);
        at(t + 1, c.strain);
        EXPECT_EQ(phase(), c.phase);
        EXPECT_EQ(alerts->hasRecoveryHoldTimer(), c.phase == Kind::holdingRecovery);
    }
}

TEST_F(AlertPresentation, HoldOfFourSecondsThenTwoSecondsOfSuccess) {
    showReminder();
    // Recovered samples from 1 to 4.5 keep one stretch running since second 1; at 5 the 4 s are
    // reached, and success closes the reminder 2 s later at 7.
    every(0.5, 1, 4.5, 20);
    EXPECT_EQ(phase(), Kind::holdingRecovery);
    EXPECT_EQ(toast()->recoveryResumedAt(), time(1));
    advanceTo(5);
    EXPECT_EQ(phase(), Kind::success);
    EXPECT_EQ(toast()->phase().successStartedAt, time(5));
    EXPECT_DOUBLE_EQ(toast()->accumulatedRecoveryDuration(), 4.0);
    EXPECT_FALSE(dismissed());

    advanceTo(6.999);
    EXPECT_FALSE(dismissed());
    advanceTo(7);
    EXPECT_TRUE(dismissed());
    EXPECT_EQ(alerts->lastReminderEndedAt(), time(7));
    EXPECT_EQ(recoverySuccesses, 1);
    EXPECT_EQ(visibility, (std::vector<bool>{true, false}));
    settleWrites();
    ASSERT_EQ(store->updatedEvents().size(), 1u);
    EXPECT_EQ(store->updatedEvents()[0].dismissedAt, time(7));
}

TEST_F(AlertPresentation, HoldAccumulatesAcrossInterruptions) {
    showReminder();
    every(1, 1, 3, 20);
    at(4, 30);  // 3 s banked, back to alert
    EXPECT_EQ(phase(), Kind::alert);
    EXPECT_DOUBLE_EQ(toast()->accumulatedRecoveryDuration(), 3.0);
    EXPECT_FALSE(toast()->recoveryResumedAt());
    EXPECT_FALSE(alerts->hasRecoveryHoldTimer());
    EXPECT_TRUE(toast()->showsRecoveryProgress());

    // The hold resumes with 1 s left of the 4, so success comes at 11.
    at(10, 20);
    EXPECT_EQ(phase(), Kind::holdingRecovery);
    advanceTo(10.999);
    EXPECT_EQ(phase(), Kind::holdingRecovery);
    advanceTo(11);
    EXPECT_EQ(phase(), Kind::success);
}

TEST_F(AlertPresentation, ManyShortStretchesAddUp) {
    showReminder();
    // Four stretches of 0.9 s, each broken by a strained sample.
    for (int i = 0; i < 4; ++i) {
        const double t = 1 + i * 2;
        at(t, 10);
        at(t + 0.9, 60);
    }
    // Four 0.9 s stretches bank 3.6 s; resuming at 20 leaves 0.4 s, so success lands at 20.4.
    EXPECT_NEAR(toast()->accumulatedRecoveryDuration(), 3.6, 1e-9);
    at(20, 10);
    advanceTo(20.399);
    EXPECT_EQ(phase(), Kind::holdingRecovery);
    advanceTo(20.4);
    EXPECT_EQ(phase(), Kind::success);
}

TEST_F(AlertPresentation, LowConfidenceSamplesStillCountTowardsRecovery) {
    showReminder();
    // Confidence 0.1 is below the 0.5 gate used for the bad-posture clock, yet the toast still
    // takes the strain and starts the hold.
    at(1, 10, 0.1);
    EXPECT_EQ(phase(), Kind::holdingRecovery);
    EXPECT_EQ(toast()->strain(), 10);
    advanceTo(5);
    EXPECT_EQ(phase(), Kind::success);
}

TEST_F(AlertPresentation, SuccessIgnoresStrainRises) {
    showReminder();
    at(1, 20);
    advanceTo(5);
    ASSERT_EQ(phase(), Kind::success);
    // In success a strain of 80 updates the shown value but neither leaves success nor starts a
    // hold timer; dismissal still comes 2 s after success began at 5.
    at(5.5, 80);
    EXPECT_EQ(phase(), Kind::success);
    EXPECT_EQ(toast()->strain(), 80);
    EXPECT_FALSE(alerts->hasRecoveryHoldTimer());
    advanceTo(7);
    EXPECT_TRUE(dismissed());
    EXPECT_EQ(recoverySuccesses, 1);
}

TEST_F(AlertPresentation, HoldTimerThatFindsTheHoldIncompleteWaitsForTheNextRecoveredSample) {
    showReminder();
    at(1, 10);
    // Two samples in one main-queue turn: the second is judged before the
    // writes posted for the first land, so it finds the stretch still
    // running and starts a timer for 3 s, while the phase ends up in alert.
    advanceTo(2);
    alerts->evaluate(sample(60), settings);
    alerts->evaluate(sample(10), settings);
    clock->runDue();
    EXPECT_EQ(phase(), Kind::alert);
    EXPECT_TRUE(alerts->hasRecoveryHoldTimer());
    // The first stretch banked 1 s, from 1 to 2, leaving 3 s.
    EXPECT_DOUBLE_EQ(toast()->accumulatedRecoveryDuration(), 1.0);

    advanceTo(5);
    // At 5 the timer fires while the phase is alert and the bank still holds 1 s, so it ends
    // without success.
    EXPECT_FALSE(alerts->hasRecoveryHoldTimer());
    EXPECT_EQ(phase(), Kind::alert);
    // The next recovered sample holds for the 3 s that remain.
    at(5.5, 10);
    // 5.5 plus the remaining 3 s gives success at 8.5.
    advanceTo(8.499);
    EXPECT_EQ(phase(), Kind::holdingRecovery);
    advanceTo(8.5);
    EXPECT_EQ(phase(), Kind::success);
}

TEST_F(AlertPresentation, AutoDismissRunsThroughTheHold) {
    settings.reminderAutoDismissSeconds = 5;
    showReminder();
    EXPECT_TRUE(alerts->hasAutoDismissTimer());
    // Auto-dismiss at 5 s ends the reminder although a hold from 3 would reach success only at 7,
    // and no success is reported.
    at(3, 20);
    advanceTo(4.999);
    EXPECT_FALSE(dismissed());
    advanceTo(5);
    EXPECT_TRUE(dismissed());
    EXPECT_EQ(recoverySuccesses, 0);
    // The hold's timer went with the reminder.
    advanceTo(30);
    // Only the dismissal wrote an update; no late timer added one.
    settleWrites();
    EXPECT_EQ(store->updatedEvents().size(), 1u);
}

TEST_F(AlertPresentation, AutoDismissRunsThroughTheSuccessPhase) {
    settings.reminderAutoDismissSeconds = 5;
    showReminder();
    at(0.5, 20);
    // The hold from 0.5 reaches success at 4.5, which would close at 6.5, but auto-dismiss at 5
    // comes first and no success is reported.
    advanceTo(4.5);
    ASSERT_EQ(phase(), Kind::success);
    advanceTo(5);
    EXPECT_TRUE(dismissed());
    advanceTo(10);
    EXPECT_EQ(recoverySuccesses, 0);
    settleWrites();
    EXPECT_EQ(store->updatedEvents().size(), 1u);
}

TEST_F(AlertPresentation, AutoDismissIsOffBelowOneSecond) {
    // Zero and negative values leave auto-dismiss off, so the reminder survives an hour; one
    // second arms it and closes the reminder after one second.
    for (int seconds : {0, -5}) {
        settings.reminderAutoDismissSeconds = seconds;
        showReminder(elapsed() + 1);
        EXPECT_FALSE(alerts->hasAutoDismissTimer());
        advanceTo(elapsed() + 3600);
        EXPECT_FALSE(dismissed());
        alerts->dismissActiveReminder();
        clock->runDue();
    }
    settings.reminderAutoDismissSeconds = 1;
    showReminder(elapsed() + 1);
    advanceTo(elapsed() + 1);
    EXPECT_TRUE(dismissed());
}

TEST_F(AlertPresentation, ResetCancelsAllThreeTimersAndClosesThePanel) {
    settings.reminderAutoDismissSeconds = 30;
    showReminder();
    at(1, 20);
    EXPECT_TRUE(alerts->hasAutoDismissTimer());
    EXPECT_TRUE(alerts->hasRecoveryHoldTimer());
    // At 1 the hold and auto-dismiss timers run, and at 5 the success timer joins, so all three
    // are live before the reset.
    advanceTo(5);
    EXPECT_TRUE(alerts->hasSuccessDismissTimer());
    EXPECT_TRUE(alerts->hasAutoDismissTimer());

    alerts->dismissActiveReminder();
    clock->runDue();
    EXPECT_FALSE(alerts->hasAutoDismissTimer());
    EXPECT_FALSE(alerts->hasRecoveryHoldTimer());
    EXPECT_FALSE(alerts->hasSuccessDismissTimer());
    EXPECT_FALSE(alerts->activeReminderState());
    EXPECT_FALSE(alerts->currentReminderEvent());
    // The popup-form panel closes with a plain dismiss and no collapse.
    EXPECT_EQ(panels->log, (QStringList{"reminder#1 show", "reminder#1 dismiss"}));
    advanceTo(100);
    EXPECT_EQ(recoverySuccesses, 0);
    settleWrites();
    EXPECT_EQ(store->updatedEvents().size(), 1u);
    EXPECT_EQ(visibility, (std::vector<bool>{true, false}));
}

TEST_F(AlertPresentation, ResetCancelsARunningHoldTimer) {
    showReminder();
    at(1, 20);
    ASSERT_TRUE(alerts->hasRecoveryHoldTimer());
    alerts->dismissActiveReminder();
    clock->runDue();
    EXPECT_FALSE(alerts->hasRecoveryHoldTimer());
    advanceTo(10);
    EXPECT_EQ(recoverySuccesses, 0);
}

TEST_F(AlertPresentation, TheCardsDismissActionEndsTheReminder) {
    showReminder();
    advanceTo(2);
    // The card's button is pressed; the dismissal lands on the next main-queue turn and records
    // second 2 as the end.
    panels->clickDismissOnLatestReminder();
    clock->runDue();
    EXPECT_TRUE(dismissed());
    EXPECT_EQ(alerts->lastReminderEndedAt(), time(2));
}

TEST_F(AlertPresentation, NotchPanelCollapsesBeforeItCloses) {
    // Collapse needs both the notch style and a notched screen; the panel is then collapsed first
    // and dismissed 0.24 s later.
    panels->hasNotchScreen = true;
    settings.reminderPresentationStyle = ReminderPresentationStyle::notch;
    showReminder();
    alerts->dismissActiveReminder();
    clock->runDue();
    EXPECT_EQ(panels->log, (QStringList{"reminder#1 show", "reminder#1 collapse"}));
    advanceTo(0.239);
    EXPECT_FALSE(panels->panels[0]->isDismissed());
    advanceTo(0.24);
    EXPECT_TRUE(panels->panels[0]->isDismissed());
}

TEST_F(AlertPresentation, NotchStyleWithoutANotchedScreenShowsTheCard) {
    // Without a notched screen the notch style falls back to the popup form, which closes without
    // collapsing.
    settings.reminderPresentationStyle = ReminderPresentationStyle::notch;
    showReminder();
    EXPECT_EQ(panels->panels[0]->form(), OverlayPanel::Form::popup);
    alerts->dismissActiveReminder();
    clock->runDue();
    EXPECT_EQ(panels->log, (QStringList{"reminder#1 show", "reminder#1 dismiss"}));
}

TEST_F(AlertPresentation, DismissActiveReminderWithoutAReminderOnlyResets) {
    // With nothing shown, the reset still reports the overlay hidden once and writes nothing.
    alerts->dismissActiveReminder();
    clock->runDue();
    EXPECT_EQ(visibility, std::vector<bool>{false});
    settleWrites();
    EXPECT_TRUE(store->writes().isEmpty());
}

TEST_F(AlertPresentation, PostedWorkDoesNothingOnceTheServiceIsGone) {
    settings.reminderAutoDismissSeconds = 5;
    showReminder();
    at(1, 20);
    // The service is destroyed with hold and auto-dismiss timers still pending; when time passes
    // later, neither a success nor a hidden report follows.
    alerts.reset();
    advanceTo(60);
    EXPECT_EQ(recoverySuccesses, 0);
    EXPECT_EQ(visibility, std::vector<bool>{true});
}

TEST_F(AlertPresentation, RecalibrationPromptReplacesAnEarlierOneAndCloses) {
    settings.reminderPresentationStyle = ReminderPresentationStyle::notch;
    panels->hasNotchScreen = true;
    alerts->showMiniRecalibrationPrompt(settings, 3.0);
    EXPECT_TRUE(panels->log.isEmpty());  // on a later main-queue turn
    clock->runDue();
    ASSERT_EQ(panels->promptRequests.size(), 1u);
    EXPECT_EQ(panels->promptRequests[0].durationSeconds, 3.0);

    alerts->showMiniRecalibrationPrompt(settings, 3.0);
    clock->runDue();
    // The new prompt replaces the first: the first collapses, the second shows, and the first is
    // dismissed 0.24 s later.
    advanceTo(0.24);
    EXPECT_EQ(panels->log,
              (QStringList{"prompt#1 show", "prompt#1 collapse", "prompt#2 show", "prompt#1 dismiss"}));

    alerts->dismissMiniRecalibrationPrompt();
    clock->runDue();
    advanceTo(1);
    // mid(4) skips the first four entries; closing the second prompt collapses and then dismisses
    // it.
    EXPECT_EQ(panels->log.mid(4), (QStringList{"prompt#2 collapse", "prompt#2 dismiss"}));

    // Nothing shown: nothing happens.
    alerts->dismissMiniRecalibrationPrompt();
    clock->runDue();
    EXPECT_EQ(panels->log.size(), 6);
}
