/*
 * Tests when the alert service starts, holds back and repeats a reminder. Samples below 0.5
 * confidence only add to a failure count and leave the bad-posture clock alone. A usable sample at
 * or above the strain threshold starts or keeps that clock, and a usable lower one clears it. A
 * reminder fires once the clock has run for the sustained duration, but not during warm-up, not
 * while one is pending and not within the cooldown after the last one ended. Firing builds an
 * event that is saved before the panel is shown on a later main-queue turn.
 */
#include "AlertTestSupport.h"

using namespace alignetta;
using namespace alignetta::test;

namespace {
// A 50 threshold, a 10 s sustained wait and a 300 s cooldown; zero auto-dismiss leaves reminders
// up until dismissed.
struct AlertDecision : AlertFixture {
    AlertDecision() {
        settings.reminderThresholdStrain = 50;
        settings.reminderSustainedDurationSeconds = 10;
        settings.reminderCooldownSeconds = 300;
        settings.reminderAutoDismissSeconds = 0;
    }
};
}  // namespace

TEST_F(AlertDecision, ConfidenceGateCountsFailuresAndLeavesTheClockAlone) {
    // Confidence 0.49 is below the gate, so the sample only counts a failure and starts no clock.
    at(0, 90, 0.49);
    EXPECT_EQ(alerts->consecutiveFailureCount(), 1);
    EXPECT_FALSE(alerts->badPostureStartedAt());

    at(1, 90);
    EXPECT_EQ(alerts->consecutiveFailureCount(), 0);
    EXPECT_EQ(alerts->badPostureStartedAt(), time(1));

    // A low-confidence relaxed sample does not clear the clock either.
    at(2, 0, 0.49);
    // Even zero confidence leaves the clock started at second 1 untouched, while failures keep
    // counting.
    at(3, 0, 0.0);
    EXPECT_EQ(alerts->consecutiveFailureCount(), 2);
    EXPECT_EQ(alerts->badPostureStartedAt(), time(1));

    // Exactly at the gate the sample is usable.
    at(4, 0, 0.5);
    EXPECT_EQ(alerts->consecutiveFailureCount(), 0);
    EXPECT_FALSE(alerts->badPostureStartedAt());

    at(5, 90, 0.2);
    alerts->resetFailureCount();
    EXPECT_EQ(alerts->consecutiveFailureCount(), 0);
}

TEST_F(AlertDecision, StrainEqualToTheThresholdCountsAsStrained) {
    at(0, 50);
    EXPECT_EQ(alerts->badPostureStartedAt(), time(0));
    at(1, 51);
    EXPECT_EQ(alerts->badPostureStartedAt(), time(0));
    at(2, 49);
    EXPECT_FALSE(alerts->badPostureStartedAt());
}

TEST_F(AlertDecision, SustainedDurationIsMetAtEquality) {
    // Samples from 0 to 9 start the clock at 0; 9.999 s is just short of the 10 s wait, and 10 s
    // meets it.
    every(1, 0, 9, 60);
    at(9.999, 60);
    EXPECT_FALSE(alerts->isReminderActiveOrPending());
    at(10, 60);
    EXPECT_TRUE(alerts->isReminderActiveOrPending());
    EXPECT_EQ(alerts->sessionReminderCount(), 1);
}

TEST_F(AlertDecision, ZeroSustainedDurationTriggersOnTheFirstStrainedSample) {
    // With no wait the first strained sample triggers; 49 stays under the threshold of 50.
    settings.reminderSustainedDurationSeconds = 0;
    at(0, 49);
    EXPECT_FALSE(alerts->isReminderActiveOrPending());
    at(0.5, 50);
    EXPECT_TRUE(alerts->isReminderActiveOrPending());
}

TEST_F(AlertDecision, WarmupHoldsBackTheTriggerButTheClockRuns) {
    settings.reminderSustainedDurationSeconds = 2;
    alerts->startWarmup();
    // Without an argument the warm-up lasts 3 s, here from second 0 to 3.
    EXPECT_EQ(alerts->warmupEndsAt(), time(3));
    every(0.5, 0, 2.5, 80);
    EXPECT_EQ(alerts->badPostureStartedAt(), time(0));
    EXPECT_FALSE(alerts->isReminderActiveOrPending());
    // The run began 3 s ago, longer than the sustained 2 s: the first sample
    // at the end of the warm-up triggers at once.
    at(3, 80);
    EXPECT_TRUE(alerts->isReminderActiveOrPending());
}

TEST_F(AlertDecision, StartWarmupClearsTheClockInTheMiddleOfARun) {
    every(1, 0, 5, 80);
    // Starting a warm-up mid-run drops the clock, which restarts from the next strained sample at
    // second 6 even though the warm-up lasts until 6.5.
    alerts->startWarmup(1.5);
    EXPECT_FALSE(alerts->badPostureStartedAt());
    EXPECT_EQ(alerts->warmupEndsAt(), time(6.5));
    at(6, 80);
    EXPECT_EQ(alerts->badPostureStartedAt(), time(6));
}

TEST_F(AlertDecision, NoSecondReminderWhileOneIsPending) {
    settings.reminderCooldownSeconds = 0;
    // With no cooldown, only the pending first reminder blocks another; the panel is asked for
    // once.
    every(1, 0, 10, 80);
    ASSERT_TRUE(alerts->isReminderActiveOrPending());
    every(1, 11, 200, 80);
    EXPECT_EQ(alerts->sessionReminderCount(), 1);
    EXPECT_EQ(panels->reminderRequests.size(), 1u);
}

