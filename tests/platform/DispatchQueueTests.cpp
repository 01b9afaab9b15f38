/*
 * Tests DispatchQueue as a serial executor. The tests cover its label, async and sync submission,
 * sync returning values and rethrowing, sync that re-enters the queue inline, isCurrent, delayed
 * and cancellable items from asyncAfter, and destruction. Many tests first block the queue with an
 * item waiting on a shared_future. This controls what is queued before anything runs. Results come
 * back through promises and futures.
 */
#include "platform/DispatchQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using alignetta::DispatchQueue;

namespace {

// Waits for work that signals through a promise; the timeout only guards
// against a hang, it is not part of what is tested.
template <typename T>
bool arrives(std::future<T>& future) {
    // Ten seconds is far longer than any test needs; it only turns a deadlock into a failure
    // instead of a hang.
    return future.wait_for(10s) == std::future_status::ready;
}

}  // namespace

TEST(DispatchQueue, KeepsItsLabel) {
    DispatchQueue queue("Alignetta.Test.label");
    EXPECT_EQ(queue.label(), "Alignetta.Test.label");
}

TEST(DispatchQueue, RunsWorkSeriallyInSubmissionOrderFromManyThreads) {
    DispatchQueue queue("Alignetta.Test.serial");
    constexpr int threads = 8;
    constexpr int perThread = 500;
    std::vector<std::pair<int, int>> log;  // only touched on the queue
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};

    std::vector<std::thread> senders;
    for (int t = 0; t < threads; ++t) {
        senders.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                queue.async([&, t, i] {
                    // fetch_add returns the previous count, so any nonzero value means another
                    // item was still running when this one started.
                    if (running.fetch_add(1) != 0) overlapped = true;
                    log.emplace_back(t, i);
                    running.fetch_sub(1);
                });
            }
        });
    }
    for (auto& sender : senders) sender.join();
    // This sync is queued after all 8 × 500 = 4000 async items, because every sender was joined
    // first. It therefore reads the complete log.
    const auto count = queue.sync([&] { return log.size(); });

    ASSERT_EQ(count, std::size_t(threads * perThread));
    EXPECT_FALSE(overlapped);
    // Items from different threads may interleave, but each thread's own items must appear as 0,
    // 1, 2… next[t] holds the index expected next from thread t.
    std::vector<int> next(threads, 0);
    for (const auto& [t, i] : log) {
        ASSERT_EQ(i, next[t]) << "thread " << t << " out of order";
        ++next[t];
    }
}

TEST(DispatchQueue, SyncWaitsBehindEarlierAsyncWorkAndReturnsItsValue) {
    DispatchQueue queue("Alignetta.Test.sync");
    std::promise<void> release;
    auto released = release.get_future().share();
    std::vector<int> done;
    queue.async([released] { released.wait(); });  // holds the queue until released
    for (int i = 0; i < 100; ++i) queue.async([&done, i] { done.push_back(i); });

    // The release comes from another thread while this thread is blocked in sync. Sync must return
    // only after the blocker and all 100 pushes have run.
    std::thread opener([&] { release.set_value(); });
    const std::vector<int> seen = queue.sync([&] { return done; });
    opener.join();

    ASSERT_EQ(seen.size(), 100u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 99);
}

TEST(DispatchQueue, SyncRethrowsAndTheQueueKeepsWorking) {
    DispatchQueue queue("Alignetta.Test.throw");
    // The exception thrown inside the sync body reaches the caller.
    EXPECT_THROW(queue.sync([]() -> int { throw std::runtime_error("boom"); }), std::runtime_error);
    // The exception escaping this async item must not stop the queue; the following sync still
    // returns 7.
    queue.async([] { throw std::runtime_error("escaped from async work"); });
    EXPECT_EQ(queue.sync([] { return 7; }), 7);
}

TEST(DispatchQueue, SyncFromTheQueueItselfRunsInline) {
    DispatchQueue queue("Alignetta.Test.reentrant");
    std::promise<std::vector<int>> result;
    auto future = result.get_future();
    queue.async([&] {
        std::vector<int> order;
        order.push_back(1);
        // Submitting sync from the queue's own thread runs the body inline, so order becomes 1, 2,
        // 3. It then returns 4 instead of waiting on itself.
        const int value = queue.sync([&] {
            order.push_back(2);
            return queue.sync([&] { order.push_back(3); return 4; });
        });
        order.push_back(value);
        result.set_value(order);
    });
    ASSERT_TRUE(arrives(future));
    EXPECT_EQ(future.get(), (std::vector<int>{1, 2, 3, 4}));

    // From inside a sync body on another thread too.
    EXPECT_EQ(queue.sync([&] { return queue.sync([] { return 5; }); }), 5);
}

TEST(DispatchQueue, NestedSyncBackIntoTheCallingQueueDoesNotDeadlock) {
    DispatchQueue outer("Alignetta.Test.outer");
    DispatchQueue inner("Alignetta.Test.inner");
    std::promise<int> result;
    auto future = result.get_future();
    outer.async([&] {
        // Outer runs this item, inner runs the lambda, and the lambda then syncs back onto outer.
        // The test expects 42 rather than a deadlock.
        result.set_value(inner.sync([&] { return outer.sync([] { return 42; }); }));
    });
    ASSERT_TRUE(arrives(future));
    EXPECT_EQ(future.get(), 42);
}

