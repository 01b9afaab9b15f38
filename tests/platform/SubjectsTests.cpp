/*
 * Tests subjects and publisher operators. CurrentValueSubject delivers its value on subscribe,
 * PassthroughSubject only later sends, and each subscription lives as long as its Cancellable or
 * CancellableSet. Cases cover sends, subscribes and cancels made during delivery, sends from many
 * threads and map. receiveOnMain delivers on the main thread on a later event-loop turn.
 * throttleLatest is driven by a ManualScheduler or a DispatchQueue.
 */
#include "platform/Subjects.h"

#include "platform/DispatchQueue.h"
#include "support/TestMain.h"

#include <gtest/gtest.h>

#include <QString>
#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using alignetta::Cancellable;
using alignetta::CancellableSet;
using alignetta::CurrentValueSubject;
using alignetta::ManualScheduler;
using alignetta::PassthroughSubject;
using alignetta::test::processEventsUntil;

TEST(CurrentValueSubject, DeliversTheCurrentValueAtOnceThenChanges) {
    CurrentValueSubject<int> subject(1);
    std::vector<int> seen;
    Cancellable subscription = subject.subscribe([&](int v) { seen.push_back(v); });
    EXPECT_EQ(seen, std::vector<int>{1});
    // An equal value is delivered again; repeats are not filtered.
    subject.send(2);
    subject.send(2);
    EXPECT_EQ(subject.value(), 2);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 2}));
}

TEST(PassthroughSubject, DeliversOnlyValuesSentAfterSubscribing) {
    PassthroughSubject<QString> subject;
    // Sent with no subscriber, this value reaches nobody.
    subject.send("before");
    std::vector<QString> first, second;
    CancellableSet cancellables;
    subject.subscribe([&](const QString& v) { first.push_back(v); }).store(cancellables);
    subject.send("a");
    subject.subscribe([&](const QString& v) { second.push_back(v); }).store(cancellables);
    subject.send("b");
    EXPECT_EQ(first, (std::vector<QString>{"a", "b"}));
    EXPECT_EQ(second, (std::vector<QString>{"b"}));
}

TEST(Subjects, CancellingOrDroppingTheSubscriptionStopsDelivery) {
    PassthroughSubject<int> subject;
    int cancelledCount = 0, droppedCount = 0, keptCount = 0;
    Cancellable cancelled = subject.subscribe([&](int) { ++cancelledCount; });
    Cancellable kept = subject.subscribe([&](int) { ++keptCount; });
    {
        // Destroyed at the end of the block, which ends it after it has received one value.
        Cancellable dropped = subject.subscribe([&](int) { ++droppedCount; });
        subject.send(1);
    }
    cancelled.cancel();
    EXPECT_FALSE(cancelled.isActive());
    subject.send(2);
    EXPECT_EQ(cancelledCount, 1);
    EXPECT_EQ(droppedCount, 1);
    EXPECT_EQ(keptCount, 2);

    // Reassigning cancels the old subscription.
    kept = subject.subscribe([](int) {});
    subject.send(3);
    EXPECT_EQ(keptCount, 2);
}

TEST(Subjects, SubscriberCancelledDuringDeliveryIsNotCalledAgain) {
    PassthroughSubject<int> subject;
    std::vector<std::string> calls;
    Cancellable second;
    Cancellable first = subject.subscribe([&](int v) {
        calls.push_back("first " + std::to_string(v));
        // second is cancelled while send(1) is still being delivered, which keeps it from
        // receiving that same value.
        second.cancel();
        first.cancel();
    });
    second = subject.subscribe([&](int v) { calls.push_back("second " + std::to_string(v)); });
    subject.send(1);
    subject.send(2);
    EXPECT_EQ(calls, std::vector<std::string>{"first 1"});
}

TEST(Subjects, SubscribersMaySendAndSubscribeWhileBeingCalled) {
    CurrentValueSubject<int> subject(0);
    std::vector<int> seen;
    CancellableSet cancellables;
    subject.subscribe([&](int v) {
        seen.push_back(v);
        // The nested send runs before this call returns, so 2 is seen right after 1. The
        // subscriber added at 2 gets the current value 2 at once, recorded as 102.
        if (v == 1) subject.send(2);
        if (v == 2) subject.subscribe([&](int w) { seen.push_back(100 + w); }).store(cancellables);
    }).store(cancellables);
    subject.send(1);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 102}));
}

TEST(Subjects, SubscriptionOutlivingItsSubjectIsHarmless) {
    Cancellable subscription;
    {
        PassthroughSubject<int> subject;
        subscription = subject.subscribe([](int) {});
    }
    // The subject is gone by now; cancelling must still be allowed.
    subscription.cancel();
}

TEST(Subjects, SendingFromManyThreadsReachesEverySubscriberOnce) {
    PassthroughSubject<int> subject;
    std::atomic<int> total{0};
    Cancellable subscription = subject.subscribe([&](int v) { total += v; });
    std::vector<std::thread> senders;
    for (int t = 0; t < 8; ++t) {
        senders.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) subject.send(1);
        });
    }
    for (auto& sender : senders) sender.join();
    // 8 threads times 1000 sends of 1: a lost or doubled delivery would change the total.
    EXPECT_EQ(total, 8000);
}