TEST_F(AlertDecision, CooldownCountsFromTheDismissalAndTheRunIsNotRestarted) {
    every(1, 0, 10, 80);
    ASSERT_EQ(alerts->sessionReminderCount(), 1);
    // Shown for 40 s.
    advanceTo(50);
    alerts->dismissActiveReminder();
    // The dismissal lands on the turn that runDue runs; the cooldown then counts from second 50
    // while the bad-posture clock keeps its start at 0.
    clock->runDue();
    EXPECT_FALSE(alerts->isReminderActiveOrPending());
    EXPECT_EQ(alerts->lastReminderEndedAt(), time(50));
    EXPECT_EQ(alerts->badPostureStartedAt(), time(0));

    every(10, 60, 340, 80);
    // 349.999 is still inside the 300 s cooldown that began at 50.
    at(349.999, 80);
    EXPECT_EQ(alerts->sessionReminderCount(), 1);
    // 300 s after the dismissal, with no new sustained wait.
    at(350, 80);
    EXPECT_EQ(alerts->sessionReminderCount(), 2);
}

TEST_F(AlertDecision, TriggerWithoutSessionOnlyCounts) {
    // Without a session a trigger only adds to the count: there is no event, write or panel, and
    // no cooldown starts, so the next strained second triggers again despite the 300 s setting.
    alerts->setCurrentSessionId(std::nullopt);
    every(1, 0, 10, 80);
    EXPECT_EQ(alerts->sessionReminderCount(), 1);
    EXPECT_FALSE(alerts->isReminderActiveOrPending());
    EXPECT_FALSE(alerts->currentReminderEvent());
    at(11, 80);
    EXPECT_EQ(alerts->sessionReminderCount(), 2);
    settleWrites();
    EXPECT_TRUE(store->writes().isEmpty());
    EXPECT_TRUE(panels->log.isEmpty());

    alerts->resetSessionReminderCount();
    EXPECT_EQ(alerts->sessionReminderCount(), 0);
}

TEST_F(AlertDecision, TriggerBuildsTheEventAndSavesItBeforeShowingIt) {
    int eventsChanged = 0;
    alerts->onReminderEventsChanged = [&] { ++eventsChanged; };
    every(1, 0, 9, 80);
    advanceTo(10);
    // The trigger sample's strain 77 and neck load 14.25 are copied into the event.
    PostureSample trigger = sample(77, 0.8, 14.25);
    alerts->evaluate(trigger, settings);

    ASSERT_TRUE(alerts->currentReminderEvent());
    const ReminderEvent event = *alerts->currentReminderEvent();
    EXPECT_FALSE(event.id.isNull());
    EXPECT_EQ(event.sessionId, sessionId);
    EXPECT_EQ(event.timestamp, time(10));
    EXPECT_TRUE(event.accountScopeID.isEmpty());
    EXPECT_EQ(event.postureStrainAtTrigger, 77);
    EXPECT_EQ(event.neckLoadAtTrigger, 14.25);
    EXPECT_FALSE(event.dismissedAt);
    // The presentation waits for the main queue.
    EXPECT_TRUE(panels->log.isEmpty());
    EXPECT_FALSE(alerts->activeReminderState());

    // Once the save settles, the change callback fires once and the panel is shown, its toast
    // holding the trigger's values.
    settleWrites();
    ASSERT_EQ(store->savedEvents().size(), 1u);
    EXPECT_EQ(store->savedEvents()[0].id, event.id);
    EXPECT_EQ(eventsChanged, 1);
    EXPECT_EQ(panels->log, QStringList{"reminder#1 show"});
    ASSERT_TRUE(alerts->activeReminderState());
    EXPECT_EQ(alerts->activeReminderState()->strain(), 77);
    EXPECT_EQ(alerts->activeReminderState()->neckLoad(), 14.25);
}

TEST_F(AlertDecision, FailedWritesAreIgnoredAndStillReported) {
    // A failing store changes nothing visible: the callback still fires after each write, and both
    // the save and the dismissal reach the store.
    store->failWrites = true;
    int eventsChanged = 0;
    alerts->onReminderEventsChanged = [&] { ++eventsChanged; };
    every(1, 0, 10, 80);
    settleWrites();
    EXPECT_EQ(eventsChanged, 1);
    EXPECT_TRUE(alerts->activeReminderState());
    alerts->dismissActiveReminder();
    settleWrites();
    EXPECT_EQ(eventsChanged, 2);
    EXPECT_EQ(store->writes().size(), 2);
    EXPECT_FALSE(alerts->isReminderActiveOrPending());
}

TEST_F(AlertDecision, EverySecondDismissalStoresAgainAndMovesTheCooldown) {
    every(1, 0, 10, 80);
    const ReminderEvent event = *alerts->currentReminderEvent();
    advanceTo(20);
    alerts->dismissReminder(event);
    advanceTo(25);
    // Dismissing the same event again writes a second update and moves the end of the last
    // reminder to 25, restarting the cooldown there.
    alerts->dismissReminder(event);
    settleWrites();
    EXPECT_EQ(alerts->lastReminderEndedAt(), time(25));
    const auto updates = store->updatedEvents();
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0].dismissedAt, time(20));
    EXPECT_EQ(updates[1].dismissedAt, time(25));
}
