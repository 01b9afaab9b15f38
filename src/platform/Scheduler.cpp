/*
 * Repeating schedules are built on any Scheduler's one-shot schedule(), each tick scheduling the
 * next one before it runs the work. ManualScheduler keeps pending work in a map ordered by due
 * time and then by a sequence number, and runs it from advance() with its lock released.
 * SystemClock hands out one process-wide instance.
 */
#include "platform/Scheduler.h"

#include <atomic>

namespace alignetta {

std::shared_ptr<Clock> SystemClock::shared() {
    // A function-local static, so it is made once, on the first call, even when several threads
    // call at the same time.
    static const auto clock = std::make_shared<SystemClock>();
    return clock;
}

namespace {

// Shared by the ticks of one repeating schedule. The handle owns it; the
// pending tick only refers to it weakly, so cancelling (or dropping) the
// handle releases fn without waiting for the next tick.
struct Repetition : std::enable_shared_from_this<Repetition> {
    Scheduler* scheduler = nullptr;
    std::chrono::milliseconds interval{0};
    std::function<void()> fn;
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    WorkItemPtr pendingTick;

    void scheduleNext() {
        std::weak_ptr<Repetition> weak = weak_from_this();
        auto tick = scheduler->schedule(interval, [weak] {
            auto self = weak.lock();
            if (!self || self->cancelled) return;
            // The next tick is scheduled before fn runs, so the period counts from this tick's due
            // time rather than from when fn returns. fn may then cancel the handle, which cancels
            // that new tick.
            self->scheduleNext();
            self->fn();
        });
        std::lock_guard lock(mutex);
        pendingTick = std::move(tick);
    }

    void cancel() {
        cancelled = true;
        WorkItemPtr tick;
        {
            std::lock_guard lock(mutex);
            tick = std::move(pendingTick);
        }
        if (tick) tick->cancel();
    }
};

}  // namespace

Cancellable Scheduler::scheduleRepeating(std::chrono::milliseconds interval, std::function<void()> fn) {
    auto repetition = std::make_shared<Repetition>();
    repetition->scheduler = this;
    // Clamped to 1 ms. With a zero interval, each tick would fall due at once, and
    // ManualScheduler::advance() would keep finding due work and never leave its loop.
    repetition->interval = std::max(interval, std::chrono::milliseconds(1));
    repetition->fn = std::move(fn);
    repetition->scheduleNext();
    return Cancellable([repetition] { repetition->cancel(); });
}

ManualScheduler::ManualScheduler(QDateTime start) : nowMs_(start.toMSecsSinceEpoch()) {}

QDateTime ManualScheduler::now() const {
    std::lock_guard lock(mutex_);
    return QDateTime::fromMSecsSinceEpoch(nowMs_, Qt::UTC);
}

WorkItemPtr ManualScheduler::schedule(std::chrono::milliseconds delay, std::function<void()> fn) {
    auto item = std::make_shared<WorkItem>(std::move(fn));
    std::lock_guard lock(mutex_);
    const qint64 due = nowMs_ + std::max<qint64>(0, delay.count());
    pending_.emplace(std::make_pair(due, nextSequence_++), item);
    return item;
}

void ManualScheduler::advance(std::chrono::milliseconds by) {
    std::unique_lock lock(mutex_);
    const qint64 target = nowMs_ + std::max<qint64>(0, by.count());
    // The head of the map is read afresh on each pass. Example: at now 1000 with an item due at
    // 1500, advance(1000) runs that item with now at 1500, then ends with now at 2000.
    while (!pending_.empty() && pending_.begin()->first.first <= target) {
        auto node = pending_.extract(pending_.begin());
        nowMs_ = std::max(nowMs_, node.key().first);
        // Unlocked while the item runs, so the work may call schedule(), now() or pendingCount()
        // without blocking on this mutex. Resetting node drops the item before the lock is
        // retaken.
        lock.unlock();
        node.mapped()->perform();
        node = {};
        lock.lock();
    }
    nowMs_ = std::max(nowMs_, target);
}

std::size_t ManualScheduler::pendingCount() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
}

}  // namespace alignetta
