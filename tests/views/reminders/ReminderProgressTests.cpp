/*
 * Checks the time-based progress values the reminder views draw: RecoveryProgress for the
 * hold-to-recover segments, CountdownProgress for the countdown ring and its seconds text, and
 * BottomProgress for the line along a card's bottom. Each is a plain value read at a given
 * instant, so the tests pass fixed times near t0 instead of running a clock. redrawPeriod says how
 * often a view repaints. RecoveryProgress::of builds one from a ReminderToastState.
 */
#include "views/reminders/ReminderProgress.h"

#include <gtest/gtest.h>

namespace alignetta {
namespace {

const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);

// Negative seconds lie before t0, and offsets go through whole milliseconds.
QDateTime at(double seconds) { return t0.addMSecs(static_cast<qint64>(seconds * 1000)); }

// fraction is the banked time plus, when active with a resume time, the time since resuming,
// divided by the hold and clamped to 0..1. For example, (1 + 2) / 4 gives 0.75, which lights 15 of
// 20 segments. A zero hold is full when active with a resume time and empty when neither.
TEST(ReminderProgressTests, RecoveryFractionAndLitSegments) {
    struct Case {
        const char* name;
        RecoveryProgress progress;
        double fraction;
        int segments;
    };
    const Case cases[] = {
        {"banked, not active", {1, std::nullopt, 4, false}, 0.25, 5},
        {"active, resumed 2 s ago", {1, at(-2), 4, true}, 0.75, 15},
        {"active, resumed 4 s ago: capped", {1, at(-4), 4, true}, 1.0, 20},
        {"inactive ignores the resume time", {1, at(-2), 4, false}, 0.25, 5},
        {"active without resume time stands still", {2, std::nullopt, 4, true}, 0.5, 10},
        {"hold 0 with time: full", {0, at(-0.01), 0, true}, 1.0, 20},
        {"hold 0 without time: empty", {0, std::nullopt, 0, false}, 0.0, 0},
        {"resume time in the future: floored at 0", {0, at(3), 4, true}, 0.0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(c.progress.fraction(t0), c.fraction) << c.name;
        EXPECT_EQ(litSegments(20, c.progress.fraction(t0)), c.segments) << c.name;
    }
}

// Lit segments are the whole part of count × fraction, so 20 × 0.999 = 19.98 lights 19. A count of
// zero or less lights none.
TEST(ReminderProgressTests, SegmentEdges) {
    EXPECT_EQ(litSegments(20, 0.049), 0);
    EXPECT_EQ(litSegments(20, 0.05), 1);
    EXPECT_EQ(litSegments(20, 0.999), 19);
    EXPECT_EQ(litSegments(20, 1.0), 20);
    EXPECT_EQ(litSegments(0, 1.0), 0);
    EXPECT_EQ(litSegments(-3, 1.0), 0);
}

// A 4 s hold over 20 segments adds one segment every 0.2 s.
TEST(ReminderProgressTests, OneMoreSegmentEveryFifthOfASecondOfHeldRecovery) {
    for (int step = 0; step <= 20; ++step) {
        const RecoveryProgress progress{0, t0, 4, true};
        EXPECT_EQ(litSegments(20, progress.fraction(at(step * 0.2))), step) << step;
    }
}

TEST(ReminderProgressTests, RecoveryRedrawsOftenOnlyWhileMoving) {
    EXPECT_EQ((RecoveryProgress{0, t0, 4, true}.redrawPeriod()), std::chrono::milliseconds(50));
    EXPECT_EQ((RecoveryProgress{0, t0, 4, false}.redrawPeriod()), std::chrono::milliseconds(5000));
}

// of() marks the progress active only in the holding phase, even though the resume time was set
// while still in alert.
TEST(ReminderProgressTests, RecoveryProgressOfAToastState) {
    auto clock = std::make_shared<ManualScheduler>(t0);
    ReminderToastState state(70, 20, 25, 4.0, 2.0, clock);
    state.setAccumulatedRecoveryDuration(1);
    state.setRecoveryResumedAt(at(-2));
    EXPECT_FALSE(RecoveryProgress::of(state).isActive) << "alert is not active";
    state.setPhase(ReminderToastPhase::holdingRecovery());
    const auto progress = RecoveryProgress::of(state);
    EXPECT_TRUE(progress.isActive);
    EXPECT_DOUBLE_EQ(progress.fraction(t0), state.currentRecoveryDuration() / state.holdDuration());
}

// Seconds left round up, so 29.5 shows "30" and 0.95 shows "1". fraction is the remaining time
// over the duration, clamped at 0 past the end.
TEST(ReminderProgressTests, CountdownWithAnimation) {
    const CountdownProgress countdown{t0, 30, true};
    EXPECT_EQ(countdown.secondsText(t0), "30");
    EXPECT_DOUBLE_EQ(countdown.fraction(t0), 1.0);
    EXPECT_EQ(countdown.secondsText(at(0.5)), "30");
    EXPECT_DOUBLE_EQ(countdown.fraction(at(0.5)), 29.5 / 30);
    EXPECT_EQ(countdown.secondsText(at(29.05)), "1");
    EXPECT_EQ(countdown.secondsText(at(30)), "0");
    EXPECT_DOUBLE_EQ(countdown.fraction(at(31)), 0.0);
    EXPECT_EQ(countdown.redrawPeriod(), std::chrono::milliseconds(100));
}

TEST(ReminderProgressTests, CountdownWithoutAnimationOrDuration) {
    // Without animation the ring stays full at its starting number and repaints only every 31 000
    // ms for a 30 s countdown.
    const CountdownProgress still{t0, 30, false};
    EXPECT_EQ(still.secondsText(at(12)), "30");
    EXPECT_DOUBLE_EQ(still.fraction(at(12)), 1.0);
    EXPECT_EQ(still.redrawPeriod(), std::chrono::milliseconds(31000));
    const CountdownProgress zero{t0, 0, true};
    EXPECT_EQ(zero.secondsText(at(1)), "0");
    EXPECT_DOUBLE_EQ(zero.fraction(at(1)), 1.0) << "0 / 0 counts as a full ring";
}

TEST(ReminderProgressTests, BottomLineFillsOverItsDuration) {
    const BottomProgress line{t0, 3};
    EXPECT_DOUBLE_EQ(line.fraction(t0), 0.0);
    EXPECT_DOUBLE_EQ(line.fraction(at(1.5)), 0.5);
    EXPECT_DOUBLE_EQ(line.fraction(at(3)), 1.0);
    EXPECT_DOUBLE_EQ(line.fraction(at(10)), 1.0);
    EXPECT_DOUBLE_EQ((BottomProgress{at(5), 3}.fraction(t0)), 0.0) << "a start in the future";
    // A zero or negative duration counts as already full.
    EXPECT_DOUBLE_EQ((BottomProgress{t0, 0}.fraction(t0)), 1.0);
    EXPECT_DOUBLE_EQ((BottomProgress{t0, -1}.fraction(t0)), 1.0);
}

// The 6 px strip sits 17 px in from each side, with its bottom 1.5 px above the card's. The 3 px
// bar inside it is 220 wide when full and scales with the fraction.
TEST(ReminderProgressTests, BottomLineGeometryInA288WideCard) {
    const QRectF card(0, 0, 288, 118);
    EXPECT_EQ(BottomProgress::stripRect(card), QRectF(17, 110.5, 254, 6));
    EXPECT_EQ(BottomProgress::barRect(card, 1), QRectF(17, 112, 220, 3));
    EXPECT_EQ(BottomProgress::barRect(card, 0.5).width(), 110);
    EXPECT_EQ(BottomProgress::barRect(card, 0).width(), 0);
    EXPECT_EQ(BottomProgress::barRect(QRectF(0, 0, 20, 10), 1).width(), 0) << "never negative";
}

}  // namespace
}  // namespace alignetta
