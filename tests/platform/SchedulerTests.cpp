/*
 * Tests ManualScheduler, whose clock moves only when advance is called. Due work runs in due-time
 * order, with ties in scheduling order, and now() reads each item's due time while it runs. Work
 * may schedule or cancel other work within the same advance. Repeating work ticks once per
 * interval until its Cancellable is cancelled or destroyed. SystemClock is checked for UTC and for
 * closeness to the wall clock.
 */
#include "platform/Scheduler.h"

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;
using alignetta::ManualScheduler;

TEST(ManualScheduler, RunsDueWorkInTimeOrderWithTheClockAtEachDueTime) {
    ManualScheduler scheduler;
    const QDateTime start = scheduler.now();
    std::vector<std::pair<char, qint64>> runs;
    auto record = [&](char name) {
        return [&, name] { runs.emplace_back(name, start.msecsTo(scheduler.now())); };
    };
    scheduler.schedule(300ms, record('c'));
    scheduler.schedule(100ms, record('a'));
    scheduler.schedule(100ms, record('b'));  // same due time: scheduling order
    scheduler.schedule(5s, record('z'));

    // At 99 ms nothing is due; the next 201 ms bring the clock to 300 ms, running a and b at 100
    // and c at 300, while z at 5 s stays pending.
    scheduler.advance(99ms);
    EXPECT_TRUE(runs.empty());
    scheduler.advance(201ms);
    EXPECT_EQ(runs, (std::vector<std::pair<char, qint64>>{{'a', 100}, {'b', 100}, {'c', 300}}));
    EXPECT_EQ(start.msecsTo(scheduler.now()), 300);
    EXPECT_EQ(scheduler.pendingCount(), 1u);
    EXPECT_EQ(scheduler.now().timeSpec(), Qt::UTC);
}

TEST(ManualScheduler, RunsWorkScheduledByWorkWhenItFallsDueWithinTheSameAdvance) {
    ManualScheduler scheduler;
    const QDateTime start = scheduler.now();
    std::vector<qint64> ticks;
    std::function<void()> tick = [&] {
        ticks.push_back(start.msecsTo(scheduler.now()));
        scheduler.schedule(40ms, tick);
    };
    // Each tick reschedules itself 40 ms later: ticks due at 0, 40 and 80 fall inside the 100 ms
    // advance, and the one due at 120 does not.
    scheduler.schedule(0ms, tick);
    scheduler.advance(100ms);
    EXPECT_EQ(ticks, (std::vector<qint64>{0, 40, 80}));
    // runDue runs only work already due and does not move the clock, so the count stays at three.
    scheduler.runDue();
    EXPECT_EQ(ticks.size(), 3u) << "the next tick is due at 120 ms";
}

TEST(ManualScheduler, CancelledWorkNeverRuns) {
    ManualScheduler scheduler;
    int runs = 0;
    auto kept = scheduler.schedule(10ms, [&] { ++runs; });
    auto cancelled = scheduler.schedule(10ms, [&] { runs += 100; });
    cancelled->cancel();
    scheduler.advance(1s);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(kept->isCancelled());
    EXPECT_TRUE(cancelled->isCancelled());
}

TEST(ManualScheduler, WorkCanCancelLaterWork) {
    ManualScheduler scheduler;
    bool laterRan = false;
    auto later = scheduler.schedule(20ms, [&] { laterRan = true; });
    // Due at 10 ms, this cancels the 20 ms work before the same advance reaches it.
    scheduler.schedule(10ms, [&] { later->cancel(); });
    scheduler.advance(1s);
    EXPECT_FALSE(laterRan);
}

TEST(Scheduler, RepeatingWorkTicksEachIntervalUntilCancelled) {
    ManualScheduler scheduler;
    const QDateTime start = scheduler.now();
    std::vector<qint64> ticks;
    alignetta::Cancellable repeating =
        scheduler.scheduleRepeating(1h, [&] { ticks.push_back(start.secsTo(scheduler.now())); });

    // Ticks fall at 1 h, 2 h and 3 h; the remaining half hour is not a full interval.
    scheduler.advance(3h + 30min);
    EXPECT_EQ(ticks, (std::vector<qint64>{3600, 7200, 10800}));
    repeating.cancel();
    scheduler.advance(5h);
    EXPECT_EQ(ticks.size(), 3u);
}

TEST(Scheduler, DroppingTheRepeatingHandleStopsIt) {
    ManualScheduler scheduler;
    int ticks = 0;
    {
        auto repeating = scheduler.scheduleRepeating(10ms, [&] { ++ticks; });
        // Ticks at 10 and 20 ms; leaving the block destroys the handle, so the later advance runs
        // no more ticks.
        scheduler.advance(25ms);
    }
    scheduler.advance(1s);
    EXPECT_EQ(ticks, 2);
}

TEST(Scheduler, RepeatingWorkMayCancelItself) {
    ManualScheduler scheduler;
    int ticks = 0;
    alignetta::Cancellable repeating;
    repeating = scheduler.scheduleRepeating(10ms, [&] {
        // Cancelling from inside its own callback stops the repeat right after the second tick.
        if (++ticks == 2) repeating.cancel();
    });
    scheduler.advance(1s);
    EXPECT_EQ(ticks, 2);
}

TEST(SystemClock, IsUtcWithMilliseconds) {
    const QDateTime now = alignetta::SystemClock::shared()->now();
    EXPECT_EQ(now.timeSpec(), Qt::UTC);
    // A minute of leeway only shows that the value is the current time, not how precise it is.
    EXPECT_LE(qAbs(now.msecsTo(QDateTime::currentDateTimeUtc())), 60'000);
}
