/*
 * Unit tests for ReminderToastState and MiniRecalibrationToastState, with time taken from a
 * ManualScheduler that moves only when the test advances it. They cover the initial values and
 * defaults, how currentRecoveryDuration adds the running stretch to banked time only while holding
 * recovery, when recovery progress is shown, and that each setter emits changed once. The mini
 * recalibration state is checked for its start time and its change signals.
 */
#include "monitoring/ReminderToastState.h"

#include <gtest/gtest.h>

using namespace alignetta;
using namespace std::chrono_literals;
using Kind = ReminderToastPhase::Kind;

namespace {
// Strain 62 and neck load 13.4 with the default threshold, hold and success durations, on the
// manual clock.
struct ToastFixture : ::testing::Test {
    std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>();
    ReminderToastState state{62, 13.4, ReminderToastState::defaultRecoveryThreshold,
                             ReminderToastState::defaultHoldDuration, ReminderToastState::defaultSuccessDuration, clock};

    // Converts seconds to milliseconds and goes back from the clock's now; 1.5 gives now minus
    // 1500 ms.
    QDateTime secondsAgo(double seconds) const { return clock->now().addMSecs(-qint64(seconds * 1000)); }
};
}  // namespace

TEST_F(ToastFixture, StartsInAlertWithNothingBanked) {
    EXPECT_EQ(state.strain(), 62);
    EXPECT_DOUBLE_EQ(state.neckLoad(), 13.4);
    EXPECT_EQ(state.phase(), ReminderToastPhase::alert());
    EXPECT_EQ(state.accumulatedRecoveryDuration(), 0);
    EXPECT_FALSE(state.recoveryResumedAt());
    EXPECT_EQ(state.presentationProgress(), 0);
    // The three defaults passed in the fixture come out as 25, 4.0 and 2.0.
    EXPECT_EQ(state.recoveryThreshold(), 25);
    EXPECT_EQ(state.holdDuration(), 4.0);
    EXPECT_EQ(state.successDuration(), 2.0);
    EXPECT_FALSE(state.showsRecoveryProgress());
    EXPECT_EQ(state.currentRecoveryDuration(), 0);
    EXPECT_EQ(reminderCardWidth, 317);
    EXPECT_EQ(reminderCardHeight, 67);
}

TEST_F(ToastFixture, RunningStretchAddsToBankedTimeAndFollowsTheClock) {
    state.setPhase(ReminderToastPhase::holdingRecovery());
    state.setAccumulatedRecoveryDuration(2.0);
    state.setRecoveryResumedAt(secondsAgo(1.5));
    // 2.0 banked plus 1.5 running gives 3.5; after 4 more seconds the running part is 5.5, for
    // 7.5.
    EXPECT_DOUBLE_EQ(state.currentRecoveryDuration(), 3.5);
    clock->advance(4000ms);
    // Not capped at the hold duration while a stretch runs.
    EXPECT_DOUBLE_EQ(state.currentRecoveryDuration(), 7.5);

    // Clearing the resume time leaves only the 2.0 banked.
    state.setRecoveryResumedAt(std::nullopt);
    EXPECT_DOUBLE_EQ(state.currentRecoveryDuration(), 2.0);
}

// The stretch that began 3 s ago is ignored in alert and success, which leaves the 1.25 banked.
TEST_F(ToastFixture, OutsideTheHoldOnlyBankedTimeCounts) {
    state.setAccumulatedRecoveryDuration(1.25);
    state.setRecoveryResumedAt(secondsAgo(3));
    for (const auto& phase : {ReminderToastPhase::alert(), ReminderToastPhase::success(clock->now())}) {
        state.setPhase(phase);
        EXPECT_DOUBLE_EQ(state.currentRecoveryDuration(), 1.25);
    }
}

// Alert with nothing banked is the only case here that hides progress; 0.5 banked in alert stands
// for a hold that was interrupted.
TEST_F(ToastFixture, RecoveryProgressShowsWhileHoldingInSuccessAndAfterAnInterruptedHold) {
    struct Case {
        ReminderToastPhase phase;
        double banked;
        bool shows;
    };
    const Case cases[] = {
        {ReminderToastPhase::alert(), 0, false},
        {ReminderToastPhase::alert(), 0.5, true},
        {ReminderToastPhase::holdingRecovery(), 0, true},
        {ReminderToastPhase::success(QDateTime::currentDateTimeUtc()), 0, true},
    };
    for (const Case& c : cases) {
        state.setPhase(c.phase);
        state.setAccumulatedRecoveryDuration(c.banked);
        // The phase kind and banked amount are streamed into the failure message so a failing case
        // can be identified.
        EXPECT_EQ(state.showsRecoveryProgress(), c.shows) << int(c.phase.kind) << " banked " << c.banked;
    }
}

TEST_F(ToastFixture, EveryWriteNotifiesObservers) {
    int changes = 0;
    QObject::connect(&state, &ReminderToastState::changed, [&] { ++changes; });
    state.setStrain(30);
    state.setNeckLoad(9);
    state.setPhase(ReminderToastPhase::holdingRecovery());
    state.setAccumulatedRecoveryDuration(1);
    state.setRecoveryResumedAt(clock->now());
    state.setPresentationProgress(0.5);
    // Six setters, six signals: no write is merged with another or skipped.
    EXPECT_EQ(changes, 6);
}

TEST(MiniRecalibrationToastState, StartsCollapsedAtItsConstruction) {
    auto clock = std::make_shared<ManualScheduler>();
    MiniRecalibrationToastState state(clock);
    EXPECT_EQ(state.presentationProgress(), 0);
    // The manual clock has not moved, so the start time is exactly the scheduler's now at
    // construction.
    EXPECT_EQ(state.startedAt(), clock->now());
    int changes = 0;
    QObject::connect(&state, &MiniRecalibrationToastState::changed, [&] { ++changes; });
    state.setPresentationProgress(1);
    state.setStartedAt(clock->now().addSecs(1));
    EXPECT_EQ(changes, 2);
}
