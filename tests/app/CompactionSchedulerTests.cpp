/*
 * Checks CompactionScheduler through injected hooks. compact records each cutoff and whether it
 * ran on the main thread, afterCompaction counts sync requests, and now returns the fixture's
 * clock, which the tests move by hand. A fake sleep monitor lets a test send sleep and wake
 * transitions. The scheduler compacts once at start, then again only after the calendar day
 * changes, found by checkDay or on a wake.
 */
#include "app/CompactionScheduler.h"

#include "appstate/LaunchProfiler.h"
#include "platform/Subjects.h"
#include "support/TestMain.h"
#include "support/TemporaryFolderScope.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QThread>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <vector>

using namespace alignetta;
using test::processEventsUntil;

namespace {

class FakeSleepMonitor final : public SystemSleepMonitor {
public:
    Publisher<SleepTransition> transitions() const override { return subject; }
    PassthroughSubject<SleepTransition> subject;
};

class CompactionSchedulerTest : public ::testing::Test {
protected:
    CompactionSchedulerTest() {
        LaunchProfiler::reset();
        // compact runs off the main thread, so its records are guarded by mutex and failing is
        // atomic.
        hooks.compact = [this](const QDateTime& cutoff) {
            std::lock_guard lock(mutex);
            cutoffs.push_back(cutoff);
            onMainThread.push_back(QThread::currentThread() == qApp->thread());
            if (failing) throw std::runtime_error("no database");
        };
        hooks.afterCompaction = [this] { ++syncRequests; };
        hooks.now = [this] { return now; };
    }

    size_t runs() {
        std::lock_guard lock(mutex);
        return cutoffs.size();
    }
    // Pumps events until afterCompaction has been called the given number of times.
    bool waitForSyncRequests(int count) { return processEventsUntil([&] { return syncRequests == count; }); }

    test::TemporaryFolderScope temporaryFolder;  // the launch metrics file
    QDateTime now{QDate(2026, 3, 9), QTime(23, 40)};
    std::mutex mutex;
    std::vector<QDateTime> cutoffs;
    std::vector<bool> onMainThread;
    std::atomic<bool> failing = false;
    int syncRequests = 0;
    CompactionScheduler::Hooks hooks;
};

TEST_F(CompactionSchedulerTest, CompactsAtLaunchOffTheMainThreadBeforeTodayAndThenAsksForASync) {
    CompactionScheduler scheduler(hooks);
    scheduler.start();
    ASSERT_TRUE(waitForSyncRequests(1));
    ASSERT_EQ(cutoffs.size(), 1u);
    // The cutoff is the start of the current day: at 23:40 it is that same day's 00:00.
    EXPECT_EQ(cutoffs.front(), QDateTime(QDate(2026, 3, 9), QTime(0, 0)));
    EXPECT_FALSE(onMainThread.front());

    QFile file(LaunchMetricsFile::path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto metrics = LaunchMetricsFile::decode(file.readAll());
    ASSERT_TRUE(metrics.has_value());
    ASSERT_FALSE(metrics->empty());
    // The deferred compaction leaves its mark last in the launch metrics file.
    EXPECT_EQ(metrics->back().name, QStringLiteral("Launch deferred compaction finished"));
}

TEST_F(CompactionSchedulerTest, AFailedCompactionStillAsksForASync) {
    // A compact hook that throws must still be followed by a sync request.
    failing = true;
    CompactionScheduler scheduler(hooks);
    scheduler.start();
    EXPECT_TRUE(waitForSyncRequests(1));
}

TEST_F(CompactionSchedulerTest, CompactsOncePerCalendarDayOnTheHourlyCheckOrOnWake) {
    FakeSleepMonitor sleepMonitor;
    CompactionScheduler scheduler(hooks);
    scheduler.watchWakes(sleepMonitor);
    scheduler.start();
    ASSERT_TRUE(waitForSyncRequests(1));

    // Same day: nothing, however often the check runs.
    now = now.addSecs(10 * 60);
    // Ten minutes later the day is the same, so neither checkDay nor a wake compacts again.
    scheduler.checkDay();
    sleepMonitor.subject.send(SleepTransition{SleepTransition::Kind::didWake, {}});
    QCoreApplication::processEvents();
    EXPECT_EQ(runs(), 1u);

    // The machine slept through midnight and wakes the next morning.
    now = QDateTime(QDate(2026, 3, 10), QTime(7, 5));
    // willSleep alone does nothing. The wake after the day changed compacts, with the new day's
    // midnight as the cutoff.
    sleepMonitor.subject.send(SleepTransition{SleepTransition::Kind::willSleep, {}});
    sleepMonitor.subject.send(SleepTransition{SleepTransition::Kind::didWake, {}});
    ASSERT_TRUE(waitForSyncRequests(2));
    EXPECT_EQ(cutoffs.back(), QDateTime(QDate(2026, 3, 10), QTime(0, 0)));
    // A check later on the same day adds nothing.
    scheduler.checkDay();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs(), 2u);

    // Two days later the hourly check finds the new day.
    now = QDateTime(QDate(2026, 3, 12), QTime(0, 30));
    // Skipping a day still gives one compaction, cut off at the current day's midnight.
    scheduler.checkDay();
    ASSERT_TRUE(waitForSyncRequests(3));
    EXPECT_EQ(cutoffs.back(), QDateTime(QDate(2026, 3, 12), QTime(0, 0)));
}

}  // namespace