TEST(DispatchQueue, NothingElseRunsWhileASyncBodyRuns) {
    DispatchQueue queue("Alignetta.Test.exclusive");
    std::atomic<bool> otherRan{false};
    const bool ranDuringSync = queue.sync([&] {
        std::promise<void> submitted;
        std::thread other([&] {
            // The async is submitted from another thread while the sync body still occupies the
            // queue.
            queue.async([&] { otherRan = true; });
            submitted.set_value();
        });
        submitted.get_future().wait();
        other.join();
        // The yields give the submitted item a chance to run if the queue wrongly let it run
        // during the sync body.
        for (int i = 0; i < 10000; ++i) std::this_thread::yield();
        return otherRan.load();
    });
    EXPECT_FALSE(ranDuringSync);
    // An empty sync waits until the item queued during the sync body has run.
    queue.sync([] {});
    EXPECT_TRUE(otherRan);
}

TEST(DispatchQueue, KnowsWhetherItIsCurrent) {
    DispatchQueue queue("Alignetta.Test.current");
    DispatchQueue other("Alignetta.Test.other");
    EXPECT_FALSE(queue.isCurrent());
    EXPECT_TRUE(queue.sync([&] { return queue.isCurrent(); }));
    // isCurrent is true only for the queue that is actually running the code, even when called
    // from inside a different queue.
    EXPECT_FALSE(queue.sync([&] { return other.isCurrent(); }));

    std::promise<std::pair<bool, bool>> seen;
    auto future = seen.get_future();
    queue.async([&] { seen.set_value({queue.isCurrent(), other.isCurrent()}); });
    ASSERT_TRUE(arrives(future));
    EXPECT_EQ(future.get(), std::make_pair(true, false));
    EXPECT_FALSE(queue.isCurrent());
}

TEST(DispatchQueue, CancelledDelayedItemNeverRuns) {
    DispatchQueue queue("Alignetta.Test.cancel");
    std::promise<void> release;
    auto released = release.get_future().share();
    queue.async([released] { released.wait(); });  // keeps the queue busy
    std::atomic<int> cancelledRuns{0};
    // With 0 ms this item is already due while the queue is blocked, so it is cancelled after
    // becoming due but before it can run.
    auto dueWhileBusy = queue.asyncAfter(0ms, [&] { ++cancelledRuns; });
    auto notYetDue = queue.asyncAfter(20ms, [&] { ++cancelledRuns; });
    std::promise<void> later;
    auto future = later.get_future();
    // The 60 ms item is a marker: once it has run, the 20 ms item would also have run had it not
    // been cancelled.
    queue.asyncAfter(60ms, [&] { later.set_value(); });
    dueWhileBusy->cancel();
    notYetDue->cancel();
    EXPECT_TRUE(dueWhileBusy->isCancelled());
    release.set_value();

    ASSERT_TRUE(arrives(future));
    // Drains anything still queued before the count is read.
    queue.sync([] {});
    EXPECT_EQ(cancelledRuns, 0);
}

TEST(DispatchQueue, DelayedWorkRunsInDueOrder) {
    DispatchQueue queue("Alignetta.Test.delayed");
    std::vector<char> order;
    std::promise<void> finished;
    auto future = finished.get_future();
    queue.asyncAfter(100ms, [&] { order.push_back('b'); });
    queue.asyncAfter(100ms, [&] { order.push_back('c'); });  // same delay: submission order
    queue.asyncAfter(400ms, [&] { order.push_back('d'); finished.set_value(); });
    // A negative delay is treated as already due, so 'a' runs first even though it was submitted
    // last.
    queue.asyncAfter(-5ms, [&] { order.push_back('a'); });
    ASSERT_TRUE(arrives(future));
    EXPECT_EQ(queue.sync([&] { return order; }), (std::vector<char>{'a', 'b', 'c', 'd'}));
}

TEST(DispatchQueue, DestructionDrainsSubmittedWorkAndDropsFutureWork) {
    auto log = std::make_shared<std::vector<int>>();
    alignetta::WorkItemPtr delayed;
    {
        DispatchQueue queue("Alignetta.Test.drain");
        std::promise<void> release;
        auto released = release.get_future().share();
        queue.async([released] { released.wait(); });
        // Each item holds its own copy of the shared_ptr, which use_count checks at the end.
        for (int i = 0; i < 50; ++i) queue.async([log, i] { log->push_back(i); });
        // One hour guarantees this item is not yet due when the queue is destroyed at the closing
        // brace.
        delayed = queue.asyncAfter(1h, [log] { log->push_back(-1); });
        release.set_value();
    }
    // All 50 items submitted before destruction ran, because destruction waited for them after the
    // blocker was released.
    EXPECT_EQ(log->size(), 50u);
    EXPECT_TRUE(delayed->isCancelled());
    EXPECT_EQ(log.use_count(), 1) << "the dropped item released what it captured";
}

TEST(DispatchQueue, LastReferenceDroppedOnTheQueueItselfDoesNotDeadlock) {
    auto queue = std::make_shared<DispatchQueue>("Alignetta.Test.self");
    std::promise<void> release;
    auto released = release.get_future().share();
    std::promise<bool> destroyedInside;
    auto future = destroyedInside.get_future();
    std::atomic<bool> destroyed{false};
    queue->async([released] { released.wait(); });
    // The item owns a copy of the queue pointer. After the reset below it holds the last
    // reference, so the queue is destroyed on its own thread.
    queue->async([holder = queue, &destroyed]() mutable {
        std::weak_ptr<DispatchQueue> weak = holder;
        holder.reset();  // the last reference: the queue is destroyed here
        destroyed = weak.expired();
    });
    // This item was queued behind the destroying one, and it must still run.
    queue->async([&] { destroyedInside.set_value(destroyed); });
    queue.reset();
    // The release comes only after the main reference is dropped, so the last reference is the one
    // held inside the running item.
    release.set_value();
    ASSERT_TRUE(arrives(future)) << "work submitted before destruction still runs";
    EXPECT_TRUE(future.get());
}
