/*
 * Tests of MainQueue, which runs posted work on the main thread. The tests check that work posted
 * from another thread runs there in posting order, that work posted from the main thread waits for
 * a later event-loop turn, that cancelled delayed work never runs, and that its scheduler also
 * lands on the main thread. processEventsUntil pumps the main event loop until its condition
 * holds.
 */
#include "platform/MainQueue.h"

#include "support/TestMain.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using alignetta::MainQueue;
using alignetta::test::processEventsUntil;

TEST(MainQueue, RunsWorkFromOtherThreadsOnTheMainThreadInOrder) {
    std::vector<int> order;
    bool allOnMain = true;
    std::thread poster([&] {
        EXPECT_FALSE(MainQueue::isMainThread());
        for (int i = 0; i < 100; ++i) {
            MainQueue::async([&, i] {
                allOnMain = allOnMain && MainQueue::isMainThread();
                order.push_back(i);
            });
        }
    });
    // Joining first ensures all 100 items are posted before any events are processed.
    poster.join();
    ASSERT_TRUE(processEventsUntil([&] { return order.size() == 100; }));
    EXPECT_TRUE(allOnMain);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(order[i], i);
}

TEST(MainQueue, WorkPostedFromTheMainThreadRunsOnALaterTurn) {
    ASSERT_TRUE(MainQueue::isMainThread());
    bool ran = false;
    MainQueue::async([&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(processEventsUntil([&] { return ran; }));
}

TEST(MainQueue, CancelledDelayedWorkNeverRuns) {
    bool cancelledRan = false;
    bool laterRan = false;
    auto item = MainQueue::asyncAfter(10ms, [&] { cancelledRan = true; });
    // The 30 ms item marks the point by which the 10 ms one would already have fired, so waiting
    // for it gives the cancelled item every chance to run.
    std::thread([&] { MainQueue::asyncAfter(30ms, [&] { laterRan = true; }); }).join();
    // The cancel comes before any events are processed, so the 10 ms item cannot have run yet.
    item->cancel();
    ASSERT_TRUE(processEventsUntil([&] { return laterRan; }));
    EXPECT_FALSE(cancelledRan);
}

TEST(MainQueue, SchedulerRunsOnTheMainThread) {
    std::atomic<bool> onMain{false};
    std::atomic<bool> ran{false};
    auto scheduler = MainQueue::scheduler();
    std::thread([&] {
        scheduler->schedule(1ms, [&] {
            onMain = MainQueue::isMainThread();
            ran = true;
        });
    }).join();
    ASSERT_TRUE(processEventsUntil([&] { return ran.load(); }));
    EXPECT_TRUE(onMain);
}
