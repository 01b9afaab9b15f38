#pragma once

#include "platform/Cancellable.h"
#include "platform/WorkItem.h"

#include <QDateTime>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace alignetta {

// The current time, injectable so that timing logic can be tested without
// sleeping. now() is UTC with millisecond precision.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    // A shared instance for code that is not handed a clock.
    static std::shared_ptr<Clock> shared();
};

// Runs work after a delay in some execution context: a DispatchQueue runs it
// on its thread, MainQueue::scheduler() on the Qt main thread, a
// ManualScheduler when a test advances it.
class Scheduler {
public:
    virtual ~Scheduler() = default;

    // Runs fn once, no earlier than `delay` from now, unless the returned item
    // is cancelled first. Items with the same due time run in the order they
    // were scheduled. A negative delay counts as zero.
    virtual WorkItemPtr schedule(std::chrono::milliseconds delay, std::function<void()> fn) = 0;

    // Runs fn every `interval` (first time one interval from now) until the
    // returned handle is cancelled or destroyed. A tick that has already
    // started finishes. The handle may outlive the scheduler.
    Cancellable scheduleRepeating(std::chrono::milliseconds interval, std::function<void()> fn);
};

// A clock and scheduler that only move when a test says so. Scheduled work
// runs inside advance(), on the calling thread, in due-time order (ties in
// scheduling order), with now() set to each item's due time while it runs.
// Work scheduled by work during advance() runs in the same call when it falls
// due before the target time.
class ManualScheduler final : public Clock, public Scheduler {
public:
    explicit ManualScheduler(QDateTime start = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC));

    QDateTime now() const override;
    WorkItemPtr schedule(std::chrono::milliseconds delay, std::function<void()> fn) override;

    // Moves time forward by `by` (at least zero), running everything that
    // falls due on the way.
    void advance(std::chrono::milliseconds by);
    // Runs what is due now (scheduled with no delay).
    void runDue() { advance(std::chrono::milliseconds(0)); }
    // Items scheduled and not yet run or dropped; cancelled ones included
    // until their due time passes.
    std::size_t pendingCount() const;

private:
    mutable std::mutex mutex_;
    qint64 nowMs_;
    std::uint64_t nextSequence_ = 0;
    std::map<std::pair<qint64, std::uint64_t>, WorkItemPtr> pending_;
};

}  // namespace alignetta