TEST(CurrentValueSubject, LastDeliveredValueIsTheCurrentOneAfterConcurrentSends) {
    // Repeated for 20 rounds because a race shows up only on some runs.
    for (int round = 0; round < 20; ++round) {
        CurrentValueSubject<int> subject(-1);
        std::mutex mutex;
        int last = -2;
        Cancellable subscription = subject.subscribe([&](int v) {
            std::lock_guard lock(mutex);
            last = v;
        });
        std::vector<std::thread> senders;
        for (int t = 0; t < 4; ++t) {
            senders.emplace_back([&, t] {
                for (int i = 0; i < 200; ++i) subject.send(t * 1000 + i);
            });
        }
        for (auto& sender : senders) sender.join();
        std::lock_guard lock(mutex);
        // The last value the subscriber saw must equal value(), so deliveries from racing sends
        // cannot end out of step with the stored value.
        ASSERT_EQ(last, subject.value()) << "round " << round;
    }
}

TEST(Publisher, MapTransformsValues) {
    CurrentValueSubject<int> subject(2);
    std::vector<QString> seen;
    Cancellable subscription =
        subject.map([](int v) { return QString::number(v * 10); }).subscribe([&](const QString& s) { seen.push_back(s); });
    subject.send(3);
    EXPECT_EQ(seen, (std::vector<QString>{"20", "30"}));
}

TEST(Publisher, ReceiveOnMainDeliversInOrderOnTheMainThreadOnALaterTurn) {
    CurrentValueSubject<int> subject(0);
    std::vector<int> seen;
    bool allOnMain = true;
    Cancellable subscription = subject.receiveOnMain().subscribe([&](int v) {
        allOnMain = allOnMain && alignetta::MainQueue::isMainThread();
        seen.push_back(v);
    });
    // receiveOnMain defers even the value delivered at subscribe, so nothing arrives before the
    // event loop runs.
    EXPECT_TRUE(seen.empty()) << "even the current value arrives on a later turn";
    std::thread sender([&] {
        for (int i = 1; i <= 50; ++i) subject.send(i);
    });
    sender.join();
    // 51 values, the initial 0 plus 1 to 50, expected in send order.
    ASSERT_TRUE(processEventsUntil([&] { return seen.size() == 51; }));
    EXPECT_TRUE(allOnMain);
    for (int i = 0; i <= 50; ++i) ASSERT_EQ(seen[i], i);
}

TEST(Publisher, ReceiveOnMainDropsQueuedValuesOnceCancelled) {
    PassthroughSubject<int> subject;
    int delivered = 0;
    Cancellable subscription = subject.receiveOnMain().subscribe([&](int) { ++delivered; });
    subject.send(1);
    subscription.cancel();
    subject.send(2);
    bool drained = false;
    // Used as a marker: once it has run, the main queue has been worked through up to this point.
    alignetta::MainQueue::async([&] { drained = true; });
    ASSERT_TRUE(processEventsUntil([&] { return drained; }));
    EXPECT_EQ(delivered, 0);
}

// Throttle-to-latest on a manual scheduler. Each step sends values at a time
// offset (ms since start); the table says what the subscriber has seen, with
// the time it saw it.
TEST(Publisher, ThrottleLatestEmitsFirstAtOnceThenTheNewestOfEachInterval) {
    auto scheduler = std::make_shared<ManualScheduler>();
    const QDateTime start = scheduler->now();
    PassthroughSubject<int> subject;
    std::vector<std::pair<int, qint64>> seen;
    Cancellable subscription = subject.throttleLatest(100ms, scheduler).subscribe([&](int v) {
        seen.emplace_back(v, start.msecsTo(scheduler->now()));
    });
    // Moves the clock to the given offset from start, then sends the values.
    auto at = [&](qint64 ms, std::initializer_list<int> values) {
        scheduler->advance(std::chrono::milliseconds(ms - start.msecsTo(scheduler->now())));
        for (int v : values) subject.send(v);
    };

    at(0, {1});        // idle: delivered at once
    at(10, {2, 3});    // inside the first interval
    at(60, {4});       // newest of the first interval
    at(150, {5});      // second interval (100..200)
    at(250, {});       // third interval passes empty
    at(320, {6, 7});   // idle again: 6 at once, 7 at the end of its interval
    at(1000, {});
    // 1 goes out at 0 and opens an interval to 100; 2, 3 and 4 fall in it and only the newest, 4,
    // goes at 100, opening one to 200 where 5 goes. The 200 to 300 interval has nothing, so 6 at
    // 320 goes at once and 7 at 420.
    EXPECT_EQ(seen, (std::vector<std::pair<int, qint64>>{{1, 0}, {4, 100}, {5, 200}, {6, 320}, {7, 420}}));
}

TEST(Publisher, ThrottleLatestStopsWhenCancelled) {
    auto scheduler = std::make_shared<ManualScheduler>();
    PassthroughSubject<int> subject;
    std::vector<int> seen;
    Cancellable subscription = subject.throttleLatest(100ms, scheduler).subscribe([&](int v) { seen.push_back(v); });
    subject.send(1);
    scheduler->runDue();
    subject.send(2);
    // 1 has gone out; 2 is waiting for the end of the interval, and 3 comes after cancelling, so
    // neither is delivered.
    subscription.cancel();
    subject.send(3);
    scheduler->advance(1s);
    EXPECT_EQ(seen, std::vector<int>{1});
}

TEST(Publisher, ThrottleLatestDeliversOnItsQueue) {
    auto queue = std::make_shared<alignetta::DispatchQueue>("Alignetta.Test.throttle");
    PassthroughSubject<int> subject;
    std::promise<bool> onQueue;
    auto future = onQueue.get_future();
    std::atomic<bool> first{true};
    Cancellable subscription = subject.throttleLatest(10ms, queue).subscribe([&](int) {
        // Only the first delivery reports, since a promise can be set only once.
        if (first.exchange(false)) onQueue.set_value(queue->isCurrent());
    });
    subject.send(1);
    subject.send(2);
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(future.get());
    subscription.cancel();
    // Runs an empty task synchronously on the queue before the test's locals go out of scope.
    queue->sync([] {});
}
